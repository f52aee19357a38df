#include "undohistory.h"

#include "bitmap.h"
#include "book.h"
#include "fields.h"
#include "filer.h"
#include "loan.h"
#include "lookup.h"
#include "rootitem.h"

#include "util/bothcores.h"

#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// List numbers in an image and a step: the books, the loans, then the lookup lists in the
// order of the collection's descriptors.
constexpr int kBooks = 0;
constexpr int kLoans = 1;
constexpr int kFirstLookupList = 2;

constexpr qsizetype kPictureBytes = qsizetype(sizeof(TThumbnail::Pixels));

struct TSpan
{
    int ID = 0;
    // The image's chunk that holds the bytes.
    int Chunk = 0;
    qsizetype Offset = 0;
    qsizetype Size = 0;
};

TDataList& ListOf(TRootItem& root, int list)
{
    if (list == kBooks)
        return root.Items();
    if (list == kLoans)
        return root.Loans();
    return *root.MetaInfo().LookupLists().Info(list - kFirstLookupList)->List();
}

int ListCount(const TRootItem& root)
{
    return kFirstLookupList + root.MetaInfo().LookupLists().Count();
}

} // namespace

struct TUndoHistory::TImage
{
    // The records in runs, each run a chunk of its own (runs are written on both cores), and
    // after them the records put back by undo and redo: the image follows the collection without
    // being taken anew.
    std::vector<QByteArray> Chunks;
    TSpan Meta;
    TSpan Extra;
    std::vector<std::vector<TSpan>> Lists;
    int NextIndex = 0;
    qsizetype PatchBytes = 0;

    const char* Data(const TSpan& span) const { return Chunks[size_t(span.Chunk)].constData() + span.Offset; }
    QByteArray BytesOf(const TSpan& span) const { return QByteArray(Data(span), span.Size); }
    bool Same(const TSpan& a, const TImage& other, const TSpan& b) const
    {
        return a.Size == b.Size && std::memcmp(Data(a), other.Data(b), size_t(a.Size)) == 0;
    }
    TSpan Patch(int id, const QByteArray& bytes)
    {
        PatchBytes += bytes.size();
        Chunks.push_back(bytes);
        return {id, int(Chunks.size()) - 1, 0, bytes.size()};
    }
    qsizetype Memory() const
    {
        qsizetype total = 0;
        for (const QByteArray& chunk : Chunks)
            total += chunk.capacity();
        for (const auto& list : Lists)
            total += qsizetype(list.capacity() * sizeof(TSpan));
        return total;
    }
};

namespace {

// The record as the file stores it, except that a picture's place in the strip (every save
// renumbers those) is left out and the picture itself follows instead: a new cover is a change
// of its book.
void WriteRecord(TCryptWriter& writer, TDataItem* item, bool withPicture)
{
    const int thumbnail = item->ThumbnailIndex();
    if (!withPicture || thumbnail == 0) {
        item->SaveToStream(writer);
        return;
    }
    TThumbnail picture;
    const bool hasPicture = item->GetThumbnail(picture);
    item->SetThumbnailIndex(hasPicture ? 1 : 0);
    // A run given up half-way (an ID to hand out) must not leave the book with the borrowed place.
    const auto restore = qScopeGuard([item, thumbnail] { item->SetThumbnailIndex(thumbnail); });
    item->SaveToStream(writer);
    if (hasPicture)
        writer.WriteRawBytes(reinterpret_cast<const char*>(picture.Pixels.data()), kPictureBytes);
}

QByteArray Squeezed(QByteArray bytes)
{
    // Writers grow by doubling: a buffer far larger than its bytes is cut down once.
    if (bytes.capacity() > bytes.size() + bytes.size() / 4)
        bytes.squeeze();
    return bytes;
}

// Writes items[begin, end) into a chunk of its own, their spans into spans[0, end - begin).
QByteArray WriteRun(const std::vector<TDataItem*>& items, size_t begin, size_t end, bool books, int chunk,
    qsizetype reserve, TSpan* spans)
{
    TCryptWriter writer(reserve);
    VisitAhead(items, begin, end, [&](TDataItem* item) {
        TSpan& record = *spans++;
        record.Offset = writer.Size();
        WriteRecord(writer, item, books);
        record.Size = writer.Size() - record.Offset;
        record.ID = item->GetID();
        record.Chunk = chunk;
    });
    return Squeezed(writer.TakeBuffer());
}

// The books in runs, taken in turn by this thread and another as a save does: a run that would
// hand out an ID is written again afterwards by this thread, in list order, so that IDs are
// numbered as by one pass.
void WriteBooks(TUndoHistory::TImage& image, TRootItem& root, qsizetype averageRecord)
{
    const std::vector<TDataItem*>& books = root.Items().ItemVector();
    std::vector<TSpan>& spans = image.Lists[size_t(kBooks)];
    spans.resize(books.size());
    const bool parallel = books.size() >= size_t(ParallelSaveMinimum()) && std::thread::hardware_concurrency() >= 2;
    const size_t runSize = parallel ? std::clamp<size_t>(books.size() / 32, 1, 4096) : std::max<size_t>(books.size(), 1);
    const size_t runCount = (books.size() + runSize - 1) / runSize;
    const int firstChunk = int(image.Chunks.size());
    image.Chunks.resize(image.Chunks.size() + runCount);
    const qsizetype reserve = qsizetype(runSize) * (averageRecord + averageRecord / 8) + 1024;
    auto write = [&](size_t run) {
        const size_t begin = run * runSize;
        const size_t end = std::min(books.size(), begin + runSize);
        image.Chunks[size_t(firstChunk) + run]
            = WriteRun(books, begin, end, true, firstChunk + int(run), reserve, spans.data() + begin);
    };
    if (!parallel) {
        for (size_t run = 0; run < runCount; ++run)
            write(run);
        return;
    }
    std::vector<char> written(runCount, 0);
    std::atomic<size_t> next {0};
    auto take = [&] {
        for (size_t run = next++; run < runCount; run = next++)
            written[run] = RunWithIDsFrozen([&] { write(run); });
    };
    RunOnBoth(take, take);
    for (size_t run = 0; run < runCount; ++run) {
        if (!written[run])
            write(run);
    }
}

std::unique_ptr<TUndoHistory::TImage> TakeImage(TRootItem& root, qsizetype averageRecord)
{
    auto image = std::make_unique<TUndoHistory::TImage>();
    const int lists = ListCount(root);
    image->Lists.resize(size_t(lists));
    // The order in which IDs are handed out is the file's: the field names and extras, the books,
    // the loans, the lists.
    auto chunk = [&image](auto&& write) {
        TCryptWriter writer(64000);
        write(writer);
        image->Chunks.push_back(Squeezed(writer.TakeBuffer()));
    };
    auto span = [&image](TCryptWriter& writer, auto&& write) {
        TSpan result;
        result.Chunk = int(image->Chunks.size());
        result.Offset = writer.Size();
        write();
        result.Size = writer.Size() - result.Offset;
        return result;
    };
    chunk([&](TCryptWriter& writer) {
        image->Meta = span(writer, [&] { root.MetaInfo().SaveToStream(writer); });
        image->Extra = span(writer, [&] { root.SaveExtra(writer); });
    });
    WriteBooks(*image, root, averageRecord);
    chunk([&](TCryptWriter& writer) {
        for (int list = kBooks + 1; list < lists; ++list) {
            TDataList& items = ListOf(root, list);
            std::vector<TSpan>& spans = image->Lists[size_t(list)];
            spans.reserve(size_t(items.Count()));
            for (TDataItem* item : items) {
                TSpan record = span(writer, [&] { WriteRecord(writer, item, false); });
                record.ID = item->GetID();
                spans.push_back(record);
            }
        }
    });
    image->NextIndex = root.NextIndex();
    return image;
}

// The average size of a book's record in an image; before there is any book, about the size of a
// generated one (330 bytes).
qsizetype AverageBook(const TUndoHistory::TImage* image)
{
    if (!image || image->Lists.empty() || image->Lists[size_t(kBooks)].empty())
        return 400;
    qsizetype total = 0;
    for (const TSpan& span : image->Lists[size_t(kBooks)])
        total += span.Size;
    return total / qsizetype(image->Lists[size_t(kBooks)].size());
}

} // namespace

// One record of a step. A record both sides hold keeps only the bytes that differ (the rest is
// in the image of the side the collection is on when the step is undone or redone); a record
// added or removed keeps its whole bytes.
struct TRecordChange
{
    int ID = 0;
    bool Before = false;
    bool After = false;
    // Held on both sides, but elsewhere in the list: it leaves its place and comes back at the other.
    bool Moved = false;
    bool Changed = false;
    int BeforePosition = -1;
    int AfterPosition = -1;
    QByteArray Bytes;
    qsizetype Prefix = 0;
    qsizetype Suffix = 0;
    QByteArray MiddleBefore;
    QByteArray MiddleAfter;

    qsizetype Memory() const
    {
        return qsizetype(sizeof(TRecordChange)) + Bytes.size() + MiddleBefore.size() + MiddleAfter.size();
    }
};

struct TListChange
{
    int List = 0;
    // Positions are places in the list on each side, exact on both.
    std::vector<TRecordChange> Records;
};

struct TUndoHistory::TStep
{
    QString Name;
    std::vector<TListChange> Lists;
    QByteArray MetaBefore, MetaAfter, ExtraBefore, ExtraAfter;
    int NextIndexBefore = 0, NextIndexAfter = 0;
    qsizetype Bytes = 0;
};

namespace {

// The places of a list's records by their IDs: an array over the IDs' range where they lie close
// together (as IDs handed out one after another do), a hash map where they do not.
class TPlaces
{
public:
    // False when an ID occurs twice.
    bool Take(const std::vector<TSpan>& spans)
    {
        if (spans.empty())
            return true;
        const auto [low, high] = std::minmax_element(
            spans.begin(), spans.end(), [](const TSpan& x, const TSpan& y) { return x.ID < y.ID; });
        m_dense = qint64(high->ID) - low->ID < 4 * qint64(spans.size()) + 1024;
        if (m_dense) {
            m_low = low->ID;
            m_array.assign(size_t(high->ID - low->ID + 1), -1);
            for (size_t i = 0; i < spans.size(); ++i) {
                int& place = m_array[size_t(spans[i].ID - m_low)];
                if (place >= 0)
                    return false;
                place = int(i);
            }
            return true;
        }
        m_map.reserve(spans.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            if (!m_map.emplace(spans[i].ID, int(i)).second)
                return false;
        }
        return true;
    }
    // The record's place, or -1.
    int Find(int id) const
    {
        if (m_dense) {
            const qint64 at = qint64(id) - m_low;
            return at >= 0 && at < qint64(m_array.size()) ? m_array[size_t(at)] : -1;
        }
        const auto it = m_map.find(id);
        return it == m_map.end() ? -1 : it->second;
    }

private:
    bool m_dense = true;
    int m_low = 0;
    std::vector<int> m_array;
    std::unordered_map<int, int> m_map;
};

// The bytes between the common start and the common end of two records.
void Differ(TRecordChange& record, const char* before, qsizetype beforeSize, const char* after, qsizetype afterSize)
{
    const qsizetype shorter = std::min(beforeSize, afterSize);
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[beforeSize - 1 - suffix] == after[afterSize - 1 - suffix])
        ++suffix;
    record.Changed = true;
    record.Prefix = prefix;
    record.Suffix = suffix;
    record.MiddleBefore = QByteArray(before + prefix, beforeSize - prefix - suffix);
    record.MiddleAfter = QByteArray(after + prefix, afterSize - prefix - suffix);
}

// A record's bytes on the other side, from its bytes on this one.
QByteArray OtherSide(const TRecordChange& record, const char* data, qsizetype size, bool forward)
{
    QByteArray bytes;
    const QByteArray& middle = forward ? record.MiddleAfter : record.MiddleBefore;
    bytes.reserve(record.Prefix + middle.size() + record.Suffix);
    bytes.append(data, record.Prefix);
    bytes.append(middle);
    bytes.append(data + size - record.Suffix, record.Suffix);
    return bytes;
}

// What turned list before (in image a) into list after (in image b); no records when the lists hold the same.
TListChange CompareList(int list, const TUndoHistory::TImage& a, const std::vector<TSpan>& before,
    const TUndoHistory::TImage& b, const std::vector<TSpan>& after)
{
    TListChange change;
    change.List = list;
    auto changed = [&](const TSpan& x, const TSpan& y, int beforePosition, int afterPosition) {
        TRecordChange record;
        record.ID = x.ID;
        record.Before = record.After = true;
        record.BeforePosition = beforePosition;
        record.AfterPosition = afterPosition;
        Differ(record, a.Data(x), x.Size, b.Data(y), y.Size);
        return record;
    };
    // Most steps change a few records of a list in the same order: one walk along both.
    bool sameOrder = before.size() == after.size();
    for (size_t i = 0; sameOrder && i < before.size(); ++i)
        sameOrder = before[i].ID == after[i].ID;
    if (sameOrder) {
        for (size_t i = 0; i < before.size(); ++i) {
            if (!a.Same(before[i], b, after[i]))
                change.Records.push_back(changed(before[i], after[i], int(i), int(i)));
        }
        return change;
    }
    TPlaces beforeByID;
    TPlaces afterByID;
    if (!beforeByID.Take(before) || !afterByID.Take(after)) {
        // Records are told apart by their IDs; without that the whole list is the change.
        for (size_t i = 0; i < before.size(); ++i)
            change.Records.push_back({before[i].ID, true, false, false, false, int(i), -1, a.BytesOf(before[i])});
        for (size_t i = 0; i < after.size(); ++i)
            change.Records.push_back({after[i].ID, false, true, false, false, -1, int(i), b.BytesOf(after[i])});
        return change;
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (afterByID.Find(before[i].ID) < 0)
            change.Records.push_back({before[i].ID, true, false, false, false, int(i), -1, a.BytesOf(before[i])});
    }
    for (size_t i = 0; i < after.size(); ++i) {
        if (beforeByID.Find(after[i].ID) < 0)
            change.Records.push_back({after[i].ID, false, true, false, false, -1, int(i), b.BytesOf(after[i])});
    }
    // The records both hold, walked in both orders at once: where they part, the one that
    // went farther is taken as moved, so that a book moved to the end is one move, not a
    // hundred thousand. A moved record is marked at its place on both sides.
    std::vector<char> movedBefore(before.size(), 0);
    std::vector<char> movedAfter(after.size(), 0);
    size_t i = 0;
    size_t j = 0;
    auto skip = [&] {
        while (i < before.size() && (movedBefore[i] || afterByID.Find(before[i].ID) < 0))
            ++i;
        while (j < after.size() && (movedAfter[j] || beforeByID.Find(after[j].ID) < 0))
            ++j;
    };
    for (skip(); i < before.size() && j < after.size(); skip()) {
        const int x = before[i].ID;
        const int y = after[j].ID;
        if (x == y) {
            if (!a.Same(before[i], b, after[j]))
                change.Records.push_back(changed(before[i], after[j], int(i), int(j)));
            ++i;
            ++j;
            continue;
        }
        const int xThere = afterByID.Find(x);
        const int yHere = beforeByID.Find(y);
        if (xThere - int(j) >= yHere - int(i)) {
            movedBefore[i] = 1;
            movedAfter[size_t(xThere)] = 1;
        } else {
            movedBefore[size_t(yHere)] = 1;
            movedAfter[j] = 1;
        }
    }
    for (size_t x = 0; x < before.size(); ++x) {
        if (!movedBefore[x])
            continue;
        const int id = before[x].ID;
        const size_t y = size_t(afterByID.Find(id));
        TRecordChange record;
        if (a.Same(before[x], b, after[y])) {
            record.ID = id;
            record.Before = record.After = true;
            record.BeforePosition = int(x);
            record.AfterPosition = int(y);
        } else {
            record = changed(before[x], after[y], int(x), int(y));
        }
        record.Moved = true;
        change.Records.push_back(std::move(record));
    }
    return change;
}

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString Counted(qsizetype n, const QString& singular)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? singular : singular + QLatin1Char('s'));
}

// A book by its title alone, as a menu names it.
QString TitleOf(const TDataItem& item)
{
    const QString title = item.getValueAsTextByID(fidTitle);
    return title.isEmpty() ? item.GetShortCaption() : title;
}

// A name for a step that came without one, from what it changed.
QString NameOf(TRootItem& root, const TUndoHistory::TStep& step)
{
    auto caption = [&root](int list, int id) {
        TDataItem* item = ListOf(root, list).FindByID(id);
        return !item ? QString() : list == kBooks ? TitleOf(*item) : item->GetShortCaption();
    };
    // Records that only stand elsewhere (a list sorted anew) change nothing a user would name.
    auto counts = [](const TRecordChange& record) { return !record.Moved || record.Changed; };
    std::vector<const TListChange*> lists;
    for (const TListChange& list : step.Lists) {
        if (std::any_of(list.Records.begin(), list.Records.end(), counts))
            lists.push_back(&list);
    }
    if (lists.empty())
        return step.MetaBefore != step.MetaAfter ? QStringLiteral("Field Names") : QStringLiteral("Change");
    // The books tell the change best; lists and loans changed beside them follow the books.
    const TListChange* main = lists.front();
    for (const TListChange* list : lists) {
        if (list->List == kBooks)
            main = list;
    }
    qsizetype added = 0, removed = 0, changed = 0;
    const TRecordChange* one = nullptr;
    for (const TRecordChange& record : main->Records) {
        if (!counts(record))
            continue;
        added += !record.Before;
        removed += !record.After;
        changed += record.Before && record.After;
        one = &record;
    }
    QString what = QStringLiteral("Book");
    if (main->List == kLoans)
        what = QStringLiteral("Loan");
    else if (main->List >= kFirstLookupList)
        what = root.MetaInfo().LookupLists().Info(main->List - kFirstLookupList)->Name();
    const qsizetype total = added + removed + changed;
    if (main->List >= kFirstLookupList && removed > 0 && changed + added <= 1 && lists.size() > 1) {
        // Entries gone while books changed with them: merged into the one that stayed.
        const TRecordChange* into = nullptr;
        for (const TRecordChange& record : main->Records) {
            if (record.After && counts(record))
                into = &record;
        }
        if (into)
            return QStringLiteral("Merge %1 into %2")
                .arg(Counted(removed, what), Quoted(caption(main->List, into->ID)));
        return QStringLiteral("Remove %1").arg(Counted(removed, what));
    }
    if (main->List == kLoans && total == 1) {
        TDataItem* loan = ListOf(root, kLoans).FindByID(one->ID);
        auto* info = dynamic_cast<TLoanInfo*>(loan);
        const QString title = info && info->LoanedItem() ? Quoted(TitleOf(*info->LoanedItem())) : QString();
        if (!one->Before)
            return QStringLiteral("Loan %1").arg(title).trimmed();
        if (!one->After)
            return QStringLiteral("Remove Loan");
        if (info && info->ReturnDate() != 0)
            return QStringLiteral("Return %1").arg(title).trimmed();
        return QStringLiteral("Edit Loan %1").arg(title).trimmed();
    }
    if (total == 1) {
        const QString verb = !one->Before ? QStringLiteral("Add")
            : !one->After                 ? QStringLiteral("Remove")
                                          : QStringLiteral("Edit");
        const QString name = one->After ? caption(main->List, one->ID) : QString();
        return name.isEmpty() ? QStringLiteral("%1 %2").arg(verb, what)
                              : QStringLiteral("%1 %2 %3").arg(verb, what, Quoted(name));
    }
    if (total == added)
        return QStringLiteral("Add %1").arg(Counted(added, what));
    if (total == removed)
        return QStringLiteral("Remove %1").arg(Counted(removed, what));
    if (total == changed)
        return QStringLiteral("Edit %1").arg(Counted(changed, what));
    return QStringLiteral("Change %1").arg(Counted(total, what));
}

// Puts the list in the order given: the items of made are the list's from now on, and the
// list's items that are not in order are handed back. Only the places that differ are looked
// at, so rearranging a hundred thousand books for one of them costs one pass of comparisons.
std::vector<std::unique_ptr<TDataItem>> Rearrange(
    TDataList& list, const std::vector<TDataItem*>& order, std::vector<std::unique_ptr<TDataItem>> made)
{
    const std::vector<TDataItem*>& items = list.ItemVector();
    std::unordered_set<const TDataItem*> wanted;
    std::vector<TDataItem*> elsewhere;
    for (size_t i = 0; i < std::max(order.size(), items.size()); ++i) {
        TDataItem* now = i < items.size() ? items[i] : nullptr;
        TDataItem* then = i < order.size() ? order[i] : nullptr;
        if (now == then)
            continue;
        if (then)
            wanted.insert(then);
        if (now)
            elsewhere.push_back(now);
    }
    std::vector<std::unique_ptr<TDataItem>> left;
    for (TDataItem* item : elsewhere) {
        if (!wanted.count(item))
            left.emplace_back(item);
    }
    // Clear lets go of the items without freeing them; those in order are added back at once.
    list.Clear();
    list.SetCapacity(int(order.size()));
    for (TDataItem* item : order)
        list.Add(item);
    for (std::unique_ptr<TDataItem>& item : made) {
        if (!wanted.count(item.get())) {
            left.push_back(std::move(item));
            continue;
        }
        item->SetOwner(&list);
        item->SetContainer(&list);
        item.release(); // in the list: it frees it from now on
    }
    return left;
}

void LoadRecord(TDataItem& item, const QByteArray& bytes, bool picture)
{
    TCryptReader reader(bytes);
    item.LoadFromStream(reader);
    if (!picture)
        return;
    item.SetThumbnailIndex(0);
    if (reader.Remaining() == kPictureBytes) {
        TThumbnail thumbnail;
        std::memcpy(thumbnail.Pixels.data(), bytes.constData() + reader.Position(), size_t(kPictureBytes));
        item.SetThumbnail(&thumbnail);
    }
}

} // namespace

TUndoHistory::TUndoHistory() = default;

TUndoHistory::~TUndoHistory() = default;

void TUndoHistory::Reset(TRootItem& root)
{
    m_steps.clear();
    m_done = 0;
    m_stepBytes = 0;
    m_lostStep.clear();
    m_image = TakeImage(root, AverageBook(m_image.get()));
    m_fileReads = root.FileReads();
}

bool TUndoHistory::Record(TRootItem& root, const QString& name)
{
    if (!m_image || root.FileReads() != m_fileReads) {
        Reset(root);
        return false;
    }
    std::unique_ptr<TImage> now = TakeImage(root, AverageBook(m_image.get()));
    auto step = std::make_unique<TStep>();
    const TImage& before = *m_image;
    for (int list = 0; list < int(now->Lists.size()) && list < int(before.Lists.size()); ++list) {
        TListChange change = CompareList(list, before, before.Lists[size_t(list)], *now, now->Lists[size_t(list)]);
        if (change.Records.empty())
            continue;
        for (const TRecordChange& record : change.Records)
            step->Bytes += record.Memory();
        step->Lists.push_back(std::move(change));
    }
    step->MetaBefore = before.BytesOf(before.Meta);
    step->MetaAfter = now->BytesOf(now->Meta);
    step->ExtraBefore = before.BytesOf(before.Extra);
    step->ExtraAfter = now->BytesOf(now->Extra);
    step->Bytes
        += step->MetaBefore.size() + step->MetaAfter.size() + step->ExtraBefore.size() + step->ExtraAfter.size();
    step->NextIndexBefore = before.NextIndex;
    step->NextIndexAfter = now->NextIndex;
    m_image = std::move(now);
    if (step->Lists.empty() && step->MetaBefore == step->MetaAfter && step->ExtraBefore == step->ExtraAfter
        && step->NextIndexBefore == step->NextIndexAfter)
        return false;
    step->Name = name.isEmpty() ? NameOf(root, *step) : name;

    while (m_steps.size() > m_done) {
        m_stepBytes -= m_steps.back()->Bytes;
        m_steps.pop_back();
    }
    if (step->Bytes > StepLimit()) {
        // Kept, it would push out every step before it and still be too large: the history ends here.
        m_steps.clear();
        m_done = 0;
        m_stepBytes = 0;
        m_lostStep = step->Name;
        return false;
    }
    m_lostStep.clear();
    m_stepBytes += step->Bytes;
    m_steps.push_back(std::move(step));
    m_done = m_steps.size();
    while (m_steps.size() > 1 && (int(m_steps.size()) > kMaxSteps || m_stepBytes > StepLimit())) {
        m_stepBytes -= m_steps.front()->Bytes;
        m_steps.pop_front();
        --m_done;
    }
    return true;
}

QString TUndoHistory::UndoName() const
{
    return CanUndo() ? m_steps[m_done - 1]->Name : QString();
}

QString TUndoHistory::RedoName() const
{
    return CanRedo() ? m_steps[m_done]->Name : QString();
}

qsizetype TUndoHistory::MemoryUsed() const
{
    return (m_image ? m_image->Memory() : 0) + m_stepBytes;
}

namespace {

qsizetype& StepLimitSetting()
{
    static qsizetype limit = TUndoHistory::kDefaultStepLimit;
    return limit;
}

} // namespace

qsizetype TUndoHistory::StepLimit()
{
    return StepLimitSetting();
}

void TUndoHistory::SetStepLimit(qsizetype bytes)
{
    StepLimitSetting() = bytes > 0 ? bytes : kDefaultStepLimit;
}

bool TUndoHistory::CanKeepChangeOf(qsizetype books) const
{
    if (!m_image || m_image->Lists.empty())
        return true;
    const qsizetype average = std::max<qsizetype>(AverageBook(m_image.get()), 200);
    // An added book keeps its whole record in the step; an updated one keeps less.
    return books * (average + qsizetype(sizeof(TRecordChange))) <= StepLimit();
}

bool TUndoHistory::Undo(TRootItem& root)
{
    if (!CanUndo() || root.FileReads() != m_fileReads)
        return false;
    --m_done;
    Apply(root, *m_steps[m_done], false);
    return true;
}

bool TUndoHistory::Redo(TRootItem& root)
{
    if (!CanRedo() || root.FileReads() != m_fileReads)
        return false;
    Apply(root, *m_steps[m_done], true);
    ++m_done;
    return true;
}

void TUndoHistory::Apply(TRootItem& root, const TStep& step, bool forward)
{
    // Objects that leave the collection live until every record is back: loans point at books
    // and people until they are tied anew.
    std::vector<std::unique_ptr<TDataItem>> gone;
    // Books replaced by the ones read from their records: old object, new object.
    std::unordered_map<TDataItem*, TDataItem*> swapped;
    bool loansChanged = false;
    TImage& image = *m_image;
    m_lastBooks.clear();
    m_lastFieldNames = step.MetaBefore != step.MetaAfter;

    // Lookup lists first (books name their entries by ID), then books, then loans (they name both).
    std::vector<const TListChange*> order;
    for (const TListChange& list : step.Lists) {
        if (list.List >= kFirstLookupList)
            order.push_back(&list);
    }
    for (const int first : {kBooks, kLoans}) {
        for (const TListChange& list : step.Lists) {
            if (list.List == first)
                order.push_back(&list);
        }
    }

    for (const TListChange* change : order) {
        TDataList& list = ListOf(root, change->List);
        const bool books = change->List == kBooks;
        loansChanged = loansChanged || change->List == kLoans;
        // The image mirrors the list item for item, and a record's place on each side is known:
        // objects and bytes are found by place, never searched for.
        std::vector<TSpan>& spans = image.Lists[size_t(change->List)];
        const int count = list.Count();
        if (int(spans.size()) != count)
            return; // cannot happen while the collection is the one the step was made on
        std::vector<bool> leaving(size_t(count), false);
        std::unordered_map<int, std::pair<TDataItem*, TSpan>> replaced; // place -> new object and bytes
        struct TArrival
        {
            int Position;
            TDataItem* Item;
            TSpan Span;
        };
        std::vector<TArrival> arriving;
        std::vector<std::unique_ptr<TDataItem>> made;
        auto fresh = [&list, &made, books](const QByteArray& bytes) {
            // AddNew makes an item of the list's own class at its end; it is held here until
            // the list is put in order.
            TDataItem* raw = list.AddNew();
            list.Delete(list.Count() - 1);
            std::unique_ptr<TDataItem> item(raw);
            LoadRecord(*item, bytes, books);
            made.push_back(std::move(item));
            return made.back().get();
        };
        for (const TRecordChange& record : change->Records) {
            const bool hadIt = forward ? record.Before : record.After;
            const bool getsIt = forward ? record.After : record.Before;
            const int here = forward ? record.BeforePosition : record.AfterPosition;
            const int there = forward ? record.AfterPosition : record.BeforePosition;
            if (books && getsIt)
                m_lastBooks.push_back(record.ID);
            if (!hadIt) {
                arriving.push_back({there, fresh(record.Bytes), image.Patch(record.ID, record.Bytes)});
                continue;
            }
            if (here < 0 || here >= count || spans[size_t(here)].ID != record.ID)
                continue; // cannot happen while the collection is the one the step was made on
            TDataItem* current = list.Items(here);
            if (!getsIt) {
                leaving[size_t(here)] = true;
                continue;
            }
            TDataItem* target = current;
            TSpan span = spans[size_t(here)];
            if (record.Changed) {
                const QByteArray bytes = OtherSide(record, image.Data(span), span.Size, forward);
                if (books) {
                    target = fresh(bytes);
                    swapped.emplace(current, target);
                } else {
                    // In place: books and loans keep pointing at this object.
                    LoadRecord(*current, bytes, false);
                }
                span = image.Patch(record.ID, bytes);
            }
            if (record.Moved) {
                leaving[size_t(here)] = true;
                arriving.push_back({there, target, span});
            } else {
                replaced[here] = {target, span};
            }
        }
        // The new order in one pass: the records that stay in their order, the arriving ones at
        // their places.
        std::sort(arriving.begin(), arriving.end(),
            [](const TArrival& x, const TArrival& y) { return x.Position < y.Position; });
        std::vector<TDataItem*> result;
        std::vector<TSpan> resultSpans;
        result.reserve(size_t(count) + arriving.size());
        resultSpans.reserve(size_t(count) + arriving.size());
        size_t next = 0;
        auto arrive = [&] {
            while (next < arriving.size() && arriving[next].Position <= int(result.size())) {
                result.push_back(arriving[next].Item);
                resultSpans.push_back(arriving[next].Span);
                ++next;
            }
        };
        for (int i = 0; i < count; ++i) {
            if (leaving[size_t(i)])
                continue;
            arrive();
            const auto swap = replaced.find(i);
            result.push_back(swap == replaced.end() ? list.Items(i) : swap->second.first);
            resultSpans.push_back(swap == replaced.end() ? spans[size_t(i)] : swap->second.second);
        }
        arrive();
        while (next < arriving.size()) {
            result.push_back(arriving[next].Item);
            resultSpans.push_back(arriving[next].Span);
            ++next;
        }
        std::vector<std::unique_ptr<TDataItem>> dropped = Rearrange(list, result, std::move(made));
        for (auto& item : dropped)
            gone.push_back(std::move(item));
        spans.swap(resultSpans);
    }

    if (step.MetaBefore != step.MetaAfter) {
        const QByteArray& bytes = forward ? step.MetaAfter : step.MetaBefore;
        TCryptReader meta(bytes);
        root.MetaInfo().LoadFromStream(meta);
        image.Meta = image.Patch(0, bytes);
    }
    if (step.ExtraBefore != step.ExtraAfter) {
        const QByteArray& bytes = forward ? step.ExtraAfter : step.ExtraBefore;
        TCryptReader extra(bytes);
        root.LoadExtra(extra);
        image.Extra = image.Patch(0, bytes);
    }

    // Loans point at their books and books at their current loan.
    TLoanList& loans = root.Loans();
    if (loansChanged) {
        // Tied anew, all of them.
        for (TDataItem* book : root.Items())
            book->SetCurrentLoan(nullptr);
        for (int i = 0; i < loans.Count(); ++i) {
            TLoanInfo* loan = loans.Loan(i);
            TDataItem* book = root.Items().FindByID(loan->ItemID());
            loan->SetLoanedItem(book);
            if (book && loan->ReturnDate() == 0)
                book->SetCurrentLoan(loan);
        }
    } else if (!swapped.empty()) {
        // Only the loans of books read anew follow them.
        for (int i = 0; i < loans.Count(); ++i) {
            TLoanInfo* loan = loans.Loan(i);
            const auto swap = swapped.find(loan->LoanedItem());
            if (swap == swapped.end())
                continue;
            loan->SetLoanedItem(swap->second);
            if (loan->ReturnDate() == 0)
                swap->second->SetCurrentLoan(loan);
        }
    }
    for (auto& item : gone)
        item->SetCurrentLoan(nullptr);
    root.SetNextIndex(forward ? step.NextIndexAfter : step.NextIndexBefore);
    image.NextIndex = root.NextIndex();
    // Undoing and redoing a large step again and again would pile up patches: past a bound the
    // image is taken anew, which costs one pass over the records.
    if (image.PatchBytes > StepLimit() / 2)
        m_image = TakeImage(root, AverageBook(m_image.get()));
}
