// The main window's commands: its own entries in the command table, the menus, popup menus and
// toolbars built from the table, and their access keys.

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
#include <QActionGroup>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QModelIndex>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

namespace {

// Removes a menu's entries without deleting one that may be running its own trigger right now.
void EmptyMenu(QMenu* menu)
{
    // actions() returns a copy, so removing entries inside the loop does not disturb the
    // iteration.
    for (QAction* action : menu->actions()) {
        menu->removeAction(action);
        // Only actions that the menu owns are deleted; other actions are just taken out. Deferred
        // deletion lets a trigger that is still running finish.
        if (action->parent() == menu)
            action->deleteLater();
    }
}

} // namespace

void TfmMainBase::RegisterCommands(TCommandRegistry& r)
{
    // Wraps a member function without arguments as a Run handler; the checked state that the
    // handler receives is dropped.
    auto slot = [this](void (TfmMainBase::*method)()) { return [this, method](bool) { (this->*method)(); }; };
    // The pattern is turned into a QString and held by the handler, which passes it unchanged to
    // OpenWebPage.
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
    // This submenu belongs to the tree's popup menu, not to the menu bar.
    r.AddMenu({.Name = "miTreeFolders", .Caption = "&Folders", .Container = "pmTree", .Order = 900,
        .Icon = "folder"});

    // With no Places this command stands in no menu or toolbar built from the table.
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
    // Selecting everything changes the selection, so both the enabled state of the actions and the
    // selection pane are refreshed.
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
            // A cancelled dialog gives no value and leaves the search box as it was.
            if (!text)
                return;
            // setText fires textChanged but not textEdited, so the typing timer stays off and the
            // search runs straight away below.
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
    // Each built-in bar gets a checkable show command in both the Toolbar menu and the toolbar
    // popup menu. Its name must match the one Toolbars() pairs with its bar.
    for (const auto& bar : bars) {
        r.AddCommand({.Name = bar.Name, .Caption = bar.Caption, .Places = {{"miToolbar", bar.Order}, {"pmToolbar", bar.Order}},
            .Checkable = true, .Run = slot(&TfmMainBase::ToolbarVisibilityChanged)});
    }
    r.AddCommand({.Name = "acResetToolbar", .Caption = "&Reset Toolbar", .Hint = "Reset Default Toolbar",
        .Icon = "edit-reset",
        .Places = {{"miToolbar", 200}, {"pmToolbar", 200}}, .Run = slot(&TfmMainBase::ResetToolbars)});
    r.AddCommand({.Name = "acRefresh", .Caption = "&Refresh", .Hint = "Refresh", .Icon = "view-refresh",
        .Shortcut = QKeySequence(Qt::Key_F5), .Places = {{"miView", 700}}, .Run = slot(&TfmMainBase::RefreshAll)});
    // The column and sort commands are enabled only while the list shows items.
    auto inItemList = [this] { return ListShowsItems(); };
    r.AddCommand({.Name = "acColumnFields", .Caption = "&Columns...", .Hint = "Columns", .Icon = "view-file-columns",
        .Places = {{"miView", 300}, {"tbView", 300}, {"pmList", 400}}, .Run = slot(&TfmMainBase::EditColumnFields),
        .Enabled = inItemList});
    r.AddCommand({.Name = "acSortFields", .Caption = "&Sort Order...", .Hint = "Sort Order", .Icon = "view-sort",
        .Places = {{"miView", 310}, {"tbView", 310}, {"pmList", 410}}, .Run = slot(&TfmMainBase::EditSortFields),
        .Enabled = inItemList});
    // Has no Places; the folder menus' Custom entry calls EditFolderFields directly.
    r.AddCommand({.Name = "acFolderFields", .Caption = "&Folder Fields...", .Hint = "Folder Fields", .Icon = "folder",
        .Run = slot(&TfmMainBase::EditFolderFields)});
    r.AddCommand({.Name = "acFieldNames", .Caption = "Field &Names...", .Hint = "Change Field Names",
        .Icon = "edit-rename", .Places = {{"miSettings", 20}}, .Run = slot(&TfmMainBase::EditFieldNames)});

    r.AddCommand({.Name = "acPrefs", .Caption = "&Preferences...", .Hint = "Preferences", .Icon = "configure",
        .Places = {{"miSettings", 900}}, .Run = [this](bool) {
            // The settings are applied only when the dialog is accepted.
            if (ExecutePrefsDialog(this, m_root.get())) {
                Prefs().ApplyToModel();
                // Every picture decides at each drawing between the desktop's theme and the bundled
                // set, so the new appearance reaches them without being handed out again.
                ApplyAppearance(Prefs().Appearance);
                RefreshAll();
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
    // The base window has no features of its own; the makers in FeatureMakers add them in
    // CreateCommands.
    return {};
}

void TfmMainBase::CreateCommands()
{
    // Order matters: the window's own commands first, then every feature registers into the same
    // registry. Next comes a show command for each toolbar the features declared, and only after
    // that are the actions created from the complete table.
    m_commands = std::make_unique<TCommandRegistry>();
    RegisterCommands(*m_commands);
    m_features = CreateFeatures();
    for (const TFeatureMaker& maker : FeatureMakers())
        m_features.push_back(maker());
    for (const std::unique_ptr<ICommandFeature>& feature : m_features)
        feature->RegisterCommands(*m_commands, *this);
    // Feature toolbars get show commands in the same two menus as the built-in bars, and all of
    // them call ToolbarVisibilityChanged.
    for (const TToolbarDescription& bar : m_commands->Toolbars()) {
        m_commands->AddCommand({.Name = bar.ShowCommand, .Caption = bar.ShowCaption, .Hint = {},
            .Places = {{"miToolbar", bar.ShowOrder}, {"pmToolbar", bar.ShowOrder}}, .Checkable = true,
            .Run = [this](bool) { ToolbarVisibilityChanged(); }});
    }
    CreateCommandActions(*m_commands, this);
}

void TfmMainBase::BuildToolbars()
{
    // Every bar has 22-pixel icon-only buttons, and a right click on it opens pmToolbar. The
    // lambda reads pmToolbar at click time, so it is fine that the menu is created at the end of
    // this method.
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
    // The folder button is created here but inserted into the View bar in BuildMenus, after the
    // registry has filled that bar.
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
    // Each keystroke restarts this single-shot timer, so the search runs 250 ms after the last
    // key.
    m_searchTimer->setInterval(250);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { QuickSearch(edSearch->text()); });
    connect(edSearch, &QLineEdit::returnPressed, this, [this] {
        m_searchTimer->stop();
        QuickSearch(edSearch->text());
    });
    connect(edSearch, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes only from typing. Collections with more than kLiveSearchLimit items are
        // searched only on Enter.
        if (!text.isEmpty() && m_root && m_root->Items().Count() <= kLiveSearchLimit)
            m_searchTimer->start();
    });
    // An emptied box, by typing or by the clear button, ends the search.
    connect(edSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            return;
        m_searchTimer->stop();
        // The empty search runs only when a search is in effect, so clearing an idle box does
        // nothing.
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
    // The third value is the default visibility: the File bar is hidden by default, the other
    // built-in bars are shown.
    std::vector<TToolbarEntry> bars = {{tbMain, QStringLiteral("acShowMainBar"), true},
        {tbFile, QStringLiteral("acShowFileBar"), false}, {tbEdit, QStringLiteral("acShowEditBar"), true},
        {tbView, QStringLiteral("acShowViewBar"), true}, {tbSearch, QStringLiteral("acShowSearchBar"), true}};
    bars.insert(bars.end(), m_featureBars.begin(), m_featureBars.end());
    return bars;
}

QAction* TfmMainBase::AddProxy(QMenu* menu, QAction* action, const QString& caption)
{
    // The proxy belongs to the menu. Its icon, status tip and caption are copied once, while
    // enabled and visible follow the original on each change.
    auto* proxy = new QAction(action->icon(), caption, menu);
    proxy->setObjectName(action->objectName() + QStringLiteral("Proxy"));
    proxy->setStatusTip(action->statusTip());
    proxy->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, proxy, [action, proxy] {
        proxy->setEnabled(action->isEnabled());
        proxy->setVisible(action->isVisible());
    });
    // Triggering the proxy triggers the original, so the checked state and the handler stay with
    // the original action.
    connect(proxy, &QAction::triggered, action, &QAction::trigger);
    menu->addAction(proxy);
    return proxy;
}

QAction* TfmMainBase::Action(const QString& name) const
{
    // The window's own direct-child actions win; after them the details panel's actions are tried,
    // and null means neither has the name.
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
        // Toolbars are looked up among direct children only, while menus are searched at any
        // depth, which covers submenus.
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
    // If "No Folders" is missing, indexOf gives -1, so the button goes before the bar's first
    // entry, or at its end when the bar is empty. With acNoFolders at index 0, the button goes
    // before the entry at index 1.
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
    // The details panel fills the template submenu itself.
    m_details->AddTemplateMenu(menu("miSettingsTemplates"));
    // The print action exists only if some feature registered it.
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
        // The position is in viewport coordinates, so it is mapped from the viewport.
        pmTree->popup(view->viewport()->mapToGlobal(pos));
    }
}

void TfmMainBase::ShowListMenu(const QPoint& pos)
{
    // The list's position is mapped from the list view itself.
    pmList->popup(m_browser->ListView()->mapToGlobal(pos));
}

void TfmMainBase::FillFolderMenu(QMenu* menu)
{
    EmptyMenu(menu);
    auto* group = new QActionGroup(menu);
    auto entry = [this, menu, group](const QString& caption, const QIcon& icon, int preset) {
        QAction* action = menu->addAction(icon, caption);
        action->setCheckable(true);
        // Entry values: -1 is No Folders, 0 to n-1 are the presets of the current level, and -2 is
        // Custom. The entry whose value equals GroupFieldPreset is checked.
        action->setChecked(preset == GroupFieldPreset);
        action->setData(preset);
        group->addAction(action);
        // Run after the menu has closed: choosing rebuilds this very menu.
        connect(action, &QAction::triggered, this,
            [this, preset] { QTimer::singleShot(0, this, [this, preset] { ChooseFolderPreset(preset); }); });
    };
    entry(QStringLiteral("No Folders"), ThemeIcon(QStringLiteral("view-list-text")), -1);
    menu->addSeparator();
    // Only the presets of the current ViewLevel are listed, numbered from 0 in their stored order.
    const auto& presets = m_root->MetaInfo().DefaultFolders[size_t(ViewLevel)];
    for (int i = 0; i < presets.size(); ++i)
        entry(PresetTitle(i, TFolderLogic::PresetCaption(m_root->MetaInfo(), presets[i])),
            ThemeIcon(QStringLiteral("folder")), i);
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
        // A folder submenu that the registry did not build is skipped.
        if (menu)
            FillFolderMenu(menu);
    }
    // The label beside the tree shows the current preset's title with the captions of its folder
    // fields.
    laTreeFolders->setText(PresetTitle(GroupFieldPreset, TFolderLogic::FolderCaption(GetFolderFields(ViewLevel))));
}

bool TfmMainBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == laTreeFolders && event->type() == QEvent::MouseButtonPress) {
        // A press on the label opens the folder menu at the cursor, and returning true consumes
        // the press.
        pmFolders->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
