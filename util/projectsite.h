#pragma once

// The project's web site, which every link to a web page of the program is built from: the
// "ProjectSiteURL" setting of "Settings", else the address the build was given. No site exists
// yet, so both are empty by default; while they are, no entry or link that opens a web page of
// the project is shown.

#include <QString>
#include <QUrl>

class TRegIniFile;

// The site as an http(s) address ending in "/", or empty when none is set or the one set is no
// web address.
QUrl ProjectSiteUrl(TRegIniFile& settings);
// A page below the site: path is relative and may carry a query ("templates/",
// "fsbook_faq.php?from=bookmenu"). Empty without a site.
QUrl ProjectPageUrl(TRegIniFile& settings, const QString& path);
