/*
 * Fetches and judges the update information file. CheckForUpdate tests the address, narrows the
 * client's body limit and timeout for one request, splits the body into name=value lines with
 * ParseUpdateLines and hands them to EvaluateUpdate. EvaluateUpdate compares "LatestVersion" and
 * then "LatestBuild" with the program's own texts through parsers that accept digits only.
 * AutomaticUpdateCheck puts the due test of IsUpdateCheckDue in front of that, and UpdateInfoUrl
 * picks the address from the settings or from the build.
 */
#include "utilities/updatecheck.h"

#include "online/httpclient.h"
#include "util/regini.h"

#include <QHostAddress>

#include <array>

QStringList ParseUpdateLines(const QByteArray& body)
{
    QStringList lines;
    // Only the first kMaxUpdateFileSize bytes are decoded, so a larger body is parsed from its
    // start only.
    const QString text = QString::fromUtf8(body.left(kMaxUpdateFileSize));
    qsizetype start = 0;
    // The limit counts kept lines; lines dropped for lacking "=" do not use it up.
    while (start < text.size() && lines.size() < kMaxUpdateLines) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        QString line = text.mid(start, end - start);
        // For a last line without a newline, end is text.size(), so start goes past the end and
        // the loop stops.
        start = end + 1;
        // Files with CRLF line ends would otherwise keep a trailing '\r' in every value.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype equals = line.indexOf(u'=');
        // Zero also drops a line that starts with "=", so "=x" is skipped because it has an empty
        // name.
        if (equals <= 0)
            continue;
        // Only the name is trimmed: " LatestVersion = 1.2 " becomes "LatestVersion= 1.2 ", and
        // UpdateValue trims the value when it reads it.
        lines << line.left(equals).trimmed() + u'=' + line.mid(equals + 1);
    }
    return lines;
}

QString UpdateValue(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        // Names match without regard to case, and the first matching line wins when a name appears
        // twice.
        if (equals >= 0 && line.left(equals).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

namespace {

bool ParseVersion(const QString& text, std::array<quint32, 4>& parts)
{
    // Zeroing first makes missing fields count as 0: "1.2" becomes {1,2,0,0}, equal to "1.2.0".
    parts.fill(0);
    const QStringList fields = text.trimmed().split(u'.');
    // Splitting an empty text gives one empty field, which the next check rejects.
    if (fields.isEmpty() || fields.size() > 4)
        return false;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& field = fields[i];
        // At most 9 digits, so a field is at most 999999999 and fits quint32. An empty field, as
        // in "1..2", fails.
        if (field.isEmpty() || field.size() > 9)
            return false;
        for (QChar c : field) {
            // Only ASCII digits pass: "1.2b", "-1" or "1. 2" are no version.
            if (c < u'0' || c > u'9')
                return false;
        }
        parts[size_t(i)] = field.toUInt();
    }
    return true;
}

bool ParseBuild(const QString& text, quint64& build)
{
    const QString trimmed = text.trimmed();
    // At most 18 digits keeps the number below 10^18 and so inside quint64.
    if (trimmed.isEmpty() || trimmed.size() > 18)
        return false;
    for (QChar c : trimmed) {
        if (c < u'0' || c > u'9')
            return false;
    }
    build = trimmed.toULongLong();
    return true;
}

} // namespace

int CompareVersions(const QString& a, const QString& b, bool* ok)
{
    std::array<quint32, 4> left {};
    std::array<quint32, 4> right {};
    const bool valid = ParseVersion(a, left) && ParseVersion(b, right);
    if (ok)
        *ok = valid;
    if (!valid)
        return 0;
    if (left == right)
        return 0;
    // std::array compares element by element, so "1.10" ({1,10,0,0}) is greater than "1.9"
    // ({1,9,0,0}), unlike a text comparison.
    return left > right ? 1 : -1;
}

TUpdateResult EvaluateUpdate(const QStringList& lines, const QString& version, const QString& build)
{
    bool ok = false;
    const int order = CompareVersions(UpdateValue(lines, QStringLiteral("LatestVersion")), version, &ok);
    if (!ok)
        return urNotRetrieved;
    if (order > 0)
        return urNewerVersion;
    if (order < 0)
        return urUpToDate;
    quint64 latestBuild = 0;
    quint64 ownBuild = 0;
    // A missing or non-numeric build on either side counts as up to date, not as a failure.
    if (ParseBuild(UpdateValue(lines, QStringLiteral("LatestBuild")), latestBuild) && ParseBuild(build, ownBuild)
        && latestBuild > ownBuild)
        return urNewerBuild;
    return urUpToDate;
}

bool IsAcceptableUpdateUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    // Plain http only to this computer itself (tests serve the file on a loopback address).
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

TUpdateResult CheckForUpdate(THttpClient& client, const QUrl& url, QStringList& lines, QDateTime* lastCheck,
    const QString& version, const QString& build)
{
    lines.clear();
    if (url.isEmpty())
        return urNoAddress;
    if (!IsAcceptableUpdateUrl(url))
        return urNotRetrieved;
    // The caller's limits are restored right after the request, so the client keeps its own
    // settings for later requests.
    const qint64 oldLimit = client.MaxBodySize();
    const int oldTimeout = client.Timeout();
    client.SetMaxBodySize(kMaxUpdateFileSize);
    client.SetTimeout(kUpdateTimeoutMs);
    const THttpResponse response = client.Get(url);
    client.SetMaxBodySize(oldLimit);
    client.SetTimeout(oldTimeout);
    if (!response.Ok)
        return urNotRetrieved;
    // The time is set on any successful response, even one with an unusable body, so the automatic
    // check then waits its full interval.
    if (lastCheck)
        *lastCheck = QDateTime::currentDateTime();
    if (response.Body.isEmpty())
        return urNotRetrieved;
    lines = ParseUpdateLines(response.Body);
    return EvaluateUpdate(lines, version, build);
}

bool IsUpdateCheckDue(int days, const QDateTime& lastCheck, const QDateTime& now)
{
    // Any negative number of days, such as -1, switches the automatic check off.
    if (days < 0)
        return false;
    // Otherwise elapsed milliseconds are divided by 86400000: with days 7 and a check 6.5 days
    // ago, 6.5 >= 7 fails and nothing is due.
    if (!lastCheck.isValid())
        return true;
    // Days with fractions, as the stored date and time allow.
    return double(lastCheck.msecsTo(now)) / 86400000.0 >= double(days);
}

QUrl UpdateInfoUrl(TRegIniFile& settings)
{
    QString address = settings.ReadString(QStringLiteral("Settings"), QStringLiteral("UpdateInfoURL"), QString());
    // A setting of only blanks falls back to VB_UPDATE_INFO_URL, defined at build time.
    if (address.trimmed().isEmpty())
        address = QStringLiteral(VB_UPDATE_INFO_URL);
    address = address.trimmed();
    if (address.isEmpty())
        return {};
    // StrictMode turns malformed text into an invalid URL, which IsAcceptableUpdateUrl then
    // refuses without a request.
    return QUrl(address, QUrl::StrictMode);
}

std::optional<TUpdateResult> AutomaticUpdateCheck(THttpClient& client, const QUrl& url, int days, QDateTime& lastCheck,
    QStringList& lines, const QString& version, const QString& build)
{
    // The lines are emptied even when no request follows, so the caller never sees old lines.
    lines.clear();
    if (url.isEmpty() || !IsUpdateCheckDue(days, lastCheck, QDateTime::currentDateTime()))
        return std::nullopt;
    return CheckForUpdate(client, url, lines, &lastCheck, version, build);
}
