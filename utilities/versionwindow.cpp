/*
 * Shows the result of an update check. TfmVersionCheck lays out labels for this program's and the
 * latest version, link labels and a TSafeHtmlView for the description, and ShowResult fills them
 * from the name=value lines. CheckNow runs the TCheck callback given at construction and passes
 * its result and lines to ShowResult, while ShowUpdateWindow can instead show a result it already
 * has. Links from the file reach the desktop only through OpenSafeLink, whether clicked in a label
 * or in the HTML view. The window placement is restored at the first show and stored on every
 * close.
 */
#include "utilities/versionwindow.h"

#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "util/helpers.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

void OpenSafeLink(const QUrl& url)
{
    // The scheme is lower-cased so that "HTTPS:" matches too; schemes such as file are dropped
    // without a message.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(url);
}

TSafeHtmlView::TSafeHtmlView(QWidget* parent)
    : QTextBrowser(parent)
{
    // With both switched off the browser neither follows nor opens a link itself; anchorClicked is
    // the only path, and it leads to OpenSafeLink.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenSafeLink(url); });
}

void TSafeHtmlView::SetUntrustedHtml(const QString& html)
{
    // The rich-text engine runs no scripts; their text and style sheets are dropped so that
    // they do not show up as words.
    static const QRegularExpression scripts(QStringLiteral("<(script|style)\\b[^>]*>.*?(</\\1\\s*>|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Pictures are never fetched, so their tags would only leave empty frames.
    static const QRegularExpression pictures(
        QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QString text = html;
    // The lazy match ends at the first closing tag or at the end of the text:
    // "<p>a</p><script>x()</script><p>b</p>" becomes "<p>a</p><p>b</p>", and an unclosed script
    // drops everything after it.
    text.remove(scripts);
    text.remove(pictures);
    setHtml(text);
}

QVariant TSafeHtmlView::loadResource(int, const QUrl&)
{
    // The type and name are ignored, so every request from the markup that is left, local or
    // remote, comes back empty.
    return {};
}

namespace {

QLabel* MakeLinkLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::RichText);
    // With rich text, browser interaction and external opening off, a click reaches only
    // linkActivated and from there OpenSafeLink.
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) { OpenSafeLink(QUrl(link)); });
    return label;
}

// The value as a link to target when that is an address to open, else as plain text.
void SetLink(QLabel* label, const QString& text, const QString& target)
{
    // StrictMode makes a malformed target invalid, so that value shows as plain text.
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Empty text clears the label even when the target would be valid.
    if (text.isEmpty())
        label->clear();
    else if (url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")))
        label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(HtmlEscape(QString::fromUtf8(url.toEncoded())), HtmlEscape(text)));
    else
        label->setText(HtmlEscape(text));
}

} // namespace

TfmVersionCheck::TfmVersionCheck(QWidget* owner, TRegIniFile& settings, TCheck check)
    : QDialog(owner)
    , m_settings(settings)
    , m_check(std::move(check))
{
    setObjectName(QStringLiteral("fmVersionCheck"));
    setWindowTitle(QStringLiteral("Check for Update"));
    setMinimumSize(564, 351);
    resize(564, 400);

    auto* layout = new QVBoxLayout(this);
    laVersionStatus = new QLabel(this);
    laVersionStatus->setObjectName(QStringLiteral("laVersionStatus"));
    laVersionStatus->setAlignment(Qt::AlignCenter);
    laVersionStatus->setWordWrap(true);
    QFont bold = laVersionStatus->font();
    bold.setBold(true);
    laVersionStatus->setFont(bold);
    layout->addWidget(laVersionStatus);

    auto* form = new QFormLayout;
    laThisVersion = new QLabel(this);
    laThisVersion->setObjectName(QStringLiteral("laThisVersion"));
    laThisVersion->setTextFormat(Qt::PlainText);
    laLatestVersion = new QLabel(this);
    laLatestVersion->setObjectName(QStringLiteral("laLatestVersion"));
    laLatestVersion->setTextFormat(Qt::PlainText);
    laLatestVersion->setFont(bold);
    laDownload = MakeLinkLabel(this, "laDownload");
    laInfo = MakeLinkLabel(this, "laInfo");
    laWhatsnew = MakeLinkLabel(this, "laWhatsnew");
    laSupportemail = MakeLinkLabel(this, "laSupportemail");
    form->addRow(QStringLiteral("Your version:"), laThisVersion);
    form->addRow(QStringLiteral("Latest version:"), laLatestVersion);
    form->addRow(QStringLiteral("Download link:"), laDownload);
    form->addRow(QStringLiteral("More information:"), laInfo);
    form->addRow(QStringLiteral("Detailed What's New:"), laWhatsnew);
    form->addRow(QStringLiteral("Support Email:"), laSupportemail);
    layout->addLayout(form);

    auto* descriptionLabel = new QLabel(QStringLiteral("Update description:"), this);
    layout->addWidget(descriptionLabel);
    htUpgradeDescription = new TSafeHtmlView(this);
    descriptionLabel->setBuddy(htUpgradeDescription);
    htUpgradeDescription->setObjectName(QStringLiteral("htUpgradeDescription"));
    layout->addWidget(htUpgradeDescription, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btCheck = new QPushButton(QStringLiteral("&Check Now"), this);
    btCheck->setObjectName(QStringLiteral("btCheck"));
    btCheck->setDefault(true);
    connect(btCheck, &QPushButton::clicked, this, &TfmVersionCheck::CheckNow);
    btClose = new QPushButton(QStringLiteral("Close"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    // Close rejects, so ShowUpdateWindow returns false after it.
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btCheck);
    buttons->addWidget(btClose);
    layout->addLayout(buttons);
    // The program's own version is known before anything is asked.
    ShowThisVersion();
}

void TfmVersionCheck::ShowResult(int code, const QStringList& lines)
{
    static const char* const statuses[]
        = {"The version information could not be retrieved.", "You have the most recent version and build",
            "A newer version is available", "You have the most recent version, but a newer build is available.",
            "No update address is set, so no version information can be retrieved."};
    // The index follows the TUpdateResult order, so 2 shows "A newer version is available"; a code
    // outside 0 to urNoAddress shows the first text.
    laVersionStatus->setText(QString::fromLatin1(statuses[code >= 0 && code <= urNoAddress ? code : 0]));
    // Everything is cleared first so that a failed check does not leave an earlier result on
    // screen.
    for (QLabel* label : {laLatestVersion, laDownload, laInfo, laWhatsnew, laSupportemail})
        label->clear();
    htUpgradeDescription->clear();
    ShowThisVersion();
    // Only codes 1 to 3 fill the details; not retrieved (0) and no address (4) leave them empty.
    if (code <= 0 || code > urNewerBuild)
        return;
    auto value = [&lines](const char* name) { return UpdateValue(lines, QLatin1String(name)); };
    // "LatestVersion" 2.1 and "LatestBuild" 305 show "2.1 build 305"; a missing build leaves "2.1
    // build ".
    laLatestVersion->setText(QStringLiteral("%1 build %2").arg(value("LatestVersion"), value("LatestBuild")));
    SetLink(laDownload, value("DownloadURL"), value("DownloadURL"));
    SetLink(laInfo, value("InfoURL"), value("InfoURL"));
    SetLink(laWhatsnew, value("WhatsNewURL"), value("WhatsNewURL"));
    const QString email = value("SupportEmail");
    // An empty address gives empty text, and SetLink then clears the label.
    SetLink(laSupportemail, email, email.isEmpty() ? QString() : QStringLiteral("mailto:") + email);
    htUpgradeDescription->SetUntrustedHtml(
        code == urNewerVersion ? value("UpgradeDescription") : value("BuildDescription"));
}

void TfmVersionCheck::ShowThisVersion()
{
    laThisVersion->setText(QStringLiteral("%1 build %2").arg(GetVersionText(), GetBuildText()));
}

void TfmVersionCheck::CheckNow()
{
    QStringList lines;
    // The request runs inside m_check until it returns; the wait cursor and the disabled button
    // cover that time.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    btCheck->setEnabled(false);
    // Without a callback the window shows the not-retrieved text.
    const TUpdateResult result = m_check ? m_check(lines) : urNotRetrieved;
    btCheck->setEnabled(true);
    QGuiApplication::restoreOverrideCursor();
    ShowResult(result, lines);
}

void TfmVersionCheck::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Placement is restored on the first show only, so a later show keeps where the user left the
    // window.
    if (m_shown)
        return;
    m_shown = true;
    TFormPlacement::RestoreWindowPlacement(this, m_settings);
}

void TfmVersionCheck::done(int result)
{
    // Stored before QDialog::done, so both accept and reject save the placement.
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    QDialog::done(result);
}

bool ShowUpdateWindow(
    QWidget* owner, TRegIniFile& settings, const QStringList& lines, int code, TfmVersionCheck::TCheck check)
{
    TfmVersionCheck window(owner, settings, std::move(check));
    // A known result is shown only with a code other than urNotRetrieved and with lines, as the
    // automatic check passes them; otherwise the window starts empty.
    if (code != urNotRetrieved && !lines.isEmpty()) {
        window.setWindowTitle(QStringLiteral("Update Information"));
        // In this form there is no "Check Now", so Close becomes the default button.
        window.btCheck->hide();
        window.btClose->setDefault(true);
        window.ShowResult(code, lines);
    }
    return ExecModal(window) == QDialog::Accepted;
}
