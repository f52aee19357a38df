/*
 * Registers four commands with the main window's command registry and runs them through the
 * services saved at registration: two open the Series window, one prints the missing volumes of
 * the window's series rows, and one switches the wish list filter on and off. The enabled, visible
 * and checked callbacks are lambdas that query the services each time they run instead of caching
 * any state. RegisterCommands must run before any other member, since each of them dereferences
 * the saved services pointer.
 */
#include "series/seriesfeature.h"

#include "series/serieswindow.h"

#include "model/book.h"
#include "model/filters.h"
#include "uikit/windowservices.h"

void TSeriesFeature::RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services)
{
    m_services = &services;
    registry.AddCommand({.Name = "acSeries",
        .Caption = "S&eries...",
        .Hint = "Volumes held and missing per series",
        .Icon = "view-list-tree",
        .Places = {{"miView", 800}},
        .Run = [this](bool) { ShowSeries(); },
        .Enabled = [this] { return m_services->CollectionRoot() != nullptr; }});
    // The tree popup's variant is visible only on a series folder; both commands run the same
    // ShowSeries, which reads the selected folder itself.
    registry.AddCommand({.Name = "acSeriesOfFolder",
        .Caption = "S&eries...",
        .Hint = "Volumes held and missing of this series",
        .Icon = "view-list-tree",
        .Places = {{"pmTree", 190}},
        .Run = [this](bool) { ShowSeries(); },
        .Visible = [this] { return SelectedSeries() != nullptr; }});
    registry.AddCommand({.Name = "acPrintMissingVolumes",
        .Caption = "Print &Missing Volumes...",
        .Hint = "Print the volumes held and missing per series",
        .Places = {{"miView", 805}},
        .Run
        = [this](bool) { PrintMissingVolumes(*m_services, WindowSeriesRows(*m_services), m_services->DialogOwner()); },
        .Enabled = [this] { return m_services->CollectionRoot() != nullptr; }});
    // Its check mark follows IsWishListShown, so it reflects the filter's state even when the
    // filter was changed by other means.
    registry.AddCommand({.Name = "acWishList",
        .Caption = "&Wish List",
        .Hint = "Show the books not in the collection",
        .Icon = "bookmarks",
        .Places = {{"miView", 810}},
        .Checkable = true,
        .Run = [this](bool on) { ShowWishList(on); },
        .Enabled = [this] { return m_services->CollectionRoot() && m_services->LevelFilter(lvMain); },
        .Checked = [this] { return IsWishListShown(); }});
}

bool TSeriesFeature::IsWishListShown() const
{
    const TFilterFieldRefList* filter = m_services->LevelFilter(lvMain);
    return filter && IsWishList(*filter);
}

void TSeriesFeature::ShowWishList(bool on)
{
    TRootItem* root = m_services->CollectionRoot();
    TFilterFieldRefList* filter = m_services->LevelFilter(lvMain);
    if (!root || !filter)
        return;
    // The leading :: calls the free ShowWishList that rewrites the filter, not this member of the
    // same name; switching off only disables the filter and leaves its fields as they are.
    if (on)
        ::ShowWishList(*filter, root->MetaInfo());
    else
        filter->SetEnabled(false);
    // In both cases the window is told that its filter changed.
    m_services->FilterChanged();
}

TLookupItem* TSeriesFeature::SelectedSeries() const
{
    const TFolderSelection folder = m_services->SelectedFolder(false);
    // The selection counts only when its folder's field is the series field; folders of other
    // fields give null.
    return folder.Field && folder.Field->FieldID() == fidSeries ? folder.Item : nullptr;
}

void TSeriesFeature::ShowSeries()
{
    if (!m_services->CollectionRoot())
        return;
    TfmSeries::Execute(*m_services, SelectedSeries());
    m_services->UpdateCommands();
}
