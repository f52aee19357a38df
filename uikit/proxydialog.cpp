/*
 * Builds the proxy settings dialog as a form of four line edits above an OK/Cancel box, fills the
 * edits from a TProxySettings and writes them back into it only when OK is pressed. The window
 * placement is restored from the settings file while the dialog is built and stored again when it
 * is destroyed. ExecuteProxySettings keeps the dialog on its stack, so both happen around one
 * modal run.
 */
#include "uikit/proxydialog.h"

#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/proxysettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmProxySettings::TfmProxySettings(TProxySettings& proxy, TRegIniFile& settings, QWidget* owner)
    : QDialog(owner)
    , m_proxy(proxy)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fmProxySettings"));
    setWindowTitle(QStringLiteral("Proxy Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Each box is parented to the dialog, given its object name and added to the form as one
    // labelled row.
    const auto edit = [this, form](const QString& label, const QString& name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(name);
        form->addRow(label, box);
        return box;
    };
    edProxyServer = edit(QStringLiteral("Proxy Server"), QStringLiteral("edProxyServer"));
    edProxyPort = edit(QStringLiteral("Port"), QStringLiteral("edProxyPort"));
    edProxyPort->setText(QStringLiteral("8080"));
    edProxyUser = edit(QStringLiteral("Username"), QStringLiteral("edProxyUser"));
    edProxyPassword = edit(QStringLiteral("Password"), QStringLiteral("edProxyPassword"));
    edProxyPassword->setEchoMode(QLineEdit::Password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btCancel"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // The edits are copied into the proxy object before accept, so Cancel, Escape or closing the
    // window leave the object as it was.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        CopyToSettings();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog takes the size its layout asks for and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    TFormPlacement::RestoreWindowPlacement(this, m_settings);
    edProxyServer->setText(m_proxy.Server);
    edProxyPort->setText(m_proxy.Port);
    edProxyUser->setText(m_proxy.UserID);
    edProxyPassword->setText(m_proxy.Password);
}

TfmProxySettings::~TfmProxySettings()
{
    // Storing here records the placement whichever way the dialog was closed.
    TFormPlacement::StoreWindowPlacement(this, m_settings);
}

void TfmProxySettings::CopyToSettings()
{
    // Taken as typed: the port is not checked.
    m_proxy.Server = edProxyServer->text();
    m_proxy.Port = edProxyPort->text();
    m_proxy.UserID = edProxyUser->text();
    m_proxy.Password = edProxyPassword->text();
}

bool ExecuteProxySettings(TProxySettings& proxy, TRegIniFile& settings, QWidget* owner)
{
    // The dialog lives on the stack, so its destructor runs as soon as ExecModal returns and
    // stores the placement then.
    TfmProxySettings dialog(proxy, settings, owner);
    return ExecModal(dialog) == QDialog::Accepted;
}
