// The export commands of the command-line tool: delimited text and the HTML site.

#include "commands.h"

#include "model/book.h"
#include "model/fields.h"
#include "model/modelsettings.h"
#include "model/reporter.h"
#include "output/htmlexport.h"
#include "output/render.h"
#include "output/templates.h"
#include "output/textexport.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <limits>

namespace cli {

namespace {

// Messages go to standard error; questions are answered No, so nothing is replaced unasked.
class TExportReporter final : public IReporter
{
public:
    void ShowInfo(const QString& text) override { PrintError(text); }
    // Setting failed lets a command exit 1 when loading reports an error yet still answers true.
    void ShowError(const QString& text) override
    {
        PrintError(text);
        failed = true;
    }
    // The hint tells the user what to do, since the tool cannot ask. Answering No leaves failed
    // unset, so the caller's own result decides the exit code.
    bool AskYesNo(const QString& text) override
    {
        PrintError(text + QStringLiteral(" No: remove it first or choose another name."));
        return false;
    }
    // Cancel is answered without marking failure.
    Answer AskYesNoCancel(const QString& text) override
    {
        PrintError(text);
        return Cancel;
    }
    bool failed = false;
};

// The scope installs the export reporter for a command and restores the previous one on
// destruction. It must exist before loading so that load messages reach the console.
class TScope
{
public:
    TScope() { m_previous = SetReporter(&reporter); }
    ~TScope() { SetReporter(m_previous); }
    TExportReporter reporter;

private:
    IReporter* m_previous;
};

// A book field named by its name or its label, without regard to case or "&".
TDataField* FindBookField(const TMetaInfo& meta, const QString& name)
{
    // Trimming lets "Title, Author" with spaces after the commas match.
    const QString wanted = name.trimmed();
    for (int i = 0; i < meta.Fields().Count(); ++i) {
        TDataField* field = meta.Fields().Field(i);
        // Only level-2 fields qualify, the same level the column list in ExportText is built for.
        if (!field->HasLevel(2))
            continue;
        // For each field, the name and then the label are compared; the first field in list order
        // that matches wins.
        if (field->Name().compare(wanted, Qt::CaseInsensitive) == 0
            || field->GetDisplayLabel().compare(wanted, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

// "tab" and "\t" name the tab character, which a shell makes awkward to pass.
QString Unescaped(const QString& text)
{
    // Only these two spellings change; any other value, such as ";" or "|", is used as given.
    if (text == QLatin1String("tab") || text == QLatin1String("\\t"))
        return QStringLiteral("\t");
    return text;
}

} // namespace

// Options are parsed first, then the collection is loaded, the columns are chosen and the text
// exporter runs. Bad options exit 2 before the file is read.
int ExportText(const QStringList& args)
{
    const QString usage = QStringLiteral(
        "Usage: vellumbrix-book-cli export-text FILE OUT [--fields \"Title,Author,ISBN\"] [--delimiter ,] "
        "[--qualifier '\"'] [--header] [--line-breaks space|marker|keep] [--bom]");
    QStringList positional;
    QString fieldNames;
    QString delimiter = QStringLiteral(",");
    QString qualifier = QStringLiteral("\"");
    QString lineBreak = QStringLiteral(" ");
    bool header = false;
    bool bom = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // An option given last without its value fails this test and falls to the "--" branch, so
        // a trailing "--delimiter" is a usage error.
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--fields") && hasValue) {
            fieldNames = args.at(++i);
        } else if (arg == QLatin1String("--delimiter") && hasValue) {
            delimiter = Unescaped(args.at(++i));
        } else if (arg == QLatin1String("--qualifier") && hasValue) {
            qualifier = args.at(++i);
        } else if (arg == QLatin1String("--line-breaks") && hasValue) {
            // Each mode sets the string handed to the exporter as LineBreak: a space, the two
            // characters backslash and n, or CR LF.
            const QString mode = args.at(++i);
            if (mode == QLatin1String("space"))
                lineBreak = QStringLiteral(" ");
            else if (mode == QLatin1String("marker"))
                lineBreak = QStringLiteral("\\n");
            else if (mode == QLatin1String("keep"))
                lineBreak = QStringLiteral("\r\n");
            else
                return UsageError(usage);
        } else if (arg == QLatin1String("--header")) {
            header = true;
        } else if (arg == QLatin1String("--bom")) {
            bom = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return UsageError(usage);
        } else {
            positional.append(arg);
        }
    }
    // An empty delimiter, as from --delimiter "", is refused; an empty qualifier is accepted.
    if (positional.size() != 2 || delimiter.isEmpty())
        return UsageError(usage);
    // The scope is declared before the root, so it outlives it and still catches messages from the
    // root's destruction.
    TScope scope;
    TBookRoot root;
    if (!root.LoadFromFile(positional.at(0), false) || scope.reporter.failed)
        return 1;
    TColumnFieldRefList fields(nullptr, 2, &root.MetaInfo());
    if (fieldNames.isEmpty()) {
        // Without --fields the default level-2 columns are used, and IDs with no field are skipped
        // silently.
        for (int id : root.MetaInfo().DefaultColumns[2]) {
            if (TDataField* field = root.MetaInfo().FieldByID(id))
                fields.AddColumnField(field, field->DefaultWidth());
        }
    } else {
        // SkipEmptyParts ignores doubled or trailing commas such as "Title,,Author,".
        for (const QString& name : fieldNames.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            TDataField* field = FindBookField(root.MetaInfo(), name);
            if (!field) {
                PrintError(QStringLiteral("No book field \"%1\".").arg(name.trimmed()));
                // An unknown field name counts as wrong usage even though the file has already
                // loaded.
                return 2;
            }
            fields.AddColumnField(field, field->DefaultWidth());
        }
    }
    TExportAscii exporter;
    exporter.ShowWindow = false;
    exporter.Items = &root.Books();
    exporter.Fields = &fields;
    exporter.FileName = positional.at(1);
    exporter.Delimiter = delimiter;
    exporter.Qualifier = qualifier;
    exporter.LineBreak = lineBreak;
    exporter.IncludeFieldNames = header;
    exporter.ByteOrderMark = bom;
    return exporter.Run(std::numeric_limits<int>::max(), TExport::ttFile) ? 0 : 1;
}

// Both templates are resolved before the collection is loaded, so a bad template name fails
// without reading the file. The export then runs with details optional.
int ExportHtml(const QStringList& args)
{
    const QString usage
        = QStringLiteral("Usage: vellumbrix-book-cli export-html FILE FOLDER [--index NAME.cti] "
                         "[--details NAME.cti] [--no-details] [--no-images] [--templates DIR] [--images DIR]");
    QStringList positional;
    // The defaults are description files in the shipped template folder, not stylesheets.
    QString indexName = QStringLiteral("exportindex_item_standard.cti");
    QString detailsName = QStringLiteral("exportdetails_item_standard.cti");
    QString templateFolder = ShippedTemplateFolder();
    bool images = true;
    QString imageFolder;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--index") && hasValue)
            indexName = args.at(++i);
        else if (arg == QLatin1String("--details") && hasValue)
            detailsName = args.at(++i);
        else if (arg == QLatin1String("--no-details"))
            detailsName.clear();
        else if (arg == QLatin1String("--no-images"))
            images = false;
        else if (arg == QLatin1String("--templates") && hasValue)
            templateFolder = args.at(++i);
        else if (arg == QLatin1String("--images") && hasValue)
            imageFolder = args.at(++i);
        else if (arg.startsWith(QLatin1String("--")))
            return UsageError(usage);
        else
            positional.append(arg);
    }
    if (positional.size() != 2)
        return UsageError(usage);
    // Relative cover names resolve against the image folder; the window's default is the
    // "Images" folder beside the collections.
    if (imageFolder.isEmpty())
        imageFolder = QFileInfo(positional.at(0)).absoluteDir().filePath(QStringLiteral("Images"));
    // The setting is made before loading and ends in "/" so cover names can be appended. For FILE
    // books/my.xml without --images, it becomes the absolute path of books/Images/.
    ModelSettings().ImageFolder = QDir(imageFolder).absolutePath() + QLatin1Char('/');
    TScope scope;
    TBookRoot root;
    // A template is named by its description file, which names its stylesheet and its use.
    const auto stylesheetOf = [&](const QString& name, const QString& type, QString& path) {
        // The lambda reads the description, checks its declared use and hands back the stylesheet
        // path beside it. It prints its own message and answers false on a missing file, an
        // unreadable one or the wrong type.
        TTemplate description;
        QString error;
        const QString info = QDir(templateFolder).filePath(name);
        if (!QFileInfo::exists(info) || !description.ReadInfoFile(info, root.GetFileTypeName(), &error)) {
            PrintError(
                error.isEmpty() ? QStringLiteral("Template \"%1\" not found in %2").arg(name, templateFolder) : error);
            return false;
        }
        // Passing an exportdetails description to --index stops here with a message naming both
        // types.
        if (description.TemplateType != type) {
            PrintError(QStringLiteral("Template \"%1\" is a \"%2\" template, not \"%3\".")
                           .arg(name, description.TemplateType, type));
            return false;
        }
        path = QDir(templateFolder).filePath(description.XslFileName);
        return true;
    };
    QString indexXsl;
    QString detailsXsl;
    // The || short-circuits, so details are checked only when the index template is valid and
    // details were not switched off.
    if (!stylesheetOf(indexName, QStringLiteral("exportindex"), indexXsl)
        || (!detailsName.isEmpty() && !stylesheetOf(detailsName, QStringLiteral("exportdetails"), detailsXsl)))
        return 1;
    if (!root.LoadFromFile(positional.at(0), false) || scope.reporter.failed)
        return 1;
    TExportHtmlProcess process(&root);
    process.ShowWindow = false;
    process.Items = &root.Books();
    process.ExportFolder = positional.at(1);
    process.IndexXsl = indexXsl;
    process.DetailsXsl = detailsXsl;
    // The details flag follows the stylesheet, which stays empty after --no-details.
    process.MakeDetails = !detailsXsl.isEmpty();
    process.CopyImages = images;
    // The tool links no image library: no thumbnails.
    process.MakeThumbnails = false;
    return process.Export() ? 0 : 1;
}

} // namespace cli
