/*
 * Loan records, the list that owns them and the reference list that sorts them. Each loan keeps
 * the loaned item both as a pointer and as its ID, a loan date, a return date (0 while out), a
 * period in whole days, a borrower taken from the Loaned To lookup list, and notes. The loan and
 * its list keep the item's current loan in step: it is set when an unreturned loan is added,
 * passed on when a loan is replaced, and cleared when a loan is returned or removed. The stream
 * stores IDs, and reading resolves only the borrower; the item pointer is not set by
 * LoadFromStream.
 */
#include "loan.h"

#include "errors.h"
#include "fields.h"
#include "filer.h"
#include "lookup.h"
#include "rootitem.h"
#include "textutil.h"

#include <QCollator>

#include <algorithm>
#include <cmath>

std::unique_ptr<TDataItem> TLoanInfo::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TLoanInfo>(owner, container);
}

std::unique_ptr<TDataItem> TLoanInfo::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    // The copy shares the same item and borrower pointers, and the item's current loan is left as
    // it is.
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    auto* loan = static_cast<TLoanInfo*>(copy.get());
    loan->m_item = m_item;
    loan->m_itemID = m_itemID;
    loan->m_loanDate = m_loanDate;
    loan->m_returnDate = m_returnDate;
    loan->m_loanPeriod = m_loanPeriod;
    loan->m_borrower = m_borrower;
    loan->m_notes = m_notes;
    return copy;
}

QString TLoanInfo::GetCaption() const
{
    return m_item ? m_item->GetTitle() : QString();
}

void TLoanInfo::SetLoanedItem(TDataItem* item)
{
    m_item = item;
    if (item)
        m_itemID = item->GetID();
}

TDateTime TLoanInfo::DueDate() const
{
    // A period of zero or less means no due date, which reads as day 0.
    if (m_loanPeriod <= 0)
        return 0;
    // Example: loan date 45000.75 with a period of 14 days gives 45014, so the due date is always
    // the start of a day.
    return std::trunc(m_loanDate) + m_loanPeriod;
}

void TLoanInfo::SetDueDate(TDateTime day)
{
    // The difference is truncated toward zero, so any time of day left in the difference is
    // dropped.
    m_loanPeriod = int(std::trunc(day - m_loanDate));
}

void TLoanInfo::SetReturnDate(TDateTime day)
{
    m_returnDate = day;
    // Only a real return date releases the item, and only while this loan is the one it holds.
    // Setting the date back to 0 does not restore the current loan.
    if (day != 0 && m_item && m_item->CurrentLoan() == this)
        m_item->SetCurrentLoan(nullptr);
}

bool TLoanInfo::IsOverdueOn(TDateTime today) const
{
    // A returned loan, or one without a due date, is never overdue.
    if (m_returnDate != 0 || m_loanPeriod < 1)
        return false;
    // Whole days are compared: with a due date of 45014, the loan is still not overdue at 45014.9
    // and becomes overdue at 45015.2.
    return std::trunc(today) > DueDate();
}

bool TLoanInfo::IsOverdue() const
{
    return IsOverdueOn(TodayDays());
}

QString TLoanInfo::getValueAsText(const TDataField* field) const
{
    if (!field)
        return {};
    switch (field->FieldID()) {
    case fidLoanedTo:
        return m_borrower ? m_borrower->GetCaption() : QString();
    case fidLoanDate:
        return FormatShortDate(m_loanDate);
    case fidDueDate:
        return FormatShortDate(DueDate());
    case fidReturnDate:
        return FormatShortDate(m_returnDate);
    case fidOverdue:
        return IsOverdue() ? QStringLiteral("True") : QStringLiteral("False");
    case fidLoanTitle:
        return m_item ? m_item->GetTitle() : QString();
    case fidLoanNotes:
        return m_notes;
    default:
        return TDataItem::getValueAsText(field);
    }
}

TLookupItem* TLoanInfo::getValueAsLookupItem(const TDataField* field, bool) const
{
    return field && field->FieldID() == fidLoanedTo ? m_borrower : nullptr;
}

TDateTime TLoanInfo::getValueAsDate(const TDataField* field) const
{
    // -1 is returned for a missing field or a field that holds no date.
    if (!field)
        return -1.0;
    switch (field->FieldID()) {
    case fidLoanDate:
        return m_loanDate;
    case fidDueDate:
        return DueDate();
    case fidReturnDate:
        return m_returnDate;
    default:
        return -1.0;
    }
}

int TLoanInfo::getValueAsBoolean(const TDataField* field) const
{
    if (field && field->FieldID() == fidOverdue)
        return IsOverdue() ? 1 : 0;
    // 2 is the answer for every field except Overdue.
    return 2;
}

void TLoanInfo::setValueAsLookupItem(const TDataField* field, TLookupItem* item, int, TLookupItem*)
{
    if (field && field->FieldID() == fidLoanedTo) {
        m_borrower = item;
        return;
    }
    // Only Loaned To accepts a lookup item. Any other field, or a null field, throws.
    throw EData(QStringLiteral("Invalid field \"%1\" in setValueAsLookupItem")
                    .arg(field ? field->GetDisplayLabel() : QString()));
}

bool TLoanInfo::IsSameContent(const TDataItem* other) const
{
    auto* loan = dynamic_cast<const TLoanInfo*>(other);
    // The item and the borrower are compared by pointer, not by content.
    return loan && TDataItem::IsSameContent(other) && loan->m_item == m_item && loan->m_itemID == m_itemID
        && loan->m_loanDate == m_loanDate && loan->m_returnDate == m_returnDate
        && loan->m_loanPeriod == m_loanPeriod && loan->m_borrower == m_borrower && loan->m_notes == m_notes;
}

void TLoanInfo::SaveToStream(TCryptWriter& writer)
{
    TDataItem::SaveToStream(writer);
    // The live item's ID is preferred, so a moved or renumbered item is saved correctly. The
    // stored ID is used only when no item is linked. -1 marks no borrower.
    writer.WriteInteger(m_item ? m_item->GetID() : m_itemID);
    writer.WriteDate(m_loanDate);
    writer.WriteDate(m_returnDate);
    writer.WriteInteger(m_loanPeriod);
    writer.WriteInteger(m_borrower ? m_borrower->GetID() : -1);
    writer.WriteStoredString(m_notes);
}

void TLoanInfo::LoadFromStream(TCryptReader& reader)
{
    // The reads must mirror SaveToStream field for field.
    TDataItem::LoadFromStream(reader);
    m_itemID = reader.ReadInteger();
    m_loanDate = reader.ReadDate();
    m_returnDate = reader.ReadDate();
    m_loanPeriod = reader.ReadInteger();
    const int borrowerID = reader.ReadInteger();
    TRootItem* root = GetRoot();
    TLookupList* borrowers = root ? root->LookupListForFieldID(fidLoanedTo) : nullptr;
    // The borrower stays null when there is no root, no lookup list, or no lookup with that ID.
    m_borrower = borrowers ? borrowers->FindLookupByID(borrowerID) : nullptr;
    m_notes = reader.ReadStoredString();
}

TDataItem* TLoanList::AddNew()
{
    auto loan = std::make_unique<TLoanInfo>(this, this);
    TLoanInfo* raw = loan.get();
    AddOwned(std::move(loan));
    return raw;
}

void TLoanList::RemoveLoansOf(const TDataItem* item)
{
    // Walks from the end, so indices still to visit are not shifted when a loan is freed.
    for (int i = Count() - 1; i >= 0; --i) {
        if (Loan(i)->LoanedItem() == item)
            FreeItem(Loan(i));
    }
}

void TLoanList::MoveLoans(const TDataItem* oldItem, TDataItem* newItem)
{
    for (int i = 0; i < Count(); ++i) {
        if (Loan(i)->LoanedItem() == oldItem)
            Loan(i)->SetLoanedItem(newItem);
    }
}

bool TLoanList::AddLoan(std::unique_ptr<TLoanInfo> loan)
{
    TDataItem* item = loan ? loan->LoanedItem() : nullptr;
    // A loan is refused when it is null or when its item is already out on another loan, even if
    // the new loan is already returned. A loan without an item is accepted.
    if (!loan || (item && item->CurrentLoan()))
        return false;
    TLoanInfo* raw = loan.get();
    raw->SetContainer(this);
    AddOwned(std::move(loan));
    // Only an unreturned loan becomes the item's current loan.
    if (item && raw->ReturnDate() == 0)
        item->SetCurrentLoan(raw);
    return true;
}

TLoanInfo* TLoanList::ReplaceLoan(TLoanInfo* old, std::unique_ptr<TLoanInfo> replacement)
{
    const int position = IndexOf(old);
    if (position < 0 || !replacement)
        return nullptr;
    // The old loan's item is read before the old loan is deleted. The replacement takes over as
    // current loan only when it is unreturned; otherwise the item is left without one.
    TLoanInfo* raw = replacement.release();
    if (TDataItem* item = old->LoanedItem(); item && item->CurrentLoan() == old)
        item->SetCurrentLoan(raw->ReturnDate() == 0 ? raw : nullptr);
    raw->SetContainer(this);
    // The replacement keeps the old loan's position in the list.
    m_items[size_t(position)] = raw;
    Changed();
    delete old;
    return raw;
}

void TLoanList::RemoveLoan(TLoanInfo* loan)
{
    if (IndexOf(loan) < 0)
        return;
    // The item is released first, so it never points at a freed loan.
    if (TDataItem* item = loan->LoanedItem(); item && item->CurrentLoan() == loan)
        item->SetCurrentLoan(nullptr);
    FreeItem(loan);
}

int TLoanList::CountOverdue(TDateTime today) const
{
    int count = 0;
    for (TDataItem* item : m_items)
        count += static_cast<TLoanInfo*>(item)->IsOverdueOn(today) ? 1 : 0;
    return count;
}

void TLoanRefList::SortByLoanField(int fieldID, int direction)
{
    // Any negative direction sorts descending, anything else ascending. Ties broken by ID are
    // reversed as well.
    direction = direction < 0 ? -1 : 1;
    const bool isText = fieldID == fidLoanedTo || fieldID == fidLoanTitle || fieldID == fidLoanNotes;
    const bool isDate = fieldID == fidLoanDate || fieldID == fidDueDate || fieldID == fidReturnDate;
    // Keys made once per record: a comparison per pair through the collator is far slower.
    struct TKey
    {
        TLoanInfo* Loan;
        QCollatorSortKey Text;
        double Day;
    };
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<TKey> keys;
    keys.reserve(m_items.size());
    for (TDataItem* entry : m_items) {
        auto* loan = static_cast<TLoanInfo*>(entry);
        QString text;
        double day = 0;
        if (fieldID == fidLoanedTo)
            text = loan->Borrower() ? loan->Borrower()->GetCaption() : QString();
        else if (fieldID == fidLoanTitle)
            text = loan->LoanedItem() ? loan->LoanedItem()->GetTitle() : QString();
        else if (fieldID == fidLoanNotes)
            text = loan->Notes();
        else if (fieldID == fidLoanDate)
            day = std::trunc(loan->LoanDate());
        else if (fieldID == fidDueDate)
            day = std::trunc(loan->DueDate());
        else if (fieldID == fidReturnDate)
            day = std::trunc(loan->ReturnDate());
        keys.push_back({loan, collator.sortKey(text), day});
    }
    // For a field that is neither text nor date, every key compares equal and the loans end up in
    // ID order.
    std::sort(keys.begin(), keys.end(), [&](const TKey& a, const TKey& b) {
        int order = 0;
        if (isText)
            order = a.Text.compare(b.Text);
        else if (isDate)
            order = a.Day < b.Day ? -1 : (a.Day > b.Day ? 1 : 0);
        if (order == 0)
            order = a.Loan->GetID() < b.Loan->GetID() ? -1 : (a.Loan->GetID() > b.Loan->GetID() ? 1 : 0);
        return order * direction < 0;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        m_items[i] = keys[i].Loan;
    Changed();
}
