// The main window on a temporary application folder and settings file: first start, the
// collection file commands, removal with loans, the close question, the stored layout, the folder
// tree with the list beside it, quick search, the details panel, the command table and the
// status bar.

#include "browse/folderlogic.h"
#include "editing/bookdialog.h"
#include "shell/detailspanel.h"
#include "shell/foldertree.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"
#include "uikit/prefs.h"

#include "model/filters.h"
#include "output/templates.h"

#include "model/book.h"
#include "model/loan.h"
#include "util/collectionlock.h"
#include "util/regini.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeView>

class TestMainWindow final : public QObject
{
    Q_OBJECT

private:
    // Each test function gets a fresh bench from init and loses it in cleanup, so no window,
    // collection or settings file carries over from one test (or one data row) to the next.
    TWindowBench m_bench;

    // The path of the settings file the window reads at Start and writes at Stop; the tests open
    // it directly with TRegIniFile to plant values before a start or to read what a close stored.
    QString Ini() const { return m_bench.SettingsFile(); }

    // One run of the program (what it showed while starting is in the bench's StartLog); Stop ends it like the
    // program does.
    void Start(const QString& file = QString()) { m_bench.Start(file); }
    // Closing goes through the window's own close path, so the layout and preferences are written;
    // a following Start reads them back, which is how the restart tests see what survived.
    void Stop() { m_bench.Close(); }

    // These lookups run again on every call, so after Stop and Start they reach the new window's
    // widgets; a pointer taken from them must be fetched again after a restart.
    TVellumbrixListView* List() const { return m_bench.List(); }
    TFolderTreeView* Tree() const { return m_bench.Window()->findChild<TFolderTreeView*>(QStringLiteral("tvMain")); }
    TFolderTreeModel& TreeModel() const { return Tree()->Tree(); }
    // Finds a status bar label by its object name; a name that matches no label yields a null
    // pointer here, not a test failure.
    QString Pane(const char* name) const
    {
        return m_bench.Window()->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // The command is looked up by its object name through the window's Action method and triggered
    // at once, so any question it asks must already have its answer queued on the hook.
    void Trigger(const char* action) { m_bench.Window()->Action(QString::fromLatin1(action))->trigger(); }
    TBookRoot& Root() const { return m_bench.Root(); }

    // Rows that are not books, such as folder entries or stories, give an empty title, so they
    // never match a title looked for by the helpers below.
    static QString TitleOf(const TDataItem* item)
    {
        const auto* book = dynamic_cast<const TBook*>(item);
        return book ? book->MainSection().Title : QString();
    }

    // Selects the list rows of the books with these titles.
    void SelectRows(const QStringList& titles)
    {
        // Clearing first drops the row the window had selected; each matching row is then added
        // with Select and Rows, and the last match becomes the current row. Books that share a
        // title are all selected.
        QItemSelectionModel* selection = List()->ReportView()->selectionModel();
        selection->clear();
        for (int row = 0; row < List()->RowCount(); ++row) {
            if (titles.contains(TitleOf(List()->Model()->ItemAt(row))))
                selection->setCurrentIndex(
                    List()->Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Returns the first list row whose book has this title, or -1 when the list does not show it,
    // which the search tests use to tell kept rows from filtered ones.
    int RowOfTitle(const QString& title) const
    {
        for (int row = 0; row < List()->RowCount(); ++row) {
            if (TitleOf(List()->Model()->ItemAt(row)) == title)
                return row;
        }
        return -1;
    }

    // The entry of the folder menu for a preset caption ("Genre / Author").
    QAction* FolderEntry(const QString& caption) const
    {
        // Matches the menu text exactly, so the caption must be written as the menu shows it;
        // nullptr when the preset menu has no such entry.
        for (QAction* entry : m_bench.Window()->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
            if (entry->text() == caption)
                return entry;
        }
        return nullptr;
    }

    void ChoosePreset(const QString& caption)
    {
        QAction* entry = FolderEntry(caption);
        // A failed check inside this helper returns only from the helper; the calling test goes
        // on, so callers must not depend on the preset having changed.
        QVERIFY2(entry, qPrintable(caption));
        entry->trigger();
        // Waits, processing events, until the label above the tree names the preset, so callers
        // see the tree already rebuilt for it.
        QTRY_COMPARE(m_bench.Window()->findChild<QLabel*>(QStringLiteral("laTreeFolders"))->text(), caption);
    }

    // Selects a node as a click would.
    void ClickNode(TFolderNode* node)
    {
        // Setting the view's current index is what a click does; the comparison confirms the
        // model's selected node follows the view.
        Tree()->setCurrentIndex(TreeModel().IndexOf(node));
        QCOMPARE(TreeModel().SelectedNode(), node);
    }

    QAction* TemplateEntry(const QString& description) const
    {
        // Looks up a template entry of the settings menu by its description; nullptr when none has
        // that text.
        for (QAction* entry : m_bench.Window()->findChild<QMenu*>(QStringLiteral("miSettingsTemplates"))->actions()) {
            if (entry->text() == description)
                return entry;
        }
        return nullptr;
    }

    // Counts over the whole collection, not the list, so books hidden by a filter or by the chosen
    // folder are counted too.
    int CountTitle(const QString& title) const
    {
        int count = 0;
        for (int i = 0; i < Root().Books().Count(); ++i)
            count += Root().Book(i)->MainSection().Title == title ? 1 : 0;
        return count;
    }

private slots:
    // QtTest calls init before every test function and before every row of a data-driven one.
    void init() { m_bench.SetUp(); }

    // Called after every test function and data row; a window still open here is closed, so a test
    // that leaves a question pending must queue its answer first.
    void cleanup() { m_bench.TearDown(); }

    void firstStartOpensTheDemoByAuthorWithTheFirstBookShown()
    {
        // Must come before Start, so the start sees the settings of a first run.
        m_bench.UseFirstStartLook();
        Start();
        const QString demo = AppFolder() + QStringLiteral("Data/demo.vlb");
        QCOMPARE(Root().FileName(), demo);
        QCOMPARE(m_bench.Prefs().CurrentDatabase, demo);
        // The demo collection ships with at least sixty books; this shows the file was really
        // read, not just named.
        QVERIFY(Root().Books().Count() >= 60);
        QVERIFY(QFileInfo(AppFolder() + QStringLiteral("Docs/manual.html")).isFile());
        QVERIFY(QFileInfo(AppFolder() + QStringLiteral("Data/Images")).isDir());
        // The first start offers the getting-started manual, and nothing else went wrong.
        QCOMPARE(m_bench.StartLog().size(), 1);
        QVERIFY(m_bench.StartLog().constFirst().contains(QStringLiteral("Getting Started")));
        // Asked once: were the program killed now, the next start would not ask again.
        QCOMPARE(QSettings(m_bench.SettingsFile(), QSettings::IniFormat).value(QStringLiteral("Settings/Runs")).toInt(), 1);

        // With no stored columns the list takes the collection's default columns for the main
        // list, one model column per field, the title second.
        const QList<int> defaults = Root().MetaInfo().DefaultColumns[lvMain];
        QCOMPARE(m_bench.Window()->ItemColumnFields().Count(), defaults.size());
        QCOMPARE(List()->Model()->columnCount(), int(defaults.size()));
        QCOMPARE(List()->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Title"));
        // No sort fields at first start: the list keeps the order of the collection.
        QCOMPARE(m_bench.Window()->ItemSortFields().Count(), 0);
        // Folders by author, each with its count; the first is open with its first book shown.
        QCOMPARE(m_bench.Window()->GroupFieldPreset, 0);
        QCOMPARE(m_bench.Window()->ItemGroupFields().Count(), 1);
        QCOMPARE(m_bench.Window()->ItemGroupFields().GroupField(0)->Field()->FieldID(), fidAuthor);
        // The tree has a single top node; the authors are its children, and the first one is the
        // folder that the start selects.
        const QModelIndex top = Tree()->model()->index(0, 0);
        const QModelIndex firstAuthor = Tree()->model()->index(0, 0, top);
        QVERIFY(Tree()->model()->rowCount(top) > 20);
        // Folder counts are on, so each caption ends in a space and the count in parentheses, e.g.
        // " (3)".
        QVERIFY(firstAuthor.data().toString().contains(QRegularExpression(QStringLiteral(" \\(\\d+\\)$"))));
        QCOMPARE(Tree()->currentIndex(), firstAuthor);
        QVERIFY(List()->RowCount() > 0);
        TDataItem* first = m_bench.Window()->CurrentItem();
        QVERIFY(first);
        // The current item is the list's first row, and the details page below must name its
        // title.
        QCOMPARE(first, List()->Model()->Items().Items(0));
        auto* details = m_bench.Window()->findChild<QTextBrowser*>();
        // The panel shows only once the window has laid itself out, so the check waits for it.
        QTRY_VERIFY(details->isVisible());
        QVERIFY(details->toPlainText().contains(static_cast<TBook*>(first)->MainSection().Title));
        // About four fifths of the screen (all of a small screen's width), centred.
        const QRect screen = m_bench.Window()->screen()->availableGeometry();
        const QRect window = m_bench.Window()->geometry();
        // The window's width must fall between these bounds. On a 1920-pixel screen that is 1440
        // to 1632; on an 800-pixel screen both bounds are 800, so the whole width is used.
        QVERIFY(window.width() >= std::min(screen.width(), std::max(screen.width() * 3 / 4, 1000)));
        QVERIFY(window.width() <= std::max(screen.width() * 17 / 20, std::min(screen.width(), 1024)));
        QVERIFY(window.height() >= std::min(screen.height(), screen.height() * 3 / 4));
        // The centres may differ by at most 40 pixels in x and y together, which allows for the
        // frame and rounding.
        QVERIFY((window.center() - screen.center()).manhattanLength() <= 40);
        // By default the file bar starts hidden and the edit bar shown.
        QVERIFY(m_bench.Window()->findChild<QToolBar*>(QStringLiteral("tbFile"))->isHidden());
        QVERIFY(!m_bench.Window()->findChild<QToolBar*>(QStringLiteral("tbEdit"))->isHidden());
        // The window title ends with the file name of the open collection.
        QVERIFY(m_bench.Window()->windowTitle().endsWith(QStringLiteral(" - demo.vlb")));
    }

    void aFileThatCannotBeLoadedAtStartLeavesAnEmptyCollection()
    {
        // The file does not exist, so loading fails while starting.
        Start(m_bench.FilePath(QStringLiteral("missing.vlb")));
        QCOMPARE(Root().Books().Count(), 0);
        // The failed file is not kept as the current collection, so the next start does not try it
        // again.
        QVERIFY(m_bench.Prefs().CurrentDatabase.isEmpty());
        // Queued for the close that cleanup performs: the unnamed collection makes the window ask
        // whether to save it, and No closes it without a file dialog.
        m_bench.Hook().Answer(IReporter::No); // the close question of the unnamed collection
    }

    void openingADamagedFileRecoversTheBooksAndDropsTheName()
    {
        Start();
        QFile demo(AppFolder() + QStringLiteral("Data/demo.vlb"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        const QByteArray bytes = demo.readAll();
        // The damaged copy lives in the bench's temporary folder, so the demo file itself is left
        // whole.
        const QString broken = m_bench.FilePath(QStringLiteral("broken.vlb"));
        QFile out(broken);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Cut inside the book list (the thumbnails take most of the file).
        out.write(bytes.left(bytes.size() / 10));
        out.close();
        // The count before opening, so the test can show that only part of the books came back.
        const int all = Root().Books().Count();

        m_bench.Hook().ClearLog();
        // Queued for the open dialog that acOpen shows, which then returns the damaged file.
        m_bench.Hook().AnswerFile(broken);
        // While the message about the damage is up, the window shows nothing of the collection it had.
        struct TGlance final : IReporter
        {
            // Each override below first runs Look, then hands the message on to the reporter it
            // replaced, so the hook still logs it and supplies the queued answers. Look must be
            // set before this reporter is installed.
            std::function<void()> Look;
            IReporter* Previous = nullptr;
            void ShowInfo(const QString& text) override
            {
                Look();
                Previous->ShowInfo(text);
            }
            void ShowError(const QString& text) override
            {
                Look();
                Previous->ShowError(text);
            }
            bool AskYesNo(const QString& text) override
            {
                Look();
                return Previous->AskYesNo(text);
            }
            Answer AskYesNoCancel(const QString& text) override
            {
                Look();
                return Previous->AskYesNoCancel(text);
            }
        } glance;
        QString countDuring;
        bool detailsShownDuring = true;
        // Runs while a message is up and records what the window shows at that moment: the count
        // pane and whether the details page is visible.
        glance.Look = [&] {
            countDuring = Pane("pnCount");
            detailsShownDuring = m_bench.Window()->DetailsPanel()->findChild<QTextBrowser*>()->isVisible();
        };
        // SetReporter returns the reporter it replaces; putting it back right after the command
        // matters because glance is a local that ends with this test, and the cleanup's close
        // question must reach the hook.
        glance.Previous = SetReporter(&glance);
        Trigger("acOpen");
        SetReporter(glance.Previous);
        // While the error is shown the window has already let go of the old collection: the count
        // reads zero and the details page is hidden.
        QCOMPARE(countDuring, QStringLiteral("0 Books"));
        QVERIFY(!detailsShownDuring);
        // The recovered books come without a file name, so the window title reads as a new
        // collection and a later save has to ask for a name.
        QVERIFY(Root().FileName().isEmpty());
        QVERIFY(Root().Books().Count() > 0);
        QVERIFY(Root().Books().Count() < all);
        // First the open dialog, then the read error, in that order.
        QCOMPARE(m_bench.Hook().Log().value(0), QStringLiteral("[file dialog] Open Collection"));
        QVERIFY(m_bench.Hook().Log().value(1).startsWith(QStringLiteral("Error reading from file")));
        // Once the message is gone, the details page returns for the recovered books.
        QVERIFY(m_bench.Window()->DetailsPanel()->findChild<QTextBrowser*>()->isVisible());
        QVERIFY(m_bench.Window()->windowTitle().endsWith(QStringLiteral("[New Collection]")));
        QCOMPARE(List()->RowCount(), Root().Books().Count());
        // The unnamed recovered collection makes the close in cleanup ask; No closes without
        // saving.
        m_bench.Hook().Answer(IReporter::No);
    }

    // A feature that frees shown objects twice before its commit (a batch update replaces one
    // book after another) gets the window back as it was, not the cleared list of the second.
    void twoCollectionChangesBeforeTheCommitKeepTheWindow()
    {
        // Third row selected so the current item is not the one a fresh list would show first
        // anyway.
        m_bench.StartOnCopy();
        const int rows = List()->RowCount();
        QVERIFY(rows > 3);
        List()->SelectRow(2, -1);
        auto* book = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        QVERIFY(book);
        const QString count = Pane("pnCount");
        // Two begins in a row before one commit; the checks after it show that the rows, count
        // pane, current item and command state are those from before the first begin.
        m_bench.Window()->BeginCollectionChange();
        m_bench.Window()->BeginCollectionChange();
        QVERIFY(m_bench.Window()->CommitChange(book));
        QCOMPARE(List()->RowCount(), rows);
        QCOMPARE(Pane("pnCount"), count);
        QCOMPARE(m_bench.Window()->GetCurrentItem(), book);
        // The edit command depends on having a current book, so its being enabled shows the
        // commands were updated after the commit.
        QVERIFY(m_bench.Action("acEditItem")->isEnabled());
    }

    void duplicateAfterNewAsksForAFileName()
    {
        Start();
        // acNew empties the collection and leaves it without a file name, which is what makes the
        // duplicate below ask for one.
        Trigger("acNew");
        QCOMPARE(Root().Books().Count(), 0);
        Root().AddBook()->MainSection().Title = QStringLiteral("Solo");
        // The book is added to the collection directly; RefreshAll brings it into the list before
        // row 0 is selected.
        m_bench.Window()->RefreshAll();
        List()->SelectRow(0, -1);

        m_bench.Hook().ClearLog();
        const QString target = m_bench.FilePath(QStringLiteral("fresh.vlb"));
        // Queued for the save dialog the duplicate must show, because the collection has no file
        // yet.
        m_bench.Hook().AnswerFile(target);
        Trigger("acDuplicateItem");
        // Only the save dialog appears: no other question comes before or after it.
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[file dialog] Save Collection")});
        QCOMPARE(Root().FileName(), target);
        QCOMPARE(CountTitle(QStringLiteral("Solo")), 2);
        QVERIFY(QFileInfo(target).isFile());
        // The chosen file becomes the current collection in the preferences, as any opened file
        // does.
        QCOMPARE(m_bench.Prefs().CurrentDatabase, target);
        // The copy is selected, and its Index is the next one.
        QCOMPARE(m_bench.Window()->GetCurrentItem(), Root().Book(1));
    }

    void removingSeveralBooksAsksOnceMoreForTheLoanedOne_data()
    {
        // loanAnswer is the reply to the second question; duneLeft is how many books with that
        // title remain afterwards.
        QTest::addColumn<int>("loanAnswer");
        QTest::addColumn<int>("duneLeft");
        // No to the loan question keeps the loaned book but still removes the other two.
        QTest::newRow("No keeps the loaned book") << int(IReporter::No) << 1;
        QTest::newRow("Yes removes it and its loan") << int(IReporter::Yes) << 0;
    }

    void removingSeveralBooksAsksOnceMoreForTheLoanedOne()
    {
        QFETCH(int, loanAnswer);
        QFETCH(int, duneLeft);
        Start();
        const int books = Root().Books().Count();
        const int loans = Root().Loans().Count();
        // Of the three titles only Dune's fate depends on the loan answer, so Dune is the loaned
        // one and the loan question comes once.
        SelectRows({QStringLiteral("Dune"), QStringLiteral("Foundation"), QStringLiteral("Neuromancer")});
        m_bench.Hook().ClearLog();
        // The answers are used in the order the questions come: Yes for the general question, then
        // the data row's answer for the loan question.
        m_bench.Hook().Answer(IReporter::Yes);
        m_bench.Hook().Answer(IReporter::Answer(loanAnswer));
        Trigger("acRemoveItem");
        QCOMPARE(m_bench.Hook().Log(),
            (QStringList {QStringLiteral("Are you sure you want to remove the 3 selected items?"),
                QStringLiteral("This item is loaned. Are you sure you want to remove it?")}));
        QCOMPARE(CountTitle(QStringLiteral("Dune")), duneLeft);
        QCOMPARE(CountTitle(QStringLiteral("Foundation")), 0);
        QCOMPARE(CountTitle(QStringLiteral("Neuromancer")), 0);
        // With 60 books, answering No leaves 58 and Yes leaves 57; the loan count drops by one
        // only on Yes, because removing the loaned book also removes its loan.
        QCOMPARE(Root().Books().Count(), books - 3 + duneLeft);
        QCOMPARE(Root().Loans().Count(), loans - 1 + duneLeft);

        // Every change is saved at once.
        TBookRoot saved;
        // Reading the file back into a separate root shows the removal was written to disk, not
        // only held in memory.
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        QCOMPARE(saved.Books().Count(), Root().Books().Count());
    }

    // The question names what goes and ends with its question mark; No keeps the books.
    void removalQuestionAsksPlainly_data()
    {
        QTest::addColumn<QStringList>("titles"); // the rows chosen; none: the book's own node in the tree
        QTest::addColumn<QString>("question");
        QTest::newRow("one row") << QStringList {QStringLiteral("Dune")}
                                 << QStringLiteral("Are you sure you want to remove\n\"Dune #1 - Frank Herbert\"?");
        QTest::newRow("three rows") << QStringList {QStringLiteral("Dune"), QStringLiteral("Foundation"),
            QStringLiteral("Neuromancer")}
                                    << QStringLiteral("Are you sure you want to remove the 3 selected items?");
        QTest::newRow("a book's node in the tree")
            << QStringList {} << QStringLiteral("Are you sure you want to remove this item?");
    }
    void removalQuestionAsksPlainly()
    {
        QFETCH(QStringList, titles);
        QFETCH(QString, question);
        Start();
        const int books = Root().Books().Count();
        // With no titles the test selects a book through the tree instead of the list, which gives
        // the third wording of the question.
        if (titles.isEmpty()) {
            TFolderNode* root = TreeModel().RootNode();
            // Expanding the root fills its children, so the first child can be picked.
            TreeModel().Expand(root);
            QVERIFY(!root->Children.empty());
            Tree()->setCurrentIndex(TreeModel().IndexOf(root->Children.front().get()));
            // A node with an item is a book node, not a folder, which is what the removal needs
            // here.
            QVERIFY(TreeModel().SelectedNode()->Item());
        } else {
            SelectRows(titles);
        }
        m_bench.Hook().ClearLog();
        // Answering No must leave every book in place, whatever the question's wording.
        m_bench.Hook().Answer(IReporter::No);
        Trigger("acRemoveItem");
        QCOMPARE(m_bench.Hook().Log(), QStringList {question});
        QCOMPARE(Root().Books().Count(), books);
    }

    void closingANeverSavedCollectionAsksAndCancelKeepsTheWindow()
    {
        Start();
        Trigger("acNew");
        m_bench.Hook().ClearLog();
        // Cancel to the save question makes close return false and keeps the window shown.
        m_bench.Hook().Answer(IReporter::Cancel);
        QVERIFY(!m_bench.Window()->close());
        QVERIFY(m_bench.Window()->isVisible());
        QCOMPARE(m_bench.Hook().Log(),
            QStringList {QStringLiteral("This collection has not been saved yet. Do you want to save it now?")});
        // Yes with a cancelled save dialog keeps it open too; No closes.
        m_bench.Hook().Answer(IReporter::Yes);
        // Yes opens the save dialog; the hook has no file queued, so that dialog is cancelled and
        // the window stays.
        QVERIFY(!m_bench.Window()->close());
        m_bench.Hook().Answer(IReporter::No);
        // No closes without saving, so close now returns true.
        QVERIFY(m_bench.Window()->close());
    }

    void layoutAndPlacementSurviveARestart()
    {
        Start();
        // Within the 800-pixel offscreen screen, and wide enough for every toolbar in one row, the
        // file bar and the logo included.
        m_bench.Window()->setGeometry(QRect(10, 50, 790, 480));
        auto* explorer = m_bench.Window()->findChild<QSplitter*>(QStringLiteral("pnExplorer"));
        auto* right = m_bench.Window()->findChild<QSplitter*>(QStringLiteral("pnRight"));
        // The splitter takes the new width only once the layout has run, so the test waits for it
        // before setting sizes.
        QTRY_COMPARE(explorer->width(), 790);
        // 230 for the tree and 560 for the right side add up to the splitter's 790.
        explorer->setSizes({230, 560});
        // The details panel's height before it is collapsed; after the restart the settings must
        // still hold it.
        const int infoBefore = right->sizes().value(1);
        QVERIFY(infoBefore > 0);
        // All the height goes to the list, so the details part gets zero.
        right->setSizes({right->height(), 0}); // the details panel collapsed
        // Column 1 is the title column; 321 is an odd value that no default would produce.
        List()->ReportView()->setColumnWidth(1, 321);
        // Toggles the file bar, which must show after the restart.
        m_bench.Window()->Action(QStringLiteral("acShowFileBar"))->trigger();
        Stop();

        Start();
        explorer = m_bench.Window()->findChild<QSplitter*>(QStringLiteral("pnExplorer"));
        right = m_bench.Window()->findChild<QSplitter*>(QStringLiteral("pnRight"));
        // The placement is applied once the new window is shown, so the test waits for the
        // geometry.
        QTRY_COMPARE(m_bench.Window()->geometry(), QRect(10, 50, 790, 480));
        QCOMPARE(explorer->sizes().value(0), 230);
        QCOMPARE(right->sizes().value(1), 0);
        QCOMPARE(List()->ReportView()->columnWidth(1), 321);
        QVERIFY(!m_bench.Window()->findChild<QToolBar*>(QStringLiteral("tbFile"))->isHidden());
        // Two starts in this test, so the run counter stands at 2.
        QCOMPARE(m_bench.Prefs().Runs, 2);
        // The collapsed panel remembers the height it had before.
        TRegIniFile settings(Ini());
        // The collapsed panel's entry keeps its earlier height, -1 meaning the key is missing.
        QCOMPARE(settings.ReadInteger(QStringLiteral("fmMain\\pnInfo"), QStringLiteral("Height"), -1), infoBefore);
    }

    void absurdLayoutValuesFallBackToTheDefaults()
    {
        {
            // The settings object ends with this block, before Start opens the same file.
            TRegIniFile settings(Ini());
            // A negative tree width; the window must fall back to its default of 190.
            settings.WriteInteger(QStringLiteral("fmMain\\pnTree"), QStringLiteral("Width"), -40);
            // A sort order that is not a number must give the default, 1.
            settings.WriteString(QStringLiteral("fmMain"), QStringLiteral("GroupSortOrder"), QStringLiteral("up"));
            // 99 names no preset; the window ends up with -1.
            settings.WriteInteger(QStringLiteral("fmMain"), QStringLiteral("BookGroupFieldPreset"), 99);
            settings.WriteInteger(QStringLiteral("ItemColumnFields"), QStringLiteral("Count"), 1);
            settings.WriteInteger(QStringLiteral("ItemColumnFields\\0"), QStringLiteral("Field"), fidTitle);
            // A negative column width must be replaced by a positive one, while the single stored
            // title column is kept.
            settings.WriteInteger(QStringLiteral("ItemColumnFields\\0"), QStringLiteral("Width"), -5);
            // A window placement blob of 44 bytes, all the same value; the start must go on with
            // the values checked below.
            settings.WriteBinary(QStringLiteral("WindowPlacement"), QStringLiteral("fmMain"), QByteArray(44, '\xff'));
        }
        Start();
        auto* explorer = m_bench.Window()->findChild<QSplitter*>(QStringLiteral("pnExplorer"));
        QCOMPARE(explorer->sizes().value(0), 190);
        QCOMPARE(m_bench.Window()->GroupSortOrder, 1);
        QCOMPARE(m_bench.Window()->GroupFieldPreset, -1);
        QCOMPARE(m_bench.Window()->ItemColumnFields().Count(), 1);
        QVERIFY(m_bench.Window()->ItemColumnFields().ColumnField(0)->Width() > 0);
    }

    // Add Book on the demo: Yes makes a new collection, which holds the book and is the one the
    // next start opens, even when the program never closes properly.
    void demoQuestionMakesANewCurrentCollectionWithoutReplacingOne()
    {
        Start();
        // An empty file already takes the plain name, so the new collection has to use the next
        // free name, " 2" added, and the empty file must stay as it was.
        QFile existing(AppFolder() + QStringLiteral("Data/My Collection.vlb"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        const QString created = AppFolder() + QStringLiteral("Data/My Collection 2.vlb");
        m_bench.Hook().ClearLog();
        // Yes to the question about the demo being active, which is asked before the book dialog.
        m_bench.Hook().Answer(IReporter::Yes);
        // Fills in the title when the book dialog opens and then accepts it, so the book is added
        // to the new collection.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [](QDialog& dialog) {
            static_cast<TfmBook&>(dialog).edTitle->setText(QStringLiteral("First Of Mine"));
        });
        Trigger("acAddItem");
        QVERIFY(m_bench.Hook().Log().value(0).startsWith(QStringLiteral("The demo collection is currently active.")));
        QCOMPARE(Root().FileName(), created);
        QCOMPARE(Root().Books().Count(), 1);
        // The existing file still has zero bytes: it was not overwritten.
        QCOMPARE(QFileInfo(existing.fileName()).size(), 0);
        // Written to the settings at once, not only when the window closes.
        QCOMPARE(TRegIniFile(m_bench.SettingsFile()).ReadString(QStringLiteral("Databases"),
                     QStringLiteral("CurrentDatabase"), QString()),
            created);
        // The window holds the new file like any it opened.
        TCollectionLock other;
        // A second lock on the new file fails as in use, since the window holds it.
        QCOMPARE(other.Lock(created), TCollectionLock::Result::InUse);

        // A new start must open the created collection, found through the current database setting
        // written above.
        m_bench.Restart();
        QCOMPARE(Root().FileName(), created);
        QCOMPARE(CountTitle(QStringLiteral("First Of Mine")), 1);
    }

    // Opening the collection the window has open reads it again; its own lock is no other program.
    void openingTheOpenCollectionReadsItAgain()
    {
        Start();
        const QString file = Root().FileName();
        const int books = Root().Books().Count();
        m_bench.Hook().ClearLog();
        // The open dialog returns the file already open.
        m_bench.Hook().AnswerFile(file);
        Trigger("acOpen");
        // Only the dialog appears: no message that the file is in use by another program.
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[file dialog] Open Collection")});
        QCOMPARE(Root().FileName(), file);
        QCOMPARE(Root().Books().Count(), books);
        TCollectionLock other;
        // After reading it again the window still holds the lock.
        QCOMPARE(other.Lock(file), TCollectionLock::Result::InUse);
    }

    void anUnusableApplicationFolderIsReportedWithItsPath()
    {
        // A plain file named blocker; no folder can be made beneath it, so the application folder
        // inside it cannot be created.
        QFile blocker(m_bench.FilePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SetAppFolder(m_bench.FilePath(QStringLiteral("blocker/app")));
        Start();
        // The start message shows the folder in the platform's path form, separators included.
        QVERIFY(m_bench.StartLog().value(0).contains(
            QDir::toNativeSeparators(m_bench.FilePath(QStringLiteral("blocker/app")))));
        QCOMPARE(Root().Books().Count(), 0);
        // The empty collection has no name, so the close in cleanup asks; No closes it.
        m_bench.Hook().Answer(IReporter::No);
    }

    // ----- The folder tree with the list beside it

    void aRebuildKeepsTheOpenFoldersAndTheSelectedBook()
    {
        Start();
        ChoosePreset(QStringLiteral("Genre / Author"));
        // The "Genre / Author" preset is number 5.
        QCOMPARE(m_bench.Window()->GroupFieldPreset, 5);
        TFolderNode* top = TreeModel().RootNode();
        QVERIFY(top->Expanded);
        // A genre folder with at least two authors, opened as a click on its button would.
        TFolderNode* genre = nullptr;
        for (const auto& child : top->Children) {
            // The folder of books with no value is skipped; only real genres are tried.
            if (child->Object == &m_bench.Window()->NoneItem())
                continue;
            // Expanding through the view, as a click would, fills the genre's children.
            Tree()->expand(TreeModel().IndexOf(child.get()));
            if (child->Children.size() >= 2) {
                genre = child.get();
                break;
            }
        }
        QVERIFY(genre);
        QVERIFY(Tree()->isExpanded(TreeModel().IndexOf(genre)));
        // The second author, so the folder restored after the rebuild is not simply the first one.
        TFolderNode* author = genre->Children[1].get();
        ClickNode(author);
        // ListMode 2 when the list shows the books of the clicked folder; the other tests show 1
        // when it lists folders and 3 when it lists stories.
        QCOMPARE(m_bench.Window()->ListMode, 2);
        QVERIFY(List()->RowCount() >= 1);
        // The last row is picked, so keeping the selection is not the same as falling back to the
        // first row.
        List()->SelectRow(List()->RowCount() - 1, -1);
        TDataItem* book = m_bench.Window()->GetCurrentItem();
        QVERIFY(book);
        // IDs are kept because the refresh replaces the nodes; the new ones are compared by the
        // items they show.
        const int genreID = genre->Item()->GetID();
        const int authorID = author->Item()->GetID();

        Trigger("acRefresh");
        TFolderNode* selected = TreeModel().SelectedNode();
        QVERIFY(selected && selected != author); // a new node for the same folder
        QCOMPARE(selected->Item()->GetID(), authorID);
        QCOMPARE(selected->Parent->Item()->GetID(), genreID);
        QVERIFY(Tree()->isExpanded(TreeModel().IndexOf(selected->Parent)));
        QCOMPARE(Tree()->currentIndex(), TreeModel().IndexOf(selected));
        QCOMPARE(m_bench.Window()->GetCurrentItem(), book);
        // Besides the current item, the row itself is selected again in the list.
        QVERIFY(List()->ReportView()->selectionModel()->isRowSelected(List()->CurrentRow(), QModelIndex()));
    }

    void clickingAColumnHeaderTwiceSortsUpThenDown()
    {
        Start();
        QHeaderView* header = List()->ReportView()->header();
        // The title column is found through its field tag, not its position; if several match, the
        // last is used.
        int column = -1;
        for (int i = 0; i < List()->Model()->columnCount(); ++i) {
            if (List()->Model()->headerData(i, Qt::Horizontal, TItemListModel::TagRole).toInt() == fidTitle)
                column = i;
        }
        QVERIFY(column >= 0);
        const TDataField* title = Root().MetaInfo().FieldByID(fidTitle);
        auto clickTitle = [&] {
            // Clicks 12 pixels into the title section, half-way down the header.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(column) + 12, header->height() / 2));
        };
        // The header's decoration is the sort arrow; it is set only on the sorted column.
        auto image = [&](int section) {
            return List()->Model()->headerData(section, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
        };
        // Comparing the first and last rows shows the direction of the sort.
        const int last = List()->RowCount() - 1;

        clickTitle();
        // One click gives exactly one sort field, the title, with order 1, ascending.
        QCOMPARE(m_bench.Window()->ItemSortFields().Count(), 1);
        QCOMPARE(m_bench.Window()->ItemSortFields().SortField(0)->Field(), title);
        QCOMPARE(m_bench.Window()->ItemSortFields().SortField(0)->Order(), 1);
        QVERIFY(title->Compare(List()->Model()->ItemAt(0), List()->Model()->ItemAt(last)) < 0);
        // The icon's cache key tells the up and down arrows apart.
        const qint64 ascending = image(column).cacheKey();
        QVERIFY(!image(column).isNull());
        // Any other column, here 1 when the title is column 0 and 0 otherwise, has no arrow.
        QVERIFY(image(column == 0 ? 1 : 0).isNull());

        clickTitle();
        // The second click turns the same field to -1, descending, without adding a second field.
        QCOMPARE(m_bench.Window()->ItemSortFields().SortField(0)->Order(), -1);
        QVERIFY(title->Compare(List()->Model()->ItemAt(0), List()->Model()->ItemAt(last)) > 0);
        QVERIFY(!image(column).isNull());
        QVERIFY(image(column).cacheKey() != ascending);
    }

    void aQuickSearchNarrowsTheListAndAnEmptyOneClearsBack()
    {
        Start();
        const int all = Root().Books().Count();
        QLineEdit* search = m_bench.Window()->findChild<QLineEdit*>(QStringLiteral("edSearch"));
        QVERIFY(search);
        // The search is applied by Return, not while typing.
        QTest::keyClicks(search, QStringLiteral("dune"));
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(List()->RowCount() > 0);
        QVERIFY(List()->RowCount() < all);
        QVERIFY(RowOfTitle(QStringLiteral("Dune")) >= 0);
        QVERIFY(RowOfTitle(QStringLiteral("Foundation")) < 0);
        // The filter pane shows the search as a quoted term matched anywhere.
        QCOMPARE(Pane("pnFilter"), QStringLiteral("Filter: (\"dune\" anywhere)"));
        QCOMPARE(Pane("pnCount"), QStringLiteral("%1 Books").arg(List()->RowCount()));
        // A quick search turns the filter on, and the filter command shows as checked.
        QVERIFY(m_bench.Window()->Action(QStringLiteral("acEnableFilter"))->isChecked());

        // An empty search on Return drops the filter entirely: no filter fields remain and the
        // filter command is disabled.
        search->clear();
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(List()->RowCount(), all);
        QCOMPARE(m_bench.Window()->ItemFilterFields().Count(), 0);
        QCOMPARE(Pane("pnFilter"), QStringLiteral("Filter: [None]"));
        QVERIFY(!m_bench.Window()->Action(QStringLiteral("acEnableFilter"))->isEnabled());
    }

    void theQuickSearchBoxOfTheMenuAsksAndSearches()
    {
        Start();
        m_bench.Hook().ClearLog();
        // Queued for the input box the command shows.
        m_bench.Hook().AnswerText(QStringLiteral("Foundation"));
        Trigger("acQuickSearchDlg");
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[input] Search the collection")});
        // The text typed in the box is copied into the search bar and the search runs with it.
        QCOMPARE(m_bench.Window()->SearchBox()->text(), QStringLiteral("Foundation"));
        QVERIFY(RowOfTitle(QStringLiteral("Foundation")) >= 0);
        QVERIFY(RowOfTitle(QStringLiteral("Dune")) < 0);
    }

    void switchingToTheContentsViewKeepsEachLevelsFolders()
    {
        Start();
        ChoosePreset(QStringLiteral("Genre / Author"));
        // ViewLevel 3 is the contents level, 2 the book level.
        Trigger("acSectionView");
        QCOMPARE(m_bench.Window()->ViewLevel, 3);
        QVERIFY(m_bench.Window()->Action(QStringLiteral("acSectionView"))->isChecked());
        // The contents level starts with its own default folders, by author.
        QCOMPARE(
            m_bench.Window()->findChild<QLabel*>(QStringLiteral("laTreeFolders"))->text(), QStringLiteral("Author"));
        QCOMPARE(m_bench.Window()->ListMode, 1);
        // At the top of the author tree the list shows folders, so the count is in authors.
        QCOMPARE(Pane("pnCount"), QStringLiteral("%1 Authors").arg(List()->RowCount()));
        // The last folder of the root; clicking it makes the list show its stories.
        TFolderNode* folder = TreeModel().RootNode()->Children.back().get();
        ClickNode(folder);
        QCOMPARE(m_bench.Window()->ListMode, 3);
        QCOMPARE(Pane("pnCount"), QStringLiteral("%1 Stories/Articles").arg(List()->RowCount()));

        // Without folders the contents level has nothing to show in the tree: it goes, the list keeps all stories.
        Trigger("acNoFolders");
        // The tree panel hides after the layout runs, so the test waits for it.
        QTRY_VERIFY(m_bench.Window()->findChild<QWidget*>(QStringLiteral("pnTree"))->isHidden());
        // The list stays on stories, all of them, since no folder limits it.
        QCOMPARE(m_bench.Window()->ListMode, 3);
        QVERIFY(List()->RowCount() > 0);

        // Back at the book level the tree returns with that level's own preset, not the one chosen
        // on the contents level.
        Trigger("acItemView");
        QCOMPARE(m_bench.Window()->ViewLevel, 2);
        QVERIFY(!m_bench.Window()->findChild<QWidget*>(QStringLiteral("pnTree"))->isHidden());
        QCOMPARE(m_bench.Window()->findChild<QLabel*>(QStringLiteral("laTreeFolders"))->text(),
            QStringLiteral("Genre / Author"));
    }

    void droppingListRowsOnAnotherAuthorsFolderChangesTheAuthorAndSaves()
    {
        Start();
        // The single-author preset, so each top folder is one author.
        ChoosePreset(QStringLiteral("Author"));
        const TDataField* author = Root().MetaInfo().FieldByID(fidAuthor);
        // An author of two books or more, so that the folder stays after one book leaves it.
        TFolderNode* source = nullptr;
        TFolderNode* target = nullptr;
        // The first author whose folder shows two books or more becomes the source, and the next
        // folder after it becomes the target.
        for (const auto& child : TreeModel().RootNode()->Children) {
            if (child->Object == &m_bench.Window()->NoneItem())
                continue;
            if (!source) {
                ClickNode(child.get());
                if (List()->RowCount() >= 2)
                    source = child.get();
            } else if (!target) {
                target = child.get();
            }
        }
        QVERIFY(source && target);
        // The lookup items behind the two folders; the book's author values are compared against
        // these.
        TLookupItem* from = source->LookupItem();
        TLookupItem* to = target->LookupItem();
        ClickNode(source);
        List()->SelectRow(0, -1);
        TDataItem* book = m_bench.Window()->GetCurrentItem();
        QVERIFY(book);

        // The drag data is built as a drag from the list would be; the events below only point at
        // it, so it must outlive them.
        std::unique_ptr<QMimeData> payload(TFolderTreeModel::CreateDragData(TFolderTreeModel::FromList, {book}));
        // The centre of the target's row, and NodeAt confirms that this point is on the target.
        const QPoint at = Tree()->visualRect(TreeModel().IndexOf(target)).center();
        QCOMPARE(Tree()->NodeAt(at), target);
        QDropEvent drop(at, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
        QDragEnterEvent enter(at, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
        // Enter, move, then drop, the order of a real drag; the accepted move shows the tree takes
        // the drop there.
        QApplication::sendEvent(Tree()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Tree()->viewport(), &move);
        QVERIFY(move.isAccepted());
        // The spy is attached before the drop, so the single itemsMoved signal is counted.
        QSignalSpy moved(Tree(), &TFolderTreeView::itemsMoved);
        QApplication::sendEvent(Tree()->viewport(), &drop);
        QCOMPARE(moved.size(), 1);

        std::vector<TLookupItem*> values;
        GetFolderValues(book, author, values);
        // The book now has the target author and no longer the source one.
        QVERIFY(std::find(values.begin(), values.end(), to) != values.end());
        QVERIFY(std::find(values.begin(), values.end(), from) == values.end());
        // Saved at once, and the tree is back on the folder the book came from.
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        // The same book in the file, found by its ID, must carry the change as well.
        TDataItem* stored = saved.Books().FindByID(book->GetID());
        QVERIFY(stored);
        GetFolderValues(stored, saved.MetaInfo().FieldByID(fidAuthor), values);
        QStringList names;
        for (TLookupItem* value : values)
            names << value->Name();
        QVERIFY(names.contains(to->Name()));
        QVERIFY(!names.contains(from->Name()));
        QVERIFY(TreeModel().SelectedNode());
        // The selected node shows the source author's folder, which still exists because it held
        // two books.
        QCOMPARE(TreeModel().SelectedNode()->Object, static_cast<TDataObject*>(from));
    }

    // ----- Details panel

    void theFirstBookIsShownInTheDetailsAtStart()
    {
        // The panel gets its height only after the window first asked it for a page.
        Start();
        TDataItem* current = m_bench.Window()->GetCurrentItem();
        QVERIFY(current);
        // The page is filled after the panel gets its size, so the check waits for the title.
        QTRY_VERIFY(m_bench.Window()->DetailsPanel()->PageText().contains(TitleOf(current)));
        QVERIFY(m_bench.Window()->DetailsPanel()->htDetails()->isVisible());
    }

    void selectingABookRendersItsTitleAndAuthorsInTheDetails()
    {
        Start();
        SelectRows({QStringLiteral("Dune")});
        TDataItem* dune = m_bench.Window()->GetCurrentItem();
        QCOMPARE(TitleOf(dune), QStringLiteral("Dune"));
        std::vector<TLookupItem*> authors;
        // All the book's authors, each of which must appear on the page.
        GetFolderValues(dune, Root().MetaInfo().FieldByID(fidAuthor), authors);
        QVERIFY(!authors.empty());
        TfrDetailsPanel* details = m_bench.Window()->DetailsPanel();
        QTRY_VERIFY(details->PageText().contains(QStringLiteral("Dune")));
        for (TLookupItem* author : authors)
            QVERIFY2(details->PageText().contains(author->Name()), qPrintable(author->Name()));
        QVERIFY(details->htDetails()->isVisible());

        SelectRows({QStringLiteral("Foundation")});
        QTRY_VERIFY(details->PageText().contains(QStringLiteral("Foundation")));
        // The earlier title as element text must be gone, so the page was replaced, not added to.
        QVERIFY(!details->PageText().contains(QStringLiteral(">Dune<")));
    }

    void aChosenTemplateChangesThePageAndSurvivesARestart()
    {
        Start();
        SelectRows({QStringLiteral("Dune")});
        TfrDetailsPanel* details = m_bench.Window()->DetailsPanel();
        QTRY_VERIFY(!details->PageText().isEmpty());
        const QString before = details->PageText();
        QMenu* menu = m_bench.Window()->findChild<QMenu*>(QStringLiteral("miSettingsTemplates"));
        QVERIFY(menu->actions().size() >= 2);
        QAction* other = nullptr;
        // The last entry not checked is a template other than the one in use.
        for (QAction* entry : menu->actions()) {
            if (!entry->isChecked())
                other = entry;
        }
        QVERIFY(other);
        const QString chosen = other->text();
        other->trigger();
        // The page is rendered again with the new template, so it changes.
        QTRY_VERIFY(details->PageText() != before);
        QVERIFY(TemplateEntry(chosen)->isChecked());
        Stop();

        Start();
        // After a restart the same template is checked and the panel uses it.
        QVERIFY(TemplateEntry(chosen)->isChecked());
        QCOMPARE(m_bench.Window()->DetailsPanel()->CurrentTemplate()->Description, chosen);
    }

    // ----- Commands

    void commandsHaveTheirCaptionsHintsAndShortcuts_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("keys");
        // Each row holds the command's name, caption, hint and shortcut; an empty hint is not
        // checked, and an empty shortcut means the command has none.
        const char* const table[][4] = {
            {"acUp", "Up", "Up", ""},
            {"acAddItem", "&Add Book...", "Add New Book", "Shift+Ins"},
            {"acEditItem", "&Edit Book...", "Edit Selected Book", "Ctrl+Return"},
            {"acNew", "&New...", "New Collection", ""},
            {"acOpen", "&Open...", "Open Collection", ""},
            {"acSave", "&Save", "Save Collection", ""},
            {"acSaveAs", "Save &As...", "Save Collection As...", ""},
            {"acExit", "E&xit", "", ""},
            {"acIconView", "&Icons/Thumbnails", "Icons/Thumbnails", ""},
            {"acListView", "&Details", "Details", ""},
            {"acSelectAll", "Selec&t All", "Select All", "Ctrl+A"},
            {"acDuplicateItem", "&Duplicate Book...", "Duplicate Selected Book", "Ctrl+Ins"},
            {"acRemoveItem", "Remo&ve Book(s)...", "Remove Selected Book(s)", ""},
            {"acPrefs", "&Preferences...", "Preferences", ""},
            {"acEditFilter", "Set &Filter...", "Set Filter", ""},
            {"acEnableFilter", "Filter &On/Off", "Filter On/Off", "Ctrl+Alt+F"},
            {"acRefresh", "&Refresh", "Refresh", "F5"},
            {"acShowFileBar", "&File", "", ""},
            {"acShowEditBar", "&Edit", "", ""},
            {"acShowViewBar", "&View", "", ""},
            {"acShowSearchBar", "&Search", "", ""},
            {"acShowMainBar", "&Main", "", ""},
            {"acManual", "&Manual", "Open the manual in your browser", "F1"},
            {"acResetToolbar", "&Reset Toolbar", "Reset Default Toolbar", ""},
            {"acShowEmptyFolders", "Show Em&pty Folders", "Show Empty Folders", ""},
            {"acShowFolderCounts", "Show Folder Cou&nts", "Show Folder Counts", ""},
            {"acImportOtherCollection", "Other &Collection...", "Import Other Collection", ""},
            {"acImportDelimited", "&Delimited Text (CSV)...", "Import Books from Delimited Text", ""},
            {"acImportGoodreads", "&Goodreads Export...", "Import Books from a Goodreads Export", ""},
            {"acImportLibraryThing", "&LibraryThing Export...", "Import Books from a LibraryThing Export", ""},
            {"acImportTellico", "&Tellico Collection...", "Import Books from a Tellico Collection", ""},
            {"acAssignIndex", "Re-Assign &Index fields...", "Re-Assign the Index fields of all books", ""},
            {"acSupport", "&Support", "Support", ""},
            {"acWebAppHome", "&Home Page", "", ""},
            {"acWebAppForum", "&Discussion Forum", "", ""},
            {"acWebAppFAQ", "Frequently &Asked Questions", "", ""},
            {"acWebAppTellaFriend", "&Tell a Friend about this program", "", ""},
            {"acWebAffiliate", "A&ffiliate", "", ""},
            {"acSelectXslTemplate", "&Template for Details View", "Select Template for Details View", ""},
            {"acSaveAsHTML", "Save as &HTML...", "Save as HTML...", ""},
            {"acSaveAsXML", "Save as X&ML...", "Save as XML...", ""},
            {"acRefreshTemplate", "&Refresh Template", "Refresh XSL Template", ""},
            {"acNoFolders", "No Folders", "No Folders", ""},
            {"acCopyText", "&Copy", "Copy Selected Text", "Ctrl+C"},
            {"acQuickSearchDlg", "&Quick Search...", "Search", "Ctrl+F"},
            {"acGettingStarted", "&Getting Started", "Show Getting Started information in your browser", ""},
            {"acItemView", "&Book View", "Book View", ""},
            {"acSectionView", "Con&tents View", "Contents View", ""},
            {"acRepairThumbnails", "Repair &Thumbnails...", "Repair Thumbnails", ""},
            {"acStats", "S&tatistics", "Statistics", ""},
            {"acPrintDetailsReport", "&Print...", "Print", ""},
            {"acLoanItem", "&Loan Book", "Loan Book", ""},
            {"acReturnItem", "&Return Book", "Return Book", ""},
            {"acLoanList", "&Manage Loans", "Manage Loans", ""},
            {"acLoanSettings", "Loan &Settings", "Loan Settings", ""},
            {"acShowLoanBar", "&Loans", "", ""},
            {"acAddByOnlineQuery", "Add By &Online Query", "Add By Online Query", "Ins"},
            {"acBatchUpdate", "Update &Selection by Online Query...", "Update Selected Books by Online Query...", ""},
            {"acColumnFields", "&Columns...", "Columns", ""},
            {"acSortFields", "&Sort Order...", "Sort Order", ""},
            {"acFolderFields", "&Folder Fields...", "Folder Fields", ""},
            {"acFieldNames", "Field &Names...", "Change Field Names", ""},
            {"acFieldDefaults", "&Field Defaults...", "Change Default Field Values", ""},
            {"acAbout", "&About...", "About Vellumbrix", ""},
            {"acVersionCheck", "Check for &Update...", "", ""},
            {"acRepairFiles", "Update Image &Links...", "", ""},
            {"acConvertCurrency", "Convert &Currency...", "", ""},
            {"acShowLogo", "L&ogo", "", ""},
            {"acLogo", "About Vellumbrix", "About Vellumbrix", ""},
            {"acExportAscii", "&Text...", "", ""},
            {"acExportXSL", "&HTML...", "Export to HTML", ""},
            {"acExportXML", "&XML...", "Export to XML", ""},
            {"acSeries", "S&eries...", "Volumes held and missing per series", ""},
            {"acPrintMissingVolumes", "Print &Missing Volumes...", "Print the volumes held and missing per series", ""},
            {"acWishList", "&Wish List", "Show the books not in the collection", ""},
        };
        // The command's name becomes the row's tag, which the test reads back to find the action.
        for (const auto& row : table)
            QTest::newRow(row[0]) << QString::fromLatin1(row[1]) << QString::fromLatin1(row[2])
                                  << QString::fromLatin1(row[3]);
    }

    void commandsHaveTheirCaptionsHintsAndShortcuts()
    {
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(QString, keys);
        // init gives each row a fresh bench, so the window is started when the bench has none.
        if (!m_bench.Window())
            Start();
        QAction* action = m_bench.Window()->Action(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        if (!hint.isEmpty())
            QCOMPARE(action->toolTip(), hint);
        // Read in portable text, "Ctrl+Return" becomes the same sequence the action holds; empty
        // text gives an empty sequence.
        QCOMPARE(action->shortcut(), QKeySequence::fromString(keys, QKeySequence::PortableText));
    }

    void everyCommandOfTheWindowIsOneOfTheTable()
    {
        Start();
        // Every command the window may own, including some not in the caption table above.
        const QStringList table = {"acUp", "acAddItem", "acEditItem", "acNew", "acOpen", "acSave", "acSaveAs", "acExit",
            "acIconView", "acListView", "acSelectAll", "acDuplicateItem", "acRemoveItem", "acPrefs", "acEditFilter",
            "acEnableFilter", "acRefresh", "acShowFileBar", "acShowEditBar", "acShowViewBar", "acShowSearchBar",
            "acShowMainBar", "acManual", "acResetToolbar", "acShowEmptyFolders", "acShowFolderCounts",
            "acImportOtherCollection", "acAssignIndex", "acSupport", "acWebAppHome", "acWebAppForum", "acWebAppFAQ",
            "acWebAppTellaFriend", "acWebAffiliate", "acNoFolders", "acQuickSearchDlg", "acGettingStarted",
            "acItemView", "acSectionView", "acRepairThumbnails", "acEditLookupLists", "acEditLookupItemFromTree",
            "acEditLookupItemFromList", "acManageLookupListFromTree", "acManageLookupListFromList", "acStats",
            "acPrintDetailsReport", "acLoanItem", "acReturnItem", "acLoanList", "acLoanSettings", "acShowLoanBar",
            "acAddByOnlineQuery", "acBatchUpdate", "acColumnFields", "acSortFields", "acFolderFields", "acFieldNames",
            "acFieldDefaults", "acAbout", "acVersionCheck", "acRepairFiles", "acConvertCurrency", "acShowLogo",
            "acLogo", "acImportDelimited", "acImportGoodreads", "acImportLibraryThing", "acImportTellico",
            "acExportAscii", "acExportXSL", "acExportXML", "acSeries", "acSeriesOfFolder", "acPrintMissingVolumes",
            "acWishList", "acUndo", "acRedo"};
        // Only the window's direct children named with "ac" count; an unlisted one fails with its
        // name shown.
        for (QAction* action : m_bench.Window()->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (action->objectName().startsWith(QLatin1String("ac")))
                QVERIFY2(table.contains(action->objectName()), qPrintable(action->objectName()));
        }
        // Without an affiliate address its entry stays hidden.
        QVERIFY(!m_bench.Window()->Action(QStringLiteral("acWebAffiliate"))->isVisible());
        // Commands of the window carry pictures.
        QVERIFY(!m_bench.Window()->Action(QStringLiteral("acRefresh"))->icon().isNull());
        QVERIFY(!m_bench.Window()->Action(QStringLiteral("acEnableFilter"))->icon().isNull());
    }

    void theStatusBarShowsCountsSelectionAndFilter()
    {
        Start();
        const int all = Root().Books().Count();
        QCOMPARE(Pane("pnCount"), QStringLiteral("%1 Books").arg(all));
        // One book is selected at start, so the pane uses the singular.
        QCOMPARE(Pane("pnSelection"), QStringLiteral("Selected: 1 Book"));
        QCOMPARE(Pane("pnFilter"), QStringLiteral("Filter: [None]"));
        Trigger("acSelectAll");
        QCOMPARE(Pane("pnSelection"), QStringLiteral("Selected: %1 Books").arg(all));

        ChoosePreset(QStringLiteral("Author"));
        // Folders by author: at the top the list shows authors, in ListMode 1.
        QCOMPARE(m_bench.Window()->ListMode, 1);
        QCOMPARE(Pane("pnCount"), QStringLiteral("%1 Authors").arg(List()->RowCount()));
        // One book in the folder of an author of a single book.
        for (const auto& child : TreeModel().RootNode()->Children) {
            ClickNode(child.get());
            if (List()->RowCount() == 1)
                break;
        }
        QCOMPARE(Pane("pnCount"), QStringLiteral("1 Book"));
    }

    void reAssigningTheIndexNumbersInSortOrderWithoutSaving()
    {
        Start();
        // The sort fields the index reassignment uses are cleared and replaced by the title,
        // ascending.
        TSortFieldRefList& order = m_bench.Window()->ItemIndexSortFields();
        order.FreeAll();
        const TDataField* title = Root().MetaInfo().FieldByID(fidTitle);
        order.AddSortField(const_cast<TDataField*>(title), 1);
        // The index of the first book on disk before the reassignment, or -1 if the file cannot be
        // read.
        const int firstIndexOnDisk = [&] {
            TBookRoot saved;
            return saved.LoadFromFile(Root().FileName(), false) ? saved.Book(0)->Index() : -1;
        }();

        // The dialog asks for the sort fields first; OK keeps the order set above.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmSelectFields"));
        Trigger("acAssignIndex");
        const int count = Root().Books().Count();
        // Each index from 1 to count must occur once; byIndex places each book at its index, e.g.
        // three books with 2, 3 and 1.
        std::vector<TDataItem*> byIndex(size_t(count), nullptr);
        for (int i = 0; i < count; ++i) {
            const int index = Root().Book(i)->Index();
            QVERIFY(index >= 1 && index <= count);
            QVERIFY(!byIndex[size_t(index - 1)]);
            byIndex[size_t(index - 1)] = Root().Book(i);
        }
        // In index order the titles do not decrease.
        for (int i = 1; i < count; ++i)
            QVERIFY(title->Compare(byIndex[size_t(i - 1)], byIndex[size_t(i)]) <= 0);
        // The next free index follows the last one given.
        QCOMPARE(Root().NextIndex(), count + 1);
        // Written with the next save, not at once.
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        // The file still holds the old index of the first book: nothing was written yet.
        QCOMPARE(saved.Book(0)->Index(), firstIndexOnDisk);
    }

    void screenshotOfTheWindowOnTheDemo()
    {
        Start();
        m_bench.Window()->resize(1240, 860);
        // A details page tall enough for the cover and the notes.
        auto* right = m_bench.Window()->findChild<QSplitter*>(QStringLiteral("pnRight"));
        // The splitter gets its height after the resize is laid out, so the test waits until it is
        // taller than 600.
        QTRY_VERIFY(right->height() > 600);
        // 240 pixels for the list and the rest for the details page.
        right->setSizes({240, right->height() - 240});
        ChoosePreset(QStringLiteral("Genre / Author"));
        TBook* dune = nullptr;
        for (int i = 0; i < Root().Books().Count(); ++i) {
            if (Root().Book(i)->MainSection().Title == QStringLiteral("Dune"))
                dune = Root().Book(i);
        }
        QVERIFY(dune);
        // The state is saved before the rebuild, and restoring it with the book named selects that
        // book in the new tree.
        m_bench.Window()->SaveState();
        m_bench.Window()->RebuildTree();
        m_bench.Window()->RestoreState(dune, true);
        m_bench.Window()->UpdateActions();
        QCOMPARE(m_bench.Window()->GetCurrentItem(), dune);
        QTRY_VERIFY(m_bench.Window()->DetailsPanel()->PageText().contains(QStringLiteral("Dune")));
        // Lets pending paints finish so the grab shows the finished page.
        QApplication::processEvents();
        const QString folder = TWindowBench::ScreenshotFolder();
        QDir().mkpath(folder);
        // The image goes to the bench's screenshot folder, created above if missing.
        QVERIFY(m_bench.Window()->grab().save(QDir(folder).filePath(QStringLiteral("mainwindow.png"))));
    }
};

// QTEST_MAIN creates the application and runs the test class; the moc file is included because a
// class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
