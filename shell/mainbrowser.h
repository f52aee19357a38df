#pragma once

// The browsing parts of the main window, the folder tree (tvMain) and the item list (lvMain),
// seen from the window. The window talks to them only through this interface; the browser reads
// the window's state (view level, folder fields, filter, sort and column fields) when it builds.

#include <QObject>

class QWidget;
class TDataItem;
class TDataObject;
class TDataRefList;
class TState;

class IMainBrowser : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~IMainBrowser() override = default;

    virtual QWidget* TreeView() const = 0;
    virtual QWidget* ListView() const = 0;

    // Remove all nodes and add the top node for the collection.
    virtual void CreateRootNode() = 0;
    // Recaption the top node and rebuild its children from the collection, with the window's
    // current view level, folder fields, filter and folder order.
    virtual void RebuildTree() = 0;
    // Forget every row and node that refers to collection objects (they may be freed next).
    virtual void Clear() = 0;
    virtual void SaveState(TState& state) const = 0;
    // Re-expand and re-select as remembered; with an item, select it.
    virtual void RestoreState(const TState& state, TDataItem* item, bool select) = 0;
    // Set the top node's caption without rebuilding.
    virtual void SetRootCaption(const QString& caption) = 0;
    // Folder captions with or without the number of objects they hold, without rebuilding.
    virtual void SetShowFolderCounts(bool show) = 0;
    // Whether the top node can have children (the tree is hidden at a level without folders
    // that shows no objects in the tree).
    virtual bool IsRootExpandable() const = 0;

    virtual bool HasSelectedNode() const = 0;
    // The selected node's object (the collection root for the top node), or null.
    virtual TDataObject* SelectedNodeObject() const = 0;
    // 0 for the top node; -1 without a selected node.
    virtual int SelectedNodeLevel() const = 0;
    // The object of the focused list row, or null.
    virtual TDataItem* FocusedListItem() const = 0;
    // The objects shown in the list, in row order.
    virtual const TDataRefList& ListItems() const = 0;
    virtual void GetSelectedItems(TDataRefList& list) const = 0;
    virtual int SelectedCount() const = 0;
    virtual void SelectAll() = 0;
    virtual void ClearSelection() = 0;
    // The list takes the columns and sort keys of the list mode.
    virtual void SetListMode(int mode) = 0;
    // Rebuild the list's columns from the window's column fields of the list mode.
    virtual void BuildColumns() = 0;
    // Copy the shown column widths back into the column fields.
    virtual void StoreColumnWidths() = 0;
    // 0 icons, 3 report.
    virtual void SetViewStyle(int style) = 0;
    // Select the parent of the selected node; false when there is none.
    virtual bool GoUp() = 0;
    // Select the tree node of the focused row; false when there is none.
    virtual bool OpenListFolder() = 0;
    // The sort keys changed: sort the shown objects again and keep the focused one.
    virtual void ResortList() = 0;

signals:
    // The selected node or the focused row changed (not while the window is updating).
    void SelectionChanged();
    // The selected rows changed: only the selection pane needs renewing.
    void SelectionCountChanged();
    // Delete was pressed in the tree or the list.
    void DeleteRequested();
    // Enter or a double-click on a list row.
    void OpenRequested();
    // Backspace in the list.
    void UpRequested();
    // A double-click on a node of the tree.
    void NodeDoubleClicked(TDataObject* object);
    // The type-ahead text of the list.
    void SearchTextChanged(const QString& text);
    // A click on a column header re-sorted the list.
    void SortChanged();
    // A click on the header of folder rows flipped the folder order.
    void GroupSortOrderChanged(int order);
    // Objects dropped onto a folder are about to change: the window saves its state now.
    void AboutToMoveItems();
    // They changed (count may be 0).
    void ItemsMoved(int changed);
};
