#pragma once

// "Manage Lookup Lists": one lookup list of the collection at a time, with usage counts, sorted by
// any column; items are added, edited, removed while unused, and merged into one item with every
// reference moved to it.

#include "model/fields.h"
#include "model/lookup.h"

#include <QDialog>

#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class TLookupItem;
class TLookupListInfo;
class TRegIniFile;
class TRootItem;
class TVellumbrixListView;

class TfmLookupListBase : public QDialog
{
    Q_OBJECT

public:
    TfmLookupListBase(QWidget* owner, TRootItem& root, TRegIniFile& settings);
    ~TfmLookupListBase() override;

    // The list shown first; null: the one stored as "ListID", else the first. Before the dialog shows.
    void SetStartList(TLookupListInfo* info) { m_info = info; }
    TLookupListInfo* CurrentInfo() const { return m_info; }
    bool Changed() const { return m_changed; }
    int SortFieldID() const;
    int SortDirection() const;
    TVellumbrixListView* ItemList() const { return lvList; }
    TVellumbrixListView* MergeList() const { return lvMerge; }
    const TDataRefList& MergeItems() const { return *m_mergeItems; }
    // The items removed or merged away, out of their list but not freed yet.
    std::vector<std::unique_ptr<TDataItem>> TakeReleased() { return std::move(m_released); }
    // Where each item merged or removed so far went (null: removed).
    const TLookupChanges& LookupChanges() const { return m_lookupChanges; }

    // The commands (the actions run these).
    void ChooseList(TLookupListInfo* info);
    // A click on the column of the field: reverses the order of the current sort field, or sorts
    // ascending by another one.
    void SortByColumn(int fieldID);
    void AddItem();
    void EditItem();
    void RemoveSelected();
    void SelectUnused();
    void Refresh();
    void AddToMergeList();
    void MergeTo();
    void ClearMergeList();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildListsMenu();
    void BuildColumns();
    void StoreColumnWidths();
    void ShowList(TLookupItem* select);
    void ShowMergeList();
    void UpdateActions();
    const TDataField* FirstField() const;
    QString ColumnSection() const;
    // Frees the items (out of the list, the merge list and both views) and redisplays.
    void FreeItems(const std::vector<TLookupItem*>& items, TLookupItem* select);
    // The items that loan records or other lookup items (a series' frequency) name in the list's
    // single-valued fields: their usage count does not always see those.
    std::unordered_set<const TLookupItem*> ReferencedElsewhere() const;
    void ReplaceEverywhere(TLookupItem* oldItem, TLookupItem* newItem);
    void RecordChange(TLookupItem* item, TLookupItem* target);

    TRootItem& m_root;
    TRegIniFile& m_settings;
    TLookupListInfo* m_info = nullptr;
    bool m_changed = false;
    bool m_shown = false;
    std::unique_ptr<TColumnFieldRefList> m_columns;
    // The columns of the list shown whose width no setting holds, fitted to the entries when
    // first shown, and the widths they were given.
    std::vector<int> m_fitColumns;
    std::map<const TDataField*, int> m_fittedWidths;
    std::unique_ptr<TColumnFieldRefList> m_mergeColumns;
    std::unique_ptr<TSortFieldRefList> m_sortFields;
    std::unique_ptr<TDataRefList> m_mergeItems;
    std::vector<std::unique_ptr<TDataItem>> m_released;
    TLookupChanges m_lookupChanges;

    QToolButton* btLookupLists = nullptr;
    QMenu* pmLists = nullptr;
    QActionGroup* m_listGroup = nullptr;
    QLabel* pnCaption = nullptr;
    TVellumbrixListView* lvList = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* pnBottom = nullptr;
    TVellumbrixListView* lvMerge = nullptr;
    QLabel* pnCount = nullptr;
    QLabel* pnSearch = nullptr;
    QAction* acAdd = nullptr;
    QAction* acEdit = nullptr;
    QAction* acRemove = nullptr;
    QAction* acSelectUnused = nullptr;
    QAction* acRefresh = nullptr;
    QAction* acMergeFrom = nullptr;
    QAction* acMergeTo = nullptr;
    QAction* acClearMergeList = nullptr;
};

// Shows the manager modally ("fmLookupList") on info, or on the stored "ListID" (else the first
// list) when info is null. True when anything changed: the caller then saves and rebuilds.
// Items removed or merged away are out of their lists at once; with released given they are
// handed over there instead of being freed, so that a window still showing them can rebuild first.
// changes, when given, receives where each of them went.
bool ExecuteLookupListManager(QWidget* owner, TRootItem& root, TRegIniFile& settings, TLookupListInfo* info = nullptr,
    std::vector<std::unique_ptr<TDataItem>>* released = nullptr, TLookupChanges* changes = nullptr);
