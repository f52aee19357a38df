/*
 * Reads and writes the proxy fields in the "Proxy" section of a TRegIniFile; saving writes server,
 * port and user and removes any stored password key.
 */
#include "proxysettings.h"

#include "util/regini.h"

namespace {
const QString kSection = QStringLiteral("Proxy");
}

void TProxySettings::LoadFromRegistry(TRegIniFile& settings)
{
    Server = settings.ReadString(kSection, QStringLiteral("Server"), QString());
    // With no server stored, Port, UserID and Password keep their current values, such as the
    // default port 8080.
    if (Server.isEmpty())
        return;
    Port = settings.ReadString(kSection, QStringLiteral("Port"), QStringLiteral("8080"));
    UserID = settings.ReadString(kSection, QStringLiteral("UserID"), QString());
    Password = settings.ReadString(kSection, QStringLiteral("Password"), Password);
}

void TProxySettings::SaveToRegistry(TRegIniFile& settings) const
{
    settings.WriteString(kSection, QStringLiteral("Server"), Server);
    settings.WriteString(kSection, QStringLiteral("Port"), Port);
    settings.WriteString(kSection, QStringLiteral("UserID"), UserID);
    settings.DeleteKey(kSection, QStringLiteral("Password"));
}
