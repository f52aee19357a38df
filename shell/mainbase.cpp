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
#include <QApplication>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

TRootItem*& ProgramRoot()
{
    static TRootItem* root = nullptr;
    return root;
}

const QString kMain = QStringLiteral("fmMain");

// A stored size, or the default when it is absurd (negative, or larger than any screen).
int ReadPanelSize(TRegIniFile& s, const QString& panel, const QString& ident, int fallback)
{
    const int value = s.ReadInteger(kMain + QLatin1Char('\\') + panel, ident, fallback);
    return value >= 0 && value <= 20000 ? value : fallback;
}

// Column widths read from the settings are kept to sensible values.
void SanitizeWidths(TColumnFieldRefList& columns)
{
    for (int i = 0; i < columns.Count(); ++i) {
        TColumnField* column = columns.ColumnField(i);
        if (column->Width() < 8 || column->Width() > 4000)
            column->SetWidth(column->Field() ? column->Field()->DefaultWidth() : 100);
    }
}

// Removes a menu's entries without deleting one that may be running its own trigger right now.
void EmptyMenu(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        menu->removeAction(action);
        if (action->parent() == menu)
            action->deleteLater();
    }
}

// The window at a first start: about four fifths of the screen, but on a small screen (1024x768)
// the whole width, so that the toolbars and the list have their room.
QSize FirstStartSize()
{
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
        delete tree;
        delete list;
    }
    if (ProgramRoot() == m_root.get())
        ProgramRoot() = nullptr;
}

void TfmMainBase::BuildWindow()
{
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

    pnExplorer->setStretchFactor(0, 0);
    pnExplorer->setStretchFactor(1, 1);
    pnRight->setStretchFactor(0, 1);
    pnRight->setStretchFactor(1, 0);
    pnRight->setCollapsible(0, false);
    setCentralWidget(pnExplorer);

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
    connect(browser, &IMainBrowser::SelectionCountChanged, this, [this] {
        UpdateSelectionPane();
        const bool none = (ListMode == 2 || ListMode == 3) && m_browser->SelectedCount() == 0;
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
    connect(browser, &IMainBrowser::AboutToMoveItems, this, &TfmMainBase::SaveState, Qt::DirectConnection);
    connect(browser, &IMainBrowser::ItemsMoved, this, &TfmMainBase::OnItemsMoved, Qt::DirectConnection);
}

void TfmMainBase::CreateDetailsPanel()
{
    m_details = new TfrDetailsPanel(*m_templates, Settings(), pnInfo);
    pnInfo->layout()->addWidget(m_details);
    m_details->SetRoot(m_root.get());
    m_details->SetViewLevel(ViewLevel);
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
    CreateRoot();
    m_history = std::make_unique<TUndoHistory>();
    m_root->Defaults().Load(Settings());
    m_root->MetaInfo().LoadLabelsFromRegistry(Settings());

    m_dmGlobal = CreateDataModule();
    const QString problem = m_dmGlobal->CreateFolders();
    if (!problem.isEmpty())
        ShowError(problem, this);

    const TMetaInfo* meta = &m_root->MetaInfo();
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

    const QString file = fileToOpen.isEmpty() ? prefs.CurrentDatabase : fileToOpen;
    if (!file.isEmpty() && LockCollection(m_lock, file) && m_root->LoadFromFile(file, prefs.AutoBackup)) {
        prefs.CurrentDatabase = m_root->FileName();
        if (!m_root->FileName().isEmpty())
            prefs.DataFolder = QFileInfo(m_root->FileName()).absolutePath() + QLatin1Char('/');
    } else {
        prefs.CurrentDatabase.clear();
    }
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
// Actions, menus and toolbars

void TfmMainBase::RegisterCommands(TCommandRegistry& r)
{
    auto slot = [this](void (TfmMainBase::*method)()) { return [this, method](bool) { (this->*method)(); }; };
    auto page = [this](const char* pattern) {
        return [this, pattern = QString::fromLatin1(pattern)](bool) { OpenWebPage(pattern); };
    };
    auto document = [this](const char* file) {
        return [this, file = QString::fromLatin1(file)](bool) { OpenDocument(file); };
    };

    // The menus of the menu bar and their submenus; features add theirs between these.
    r.AddMenu({.Name = "miFile", .Caption = "&File", .Order = 100});
    r.AddMenu({.Name = "miImport", .Caption = "&Import From", .Container = "miFile", .Order = 200});
    r.AddMenu({.Name = "miEdit", .Caption = "&Edit", .Order = 200});
    r.AddMenu({.Name = "miMaintenance", .Caption = "&Maintenance", .Container = "miEdit", .Order = 900});
    r.AddMenu({.Name = "miSearch", .Caption = "&Search", .Order = 400});
    r.AddMenu({.Name = "miView", .Caption = "&View", .Order = 500});
    r.AddMenu({.Name = "miViewFolders", .Caption = "&Folders", .Container = "miView", .Order = 100,
        .Icon = "folder"});
    r.AddMenu({.Name = "miToolbar", .Caption = "T&oolbar", .Container = "miView", .Order = 400});
    r.AddMenu({.Name = "miSettings", .Caption = "Se&ttings", .Order = 700});
    r.AddMenu({.Name = "miSettingsTemplates", .Caption = "&Template for Details View", .Container = "miSettings",
        .Order = 100, .Hint = "Select Template for Details View"});
    r.AddMenu({.Name = "miInternet", .Caption = "&Internet", .Order = 800});
    r.AddMenu({.Name = "miHelp", .Caption = "&Help", .Order = 900});
    r.AddMenu({.Name = "miTreeFolders", .Caption = "&Folders", .Container = "pmTree", .Order = 900,
        .Icon = "folder"});

    r.AddCommand({.Name = "acUp", .Caption = "Up", .Hint = "Up", .Run = [this](bool) { m_browser->GoUp(); }});
    r.AddCommand({.Name = "acNew", .Caption = "&New...", .Hint = "New Collection", .Icon = "document-new",
        .Places = {{"miFile", 100, "&New"}, {"tbFile", 100}}, .Run = slot(&TfmMainBase::NewCollection)});
    r.AddCommand({.Name = "acOpen", .Caption = "&Open...", .Hint = "Open Collection", .Icon = "document-open",
        .Places = {{"miFile", 110}, {"tbFile", 110}}, .Run = slot(&TfmMainBase::OpenCollection)});
    r.AddCommand({.Name = "acSave", .Caption = "&Save", .Hint = "Save Collection", .Icon = "document-save",
        .Places = {{"miFile", 120}, {"tbFile", 120}}, .Run = [this](bool) { SaveCollection(); }});
    r.AddCommand({.Name = "acSaveAs", .Caption = "Save &As...", .Hint = "Save Collection As...",
        .Icon = "document-save-as", .Places = {{"miFile", 130}}, .Run = [this](bool) { SaveCollectionAs(); }});
    r.AddCommand({.Name = "acImportOtherCollection", .Caption = "Other &Collection...",
        .Hint = "Import Other Collection", .Icon = "document-import", .Places = {{"miImport", 100}},
        .Run = slot(&TfmMainBase::ImportOtherCollection)});
    r.AddCommand({.Name = "acExit", .Caption = "E&xit", .Icon = "application-exit", .Places = {{"miFile", 900}},
        .Run = [this](bool) { close(); }});

    r.AddCommand({.Name = "acDuplicateItem", .Caption = "&Duplicate Item...", .Hint = "Duplicate Selected Item",
        .Icon = "edit-copy",
        .Shortcut = QKeySequence(Qt::CTRL | Qt::Key_Insert), .Places = {{"miEdit", 150}},
        .Run = slot(&TfmMainBase::DuplicateItem)});
    r.AddCommand({.Name = "acRemoveItem", .Caption = "Remo&ve Item(s)...", .Hint = "Remove Selected Item(s)",
        .Icon = "edit-delete",
        .Places = {{"miEdit", 160}, {"tbEdit", 160}, {"pmTree", 160, "&Remove"}, {"pmList", 160, "&Remove"}},
        .Run = slot(&TfmMainBase::RemoveItems)});
    r.AddCommand({.Name = "acSelectAll", .Caption = "Selec&t All", .Hint = "Select All", .Icon = "edit-select-all",
        .Shortcut = QKeySequence(Qt::CTRL | Qt::Key_A), .Places = {{"miEdit", 500}, {"pmList", 510}},
        .Run = [this](bool) {
            m_browser->SelectAll();
            UpdateActions();
            UpdateSelectionPane();
        }});
    r.AddCommand({.Name = "acAssignIndex", .Caption = "Re-Assign &Index fields...",
        .Hint = "Re-Assign the Index fields of all books", .Icon = "format-list-ordered",
        .Places = {{"miMaintenance", 110}}, .Run = slot(&TfmMainBase::AssignIndex)});

    r.AddCommand({.Name = "acQuickSearchDlg", .Caption = "&Quick Search...", .Hint = "Search", .Icon = "edit-find",
        .Shortcut = QKeySequence(Qt::CTRL | Qt::Key_F), .Places = {{"miSearch", 100}},
        .Run = [this](bool) {
            const std::optional<QString> text = InputQuery(QStringLiteral("Search the collection"),
                QStringLiteral("Enter the text to search for:"), QString(), this);
            if (!text)
                return;
            edSearch->setText(*text);
            QuickSearch(*text);
        }});
    r.AddCommand({.Name = "acEditFilter", .Caption = "Set &Filter...", .Hint = "Set Filter", .Icon = "view-filter",
        .Places = {{"miSearch", 200}, {"tbSearch", 100}}, .Run = slot(&TfmMainBase::EditFilter)});
    r.AddCommand({.Name = "acEnableFilter", .Caption = "Filter &On/Off", .Hint = "Filter On/Off",
        .Icon = "vellumbrix-filter-on",
        .Shortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), .Places = {{"miSearch", 210}, {"tbSearch", 110}},
        .Checkable = true, .Run = [this](bool on) { EnableFilter(on); }});

    r.AddCommand({.Name = "acShowEmptyFolders", .Caption = "Show Em&pty Folders", .Hint = "Show Empty Folders",
        .Places = {{"miView", 110}}, .Checkable = true, .Run = [this](bool show) { ToggleShowEmptyFolders(show); }});
    r.AddCommand({.Name = "acShowFolderCounts", .Caption = "Show Folder Cou&nts", .Hint = "Show Folder Counts",
        .Places = {{"miView", 115}}, .Checkable = true, .Run = [this](bool show) {
            ShowFolderCounts = show;
            m_browser->SetShowFolderCounts(show);
            UpdateActions();
        }});
    r.AddCommand({.Name = "acNoFolders", .Caption = "No Folders", .Hint = "No Folders", .Icon = "view-list-text",
        .Places = {{"tbView", 100}}, .Run = [this](bool) { ChooseFolderPreset(-1); }});
    r.AddCommand({.Name = "acListView", .Caption = "&Details", .Hint = "Details", .Icon = "view-list-details",
        .Places = {{"miView", 200}, {"tbView", 320}}, .Checkable = true, .ExclusiveGroup = "ViewStyle",
        .Run = [this](bool) { SetViewStyle(lvsReport); }});
    r.AddCommand({.Name = "acIconView", .Caption = "&Icons/Thumbnails", .Hint = "Icons/Thumbnails",
        .Icon = "view-list-icons",
        .Places = {{"miView", 210}, {"tbView", 330}}, .Checkable = true, .ExclusiveGroup = "ViewStyle",
        .Run = [this](bool) { SetViewStyle(lvsIcon); }});
    const struct
    {
        const char* Name;
        const char* Caption;
        int Order;
    } bars[] = {{"acShowMainBar", "&Main", 100}, {"acShowFileBar", "&File", 110}, {"acShowEditBar", "&Edit", 120},
        {"acShowViewBar", "&View", 130}, {"acShowSearchBar", "&Search", 140}};
    for (const auto& bar : bars) {
        r.AddCommand({.Name = bar.Name, .Caption = bar.Caption, .Places = {{"miToolbar", bar.Order}, {"pmToolbar", bar.Order}},
            .Checkable = true, .Run = slot(&TfmMainBase::ToolbarVisibilityChanged)});
    }
    r.AddCommand({.Name = "acResetToolbar", .Caption = "&Reset Toolbar", .Hint = "Reset Default Toolbar",
        .Icon = "edit-reset",
        .Places = {{"miToolbar", 200}, {"pmToolbar", 200}}, .Run = slot(&TfmMainBase::ResetToolbars)});
    r.AddCommand({.Name = "acRefresh", .Caption = "&Refresh", .Hint = "Refresh", .Icon = "view-refresh",
        .Shortcut = QKeySequence(Qt::Key_F5), .Places = {{"miView", 700}}, .Run = slot(&TfmMainBase::RefreshAll)});
    auto inItemList = [this] { return ListMode == lmItems || ListMode == lmSections; };
    r.AddCommand({.Name = "acColumnFields", .Caption = "&Columns...", .Hint = "Columns", .Icon = "view-file-columns",
        .Places = {{"miView", 300}, {"tbView", 300}, {"pmList", 400}}, .Run = slot(&TfmMainBase::EditColumnFields),
        .Enabled = inItemList});
    r.AddCommand({.Name = "acSortFields", .Caption = "&Sort Order...", .Hint = "Sort Order", .Icon = "view-sort",
        .Places = {{"miView", 310}, {"tbView", 310}, {"pmList", 410}}, .Run = slot(&TfmMainBase::EditSortFields),
        .Enabled = inItemList});
    r.AddCommand({.Name = "acFolderFields", .Caption = "&Folder Fields...", .Hint = "Folder Fields", .Icon = "folder",
        .Run = slot(&TfmMainBase::EditFolderFields)});
    r.AddCommand({.Name = "acFieldNames", .Caption = "Field &Names...", .Hint = "Change Field Names",
        .Icon = "edit-rename", .Places = {{"miSettings", 20}}, .Run = slot(&TfmMainBase::EditFieldNames)});

    r.AddCommand({.Name = "acPrefs", .Caption = "&Preferences...", .Hint = "Preferences", .Icon = "configure",
        .Places = {{"miSettings", 900}}, .Run = [this](bool) {
            if (ExecutePrefsDialog(this, m_root.get())) {
                Prefs().ApplyToModel();
                ApplyAppearance(Prefs().Appearance);
                ApplyCommandIcons(*m_commands, [this](const QString& name) { return Action(name); });
                SaveState();
                RebuildTree();
                RestoreState(nullptr, true);
                UpdateActions();
                // The page takes the appearance's colours.
                m_details->ShowDetails();
            }
        }});

    r.AddCommand({.Name = "acWebAppHome", .Caption = "&Home Page", .Icon = "globe", .Places = {{"miInternet", 100}},
        .Run = page("fs%1_overview.php?from=%2menu")});
    r.AddCommand({.Name = "acWebAppFAQ", .Caption = "Frequently &Asked Questions", .Icon = "globe",
        .Places = {{"miInternet", 110}}, .Run = page("fs%1_faq.php?from=%2menu")});
    r.AddCommand({.Name = "acWebAppForum", .Caption = "&Discussion Forum", .Icon = "globe",
        .Places = {{"miInternet", 120}}, .Run = page("fs%1_forum.php?from=%2menu")});
    r.AddCommand({.Name = "acWebAppTellaFriend", .Caption = "&Tell a Friend about this program", .Icon = "globe",
        .Places = {{"miInternet", 200}}, .Run = page("fs%1_tellafriend.php?from=%2menu")});
    r.AddCommand({.Name = "acWebAffiliate", .Caption = "A&ffiliate", .Icon = "globe",
        .Places = {{"miInternet", 300, {}, "miAffiliateSeparator"}},
        .Run = [this](bool) { OpenAddress(QUrl(Prefs().AffiliateUrl, QUrl::StrictMode)); }});

    r.AddCommand({.Name = "acManual", .Caption = "&Manual", .Hint = "Open the manual in your browser",
        .Icon = "help-contents",
        .Shortcut = QKeySequence(Qt::Key_F1), .Places = {{"miHelp", 100}}, .Run = document("manual.html")});
    r.AddCommand({.Name = "acGettingStarted", .Caption = "&Getting Started",
        .Hint = "Show Getting Started information in your browser", .Icon = "help-hint", .Places = {{"miHelp", 110}},
        .Run = document("gettingstarted.html")});
    r.AddCommand({.Name = "acSupport", .Caption = "&Support", .Hint = "Support", .Icon = "help-feedback",
        .Places = {{"miHelp", 120}}, .Run = document("support.html")});
    RegisterUndoCommands(r);
}

std::vector<std::unique_ptr<ICommandFeature>> TfmMainBase::CreateFeatures()
{
    return {};
}

void TfmMainBase::CreateCommands()
{
    m_commands = std::make_unique<TCommandRegistry>();
    RegisterCommands(*m_commands);
    m_features = CreateFeatures();
    for (const TFeatureMaker& maker : FeatureMakers())
        m_features.push_back(maker());
    for (const std::unique_ptr<ICommandFeature>& feature : m_features)
        feature->RegisterCommands(*m_commands, *this);
    for (const TToolbarDescription& bar : m_commands->Toolbars()) {
        m_commands->AddCommand({.Name = bar.ShowCommand, .Caption = bar.ShowCaption, .Hint = {},
            .Places = {{"miToolbar", bar.ShowOrder}, {"pmToolbar", bar.ShowOrder}}, .Checkable = true,
            .Run = [this](bool) { ToolbarVisibilityChanged(); }});
    }
    CreateCommandActions(*m_commands, this);
}

void TfmMainBase::BuildToolbars()
{
    auto makeBar = [this](const QString& name, const QString& title) {
        auto* bar = new QToolBar(title, this);
        bar->setObjectName(name);
        bar->setIconSize(QSize(22, 22));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this,
            [this, bar](const QPoint& pos) { pmToolbar->popup(bar->mapToGlobal(pos)); });
        addToolBar(Qt::TopToolBarArea, bar);
        return bar;
    };

    tbMain = makeBar(QStringLiteral("tbMain"), QStringLiteral("Main"));
    tbFile = makeBar(QStringLiteral("tbFile"), QStringLiteral("File"));
    tbEdit = makeBar(QStringLiteral("tbEdit"), QStringLiteral("Edit"));
    tbView = makeBar(QStringLiteral("tbView"), QStringLiteral("View"));
    btFolders = new QToolButton(tbView);
    btFolders->setObjectName(QStringLiteral("btFolders"));
    btFolders->setIcon(ThemeIcon(QStringLiteral("folder")));
    btFolders->setToolTip(QStringLiteral("Select Folder Field(s)"));
    btFolders->setPopupMode(QToolButton::InstantPopup);

    tbSearch = makeBar(QStringLiteral("tbSearch"), QStringLiteral("Search"));
    edSearch = new QLineEdit(tbSearch);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setFixedWidth(100);
    edSearch->setClearButtonEnabled(true);
    edSearch->setPlaceholderText(QStringLiteral("Search"));
    edSearch->setToolTip(QStringLiteral("Type a phrase and press Enter to search for it"));
    // Searching as one types, a moment after the last key; Enter searches at once, and an empty box
    // (also by its clear button) ends the search.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(250);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { QuickSearch(edSearch->text()); });
    connect(edSearch, &QLineEdit::returnPressed, this, [this] {
        m_searchTimer->stop();
        QuickSearch(edSearch->text());
    });
    connect(edSearch, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.isEmpty() && m_root && m_root->Items().Count() <= kLiveSearchLimit)
            m_searchTimer->start();
    });
    // An emptied box, by typing or by the clear button, ends the search.
    connect(edSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            return;
        m_searchTimer->stop();
        if (m_quickSearchActive)
            QuickSearch(QString());
    });
    tbSearch->addWidget(edSearch);

    m_featureBars.clear();
    for (const TToolbarDescription& bar : m_commands->Toolbars())
        m_featureBars.push_back({makeBar(bar.Name, bar.Title), bar.ShowCommand, bar.ShownByDefault});

    pmToolbar = new QMenu(this);
    pmToolbar->setObjectName(QStringLiteral("pmToolbar"));
}

std::vector<TfmMainBase::TToolbarEntry> TfmMainBase::Toolbars() const
{
    std::vector<TToolbarEntry> bars = {{tbMain, QStringLiteral("acShowMainBar"), true},
        {tbFile, QStringLiteral("acShowFileBar"), false}, {tbEdit, QStringLiteral("acShowEditBar"), true},
        {tbView, QStringLiteral("acShowViewBar"), true}, {tbSearch, QStringLiteral("acShowSearchBar"), true}};
    bars.insert(bars.end(), m_featureBars.begin(), m_featureBars.end());
    return bars;
}

QAction* TfmMainBase::AddProxy(QMenu* menu, QAction* action, const QString& caption)
{
    auto* proxy = new QAction(action->icon(), caption, menu);
    proxy->setObjectName(action->objectName() + QStringLiteral("Proxy"));
    proxy->setStatusTip(action->statusTip());
    proxy->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, proxy, [action, proxy] {
        proxy->setEnabled(action->isEnabled());
        proxy->setVisible(action->isVisible());
    });
    connect(proxy, &QAction::triggered, action, &QAction::trigger);
    menu->addAction(proxy);
    return proxy;
}

QAction* TfmMainBase::Action(const QString& name) const
{
    if (QAction* own = findChild<QAction*>(name, Qt::FindDirectChildrenOnly))
        return own;
    return m_details ? m_details->Action(name) : nullptr;
}

void TfmMainBase::BuildMenus()
{
    // The popup menus of the tree and the list are the window's own; the registry fills them.
    pmFolders = new QMenu(this);
    pmFolders->setObjectName(QStringLiteral("pmFolders"));
    btFolders->setMenu(pmFolders);
    pmTree = new QMenu(this);
    pmTree->setObjectName(QStringLiteral("pmTree"));
    pmList = new QMenu(this);
    pmList->setObjectName(QStringLiteral("pmList"));

    TCommandContainers containers;
    containers.ContainerOf = [this](const QString& name) -> QWidget* {
        if (auto* bar = findChild<QToolBar*>(name, Qt::FindDirectChildrenOnly))
            return bar;
        return findChild<QMenu*>(name);
    };
    containers.ActionOf = [this](const QString& name) { return Action(name); };
    containers.AddMenuBarMenu = [this](const TMenuDescription& menu) { return menuBar()->addMenu(menu.Caption); };
    containers.AddProxy = [this](QMenu* menu, QAction* action, const QString& caption) {
        return AddProxy(menu, action, caption);
    };
    containers.SeparatorOwner = this;
    BuildCommandContainers(*m_commands, containers);

    // The folder button stands beside "No Folders".
    const QList<QAction*> viewEntries = tbView->actions();
    const int noFolders = int(viewEntries.indexOf(Action(QStringLiteral("acNoFolders"))));
    tbView->insertWidget(noFolders + 1 < viewEntries.size() ? viewEntries[noFolders + 1] : nullptr, btFolders);

    auto menu = [this](const char* name) { return findChild<QMenu*>(QString::fromLatin1(name)); };
    m_fileMenu = menu("miFile");
    m_editMenu = menu("miEdit");
    m_maintenanceMenu = menu("miMaintenance");
    m_searchMenu = menu("miSearch");
    m_viewMenu = menu("miView");
    m_toolbarMenu = menu("miToolbar");
    m_settingsMenu = menu("miSettings");
    m_internetMenu = menu("miInternet");
    m_helpMenu = menu("miHelp");
    m_viewFoldersMenu = menu("miViewFolders");
    m_treeFoldersMenu = menu("miTreeFolders");
    m_details->AddTemplateMenu(menu("miSettingsTemplates"));
    if (QAction* print = Action(QStringLiteral("acPrintDetailsReport")))
        m_details->SetPrintAction(print);
    // Entries captioned at run time get their access keys as their menu opens.
    for (QMenu* each : findChildren<QMenu*>())
        connect(each, &QMenu::aboutToShow, each, [each] { GiveAccessKeys(*each); });
}

void TfmMainBase::ShowTreeMenu(const QPoint& pos)
{
    // A right click selects the node before its menu opens.
    if (auto* view = qobject_cast<QAbstractItemView*>(m_browser->TreeView())) {
        const QModelIndex index = view->indexAt(pos);
        if (index.isValid())
            view->setCurrentIndex(index);
        pmTree->popup(view->viewport()->mapToGlobal(pos));
    }
}

void TfmMainBase::ShowListMenu(const QPoint& pos)
{
    pmList->popup(m_browser->ListView()->mapToGlobal(pos));
}

void TfmMainBase::FillFolderMenu(QMenu* menu)
{
    EmptyMenu(menu);
    auto* group = new QActionGroup(menu);
    auto entry = [this, menu, group](const QString& caption, const QIcon& icon, int preset) {
        QAction* action = menu->addAction(icon, caption);
        action->setCheckable(true);
        action->setChecked(preset == GroupFieldPreset);
        action->setData(preset);
        group->addAction(action);
        // Run after the menu has closed: choosing rebuilds this very menu.
        connect(action, &QAction::triggered, this,
            [this, preset] { QTimer::singleShot(0, this, [this, preset] { ChooseFolderPreset(preset); }); });
    };
    entry(QStringLiteral("No Folders"), ThemeIcon(QStringLiteral("view-list-text")), -1);
    menu->addSeparator();
    const auto& presets = m_root->MetaInfo().DefaultFolders[size_t(ViewLevel)];
    const auto& wishList = m_root->MetaInfo().WishListFolders[size_t(ViewLevel)];
    for (int i = 0; i < presets.size(); ++i) {
        const QString fields = TFolderLogic::PresetCaption(m_root->MetaInfo(), presets[i]);
        entry(wishList.contains(i) ? QStringLiteral("Wish List by %1").arg(fields) : fields,
            ThemeIcon(QStringLiteral("folder")), i);
    }
    menu->addSeparator();
    QAction* custom = menu->addAction(ThemeIcon(QStringLiteral("folder")), QStringLiteral("&Custom..."));
    custom->setObjectName(QStringLiteral("miCustomFolders"));
    custom->setCheckable(true);
    custom->setChecked(GroupFieldPreset == -2);
    custom->setData(-2);
    group->addAction(custom);
    connect(custom, &QAction::triggered, this,
        [this] { QTimer::singleShot(0, this, [this] { EditFolderFields(); }); });
}

void TfmMainBase::BuildFolderMenus()
{
    for (QMenu* menu : {pmFolders, m_viewFoldersMenu, m_treeFoldersMenu}) {
        if (menu)
            FillFolderMenu(menu);
    }
    laTreeFolders->setText(TFolderLogic::FolderCaption(GetFolderFields(ViewLevel)));
}

bool TfmMainBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == laTreeFolders && event->type() == QEvent::MouseButtonPress) {
        pmFolders->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TfmMainBase::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfmMainBase::FormShow()
{
    LoadLayout();
    ApplyFolderPreset(GroupFieldPreset);
    BuildColumns();
    m_browser->SetViewStyle(ListViewStyle);
    BuildFolderMenus();
    m_details->SetViewLevel(ViewLevel);
    m_details->BuildTemplateMenus();
    UpdateTitle();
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
    QTimer::singleShot(0, this, &TfmMainBase::OnFirstIdle);
}

void TfmMainBase::ShowFirstItem()
{
    // A first look shows a book rather than a list of folders: the first folder is opened and its
    // first book selected, with its details.
    auto* tree = qobject_cast<QAbstractItemView*>(m_browser->TreeView());
    if (!tree || !tree->model() || GetCurrentItem())
        return;
    const QModelIndex top = tree->model()->index(0, 0);
    const QModelIndex firstFolder = tree->model()->index(0, 0, top);
    if (firstFolder.isValid() && (ListMode != lmItems && ListMode != lmSections))
        tree->setCurrentIndex(firstFolder);
    const TDataRefList& shown = m_browser->ListItems();
    if (shown.Count() > 0 && (ListMode == lmItems || ListMode == lmSections))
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
    if (Prefs().Runs == 1
        && AskYesNo(QStringLiteral("Would you like to view the \"Getting Started\" manual?\n\nYou can always view "
                                   "it later by selecting Help\\Getting Started from the menu."),
            this))
        Action(QStringLiteral("acGettingStarted"))->trigger();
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
    if (m_details) {
        m_details->SaveCurrent();
        m_details->SetRoot(nullptr);
    }
    if (m_browser)
        m_browser->Clear();
    if (m_root) {
        m_root->WaitForSave();
        m_root->Defaults().Save(Settings());
    }
    FreeRoot();
    m_lock.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfmMainBase::LoadLayout()
{
    TRegIniFile& s = Settings();
    // Settings without the window's own section: its first look.
    m_firstLook = !s.SectionExists(kMain);
    TFormPlacement::RestoreWindowPlacement(this, s);
    m_treeSize = {ReadPanelSize(s, QStringLiteral("pnTree"), QStringLiteral("Width"), 190),
        s.ReadBool(kMain + QStringLiteral("\\pnTree"), QStringLiteral("Closed"), false)};
    m_infoSize = {ReadPanelSize(s, QStringLiteral("pnInfo"), QStringLiteral("Height"), 200),
        s.ReadBool(kMain + QStringLiteral("\\pnInfo"), QStringLiteral("Closed"), false)};
    m_treeOpenSize = m_treeSize.Size;
    m_infoOpenSize = m_infoSize.Size;
    const int style = s.ReadInteger(kMain, QStringLiteral("ListViewStyle"), 3);
    ListViewStyle = style == lvsIcon ? lvsIcon : lvsReport;
    const int order = s.ReadInteger(kMain, QStringLiteral("GroupSortOrder"), 1);
    GroupSortOrder = order == -1 ? -1 : 1;
    m_itemColumnFields->LoadFromRegistry(s, QStringLiteral("ItemColumnFields"));
    SanitizeWidths(*m_itemColumnFields);
    m_itemSortFields->LoadFromRegistry(s, QStringLiteral("ItemSortFields"));
    m_itemIndexSortFields->LoadFromRegistry(s, QStringLiteral("ItemIndexSortFields"));
    m_itemFilterFields->FreeAll();
    m_itemFilterFields->LoadFromIni(s, QStringLiteral("ItemFilterFields"));
    m_customGroupFields->LoadFromRegistry(s, QStringLiteral("CustomGroupFields"));
    GroupFieldPreset = s.ReadInteger(kMain, QStringLiteral("GroupFieldPreset"), GetDefaultFolderPreset());
    // Where the toolbars stand (area, row, order) as the window left them; a damaged value is ignored.
    const QByteArray bars = QByteArray::fromBase64(s.ReadString(kMain, QStringLiteral("Toolbar State"), QString()).toLatin1());
    if (!bars.isEmpty())
        restoreState(bars);
    for (const TToolbarEntry& entry : Toolbars()) {
        entry.Bar->setVisible(
            s.ReadBool(kMain + QLatin1Char('\\') + entry.Bar->objectName(), QStringLiteral("Visible"), entry.Default));
        Action(entry.ShowAction)->setChecked(!entry.Bar->isHidden());
    }
    ShowEmptyFolders = s.ReadBool(kMain, QStringLiteral("Show Empty Folders"), false);
    ShowFolderCounts = s.ReadBool(kMain, QStringLiteral("Show Folder Counts"), true);
    XmlExportFile = s.ReadString(kMain, QStringLiteral("XML Export File"), QString());
}

TfmMainBase::TPanelSize TfmMainBase::CurrentPanelSize(QSplitter* splitter, int index, int remembered) const
{
    const int size = splitter->sizes().value(index);
    if (size <= 0)
        return {remembered, true};
    return {size, false};
}

void TfmMainBase::SaveLayout()
{
    TRegIniFile& s = Settings();
    if (m_shown) {
        m_treeSize = CurrentPanelSize(pnExplorer, 0, m_treeOpenSize);
        m_infoSize = CurrentPanelSize(pnRight, 1, m_infoOpenSize);
    }
    s.WriteInteger(kMain + QStringLiteral("\\pnTree"), QStringLiteral("Width"), m_treeSize.Size);
    s.WriteBool(kMain + QStringLiteral("\\pnTree"), QStringLiteral("Closed"), m_treeSize.Closed);
    s.WriteInteger(kMain + QStringLiteral("\\pnInfo"), QStringLiteral("Height"), m_infoSize.Size);
    s.WriteBool(kMain + QStringLiteral("\\pnInfo"), QStringLiteral("Closed"), m_infoSize.Closed);
    s.WriteInteger(kMain, QStringLiteral("ListViewStyle"), ListViewStyle);
    s.WriteInteger(kMain, QStringLiteral("GroupSortOrder"), GroupSortOrder);
    m_itemColumnFields->SaveToRegistry(s, QStringLiteral("ItemColumnFields"));
    m_itemSortFields->SaveToRegistry(s, QStringLiteral("ItemSortFields"));
    m_itemIndexSortFields->SaveToRegistry(s, QStringLiteral("ItemIndexSortFields"));
    m_itemFilterFields->SaveToIni(s, QStringLiteral("ItemFilterFields"));
    m_customGroupFields->SaveToRegistry(s, QStringLiteral("CustomGroupFields"));
    s.WriteInteger(kMain, QStringLiteral("GroupFieldPreset"), GroupFieldPreset);
    for (const TToolbarEntry& entry : Toolbars()) {
        const QString section = kMain + QLatin1Char('\\') + entry.Bar->objectName();
        s.WriteBool(section, QStringLiteral("Visible"), !entry.Bar->isHidden());
        const QRect bounds = entry.Bar->geometry();
        s.WriteInteger(section, QStringLiteral("Top"), bounds.top());
        s.WriteInteger(section, QStringLiteral("Left"), bounds.left());
        s.WriteInteger(section, QStringLiteral("Right"), bounds.left() + bounds.width());
        s.WriteInteger(section, QStringLiteral("Bottom"), bounds.top() + bounds.height());
    }
    s.WriteString(kMain, QStringLiteral("Toolbar State"), QString::fromLatin1(saveState().toBase64()));
    s.WriteBool(kMain, QStringLiteral("Show Empty Folders"), ShowEmptyFolders);
    s.WriteBool(kMain, QStringLiteral("Show Folder Counts"), ShowFolderCounts);
    s.WriteString(kMain, QStringLiteral("XML Export File"), XmlExportFile);
    TFormPlacement::StoreWindowPlacement(this, s);
}

void TfmMainBase::ApplyPanelSizes()
{
    const int width = std::max(pnExplorer->width(), 1);
    const int tree = m_treeSize.Closed ? 0 : std::min(m_treeSize.Size, width);
    pnExplorer->setSizes({tree, std::max(width - tree, 1)});
    const int height = std::max(pnRight->height(), 1);
    const int info = m_infoSize.Closed ? 0 : std::min(m_infoSize.Size, height);
    pnRight->setSizes({std::max(height - info, 1), info});
    m_treeOpenSize = std::min(m_treeSize.Size, width);
    m_infoOpenSize = std::min(m_infoSize.Size, height);
}

void TfmMainBase::ToolbarVisibilityChanged()
{
    for (const TToolbarEntry& entry : Toolbars())
        entry.Bar->setVisible(Action(entry.ShowAction)->isChecked());
}

void TfmMainBase::ResetToolbars()
{
    // Added again in their first order, each on the top row where it started.
    for (const TToolbarEntry& entry : Toolbars()) {
        removeToolBar(entry.Bar);
        addToolBar(Qt::TopToolBarArea, entry.Bar);
        entry.Bar->setVisible(entry.Default);
        Action(entry.ShowAction)->setChecked(entry.Default);
    }
}

void TfmMainBase::BuildColumns()
{
    m_browser->BuildColumns();
}

void TfmMainBase::ApplyFolderPreset(int preset)
{
    if (TGroupFieldRefList* folders = GetFolderFields(ViewLevel))
        TFolderLogic::ApplyFolderPreset(
            *folders, m_root->MetaInfo(), ViewLevel, preset, GetCustomFolderFields(ViewLevel));
    // A wish-list preset shows the books not in the collection, also after a start.
    TFilterFieldRefList* filter = GetFilter(ViewLevel);
    if (filter && m_root->MetaInfo().WishListFolders[size_t(ViewLevel)].contains(preset) && !IsWishList(*filter))
        ShowWishList(*filter, m_root->MetaInfo());
}

// ---------------------------------------------------------------------------------------------
// Field list accessors

TColumnFieldRefList* TfmMainBase::GetColumnFields(int mode) const
{
    return mode == 2 ? m_itemColumnFields.get() : nullptr;
}

TSortFieldRefList* TfmMainBase::GetSortFields(int mode) const
{
    return mode == 2 ? m_itemSortFields.get() : nullptr;
}

TFilterFieldRefList* TfmMainBase::GetFilter(int level) const
{
    return level == 2 ? m_itemFilterFields.get() : nullptr;
}

TGroupFieldRefList* TfmMainBase::GetFolderFields(int level) const
{
    return level == 2 ? m_itemGroupFields.get() : nullptr;
}

TGroupFieldRefList* TfmMainBase::GetCustomFolderFields(int level) const
{
    return level == 2 ? m_customGroupFields.get() : nullptr;
}

void TfmMainBase::SetListMode(int mode)
{
    ListMode = TListMode(mode);
}

// ---------------------------------------------------------------------------------------------
// Refresh protocol

void TfmMainBase::SaveState()
{
    m_browser->SaveState(m_state);
}

void TfmMainBase::RebuildTree()
{
    TBusyScope busy;
    m_browser->RebuildTree();
}

void TfmMainBase::RestoreState(TDataItem* item, bool select)
{
    TBusyScope busy;
    {
        TFlagScope updating(Updating);
        m_browser->RestoreState(m_state, item, select);
    }
    UpdateStatusBar();
}

bool TfmMainBase::CommitChange(TDataItem* select)
{
    // A feature that freed shown objects asked for the list to let go first; the state it
    // restores then is the one saved before that.
    if (ListReady)
        SaveState();
    RecordChange();
    const int generation = m_collectionGeneration;
    const int selectID = select ? select->GetID() : -1;
    const bool saved = SaveCollection();
    // Taking the change over into a file changed elsewhere reads the collection anew: the
    // object to select is found again by its ID.
    if (generation != m_collectionGeneration)
        select = selectID >= 0 ? m_root->Items().FindByID(m_takenOverIDs.value(selectID, selectID)) : nullptr;
    ListReady = true;
    RebuildTree();
    RestoreState(select, true);
    UpdateTitle();
    UpdateActions();
    return saved;
}

void TfmMainBase::ShowItem(TDataItem* item)
{
    TFilterFieldRefList* filter = GetFilter(ViewLevel);
    if (item && filter && filter->IsActive() && !filter->Matches(item))
        EnableFilter(false);
    SaveState();
    RestoreState(item, true);
    UpdateActions();
}

bool TfmMainBase::SelectFields(TDataFieldRefList& list, const QString& titleSuffix)
{
    return ExecuteSelectFields(list, titleSuffix, this, &Settings());
}

void TfmMainBase::BeginCollectionChange()
{
    // A second change before CommitChange keeps the state saved by the first: the list is
    // cleared by then, and its state is no state to come back to.
    if (ListReady)
        SaveState();
    BeginListChange();
}

const TDataField* TfmMainBase::FirstFolderField() const
{
    const TGroupFieldRefList* folders = GetFolderFields(ViewLevel);
    return folders && folders->Count() > 0 ? folders->GroupField(0)->Field() : nullptr;
}

void TfmMainBase::SetStatusText(const QString& name, const QString& text)
{
    auto* pane = statusBar()->findChild<QLabel*>(name);
    if (!pane) {
        pane = new QLabel(statusBar());
        pane->setObjectName(name);
        statusBar()->addPermanentWidget(pane);
    }
    pane->setText(text);
    pane->setVisible(!text.isEmpty());
}

bool TfmMainBase::HasSelectedNode() const
{
    return m_browser && m_browser->HasSelectedNode();
}

void TfmMainBase::RefreshAll()
{
    SaveState();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateActions();
}

void TfmMainBase::RestartTree()
{
    ClearEndedQuickSearch();
    m_state.Clear();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateActions();
}

void TfmMainBase::ClearEndedQuickSearch()
{
    if (!m_quickSearchActive)
        return;
    const TFilterFieldRefList* filter = GetFilter(ViewLevel);
    const auto* search = filter && filter->IsActive() && filter->Count() == 1
        ? dynamic_cast<const TAnywhereFilterField*>(filter->Filter(0))
        : nullptr;
    if (search && search->Value() == edSearch->text())
        return;
    // Ended first, so that the emptied box does not search again.
    m_quickSearchActive = false;
    m_searchTimer->stop();
    edSearch->clear();
}

void TfmMainBase::BeginListChange()
{
    ListReady = false;
    m_browser->Clear();
}

void TfmMainBase::OnSelectionChanged()
{
    UpdateActions();
    UpdateStatusBar();
}

void TfmMainBase::OnItemsMoved(int changed)
{
    // The browser saved the state before it moved the items.
    if (changed <= 0)
        return;
    SaveCollection();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateActions();
}

void TfmMainBase::UpdateActions()
{
    auto act = [this](const char* name) { return Action(QString::fromLatin1(name)); };
    pnTree->setVisible(!HideTreeWithoutFolders() || m_browser->IsRootExpandable());
    const TGroupFieldRefList* folders = GetFolderFields(ViewLevel);
    const int folderCount = folders ? folders->Count() : 0;
    act("acShowEmptyFolders")->setEnabled(folderCount > 0);
    act("acShowEmptyFolders")->setChecked(ShowEmptyFolders);
    act("acShowFolderCounts")->setEnabled(folderCount > 0);
    act("acShowFolderCounts")->setChecked(ShowFolderCounts);
    const bool hasNode = m_browser->HasSelectedNode();
    act("acUp")->setEnabled(hasNode && m_browser->SelectedNodeLevel() >= 1);
    const bool hasItem = GetSelectedItem() != nullptr;
    act("acDuplicateItem")->setEnabled(hasItem);
    act("acRemoveItem")->setEnabled(hasItem);
    const TFilterFieldRefList* filter = GetFilter(ViewLevel);
    act("acEditFilter")->setEnabled(hasNode && filter);
    act("acEnableFilter")->setEnabled(hasNode && filter && filter->Count() > 0);
    act("acEnableFilter")->setChecked(filter && filter->IsActive());
    act("acIconView")->setChecked(ListViewStyle == lvsIcon);
    act("acListView")->setChecked(ListViewStyle != lvsIcon);
    UpdateCommandStates(*m_commands, [this](const QString& name) { return Action(name); });
    // On a lookup folder the popup menus offer the folder's commands instead of the item commands.
    const std::pair<QMenu*, bool> popups[]
        = {{pmTree, SelectedFolder(false).Item != nullptr}, {pmList, SelectedFolder(true).Item != nullptr}};
    for (const auto& [menu, onFolder] : popups) {
        if (!menu)
            continue;
        for (QAction* entry : menu->actions()) {
            if (entry->objectName() == QLatin1String("acEditItemProxy")
                || entry->objectName() == QLatin1String("acRemoveItemProxy"))
                entry->setVisible(!onFolder);
        }
    }
    for (const std::unique_ptr<ICommandFeature>& feature : m_features)
        feature->CommandsUpdated();
    ShowDetails();
}

TFolderSelection TfmMainBase::SelectedFolder(bool inList) const
{
    TFolderSelection folder;
    if (!m_browser || !m_browser->HasSelectedNode())
        return folder;
    const TGroupFieldRefList* folders = GetFolderFields(ViewLevel);
    const int count = folders ? folders->Count() : 0;
    // Tree nodes of level n are folders of the field at n - 1; the list's rows show level n's field.
    const int level = m_browser->SelectedNodeLevel();
    const int fieldLevel = inList ? level : level - 1;
    if (fieldLevel < 0 || fieldLevel >= count)
        return folder;
    folder.Field = folders->GroupField(fieldLevel)->Field();
    TDataObject* object = nullptr;
    if (!inList)
        object = m_browser->SelectedNodeObject();
    else if (ListMode == lmFolders && ListReady)
        object = m_browser->FocusedListItem();
    auto* item = dynamic_cast<TLookupItem*>(object);
    if (item && item != m_noneItem.get() && !dynamic_cast<TLookupItemNone*>(item))
        folder.Item = item;
    return folder;
}

void TfmMainBase::UpdateTitle()
{
    setWindowTitle(GetApplicationTitle() + QStringLiteral(" - ") + m_root->GetCaption());
}

void TfmMainBase::UpdateStatusBar()
{
    pnCount->setText(GetCountText(ListMode, ListReady ? ListItems().Count() : 0));
    UpdateSelectionPane();
    const TFilterFieldRefList* filter = GetFilter(ViewLevel);
    pnFilter->setText(
        QStringLiteral("Filter: ") + (filter && filter->IsActive() ? filter->Description() : QStringLiteral("[None]")));
}

void TfmMainBase::UpdateSelectionPane()
{
    pnSelection->setText(QStringLiteral("Selected: ") + GetSelectionText(ListMode, m_browser->SelectedCount()));
}

QString TfmMainBase::GetCountText(int mode, int count) const
{
    switch (mode) {
    case 0:
        return QStringLiteral("%1 %2").arg(count).arg(Plural(QStringLiteral("Object"), count));
    case 1: {
        // Folder rows are named after the folder field of the selected node's level.
        QString name = QStringLiteral("Group");
        const TGroupFieldRefList* folders = GetFolderFields(ViewLevel);
        const int level = m_browser->SelectedNodeLevel();
        if (folders && level >= 0 && level < folders->Count() && folders->GroupField(level)->Field())
            name = folders->GroupField(level)->Field()->GetDisplayLabel();
        // "12 Authors", "1 Publisher": the folder field's name, in the plural where it needs one.
        return QStringLiteral("%1 %2").arg(count).arg(Plural(name, count));
    }
    case 3:
        return QStringLiteral("%1 %2")
            .arg(count)
            .arg(count == 1 ? QStringLiteral("Story/Article") : QStringLiteral("Stories/Articles"));
    default:
        return QStringLiteral("%1 %2").arg(count).arg(Plural(QStringLiteral("Item"), count));
    }
}

void TfmMainBase::ShowDetails()
{
    if (!DetailsEnabled()) {
        pnInfo->hide();
        return;
    }
    m_details->ShowDetails();
}

TDataItem* TfmMainBase::GetCurrentItem() const
{
    if (!m_browser || !m_browser->HasSelectedNode())
        return nullptr;
    if ((ListMode == 2 || ListMode == 3) && ListReady) {
        if (TDataItem* focused = m_browser->FocusedListItem())
            return focused;
    }
    TDataObject* object = m_browser->SelectedNodeObject();
    if (!object || object == m_root.get() || dynamic_cast<TLookupItem*>(object))
        return nullptr;
    return dynamic_cast<TDataItem*>(object);
}

TDataItem* TfmMainBase::DetailsItem() const
{
    if ((ListMode == 2 || ListMode == 3) && ListReady && m_browser && m_browser->SelectedCount() == 0)
        return nullptr;
    return GetCurrentItem();
}

TDataItem* TfmMainBase::GetSelectedItem() const
{
    return m_browser && m_browser->HasSelectedNode() ? GetCurrentItem() : nullptr;
}

void TfmMainBase::GetSelectedItems(TDataRefList& list) const
{
    m_browser->GetSelectedItems(list);
}

// ---------------------------------------------------------------------------------------------
// Folders, filter, view

void TfmMainBase::QuickSearch(const QString& text)
{
    m_quickSearchActive = !text.isEmpty();
    if (TFilterFieldRefList* filter = GetFilter(ViewLevel))
        filter->ApplyQuickSearch(text);
    RestartTree();
}

void TfmMainBase::EditFilter()
{
    TFilterFieldRefList* filter = GetFilter(ViewLevel);
    if (!filter || !TfmFilterBaseNew::Execute(this, *filter, ViewLevel, &Settings()))
        return;
    filter->SetEnabled(filter->Count() > 0);
    RestartTree();
}

void TfmMainBase::EnableFilter(bool on)
{
    if (TFilterFieldRefList* filter = GetFilter(ViewLevel))
        filter->SetEnabled(on);
    RestartTree();
}

void TfmMainBase::ChooseFolderPreset(int preset)
{
    ApplyFolderPreset(preset);
    // Another preset takes the wish list of a wish-list preset away again, unless it was changed
    // meanwhile.
    const auto& wishList = m_root->MetaInfo().WishListFolders[size_t(ViewLevel)];
    TFilterFieldRefList* filter = GetFilter(ViewLevel);
    if (filter && !wishList.contains(preset) && wishList.contains(GroupFieldPreset) && IsWishList(*filter))
        filter->SetEnabled(false);
    ClearEndedQuickSearch();
    GroupFieldPreset = preset;
    FolderPresetChanged();
    BuildFolderMenus();
    m_state.Clear();
    RebuildTree();
    {
        TFlagScope updating(Updating);
        RestoreState(nullptr, true);
    }
    UpdateActions();
}

void TfmMainBase::ToggleShowEmptyFolders(bool show)
{
    ShowEmptyFolders = show;
    RestartTree();
}

void TfmMainBase::SetViewStyle(int style)
{
    ListViewStyle = style == lvsIcon ? lvsIcon : lvsReport;
    m_browser->SetViewStyle(ListViewStyle);
    UpdateActions();
}

void TfmMainBase::EditColumnFields()
{
    TColumnFieldRefList* columns = GetColumnFields(ListMode);
    if (!columns)
        return;
    m_browser->StoreColumnWidths();
    if (ExecuteSelectFields(*columns, QString(), this, &Settings()))
        BuildColumns();
}

void TfmMainBase::EditSortFields()
{
    TSortFieldRefList* order = GetSortFields(ListMode);
    if (!order || !ExecuteSelectFields(*order, QString(), this, &Settings()))
        return;
    m_browser->ResortList();
    UpdateActions();
}

void TfmMainBase::EditFolderFields()
{
    TGroupFieldRefList* custom = GetCustomFolderFields(ViewLevel);
    if (custom && ExecuteSelectFields(*custom, QString(), this, &Settings()))
        ChooseFolderPreset(-2);
    else
        BuildFolderMenus(); // the menus' checked entry goes back to the preset in force
}

void TfmMainBase::EditFieldNames()
{
    m_browser->StoreColumnWidths();
    if (ExecuteFieldNames(this, m_root->MetaInfo(), GetFieldLevels(), &Settings()) != QDialog::Accepted)
        return;
    BuildColumns();
    BuildFolderMenus();
    // The names are part of the collection's field table, and new collections take them from
    // the settings.
    NameNextChange(QStringLiteral("Field Names"));
    RecordChange();
    SaveCollection();
    m_root->MetaInfo().SaveLabelsToRegistry(Settings());
    RefreshAll();
}

void TfmMainBase::AssignIndex()
{
    if (!ExecuteSelectFields(*m_itemIndexSortFields, QStringLiteral(" for Index sequence"), this, &Settings()))
        return;
    // The books are numbered in the order of the index sort fields; the renumbering is written
    // with the next save.
    TMainDataList& books = m_root->Items();
    {
        TBusyScope busy;
        books.SortByFields(*m_itemIndexSortFields);
        for (int i = 0; i < books.Count(); ++i)
            books.Items(i)->SetIndex(i + 1);
        m_root->SetNextIndex(books.Count() + 1);
    }
    // A step of its own, though saved only with the next save.
    NameNextChange(QStringLiteral("Re-Assign Index"));
    RecordChange();
    RefreshAll();
}

void TfmMainBase::OpenCurrent()
{
    if (!m_browser->FocusedListItem())
        return;
    if (ListMode == 1) {
        m_browser->OpenListFolder();
        return;
    }
    if (GetDoubleClickAction() == 0)
        EditCurrent();
    else
        m_browser->OpenListFolder();
}

void TfmMainBase::EditCurrent()
{
    // Until the window has an edit command, opening a book shows its contents.
    if (QAction* edit = Action(QStringLiteral("acEditItem")))
        edit->trigger();
    else
        m_browser->OpenListFolder();
}

void TfmMainBase::OpenWebPage(const QString& pathPattern)
{
    const QString type = m_root->GetItemTypeName().toLower();
    const QUrl page = ProjectPageUrl(Settings(), pathPattern.arg(type, type));
    if (!page.isEmpty())
        OpenAddress(page);
}

// ---------------------------------------------------------------------------------------------
// Collection file commands

void TfmMainBase::NewCollection()
{
    BeginListChange();
    m_root->WaitForSave();
    m_root->Clear();
    m_lock.Unlock();
    WatchCollectionFile();
    m_root->MetaInfo().LoadLabelsFromRegistry(Settings());
    ResetHistory();
    ListReady = true;
    m_state.Clear();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateTitle();
    UpdateActions();
}

bool TfmMainBase::LockCollection(TCollectionLock& lock, const QString& file)
{
    QString error;
    // Only another live program holding the file stops us; a folder without write permission
    // still opens (saving then reports why it cannot write).
    if (lock.Lock(file, &error) == TCollectionLock::Result::InUse) {
        ShowError(error, this);
        return false;
    }
    return true;
}

void TfmMainBase::OpenCollection()
{
    TBookPrefs& prefs = Prefs();
    const QString file = GetOpenFileName(
        {QStringLiteral("Open Collection"), prefs.DataFolder, QString(), CollectionFileFilter(), QString(), false},
        this);
    if (file.isEmpty())
        return;
    // Another program writing the file (the command-line tool) keeps it from being opened; the
    // file this window holds is simply read again.
    const bool sameFile = m_lock.IsLocked()
        && TCollectionLock::LockPathFor(file) == TCollectionLock::LockPathFor(m_lock.CollectionPath());
    TCollectionLock next;
    if (!sameFile && !LockCollection(next, file))
        return;
    BeginListChange();
    // The load may ask about a damaged file: meanwhile nothing of the old collection shows.
    UpdateStatusBar();
    m_details->ShowDetails();
    if (m_root->LoadFromFile(file, prefs.AutoBackup)) {
        if (!sameFile)
            m_lock = std::move(next);
        MakeCurrentCollection(m_root->FileName());
        BuildColumns();
        BuildFolderMenus();
    } else if (!prefs.CurrentDatabase.isEmpty() && !m_root->LoadFromFile(prefs.CurrentDatabase, prefs.AutoBackup)) {
        m_root->Clear();
        m_lock.Unlock();
    }
    ResetHistory();
    WatchCollectionFile();
    UpdateTitle();
    ListReady = true;
    m_state.Clear();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateActions();
}

bool TfmMainBase::SaveCollection()
{
    if (m_root->FileName().isEmpty())
        return SaveCollectionAs();
    if (m_root->FileChangedOnDisk()) {
        // A dialog may hold objects of the collection: the change is taken over once it closes.
        if (!CanReplaceCollection()) {
            m_root->MarkUnsavedChange();
            ScheduleDiskCheck(0);
            return true;
        }
        return SaveIntoChangedFile();
    }
    const bool saved = m_root->SaveToFile(m_root->FileName());
    if (saved)
        ShowDiskStatus(QString());
    return saved;
}

bool TfmMainBase::SaveCollectionAs()
{
    TBookPrefs& prefs = Prefs();
    const QString suggested = m_root->FileName().isEmpty() ? QString() : QFileInfo(m_root->FileName()).fileName();
    const QString file = GetSaveFileName({QStringLiteral("Save Collection"), prefs.DataFolder, suggested,
                                             CollectionFileFilter(), m_root->GetFileExtension(), true},
        this);
    bool saved = false;
    TCollectionLock next;
    const bool sameFile = !file.isEmpty() && m_lock.IsLocked()
        && TCollectionLock::LockPathFor(file) == TCollectionLock::LockPathFor(m_lock.CollectionPath());
    if (!file.isEmpty() && (sameFile || LockCollection(next, file)) && m_root->SaveToFile(file)) {
        if (!sameFile)
            m_lock = std::move(next);
        MakeCurrentCollection(m_root->FileName());
        m_browser->SetRootCaption(m_root->GetCaption());
        saved = true;
        WatchCollectionFile();
    }
    UpdateTitle();
    return saved;
}

void TfmMainBase::ImportOtherCollection()
{
    const QString file = GetOpenFileName(
        {QStringLiteral("Open Collection"), Prefs().DataFolder, QString(), CollectionFileFilter(), QString(), false},
        this);
    if (file.isEmpty())
        return;
    BeginListChange();
    // A file that does not load completely is not merged at all (the load said why).
    if (m_root->MergeFile(file)) {
        NameNextChange(QStringLiteral("Merge of \"%1\"").arg(QFileInfo(file).fileName()));
        RecordChange();
        SaveCollection();
    }
    ListReady = true;
    m_state.Clear();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateTitle();
    UpdateActions();
}

void TfmMainBase::DuplicateItem()
{
    TDataItem* item = MainItemOf(GetCurrentItem());
    if (!item)
        return;
    TMainDataList& items = m_root->Items();
    std::unique_ptr<TDataItem> copy = item->Duplicate(&items, &items, false);
    TDataItem* duplicate = copy.get();
    try {
        // A collection whose ID numbers ran out takes no new book.
        duplicate->GetID();
    } catch (const EData& error) {
        ShowError(error.Message(), this);
        return;
    }
    if (Prefs().AutoIncrementIndex) {
        duplicate->SetIndex(m_root->NextIndex());
        m_root->IncrementNextIndex();
    }
    items.AddOwned(std::move(copy));
    item->CopyThumbnailTo(duplicate);
    NameNextChange(QStringLiteral("Duplicate Book \"%1\"").arg(item->GetShortCaption()));
    CommitChange(duplicate);
}

void TfmMainBase::RemoveItems()
{
    TDataRefList targets;
    if (ListMode == 2)
        GetSelectedItems(targets);
    const bool confirm = Prefs().ConfirmItemRemoval;
    if (ListMode == 2 && targets.Count() > 0) {
        const QString question = targets.Count() == 1
            ? QStringLiteral("Are you sure you want to remove\n\"%1\"?").arg(targets.Items(0)->GetShortCaption())
            : QStringLiteral("Are you sure you want to remove the %1 selected items?").arg(targets.Count());
        if (confirm && !AskYesNo(question, this))
            return;
    } else {
        TDataItem* item = MainItemOf(GetCurrentItem());
        if (!item)
            return;
        if (confirm && !AskYesNo(QStringLiteral("Are you sure you want to remove this item?"), this))
            return;
        targets.Add(item);
    }
    NameNextChange(targets.Count() == 1 ? QStringLiteral("Remove Book \"%1\"").arg(targets.Items(0)->GetShortCaption())
                                        : QStringLiteral("Remove %1 Books").arg(targets.Count()));
    // From here on the shown rows and nodes may refer to freed books: they go first.
    BeginCollectionChange();
    {
        TFlagScope updating(Updating);
        for (TDataItem* item : targets) {
            if (item->CurrentLoan()
                && !AskYesNo(QStringLiteral("This item is loaned. Are you sure you want to remove it?"), this))
                continue;
            m_root->Loans().RemoveLoansOf(item);
            item->SetCurrentLoan(nullptr);
            m_root->Items().FreeItem(item);
        }
    }
    CommitChange(nullptr);
}

TDataItem* TfmMainBase::MainItemOf(TDataItem* item) const
{
    // A story or article stands for the book that holds it: only main items are duplicated or
    // removed, or the file would hold a story where a book belongs.
    for (TDataObject* object = item; object; object = object->Owner()) {
        auto* candidate = dynamic_cast<TDataItem*>(object);
        if (candidate && candidate->Container() == &m_root->Items())
            return candidate;
    }
    return item && m_root->Items().IndexOf(item) >= 0 ? item : nullptr;
}

void TfmMainBase::CheckDemoCollection()
{
    if (m_root->FileName() != DemoCollectionPath())
        return;
    if (!AskYesNo(
            QStringLiteral("The demo collection is currently active.\nDo you want to create a new collection "
                           "now?\n\nTo create a new collection and start adding data to it, select Yes.\n\n"
                           "To add data to the demo collection, select No."),
            this))
        return;
    NewCollection();
    // An existing collection of that name is never replaced: the first free name is taken.
    const QString folder = AppFolder() + QStringLiteral("Data/");
    const QString extension = m_root->GetFileExtension();
    QString name = folder + QStringLiteral("My Collection.") + extension;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = folder + QStringLiteral("My Collection %1.").arg(n) + extension;
    // The new collection is the current one from now on, on disk and in the settings, so that the
    // next start opens it whatever happens to this session.
    TCollectionLock lock;
    if (LockCollection(lock, name) && m_root->SaveToFile(name)) {
        m_lock = std::move(lock);
        MakeCurrentCollection(name);
    } else {
        m_root->SetFileName(name);
    }
    WatchCollectionFile();
    UpdateTitle();
}

void TfmMainBase::MakeCurrentCollection(const QString& file)
{
    TBookPrefs& prefs = Prefs();
    prefs.CurrentDatabase = file;
    prefs.DataFolder = QFileInfo(file).absolutePath() + QLatin1Char('/');
    Settings().WriteString(QStringLiteral("Databases"), QStringLiteral("CurrentDatabase"), file);
    Settings().Sync();
}

void TfmMainBase::OpenDocument(const QString& fileName)
{
    const QString path = AppFolder() + QStringLiteral("Docs/") + fileName;
    if (!QFileInfo(path).isFile()) {
        ShowInfo(QStringLiteral("File %1 is not available. Please reinstall the program including documentation.")
                     .arg(QDir::toNativeSeparators(path)),
            this);
        return;
    }
    OpenAddress(QUrl::fromLocalFile(path));
}

void TfmMainBase::OpenAddress(const QUrl& address)
{
    // Without a browser nothing would happen at all: the user gets the address to open by hand.
    if (!QDesktopServices::openUrl(address))
        ShowInfo(QStringLiteral("No web browser could be started. The address is:\n%1")
                     .arg(address.isLocalFile() ? QDir::toNativeSeparators(address.toLocalFile()) : address.toString()),
            this);
}

// ---------------------------------------------------------------------------------------------
// The collection's file changed by another program or computer

namespace {

const QString kConflictCopies = QStringLiteral("Sync Conflict Copies");

// The names sync services give the copy they keep when two computers changed a file at once.
QRegularExpression SyncConflictPattern(const QFileInfo& collection)
{
    const QString base = QRegularExpression::escape(collection.completeBaseName());
    const QString suffix = QRegularExpression::escape(collection.suffix());
    return QRegularExpression(QStringLiteral("^%1(\\.sync-conflict-[^/]*|_conflict-[^/]*| \\([^/]*conflicted copy[^/]*\\))\\.%2$")
                                  .arg(base, suffix),
        QRegularExpression::CaseInsensitiveOption);
}

// Answered once, a copy is not offered again until it changes.
QString CopyStamp(const QFileInfo& copy)
{
    return QStringLiteral("%1 %2").arg(copy.size()).arg(copy.lastModified().toMSecsSinceEpoch());
}

} // namespace

void TfmMainBase::WatchCollectionFile()
{
    if (const QStringList watched = m_watcher->files() + m_watcher->directories(); !watched.isEmpty())
        m_watcher->removePaths(watched);
    if (m_root->FileName().isEmpty())
        return;
    const QString target = SaveTargetPath(m_root->FileName());
    // The folder tells of a file renamed over the collection, the file of one written into it.
    m_watcher->addPath(QFileInfo(target).absolutePath());
    if (QFileInfo::exists(target))
        m_watcher->addPath(target);
}

bool TfmMainBase::CanReplaceCollection() const
{
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget() && isEnabled()
        && !QApplication::overrideCursor();
}

void TfmMainBase::ScheduleDiskCheck(int delay)
{
    m_diskCheckTimer->start(delay);
}

void TfmMainBase::CheckCollectionOnDisk()
{
    if (!CanReplaceCollection() || !ListReady || Updating) {
        ScheduleDiskCheck(1000);
        return;
    }
    if (m_root->FileChangedOnDisk()) {
        if (m_root->HasUnsavedChange()) {
            SaveState();
            BeginListChange();
            SaveIntoChangedFile();
            ListReady = true;
            RebuildTree();
            RestoreState(nullptr, true);
            UpdateTitle();
            UpdateActions();
        } else if (ReloadCollection()) {
            ShowDiskStatus(QStringLiteral("The collection was changed on another computer and has been read again."));
        }
    }
    OfferSyncConflictCopies();
    // A file replaced by a rename is a new file to watch.
    WatchCollectionFile();
}

bool TfmMainBase::ReloadCollection()
{
    const QString file = m_root->FileName();
    // Read aside first: a file that does not load completely never replaces what the window has.
    {
        std::unique_ptr<TRootItem> check = m_root->CreateSameRoot();
        IReporter* previous = SetReporter(nullptr);
        const bool whole = check->LoadFromFile(file, false) && check->LoadedCompletely() && !check->FileName().isEmpty();
        SetReporter(previous);
        if (!whole) {
            ShowDiskStatus(QStringLiteral("The collection was changed by another program, but cannot be read as it is now."));
            return false;
        }
    }
    if (ListReady)
        SaveState();
    BeginListChange();
    const bool loaded = m_root->LoadFromFile(file, false);
    ResetHistory();
    ++m_collectionGeneration;
    ListReady = true;
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateTitle();
    UpdateActions();
    return loaded;
}

bool TfmMainBase::SaveIntoChangedFile()
{
    const QString file = m_root->FileName();
    // The version this window last read or wrote, unless it was written over in place.
    std::unique_ptr<TRootItem> base;
    if (std::optional<QByteArray> bytes = m_root->DiskVersion().Read()) {
        base = m_root->CreateSameRoot();
        try {
            bool converted = false;
            base->LoadFromBytes(*bytes, converted);
        } catch (const std::exception&) {
            base.reset();
        }
    }
    QString reason;
    bool unreadable = false;
    // A sync service may replace the file again while this runs: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        TFileSnapshot outside = TFileSnapshot::Open(file);
        std::optional<QByteArray> outsideBytes = outside.Read();
        std::unique_ptr<TRootItem> theirs = m_root->CreateSameRoot();
        std::unique_ptr<TRootItem> mine = m_root->CreateSameRoot();
        try {
            bool converted = false;
            if (!outsideBytes)
                throw EData(QString());
            theirs->LoadFromBytes(*outsideBytes, converted);
            if (converted)
                throw EData(QString());
        } catch (const std::exception&) {
            reason = QStringLiteral("the file on the disk cannot be read");
            unreadable = true;
            break;
        }
        {
            bool converted = false;
            mine->LoadFromBytes(m_root->SaveToBytes(), converted);
        }
        const TRootItem::TChangeMerge merge = theirs->TakeOverChange(base.get(), m_root->DiskNextID(), *mine);
        if (!merge.Applied) {
            reason = merge.Reason;
            break;
        }
        if (TFileIdentity::Of(file) != outside.Identity())
            continue;
        if (merge.Added + merge.Changed + merge.Removed > 0) {
            theirs->ExpectFileUnchanged(file, outside.Identity());
            if (!theirs->SaveToFile(file))
                return false;
            m_takenOverIDs.clear();
            for (const auto& [id, book] : merge.AddedBooks)
                m_takenOverIDs.insert(id, book->GetID());
        }
        const bool reloaded = ReloadCollection();
        ShowDiskStatus(merge.Added + merge.Changed + merge.Removed > 0
                ? QStringLiteral("The collection was changed on another computer; your change was added to it")
                : QStringLiteral("The collection was changed on another computer and has been read again."));
        return reloaded;
    }
    if (reason.isEmpty())
        reason = QStringLiteral("the file kept changing");
    // A file half written by a sync service stays so for a while: one copy of the window's version
    // for it is enough, the change is taken over once the file can be read.
    const TFileIdentity now = TFileIdentity::Of(file);
    if (unreadable) {
        m_root->MarkUnsavedChange();
        if (now == m_unreadableOutside)
            return false;
    }
    m_unreadableOutside = unreadable ? now : TFileIdentity();
    // What cannot be taken over is kept whole beside the file, never written over it.
    const QString copy = ConflictCopyPath(file, QDateTime::currentDateTime());
    QString error;
    if (WriteFileSafely(copy, m_root->SaveToBytes(), &error) != TWriteResult::Written) {
        ShowError(error, this);
        return false;
    }
    const bool reloaded = !unreadable && ReloadCollection();
    ShowInfo(QStringLiteral("The collection %1 was changed on another computer, and your change could not be added "
                            "to it: %2.\n\nYour version of the collection was saved as\n%3\n%4")
                 .arg(QFileInfo(file).fileName(), reason, copy,
                     reloaded ? QStringLiteral("The window now shows the collection as the other computer left it.")
                              : QString()),
        this);
    ShowDiskStatus(QStringLiteral("Your version was saved as %1").arg(QFileInfo(copy).fileName()));
    return reloaded;
}

QString TfmMainBase::ConflictCopyPath(const QString& collection, const QDateTime& when)
{
    const QFileInfo info(collection);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(" (conflict ")
        + when.toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString path = stem + QLatin1Char(')') + suffix;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral(" %1)").arg(n) + suffix;
    return path;
}

QStringList TfmMainBase::SyncConflictCopies() const
{
    if (m_root->FileName().isEmpty())
        return {};
    const QFileInfo collection(m_root->FileName());
    const QRegularExpression pattern = SyncConflictPattern(collection);
    QStringList copies;
    for (const QFileInfo& entry : collection.absoluteDir().entryInfoList(QDir::Files, QDir::Name)) {
        if (pattern.match(entry.fileName()).hasMatch())
            copies.append(entry.absoluteFilePath());
    }
    return copies;
}

void TfmMainBase::OfferSyncConflictCopies()
{
    for (const QString& path : SyncConflictCopies()) {
        const QFileInfo copy(path);
        if (Settings().ReadString(kConflictCopies, copy.fileName(), QString()) == CopyStamp(copy))
            continue;
        Settings().WriteString(kConflictCopies, copy.fileName(), CopyStamp(copy));
        if (!AskYesNo(QStringLiteral("A sync service kept a second version of this collection, made when two computers "
                                     "changed it at the same time:\n%1\n\nAdd its books that are new or were changed "
                                     "there to the collection now?")
                          .arg(path),
                this))
            continue;
        BeginCollectionChange();
        const int added = m_root->MergeConflictCopy(path);
        CommitChange(nullptr);
        if (added >= 0)
            ShowDiskStatus(QStringLiteral("%1 %2 merged from %3").arg(added).arg(Plural(QStringLiteral("book"), added),
            copy.fileName()));
    }
}

void TfmMainBase::ShowDiskStatus(const QString& text)
{
    SetStatusText(QStringLiteral("pnDiskChange"), text);
}
