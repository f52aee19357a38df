/*
 * Implements the dialog for one loan record, the "Manage Loans" window with its table model, and
 * the dialog for the default loan period. TfmLoan lays out a borrower lookup and three optional
 * dates. It copies a TLoanInfo into the controls in LoadFromItem and back in SaveToItem, and on
 * its first show it keeps a snapshot that IsUnchanged compares against. TfmLoanList shows
 * TLoanListModel rows, filtered by status and sorted by a clicked column. Every edit, return or
 * removal goes through ShowLoan, which refills the model, selects a row again and updates the
 * actions. Window placement, the status filter and the column widths are read on the first show
 * and written in done.
 */
#include "loans/loandialogs.h"

#include "model/fields.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "model/textutil.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/mainimages.h"
#include "uikit/prefs.h"
#include "util/regini.h"

#include <QAction>
#include <QBrush>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kLoanSection = QStringLiteral("Loan");

// The day number from TodayDays plus the elapsed part of today; at 18:00, 64,800,000 ms /
// 86,400,000 adds 0.75.
TDateTime Now()
{
    return TodayDays() + QTime::currentTime().msecsSinceStartOfDay() / 86400000.0;
}

// Builds a row with a check box and a date edit and stores both pointers in date. The check box is
// named "ck" plus name without its first two characters, so "dtLoanDate" gives "ckLoanDate".
// Ticking the box enables the edit; Show sets the starting state.
QWidget* DateRow(QWidget* parent, TOptionalDate& date, const QString& name)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    date.Check = new QCheckBox(row);
    date.Check->setObjectName(QStringLiteral("ck") + name.mid(2));
    date.Edit = new QDateEdit(row);
    date.Edit->setObjectName(name);
    date.Edit->setCalendarPopup(true);
    date.Edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // Dates can be picked only from 1900-01-01 to 9999-12-31.
    date.Edit->setMinimumDate(QDate(1900, 1, 1));
    date.Edit->setMaximumDate(QDate(9999, 12, 31));
    layout->addWidget(date.Check);
    layout->addWidget(date.Edit, 1);
    QDateEdit* edit = date.Edit;
    QObject::connect(date.Check, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    return row;
}

} // namespace

int DefaultLoanPeriod()
{
    // Without loaded preferences a new loan runs 21 days.
    return HasPrefs() ? Prefs().DefaultLoanPeriod : 21;
}

// ---------------------------------------------------------------------------------------------

void TOptionalDate::Show(TDateTime day)
{
    // A day of 0 means no date. The unchecked edit still shows today, so ticking the box starts
    // from today.
    const bool has = day != 0;
    Edit->setDate(has ? DaysToDate(day) : QDate::currentDate());
    Check->setChecked(has);
    // toggled fires only when the check state changes, so the edit is enabled here as well, in
    // case the box already had this state.
    Edit->setEnabled(has);
}

TDateTime TOptionalDate::Day() const
{
    // Returns the picked day with no time of day, so a time stored in the record is lost unless
    // SaveToItem keeps it.
    return Check->isChecked() ? DateToDays(Edit->date()) : 0;
}

// ---------------------------------------------------------------------------------------------

TfmLoan::TfmLoan(QWidget* owner, TRootItem& root, TRegIniFile& settings)
    : TfmDataItemBase(owner, root, settings)
{
    setObjectName(QStringLiteral("fmLoan"));
    pcMain->setTabText(0, QStringLiteral("Loan"));
    // The dialog has a single page, so its tab bar is hidden.
    pcMain->tabBar()->hide();
    auto* form = new QFormLayout(tsMain);
    edItem = new QLineEdit(tsMain);
    edItem->setObjectName(QStringLiteral("edItem"));
    edItem->setReadOnly(true);
    // The read-only item caption is painted with the window colour so that it does not look
    // editable.
    QPalette grey = edItem->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    edItem->setPalette(grey);
    edItem->setMinimumWidth(280);
    form->addRow(QStringLiteral("Item"), edItem);
    lbLoaner = new QLabel(QStringLiteral("Loaned To"), tsMain);
    form->addRow(lbLoaner, LookupRow(cbLoaner, QStringLiteral("cbLoaner"), fidLoanedTo, QStringLiteral("btLoaner")));
    lbLoaner->setBuddy(cbLoaner);
    lbLoanDate = new QLabel(QStringLiteral("Loan Date"), tsMain);
    form->addRow(lbLoanDate, DateRow(tsMain, dtLoanDate, QStringLiteral("dtLoanDate")));
    lbLoanDate->setBuddy(dtLoanDate.Edit->parentWidget()); // the check box and the date
    lbDueDate = new QLabel(QStringLiteral("Due Date"), tsMain);
    form->addRow(lbDueDate, DateRow(tsMain, dtDueDate, QStringLiteral("dtDueDate")));
    lbDueDate->setBuddy(dtDueDate.Edit->parentWidget()); // the check box and the date
    lbReturnDate = new QLabel(QStringLiteral("Return Date"), tsMain);
    form->addRow(lbReturnDate, DateRow(tsMain, dtReturnDate, QStringLiteral("dtReturnDate")));
    lbReturnDate->setBuddy(dtReturnDate.Edit->parentWidget()); // the check box and the date
    lbNotes = new QLabel(QStringLiteral("Notes"), tsMain);
    edNotes = new QPlainTextEdit(tsMain);
    edNotes->setObjectName(QStringLiteral("edNotes"));
    edNotes->setTabChangesFocus(true);
    form->addRow(lbNotes, edNotes);
    lbNotes->setBuddy(edNotes);
    connect(dtLoanDate.Edit, &QDateEdit::dateChanged, this, &TfmLoan::FollowLoanDate);
    // Changes made while m_loading is set come from LoadFromItem or FollowLoanDate. Only the
    // user's own changes pin the due date.
    connect(dtDueDate.Edit, &QDateEdit::dateChanged, this, [this] { m_dueSetByUser |= !m_loading; });
    connect(dtDueDate.Check, &QCheckBox::toggled, this, [this] { m_dueSetByUser |= !m_loading; });
    // OK checks the dates before the framework's own rules run.
    disconnect(btOk, &QPushButton::clicked, nullptr, nullptr);
    // CheckedOk takes the place of the framework's handler. It calls OkClicked only when the dates
    // are in order.
    connect(btOk, &QPushButton::clicked, this, &TfmLoan::CheckedOk);
    resize(480, 330);
}

bool TfmLoan::Execute(
    QWidget* owner, TRootItem& root, TRegIniFile& settings, TLoanInfo* loan, bool returning, TEditMode mode)
{
    TfmLoan dialog(owner, root, settings);
    // Set before Execute runs, because showEvent and UpdateCaption read it.
    dialog.m_returning = returning;
    return TfmDataItemBase::Execute(dialog, loan, mode);
}

void TfmLoan::showEvent(QShowEvent* event)
{
    // The starting values are set after the snapshot, so that a return confirmed as it stands
    // still counts as a change.
    const bool first = !m_prepared;
    // The starting values and the snapshot are made only on the first show, even if the dialog is
    // shown again.
    if (!m_prepared) {
        m_prepared = true;
        if (auto* loan = dynamic_cast<TLoanInfo*>(m_item)) {
            // A new loan starts now and runs for the default period. A return with no return date
            // yet is given the current moment.
            if (m_mode == TEditMode::Add) {
                loan->SetLoanDate(Now());
                loan->SetLoanPeriod(DefaultLoanPeriod());
            } else if (m_returning && loan->ReturnDate() == 0) {
                loan->SetReturnDate(Now());
            }
            // The snapshot is taken after the starting dates have been written into the record.
            m_opened = MakeSnapshot(loan);
        }
    }
    TfmDataItemBase::showEvent(event);
    // What the controls hold (whole days) is the state the user starts from.
    if (m_opened)
        SaveToItem(m_opened.get());
    if (first) {
        // The user comes to name the borrower, or to confirm the day of the return.
        (m_returning ? static_cast<QWidget*>(dtReturnDate.Edit) : cbLoaner)->setFocus();
    }
}

bool TfmLoan::IsUnchanged()
{
    // The controls are first written into the edited record, so the comparison sees what is on
    // screen. If either record is missing, the record counts as changed.
    SaveToItem(m_item);
    return m_item && m_opened && m_item->IsSameContent(m_opened.get());
}

void TfmLoan::ApplyFieldNames()
{
    // Each label takes its text from the collection field with the matching id.
    SetFieldLabel(lbLoaner, fidLoanedTo);
    SetFieldLabel(lbLoanDate, fidLoanDate);
    SetFieldLabel(lbDueDate, fidDueDate);
    SetFieldLabel(lbReturnDate, fidReturnDate);
    SetFieldLabel(lbNotes, fidLoanNotes);
}

void TfmLoan::UpdateCaption()
{
    if (m_mode == TEditMode::Add)
        setWindowTitle(QStringLiteral("Loan Book"));
    else
        setWindowTitle(m_returning ? QStringLiteral("Return Loaned Item") : QStringLiteral("Edit Loan Info"));
}

void TfmLoan::LoadFromItem(TDataItem* item)
{
    auto* loan = dynamic_cast<TLoanInfo*>(item);
    if (!loan)
        return;
    // m_loading stops the signals that Show raises from pinning the due date or running
    // FollowLoanDate.
    m_loading = true;
    edItem->setText(loan->GetCaption());
    // A long caption reads from its start (the title), not from its end.
    edItem->setCursorPosition(0);
    cbLoaner->SelectItem(loan->Borrower());
    dtLoanDate.Show(loan->LoanDate());
    dtDueDate.Show(loan->DueDate());
    dtReturnDate.Show(loan->ReturnDate());
    edNotes->setPlainText(loan->Notes());
    m_loading = false;
    // A freshly loaded due date counts as not set by the user until the user changes it.
    m_dueSetByUser = false;
    const TDateTime loanDay = dtLoanDate.Day();
    const TDateTime dueDay = dtDueDate.Day();
    // The period the due date keeps from the loan date: loan day 100 and due day 121 give 21. If
    // either date is missing, the default period is used.
    m_loanPeriod = loanDay != 0 && dueDay != 0 ? int(dueDay - loanDay) : DefaultLoanPeriod();
}

void TfmLoan::FollowLoanDate()
{
    // The due date follows the loan date only when both are ticked and the user has not changed
    // the due date.
    if (m_loading || m_dueSetByUser || !dtDueDate.Check->isChecked() || !dtLoanDate.Check->isChecked())
        return;
    // The guard keeps the due date's own dateChanged from marking it as user-set. With a period of
    // 21, moving the loan date to 1 March sets the due date to 22 March.
    m_loading = true;
    dtDueDate.Edit->setDate(dtLoanDate.Edit->date().addDays(m_loanPeriod));
    m_loading = false;
}

void TfmLoan::SaveToItem(TDataItem* item)
{
    auto* loan = dynamic_cast<TLoanInfo*>(item);
    if (!loan)
        return;
    loan->SetBorrower(cbLoaner->ItemOrAdd());
    const TDateTime loanDay = dtLoanDate.Day();
    // An edited record keeps the time of its loan date while the day stays the same.
    if (!(m_mode == TEditMode::Edit && loanDay != 0 && loanDay == std::trunc(loan->LoanDate())))
        loan->SetLoanDate(loanDay);
    loan->SetDueDate(dtDueDate.Day());
    // Runs after the loan and due dates are set; a negative period is raised to 0.
    if (loan->LoanPeriod() < 0)
        loan->SetLoanPeriod(0);
    loan->SetReturnDate(dtReturnDate.Day());
    loan->SetNotes(edNotes->toPlainText());
}

void TfmLoan::CheckedOk()
{
    const TDateTime loanDay = dtLoanDate.Day();
    const TDateTime dueDay = dtDueDate.Day();
    const TDateTime returnDay = dtReturnDate.Day();
    // A check applies only when both of its dates are ticked, and equal days pass. On failure,
    // focus goes to the offending date and the dialog stays open.
    if (loanDay != 0 && dueDay != 0 && dueDay < loanDay) {
        ShowError(QStringLiteral("The due date lies before the loan date."), this);
        dtDueDate.Edit->setFocus();
        return;
    }
    if (loanDay != 0 && returnDay != 0 && returnDay < loanDay) {
        ShowError(QStringLiteral("The return date lies before the loan date."), this);
        dtReturnDate.Edit->setFocus();
        return;
    }
    // The framework's own OK handling, run only after both date checks pass.
    OkClicked();
}

// ---------------------------------------------------------------------------------------------

TLoanListModel::TLoanListModel(TLoanList& loans, QObject* parent)
    : QAbstractTableModel(parent)
    , m_loans(loans)
{ }

int TLoanListModel::ColumnTag(int column)
{
    // Maps columns 0 to 5 to field ids; the return date comes before the due date. Any other
    // column gives -1, for which data returns nothing.
    static const int tags[] = {fidLoanTitle, fidLoanedTo, fidLoanDate, fidReturnDate, fidDueDate, fidLoanNotes};
    return column >= 0 && column < 6 ? tags[column] : -1;
}

int TLoanListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no item has child rows.
    return parent.isValid() ? 0 : m_rows.Count();
}

int TLoanListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

TLoanInfo* TLoanListModel::LoanAt(int row) const
{
    // Out-of-range rows, such as -1 from an invalid index, give null.
    return row >= 0 && row < m_rows.Count() ? m_rows.Loan(row) : nullptr;
}

int TLoanListModel::RowOf(const TLoanInfo* loan) const
{
    // A null loan gives -1.
    return loan ? m_rows.IndexOf(loan) : -1;
}

QVariant TLoanListModel::data(const QModelIndex& index, int role) const
{
    // Row bounds are checked before anything else, so an invalid index yields an empty value.
    TLoanInfo* loan = LoanAt(index.row());
    if (!loan)
        return {};
    if (role == Qt::DisplayRole) {
        switch (ColumnTag(index.column())) {
        case fidLoanTitle:
            return loan->LoanedItem() ? loan->LoanedItem()->GetTitle() : QStringLiteral("???");
        case fidLoanedTo:
            return loan->Borrower() ? loan->Borrower()->GetCaption() : QString();
        case fidLoanDate:
            return FormatShortDate(loan->LoanDate());
        case fidReturnDate:
            return FormatShortDate(loan->ReturnDate());
        case fidDueDate:
            return FormatShortDate(loan->DueDate());
        case fidLoanNotes:
            // simplified() turns line breaks and runs of spaces into single spaces, so notes fit
            // on one line.
            return loan->Notes().simplified();
        default:
            return {};
        }
    }
    // Overdue records stand out in every view.
    if (loan->IsOverdueOn(m_today)) {
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(170, 20, 20));
        if (role == Qt::ToolTipRole)
            return QStringLiteral("Overdue");
    }
    // Only the first column carries the loan icon.
    if (role == Qt::DecorationRole && index.column() == 0)
        return ThemeIcon(QStringLiteral("vellumbrix-loan"));
    return {};
}

QVariant TLoanListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_captions.value(section);
    // TagRole gives the field id behind a header section.
    if (role == TagRole)
        return ColumnTag(section);
    return {};
}

void TLoanListModel::SetCaptions(const QStringList& captions)
{
    m_captions = captions;
    // Sections 0 to 5 cover all six columns.
    emit headerDataChanged(Qt::Horizontal, 0, 5);
}

void TLoanListModel::SetStatus(int status)
{
    // Values other than Overdue and All become Outstanding; a stored 7, for example, filters as
    // Outstanding.
    m_status = status == Overdue || status == All ? status : Outstanding;
    Refill();
}

void TLoanListModel::SortColumn(int column)
{
    // The first click on column 2 sorts ascending, the second descending, the third ascending
    // again. A click on another column always starts ascending.
    m_ascending = !(column == m_sortColumn && m_ascending);
    m_sortColumn = column;
    Refill();
}

void TLoanListModel::Refill()
{
    // The reset clears the view's selection, so callers select a row again through ShowLoan.
    beginResetModel();
    m_today = TodayDays();
    m_rows.Clear();
    m_rows.SetCapacity(m_loans.Count());
    for (int i = 0; i < m_loans.Count(); ++i) {
        TLoanInfo* loan = m_loans.Loan(i);
        // Outstanding means no return date. Overdue uses the record's own test against today.
        const bool passes = m_status == All || (m_status == Outstanding && loan->ReturnDate() == 0)
            || (m_status == Overdue && loan->IsOverdueOn(m_today));
        if (passes)
            m_rows.Add(loan);
    }
    if (m_sortColumn >= 0)
        m_rows.SortByLoanField(ColumnTag(m_sortColumn), m_ascending ? 1 : -1);
    endResetModel();
}

// ---------------------------------------------------------------------------------------------

TfmLoanList::TfmLoanList(QWidget* owner, TRootItem& root, TRegIniFile& settings)
    : QDialog(owner, Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
    , m_root(root)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fmLoanList"));
    setWindowTitle(QStringLiteral("Manage Loans"));
    setSizeGripEnabled(true);

    // Builds an action whose tooltip and status tip share the hint text.
    auto action = [this](const char* name, const char* caption, const char* hint, const char* image) {
        auto* a = new QAction(QString::fromLatin1(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(QString::fromLatin1(hint));
        a->setStatusTip(QString::fromLatin1(hint));
        a->setIcon(ThemeIcon(QString::fromLatin1(image)));
        return a;
    };
    acEditLoan = action("acEditLoan", "&Edit Loan Info...", "Edit Loan Info", "document-edit");
    acReturnLoan = action("acReturnLoan", "&Return Loaned Item", "Return Loaned Item", "vellumbrix-return");
    acRemoveLoan = action("acRemoveLoan", "R&emove Loan Info", "Remove Loan Info", "edit-delete");
    connect(acEditLoan, &QAction::triggered, this, &TfmLoanList::EditLoan);
    connect(acReturnLoan, &QAction::triggered, this, &TfmLoanList::ReturnLoan);
    connect(acRemoveLoan, &QAction::triggered, this, &TfmLoanList::RemoveLoan);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbLoans"));
    bar->setIconSize(QSize(22, 22));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(acEditLoan);
    bar->addAction(acReturnLoan);
    bar->addAction(acRemoveLoan);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("Show: "), bar));
    auto radio = [bar](const char* name, const char* caption) {
        auto* button = new QRadioButton(QString::fromLatin1(caption), bar);
        button->setObjectName(QString::fromLatin1(name));
        bar->addWidget(button);
        return button;
    };
    rbOutstanding = radio("rbOutstanding", "Outstanding");
    rbOverdue = radio("rbOverdue", "Overdue");
    rbAll = radio("rbAll", "All");
    rbOutstanding->setChecked(true);
    // Switching buttons emits toggled(false) for the old one and toggled(true) for the new one.
    // Reacting only to true runs StatusChosen once per choice.
    for (QRadioButton* button : {rbOutstanding, rbOverdue, rbAll})
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                StatusChosen();
        });

    m_model = new TLoanListModel(root.Loans(), this);
    const TMetaInfo& meta = root.MetaInfo();
    // The field's label without its '&' mnemonic marks, or the fallback when the collection has no
    // such field.
    auto caption = [&meta](int id, const char* fallback) {
        const TDataField* field = meta.FieldByID(id);
        return field ? field->GetLabel().remove(QLatin1Char('&')) : QString::fromLatin1(fallback);
    };
    // The caption order matches ColumnTag's column order.
    m_model->SetCaptions({QStringLiteral("Item"), caption(fidLoanedTo, "Loaned To"), caption(fidLoanDate, "Loan Date"),
        caption(fidReturnDate, "Return Date"), caption(fidDueDate, "Due Date"), caption(fidLoanNotes, "Notes")});

    lvLoans = new QTreeView(this);
    lvLoans->setObjectName(QStringLiteral("lvLoans"));
    lvLoans->setAccessibleName(QStringLiteral("Loans"));
    lvLoans->setRootIsDecorated(false);
    lvLoans->setUniformRowHeights(true);
    lvLoans->setAllColumnsShowFocus(true);
    lvLoans->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLoans->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLoans->setModel(m_model);
    lvLoans->header()->setSectionsClickable(true);
    lvLoans->header()->setStretchLastSection(true);
    // The selection is read before SortColumn, whose refill clears it, and restored afterwards.
    connect(lvLoans->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        TLoanInfo* selected = SelectedLoan();
        m_model->SortColumn(column);
        ShowSortImages();
        ShowLoan(selected);
    });
    // A double-click edits only when the Edit action is enabled, that is, when a row is selected.
    connect(lvLoans, &QTreeView::doubleClicked, this, [this] {
        if (acEditLoan->isEnabled())
            EditLoan();
    });
    // setModel replaces the selection model, so this connection has to come after it.
    connect(lvLoans->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfmLoanList::UpdateActions);
    lvLoans->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("pmLoans"));
    popup->addAction(acEditLoan);
    popup->addAction(acReturnLoan);
    popup->addAction(acRemoveLoan);
    connect(lvLoans, &QWidget::customContextMenuRequested, this,
        [this, popup](const QPoint& pos) { popup->popup(lvLoans->viewport()->mapToGlobal(pos)); });

    btClose = new QPushButton(QStringLiteral("Close"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    // Close accepts the dialog, so done stores the settings.
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(lvLoans, 1);
    layout->addLayout(bottom);
    resize(900, 400);
}

TfmLoanList::~TfmLoanList() = default;

void TfmLoanList::Execute(QWidget* owner, TRootItem& root, TRegIniFile& settings)
{
    TfmLoanList window(owner, root, settings);
    ExecModal(window);
}

void TfmLoanList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs once per opening; done resets m_shown.
    if (m_shown)
        return;
    m_shown = true;
    TFormPlacement::RestoreWindowPlacement(this, m_settings);
    const int status = m_settings.ReadInteger(kLoanSection, QStringLiteral("Status selection"), 0);
    // A stored 1 picks Overdue, 2 picks All, and any other value picks Outstanding.
    QRadioButton* chosen = status == 1 ? rbOverdue : (status == 2 ? rbAll : rbOutstanding);
    {
        // The blockers stop StatusChosen from refilling and reselecting before the model has its
        // status. SetStatus normalises the raw stored value the same way the radio buttons do.
        const QSignalBlocker blockOutstanding(rbOutstanding);
        const QSignalBlocker blockOverdue(rbOverdue);
        const QSignalBlocker blockAll(rbAll);
        chosen->setChecked(true);
    }
    m_model->SetStatus(status);
    // Columns without a stored width start at their design width, widened to what the rows and
    // the caption need (dates and names in this locale may be longer than the design allowed).
    const int widths[] = {150, 100, 70, 70, 100, 150};
    // A column with no stored width takes its content width, held between its design width and
    // 320. For a design width of 70, content 60 gives 70 and content 400 gives 320; a stored 180
    // is used as it is.
    for (int i = 0; i < 6; ++i) {
        const int stored = m_settings.ReadInteger(kLoanSection, QStringLiteral("Col%1Width").arg(i), -1);
        lvLoans->resizeColumnToContents(i);
        const int needed = lvLoans->columnWidth(i);
        lvLoans->setColumnWidth(i, stored > 0 ? stored : std::clamp(needed, widths[i], 320));
    }
    ShowSortImages();
    // Refills and selects the first row, if there is one.
    ShowLoan(nullptr);
}

void TfmLoanList::done(int result)
{
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    m_settings.WriteInteger(kLoanSection, QStringLiteral("Status selection"), m_model->Status());
    for (int i = 0; i < 6; ++i)
        m_settings.WriteInteger(kLoanSection, QStringLiteral("Col%1Width").arg(i), lvLoans->columnWidth(i));
    // The next show restores placement, filter and widths again.
    m_shown = false;
    QDialog::done(result);
}

void TfmLoanList::StatusChosen()
{
    // The selected loan stays selected if it passes the new filter; otherwise the first row is
    // selected.
    TLoanInfo* selected = SelectedLoan();
    m_model->SetStatus(rbOverdue->isChecked() ? TLoanListModel::Overdue
            : rbAll->isChecked()              ? TLoanListModel::All
                                              : TLoanListModel::Outstanding);
    ShowLoan(selected);
}

void TfmLoanList::ShowSortImages()
{
    QHeaderView* header = lvLoans->header();
    const int column = m_model->SortColumnIndex();
    // The sort arrow stays hidden until a column has been clicked.
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, m_model->SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

TLoanInfo* TfmLoanList::SelectedLoan() const
{
    // With single selection there is at most one selected row.
    const QModelIndexList rows = lvLoans->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->LoanAt(rows.first().row());
}

void TfmLoanList::ShowLoan(TLoanInfo* loan)
{
    // Each call refills, so any change to the loan list shows at once.
    m_model->Refill();
    int row = m_model->RowOf(loan);
    // A loan that is not among the rows falls back to the first row. An empty table selects
    // nothing and leaves every action disabled.
    if (row < 0 && m_model->rowCount() > 0)
        row = 0;
    if (row >= 0) {
        const QModelIndex index = m_model->index(row, 0);
        lvLoans->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        lvLoans->scrollTo(index);
    }
    UpdateActions();
}

void TfmLoanList::UpdateActions()
{
    TLoanInfo* loan = SelectedLoan();
    acEditLoan->setEnabled(loan != nullptr);
    acRemoveLoan->setEnabled(loan != nullptr);
    // Only an outstanding loan can be returned.
    acReturnLoan->setEnabled(loan && loan->ReturnDate() == 0);
}

void TfmLoanList::EditLoan()
{
    TLoanInfo* loan = SelectedLoan();
    if (!loan)
        return;
    // The dialog edits a duplicate, so a Cancel or the check below leaves the listed record
    // untouched.
    std::unique_ptr<TDataItem> copy = loan->Duplicate(loan->Owner(), loan->Container(), true);
    auto* duplicate = static_cast<TLoanInfo*>(copy.get());
    if (!TfmLoan::Execute(this, m_root, m_settings, duplicate, false, TEditMode::Edit))
        return;
    // Taking the return date away from a record whose book is out again would give the book two
    // outstanding loans.
    TDataItem* item = loan->LoanedItem();
    if (duplicate->ReturnDate() == 0 && item && item->CurrentLoan() && item->CurrentLoan() != loan) {
        ShowError(QStringLiteral("This item is loaned again; an earlier loan cannot be made outstanding."), this);
        return;
    }
    // Ownership passes from copy to the list. On the early returns above, copy deletes the
    // duplicate.
    copy.release();
    // ReplaceLoan returns the record that now stands in the list; later steps use it in place of
    // loan.
    TLoanInfo* replaced = m_root.Loans().ReplaceLoan(loan, std::unique_ptr<TLoanInfo>(duplicate));
    // An edited record that is outstanding again becomes the book's current loan when the book has
    // none.
    if (item && !item->CurrentLoan() && replaced->ReturnDate() == 0)
        item->SetCurrentLoan(replaced);
    m_changed = true;
    ShowLoan(replaced);
}

void TfmLoanList::ReturnLoan()
{
    TLoanInfo* loan = SelectedLoan();
    // An already returned loan is left alone.
    if (!loan || loan->ReturnDate() != 0)
        return;
    // Sets the return date, with the time of day, on the listed record itself, with no dialog.
    loan->SetReturnDate(Now());
    m_changed = true;
    ShowLoan(loan);
}

void TfmLoanList::RemoveLoan()
{
    TLoanInfo* loan = SelectedLoan();
    if (!loan)
        return;
    // The row is read before removal. Afterwards the record now at that row is selected, or the
    // last row when the removed one was last. With 5 rows, removing row 4 selects row 3. An empty
    // table gives LoanAt(-1), which is null, so nothing is selected.
    const int row = m_model->RowOf(loan);
    m_root.Loans().RemoveLoan(loan);
    m_changed = true;
    m_model->Refill();
    ShowLoan(m_model->LoanAt(std::min(row, m_model->rowCount() - 1)));
}

// ---------------------------------------------------------------------------------------------

TfmLoanSettings::TfmLoanSettings(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fmLoanSettings"));
    setWindowTitle(QStringLiteral("Loan Settings"));
    edPeriod = new QSpinBox(this);
    edPeriod->setObjectName(QStringLiteral("edPeriod"));
    // Periods run from 0 to 100 days.
    edPeriod->setRange(0, 100);
    auto* row = new QHBoxLayout;
    auto* periodLabel = new QLabel(QStringLiteral("Default Loan Period"), this);
    periodLabel->setBuddy(edPeriod);
    row->addWidget(periodLabel);
    row->addWidget(edPeriod);
    row->addWidget(new QLabel(QStringLiteral("Days"), this));
    row->addStretch();
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

bool TfmLoanSettings::Execute(QWidget* owner)
{
    TfmLoanSettings dialog(owner);
    // An out-of-range stored period shows at the nearer limit, so 150 shows as 100.
    dialog.edPeriod->setValue(std::clamp(DefaultLoanPeriod(), 0, 100));
    dialog.adjustSize();
    TFormPlacement::CenterOverOwner(&dialog, owner);
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    // Without preferences the value is not stored, yet OK still returns true.
    if (HasPrefs()) {
        Prefs().DefaultLoanPeriod = dialog.edPeriod->value();
        Prefs().Save();
    }
    return true;
}
