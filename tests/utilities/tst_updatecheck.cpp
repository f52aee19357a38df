// The update check against an update file served on this computer: the result for older, equal
// and newer versions and builds, what a failed request leaves alone, and hostile files.

#include "utilities/updatecheck.h"

#include "online/httpclient.h"
#include "tests/support/loopbackserver.h"

#include <QNetworkProxy>
#include <QTest>

using testsupport::TLoopbackHttpServer;
using testsupport::TRecordedResponse;

namespace {
// A fixed time far in the past: a check that stamps the current time leaves last later than this,
// and a check that does not leaves it equal.
const QDateTime kLongAgo = QDateTime(QDate(2020, 1, 1), QTime(12, 0));
}

class TestUpdateCheck final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TLoopbackHttpServer> m_server;
    std::unique_ptr<THttpClient> m_client;

    QUrl Url(const QString& path) const { return QUrl(m_server->BaseUrl() + path); }
    // Serves the given body with the given status at the one path every test here requests.
    void Serve(const QByteArray& body, int status = 200)
    {
        m_server->Serve(QStringLiteral("/book/versioninfo.txt"), TRecordedResponse::Answer(status, body));
    }

private slots:
    void init()
    {
        // Requests to the loopback server are not spaced a second apart here.
        THttpClient::SetServiceSpacing(0);
        m_server = std::make_unique<TLoopbackHttpServer>();
        QVERIFY(m_server->Start());
        m_client = std::make_unique<THttpClient>();
        // No proxy, so the request goes straight to the loopback server rather than through any
        // system proxy.
        m_client->SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    void cleanup()
    {
        m_client.reset();
        m_server.reset();
    }

    void theResultComparesVersionsAndBuildsByNumber_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expected");
        // The installed version is 1.20 build 15, as passed at the call below.
        QTest::newRow("older version") << QByteArray("LatestVersion=1.2\nLatestBuild=900\n") << int(urUpToDate);
        // 1.10 against 1.20 compares 10 with 20 as numbers; this row also uses CRLF line endings.
        QTest::newRow("older by number, longer text")
            << QByteArray("LatestVersion=1.10\r\nLatestBuild=1\r\n") << int(urUpToDate);
        // Missing trailing parts count as zero, so 1.20.0 equals 1.20, and build 15 equals the
        // installed build.
        QTest::newRow("same version, same build")
            << QByteArray("LatestVersion=1.20.0\nLatestBuild=15\n") << int(urUpToDate);
        // Builds only matter when the versions are equal: 16 > 15 gives urNewerBuild, while 9 < 15
        // below gives urUpToDate.
        QTest::newRow("same version, newer build")
            << QByteArray("LatestVersion=1.20\nLatestBuild=16\n") << int(urNewerBuild);
        QTest::newRow("same version, older build")
            << QByteArray("LatestVersion=1.20\nLatestBuild=9\n") << int(urUpToDate);
        // A higher version wins even with a lower build number (1 < 15).
        QTest::newRow("newer version") << QByteArray("LatestVersion=1.20.1\nLatestBuild=1\n") << int(urNewerVersion);
        QTest::newRow("newer major") << QByteArray("LatestVersion=2.0\n") << int(urNewerVersion);
        QTest::newRow("no build named") << QByteArray("LatestVersion=1.20\n") << int(urUpToDate);
        // Without LatestVersion the other lines tell nothing, so the result is urNotRetrieved.
        QTest::newRow("no version named")
            << QByteArray("LatestBuild=99\nDownloadURL=https://x/\n") << int(urNotRetrieved);
        QTest::newRow("no version text") << QByteArray("LatestVersion=new!\n") << int(urNotRetrieved);
        QTest::newRow("no = at all") << QByteArray("just some words\nand more\n") << int(urNotRetrieved);
        // The explicit length keeps the bytes after the first zero byte, which would otherwise end
        // the literal.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe=\x01\x02LatestVersion\x00=9", 20) << int(urNotRetrieved);
    }

    void theResultComparesVersionsAndBuildsByNumber()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, expected);
        Serve(file);
        QStringList lines;
        QDateTime last = kLongAgo;
        const TUpdateResult result = CheckForUpdate(
            *m_client, Url("/book/versioninfo.txt"), lines, &last, QStringLiteral("1.20"), QStringLiteral("15"));
        // Compared as int because the data column stores the enum as int.
        QCOMPARE(int(result), expected);
        // Any answer counts as a check made.
        QVERIFY(last > kLongAgo);
        // Exactly one request, to the served path.
        QCOMPARE(m_server->Requests(), QStringList {"/book/versioninfo.txt"});
    }

    void aFailedRequestKeepsTheDateOfTheLastCheck_data()
    {
        QTest::addColumn<QString>("path");
        // /missing.txt is never served. The other two paths are served inside the test with a 500
        // status and with a 200 status carrying a 10 MB body.
        QTest::newRow("not found") << "/missing.txt";
        QTest::newRow("server error") << "/error.txt";
        QTest::newRow("10 MB") << "/huge.txt";
    }

    void aFailedRequestKeepsTheDateOfTheLastCheck()
    {
        QFETCH(QString, path);
        m_server->Serve(QStringLiteral("/error.txt"), TRecordedResponse::Answer(500, "LatestVersion=9.0"));
        m_server->Serve(QStringLiteral("/huge.txt"),
            TRecordedResponse::Answer(200, "LatestVersion=9.0\n" + QByteArray(10 * 1024 * 1024, 'x')));
        // lines starts non-empty to show that a failed request clears it rather than leaving stale
        // values.
        QStringList lines {QStringLiteral("stale=1")};
        QDateTime last = kLongAgo;
        QCOMPARE(CheckForUpdate(*m_client, Url(path), lines, &last, QStringLiteral("1.0"), QStringLiteral("1")),
            urNotRetrieved);
        // A failed request leaves the date of the last check as it was, so the next automatic
        // check still counts as due.
        QCOMPARE(last, kLongAgo);
        QVERIFY(lines.isEmpty());
    }

    void anEmptyAnswerCountsAsACheckButTellsNothing()
    {
        // An empty body counts as a check made and stamps last, but with no LatestVersion it gives
        // urNotRetrieved.
        Serve(QByteArray());
        QStringList lines;
        QDateTime last = kLongAgo;
        QCOMPARE(CheckForUpdate(
                     *m_client, Url("/book/versioninfo.txt"), lines, &last, QStringLiteral("1.0"), QStringLiteral("1")),
            urNotRetrieved);
        QVERIFY(last > kLongAgo);
    }

    void missingNamesGiveEmptyValues()
    {
        // "noequals" has no = and "=nameless" has no name, so both are dropped. That leaves
        // LatestVersion and UpgradeDescription, hence size 2.
        Serve("LatestVersion=3.1\nUpgradeDescription=<p>New <script>alert(1)</script></p>\nnoequals\n=nameless\n");
        QStringList lines;
        // A null pointer for the date of the last check is accepted and simply not written.
        QCOMPARE(CheckForUpdate(*m_client, Url("/book/versioninfo.txt"), lines, nullptr, QStringLiteral("3.0"),
                     QStringLiteral("1")),
            urNewerVersion);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(UpdateValue(lines, QStringLiteral("LatestBuild")), QString());
        QCOMPARE(UpdateValue(lines, QStringLiteral("DownloadURL")), QString());
        // The value comes back exactly as served, markup included; no HTML is stripped at this
        // level.
        QCOMPARE(UpdateValue(lines, QStringLiteral("UpgradeDescription")),
            QStringLiteral("<p>New <script>alert(1)</script></p>"));
    }

    void theAutomaticCheckAsksOnlyWhenDue_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("requested");
        // -1 switches the check off even when the last check was 1000 days ago; 0 asks every time.
        QTest::newRow("off (-1)") << -1 << 1000 << false;
        QTest::newRow("weekly, 3 days ago") << 7 << 3 << false;
        QTest::newRow("weekly, 8 days ago") << 7 << 8 << true;
        QTest::newRow("always") << 0 << 0 << true;
    }

    void theAutomaticCheckAsksOnlyWhenDue()
    {
        QFETCH(int, days);
        QFETCH(int, daysAgo);
        QFETCH(bool, requested);
        Serve("LatestVersion=1.0\n");
        // The extra minute keeps last clearly before the due point: 8 days ago is past a 7-day
        // gap, and 3 days ago is not.
        QDateTime last = QDateTime::currentDateTime().addDays(-daysAgo).addSecs(-60);
        QStringList lines;
        const std::optional<TUpdateResult> result = AutomaticUpdateCheck(
            *m_client, Url("/book/versioninfo.txt"), days, last, lines, QStringLiteral("1.0"), QStringLiteral("1"));
        QCOMPARE(result.has_value(), requested);
        QCOMPARE(m_server->Requests().size(), requested ? 1 : 0);
        // Without an address no request is made at all.
        m_server->ClearRequests();
        // An empty address returns no result even with days 0, which would otherwise always ask.
        QVERIFY(!AutomaticUpdateCheck(*m_client, QUrl(), 0, last, lines, QStringLiteral("1.0"), QStringLiteral("1")));
        QVERIFY(m_server->Requests().isEmpty());
    }

    void onlyHttpsOrThisComputerIsAsked_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("acceptable");
        // https is accepted for any host; plain http only for loopback addresses and localhost.
        // file and ftp are refused.
        QTest::newRow("https") << "https://updates.example.org/book/versioninfo.txt" << true;
        QTest::newRow("plain http") << "http://updates.example.org/book/versioninfo.txt" << false;
        QTest::newRow("loopback") << "http://127.0.0.1:8080/book/versioninfo.txt" << true;
        QTest::newRow("loopback v6") << "http://[::1]/x" << true;
        QTest::newRow("localhost") << "http://localhost/x" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://example.org/x" << false;
        QTest::newRow("empty") << "" << false;
    }

    void onlyHttpsOrThisComputerIsAsked()
    {
        QFETCH(QString, url);
        QFETCH(bool, acceptable);
        QCOMPARE(IsAcceptableUpdateUrl(QUrl(url)), acceptable);
    }

    void versionsCompareByNumber_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // order is -1, 0 or 1; rows with ok false expect 0 as well.
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("ok");
        QTest::newRow("1.10 > 1.9") << "1.10"
                                    << "1.9" << 1 << true;
        QTest::newRow("1.2 = 1.2.0") << "1.2"
                                     << "1.2.0" << 0 << true;
        QTest::newRow("1.2 < 1.2.1") << "1.2"
                                     << "1.2.1" << -1 << true;
        QTest::newRow("spaces") << " 2.0 "
                                << "1.99" << 1 << true;
        // Five dotted parts are rejected as invalid.
        QTest::newRow("five numbers") << "1.2.3.4.5"
                                      << "1.0" << 0 << false;
        QTest::newRow("letters") << "1.2b"
                                 << "1.0" << 0 << false;
        QTest::newRow("sign") << "-1.0"
                              << "1.0" << 0 << false;
        // An 11-digit part is rejected as too long.
        QTest::newRow("too long") << "12345678901.0"
                                  << "1.0" << 0 << false;
    }

    void versionsCompareByNumber()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QFETCH(bool, ok);
        // Starts as the opposite of the expected value, so the test passes only if CompareVersions
        // actually writes valid.
        bool valid = !ok;
        QCOMPARE(CompareVersions(a, b, &valid), order);
        QCOMPARE(valid, ok);
    }

    void hugeFilesAreReadOnlyUpToTheirLimits()
    {
        QByteArray many;
        for (int i = 0; i < 10000; ++i)
            many += "Name" + QByteArray::number(i) + "=value\n";
        // 10,000 well-formed lines are cut to kMaxUpdateLines.
        QCOMPARE(ParseUpdateLines(many).size(), kMaxUpdateLines);
        // 10 MB made only of '=' characters must still stay within the line limit.
        QVERIFY(ParseUpdateLines(QByteArray(10 * 1024 * 1024, '=')).size() <= kMaxUpdateLines);
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
