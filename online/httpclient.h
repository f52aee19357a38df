#pragma once

// The one HTTP client of the program: fixed request headers, a time limit and a size limit on
// every answer, proxy values, and requests that wait in a local event loop so that windows stay
// responsive and a Stop button can abort them. Also the file download used for cover pictures
// and the test whether the computer is online.

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;

// A failed request or a failed step of an online source; the message is what the log shows.
class EOnline : public std::runtime_error
{
public:
    explicit EOnline(const QString& message, int status = 0)
        : std::runtime_error(message.toStdString())
        , m_status(status)
    { }
    QString Message() const { return QString::fromStdString(what()); }
    // The HTTP status of the answer that failed, 0 when there was none.
    int Status() const { return m_status; }

private:
    int m_status = 0;
};

struct THttpResponse
{
    bool Ok = false;
    int Status = 0; // HTTP status, 0 when no answer came
    QByteArray Body;
    QString Error; // empty when Ok
    int RetryAfterSeconds = -1; // a rate limit's "Retry-After" in seconds, -1 when none
};

class THttpClient final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr qint64 kDefaultMaxBodySize = 16 * 1024 * 1024;
    static constexpr int kMaxRedirects = 8;

    THttpClient();
    ~THttpClient() override;

    // GET; waits in a local event loop. Fails on a network error, on an answer other than 2xx,
    // on an abort, on a time-out and on a body larger than the limit. TLS errors are failures.
    THttpResponse Get(const QUrl& url);
    // GET that throws EOnline with the error text on failure.
    QByteArray GetOrThrow(const QUrl& url);

    // Ends the request in progress, or the wait before it (the Stop button); it fails with
    // "Operation canceled".
    void Abort();
    bool IsBusy() const { return m_reply != nullptr || m_pacing != nullptr; }

    // At most one request a second to each service (scheme, host and port), as services ask:
    // a request waits, in a local event loop, until the spacing has passed since the previous
    // request to that service ended. Process-wide, so every client keeps it. Tests that are not
    // about it set 0.
    static constexpr int kDefaultServiceSpacingMs = 1000;
    static void SetServiceSpacing(int milliseconds);
    static int ServiceSpacing();

    // Time limit of a whole request, from sending to the last byte.
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int Timeout() const { return m_timeoutMs; }
    void SetMaxBodySize(qint64 bytes) { m_maxBodySize = bytes; }
    qint64 MaxBodySize() const { return m_maxBodySize; }

    void SetProxy(const QNetworkProxy& proxy);
    QNetworkProxy Proxy() const;

    // The program by name and version, and whom a service may contact about its requests:
    // catalogue services ask for both and refuse anonymous clients.
    QByteArray UserAgent() const;
    void SetContact(const QString& contact) { m_contact = contact.simplified(); }
    static QByteArray AcceptedTypes()
    {
        return QByteArrayLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    }

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QNetworkReply* m_reply = nullptr; // the request in progress
    class QEventLoop* m_pacing = nullptr; // the wait before a request
    bool m_aborted = false;
    int m_timeoutMs = kDefaultTimeoutMs;
    QString m_contact;
    qint64 m_maxBodySize = kDefaultMaxBodySize;
};

// Proxy values as the settings hold them (all text). The window's settings object hands them
// over before each online operation.
struct TProxyConfig
{
    QString Server;
    QString Port = QStringLiteral("8080");
    QString UserID;
    QString Password;

    // With a server, sets the client's proxy host, port, user and password; without one the
    // client keeps the proxy it has.
    void ApplyTo(THttpClient& client) const;
};

// Downloads url into fileName. A body of 1024 bytes or less is taken for an error page and not
// saved (false). A GIF body gets the extension ".gif", a JFIF body ".jpg" (exact comparison);
// fileName then holds the name used. A failed request gives false and *error.
bool DownloadToFile(THttpClient& client, const QUrl& url, QString& fileName, QString* error = nullptr);

// Whether the computer is online, from the system's network information where Qt has a backend.
class TInternetConnection
{
public:
    ~TInternetConnection();
    // False when no backend reports reachability; callers then skip their check.
    bool IsAvailable();
    bool IsConnected();
    void Unload();

private:
    bool m_tried = false;
    bool m_available = false;
};
