#pragma once

// Importing books from other programs' files: the entries of "Import From" beside "Other
// Collection...", the import dialog, the import with progress and Cancel, and the summary.

#include "import/importreader.h"

#include "uikit/commands.h"

class TImportFeature final : public ICommandFeature
{
public:
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;

    // Asks for a file, shows the import dialog and imports; true when books were added.
    bool ImportFrom(TImportFormat format);

private:
    IMainWindowServices* m_services = nullptr;
};
