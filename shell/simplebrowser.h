#pragma once

// The plain tree and list of the main window: a top node with the collection's books below it
// (no folders) and a report list of the selected node's books or a book's sections.

#include "mainbrowser.h"

class QTreeWidget;
class QTreeWidgetItem;
class TfmMainBase;

class TSimpleBrowser final : public IMainBrowser
{
    Q_OBJECT

public:
    explicit TSimpleBrowser(TfmMainBase& window);
    ~TSimpleBrowser() override;

    QWidget* TreeView() const override;
    QWidget* ListView() const override;
    void CreateRootNode() override;
    void RebuildTree() override;
    void Clear() override;
    void SaveState(TState& state) const override;
    void RestoreState(const TState& state, TDataItem* item, bool select) override;
    void SetRootCaption(const QString& caption) override;
    bool HasSelectedNode() const override;
    TDataObject* SelectedNodeObject() const override;
    int SelectedNodeLevel() const override;
    TDataItem* FocusedListItem() const override;
    void GetSelectedItems(TDataRefList& list) const override;
    int SelectedCount() const override;
    void SelectAll() override;
    void ClearSelection() override;
    void BuildColumns() override;
    void StoreColumnWidths() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowNodeInList(QTreeWidgetItem* node);
    void FillList(TDataItem* select);
    void OnTreeSelection();
    void OnListSelection();
    static TDataObject* ObjectOf(const QTreeWidgetItem* item);

    TfmMainBase& m_window;
    QTreeWidget* m_tree;
    QTreeWidget* m_list;
    QTreeWidgetItem* m_rootNode = nullptr;
};
