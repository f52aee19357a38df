// A runaway template is stopped by its time limit or memory ceiling, reports why, and leaves the
// processor usable; a failed template is remembered for the next start.

#include "output/templates.h"
#include "output/xsltransform.h"
#include "support/testsupport.h"
#include "util/regini.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <libxml/parser.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks that TXslTransform stops stylesheets whose work or memory grows without bound, reports
// why through LastStop and the error text, leaves no result, and then applies a harmless
// stylesheet normally. Each stylesheet is kHeader plus a body of top-level elements plus a closing
// tag, written into a fresh temporary folder that init makes for every test function. All are
// applied to a parsed document of 3,000 empty b elements. Other tests cancel a transformation from
// a second thread, check that a template failure stored in a settings file is read back by a new
// settings object until it is forgotten, and check that a named pipe is never read as the
// stylesheet, an include or a document() source.
const char* const kHeader = "<?xml version=\"1.0\"?>\n"
                            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                            "<xsl:output method=\"html\"/>\n";

// Work that doubles with every level: 2^60 calls.
const char* const kEndlessRecursion
    = "<xsl:template match=\"/\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"60\"/>"
      "</xsl:call-template></xsl:template>\n"
      "<xsl:template name=\"t\"><xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\">"
      "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
      "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
      "</xsl:if></xsl:template>\n";

// One XPath expression that visits every element for every pair of elements.
const char* const kEndlessXPath
    = "<xsl:template match=\"/\"><p><xsl:value-of select=\"count(//b[count(//b[count(//b) &gt; 0]) &gt; 0])\"/>"
      "</p></xsl:template>\n";

// A string that doubles 40 times.
const char* const kEndlessMemory
    = "<xsl:template match=\"/\"><xsl:call-template name=\"d\"><xsl:with-param name=\"s\" select=\"'abcdefgh'\"/>"
      "<xsl:with-param name=\"n\" select=\"40\"/></xsl:call-template></xsl:template>\n"
      "<xsl:template name=\"d\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/><xsl:choose>"
      "<xsl:when test=\"$n &gt; 0\"><xsl:call-template name=\"d\"><xsl:with-param name=\"s\" select=\"concat($s, "
      "$s)\"/>"
      "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:when>"
      "<xsl:otherwise><xsl:value-of select=\"string-length($s)\"/></xsl:otherwise></xsl:choose></xsl:template>\n";

// Counts the b elements, so on SampleDocument its output contains "3000"; the runaway test checks
// for this after a stop.
const char* const kHarmless = "<xsl:template match=\"/\"><p><xsl:value-of select=\"count(//b)\"/></p></xsl:template>\n";

// Returns false if the file cannot be opened or fewer bytes are written than the text holds. The
// body must not close the stylesheet element, because this function appends the closing tag
// itself.
bool WriteStylesheet(const QString& path, const char* body)
{
    QFile file(path);
    const QByteArray text = QByteArray(kHeader) + body + "</xsl:stylesheet>\n";
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Deleter that lets unique_ptr release a libxml2 document with xmlFreeDoc.
struct TDocFree
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

// 3,000 elements: enough that a cubic expression never ends.
std::unique_ptr<xmlDoc, TDocFree> SampleDocument()
{
    QByteArray xml = "<a>";
    for (int i = 0; i < 3000; ++i)
        xml += "<b/>";
    xml += "</a>";
    // xmlReadMemory returns null if parsing fails, so callers check the pointer. XML_PARSE_NONET
    // forbids network access while parsing.
    return std::unique_ptr<xmlDoc, TDocFree>(
        xmlReadMemory(xml.constData(), int(xml.size()), "sample.xml", nullptr, XML_PARSE_NONET));
}

} // namespace

class TestXsltLimits final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void runawayTemplateIsStopped_data();
    void runawayTemplateIsStopped();
    void cancelStopsARunningTransformation();
    void failedTemplateIsRememberedUntilChosenAgain();
    void aPipeIsNeverOpened_data();
    void aPipeIsNeverOpened();

private:
    // Replaced in init before each test function, so every test writes into its own empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestXsltLimits::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Each row gives a stylesheet body, a time limit in milliseconds, the expected TStop as an int,
// and the reason text. "1 seconds" matches the 1000 ms limit, and "64 MB" matches the ceiling of
// 64 << 20 = 67,108,864 bytes that the test sets.
void TestXsltLimits::runawayTemplateIsStopped_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("timeLimitMs");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("reason");
    QTest::newRow("endless recursion") << QString::fromLatin1(kEndlessRecursion) << 1000
                                       << int(TXslTransform::TStop::TimeLimit)
                                       << "It took longer than 1 seconds and was stopped.";
    QTest::newRow("endless XPath") << QString::fromLatin1(kEndlessXPath) << 1000 << int(TXslTransform::TStop::TimeLimit)
                                   << "It took longer than 1 seconds and was stopped.";
    // The string starts at 8 = 2^3 characters, so it alone reaches 2^26 bytes (64 MB) after 23 of
    // its 40 doublings. That is far sooner than the 120 s limit allows.
    QTest::newRow("endless memory") << QString::fromLatin1(kEndlessMemory) << 120000
                                    << int(TXslTransform::TStop::MemoryLimit)
                                    << "It needed more than 64 MB of memory and was stopped.";
}

void TestXsltLimits::runawayTemplateIsStopped()
{
    QFETCH(QString, body);
    QFETCH(int, timeLimitMs);
    QFETCH(int, stop);
    QFETCH(QString, reason);
    const QString runaway = m_dir->filePath(QStringLiteral("runaway.xsl"));
    const QString harmless = m_dir->filePath(QStringLiteral("harmless.xsl"));
    QVERIFY(WriteStylesheet(runaway, body.toLatin1().constData()));
    QVERIFY(WriteStylesheet(harmless, kHarmless));
    auto doc = SampleDocument();
    QVERIFY(doc);

    TXslTransform xsl;
    // The memory case gets time enough that only the ceiling can stop it, however busy the machine.
    xsl.SetLimits(timeLimitMs, qint64(64) << 20);
    // The runaway stylesheet compiles; only applying it runs away.
    QVERIFY(xsl.SetStylesheet(runaway));
    QString error;
    QElapsedTimer timer;
    timer.start();
    // Apply returns false when stopped and writes the message into error.
    QVERIFY(!xsl.Apply(doc.get(), &error));
    // Stopped, not finished: the work itself would take years (a loose bound, for slow builds).
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(int(xsl.LastStop()), stop);
    // The message is the stylesheet path followed by the row's reason.
    QCOMPARE(error, QStringLiteral("Error applying stylesheet %1. %2").arg(runaway, reason));
    // A stopped run leaves no partial output behind.
    QVERIFY(xsl.ResultBytes().isEmpty());
    // The error page built from the path and the message must carry the reason to the user.
    QVERIFY(TransformErrorPage(runaway, error).contains(reason));

    // The same processor goes on working with a sound template.
    QVERIFY(xsl.SetStylesheet(harmless));
    // Reusing the object after a stop must work, and LastStop goes back to None.
    QVERIFY2(xsl.Apply(doc.get(), &error), qPrintable(error));
    QCOMPARE(int(xsl.LastStop()), int(TXslTransform::TStop::None));
    QVERIFY(xsl.ResultString().contains(QLatin1String("3000")));
}

void TestXsltLimits::cancelStopsARunningTransformation()
{
    const QString runaway = m_dir->filePath(QStringLiteral("runaway.xsl"));
    QVERIFY(WriteStylesheet(runaway, kEndlessRecursion));
    auto doc = SampleDocument();
    TXslTransform xsl;
    xsl.SetLimits(0, 0); // no limits: only Cancel ends it
    QVERIFY(xsl.SetStylesheet(runaway));
    bool applied = true;
    // applied starts as true, so false can only come from Apply returning. Joining the thread
    // before reading applied makes the worker's write visible to this thread.
    std::thread worker([&] { applied = xsl.Apply(doc.get()); });
    // The wait lets the worker get deep into the recursion. Cancel is then called from this thread
    // while Apply is still running on the worker.
    QTest::qWait(200);
    xsl.Cancel();
    worker.join();
    QVERIFY(!applied);
    QCOMPARE(int(xsl.LastStop()), int(TXslTransform::TStop::Cancelled));
}

void TestXsltLimits::failedTemplateIsRememberedUntilChosenAgain()
{
    const QString settingsPath = testsupport::settingsIn(*m_dir);
    {
        // This settings object is destroyed when the block ends. The second TRegIniFile then reads
        // only what was left in the file, as a new start would.
        TRegIniFile settings(settingsPath);
        QVERIFY(!TemplateFailedBefore(settings, QStringLiteral("mine.cti")));
        RememberTemplateFailure(settings, QStringLiteral("mine.cti"));
    }
    // The next start reads it back.
    TRegIniFile settings(settingsPath);
    QVERIFY(TemplateFailedBefore(settings, QStringLiteral("mine.cti")));
    // Only the named template is marked; any other file name is not.
    QVERIFY(!TemplateFailedBefore(settings, QStringLiteral("view_item_details.cti")));
    // ForgetTemplateFailure takes no name, and afterwards mine.cti is no longer reported as
    // failed.
    ForgetTemplateFailure(settings);
    QVERIFY(!TemplateFailedBefore(settings, QStringLiteral("mine.cti")));
}

void TestXsltLimits::aPipeIsNeverOpened_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("compiles");
    QTest::newRow("xsl:include of a pipe") << "<xsl:include href=\"pipe\"/>" << false;
    QTest::newRow("the stylesheet is a pipe") << "" << false;
    QTest::newRow("document() of a pipe")
        << "<xsl:template match=\"/\"><p><xsl:value-of select=\"count(document('pipe')//b)\"/></p></xsl:template>" << true;
}

void TestXsltLimits::aPipeIsNeverOpened()
{
    QFETCH(QString, body);
    QFETCH(bool, compiles);
    const QString pipe = m_dir->filePath(QStringLiteral("pipe"));
    // mkfifo creates a named pipe. Opening it for reading blocks until some writer opens it, which
    // is why the rescue thread below exists.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const QString stylesheet = body.isEmpty() ? pipe : m_dir->filePath(QStringLiteral("reader.xsl"));
    if (!body.isEmpty())
        QVERIFY(WriteStylesheet(stylesheet, body.toLatin1().constData()));
    // Should the pipe be opened after all, a writer lets it go after a while, so that the test
    // fails instead of hanging.
    std::atomic<bool> done {false};
    // Polls done every 50 ms, up to 100 times (about 5 s). If the test is still not done, it opens
    // the pipe for writing and closes it again, which releases a blocked reader with end of file.
    // O_NONBLOCK makes that open fail at once when there is no reader, instead of blocking this
    // thread.
    std::thread rescue([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    auto doc = SampleDocument();
    TXslTransform xsl;
    QElapsedTimer timer;
    timer.start();
    const bool compiled = xsl.SetStylesheet(stylesheet);
    // Apply runs only when compilation succeeded.
    const bool applied = compiled && xsl.Apply(doc.get());
    const qint64 elapsed = timer.elapsed();
    // done is set before the join, so the rescue loop ends within one 50 ms sleep.
    done = true;
    rescue.join();
    // The 5000 ms bound matches the rescue window, so a transformation released by the rescue
    // thread takes at least that long and fails here.
    QVERIFY2(elapsed < 5000, "the pipe was opened and held the transformation");
    QCOMPARE(compiled, compiles);
    if (compiled)
        QVERIFY(!applied || xsl.ResultString().contains(QLatin1String("0")));
}

QTEST_GUILESS_MAIN(TestXsltLimits)
#include "tst_xsltlimits.moc"
