#include "httpclient.h"

#include "util/helpers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace {

struct TServiceClock
{
    QMutex Lock;
    int SpacingMs = THttpClient::kDefaultServiceSpacingMs;
    // Service -> when its last request was sent or ended, on the monotonic clock.
    QHash<QString, qint64> Last;
};

TServiceClock& ServiceClock()
{
    static TServiceClock clock;
    return clock;
}

qint64 Now()
{
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

QString ServiceOf(const QUrl& url)
{
    return url.scheme() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

void Stamp(const QString& service)
{
    TServiceClock& clock = ServiceClock();
    const QMutexLocker locker(&clock.Lock);
    clock.Last.insert(service, Now());
}

// How long a request to the service must still wait.
qint64 WaitFor(const QString& service)
{
    TServiceClock& clock = ServiceClock();
    const QMutexLocker locker(&clock.Lock);
    const auto last = clock.Last.constFind(service);
    if (clock.SpacingMs <= 0 || last == clock.Last.cend())
        return 0;
    return std::max<qint64>(0, *last + clock.SpacingMs - Now());
}

} // namespace

void THttpClient::SetServiceSpacing(int milliseconds)
{
    TServiceClock& clock = ServiceClock();
    const QMutexLocker locker(&clock.Lock);
    clock.SpacingMs = std::max(0, milliseconds);
}

int THttpClient::ServiceSpacing()
{
    TServiceClock& clock = ServiceClock();
    const QMutexLocker locker(&clock.Lock);
    return clock.SpacingMs;
}

THttpClient::THttpClient()
    : m_manager(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are followed, but never from https to http, and only a few times.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

THttpClient::~THttpClient()
{
    Abort();
}

void THttpClient::SetProxy(const QNetworkProxy& proxy)
{
    m_manager->setProxy(proxy);
}

QNetworkProxy THttpClient::Proxy() const
{
    return m_manager->proxy();
}

void THttpClient::Abort()
{
    if (m_reply) {
        m_aborted = true;
        m_reply->abort();
    } else if (m_pacing) {
        m_aborted = true;
        m_pacing->quit();
    }
}

QByteArray THttpClient::UserAgent() const
{
    QByteArray agent = "VellumbrixBookCuratrix/" + GetVersionText().toLatin1();
    // Header text: printable ASCII only, so a setting cannot add header lines.
    QByteArray contact;
    for (QChar c : m_contact.left(200)) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            contact += char(c.unicode());
    }
    if (!contact.isEmpty())
        agent += " (+" + contact + ")";
    return agent;
}

THttpResponse THttpClient::Get(const QUrl& url)
{
    THttpResponse response;
    if (m_reply || m_pacing) {
        // A second request from inside the wait of the first (a click during a lookup).
        response.Error = QStringLiteral("Another request is still in progress.");
        return response;
    }
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        response.Error = QStringLiteral("Not a web address: %1").arg(url.toDisplayString());
        return response;
    }

    m_aborted = false;
    const QString service = ServiceOf(url);
    // The wait keeps the window's events flowing, like the request itself, so Stop ends it.
    for (qint64 wait = WaitFor(service); wait > 0 && !m_aborted; wait = WaitFor(service)) {
        QEventLoop pacing;
        m_pacing = &pacing;
        QTimer::singleShot(int(wait), Qt::PreciseTimer, &pacing, &QEventLoop::quit);
        pacing.exec();
        m_pacing = nullptr;
    }
    if (m_aborted) {
        response.Error = QStringLiteral("Operation canceled");
        return response;
    }
    Stamp(service);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
    request.setRawHeader("Accept", AcceptedTypes());
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(m_timeoutMs);

    bool timedOut = false;
    bool tooLarge = false;
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The whole request has a limit, not only the pauses between bytes: a server that trickles
    // an endless answer must not hold the window.
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        response.Body += reply->readAll();
        if (response.Body.size() > m_maxBodySize) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(m_timeoutMs);
    if (!reply->isFinished())
        loop.exec(); // user input too: the Stop button must reach Abort()
    deadline.stop();
    if (reply->isOpen())
        response.Body += reply->readAll();

    response.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A connection closed before the announced length is not always reported as an error.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool cut = announced.isValid() && !reply->hasRawHeader("Content-Encoding")
        && response.Body.size() < announced.toLongLong();
    if (tooLarge) {
        response.Error
            = QStringLiteral("The answer of %1 is larger than %2 bytes.").arg(url.toDisplayString()).arg(m_maxBodySize);
    } else if (timedOut) {
        response.Error
            = QStringLiteral("No complete answer from %1 within %2 seconds.").arg(url.host()).arg(m_timeoutMs / 1000.0);
    } else if (m_aborted) {
        response.Error = QStringLiteral("Operation canceled");
    } else if (response.Status >= 300 && reply->error() != QNetworkReply::TooManyRedirectsError) {
        response.Error = QStringLiteral("The server answered %1 %2.")
                             .arg(response.Status)
                             .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        // A rate limit says when to ask again ("Retry-After: 120" or an HTTP date).
        const QByteArray retry = reply->rawHeader("Retry-After").trimmed();
        if (!retry.isEmpty() && retry.size() <= 64) {
            bool seconds = false;
            const int wait = retry.toInt(&seconds);
            if (seconds && wait >= 0)
                response.RetryAfterSeconds = wait;
            response.Error.chop(1);
            response.Error += seconds ? QStringLiteral(" (try again in %1 seconds).").arg(wait)
                                      : QStringLiteral(" (try again after %1).").arg(QString::fromLatin1(retry));
        }
    } else if (cut || reply->error() == QNetworkReply::RemoteHostClosedError) {
        response.Error
            = QStringLiteral("The connection to %1 was closed before the whole answer arrived.").arg(url.host());
    } else if (reply->error() != QNetworkReply::NoError) {
        response.Error = reply->errorString();
    } else if (response.Status < 200 || response.Status > 299) {
        response.Error = QStringLiteral("The server answered %1.").arg(response.Status);
    }
    response.Ok = response.Error.isEmpty();
    if (!response.Ok)
        response.Body.clear();
    // Spacing counts from the end of a request, so the service sees a second between two.
    Stamp(service);
    m_reply = nullptr;
    reply->deleteLater();
    return response;
}

QByteArray THttpClient::GetOrThrow(const QUrl& url)
{
    THttpResponse response = Get(url);
    if (!response.Ok)
        throw EOnline(response.Error, response.Status);
    return std::move(response.Body);
}

void TProxyConfig::ApplyTo(THttpClient& client) const
{
    if (Server.isEmpty())
        return;
    // An empty or malformed port is applied as it is: it becomes 0 and the request fails.
    client.SetProxy(QNetworkProxy(QNetworkProxy::HttpProxy, Server, Port.toUShort(), UserID, Password));
}

bool DownloadToFile(THttpClient& client, const QUrl& url, QString& fileName, QString* error)
{
    const THttpResponse response = client.Get(url);
    if (!response.Ok) {
        if (error)
            *error = response.Error;
        return false;
    }
    const QByteArray& body = response.Body;
    // Error pages are short; a picture is not.
    if (body.size() <= 1024) {
        if (error)
            *error = QStringLiteral("The answer of %1 is too short for a picture.").arg(url.toDisplayString());
        return false;
    }
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const auto withExtension = [&](const QString& extension) {
        const QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size());
        return base + extension;
    };
    if (body.startsWith("GIF") && suffix != QLatin1String(".gif"))
        fileName = withExtension(QStringLiteral(".gif"));
    else if (body.mid(6, 4) == "JFIF" && suffix != QLatin1String(".jpg"))
        fileName = withExtension(QStringLiteral(".jpg"));

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write to file %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

TInternetConnection::~TInternetConnection()
{
    Unload();
}

bool TInternetConnection::IsAvailable()
{
    if (!m_tried) {
        m_tried = true;
        m_available = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)
            && QNetworkInformation::instance();
    }
    return m_available;
}

bool TInternetConnection::IsConnected()
{
    if (!IsAvailable())
        return false;
    return QNetworkInformation::instance()->reachability() == QNetworkInformation::Reachability::Online;
}

void TInternetConnection::Unload()
{
    // The backend is shared by the whole program; forgetting it here is enough.
    m_tried = false;
    m_available = false;
}
