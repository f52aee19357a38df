#pragma once

// The browsing parts of the main window, the folder tree (tvMain) and the item list (lvMain),
// seen from the window. The window talks to them only through this interface, so that a richer
// tree and list take the place of the simple ones by overriding TfmMainBase::CreateBrowser.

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
    // Recaption the top node and rebuild its children from the collection.
    virtual void RebuildTree() = 0;
    // Forget every row and node that refers to collection objects (they may be freed next).
    virtual void Clear() = 0;
    virtual void SaveState(TState& state) const = 0;
    // Re-expand and re-select as remembered; with an item, select it.
    virtual void RestoreState(const TState& state, TDataItem* item, bool select) = 0;
    // Set the top node's caption without rebuilding.
    virtual void SetRootCaption(const QString& caption) = 0;

    virtual bool HasSelectedNode() const = 0;
    // The selected node's object (the collection root for the top node), or null.
    virtual TDataObject* SelectedNodeObject() const = 0;
    // 0 for the top node.
    virtual int SelectedNodeLevel() const = 0;
    // The object of the focused list row, or null.
    virtual TDataItem* FocusedListItem() const = 0;
    virtual void GetSelectedItems(TDataRefList& list) const = 0;
    virtual int SelectedCount() const = 0;
    virtual void SelectAll() = 0;
    virtual void ClearSelection() = 0;
    // Rebuild the list's columns from the window's column fields of the list mode.
    virtual void BuildColumns() = 0;
    // Copy the shown column widths back into the column fields.
    virtual void StoreColumnWidths() = 0;

signals:
    // The selected node or the selected rows changed (not while the window is updating).
    void SelectionChanged();
    // Delete was pressed in the tree or the list.
    void DeleteRequested();
    // Enter or a double-click on a list row.
    void OpenRequested();
};
