/*
 * Lets one copy per user own a local socket and lets later starts signal it. IsFirstInstance
 * probes the socket name first; an answer means another copy runs, otherwise any leftover socket
 * is removed and this object listens, turning each activate message from a client into
 * ActivationRequested. ActivateRunningInstance is the client side: it connects, writes the message
 * and disconnects. Both sides derive the same name through SocketName, so they must be given the
 * same name string.
 */
#include "singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {
// Wait limit in milliseconds for both connecting and writing.
constexpr int kTimeoutMs = 1000;
// The second start writes it with a newline; the server side matches it without the newline.
const QByteArray kActivate = QByteArrayLiteral("activate\n");
} // namespace

TInstanceChecker::TInstanceChecker(QObject* parent)
    : QObject(parent)
{ }

TInstanceChecker::~TInstanceChecker() = default;

QString TInstanceChecker::SocketName(const QString& name)
{
    QString plain = name;
    plain.replace(QLatin1Char(' '), QLatin1Char('-'));
    // The runtime folder belongs to the user alone; without one the user ID keeps names apart.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QLatin1Char('/') + plain + QStringLiteral(".sock");
    // E.g. "My App" for user 1000 gives "My-App-1000".
    return plain + QLatin1Char('-') + QString::number(getuid());
}

bool TInstanceChecker::ActivateRunningInstance(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(SocketName(name));
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    socket.write(kActivate);
    // Waiting for the write before disconnecting lets the message leave before the connection
    // closes.
    socket.waitForBytesWritten(kTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool TInstanceChecker::IsFirstInstance(const QString& name)
{
    const QString socketName = SocketName(name);
    {
        QLocalSocket probe;
        probe.connectToServer(socketName);
        if (probe.waitForConnected(kTimeoutMs))
            return false;
    }
    // Only reached when nobody answered, so a socket still present is left over from a copy that
    // ended without closing it, and listen would fail on it.
    QLocalServer::removeServer(socketName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Listening failed: true is still returned, so the program starts, but it receives no
    // activations.
    if (!m_server->listen(socketName))
        return true;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // Each readyRead looks only at the bytes that arrived then, so the message is
                // matched within one chunk.
                if (client->readAll().contains(kActivate.trimmed()))
                    emit ActivationRequested();
            });
            // Client sockets are children of the server and are freed once the peer disconnects.
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    return true;
}
