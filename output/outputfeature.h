#pragma once

// "&Export To" in the File menu: text, HTML and XML export of all or the selected books.

#include "uikit/commands.h"

struct TExportInput;
class TDataRefList;

class TOutputFeature final : public ICommandFeature
{
public:
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;

private:
    // Runs show with the collection and the selected books of the list (none when nothing is selected).
    void RunExport(bool (*show)(QWidget*, const TExportInput&));

    IMainWindowServices* m_services = nullptr;
};
