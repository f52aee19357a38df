// The series overview over a collection with gaps, a second copy of a volume, fractional and 0
// numbers, known lengths, wished-for volumes and series without numbers.

#include "seriescollection.h"

#include "series/seriesoverview.h"

#include "model/filters.h"

#include <QTest>

using namespace seriestest;

// Checks BuildSeriesOverview and its helpers against SeriesCases(): row order, each row's texts
// and counts, the book order within a row, the missing lines, filtering and number-range
// formatting.
class TestSeriesOverview final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TBookRoot> m_root;
    std::vector<TSeriesRow> m_rows;

private slots:
    // Rebuilds the collection and its rows before every test function, without a filter, so no
    // test sees another's data.
    void init()
    {
        m_root = std::make_unique<TBookRoot>();
        FillSeriesCollection(*m_root);
        m_rows = BuildSeriesOverview(SeriesBooksOf(*m_root, nullptr));
    }

    // FillSeriesCollection adds the series in reverse order. Matching SeriesCases() order
    // therefore shows that the overview sorts the rows itself. The book without a series must add
    // no row.
    void everySeriesIsOneRowInNameOrder()
    {
        QStringList names;
        for (const TSeriesRow& row : m_rows)
            names << row.Name;
        QStringList expected;
        for (const TSeriesCase& row : SeriesCases())
            expected << row.name;
        QCOMPARE(names, expected);
    }

    // Each series has its display name split. The expected order files both Archive names before
    // Beacon Tales, so the leading "The" does not count, and the shorter name comes before the one
    // ending in 250.
    void leadingTheSortsAsTheListSortsIt()
    {
        TBookRoot root;
        TLookupList* list = root.LookupListForFieldID(fidSeries);
        for (const char* name : {"The Archive Saga 250", "Beacon Tales", "The Archive Saga"}) {
            TBook* book = root.AddBook();
            auto* series = static_cast<TSeriesLookupItem*>(list->AddByName(QString::fromLatin1(name)));
            series->SplitDisplayName();
            book->MainSection().Series = series;
        }
        QStringList names;
        for (const TSeriesRow& row : BuildSeriesOverview(SeriesBooksOf(root, nullptr)))
            names << row.Name;
        QCOMPARE(names, QStringList({QStringLiteral("The Archive Saga"), QStringLiteral("The Archive Saga 250"),
                            QStringLiteral("Beacon Tales")}));
    }

    void rowOfSeries_data()
    {
        QTest::addColumn<int>("position");
        for (size_t i = 0; i < SeriesCases().size(); ++i)
            QTest::newRow(qPrintable(SeriesCases()[i].name)) << int(i);
    }
    // Relies on m_rows being in SeriesCases() order, as checked above; the size check keeps the
    // index in range. Books counts every book of the series, including duplicate and wished
    // copies. For example, Discworld has 10.
    void rowOfSeries()
    {
        QFETCH(int, position);
        const TSeriesCase& expected = SeriesCases()[size_t(position)];
        QVERIFY(size_t(position) < m_rows.size());
        const TSeriesRow& row = m_rows[size_t(position)];
        QCOMPARE(row.HeldText(), expected.held);
        QCOMPARE(row.MissingText(), expected.missing);
        QCOMPARE(row.ReadCount, expected.read);
        QCOMPARE(row.WishedCount, expected.wished);
        QCOMPARE(row.Complete, expected.complete);
        QCOMPARE(row.TableLine(), ExpectedLine(expected));
        QCOMPARE(int(row.Books.size()), int(expected.volumes.size()));
    }

    // Index 1 is Discworld by name order. Held and wished books are merged by issue number, and
    // the second copy of 3 stays. "w" marks a book not in the collection, so 6w falls between 5
    // and 7.
    void booksStandInVolumeOrderHeldBeforeWished()
    {
        const TSeriesRow& discworld = m_rows[1];
        QStringList order;
        for (TBook* book : discworld.Books)
            order << QStringLiteral("%1%2").arg(book->IssueNr).arg(book->InCollection ? "" : "w");
        QCOMPARE(order.join(QLatin1Char(' ')), QStringLiteral("1 2 3 3 4 5 6w 7 9 12w"));
    }

    // Only series with something missing give a line, written as "name: missing text" and in row
    // order.
    void missingLinesNameTheSeries()
    {
        QCOMPARE(MissingLines(m_rows),
            QStringList({QStringLiteral("Discworld: 6, 8, 10–12"), QStringLiteral("Known Length: 4, 4.5, 5, 6")}));
    }

    // A quick search for "Discworld" leaves only that series' books, so exactly one row remains.
    void filterLimitsTheBooksCounted()
    {
        TFilterFieldRefList filter(nullptr, 2, &m_root->MetaInfo());
        filter.ApplyQuickSearch(QStringLiteral("Discworld"));
        const std::vector<TSeriesRow> rows = BuildSeriesOverview(SeriesBooksOf(*m_root, &filter));
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0].Name, QStringLiteral("Discworld"));
    }

    // Three or more consecutive numbers collapse to "a–b" with an en dash, a pair stays a list,
    // and a fraction is listed on its own. For example, {1, 2, 3, 5, 7, 8, 9} gives "1–3, 5, 7–9",
    // and {-1, 0, 1} gives "-1–1".
    void numberRanges_data()
    {
        QTest::addColumn<std::vector<double>>("numbers");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << std::vector<double> {} << QString();
        QTest::newRow("pair stays a list") << std::vector<double> {1, 2} << QStringLiteral("1, 2");
        QTest::newRow("run and singles") << std::vector<double> {1, 2, 3, 5, 7, 8, 9}
                                         << QStringLiteral("1–3, 5, 7–9");
        QTest::newRow("fraction stands alone") << std::vector<double> {2, 2.5, 3}
                                               << QStringLiteral("2, 2.5, 3");
        QTest::newRow("negative and zero") << std::vector<double> {-1, 0, 1} << QStringLiteral("-1–1");
    }
    void numberRanges()
    {
        QFETCH(std::vector<double>, numbers);
        QFETCH(QString, text);
        QCOMPARE(FormatNumberRanges(numbers), text);
    }
};

QTEST_GUILESS_MAIN(TestSeriesOverview)
#include "tst_seriesoverview.moc"
