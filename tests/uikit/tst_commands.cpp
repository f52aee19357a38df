// The command table: actions made from descriptions, and menus, popup menus and toolbars filled
// from it in order, with separators between groups, proxies under other captions and submenus at
// any depth.

#include "uikit/commands.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QWidget>

namespace {

// "name" for an action, "-" for a separator, ">name" for a submenu, "name=caption" for a proxy.
QStringList Layout(const QWidget* container)
{
    QStringList texts;
    for (const QAction* action : container->actions()) {
        // A separator with an object name shows as "-" followed by that name, so
        // "-miLinkSeparator" is told apart from an unnamed "-".
        if (action->isSeparator())
            texts << (action->objectName().isEmpty() ? QStringLiteral("-")
                                                     : QStringLiteral("-") + action->objectName());
        else if (action->menu())
            texts << QStringLiteral(">") + action->menu()->objectName();
        else if (action->objectName().endsWith(QLatin1String("Proxy")))
            texts << action->objectName().chopped(5) + QLatin1Char('=') + action->text();
        else
            texts << action->objectName();
    }
    return texts;
}

} // namespace

// Each test fills a TCommandRegistry, builds actions and containers for it inside a TWindow, and
// reads the results back by object name.
class TestCommands final : public QObject
{
    Q_OBJECT

private:
    // Every menu, toolbar, action and separator is parented to Owner, so destroying the TWindow
    // frees them all; BarMenus keeps menu-bar menus in the order the builder asks for them, and
    // Ran and LastChecked are written by a Run callback.
    struct TWindow
    {
        QWidget Owner;
        std::vector<QMenu*> BarMenus;
        QMenu* Popup = nullptr;
        QToolBar* Bar = nullptr;
        int Ran = 0;
        bool LastChecked = false;
    };

    // The popup "pmList" and toolbar "tbEdit" exist before building so ContainerOf can find them
    // by name, and CreateCommandActions runs first so ActionOf finds the actions.
    static void Build(TWindow& w, const TCommandRegistry& registry)
    {
        w.Popup = new QMenu(&w.Owner);
        w.Popup->setObjectName(QStringLiteral("pmList"));
        w.Bar = new QToolBar(&w.Owner);
        w.Bar->setObjectName(QStringLiteral("tbEdit"));
        CreateCommandActions(registry, &w.Owner);
        TCommandContainers containers;
        // A toolbar of that name is preferred over a menu; the result is null when neither exists,
        // which is how a place in "miMissing" finds nothing.
        containers.ContainerOf = [&w](const QString& name) -> QWidget* {
            if (auto* bar = w.Owner.findChild<QToolBar*>(name))
                return bar;
            return w.Owner.findChild<QMenu*>(name);
        };
        containers.ActionOf = [&w](const QString& name) { return w.Owner.findChild<QAction*>(name); };
        // Only the caption is set here, so the object names compared later must come from the
        // builder itself.
        containers.AddMenuBarMenu = [&w](const TMenuDescription& menu) {
            auto* created = new QMenu(menu.Caption, &w.Owner);
            w.BarMenus.push_back(created);
            return created;
        };
        // The proxy belongs to the menu and carries its own caption; its name is the real action's
        // name plus "Proxy" so Layout can recognise it, and triggering it triggers the real
        // action.
        containers.AddProxy = [](QMenu* menu, QAction* action, const QString& caption) {
            auto* proxy = new QAction(caption, menu);
            proxy->setObjectName(action->objectName() + QStringLiteral("Proxy"));
            QObject::connect(proxy, &QAction::triggered, action, &QAction::trigger);
            menu->addAction(proxy);
            return proxy;
        };
        // Separators are parented directly to Owner, which lets a named one be found with
        // FindDirectChildrenOnly.
        containers.SeparatorOwner = &w.Owner;
        BuildCommandContainers(registry, containers);
    }

    // Caption equals name, so only the places differ between commands made here.
    static TCommand Command(const char* name, std::vector<TCommandPlace> places)
    {
        return {.Name = QString::fromLatin1(name), .Caption = QString::fromLatin1(name), .Places = std::move(places)};
    }

private slots:
    void containersFollowOrderGroupsAndNesting()
    {
        TCommandRegistry r;
        // Registered out of order: the order numbers decide.
        r.AddMenu({.Name = "miHelp", .Caption = "&Help", .Order = 900});
        r.AddMenu({.Name = "miFile", .Caption = "&File", .Order = 100});
        r.AddMenu({.Name = "miImport", .Caption = "&Import From", .Container = "miFile", .Order = 200});
        r.AddMenu({.Name = "miDeep", .Caption = "Deep", .Container = "miImport", .Order = 500});
        // A place pairs a container with an order number; the optional third field is a proxy
        // caption and the fourth a separator name.
        r.AddCommand(Command("acExit", {{"miFile", 900}}));
        r.AddCommand(Command("acOpen", {{"miFile", 110}, {"tbEdit", 110}}));
        r.AddCommand(Command("acNew", {{"miFile", 100, "&New"}, {"tbEdit", 100}}));
        r.AddCommand(Command("acOther", {{"miImport", 100}}));
        r.AddCommand(Command("acDeeper", {{"miDeep", 100}}));
        r.AddCommand(Command("acAbout", {{"miHelp", 100}, {"pmList", 100}}));
        r.AddCommand(Command("acLink", {{"miHelp", 300, {}, "miLinkSeparator"}}));
        r.AddCommand(Command("acNowhere", {{"miMissing", 100}}));

        TWindow w;
        Build(w, r);
        // Only menus without a Container reach the menu bar, ordered by number (100 before 900)
        // although "miHelp" was added first.
        QCOMPARE(int(w.BarMenus.size()), 2);
        QCOMPARE(w.BarMenus[0]->objectName(), QStringLiteral("miFile"));
        QCOMPARE(w.BarMenus[1]->objectName(), QStringLiteral("miHelp"));
        // The expected list shows 100 and 110 side by side, then a separator before each of 200
        // and 900, and the caption "&New" turning acNew into a proxy.
        QCOMPARE(Layout(w.BarMenus[0]), (QStringList {"acNew=&New", "acOpen", "-", ">miImport", "-", "acExit"}));
        QCOMPARE(
            Layout(w.Owner.findChild<QMenu*>(QStringLiteral("miImport"))), (QStringList {"acOther", "-", ">miDeep"}));
        QCOMPARE(Layout(w.Owner.findChild<QMenu*>(QStringLiteral("miDeep"))), QStringList {"acDeeper"});
        // A place that names a separator gets that named separator in front of its entry instead
        // of an unnamed one.
        QCOMPARE(Layout(w.BarMenus[1]), (QStringList {"acAbout", "-miLinkSeparator", "acLink"}));
        QVERIFY(w.Owner.findChild<QAction*>(QStringLiteral("miLinkSeparator"), Qt::FindDirectChildrenOnly));
        // The toolbar places have no caption, so the toolbar holds the real actions, and 100 and
        // 110 stay without a separator.
        QCOMPARE(Layout(w.Bar), (QStringList {"acNew", "acOpen"}));
        QCOMPARE(Layout(w.Popup), QStringList {"acAbout"});
        // A command placed in a container nobody has still gets its action.
        QVERIFY(w.Owner.findChild<QAction*>(QStringLiteral("acNowhere")));
    }

    void actionsRunUpdateAndExcludeEachOther()
    {
        TCommandRegistry r;
        TWindow w;
        bool enabled = false;
        // The comma expression both counts the run and stores the checked state passed in.
        r.AddCommand({.Name = "acFirst",
            .Caption = "First",
            .Checkable = true,
            .ExclusiveGroup = "Style",
            .Run = [&w](bool checked) { ++w.Ran, w.LastChecked = checked; }});
        // acSecond reads enabled through a captured reference, so it starts disabled, and it
        // always reports itself checked.
        r.AddCommand({.Name = "acSecond",
            .Caption = "Second",
            .Checkable = true,
            .ExclusiveGroup = "Style",
            .Enabled = [&enabled] { return enabled; },
            .Checked = [] { return true; }});
        // A later description of the same name replaces the earlier one.
        r.AddCommand({.Name = "acPlain", .Caption = "Old"});
        // With no hint, the tooltip checked below is the caption without its "&".
        r.AddCommand({.Name = "acPlain", .Caption = "&Plain...", .Hint = {}, .Shortcut = QKeySequence(Qt::Key_F7)});
        // Three, not four, because the second acPlain replaced the first.
        QCOMPARE(int(r.Commands().size()), 3);
        Build(w, r);

        auto action = [&w](const char* name) { return w.Owner.findChild<QAction*>(QString::fromLatin1(name)); };
        QCOMPARE(action("acPlain")->text(), QStringLiteral("&Plain..."));
        QCOMPARE(action("acPlain")->toolTip(), QStringLiteral("Plain..."));
        QCOMPARE(action("acPlain")->shortcut(), QKeySequence(Qt::Key_F7));

        // Triggering a checkable action toggles it on, so Run receives true.
        action("acFirst")->trigger();
        QCOMPARE(w.Ran, 1);
        QVERIFY(w.LastChecked);
        // acSecond reports checked, and because both actions share the "Style" group, acFirst is
        // unchecked.
        UpdateCommandStates(r, [&w](const QString& name) { return w.Owner.findChild<QAction*>(name); });
        QVERIFY(!action("acSecond")->isEnabled());
        QVERIFY(action("acSecond")->isChecked());
        QVERIFY(!action("acFirst")->isChecked());
        // Enabled is asked again at each update, so changing the captured flag takes effect on the
        // next call.
        enabled = true;
        UpdateCommandStates(r, [&w](const QString& name) { return w.Owner.findChild<QAction*>(name); });
        QVERIFY(action("acSecond")->isEnabled());
    }

    void updateRulesShowHideAndRecaption()
    {
        TWindow w;
        TCommandRegistry r;
        // While folder is empty the action is hidden and shows the fallback caption without dots.
        QString folder;
        r.AddCommand({.Name = "acFolder",
            .Caption = "Edit &Lookup Item...",
            .Places = {{"pmList", 100}},
            .Visible = [&folder] { return !folder.isEmpty(); },
            .DynamicCaption =
                [&folder] {
                    return folder.isEmpty() ? QStringLiteral("Edit Lookup Item")
                                            : QStringLiteral("Edit %1...").arg(folder);
                }});
        Build(w, r);
        QAction* action = w.Owner.findChild<QAction*>(QStringLiteral("acFolder"));
        const auto update
            = [&] { UpdateCommandStates(r, [&w](const QString& name) { return w.Owner.findChild<QAction*>(name); }); };
        update();
        QVERIFY(!action->isVisible());
        QCOMPARE(action->text(), QStringLiteral("Edit Lookup Item"));
        // The "&" of the folder name passes into the caption and becomes the mnemonic.
        folder = QStringLiteral("&Author");
        update();
        QVERIFY(action->isVisible());
        QCOMPARE(action->text(), QStringLiteral("Edit &Author..."));
    }
};

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
