// The Series window in the main window: the table of the collection, the volumes of a series,
// Add Book from a missing volume, the missing list on the clipboard, and screenshots.

#include "seriescollection.h"

#include "editing/bookdialog.h"
#include "editing/editwidgets.h"
#include "series/serieswindow.h"
#include "shell/foldertree.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/dialogs.h"

#include "model/filters.h"
#include "printing/reportprint.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

using namespace seriestest;

namespace {

// Drives the Series window inside the real main window through a TWindowBench. The bench opens a
// saved series collection and answers dialogs through hooks. InSeriesWindow registers a handler
// for the fmSeries dialog, triggers acSeries, runs the check while the dialog is open and then
// closes it. Any hook for a dialog opened from within the window (fmBook, fmPrintSeries, a file
// prompt) must therefore be set before that call. The tests compare table columns, the summary,
// the clipboard, the export file, the printed PDF and the command-line tool's output against
// SeriesCases and fixed strings. ColumnTexts gathers one column of every top-level item in display
// order.
QStringList ColumnTexts(const QTreeWidget* table, int column)
{
    QStringList texts;
    for (int i = 0; i < table->topLevelItemCount(); ++i)
        texts << table->topLevelItem(i)->text(column);
    return texts;
}

} // namespace

class TestSeriesWindow final : public QObject
{
    Q_OBJECT

private:
    // Set up and torn down around every test by init and cleanup, so each test starts on a fresh
    // main window and settings.
    TWindowBench m_bench;

    // Runs check inside the Series window opened from the View menu.
    void InSeriesWindow(const std::function<void(TfmSeries&)>& check)
    {
        // ran shows that the hook fired; if the dialog never opens, the check never runs and the
        // QVERIFY below fails the test.
        bool ran = false;
        m_bench.Hook().OnDialog(QStringLiteral("fmSeries"), [&](QDialog& dialog) {
            auto& window = static_cast<TfmSeries&>(dialog);
            check(window);
            ran = true;
            // The dialog is closed from inside the hook so that the trigger below returns once the
            // check is done.
            window.btClose->click();
        });
        m_bench.Action("acSeries")->trigger();
        // A failure here returns from this helper only; the calling test carries on, but it is
        // already marked failed.
        QVERIFY(ran);
    }

    void StartOnSeriesCollection()
    {
        // The collection is built in memory, saved to series.vlb in the bench folder and opened
        // from there. The window then holds it as it would a user's file, and tests can reload
        // that file afterwards.
        TBookRoot root;
        FillSeriesCollection(root);
        const QString file = m_bench.FilePath(QStringLiteral("series.vlb"));
        QVERIFY(root.SaveToFile(file));
        m_bench.Start(file);
    }

private slots:
    void init() { m_bench.SetUp(); }
    void cleanup() { m_bench.TearDown(); }

    void tableShowsEverySeriesAndTheVolumesOfTheSelectedOne()
    {
        StartOnSeriesCollection();
        InSeriesWindow([](TfmSeries& window) {
            QStringList names;
            QStringList missing;
            // The table must list the series in SeriesCases order, with column 2 holding each
            // series' missing text.
            for (const TSeriesCase& row : SeriesCases()) {
                names << row.name;
                missing << row.missing;
            }
            QCOMPARE(ColumnTexts(window.lvSeries, 0), names);
            QCOMPARE(ColumnTexts(window.lvSeries, 2), missing);
            QCOMPARE(window.laSummary->text(), QStringLiteral("6 series, 3 complete, 3 incomplete"));
            window.SelectSeries(QStringLiteral("Discworld"));
            // The volume list has one row per book or gap, so a number can repeat (two books carry
            // volume 3) and there are 13 rows for 12 numbers. The statuses line up with the
            // numbers by position: 6 and 12 are wished for, and 8, 10 and 11 are missing.
            QCOMPARE(ColumnTexts(window.lvVolumes, 0).join(QLatin1Char(' ')),
                QStringLiteral("1 2 3 3 4 5 6 7 8 9 10 11 12"));
            QCOMPARE(ColumnTexts(window.lvVolumes, 2).join(QLatin1Char(',')),
                QStringLiteral("Held,Held,Held,Held,Held,Held,Wished for,Held,Missing,Held,Missing,Missing,Wished for"));
        });
    }

    void filteredBooksMakeTheTable()
    {
        StartOnSeriesCollection();
        TFilterFieldRefList* filter = m_bench.Window()->LevelFilter(lvMain);
        // The quick search narrows the main list's level filter; the Series window builds its
        // table from the filtered books only.
        filter->ApplyQuickSearch(QStringLiteral("Known Length"));
        InSeriesWindow([](TfmSeries& window) {
            QCOMPARE(ColumnTexts(window.lvSeries, 0), QStringList {QStringLiteral("Known Length")});
            QVERIFY(window.laSummary->text().endsWith(QStringLiteral("(filtered)")));
        });
    }

    void doubleClickOnMissingVolumeOpensAddBookPrefilled()
    {
        StartOnSeriesCollection();
        // -1 and an empty series name mark a book dialog that never opened.
        int issueShown = -1;
        QString seriesShown;
        // AcceptDialog types a title and then accepts fmBook, so a book is really added; the hook
        // is set before the Series window opens because fmBook is opened from inside it.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& book = static_cast<TfmBook&>(dialog);
            issueShown = book.seIssueNr->value();
            seriesShown = book.cbSeries->currentText();
            QTest::keyClicks(book.edTitle, QStringLiteral("Feet of Clay"));
        });
        QString missingAfter;
        InSeriesWindow([&](TfmSeries& window) {
            window.SelectSeries(QStringLiteral("Discworld"));
            QTreeWidgetItem* eight = nullptr;
            // Finds the row whose number column reads "8", which the table test shows as a missing
            // volume of this series.
            for (int i = 0; i < window.lvVolumes->topLevelItemCount(); ++i) {
                if (window.lvVolumes->topLevelItem(i)->text(0) == QLatin1String("8"))
                    eight = window.lvVolumes->topLevelItem(i);
            }
            QVERIFY(eight);
            // Emitting itemActivated stands in for a double-click or Enter on the row, without
            // mouse coordinates.
            emit window.lvVolumes->itemActivated(eight, 0);
            QVERIFY(window.CurrentRow());
            // Read while the window is still open, so it shows the row as recomputed after the
            // add.
            missingAfter = window.CurrentRow()->MissingText();
        });
        QCOMPARE(issueShown, 8);
        QCOMPARE(seriesShown, QStringLiteral("Discworld"));
        // Before the add the missing text is "6, 8, 10–12"; once 8 is held it reads "6, 10–12",
        // and a run of three or more stays folded into a range.
        QCOMPARE(missingAfter, QStringLiteral("6, 10–12"));
        // Saved with the collection.
        TBookRoot reloaded;
        // Reloading the file checks that the new book was written to disk; exactly one issue 8 in
        // the series shows the add made one book, not two.
        QVERIFY(reloaded.LoadFromFile(m_bench.FilePath(QStringLiteral("series.vlb")), false));
        int eights = 0;
        for (int i = 0; i < reloaded.Books().Count(); ++i) {
            const TBook* book = reloaded.Book(i);
            // Series is tested for null because books outside any series have none.
            if (book->IssueNr == 8 && book->MainSection().Series
                && book->MainSection().Series->GetCaption() == QLatin1String("Discworld"))
                ++eights;
        }
        QCOMPARE(eights, 1);
    }

    void doubleClickOnABookShowsItInTheMainWindow()
    {
        StartOnSeriesCollection();
        TBook* wished = nullptr;
        InSeriesWindow([&](TfmSeries& window) {
            window.SelectSeries(QStringLiteral("Unnumbered Tales"));
            // The last row of this series is a wished-for book; the test takes the last entry of
            // the current row's Books as the book behind it.
            QTreeWidgetItem* last = window.lvVolumes->topLevelItem(window.lvVolumes->topLevelItemCount() - 1);
            QCOMPARE(last->text(2), QStringLiteral("Wished for"));
            wished = window.CurrentRow()->Books.back();
            emit window.lvVolumes->itemActivated(last, 0);
            // Activating a book row, unlike a missing row, closes the Series window.
            QVERIFY(!window.isVisible());
        });
        QVERIFY(wished);
        // The main window must then have that same book as its current item; the pointer is cast
        // up to TDataItem* to match GetCurrentItem.
        QCOMPARE(m_bench.Window()->GetCurrentItem(), static_cast<TDataItem*>(wished));
    }

    void cancelledAddBookLeavesTheSeriesAsItWas()
    {
        StartOnSeriesCollection();
        const int books = m_bench.Root().Books().Count();
        // Every fmBook dialog opened in this test is cancelled.
        m_bench.Hook().CancelDialog(QStringLiteral("fmBook"));
        InSeriesWindow([](TfmSeries& window) {
            window.SelectSeries(QStringLiteral("Known Length"));
            // AddMissingVolume reports false on cancel, and the missing text, fractional volume
            // 4.5 included, is unchanged.
            QVERIFY(!window.AddMissingVolume(5));
            QCOMPARE(window.CurrentRow()->MissingText(), QStringLiteral("4, 4.5, 5, 6"));
        });
        // No book may be left behind by the cancelled dialog.
        QCOMPARE(m_bench.Root().Books().Count(), books);
    }

    void copyMissingListPutsOneLinePerSeries()
    {
        StartOnSeriesCollection();
        // The copied text holds only the series that have missing volumes, one "name: list" line
        // each, and every line ends in a newline.
        InSeriesWindow([](TfmSeries& window) { window.btCopyMissing->click(); });
        QCOMPARE(QApplication::clipboard()->text(),
            QStringLiteral("Discworld: 6, 8, 10–12\nKnown Length: 4, 4.5, 5, 6\n"));
    }

    void exportWritesTheTableAsTheToolPrintsIt()
    {
        StartOnSeriesCollection();
        const QString out = m_bench.FilePath(QStringLiteral("series.txt"));
        // The next file prompt, the export's save dialog, is answered with out.
        m_bench.Hook().AnswerFile(out);
        InSeriesWindow([](TfmSeries& window) { window.btExport->click(); });
        // A tab-separated header comes first, then one ExpectedLine per series in table order. The
        // file ends in a newline, just as the tool's lines do.
        QStringList expected {QStringLiteral("Series\tHeld\tMissing\tRead\tWished\tComplete")};
        for (const TSeriesCase& row : SeriesCases())
            expected << ExpectedLine(row);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

    void printMissingVolumesAgreesWithTheExportAndTheTool_data()
    {
        QTest::addColumn<bool>("fromViewMenu");
        QTest::addColumn<bool>("missingOnly");
        // The two rows cover both ways of opening the print dialog: from the Series window with
        // every series, and from the View menu with only the incomplete series.
        QTest::newRow("series window, every series") << false << false;
        QTest::newRow("view menu, missing only") << true << true;
    }
    void printMissingVolumesAgreesWithTheExportAndTheTool()
    {
        QFETCH(bool, fromViewMenu);
        QFETCH(bool, missingOnly);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is needed to read the printed PDF");
        StartOnSeriesCollection();
        const QString pdf = m_bench.FilePath(QStringLiteral("missing.pdf"));
        bool printed = false;
        m_bench.Hook().OnDialog(QStringLiteral("fmPrintSeries"), [&](QDialog& dialog) {
            auto& print = static_cast<TfmPrintReport&>(dialog);
            QCOMPARE(print.windowTitle(), QStringLiteral("Print Missing Volumes"));
            QCOMPARE(print.cbTemplate->currentText(), QStringLiteral("Missing Volumes"));
            // The last printer entry is picked and edPdfFile is filled, so the print goes to the
            // pdf path and not to a device.
            print.cbPrinter->setCurrentIndex(print.cbPrinter->count() - 1);
            print.edPdfFile->setText(pdf);
            // chNarrow carries the missing-only choice in both rows.
            print.chNarrow->setChecked(missingOnly);
            if (!fromViewMenu)
                QVERIFY(print.grab().save(
                    QDir(TWindowBench::ScreenshotFolder()).filePath(QStringLiteral("print-missing-volumes.png"))));
            print.btPrint->click();
            // printed is true only if clicking Print closed the dialog.
            printed = !print.isVisible();
        });
        const QString exported = m_bench.FilePath(QStringLiteral("series.txt"));
        m_bench.Hook().AnswerFile(exported);
        // From the View menu, acPrintMissingVolumes opens the print dialog directly and the Series
        // window is opened only to export. Otherwise Print and Export are both clicked in one
        // Series window session.
        if (fromViewMenu) {
            m_bench.Action("acPrintMissingVolumes")->trigger();
            InSeriesWindow([](TfmSeries& window) { window.btExport->click(); });
        } else {
            InSeriesWindow([](TfmSeries& window) {
                window.btPrint->click();
                window.btExport->click();
            });
        }
        QVERIFY(printed);

        QFile file(exported);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // SkipEmptyParts drops the empty string after the last newline, and removeFirst drops the
        // header, leaving one line per series.
        QStringList exportLines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        exportLines.removeFirst();
        QProcess cli;
        // The tool reads the same saved collection file that the window has open; --missing-only
        // is its counterpart of chNarrow.
        QStringList args {QStringLiteral("series"), m_bench.FilePath(QStringLiteral("series.vlb"))};
        if (missingOnly)
            args << QStringLiteral("--missing-only");
        cli.start(QStringLiteral(VB_CLI_PATH), args);
        // waitForFinished is given up to 60 seconds.
        QVERIFY(cli.waitForFinished(60000));
        const QStringList toolLines
            = QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

        QList<QStringList> fromExport;
        for (const QString& line : exportLines) {
            // The export always lists every series; for missing-only, lines whose third field
            // (missing) is empty are dropped here. value(2) also gives an empty string for a line
            // with fewer than three fields.
            if (!missingOnly || !line.split(QLatin1Char('\t')).value(2).isEmpty())
                fromExport << PrintedCells(line);
        }
        QList<QStringList> fromTool;
        for (const QString& line : toolLines)
            fromTool << PrintedCells(line);
        // The export, the tool and the PDF are all turned into cell lists by PrintedCells, so the
        // three compare cell by cell.
        const QList<QStringList> fromPdf = PrintedSeriesRows(pdf);
        if (!fromViewMenu) {
            // The printed page beside the dialog's screenshot, to be looked at.
            QProcess::execute(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"), pdf,
                    QDir(TWindowBench::ScreenshotFolder()).filePath(QStringLiteral("print-missing-volumes-page"))});
        }
        // Two series have missing volumes (the clipboard test lists the same two) out of six in
        // all.
        QCOMPARE(fromPdf.size(), missingOnly ? 2 : 6);
        QCOMPARE(fromPdf, fromExport);
        QCOMPARE(fromPdf, fromTool);
    }

    void wishListShowsTheBooksNotInTheCollectionAndTogglesBack()
    {
        StartOnSeriesCollection();
        QAction* wishList = m_bench.Action("acWishList");
        QVERIFY(wishList->isEnabled());
        wishList->trigger();
        QVERIFY(wishList->isChecked());
        TFilterFieldRefList* filter = m_bench.Window()->LevelFilter(lvMain);
        // The wish list is a filter on In Collection at the main list level.
        QCOMPARE(filter->Description(), QStringLiteral("(In Collection is No)"));
        int wished = 0;
        // The books are counted through the filter itself, not through the list view, so the count
        // does not depend on the view's folders or sorting.
        for (int i = 0; i < m_bench.Root().Books().Count(); ++i)
            wished += filter->Matches(m_bench.Root().Book(i)) ? 1 : 0;
        QCOMPARE(wished, 5);
        wishList->trigger();
        QVERIFY(!wishList->isChecked());
        // A second trigger unchecks the action and leaves no filter active.
        QVERIFY(!filter->IsActive());
    }

    void seriesFolderPopupOpensTheWindowOnThatSeries()
    {
        StartOnSeriesCollection();
        TfmMain* main = m_bench.Window();
        // Chooses the "Series" entry of the folders popup; QTRY_COMPARE then waits until the
        // folder grouping holds one field.
        for (QAction* entry : main->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
            if (entry->text() == QLatin1String("Series"))
                entry->trigger();
        }
        QTRY_COMPARE(main->ItemGroupFields().Count(), 1);
        auto* tree = main->findChild<TFolderTreeView*>(QStringLiteral("tvMain"));
        QVERIFY(tree);
        TFolderNode* knownLength = nullptr;
        // Only children whose Object is a lookup item captioned "Known Length" match; any other
        // node is skipped by the dynamic_cast.
        for (const auto& child : tree->Tree().RootNode()->Children) {
            auto* item = dynamic_cast<TLookupItem*>(child->Object);
            if (item && item->GetCaption() == QLatin1String("Known Length"))
                knownLength = child.get();
        }
        QVERIFY(knownLength);
        QAction* ofFolder = m_bench.Action("acSeriesOfFolder");
        // UpdateActions is called by hand after each change of the current folder.
        // acSeriesOfFolder stays hidden on the root node and shows only on a series folder.
        tree->setCurrentIndex(tree->Tree().IndexOf(tree->Tree().RootNode()));
        main->UpdateActions();
        QVERIFY(!ofFolder->isVisible());
        tree->setCurrentIndex(tree->Tree().IndexOf(knownLength));
        main->UpdateActions();
        QVERIFY(ofFolder->isVisible());
        QString shown;
        m_bench.Hook().OnDialog(QStringLiteral("fmSeries"), [&](QDialog& dialog) {
            auto& window = static_cast<TfmSeries&>(dialog);
            // shown stays empty when the window opens with no current series.
            shown = window.CurrentRow() ? window.CurrentRow()->Name : QString();
            window.btClose->click();
        });
        ofFolder->trigger();
        QCOMPARE(shown, QStringLiteral("Known Length"));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("books");
        QTest::newRow("demo collection") << 0;
        QTest::newRow("20000 books") << 20000;
    }
    void screenshots()
    {
        QFETCH(int, books);
        QString file;
        // Zero books means the demo collection of a first start, which Start gets from an empty
        // file name; otherwise the tool generates a collection with up to 300 seconds allowed.
        if (books > 0) {
            file = m_bench.FilePath(QStringLiteral("generated.vlb"));
            QProcess cli;
            cli.start(QStringLiteral(VB_CLI_PATH),
                {QStringLiteral("generate"), QStringLiteral("--books"), QString::number(books), file});
            QVERIFY(cli.waitForFinished(300000));
            QCOMPARE(cli.exitCode(), 0);
        }
        m_bench.Start(file);
        InSeriesWindow([&](TfmSeries& window) {
            QVERIFY(window.lvSeries->topLevelItemCount() > 0);
            // The screenshot name tells the demo and the generated collection apart.
            const QString name = QStringLiteral("series-window-%1.png").arg(books > 0 ? QStringLiteral("20000") : QStringLiteral("demo"));
            QVERIFY(window.grab().save(QDir(TWindowBench::ScreenshotFolder()).filePath(name)));
        });
    }
};

QTEST_MAIN(TestSeriesWindow)
#include "tst_serieswindow.moc"
