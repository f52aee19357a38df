// Every dialog of the window as a user on a 1024x768 screen meets it: it opens centred on its
// owner and wholly on the screen, each focusable control has a name a screen reader can announce,
// Tab walks the controls in reading order, and every menu entry has an access key of its own.

#include "editing/lookuplistmanager.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/listview.h"

#include "model/book.h"
#include "model/lookup.h"
#include "util/regini.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <functional>

namespace {

using TCheck = std::function<void(QDialog&)>;

// How a dialog is reached from the window: Open queues what the dialogs on the way do and runs
// the command; the dialog under test gets the check and is then cancelled.
struct TRoute
{
    const char* Row;
    std::function<void(TWindowBench&, const TCheck&)> Open;
};

// Clicks a button or triggers an action of the dialog by object name.
void Press(QDialog& dialog, const QString& name)
{
    if (auto* button = dialog.findChild<QAbstractButton*>(name)) {
        button->click();
        return;
    }
    if (auto* action = dialog.findChild<QAction*>(name)) {
        action->trigger();
        return;
    }
    QFAIL(qPrintable(QStringLiteral("%1 has no %2").arg(dialog.objectName(), name)));
}

void CheckThenCancel(TWindowBench& bench, const QString& name, const TCheck& check)
{
    bench.Hook().OnDialog(name, [check](QDialog& dialog) {
        check(dialog);
        dialog.reject();
    });
}

// A dialog opened by a window command.
TRoute Direct(const char* row, const char* command, const char* dialog)
{
    return {row, [=](TWindowBench& bench, const TCheck& check) {
                CheckThenCancel(bench, QString::fromLatin1(dialog), check);
                bench.Action(command)->trigger();
            }};
}

// A dialog opened by a control of another dialog that a window command opens.
TRoute Nested(const char* row, const char* command, const char* outer, const char* control, const char* dialog)
{
    return {row, [=](TWindowBench& bench, const TCheck& check) {
                CheckThenCancel(bench, QString::fromLatin1(dialog), check);
                bench.Hook().OnDialog(QString::fromLatin1(outer), [=](QDialog& outerDialog) {
                    Press(outerDialog, QString::fromLatin1(control));
                    outerDialog.reject();
                });
                bench.Action(command)->trigger();
            }};
}

// The item dialog of a lookup list, opened by Add in the list manager.
TRoute LookupItem(const char* row, int fieldID, const char* dialog)
{
    return {row, [=](TWindowBench& bench, const TCheck& check) {
                CheckThenCancel(bench, QString::fromLatin1(dialog), check);
                bench.Hook().OnDialog(QStringLiteral("fmLookupList"), [&bench, fieldID](QDialog& outer) {
                    auto& manager = static_cast<TfmLookupListBase&>(outer);
                    manager.ChooseList(bench.Root().MetaInfo().LookupLists().FindByFieldID(fieldID));
                    Press(outer, QStringLiteral("acAdd"));
                    outer.reject();
                });
                bench.Action("acEditLookupLists")->trigger();
            }};
}

const std::vector<TRoute>& Routes()
{
    static const std::vector<TRoute> routes = {
        Direct("book", "acEditItem", "fmBook"),
        Nested("story", "acEditItem", "fmBook", "acAddSection", "fmBookSection"),
        Nested("online query from the book", "acEditItem", "fmBook", "btOnlineQuery", "fmOnlineQuery"),
        Direct("online query", "acAddByOnlineQuery", "fmOnlineQuery"),
        Direct("lookup list manager", "acEditLookupLists", "fmLookupList"),
        LookupItem("author", fidAuthor, "fmPersonLookupItem"),
        LookupItem("series", fidSeries, "fmSeriesLookupItem"),
        LookupItem("publisher", fidPublisher, "fmURLLookupItem"),
        LookupItem("genre", fidGenre, "fmSortLookupItem"),
        LookupItem("condition", fidCondition, "fmLookupItem"),
        Direct("field defaults", "acFieldDefaults", "fmFieldDefaults"),
        Direct("field names", "acFieldNames", "fmFieldNames"),
        Direct("columns", "acColumnFields", "fmSelectFields"),
        Direct("sort order", "acSortFields", "fmSelectFields"),
        Direct("filter", "acEditFilter", "fmFilterBaseNew"),
        Direct("preferences", "acPrefs", "fmPrefs"),
        Nested("proxy", "acPrefs", "fmPrefs", "btProxy", "fmProxySettings"),
        Direct("loan", "acLoanItem", "fmLoan"),
        Direct("loans", "acLoanList", "fmLoanList"),
        Direct("loan settings", "acLoanSettings", "fmLoanSettings"),
        Direct("statistics", "acStats", "fmStats"),
        Direct("series overview", "acSeries", "fmSeries"),
        Direct("text export", "acExportAscii", "fmExportAscii"),
        Direct("xml export", "acExportXML", "fmExportXML"),
        Direct("html export", "acExportXSL", "fmExportXSL"),
        Nested("list template", "acExportXSL", "fmExportXSL", "btEdit", "fmCreateXSLTemplate"),
        Direct("print", "acPrintDetailsReport", "fmPrintHTML"),
        Nested("print preview", "acPrintDetailsReport", "fmPrintHTML", "btPreview", "fmPrintPreview"),
        Direct("about", "acAbout", "fmAbout"),
        Direct("update check", "acVersionCheck", "fmVersionCheck"),
        Direct("repair links", "acRepairFiles", "fmRepairFiles"),
        Direct("currency", "acConvertCurrency", "fmConvertCurrency"),
        {"import", [](TWindowBench& bench, const TCheck& check) {
             CheckThenCancel(bench, QStringLiteral("fmImport"), check);
             bench.Hook().AnswerFile(QStringLiteral(VB_TEST_DATA_DIR "/import/goodreads_library_export.csv"));
             bench.Action("acImportGoodreads")->trigger();
         }},
    };
    return routes;
}

bool TakesTabFocus(const QWidget* widget, const QWidget* dialog)
{
    if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
        return false;
    // Editors inside item views come and go with the cell.
    for (const QWidget* up = widget->parentWidget(); up && up != dialog; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(up))
            return false;
    }
    return true;
}

QString Describe(const QWidget* widget)
{
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
}

// Runs check once for every combination of the pages of the dialog's tab widgets (one page of
// each at a time is enough: they are checked one after another).
void ForEveryPage(QDialog& dialog, const std::function<void()>& check)
{
    check();
    for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        const int current = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            if (page == current || !tabs->isTabEnabled(page))
                continue;
            tabs->setCurrentIndex(page);
            check();
        }
        tabs->setCurrentIndex(current);
    }
}

QStringList UnnamedControls(QDialog& dialog)
{
    QStringList faults;
    ForEveryPage(dialog, [&] {
        for (QWidget* widget : dialog.findChildren<QWidget*>()) {
            if (!TakesTabFocus(widget, &dialog))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
                const QString fault = Describe(widget);
                if (!faults.contains(fault))
                    faults << fault;
            }
        }
    });
    return faults;
}

// The child of common that holds widget (or widget itself).
QWidget* BranchOf(QWidget* widget, const QWidget* common)
{
    while (widget->parentWidget() != common)
        widget = widget->parentWidget();
    return widget;
}

const QWidget* CommonAncestor(const QWidget* a, const QWidget* b)
{
    for (const QWidget* up = a->parentWidget(); up; up = up->parentWidget()) {
        if (up->isAncestorOf(b))
            return up;
    }
    return nullptr;
}

// Whether second stands before first in reading order: wholly above it, or in the same row and
// wholly to its left. The two are compared as the branches of their nearest common parent, so
// that a group box or page counts as one block of the page it sits on.
// The layout items from layout down to the one that holds child, a widget the layout places.
bool PathTo(QLayout* layout, QWidget* child, QList<QLayoutItem*>& path)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == child) {
            path << item;
            return true;
        }
        if (QLayout* inner = item->layout()) {
            path << item;
            if (PathTo(inner, child, path))
                return true;
            path.removeLast();
        }
    }
    return false;
}

bool Backwards(QWidget* first, QWidget* second)
{
    const QWidget* common = CommonAncestor(first, second);
    if (!common)
        return false;
    QWidget* branchA = BranchOf(first, common);
    QWidget* branchB = BranchOf(second, common);
    QRect a = branchA->geometry();
    QRect b = branchB->geometry();
    // Within one layout the blocks are its items where the two part: a column of a row of
    // columns is read top to bottom before the next column.
    QList<QLayoutItem*> pathA, pathB;
    if (common->layout() && PathTo(common->layout(), branchA, pathA) && PathTo(common->layout(), branchB, pathB)) {
        qsizetype k = 0;
        while (k < pathA.size() && k < pathB.size() && pathA[k] == pathB[k])
            ++k;
        if (k < pathA.size() && k < pathB.size()) {
            a = pathA[k]->geometry();
            b = pathB[k]->geometry();
        }
    }
    const bool above = b.bottom() < a.top();
    const bool sameRow = b.top() <= a.bottom() && a.top() <= b.bottom();
    const bool left = b.right() < a.left();
    return above || (sameRow && left);
}

// The Tab chain is a ring: once round it, reading order allows a single step back (from the
// last control to the first). More than one names every step back.
QStringList TabOrderFaults(QDialog& dialog)
{
    QStringList faults;
    ForEveryPage(dialog, [&] {
        QList<QWidget*> chain;
        QWidget* widget = dialog.nextInFocusChain();
        for (int guard = 0; widget != &dialog && guard < 2000; ++guard, widget = widget->nextInFocusChain()) {
            if (dialog.isAncestorOf(widget) && TakesTabFocus(widget, &dialog) && !chain.contains(widget))
                chain << widget;
        }
        QStringList back;
        for (qsizetype i = 0; chain.size() > 1 && i < chain.size(); ++i) {
            QWidget* first = chain[i];
            QWidget* second = chain[(i + 1) % chain.size()];
            if (Backwards(first, second))
                back << Describe(first) + QStringLiteral(" -> ") + Describe(second);
        }
        if (back.size() > 1) {
            for (const QString& fault : back) {
                if (!faults.contains(fault))
                    faults << fault;
            }
        }
    });
    return faults;
}

QStringList PlacementFaults(QDialog& dialog)
{
    QStringList faults;
    const QRect screen = dialog.screen()->availableGeometry();
    const QRect frame = dialog.frameGeometry();
    if (!screen.contains(frame))
        faults << QStringLiteral("frame %1,%2 %3x%4 not within the screen %5x%6")
                      .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                      .arg(screen.width()).arg(screen.height());
    QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (!owner) {
        faults << QStringLiteral("no owner");
        return faults;
    }
    // Centred on the owner, as far as the screen allows.
    const QRect o = owner->frameGeometry();
    QRect expected(QPoint(o.center().x() - frame.width() / 2, o.center().y() - frame.height() / 2), frame.size());
    expected.moveLeft(std::clamp(expected.left(), screen.left(), std::max(screen.left(), screen.right() - frame.width() + 1)));
    expected.moveTop(std::clamp(expected.top(), screen.top(), std::max(screen.top(), screen.bottom() - frame.height() + 1)));
    const QPoint off = frame.topLeft() - expected.topLeft();
    if (std::abs(off.x()) > 8 || std::abs(off.y()) > 8)
        faults << QStringLiteral("frame at %1,%2, centred would be %3,%4")
                      .arg(frame.x()).arg(frame.y()).arg(expected.x()).arg(expected.y());
    return faults;
}

// The access key of a caption ("Save &As..." -> 'a'), or 0 without one.
QChar AccessKey(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toLower();
    }
    return QChar();
}

// Duplicate and missing access keys among the visible entries of one menu (or the menu bar).
void CheckAccessKeys(const QString& where, const QList<QAction*>& actions, QStringList& faults)
{
    QHash<QChar, QString> taken;
    for (const QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible() || action->text().isEmpty())
            continue;
        const QChar key = AccessKey(action->text());
        if (key.isNull())
            faults << QStringLiteral("%1: \"%2\" has no access key").arg(where, action->text());
        else if (taken.contains(key))
            faults << QStringLiteral("%1: \"%2\" and \"%3\" share %4").arg(where, taken.value(key), action->text(), key);
        else
            taken.insert(key, action->text());
    }
}

void CheckMenu(const QString& where, QMenu* menu, QStringList& faults)
{
    menu->aboutToShow(); // menus that fill themselves when opened
    CheckAccessKeys(where, menu->actions(), faults);
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->isVisible())
            CheckMenu(where + QStringLiteral(" > ") + action->text(), action->menu(), faults);
    }
}

} // namespace

class TestDialogFit final : public QObject
{
    Q_OBJECT

private:
    TWindowBench m_bench;

    void RouteTable()
    {
        QTest::addColumn<int>("route");
        for (size_t i = 0; i < Routes().size(); ++i)
            QTest::newRow(Routes()[i].Row) << int(i);
    }

    // Opens the route's dialog and answers what check found in it.
    QStringList Faults(int route, const std::function<QStringList(QDialog&)>& check)
    {
        QStringList faults;
        bool opened = false;
        Routes()[size_t(route)].Open(m_bench, [&](QDialog& dialog) {
            opened = true;
            faults = check(dialog);
        });
        const QStringList log = m_bench.Hook().Log();
        m_bench.Hook().ClearLog();
        if (!opened)
            faults << QStringLiteral("the dialog did not open: ") + log.join(QStringLiteral(" | "));
        return faults;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));
        m_bench.SetUp();
        m_bench.StartOnCopy();
        // A book with a story, selected, so that every command has something to act on.
        TDataItem* book = m_bench.Root().Items().Items(0);
        m_bench.Select(book);
        QVERIFY(m_bench.List()->CurrentItem());
    }

    void cleanupTestCase() { m_bench.TearDown(); }

    void dialogsOpenCentredOnTheScreen_data() { RouteTable(); }
    void dialogsOpenCentredOnTheScreen()
    {
        QFETCH(int, route);
        const QStringList faults = Faults(route, PlacementFaults);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void everyFocusableControlHasAnAccessibleName_data() { RouteTable(); }
    void everyFocusableControlHasAnAccessibleName()
    {
        QFETCH(int, route);
        const QStringList faults = Faults(route, UnnamedControls);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("unnamed: ") + faults.join(QStringLiteral(", "))));
    }

    void tabFollowsReadingOrder_data() { RouteTable(); }
    void tabFollowsReadingOrder()
    {
        QFETCH(int, route);
        const QStringList faults = Faults(route, TabOrderFaults);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("backwards: ") + faults.join(QStringLiteral(", "))));
    }

    void rememberedPlacementOffTheScreenIsPulledBack_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::newRow("past the right edge") << QRect(900, 100, 500, 400);
        QTest::newRow("below the bottom") << QRect(100, 600, 500, 400);
        QTest::newRow("above the top") << QRect(100, -200, 500, 400);
        QTest::newRow("taller than the screen") << QRect(100, 50, 500, 1200);
    }

    void rememberedPlacementOffTheScreenIsPulledBack()
    {
        QFETCH(QRect, stored);
        TWindowPlacement placement;
        placement.SetNormalRect(stored);
        TRegIniFile& settings = m_bench.Window()->Settings();
        settings.WriteBinary(QStringLiteral("WindowPlacement"), QStringLiteral("fmLoanList"), placement.Encode());
        QStringList faults;
        bool opened = false;
        CheckThenCancel(m_bench, QStringLiteral("fmLoanList"), [&](QDialog& dialog) {
            opened = true;
            const QRect screen = dialog.screen()->availableGeometry();
            if (!screen.contains(dialog.frameGeometry()))
                faults << QStringLiteral("off the screen");
            // Only as far as needed: the edge that was on the screen stays where it was.
            if (stored.left() >= 0 && stored.left() + 500 <= 1024 && dialog.geometry().left() != stored.left())
                faults << QStringLiteral("moved sideways");
        });
        m_bench.Action("acLoanList")->trigger();
        QVERIFY(opened);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void bookCreditBarShowsEveryButton()
    {
        bool opened = false;
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            opened = true;
            auto* tabs = dialog.findChild<QTabWidget*>();
            tabs->setCurrentWidget(dialog.findChild<QWidget*>(QStringLiteral("tsCredits")));
            for (const char* name : {"tbCredit", "tbCharacter"}) {
                auto* bar = dialog.findChild<QToolBar*>(QString::fromLatin1(name));
                QVERIFY(bar && bar->isVisible());
                auto* chevron = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
                QVERIFY2(!chevron || !chevron->isVisible(), name);
            }
            dialog.reject();
        });
        m_bench.Action("acEditItem")->trigger();
        QVERIFY(opened);
    }

    void everyMenuEntryHasItsOwnAccessKey()
    {
        QStringList faults;
        TfmMain* window = m_bench.Window();
        CheckAccessKeys(QStringLiteral("menu bar"), window->menuBar()->actions(), faults);
        for (QAction* action : window->menuBar()->actions()) {
            if (action->menu())
                CheckMenu(action->text(), action->menu(), faults);
        }
        for (const char* popup : {"pmTree", "pmList", "pmToolbar", "pmFolders"}) {
            if (auto* menu = window->findChild<QMenu*>(QString::fromLatin1(popup)))
                CheckMenu(QString::fromLatin1(popup), menu, faults);
        }
        // On an author folder the popup menus offer the folder's commands.
        for (QAction* entry : window->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
            if (entry->text().remove(QLatin1Char('&')) == QLatin1String("Author"))
                entry->trigger();
        }
        QTRY_COMPARE(window->ListMode, lmFolders);
        m_bench.List()->SelectRow(0, -1);
        window->UpdateCommands();
        for (const char* popup : {"pmTree", "pmList"})
            CheckMenu(QStringLiteral("%1 on a folder").arg(QString::fromLatin1(popup)),
                window->findChild<QMenu*>(QString::fromLatin1(popup)), faults);
        for (const QString& fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults").arg(faults.size())));
    }
};

QTEST_MAIN(TestDialogFit)
#include "tst_dialogfit.moc"
