#pragma once

// A small HTTP server on 127.0.0.1 for tests of online code: it answers recorded responses by
// request path and records every request. Besides plain answers it can redirect, close the
// connection in the middle of the body, and trickle an answer that never ends.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace testsupport {

struct TRecordedResponse
{
    enum TMode {
        Complete,
        CloseMidBody, // announces the whole length, sends half, closes
        NeverEnd, // announces a long body and sends a byte now and then, forever
    };
    int Status = 200;
    QByteArray Body;
    QByteArray ContentType = "text/html";
    QByteArray Location; // for redirects
    TMode Mode = Complete;
    QByteArray Headers; // further header lines, each ending in "\r\n" ("Retry-After: 120\r\n")

    static TRecordedResponse FromFile(const QString& path, const QByteArray& contentType = "text/html");
    static TRecordedResponse Answer(int status, const QByteArray& body);
    static TRecordedResponse Redirect(const QByteArray& location, int status = 302);
    // A rate limit: 429 Too Many Requests with "Retry-After: seconds".
    static TRecordedResponse RateLimited(int seconds);
};

class TLoopbackHttpServer final : public QObject
{
    Q_OBJECT

public:
    TLoopbackHttpServer();
    ~TLoopbackHttpServer() override;

    // Listens on 127.0.0.1 at a free port.
    bool Start();
    quint16 Port() const;
    // "http://127.0.0.1:PORT"
    QString BaseUrl() const;

    // The answer for a request target: first the exact path with query ("/a?b=c"), then the
    // longest target registered with a final "*" that starts the request ("/a?b=*"), then the
    // path alone. Unknown targets get 404.
    void Serve(const QString& target, const TRecordedResponse& response);
    // An answer for the next request of exactly this target only, before what Serve gives it.
    void ServeOnce(const QString& target, const TRecordedResponse& response) { m_once[target] << response; }
    // Request targets (path and query, as sent) in arrival order.
    QStringList Requests() const { return m_requests; }
    void ClearRequests()
    {
        m_requests.clear();
        m_heads.clear();
        m_times.clear();
    }
    // When each request arrived (its head complete), in milliseconds on the monotonic clock that
    // every server of the process shares, in arrival order.
    QList<qint64> RequestTimes() const { return m_times; }
    // Request lines and headers, as received, in arrival order.
    QList<QByteArray> RequestHeads() const { return m_heads; }

private:
    void OnConnection();
    void Answer(class QTcpSocket* socket, const QByteArray& target);

    QTcpServer m_server;
    QHash<QString, TRecordedResponse> m_responses;
    QHash<QString, QList<TRecordedResponse>> m_once;
    QStringList m_requests;
    QList<QByteArray> m_heads;
    QList<qint64> m_times;
};

} // namespace testsupport
