// The search and filter controls as a user meets them: the filter dialog offers the collection's
// values of a lookup field, the quick search runs while typing, and emptying its box by any means
// ends the search.

#include "cli/generator.h"
#include "shell/detailspanel.h"
#include "shell/filterdialog.h"
#include "shell/foldertree.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "model/filters.h"
#include "util/regini.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

// Drives the main window the way a user would, through a bench that builds and starts a fresh
// window before each test and tears it down after. Each test acts through actions, menus and
// widgets found by object name, then reads the outcome back from the list's row count, the status
// labels, the folder tree or the bench's settings file. Tests that depend on stored settings or
// files read at start close the bench, prepare the file and start it again, or call Restart, so
// the window picks them up the way a new program start would. The quick search, the filter and the
// folder presets share one filter per view, and several tests check that changing one keeps the
// others consistent.
class TestWindowPolish final : public QObject
{
    Q_OBJECT

private:
    TWindowBench m_bench;

    // The accessors go through the bench on every call, so nothing fetched before a Restart is
    // reused afterwards.
    TfmMain* Window() const { return m_bench.Window(); }

    TBookRoot& Root() const { return m_bench.Root(); }
    TVellumbrixListView* List() const { return m_bench.List(); }
    QLineEdit* SearchBox() const { return Window()->SearchBox(); }
    // The label must exist under that object name: findChild returns null otherwise and the text
    // call would fail.
    QString Pane(const char* name) const { return Window()->findChild<QLabel*>(QString::fromLatin1(name))->text(); }

private slots:
    void init()
    {
        // SetUp comes before Start, so every test begins from the same prepared state and a newly
        // started window.
        m_bench.SetUp();
        m_bench.Start();
    }

    void cleanup() { m_bench.TearDown(); }

    // The dialog hook runs the lambda while the filter dialog is open and then accepts it, so the
    // list below is already filtered when trigger returns.
    void filterDialogOffersTheCollectionsGenres()
    {
        const int all = List()->RowCount();
        const int genres = Root().LookupListForFieldID(fidGenre)->Count();
        QVERIFY(genres > 3);
        int offered = 0;
        m_bench.Hook().AcceptDialog(QStringLiteral("fmFilterBaseNew"), [&](QDialog& dialog) {
            auto& filter = static_cast<TfmFilterBaseNew&>(dialog);
            QVERIFY(filter.AddField(Root().MetaInfo().FieldByID(fidGenre)));
            QTableWidget* grid = filter.Grid();
            QComboBox* editor = nullptr;
            // The loop keeps the last combo box found in the grid's viewport, taken to be the
            // value editor of the row that AddField just added.
            for (QComboBox* combo : grid->viewport()->findChildren<QComboBox*>())
                editor = combo;
            QVERIFY(editor);
            offered = editor->count();
            editor->setCurrentIndex(editor->findText(QStringLiteral("Science Fiction")));
            QVERIFY(editor->currentIndex() >= 0);
            grid->setCurrentCell(grid->currentRow(), TfmFilterBaseNew::ColField);
        });
        Window()->Action(QStringLiteral("acEditFilter"))->trigger();
        // The editor must offer exactly one entry per genre in the collection's lookup list, with
        // nothing added and nothing left out.
        QCOMPARE(offered, genres);
        QVERIFY(List()->RowCount() > 0);
        // A genre that some books have and others lack must leave a list that is neither empty nor
        // complete.
        QVERIFY(List()->RowCount() < all);
        QVERIFY(Pane("pnFilter").contains(QStringLiteral("Science Fiction")));
    }

    // Each row pairs a list mode given as a plain number, a count and the exact text expected; a
    // count of 1 takes the singular, e.g. mode 3 with 7 gives "7 Stories/Articles".
    void countTextsReadNaturally_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one book") << 2 << 1 << "1 Book";
        QTest::newRow("books") << 2 << 64 << "64 Books";
        QTest::newRow("one story") << 3 << 1 << "1 Story/Article";
        QTest::newRow("stories") << 3 << 7 << "7 Stories/Articles";
    }

    void countTextsReadNaturally()
    {
        QFETCH(int, mode);
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(Window()->GetCountText(mode, count), text);
    }

    void folderCountsNameTheFolderField()
    {
        // Every entry captioned "Genre" is triggered; the loop does not stop at the first match.
        for (QAction* entry : Window()->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
            if (entry->text() == QStringLiteral("Genre"))
                entry->trigger();
        }
        // QTRY_COMPARE keeps polling because the list mode may switch only after trigger has
        // returned.
        QTRY_COMPARE(Window()->ListMode, lmFolders);
        const int genres = List()->RowCount();
        QVERIFY(genres > 1);
        // The count pane names the folder field in its plural, e.g. 12 genre folders give "12
        // Genres".
        QCOMPARE(Pane("pnCount"), QStringLiteral("%1 Genres").arg(genres));
        QCOMPARE(Window()->GetCountText(lmFolders, 1), QStringLiteral("1 Genre"));
    }

    void folderCaptionsCountTheirBooksUntilSwitchedOff()
    {
        for (QAction* entry : Window()->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
            if (entry->text() == QStringLiteral("Genre"))
                entry->trigger();
        }
        QTRY_COMPARE(Window()->ListMode, lmFolders);
        auto* tree = Window()->findChild<QTreeView*>(QStringLiteral("tvMain"));
        const QAbstractItemModel* model = tree->model();
        const QModelIndex top = model->index(0, 0);
        QVERIFY(model->rowCount(top) > 1);
        // A counted caption such as "Science Fiction (14)" yields the folder's name in group 1 and
        // 14 in group 2.
        const QRegularExpression counted(QStringLiteral("^(.+) \\((\\d+)\\)$"));
        auto* genres = Root().LookupListForFieldID(fidGenre);
        int total = 0;
        for (int row = 0; row < model->rowCount(top); ++row) {
            const QString caption = model->index(row, 0, top).data().toString();
            const QRegularExpressionMatch match = counted.match(caption);
            QVERIFY2(match.hasMatch(), qPrintable(caption));
            const int count = match.captured(2).toInt();
            QVERIFY(count > 0);
            total += count;
            // The count is that of the books the folder shows when opened.
            if (row == 1) {
                // Only row 1 is opened, to check that the count in its caption equals the number
                // of books the list then shows.
                tree->setCurrentIndex(model->index(row, 0, top));
                QTRY_COMPARE(List()->RowCount(), count);
            }
            // Every folder name is either the "[None]" folder or a genre from the lookup list.
            QVERIFY(match.captured(1) == QStringLiteral("[None]") || genres->FindByName(match.captured(1)));
        }
        // A book with several genres counts in several folders, so the sum may exceed the number
        // of books but must not fall below it.
        QVERIFY(total >= Root().Books().Count());

        QAction* counts = Window()->Action(QStringLiteral("acShowFolderCounts"));
        QVERIFY(counts->isChecked());
        // Counts start switched on; one trigger switches them off and the captions lose their
        // "(n)" suffix.
        counts->trigger();
        QVERIFY(!counted.match(model->index(0, 0, top).data().toString()).hasMatch());
        // Closing writes the setting; it is read back with a default of true, so a missing key
        // fails the comparison just as a wrong value would.
        m_bench.Close();
        QCOMPARE(TRegIniFile(m_bench.SettingsFile())
                     .ReadBool(QStringLiteral("fmMain"), QStringLiteral("Show Folder Counts"), true),
            false);
    }

    void unreadableTemplateFilesAreReported()
    {
        // The bench is closed first because the template folder is read only at start.
        m_bench.Close();
        const QString folder = m_bench.FilePath(QStringLiteral("app/Templates"));
        QVERIFY(QDir().mkpath(folder));
        QFile broken(folder + QStringLiteral("/broken.cti"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The template is cut off mid-element, so it cannot be parsed; the start log must name it
        // exactly once.
        broken.write("<template><product>Book</product><filename>x.xsl");
        broken.close();
        m_bench.Start();
        QCOMPARE(m_bench.StartLog().filter(QStringLiteral("broken.cti")).size(), 1);
    }

    // A large collection as a user meets it: the default columns hold what they were meant to hold in the
    // current font, the last column reaches the window's edge, and folders carry their counts.
    void defaultColumnsFitTheirValuesAt20000Books()
    {
        m_bench.Close();
        const QString file = m_bench.FilePath(QStringLiteral("big.vlb"));
        {
            // The collection is generated in its own scope and saved, and that root is gone before
            // the bench opens the file; the fixed seed makes the data the same on every run.
            TBookRoot root;
            GenerateCollection(root, {.books = 20000, .seed = 7});
            QVERIFY(root.SaveToFile(file));
        }
        m_bench.Start(file);
        Window()->resize(1100, 700);
        QCOMPARE(Root().Books().Count(), 20000);
        Window()->Action(QStringLiteral("acListView"))->trigger();
        Window()->Action(QStringLiteral("acNoFolders"))->trigger();
        QTRY_COMPARE(Window()->ListMode, lmItems);
        QTRY_COMPARE(List()->RowCount(), 20000);

        QTreeView* report = List()->ReportView();
        QHeaderView* header = report->header();
        const QFontMetrics metrics = report->fontMetrics();
        // The padding is twice the style's focus-frame margin plus two, e.g. a margin of 2 gives 6
        // pixels beyond the text's width.
        const int padding = 2 * report->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, report) + 2;
        const struct
        {
            const char* label;
            QString widest;
        } columns[] = {{"Index", QStringLiteral("999999")}, {"ISBN", QStringLiteral("9780345339683")}};
        for (const auto& column : columns) {
            int logical = -1;
            for (int i = 0; i < header->count(); ++i) {
                if (report->model()->headerData(i, Qt::Horizontal).toString() == QLatin1String(column.label))
                    logical = i;
            }
            QVERIFY2(logical >= 0, column.label);
            // The column in the last visual position stretches to the window's edge, so its width
            // follows the window and not its values.
            if (header->visualIndex(logical) == header->count() - 1)
                continue; // stretched to the edge
            QVERIFY2(header->sectionSize(logical) >= metrics.horizontalAdvance(column.widest) + padding, column.label);
            const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            // The column must also be wide enough for its own header caption plus the header
            // margin on both sides.
            QVERIFY2(header->sectionSize(logical)
                    >= header->fontMetrics().horizontalAdvance(QLatin1String(column.label)) + 2 * headerMargin,
                column.label);
        }
        // The last column ends at the window's edge.
        const int last = header->logicalIndex(header->count() - 1);
        // The last column's start plus its width must land exactly on the viewport's width,
        // leaving neither a gap nor an overhang.
        QCOMPARE(header->sectionViewportPosition(last) + header->sectionSize(last), report->viewport()->width());

        const QString folder = TWindowBench::ScreenshotFolder();
        QDir().mkpath(folder);
        // processEvents lets pending layout and painting run before the window is grabbed, so the
        // saved picture shows the finished layout.
        QApplication::processEvents();
        QVERIFY(Window()->grab().save(QDir(folder).filePath(QStringLiteral("mainwindow-20000.png"))));
        // The folders as icons: captions wrap within their cells.
        for (QAction* entry : Window()->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
            if (entry->text() == QStringLiteral("Genre"))
                entry->trigger();
        }
        QTRY_COMPARE(Window()->ListMode, lmFolders);
        QApplication::processEvents();
        QVERIFY(Window()->grab().save(QDir(folder).filePath(QStringLiteral("mainwindow-20000-folders.png"))));
        Window()->Action(QStringLiteral("acIconView"))->trigger();
        auto* icons = Window()->findChild<QListView*>(QStringLiteral("lvIcons"));
        QVERIFY(icons->isVisible());
        const QRect first = icons->visualRect(icons->model()->index(1, 0));
        // The cell of the icon view's second item must be at most 16 pixels narrower than the
        // grid, so captions wrap inside the cell.
        QVERIFY(first.width() >= icons->gridSize().width() - 16);
        QApplication::processEvents();
        QVERIFY(Window()->grab().save(QDir(folder).filePath(QStringLiteral("mainwindow-20000-icons.png"))));
    }

    void folderRowsSortBothWaysWithANoneFolder()
    {
        for (QAction* entry : Window()->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
            if (entry->text() == QStringLiteral("Series"))
                entry->trigger();
        }
        QTRY_COMPARE(Window()->ListMode, lmFolders);
        const auto rows = [this] {
            QStringList texts;
            const QAbstractItemModel* model = List()->ReportView()->model();
            for (int row = 0; row < model->rowCount(); ++row)
                texts << model->index(row, 0).data().toString();
            return texts;
        };
        const QStringList ascending = rows();
        QVERIFY(ascending.size() > 2);
        QVERIFY(ascending.contains(QStringLiteral("[None]")));
        // Emitting sectionClicked directly reverses the order without a real mouse click; the
        // reversed descending list must equal the ascending one, "[None]" included.
        List()->ReportView()->header()->sectionClicked(0);
        QStringList descending = rows();
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(descending, ascending);
    }

    void aStoredPresetThatNoLongerExistsMeansNoFolders()
    {
        m_bench.Close();
        {
            TRegIniFile settings(m_bench.SettingsFile());
            // 99 is stored as the preset for both the main list and the section list, a number
            // that no menu entry carries.
            settings.WriteInteger(QStringLiteral("fmMain"), QStringLiteral("BookGroupFieldPreset"), 99);
            settings.WriteInteger(QStringLiteral("fmMain"), QStringLiteral("SectionGroupFieldPreset"), 99);
        }
        m_bench.Start();
        // With a stored preset that no entry matches, both views start without folder fields.
        QCOMPARE(Window()->GetFolderFields(lvMain)->Count(), 0);
        Window()->Action(QStringLiteral("acSectionView"))->trigger();
        QCOMPARE(Window()->GetFolderFields(lvSection)->Count(), 0);
    }

    void aClickOnTheHotSpotCollapsesAndRestoresAPanel_data()
    {
        QTest::addColumn<QString>("splitter");
        QTest::addColumn<int>("panel");
        // Each row names a splitter and the index of the panel whose size is watched; handle 1
        // lies between panels 0 and 1.
        QTest::newRow("folder tree") << "pnExplorer" << 0;
        QTest::newRow("details") << "pnRight" << 1;
    }

    void aClickOnTheHotSpotCollapsesAndRestoresAPanel()
    {
        QFETCH(QString, splitter);
        QFETCH(int, panel);
        auto* bar = Window()->findChild<QSplitter*>(splitter);
        QVERIFY(bar);
        const int open = bar->sizes().value(panel);
        QVERIFY(open > 0);
        QSplitterHandle* handle = bar->handle(1);
        // A click at the handle's centre collapses the panel to zero.
        QTest::mouseClick(handle, Qt::LeftButton, {}, handle->rect().center());
        QCOMPARE(bar->sizes().value(panel), 0);
        // A click beside the hot spot is the start of a drag, not a toggle.
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(bar->sizes().value(panel), 0);
        QTest::mouseClick(handle, Qt::LeftButton, {}, handle->rect().center());
        // The third click brings back exactly the size the panel had before it was collapsed.
        QCOMPARE(bar->sizes().value(panel), open);
        if (panel == 1)
            QTRY_VERIFY(!Window()->DetailsPanel()->PageText().isEmpty());
    }

    void withoutABrowserTheAddressIsShown()
    {
        // The offscreen platform opens no addresses at all, like a desktop without a browser.
        QVERIFY(QGuiApplication::platformName() == QLatin1String("offscreen"));
        // The project's pages open only with a project site.
        m_bench.Prefs().RegIniFile().WriteString(
            QStringLiteral("Settings"), QStringLiteral("ProjectSiteURL"), QStringLiteral("https://books.example.net/"));
        // Clearing the log first means the single entry checked below must come from this trigger
        // alone.
        m_bench.Hook().ClearLog();
        Window()->Action(QStringLiteral("acWebAppHome"))->trigger();
        m_bench.Prefs().RegIniFile().DeleteKey(QStringLiteral("Settings"), QStringLiteral("ProjectSiteURL"));
        QCOMPARE(m_bench.Hook().Log().size(), 1);
        QVERIFY(m_bench.Hook().Log().first().startsWith(QStringLiteral("No web browser could be started.")));
        QVERIFY(m_bench.Hook().Log().first().contains(QStringLiteral("https://books.example.net/")));
    }

    void typedTextGoesWithARefresh()
    {
        List()->ReportView()->setFocus();
        // Letters typed into the report view feed its type-ahead search, which the search pane
        // echoes.
        QTest::keyClicks(List()->ReportView(), QStringLiteral("du"));
        QCOMPARE(Pane("pnSearch"), QStringLiteral("du"));
        Window()->Action(QStringLiteral("acRefresh"))->trigger();
        QCOMPARE(Pane("pnSearch"), QString());
    }

    void toolbarPositionsSurviveARestart()
    {
        auto* search = Window()->findChild<QToolBar*>(QStringLiteral("tbSearch"));
        // addToolBar moves the existing search toolbar into the left area.
        Window()->addToolBar(Qt::LeftToolBarArea, search);
        QCOMPARE(Window()->toolBarArea(search), Qt::LeftToolBarArea);
        m_bench.Restart();
        // The toolbar is looked up again because the window is new after Restart.
        search = Window()->findChild<QToolBar*>(QStringLiteral("tbSearch"));
        QCOMPARE(Window()->toolBarArea(search), Qt::LeftToolBarArea);
        QVERIFY(search->isVisible());
        // Reset Toolbar brings it back to the top.
        Window()->Action(QStringLiteral("acResetToolbar"))->trigger();
        QCOMPARE(Window()->toolBarArea(search), Qt::TopToolBarArea);
    }

    void quickSearchRunsWhileTypingAndEndsWhenTheBoxIsEmptied_data()
    {
        // The two rows empty the box by clear() and by select-all plus Backspace; both must end
        // the search.
        QTest::addColumn<bool>("clearButton");
        QTest::newRow("cleared by its button") << true;
        QTest::newRow("deleted by keys") << false;
    }

    void quickSearchRunsWhileTypingAndEndsWhenTheBoxIsEmptied()
    {
        QFETCH(bool, clearButton);
        const int all = List()->RowCount();
        QTest::keyClicks(SearchBox(), QStringLiteral("Dune"));
        // No Enter: the search follows the typing after a moment.
        QTRY_VERIFY(List()->RowCount() < all);
        QVERIFY(List()->RowCount() > 0);
        QVERIFY(Pane("pnFilter") != QStringLiteral("Filter: [None]"));
        if (clearButton) {
            SearchBox()->clear();
        } else {
            SearchBox()->selectAll();
            QTest::keyClick(SearchBox(), Qt::Key_Backspace);
        }
        // Compared at once, not polled: emptying the box must restore the full list and the
        // "[None]" filter pane within the same call.
        QCOMPARE(List()->RowCount(), all);
        QCOMPARE(Pane("pnFilter"), QStringLiteral("Filter: [None]"));
    }

    // A search replaced or switched off leaves no text behind that no longer filters anything.
    void searchBoxEmptiesWhenItsSearchEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("filterOn");
        QTest::newRow("filter switched off") << "acEnableFilter" << false;
        QTest::newRow("wish list instead") << "acWishList" << true;
        // A "how" that starts with "ac" is an action's name; anything else is a caption in the
        // folder menu.
        QTest::newRow("wish list by author instead") << "Wish List by Author" << true;
    }
    void searchBoxEmptiesWhenItsSearchEnds()
    {
        QFETCH(QString, how);
        QFETCH(bool, filterOn);
        QTest::keyClicks(SearchBox(), QStringLiteral("Dune"));
        // Return runs the search at once, which switches the main view's filter on.
        QTest::keyClick(SearchBox(), Qt::Key_Return);
        // The same filter object is read before and after the change, so its state is compared
        // directly.
        TFilterFieldRefList* filter = Window()->GetFilter(lvMain);
        QVERIFY(filter->IsActive());
        if (how.startsWith(QLatin1String("ac")))
            Window()->Action(how)->trigger();
        else
            ChooseFolderMenuEntry(how);
        QCOMPARE(filter->IsActive(), filterOn);
        QCOMPARE(SearchBox()->text(), QString());
        // Typing searches again from there.
        QTest::keyClicks(SearchBox(), QStringLiteral("Dune"));
        QTest::keyClick(SearchBox(), Qt::Key_Return);
        // After the box was emptied, a new search describes only the new text, with nothing left
        // over from the earlier one.
        QCOMPARE(filter->Description(), QStringLiteral("(\"Dune\" anywhere)"));
    }

    void wishListByAuthorShowsAuthorFoldersOfTheBooksNotInTheCollection()
    {
        // Two books of the demo only wished for.
        Root().Book(1)->InCollection = false;
        // Two books are marked as not in the collection, so exactly two must pass the wish-list
        // filter.
        Root().Book(4)->InCollection = false;
        const int wished = 2;
        ChooseFolderMenuEntry(QStringLiteral("Wish List by Author"));
        const TGroupFieldRefList* folders = Window()->GetFolderFields(lvMain);
        QCOMPARE(folders->Count(), 1);
        // The preset groups by a single field, the author.
        QCOMPARE(folders->GroupField(0)->Field()->FieldID(), int(fidAuthor));
        TFilterFieldRefList* filter = Window()->GetFilter(lvMain);
        QVERIFY(IsWishList(*filter));
        QVERIFY(Window()->Action(QStringLiteral("acWishList"))->isChecked());
        int passing = 0;
        for (int i = 0; i < Root().Books().Count(); ++i)
            passing += filter->Matches(Root().Book(i)) ? 1 : 0;
        QCOMPARE(passing, wished);
        QVERIFY(Pane("pnFilter").contains(QStringLiteral("In Collection is No")));

        // Kept over a restart, and the plain preset takes the wish list away again.
        m_bench.Restart();
        QCOMPARE(Window()->GetFolderFields(lvMain)->Count(), 1);
        QVERIFY(IsWishList(*Window()->GetFilter(lvMain)));
        // Choosing the plain Author preset keeps the one folder field but switches the filter off.
        ChooseFolderMenuEntry(QStringLiteral("Author"));
        QCOMPARE(Window()->GetFolderFields(lvMain)->Count(), 1);
        QVERIFY(!Window()->GetFilter(lvMain)->IsActive());
    }

    // The wish-list preset names itself above the tree; when its filter is switched off by hand the
    // plain preset of the same folders is the one chosen (in the menu, the caption and at the next
    // start, which does not bring the wish list back), and switched on again it is the wish list's.
    void wishListPresetFollowsItsFilter_data()
    {
        QTest::addColumn<QString>("off");
        // The rows switch the wish list's filter off either with the general filter switch or with
        // the wish-list action.
        QTest::newRow("filter switched off") << "acEnableFilter";
        QTest::newRow("wish list switched off") << "acWishList";
    }
    void wishListPresetFollowsItsFilter()
    {
        QFETCH(QString, off);
        auto caption = [this] { return Window()->findChild<QLabel*>(QStringLiteral("laTreeFolders"))->text(); };
        auto checkedPreset = [this] {
            // The text of the first checked entry in the folder menu, or an empty string when none
            // is checked.
            for (QAction* entry : Window()->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
                if (entry->isChecked())
                    return entry->text();
            }
            return QString();
        };
        ChooseFolderMenuEntry(QStringLiteral("Wish List by Author"));
        QCOMPARE(caption(), QStringLiteral("Wish List by Author"));
        QCOMPARE(checkedPreset(), QStringLiteral("Wish List by Author"));

        // Switching the filter off by hand must select the plain Author preset in both the menu
        // and the caption.
        Window()->Action(off)->trigger();
        QVERIFY(!Window()->GetFilter(lvMain)->IsActive());
        QCOMPARE(checkedPreset(), QStringLiteral("Author"));
        QCOMPARE(caption(), QStringLiteral("Author"));
        // At the next start the wish list must stay off and Author must remain the chosen preset.
        m_bench.Restart();
        QVERIFY(!Window()->GetFilter(lvMain)->IsActive());
        QCOMPARE(checkedPreset(), QStringLiteral("Author"));

        Window()->Action(QStringLiteral("acWishList"))->trigger();
        QVERIFY(IsWishList(*Window()->GetFilter(lvMain)));
        QCOMPARE(checkedPreset(), QStringLiteral("Wish List by Author"));
        QCOMPARE(caption(), QStringLiteral("Wish List by Author"));
    }

    void duplicateSelectsTheCopy_data()
    {
        QTest::addColumn<QString>("folders");
        QTest::addColumn<bool>("inTree");
        // Each row pairs a folder preset with whether the book is chosen through its own node in
        // the folder tree or in the list.
        QTest::newRow("no folders, chosen in the list") << "No Folders" << false;
        QTest::newRow("folders by author, chosen in the list") << "Author" << false;
        QTest::newRow("no folders, chosen in the tree") << "No Folders" << true;
        QTest::newRow("folders by author, chosen in the tree") << "Author" << true;
    }
    void duplicateSelectsTheCopy()
    {
        QFETCH(QString, folders);
        QFETCH(bool, inTree);
        ChooseFolderMenuEntry(folders);
        TBook* dune = nullptr;
        // The loop stops at the first book whose main section is titled "Dune".
        for (int i = 0; i < Root().Books().Count() && !dune; ++i)
            dune = Root().Book(i)->MainSection().Title == QLatin1String("Dune") ? Root().Book(i) : nullptr;
        QVERIFY(dune);
        m_bench.Select(dune);
        auto* tree = Window()->findChild<TFolderTreeView*>(QStringLiteral("tvMain"));
        if (inTree) {
            // The book's own node, below the folder the list shows it in.
            TFolderNode* folder = tree->Tree().SelectedNode();
            QVERIFY(folder);
            tree->Tree().Expand(folder);
            TFolderNode* own = tree->Tree().FindChildByObject(folder, dune);
            QVERIFY(own);
            tree->setCurrentIndex(tree->Tree().IndexOf(own));
            QCOMPARE(tree->Tree().SelectedNode(), own);
        }
        QCOMPARE(Window()->GetCurrentItem(), static_cast<TDataItem*>(dune));
        const int books = Root().Books().Count();
        Window()->Action(QStringLiteral("acDuplicateItem"))->trigger();
        // The copy is appended, so it sits at the old count's index.
        QCOMPARE(Root().Books().Count(), books + 1);
        TDataItem* copy = Root().Book(books);
        QVERIFY(copy != dune);
        QCOMPARE(Window()->GetCurrentItem(), copy);
        if (inTree) {
            // In the tree, the selected node must now carry the copy rather than the original.
            QCOMPARE(tree->Tree().SelectedNode()->Object, static_cast<TDataObject*>(copy));
        } else {
            TDataRefList selected;
            Window()->GetSelectedItems(selected);
            QCOMPARE(selected.Count(), 1);
            QCOMPARE(selected.Items(0), copy);
        }
    }

    void detailsPanelIsBlankWithNothingSelected()
    {
        TfrDetailsPanel* details = Window()->DetailsPanel();
        QTRY_VERIFY(!details->PageText().isEmpty());
        // Clearing the active view's selection leaves no item selected at all.
        List()->ActiveView()->clearSelection();
        TDataRefList selected;
        Window()->GetSelectedItems(selected);
        QCOMPARE(selected.Count(), 0);
        QTRY_VERIFY(details->PageText().isEmpty());
        // The page viewer is either hidden or shows no text.
        QVERIFY(!details->htDetails()->isVisible() || details->htDetails()->toPlainText().isEmpty());
    }

private:
    // Chooses an entry of the folder button's menu by its caption, as a click does.
    void ChooseFolderMenuEntry(const QString& caption)
    {
        QAction* chosen = nullptr;
        for (QAction* entry : Window()->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
            // If several entries share the caption, the last one wins.
            if (entry->text() == caption)
                chosen = entry;
        }
        QVERIFY2(chosen, qPrintable(caption));
        // The entry's data holds the number of its preset.
        const int preset = chosen->data().toInt();
        chosen->trigger();
        // Chosen once the menu has closed; the menu is built anew then.
        QTRY_COMPARE(Window()->GroupFieldPreset, preset);
    }
};

QTEST_MAIN(TestWindowPolish)
#include "tst_windowpolish.moc"
