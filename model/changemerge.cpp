// Taking a change made in one copy of a collection over into another copy that changed too: the
// window's change into the file another computer wrote meanwhile.

#include "rootitem.h"

#include "fields.h"
#include "filer.h"
#include "loan.h"
#include "lookup.h"

#include <unordered_map>
#include <unordered_set>

namespace {

// The record as stored, but with the thumbnail's place in the strip left out: every save renumbers
// those by list order, so they say nothing about the book itself.
QByteArray RecordBytes(TDataObject* object)
{
    auto* item = dynamic_cast<TDataItem*>(object);
    const int thumbnail = item ? item->ThumbnailIndex() : 0;
    if (item)
        item->SetThumbnailIndex(thumbnail != 0 ? 1 : 0);
    TCryptWriter writer(1024);
    object->SaveToStream(writer);
    if (item)
        item->SetThumbnailIndex(thumbnail);
    return writer.TakeBuffer();
}

std::unordered_map<int, TDataItem*> ByID(const TDataList& list)
{
    std::unordered_map<int, TDataItem*> map;
    map.reserve(size_t(list.Count()));
    for (TDataItem* item : list)
        map.emplace(item->GetID(), item);
    return map;
}

TDataItem* Find(const std::unordered_map<int, TDataItem*>& map, int id)
{
    const auto found = map.find(id);
    return found == map.end() ? nullptr : found->second;
}

} // namespace

TRootItem::TChangeMerge TRootItem::TakeOverChange(const TRootItem* base, int baseNextID, TRootItem& mine)
{
    TChangeMerge result;
    const auto conflict = [&result](const QString& reason) {
        result.Reason = reason;
        return result;
    };
    // What mine is compared with outside the books: the version it started from, or else the
    // other copy, which must then hold the same.
    const TRootItem& reference = base ? *base : *this;

    if (RecordBytes(mine.m_metaInfo.get()) != RecordBytes(reference.m_metaInfo.get()))
        return conflict(QStringLiteral("the field names were changed"));
    if (RecordBytes(mine.m_loans.get()) != RecordBytes(reference.m_loans.get()))
        return conflict(QStringLiteral("a loan was changed"));
    for (size_t list = 0; list < mine.m_lookupLists.size() && list < reference.m_lookupLists.size(); ++list) {
        const auto mineItems = ByID(*mine.m_lookupLists[list]);
        const auto referenceItems = ByID(*reference.m_lookupLists[list]);
        if (base) {
            // Entries added here are taken over by name with the books that use them.
            for (TDataItem* before : *base->m_lookupLists[list]) {
                TDataItem* now = Find(mineItems, before->GetID());
                if (!now || RecordBytes(now) != RecordBytes(before))
                    return conflict(QStringLiteral("an entry of a list was changed or removed"));
            }
            continue;
        }
        for (TDataItem* item : *mine.m_lookupLists[list]) {
            if (item->GetID() >= baseNextID)
                continue;
            TDataItem* theirs = Find(referenceItems, item->GetID());
            if (!theirs || RecordBytes(theirs) != RecordBytes(item))
                return conflict(QStringLiteral("an entry of a list differs from the other computer's copy"));
        }
    }

    const auto mineBooks = ByID(*mine.m_items);
    const auto theirBooks = ByID(*m_items);
    std::vector<TDataItem*> added;
    std::vector<std::pair<TDataItem*, TDataItem*>> changed; // mine, theirs
    std::vector<TDataItem*> removed; // theirs
    if (base) {
        const auto baseBooks = ByID(*base->m_items);
        for (TDataItem* book : *mine.m_items) {
            if (!Find(baseBooks, book->GetID()))
                added.push_back(book);
        }
        for (TDataItem* before : *base->m_items) {
            const int id = before->GetID();
            TDataItem* now = Find(mineBooks, id);
            TDataItem* theirs = Find(theirBooks, id);
            const QByteArray original = RecordBytes(before);
            if (now && RecordBytes(now) == original)
                continue;
            if (theirs && RecordBytes(theirs) != original)
                return conflict(QStringLiteral("\"%1\" was changed on both computers").arg(before->GetShortCaption()));
            if (!now) {
                if (theirs)
                    removed.push_back(theirs);
                continue;
            }
            if (!theirs)
                return conflict(QStringLiteral("\"%1\" was removed on the other computer").arg(now->GetShortCaption()));
            changed.emplace_back(now, theirs);
        }
    } else {
        for (TDataItem* book : *mine.m_items) {
            if (book->GetID() >= baseNextID) {
                added.push_back(book);
                continue;
            }
            TDataItem* theirs = Find(theirBooks, book->GetID());
            if (!theirs || RecordBytes(theirs) != RecordBytes(book))
                return conflict(
                    QStringLiteral("\"%1\" differs from the other computer's copy").arg(book->GetShortCaption()));
        }
        for (TDataItem* theirs : *m_items) {
            if (theirs->GetID() < baseNextID && !Find(mineBooks, theirs->GetID()))
                return conflict(QStringLiteral("\"%1\" is missing here").arg(theirs->GetShortCaption()));
        }
    }

    // From here on nothing can fail: the change goes in whole.
    for (TDataItem* book : removed) {
        m_loans->RemoveLoansOf(book);
        book->SetCurrentLoan(nullptr);
        m_items->FreeItem(book);
    }
    // Mine's books now refer to this collection's entries, or bring their own along.
    MergeLookupLists(mine);
    std::unordered_set<int> indexes;
    int highestIndex = 0;
    for (TDataItem* book : *m_items) {
        indexes.insert(book->Index());
        highestIndex = std::max(highestIndex, book->Index());
    }
    const auto takeOver = [&mine, this](TDataItem* book, int id) {
        TThumbnail picture;
        const bool hasPicture = book->GetThumbnail(picture);
        if (std::unique_ptr<TDataItem> moved = mine.m_items->Take(book))
            AdoptTaken(std::move(moved), hasPicture ? &picture : nullptr, id);
    };
    for (auto [now, theirs] : changed) {
        const int id = now->GetID();
        TLoanInfo* loan = theirs->CurrentLoan();
        takeOver(now, id);
        m_loans->MoveLoans(theirs, now);
        now->SetCurrentLoan(loan);
        theirs->SetCurrentLoan(nullptr);
        m_items->FreeItem(theirs);
    }
    for (TDataItem* book : added) {
        // Both computers hand out the next index number: a book added here yields it.
        if (book->Index() > 0 && indexes.count(book->Index()))
            book->SetIndex(++highestIndex);
        result.AddedBooks.emplace_back(book->GetID(), book);
        takeOver(book, -1);
    }
    RaiseNextIndexAboveItems();
    result.Applied = true;
    result.Added = int(added.size());
    result.Changed = int(changed.size());
    result.Removed = int(removed.size());
    return result;
}

int TRootItem::MergeConflictCopy(const QString& path)
{
    std::unique_ptr<TRootItem> other = CreateSameRoot();
    if (!other->LoadFromFile(path, false) || !other->LoadedCompletely())
        return -1;
    // Compared before the lists are merged: the records name list entries by their IDs here.
    const auto here = ByID(*m_items);
    std::vector<TDataItem*> differing;
    for (TDataItem* book : other->Items()) {
        TDataItem* same = Find(here, book->GetID());
        if (!same || RecordBytes(same) != RecordBytes(book))
            differing.push_back(book);
    }
    MergeLookupLists(*other);
    for (TDataItem* book : differing) {
        TThumbnail picture;
        const bool hasPicture = book->GetThumbnail(picture);
        if (std::unique_ptr<TDataItem> moved = other->Items().Take(book))
            AdoptTaken(std::move(moved), hasPicture ? &picture : nullptr);
    }
    RaiseNextIndexAboveItems();
    return int(differing.size());
}
