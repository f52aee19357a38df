/*
 * Adds the statistics command to the File menu. It opens the statistics window with the main
 * window's filters, its first folder field and its current view level, and is enabled only while
 * the services report a collection root.
 */
#include "stats/statsfeature.h"

#include "stats/statswindow.h"

#include "uikit/windowservices.h"

void TStatsFeature::RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services)
{
    m_services = &services;
    registry.AddCommand({.Name = "acStats",
        .Caption = "S&tatistics",
        .Hint = "Statistics",
        .Icon = "office-chart-bar",
        .Places = {{"miFile", 800, "S&tatistics..."}},
        .Run = [this](bool) { ShowStatistics(); },
        .Enabled = [this] { return m_services->CollectionRoot() != nullptr; }});
}

void TStatsFeature::ShowStatistics()
{
    TRootItem* root = m_services->CollectionRoot();
    if (!root)
        return;
    // Book and section filters are passed separately; the window picks one by the level it counts
    // at.
    TfmStats::Execute(m_services->DialogOwner(), *root, m_services->Settings(), m_services->LevelFilter(lvMain),
        m_services->LevelFilter(lvSection), m_services->FirstFolderField(), m_services->CurrentViewLevel());
    m_services->UpdateCommands();
}
