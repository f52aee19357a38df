#pragma once

// "Statistics" in the File menu: the statistics window on the first folder field of the current
// view.

#include "uikit/commands.h"

class TStatsFeature final : public ICommandFeature
{
public:
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;
    void ShowStatistics();

private:
    IMainWindowServices* m_services = nullptr;
};
