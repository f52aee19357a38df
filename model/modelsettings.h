#pragma once

#include <QString>

// The few preferences the model itself obeys. The preferences object copies its values here,
// so the model needs nothing from the shell.
struct TModelSettings
{
    bool ShowLookupSortNames = false;
    bool AutoIncrementIndex = true;
    bool ShowInCollectionIndicator = true;
    // Folder that relative picture paths resolve against, with a trailing separator.
    QString ImageFolder;
    // Folder of the automatic backups made when a collection is loaded.
    QString BackupFolder;
    // Saves return before the disk sync, which finishes on another thread (the windowed program;
    // the tool and the tests save in one step unless a root asks otherwise).
    bool FinishSavesInBackground = false;
    // What a failed save tells the user to do next; the window's menu unless the program sets
    // its own words (the command-line tool has no menu).
    QString SaveElsewhereAdvice = QStringLiteral("Choose \"File | Save As\" from the menu to save your data to a "
                                                 "different location.");
};

TModelSettings& ModelSettings();
