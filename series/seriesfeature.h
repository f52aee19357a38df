#pragma once

// "Series..." in the View menu and in the popup menu of a series folder: the Series window,
// on the series of that folder. "Wish List" in the View menu: the books not in the collection.

#include "uikit/commands.h"

class TLookupItem;

class TSeriesFeature final : public ICommandFeature
{
public:
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;
    void ShowSeries();
    // On: the window's book filter becomes In Collection = No alone; off: the filter is off.
    void ShowWishList(bool on);
    bool IsWishListShown() const;

private:
    // The series of the folder selected in the tree, null when that is no series folder.
    TLookupItem* SelectedSeries() const;

    IMainWindowServices* m_services = nullptr;
};
