#include "mainbase.h"

#include "appfolders.h"
#include "dialogs.h"
#include "dmglobal.h"
#include "formplacement.h"
#include "prefs.h"
#include "prefsdialog.h"
#include "simplebrowser.h"

#include "model/fields.h"
#include "model/loan.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "util/helpers.h"
#include "util/regini.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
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

} // namespace

TRootItem* CollectionRoot()
{
    return ProgramRoot();
}

TfmMainBase::TfmMainBase(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    resize(900, 640);
    BuildWindow();
}

TfmMainBase::~TfmMainBase()
{
    if (ProgramRoot() == m_root.get())
        ProgramRoot() = nullptr;
}

void TfmMainBase::BuildWindow()
{
    pnExplorer = new QSplitter(Qt::Horizontal, this);
    pnExplorer->setObjectName(QStringLiteral("pnExplorer"));
    pnExplorer->setHandleWidth(7);
    pnExplorer->setChildrenCollapsible(true);

    pnTree = new QWidget(pnExplorer);
    pnTree->setObjectName(QStringLiteral("pnTree"));
    auto* treeLayout = new QVBoxLayout(pnTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(2);
    laTreeFolders = new QLabel(QStringLiteral("Folders: [None]"), pnTree);
    laTreeFolders->setObjectName(QStringLiteral("laTreeFolders"));
    laTreeFolders->setContentsMargins(4, 2, 4, 2);
    treeLayout->addWidget(laTreeFolders);

    pnRight = new QSplitter(Qt::Vertical, pnExplorer);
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
    htDetails = new QTextBrowser(pnInfo);
    htDetails->setObjectName(QStringLiteral("htDetails"));
    htDetails->setOpenLinks(false);
    connect(htDetails, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (url.fileName() != QLatin1String("dummy.html"))
            QDesktopServices::openUrl(url);
    });
    infoLayout->addWidget(htDetails);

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
    pnTree->layout()->addWidget(tree);
    pnList->layout()->addWidget(m_browser->ListView());
    connect(m_browser.get(), &IMainBrowser::SelectionChanged, this, &TfmMainBase::OnSelectionChanged);
    connect(m_browser.get(), &IMainBrowser::DeleteRequested, this, &TfmMainBase::RemoveItems);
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
    return std::make_unique<TSimpleBrowser>(*this);
}

QString TfmMainBase::CollectionFileFilter() const
{
    return QStringLiteral("%1 (*.%2)").arg(m_root->GetFileTypeName(), m_root->GetFileExtension());
}

QString TfmMainBase::DemoCollectionPath() const
{
    return AppFolder() + QStringLiteral("Data/demo.") + m_root->GetFileExtension();
}

void TfmMainBase::FormCreate(const QString& fileToOpen)
{
    TBookPrefs& prefs = Prefs();
    prefs.ApplyToModel();
    CreateRoot();
    m_root->Defaults().Load(Settings());
    m_root->MetaInfo().LoadLabelsFromRegistry(Settings());

    m_dmGlobal = CreateDataModule();
    const QString problem = m_dmGlobal->CreateFolders();
    if (!problem.isEmpty())
        ShowError(problem, this);

    m_listItems = std::make_unique<TDataRefList>();
    const TMetaInfo* meta = &m_root->MetaInfo();
    m_itemColumnFields = std::make_unique<TColumnFieldRefList>(nullptr, lvMain, meta);
    m_itemSortFields = std::make_unique<TSortFieldRefList>(nullptr, lvMain, meta);
    m_itemIndexSortFields = std::make_unique<TSortFieldRefList>(nullptr, lvMain, meta);
    m_itemGroupFields = std::make_unique<TGroupFieldRefList>(nullptr, lvMain, meta);
    m_customGroupFields = std::make_unique<TGroupFieldRefList>(nullptr, lvMain, meta);
    m_state.Clear();
    m_noneItem = std::make_unique<TLookupItemNone>();
    m_noneItem->SetName(QStringLiteral("[None]"));
    m_noneItem->SetID(-2);

    Updating = false;
    GroupSortOrder = 1;
    ListReady = false;
    ListMode = 2;
    ViewLevel = 2;

    m_browser = CreateBrowser();
    PlaceBrowser();
    CreateActions();
    BuildMenus();

    const QString file = fileToOpen.isEmpty() ? prefs.CurrentDatabase : fileToOpen;
    if (!file.isEmpty() && m_root->LoadFromFile(file, prefs.AutoBackup)) {
        prefs.CurrentDatabase = m_root->FileName();
        if (!m_root->FileName().isEmpty())
            prefs.DataFolder = QFileInfo(m_root->FileName()).absolutePath() + QLatin1Char('/');
    } else {
        prefs.CurrentDatabase.clear();
    }
}

void TfmMainBase::CreateActions()
{
    AddAction(QStringLiteral("acNew"), QStringLiteral("&New..."), QStringLiteral("New Collection"),
        &TfmMainBase::NewCollection);
    AddAction(QStringLiteral("acOpen"), QStringLiteral("&Open..."), QStringLiteral("Open Collection"),
        &TfmMainBase::OpenCollection);
    AddAction(QStringLiteral("acSave"), QStringLiteral("&Save"), QStringLiteral("Save Collection"));
    connect(Action(QStringLiteral("acSave")), &QAction::triggered, this, [this] { SaveCollection(); });
    connect(
        AddAction(QStringLiteral("acSaveAs"), QStringLiteral("Save &As..."), QStringLiteral("Save Collection As...")),
        &QAction::triggered, this, [this] { SaveCollectionAs(); });
    AddAction(QStringLiteral("acExit"), QStringLiteral("E&xit"), QString());
    connect(Action(QStringLiteral("acExit")), &QAction::triggered, this, &QWidget::close);
    AddAction(QStringLiteral("acImportOtherCollection"), QStringLiteral("Other &Collection..."),
        QStringLiteral("Import Other Collection"), &TfmMainBase::ImportOtherCollection);
    AddAction(QStringLiteral("acDuplicateItem"), QStringLiteral("&Duplicate Item..."),
        QStringLiteral("Duplicate Selected Item"), &TfmMainBase::DuplicateItem)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    AddAction(QStringLiteral("acRemoveItem"), QStringLiteral("&Remove Item(s)..."),
        QStringLiteral("Remove Selected Item(s)"), &TfmMainBase::RemoveItems);
    AddAction(QStringLiteral("acSelectAll"), QStringLiteral("Select All"), QStringLiteral("Select All"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(Action(QStringLiteral("acSelectAll")), &QAction::triggered, this, [this] {
        m_browser->SelectAll();
        UpdateActions();
        UpdateStatusBar();
    });
    AddAction(
        QStringLiteral("acRefresh"), QStringLiteral("&Refresh"), QStringLiteral("Refresh"), &TfmMainBase::RefreshAll)
        ->setShortcut(QKeySequence(Qt::Key_F5));
    AddAction(QStringLiteral("acPrefs"), QStringLiteral("Pre&ferences..."), QStringLiteral("Preferences"));
    connect(Action(QStringLiteral("acPrefs")), &QAction::triggered, this, [this] {
        if (ExecutePrefsDialog(this, m_root.get())) {
            Prefs().ApplyToModel();
            SaveState();
            RebuildTree();
            RestoreState(nullptr, true);
        }
    });
    AddAction(QStringLiteral("acManual"), QStringLiteral("&Manual"), QStringLiteral("Open the manual in your browser"))
        ->setShortcut(QKeySequence(Qt::Key_F1));
    connect(Action(QStringLiteral("acManual")), &QAction::triggered, this,
        [this] { OpenDocument(QStringLiteral("manual.html")); });
    AddAction(QStringLiteral("acGettingStarted"), QStringLiteral("&Getting Started"),
        QStringLiteral("Show Getting Started information in your browser"));
    connect(Action(QStringLiteral("acGettingStarted")), &QAction::triggered, this,
        [this] { OpenDocument(QStringLiteral("gettingstarted.html")); });
    AddAction(QStringLiteral("acSupport"), QStringLiteral("&Support"), QStringLiteral("Support"));
    connect(Action(QStringLiteral("acSupport")), &QAction::triggered, this,
        [this] { OpenDocument(QStringLiteral("support.html")); });

    tbFile = new QToolBar(QStringLiteral("File"), this);
    tbFile->setObjectName(QStringLiteral("tbFile"));
    tbEdit = new QToolBar(QStringLiteral("Edit"), this);
    tbEdit->setObjectName(QStringLiteral("tbEdit"));
    for (QToolBar* bar : {tbFile, tbEdit}) {
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        addToolBar(Qt::TopToolBarArea, bar);
    }
    AddAction(
        QStringLiteral("acShowFileBar"), QStringLiteral("&File"), QString(), &TfmMainBase::ToolbarVisibilityChanged)
        ->setCheckable(true);
    AddAction(
        QStringLiteral("acShowEditBar"), QStringLiteral("&Edit"), QString(), &TfmMainBase::ToolbarVisibilityChanged)
        ->setCheckable(true);
    AddAction(QStringLiteral("acResetToolbar"), QStringLiteral("&Reset Toolbar"),
        QStringLiteral("Reset Default Toolbar"), &TfmMainBase::ResetToolbars);

    // Toolbar pictures from the theme where it has them; the captions carry the meaning anyway.
    Action(QStringLiteral("acNew"))->setIcon(QIcon::fromTheme(QStringLiteral("document-new")));
    Action(QStringLiteral("acOpen"))->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    Action(QStringLiteral("acSave"))->setIcon(QIcon::fromTheme(QStringLiteral("document-save")));
    Action(QStringLiteral("acRemoveItem"))->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    Action(QStringLiteral("acDuplicateItem"))->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    tbFile->addAction(Action(QStringLiteral("acNew")));
    tbFile->addAction(Action(QStringLiteral("acOpen")));
    tbFile->addAction(Action(QStringLiteral("acSave")));
    tbEdit->addAction(Action(QStringLiteral("acDuplicateItem")));
    tbEdit->addAction(Action(QStringLiteral("acRemoveItem")));
}

QAction* TfmMainBase::AddAction(
    const QString& name, const QString& caption, const QString& hint, void (TfmMainBase::*slot)())
{
    QAction* action = AddAction(name, caption, hint);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

QAction* TfmMainBase::AddAction(const QString& name, const QString& caption, const QString& hint)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setToolTip(hint.isEmpty() ? QString(caption).remove(QLatin1Char('&')) : hint);
    action->setStatusTip(hint);
    addAction(action);
    return action;
}

QAction* TfmMainBase::Action(const QString& name) const
{
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void TfmMainBase::BuildMenus()
{
    auto act = [this](const char* name) { return Action(QString::fromLatin1(name)); };
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("miFile"));
    m_fileMenu->addAction(act("acNew"));
    m_fileMenu->addAction(act("acOpen"));
    m_fileMenu->addAction(act("acSave"));
    m_fileMenu->addAction(act("acSaveAs"));
    m_fileMenu->addSeparator();
    QMenu* import = m_fileMenu->addMenu(QStringLiteral("&Import From"));
    import->addAction(act("acImportOtherCollection"));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(act("acExit"));

    m_editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    m_editMenu->setObjectName(QStringLiteral("miEdit"));
    m_editMenu->addAction(act("acDuplicateItem"));
    m_editMenu->addAction(act("acRemoveItem"));
    m_editMenu->addSeparator();
    m_editMenu->addAction(act("acSelectAll"));

    m_viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    m_viewMenu->setObjectName(QStringLiteral("miView"));
    QMenu* toolbars = m_viewMenu->addMenu(QStringLiteral("T&oolbar"));
    toolbars->addAction(act("acShowFileBar"));
    toolbars->addAction(act("acShowEditBar"));
    toolbars->addSeparator();
    toolbars->addAction(act("acResetToolbar"));
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(act("acRefresh"));

    m_settingsMenu = menuBar()->addMenu(QStringLiteral("&Settings"));
    m_settingsMenu->setObjectName(QStringLiteral("miSettings"));
    m_settingsMenu->addAction(act("acPrefs"));

    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("miHelp"));
    m_helpMenu->addAction(act("acManual"));
    m_helpMenu->addAction(act("acGettingStarted"));
    m_helpMenu->addAction(act("acSupport"));
}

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
    BuildFolderMenus();
    UpdateTitle();
    m_browser->CreateRootNode();
    m_state.Clear();
    RebuildTree();
    const bool updating = Updating;
    Updating = true;
    RestoreState(nullptr, true);
    Updating = updating;
    UpdateActions();
    // The splitters know their room only once the window is laid out.
    if (layout())
        layout()->activate();
    ApplyPanelSizes();
    QTimer::singleShot(0, this, &TfmMainBase::OnFirstIdle);
}

void TfmMainBase::OnFirstIdle()
{
    // By now the window has its final size, so the stored panel sizes fit.
    ApplyPanelSizes();
    FirstIdleTasks();
}

void TfmMainBase::FirstIdleTasks()
{
    // The automatic update check joins here once the program has one.
    if (Prefs().Runs == 1
        && AskYesNo(QStringLiteral("Would you like to view the \"Getting Started\" manual?\r\n\r\nYou can always view "
                                   "it later by selecting Help\\Getting Started from the menu."),
            this))
        OpenDocument(QStringLiteral("gettingstarted.html"));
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
    return true;
}

void TfmMainBase::FormClose()
{
    m_browser->StoreColumnWidths();
    m_browser->ClearSelection();
    ListReady = false;
    Updating = true;
    SaveLayout();
    Settings().Sync();
}

void TfmMainBase::FormDestroy()
{
    if (m_browser)
        m_browser->Clear();
    if (m_root)
        m_root->Defaults().Save(Settings());
    FreeRoot();
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfmMainBase::LoadLayout()
{
    TRegIniFile& s = Settings();
    TFormPlacement::RestoreWindowPlacement(this, s);
    m_treeSize = {ReadPanelSize(s, QStringLiteral("pnTree"), QStringLiteral("Width"), 190),
        s.ReadBool(kMain + QStringLiteral("\\pnTree"), QStringLiteral("Closed"), false)};
    m_infoSize = {ReadPanelSize(s, QStringLiteral("pnInfo"), QStringLiteral("Height"), 200),
        s.ReadBool(kMain + QStringLiteral("\\pnInfo"), QStringLiteral("Closed"), false)};
    m_treeOpenSize = m_treeSize.Size;
    m_infoOpenSize = m_infoSize.Size;
    const int style = s.ReadInteger(kMain, QStringLiteral("ListViewStyle"), 3);
    ListViewStyle = style == 0 || style == 3 ? style : 3;
    const int order = s.ReadInteger(kMain, QStringLiteral("GroupSortOrder"), 1);
    GroupSortOrder = order == -1 ? -1 : 1;
    m_itemColumnFields->LoadFromRegistry(s, QStringLiteral("ItemColumnFields"));
    SanitizeWidths(*m_itemColumnFields);
    m_itemSortFields->LoadFromRegistry(s, QStringLiteral("ItemSortFields"));
    m_itemIndexSortFields->LoadFromRegistry(s, QStringLiteral("ItemIndexSortFields"));
    m_customGroupFields->LoadFromRegistry(s, QStringLiteral("CustomGroupFields"));
    GroupFieldPreset = s.ReadInteger(kMain, QStringLiteral("GroupFieldPreset"), GetDefaultFolderPreset());
    tbFile->setVisible(s.ReadBool(kMain + QStringLiteral("\\tbFile"), QStringLiteral("Visible"), false));
    tbEdit->setVisible(s.ReadBool(kMain + QStringLiteral("\\tbEdit"), QStringLiteral("Visible"), true));
    Action(QStringLiteral("acShowFileBar"))->setChecked(!tbFile->isHidden());
    Action(QStringLiteral("acShowEditBar"))->setChecked(!tbEdit->isHidden());
    ShowEmptyFolders = s.ReadBool(kMain, QStringLiteral("Show Empty Folders"), false);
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
    m_customGroupFields->SaveToRegistry(s, QStringLiteral("CustomGroupFields"));
    s.WriteInteger(kMain, QStringLiteral("GroupFieldPreset"), GroupFieldPreset);
    for (QToolBar* bar : {tbFile, tbEdit}) {
        const QString section = kMain + QLatin1Char('\\') + bar->objectName();
        s.WriteBool(section, QStringLiteral("Visible"), !bar->isHidden());
        const QRect bounds = bar->geometry();
        s.WriteInteger(section, QStringLiteral("Top"), bounds.top());
        s.WriteInteger(section, QStringLiteral("Left"), bounds.left());
        s.WriteInteger(section, QStringLiteral("Right"), bounds.left() + bounds.width());
        s.WriteInteger(section, QStringLiteral("Bottom"), bounds.top() + bounds.height());
    }
    s.WriteBool(kMain, QStringLiteral("Show Empty Folders"), ShowEmptyFolders);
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
    tbFile->setVisible(Action(QStringLiteral("acShowFileBar"))->isChecked());
    tbEdit->setVisible(Action(QStringLiteral("acShowEditBar"))->isChecked());
}

void TfmMainBase::ResetToolbars()
{
    tbFile->setVisible(false);
    tbEdit->setVisible(true);
    Action(QStringLiteral("acShowFileBar"))->setChecked(false);
    Action(QStringLiteral("acShowEditBar"))->setChecked(true);
}

void TfmMainBase::BuildColumns()
{
    m_browser->BuildColumns();
}

void TfmMainBase::ApplyFolderPreset(int preset)
{
    TGroupFieldRefList* folders = GetFolderFields(ViewLevel);
    if (!folders)
        return;
    folders->FreeAll();
    if (preset == -2) {
        if (TGroupFieldRefList* custom = GetCustomFolderFields(ViewLevel))
            folders->CopyFrom(*custom);
        return;
    }
    const auto& presets = m_root->MetaInfo().DefaultFolders[size_t(ViewLevel)];
    if (preset >= 0 && preset < presets.size()) {
        for (int id : presets[preset]) {
            if (TDataField* field = m_root->MetaInfo().FieldByID(id))
                folders->AddGroupField(field);
        }
    }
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
    if (m_browser)
        m_browser->StoreColumnWidths();
    ListMode = mode;
    BuildColumns();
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
    const bool updating = Updating;
    Updating = true;
    m_browser->RestoreState(m_state, item, select);
    Updating = updating;
    UpdateStatusBar();
}

void TfmMainBase::RefreshAll()
{
    SaveState();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateActions();
}

void TfmMainBase::BeginListChange()
{
    ListReady = false;
    m_listItems->Clear();
    m_browser->Clear();
}

void TfmMainBase::OnSelectionChanged()
{
    UpdateActions();
    UpdateStatusBar();
}

void TfmMainBase::UpdateActions()
{
    const bool hasItem = GetSelectedItem() != nullptr;
    Action(QStringLiteral("acDuplicateItem"))->setEnabled(hasItem);
    Action(QStringLiteral("acRemoveItem"))->setEnabled(hasItem);
    pnTree->setVisible(true);
    ShowDetails();
}

void TfmMainBase::UpdateTitle()
{
    setWindowTitle(GetApplicationTitle() + QStringLiteral(" - ") + m_root->GetCaption());
}

void TfmMainBase::UpdateStatusBar()
{
    pnCount->setText(GetCountText(ListMode, ListReady ? m_listItems->Count() : 0));
    pnSelection->setText(QStringLiteral("Selected: ") + GetSelectionText(ListMode, m_browser->SelectedCount()));
    pnFilter->setText(QStringLiteral("Filter: [None]"));
}

QString TfmMainBase::GetCountText(int mode, int count) const
{
    switch (mode) {
    case 0:
        return QStringLiteral("%1 %2 items").arg(count).arg(QStringLiteral("Object"));
    case 1:
        return QStringLiteral("%1 %2 items").arg(count).arg(QStringLiteral("Group"));
    case 3:
        return QStringLiteral("%1 %2").arg(count).arg(QStringLiteral("Stories/Articles"));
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
    if (pnRight->sizes().value(1) == 0 && m_shown)
        return;
    TDataItem* item = GetCurrentItem();
    if (!item) {
        htDetails->hide();
        return;
    }
    // A plain page of the item's values; the template-driven page replaces it.
    QString html = QStringLiteral("<html><body><h3>%1</h3><table>").arg(HtmlEscape(item->GetCaption()));
    const TMetaInfo& meta = m_root->MetaInfo();
    for (int i = 0; i < meta.FieldCount(); ++i) {
        const TDataField* field = meta.FieldAt(i);
        if (!field->HasLevel(lvMain) || field->FieldID() == 1)
            continue;
        const QString value = item->getValueAsText(field);
        if (value.isEmpty() || value == QLatin1String("0"))
            continue;
        html += QStringLiteral("<tr><td><b>%1</b>&nbsp;</td><td>%2</td></tr>")
                    .arg(HtmlEscape(field->GetDisplayLabel()), HtmlEscape(value));
    }
    html += QStringLiteral("</table>");
    bool exists = false;
    const QString cover = item->GetFrontImageFile().isEmpty()
        ? QString()
        : ResolvePath(item->GetFrontImageFile(), Prefs().ImageBaseFolder, &exists);
    if (exists)
        html += QStringLiteral("<p><img src=\"%1\" height=\"200\"></p>")
                    .arg(HtmlEscape(QUrl::fromLocalFile(cover).toString()));
    html += QStringLiteral("</body></html>");
    htDetails->setHtml(html);
    htDetails->show();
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

TDataItem* TfmMainBase::GetSelectedItem() const
{
    return m_browser && m_browser->HasSelectedNode() ? GetCurrentItem() : nullptr;
}

void TfmMainBase::GetSelectedItems(TDataRefList& list) const
{
    m_browser->GetSelectedItems(list);
}

// ---------------------------------------------------------------------------------------------
// Collection file commands

void TfmMainBase::NewCollection()
{
    BeginListChange();
    m_root->Clear();
    m_root->MetaInfo().LoadLabelsFromRegistry(Settings());
    ListReady = true;
    m_state.Clear();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateTitle();
    UpdateActions();
}

void TfmMainBase::OpenCollection()
{
    TBookPrefs& prefs = Prefs();
    const QString file = GetOpenFileName(
        {QStringLiteral("Open Collection"), prefs.DataFolder, QString(), CollectionFileFilter(), QString(), false},
        this);
    if (file.isEmpty())
        return;
    BeginListChange();
    if (m_root->LoadFromFile(file, prefs.AutoBackup)) {
        prefs.CurrentDatabase = m_root->FileName();
        prefs.DataFolder = QFileInfo(file).absolutePath() + QLatin1Char('/');
        BuildColumns();
        BuildFolderMenus();
    } else if (!prefs.CurrentDatabase.isEmpty() && !m_root->LoadFromFile(prefs.CurrentDatabase, prefs.AutoBackup)) {
        m_root->Clear();
    }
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
    return m_root->SaveToFile(m_root->FileName());
}

bool TfmMainBase::SaveCollectionAs()
{
    TBookPrefs& prefs = Prefs();
    const QString suggested = m_root->FileName().isEmpty() ? QString() : QFileInfo(m_root->FileName()).fileName();
    const QString file = GetSaveFileName({QStringLiteral("Save Collection"), prefs.DataFolder, suggested,
                                             CollectionFileFilter(), m_root->GetFileExtension(), true},
        this);
    bool saved = false;
    if (!file.isEmpty() && m_root->SaveToFile(file)) {
        prefs.CurrentDatabase = m_root->FileName();
        prefs.DataFolder = QFileInfo(file).absolutePath() + QLatin1Char('/');
        m_browser->SetRootCaption(m_root->GetCaption());
        saved = true;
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
    const int before = m_root->Items().Count();
    m_root->MergeFile(file);
    // The merge reports its own failures; it took something when the book list grew.
    if (m_root->Items().Count() != before)
        SaveCollection();
    ListReady = true;
    m_state.Clear();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateTitle();
    UpdateActions();
}

void TfmMainBase::DuplicateItem()
{
    TDataItem* item = GetCurrentItem();
    if (!item)
        return;
    SaveState();
    TMainDataList& items = m_root->Items();
    std::unique_ptr<TDataItem> copy = item->Duplicate(&items, &items, false);
    TDataItem* duplicate = copy.get();
    if (Prefs().AutoIncrementIndex) {
        duplicate->SetIndex(m_root->NextIndex());
        m_root->IncrementNextIndex();
    }
    items.AddOwned(std::move(copy));
    item->CopyThumbnailTo(duplicate);
    SaveCollection();
    RebuildTree();
    RestoreState(duplicate, true);
    UpdateActions();
}

void TfmMainBase::RemoveItems()
{
    TDataRefList targets;
    if (ListMode == 2)
        GetSelectedItems(targets);
    const bool confirm = Prefs().ConfirmItemRemoval;
    if (ListMode == 2 && targets.Count() > 0) {
        const QString question = targets.Count() == 1
            ? QStringLiteral("Are you sure you want to remove\r\n\"%1\" ?").arg(targets.Items(0)->GetShortCaption())
            : QStringLiteral("Are you sure you want to remove the %1 selected items ?").arg(targets.Count());
        if (confirm && !AskYesNo(question, this))
            return;
    } else {
        TDataItem* item = GetCurrentItem();
        if (!item)
            return;
        if (confirm && !AskYesNo(QStringLiteral("Are you sure you want to remove this item ?"), this))
            return;
        targets.Add(item);
    }
    SaveState();
    // From here on the shown rows may refer to freed books.
    ListReady = false;
    const bool updating = Updating;
    Updating = true;
    for (TDataItem* item : targets) {
        if (item->CurrentLoan()
            && !AskYesNo(QStringLiteral("This item is loaned. Are you sure you want to remove it?"), this))
            continue;
        m_root->Loans().RemoveLoansOf(item);
        item->SetCurrentLoan(nullptr);
        m_root->Items().FreeItem(item);
    }
    m_listItems->Clear();
    Updating = updating;
    ListReady = true;
    SaveCollection();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateActions();
    UpdateTitle();
}

void TfmMainBase::CheckDemoCollection()
{
    if (m_root->FileName() != DemoCollectionPath())
        return;
    if (!AskYesNo(
            QStringLiteral("The demo collection is currently active.\r\nDo you want to create a new collection "
                           "now?\r\n\r\nTo create a new collection and start adding data to it, select Yes.\r\n\r\n"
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
    m_root->SetFileName(name);
    UpdateTitle();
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
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
