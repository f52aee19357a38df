// "Print Missing Volumes" without the window: the series document through the shipped template
// into a PDF file, read back with pdftotext, row by row.

#include "seriescollection.h"

#include "series/seriesoverview.h"

#include "output/printdocument.h"
#include "output/printprocess.h"
#include "output/render.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace seriestest;

// Prints the series overview of the test collection through the shipped missing-volumes XSL
// template into a one-page A4 PDF, then compares the rows read back from that PDF with the
// expected line of each series case. OverviewRows fills a root owned by the caller and builds the
// overview from all of its series books. PrintRows renders that document to HTML, prints the HTML
// to series.pdf in the temporary folder, and parses the file with PrintedSeriesRows. initTestCase
// skips the whole class when pdftotext is not on the path, because the rows can only be read
// through it.
class TestSeriesPrint final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QList<QStringList> PrintRows(const std::vector<TSeriesRow>& rows)
    {
        const QString xsl = ShippedTemplateFolder() + QStringLiteral("/print_series_missing.xsl");
        const TXmlDocPtr doc = BuildSeriesXmlDocument(rows, QStringLiteral("Missing Volumes"));
        QString html;
        QString error;
        // QVERIFY2 returns from the function it sits in, so it is wrapped in a lambda that is
        // called at once; on failure the test is marked failed and PrintRows still goes on to read
        // the PDF.
        [&] { QVERIFY2(RenderXmlHtml(doc.get(), xsl, &html, &error), qPrintable(error)); }();
        const QString pdf = m_dir.filePath(QStringLiteral("series.pdf"));
        const QPageLayout layout = MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {});
        int pages = 0;
        [&] {
            QVERIFY2(PrintHtmlToPdfFile(html, QFileInfo(xsl).absolutePath(), layout, pdf, &error, &pages),
                qPrintable(error));
        }();
        // A second page would mean the series list no longer fits on one A4 sheet, and the row
        // comparison below would then be reading a split table.
        [&] { QCOMPARE(pages, 1); }();
        return PrintedSeriesRows(pdf);
    }

    // The caller owns root and must keep it alive until the rows have been printed; SeriesBooksOf
    // gets nullptr instead of a filter.
    static std::vector<TSeriesRow> OverviewRows(TBookRoot& root)
    {
        FillSeriesCollection(root);
        return BuildSeriesOverview(SeriesBooksOf(root, nullptr));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is needed to read the printed PDF");
    }

    void printedRowOfSeries_data()
    {
        // One data row per series case, named after the series and carrying its index, so a
        // failure names the series whose printed row differs.
        QTest::addColumn<int>("position");
        for (size_t i = 0; i < SeriesCases().size(); ++i)
            QTest::newRow(qPrintable(SeriesCases()[i].name)) << int(i);
    }
    void printedRowOfSeries()
    {
        QFETCH(int, position);
        TBookRoot root;
        // Each data row rebuilds and prints the whole collection; the count check comes first so
        // that indexing by position cannot run past the printed list.
        const QList<QStringList> printed = PrintRows(OverviewRows(root));
        QCOMPARE(printed.size(), int(SeriesCases().size()));
        QCOMPARE(printed[position], PrintedCells(ExpectedLine(SeriesCases()[size_t(position)])));
    }

    void missingOnlyLeavesOutTheSeriesWithNothingMissing()
    {
        TBookRoot root;
        QList<QStringList> expected;
        for (const TSeriesCase& row : SeriesCases()) {
            if (!row.missing.isEmpty())
                expected << PrintedCells(ExpectedLine(row));
        }
        // The expected list keeps the SeriesCases order with every complete series dropped, so the
        // printout must keep that same order.
        QCOMPARE(PrintRows(RowsWithMissing(OverviewRows(root))), expected);
    }
};

QTEST_MAIN(TestSeriesPrint)
#include "tst_seriesprint.moc"
