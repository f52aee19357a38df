/*
 * The general layer of the main window. The constructor builds the splitters, the status panes and
 * the file watcher. FormCreate then makes the root, the field lists, the templates, the browser,
 * the details panel and the commands, and opens a collection. The first showEvent runs FormShow,
 * which loads the layout and rebuilds the tree; OnFirstIdle follows once the event loop is free.
 * closeEvent runs FormCloseQuery and then FormClose, and FormDestroy releases the collection.
 * FormShow and PlaceBrowser use m_browser, m_details and m_root, so FormCreate must run before the
 * window is first shown.
 */
#include "mainbase.h"

#include "fieldnames.h"
#include "uikit/selectfields.h"

#include "detailspanel.h"
#include "filterdialog.h"
#include "folderbrowser.h"
#include "prefsdialog.h"

#include "browse/folderlogic.h"
#include "uikit/accesskeys.h"
#include "uikit/appfolders.h"
#include "uikit/commands.h"
#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "uikit/formplacement.h"
#include "uikit/appearance.h"
#include "uikit/mainimages.h"
#include "uikit/prefs.h"
#include "uikit/processwindow.h"
#include "uikit/sizepanel.h"

#include "model/errors.h"
#include "model/fields.h"
#include "model/filters.h"
#include "model/loan.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "model/undohistory.h"
#include "output/templates.h"
#include "util/collectionlock.h"
#include "util/flagscope.h"
#include "util/helpers.h"
#include "util/projectsite.h"
#include "util/regini.h"

#include "util/fileidentity.h"
#include "util/savefile.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFont>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QModelIndex>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A function-local static that holds the root last registered by SetRoot; TakeRoot and the
// destructor clear it only while it still points at this window's root.
TRootItem*& ProgramRoot()
{
    static TRootItem* root = nullptr;
    return root;
}

// The window at a first start: about four fifths of the screen, but on a small screen (1024x768)
// the whole width, so that the toolbars and the list have their room.
QSize FirstStartSize()
{
    // Example: an available area of 1920x1080 gives min(1920, max(1536, 1024)) = 1536 by min(1080,
    // max(864, 700)) = 864. An area of 1024x728 gives 1024 by 700. Without a primary screen the
    // size is a fixed 1024x700.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {1024, 700};
    const QSize room = screen->availableGeometry().size();
    return {std::min(room.width(), std::max(room.width() * 4 / 5, 1024)),
        std::min(room.height(), std::max(room.height() * 4 / 5, 700))};
}

} // namespace

TfmMainBase::TfmMainBase(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    resize(FirstStartSize());
    InstallProgressWindows();
    BuildWindow();
    // Both are children of the window, so Qt frees them with it. The timer is single-shot, so each
    // time it runs out it calls CheckCollectionOnDisk exactly once.
    m_watcher = new QFileSystemWatcher(this);
    m_diskCheckTimer = new QTimer(this);
    m_diskCheckTimer->setSingleShot(true);
    connect(m_diskCheckTimer, &QTimer::timeout, this, &TfmMainBase::CheckCollectionOnDisk);
    // A sync service writes in bursts (a temporary file, then the rename): one look after it settles.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { ScheduleDiskCheck(500); });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { ScheduleDiskCheck(500); });
}

TfmMainBase::~TfmMainBase()
{
    // The browsing widgets call back into the window while they go; they go while it is whole.
    delete m_details;
    if (m_browser) {
        QWidget* tree = m_browser->TreeView();
        QWidget* list = m_browser->ListView();
        // The browser goes first, so that nothing it watches reports to it any more.
        m_browser.reset();
        // The views were placed in the pnTree and pnList layouts and so are child widgets. They
        // are freed here by hand, after the browser, rather than later with the rest of the
        // window.
        delete tree;
        delete list;
    }
    // Another window may have registered its own root since, and that registration is left alone.
    if (ProgramRoot() == m_root.get())
        ProgramRoot() = nullptr;
}

void TfmMainBase::BuildWindow()
{
    // Layout: pnExplorer splits the tree (left) from pnRight, and pnRight splits the list (top)
    // from the details pane pnInfo (bottom).
    pnExplorer = new TSizePanelSplitter(Qt::Horizontal, 0, this);
    pnExplorer->setObjectName(QStringLiteral("pnExplorer"));
    pnExplorer->setHandleWidth(7);
    pnExplorer->setChildrenCollapsible(true);

    pnTree = new QWidget(pnExplorer);
    pnTree->setObjectName(QStringLiteral("pnTree"));
    auto* treeLayout = new QVBoxLayout(pnTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    laTreeFolders = new QLabel(QStringLiteral("No Folders"), pnTree);
    laTreeFolders->setObjectName(QStringLiteral("laTreeFolders"));
    laTreeFolders->setContentsMargins(6, 4, 6, 4);
    laTreeFolders->setAutoFillBackground(true);
    laTreeFolders->setBackgroundRole(QPalette::Mid);
    laTreeFolders->setForegroundRole(QPalette::BrightText);
    QFont bold = laTreeFolders->font();
    bold.setBold(true);
    laTreeFolders->setFont(bold);
    laTreeFolders->setCursor(Qt::PointingHandCursor);
    laTreeFolders->setToolTip(QStringLiteral("Select Folder Field(s)"));
    // Clicks on the caption reach this window's eventFilter.
    laTreeFolders->installEventFilter(this);
    treeLayout->addWidget(laTreeFolders);

    pnRight = new TSizePanelSplitter(Qt::Vertical, 1, pnExplorer);
    pnRight->setObjectName(QStringLiteral("pnRight"));
    pnRight->setHandleWidth(7);
    pnList = new QWidget(pnRight);
    pnList->setObjectName(QStringLiteral("pnList"));
    auto* listLayout = new QVBoxLayout(pnList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    pnInfo = new QWidget(pnRight);
    pnInfo->setObjectName(QStringLiteral("pnInfo"));
    auto* infoLayout = new QVBoxLayout(pnInfo);
    infoLayout->setContentsMargins(0, 0, 0, 0);

    // When the window is resized, only the right side grows, and within it only the list. The tree
    // and the details keep their size, and the list cannot be collapsed.
    pnExplorer->setStretchFactor(0, 0);
    pnExplorer->setStretchFactor(1, 1);
    pnRight->setStretchFactor(0, 1);
    pnRight->setStretchFactor(1, 0);
    pnRight->setCollapsible(0, false);
    setCentralWidget(pnExplorer);

    // A size of 0 means the tree was collapsed. It is not stored, so reopening brings back the
    // last open width.
    connect(pnExplorer, &QSplitter::splitterMoved, this, [this] {
        if (pnExplorer->sizes().value(0) > 0)
            m_treeOpenSize = pnExplorer->sizes().value(0);
        ShowDetails();
    });
    connect(pnRight, &QSplitter::splitterMoved, this, [this] {
        if (pnRight->sizes().value(1) > 0)
            m_infoOpenSize = pnRight->sizes().value(1);
        ShowDetails();
    });

    // A pane with a width gets that minimum width and no stretch. A width of 0 gives stretch 1, so
    // the filter pane takes the rest of the status bar.
    auto pane = [this](const QString& name, int width) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        if (width > 0)
            label->setMinimumWidth(width);
        statusBar()->addWidget(label, width > 0 ? 0 : 1);
        return label;
    };
    pnCount = pane(QStringLiteral("pnCount"), 146);
    pnSelection = pane(QStringLiteral("pnSelection"), 200);
    pnSearch = pane(QStringLiteral("pnSearch"), 56);
    pnFilter = pane(QStringLiteral("pnFilter"), 0);
}

// Needs m_browser, which FormCreate creates just before calling this.
void TfmMainBase::PlaceBrowser()
{
    QWidget* tree = m_browser->TreeView();
    QWidget* list = m_browser->ListView();
    pnTree->layout()->addWidget(tree);
    pnList->layout()->addWidget(list);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, &TfmMainBase::ShowTreeMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &TfmMainBase::ShowListMenu);
    IMainBrowser* browser = m_browser.get();
    connect(browser, &IMainBrowser::SelectionChanged, this, &TfmMainBase::OnSelectionChanged);
    // Example: the list shows books and the last selected row is unselected, so none turns true
    // and the details pane is emptied. Selecting a row flips it back. While the list shows
    // folders, none stays false.
    connect(browser, &IMainBrowser::SelectionCountChanged, this, [this] {
        UpdateSelectionPane();
        const bool none = ListShowsItems() && m_browser->SelectedCount() == 0;
        if (none != m_noRowSelected) {
            m_noRowSelected = none;
            ShowDetails();
        }
    });
    connect(browser, &IMainBrowser::DeleteRequested, this, &TfmMainBase::RemoveItems);
    connect(browser, &IMainBrowser::OpenRequested, this, &TfmMainBase::OpenCurrent);
    connect(browser, &IMainBrowser::UpRequested, this, [this] { m_browser->GoUp(); });
    connect(browser, &IMainBrowser::SearchTextChanged, this, [this](const QString& text) { pnSearch->setText(text); });
    connect(browser, &IMainBrowser::SortChanged, this, &TfmMainBase::UpdateActions);
    connect(browser, &IMainBrowser::GroupSortOrderChanged, this, [this](int order) {
        GroupSortOrder = order;
        UpdateActions();
    });
    // Direct connections run the slots inside the browser's signal. The state is saved before the
    // move happens, and OnItemsMoved runs before the browser goes on.
    connect(browser, &IMainBrowser::AboutToMoveItems, this, &TfmMainBase::SaveState, Qt::DirectConnection);
    connect(browser, &IMainBrowser::ItemsMoved, this, &TfmMainBase::OnItemsMoved, Qt::DirectConnection);
}

void TfmMainBase::CreateDetailsPanel()
{
    // Needs m_templates and m_root, so FormCreate creates it only after both.
    m_details = new TfrDetailsPanel(*m_templates, Settings(), pnInfo);
    pnInfo->layout()->addWidget(m_details);
    m_details->SetRoot(m_root.get());
    m_details->SetViewLevel(ViewLevel);
    // The panel asks for its item each time through DetailsItem, so it follows the selection and
    // the m_noRowSelected rule.
    m_details->SetCurrentItemSource([this] { return DetailsItem(); });
    // A cover dropped on the panel changed the book: it is kept at once and shown.
    connect(m_details, &TfrDetailsPanel::ItemChanged, this, [this](TDataItem* item) { CommitChange(item); });
}

TRegIniFile& TfmMainBase::Settings() const
{
    return Prefs().RegIniFile();
}

void TfmMainBase::SetRoot(std::unique_ptr<TRootItem> root)
{
    m_root = std::move(root);
    ProgramRoot() = m_root.get();
}

// Ownership passes to the caller. The shared registration is cleared only when it is this root.
std::unique_ptr<TRootItem> TfmMainBase::TakeRoot()
{
    if (ProgramRoot() == m_root.get())
        ProgramRoot() = nullptr;
    return std::move(m_root);
}

void TfmMainBase::FreeRoot()
{
    TakeRoot().reset();
}

std::unique_ptr<TdmGlobalBase> TfmMainBase::CreateDataModule() const
{
    return std::make_unique<TdmGlobal>();
}

std::unique_ptr<IMainBrowser> TfmMainBase::CreateBrowser()
{
    return std::make_unique<TFolderBrowser>(*this);
}

QString TfmMainBase::CollectionFileFilter() const
{
    // Example: type name "Collections" and extension "vlb" give "Collections (*.vlb)".
    return QStringLiteral("%1 (*.%2)").arg(m_root->GetFileTypeName(), m_root->GetFileExtension());
}

QString TfmMainBase::DemoCollectionPath() const
{
    return AppFolder() + QStringLiteral("Data/demo.") + m_root->GetFileExtension();
}

const TDataRefList& TfmMainBase::ListItems() const
{
    return m_browser->ListItems();
}

void TfmMainBase::FormCreate(const QString& fileToOpen)
{
    TBookPrefs& prefs = Prefs();
    prefs.ApplyToModel();
    ApplyAppearance(prefs.Appearance);
    // Order matters: the root must exist before its defaults, labels and meta info are read. The
    // field lists and templates come before the browser and details panel that use them.
    CreateRoot();
    m_history = std::make_unique<TUndoHistory>();
    m_root->Defaults().Load(Settings());
    m_root->MetaInfo().LoadLabelsFromRegistry(Settings());

    m_dmGlobal = CreateDataModule();
    // An empty text means the folders exist. Otherwise the problem is shown and start-up goes on.
    const QString problem = m_dmGlobal->CreateFolders();
    if (!problem.isEmpty())
        ShowError(problem, this);

    const TMetaInfo* meta = &m_root->MetaInfo();
    // All six lists are made at the book level lvMain. Only the filter list gets the root as
    // owner.
    m_itemColumnFields = std::make_unique<TColumnFieldRefList>(nullptr, lvMain, meta);
    m_itemSortFields = std::make_unique<TSortFieldRefList>(nullptr, lvMain, meta);
    m_itemIndexSortFields = std::make_unique<TSortFieldRefList>(nullptr, lvMain, meta);
    // Owned by the root, so that the filter dialog offers the collection's lookup values.
    m_itemFilterFields = std::make_unique<TFilterFieldRefList>(m_root.get(), lvMain, meta);
    m_itemGroupFields = std::make_unique<TGroupFieldRefList>(nullptr, lvMain, meta);
    m_customGroupFields = std::make_unique<TGroupFieldRefList>(nullptr, lvMain, meta);
    m_state.Clear();
    m_noneItem = std::make_unique<TLookupItemNone>();
    m_noneItem->SetName(QStringLiteral("[None]"));
    m_noneItem->SetID(-2);

    Updating = false;
    GroupSortOrder = 1;
    ListReady = false;
    ListMode = lmItems;
    ViewLevel = lvMain;

    m_templates = std::make_unique<TTemplateList>(&Settings(), m_root.get());
    m_templates->LoadFromFolder(m_root->GetItemTypeName(), AppFolder() + QStringLiteral("Templates"));
    // One box for all of them: a folder of broken files should not mean a dozen boxes before the window shows.
    if (!m_templates->ScanErrors().isEmpty())
        ShowError(m_templates->ScanErrors().join(u'\n'));

    m_browser = CreateBrowser();
    PlaceBrowser();
    CreateDetailsPanel();
    CreateCommands();
    BuildToolbars();
    BuildMenus();

    // A file named by the caller wins over the last collection. When the lock or the load fails,
    // or there is no file, CurrentDatabase is cleared so that the next start does not try it
    // again.
    const QString file = fileToOpen.isEmpty() ? prefs.CurrentDatabase : fileToOpen;
    if (!file.isEmpty() && LockCollection(m_lock, file) && m_root->LoadFromFile(file, prefs.AutoBackup)) {
        prefs.CurrentDatabase = m_root->FileName();
        // DataFolder becomes the collection's absolute folder with a trailing slash.
        if (!m_root->FileName().isEmpty())
            prefs.DataFolder = QFileInfo(m_root->FileName()).absolutePath() + QLatin1Char('/');
    } else {
        prefs.CurrentDatabase.clear();
    }
    // The history starts after the load, so the opening itself cannot be undone.
    ResetHistory();
    WatchCollectionFile();
    // Redo answers both keys desktops use for it; the command table holds one.
    Action(QStringLiteral("acRedo"))
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});

    // The project's pages show only while the program knows a project site.
    const bool hasSite = !ProjectSiteUrl(Settings()).isEmpty();
    for (const char* name : {"acWebAppHome", "acWebAppFAQ", "acWebAppForum", "acWebAppTellaFriend"})
        Action(QString::fromLatin1(name))->setVisible(hasSite);

    // The affiliate link shows only when one is configured, and only as a web address.
    const QUrl affiliate(prefs.AffiliateUrl, QUrl::StrictMode);
    const bool showAffiliate = !prefs.AffiliateUrl.isEmpty() && affiliate.isValid()
        && (affiliate.scheme() == QLatin1String("http") || affiliate.scheme() == QLatin1String("https"));
    QAction* acWebAffiliate = Action(QStringLiteral("acWebAffiliate"));
    acWebAffiliate->setVisible(showAffiliate);
    if (QAction* separator = findChild<QAction*>(QStringLiteral("miAffiliateSeparator")))
        separator->setVisible(showAffiliate);
    if (showAffiliate && !prefs.AffiliateName.isEmpty())
        acWebAffiliate->setText(prefs.AffiliateName);
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TfmMainBase::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // showEvent also comes after a hide or a restore from minimized. m_shown limits FormShow to
    // the first one.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfmMainBase::FormShow()
{
    // LoadLayout comes first, since the preset, view style and view level it reads are applied by
    // the following steps.
    LoadLayout();
    ApplyFolderPreset(GroupFieldPreset);
    BuildColumns();
    m_browser->SetViewStyle(ListViewStyle);
    BuildFolderMenus();
    m_details->SetViewLevel(ViewLevel);
    m_details->BuildTemplateMenus();
    UpdateTitle();
    // The root node must exist before RebuildTree fills the tree under it.
    m_browser->CreateRootNode();
    m_state.Clear();
    RebuildTree();
    {
        TFlagScope updating(Updating);
        RestoreState(nullptr, true);
    }
    if (m_firstLook)
        ShowFirstItem();
    UpdateActions();
    // The splitters know their room only once the window is laid out.
    if (layout())
        layout()->activate();
    ApplyPanelSizes();
    // A zero-delay timer runs OnFirstIdle only after the events already queued, including the
    // layout, have been handled.
    QTimer::singleShot(0, this, &TfmMainBase::OnFirstIdle);
}

void TfmMainBase::ShowFirstItem()
{
    // A first look shows a book rather than a list of folders: the first folder is opened and its
    // first book selected, with its details.
    auto* tree = qobject_cast<QAbstractItemView*>(m_browser->TreeView());
    // Nothing is done when something is already current.
    if (!tree || !tree->model() || GetCurrentItem())
        return;
    const QModelIndex top = tree->model()->index(0, 0);
    // The first child of the top node, the first folder. It is selected only while the list shows
    // folders, not items.
    const QModelIndex firstFolder = tree->model()->index(0, 0, top);
    if (firstFolder.isValid() && (ListMode != lmItems && ListMode != lmSections))
        tree->setCurrentIndex(firstFolder);
    const TDataRefList& shown = m_browser->ListItems();
    if (shown.Count() > 0 && ListShowsItems())
        ShowItem(shown.Items(0));
}

void TfmMainBase::OnFirstIdle()
{
    // By now the window has its final size, so the stored panel sizes fit.
    ApplyPanelSizes();
    FirstIdleTasks();
}

void TfmMainBase::FirstIdleTasks()
{
    for (const std::unique_ptr<ICommandFeature>& feature : m_features)
        feature->FirstIdle();
    Prefs().SaveRuns();
    // Runs is read after SaveRuns, and the manual is offered only when it equals 1.
    if (Prefs().Runs == 1
        && AskYesNo(QStringLiteral("Would you like to view the \"Getting Started\" manual?\n\nYou can always view "
                                   "it later by selecting Help\\Getting Started from the menu."),
            this))
        Action(QStringLiteral("acGettingStarted"))->trigger();
    // Set last, so it becomes true only after the question (if any) is answered.
    m_idleTasksDone = true;
}

void TfmMainBase::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TfmMainBase::FormCloseQuery()
{
    // A collection with no file: Cancel keeps the window open, Yes closes only when Save As
    // succeeds, and No closes without saving.
    if (m_root->FileName().isEmpty()) {
        switch (AskYesNoCancel(
            QStringLiteral("This collection has not been saved yet. Do you want to save it now?"), this)) {
        case IReporter::Cancel:
            return false;
        case IReporter::Yes:
            return SaveCollectionAs();
        case IReporter::No:
            return true;
        }
        return false;
    }
    // Only the demo collection opened by its relative name is left as it is.
    if (m_root->FileName() != QStringLiteral("Data/demo.") + m_root->GetFileExtension())
        SaveCollection();
    // A save may still be syncing to the disk (see FinishSavesInBackground): the file is let go
    // of only once it is there.
    m_root->WaitForSave();
    return true;
}

void TfmMainBase::FormClose()
{
    // Column widths are stored before the selection is cleared and before Updating is raised.
    // Settings().Sync writes everything out last.
    m_browser->StoreColumnWidths();
    m_browser->ClearSelection();
    ListReady = false;
    Updating = true;
    SaveLayout();
    m_details->SaveCurrent();
    Settings().Sync();
}

void TfmMainBase::FormDestroy()
{
    // Each part is checked because any may be missing when creation stopped early.
    if (m_details) {
        m_details->SaveCurrent();
        m_details->SetRoot(nullptr);
    }
    if (m_browser)
        m_browser->Clear();
    if (m_root) {
        // A background save must finish before the root is freed and the lock below released.
        m_root->WaitForSave();
        m_root->Defaults().Save(Settings());
    }
    FreeRoot();
    m_lock.Unlock();
}
