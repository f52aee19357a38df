#pragma once

// Lending from the main window: "Loan Book" and "Return Book" for the current book, "Manage
// Loans" and "Loan Settings", in the Loans menu and the loan toolbar; the status bar tells how
// many loans are overdue.

#include "uikit/commands.h"

class TDataItem;

class TLoanFeature final : public ICommandFeature
{
public:
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;
    void CommandsUpdated() override;

    // The loan dialog for a new loan of the current book; true when lent.
    bool LoanItem();
    // The loan dialog on a copy of the current book's loan in return mode; true when changed.
    bool ReturnItem();
    void ManageLoans();
    void LoanSettings();

    // The object lending acts on: the current book, or the book of the current story.
    TDataItem* LendableItem() const;

private:
    IMainWindowServices* m_services = nullptr;
};
