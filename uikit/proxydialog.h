#pragma once

// The proxy dialog: server, port, user name and password of the proxy, edited on the
// preferences' proxy settings. The password is typed and shown masked only.

#include <QDialog>

class QLineEdit;
class TProxySettings;
class TRegIniFile;

class TfmProxySettings final : public QDialog
{
    Q_OBJECT

public:
    TfmProxySettings(TProxySettings& proxy, TRegIniFile& settings, QWidget* owner = nullptr);
    ~TfmProxySettings() override;

    QLineEdit* edProxyServer;
    QLineEdit* edProxyPort;
    QLineEdit* edProxyUser;
    QLineEdit* edProxyPassword;

private:
    void CopyToSettings();

    TProxySettings& m_proxy;
    TRegIniFile& m_settings;
};

// Opens the dialog modally; true when closed with OK (the values are then in proxy).
bool ExecuteProxySettings(TProxySettings& proxy, TRegIniFile& settings, QWidget* owner);
