/*
 * Adds the Export To submenu under File, with three commands that each hand the open collection
 * and the selected books to one export dialog. RegisterCommands stores the window services that
 * RunExport later relies on, so it must run before any command does. It also installs the JPEG
 * thumbnail maker for the HTML export. All three commands share one enabled test, which passes
 * only while a collection root exists.
 */
#include "output/outputfeature.h"

#include "output/exportdialogs.h"
#include "output/jpegthumbnail.h"

#include "model/book.h"
#include "model/dataobject.h"
#include "uikit/windowservices.h"

void TOutputFeature::RegisterCommands(TCommandRegistry& r, IMainWindowServices& services)
{
    m_services = &services;
    InstallJpegThumbnailMaker();
    r.AddMenu({.Name = "miExport", .Caption = "&Export To", .Container = "miFile", .Order = 210});
    const auto enabled = [this] { return m_services->CollectionRoot() != nullptr; };
    r.AddCommand({.Name = "acExportAscii",
        .Caption = "&Text...",
        .Icon = "document-export",
        .Places = {{"miExport", 100}},
        .Run = [this](bool) { RunExport(&ShowTextExport); },
        .Enabled = enabled});
    r.AddCommand({.Name = "acExportXSL",
        .Caption = "&HTML...",
        .Hint = "Export to HTML",
        .Icon = "document-export",
        .Places = {{"miExport", 110}},
        .Run = [this](bool) { RunExport(&ShowHtmlExport); },
        .Enabled = enabled});
    r.AddCommand({.Name = "acExportXML",
        .Caption = "&XML...",
        .Hint = "Export to XML",
        .Icon = "document-export",
        .Places = {{"miExport", 120}},
        .Run = [this](bool) { RunExport(&ShowXmlExport); },
        .Enabled = enabled});
}

void TOutputFeature::RunExport(bool (*show)(QWidget*, const TExportInput&))
{
    // The root is checked again here rather than trusting the enabled test, and with no root no
    // dialog is shown.
    TRootItem* root = m_services->CollectionRoot();
    if (!root)
        return;
    // Only books count as a selection: in a folder list the selected rows are lookup values.
    TDataRefList rows;
    m_services->SelectedItems(rows);
    TDataRefList selection;
    for (TDataItem* item : rows) {
        if (dynamic_cast<TBook*>(item))
            selection.Add(item);
    }
    TExportInput input;
    input.Root = root;
    input.Settings = &m_services->Settings();
    // selection lives in this stack frame, so the input may point at it only while show runs. An
    // empty list stands for no selection.
    input.Selection = &selection;
    input.Level = m_services->CurrentViewLevel();
    show(m_services->DialogOwner(), input);
    // The dialog's bool answer is ignored; the command states are refreshed whatever it returns.
    m_services->UpdateCommands();
}
