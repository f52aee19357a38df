// The statistics window: bars per value in count and name order, cut labels, pages of bars,
// the totals and averages, its own filter switch, and the window opened from the main window.

#include "shell/mainform.h"
#include "stats/statswindow.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "model/filters.h"
#include "model/textutil.h"
#include "tests/model/collectiontesthelpers.h"
#include "tests/series/seriescollection.h"
#include "util/regini.h"

#include <cmath>

#include <QtCharts/QChartView>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// Resolves the folder two levels above the test data folder and normalises it with cleanPath. It
// is used as the shipped data folder and to find the demo collection.
QString ShippedData()
{
    return QDir::cleanPath(QStringLiteral(VB_TEST_DATA_DIR "/../../data"));
}

// Books with a rating, genres by name and an optional publisher.
TBook* AddBook(TBookRoot& root, const QString& title, int rating, const QStringList& genres, qint64 price = 0)
{
    // Price defaults to 0. Each genre name goes through FindOrAdd, so books naming the same genre
    // share one list entry, and the bars count books per entry.
    TBook* book = root.AddBook();
    book->MainSection().Title = title;
    book->MainSection().Rating = rating;
    book->PurchasePrice = price;
    for (const QString& genre : genres)
        book->Genres().Add(listOf(root, fidGenre)->FindOrAdd(genre));
    return book;
}

} // namespace

// Every test builds its collection in memory and opens the statistics window through Run. The
// temporary folder, dialog hook and settings file are new for each test.
class TestStats final : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary folder that holds settings.ini and any pictures saved during a test.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDialogHook> m_hook;
    // Settings file that the window reads and writes. Tests read it back after the window closes
    // to check what was remembered.
    std::unique_ptr<TRegIniFile> m_settings;

    const TDataField* Field(const TBookRoot& root, int id) const { return root.MetaInfo().FieldByID(id); }

    // Opens the window on root and runs check inside it.
    void Run(TBookRoot& root, int fieldID, const std::function<void(TfmStats&)>& check,
        TFilterFieldRefList* bookFilter = nullptr)
    {
        // Set only inside the hook callback. If the hook never matched "fmStats", the check would
        // be skipped silently, and the QVERIFY below catches that.
        bool ran = false;
        // The callback runs while the window is shown. Clicking Close afterwards ends it, so
        // Execute can return.
        m_hook->OnDialog(QStringLiteral("fmStats"), [&](QDialog& dialog) {
            auto& window = static_cast<TfmStats&>(dialog);
            check(window);
            ran = true;
            window.btClose->click();
        });
        // Opens the window on the given field at the main list level, with an optional filter, and
        // writes its choices into m_settings.
        TfmStats::Execute(nullptr, root, *m_settings, bookFilter, nullptr, Field(root, fieldID), lvMain);
        QVERIFY(ran);
    }

    // Creates the screenshot folder when it does not exist yet, so saving into it can succeed.
    QString ScreenshotFolder() const
    {
        const QString folder = QStringLiteral(VB_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_hook = std::make_unique<TDialogHook>();
        m_settings = std::make_unique<TRegIniFile>(m_dir->filePath(QStringLiteral("settings.ini")));
        // The C locale fixes number formatting, so texts such as "6.00 Stars" do not depend on the
        // machine's locale.
        QLocale::setDefault(QLocale::c());
    }

    // Settings and hook are released before the temporary folder that holds the settings file is
    // removed.
    void cleanup()
    {
        m_settings.reset();
        m_hook.reset();
        m_dir.reset();
    }

    // Ratings 4, 8 and 0 give an average of 6.00, not 4.00, because the unrated book is left out.
    // Prices 100000, 0 and 300000 total 400000 and average 200000 over the two books that have a
    // price. The book count still includes all three.
    void theTableAveragesOnlyTheBooksWithAValue()
    {
        TBookRoot root;
        AddBook(root, QStringLiteral("Four"), 4, {}, 100000);
        AddBook(root, QStringLiteral("Eight"), 8, {});
        AddBook(root, QStringLiteral("Unrated"), 0, {}, 300000);
        Run(root, fidGenre, [](TfmStats& w) {
            QCOMPARE(w.StatisticValue(QStringLiteral("# Books")), QStringLiteral("3"));
            QCOMPARE(w.StatisticValue(QStringLiteral("Avg Rating")), QStringLiteral("6.00 Stars"));
            QCOMPARE(w.StatisticValue(QStringLiteral("Total Pages")), QStringLiteral("0"));
            QCOMPARE(w.StatisticValue(QStringLiteral("Avg Pages")), QStringLiteral("0.0"));
            QCOMPARE(w.StatisticValue(QStringLiteral("Total Purchase Price")), FormatMoney(400000));
            QCOMPARE(w.StatisticValue(QStringLiteral("Avg Purchase Price")), FormatMoney(200000));
            QCOMPARE(w.findChild<QLabel*>(QStringLiteral("pnCount"))->text(), QStringLiteral("Total: 3 Books"));
        });
        // An empty collection shows averages of 0, never a division by zero.
        TBookRoot empty;
        // Computes the summary without the window. Judging by their formats, rows 1 and 3 hold the
        // rating and page averages.
        const auto rows = ComputeStatsSummary(empty, nullptr).Rows();
        QCOMPARE(rows[1].second, QStringLiteral("0.00 Stars"));
        QCOMPARE(rows[3].second, QStringLiteral("0.0"));
    }

    void seriesFiguresCountCompleteAndIncompleteSeries()
    {
        TBookRoot root;
        seriestest::FillSeriesCollection(root);
        // The summary computed directly and the figures shown in the window must agree, 3 complete
        // and 3 incomplete.
        const TStatsSummary summary = ComputeStatsSummary(root, nullptr);
        QCOMPARE(summary.SeriesComplete, 3);
        QCOMPARE(summary.SeriesIncomplete, 3);
        Run(root, fidSeries, [](TfmStats& w) {
            QCOMPARE(w.StatisticValue(QStringLiteral("Series Complete")), QStringLiteral("3"));
            QCOMPARE(w.StatisticValue(QStringLiteral("Series Incomplete")), QStringLiteral("3"));
        });
    }

    void barsFollowTheCountOrNameOrder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("counts");
        // Count order puts Zeta Tales with 3 first. The two genres with 1 book each then follow in
        // name order, Alpha before Mid.
        QTest::newRow("count") << int(smByCount) << QStringList {"Zeta Tales", "Alpha Lore", "Mid Stories"}
                               << QList<int> {3, 1, 1};
        QTest::newRow("name") << int(smByName) << QStringList {"Alpha Lore", "Mid Stories", "Zeta Tales"}
                              << QList<int> {1, 1, 3};
    }

    void barsFollowTheCountOrNameOrder()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, counts);
        TBookRoot root;
        AddBook(root, QStringLiteral("1"), 0, {QStringLiteral("Zeta Tales"), QStringLiteral("Alpha Lore")});
        AddBook(root, QStringLiteral("2"), 0, {QStringLiteral("Zeta Tales")});
        AddBook(root, QStringLiteral("3"), 0, {QStringLiteral("Zeta Tales"), QStringLiteral("Mid Stories")});
        // Without a genre: no bar; a genre of the list nobody uses: no bar either.
        AddBook(root, QStringLiteral("4"), 0, {});
        listOf(root, fidGenre)->FindOrAdd(QStringLiteral("Unused Genre"));
        Run(root, fidGenre, [&](TfmStats& w) {
            // Switching sort mode inside the window reorders the bars. After closing, the mode and
            // the field are found in the settings under fmStats.
            w.SetSortMode(mode);
            QCOMPARE(w.ShownLabels(), labels);
            QList<int> got;
            for (const TStatsBar& bar : w.Bars())
                got << bar.Count;
            QCOMPARE(got, counts);
            QCOMPARE(w.ChartTitle(), QStringLiteral("Number of items per Genre"));
        });
        QCOMPARE(m_settings->ReadInteger(QStringLiteral("fmStats"), QStringLiteral("SortMode"), -1), mode);
        QCOMPARE(
            m_settings->ReadInteger(QStringLiteral("fmStats"), QStringLiteral("ItemGroupField"), -1), int(fidGenre));
    }

    // Every label of the count axis is a whole number of its own, whatever the highest count.
    void theCountAxisLabelsWholeNumbers_data()
    {
        // Highest counts from 1 to 130 cover both small scales and scales large enough to need
        // wider tick steps.
        QTest::addColumn<int>("highest");
        for (int highest : {1, 2, 3, 4, 7, 12, 45, 130})
            QTest::addRow("highest %d", highest) << highest;
    }

    void theCountAxisLabelsWholeNumbers()
    {
        QFETCH(int, highest);
        TBookRoot root;
        // One genre gets `highest` books and a second gets one book, so the chart always has two
        // bars and its top count is `highest`.
        for (int i = 0; i < highest; ++i)
            AddBook(root, QString::number(i), 0, {QStringLiteral("Common")});
        AddBook(root, QStringLiteral("rare"), 0, {QStringLiteral("Rare")});
        Run(root, fidGenre, [&](TfmStats& w) {
            const QList<qreal> ticks = w.CountAxisTicks();
            QVERIFY(ticks.size() >= 2);
            QCOMPARE(ticks.first(), 0.0);
            // The last tick must reach the highest count, so the tallest bar is never cut off by
            // the axis.
            QVERIFY2(ticks.last() >= highest, qPrintable(QString::number(ticks.last())));
            // At most a dozen lines, each on a whole number, none repeated.
            QVERIFY(ticks.size() <= 12);
            for (int i = 0; i < ticks.size(); ++i) {
                QCOMPARE(ticks[i], std::round(ticks[i]));
                if (i > 0)
                    QVERIFY(ticks[i] > ticks[i - 1]);
            }
        });
    }

    void longValuesAreCutToThirtyCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        // The cut starts at 31 characters: 30 are kept as they are, and 31 become the first 30
        // plus "...".
        QTest::newRow("30 kept") << QString(30, QLatin1Char('a')) << QString(30, QLatin1Char('a'));
        QTest::newRow("31 cut") << QString(31, QLatin1Char('b'))
                                << QString(30, QLatin1Char('b')) + QStringLiteral("...");
        // The first 30 characters of this title end with "the Far", and "..." is added after them.
        QTest::newRow("long title") << QStringLiteral("Speculative Fiction of the Far Future and Beyond")
                                    << QStringLiteral("Speculative Fiction of the Far...");
    }

    void longValuesAreCutToThirtyCharacters()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        TBookRoot root;
        AddBook(root, QStringLiteral("1"), 0, {name});
        Run(root, fidGenre, [&](TfmStats& w) { QCOMPARE(w.ShownLabels(), QStringList {label}); });
    }

    // Each bar takes 30 pixels, so 300 pixels hold 10 bars. That gives 25 values 3 pages (10, 10,
    // 5), and 10 values fit on one page. At 600 pixels a page holds 20 bars, so 25 values need 2
    // pages.
    void barsComeInPagesOfTheChartWidth_data()
    {
        QTest::addColumn<int>("values");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pages");
        QTest::newRow("25 at 300") << 25 << 300 << 3;
        QTest::newRow("10 at 300") << 10 << 300 << 1;
        QTest::newRow("25 at 600") << 25 << 600 << 2;
    }

    void barsComeInPagesOfTheChartWidth()
    {
        QFETCH(int, values);
        QFETCH(int, width);
        QFETCH(int, pages);
        TBookRoot root;
        for (int i = 0; i < values; ++i)
            AddBook(root, QString::number(i), 0, {QStringLiteral("Genre %1").arg(i, 2, 10, QLatin1Char('0'))});
        Run(root, fidGenre, [&](TfmStats& w) {
            w.chLookup->setFixedWidth(width);
            // Waits until the new width has been applied, because the page size is computed from
            // the chart's actual width.
            QTRY_COMPARE(w.chLookup->width(), width);
            QCOMPARE(w.PointsPerPage(), width / 30);
            QCOMPARE(w.PageCount(), pages);
            // The page scroll bar shows only when there is more than one page. Its maximum equals
            // the page count, so pages are numbered from 1.
            QCOMPARE(w.sbChart->isVisible(), pages > 1);
            QCOMPARE(w.sbChart->maximum(), pages);
            QCOMPARE(w.ShownLabels().size(), std::min(values, width / 30));
            if (pages > 1) {
                w.sbChart->setValue(pages);
                QCOMPARE(w.CurrentPage(), pages);
                // The last page holds the remainder, for example 25 - 2 * 10 = 5 bars.
                QCOMPARE(w.ShownLabels().size(), values - (pages - 1) * (width / 30));
            }
        });
    }

    void theWindowsFilterSwitchLeavesTheMainFilterOn()
    {
        TBookRoot root;
        AddBook(root, QStringLiteral("Kept"), 5, {QStringLiteral("Mystery")});
        AddBook(root, QStringLiteral("Other"), 5, {QStringLiteral("Horror")});
        // A filter matching "Kept" anywhere, so only the first book passes it.
        TFilterFieldRefList filter(nullptr, lvMain, &root.MetaInfo());
        filter.AddAnywhere(QStringLiteral("Kept"));
        filter.SetEnabled(true);
        Run(
            root, fidGenre,
            [&](TfmStats& w) {
                QVERIFY(w.acToggleFilter->isEnabled());
                // The window opens with the passed filter switched on and shows only the Mystery
                // book's genre, both in the bars and in the table.
                QVERIFY(w.acToggleFilter->isChecked());
                QCOMPARE(w.ShownLabels(), QStringList {QStringLiteral("Mystery")});
                QVERIFY(w.pnFilter->text().startsWith(QStringLiteral("Filter: ")));
                QCOMPARE(w.StatisticValue(QStringLiteral("# Books")), QStringLiteral("1"));
                // Turning the window's switch off shows both books and clears the filter text, but
                // it works only inside the window.
                w.acToggleFilter->trigger();
                QVERIFY(!w.acToggleFilter->isChecked());
                QCOMPARE(w.ShownLabels().size(), 2);
                QCOMPARE(w.StatisticValue(QStringLiteral("# Books")), QStringLiteral("2"));
                QCOMPARE(w.pnFilter->text(), QString());
            },
            &filter);
        // The filter passed in is still enabled and active after the window closes.
        QVERIFY(filter.Enabled());
        QVERIFY(filter.IsActive());
    }

    void theContentsViewCountsSectionsWithItsOwnField()
    {
        TBookRoot root;
        TBook* book = AddBook(root, QStringLiteral("Collected"), 6, {QStringLiteral("Fantasy")});
        auto* author = listOf(root, fidAuthor)->FindOrAdd(QStringLiteral("Story Teller"));
        // Three sections on one book each credit the same author. Only these three are counted at
        // section level.
        for (int i = 0; i < 3; ++i) {
            auto* section = static_cast<TBookSection*>(book->Sections().AddNew());
            section->Title = QStringLiteral("Story %1").arg(i + 1);
            section->Credits().AddCredit(fidAuthor, author);
        }
        AddBook(root, QStringLiteral("Single"), 4, {QStringLiteral("Fantasy")});
        Run(root, fidGenre, [&](TfmStats& w) {
            QCOMPARE(w.pnCount->text(), QStringLiteral("Total: 2 Books"));
            w.acDetailsView->trigger();
            // The details view moves to section level and keeps a field that exists at that level.
            QCOMPARE(w.Level(), int(lvSection));
            QVERIFY(w.CurrentField() && w.CurrentField()->HasLevel(lvSection));
            QCOMPARE(w.pnCount->text(), QStringLiteral("Total: 3 Sections"));
            // The table stays that of the books.
            QCOMPARE(w.StatisticValue(QStringLiteral("# Books")), QStringLiteral("2"));
            w.ChooseField(Field(root, fidAuthor));
            QCOMPARE(w.ShownLabels(), QStringList {QStringLiteral("Story Teller")});
            // The one author credited in all three sections gives a single bar of 3.
            QCOMPARE(w.Bars().front().Count, 3);
            w.acItemView->trigger();
            // Going back to the item view restores the book-level field, Genre. The window
            // remembers a separate field for each level in the settings.
            QCOMPARE(w.CurrentField(), Field(root, fidGenre));
        });
        QCOMPARE(m_settings->ReadInteger(QStringLiteral("fmStats"), QStringLiteral("SectionGroupField"), -1),
            int(fidAuthor));
        QCOMPARE(
            m_settings->ReadInteger(QStringLiteral("fmStats"), QStringLiteral("BookGroupField"), -1), int(fidGenre));
    }

    void theChartIsPrintedAndSavedAsAPicture()
    {
        TBookRoot root;
        AddBook(root, QStringLiteral("1"), 0, {QStringLiteral("Mystery")});
        const QString picture = m_dir->filePath(QStringLiteral("chart.png"));
        Run(root, fidGenre, [&](TfmStats& w) {
            // Queues a cancel for the print dialog, so printing stops at that dialog and is only
            // logged.
            m_hook->CancelDialog(QStringLiteral("dlgPrint"));
            w.acPrint->trigger();
            // Answers the next file question with this path, so saving writes a real PNG there.
            m_hook->AnswerFile(picture);
            w.acSavePicture->trigger();
            QVERIFY(!QImage(picture).isNull());
            // A place that cannot be written is said so.
            m_hook->AnswerFile(m_dir->filePath(QStringLiteral("missing/chart.png")));
            w.acSavePicture->trigger();
        });
        QVERIFY(m_hook->Log().contains(QStringLiteral("[dialog] dlgPrint")));
        QVERIFY(m_hook->Log().last().startsWith(QStringLiteral("The picture could not be saved as ")));
    }

    // Builds the real main window with its own app folder, shipped data and preferences. These
    // global settings are cleared at the end so later tests start without them.
    void theMainWindowOpensItOnTheFirstFolderField()
    {
        SetAppFolder(m_dir->filePath(QStringLiteral("app")));
        SetShippedDataFolder(ShippedData());
        TReporterScope reporter;
        auto prefs = TBookPrefs::Create(std::make_unique<TRegIniFile>(m_dir->filePath(QStringLiteral("main.ini"))));
        SetPrefs(prefs.get());
        prefs->ApplyToModel();
        {
            TfmMain window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Waits until the window's idle work has finished, so the folder field and collection
            // are ready before the statistics open.
            QTRY_VERIFY(window.IdleTasksDone());
            // May be null; the check below then expects the author field.
            const TDataField* first = window.FirstFolderField();
            QString title;
            m_hook->OnDialog(QStringLiteral("fmStats"), [&](QDialog& dialog) {
                auto& w = static_cast<TfmStats&>(dialog);
                title = w.windowTitle();
                // Without folders (the demo's start) the authors are charted, not the first list.
                QCOMPARE(w.CurrentField(), first ? first : window.Root().MetaInfo().FieldByID(fidAuthor));
                QVERIFY(!w.Bars().empty());
                w.btClose->click();
            });
            window.Action(QStringLiteral("acStats"))->trigger();
            QCOMPARE(title, QStringLiteral("Statistics on Collection"));
            // Queues a No answer for a question the window may ask while it closes, so closing
            // does not wait on a dialog.
            m_hook->Answer(IReporter::No);
            window.close();
        }
        SetPrefs(nullptr);
        SetAppFolder(QString());
        SetShippedDataFolder(QString());
    }

    void screenshotsOnTheDemoCollection_data()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("genre") << int(fidGenre);
        QTest::newRow("author") << int(fidAuthor);
    }

    // Loads the shipped demo collection and saves one window screenshot per field, named after the
    // data tag.
    void screenshotsOnTheDemoCollection()
    {
        QFETCH(int, field);
        TBookRoot root;
        QVERIFY(root.LoadFromFile(ShippedData() + QStringLiteral("/Data/demo.vlb"), false));
        Run(root, field, [&](TfmStats& w) {
            QCOMPARE(w.CurrentField()->FieldID(), field);
            QVERIFY(!w.Bars().empty());
            const QString name = QStringLiteral("stats-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()));
            QVERIFY(w.grab().save(QDir(ScreenshotFolder()).filePath(name)));
            QVERIFY(w.SaveChartPicture(m_dir->filePath(name)));
            QImage picture(m_dir->filePath(name));
            // The saved chart picture is the chart widget's size times its device pixel ratio,
            // that is, its size in physical pixels.
            QCOMPARE(picture.size(), w.chLookup->size() * w.chLookup->devicePixelRatio());
        });
    }
};

QTEST_MAIN(TestStats)
#include "tst_stats.moc"
