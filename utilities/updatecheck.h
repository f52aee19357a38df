#pragma once

// The update check: the update information file (name=value lines) is fetched from the maker's
// site and compared with this program's version and build.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class THttpClient;
class TRegIniFile;

enum TUpdateResult {
    urNotRetrieved = 0,
    urUpToDate = 1,
    urNewerVersion = 2,
    urNewerBuild = 3,
    // No update address is configured: nothing was asked.
    urNoAddress = 4,
};

// The update file is a few short lines; anything larger is no update file.
constexpr qint64 kMaxUpdateFileSize = 256 * 1024;
constexpr int kMaxUpdateLines = 2000;
constexpr int kUpdateTimeoutMs = 15000;

// The name=value lines of the body (lines without "=" are dropped, at most kMaxUpdateLines).
QStringList ParseUpdateLines(const QByteArray& body);
// The value of the first line named name; empty when there is none.
QString UpdateValue(const QStringList& lines, const QString& name);

// Compares two version texts ("1.2", "1.2.3", up to four numbers) numerically: 1 when a is
// greater, 0 when equal ("1.2" equals "1.2.0"), -1 when smaller. *ok is false when either is no
// version text (the result is then 0).
int CompareVersions(const QString& a, const QString& b, bool* ok = nullptr);

// The result for the lines of an update file: a newer version only when "LatestVersion" is
// greater than version, a newer build only for the same version and a greater "LatestBuild";
// not retrieved when the file names no valid "LatestVersion".
TUpdateResult EvaluateUpdate(const QStringList& lines, const QString& version, const QString& build);

// The update file is fetched over https only; plain http is accepted for a loopback host.
bool IsAcceptableUpdateUrl(const QUrl& url);

// Fetches the update file from url into lines (emptied first) and evaluates it. When the request
// did not fail *lastCheck (when given) becomes now, also for an empty body. An address that is
// not acceptable is not requested; without an address the result is urNoAddress.
TUpdateResult CheckForUpdate(THttpClient& client, const QUrl& url, QStringList& lines, QDateTime* lastCheck,
    const QString& version, const QString& build);

// Whether the automatic check at start is due: days is not -1 and at least days have passed
// since lastCheck.
bool IsUpdateCheckDue(int days, const QDateTime& lastCheck, const QDateTime& now);

// The address of the update file: the "UpdateInfoURL" setting of "Settings", else the address
// the build was given; empty when neither names one.
QUrl UpdateInfoUrl(TRegIniFile& settings);

// The automatic check at start: no request unless the check is due and an address is set;
// then as CheckForUpdate. Nothing when no request was made.
std::optional<TUpdateResult> AutomaticUpdateCheck(THttpClient& client, const QUrl& url, int days, QDateTime& lastCheck,
    QStringList& lines, const QString& version, const QString& build);
