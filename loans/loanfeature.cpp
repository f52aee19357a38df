/*
 * Registers the loan menu, toolbar and four commands, and runs them through the main window
 * services stored at registration. Lending and returning act on the book behind the current item;
 * a section stands for the book that owns it. Lending builds a new record and adds it to the loan
 * list only after OK. Returning edits a duplicate of the current loan and swaps it in after OK. A
 * change is committed through CommitChange; a cancelled dialog refreshes the commands instead.
 * CommandsUpdated puts the overdue count in a status panel.
 */
#include "loans/loanfeature.h"

#include "loans/loandialogs.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/rootitem.h"
#include "model/textutil.h"
#include "uikit/dialogs.h"
#include "uikit/windowservices.h"

void TLoanFeature::RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services)
{
    // Every other method uses m_services, so RegisterCommands has to run first.
    m_services = &services;
    registry.AddMenu({.Name = "miLoans", .Caption = "L&oans", .Order = 650});
    registry.AddToolbar({.Name = "tbLoan",
        .Title = "Loans",
        .ShowCommand = "acShowLoanBar",
        .ShowCaption = "&Loans",
        .ShowOrder = 145,
        .ShownByDefault = true});
    registry.AddCommand({.Name = "acLoanItem",
        .Caption = "&Loan Book",
        .Hint = "Loan Book",
        .Icon = "vellumbrix-loan",
        .Places = {{"miLoans", 100}, {"tbLoan", 100}},
        .Run = [this](bool) { LoanItem(); },
        .Enabled =
            [this] {
                // Lending is offered only for a book that has no current loan.
                TDataItem* item = LendableItem();
                return item && !item->CurrentLoan();
            }});
    registry.AddCommand({.Name = "acReturnItem",
        .Caption = "&Return Book",
        .Hint = "Return Book",
        .Icon = "vellumbrix-return",
        .Places = {{"miLoans", 110}, {"tbLoan", 110}},
        .Run = [this](bool) { ReturnItem(); },
        .Enabled =
            [this] {
                TDataItem* item = LendableItem();
                return item && item->CurrentLoan();
            }});
    registry.AddCommand({.Name = "acLoanList",
        .Caption = "&Manage Loans",
        .Hint = "Manage Loans",
        .Icon = "view-calendar-list",
        .Places = {{"miLoans", 200}, {"tbLoan", 150}},
        .Run = [this](bool) { ManageLoans(); },
        .Enabled = [this] { return m_services->CollectionRoot() != nullptr; }});
    registry.AddCommand({.Name = "acLoanSettings",
        .Caption = "Loan &Settings",
        .Hint = "Loan Settings",
        .Icon = "configure",
        .Places = {{"miLoans", 210}},
        .Run = [this](bool) { LoanSettings(); }});
}

void TLoanFeature::CommandsUpdated()
{
    TRootItem* root = m_services ? m_services->CollectionRoot() : nullptr;
    // Three overdue loans show "3 overdue"; with none, the panel text is cleared.
    const int overdue = root ? root->Loans().CountOverdue(TodayDays()) : 0;
    m_services->SetStatusText(
        QStringLiteral("pnOverdue"), overdue > 0 ? QStringLiteral("%1 overdue").arg(overdue) : QString());
}

TDataItem* TLoanFeature::LendableItem() const
{
    TDataItem* item = m_services->CurrentItem();
    // A section maps to its owning book. Any other item counts only if it is a book itself;
    // otherwise the result is null.
    if (auto* section = dynamic_cast<TSection*>(item))
        return dynamic_cast<TBook*>(section->Owner());
    return dynamic_cast<TBook*>(item);
}

bool TLoanFeature::LoanItem()
{
    TRootItem* root = m_services->CollectionRoot();
    TDataItem* item = LendableItem();
    // A book that is out is not lent again.
    if (!root || !item || item->CurrentLoan())
        return false;
    TLoanList& loans = root->Loans();
    // The new record stays owned here while the dialog runs. On Cancel the unique_ptr frees it and
    // the list is unchanged.
    auto loan = std::make_unique<TLoanInfo>(root, &loans);
    loan->SetLoanedItem(item);
    if (!TfmLoan::Execute(
            m_services->DialogOwner(), *root, m_services->Settings(), loan.get(), false, TEditMode::Add)) {
        m_services->UpdateCommands();
        return false;
    }
    loans.AddLoan(std::move(loan));
    m_services->CommitChange(item);
    return true;
}

bool TLoanFeature::ReturnItem()
{
    TRootItem* root = m_services->CollectionRoot();
    TDataItem* item = LendableItem();
    TLoanInfo* current = item ? item->CurrentLoan() : nullptr;
    if (!root || !current)
        return false;
    // The dialog works on a duplicate; on Cancel, copy deletes it and the current loan stays as it
    // was.
    std::unique_ptr<TDataItem> copy = current->Duplicate(current->Owner(), current->Container(), true);
    auto* duplicate = static_cast<TLoanInfo*>(copy.get());
    if (!TfmLoan::Execute(m_services->DialogOwner(), *root, m_services->Settings(), duplicate, true, TEditMode::Edit)) {
        m_services->UpdateCommands();
        return false;
    }
    // Ownership moves from copy into the loan list through ReplaceLoan.
    copy.release();
    root->Loans().ReplaceLoan(current, std::unique_ptr<TLoanInfo>(duplicate));
    m_services->CommitChange(item);
    return true;
}

void TLoanFeature::ManageLoans()
{
    TRootItem* root = m_services->CollectionRoot();
    if (!root)
        return;
    TfmLoanList window(m_services->DialogOwner(), *root, m_services->Settings());
    ExecModal(window);
    // Any change made in the window is committed with the current item; otherwise only the
    // commands are refreshed.
    if (window.Changed())
        m_services->CommitChange(m_services->CurrentItem());
    else
        m_services->UpdateCommands();
}

void TLoanFeature::LoanSettings()
{
    TfmLoanSettings::Execute(m_services->DialogOwner());
}
