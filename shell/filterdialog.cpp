/*
 * Edits a level's filter criteria in a grid and writes them back only when ApplyTo runs, which
 * Execute calls on OK. The constructor clones every criterion of the source filter into m_rows,
 * parented to m_scratch, and keeps one empty row last; each m_rows entry matches the grid row with
 * the same index. TFilterDelegate picks an editor by criterion kind, writes edited values straight
 * into the row's criterion and calls RefreshRow, which redraws the cells from the criterion and
 * rebuilds the status text through a throwaway preview filter. The date display format is replaced
 * while the dialog lives and restored by the destructor.
 */
#include "filterdialog.h"

#include "uikit/dialogs.h"
#include "uikit/formplacement.h"

#include "model/filters.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "model/textutil.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

// A date bound: a check box (unchecked = no bound) beside a date picker.
class TDateBoundEdit final : public QWidget
{
public:
    // The check box decides whether the bound exists; toggling it enables or disables the picker
    // through the connection below.
    explicit TDateBoundEdit(QWidget* parent)
        : QWidget(parent)
        , check(new QCheckBox(this))
        , date(new QDateEdit(this))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(check);
        layout->addWidget(date, 1);
        date->setCalendarPopup(true);
        date->setDisplayFormat(TDateFilterField::DateFormat());
        // Focus given to the editor lands on the date picker, not on the check box.
        setFocusProxy(date);
        connect(check, &QCheckBox::toggled, date, &QWidget::setEnabled);
    }
    void SetDays(TDateTime days)
    {
        // -1 stands for no bound: the box is unchecked and the picker shows today's date,
        // disabled, so checking the box starts from today.
        check->setChecked(days != -1);
        date->setEnabled(days != -1);
        date->setDate(days == -1 ? QDate::currentDate() : DaysToDate(days));
    }
    // Reading back gives -1 whenever the box is unchecked, whatever date the picker still holds.
    TDateTime Days() const { return check->isChecked() ? DateToDays(date->date()) : -1; }

    QCheckBox* check;
    QDateEdit* date;
};

// Blank shows -1 in the number editors; what cannot be read as a number is blank too.
class TBlankSpinBox final : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;
    // Unreadable text yields -1, the blank value, instead of the spin box's usual rejection.
    int valueFromText(const QString& text) const override
    {
        bool ok = false;
        const int value = locale().toInt(text.trimmed(), &ok);
        return ok ? value : -1;
    }
    // -1 is drawn as an empty field, so a missing bound shows as blank.
    QString textFromValue(int value) const override { return value == -1 ? QString() : QString::number(value); }
    // Every keystroke is accepted as Intermediate, so partial or foreign text can be typed; fixup
    // and setModelData decide what it means.
    QValidator::State validate(QString&, int&) const override { return QValidator::Intermediate; }
    void fixup(QString& input) const override
    {
        bool ok = false;
        const int value = locale().toInt(input.trimmed(), &ok);
        // Text that reads as a number in the range is normalised; anything else becomes blank.
        // Example: "  42 " gives "42"; "abc" gives "".
        input = ok && value >= minimum() && value <= maximum() ? QString::number(value) : QString();
    }
};

// The same blank convention as TBlankSpinBox for floating-point bounds, with the locale's decimal
// format and no fixup of its own.
class TBlankDoubleSpinBox final : public QDoubleSpinBox
{
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    double valueFromText(const QString& text) const override
    {
        bool ok = false;
        const double value = locale().toDouble(text.trimmed(), &ok);
        return ok ? value : -1;
    }
    QString textFromValue(double value) const override
    {
        // Non-blank values show with exactly decimals() digits in the locale's format.
        return value == -1 ? QString() : locale().toString(value, 'f', decimals());
    }
    QValidator::State validate(QString&, int&) const override { return QValidator::Intermediate; }
};

// Editors by criterion kind; folder criteria have none.
class TFilterDelegate final : public QStyledItemDelegate
{
public:
    // The delegate is parented to the dialog and asks it for the criterion behind each row.
    explicit TFilterDelegate(TfmFilterBaseNew* dialog)
        : QStyledItemDelegate(dialog)
        , m_dialog(dialog)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // No editor for the empty row (null criterion) or for the field column, so those cells
        // cannot be edited.
        TFilterField* filter = m_dialog->RowFilter(index.row());
        if (!filter || index.column() == TfmFilterBaseNew::ColField)
            return nullptr;
        if (dynamic_cast<TIntegerFilterField*>(filter)) {
            auto* spin = new TBlankSpinBox(parent);
            // -1 is the lowest value so that the blank "no bound" value stays in range.
            spin->setRange(-1, INT_MAX);
            return spin;
        }
        if (dynamic_cast<TFloatFilterField*>(filter)) {
            auto* spin = new TBlankDoubleSpinBox(parent);
            spin->setDecimals(2);
            // Bounds outside -1..999999 are later read as no bound by setModelData.
            spin->setRange(-1, 999999);
            return spin;
        }
        if (dynamic_cast<TDateFilterField*>(filter))
            return new TDateBoundEdit(parent);
        if (dynamic_cast<TBoolFilterField*>(filter)) {
            auto* combo = new QComboBox(parent);
            // setEditorData and setModelData use the item position as the criterion's value, so
            // this order must follow the values of these three constants.
            for (int value : {TBoolFilterField::No, TBoolFilterField::Yes, TBoolFilterField::YesOrNo})
                combo->addItem(TBoolFilterField::TextOf(value));
            return combo;
        }
        // Checked before the plain string case; both string branches below tell this combo from a
        // QLineEdit with qobject_cast.
        if (dynamic_cast<TLookupStringFilterField*>(filter) || dynamic_cast<TCreditFilterField*>(filter)) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            // NoInsert keeps typed text out of the list while still letting any text be entered.
            combo->setInsertPolicy(QComboBox::NoInsert);
            const TRootItem* root = filter->GetRoot();
            // The list is filled only when the criterion has a root and a field and the root has a
            // lookup list for that field; otherwise the combo starts empty.
            if (TLookupList* list = root && filter->Field() ? root->LookupListForField(filter->Field()) : nullptr) {
                for (int i = 0; i < list->Count(); ++i)
                    combo->addItem(list->Item(i)->Name());
            }
            return combo;
        }
        if (dynamic_cast<TStringFilterField*>(filter))
            return new QLineEdit(parent);
        return nullptr;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        TFilterField* filter = m_dialog->RowFilter(index.row());
        // Any column other than the high one, in practice the low or spanned value column, edits
        // the low bound or the single value.
        const bool high = index.column() == TfmFilterBaseNew::ColHigh;
        if (auto* ranged = dynamic_cast<TIntegerFilterField*>(filter))
            static_cast<QSpinBox*>(editor)->setValue(high ? ranged->High() : ranged->Low());
        else if (auto* number = dynamic_cast<TFloatFilterField*>(filter))
            static_cast<QDoubleSpinBox*>(editor)->setValue(high ? number->High() : number->Low());
        else if (auto* date = dynamic_cast<TDateFilterField*>(filter))
            static_cast<TDateBoundEdit*>(editor)->SetDays(high ? date->High() : date->Low());
        else if (auto* yesNo = dynamic_cast<TBoolFilterField*>(filter))
            static_cast<QComboBox*>(editor)->setCurrentIndex(yesNo->Value());
        else if (auto* text = dynamic_cast<TStringFilterField*>(filter)) {
            // Lookup and credit criteria get a combo, plain strings a line edit; the editor type
            // tells which.
            if (auto* combo = qobject_cast<QComboBox*>(editor))
                combo->setEditText(text->Value());
            else
                static_cast<QLineEdit*>(editor)->setText(text->Value());
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        TFilterField* filter = m_dialog->RowFilter(index.row());
        const bool high = index.column() == TfmFilterBaseNew::ColHigh;
        // Blank, unreadable and out-of-range bounds all mean no bound.
        if (auto* ranged = dynamic_cast<TIntegerFilterField*>(filter)) {
            auto* spin = static_cast<QSpinBox*>(editor);
            bool ok = false;
            // cleanText is read again here, so out-of-range text that fixup did not clear still
            // counts as blank. Example with range -1..INT_MAX: "-5" is below the minimum and
            // stores -1.
            int value = spin->locale().toInt(spin->cleanText().trimmed(), &ok);
            if (!ok || value < spin->minimum() || value > spin->maximum())
                value = -1;
            high ? ranged->SetHigh(value) : ranged->SetLow(value);
        } else if (auto* number = dynamic_cast<TFloatFilterField*>(filter)) {
            auto* spin = static_cast<QDoubleSpinBox*>(editor);
            bool ok = false;
            double value = spin->locale().toDouble(spin->cleanText().trimmed(), &ok);
            // isfinite also turns an infinite or NaN reading into no bound.
            if (!ok || !std::isfinite(value) || value < spin->minimum() || value > spin->maximum())
                value = -1;
            high ? number->SetHigh(value) : number->SetLow(value);
        } else if (auto* date = dynamic_cast<TDateFilterField*>(filter)) {
            const TDateTime days = static_cast<TDateBoundEdit*>(editor)->Days();
            high ? date->SetHigh(days) : date->SetLow(days);
        } else if (auto* yesNo = dynamic_cast<TBoolFilterField*>(filter)) {
            yesNo->SetValue(static_cast<QComboBox*>(editor)->currentIndex());
        } else if (auto* text = dynamic_cast<TStringFilterField*>(filter)) {
            auto* combo = qobject_cast<QComboBox*>(editor);
            text->SetValue(combo ? combo->currentText() : static_cast<QLineEdit*>(editor)->text());
        }
        // The criterion, not the table item, holds the value; RefreshRow redraws the cells and the
        // status text from it.
        m_dialog->RefreshRow(index.row());
    }

private:
    TfmFilterBaseNew* m_dialog;
};

// Menu texts may carry '&' shortcut marks; removing them lets entries be compared with plain
// display labels.
QString WithoutShortcutMarks(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

// m_scratch uses the source's owner, level and meta information, so the clones edited here see the
// same root as the originals.
TfmFilterBaseNew::TfmFilterBaseNew(QWidget* owner, const TFilterFieldRefList& filter, int level,
                                   TRegIniFile* settings)
    : QDialog(owner)
    , m_source(filter)
    , m_level(level)
    , m_settings(settings)
    , m_previousDateFormat(TDateFilterField::DateFormat())
    , m_scratch(std::make_unique<TFilterFieldRefList>(filter.Owner(), level, filter.MetaInfo()))
{
    setObjectName(QStringLiteral("fmFilterBaseNew"));
    setWindowTitle(QStringLiteral("Filter"));
    // Dates read as year, month and day with the locale's separator while the dialog is open.
    const QString shortFormat = QLocale().dateFormat(QLocale::ShortFormat);
    // The first non-letter of the locale's short format is taken as the separator; "-" stays when
    // it has none. Example: "dd.MM.yyyy" gives "yyyy.MM.dd".
    QString separator = QStringLiteral("-");
    for (QChar c : shortFormat) {
        if (!c.isLetter()) {
            separator = c;
            break;
        }
    }
    // The global format changed here is put back by the destructor from m_previousDateFormat.
    TDateFilterField::SetDateFormat(QStringLiteral("yyyy%1MM%1dd").arg(separator));

    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("pgFilter"));
    m_grid->setAccessibleName(QStringLiteral("Filter Conditions"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Value"), QString()});
    m_grid->verticalHeader()->hide();
    m_grid->setColumnWidth(ColField, 113);
    m_grid->setColumnWidth(ColLow, 137);
    m_grid->setColumnWidth(ColHigh, 139);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing any key on a value cell starts editing it, as do double-click and the platform edit
    // key.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    m_grid->setItemDelegate(new TFilterDelegate(this));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keys reaching the grid pass through eventFilter first, for Insert, Delete, F2 and Tab.
    m_grid->installEventFilter(this);

    m_fieldsMenu = new QMenu(this);
    m_fieldsMenu->setObjectName(QStringLiteral("pmFields"));
    BuildFieldsMenu();
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_fieldsMenu->popup(m_grid->viewport()->mapToGlobal(at)); });

    auto* toolbar = new QToolBar(this);
    auto* addButton = new QToolButton(this);
    addButton->setObjectName(QStringLiteral("btAddField"));
    addButton->setText(QStringLiteral("Add"));
    addButton->setToolTip(QStringLiteral("Add Filter Field (Ins)"));
    addButton->setMenu(m_fieldsMenu);
    // InstantPopup opens the field menu on any click, since the button has no action of its own.
    addButton->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(addButton);
    m_editAction = toolbar->addAction(QStringLiteral("Edit"), this, &TfmFilterBaseNew::EditCurrent);
    m_editAction->setObjectName(QStringLiteral("acEditFilter"));
    m_editAction->setToolTip(QStringLiteral("Edit Filter Field (F2)"));
    // Removing acts on the current row; RemoveRow ignores the empty row.
    m_removeAction = toolbar->addAction(QStringLiteral("Remove"), this, [this] { RemoveRow(m_grid->currentRow()); });
    m_removeAction->setObjectName(QStringLiteral("acRemoveFilter"));
    m_removeAction->setToolTip(QStringLiteral("Remove Filter Field"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* combinationBox = new QGroupBox(QStringLiteral("&Combination"), this);
    auto* andButton = new QRadioButton(QStringLiteral("AND"), combinationBox);
    auto* orButton = new QRadioButton(QStringLiteral("OR"), combinationBox);
    auto* combinationLayout = new QVBoxLayout(combinationBox);
    combinationLayout->addWidget(andButton);
    combinationLayout->addWidget(orButton);
    m_combination = new QButtonGroup(this);
    // Button ids are the combination constants, so checkedId() feeds SetCombination directly in
    // ApplyTo.
    m_combination->addButton(andButton, TFilterFieldRefList::CombineAnd);
    m_combination->addButton(orButton, TFilterFieldRefList::CombineOr);
    m_caseSensitive = new QCheckBox(QStringLiteral("Case &Sensitive"), this);
    m_caseSensitive->setObjectName(QStringLiteral("ckCaseSensitive"));
    auto* clear = new QPushButton(QStringLiteral("&Clear Filter"), this);
    connect(clear, &QPushButton::clicked, this, &TfmFilterBaseNew::ClearFilter);
    // Changing AND/OR only changes the description, so only the status is refreshed.
    connect(m_combination, &QButtonGroup::idClicked, this, [this] { UpdateStatus(); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(combinationBox);
    buttons->addWidget(m_caseSensitive);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(toolbar);
    left->addWidget(m_grid, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(buttons);
    auto* statusBar = new QStatusBar(this);
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("pnCurrentFilter"));
    statusBar->addWidget(m_status, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addWidget(statusBar);

    // Filling: duplicates of the criteria, one row each, then the empty row.
    m_combination->button(filter.Combination())->setChecked(true);
    m_caseSensitive->setChecked(filter.CaseSensitive());
    for (int i = 0; i < filter.Count(); ++i) {
        // Each row holds its own clone, so edits never reach the source until ApplyTo.
        m_rows.push_back(filter.Filter(i)->Clone(m_scratch.get()));
        m_grid->insertRow(m_grid->rowCount());
        RefreshRow(m_grid->rowCount() - 1);
    }
    // Adds the empty row last, so the grid has at least one row and row 0 below always exists.
    EnsureTrailingEmptyRow();
    m_grid->setCurrentCell(0, ColField);
    // Connected after filling, so the inserts above trigger no action updates; the call below
    // brings the actions in line once.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
    UpdateStatus();
    UpdateActions();

    // The default size and centring apply first; stored placement, when present, overrides them.
    resize(560, 320);
    if (owner)
        TFormPlacement::CenterOverOwner(this, owner);
    if (m_settings)
        TFormPlacement::RestoreWindowPlacement(this, *m_settings);
}

TfmFilterBaseNew::~TfmFilterBaseNew()
{
    // Restores the format replaced in the constructor, so other code sees the old date display
    // again.
    TDateFilterField::SetDateFormat(m_previousDateFormat);
}

bool TfmFilterBaseNew::Execute(QWidget* owner, TFilterFieldRefList& filter, int level, TRegIniFile* settings)
{
    TfmFilterBaseNew dialog(owner, filter, level, settings);
    // A cancelled dialog leaves the filter untouched; the edits die with the stack dialog.
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    dialog.ApplyTo(filter);
    return true;
}

void TfmFilterBaseNew::done(int result)
{
    // Moving off the value cell ends editing, so that a value still in an editor counts.
    m_grid->setCurrentCell(m_grid->currentRow(), ColField);
    // Placement is stored on OK and on Cancel alike.
    if (m_settings)
        TFormPlacement::StoreWindowPlacement(this, *m_settings);
    QDialog::done(result);
}

void TfmFilterBaseNew::ApplyTo(TFilterFieldRefList& filter) const
{
    filter.SetCombination(m_combination->checkedId());
    filter.SetCaseSensitive(m_caseSensitive->isChecked());
    // Existing criteria are freed before the copies are added, so the filter ends up with exactly
    // the non-empty rows, in grid order.
    filter.FreeAll();
    for (const auto& row : m_rows) {
        if (row)
            filter.AddFilter(row->Clone(&filter));
    }
}

TFilterField* TfmFilterBaseNew::RowFilter(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].get() : nullptr;
}

int TfmFilterBaseNew::CriterionCount() const
{
    // The trailing empty row and any other null entry are not counted.
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const auto& row) { return row != nullptr; }));
}

QString TfmFilterBaseNew::StatusText() const
{
    return m_status->text();
}

void TfmFilterBaseNew::BuildFieldsMenu()
{
    const TMetaInfo* meta = m_scratch->MetaInfo();
    if (!meta)
        return;
    for (int group = 0; group < meta->FieldGroups.size(); ++group) {
        const QString groupName = meta->FieldGroups.at(group);
        QMenu* submenu = m_fieldsMenu->addMenu(groupName);
        // At section level the Book group also lists fields that exist only on the main level.
        const bool bookGroup = groupName == QLatin1String("Book") && m_level == lvSection;
        for (int i = 0; i < meta->FieldCount(); ++i) {
            TDataField* field = meta->FieldAt(i);
            // A field appears in its own group when it belongs to this level, or in the Book group
            // under the rule above.
            const bool listed = (field->GroupIndex() == group && field->HasLevel(m_level))
                || (bookGroup && field->HasOnlyLevel(lvMain));
            // The criterion is created only to learn whether the field has a criterion kind; the
            // temporary is discarded at once.
            if (!listed || !field->CreateFilterField(m_scratch.get()))
                continue;
            // Alphabetical: before the first entry that does not sort before the new name.
            const QString name = field->GetDisplayLabel();
            QAction* before = nullptr;
            for (QAction* existing : submenu->actions()) {
                // Example: with "Author" and "Title" present, "Publisher" stops at "Title" and
                // goes before it; when nothing stops the loop, before stays null and insertAction
                // appends.
                if (CompareLocaleText(WithoutShortcutMarks(existing->text()), name) >= 0) {
                    before = existing;
                    break;
                }
            }
            auto* action = new QAction(field->GetLabel(), submenu);
            action->setData(field->FieldID());
            connect(action, &QAction::triggered, this, [this, field] { AddField(field); });
            submenu->insertAction(before, action);
        }
        // Groups with no listed field are hidden from the menu.
        submenu->menuAction()->setVisible(!submenu->actions().isEmpty());
    }
}

TFilterField* TfmFilterBaseNew::AddField(TDataField* field)
{
    std::unique_ptr<TFilterField> filter = field ? field->CreateFilterField(m_scratch.get()) : nullptr;
    if (!filter)
        return nullptr;
    // The new criterion takes the empty last row.
    const int row = int(m_rows.size()) - 1;
    TFilterField* raw = filter.get();
    m_rows[size_t(row)] = std::move(filter);
    RefreshRow(row);
    EnsureTrailingEmptyRow();
    // Moving to the low value column before EditCurrent opens the value editor, not the field
    // cell.
    m_grid->setCurrentCell(row, ColLow);
    EditCurrent();
    return raw;
}

void TfmFilterBaseNew::RemoveRow(int row)
{
    // The empty row has no criterion and is never removed; an out-of-range row is ignored too.
    if (!RowFilter(row))
        return;
    m_grid->removeRow(row);
    // Grid row and m_rows entry are removed together to keep their indices aligned.
    m_rows.erase(m_rows.begin() + row);
    EnsureTrailingEmptyRow();
    UpdateStatus();
    UpdateActions();
}

void TfmFilterBaseNew::ClearFilter()
{
    // Combination and case sensitivity are kept; only the rows go.
    m_grid->setRowCount(0);
    m_rows.clear();
    EnsureTrailingEmptyRow();
    UpdateStatus();
    UpdateActions();
}

void TfmFilterBaseNew::EditCurrent()
{
    const int row = m_grid->currentRow();
    // Nothing to edit on the empty row, and TLookupFilterField criteria are not edited from here.
    if (!RowFilter(row) || dynamic_cast<TLookupFilterField*>(RowFilter(row)))
        return;
    if (m_grid->currentColumn() == ColField)
        m_grid->setCurrentCell(row, ColLow);
    m_grid->editItem(m_grid->item(row, m_grid->currentColumn()));
}

void TfmFilterBaseNew::RefreshRow(int row)
{
    const TFilterField* filter = RowFilter(row);
    const auto cell = [&](int column) {
        // Cells are created on first use, so a freshly inserted row can be refreshed.
        QTableWidgetItem* item = m_grid->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_grid->setItem(row, column, item);
        }
        return item;
    };
    QTableWidgetItem* fieldCell = cell(ColField);
    fieldCell->setFlags(fieldCell->flags() & ~Qt::ItemIsEditable);
    // Any earlier span is undone first, so a row that now holds a range shows both bound cells.
    if (m_grid->columnSpan(row, ColLow) > 1)
        m_grid->setSpan(row, ColLow, 1, 1);
    if (!filter) {
        fieldCell->setText(QString());
        cell(ColLow)->setText(QString());
        cell(ColHigh)->setText(QString());
    } else if (auto* ranged = dynamic_cast<const TRangedFilterField*>(filter)) {
        fieldCell->setText(filter->FieldCaption());
        cell(ColLow)->setText(ranged->LowText());
        cell(ColHigh)->setText(ranged->HighText());
    } else {
        fieldCell->setText(filter->FieldCaption());
        cell(ColLow)->setText(filter->ValueText());
        cell(ColHigh)->setText(QString());
        // Single-value criteria spread their value over both value columns.
        m_grid->setSpan(row, ColLow, 1, 2);
    }
    UpdateStatus();
}

void TfmFilterBaseNew::EnsureTrailingEmptyRow()
{
    // Only adds when the list is empty or its last entry holds a criterion, so repeated calls
    // never stack empty rows.
    if (!m_rows.empty() && !m_rows.back())
        return;
    m_rows.push_back(nullptr);
    m_grid->insertRow(m_grid->rowCount());
    RefreshRow(m_grid->rowCount() - 1);
}

void TfmFilterBaseNew::UpdateStatus()
{
    // During construction RefreshRow may run before the widgets exist; then there is nothing to
    // update.
    if (!m_combination || !m_status)
        return;
    // A throwaway filter with the scratch filter's context receives the current rows, so the
    // description matches what OK would write.
    TFilterFieldRefList preview(m_scratch->Owner(), m_level, m_scratch->MetaInfo());
    ApplyTo(preview);
    m_status->setText(preview.Description());
}

void TfmFilterBaseNew::UpdateActions()
{
    // Edit and Remove are enabled only on a row that holds a criterion.
    const bool holds = RowFilter(m_grid->currentRow()) != nullptr;
    m_editAction->setEnabled(holds);
    m_removeAction->setEnabled(holds);
}

void TfmFilterBaseNew::ShowFieldsMenuAtCell()
{
    // Opens the menu under the current cell, for the keyboard path via Insert.
    const QRect cell = m_grid->visualItemRect(m_grid->currentItem());
    m_fieldsMenu->popup(m_grid->viewport()->mapToGlobal(cell.bottomLeft()));
}

bool TfmFilterBaseNew::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A widget on the current index counts as an editor in progress, which keeps Delete from
        // removing the row.
        const bool editing = m_grid->indexWidget(m_grid->currentIndex()) != nullptr;
        switch (key->key()) {
        case Qt::Key_Insert:
            ShowFieldsMenuAtCell();
            return true;
        case Qt::Key_Delete:
            if (!editing) {
                RemoveRow(m_grid->currentRow());
                return true;
            }
            break;
        case Qt::Key_F2:
            EditCurrent();
            return true;
        case Qt::Key_Tab:
            // Tab on the last row's high column leaves the grid for the next control instead of
            // wrapping to row 0; Shift+Tab and other cells keep the grid's own handling.
            if (!(key->modifiers() & Qt::ShiftModifier) && m_grid->currentRow() == m_grid->rowCount() - 1
                && m_grid->currentColumn() == ColHigh) {
                focusNextChild();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
