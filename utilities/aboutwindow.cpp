/*
 * Builds the fixed-size About dialog: the logo, the program's name, version and build texts, a
 * support link and a web-site link, and an OK button. The two link addresses come from the project
 * site in the given settings, and each link label hides itself, along with the support caption,
 * when no site is set. Execute creates the dialog, sizes it, centres it over its owner and runs it
 * modally.
 */
#include "utilities/aboutwindow.h"

#include "utilities/versionwindow.h"

#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "uikit/formplacement.h"
#include "util/helpers.h"
#include "util/projectsite.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The web-site links say where they were followed from: the item type and "about".
QString FromValue()
{
    // Appended as the query to both about-dialog addresses.
    return QStringLiteral("from=bookabout");
}

QLabel* LinkLabel(QWidget* parent, const char* name, const QUrl& address)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    const QString text = QString::fromUtf8(address.toEncoded());
    // The address is escaped for HTML both as the href and as the shown text, so characters such
    // as '&' in the query do not break the markup.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(HtmlEscape(text), HtmlEscape(text)));
    // Without a project site there is nothing to link to.
    label->setVisible(!address.isEmpty());
    // A click opens the captured QUrl through OpenSafeLink instead of handing the href text
    // straight to a browser.
    QObject::connect(label, &QLabel::linkActivated, label, [address] { OpenSafeLink(address); });
    return label;
}

} // namespace

QUrl AboutSupportAddress(TRegIniFile& settings)
{
    // Resolved below the site's folder, so the support page and its query sit inside the site;
    // empty when no site is set.
    return ProjectPageUrl(settings, QStringLiteral("fsbook_support.php?") + FromValue());
}

QUrl AboutWebSiteAddress(TRegIniFile& settings)
{
    // A query-only reference resolves to the site's folder itself with this query attached.
    return ProjectPageUrl(settings, QStringLiteral("?") + FromValue());
}

TfmAbout::TfmAbout(QWidget* owner, TRegIniFile& settings)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("fmAbout"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    imLogo = new QLabel(this);
    imLogo->setObjectName(QStringLiteral("imLogo"));
    imLogo->setPixmap(ApplicationIcon().pixmap(96, 96));
    imLogo->setAlignment(Qt::AlignTop);
    top->addWidget(imLogo);
    top->addSpacing(12);

    auto* texts = new QVBoxLayout;
    laAppName = new QLabel(this);
    laAppName->setObjectName(QStringLiteral("laAppName"));
    QFont big = laAppName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.8);
    laAppName->setFont(big);
    laVersion = new QLabel(this);
    laVersion->setObjectName(QStringLiteral("laVersion"));
    laBuild = new QLabel(this);
    laBuild->setObjectName(QStringLiteral("laBuild"));
    texts->addWidget(laAppName);
    texts->addWidget(laVersion);
    texts->addWidget(laBuild);
    texts->addSpacing(12);
    laSupport = new QLabel(QStringLiteral("For support please visit our Support Page:"), this);
    laSupport->setObjectName(QStringLiteral("laSupport"));
    laSupportURL = LinkLabel(this, "laSupportURL", AboutSupportAddress(settings));
    // isHidden is used because the dialog is not shown yet, and isVisible would be false for both
    // labels at this point.
    laSupport->setHidden(laSupportURL->isHidden());
    texts->addWidget(laSupport);
    texts->addWidget(laSupportURL);
    texts->addStretch();
    top->addLayout(texts, 1);
    layout->addLayout(top);

    layout->addSpacing(12);
    laWebSite = LinkLabel(this, "laWebSite", AboutWebSiteAddress(settings));
    laWebSite->setAlignment(Qt::AlignCenter);
    layout->addWidget(laWebSite);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btOK);
    buttons->addStretch();
    layout->addLayout(buttons);
    // A fixed dialog border.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Fills the texts during construction, so Execute's adjustSize measures the final contents.
    FormShow();
}

void TfmAbout::FormShow()
{
    const QString version = GetVersionText();
    setWindowTitle(QStringLiteral("About Vellumbrix Book Curatrix ") + version);
    laAppName->setText(QStringLiteral("Book Curatrix"));
    laVersion->setText(QStringLiteral("Version ") + version);
    laBuild->setText(QStringLiteral("Build %1").arg(GetBuildText()));
}

int TfmAbout::Execute(QWidget* owner, TRegIniFile& settings)
{
    TfmAbout window(owner, settings);
    // The size has to be known before centring, or the dialog would be placed by its default size.
    window.adjustSize();
    TFormPlacement::CenterOverOwner(&window, owner);
    return ExecModal(window);
}
