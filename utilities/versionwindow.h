#pragma once

// The update check window: the result of a check with this program's and the latest version,
// the maker's links and the description of what is new.

#include "utilities/updatecheck.h"

#include <QDialog>
#include <QTextBrowser>

#include <functional>

class QLabel;
class QPushButton;
class TRegIniFile;

// Opens http, https and mailto addresses through the desktop; anything else is ignored.
void OpenSafeLink(const QUrl& url);

// HTML from the network shown as text with markup only: no pictures or other resources are
// loaded (not even local files), scripts never run, and links open through OpenSafeLink.
class TSafeHtmlView final : public QTextBrowser
{
    Q_OBJECT

public:
    explicit TSafeHtmlView(QWidget* parent = nullptr);
    void SetUntrustedHtml(const QString& html);
    QVariant loadResource(int type, const QUrl& name) override;
};

class TfmVersionCheck final : public QDialog
{
    Q_OBJECT

public:
    // check runs one request and fills the lines (the window's "&Check Now").
    using TCheck = std::function<TUpdateResult(QStringList& lines)>;

    TfmVersionCheck(QWidget* owner, TRegIniFile& settings, TCheck check);

    QLabel* laVersionStatus;
    QLabel* laThisVersion;
    QLabel* laLatestVersion;
    QLabel* laDownload;
    QLabel* laInfo;
    QLabel* laWhatsnew;
    QLabel* laSupportemail;
    TSafeHtmlView* htUpgradeDescription;
    QPushButton* btCheck;
    QPushButton* btClose;

    void ShowResult(int code, const QStringList& lines);
    void CheckNow();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ShowThisVersion();

    TRegIniFile& m_settings;
    TCheck m_check;
    bool m_shown = false;
};

// With a code other than 0 and lines, shows that result at once, without "&Check Now", captioned
// "Update Information"; otherwise captioned "Check for Update" with "&Check Now". True when
// closed with OK.
bool ShowUpdateWindow(
    QWidget* owner, TRegIniFile& settings, const QStringList& lines, int code, TfmVersionCheck::TCheck check);
