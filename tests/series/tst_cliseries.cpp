// The series table of the command-line tool, for scripts: the same rows as the window's table.

#include "seriescollection.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace seriestest;

// Runs the command-line tool's series command against a collection file built from SeriesCases()
// and checks its printed lines and exit codes.
class TestCliSeries final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_collection;

    // Starts the tool with "series" placed before args, waits up to two minutes and returns only
    // the non-empty stdout lines. QCOMPARE returns from its enclosing function on failure, so it
    // sits in a void lambda here. A wrong exit code is recorded as a failure, and the output is
    // still returned.
    QStringList Run(const QStringList& args, int expectedExit)
    {
        QProcess process;
        process.start(QStringLiteral(VB_CLI_PATH), QStringList {QStringLiteral("series")} + args);
        process.waitForFinished(120000);
        [&] { QCOMPARE(process.exitCode(), expectedExit); }();
        return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    // Saves the collection once for every test function. Each test reads m_collection, and a
    // failed check in initTestCase stops all later tests.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        TBookRoot root;
        FillSeriesCollection(root);
        m_collection = m_dir.filePath(QStringLiteral("series.vlb"));
        QVERIFY(root.SaveToFile(m_collection));
    }

    void table_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("missingOnly");
        QTest::newRow("every series") << QStringList {} << false;
        QTest::newRow("missing only") << QStringList {QStringLiteral("--missing-only")} << true;
    }
    // Expected lines follow SeriesCases() order. With --missing-only, only rows with a non-empty
    // missing text remain, here Discworld and Known Length.
    void table()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, missingOnly);
        QStringList expected;
        for (const TSeriesCase& row : SeriesCases()) {
            if (!missingOnly || !row.missing.isEmpty())
                expected << ExpectedLine(row);
        }
        QCOMPARE(Run(QStringList {m_collection} + options, 0), expected);
    }

    void wrongUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // Usage errors are expected to exit with 2, and a file that does not exist with 1.
        QTest::newRow("no file") << QStringList {} << 2;
        QTest::newRow("unknown option") << QStringList {m_collection, QStringLiteral("--all")} << 2;
        QTest::newRow("missing file") << QStringList {m_dir.filePath(QStringLiteral("none.vlb"))} << 1;
    }
    void wrongUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        // Each failing call must also print nothing on stdout.
        QVERIFY(Run(args, exitCode).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliSeries)
#include "tst_cliseries.moc"
