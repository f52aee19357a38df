/*
 * Registers the Add and Edit book commands and runs the book dialog for each. Adding creates the
 * book in the collection's list first, gives it defaults, the next index and any prefill, and
 * frees it again if the dialog is cancelled. Editing runs the dialog on a duplicate; on OK the
 * book's loans and current loan move to the duplicate, the old book is freed and the duplicate is
 * added to the list in its place. Both paths end by committing through the window services, which
 * take the book to show.
 */
#include "editing/bookeditingfeature.h"

#include "editing/bookdialog.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/modelsettings.h"
#include "uikit/windowservices.h"

namespace {

// At book level a story stands for the book that holds it.
TBook* BookOf(TDataItem* item)
{
    if (auto* book = dynamic_cast<TBook*>(item))
        return book;
    // A section's owner is taken as its book; the result is null when that owner is not a TBook.
    if (auto* section = dynamic_cast<TSection*>(item))
        return dynamic_cast<TBook*>(section->Owner());
    // Any other kind of item, or none, gives null, which disables the Edit command.
    return nullptr;
}

} // namespace

void TBookEditingFeature::RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services)
{
    // Kept before the commands are added, because their Run and Enabled lambdas read it later.
    m_services = &services;
    services.SetItemAdder([this](const TItemPrefill& prefill) { return AddBook(prefill); });
    registry.AddCommand({.Name = "acAddItem",
        .Caption = "&Add Book...",
        .Hint = "Add New Book",
        .Icon = "vellumbrix-book-add",
        .Shortcut = QKeySequence(Qt::SHIFT | Qt::Key_Insert),
        .Places = {{"miEdit", 100}, {"tbEdit", 100}, {"pmList", 100, "&Add..."}},
        .ToolbarText = true,
        .Run = [this](bool) { AddBook(); },
        .Enabled = [this] { return m_services->CollectionRoot() && m_services->HasSelectedNode(); }});
    registry.AddCommand({.Name = "acEditItem",
        .Caption = "&Edit Book...",
        .Hint = "Edit Selected Book",
        .Icon = "document-edit",
        .Shortcut = QKeySequence(Qt::CTRL | Qt::Key_Return),
        .Places = {{"miEdit", 110}, {"tbEdit", 110}, {"pmList", 110, "&Edit..."}, {"pmTree", 110, "&Edit..."}},
        .Run = [this](bool) { EditBook(); },
        .Enabled = [this] { return BookOf(m_services->CurrentItem()) != nullptr; }});
}

bool TBookEditingFeature::AddBook(const TItemPrefill& prefill)
{
    m_services->CheckDemoCollection();
    TRootItem* root = m_services->CollectionRoot();
    if (!root)
        return false;
    TMainDataList& books = root->Items();
    TDataItem* added = books.AddNew();
    auto* book = dynamic_cast<TBook*>(added);
    if (!book)
        return false;
    book->ApplyDefaults();
    // The index is only read here; NextIndex moves on after OK, so a cancelled add leaves it for
    // the next book.
    if (ModelSettings().AutoIncrementIndex)
        book->SetIndex(root->NextIndex());
    if (prefill)
        prefill(*book);
    std::vector<std::unique_ptr<TDataItem>> released;
    TfmBook dialog(m_services->DialogOwner(), *root, m_services->Settings());
    dialog.ReleasedItems = &released;
    // The book already sits in the list since AddNew, so a cancel must free it there.
    if (!TfmDataItemBase::Execute(dialog, book, TEditMode::Add)) {
        books.FreeItem(book);
        // Lookup lists changed in the manager are kept, and the window shows them as they are.
        if (dialog.ListsChanged())
            m_services->CommitChange(nullptr);
        else
            m_services->UpdateCommands();
        return false;
    }
    // Reserving the number only now means two cancelled adds followed by one OK use the same
    // index.
    if (ModelSettings().AutoIncrementIndex)
        root->IncrementNextIndex();
    m_services->CommitChange(book);
    return true;
}

bool TBookEditingFeature::EditBook()
{
    TBook* book = BookOf(m_services->CurrentItem());
    TRootItem* root = m_services->CollectionRoot();
    if (!book || !root)
        return false;
    TMainDataList& books = root->Items();
    // The dialog edits this copy, so a cancelled edit leaves the book in the list as it was.
    std::unique_ptr<TDataItem> copy = book->Duplicate(&books, &books, true);
    auto* duplicate = static_cast<TBook*>(copy.get());
    std::vector<std::unique_ptr<TDataItem>> released;
    TfmBook dialog(m_services->DialogOwner(), *root, m_services->Settings());
    dialog.ReleasedItems = &released;
    if (!TfmDataItemBase::Execute(dialog, duplicate, TEditMode::Edit)) {
        // The lookup lists are already changed in the collection, so even a cancelled edit commits
        // to refresh the window.
        if (dialog.ListsChanged())
            m_services->CommitChange(book);
        return false;
    }
    // The copy takes the book's place: its loans follow it, and the list's rows let go of the
    // book before it is freed.
    m_services->BeginCollectionChange();
    // Loans and the current loan are moved while the old book still exists; FreeItem comes after
    // them.
    root->Loans().MoveLoans(book, duplicate);
    duplicate->SetCurrentLoan(book->CurrentLoan());
    books.FreeItem(book);
    books.AddOwned(std::move(copy));
    m_services->CommitChange(duplicate);
    return true;
}
