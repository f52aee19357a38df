// The import command: books from a delimited text, Goodreads, LibraryThing or Tellico file into
// a collection file, with the same readers, importer and duplicate check as the window.

#include "commands.h"

#include "import/bookimporter.h"

#include "model/book.h"
#include "model/modelsettings.h"
#include "model/reporter.h"
#include "util/collectionlock.h"
#include "util/fileidentity.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {

// Runs the steps in a fixed order: parse the arguments, settle the format, lock and load the
// target, build the column map, import, and save. It returns 0 when at least one book was imported
// or found as a duplicate, 1 on any failure or an empty result, and UsageError's result for wrong
// arguments.
int Import(const QStringList& args)
{
    const QString usage
        = QStringLiteral("Usage: vellumbrix-book-cli import FILE SOURCE [--format csv|goodreads|librarything|tellico] "
                         "[--map \"Column=Field,...\"] [--allow-duplicates] [--images DIR]");
    QStringList positional;
    QString formatKey, mapText, images;
    bool allowDuplicates = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Takes the next argument into target and fails if there is none or the option was already
        // given. So "--format csv --format tellico" is a usage error, not a case where the last
        // one wins.
        auto value = [&](QString& target) {
            if (i + 1 >= args.size() || !target.isEmpty())
                return false;
            target = args.at(++i);
            return true;
        };
        if (arg == QLatin1String("--format")) {
            if (!value(formatKey))
                return UsageError(usage);
        } else if (arg == QLatin1String("--map")) {
            if (!value(mapText))
                return UsageError(usage);
        } else if (arg == QLatin1String("--images")) {
            if (!value(images))
                return UsageError(usage);
        } else if (arg == QLatin1String("--allow-duplicates")) {
            allowDuplicates = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return UsageError(usage);
        } else {
            positional.append(arg);
        }
    }
    if (positional.size() != 2)
        return UsageError(usage);
    const QString target = positional.at(0);
    const QString source = positional.at(1);
    TImportFormat format = TImportFormat::Unknown;
    // An explicit --format always wins. Without it the format is detected from the source file,
    // and a file that cannot be recognised stops the command instead of falling back to a guess.
    if (!formatKey.isEmpty()) {
        format = ImportFormatFromKey(formatKey);
        if (format == TImportFormat::Unknown)
            return UsageError(QStringLiteral("--format takes csv, goodreads, librarything or tellico"));
    } else {
        format = DetectImportFormat(source);
        if (format == TImportFormat::Unknown) {
            PrintError(QStringLiteral("Cannot tell what kind of file %1 is; give --format.").arg(source));
            return 1;
        }
    }

    TReporterScope scope;

    // The lock is taken before the target is read. Any result other than Locked ends the command
    // with the lock's own message.
    TCollectionLock lock;
    QString lockError;
    if (lock.Lock(target, &lockError) != TCollectionLock::Result::Locked) {
        PrintError(lockError);
        return 1;
    }
    // A sync service may write the target while the import runs: only this version is replaced.
    const TFileIdentity before = TFileIdentity::Of(target);
    TBookRoot root;
    // A missing target is not an error: root stays empty, and the save below creates the file if
    // anything gets imported.
    if (QFileInfo::exists(target)) {
        // A load that returns true but still reported an error through the reporter scope also
        // stops the command.
        if (!root.LoadFromFile(target, false) || scope.reporter.errorShown)
            return 1;
        // An older file version is converted on loading; saving over it would leave nothing an
        // older program version can open.
        if (root.FileName().isEmpty()) {
            PrintError(
                QStringLiteral("%1 has an older file version and is not changed; convert it first.").arg(target));
            return 1;
        }
    }

    TColumnMap columns;
    // Only the delimited format uses columns. The header is read first so that --map names can be
    // checked against the real columns; without --map the columns are guessed. For every other
    // format columns stays empty.
    if (format == TImportFormat::Delimited) {
        QString error;
        const QStringList header = ReadImportHeader(source, error);
        if (header.isEmpty()) {
            PrintError(error);
            return 1;
        }
        if (!mapText.isEmpty()) {
            if (!ParseColumnMap(mapText, header, root, columns, error))
                return UsageError(error);
        } else {
            columns = GuessColumnMap(header, root);
        }
    } else if (!mapText.isEmpty()) {
        return UsageError(QStringLiteral("--map is for --format csv only"));
    }

    std::unique_ptr<IImportReader> reader = MakeImportReader(format, columns);
    // The image folder is chosen in this order: --images, then the ImageFolder setting, then an
    // Images folder beside the target. For example, /books/home.vlb gives /books/Images.
    if (images.isEmpty())
        images = !ModelSettings().ImageFolder.isEmpty()
            ? ModelSettings().ImageFolder
            : QFileInfo(target).absoluteDir().filePath(QStringLiteral("Images"));
    // The duplicate check is on unless --allow-duplicates was given.
    TBookImporter importer(root, {!allowDuplicates, images});
    QString error;
    // Build reads the whole source first; a failure there returns before Commit is ever reached.
    if (!importer.Build(*reader, source, error)) {
        PrintError(error);
        return 1;
    }
    importer.Commit();
    const TImportSummary& summary = importer.Summary();
    // Hands over the identity that was taken before loading, so the save can compare against it.
    root.ExpectFileUnchanged(target, before);
    // There is no save when nothing was imported, so a run that finds only duplicates leaves the
    // file untouched. A failed save returns 1 before the summary is printed.
    if (summary.Imported > 0 && !root.SaveToFile(target))
        return 1;
    std::printf("%s\n", qPrintable(summary.Text()));
    // For example, 0 imported and 3 duplicates gives 0, while 0 and 0 gives 1.
    return summary.Imported + summary.Duplicates == 0 ? 1 : 0;
}

} // namespace cli
