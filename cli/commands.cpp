/*
 * Runs the command-line tool's commands, each given the arguments after its name and answering 0
 * on success, 1 on failure and 2 on a usage error. Every command that loads a collection does so
 * inside a TReporterScope and treats any error the reporter showed as a failure, even when loading
 * itself succeeded. A command that writes a collection takes the collection lock on its output
 * first, records the output's file identity before loading, and hands that identity to the root
 * just before SaveToFile. Commands() binds each command name to its usage line, help text and
 * handler.
 */
#include "commands.h"

#include "generator.h"

#include "model/book.h"
#include "model/errors.h"
#include "model/filer.h"
#include "model/loan.h"
#include "model/modelsettings.h"
#include "model/reporter.h"
#include "model/xmldocument.h"
#include "output/render.h"
#include "output/templates.h"
#include "util/collectionlock.h"
#include "util/fileidentity.h"
#include "util/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace cli {

namespace {

// Takes the text by value, so the replace works on its own copy; CRLF becomes LF so a message
// prints with single line breaks.
QString Normalized(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// One "key: value" line on stdout; integers given as QVariant print as plain decimals.
void PrintLine(const QString& key, const QVariant& value)
{
    std::printf("%s: %s\n", qPrintable(key), qPrintable(value.toString()));
}

// File and data version straight from the header, which the root does not keep.
bool ReadHeader(const QString& path, int& fileVersion, int& dataVersion)
{
    // Only the first 4096 bytes are read. The two leading strings are skipped, and the next two
    // integers are the versions.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    try {
        TFilerReader reader(file.read(4096));
        reader.ReadString();
        reader.ReadString();
        fileVersion = reader.ReadInteger();
        dataVersion = reader.ReadInteger();
        return true;
    } catch (const EData&) {
        // A header too short or malformed for the reader ends here; fileVersion may already have
        // been set.
        return false;
    }
}

// Holds the lock of a collection the tool is about to write, so that a window that has it open
// or another run of the tool is never overwritten; false (message printed) when it is taken.
bool LockForWriting(TCollectionLock& lock, const QString& path)
{
    QString error;
    // Any result other than Locked counts as taken, and the lock's own message is printed.
    if (lock.Lock(path, &error) == TCollectionLock::Result::Locked)
        return true;
    PrintError(error);
    return false;
}

bool SameFile(const QString& a, const QString& b)
{
    // Both paths go through SaveTargetPath and are then made absolute, so a relative and an
    // absolute spelling of one path compare equal.
    return QFileInfo(SaveTargetPath(a)).absoluteFilePath() == QFileInfo(SaveTargetPath(b)).absoluteFilePath();
}

// Total sections over all books, for the info listing.
int CountSections(const TBookRoot& root)
{
    int sections = 0;
    for (int i = 0; i < root.Books().Count(); ++i)
        sections += root.Book(i)->Sections().Count();
    return sections;
}

// Number of books that have a thumbnail, not a count of images.
int CountThumbnails(const TBookRoot& root)
{
    int thumbnails = 0;
    for (int i = 0; i < root.Books().Count(); ++i) {
        if (root.Book(i)->HasThumbnail())
            ++thumbnails;
    }
    return thumbnails;
}

} // namespace

void PrintError(const QString& text)
{
    // Errors go to stderr so stdout keeps only the command's results.
    std::fprintf(stderr, "%s\n", qPrintable(Normalized(text)));
}

int UsageError(const QString& text)
{
    PrintError(text);
    // Exit code 2 sets a usage error apart from a failed run, which answers 1.
    return 2;
}

int Info(const QStringList& args)
{
    if (args.size() != 1)
        return UsageError(QStringLiteral("Usage: vellumbrix-book-cli info FILE"));
    const QString path = args.first();
    TReporterScope scope;
    TBookRoot root;
    // A file that cannot be loaded at all exits 1 before any line is printed.
    if (!root.LoadFromFile(path, false))
        return 1;
    int fileVersion = 0;
    int dataVersion = 0;
    // The result is ignored: when the header cannot be read both versions stay 0, and converted
    // then prints yes.
    ReadHeader(path, fileVersion, dataVersion);
    // A file older than version 150, or one whose data version is below the loaded root's, counts
    // as converted. For example, file version 149 gives yes, while version 150 with equal data
    // versions gives no.
    const bool converted = fileVersion < 150 || dataVersion < root.GetDataVersion();
    PrintLine(QStringLiteral("file version"), fileVersion);
    PrintLine(QStringLiteral("data version"), dataVersion);
    PrintLine(QStringLiteral("converted"), converted ? QStringLiteral("yes") : QStringLiteral("no"));
    PrintLine(QStringLiteral("books"), root.Books().Count());
    PrintLine(QStringLiteral("sections"), CountSections(root));
    PrintLine(QStringLiteral("loans"), root.Loans().Count());
    PrintLine(QStringLiteral("thumbnails"), CountThumbnails(root));
    PrintLine(QStringLiteral("next index"), root.NextIndex());
    const TLookupListInfoList& lists = root.MetaInfo().LookupLists();
    // One line per lookup list, as "list NAME: COUNT".
    for (int i = 0; i < lists.Count(); ++i)
        PrintLine(QStringLiteral("list ") + lists.Info(i)->Name(), lists.Info(i)->List()->Count());
    // A file that loaded with errors reported still prints every line, but exits 1.
    return scope.reporter.errorShown ? 1 : 0;
}

int Convert(const QStringList& args)
{
    if (args.size() != 2)
        return UsageError(QStringLiteral("Usage: vellumbrix-book-cli convert IN OUT"));
    TReporterScope scope;
    TCollectionLock lock;
    // Only the output is locked; the input is read without a lock, and the lock stays in scope
    // through the save.
    if (!LockForWriting(lock, args.at(1)))
        return 1;
    // Whatever stands under OUT now is what may be replaced; a sync service may write it meanwhile.
    const TFileIdentity target = TFileIdentity::Of(args.at(1));
    TBookRoot root;
    if (!root.LoadFromFile(args.at(0), false) || scope.reporter.errorShown)
        return 1; // a damaged file is not silently written out half
    // The identity recorded before loading goes to the root for the coming save.
    root.ExpectFileUnchanged(args.at(1), target);
    return root.SaveToFile(args.at(1)) ? 0 : 1;
}

int Merge(const QStringList& args)
{
    const QString usage = QStringLiteral("Usage: vellumbrix-book-cli merge TARGET OTHER [--output NEW.vlb]");
    QStringList positional;
    QString output;
    for (int i = 0; i < args.size(); ++i) {
        // --output takes the next argument only once. A second --output, or one with nothing after
        // it, falls through to the usage error; for example, "merge a b --output" is refused.
        if (args.at(i) == QLatin1String("--output") && i + 1 < args.size() && output.isEmpty())
            output = args.at(++i);
        else if (args.at(i).startsWith(QLatin1String("--")))
            return UsageError(usage);
        else
            positional.append(args.at(i));
    }
    if (positional.size() != 2)
        return UsageError(usage);
    const QString target = positional.at(0);
    // Without --output the merged collection is saved back over TARGET.
    if (output.isEmpty())
        output = target;
    TReporterScope scope;
    TCollectionLock lock;
    // The file locked and identity-checked is the one written: OUTPUT when given, otherwise
    // TARGET.
    if (!LockForWriting(lock, output))
        return 1;
    const TFileIdentity written = TFileIdentity::Of(output);
    TBookRoot root;
    if (!root.LoadFromFile(target, false) || scope.reporter.errorShown)
        return 1;
    // A collection of an older file version is converted on loading; saving it over the old
    // file would leave nothing an older program version can open.
    if (root.FileName().isEmpty() && SameFile(output, target)) {
        PrintError(QStringLiteral("%1 has an older file version and is not overwritten; give --output NEW.vlb to save "
                                  "the merged collection to a new file.")
                       .arg(target));
        return 1;
    }
    // The book count before merging gives the number printed at the end.
    const int before = root.Books().Count();
    // A failed or error-reporting merge returns before SaveToFile, so the output file on disk is
    // not touched.
    if (!root.MergeFile(positional.at(1)) || scope.reporter.errorShown) {
        PrintError(QStringLiteral("Nothing merged: %1 could not be read completely; %2 is unchanged.")
                       .arg(positional.at(1), output));
        return 1;
    }
    root.ExpectFileUnchanged(output, written);
    if (!root.SaveToFile(output))
        return 1;
    // Counts the books the merge added, for example 120 before and 135 after prints "merged 15
    // books".
    std::printf("merged %d books into %s\n", root.Books().Count() - before, qPrintable(output));
    return 0;
}

int Generate(const QStringList& args)
{
    TGeneratorOptions options;
    QString out;
    bool booksGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Consumes the next argument as a number. It fails when no argument follows, the text is
        // not an integer, or the value is negative.
        auto number = [&](int& target) {
            bool ok = false;
            if (i + 1 < args.size())
                target = args.at(++i).toInt(&ok);
            return ok && target >= 0;
        };
        if (arg == QLatin1String("--books")) {
            if (!number(options.books))
                return UsageError(QStringLiteral("--books takes a number"));
            booksGiven = true;
        } else if (arg == QLatin1String("--seed")) {
            int seed = 0;
            if (!number(seed))
                return UsageError(QStringLiteral("--seed takes a number"));
            // Negative values were already refused, so seeds run from 0 to the int maximum before
            // becoming unsigned.
            options.seed = quint32(seed);
        } else if (arg == QLatin1String("--sections-every")) {
            if (!number(options.sectionsEvery))
                return UsageError(QStringLiteral("--sections-every takes a number"));
        } else if (arg.startsWith(QLatin1String("--")) || !out.isEmpty()) {
            return UsageError(QStringLiteral("Usage: vellumbrix-book-cli generate --books N [--seed S] "
                                             "[--sections-every K] OUT"));
        } else {
            out = arg;
        }
    }
    // --books is required and must be above zero; "--books 0" passes the parser but is refused
    // here.
    if (out.isEmpty() || !booksGiven || options.books <= 0)
        return UsageError(
            QStringLiteral("Usage: vellumbrix-book-cli generate --books N [--seed S] [--sections-every K] OUT"));
    TReporterScope scope;
    TCollectionLock lock;
    // Only the lock is checked before writing; no file identity is recorded for OUT.
    if (!LockForWriting(lock, out))
        return 1;
    TBookRoot root;
    GenerateCollection(root, options);
    return root.SaveToFile(out) ? 0 : 1;
}

int ExportXml(const QStringList& args)
{
    if (args.size() != 2)
        return UsageError(QStringLiteral("Usage: vellumbrix-book-cli export-xml FILE OUT.xml"));
    TReporterScope scope;
    TBookRoot root;
    if (!root.LoadFromFile(args.at(0), false) || scope.reporter.errorShown)
        return 1;
    QString error;
    if (!ExportXmlToFile(root, args.at(1), &error)) {
        PrintError(error);
        return 1;
    }
    return 0;
}

int Render(const QStringList& args)
{
    const QString usage = QStringLiteral(
        "Usage: vellumbrix-book-cli render FILE --item ID [--template NAME.cti] [--templates DIR] OUT.html");
    QStringList positional;
    QString templateName = QStringLiteral("view_item_details.cti");
    QString templateFolder = ShippedTemplateFolder();
    int itemID = -1;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // An option that needs a value matches only when one follows. Otherwise it falls to the
        // "--" branch and is a usage error.
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--item") && hasValue) {
            bool ok = false;
            itemID = args.at(++i).toInt(&ok);
            if (!ok)
                return UsageError(usage);
        } else if (arg == QLatin1String("--template") && hasValue) {
            templateName = args.at(++i);
        } else if (arg == QLatin1String("--templates") && hasValue) {
            templateFolder = args.at(++i);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return UsageError(usage);
        } else {
            positional.append(arg);
        }
    }
    // --item is required, because itemID starts at -1. A parsed negative ID such as "--item -3" is
    // refused here too.
    if (positional.size() != 2 || itemID < 0)
        return UsageError(usage);
    // A template is named by its description file, which names its stylesheet.
    TReporterScope scope;
    TBookRoot root;
    // The template's description file is read before the collection is loaded, so a missing
    // template fails without loading. The file type name comes from the still-empty root.
    const QString info = QDir(templateFolder).filePath(templateName);
    TTemplate description;
    QString error;
    if (!QFileInfo::exists(info) || !description.ReadInfoFile(info, root.GetFileTypeName(), &error)) {
        // When the file is missing, ReadInfoFile is never called and error stays empty, so the
        // not-found message is printed instead.
        PrintError(error.isEmpty() ? QStringLiteral("Template \"%1\" not found in %2").arg(templateName, templateFolder)
                                   : error);
        return 1;
    }
    // The stylesheet named by the description is looked up in the same folder as the description.
    const QString stylesheet = QDir(templateFolder).filePath(description.XslFileName);
    if (!root.LoadFromFile(positional.at(0), false) || scope.reporter.errorShown)
        return 1;
    // A missing ID fails with its own message rather than leaving the renderer to handle it.
    if (!root.Books().FindByID(itemID)) {
        PrintError(QStringLiteral("No book with ID %1 in %2").arg(itemID).arg(positional.at(0)));
        return 1;
    }
    if (!RenderItemToFile(root, itemID, stylesheet, positional.at(1), &error)) {
        PrintError(error);
        return 1;
    }
    return 0;
}

const std::vector<TCommand>& Commands()
{
    // Built once on first call and shared afterwards. Each entry holds the name, the usage line,
    // the help text and the handler; print-pdf alone adds a fifth value, true.
    static const std::vector<TCommand> commands = {
        {"info", "info FILE",
            "Prints key: value lines: file version, data version, converted, books, sections, loans, thumbnails, next "
            "index and the entry count of each lookup list. A damaged file prints what could be read and exits 1; no "
            "backup is restored.",
            Info},
        {"convert", "convert IN OUT",
            "Loads a collection of any readable file version and saves it as the current one.", Convert},
        {"merge", "merge TARGET OTHER [--output NEW.vlb]",
            "Merges the books and lookup entries of OTHER into TARGET and saves TARGET, or NEW.vlb. Changes nothing "
            "when OTHER does not load completely, or when TARGET has an older file version and no --output is given.",
            Merge},
        {"generate", "generate --books N [--seed S] [--sections-every K] OUT",
            "Writes a synthetic but realistic collection of N books; the same seed gives the same file.", Generate},
        {"export-xml", "export-xml FILE OUT.xml",
            "Writes the XML document of every book in list order, the document the templates read.", ExportXml},
        {"render", "render FILE --item ID [--template NAME.cti] [--templates DIR] OUT.html",
            "Renders one book (by its ID) through a details template, by default view_item_details.cti of the shipped "
            "templates or of DIR.",
            Render},
        {"lookup",
            "lookup --isbn X [--title T] [--author A] [--source NAME] [--endpoint NAME=URL] [--scripts DIR] "
            "[--details N]",
            "Searches the online sources (all, or the one named) and prints one hit per line: number, source, "
            "identifier, description. With --details N prints the collection XML of hit N. --endpoint points a source "
            "at another address; --scripts names the parse-script folder. Exits 1 when nothing was found or a request "
            "failed.",
            Lookup},
        {"print-pdf", "print-pdf FILE OUT.pdf [--template NAME.cti] [--templates DIR] [--landscape] [--margin MM]",
            "Prints every book through a print template (by default print_item_details.cti) into a PDF file on A4 "
            "paper, with margins of 20 mm or MM; prints the number of pages. The file appears only when every page "
            "was written.",
            PrintPdf, true},
        {"import",
            "import FILE SOURCE [--format csv|goodreads|librarything|tellico] [--map Column=Field,...] "
            "[--allow-duplicates] [--images DIR]",
            "Adds the books of a delimited text, Goodreads, LibraryThing or Tellico file to FILE (made when missing), "
            "skipping books already there unless --allow-duplicates, and prints the summary line. Covers of a Tellico "
            "file go to DIR.",
            Import},
        {"export-text",
            "export-text FILE OUT [--fields Title,Author,ISBN] [--delimiter ,] [--qualifier '\"'] [--header] "
            "[--line-breaks space|marker|keep] [--bom]",
            "Writes every book as a line of delimited UTF-8 text; --delimiter tab for a tab, --qualifier '' for none. "
            "Changes nothing when OUT exists.",
            ExportText},
        {"export-html",
            "export-html FILE FOLDER [--index NAME.cti] [--details NAME.cti] [--no-details] [--no-images] "
            "[--templates DIR] [--images DIR]",
            "Writes an HTML site of every book into FOLDER: index.html, a page per book in details/ and the covers in "
            "images/.",
            ExportHtml},
        {"series", "series FILE [--missing-only]",
            "Prints one line per series, tab-separated: name, the numbers held as ranges (\"1-5, 7\"), the missing "
            "numbers (up to the highest held or wished-for number, or the series' number of issues), how many "
            "volumes are read, how many are only wished for, and complete or incomplete. --missing-only leaves out "
            "the series with nothing missing.",
            Series},
    };
    return commands;
}

} // namespace cli
