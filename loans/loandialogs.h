#pragma once

// The loan dialog (lend, return, edit one loan record), the "Manage Loans" window over all loan
// records, and the "Loan Settings" dialog.

#include "editing/dataitemdialog.h"
#include "model/loan.h"

#include <QAbstractTableModel>
#include <QDialog>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTreeView;

// A date that may be missing: a check box in front of a drop-down calendar.
struct TOptionalDate
{
    QCheckBox* Check = nullptr;
    QDateEdit* Edit = nullptr;

    // Checked with the day, or today unchecked for 0.
    void Show(TDateTime day);
    // The whole day shown, or 0 when unchecked.
    TDateTime Day() const;
};

class TfmLoan final : public TfmDataItemBase
{
    Q_OBJECT

public:
    TfmLoan(QWidget* owner, TRootItem& root, TRegIniFile& settings);

    // Lend (add), or edit or return an existing record (edit); the caller owns loan. True on OK
    // with a change.
    static bool Execute(
        QWidget* owner, TRootItem& root, TRegIniFile& settings, TLoanInfo* loan, bool returning, TEditMode mode);

    QLineEdit* edItem;
    TLookupCombo* cbLoaner;
    TOptionalDate dtLoanDate;
    TOptionalDate dtDueDate;
    TOptionalDate dtReturnDate;
    QPlainTextEdit* edNotes;

protected:
    void showEvent(QShowEvent* event) override;
    void LoadFromItem(TDataItem* item) override;
    void SaveToItem(TDataItem* item) override;
    void ApplyFieldNames() override;
    void UpdateCaption() override;
    bool IsUnchanged() override;

private:
    // A changed loan date moves the due date by the loan period, unless the user set that.
    void FollowLoanDate();
    void CheckedOk();

    // The record as the dialog opened it, starting values included: Cancel asks only when the
    // user changed something since.
    std::unique_ptr<TDataItem> m_opened;

    bool m_returning = false;
    bool m_prepared = false;
    // The due date moves with the loan date by this many days until the user sets it.
    int m_loanPeriod = 0;
    bool m_dueSetByUser = false;
    bool m_loading = false;
    QLabel* lbLoaner;
    QLabel* lbLoanDate;
    QLabel* lbDueDate;
    QLabel* lbReturnDate;
    QLabel* lbNotes;
};

// The rows of "Manage Loans": the records that pass the status filter, in loan-list order or
// sorted by a column.
class TLoanListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TStatus { Outstanding = 0, Overdue = 1, All = 2 };
    static constexpr int TagRole = Qt::UserRole + 1;

    explicit TLoanListModel(TLoanList& loans, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetCaptions(const QStringList& captions);
    void SetStatus(int status);
    int Status() const { return m_status; }
    // A click on a column: ascending, or descending when it is sorted ascending already.
    void SortColumn(int column);
    int SortColumnIndex() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }
    void Refill();
    TLoanInfo* LoanAt(int row) const;
    int RowOf(const TLoanInfo* loan) const;

    static int ColumnTag(int column);

private:
    TLoanList& m_loans;
    TLoanRefList m_rows;
    QStringList m_captions;
    int m_status = Outstanding;
    int m_sortColumn = -1;
    bool m_ascending = true;
    TDateTime m_today = 0;
};

class TfmLoanList final : public QDialog
{
    Q_OBJECT

public:
    TfmLoanList(QWidget* owner, TRootItem& root, TRegIniFile& settings);
    ~TfmLoanList() override;

    static void Execute(QWidget* owner, TRootItem& root, TRegIniFile& settings);

    QAction* acEditLoan;
    QAction* acReturnLoan;
    QAction* acRemoveLoan;
    QRadioButton* rbOutstanding;
    QRadioButton* rbOverdue;
    QRadioButton* rbAll;
    QPushButton* btClose;
    QTreeView* lvLoans;

    TLoanListModel& Model() const { return *m_model; }
    TLoanInfo* SelectedLoan() const;
    // Refills and selects loan's row (else the first row); updates the actions.
    void ShowLoan(TLoanInfo* loan);
    void EditLoan();
    void ReturnLoan();
    void RemoveLoan();
    // True when any record was changed while the window was open.
    bool Changed() const { return m_changed; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void UpdateActions();
    void StatusChosen();
    void ShowSortImages();

    TRootItem& m_root;
    TRegIniFile& m_settings;
    TLoanListModel* m_model;
    bool m_changed = false;
    bool m_shown = false;
};

class TfmLoanSettings final : public QDialog
{
    Q_OBJECT

public:
    explicit TfmLoanSettings(QWidget* owner);

    // True on OK (the period is then stored).
    static bool Execute(QWidget* owner);

    QSpinBox* edPeriod;
    QPushButton* btOK;
    QPushButton* btCancel;
};

// The loan period a new loan starts with ("Default Loan Period").
int DefaultLoanPeriod();
