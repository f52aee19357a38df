// The print-pdf command end to end: the PDF it writes (read back with poppler), paper and
// orientation, a run without any display, and wrong input.

#include "model/book.h"
#include "model/reporter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The outcome of one run of the tool: the exit code, or -1 if the tool did not exit normally, and
// all it wrote to each stream.
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool without a display: no X, no Wayland, no platform chosen.
TRun RunCli(const QStringList& args)
{
    QProcess process;
    // Starts from the test's own environment and drops these three variables, so a run that
    // succeeds cannot have used a display from the test's session.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VB_CLI_PATH), args);
    // Waits up to two minutes, since printing the whole demo collection takes time.
    process.waitForFinished(120000);
    // A crash yields -1, which never equals an expected exit code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Runs one of the poppler command-line tools and returns only its standard output. Its exit code
// is not checked, so if the tool fails, the caller's checks simply find no matching text.
QString Poppler(const QString& tool, const QStringList& args)
{
    QProcess process;
    process.start(tool, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Without white space, ligatures taken apart: long titles wrap in print.
QString Comparable(const QString& text)
{
    // NFKC splits compatibility characters such as the "ﬁ" ligature into plain letters. Removing
    // every white space character makes a title that wrapped across lines compare equal to the
    // unbroken one.
    return text.normalized(QString::NormalizationForm_KC).remove(QRegularExpression(QStringLiteral("\\s")));
}

QString Demo()
{
    // cleanPath resolves the two ".." steps, so the path reads the same in failure messages.
    return QDir::cleanPath(QStringLiteral(VB_TEST_DATA_DIR "/../../data/Data/demo.vlb"));
}

QString Templates()
{
    return QDir::cleanPath(QStringLiteral(VB_TEST_DATA_DIR "/../../data/Templates"));
}

} // namespace

class TestCliPrint final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    // Valid only after init has created m_dir.
    QString Path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        // Each test function and each data row gets a new folder, so nothing written by an earlier
        // row is seen.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void printsEveryBookIntoAPdfWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("landscape");
        // The second column tells which page size pdfinfo must report.
        QTest::newRow("defaults") << QStringList() << false;
        QTest::newRow("checklist, landscape, 10 mm")
            << QStringList {"--template", "print_item_checklist.cti", "--landscape", "--margin", "10"} << true;
    }

    void printsEveryBookIntoAPdfWithoutADisplay()
    {
        // The test is skipped rather than failed when poppler is not installed.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is needed to read the printed PDF");
        QFETCH(QStringList, options);
        QFETCH(bool, landscape);
        const TRun run = RunCli(QStringList {"print-pdf", Demo(), Path("books.pdf")} + options);
        QCOMPARE(run.exitCode, 0);
        // The tool's output must start with the page count. The count is captured and compared
        // with what pdfinfo reads from the file.
        const auto printed = QRegularExpression(QStringLiteral("^(\\d+) pages printed to ")).match(run.out);
        QVERIFY2(printed.hasMatch(), qPrintable(run.out + run.err));

        const QString info = Poppler(QStringLiteral("pdfinfo"), {Path("books.pdf")});
        // pdfinfo pads its labels, so the exact spacing is part of the match.
        QVERIFY(info.contains(QStringLiteral("Pages:           %1\n").arg(printed.captured(1))));
        // A4 measured in points is 595 x 842, and landscape swaps the two numbers.
        QVERIFY(info.contains(landscape ? QStringLiteral("842 x 595") : QStringLiteral("595 x 842")));

        // "-raw" keeps the text in content stream order, and "-" sends it to standard output.
        const QString text = Comparable(
            Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), Path("books.pdf"), QStringLiteral("-")}));
        TBookRoot root;
        // The demo file is loaded in this process to learn the titles. The main title of every
        // book must appear in the printed text.
        QVERIFY(root.LoadFromFile(Demo(), false));
        for (int i = 0; i < root.Books().Count(); ++i) {
            const QString title = root.Book(i)->MainSection().Title;
            QVERIFY2(text.contains(Comparable(title)), qPrintable(title));
        }
    }

    void wrongInputIsRefusedAndLeavesTheEarlierFile_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // "OUT" is a marker that the test function replaces with the temporary folder, because
        // that folder only exists once init has run.
        const QString out = QStringLiteral("OUT/earlier.pdf");
        // Usage errors are expected to end with exit code 2. Failures after the arguments are
        // accepted end with 1.
        QTest::newRow("no arguments") << QStringList {"print-pdf"} << 2 << "Usage:";
        QTest::newRow("one too many") << QStringList {"print-pdf", Demo(), out, "more"} << 2 << "Usage:";
        QTest::newRow("unknown option") << QStringList {"print-pdf", Demo(), out, "--colour"} << 2 << "Usage:";
        QTest::newRow("margin not a number")
            << QStringList {"print-pdf", Demo(), out, "--margin", "wide"} << 2 << "--margin";
        QTest::newRow("margin too large")
            << QStringList {"print-pdf", Demo(), out, "--margin", "500"} << 2 << "--margin";
        // An empty expected message matches any error text, so this row checks only the exit code.
        QTest::newRow("missing collection") << QStringList {"print-pdf", "OUT/none.vlb", out} << 1 << "";
        QTest::newRow("unknown template")
            << QStringList {"print-pdf", Demo(), out, "--template", "none.cti"} << 1 << "not found";
        QTest::newRow("a view template") << QStringList {"print-pdf", Demo(), out, "--template",
            "view_item_details.cti"} << 1 << "is no print template";
        // "OUT/broken" is the folder the test function builds, holding a stylesheet with an
        // unclosed XPath expression.
        QTest::newRow("a failing stylesheet") << QStringList {"print-pdf", Demo(), out, "--templates", "OUT/broken",
            "--template", "print_item_details.cti"}
                                              << 1 << "print_item_details.xsl";
        // Once "OUT" is replaced, the output path is the temporary folder itself.
        QTest::newRow("output is a folder") << QStringList {"print-pdf", Demo(), "OUT"} << 1 << "Cannot write to file";
        QTest::newRow("output folder missing")
            << QStringList {"print-pdf", Demo(), "OUT/no/such.pdf"} << 1 << "Cannot write to file";
    }

    void wrongInputIsRefusedAndLeavesTheEarlierFile()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // A template folder whose print stylesheet is broken.
        QDir().mkpath(Path("broken"));
        QVERIFY(QFile::copy(
            Templates() + QStringLiteral("/print_item_details.cti"), Path("broken/print_item_details.cti")));
        QFile broken(Path("broken/print_item_details.xsl"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                     "<xsl:template match=\"/\"><xsl:value-of select=\"(((\"/></xsl:template></xsl:stylesheet>");
        broken.close();
        // The refused runs must leave this file exactly as it is, byte for byte.
        QFile earlier(Path("earlier.pdf"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        // Replaces the "OUT" marker in every argument with the real folder path.
        for (QString& arg : args)
            arg.replace(QStringLiteral("OUT"), m_dir->path());

        const TRun run = RunCli(args);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A refused run must print nothing on standard output, not even a page count.
        QVERIFY(run.out.isEmpty());
        QFile kept(Path("earlier.pdf"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier"));
        // "*.pdf*" also matches names that start like a PDF and carry any suffix, so a
        // half-written output or leftover file beside earlier.pdf fails the test.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files), QStringList {"earlier.pdf"});
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so the test program needs no display
// either.
QTEST_GUILESS_MAIN(TestCliPrint)
#include "tst_cliprint.moc"
