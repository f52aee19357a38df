#pragma once

// Adding and editing books from the main window: Add (Shift+Ins), Edit (Ctrl+Enter, double-click),
// in the Edit menu, the list and tree popup menus and the edit toolbar.

#include "uikit/commands.h"
#include "uikit/windowservices.h"

class TDataItem;

class TBookEditingFeature final : public ICommandFeature
{
public:
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;

    // A new book with the defaults and the next index, filled by prefill (when given), through
    // the book dialog; true when added.
    bool AddBook(const TItemPrefill& prefill = {});
    // The current book (the book of a selected story) through the book dialog, edited on a copy
    // that takes the book's place on OK; true when changed.
    bool EditBook();

private:
    IMainWindowServices* m_services = nullptr;
};
