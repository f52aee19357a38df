// The import command end to end: a new collection from a Goodreads export, the second run that
// skips every book, duplicates allowed, a column map, covers of a Tellico file, and the exits.

#include "model/book.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kFixtures = QStringLiteral(VB_TEST_DATA_DIR "/import/");

struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

TRun RunCli(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(VB_CLI_PATH), args);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
        QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

int BookCount(const QString& path)
{
    TBookRoot root;
    return root.LoadFromFile(path, false) ? root.Books().Count() : -1;
}

} // namespace

class TestCliImport final : public QObject
{
    Q_OBJECT

private slots:
    void goodreadsIntoNewCollectionThenEveryBookSkipped()
    {
        QTemporaryDir dir;
        const QString collection = dir.filePath(QStringLiteral("books.vlb"));
        const QString source = kFixtures + "goodreads_library_export.csv";
        TRun run = RunCli({QStringLiteral("import"), collection, source});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("10 books imported, 0 skipped as duplicates, 0 lines not readable"));
        QCOMPARE(BookCount(collection), 10);
        run = RunCli(
            {QStringLiteral("import"), collection, source, QStringLiteral("--format"), QStringLiteral("goodreads")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("0 books imported, 10 skipped as duplicates, 0 lines not readable"));
        QCOMPARE(BookCount(collection), 10);
        run = RunCli({QStringLiteral("import"), collection, source, QStringLiteral("--allow-duplicates")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(BookCount(collection), 20);
    }

    void csvWithColumnMap()
    {
        QTemporaryDir dir;
        const QString collection = dir.filePath(QStringLiteral("books.vlb"));
        const TRun run = RunCli({QStringLiteral("import"), collection, kFixtures + "quotes-and-line-breaks.csv",
            QStringLiteral("--map"), QStringLiteral("Title=Title,Notes=Plot")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QLatin1String("3 books imported, 0 skipped as duplicates, 1 line not readable "
                                                  "(first error: line 6:")),
            qPrintable(run.out));
        TBookRoot root;
        QVERIFY(root.LoadFromFile(collection, false));
        QCOMPARE(root.Book(0)->MainSection().Plot, QStringLiteral("line one\nline two"));
        QCOMPARE(root.Book(0)->ISBN, QString());
    }

    void tellicoCoversGoIntoTheImageFolder()
    {
        QTemporaryDir dir;
        const QString collection = dir.filePath(QStringLiteral("books.vlb"));
        const QString images = dir.filePath(QStringLiteral("pictures"));
        const TRun run = RunCli(
            {QStringLiteral("import"), collection, kFixtures + "books.tc", QStringLiteral("--images"), images});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFile::exists(images + QStringLiteral("/left-hand.png")));
        QVERIFY(QFile::exists(images + QStringLiteral("/steppenwolf.png")));
        QVERIFY(QFile::exists(images + QStringLiteral("/escaped.png")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("escaped.png"))));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("missing source") << QStringList() << "missing.csv" << 1;
        QTest::newRow("zip bomb") << QStringList() << kFixtures + "zip-bomb.tc" << 1;
        QTest::newRow("unknown format name") << QStringList {"--format", "xls"} << kFixtures + "books.tc" << 2;
        QTest::newRow("map of no column")
            << QStringList {"--map", "Nope=Title"} << kFixtures + "quotes-and-line-breaks.csv" << 2;
        QTest::newRow("map of no field") << QStringList {"--map", "Title=Nope"}
                                         << kFixtures + "quotes-and-line-breaks.csv" << 2;
        QTest::newRow("wrong format for the file")
            << QStringList {"--format", "goodreads"} << kFixtures + "librarything_export.tsv" << 1;
    }
    void exitCodes()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, source);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString collection = dir.filePath(QStringLiteral("books.vlb"));
        const TRun run = RunCli(QStringList {QStringLiteral("import"), collection, source} + extra);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!QFile::exists(collection));
    }

    void nothingReadableExitsOne()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("empty.csv"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Title,Author\n\"never closed,x\n");
        file.close();
        const TRun run = RunCli({QStringLiteral("import"), dir.filePath(QStringLiteral("books.vlb")), source});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out,
            QStringLiteral("0 books imported, 0 skipped as duplicates, 1 line not readable (first "
                           "error: line 2: a quoted value is not closed)"));
    }
};

QTEST_GUILESS_MAIN(TestCliImport)
#include "tst_cliimport.moc"
