/*
 * Registers one import command per format in the import menu and runs an import. The steps are:
 * pick a file, confirm the choices in TfmImport, build the books with progress and Cancel, ask
 * whether that many books may change, then commit them as one named change and show the summary.
 * Only the dialog's choices outlive it. A new reader is made from them, and TBookImporter reads
 * the whole file a second time. Until Commit, the importer can undo everything it built.
 */
#include "import/importfeature.h"

#include "import/bookimporter.h"
#include "import/importdialog.h"

#include "model/book.h"
#include "model/modelsettings.h"
#include "output/process.h"
#include "uikit/dialogs.h"
#include "uikit/windowservices.h"
#include "util/regini.h"

#include <QFileInfo>

namespace {

// The file dialog filter for the format chosen in the menu; Delimited and any other value share
// the delimited-text filter.
QString FilterOf(TImportFormat format)
{
    switch (format) {
    case TImportFormat::Goodreads:
        return QStringLiteral("Goodreads Export (*.csv);;All Files (*)");
    case TImportFormat::LibraryThing:
        return QStringLiteral("LibraryThing Export (*.tsv *.csv *.txt);;All Files (*)");
    case TImportFormat::Tellico:
        return QStringLiteral("Tellico Collection (*.tc *.xml);;All Files (*)");
    default:
        return QStringLiteral("Delimited Text (*.csv *.tsv *.txt);;All Files (*)");
    }
}

} // namespace

void TImportFeature::RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services)
{
    m_services = &services;
    struct TEntry
    {
        const char* name;
        const char* caption;
        const char* hint;
        TImportFormat format;
    };
    const TEntry entries[] = {
        {"acImportDelimited", "&Delimited Text (CSV)...", "Import Books from Delimited Text", TImportFormat::Delimited},
        {"acImportGoodreads", "&Goodreads Export...", "Import Books from a Goodreads Export", TImportFormat::Goodreads},
        {"acImportLibraryThing", "&LibraryThing Export...", "Import Books from a LibraryThing Export",
            TImportFormat::LibraryThing},
        {"acImportTellico", "&Tellico Collection...", "Import Books from a Tellico Collection", TImportFormat::Tellico},
    };
    // Menu positions start at 200 and step by 10 in the entries' order, so the four commands sit
    // at 200, 210, 220 and 230 under miImport.
    int order = 200;
    for (const TEntry& entry : entries) {
        // The Run lambda captures this copy, because entries is a local array that no longer
        // exists when the command runs.
        const TImportFormat format = entry.format;
        // Each command is enabled only while the open collection root is a TBookRoot.
        registry.AddCommand({.Name = QString::fromLatin1(entry.name),
            .Caption = QString::fromLatin1(entry.caption),
            .Hint = QString::fromLatin1(entry.hint),
            .Icon = QStringLiteral("document-import"),
            .Places = {{QStringLiteral("miImport"), order}},
            .Run = [this, format](bool) { ImportFrom(format); },
            .Enabled = [this] { return dynamic_cast<TBookRoot*>(m_services->CollectionRoot()) != nullptr; }});
        order += 10;
    }
}

bool TImportFeature::ImportFrom(TImportFormat format)
{
    m_services->CheckDemoCollection();
    auto* root = dynamic_cast<TBookRoot*>(m_services->CollectionRoot());
    if (!root)
        return false;
    TRegIniFile& settings = m_services->Settings();
    const QString section = QStringLiteral("fmImport");
    TFileDialogOptions options;
    options.Title = QStringLiteral("Import Books");
    options.Filter = FilterOf(format);
    options.Folder = settings.ReadString(section, QStringLiteral("Folder"), QString());
    const QString path = GetOpenFileName(options, m_services->DialogOwner());
    if (path.isEmpty())
        return false;
    // The folder is remembered as soon as a file is picked, even if the dialog is then cancelled.
    settings.WriteString(section, QStringLiteral("Folder"), QFileInfo(path).absolutePath());

    std::unique_ptr<IImportReader> reader;
    bool skipDuplicates = true;
    {
        // The dialog has its own scope, so it closes and stores its placement before the long
        // import starts; only the reader and the skip choice are taken from it.
        TfmImport dialog(m_services->DialogOwner(), *root, settings, path, format);
        if (ExecModal(dialog) != QDialog::Accepted)
            return false;
        reader = MakeImportReader(dialog.Format(), dialog.Columns());
        skipDuplicates = dialog.SkipDuplicates();
    }

    TBookImporter importer(*root, {skipDuplicates, ModelSettings().ImageFolder});
    TProcess process(m_services->DialogOwner());
    process.SetCaption(QStringLiteral("Import Books"));
    process.Start();
    QString error;
    // A null reader counts as not built, and in that case Build is never called.
    const bool built = reader && importer.Build(*reader, path, error, &process);
    process.Finish();
    // A stopped build is not an error: it falls through to the summary with Cancelled set and
    // nothing committed.
    if (!built && !importer.Summary().Cancelled) {
        // The file changed or became unreadable after the preview read it.
        ShowError(error, m_services->DialogOwner());
        m_services->UpdateCommands();
        return false;
    }
    const int count = int(importer.Books().size());
    // The question counts the built books, which leaves out skipped duplicates and unreadable
    // lines. Declining undoes the whole build.
    if (built
        && !MayChangeBooks(*m_services, count, QStringLiteral("An import of %1 books").arg(count),
            QStringLiteral("Import the books anyway?"))) {
        importer.Rollback();
        m_services->UpdateCommands();
        return false;
    }
    if (built)
        importer.Commit();
    const TImportSummary summary = importer.Summary();
    // The change is named by its count and committed with the first added book. An import that
    // added nothing, or was stopped, only refreshes the commands.
    if (built && summary.Imported > 0) {
        m_services->NameNextChange(summary.Imported == 1 ? QStringLiteral("Import of 1 Book")
                                                         : QStringLiteral("Import of %1 Books").arg(summary.Imported));
        m_services->CommitChange(importer.Books().front());
    }
    else
        m_services->UpdateCommands();
    // The summary is shown for stopped imports too.
    ShowInfo(summary.Text(), m_services->DialogOwner());
    return built && summary.Imported > 0;
}
