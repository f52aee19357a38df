#include "util/projectsite.h"

#include "util/regini.h"

QUrl ProjectSiteUrl(TRegIniFile& settings)
{
    QString address = settings.ReadString(QStringLiteral("Settings"), QStringLiteral("ProjectSiteURL"), QString());
    if (address.trimmed().isEmpty())
        address = QStringLiteral(VB_PROJECT_SITE_URL);
    QUrl site(address.trimmed(), QUrl::StrictMode);
    const QString scheme = site.scheme().toLower();
    if (!site.isValid() || site.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    site.setQuery(QString());
    site.setFragment(QString());
    // Pages resolve below the site's own folder, not beside it.
    if (!site.path().endsWith(QLatin1Char('/')))
        site.setPath(site.path() + QLatin1Char('/'));
    return site;
}

QUrl ProjectPageUrl(TRegIniFile& settings, const QString& path)
{
    const QUrl site = ProjectSiteUrl(settings);
    if (site.isEmpty())
        return {};
    const QUrl relative(path, QUrl::StrictMode);
    // Only a path below the site: an absolute address or a path from the root would leave it.
    if (!relative.isRelative() || path.startsWith(QLatin1Char('/')))
        return {};
    return site.resolved(relative);
}
