#pragma once

// Headless rendering entry points for the command-line tool and tests.

#include <QString>

class TRootItem;

// The folder of the shipped data (it holds "Templates"), without a trailing separator: the
// installed <prefix>/share/vellumbrix-book/data beside the executable, else (for a program in the
// build tree) the source tree's data/, else one below the XDG data folders. VB_DATA_FOLDER in the
// environment or SetShippedDataFolder (tests) overrides the search.
QString ShippedDataFolder();
void SetShippedDataFolder(const QString& folder);
QString ShippedTemplateFolder();

// Renders the item with the given ID through a details stylesheet into an HTML file. The page
// size parameters default to a typical details panel.
bool RenderItemToFile(TRootItem& root, int itemID, const QString& templateFile, const QString& outFile,
                      QString* error, int pageWidth = 800, int pageHeight = 600);

// Renders all books in list order through a list stylesheet (print or export index) into a file.
bool RenderListToFile(TRootItem& root, const QString& templateFile, const QString& outFile, QString* error);
