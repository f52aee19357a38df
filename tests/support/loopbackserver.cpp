/*
 * Serves canned HTTP answers on the loopback interface. Each accepted socket gathers bytes until
 * its request head is complete and records its target, head and arrival time. Answer then chooses
 * a response and writes it. Responses come from a per-target one-shot queue, the table filled by
 * Serve, or a built-in 404, all looked up when the request arrives. Every answer asks the client
 * to close, so each connection carries one exchange.
 */
#include "loopbackserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

// A missing file only warns and leaves the body empty with status 200.
TRecordedResponse TRecordedResponse::FromFile(const QString& path, const QByteArray& contentType)
{
    TRecordedResponse response;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        response.Body = file.readAll();
    else
        qWarning("Recorded response %s is missing", qPrintable(path));
    response.ContentType = contentType;
    return response;
}

TRecordedResponse TRecordedResponse::Answer(int status, const QByteArray& body)
{
    TRecordedResponse response;
    response.Status = status;
    response.Body = body;
    return response;
}

TRecordedResponse TRecordedResponse::RateLimited(int seconds)
{
    TRecordedResponse response;
    response.Status = 429;
    response.Body = "Too many requests; slow down.";
    response.ContentType = "text/plain";
    response.Headers = "Retry-After: " + QByteArray::number(seconds) + "\r\n";
    return response;
}

TRecordedResponse TRecordedResponse::Redirect(const QByteArray& location, int status)
{
    TRecordedResponse response;
    response.Status = status;
    response.Location = location;
    return response;
}

TLoopbackHttpServer::TLoopbackHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &TLoopbackHttpServer::OnConnection);
}

TLoopbackHttpServer::~TLoopbackHttpServer() = default;

bool TLoopbackHttpServer::Start()
{
    // Port 0 lets the system choose a free port; Port and BaseUrl mean something only after this
    // succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 TLoopbackHttpServer::Port() const
{
    return m_server.serverPort();
}

QString TLoopbackHttpServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

void TLoopbackHttpServer::Serve(const QString& target, const TRecordedResponse& response)
{
    m_responses.insert(target, response);
}

void TLoopbackHttpServer::OnConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Sockets still open are freed with the server; closed ones delete themselves.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // The head may arrive over several reads, so bytes gather in a socket property until a
            // blank line ends it.
            const QByteArray request = socket->property("vbRequest").toByteArray() + socket->readAll();
            socket->setProperty("vbRequest", request);
            const qsizetype end = request.indexOf("\r\n\r\n");
            // vbAnswered keeps later reads on the connection, such as a request body, from causing
            // a second answer.
            if (end < 0 || socket->property("vbAnswered").toBool())
                return;
            socket->setProperty("vbAnswered", true);
            m_heads << request.left(end);
            QElapsedTimer clock;
            clock.start();
            m_times << clock.msecsSinceReference();
            // From "GET /a?b=c HTTP/1.1" the second field "/a?b=c" is the target; a line without a
            // space falls back to "/".
            const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
            Answer(socket, first.size() >= 2 ? first[1] : QByteArray("/"));
        });
    }
}

void TLoopbackHttpServer::Answer(QTcpSocket* socket, const QByteArray& target)
{
    const QString text = QString::fromLatin1(target);
    m_requests << text;
    TRecordedResponse response;
    QString prefix;
    // Picks the longest wildcard key whose text before "*" starts the target: with "/a*" and
    // "/a?b=*" served, "/a?b=1" gets the latter.
    for (auto it = m_responses.constBegin(); it != m_responses.constEnd(); ++it) {
        if (it.key().endsWith(QLatin1Char('*')) && text.startsWith(it.key().chopped(1))
            && it.key().size() > prefix.size())
            prefix = it.key();
    }
    // Queues emptied by takeFirst stay in the hash, hence the isEmpty check.
    if (auto once = m_once.find(text); once != m_once.end() && !once->isEmpty()) {
        response = once->takeFirst();
    } else if (auto it = m_responses.constFind(text); it != m_responses.constEnd()) {
        response = *it;
    } else if (!prefix.isEmpty()) {
        response = m_responses.value(prefix);
    } else if (auto path = m_responses.constFind(text.section(QLatin1Char('?'), 0, 0));
               path != m_responses.constEnd()) {
        response = *path;
    } else {
        response.Status = 404;
        response.Body = "<html><body>Not Found</body></html>";
    }

    // Clients read the number; every 3xx is called Found and other unlisted codes Error.
    const QByteArray reason = response.Status == 200      ? "OK"
        : response.Status == 404                          ? "Not Found"
        : response.Status == 500                          ? "Internal Server Error"
        : response.Status == 429                          ? "Too Many Requests"
        : response.Status >= 300 && response.Status < 400 ? "Found"
                                                          : "Error";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + reason
        + "\r\nContent-Type: " + response.ContentType + "\r\nConnection: close\r\n";
    if (!response.Location.isEmpty())
        head += "Location: " + response.Location + "\r\n";
    head += response.Headers;
    // NeverEnd announces far more than it sends, so the client keeps waiting.
    const qsizetype announced = response.Mode == TRecordedResponse::NeverEnd ? 100000000 : response.Body.size();
    head += "Content-Length: " + QByteArray::number(announced) + "\r\n\r\n";
    socket->write(head);

    switch (response.Mode) {
    case TRecordedResponse::Complete:
        socket->write(response.Body);
        socket->disconnectFromHost();
        break;
    case TRecordedResponse::CloseMidBody:
        socket->write(response.Body.left(response.Body.size() / 2));
        socket->flush();
        // The delay lets the flushed half reach the client before abort drops the connection.
        QTimer::singleShot(50, socket, [socket] { socket->abort(); });
        break;
    case TRecordedResponse::NeverEnd: {
        // As the socket's child the timer keeps writing a space every 100 ms until the socket is
        // destroyed.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        timer->start(100);
        break;
    }
    }
}

} // namespace testsupport
