// The HTTP client against a loopback server: answers, failures, limits, abort, proxy values and
// the cover download rules.

#include "online/httpclient.h"
#include "support/loopbackserver.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using testsupport::TLoopbackHttpServer;
using testsupport::TRecordedResponse;

namespace {

TRecordedResponse Body(const QByteArray& body, int status = 200)
{
    TRecordedResponse response;
    response.Body = body;
    response.Status = status;
    return response;
}

} // namespace

// Tests the HTTP client against the one loopback server started in initTestCase. Every route
// except "/cover" is registered there once. "/cover" is registered again for each downloadToFile
// row.
class TestHttpClient final : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests, so init clears its record of requests to keep the request counts and
    // heads per test.
    TLoopbackHttpServer m_server;
    // Rebuilt in init before every test, so a contact, timeout or proxy set by one test never
    // reaches the next.
    std::unique_ptr<THttpClient> m_client;
    QUrl Url(const QString& path) const { return QUrl(m_server.BaseUrl() + path); }

private slots:
    // Runs once before all tests and registers the fixed routes on the loopback server.
    void initTestCase()
    {
        // Only the tests of the spacing between requests wait for it.
        THttpClient::SetServiceSpacing(0);
        // The server is started before any route is registered; the "/moved" route builds its
        // absolute redirect target from BaseUrl.
        QVERIFY(m_server.Start());
        m_server.Serve(QStringLiteral("/ok"), Body("hello"));
        m_server.Serve(QStringLiteral("/missing"), Body("gone", 404));
        m_server.Serve(QStringLiteral("/broken"), Body("oops", 500));
        // Absolute redirect to "/ok", so following it must end with the "hello" body of the
        // "redirect followed" row.
        m_server.Serve(QStringLiteral("/moved"), TRecordedResponse::Redirect(m_server.BaseUrl().toUtf8() + "/ok"));
        // Relative redirect to itself; the client has to give up with an error mentioning
        // "redirect" instead of looping.
        m_server.Serve(QStringLiteral("/loop"), TRecordedResponse::Redirect("/loop"));
        // A 100000-byte body whose connection is closed partway, giving the "closed before the
        // whole answer arrived" error.
        TRecordedResponse cut = Body(QByteArray(100000, 'x'));
        cut.Mode = TRecordedResponse::CloseMidBody;
        m_server.Serve(QStringLiteral("/cut"), cut);
        // An answer that never completes, used for the timeout row and for both abort tests.
        TRecordedResponse endless;
        endless.Mode = TRecordedResponse::NeverEnd;
        m_server.Serve(QStringLiteral("/endless"), endless);
        // 50 * 1024 * 1024 = 52428800 bytes, well over the 16777216-byte limit named in the
        // expected error of the "50 MB" row.
        m_server.Serve(QStringLiteral("/huge"), Body(QByteArray(50 * 1024 * 1024, 'h')));
    }

    void init()
    {
        m_client = std::make_unique<THttpClient>();
        // No proxy, so loopback requests go straight to the test server.
        m_client->SetProxy(QNetworkProxy::NoProxy);
        // 1500 ms matches the "within 1.5 seconds" text expected for "/endless" in the answers
        // rows.
        m_client->SetTimeout(1500);
        m_server.ClearRequests();
    }

    // The error column holds a fragment that is matched case-insensitively, not the whole message;
    // it is empty for the two rows that succeed.
    void answers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << "/ok" << true << QByteArray("hello") << "";
        QTest::newRow("redirect followed") << "/moved" << true << QByteArray("hello") << "";
        QTest::newRow("404") << "/missing" << false << QByteArray() << "Not Found";
        QTest::newRow("500") << "/broken" << false << QByteArray() << "Internal Server Error";
        QTest::newRow("endless redirects") << "/loop" << false << QByteArray() << "redirect";
        QTest::newRow("closed mid-body") << "/cut" << false << QByteArray() << "closed before the whole answer arrived";
        QTest::newRow("never ends") << "/endless" << false << QByteArray() << "within 1.5 seconds";
        QTest::newRow("50 MB") << "/huge" << false << QByteArray() << "larger than 16777216 bytes";
    }

    void answers()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const THttpResponse response = m_client->Get(Url(path));
        QCOMPARE(response.Ok, ok);
        // Failed answers are expected to carry an empty body even where the server sent one, such
        // as "gone" for 404.
        QCOMPARE(response.Body, body);
        QVERIFY2(response.Error.contains(error, Qt::CaseInsensitive) || (ok && response.Error.isEmpty()),
            qPrintable(response.Error));
        // The client must report itself idle after Get returns, whether the request succeeded or
        // failed.
        QVERIFY(!m_client->IsBusy());
    }

    // GetOrThrow turns a failed answer into an EOnline whose message keeps the status code.
    void failedGetThrowsWithTheErrorText()
    {
        try {
            m_client->GetOrThrow(Url(QStringLiteral("/broken")));
            QFAIL("no exception");
        } catch (const EOnline& e) {
            QVERIFY2(e.Message().contains(QLatin1String("500")), qPrintable(e.Message()));
        }
    }

    void requestsCarryUserAgentAndAcceptedTypes()
    {
        QVERIFY(m_client->Get(Url(QStringLiteral("/ok"))).Ok);
        QCOMPARE(m_server.RequestHeads().size(), 1);
        // Taken from the request made before any contact is set; the Accept check at the end of
        // this test also uses it.
        const QByteArray head = m_server.RequestHeads().first();
        QVERIFY2(head.contains("User-Agent: VellumbrixBookCuratrix/"), head.constData());
        // A contact joins the program's name; text that could start another header line does not.
        m_client->SetContact(QStringLiteral("me@example.org\r\nX-Evil: 1"));
        QVERIFY(m_client->Get(Url(QStringLiteral("/ok"))).Ok);
        const QByteArray second = m_server.RequestHeads().last();
        QVERIFY2(second.contains(" (+me@example.org X-Evil: 1)\r\n"), second.constData());
        // No CR LF may come before the injected name, so the contact never splits into a header of
        // its own.
        QVERIFY(!second.contains("\r\nX-Evil"));
        QVERIFY2(head.contains("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"), head.constData());
    }

    void stopAbortsTheWaitingRequest()
    {
        // The timeout is raised to 20 s, so only Abort can end the "/endless" request within the
        // 10 s bound checked below.
        m_client->SetTimeout(20000);
        // Get blocks, but the timer still fires during its wait, 200 ms in. The client is the
        // timer's context, so the call is dropped if the client is gone.
        QTimer::singleShot(200, m_client.get(), [this] { m_client->Abort(); });
        QElapsedTimer clock;
        clock.start();
        const THttpResponse response = m_client->Get(Url(QStringLiteral("/endless")));
        QCOMPARE(response.Error, QStringLiteral("Operation canceled"));
        QVERIFY(clock.elapsed() < 10000);
    }

    void secondRequestDuringTheWaitIsRefused()
    {
        THttpResponse inner;
        // Runs inside the outer Get's wait. The inner Get is refused at once, and Abort then ends
        // the outer "/endless" request instead of letting it run to the timeout.
        QTimer::singleShot(100, m_client.get(), [&] {
            inner = m_client->Get(Url(QStringLiteral("/ok")));
            m_client->Abort();
        });
        m_client->Get(Url(QStringLiteral("/endless")));
        QVERIFY(!inner.Ok);
        QCOMPARE(inner.Error, QStringLiteral("Another request is still in progress."));
    }

    // Spacing is checked in the servers' own log of arrivals, not by timing the client.
    void requestsToOneServiceAreASecondApart()
    {
        // A second server on its own port stands for a different service, which the spacing must
        // not delay.
        TLoopbackHttpServer other;
        QVERIFY(other.Start());
        other.Serve(QStringLiteral("/ok"), Body("hello"));
        THttpClient::SetServiceSpacing(THttpClient::kDefaultServiceSpacingMs);
        // Resets the spacing to 0 on every exit from this test, including an early return from a
        // failed QVERIFY.
        const auto off = qScopeGuard([] { THttpClient::SetServiceSpacing(0); });
        // A second client keeps the same spacing (it is the service's, not the client's), and a
        // failed request counts like any other.
        THttpClient second;
        second.SetProxy(QNetworkProxy::NoProxy);
        // First arrival at m_server. It fails with 500, but still starts the spacing for that
        // service.
        QVERIFY(m_client->Get(Url(QStringLiteral("/broken"))).Error.contains(QLatin1String("500")));
        QVERIFY(second.Get(QUrl(other.BaseUrl() + QStringLiteral("/ok"))).Ok);
        // Second arrival at m_server, from a different client, so it must come at least 1000 ms
        // after the first.
        QVERIFY(second.Get(Url(QStringLiteral("/ok"))).Ok);
        // Two entries only, because init cleared the log and the other server's request lands in
        // that server's own log.
        const QList<qint64> times = m_server.RequestTimes();
        QCOMPARE(times.size(), 2);
        QVERIFY2(times[1] - times[0] >= 1000, qPrintable(QString::number(times[1] - times[0])));
        // The other service was asked right after the first, not a second later.
        QCOMPARE(other.RequestTimes().size(), 1);
        QVERIFY2(
            other.RequestTimes()[0] - times[0] < 1000, qPrintable(QString::number(other.RequestTimes()[0] - times[0])));
    }

    // The first Get records a request to the service. With a 60 s spacing, the second Get then
    // waits before sending, and Abort ends that wait.
    void stopEndsTheWaitBeforeARequest()
    {
        QVERIFY(m_client->Get(Url(QStringLiteral("/ok"))).Ok);
        THttpClient::SetServiceSpacing(60000);
        const auto off = qScopeGuard([] { THttpClient::SetServiceSpacing(0); });
        THttpResponse inner;
        QTimer::singleShot(100, m_client.get(), [&] {
            // A request from inside the wait is refused like one during a request.
            QVERIFY(m_client->IsBusy());
            inner = m_client->Get(Url(QStringLiteral("/ok")));
            m_client->Abort();
        });
        const THttpResponse waited = m_client->Get(Url(QStringLiteral("/ok")));
        QCOMPARE(waited.Error, QStringLiteral("Operation canceled"));
        QCOMPARE(inner.Error, QStringLiteral("Another request is still in progress."));
        // Still one request, so the aborted Get never reached the server.
        QCOMPARE(m_server.Requests().size(), 1);
        QVERIFY(!m_client->IsBusy());
    }

    // The "before" proxy is the one set on the client ahead of ApplyTo. With no server it stays as
    // it was: port 9999 and the user and password are all ignored.
    void proxyValuesReachTheClient_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QNetworkProxy>("expected");
        const QNetworkProxy before(QNetworkProxy::HttpProxy, QStringLiteral("old.example"), 3128);
        QTest::newRow("no server keeps the proxy") << ""
                                                   << "9999" << before;
        QTest::newRow("server and port") << "proxy.example"
                                         << "8080"
                                         << QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"),
                                                8080, QStringLiteral("ann"), QStringLiteral("s3cret"));
        // An empty port is passed on as port 0, not replaced by a default or by the old 3128.
        QTest::newRow("empty port applied as it is")
            << "proxy.example"
            << ""
            << QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 0, QStringLiteral("ann"),
                   QStringLiteral("s3cret"));
    }

    void proxyValuesReachTheClient()
    {
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(QNetworkProxy, expected);
        // Each row starts from the same old proxy, so the "no server" row can show that it is left
        // unchanged.
        m_client->SetProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("old.example"), 3128));
        // Fields in the order server, port, user name, password, as the expected values of the
        // rows show.
        TProxyConfig proxy {server, port, QStringLiteral("ann"), QStringLiteral("s3cret")};
        proxy.ApplyTo(*m_client);
        const QNetworkProxy applied = m_client->Proxy();
        QCOMPARE(applied.hostName(), expected.hostName());
        QCOMPARE(applied.port(), expected.port());
        QCOMPARE(applied.user(), expected.user());
        QCOMPARE(applied.password(), expected.password());
    }

    // Rows for DownloadToFile. A body needs more than 1024 bytes to be saved. The extension
    // follows the content, lower-cased, and is added when missing. An error status saves nothing.
    void downloadToFile_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("savedName");
        // 11 + 2000 = 2011 bytes, and the gif body is 6 + 2000 = 2006 bytes, so both clear the
        // 1024-byte limit.
        const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + QByteArray(2000, 'j');
        const QByteArray gif = QByteArray("GIF89a") + QByteArray(2000, 'g');
        QTest::newRow("1024 bytes discarded") << QByteArray(1024, 'a') << 200 << "c.jpg" << false << "";
        // Content that is neither jpeg nor gif keeps the name it was given.
        QTest::newRow("1025 bytes saved") << QByteArray(1025, 'a') << 200 << "c.jpg" << true << "c.jpg";
        QTest::newRow("jpeg under .gif") << jpeg << 200 << "c.gif" << true << "c.jpg";
        QTest::newRow("jpeg under .JPG") << jpeg << 200 << "c.JPG" << true << "c.jpg";
        QTest::newRow("gif under .jpg") << gif << 200 << "c.jpg" << true << "c.gif";
        QTest::newRow("gif without extension") << gif << 200 << "cover" << true << "cover.gif";
        QTest::newRow("error page") << QByteArray(5000, 'e') << 500 << "c.jpg" << false << "";
    }

    void downloadToFile()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, name);
        QFETCH(bool, saved);
        QFETCH(QString, savedName);
        // Registered again for each row, with that row's body and status.
        m_server.Serve(QStringLiteral("/cover"), Body(body, status));
        QTemporaryDir dir;
        // Passed by pointer-like reference: DownloadToFile may rewrite it to the name it actually
        // saved under, such as "c.gif" becoming "c.jpg".
        QString fileName = dir.filePath(name);
        QString error;
        QCOMPARE(DownloadToFile(*m_client, Url(QStringLiteral("/cover")), fileName, &error), saved);
        if (!saved) {
            QVERIFY(!error.isEmpty());
            // A refused download must leave no file, partial or whole, in the folder.
            QVERIFY(QDir(dir.path()).isEmpty());
            return;
        }
        QCOMPARE(fileName, dir.filePath(savedName));
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes are saved unchanged; only the name may differ.
        QCOMPARE(file.readAll(), body);
    }

    void connectionTestAnswersWithoutABackend()
    {
        // The test asserts only one case: without an available backend the connection must not
        // report itself connected.
        TInternetConnection connection;
        if (!connection.IsAvailable())
            QVERIFY(!connection.IsConnected());
        connection.Unload();
    }
};

// Runs under a QCoreApplication, so the nested waits inside Get have an event loop without any
// GUI.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
