/*
 * Builds the settings file path in the given temporary folder; creates nothing.
 */
#include "support/testsupport.h"

#include <QTemporaryDir>

namespace testsupport {

QString settingsIn(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("settings.ini"));
}

} // namespace testsupport
