/*
 * Finds cover links whose files are missing, searches a folder tree for files with the same names,
 * and rewrites the links. CollectBrokenLinks builds one TFileMatch per broken link and fills
 * NewFolder at once when the image folder holds the name. TRepairFileProcess::Run fills NewFolder
 * for the rest by walking the search folder, and ApplyFileMatches writes NewFolder plus FileName
 * back into each item whose match has a folder. The matches hold raw pointers to the collection's
 * items and fields.
 */
#include "utilities/filerepair.h"

#include "model/dataobject.h"
#include "model/rootitem.h"
#include "util/helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

QString WithTrailingSlash(QString folder)
{
    // An empty folder stays empty, so no name is ever joined to a bare '/'.
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Links written on Windows use backslashes; either separator ends the folder part.
qsizetype LastSeparator(const QString& path)
{
    // Gives -1 when neither separator occurs, so the caller's +1 becomes position 0.
    return qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    // A folder with the wanted name does not count as a found file.
    return info.exists() && !info.isDir();
}

} // namespace

std::vector<TFileMatch> CollectBrokenLinks(
    const TRootItem& root, const std::vector<const TDataField*>& fields, const QString& imageFolder)
{
    std::vector<TFileMatch> matches;
    const QString images = WithTrailingSlash(imageFolder);
    for (TDataItem* item : root.Items()) {
        for (const TDataField* field : fields) {
            if (!field)
                continue;
            const QString value = item->getValueAsText(field);
            if (value.isEmpty())
                continue;
            bool exists = false;
            const QString resolved = ResolvePath(value, images, &exists);
            if (exists)
                continue;
            // Example: "C:\covers\front.jpg" splits into FileName "front.jpg" and OldFolder
            // "C:\covers\"; a link with no separator gets an empty OldFolder.
            const qsizetype separator = LastSeparator(resolved);
            TFileMatch match;
            match.Item = item;
            match.Field = field;
            match.FileName = resolved.mid(separator + 1);
            match.OldFolder = resolved.left(separator + 1);
            if (match.FileName.isEmpty())
                continue; // a link to a folder names no file to look for
            // Only the image folder itself is checked, not its subfolders; a name found there
            // needs no search.
            if (!images.isEmpty() && FileExists(images + match.FileName))
                match.NewFolder = images;
            matches.push_back(std::move(match));
        }
    }
    return matches;
}

void TRepairFileProcess::Run(const QString& searchFolder, std::vector<TFileMatch>& matches)
{
    // Reset on each run, so FoldersVisited reports only this search.
    m_foldersVisited = 0;
    ShowWindow = true;
    Start();
    // Max stays at 100 because the number of folders is not known beforehand; StepIt advances once
    // per folder visited.
    Max = 100;
    SetPosition(0);
    SetCaption(QStringLiteral("Search system for files"));
    SetMessage(QStringLiteral("Searching..."));

    // Matches still missing, by file name: books that share a name are found together.
    QHash<QString, std::vector<TFileMatch*>> missing;
    // Matches that already have a folder count as found, so the walk can end as soon as the rest
    // are found.
    int found = 0;
    for (TFileMatch& match : matches) {
        if (match.NewFolder.isEmpty())
            missing[match.FileName].push_back(&match);
        else
            ++found;
    }
    const int total = int(matches.size());

    const QFileInfo root(searchFolder);
    // Nothing is searched when the folder is missing or every match has a folder; Start and Finish
    // still run.
    if (!searchFolder.isEmpty() && root.isDir() && !missing.isEmpty()) {
        // Depth first, children in name order, with an explicit stack so that deep trees cannot
        // exhaust the call stack. Canonical paths guard against loops through bind mounts.
        std::vector<QString> stack {WithTrailingSlash(root.absoluteFilePath())};
        QSet<QString> seen;
        while (!stack.empty() && found < total && !IsStopped()) {
            const QString folder = stack.back();
            stack.pop_back();
            // canonicalFilePath is empty for a folder that no longer exists, and such a folder is
            // passed by.
            const QString canonical = QFileInfo(folder).canonicalFilePath();
            if (canonical.isEmpty() || seen.contains(canonical))
                continue;
            seen.insert(canonical);
            ++m_foldersVisited;
            StepIt();
            SetMessage(QStringLiteral("Searching %1").arg(folder));
            for (auto it = missing.begin(); it != missing.end();) {
                // Each missing name is looked up directly in this folder; a name that is found is
                // erased from missing, so the first folder that holds it wins over any later one.
                if (FileExists(folder + it.key())) {
                    for (TFileMatch* match : it.value())
                        match->NewFolder = folder;
                    found += int(it.value().size());
                    it = missing.erase(it);
                } else {
                    ++it;
                }
            }
            if (found >= total || IsStopped())
                break;
            const QDir dir(folder);
            const QStringList children
                = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
            // Pushed in reverse so that the first name is searched first.
            for (auto child = children.crbegin(); child != children.crend(); ++child)
                stack.push_back(folder + *child + u'/');
        }
    }
    Finish();
    ShowWindow = false;
}

int ApplyFileMatches(const std::vector<TFileMatch>& matches)
{
    int changed = 0;
    for (const TFileMatch& match : matches) {
        // Matches without a folder, or with a null item or field, are skipped and not counted.
        if (match.NewFolder.isEmpty() || !match.Item || !match.Field)
            continue;
        // The new link always uses '/', whatever separator the old one had.
        match.Item->setValueAsText(match.Field, match.NewFolder + match.FileName);
        ++changed;
    }
    return changed;
}
