#pragma once

#include "output/render.h" // ShippedDataFolder

// The per-user application folder, where the program keeps everything it writes: collections,
// backups, pictures, scripts, templates and manuals. It takes the place of the program folder
// of older designs; the executable's own folder is never written.

#include <QString>
#include <QStringList>

// The application folder with a trailing '/'. By default the per-user data location
// (~/.local/share/Vellumbrix/Book/); VB_APP_FOLDER in the environment or SetAppFolder overrides it.
QString AppFolder();
// Tests point the program at a temporary folder; an empty path restores the default.
void SetAppFolder(const QString& folder);


// Subfolders created at start, relative to the application folder.
QStringList AppSubFolders();

struct TFolderSetupResult
{
    bool Ok = true;
    // A message naming the folder that could not be created or written, for the user.
    QString Problem;
};

// Creates the application folder and its subfolders when missing and copies from the shipped
// data folder every file that is missing there. Existing files are never replaced, so edited
// templates and collections stay as they are.
TFolderSetupResult CreateAppFolders();
