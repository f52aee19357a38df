/*
 * Presents the folder logic as a lazily built Qt item model: one root node for the collection,
 * folder nodes for each folder field level below it, and object nodes under the last folder level.
 * A node's children are computed only when the view fetches or expands it. EnsureChildren asks
 * ComputeChildren for the objects, which goes to TFolderLogic or to the object itself, and
 * AddChildNodes lets each object add its own nodes through a TSink before inserting them in one
 * go. Folder nodes get spans into their parent's member buffer, so opening them groups only their
 * own objects and the counts come free. m_selected and the m_updating flag are shared by
 * selection, rebuilding and state restore: while m_updating is set, selecting emits no
 * nodeSelected.
 */
#include "foldertreemodel.h"

#include "model/book.h"
#include "model/rootitem.h"

#include <QCursor>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>

// The MIME format of drags: CreateDragData writes it and ReadDragSource reads it back.
const QString TFolderTreeModel::kMimeType = QStringLiteral("application/x-vellumbrix-items");

namespace {

// Book nodes are leaves in the main view and give list mode 3; a null object or any other kind
// answers false.
bool IsBookObject(const TDataObject* object)
{
    return dynamic_cast<const TBookItem*>(object) != nullptr;
}

// Sets a flag for the length of a scope and puts the old value back.
class TUpdatingScope
{
public:
    // Scopes nest: an inner scope puts back true and the outer one the value from before it, so a
    // nested SelectNode stays silent until the outermost scope ends.
    TUpdatingScope(bool& flag)
        : m_flag(flag)
        , m_old(flag)
    {
        flag = true;
    }
    ~TUpdatingScope() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

// The hourglass for long loops, when there is a screen to show it on.
class TBusyCursor
{
public:
    // qobject_cast answers null when there is no application or only a QCoreApplication, so the
    // cursor calls are skipped then; each shown cursor is taken back by the destructor.
    TBusyCursor()
        : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_shown;
};

} // namespace

// Collects the nodes that objects add for themselves, so that they can be inserted in one go.
class TFolderTreeModel::TSink : public ITreeSink
{
public:
    explicit TSink(TFolderNode* parent)
        : m_parent(parent)
    { }

    // The parent argument is not used: every node hangs under the sink's parent, one level deeper.
    // Row is set later by AddChildNodes, and the returned pointer stays valid when the unique_ptr
    // moves into Children, because the node itself does not move.
    Node AddNode(Node, const QString& text, TDataObject* data, int imageIndex, int selectedIndex) override
    {
        auto node = std::make_unique<TFolderNode>();
        node->Object = data;
        node->Parent = m_parent;
        node->Level = m_parent->Level + 1;
        node->Text = text;
        node->ImageIndex = imageIndex;
        node->SelectedIndex = selectedIndex;
        Nodes.push_back(std::move(node));
        return Nodes.back().get();
    }
    // AddChildNodes later keeps this flag only where IsExpandable agrees.
    void SetHasChildren(Node node, bool hasChildren) override
    {
        if (node)
            static_cast<TFolderNode*>(node)->HasButton = hasChildren;
    }
    void SetStateIndex(Node node, int stateIndex) override
    {
        if (node)
            static_cast<TFolderNode*>(node)->StateIndex = stateIndex;
    }
    bool WantsCaptions() const override { return false; }

    // Owned here until AddChildNodes moves them into the parent's Children.
    std::vector<std::unique_ptr<TFolderNode>> Nodes;

private:
    TFolderNode* m_parent;
};

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{ }

TFolderTreeModel::~TFolderTreeModel() = default;

void TFolderTreeModel::SetShowCounts(bool show)
{
    if (show == m_showCounts)
        return;
    // Every caption changes its width while no node moves.
    emit layoutAboutToBeChanged();
    m_showCounts = show;
    emit layoutChanged();
}

// Only stores the root; a later CreateRootNode or RebuildTree makes the tree show it.
void TFolderTreeModel::SetRoot(TRootItem* root)
{
    m_root = root;
    m_logic.SetRoot(root);
}

// ---------------------------------------------------------------------------------------------
// Building

void TFolderTreeModel::CreateRootNode()
{
    // m_selected is cleared because it points into the old node tree, which the new root node
    // replaces.
    TUpdatingScope updating(m_updating);
    beginResetModel();
    m_selected = nullptr;
    m_rootNode = std::make_unique<TFolderNode>();
    m_rootNode->Object = m_root;
    m_rootNode->Text = m_root ? m_root->GetShortCaption() : QString();
    m_rootNode->ImageIndex = 4;
    m_rootNode->SelectedIndex = 4;
    endResetModel();
}

void TFolderTreeModel::SetRootCaption(const QString& text)
{
    if (!m_rootNode)
        return;
    m_rootNode->Text = text;
    const QModelIndex index = IndexOf(m_rootNode.get());
    emit dataChanged(index, index);
}

// The order matters: the selection moves to the top node before its children are cleared, so
// m_selected never points at a removed node. The flag scope keeps that move from emitting
// nodeSelected. Clearing ChildrenBuilt makes EnsureChildren compute the first level again.
void TFolderTreeModel::RebuildTree()
{
    if (!m_rootNode)
        CreateRootNode();
    TFolderNode* top = m_rootNode.get();
    SetRootCaption(QStringLiteral("Collection - %1").arg(m_root ? m_root->GetCaption() : QString()));
    {
        TUpdatingScope updating(m_updating);
        if (m_selected && m_selected != top)
            SelectNode(top);
        if (!top->Children.empty()) {
            beginRemoveRows(IndexOf(top), 0, int(top->Children.size()) - 1);
            top->Children.clear();
            endRemoveRows();
        }
        top->ChildrenBuilt = false;
    }
    top->HasButton = IsExpandable(top);
    if (top->HasButton)
        EnsureChildren(top);
}

// In the main view every node except a book expands, down to the books. Otherwise only nodes above
// the last folder level expand: with two folder fields, the root (level 0) and first-level folders
// (level 1) expand, but second-level folders (level 2) do not.
bool TFolderTreeModel::IsExpandable(const TFolderNode* node) const
{
    if (!node)
        return false;
    if (m_logic.ViewLevel() == lvMain)
        return !IsBookObject(node->Object);
    return node->Level < m_logic.FolderCount();
}

// For two folder fields in the main view: root 1, first-level folder 1, second-level folder 2,
// book 3. In the section view a last-level folder, or the root without folder fields, gives 3
// instead. Other nodes give 0.
int TFolderTreeModel::GetListMode(const TFolderNode* node) const
{
    if (!node)
        return 0;
    if (IsBookObject(node->Object))
        return 3;
    const int folders = m_logic.FolderCount();
    const bool isTop = node == m_rootNode.get();
    if (m_logic.ViewLevel() == lvSection) {
        if ((node->LookupItem() && node->Level == folders) || (isTop && folders == 0))
            return 3;
    }
    if (isTop)
        return folders > 0 ? 1 : 2;
    if (node->LookupItem())
        return node->Level == folders ? 2 : 1;
    return 0;
}

// Built children are read as they stand, skipping nodes without an item; otherwise the children
// are computed without creating nodes, so no model signals are sent. Answers whether any were
// found.
bool TFolderTreeModel::GetNodeChildren(TFolderNode* node, TDataRefList& list) const
{
    if (!node)
        return false;
    if (!node->Children.empty()) {
        for (const auto& child : node->Children) {
            if (auto* item = child->Item())
                list.Add(item);
        }
        return list.Count() > 0;
    }
    ComputeChildren(node, list, nullptr, nullptr);
    return list.Count() > 0;
}

// Three cases: a root or folder above the last level gets folder entries, a last-level folder (or
// root without folders) gets its objects, and any other node gets its object's sub-items.
void TFolderTreeModel::ComputeChildren(
    TFolderNode* node, TDataRefList& list, std::vector<TFolderEntry>* entries, std::vector<TDataItem*>* members) const
{
    TBusyCursor busy;
    const int folders = m_logic.FolderCount();
    const bool isTop = node == m_rootNode.get();
    // A folder knows its objects from the pass that made it; without them the path filter finds them.
    const TItemSpan* candidates = node->HasMembers ? &node->Members : nullptr;
    if ((isTop || node->LookupItem()) && node->Level < folders) {
        std::vector<TFolderEntry> found = m_logic.CollectFolderEntries(PathOf(node), node->Level, candidates, members);
        // The list holds one lookup item per entry in entry order, which EnsureChildren relies on
        // to pair entries with the nodes they make.
        list.SetCapacity(int(found.size()));
        for (const TFolderEntry& entry : found)
            list.Add(entry.Item);
        if (entries)
            *entries = std::move(found);
    } else if (isTop || node->LookupItem()) {
        m_logic.CollectItems(list, PathOf(node), candidates);
    } else if (node->Object) {
        node->Object->AddSubItemsTo(list);
    }
}

// All nodes are made first and inserted with one beginInsertRows, so the view sees a single
// insertion at the end of the existing rows.
void TFolderTreeModel::AddChildNodes(TFolderNode* node, const TDataRefList& list)
{
    TSink sink(node);
    for (TDataItem* item : list)
        item->AddTreeNode(sink, node);
    for (auto& child : sink.Nodes)
        child->HasButton = child->HasButton && IsExpandable(child.get());
    if (!sink.Nodes.empty()) {
        const int first = int(node->Children.size());
        beginInsertRows(IndexOf(node), first, first + int(sink.Nodes.size()) - 1);
        node->Children.reserve(node->Children.size() + sink.Nodes.size());
        for (auto& child : sink.Nodes) {
            // Row must equal the node's position, since IndexOf passes it to createIndex.
            child->Row = int(node->Children.size());
            node->Children.push_back(std::move(child));
        }
        endInsertRows();
    }
    node->ChildrenBuilt = true;
    // The button stays whenever the list had items, even if no object added a node.
    if (list.Count() > 0)
        node->HasButton = true;
}

// A node at level L belongs to folder field L - 1, and nodes without a lookup item are skipped.
// For folder B under folder A the path is {field 0, A}, {field 1, B}.
TFolderPath TFolderTreeModel::PathOf(const TFolderNode* node) const
{
    TFolderPath path;
    for (; node; node = node->Parent) {
        if (TLookupItem* item = node->LookupItem())
            path.insert(path.begin(), TFolderStep {m_logic.FolderField(node->Level - 1), item});
    }
    return path;
}

// The children of a node at level L are grouped by folder field L.
const TDataField* TFolderTreeModel::ChildFolderField(const TFolderNode* node) const
{
    return node ? m_logic.FolderField(node->Level) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Expansion and selection

void TFolderTreeModel::DropButton(TFolderNode* node)
{
    // dataChanged makes the view redraw the row without its expander.
    if (!node->HasButton)
        return;
    node->HasButton = false;
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index);
}

// Children are computed once, until RebuildTree clears ChildrenBuilt. An empty result marks the
// node built and drops its button, so the view stops offering it.
bool TFolderTreeModel::EnsureChildren(TFolderNode* node)
{
    if (node->ChildrenBuilt)
        return !node->Children.empty();
    TDataRefList list;
    std::vector<TFolderEntry> entries;
    ComputeChildren(node, list, &entries, &node->ChildMembers);
    if (list.Count() == 0) {
        node->ChildrenBuilt = true;
        DropButton(node);
        return false;
    }
    const size_t first = node->Children.size();
    AddChildNodes(node, list);
    // Each object adds exactly one node, in list order.
    if (!entries.empty() && entries.size() == node->Children.size() - first) {
        // The spans view node->ChildMembers, so that vector must stay unchanged while these
        // children exist.
        const TItemSpan buffer(node->ChildMembers);
        for (size_t i = 0; i < entries.size(); ++i) {
            TFolderNode* child = node->Children[first + i].get();
            child->Members = buffer.subspan(entries[i].MemberOffset, size_t(entries[i].Count));
            child->HasMembers = true;
        }
    }
    return true;
}

// Answers whether the node has children. expansionRequested is sent only when the node was not
// already expanded.
bool TFolderTreeModel::Expand(TFolderNode* node)
{
    if (!node)
        return false;
    if (!IsExpandable(node)) {
        DropButton(node);
        return false;
    }
    if (!EnsureChildren(node))
        return false;
    if (!node->Expanded) {
        node->Expanded = true;
        emit expansionRequested(IndexOf(node), true);
    }
    return true;
}

void TFolderTreeModel::Collapse(TFolderNode* node)
{
    if (!node || !node->Expanded)
        return;
    node->Expanded = false;
    emit expansionRequested(IndexOf(node), false);
}

// A null node is allowed: IndexOf gives an invalid index, which clears the view's selection.
void TFolderTreeModel::SelectNode(TFolderNode* node)
{
    if (node == m_selected)
        return;
    m_selected = node;
    emit selectionRequested(IndexOf(node));
    if (!m_updating && node)
        emit nodeSelected(node);
}

// Returns the first built child whose item has the ID; children without an item are skipped and no
// children are built.
TFolderNode* TFolderTreeModel::FindChild(const TFolderNode* node, int itemID) const
{
    if (!node)
        return nullptr;
    for (const auto& child : node->Children) {
        if (TDataItem* item = child->Item(); item && item->GetID() == itemID)
            return child.get();
    }
    return nullptr;
}

TFolderNode* TFolderTreeModel::FindChildByObject(const TFolderNode* node, const TDataObject* object) const
{
    if (!node || !object)
        return nullptr;
    for (const auto& child : node->Children) {
        if (child->Object == object)
            return child.get();
    }
    return nullptr;
}

// Strictly below: a node is not below itself, and a null node is below nothing.
bool TFolderTreeModel::IsBelow(const TFolderNode* node, const TFolderNode* ancestor) const
{
    for (node = node ? node->Parent : nullptr; node; node = node->Parent) {
        if (node == ancestor)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// State

void TFolderTreeModel::FillState(TStateNode& state, const TFolderNode* node) const
{
    // The row is kept so that ApplyState can fall back to it when no child with the ID exists any
    // more; the root always saves ItemID -1.
    state.Index = node->Row;
    const TDataItem* item = node->Item();
    state.ItemID = item && node != m_rootNode.get() ? item->GetID() : -1;
    state.Text = node->Caption();
    state.Expanded = node->Expanded;
    state.Selected = node == m_selected;
    state.ContainsSelection = IsBelow(m_selected, node);
    // Only children that are expanded, selected or hold the selection are saved; other collapsed
    // branches are dropped.
    for (const auto& child : node->Children) {
        if (!child->Expanded && child.get() != m_selected && !IsBelow(m_selected, child.get()))
            continue;
        // A selected node below a collapsed child is still reached through it.
        auto childState = std::make_unique<TStateNode>();
        FillState(*childState, child.get());
        state.Children.push_back(std::move(childState));
    }
}

// The list part is saved only when the list has rows and a focused row, and the item ID only when
// that row is in range.
void TFolderTreeModel::SaveState(TState& state) const
{
    TBusyCursor busy;
    state.Clear();
    if (m_host && m_host->ListItems().Count() > 0 && m_host->FocusedRow() >= 0) {
        const int row = m_host->FocusedRow();
        state.SelectedRow = row;
        state.TopRow = m_host->TopRow();
        if (row < m_host->ListItems().Count())
            state.SelectedItemID = m_host->ListItems().Items(row)->GetID();
    }
    if (m_selected) {
        const TDataItem* item = m_selected->Item();
        state.SelectedNodeID = item && m_selected != m_rootNode.get() ? item->GetID() : -1;
    }
    if (m_rootNode)
        FillState(state.RootState, m_rootNode.get());
}

// Each node that is or holds the selection selects itself, so as the recursion goes down the
// selection moves deeper and ends on the saved node. The root is always expanded.
void TFolderTreeModel::ApplyState(const TStateNode& state, TFolderNode* node, bool select)
{
    if (select && (state.ContainsSelection || state.Selected))
        SelectNode(node);
    if (state.Expanded || node == m_rootNode.get())
        Expand(node);
    // Children are built even for a collapsed node, so that a saved child holding the selection
    // can be found.
    if (!state.Children.empty() && IsExpandable(node))
        EnsureChildren(node);
    for (const auto& childState : state.Children) {
        if (TFolderNode* child = FindChild(node, childState->ItemID)) {
            ApplyState(*childState, child, select);
        } else if (childState->Selected && select && !node->Children.empty()) {
            const size_t index = size_t(childState->Index);
            // An out-of-range or negative saved row falls back to the last child.
            SelectNode(childState->Index >= 0 && index < node->Children.size() ? node->Children[index].get()
                                                                               : node->Children.back().get());
        }
    }
}

// The whole restore runs under m_updating, so no nodeSelected fires; the host is told directly
// through ShowNodeInList and RefreshList instead.
void TFolderTreeModel::RestoreState(const TState& state, TDataItem* item, bool select)
{
    if (!m_rootNode)
        return;
    TBusyCursor busy;
    {
        TUpdatingScope updating(m_updating);
        ApplyState(state.RootState, m_rootNode.get(), select);
        // A book's own node was the one chosen (the list shows its stories): the item is then
        // chosen the same way, not the folder that holds it.
        const bool itemNodeChosen
            = m_selected && m_selected != m_rootNode.get() && m_selected->Item() && !m_selected->LookupItem();

        // Open the folders that hold the item, by its first value of each folder field.
        if (item && m_logic.ViewLevel() == lvMain) {
            // Each level uses the item's first value or the "[None]" item and stops at the first
            // missing folder. Example: authors X and Y with no genre opens X, then the "[None]"
            // folder under it.
            TFolderNode* current = m_rootNode.get();
            TFolderNode* found = nullptr;
            std::vector<TLookupItem*> values;
            for (int level = 0; level < m_logic.FolderCount(); ++level) {
                GetFolderValues(item, m_logic.FolderField(level), values);
                TLookupItem* value = values.empty() ? m_logic.NoneItem() : values.front();
                TFolderNode* child = FindChild(current, value->GetID());
                if (!child)
                    break;
                Expand(child);
                current = found = child;
            }
            if (found && select)
                SelectNode(found);
            // Only when a book's own node was chosen: expanding the deepest folder found builds
            // its children, so the item's node can be found and selected.
            TFolderNode* own = select && itemNodeChosen && Expand(current) ? FindChildByObject(current, item) : nullptr;
            if (own)
                SelectNode(own);
        }

        if (select && m_selected) {
            emit scrollRequested(IndexOf(m_selected));
            if (m_host)
                m_host->ShowNodeInList(m_selected);
        }
        if (select && m_host) {
            // The remembered list row is chosen only after the tree selection is final, because
            // ShowNodeInList has refilled the list by then.
            const TListChoice choice = ChooseListRow(state, m_host->ListItems(), item);
            m_host->RefreshList(choice.Item, choice.TopRow);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Moving

bool TFolderTreeModel::GoUp()
{
    // The root (level 0) has no parent to go up to.
    if (!m_selected || m_selected->Level < 1)
        return false;
    SelectNode(m_selected->Parent);
    return true;
}

bool TFolderTreeModel::OpenListFolder(const TDataObject* rowObject)
{
    if (!m_selected || !rowObject)
        return false;
    // Expanding builds the children, so the row's object can be found among them.
    Expand(m_selected);
    TFolderNode* child = FindChildByObject(m_selected, rowObject);
    if (!child)
        return false;
    SelectNode(child);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

std::vector<TLookupItem*> TFolderTreeModel::FolderItems(const TFolderNode* node, int maxLevel) const
{
    // Only nodes up to maxLevel count, so a deeper selection is cut to the target's depth and
    // entry k of both paths stays on folder field k.
    std::vector<TLookupItem*> items;
    for (; node; node = node->Parent) {
        if (TLookupItem* item = node->LookupItem(); item && node->Level <= maxLevel)
            items.insert(items.begin(), item);
    }
    return items;
}

int TFolderTreeModel::DropOnNode(TFolderNode* target, const std::vector<TDataItem*>& objects)
{
    // Answers -1 when the drop is refused, otherwise the number of objects that changed.
    if (!target || objects.empty() || !m_logic.CanDrop(objects.front(), target->Object))
        return -1;
    const std::vector<TLookupItem*> targetPath = FolderItems(target, target->Level);
    // The source folders are taken from the selected node, whose list the objects were dragged
    // from.
    const std::vector<TLookupItem*> sourcePath = FolderItems(m_selected, target->Level);
    return m_logic.MoveToFolder(objects, sourcePath, targetPath);
}

// ---------------------------------------------------------------------------------------------
// Item model

TFolderNode* TFolderTreeModel::NodeOf(const QModelIndex& index) const
{
    // The internal pointer of every index is the node itself.
    return index.isValid() ? static_cast<TFolderNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderTreeModel::IndexOf(const TFolderNode* node) const
{
    return node ? createIndex(node->Row, 0, const_cast<TFolderNode*>(node)) : QModelIndex();
}

// Only one column, and the single top-level row is the root node.
QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && m_rootNode ? IndexOf(m_rootNode.get()) : QModelIndex();
    const TFolderNode* node = NodeOf(parent);
    if (size_t(row) >= node->Children.size())
        return {};
    return IndexOf(node->Children[size_t(row)].get());
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const
{
    const TFolderNode* node = NodeOf(child);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_rootNode ? 1 : 0;
    return int(NodeOf(parent)->Children.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return bool(m_rootNode);
    const TFolderNode* node = NodeOf(parent);
    // Before children are built, HasButton alone decides, so the expander shows without computing
    // them; once they are built, it shows only if any exist.
    return node->HasButton && (!node->ChildrenBuilt || !node->Children.empty());
}

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const
{
    const TFolderNode* node = NodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Only folders counted by the pass that made them; "[None]" is counted like the others.
        if (m_showCounts && node->HasMembers && node->LookupItem())
            return QStringLiteral("%1 (%2)").arg(node->Caption()).arg(node->Members.size());
        return node->Caption();
    case ImageIndexRole:
        return node->ImageIndex;
    case SelectedIndexRole:
        return node->SelectedIndex;
    case StateIndexRole:
        return node->StateIndex;
    case LevelRole:
        return node->Level;
    case CountRole:
        if (m_showCounts && node->HasMembers && node->LookupItem())
            return int(node->Members.size());
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const
{
    const TFolderNode* node = NodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Drops are accepted only on folder nodes, the ones with a lookup item.
    if (m_logic.CanDrag(node->Object))
        result |= Qt::ItemIsDragEnabled;
    if (node->LookupItem())
        result |= Qt::ItemIsDropEnabled;
    return result;
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const TFolderNode* node = NodeOf(parent);
    // Lets the view build children lazily: fetchMore runs only for nodes that show a button and
    // have not been built.
    return node && node->HasButton && !node->ChildrenBuilt;
}

void TFolderTreeModel::fetchMore(const QModelIndex& parent)
{
    if (TFolderNode* node = NodeOf(parent); node && !node->ChildrenBuilt) {
        // A node that may not expand loses its button instead of being built.
        if (!IsExpandable(node))
            DropButton(node);
        else
            EnsureChildren(node);
    }
}

QStringList TFolderTreeModel::mimeTypes() const
{
    return {kMimeType};
}

QMimeData* TFolderTreeModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<TDataItem*> items;
    for (const QModelIndex& index : indexes) {
        const TFolderNode* node = NodeOf(index);
        // Nodes that cannot be dragged are skipped; with none left the answer is null.
        if (node && m_logic.CanDrag(node->Object))
            items.push_back(node->Item());
    }
    return items.empty() ? nullptr : CreateDragData(FromTree, items);
}

Qt::DropActions TFolderTreeModel::supportedDragActions() const
{
    // Never a move: the view would then remove the dragged rows itself.
    return Qt::CopyAction;
}

Qt::DropActions TFolderTreeModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

bool TFolderTreeModel::canDropMimeData(
    const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const
{
    const TFolderNode* node = NodeOf(parent);
    // row < 0 means the drop lands on the node itself, not between rows.
    return row < 0 && node && node->LookupItem() && data && data->hasFormat(kMimeType);
}

QMimeData* TFolderTreeModel::CreateDragData(DragSource source, const std::vector<TDataItem*>& items)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Layout: qint32 source, qint32 count, then one qint32 ID per item, with -1 for a null item.
    // The caller owns the returned data.
    stream << qint32(source) << qint32(items.size());
    for (const TDataItem* item : items)
        stream << qint32(item ? item->GetID() : -1);
    auto* data = new QMimeData;
    data->setData(kMimeType, bytes);
    return data;
}

bool TFolderTreeModel::ReadDragSource(const QMimeData* data, DragSource& source)
{
    if (!data || !data->hasFormat(kMimeType))
        return false;
    QDataStream stream(data->data(kMimeType));
    qint32 value = -1;
    // Only the leading source field is read; a short stream or any value other than the two
    // sources is refused.
    stream >> value;
    if (stream.status() != QDataStream::Ok || (value != FromTree && value != FromList))
        return false;
    source = DragSource(value);
    return true;
}
