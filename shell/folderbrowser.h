#pragma once

// The main window's browser: the folder tree (tvMain) beside the item list (lvMain). Selecting a
// node fills the list with what lies under it; the tree reads the window's folder fields, filter
// and folder order whenever it is rebuilt; rows dragged from the list drop onto folders.

#include "foldertree.h"
#include "uikit/listview.h"
#include "mainbrowser.h"

#include <QPoint>
#include <QPointer>

class TfmMainBase;

class TFolderBrowser final : public IMainBrowser, public IFolderListHost
{
    Q_OBJECT

public:
    explicit TFolderBrowser(TfmMainBase& window);
    ~TFolderBrowser() override;

    TFolderTreeView* Tree() const { return m_tree; }
    TVellumbrixListView* List() const { return m_list; }
    TFolderTreeModel& TreeModel() const;
    TFolderNode* SelectedNode() const;

    // ----- IMainBrowser
    QWidget* TreeView() const override;
    QWidget* ListView() const override;
    void CreateRootNode() override;
    void RebuildTree() override;
    void Clear() override;
    void SaveState(TState& state) const override;
    void RestoreState(const TState& state, TDataItem* item, bool select) override;
    void SetRootCaption(const QString& caption) override;
    void SetShowFolderCounts(bool show) override;
    bool IsRootExpandable() const override;
    bool HasSelectedNode() const override;
    TDataObject* SelectedNodeObject() const override;
    int SelectedNodeLevel() const override;
    TDataItem* FocusedListItem() const override;
    const TDataRefList& ListItems() const override;
    void GetSelectedItems(TDataRefList& list) const override;
    int SelectedCount() const override;
    void SelectAll() override;
    void ClearSelection() override;
    void SetListMode(int mode) override;
    void BuildColumns() override;
    void StoreColumnWidths() override;
    void SetViewStyle(int style) override;
    bool GoUp() override;
    bool OpenListFolder() override;
    void ResortList() override;

    // ----- IFolderListHost
    int FocusedRow() const override;
    int TopRow() const override;
    void ShowNodeInList(TFolderNode* node) override;
    void RefreshList(TDataItem* item, int topRow) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tree takes the window's view level, folder fields, filter and order.
    void ApplyWindowSettings();
    void OnNodeSelected(TFolderNode* node);
    bool ListKey(int key, Qt::KeyboardModifiers modifiers);
    void StartListDrag();
    // The display name of the folder field whose folders a node's list shows.
    QString FolderCaption(const TFolderNode* node) const;

    TfmMainBase& m_window;
    QPointer<TFolderTreeView> m_tree;
    QPointer<TVellumbrixListView> m_list;
    // Where a press in the list may start a drag.
    QPoint m_pressPos;
    bool m_dragArmed = false;
};
