#pragma once

#include <QString>

class TRegIniFile;

// Proxy server settings of the HTTP client, kept in the "Proxy" section. The password is a
// secret: it lives in memory for the session only and is never written to the settings file
// (a password found there from an older version is read once and then removed).
class TProxySettings
{
public:
    void LoadFromRegistry(TRegIniFile& settings);
    void SaveToRegistry(TRegIniFile& settings) const;

    QString Server;
    QString Port = QStringLiteral("8080");
    QString UserID;
    QString Password;
};
