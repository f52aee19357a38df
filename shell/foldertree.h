#pragma once

// The folder tree control (tvMain): a read-only tree view over TFolderTreeModel that mirrors the
// model's expansion and selection, draws the objects' small and state images, and takes drops of
// books (or sections) onto folders.

#include "browse/foldertreemodel.h"

#include <QTreeView>

class TImageList;

class TFolderTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit TFolderTreeView(QWidget* parent = nullptr);
    ~TFolderTreeView() override;

    TFolderTreeModel& Tree() { return *m_model; }
    // The shared small and state image lists (dmGlobal's ilSmall and ilState); not owned, null
    // draws no images.
    void SetImageLists(const TImageList* small, const TImageList* state);
    const TImageList* SmallImages() const { return m_small; }
    const TImageList* StateImages() const { return m_stateImages; }

    // The node under a point of the viewport, or null.
    TFolderNode* NodeAt(const QPoint& point) const;
    // The node's caption as the tree draws it at its present width.
    QString ShownCaption(const QModelIndex& index) const;

signals:
    // Objects are about to be moved by a drop: the window saves the state now (connect directly).
    void aboutToMoveItems();
    // Objects were dropped onto a folder and their values changed (count may be 0): the window
    // saves the collection, rebuilds and restores.
    void itemsMoved(int changed);
    // Delete pressed in the tree (Remove).
    void deleteRequested();
    // A double-click on a node (at book level a book node runs Edit).
    void nodeDoubleClicked(TFolderNode* node);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void OnExpansionRequested(const QModelIndex& index, bool expanded);
    void OnSelectionRequested(const QModelIndex& index);
    void OnViewExpanded(const QModelIndex& index);
    void OnViewCollapsed(const QModelIndex& index);
    // The object the drag carries first, for the drop check.
    TDataItem* DraggedObject(TFolderTreeModel::DragSource source) const;
    bool AcceptsDrop(const QMimeData* data, const QPoint& position) const;

    TFolderTreeModel* m_model;
    const TImageList* m_small = nullptr;
    const TImageList* m_stateImages = nullptr;
    bool m_syncing = false;
};
