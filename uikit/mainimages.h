#pragma once

// The pictures of the main window's commands (ilToolbar): one per action name, drawn in the same
// hand as the tree's images, so that toolbars and menus look alike on every desktop.

#include <QIcon>
#include <QString>

// The picture of an action, or an empty icon for an action without one.
QIcon ActionImage(const QString& actionName);
