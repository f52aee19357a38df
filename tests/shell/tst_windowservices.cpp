// The seams between the main window and its features: a feature registers its commands and reaches
// the window only through the window services; modal dialogs are driven by object name through
// the dialog hook.

#include "shell/filterdialog.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/appfolders.h"
#include "uikit/commands.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"
#include "uikit/prefs.h"
#include "uikit/windowservices.h"

#include "model/book.h"
#include "model/filters.h"
#include "util/regini.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

// A feature as a feature library writes one: a menu of its own, a command in it, in the list's
// popup menu and on the edit toolbar, enabled only with a book at hand.
class TMarkFeature final : public ICommandFeature
{
public:
    // Pointer to the window's services, stored by RegisterCommands. The command's Run and Enabled
    // lambdas both dereference it, so they work only after registration has run.
    IMainWindowServices* Services = nullptr;

    // Records the services, then adds the feature's own top-level menu with Order 600. The first
    // test shows this order puts it between miLists and miLoans. It then adds one command placed
    // in that menu, in the list popup and on the edit toolbar, each place with its own position.
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override
    {
        Services = &services;
        registry.AddMenu({.Name = "miMarks", .Caption = "&Marks", .Order = 600});
        registry.AddCommand({.Name = "acMarkRead",
            .Caption = "Mark as &Read",
            .Hint = "Mark the book as read",
            .Shortcut = QKeySequence(Qt::CTRL | Qt::Key_R),
            .Places = {{"miMarks", 100}, {"pmList", 300}, {"tbEdit", 300}},
            .Run = [this](bool) { MarkCurrent(); },
            .Enabled = [this] { return dynamic_cast<TBook*>(Services->CurrentItem()) != nullptr; }});
    }

private:
    // Looks up the current item again each time it runs and does nothing when it is not a book.
    // Otherwise it appends " (read)" to the main section title, so "Dune" becomes "Dune (read)",
    // and hands the book to CommitChange. The second test shows that CommitChange saves to file at
    // once and keeps the book current.
    void MarkCurrent()
    {
        auto* book = dynamic_cast<TBook*>(Services->CurrentItem());
        if (!book)
            return;
        book->MainSection().Title += QStringLiteral(" (read)");
        Services->CommitChange(book);
    }
};

// Lets the tests reach the feature that the registered maker created, while ownership goes with
// the returned unique_ptr. It is reset in cleanup so no test sees the feature of the one before.
TMarkFeature* g_feature = nullptr;

// Turns a widget's actions into their object names in order, with "-" for each separator. This
// lets a menu or toolbar layout be compared as one string list.
QStringList EntryTexts(const QWidget* container)
{
    QStringList texts;
    for (const QAction* action : container->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return texts;
}

} // namespace

// Each test gets a fresh bench window built by Start. Because the mark feature's maker is
// registered in init, before Start, the window picks the feature up while it is built.
class TestWindowServices final : public QObject
{
    Q_OBJECT

private:
    // Set up in init and torn down in cleanup, so every test starts from a new window and
    // collection.
    TWindowBench m_bench;

    void Start() { m_bench.Start(); }

    TVellumbrixListView* List() const { return m_bench.List(); }
    TBookRoot& Root() const { return m_bench.Root(); }
    QAction* Action(const char* name) const { return m_bench.Action(name); }

private slots:
    // Clearing the makers before adding the mark feature's maker leaves that maker as the only one
    // in the list. This keeps the menus and toolbars that the tests compare predictable.
    void init()
    {
        m_bench.SetUp();
        ClearFeatureMakers();
        AddFeatureMaker([] {
            auto feature = std::make_unique<TMarkFeature>();
            g_feature = feature.get();
            return feature;
        });
    }

    // Resets the feature pointer and the maker list after teardown, so nothing from this test
    // reaches the next one.
    void cleanup()
    {
        m_bench.TearDown();
        g_feature = nullptr;
        ClearFeatureMakers();
    }

    void aFeatureAddsItsMenuPopupAndToolbarEntries()
    {
        Start();
        // The services handed to the feature are the main window itself, so the feature reaches
        // the window only through that interface.
        QVERIFY(g_feature && g_feature->Services == m_bench.Window());
        QStringList menus;
        for (const QAction* entry : m_bench.Window()->menuBar()->actions())
            menus << entry->menu()->objectName();
        // Order 600 sorts the feature's menu among the built-in ones, here after miLists and
        // before miLoans.
        QCOMPARE(menus,
            (QStringList {"miFile", "miEdit", "miSearch", "miView", "miLists", "miMarks", "miLoans", "miSettings",
                "miInternet", "miHelp"}));
        QCOMPARE(
            EntryTexts(m_bench.Window()->findChild<QMenu*>(QStringLiteral("miMarks"))), QStringList {"acMarkRead"});
        // Each in its own group: a separator stands in front.
        QCOMPARE(EntryTexts(m_bench.Window()->findChild<QMenu*>(QStringLiteral("pmList"))),
            (QStringList {"acAddItemProxy", "acEditItemProxy", "acRemoveItemProxy", "-", "acEditLookupItemFromList",
                "acManageLookupListFromList", "-", "acMarkRead", "-", "acColumnFields", "acSortFields", "-",
                "acPrintDetailsReport", "acSelectAll"}));
        // Position 300 on the edit toolbar puts the command after the lookup-list group, with a
        // separator in front of it.
        QCOMPARE(EntryTexts(m_bench.Window()->findChild<QToolBar*>(QStringLiteral("tbEdit"))),
            (QStringList {"acAddItem", "acEditItem", "acRemoveItem", "acUndo", "acRedo", "-",
                "acEditLookupLists", "-", "acMarkRead"}));
        // Caption, shortcut and hint from the registration end up as the action's text, shortcut
        // and tooltip.
        QAction* mark = Action("acMarkRead");
        QCOMPARE(mark->text(), QStringLiteral("Mark as &Read"));
        QCOMPARE(mark->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QCOMPARE(mark->toolTip(), QStringLiteral("Mark the book as read"));
    }

    void aFeatureCommandFollowsItsRuleAndCommitsThroughTheServices()
    {
        Start();
        QAction* mark = Action("acMarkRead");
        // Selects a row so that a book is the current item, which is what the Enabled rule asks
        // for.
        List()->SelectRow(2, -1);
        auto* book = dynamic_cast<TBook*>(m_bench.Window()->CurrentItem());
        QVERIFY(book);
        QVERIFY(mark->isEnabled());
        const QString title = book->MainSection().Title;
        const int id = book->GetID();
        // Triggering runs the registered Run lambda, and through MarkCurrent it commits via the
        // services.
        mark->trigger();

        // Saved at once, the tree rebuilt and the changed book still the one at hand.
        QCOMPARE(m_bench.Window()->CurrentItem(), book);
        // Loading the file into a separate root proves the change was written to disk, not just
        // held in memory.
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        auto* reloaded = dynamic_cast<TBook*>(saved.Items().FindByID(id));
        QVERIFY(reloaded);
        QCOMPARE(reloaded->MainSection().Title, title + QStringLiteral(" (read)"));
        // An empty hook log means committing brought up no dialog or message.
        QVERIFY(m_bench.Hook().Log().isEmpty());

        // An empty collection has no book to act on.
        Action("acNew")->trigger();
        // After acNew there is no current item, so the Enabled rule turns the command off.
        QVERIFY(!m_bench.Window()->CurrentItem());
        QVERIFY(!mark->isEnabled());
    }

    // A nextIndex of -1 means "expect the value from before the dialog".
    void preferencesDialogIsDrivenByObjectName_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("nextIndex");
        QTest::newRow("OK stores the typed value") << true << 777;
        QTest::newRow("Cancel keeps the old value") << false << -1;
    }

    void preferencesDialogIsDrivenByObjectName()
    {
        QFETCH(bool, accept);
        QFETCH(int, nextIndex);
        Start();
        const int before = Root().NextIndex();
        bool seen = false;
        if (accept) {
            // AcceptDialog runs the callback and then accepts the dialog. The callback also checks
            // that the dialog is shown, and shown modally.
            m_bench.Hook().AcceptDialog(QStringLiteral("fmPrefs"), [&seen](QDialog& dialog) {
                seen = dialog.isVisible() && dialog.isModal();
                dialog.findChild<QCheckBox*>(QStringLiteral("ckAutoIncrement"))->setChecked(true);
                dialog.findChild<QSpinBox*>(QStringLiteral("edNextIndex"))->setValue(777);
            });
        } else {
            // OnDialog leaves ending the dialog to the callback, which here rejects it after
            // typing 12345. This shows that Cancel discards typed values.
            m_bench.Hook().OnDialog(QStringLiteral("fmPrefs"), [&seen](QDialog& dialog) {
                seen = dialog.isVisible();
                dialog.findChild<QSpinBox*>(QStringLiteral("edNextIndex"))->setValue(12345);
                dialog.reject();
            });
        }
        Action("acPrefs")->trigger();
        QVERIFY(seen);
        // Zero pending dialogs means the queued handler was used up by the fmPrefs dialog.
        QCOMPARE(m_bench.Hook().PendingDialogs(), 0);
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmPrefs")});
        // With OK the stored value is 777; with Cancel it must still equal the value read before.
        QCOMPARE(Root().NextIndex(), nextIndex < 0 ? before : nextIndex);
    }

    void filterDialogIsDrivenByObjectName()
    {
        Start();
        const int all = List()->RowCount();
        m_bench.Hook().AcceptDialog(QStringLiteral("fmFilterBaseNew"), [this](QDialog& dialog) {
            // The cast relies on the hook matching the dialog by its object name fmFilterBaseNew.
            auto& filter = static_cast<TfmFilterBaseNew&>(dialog);
            auto* rare = static_cast<TBoolFilterField*>(filter.AddField(Root().MetaInfo().FieldByID(fidRare)));
            QVERIFY(rare);
            rare->SetValue(TBoolFilterField::Yes);
            filter.RefreshRow(0);
        });
        Action("acEditFilter")->trigger();
        // The filter list for the main level is kept and checked again after the second, unhandled
        // dialog.
        TFilterFieldRefList* active = m_bench.Window()->GetFilter(lvMain);
        QCOMPARE(active->Count(), 1);
        QVERIFY(active->IsActive());
        QVERIFY(List()->RowCount() < all);

        // A dialog with no action queued is cancelled and reported, and changes nothing.
        m_bench.Hook().ClearLog();
        // No handler is queued this time, so the hook cancels the dialog and logs it as not
        // handled.
        Action("acEditFilter")->trigger();
        QCOMPARE(m_bench.Hook().Log(),
            (QStringList {
                QStringLiteral("[dialog] fmFilterBaseNew"), QStringLiteral("[dialog not handled] fmFilterBaseNew")}));
        QCOMPARE(active->Count(), 1);
    }
};

QTEST_MAIN(TestWindowServices)
#include "tst_windowservices.moc"
