/*
 * Provides the editors for lookup-list values, credits, cover pictures, partial dates and money
 * amounts. TLookupListModel shows the entries of a TLookupList and builds text and item indexes
 * only on first use. TLookupCombo edits with it and matches typed text to an item without regard
 * to case. Grid and list cells carry a raw item pointer under kItemRole, and TLookupDelegate edits
 * those cells in place with a TLookupCombo. Each grid's Save first commits any open editor, then
 * turns typed text that matched no item into an item through FindOrAdd. TPictureSlot loads, fits
 * and links a cover file, and the money functions convert between edit text and a signed count of
 * ten-thousandths.
 */
#include "editing/editwidgets.h"

#include "model/dataobject.h"
#include "model/fields.h"
#include "model/modelsettings.h"
#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "util/helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The role under which grid cells and check-list entries carry a raw pointer to their item. It is
// one above Qt::UserRole and separate from TLookupListModel::ItemRole.
constexpr int kItemRole = Qt::UserRole + 1;

// The cast is unchecked, so the caller must know which type the cell carries. TLookupGrid cells
// carry a TLookupItem, and column 1 of TCreditGrid carries a TCreditItem. A null cell gives
// nullptr.
template<class T> T* Carried(const QTableWidgetItem* cell)
{
    return cell ? static_cast<T*>(cell->data(kItemRole).value<void*>()) : nullptr;
}

// The in-place editor of grid cells: a lookup combo over the list model of the cell.
class TLookupDelegate final : public QStyledItemDelegate
{
public:
    using TModelOf = std::function<TLookupListModel*(const QModelIndex& index)>;
    // modelOf picks the list model for each edited index. TLookupGrid hands every row the same
    // model, and TCreditGrid hands each row the model for its credit's role.
    TLookupDelegate(TModelOf modelOf, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_modelOf(std::move(modelOf))
    { }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* combo = new TLookupCombo(parent);
        // The model may be null, for example on a credit row without a credit. The combo then
        // finds no item, and the typed text is kept as plain text.
        combo->SetListModel(m_modelOf(index));
        combo->setFrame(false);
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<TLookupCombo*>(editor);
        const QString text = index.data(Qt::DisplayRole).toString();
        const int row = combo->ListModel()
            ? combo->ListModel()->RowOfItem(static_cast<TLookupItem*>(index.data(kItemRole).value<void*>()))
            : -1;
        // The row comes from the pointer the cell carries and is -1 when there is none. The edit
        // text is set after the index, so the cell's own text stays even when no row matches.
        combo->setCurrentIndex(row);
        combo->setEditText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* combo = static_cast<TLookupCombo*>(editor);
        // The trimmed text becomes the cell's display text in every case.
        model->setData(index, combo->currentText().trimmed(), Qt::DisplayRole);
        // With OnCommit set, the cell's carried pointer is left alone and the hook receives the
        // matched item. Without it, the cell carries the matched item, or null for text not in the
        // list, which Save later resolves through FindOrAdd.
        if (OnCommit)
            OnCommit(index, combo->FindItem(), combo->currentText());
        else
            model->setData(index, QVariant::fromValue<void*>(combo->FindItem()), kItemRole);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The editor covers exactly the cell rectangle.
        editor->setGeometry(option.rect);
    }

    // Optional hook called when an edit is committed; TCreditGrid sets it so the person goes to
    // the row's credit instead of into the cell.
    std::function<void(const QModelIndex&, TLookupItem*, const QString&)> OnCommit;

private:
    TModelOf m_modelOf;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TLookupListModel::TLookupListModel(TLookupList* list, QObject* parent)
    : QAbstractListModel(parent)
    , m_list(list)
{
    Refill();
}

// Resetting the model also drops both lazy indexes, because rows and item pointers may change.
// RowOfItem and ItemOfText rebuild them on their next call.
void TLookupListModel::Refill()
{
    beginResetModel();
    if (m_list)
        m_list->FillStrings(m_entries, false);
    else
        m_entries.clear();
    m_byText.clear();
    m_byItem.clear();
    endResetModel();
}

// A null item gives -1. If the same item appears twice, the later insert replaces the earlier one,
// so the last row wins.
int TLookupListModel::RowOfItem(const TLookupItem* item) const
{
    if (!item)
        return -1;
    // The item-to-row index is built only on the first lookup after a Refill.
    if (m_byItem.isEmpty()) {
        m_byItem.reserve(qsizetype(m_entries.size()));
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_byItem.insert(m_entries[i].Item, int(i));
    }
    return m_byItem.value(item, -1);
}

TLookupItem* TLookupListModel::ItemOfText(const QString& text) const
{
    if (m_byText.isEmpty()) {
        m_byText.reserve(qsizetype(m_entries.size()));
        // The first of equal texts wins, as a search from the top would find it.
        for (int i = int(m_entries.size()) - 1; i >= 0; --i)
            m_byText.insert(m_entries[size_t(i)].Text.toCaseFolded(), i);
    }
    // Both sides are case-folded, so "smith" finds the entry "Smith". Text with no match gives row
    // -1, and so nullptr.
    const int row = m_byText.value(text.toCaseFolded(), -1);
    return row < 0 ? nullptr : m_entries[size_t(row)].Item;
}

TLookupItem* TLookupListModel::ItemAt(int row) const
{
    // Out-of-range rows, negative ones included, give nullptr instead of failing.
    return row >= 0 && row < int(m_entries.size()) ? m_entries[size_t(row)].Item : nullptr;
}

QString TLookupListModel::TextAt(int row) const
{
    return row >= 0 && row < int(m_entries.size()) ? m_entries[size_t(row)].Text : QString();
}

int TLookupListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TLookupListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_entries[size_t(index.row())].Text;
    // Hands out the entry's item pointer so views can recover the item from an index.
    if (role == ItemRole)
        return QVariant::fromValue<void*>(m_entries[size_t(index.row())].Item);
    return {};
}

// ---------------------------------------------------------------------------------------------

TLookupCombo::TLookupCombo(QWidget* parent)
    : QComboBox(parent)
{
    // NoInsert keeps typed text out of the model's rows. New entries reach the lookup list only
    // through ItemOrAdd or FindOrAdd.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(15);
    // Sizing to the contents would measure every entry of long lists.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    // Inline completion fills in the first matching entry as the user types, in any case.
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
    completer()->setCompletionMode(QCompleter::InlineCompletion);
}

void TLookupCombo::SetListModel(TLookupListModel* model)
{
    m_model = model;
    // The typed text is saved before the model is replaced and written back afterwards, so
    // changing the model does not lose it.
    const QString text = currentText();
    // A null model leaves the combo's previous rows in place, but m_model is null, so FindItem
    // then matches nothing.
    if (model)
        setModel(model);
    // The completer settings are applied again after the model is set.
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
    completer()->setCompletionMode(QCompleter::InlineCompletion);
    // No row is selected until SelectItem chooses one.
    setCurrentIndex(-1);
    setEditText(text);
}

void TLookupCombo::SelectItem(const TLookupItem* item)
{
    // An unknown or null item, or no model, gives row -1 and an empty edit text.
    const int row = m_model ? m_model->RowOfItem(item) : -1;
    setCurrentIndex(row);
    if (row < 0)
        clearEditText();
}

TLookupItem* TLookupCombo::FindItem() const
{
    // Looks up the typed text exactly, apart from case. Text that only starts like an entry finds
    // nothing.
    return m_model ? m_model->ItemOfText(currentText()) : nullptr;
}

TLookupItem* TLookupCombo::ItemOrAdd() const
{
    if (TLookupItem* item = FindItem())
        return item;
    // Text that matches no entry is added to the underlying list. Without a model or list, the
    // result is nullptr.
    return m_model && m_model->List() ? m_model->List()->FindOrAdd(currentText()) : nullptr;
}

// ---------------------------------------------------------------------------------------------

TCheckList::TCheckList(QWidget* parent)
    : QListWidget(parent)
{
    // Every row has the same height, so the view need not measure each entry.
    setUniformItemSizes(true);
}

// Rebuilds the list from scratch with every entry unchecked. A null list leaves it empty.
void TCheckList::Fill(TLookupList* list)
{
    clear();
    if (!list)
        return;
    std::vector<TLookupList::TStringEntry> entries;
    list->FillStrings(entries, false);
    for (const auto& entry : entries) {
        auto* row = new QListWidgetItem(entry.Text, this);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        // Each entry carries its item pointer, which EntryOf and CheckedItems read back.
        row->setData(kItemRole, QVariant::fromValue<void*>(entry.Item));
    }
}

// A linear search over all entries; a null item matches an entry that carries null.
QListWidgetItem* TCheckList::EntryOf(const TLookupItem* item) const
{
    for (int i = 0; i < count(); ++i) {
        if (this->item(i)->data(kItemRole).value<void*>() == item)
            return this->item(i);
    }
    return nullptr;
}

void TCheckList::Load(const TLookupItemRefList& refs)
{
    std::vector<TLookupItem*> items;
    for (int i = 0; i < refs.Count(); ++i)
        items.push_back(refs.Item(i));
    SetChecked(items);
}

// Example: entries A B C D and items [C, A] end as C A B D, with C and A checked. Items not in the
// list are skipped. A repeated item is taken out and put back at the next top position, which can
// shift the order.
void TCheckList::SetChecked(const std::vector<TLookupItem*>& items)
{
    for (int i = 0; i < count(); ++i)
        item(i)->setCheckState(Qt::Unchecked);
    // Checked entries move to the top, in the order given.
    int top = 0;
    for (TLookupItem* checked : items) {
        QListWidgetItem* entry = EntryOf(checked);
        if (!entry)
            continue;
        entry->setCheckState(Qt::Checked);
        insertItem(top++, takeItem(row(entry)));
    }
    if (count() > 0)
        scrollToTop();
}

// Returned in display order, so the items SetChecked moved to the top come first.
std::vector<TLookupItem*> TCheckList::CheckedItems() const
{
    std::vector<TLookupItem*> items;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->checkState() == Qt::Checked)
            items.push_back(static_cast<TLookupItem*>(item(i)->data(kItemRole).value<void*>()));
    }
    return items;
}

void TCheckList::Save(TLookupItemRefList& refs) const
{
    // The refs are replaced entirely, not merged with the old ones.
    refs.Clear();
    for (TLookupItem* item : CheckedItems())
        refs.Add(item);
}

// ---------------------------------------------------------------------------------------------

TLookupGrid::TLookupGrid(QWidget* parent)
    : QTableWidget(0, 1, parent)
{
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    // Rows are 10 pixels taller than the font so the in-place combo fits.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed starts editing as soon as the user types into a cell.
    setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // The lambda reads m_model at edit time, so a SetListModel call after construction still
    // reaches the editor.
    setItemDelegate(new TLookupDelegate([this](const QModelIndex&) { return m_model; }, this));
    // With tab navigation off, Tab moves focus out of the grid instead of between cells.
    setTabKeyNavigation(false);
}

void TLookupGrid::SetListModel(TLookupListModel* model)
{
    m_model = model;
}

// Replaces any cell already in the row with a new one carrying the item.
void TLookupGrid::SetRow(int row, const QString& text, TLookupItem* item)
{
    auto* cell = new QTableWidgetItem(text);
    cell->setData(kItemRole, QVariant::fromValue<void*>(item));
    setItem(row, 0, cell);
}

void TLookupGrid::Load(const std::vector<TLookupItem*>& items)
{
    // Clearing first drops the old cells and their pointers before the new rows are made.
    setRowCount(0);
    // At least one row is kept, so an empty list still leaves one blank row to type into.
    setRowCount(qMax(1, int(items.size())));
    for (int row = 0; row < int(items.size()); ++row)
        SetRow(row, items[size_t(row)]->GetSortName(), items[size_t(row)]);
    if (items.empty())
        SetRow(0, QString(), nullptr);
    setCurrentCell(0, 0);
}

TLookupItem* TLookupGrid::ItemOfRow(int row) const
{
    return Carried<TLookupItem>(item(row, 0));
}

QString TLookupGrid::TextOfRow(int row) const
{
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? cell->text() : QString();
}

void TLookupGrid::EndEditing()
{
    // Save, AddRow and RemoveRow call this first so a half-typed name is committed, not lost.
    const QModelIndex current = currentIndex();
    if (state() == QAbstractItemView::EditingState) {
        // Moving off the cell commits what its editor holds.
        setCurrentIndex(QModelIndex());
        setCurrentIndex(current);
    }
}

// Blank rows are skipped, and unmatched text is added to the list. Repeats keep only the first
// position: rows "Smith", "", "smith" that resolve to one item give one entry.
std::vector<TLookupItem*> TLookupGrid::Save()
{
    EndEditing();
    std::vector<TLookupItem*> items;
    for (int row = 0; row < rowCount(); ++row) {
        const QString text = TextOfRow(row).trimmed();
        if (text.isEmpty())
            continue;
        TLookupItem* item = ItemOfRow(row);
        if (!item && m_model && m_model->List())
            item = m_model->List()->FindOrAdd(text);
        if (item && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    }
    return items;
}

void TLookupGrid::AddRow()
{
    EndEditing();
    // The first row is used when there is no current row.
    int row = qMax(0, currentRow());
    // A grid with no rows gets one blank row. A blank current row is reused. Otherwise the new row
    // goes at the end, not after the current row.
    if (rowCount() == 0) {
        setRowCount(1);
        SetRow(0, QString(), nullptr);
        row = 0;
    } else if (!TextOfRow(row).isEmpty()) {
        row = rowCount();
        insertRow(row);
        SetRow(row, QString(), nullptr);
    }
    setCurrentCell(row, 0);
    setFocus();
    editItem(item(row, 0));
}

void TLookupGrid::RemoveRow()
{
    EndEditing();
    const int row = currentRow();
    // The last remaining row is cleared instead of removed, so the grid always keeps one editable
    // row.
    if (rowCount() < 2) {
        SetRow(0, QString(), nullptr);
        return;
    }
    if (row >= 0)
        removeRow(row);
}

void TLookupGrid::EditCurrent()
{
    setFocus();
    // With no current row, editing starts at the first row.
    if (currentRow() < 0 && rowCount() > 0)
        setCurrentCell(0, 0);
    if (QTableWidgetItem* cell = item(currentRow(), 0))
        editItem(cell);
}

void TLookupGrid::keyPressEvent(QKeyEvent* event)
{
    // Insert and Delete act only outside an editor, so Delete still removes characters while
    // typing.
    if (state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Insert) {
            AddRow();
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            RemoveRow();
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

TCreditGrid::TCreditGrid(const TMetaInfo* meta, QWidget* parent)
    : QTableWidget(0, 2, parent)
    , m_meta(meta)
    , m_roleMenu(new QMenu(this))
{
    m_roleMenu->setObjectName(QStringLiteral("pmRoles"));
    setHorizontalHeaderLabels({QStringLiteral("Role"), QStringLiteral("Name")});
    horizontalHeader()->setStretchLastSection(true);
    // The role column is as wide as the caption "Foreword Author" plus padding.
    horizontalHeader()->resizeSection(0, fontMetrics().horizontalAdvance(QStringLiteral("Foreword Author")) + 16);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    // Only the name column is edited. Its combo lists the people for the row's role, or none on a
    // row without a credit, such as the placeholder row.
    auto* delegate = new TLookupDelegate(
        [this](const QModelIndex& index) -> TLookupListModel* {
            TCreditItem* credit = CreditOfRow(index.row());
            return credit && ModelOfRole ? ModelOfRole(credit->Role()) : nullptr;
        },
        this);
    // Blank text clears the credit's person. Otherwise the person is the matched item, or null for
    // new text, which Save resolves later.
    delegate->OnCommit = [this](const QModelIndex& index, TLookupItem* person, const QString& text) {
        if (TCreditItem* credit = CreditOfRow(index.row()))
            credit->SetPerson(text.trimmed().isEmpty() ? nullptr : person);
    };
    setItemDelegateForColumn(1, delegate);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click anywhere in the grid opens the role menu to add a credit.
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_roleMenu->popup(viewport()->mapToGlobal(pos)); });
}

TCreditGrid::~TCreditGrid() = default;

// Rebuilds the menu from the credit fields whose CreditGroup equals kind. Each action adds a
// credit with that field's ID as its role. Clearing first means a repeated call does not duplicate
// entries.
void TCreditGrid::BuildRoleMenu(int kind)
{
    m_roleMenu->clear();
    if (!m_meta)
        return;
    for (int i = 0; i < m_meta->FieldCount(); ++i) {
        const auto* field = dynamic_cast<const TCreditDataField*>(m_meta->FieldAt(i));
        if (!field || field->CreditGroup() != kind)
            continue;
        const int role = field->FieldID();
        // Ampersands are removed so the labels show no mnemonic underline.
        QAction* entry = m_roleMenu->addAction(field->GetLabel().remove(QLatin1Char('&')));
        entry->setData(role);
        entry->setObjectName(QStringLiteral("miRole%1").arg(role));
        connect(entry, &QAction::triggered, this, [this, role] { AddCredit(role); });
    }
}

QString TCreditGrid::RoleCaption(int role) const
{
    const TDataField* field = m_meta ? m_meta->FieldByID(role) : nullptr;
    // A role without a known field is shown as its number.
    return field ? field->GetLabel().remove(QLatin1Char('&')) : QString::number(role);
}

TCreditItem* TCreditGrid::CreditOfRow(int row) const
{
    return Carried<TCreditItem>(item(row, 1));
}

// Placeholder cells carry no credit and cannot be edited. The delegate, EditCurrent and Save all
// leave such a row alone.
void TCreditGrid::SetEmptyRow(int row)
{
    for (int column = 0; column < 2; ++column) {
        auto* cell = new QTableWidgetItem;
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, column, cell);
    }
}

void TCreditGrid::Load(const TCreditList& credits)
{
    // The rows, and so the cells pointing at the old copies, go before the copies themselves are
    // freed.
    setRowCount(0);
    m_credits.clear();
    for (int i = 0; i < credits.Count(); ++i) {
        TCreditItem* credit = credits.Credit(i);
        if (credit->Role() == 12)
            continue; // authors have their own grid
        // The grid edits working copies owned by m_credits. The list passed in stays untouched
        // until Save.
        std::unique_ptr<TDataItem> copy = credit->Duplicate(nullptr, nullptr, true);
        auto* working = static_cast<TCreditItem*>(copy.release());
        m_credits.emplace_back(working);
        const int row = rowCount();
        insertRow(row);
        auto* role = new QTableWidgetItem(RoleCaption(working->Role()));
        role->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, 0, role);
        auto* name = new QTableWidgetItem(working->Person() ? working->Person()->GetSortName() : QString());
        name->setData(kItemRole, QVariant::fromValue<void*>(working));
        setItem(row, 1, name);
    }
    if (rowCount() == 0) {
        setRowCount(1);
        SetEmptyRow(0);
    }
    // One row always exists at this point, so the name cell of the first row becomes current.
    setCurrentCell(0, 1);
}

void TCreditGrid::EndEditing()
{
    const QModelIndex current = currentIndex();
    if (state() == QAbstractItemView::EditingState) {
        setCurrentIndex(QModelIndex());
        setCurrentIndex(current);
    }
}

void TCreditGrid::Save(TCreditList& credits)
{
    EndEditing();
    // The list is emptied and rebuilt from the rows in their display order.
    credits.FreeAll();
    for (int row = 0; row < rowCount(); ++row) {
        TCreditItem* credit = CreditOfRow(row);
        const QTableWidgetItem* cell = item(row, 1);
        const QString text = cell ? cell->text().trimmed() : QString();
        // Placeholder rows, blank names and a full list are all skipped.
        if (!credit || text.isEmpty() || credits.IsFull())
            continue;
        // A fresh copy owned by credits is made each time, so the working copies stay with the
        // grid for further edits.
        std::unique_ptr<TDataItem> copy = credit->Duplicate(&credits, &credits, true);
        auto* saved = static_cast<TCreditItem*>(copy.get());
        if (!saved->Person()) {
            TLookupListModel* model = ModelOfRole ? ModelOfRole(saved->Role()) : nullptr;
            if (model && model->List())
                saved->SetPerson(model->List()->FindOrAdd(text));
        }
        // A credit still without a person, for example when its role has no list model, is
        // dropped; copy frees it at the end of the iteration.
        if (saved->Person())
            credits.AddOwned(std::move(copy));
    }
}

void TCreditGrid::AddCredit(int role)
{
    EndEditing();
    // The last row is reused if it is the placeholder, which carries no credit. Otherwise a new
    // row is appended.
    int row = rowCount() - 1;
    if (row < 0 || CreditOfRow(row)) {
        row = rowCount();
        insertRow(row);
    }
    auto credit = std::make_unique<TCreditItem>(nullptr, nullptr);
    credit->SetRole(role);
    TCreditItem* working = credit.get();
    m_credits.push_back(std::move(credit));
    auto* roleCell = new QTableWidgetItem(RoleCaption(role));
    roleCell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, 0, roleCell);
    auto* name = new QTableWidgetItem;
    name->setData(kItemRole, QVariant::fromValue<void*>(working));
    setItem(row, 1, name);
    setCurrentCell(row, 1);
    setFocus();
    // Editing starts at once, so picking a role from the menu goes straight to typing the name.
    editItem(name);
}

void TCreditGrid::RemoveRow()
{
    EndEditing();
    const int row = currentRow();
    if (row < 0)
        return;
    // The working copy is freed first; its cell is replaced or removed right after.
    if (TCreditItem* credit = CreditOfRow(row)) {
        std::erase_if(m_credits, [credit](const std::unique_ptr<TCreditItem>& held) { return held.get() == credit; });
    }
    // The only row becomes the placeholder instead of being removed.
    if (rowCount() < 2)
        SetEmptyRow(0);
    else
        removeRow(row);
}

void TCreditGrid::EditCurrent()
{
    setFocus();
    const int row = qMax(0, currentRow());
    // Only rows holding a credit can be edited, so on the placeholder nothing happens.
    if (CreditOfRow(row)) {
        setCurrentCell(row, 1);
        editItem(item(row, 1));
    }
}

void TCreditGrid::keyPressEvent(QKeyEvent* event)
{
    if (state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Insert) {
            // Insert opens the role menu just below the current cell, since a new credit needs a
            // role first.
            m_roleMenu->popup(viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft()));
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            RemoveRow();
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

namespace {

const char* const kDropHint
    = "Drag images onto this area. Then choose Link to link directly to the dropped file, choose Copy to copy the "
      "file to the default image folder first. You can also drag images onto the Details View in the main screen !";

// Pictures above this pixel count are decoded at a reduced size.
constexpr qint64 kLargestShownPixels = 16'000'000;

// An empty stored path stays empty. Any other path is resolved against the image folder from the
// settings.
QString ResolvedPath(const QString& stored)
{
    if (stored.isEmpty())
        return {};
    return ResolvePath(stored, ModelSettings().ImageFolder);
}

} // namespace

TPictureSlot::TPictureSlot(const QString& side, QWidget* parent)
    : QWidget(parent)
    , m_area(new QWidget(this))
    , m_image(new QLabel(m_area))
    , m_hint(new QLabel(QString::fromLatin1(kDropHint), m_area))
    , m_pathLabel(new QLabel(this))
    , m_sizeLabel(new QLabel(this))
    , m_thumbnailLabel(new QLabel(this))
    , m_copy(new QPushButton(QStringLiteral("Copy"), this))
    , m_dropMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("fr%1Cover").arg(side));
    m_area->setObjectName(QStringLiteral("pn%1Cover").arg(side));
    m_area->setMinimumSize(160, 200);
    m_area->setAutoFillBackground(true);
    m_area->setBackgroundRole(QPalette::Base);
    m_area->setAcceptDrops(true);
    // The image and hint labels are placed by hand inside m_area. The filter lets Fit follow each
    // resize and lets the area take drops.
    m_area->installEventFilter(this);
    m_image->setObjectName(QStringLiteral("im%1Cover").arg(side));
    m_image->hide();
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    m_pathLabel->setObjectName(QStringLiteral("pn%1CoverFile").arg(side));
    m_pathLabel->setMinimumWidth(80);
    m_pathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_pathLabel->setFrameShape(QFrame::StyledPanel);
    m_sizeLabel->setObjectName(QStringLiteral("pnSize%1").arg(side));
    m_thumbnailLabel->setObjectName(QStringLiteral("imThumbnail%1").arg(side));
    m_thumbnailLabel->setFixedSize(32, 32);
    m_thumbnailLabel->setFrameShape(QFrame::StyledPanel);
    m_copy->setObjectName(QStringLiteral("btCopy%1").arg(side));
    // Copy stays disabled until a picture loads.
    m_copy->setEnabled(false);

    auto* caption = new QLabel(QStringLiteral("%1 Cover Picture File").arg(side), this);
    caption->setObjectName(QStringLiteral("la%1CoverFile").arg(side));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("btBrowse%1").arg(side));
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("btClear%1").arg(side));
    connect(browse, &QPushButton::clicked, this, &TPictureSlot::Browse);
    connect(clear, &QPushButton::clicked, this, &TPictureSlot::Clear);
    connect(m_copy, &QPushButton::clicked, this, &TPictureSlot::CopyToClipboard);

    QAction* link = m_dropMenu->addAction(QStringLiteral("Link to dropped file"));
    link->setObjectName(QStringLiteral("miLink%1Cover").arg(side));
    QAction* copy = m_dropMenu->addAction(QStringLiteral("Copy dropped file to default image folder, then link"));
    copy->setObjectName(QStringLiteral("miCopy%1Cover").arg(side));
    connect(link, &QAction::triggered, this, &TPictureSlot::LinkDropped);
    connect(copy, &QAction::triggered, this, &TPictureSlot::CopyDropped);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption, 0, 0, 1, 4);
    layout->addWidget(m_pathLabel, 1, 0, 1, 4);
    layout->addWidget(browse, 2, 0);
    layout->addWidget(clear, 2, 1);
    layout->addWidget(m_copy, 2, 2);
    layout->addWidget(m_thumbnailLabel, 2, 3, Qt::AlignRight);
    layout->addWidget(m_area, 3, 0, 1, 4);
    layout->addWidget(m_sizeLabel, 4, 0, 1, 4);
    layout->setRowStretch(3, 1);
    ShowPicture();
}

// Only user actions such as Browse, Clear and drops emit Changed; setting the path from outside
// does not.
void TPictureSlot::SetStoredPath(const QString& path)
{
    m_path = path;
    ShowPicture();
}

void TPictureSlot::SetStretch(bool stretch)
{
    m_stretch = stretch;
    Fit();
}

QString TPictureSlot::SizeText() const
{
    return m_sizeLabel->text();
}

QString TPictureSlot::PathText() const
{
    return m_pathLabel->text();
}

void TPictureSlot::ShowPicture()
{
    m_picture = QImage();
    m_thumbnail = QImage();
    const QString file = ResolvedPath(m_path);
    QSize original;
    // A folder, a missing file or anything that is not a picture shows as "File not found".
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        QImageReader reader(file);
        // Auto-transform applies orientation metadata, and the reported size follows it.
        reader.setAutoTransform(true);
        original = reader.size();
        // A camera picture of 50 megapixels is shown from a smaller copy; its size stays as it is.
        if (original.isValid() && qint64(original.width()) * original.height() > kLargestShownPixels)
            reader.setScaledSize(original.scaled(2048, 2048, Qt::KeepAspectRatio));
        m_picture = reader.read();
        // Formats that do not report a size up front take it from the decoded image.
        if (!original.isValid())
            original = m_picture.size();
    }
    if (!m_picture.isNull()) {
        // The 32-pixel square thumbnail is taken from the decoded picture, which may be the
        // reduced copy.
        m_thumbnail = SquareThumbnail(m_picture, 32);
        m_sizeLabel->setText(QStringLiteral("%1 x %2").arg(original.width()).arg(original.height()));
        m_copy->setEnabled(true);
        m_hint->hide();
        m_image->show();
    } else {
        m_picture = QImage();
        // An empty path shows nothing. A set path that loaded nothing shows "File not found".
        m_sizeLabel->setText(m_path.isEmpty() ? QString() : QStringLiteral("File not found"));
        m_copy->setEnabled(false);
        m_image->hide();
        m_hint->show();
    }
    m_thumbnailLabel->setPixmap(m_thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(m_thumbnail));
    ShowPath();
    Fit();
}

void TPictureSlot::Fit()
{
    // The hint always fills the area less an 8-pixel margin, even when no picture is shown.
    m_hint->setGeometry(m_area->rect().adjusted(8, 8, -8, -8));
    if (m_picture.isNull() || m_picture.width() < 1 || m_picture.height() < 1)
        return;
    QSize size = m_picture.size();
    // Stretch fits the picture inside the area less a 1-pixel border, keeping its aspect. Example:
    // area 202 x 302 gives 200 x 300; a 400 x 300 picture is wider (60000 < 120000) and becomes
    // 200 x 150. Without stretch it keeps its decoded size from the top-left corner.
    if (m_stretch) {
        const int w = m_area->width() - 2;
        const int h = m_area->height() - 2;
        if (qint64(w) * m_picture.height() < qint64(m_picture.width()) * h)
            size = QSize(w, int(qint64(m_picture.height()) * w / m_picture.width()));
        else
            size = QSize(int(qint64(m_picture.width()) * h / m_picture.height()), h);
    }
    // A tiny area can round a side down to zero; nothing is drawn then.
    if (size.width() < 1 || size.height() < 1)
        return;
    m_image->setGeometry(QRect(QPoint(1, 1), size));
    m_image->setPixmap(QPixmap::fromImage(m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TPictureSlot::ShowPath()
{
    // The elide width has a floor of 20 pixels, so a narrow label still shows some of the path.
    const int width = qMax(20, m_pathLabel->contentsRect().width() - 4);
    // Middle elision keeps the drive and the file name visible; the tooltip holds the full path.
    m_pathLabel->setText(m_pathLabel->fontMetrics().elidedText(m_path, Qt::ElideMiddle, width));
    m_pathLabel->setToolTip(m_path);
}

void TPictureSlot::Browse()
{
    TFileDialogOptions options;
    options.Title = QStringLiteral("Open Picture");
    // LastFolder is an optional shared pointer to the last folder used. When it is unset or empty,
    // the image folder from the settings is used.
    options.Folder = LastFolder && !LastFolder->isEmpty() ? *LastFolder : ModelSettings().ImageFolder;
    options.Filter = QStringLiteral("All images (*.bmp *.gif *.jpg *.jpeg *.png);;Bitmaps (*.bmp);;GIF files "
                                    "(*.gif);;JPEG files (*.jpg *.jpeg);;PNG files (*.png)");
    options.OverwritePrompt = false;
    const QString file = GetOpenFileName(options, this);
    if (file.isEmpty())
        return;
    // The busy scope lasts while the picture is loaded.
    TBusyScope busy;
    m_path = QFileInfo(file).absoluteFilePath();
    ShowPicture();
    if (LastFolder)
        *LastFolder = QFileInfo(file).absolutePath();
    emit Changed();
}

void TPictureSlot::Clear()
{
    m_path.clear();
    ShowPicture();
    emit Changed();
}

void TPictureSlot::CopyToClipboard()
{
    if (!m_picture.isNull())
        QApplication::clipboard()->setImage(m_picture);
}

bool TPictureSlot::LinkDropped()
{
    if (m_dropped.isEmpty())
        return false;
    // The drop is used up by the exchange, so a second trigger of the menu finds nothing and
    // returns false.
    m_path = QFileInfo(std::exchange(m_dropped, QString())).absoluteFilePath();
    ShowPicture();
    emit Changed();
    return true;
}

bool TPictureSlot::CopyDropped()
{
    if (m_dropped.isEmpty())
        return false;
    const QString folder = ModelSettings().ImageFolder;
    QImage probe;
    // Probing with a thumbnail rejects files that do not decode as pictures before anything is
    // copied. The drop is then discarded.
    if (!MakeThumbnail(m_dropped, nullptr, probe, true, 32)) {
        ShowError(QStringLiteral("%1 is not a picture.").arg(QDir::toNativeSeparators(m_dropped)), this);
        m_dropped.clear();
        return false;
    }
    QDir().mkpath(folder);
    // Never replaces another book's picture: a free name, or the same picture already there.
    const QString target = FreeImageFileName(folder, m_dropped);
    // An existing target is linked without copying. If the copy fails, the drop is kept so the
    // action can be tried again.
    if (!QFileInfo::exists(target) && !QFile::copy(m_dropped, target)) {
        ShowError(QStringLiteral("Cannot copy %1 to %2.").arg(m_dropped, target), this);
        return false;
    }
    m_dropped.clear();
    m_path = QFileInfo(target).absoluteFilePath();
    ShowPicture();
    emit Changed();
    return true;
}

bool TPictureSlot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area) {
        switch (event->type()) {
        case QEvent::Resize:
            Fit();
            ShowPath();
            break;
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // Only drags that carry URLs are accepted.
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QList<QUrl> urls = drop->mimeData()->urls();
            // Only the first URL counts, and only if it is a local file. The menu then lets the
            // user choose between linking and copying.
            if (!urls.isEmpty() && urls.first().isLocalFile()) {
                m_dropped = urls.first().toLocalFile();
                drop->acceptProposedAction();
                m_dropMenu->popup(m_area->mapToGlobal(drop->position().toPoint()));
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

TBlankSpinBox::TBlankSpinBox(QWidget* parent)
    : QSpinBox(parent)
{ }

QString TBlankSpinBox::textFromValue(int value) const
{
    // The minimum shows as a blank field; with the date ranges starting at 0, that means unknown.
    return value == minimum() ? QString() : QString::number(value);
}

int TBlankSpinBox::valueFromText(const QString& text) const
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Blank or unreadable text reads back as the minimum.
    return ok ? value : minimum();
}

QValidator::State TBlankSpinBox::validate(QString& text, int& pos) const
{
    if (text.trimmed().isEmpty())
        return QValidator::Acceptable;
    // A lone minus sign is allowed while a negative number is still being typed.
    if (text.trimmed() == QLatin1String("-"))
        return QValidator::Intermediate;
    return QSpinBox::validate(text, pos);
}

// ---------------------------------------------------------------------------------------------

TfrPartialDate::TfrPartialDate(QWidget* parent)
    : QWidget(parent)
    , laPartialDate(new QLabel(QStringLiteral("Partial Date"), this))
    , cbYear(new TLookupCombo(this))
    , edMonth(new TBlankSpinBox(this))
    , edDay(new TBlankSpinBox(this))
{
    cbYear->setObjectName(QStringLiteral("cbYear"));
    cbYear->setMinimumContentsLength(5);
    for (TBlankSpinBox* spin : {edMonth, edDay}) {
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        spin->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    }
    edMonth->setObjectName(QStringLiteral("edMonth"));
    // 0 stands for an unknown month or day and shows blank.
    edMonth->setRange(0, 12);
    edDay->setObjectName(QStringLiteral("edDay"));
    edDay->setRange(0, 31);
    laPartialDate->setBuddy(cbYear);
    // Read out as "Publication Date year" and so on (see NameLabelledControls).
    cbYear->setProperty(kAccessiblePart, QStringLiteral("year"));
    edMonth->setProperty(kAccessiblePart, QStringLiteral("month"));
    edDay->setProperty(kAccessiblePart, QStringLiteral("day"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Y"), this));
    row->addWidget(cbYear, 1);
    row->addWidget(new QLabel(QStringLiteral("M"), this));
    row->addWidget(edMonth);
    row->addWidget(new QLabel(QStringLiteral("D"), this));
    row->addWidget(edDay);
}

void TfrPartialDate::Load(const TPartialDate& date)
{
    cbYear->SelectItem(date.Year());
    edMonth->setValue(date.Month());
    edDay->setValue(date.Day());
}

void TfrPartialDate::Store(TPartialDate& date) const
{
    // Typed text that matches no year is added to the date's year list. Without a list, the year
    // becomes null.
    TLookupItem* year = cbYear->FindItem();
    if (!year && date.YearList())
        year = date.YearList()->FindOrAdd(cbYear->currentText());
    date.SetYear(year);
    date.SetMonth(edMonth->value());
    date.SetDay(edDay->value());
}

// ---------------------------------------------------------------------------------------------

QString MoneyEditText(qint64 units)
{
    // Two decimals at least, and as many more as the stored value holds (a converted price may
    // hold four), so that an untouched edit stores the same value again.
    const int decimals = units % 100 == 0 ? 2 : units % 10 == 0 ? 3 : 4;
    // Units are ten-thousandths. Example: 12345600 has 2 decimals and gives "1234.56". 12345 gives
    // "1.2345". -50 has 3 decimals and gives "-0.005".
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The magnitude is negated in unsigned arithmetic, so the most negative value does not
    // overflow.
    const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    // The fraction is padded to four digits before it is cut, so 50 becomes "0050" and not "50".
    QString fraction = QString::number(magnitude % 10000).rightJustified(4, QLatin1Char('0'));
    fraction.truncate(decimals);
    return (units < 0 ? locale.negativeSign() : QString()) + locale.toString(magnitude / 10000)
        + locale.decimalPoint() + fraction;
}

qint64 MoneyFromEditText(const QString& text)
{
    QString plain = text.trimmed();
    if (plain.isEmpty())
        return 0;
    // Both comma and dot are taken as the decimal point, so "12,5" gives 125000. Text with
    // grouping such as "1,234.56" then fails to parse and gives 0.
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    // Prices beyond a trillion are typing errors; the money type could not hold much more.
    if (!ok || !std::isfinite(value) || std::fabs(value) >= 1e12)
        return 0;
    // Rounds to the nearest ten-thousandth, so 0.00005 becomes 1.
    return qint64(std::llround(value * 10000.0));
}

void SetMoneyInput(QLineEdit* edit)
{
    // Allows an optional minus sign, up to 12 whole digits and up to 4 decimals after a dot or
    // comma. This stays below the 1e12 limit of MoneyFromEditText.
    static const QRegularExpression rule(QStringLiteral("^-?\\d{0,12}([.,]\\d{0,4})?$"));
    // The validator is parented to the edit, so it is freed together with the edit.
    edit->setValidator(new QRegularExpressionValidator(rule, edit));
}
