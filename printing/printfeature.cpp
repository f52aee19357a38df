/*
 * Registers the print command and, when it runs, opens the print dialog on the window's selected
 * rows. The command is enabled only while the window has a collection root. Running it keeps only
 * the selected rows that fit the current view level: books at the main level, sections otherwise.
 * It passes null when none are left. RegisterCommands must run before ShowPrint, because it stores
 * the services pointer that ShowPrint and the Enabled check use.
 */
#include "printing/printfeature.h"

#include "printing/printdialog.h"

#include "model/book.h"
#include "model/dataobject.h"
#include "model/fields.h"
#include "uikit/appfolders.h"
#include "uikit/windowservices.h"

void TPrintFeature::RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services)
{
    m_services = &services;
    registry.AddCommand({.Name = "acPrintDetailsReport",
        .Caption = "&Print...",
        .Hint = "Print",
        .Icon = "document-print",
        .Places = {{"miFile", 150}, {"pmList", 500}, {"tbView", 900}},
        .Run = [this](bool) { ShowPrint(); },
        .Enabled = [this] { return m_services->CollectionRoot() != nullptr; }});
}

void TPrintFeature::ShowPrint()
{
    TRootItem* root = m_services->CollectionRoot();
    if (!root)
        return;
    // The selected rows when there are any, else the whole collection.
    TDataRefList rows;
    m_services->SelectedItems(rows);
    const int level = m_services->CurrentViewLevel();
    // Folder rows are no books: only the books (or stories) of the selection print.
    TDataRefList selection;
    for (TDataItem* item : rows) {
        if (level == lvMain ? dynamic_cast<TBook*>(item) != nullptr : dynamic_cast<TSection*>(item) != nullptr)
            selection.Add(item);
    }
    ShowPrintDialog(
        *root, selection.Count() > 0 ? &selection : nullptr, level, m_services->Settings(),
        AppFolder() + QStringLiteral("Templates"),
        [this](TSortFieldRefList& list) { return m_services->SelectFields(list, QStringLiteral("for printing")); },
        m_services->DialogOwner());
    // Command states are refreshed after the modal dialog closes, whatever it returned.
    m_services->UpdateCommands();
}
