#include "utilities/aboutwindow.h"

#include "utilities/versionwindow.h"

#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "uikit/formplacement.h"
#include "util/helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kMakerSite = QStringLiteral("https://www.vellumbrix.com/");

// The web-site links say where they were followed from: the item type and "about".
QString FromValue()
{
    return QStringLiteral("from=bookabout");
}

QLabel* LinkLabel(QWidget* parent, const char* name, const QString& address)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(HtmlEscape(address), HtmlEscape(address)));
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) { OpenSafeLink(QUrl(link)); });
    return label;
}

} // namespace

QString AboutSupportAddress()
{
    return kMakerSite + QStringLiteral("fsbook_support.php?") + FromValue();
}

QString AboutWebSiteAddress()
{
    return kMakerSite + QStringLiteral("?") + FromValue();
}

TfmAbout::TfmAbout(QWidget* owner)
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
    texts->addWidget(new QLabel(QStringLiteral("For support please visit our Support Page:"), this));
    laSupportURL = LinkLabel(this, "laSupportURL", AboutSupportAddress());
    texts->addWidget(laSupportURL);
    texts->addStretch();
    top->addLayout(texts, 1);
    layout->addLayout(top);

    layout->addSpacing(12);
    laWebSite = LinkLabel(this, "laWebSite", AboutWebSiteAddress());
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

int TfmAbout::Execute(QWidget* owner)
{
    TfmAbout window(owner);
    window.adjustSize();
    TFormPlacement::CenterOverOwner(&window, owner);
    return ExecModal(window);
}
