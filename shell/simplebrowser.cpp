/*
 * Shows the collection in two QTreeWidgets: a tree with one top node whose children are the books,
 * and a flat list built from the main window's ListItems with one column per column field. Each
 * widget item keeps its TDataObject pointer as an integer under kObjectRole, which ObjectOf turns
 * back into a pointer. Selecting a tree node fills ListItems and sets the list mode, and then
 * fills the list. Most steps that change the widgets set the window's Updating flag and restore it
 * afterwards, so only user changes emit SelectionChanged. SaveState and RestoreState carry the
 * selected node and focused row across a rebuild, by item ID first and by position second.
 */
#include "simplebrowser.h"

#include "dmglobal.h"
#include "mainbase.h"
#include "treestate.h"

#include "model/dataobject.h"
#include "model/fields.h"
#include "model/rootitem.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QTreeWidget>

namespace {

// The data pointer lives under this role; UserRole + 2 holds the state index set by SetStateIndex.
constexpr int kObjectRole = Qt::UserRole + 1;

// Puts the model's nodes into a QTreeWidget.
class TTreeWidgetSink final : public ITreeSink
{
public:
    explicit TTreeWidgetSink(const TdmGlobalBase& images)
        : m_images(images)
    { }

    // Node is an opaque pointer, and this sink hands out and accepts only QTreeWidgetItem
    // pointers.
    Node AddNode(Node parent, const QString& text, TDataObject* data, int imageIndex, int selectedIndex) override
    {
        auto* item = new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(parent));
        item->setText(0, text);
        item->setData(0, kObjectRole, QVariant::fromValue(quintptr(data)));
        QIcon icon = m_images.ilSmall().Icon(imageIndex);
        const QIcon selected = m_images.ilSmall().Icon(selectedIndex);
        // A selected-state picture is added only when that index yields an icon; otherwise the
        // normal icon serves both states.
        if (!selected.isNull())
            icon.addPixmap(selected.pixmap(16), QIcon::Selected);
        item->setIcon(0, icon);
        return item;
    }
    void SetHasChildren(Node node, bool hasChildren) override
    {
        static_cast<QTreeWidgetItem*>(node)->setChildIndicatorPolicy(
            hasChildren ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
    }
    void SetStateIndex(Node node, int stateIndex) override
    {
        // The state picture goes in front of the caption, as a second column would look odd.
        auto* item = static_cast<QTreeWidgetItem*>(node);
        // RebuildTree reads this value back to draw the state beside the node icon. A value of 1
        // gives the tooltip "In collection"; any other value gives "Not in collection".
        item->setData(0, Qt::UserRole + 2, stateIndex);
        item->setToolTip(0, stateIndex == 1 ? QStringLiteral("In collection") : QStringLiteral("Not in collection"));
    }

private:
    const TdmGlobalBase& m_images;
};

// Captions longer than 253 characters are cut to 250 and "...".
QString ShortText(const QString& text)
{
    // A 300-character caption becomes its first 250 characters plus "...", 253 in all. A caption
    // of exactly 253 characters is kept unchanged.
    return text.size() > 253 ? text.left(250) + QStringLiteral("...") : text;
}

} // namespace

TSimpleBrowser::TSimpleBrowser(TfmMainBase& window)
    : IMainBrowser(nullptr)
    , m_window(window)
    , m_tree(new QTreeWidget)
    , m_list(new QTreeWidget)
{
    // Both widgets are created without a parent; the window places them through TreeView and
    // ListView.
    m_tree->setObjectName(QStringLiteral("tvMain"));
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(19);
    m_tree->setRootIsDecorated(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both views pass their key presses through eventFilter, which turns Delete into
    // DeleteRequested.
    m_tree->installEventFilter(this);

    m_list->setObjectName(QStringLiteral("lvMain"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAlternatingRowColors(true);
    // Columns cannot be moved, so widget column c always shows column field c; StoreColumnWidths
    // relies on that.
    m_list->header()->setSectionsMovable(false);
    m_list->header()->setStretchLastSection(false);
    m_list->installEventFilter(this);

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &TSimpleBrowser::OnTreeSelection);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TSimpleBrowser::OnListSelection);
    // Both selection changes and focus changes go to OnListSelection, so a single click can emit
    // SelectionChanged twice.
    connect(m_list, &QTreeWidget::currentItemChanged, this, &TSimpleBrowser::OnListSelection);
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { emit OpenRequested(); });
}

TSimpleBrowser::~TSimpleBrowser()
{
    // The window owns the widgets once they are placed; free them here only when they are not.
    if (!m_tree->parent())
        delete m_tree;
    if (!m_list->parent())
        delete m_list;
}

QWidget* TSimpleBrowser::TreeView() const
{
    return m_tree;
}

QWidget* TSimpleBrowser::ListView() const
{
    return m_list;
}

TDataObject* TSimpleBrowser::ObjectOf(const QTreeWidgetItem* item)
{
    // The pointer is stored as a quintptr and cast back. A null item, or an item without this
    // role, yields 0 and so null.
    return item ? reinterpret_cast<TDataObject*>(item->data(0, kObjectRole).value<quintptr>()) : nullptr;
}

void TSimpleBrowser::CreateRootNode()
{
    // The previous value is restored rather than cleared. Nested calls such as RebuildTree, which
    // calls this, which calls Clear, therefore leave an outer Updating in place.
    const bool updating = m_window.Updating;
    m_window.Updating = true;
    Clear();
    m_rootNode = new QTreeWidgetItem(m_tree);
    m_rootNode->setText(0, m_window.Root().GetCaption());
    m_rootNode->setData(0, kObjectRole, QVariant::fromValue(quintptr(&m_window.Root())));
    m_rootNode->setIcon(0, m_window.dmGlobal().ilSmall().Icon(4));
    m_window.Updating = updating;
}

void TSimpleBrowser::Clear()
{
    const bool updating = m_window.Updating;
    m_window.Updating = true;
    m_list->clear();
    m_tree->clear();
    // clear() deleted the item m_rootNode pointed to, so the pointer is reset.
    m_rootNode = nullptr;
    m_window.Updating = updating;
}

void TSimpleBrowser::SetRootCaption(const QString& caption)
{
    if (m_rootNode)
        m_rootNode->setText(0, ShortText(caption));
}

void TSimpleBrowser::RebuildTree()
{
    const bool updating = m_window.Updating;
    m_window.Updating = true;
    m_list->clear();
    // The root node is created once and reused; only its children are freed and rebuilt on each
    // call.
    if (!m_rootNode)
        CreateRootNode();
    SetRootCaption(QStringLiteral("Collection - %1").arg(m_window.Root().GetCaption()));
    qDeleteAll(m_rootNode->takeChildren());
    // Without folders the top node holds the books, in the order of the book list.
    TDataRefList books;
    for (TDataItem* item : m_window.Root().Items())
        books.Add(item);
    // The books are copied into a separate TDataRefList, so sorting by ItemSortFields leaves the
    // collection's own order alone. With no sort fields they keep the collection order.
    if (m_window.ItemSortFields().Count() > 0)
        books.SortByFields(m_window.ItemSortFields());
    TTreeWidgetSink sink(m_window.dmGlobal());
    for (TDataItem* book : books) {
        auto* node = static_cast<QTreeWidgetItem*>(book->AddTreeNode(sink, m_rootNode));
        node->setText(0, ShortText(node->text(0)));
        const int state = node->data(0, Qt::UserRole + 2).toInt();
        if (state > 0) {
            // Book nodes show the in-collection state next to their own picture.
            QIcon icon = node->icon(0);
            // The combined picture is 34 pixels wide: the state picture at x 0, a 2-pixel gap, and
            // the book icon at x 18. This matches setIconSize(34, 16) below. Nodes with a state of
            // 0 or less keep their single icon.
            QPixmap combined(34, 16);
            combined.fill(Qt::transparent);
            QPainter painter(&combined);
            painter.drawPixmap(0, 0, m_window.dmGlobal().ilState().Icon(state).pixmap(16));
            painter.drawPixmap(18, 0, icon.pixmap(16));
            painter.end();
            node->setIcon(0, QIcon(combined));
        }
    }
    m_rootNode->setChildIndicatorPolicy(
        m_rootNode->childCount() ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
    m_tree->setIconSize(QSize(34, 16));
    m_window.Updating = updating;
}

void TSimpleBrowser::SaveState(TState& state) const
{
    // Only the list's focused row and the tree's first selected node are kept. Because books are
    // direct children of the root, that node is recorded as one child of RootState.
    state.Clear();
    state.RootState.Selected = false;
    state.RootState.Expanded = m_rootNode && m_rootNode->isExpanded();
    QTreeWidgetItem* focused = m_list->currentItem();
    if (focused) {
        state.SelectedRow = m_list->indexOfTopLevelItem(focused);
        // itemAt(0, 0) is the row at the top of the viewport, so TopRow records the first visible
        // row.
        if (QTreeWidgetItem* top = m_list->itemAt(0, 0))
            state.TopRow = m_list->indexOfTopLevelItem(top);
        if (auto* item = dynamic_cast<TDataItem*>(ObjectOf(focused)))
            state.SelectedItemID = item->GetID();
    }
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    QTreeWidgetItem* node = selected.isEmpty() ? nullptr : selected.constFirst();
    if (!node)
        return;
    if (node == m_rootNode) {
        state.RootState.Selected = true;
        // -1 marks the root node as the selection.
        state.SelectedNodeID = -1;
        return;
    }
    state.RootState.ContainsSelection = true;
    auto child = std::make_unique<TStateNode>();
    // The position among the root's children is the fallback when the ID is no longer found.
    child->Index = m_rootNode->indexOfChild(node);
    auto* item = dynamic_cast<TDataItem*>(ObjectOf(node));
    child->ItemID = item ? item->GetID() : -1;
    child->Text = node->text(0);
    child->Selected = true;
    state.SelectedNodeID = child->ItemID;
    state.RootState.Children.push_back(std::move(child));
}

void TSimpleBrowser::RestoreState(const TState& state, TDataItem* item, bool select)
{
    if (!m_rootNode)
        return;
    const bool updating = m_window.Updating;
    m_window.Updating = true;
    // The root is always expanded, even when nothing is selected.
    m_rootNode->setExpanded(true);
    QTreeWidgetItem* target = nullptr;
    if (select) {
        // The root is the fallback target. A child replaces it when its ID matches, or, for the
        // selected child only, the child at its old position capped to the last one: an old index
        // of 12 with 5 books picks child 4.
        if (state.RootState.Selected || state.RootState.ContainsSelection)
            target = m_rootNode;
        for (const auto& child : state.RootState.Children) {
            QTreeWidgetItem* found = nullptr;
            for (int i = 0; i < m_rootNode->childCount() && !found; ++i) {
                auto* object = dynamic_cast<TDataItem*>(ObjectOf(m_rootNode->child(i)));
                if (object && object->GetID() == child->ItemID)
                    found = m_rootNode->child(i);
            }
            if (!found && child->Selected && m_rootNode->childCount() > 0)
                found = m_rootNode->child(std::min(child->Index, m_rootNode->childCount() - 1));
            if (found && child->Selected)
                target = found;
        }
    }
    if (target) {
        m_tree->setCurrentItem(target);
        target->setSelected(true);
        m_tree->scrollToItem(target);
        ShowNodeInList(target);
        // The row to select: the given item, the remembered one, or the one at the remembered row.
        TDataItem* row = item;
        if (!row && state.SelectedItemID >= 0)
            row = m_window.ListItems().FindByID(state.SelectedItemID);
        // A remembered row of 8 in a 3-item list picks item 2.
        if (!row && state.SelectedRow >= 0 && m_window.ListItems().Count() > 0)
            row = m_window.ListItems().Items(std::min(state.SelectedRow, m_window.ListItems().Count() - 1));
        if (row) {
            const int index = m_window.ListItems().IndexOf(row);
            // The row is found by its position in ListItems, which matches the widget because
            // FillList adds one row per item, in order.
            if (index >= 0 && index < m_list->topLevelItemCount()) {
                m_list->setCurrentItem(m_list->topLevelItem(index));
                m_list->scrollToItem(m_list->topLevelItem(index));
            }
        }
    }
    m_window.Updating = updating;
}

void TSimpleBrowser::ShowNodeInList(QTreeWidgetItem* node)
{
    TDataObject* object = ObjectOf(node);
    int mode = 0;
    // ListReady stays false while ListItems is rebuilt, so FocusedListItem and GetSelectedItems
    // return nothing meanwhile.
    m_window.ListReady = false;
    m_window.ListItems().Clear();
    // The root gives mode 2 with every book. Any other node with an object gives mode 3 with its
    // sub-items. A node without an object leaves mode 0 and an empty list.
    if (node == m_rootNode) {
        mode = 2;
        for (TDataItem* book : m_window.Root().Items())
            m_window.ListItems().Add(book);
    } else if (object) {
        mode = 3;
        object->AddSubItemsTo(m_window.ListItems());
    }
    // GetSortFields returns null for any mode but 2, so only the root's list is sorted here.
    if (TSortFieldRefList* sort = m_window.GetSortFields(mode); sort && sort->Count() > 0)
        m_window.ListItems().SortByFields(*sort);
    if (mode != m_window.ListMode)
        m_window.SetListMode(mode);
    m_window.ListReady = true;
    FillList(nullptr);
}

void TSimpleBrowser::FillList(TDataItem* select)
{
    const bool updating = m_window.Updating;
    m_window.Updating = true;
    m_list->clear();
    TColumnFieldRefList* columns = m_window.GetColumnFields(m_window.ListMode);
    const TDataRefList& items = m_window.ListItems();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(items.Count());
    for (TDataItem* item : items) {
        // Rows are built unparented and added in one call; row i corresponds to item i of
        // ListItems.
        auto* row = new QTreeWidgetItem;
        row->setData(0, kObjectRole, QVariant::fromValue(quintptr(item)));
        if (columns) {
            for (int c = 0; c < columns->Count(); ++c) {
                // Columns whose column field has no field stay blank, and in modes without column
                // fields rows show only their icon.
                if (const TDataField* field = columns->ColumnField(c)->Field())
                    row->setText(c, item->getValueAsText(field));
            }
        }
        row->setIcon(0, m_window.dmGlobal().ilSmall().Icon(item->GetImageIndex()));
        rows << row;
    }
    m_list->addTopLevelItems(rows);
    if (select) {
        const int index = items.IndexOf(select);
        if (index >= 0)
            m_list->setCurrentItem(m_list->topLevelItem(index));
    }
    m_window.Updating = updating;
}

bool TSimpleBrowser::HasSelectedNode() const
{
    return !m_tree->selectedItems().isEmpty();
}

TDataObject* TSimpleBrowser::SelectedNodeObject() const
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    return selected.isEmpty() ? nullptr : ObjectOf(selected.constFirst());
}

int TSimpleBrowser::SelectedNodeLevel() const
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    int level = 0;
    // The level counts the node's parents: the root is 0 and a book is 1.
    for (QTreeWidgetItem* node = selected.isEmpty() ? nullptr : selected.constFirst(); node && node->parent();
         node = node->parent())
        ++level;
    return level;
}

TDataItem* TSimpleBrowser::FocusedListItem() const
{
    // Returns null while ListReady is false, so callers see no focused item during a refill.
    if (!m_window.ListReady)
        return nullptr;
    return dynamic_cast<TDataItem*>(ObjectOf(m_list->currentItem()));
}

void TSimpleBrowser::GetSelectedItems(TDataRefList& list) const
{
    if (!m_window.ListReady)
        return;
    // Rows are walked in list order, so selected items come out in display order, not in the order
    // they were clicked.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->isSelected()) {
            if (auto* item = dynamic_cast<TDataItem*>(ObjectOf(row)))
                list.Add(item);
        }
    }
}

int TSimpleBrowser::SelectedCount() const
{
    // Selected rows are counted directly, without the ListReady check that GetSelectedItems
    // applies.
    return int(m_list->selectedItems().size());
}

void TSimpleBrowser::SelectAll()
{
    const bool updating = m_window.Updating;
    m_window.Updating = true;
    m_list->selectAll();
    m_window.Updating = updating;
}

void TSimpleBrowser::ClearSelection()
{
    const bool updating = m_window.Updating;
    m_window.Updating = true;
    m_tree->clearSelection();
    m_list->clearSelection();
    m_window.Updating = updating;
}

void TSimpleBrowser::BuildColumns()
{
    TColumnFieldRefList* columns = m_window.GetColumnFields(m_window.ListMode);
    QStringList labels;
    if (columns) {
        for (int c = 0; c < columns->Count(); ++c) {
            const TDataField* field = columns->ColumnField(c)->Field();
            labels << (field ? field->GetDisplayLabel() : QString());
        }
    }
    // Without column fields, i.e. in any mode but 2, a single "Name" column remains so the list
    // still has a header.
    if (labels.isEmpty())
        labels << QStringLiteral("Name");
    m_list->setColumnCount(int(labels.size()));
    m_list->setHeaderLabels(labels);
    if (columns) {
        for (int c = 0; c < columns->Count(); ++c)
            m_list->setColumnWidth(c, std::max(10, columns->ColumnField(c)->Width()));
    }
}

void TSimpleBrowser::StoreColumnWidths()
{
    TColumnFieldRefList* columns = m_window.GetColumnFields(m_window.ListMode);
    if (!columns)
        return;
    // The loop stops at the shorter of the field list and the widget's columns, so a field list
    // changed since the last BuildColumns never indexes past either.
    for (int c = 0; c < columns->Count() && c < m_list->columnCount(); ++c)
        columns->ColumnField(c)->SetWidth(m_list->columnWidth(c));
}

void TSimpleBrowser::OnTreeSelection()
{
    // Changes made by code under Updating are ignored.
    if (m_window.Updating)
        return;
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty())
        return;
    ShowNodeInList(selected.constFirst());
    const bool updating = m_window.Updating;
    // The first row is focused under Updating so that this focus change does not emit on its own;
    // SelectionChanged is then emitted once below.
    m_window.Updating = true;
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    m_window.Updating = updating;
    emit SelectionChanged();
}

void TSimpleBrowser::OnListSelection()
{
    if (!m_window.Updating)
        emit SelectionChanged();
}

bool TSimpleBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_tree || watched == m_list)) {
        // Delete is consumed for both views and reported as DeleteRequested. Every other event
        // goes on to the base class filter.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            emit DeleteRequested();
            return true;
        }
    }
    return IMainBrowser::eventFilter(watched, event);
}
