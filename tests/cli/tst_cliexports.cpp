// The export commands of the command-line tool end to end: a collection file in, text or an
// HTML site out, and the exit codes a script relies on.

#include "model/book.h"
#include "model/reporter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Same shape as in the other command-line tests: exit code -1 unless the process exited normally.
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool with a two-minute limit and returns its exit code and both streams decoded as
// UTF-8.
TRun RunCli(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(VB_CLI_PATH), args);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Gives an empty array when the file cannot be opened.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every test works on the two-book collection that init() saves into a fresh temporary folder, and
// m_ids keeps the books' IDs in the order they were added.
class TestCliExports final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_collection;
    // The IDs name the expected files of the HTML site, such as details/<id>.html.
    QList<int> m_ids;

    QString Path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    // Two books with awkward values and a real cover beside the collection.
    void init()
    {
        // A new folder per test, so files a run leaves behind never reach the next test.
        m_dir = std::make_unique<QTemporaryDir>();
        // The cover is looked up in an Images folder beside the collection file; the test later
        // expects it copied into the site.
        QDir(m_dir->path()).mkpath(QStringLiteral("Images"));
        QVERIFY(QFile::copy(QStringLiteral(VB_TEST_DATA_DIR "/../../data/Data/Images/1984.png"),
            Path(QStringLiteral("Images/cover.png"))));
        TBookRoot root;
        TBook* first = root.AddBook();
        // Quotes and a comma test how the text export doubles quotes inside its qualifier.
        first->MainSection().Title = QStringLiteral("Say \"Hi\", World");
        first->ISBN = QStringLiteral("0-441-47812-3");
        // The CRLF pair is what --line-breaks marker must turn into a single literal \n.
        first->MainSection().Notes = QStringLiteral("line one\r\nline two");
        first->FrontCoverFile = QStringLiteral("cover.png");
        TBook* second = root.AddBook();
        // Cyrillic letters and &, < and > test UTF-8 output and HTML escaping. This book has no
        // ISBN and no notes, so those fields export empty.
        second->MainSection().Title = QStringLiteral("Ключ & <b>bold</b>");
        m_ids = {first->GetID(), second->GetID()};
        m_collection = Path(QStringLiteral("books.vlb"));
        // Each test reads this file as its input.
        QVERIFY(root.SaveToFile(m_collection));
    }

    void exportText_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("expected");
        // Header row first, every field quoted, inner quotes doubled, CRLF after each row; the
        // missing ISBN becomes "".
        QTest::newRow("fields, header, doubled quotes")
            << QStringList {QStringLiteral("--fields"), QStringLiteral("Title,ISBN"), QStringLiteral("--header")}
            << QByteArray("\"Title\",\"ISBN\"\r\n\"Say \"\"Hi\"\", World\",\"0-441-47812-3\"\r\n\"Ключ & "
                          "<b>bold</b>\",\"\"\r\n");
        // Field names match in lower case and with a space after the comma. With an empty
        // qualifier nothing is quoted, so the second row ends in a bare ";" for its empty notes.
        QTest::newRow("semicolon, no qualifier, marker") << QStringList {QStringLiteral("--fields"),
            QStringLiteral("title, notes"), QStringLiteral("--delimiter"), QStringLiteral(";"),
            QStringLiteral("--qualifier"), QString(), QStringLiteral("--line-breaks"),
            QStringLiteral("marker")} << QByteArray("Say \"Hi\", World;line one\\nline two\r\nКлюч & <b>bold</b>;\r\n");
        // With a single field no delimiter appears at all. The expected output starts with the
        // bytes --bom adds, then an empty quoted field for the second book.
        QTest::newRow("tab and byte-order mark") << QStringList {QStringLiteral("--fields"), QStringLiteral("ISBN"),
            QStringLiteral("--delimiter"), QStringLiteral("tab"), QStringLiteral("--bom")}
                                                 << QByteArray("\xEF\xBB\xBF\"0-441-47812-3\"\r\n\"\"\r\n");
    }
    void exportText()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, expected);
        const QString out = Path(QStringLiteral("out.csv"));
        // The order is the command, the input collection, the output file, then the options.
        const TRun run = RunCli(QStringList {QStringLiteral("export-text"), m_collection, out} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(ReadAll(out), expected);
        // The export's summary goes to stderr, leaving stdout free.
        QVERIFY(run.err.contains(QStringLiteral("2 Items exported to")));
    }

    void exportTextRefusesWhatItCannotDo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown field") << QStringList {QStringLiteral("--fields"), QStringLiteral("Title,Nonsense")}
                                       << 2 << QStringLiteral("No book field \"Nonsense\".");
        QTest::newRow("unknown option") << QStringList {QStringLiteral("--colour")} << 2 << QStringLiteral("Usage:");
        // The "--existing" and "--folder" rows are never passed to the tool; the test function
        // turns each into a setup of its own.
        QTest::newRow("existing file") << QStringList {QStringLiteral("--existing")} << 1
                                       << QStringLiteral("already exists, do you want to overwrite it?");
        QTest::newRow("folder as target")
            << QStringList {QStringLiteral("--folder")} << 1 << QStringLiteral("Could not create export file:");
    }
    void exportTextRefusesWhatItCannotDo()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // out.txt is created with "keep me" in every row, so each row can check that a refused
        // export left it untouched.
        QString out = Path(QStringLiteral("out.txt"));
        QFile existing(out);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
        existing.close();
        // Targets the existing out.txt with no options, so the tool must refuse to overwrite it
        // with exit code 1.
        if (args == QStringList {QStringLiteral("--existing")}) {
            args.clear();
        } else {
            if (args == QStringList {QStringLiteral("--folder")}) {
                args.clear();
                QDir(m_dir->path()).mkpath(QStringLiteral("folder"));
            }
            // After the clear above, args is empty only in the "--folder" row, whose target is a
            // directory. The other rows write to new.txt, which must never appear.
            out = Path(args.isEmpty() ? QStringLiteral("folder") : QStringLiteral("new.txt"));
        }
        const TRun run = RunCli(QStringList {QStringLiteral("export-text"), m_collection, out} + args);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(ReadAll(Path(QStringLiteral("out.txt"))), QByteArray("keep me"));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("new.txt"))));
    }

    void exportHtmlWritesTheSite()
    {
        const QString site = Path(QStringLiteral("site"));
        const TRun run = RunCli({QStringLiteral("export-html"), m_collection, site});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("2 items have been exported successfully.")));
        QStringList found;
        // Lists every file under the site recursively, so the exact comparison below also fails on
        // any extra file.
        QDirIterator it(site, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(site).relativeFilePath(it.next());
        found.sort();
        // Only the first book has a cover, copied as images/<id>f.png. The two CSS files sit at
        // the levels of the pages that use them.
        QStringList expected = {QStringLiteral("details/%1.html").arg(m_ids[0]),
            QStringLiteral("details/%1.html").arg(m_ids[1]), QStringLiteral("details/exportdetails_item_standard.css"),
            QStringLiteral("exportindex_item_standard.css"), QStringLiteral("images/%1f.png").arg(m_ids[0]),
            QStringLiteral("index.html")};
        expected.sort();
        QCOMPARE(found, expected);
        // The cover is copied byte for byte, not converted.
        QCOMPARE(ReadAll(Path(QStringLiteral("site/images/%1f.png").arg(m_ids[0]))),
            ReadAll(Path(QStringLiteral("Images/cover.png"))));
        const QString index = QString::fromUtf8(ReadAll(Path(QStringLiteral("site/index.html"))));
        // The second title must appear HTML-escaped in the index, and its details link must be
        // present.
        QVERIFY(index.contains(QStringLiteral("Ключ &amp; &lt;b&gt;bold&lt;/b&gt;")));
        QVERIFY(index.contains(QStringLiteral("href=\"details/%1.html\"").arg(m_ids[1])));
    }

    void exportHtmlOptions()
    {
        const QString site = Path(QStringLiteral("site"));
        const TRun run = RunCli({QStringLiteral("export-html"), m_collection, site, QStringLiteral("--no-images"),
            QStringLiteral("--no-details")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // With both options, neither subfolder is made, and the index holds no link into details/.
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("site/images"))));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("site/details"))));
        QVERIFY(!ReadAll(Path(QStringLiteral("site/index.html"))).contains("details/"));
    }

    void exportHtmlRefusesWhatItCannotDo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown template") << QStringList {QStringLiteral("--index"), QStringLiteral("none.cti")} << 1
                                          << QStringLiteral("Template \"none.cti\" not found");
        QTest::newRow("template of another use")
            << QStringList {QStringLiteral("--index"), QStringLiteral("view_item_details.cti")} << 1
            << QStringLiteral("is a \"view\" template, not \"exportindex\"");
        // A marker row: the test turns it into a target folder path that is the collection file
        // itself.
        QTest::newRow("folder is a file")
            << QStringList {QStringLiteral("--into-file")} << 1 << QStringLiteral("a file of that name is in the way");
        // A marker row: the folder argument is left out, which is a usage error with exit code 2.
        QTest::newRow("no folder") << QStringList {QStringLiteral("--no-folder")} << 2 << QStringLiteral("Usage:");
    }
    void exportHtmlRefusesWhatItCannotDo()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QString folder = Path(QStringLiteral("site"));
        QStringList command = {QStringLiteral("export-html"), m_collection};
        // The collection file stands in the folder's place, and the tool must report that a file
        // is in the way.
        if (args == QStringList {QStringLiteral("--into-file")}) {
            folder = m_collection;
            args.clear();
        }
        if (args == QStringList {QStringLiteral("--no-folder")})
            args.clear();
        else
            command << folder;
        const TRun run = RunCli(command + args);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // No row may create the site folder, so a refused export leaves nothing half-written.
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("site"))));
    }
};

// Builds main() on a non-GUI application object, since only processes and files are involved.
QTEST_GUILESS_MAIN(TestCliExports)
#include "tst_cliexports.moc"
