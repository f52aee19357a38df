#pragma once

// The main window, general layer: everything that does not know books. It owns the collection
// root, the shared data module, the field lists and filter of the book level, the template list
// and the browsing parts (folder tree, item list, details panel), runs the collection file
// commands and keeps the window up to date after every change (CommitChange). Features reach it
// only through IMainWindowServices and the command table.
//
// Its code is spread by concern: mainbase.cpp (building, showing and closing the window),
// mainactions.cpp (commands, menus, toolbars), mainview.cpp (layout, field lists, folders, filter,
// view commands), mainrefresh.cpp (what happens after a change), mainfile.cpp (the collection file
// commands), mainoutside.cpp (the file changed by another program or computer) and mainundo.cpp
// (undo and redo).

#include "mainbrowser.h"

#include "browse/treestate.h"
#include "model/fields.h"
#include "uikit/listview.h"
#include "uikit/windowservices.h"
#include "util/collectionlock.h"
#include "util/fileidentity.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>

#include <memory>
#include <set>
#include <vector>

class QAction;
class QActionGroup;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolBar;
class QTimer;
class QToolButton;
class QUrl;
class ICommandFeature;
class TColumnFieldRefList;
class TCommandRegistry;
class TDataItem;
class TDataRefList;
class TdmGlobalBase;
class TFilterFieldRefList;
class TfrDetailsPanel;
class TGroupFieldRefList;
class TLookupItemNone;
class TRegIniFile;
class TRootItem;
class TSortFieldRefList;
class TTemplateList;
class TUndoHistory;

class TfmMainBase : public QMainWindow, public IMainWindowServices
{
    Q_OBJECT

public:
    ~TfmMainBase() override;

    // ----- State
    TLevel ViewLevel = lvMain;
    TListMode ListMode = lmItems;
    // The list shows books or stories (not folders).
    bool ListShowsItems() const { return ListMode == lmItems || ListMode == lmSections; }
    int GroupSortOrder = 1;
    // -1 no folders, -2 custom folder fields, 0 or more a preset of the field table.
    int GroupFieldPreset = -1;
    bool Updating = false;
    bool ListReady = false;
    TListViewStyle ListViewStyle = lvsReport;
    bool ShowEmptyFolders = false;
    bool ShowFolderCounts = true;
    QString XmlExportFile;

    TRootItem& Root() const { return *m_root; }
    TdmGlobalBase& dmGlobal() const { return *m_dmGlobal; }
    // The objects shown in the list, in row order.
    const TDataRefList& ListItems() const;
    TLookupItemNone& NoneItem() const { return *m_noneItem; }
    TState& State() { return m_state; }
    IMainBrowser& Browser() const { return *m_browser; }
    TTemplateList& Templates() const { return *m_templates; }
    TfrDetailsPanel* DetailsPanel() const { return m_details; }

    TColumnFieldRefList& ItemColumnFields() const { return *m_itemColumnFields; }
    TSortFieldRefList& ItemSortFields() const { return *m_itemSortFields; }
    TSortFieldRefList& ItemIndexSortFields() const { return *m_itemIndexSortFields; }
    TFilterFieldRefList& ItemFilterFields() const { return *m_itemFilterFields; }
    TGroupFieldRefList& ItemGroupFields() const { return *m_itemGroupFields; }
    TGroupFieldRefList& CustomGroupFields() const { return *m_customGroupFields; }

    // ----- Window services for the features
    TRootItem* CollectionRoot() const override { return m_root.get(); }
    TRegIniFile& Settings() const override;
    TLevel CurrentViewLevel() const override { return ViewLevel; }
    TDataItem* CurrentItem() const override { return GetCurrentItem(); }
    void SelectedItems(TDataRefList& list) const override { GetSelectedItems(list); }
    QWidget* DialogOwner() const override { return const_cast<TfmMainBase*>(this); }
    bool CommitChange(TDataItem* select) override;
    void UpdateCommands() override { UpdateActions(); }
    bool HasSelectedNode() const override;
    void CheckDemoCollection() override;
    // The collection the next start opens: written to the settings at once.
    void MakeCurrentCollection(const QString& file);
    void BeginCollectionChange() override;
    TFolderSelection SelectedFolder(bool inList) const override;
    TFilterFieldRefList* LevelFilter(int level) const override { return GetFilter(level); }
    const TDataField* FirstFolderField() const override;
    void SetStatusText(const QString& name, const QString& text) override;
    void ShowItem(TDataItem* item) override;
    bool SelectFields(TDataFieldRefList& list, const QString& titleSuffix) override;
    void FilterChanged() override { RestartTree(); }
    void SetItemAdder(std::function<bool(const TItemPrefill&)> adder) override { m_itemAdder = std::move(adder); }
    bool AddItem(const TItemPrefill& prefill) override { return m_itemAdder && m_itemAdder(prefill); }
    void NameNextChange(const QString& name) override;
    void BeginChangeGroup(const QString& name) override;
    void EndChangeGroup() override;
    bool CanUndoChangeOf(int books) const override;
    // Edit > Undo and Redo: the steps since the collection was opened.
    const TUndoHistory& History() const { return *m_history; }
    // The table the menus, popup menus and toolbars were built from.
    const TCommandRegistry& Commands() const { return *m_commands; }

    // ----- Operations other parts call after their own changes
    virtual void SaveState();
    virtual void RebuildTree();
    virtual void RestoreState(TDataItem* item, bool select);
    virtual void RefreshAll();
    virtual void UpdateActions();
    virtual void UpdateTitle();
    // The object item commands act on: the focused book or section row, else the selected node's
    // object; never a folder or the collection.
    virtual TDataItem* GetCurrentItem() const;
    // The main item (book) an item belongs to: itself, or the book of a story; null for others.
    TDataItem* MainItemOf(TDataItem* item) const;
    // The current item, only while a tree node is selected.
    TDataItem* GetSelectedItem() const;
    // Appends the objects of the selected list rows in row order.
    void GetSelectedItems(TDataRefList& list) const;

    virtual TColumnFieldRefList* GetColumnFields(int mode) const;
    virtual TSortFieldRefList* GetSortFields(int mode) const;
    virtual TFilterFieldRefList* GetFilter(int level) const;
    virtual TGroupFieldRefList* GetFolderFields(int level) const;
    virtual TGroupFieldRefList* GetCustomFolderFields(int level) const;
    // The list mode follows the selected node (the browser has switched the list's columns).
    virtual void SetListMode(int mode);
    virtual void ShowDetails();
    virtual QString GetCountText(int mode, int count) const;
    QString GetSelectionText(int mode, int count) const { return GetCountText(mode, count); }
    virtual int GetDoubleClickAction() const { return 1; }
    virtual int GetDefaultFolderPreset() const { return -1; }
    virtual bool DetailsEnabled() const { return true; }
    virtual bool HideTreeWithoutFolders() const { return true; }

    // ----- Commands (the actions call these)
    void NewCollection();
    void OpenCollection();
    // Saves to the collection's file, or asks for one (Save As) when it has none.
    bool SaveCollection();
    bool SaveCollectionAs();
    void ImportOtherCollection();
    void DuplicateItem();
    void RemoveItems();
    // Opens a manual of the Docs folder, or says that it is missing.
    void OpenDocument(const QString& fileName);
    // Replaces the current level's filter by a search for the text anywhere (none for empty).
    void QuickSearch(const QString& text);
    void EditFilter();
    void EnableFilter(bool on);
    // Switches the folders to a preset (-1 none, -2 the custom folder fields).
    virtual void ChooseFolderPreset(int preset);
    void ToggleShowEmptyFolders(bool show);
    void SetViewStyle(int style);
    // Asks for the index sort fields, then numbers the books 1, 2, 3 ... in their order (not
    // saved at once).
    void AssignIndex();
    // The field selection dialog on the list mode's columns or sort keys, or on the current
    // level's custom folder fields (applied as the folders on OK).
    void EditColumnFields();
    void EditSortFields();
    void EditFolderFields();
    // The field names dialog; on OK the window takes the names, saves them and refreshes.
    void EditFieldNames();
    // After the field names changed (edited, or put back by undo or redo).
    void FieldNamesChanged();
    // The levels whose fields the field names dialog offers.
    virtual std::set<int> GetFieldLevels() const { return {lvMain}; }
    // Enter or a double-click on a list row.
    void OpenCurrent();
    virtual void EditCurrent();
    // Opens an address in the desktop's browser, or shows it when none can be started.
    void OpenAddress(const QUrl& address);
    // Opens a page of the maker's site ("fs%s_overview.php?from=%smenu" and its like).
    void OpenWebPage(const QString& pathPattern);

    // Another program or computer (a sync service) may put its own version of the collection file
    // under its name. Checked before every save and, through a watch on the folder, whenever it
    // changes: a changed file is read again, or, when the window has a change of its own the file
    // lacks, that change is taken over into it (or the window's version saved as a conflict copy
    // when that cannot be done). Conflict copies a sync service made beside it are offered for
    // merging. Waits while a dialog is open or a command runs.
    void CheckCollectionOnDisk();
    // Copies of the open collection that sync services made beside it when two computers changed
    // it at the same time (Syncthing, Nextcloud, ownCloud, Dropbox names), sorted.
    QStringList SyncConflictCopies() const;
    // Where the window's own version goes when its change cannot be taken over:
    // "<name> (conflict <date> <time>).vlb" beside the collection.
    static QString ConflictCopyPath(const QString& collection, const QDateTime& when);

    // The file-type filter of the open and save dialogs.
    QString CollectionFileFilter() const;
    // Path of the demo collection in the application folder.
    QString DemoCollectionPath() const;

    // An action of the window or of its details panel, by name; null when it has none.
    QAction* Action(const QString& name) const;
    // True once the first-idle work has run (tests wait for it before they drive the window).
    bool IdleTasksDone() const { return m_idleTasksDone; }
    QLineEdit* SearchBox() const { return edSearch; }

protected:
    explicit TfmMainBase(QWidget* parent = nullptr);

    // Steps of the window's life; the final class runs FormCreate from its constructor and
    // FormDestroy from its destructor, so that every layer's part takes effect.
    virtual void FormCreate(const QString& fileToOpen);
    virtual void FormShow();
    // At a first start: the first folder opened and its first book shown.
    void ShowFirstItem();
    virtual bool FormCloseQuery();
    virtual void FormClose();
    virtual void FormDestroy();
    virtual void CreateRoot() = 0;
    virtual void FreeRoot();
    virtual std::unique_ptr<TdmGlobalBase> CreateDataModule() const;
    virtual std::unique_ptr<IMainBrowser> CreateBrowser();
    // Run once, when the window is idle for the first time after it was shown.
    virtual void FirstIdleTasks();
    virtual void LoadLayout();
    virtual void SaveLayout();
    virtual void BuildColumns();
    // Fills the folder preset menus of the current level and the caption above the tree.
    virtual void BuildFolderMenus();
    // Fills the current level's folder field list from a preset.
    virtual void ApplyFolderPreset(int preset);
    // Whether the folder preset of the view level shows the wish list.
    bool IsWishListPreset(int preset) const;
    // The preset's name in menus and above the tree: a wish-list preset names itself, since its
    // folders alone would not say what the tree holds.
    QString PresetTitle(int preset, const QString& folders) const;
    // Each layer registers its commands; then the program's features register theirs, followed
    // by those of the makers added with AddFeatureMaker.
    virtual void RegisterCommands(TCommandRegistry& registry);
    virtual std::vector<std::unique_ptr<ICommandFeature>> CreateFeatures();
    virtual void BuildMenus();
    virtual void BuildToolbars();
    // The folder preset changed at the current level (the book layer remembers it per level).
    virtual void FolderPresetChanged() { }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void SetRoot(std::unique_ptr<TRootItem> root);
    std::unique_ptr<TRootItem> TakeRoot();
    // A menu entry for an action under another caption; it runs the action and follows its state.
    QAction* AddProxy(QMenu* menu, QAction* action, const QString& caption);
    // The list's rows may hold objects about to be freed: stop using them until the refill.
    void BeginListChange();
    void ToolbarVisibilityChanged();
    void ResetToolbars();
    void UpdateStatusBar();
    void UpdateSelectionPane();
    // Clear the state, rebuild, restore to the top node and update: after a change of folders,
    // filter or view level.
    void RestartTree();
    // The wish list switched on or off by hand: the preset of the same folders with or without it
    // becomes the chosen one, so that menus, caption and the next start agree with the filter.
    void FollowFilterInPreset();
    // The search box keeps its text only while its search is the filter in force.
    void ClearEndedQuickSearch();
    // The item the details panel shows: the current one, none while the list has rows but none
    // of them is selected.
    TDataItem* DetailsItem() const;
    // The toolbars with their show actions, in their design order.
    struct TToolbarEntry
    {
        QToolBar* Bar;
        QString ShowAction;
        bool Default;
    };
    std::vector<TToolbarEntry> Toolbars() const;
    // The toolbars the features brought, in registration order.
    std::vector<TToolbarEntry> m_featureBars;

    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_maintenanceMenu = nullptr;
    QMenu* m_searchMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_toolbarMenu = nullptr;
    QMenu* m_settingsMenu = nullptr;
    QMenu* m_internetMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_viewFoldersMenu = nullptr;
    QMenu* m_treeFoldersMenu = nullptr;
    QMenu* pmFolders = nullptr;
    QMenu* pmTree = nullptr;
    QMenu* pmList = nullptr;
    QMenu* pmToolbar = nullptr;
    QToolBar* tbMain = nullptr;
    QToolBar* tbFile = nullptr;
    QToolBar* tbEdit = nullptr;
    QToolBar* tbView = nullptr;
    QToolBar* tbSearch = nullptr;
    QLineEdit* edSearch = nullptr;
    QToolButton* btFolders = nullptr;

    QSplitter* pnExplorer = nullptr;
    QWidget* pnTree = nullptr;
    QLabel* laTreeFolders = nullptr;
    QSplitter* pnRight = nullptr;
    QWidget* pnList = nullptr;
    QWidget* pnInfo = nullptr;
    TfrDetailsPanel* m_details = nullptr;
    QLabel* pnCount = nullptr;
    QLabel* pnSelection = nullptr;
    QLabel* pnSearch = nullptr;
    QLabel* pnFilter = nullptr;

private:
    struct TPanelSize
    {
        int Size = 0;
        bool Closed = false;
    };
    void BuildWindow();
    void PlaceBrowser();
    void CreateDetailsPanel();
    void ApplyPanelSizes();
    TPanelSize CurrentPanelSize(QSplitter* splitter, int index, int remembered) const;
    void CreateCommands();
    void WatchCollectionFile();
    // No dialog open and no command under way: the collection's objects may be replaced.
    bool CanReplaceCollection() const;
    void ScheduleDiskCheck(int delay);
    // The window's change since its file was last read or written, taken over into the file as it
    // is now; false when nothing was saved.
    bool SaveIntoChangedFile();
    // Reads the collection's file again, keeping what is selected and expanded where it still is.
    bool ReloadCollection();
    void OfferSyncConflictCopies();
    void ShowDiskStatus(const QString& text);
    // Takes the collection's lock; false (after saying so) when another program holds it.
    bool LockCollection(TCollectionLock& lock, const QString& file);
    void OnFirstIdle();
    void OnSelectionChanged();
    void OnItemsMoved(int changed);
    void ShowTreeMenu(const QPoint& pos);
    void ShowListMenu(const QPoint& pos);
    void FillFolderMenu(QMenu* menu);
    // Undo and redo (mainundo.cpp).
    void RegisterUndoCommands(TCommandRegistry& r);
    void UndoStep(bool redo);
    // The change just made becomes a step, unless a group is open or it was an undo itself.
    void RecordChange();
    // The collection was opened, read again or made new: no step before it can be undone.
    void ResetHistory();

    std::unique_ptr<TRootItem> m_root;
    std::unique_ptr<TUndoHistory> m_history;
    QString m_nextChangeName;
    QString m_groupName;
    int m_changeGroup = 0;
    bool m_undoing = false;
    // Held while the collection is open, so that the command-line tool does not write it meanwhile.
    TCollectionLock m_lock;
    std::unique_ptr<TCommandRegistry> m_commands;
    std::vector<std::unique_ptr<ICommandFeature>> m_features;
    std::function<bool(const TItemPrefill&)> m_itemAdder;
    std::unique_ptr<TdmGlobalBase> m_dmGlobal;
    std::unique_ptr<TLookupItemNone> m_noneItem;
    TState m_state;
    std::unique_ptr<TTemplateList> m_templates;
    std::unique_ptr<IMainBrowser> m_browser;
    std::unique_ptr<TColumnFieldRefList> m_itemColumnFields;
    std::unique_ptr<TSortFieldRefList> m_itemSortFields;
    std::unique_ptr<TSortFieldRefList> m_itemIndexSortFields;
    std::unique_ptr<TFilterFieldRefList> m_itemFilterFields;
    std::unique_ptr<TGroupFieldRefList> m_itemGroupFields;
    std::unique_ptr<TGroupFieldRefList> m_customGroupFields;
    TPanelSize m_treeSize {190, false};
    TPanelSize m_infoSize {200, false};
    // Sizes before a panel was collapsed, so that opening it brings that size back.
    int m_treeOpenSize = 190;
    int m_infoOpenSize = 200;
    bool m_shown = false;
    bool m_firstLook = false;
    bool m_idleTasksDone = false;
    // Up to this many books the quick search runs while typing.
    static constexpr int kLiveSearchLimit = 100000;
    QTimer* m_searchTimer = nullptr;
    bool m_quickSearchActive = false;
    // Whether the list's rows were all unselected when last looked at: the details panel then
    // shows nothing, and shows the current row again once one is selected.
    bool m_noRowSelected = false;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_diskCheckTimer = nullptr;
    // Counts the times the collection's objects were all replaced by a reload.
    int m_collectionGeneration = 0;
    // IDs the books added here got when their change was taken over into a file changed elsewhere.
    QHash<int, int> m_takenOverIDs;
    // The unreadable file the window's version was last kept beside as a conflict copy.
    TFileIdentity m_unreadableOutside;
};
