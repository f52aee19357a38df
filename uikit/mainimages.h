#pragma once

// The pictures of commands, by freedesktop icon name: the desktop's icon theme gives them where it
// has the name, else the picture bundled under that name (uikit/icons: Breeze, and the program's
// own pictures drawn in its hand), so that the window looks the same on a bare desktop and stays
// sharp at any scale.

#include <QIcon>
#include <QString>

// The theme's icon of the name, else the bundled one; an empty icon for an empty name. Which of the
// two is drawn is decided at each drawing, so the icon follows SetThemeIconsEnabled and the palette.
// The program's own pictures ("vellumbrix-…") are always the bundled ones.
QIcon ThemeIcon(const QString& iconName);

// The bundled picture alone (what a bare desktop shows).
QIcon BundledIcon(const QString& iconName);
bool HasBundledIcon(const QString& iconName);

// Whether the theme's pictures are looked up at all. Off while the window's appearance differs from
// the desktop's, whose theme is drawn for the other brightness; the bundled pictures follow the
// palette themselves. Icons made earlier follow at their next drawing.
void SetThemeIconsEnabled(bool enabled);
