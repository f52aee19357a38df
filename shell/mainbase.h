#pragma once

// The main window, general layer: everything that does not know books. It owns the collection
// root, the shared data module, the field lists of the book level and the browsing parts (folder
// tree, item list, details panel), runs the collection file commands and keeps the window up to
// date after every change through SaveState / RebuildTree / RestoreState.

#include "mainbrowser.h"
#include "treestate.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTextBrowser;
class QToolBar;
class TColumnFieldRefList;
class TDataItem;
class TDataRefList;
class TdmGlobalBase;
class TGroupFieldRefList;
class TLookupItemNone;
class TRegIniFile;
class TRootItem;
class TSortFieldRefList;

// The program-wide collection root (the main window's), or null while there is none.
TRootItem* CollectionRoot();

class TfmMainBase : public QMainWindow
{
    Q_OBJECT

public:
    ~TfmMainBase() override;

    // ----- State
    int ViewLevel = 2;
    int ListMode = 2;
    int GroupSortOrder = 1;
    // -1 no folders, -2 custom folder fields, 0 or more a preset of the field table.
    int GroupFieldPreset = -1;
    bool Updating = false;
    bool ListReady = false;
    int ListViewStyle = 3;
    bool ShowEmptyFolders = false;
    QString XmlExportFile;

    TRootItem& Root() const { return *m_root; }
    TdmGlobalBase& dmGlobal() const { return *m_dmGlobal; }
    TDataRefList& ListItems() const { return *m_listItems; }
    TLookupItemNone& NoneItem() const { return *m_noneItem; }
    TState& State() { return m_state; }
    IMainBrowser& Browser() const { return *m_browser; }

    TColumnFieldRefList& ItemColumnFields() const { return *m_itemColumnFields; }
    TSortFieldRefList& ItemSortFields() const { return *m_itemSortFields; }
    TSortFieldRefList& ItemIndexSortFields() const { return *m_itemIndexSortFields; }
    TGroupFieldRefList& ItemGroupFields() const { return *m_itemGroupFields; }
    TGroupFieldRefList& CustomGroupFields() const { return *m_customGroupFields; }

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
    // The current item, only while a tree node is selected.
    TDataItem* GetSelectedItem() const;
    // Appends the objects of the selected list rows in row order.
    void GetSelectedItems(TDataRefList& list) const;

    virtual TColumnFieldRefList* GetColumnFields(int mode) const;
    virtual TSortFieldRefList* GetSortFields(int mode) const;
    virtual TGroupFieldRefList* GetFolderFields(int level) const;
    virtual TGroupFieldRefList* GetCustomFolderFields(int level) const;
    // The list mode changed: the list takes the mode's columns.
    virtual void SetListMode(int mode);
    virtual void ShowDetails();
    virtual QString GetCountText(int mode, int count) const;
    QString GetSelectionText(int mode, int count) const { return GetCountText(mode, count); }
    virtual int GetDoubleClickAction() const { return 1; }
    virtual int GetDefaultFolderPreset() const { return -1; }
    virtual bool DetailsEnabled() const { return true; }
    virtual bool HideTreeWithoutFolders() const { return true; }

    // ----- Collection file commands (the actions call these)
    void NewCollection();
    void OpenCollection();
    // Saves to the collection's file, or asks for one (Save As) when it has none.
    bool SaveCollection();
    bool SaveCollectionAs();
    void ImportOtherCollection();
    void DuplicateItem();
    void RemoveItems();
    // Before a book is added to the demo collection: offers a new collection instead.
    void CheckDemoCollection();
    // Opens a manual of the Docs folder, or says that it is missing.
    void OpenDocument(const QString& fileName);

    // The file-type filter of the open and save dialogs.
    QString CollectionFileFilter() const;
    // Path of the demo collection in the application folder.
    QString DemoCollectionPath() const;

    QAction* Action(const QString& name) const;
    // True once the first-idle work has run (tests wait for it before they drive the window).
    bool IdleTasksDone() const { return m_idleTasksDone; }

protected:
    explicit TfmMainBase(QWidget* parent = nullptr);

    // Steps of the window's life; the final class runs FormCreate from its constructor and
    // FormDestroy from its destructor, so that every layer's part takes effect.
    virtual void FormCreate(const QString& fileToOpen);
    virtual void FormShow();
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
    virtual void BuildFolderMenus() { }
    // Fills the current level's folder field list from a preset.
    virtual void ApplyFolderPreset(int preset);
    virtual void CreateActions();
    virtual void BuildMenus();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void SetRoot(std::unique_ptr<TRootItem> root);
    std::unique_ptr<TRootItem> TakeRoot();
    QAction* AddAction(const QString& name, const QString& caption, const QString& hint, void (TfmMainBase::*slot)());
    QAction* AddAction(const QString& name, const QString& caption, const QString& hint);
    TRegIniFile& Settings() const;
    // The list's rows may hold objects about to be freed: stop using them until the refill.
    void BeginListChange();
    void ToolbarVisibilityChanged();
    void ResetToolbars();
    void UpdateStatusBar();

    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_settingsMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QToolBar* tbFile = nullptr;
    QToolBar* tbEdit = nullptr;

    QSplitter* pnExplorer = nullptr;
    QWidget* pnTree = nullptr;
    QLabel* laTreeFolders = nullptr;
    QSplitter* pnRight = nullptr;
    QWidget* pnList = nullptr;
    QWidget* pnInfo = nullptr;
    QTextBrowser* htDetails = nullptr;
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
    void ApplyPanelSizes();
    TPanelSize CurrentPanelSize(QSplitter* splitter, int index, int remembered) const;
    void OnFirstIdle();
    void OnSelectionChanged();

    std::unique_ptr<TRootItem> m_root;
    std::unique_ptr<TdmGlobalBase> m_dmGlobal;
    std::unique_ptr<TDataRefList> m_listItems;
    std::unique_ptr<TLookupItemNone> m_noneItem;
    TState m_state;
    std::unique_ptr<IMainBrowser> m_browser;
    std::unique_ptr<TColumnFieldRefList> m_itemColumnFields;
    std::unique_ptr<TSortFieldRefList> m_itemSortFields;
    std::unique_ptr<TSortFieldRefList> m_itemIndexSortFields;
    std::unique_ptr<TGroupFieldRefList> m_itemGroupFields;
    std::unique_ptr<TGroupFieldRefList> m_customGroupFields;
    TPanelSize m_treeSize {190, false};
    TPanelSize m_infoSize {200, false};
    // Sizes before a panel was collapsed, so that opening it brings that size back.
    int m_treeOpenSize = 190;
    int m_infoOpenSize = 200;
    bool m_shown = false;
    bool m_idleTasksDone = false;
};
