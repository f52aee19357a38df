#pragma once

// Repair of broken cover links: every link of the chosen fields whose file is missing becomes a
// TFileMatch; a search through a folder tree finds files of the same names, and applying the
// matches rewrites the links.

#include "output/process.h"

#include <QString>

#include <vector>

class TDataField;
class TDataItem;
class TRootItem;

struct TFileMatch
{
    TDataItem* Item = nullptr; // the book, owned by the collection
    const TDataField* Field = nullptr; // the front or the back cover field
    QString FileName; // the file's name without folder
    QString OldFolder; // where the link points, with a trailing separator
    QString NewFolder; // where a file of that name was found, with a trailing '/'; empty: not found
};

// Every broken link of the fields (null fields are skipped) among the collection's books, in
// list order. A link is resolved against imageFolder (trailing '/'); a broken one whose file
// name exists directly in imageFolder gets imageFolder as NewFolder at once.
std::vector<TFileMatch> CollectBrokenLinks(
    const TRootItem& root, const std::vector<const TDataField*>& fields, const QString& imageFolder);

// The search for missing files, folder by folder, depth first in name order from the search
// folder: hidden folders and symbolic links are not entered, unreadable folders are passed by.
// A match takes the first folder that holds its file name. Stops when all are found or on
// Cancel; what was found so far stays.
class TRepairFileProcess final : public TProcess
{
public:
    using TProcess::TProcess;

    void Run(const QString& searchFolder, std::vector<TFileMatch>& matches);
    int FoldersVisited() const { return m_foldersVisited; }

private:
    int m_foldersVisited = 0;
};

// Rewrites the link of every match with a NewFolder to NewFolder + FileName; answers how many
// links changed.
int ApplyFileMatches(const std::vector<TFileMatch>& matches);
