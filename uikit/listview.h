#pragma once

// The item list of the main window: a virtual list over the shown objects (ListItems) that asks
// the objects for a row's texts and picture only when the view paints that row. Report style has
// one column per column field; icon style shows the cover thumbnails. The header marks the
// sorting column with an ascending or descending image.

#include "model/dataobject.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QPersistentModelIndex>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <vector>

// Signals carry data items; queued connections and signal spies need the type known.
Q_DECLARE_METATYPE(TDataItem*)

class QAbstractItemView;
class TDataField;
class QListView;
class QStackedLayout;
class QTreeView;
class TColumnField;
class TColumnFieldRefList;
class TSortFieldRefList;

// What the list shows.
enum TListMode { lmNothing = 0, lmFolders = 1, lmItems = 2, lmSections = 3 };

// The two view styles, numbered as the stored "ListViewStyle" preference.
enum TListViewStyle { lvsIcon = 0, lvsReport = 3 };

// The rows of the list. Columns carry the ID of their field as tag (0 for the folder column).
class TItemListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The tag of a column, for headerData.
    static constexpr int TagRole = Qt::UserRole + 1;
    // The row's object as a pointer value, for data.
    static constexpr int ItemRole = Qt::UserRole + 2;

    struct TColumn
    {
        int tag = 0;
        QString caption;
        const TDataField* field = nullptr;
    };

    explicit TItemListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // ListItems. Rows are asked for only while the list is ready.
    TDataRefList& Items() { return m_items; }
    const TDataRefList& Items() const { return m_items; }
    TDataItem* ItemAt(int row) const;
    int RowOf(const TDataItem* item) const;
    bool ListReady() const { return m_ready; }

    int ListMode() const { return m_mode; }
    bool IconStyle() const { return m_iconStyle; }
    const std::vector<TColumn>& Columns() const { return m_columns; }

private:
    friend class TVellumbrixListView;

    // A cover thumbnail (a pixmap), or the picture of an object without one (an icon).
    QVariant LargeImage(const TDataItem* item) const;
    QIcon SmallImage(const TDataItem* item) const;

    TDataRefList m_items;
    bool m_ready = false;
    int m_mode = lmNothing;
    bool m_iconStyle = false;
    std::vector<TColumn> m_columns;
    int m_sortTag = -1;
    bool m_sortAscending = true;
    QIcon m_ascendingImage;
    QIcon m_descendingImage;
    QList<QIcon> m_smallImages;
    // The built-in thumbnails' pictures, by thumbnail index.
    QList<QIcon> m_largeImages;
    mutable QHash<int, QPixmap> m_thumbnailCache;
};

class TVellumbrixListView : public QWidget
{
    Q_OBJECT

public:
    explicit TVellumbrixListView(QWidget* parent = nullptr);
    ~TVellumbrixListView() override;

    // --- Filling (the window's ShowNodeInList: Clear, SetListMode, SetItems, RefreshList) ---

    // ListReady false and no rows: call before the shown objects may be freed.
    void Clear();
    // Switches the list mode with the field lists of that mode (none for modes 0 and 1). When
    // the mode changes the current column widths are stored first; the columns are rebuilt when
    // the mode changes and always in mode 1, whose column shows the folder field's name.
    void SetListMode(int mode, TColumnFieldRefList* columnFields, TSortFieldRefList* sortFields,
                     const QString& folderCaption = {});
    // The objects to show; they are sorted for the list mode and the list becomes ready.
    void SetItems(const std::vector<TDataItem*>& items);
    void SetItems(const TDataRefList& items);
    // Publishes the rows, selects the item's row (or by SelectRow's rules) and repaints.
    void RefreshList(TDataItem* item, int topRow);
    void SelectRow(int index, int topRow);

    // --- Columns and sorting ---

    void BuildColumns();
    // Copies the columns' current order and widths back into the column field list.
    void StoreColumnWidths();
    // Sets each column (by logical index) to the width its caption with the sort image and its
    // widest value among the rows need; answers the widths set (-1 for an index not shown).
    std::vector<int> FitColumnsToContents(const std::vector<int>& logicals);
    void ShowSortIndicator();
    // Every column whose tag equals the given one shows the ascending or descending image;
    // every other none. A tag of -1 clears them all.
    void ShowSortColumn(int tag, bool ascending);
    void SortList();
    // The header click: folder rows flip the folder sort order; other rows make the column's
    // field the only sort key, or flip it when it already is.
    void ColumnClicked(int column);

    int GroupSortOrder() const { return m_groupSortOrder; }
    void SetGroupSortOrder(int order) { m_groupSortOrder = order < 0 ? -1 : 1; }
    int SortColumnTag() const { return m_model->m_sortTag; }
    bool SortAscending() const { return m_model->m_sortAscending; }
    // Images 0 and 1 of the window's small image list.
    void SetSortImages(const QIcon& ascending, const QIcon& descending);
    // Report-style pictures by the objects' small image index.
    void SetSmallImages(const QList<QIcon>& images);
    // Icon-style pictures of the objects without a cover, by their built-in thumbnail index.
    void SetLargeImages(const QList<QIcon>& images);

    // --- Style ---

    int ViewStyle() const { return m_model->m_iconStyle ? lvsIcon : lvsReport; }
    // 0 icons, anything else report.
    void SetViewStyle(int style);

    // --- Rows ---

    TItemListModel* Model() const { return m_model; }
    int ListMode() const { return m_model->m_mode; }
    int RowCount() const { return m_model->rowCount(); }
    // The object of the focused row, or null.
    TDataItem* CurrentItem() const;
    int CurrentRow() const;
    // The top visible row, or -1.
    int TopRow() const;
    // Appends the objects of the selected rows in row order.
    void GetSelectedItems(TDataRefList& list) const;
    int SelectedCount() const;
    // The row the type-ahead search finds for the text typed so far, or -1: the first row whose
    // folder sort name, or text of the first sort key's field, starts with it (letters A to Z
    // without regard to case). Without sort keys no row is found.
    int FindRow(const QString& text) const;
    // Keys typed in the list; they collect into the search text until the typing pauses, the
    // list is refilled or a row is selected by the program.
    void KeyboardSearch(const QString& keys);

    QAbstractItemView* ActiveView() const;
    QTreeView* ReportView() const { return m_report; }
    QListView* IconView() const { return m_icons; }

signals:
    // A row became selected and focused (the window updates its actions and details).
    void currentItemChanged(TDataItem* item);
    // Any change of the selection (the selection pane).
    void selectionChanged();
    void itemDoubleClicked(TDataItem* item);
    // A header click re-sorted the list (the sort field list may have changed).
    void headerSortChanged();
    // A header click on folder rows flipped the folder sort order.
    void groupSortOrderChanged(int order);
    // The type-ahead text typed so far, for the search pane.
    void searchTextChanged(const QString& text);

private:
    void ClearTyped();
    void OnCurrentChanged(const QModelIndex& current);
    void ApplyColumnWidths(const std::vector<int>& widths);
    int ColumnWidth(const TColumnField& column, int logical) const;
    // What a column of the field needs at logical index: its caption with the sort image, and
    // its widest expected value (beside the row's picture in the first column).
    int FittingWidth(const TDataField& field, int logical) const;
    int HeaderWidth(const QString& caption, int logical) const;
    void KeepHeaderHeight();
    int CellWidth(const QString& text, int logical) const;

    TItemListModel* m_model = nullptr;
    QTreeView* m_report = nullptr;
    QListView* m_icons = nullptr;
    QStackedLayout* m_stack = nullptr;
    TColumnFieldRefList* m_columnFields = nullptr;
    TSortFieldRefList* m_sortFields = nullptr;
    QString m_folderCaption;
    int m_groupSortOrder = 1;
    // The row announced as current by a selection change, so that the current-row change that
    // follows it within the same step does not announce it again.
    QPersistentModelIndex m_announced;
    // Per logical column, its width before the last column's stretch (-1: unknown).
    std::vector<int> m_naturalWidths;
    bool m_applyingWidths = false;
    QString m_typed;
    QElapsedTimer m_typedTimer;
};
