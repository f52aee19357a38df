// Drives the command-line tool as a user's script would: its output, its files, its exit codes.

#include "model/book.h"
#include "model/reporter.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one run of the tool. The exit code stays -1 unless the process ended normally, so a
// crash can never match an expected code of 0, 1 or 2.
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the executable named by the VB_CLI_PATH macro and waits up to 120000 ms. It decodes both
// output streams as UTF-8 only after the wait, so the text holds everything the tool printed
// before it exited.
TRun RunCli(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(VB_CLI_PATH), args);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Gives an empty array for a file that cannot be opened. Two missing files therefore compare
// equal, which is why the reproducibility test also checks that the output is not empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "key: value" lines as a map.
QMap<QString, QString> Values(const QString& text)
{
    QMap<QString, QString> values;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Only the first ": " splits the line, so a value may itself contain ": ". For example,
        // "books: 300" gives key "books" and value "300". A line with no separator, or one that
        // starts with it (colon 0), is skipped. A repeated key keeps its last value.
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon > 0)
            values.insert(line.left(colon), line.mid(colon + 2));
    }
    return values;
}

} // namespace

// QtTest calls init() before every test function, so each test starts in its own empty temporary
// folder.
class TestCli final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void generateIsReproducibleAndInfoCountsIt();
    void convertKeepsEveryBook();
    void mergeAddsTheOtherBooks();
    void damagedFileIsReportedWithWhatCouldBeRead();
    void exportAndRenderWriteTheBook();
    void usageErrors_data();
    void usageErrors();

private:
    // Replacing the pointer in init() destroys the previous QTemporaryDir, which removes that
    // folder and its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString Path(const QString& name) const { return m_dir->filePath(name); }
};

void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCli::generateIsReproducibleAndInfoCountsIt()
{
    // Both runs use the same seed and options, so the two files must be byte-for-byte equal.
    QCOMPARE(RunCli({"generate", "--books", "300", "--seed", "4", "--sections-every", "10", Path("a.vlb")}).exitCode, 0);
    QCOMPARE(RunCli({"generate", "--books", "300", "--seed", "4", "--sections-every", "10", Path("b.vlb")}).exitCode, 0);
    QCOMPARE(ReadAll(Path("a.vlb")), ReadAll(Path("b.vlb")));
    // Without this check, two failed reads would pass the comparison above as two empty arrays.
    QVERIFY(!ReadAll(Path("a.vlb")).isEmpty());

    const TRun info = RunCli({"info", Path("a.vlb")});
    QCOMPARE(info.exitCode, 0);
    const QMap<QString, QString> values = Values(info.out);
    QCOMPARE(values.value("file version"), QStringLiteral("150"));
    QCOMPARE(values.value("data version"), QStringLiteral("210"));
    QCOMPARE(values.value("converted"), QStringLiteral("no"));
    QCOMPARE(values.value("books"), QStringLiteral("300"));
    QVERIFY(values.value("sections").toInt() > 0);
    // Expected to be one above the 300 books generated.
    QCOMPARE(values.value("next index"), QStringLiteral("301"));
    QCOMPARE(values.value("list Condition"), QStringLiteral("8"));
    // The header lines, then one line per lookup list.
    const QStringList lines = info.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Eight header lines come first, so index 8 is the first lookup-list line.
    QCOMPARE(lines.size(), 8 + 27);
    QCOMPARE(lines.first(), QStringLiteral("file version: 150"));
    QCOMPARE(lines.at(8), QStringLiteral("list Loaned To: 0"));
}

void TestCli::convertKeepsEveryBook()
{
    // No seed is given here, so only the book count is checked, not the file's contents.
    QCOMPARE(RunCli({"generate", "--books", "120", Path("in.vlb")}).exitCode, 0);
    QCOMPARE(RunCli({"convert", Path("in.vlb"), Path("out.vlb")}).exitCode, 0);
    QCOMPARE(Values(RunCli({"info", Path("out.vlb")}).out).value("books"), QStringLiteral("120"));
    // A converted file is stable: converting it again changes nothing.
    QCOMPARE(RunCli({"convert", Path("out.vlb"), Path("again.vlb")}).exitCode, 0);
    // Converting the converted file must give identical bytes, not just the same book count.
    QCOMPARE(ReadAll(Path("again.vlb")), ReadAll(Path("out.vlb")));
}

void TestCli::mergeAddsTheOtherBooks()
{
    QCOMPARE(RunCli({"generate", "--books", "50", "--seed", "1", Path("target.vlb")}).exitCode, 0);
    QCOMPARE(RunCli({"generate", "--books", "30", "--seed", "2", Path("other.vlb")}).exitCode, 0);
    // Merge writes into its first file, so the later info run on target.vlb must count 50 + 30 =
    // 80 books.
    const TRun merge = RunCli({"merge", Path("target.vlb"), Path("other.vlb")});
    QCOMPARE(merge.exitCode, 0);
    QVERIFY(merge.out.contains(QLatin1String("merged 30 books")));
    QCOMPARE(Values(RunCli({"info", Path("target.vlb")}).out).value("books"), QStringLiteral("80"));
}

void TestCli::damagedFileIsReportedWithWhatCouldBeRead()
{
    // Sections are switched off so the file is only books, and a cut surely falls inside the book
    // data.
    QCOMPARE(RunCli({"generate", "--books", "200", "--sections-every", "0", Path("whole.vlb")}).exitCode, 0);
    QFile cut(Path("cut.vlb"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    const QByteArray whole = ReadAll(Path("whole.vlb"));
    // Keeps the first two thirds in integer arithmetic; a 9000-byte file, for example, becomes
    // 6000 bytes.
    cut.write(whole.left(whole.size() * 2 / 3));
    cut.close();

    const TRun info = RunCli({"info", Path("cut.vlb")});
    // Exit code 1 marks the damage, yet stdout still reports the books that were read, which must
    // number strictly between 0 and 200.
    QCOMPARE(info.exitCode, 1);
    QVERIFY2(info.err.contains(QLatin1String("Error reading from file")), qPrintable(info.err));
    const int recovered = Values(info.out).value("books").toInt();
    QVERIFY(recovered > 0 && recovered < 200);
    // The recovery count in the error text must equal the book count printed on stdout.
    QVERIFY(info.err.contains(QStringLiteral("%1 items have been recovered").arg(recovered)));
    // The tool never writes a half-read collection out as if it were whole.
    QCOMPARE(RunCli({"convert", Path("cut.vlb"), Path("half.vlb")}).exitCode, 1);
    QVERIFY(!QFile::exists(Path("half.vlb")));

    // A file with the collection extension but plain text inside, which must be refused as not
    // being a collection.
    QFile text(Path("notes.vlb"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("Books to buy: Middlemarch, Ulysses\n");
    text.close();
    const TRun notCollection = RunCli({"info", Path("notes.vlb")});
    QCOMPARE(notCollection.exitCode, 1);
    QVERIFY(notCollection.err.contains(QLatin1String("This is not a Vellumbrix database")));
}

void TestCli::exportAndRenderWriteTheBook()
{
    QCOMPARE(RunCli({"generate", "--books", "20", "--seed", "9", Path("c.vlb")}).exitCode, 0);
    QCOMPARE(RunCli({"export-xml", Path("c.vlb"), Path("c.xml")}).exitCode, 0);
    const QString xml = QString::fromUtf8(ReadAll(Path("c.xml")));
    QCOMPARE(xml.count(QLatin1String("<book>")), 20);

    // Loads the collection through the model library to pick a real book ID and the text the
    // rendered page must contain.
    TBookRoot root;
    QVERIFY(root.LoadFromFile(Path("c.vlb"), false));
    const TBook* book = root.Book(3);
    const QString id = QString::number(book->GetID());
    QCOMPARE(RunCli({"render", Path("c.vlb"), "--item", id, Path("c.html")}).exitCode, 0);
    const QString html = QString::fromUtf8(ReadAll(Path("c.html")));
    // Compared in HTML-escaped form, matching how the title and author appear in the page.
    QVERIFY(html.contains(book->MainSection().Title.toHtmlEscaped()));
    QVERIFY(html.contains(book->MainSection().Credits().GetRoleText(fidAuthor).toHtmlEscaped()));

    // Naming another template must change the output, which shows that --template is honoured.
    const TRun plain = RunCli({"render", Path("c.vlb"), "--item", id, "--template", "view_item_plain.cti", Path("p.html")});
    QCOMPARE(plain.exitCode, 0);
    QVERIFY(ReadAll(Path("p.html")) != ReadAll(Path("c.html")));

    // The 20-book file has no book with this ID; the failure is exit 1, not a usage error.
    const TRun missing = RunCli({"render", Path("c.vlb"), "--item", "999999", Path("x.html")});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains(QLatin1String("No book with ID 999999")));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("info without file") << QStringList{"info"};
    QTest::newRow("convert with one file") << QStringList{"convert", "a.vlb"};
    QTest::newRow("generate without count") << QStringList{"generate", "out.vlb"};
    QTest::newRow("generate with bad count") << QStringList{"generate", "--books", "many", "out.vlb"};
    QTest::newRow("render without item") << QStringList{"render", "a.vlb", "out.html"};
}

// Each row must fail with exit code 2 and explain why on stderr. The files named need not exist,
// because the arguments must be rejected before any file is opened.
void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    const TRun run = RunCli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.err.isEmpty());
}

// Builds main() on a non-GUI application object, since the tests only run processes and read
// files.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
