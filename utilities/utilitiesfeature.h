#pragma once

// The utilities of the main window: "&About..." with the logo on the control bar, "Check for
// &Update..." with the automatic check at start, "Update Image Links..." and "Convert
// Currency...".

#include "uikit/commands.h"
#include "utilities/updatecheck.h"

class TUtilitiesFeature final : public ICommandFeature
{
public:
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;
    void CommandsUpdated() override;
    void FirstIdle() override;

    void ShowAbout();
    void ShowVersionCheck();
    void RepairFiles();
    void ConvertCurrency();
    // The check at start: silent unless something newer exists; then asks and shows it.
    void AutomaticUpdateCheck();
    // One request to the update file (proxy settings applied); "LastUpdateCheck" follows it.
    TUpdateResult RunUpdateCheck(QStringList& lines);

private:
    IMainWindowServices* m_services = nullptr;
    bool m_logoPictureSet = false;
};

// At the end of the program: the collection file type on the desktop, per user (see TAssociate).
void RegisterFileAssociation();
