#pragma once

// "&Print..." in the File menu, the list's popup menu, the details panel's popup menu and the
// View toolbar: the print dialog on the chosen books.

#include "uikit/commands.h"

class TPrintFeature final : public ICommandFeature
{
public:
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;
    void ShowPrint();

private:
    IMainWindowServices* m_services = nullptr;
};
