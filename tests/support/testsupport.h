#pragma once

#include <QString>

class QTemporaryDir;

namespace testsupport {

// Path of a settings file inside the test's own temporary folder.
QString settingsIn(const QTemporaryDir& dir);

} // namespace testsupport
