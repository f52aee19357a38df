/*
 * Connects the main window to a folder tree and the item list beside it. Selecting a tree node
 * refills the list with that node's children, in the list mode and columns the window gives for
 * the node. The window's Updating flag, held by TFlagScope during rebuilds, refreshes and
 * selection changes, keeps those programmatic changes from emitting SelectionChanged; ListReady
 * tells readers whether the list's rows belong to the current tree. Key presses and mouse drags on
 * the list's two views are caught by eventFilter and turned into browser signals or drag
 * operations.
 */
#include "folderbrowser.h"

#include "uikit/dmglobal.h"
#include "foldertree.h"
#include "uikit/listview.h"
#include "mainbase.h"

#include "model/filters.h"
#include "util/flagscope.h"
#include "model/rootitem.h"

#include <QAbstractItemView>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>

namespace {

// Pixels, as a Manhattan distance. Example: press at (10,10), move to (13,12) gives 3+2 = 5,
// enough to start a drag.
constexpr int kDragDistance = 5;

} // namespace

TFolderBrowser::TFolderBrowser(TfmMainBase& window)
    : IMainBrowser(nullptr)
    , m_window(window)
    , m_tree(new TFolderTreeView)
    , m_list(new TVellumbrixListView)
{
    m_list->setObjectName(QStringLiteral("lvMain"));
    // The tree model reads the window's root, reports to this browser as host and uses the
    // window's none item.
    TFolderTreeModel& model = m_tree->Tree();
    model.SetRoot(&window.Root());
    model.SetHost(this);
    model.Logic().SetNoneItem(&window.NoneItem());

    const TdmGlobalBase& images = window.dmGlobal();
    m_tree->SetImageLists(&images.ilSmall(), &images.ilState());
    m_list->SetSmallImages(images.ilSmall().Icons());
    m_list->SetLargeImages(images.ilLarge().Icons());
    m_list->ReportView()->setAlternatingRowColors(true);

    connect(&model, &TFolderTreeModel::nodeSelected, this, &TFolderBrowser::OnNodeSelected);
    connect(m_tree, &TFolderTreeView::deleteRequested, this, &IMainBrowser::DeleteRequested);
    // Tree nodes are passed on as their objects; a null node gives null.
    connect(m_tree, &TFolderTreeView::nodeDoubleClicked, this,
        [this](TFolderNode* node) { emit NodeDoubleClicked(node ? node->Object : nullptr); });
    // The state must be saved before the values change, so these connections are direct.
    connect(m_tree, &TFolderTreeView::aboutToMoveItems, this, &IMainBrowser::AboutToMoveItems, Qt::DirectConnection);
    connect(m_tree, &TFolderTreeView::itemsMoved, this, &IMainBrowser::ItemsMoved, Qt::DirectConnection);

    connect(m_list, &TVellumbrixListView::currentItemChanged, this, [this] {
        // Current-item changes caused by updates are not reported.
        if (!m_window.Updating)
            emit SelectionChanged();
    });
    connect(m_list, &TVellumbrixListView::selectionChanged, this, &IMainBrowser::SelectionCountChanged);
    connect(m_list, &TVellumbrixListView::itemDoubleClicked, this, &IMainBrowser::OpenRequested);
    connect(m_list, &TVellumbrixListView::headerSortChanged, this, &IMainBrowser::SortChanged);
    connect(m_list, &TVellumbrixListView::groupSortOrderChanged, this, [this](int order) {
        // A group order chosen in the list is given to the tree logic before the window hears of
        // it.
        m_tree->Tree().Logic().SetGroupSortOrder(order);
        emit GroupSortOrderChanged(order);
    });
    connect(m_list, &TVellumbrixListView::searchTextChanged, this, &IMainBrowser::SearchTextChanged);

    // Keys arrive at the views and mouse events at their viewports, so both are filtered;
    // eventFilter handles whichever view is active.
    for (QAbstractItemView* view :
        {static_cast<QAbstractItemView*>(m_list->ReportView()), static_cast<QAbstractItemView*>(m_list->IconView())}) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
}

TFolderBrowser::~TFolderBrowser()
{
    // The window owns the widgets once they are placed; free them here only when they are not.
    if (m_tree && !m_tree->parent())
        delete m_tree;
    if (m_list && !m_list->parent())
        delete m_list;
}

TFolderTreeModel& TFolderBrowser::TreeModel() const
{
    return m_tree->Tree();
}

TFolderNode* TFolderBrowser::SelectedNode() const
{
    // Guards against a missing tree view before reaching its model.
    return m_tree ? TreeModel().SelectedNode() : nullptr;
}

QWidget* TFolderBrowser::TreeView() const
{
    return m_tree;
}

QWidget* TFolderBrowser::ListView() const
{
    return m_list;
}

// ---------------------------------------------------------------------------------------------
// Building

void TFolderBrowser::ApplyWindowSettings()
{
    // Copies the window's settings for its current view level into the tree logic and the list.
    TFolderLogic& logic = TreeModel().Logic();
    const int level = m_window.ViewLevel;
    logic.SetRoot(&m_window.Root());
    logic.SetViewLevel(level);
    logic.SetFolderFields(m_window.GetFolderFields(level));
    logic.SetShowEmptyFolders(m_window.ShowEmptyFolders);
    TreeModel().SetShowCounts(m_window.ShowFolderCounts);
    logic.SetGroupSortOrder(m_window.GroupSortOrder);
    logic.SetItemSortFields(m_window.GetSortFields(level));
    m_list->SetGroupSortOrder(m_window.GroupSortOrder);
    const TFilterFieldRefList* filter = m_window.GetFilter(level);
    // An inactive or missing filter installs an empty predicate; the lambda keeps the raw pointer,
    // so the window's filter must stay alive while the logic uses it.
    if (filter && filter->IsActive())
        logic.SetFilter([filter](const TDataItem* item) { return filter->Matches(item); });
    else
        logic.SetFilter({});
}

void TFolderBrowser::CreateRootNode()
{
    TFlagScope updating(m_window.Updating);
    // The list is emptied before the tree is rebuilt, so it never shows objects of the old tree.
    m_list->Clear();
    ApplyWindowSettings();
    TreeModel().CreateRootNode();
}

void TFolderBrowser::RebuildTree()
{
    TFlagScope updating(m_window.Updating);
    // The rows may show objects of the old tree; they come back with the restored selection.
    m_window.ListReady = false;
    m_list->Clear();
    ApplyWindowSettings();
    TreeModel().RebuildTree();
    // Set only after the rebuild, so list reads during it return nothing.
    m_window.ListReady = true;
}

void TFolderBrowser::Clear()
{
    TFlagScope updating(m_window.Updating);
    m_list->Clear();
    // Unlike CreateRootNode, the window's settings are not reapplied here.
    TreeModel().CreateRootNode();
}

void TFolderBrowser::SetShowFolderCounts(bool show)
{
    TreeModel().SetShowCounts(show);
}

void TFolderBrowser::SetRootCaption(const QString& caption)
{
    // Captions over 253 characters become their first 250 plus "...", at most 253. Example: 300
    // characters give 253.
    TreeModel().SetRootCaption(caption.size() > 253 ? caption.left(250) + QStringLiteral("...") : caption);
}

bool TFolderBrowser::IsRootExpandable() const
{
    return TreeModel().IsExpandable(TreeModel().RootNode());
}

// ---------------------------------------------------------------------------------------------
// State

void TFolderBrowser::SaveState(TState& state) const
{
    TreeModel().SaveState(state);
}

void TFolderBrowser::RestoreState(const TState& state, TDataItem* item, bool select)
{
    TFlagScope updating(m_window.Updating);
    TreeModel().RestoreState(state, item, select);
}

// ---------------------------------------------------------------------------------------------
// The list beside the tree

QString TFolderBrowser::FolderCaption(const TFolderNode* node) const
{
    const TDataField* field = TreeModel().ChildFolderField(node);
    // The caption names the field by which the node's children are grouped, empty when there is
    // none.
    return field ? field->GetDisplayLabel() : QString();
}

void TFolderBrowser::ShowNodeInList(TFolderNode* node)
{
    // While false, FocusedListItem, GetSelectedItems, SelectedCount and OpenListFolder return
    // nothing.
    m_window.ListReady = false;
    m_list->Clear();
    // A null node gives mode 0, and mode 0 gets no children below, so the list stays empty.
    const int mode = node ? TreeModel().GetListMode(node) : 0;
    m_list->SetListMode(mode, m_window.GetColumnFields(mode), m_window.GetSortFields(mode), FolderCaption(node));
    m_window.SetListMode(mode);
    TDataRefList items;
    if (node && mode != 0)
        TreeModel().GetNodeChildren(node, items);
    m_list->SetItems(items);
    m_window.ListReady = true;
}

void TFolderBrowser::RefreshList(TDataItem* item, int topRow)
{
    m_list->RefreshList(item, topRow);
}

void TFolderBrowser::OnNodeSelected(TFolderNode* node)
{
    // Selections made during updates, and a null node, leave the list as it is.
    if (m_window.Updating || !node)
        return;
    ShowNodeInList(node);
    {
        TFlagScope updating(m_window.Updating);
        // The refresh runs under the Updating flag so its current-item change does not emit; the
        // signal below then fires once.
        m_list->RefreshList(nullptr, -1);
    }
    emit SelectionChanged();
}

bool TFolderBrowser::HasSelectedNode() const
{
    return SelectedNode() != nullptr;
}

TDataObject* TFolderBrowser::SelectedNodeObject() const
{
    const TFolderNode* node = SelectedNode();
    return node ? node->Object : nullptr;
}

int TFolderBrowser::SelectedNodeLevel() const
{
    const TFolderNode* node = SelectedNode();
    // -1 when no node is selected.
    return node ? node->Level : -1;
}

TDataItem* TFolderBrowser::FocusedListItem() const
{
    return m_window.ListReady ? m_list->CurrentItem() : nullptr;
}

const TDataRefList& TFolderBrowser::ListItems() const
{
    return m_list->Model()->Items();
}

int TFolderBrowser::FocusedRow() const
{
    return m_list->CurrentRow();
}

int TFolderBrowser::TopRow() const
{
    return m_list->TopRow();
}

void TFolderBrowser::GetSelectedItems(TDataRefList& list) const
{
    if (m_window.ListReady)
        m_list->GetSelectedItems(list);
}

int TFolderBrowser::SelectedCount() const
{
    return m_window.ListReady ? m_list->SelectedCount() : 0;
}

void TFolderBrowser::SelectAll()
{
    TFlagScope updating(m_window.Updating);
    m_list->ActiveView()->selectAll();
}

void TFolderBrowser::ClearSelection()
{
    TFlagScope updating(m_window.Updating);
    {
        // The model's own updating flag is set around the deselection and then restored rather
        // than cleared, so an outer update stays in effect.
        const bool old = TreeModel().Updating();
        TreeModel().SetUpdating(true);
        TreeModel().SelectNode(nullptr);
        TreeModel().SetUpdating(old);
    }
    m_list->ActiveView()->clearSelection();
}

void TFolderBrowser::SetListMode(int mode)
{
    m_list->SetListMode(
        mode, m_window.GetColumnFields(mode), m_window.GetSortFields(mode), FolderCaption(SelectedNode()));
}

void TFolderBrowser::BuildColumns()
{
    // Columns depend on the list mode, so the mode is reapplied before they are built.
    SetListMode(m_window.ListMode);
    m_list->BuildColumns();
}

void TFolderBrowser::StoreColumnWidths()
{
    m_list->StoreColumnWidths();
}

void TFolderBrowser::SetViewStyle(int style)
{
    TFlagScope updating(m_window.Updating);
    m_list->SetViewStyle(style);
}

bool TFolderBrowser::GoUp()
{
    return TreeModel().GoUp();
}

bool TFolderBrowser::OpenListFolder()
{
    // Nothing is opened while the list is not ready or has no current row.
    TDataItem* row = m_window.ListReady ? m_list->CurrentItem() : nullptr;
    return row && TreeModel().OpenListFolder(row);
}

void TFolderBrowser::ResortList()
{
    // The focused item is taken before sorting so the refresh can return focus to it in its new
    // position.
    TDataItem* current = FocusedListItem();
    m_list->ShowSortIndicator();
    m_list->SortList();
    // Only the refresh runs under the Updating flag; the sort before it does not.
    TFlagScope updating(m_window.Updating);
    m_list->RefreshList(current, -1);
}

// ---------------------------------------------------------------------------------------------
// Keys and drags in the list

bool TFolderBrowser::ListKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Only unmodified or keypad keys are handled; true means the key was used and eventFilter
    // swallows it.
    if (modifiers != Qt::NoModifier && modifiers != Qt::KeypadModifier)
        return false;
    switch (key) {
    case Qt::Key_Backspace:
        emit UpRequested();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit OpenRequested();
        return true;
    case Qt::Key_Delete:
        emit DeleteRequested();
        return true;
    default:
        return false;
    }
}

void TFolderBrowser::StartListDrag()
{
    const int row = m_list->CurrentRow();
    const TDataRefList& shown = ListItems();
    // A drag needs a ready list and a valid current row.
    if (!m_window.ListReady || row < 0 || row >= shown.Count())
        return;
    // Only the current row's item is checked against CanDrag; the drag then carries every selected
    // item.
    if (!TreeModel().Logic().CanDrag(shown.Items(row)))
        return;
    TDataRefList selected;
    m_list->GetSelectedItems(selected);
    if (selected.Count() == 0)
        return;
    auto* drag = new QDrag(m_list->ActiveView());
    // FromList marks the data as coming from the list rather than the tree.
    drag->setMimeData(TFolderTreeModel::CreateDragData(TFolderTreeModel::FromList, selected.ItemVector()));
    // exec blocks until the drop ends or is cancelled.
    drag->exec(Qt::CopyAction);
}

bool TFolderBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // Without an active view nothing is handled here.
    QAbstractItemView* view = m_list ? m_list->ActiveView() : nullptr;
    if (!view)
        return IMainBrowser::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && (watched == m_list->ReportView() || watched == m_list->IconView())) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (ListKey(key->key(), key->modifiers()))
            return true;
    }
    // Mouse handling covers only the active view's viewport, so a hidden view cannot start a drag.
    if (watched == view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_pressPos = mouse->position().toPoint();
            // Only a left press on an item arms a drag; the press point is kept to measure the
            // distance.
            m_dragArmed = mouse->button() == Qt::LeftButton && view->indexAt(m_pressPos).isValid();
            break;
        }
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            // Releasing or double-clicking disarms, so a later move without a new press cannot
            // start a drag.
            m_dragArmed = false;
            break;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_dragArmed && (mouse->buttons() & Qt::LeftButton)
                && (mouse->position().toPoint() - m_pressPos).manhattanLength() >= kDragDistance) {
                m_dragArmed = false;
                StartListDrag();
                // The move that starts the drag is consumed, so the view does not also begin a
                // rubber-band selection.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return IMainBrowser::eventFilter(watched, event);
}
