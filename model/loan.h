#pragma once

// Loan records: who has a book, since when, until when.

#include "dataobject.h"

enum TLoanFieldID {
    fidLoanedTo = 203,
    fidLoanDate = 204,
    fidDueDate = 205,
    fidOverdue = 206,
    fidLoanTitle = 207,
    fidLoanNotes = 208,
    fidReturnDate = 209,
};

class TLoanInfo : public TDataItem
{
public:
    using TDataItem::TDataItem;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    QString GetCaption() const override;
    QString getValueAsText(const TDataField* field) const override;
    TLookupItem* getValueAsLookupItem(const TDataField* field, bool inherit) const override;
    TDateTime getValueAsDate(const TDataField* field) const override;
    int getValueAsBoolean(const TDataField* field) const override;
    void setValueAsLookupItem(const TDataField* field, TLookupItem* item, int mode, TLookupItem* oldItem) override;
    bool IsSameContent(const TDataItem* other) const override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;

    TDataItem* LoanedItem() const { return m_item; }
    int ItemID() const { return m_itemID; }
    TDateTime LoanDate() const { return m_loanDate; }
    void SetLoanDate(TDateTime day) { m_loanDate = day; }
    TDateTime ReturnDate() const { return m_returnDate; }
    int LoanPeriod() const { return m_loanPeriod; }
    void SetLoanPeriod(int days) { m_loanPeriod = days; }
    TLookupItem* Borrower() const { return m_borrower; }
    void SetBorrower(TLookupItem* person) { m_borrower = person; }
    const QString& Notes() const { return m_notes; }
    void SetNotes(const QString& notes) { m_notes = notes; }

    void SetLoanedItem(TDataItem* item);
    TDateTime DueDate() const;
    void SetDueDate(TDateTime day);
    void SetReturnDate(TDateTime day);
    bool IsOverdue() const;
    // The same, against a given day, so that the rule can be checked for any date.
    bool IsOverdueOn(TDateTime today) const;

private:
    TDataItem* m_item = nullptr;
    int m_itemID = -1;
    TDateTime m_loanDate = 0;
    TDateTime m_returnDate = 0;
    int m_loanPeriod = 0;
    TLookupItem* m_borrower = nullptr;
    QString m_notes;
};

class TLoanList : public TDataList
{
public:
    using TDataList::TDataList;

    TDataItem* AddNew() override;

    TLoanInfo* Loan(int position) const { return At<TLoanInfo>(position); }
    void RemoveLoansOf(const TDataItem* item);
    void MoveLoans(const TDataItem* oldItem, TDataItem* newItem);
    // Appends a new record and makes it its item's current loan; false (record freed) when the
    // item is out already, so that a book never has two outstanding loans.
    bool AddLoan(std::unique_ptr<TLoanInfo> loan);
    // The edited copy takes the old record's place (the old one is freed). The item's current
    // loan follows: the copy while it is unreturned, none once returned.
    TLoanInfo* ReplaceLoan(TLoanInfo* old, std::unique_ptr<TLoanInfo> replacement);
    // Removes and frees a record; its item is no longer out when it was the current loan.
    void RemoveLoan(TLoanInfo* loan);
    int CountOverdue(TDateTime today) const;
};

// Loan records in the order of one of their fields; not owning.
class TLoanRefList : public TDataRefList
{
public:
    using TDataRefList::TDataRefList;

    TLoanInfo* Loan(int position) const { return At<TLoanInfo>(position); }
    // Borrower, item and notes compare as texts (case ignored, by the locale), the dates by
    // whole days, other fields as equal; ties in ID order, all in the given direction (1 or -1).
    void SortByLoanField(int fieldID, int direction);
};
