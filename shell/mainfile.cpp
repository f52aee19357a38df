// The collection file commands: new, open, save, save as, merging another collection, duplicate
// and remove, and the demo collection.

#include "mainbase.h"

#include "fieldnames.h"
#include "uikit/selectfields.h"

#include "detailspanel.h"
#include "filterdialog.h"
#include "folderbrowser.h"
#include "prefsdialog.h"

#include "browse/folderlogic.h"
#include "uikit/accesskeys.h"
#include "uikit/appfolders.h"
#include "uikit/commands.h"
#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "uikit/formplacement.h"
#include "uikit/appearance.h"
#include "uikit/mainimages.h"
#include "uikit/prefs.h"
#include "uikit/processwindow.h"
#include "uikit/sizepanel.h"

#include "model/errors.h"
#include "model/fields.h"
#include "model/filters.h"
#include "model/loan.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "model/undohistory.h"
#include "output/templates.h"
#include "util/collectionlock.h"
#include "util/flagscope.h"
#include "util/helpers.h"
#include "util/projectsite.h"
#include "util/regini.h"

#include "util/fileidentity.h"
#include "util/savefile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

void TfmMainBase::NewCollection()
{
    BeginListChange();
    m_root->WaitForSave();
    m_root->Clear();
    m_lock.Unlock();
    WatchCollectionFile();
    m_root->MetaInfo().LoadLabelsFromRegistry(Settings());
    ResetHistory();
    ListReady = true;
    m_state.Clear();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateTitle();
    UpdateActions();
}

bool TfmMainBase::LockCollection(TCollectionLock& lock, const QString& file)
{
    QString error;
    // Only another live program holding the file stops us; a folder without write permission
    // still opens (saving then reports why it cannot write).
    if (lock.Lock(file, &error) == TCollectionLock::Result::InUse) {
        ShowError(error, this);
        return false;
    }
    return true;
}

void TfmMainBase::OpenCollection()
{
    TBookPrefs& prefs = Prefs();
    const QString file = GetOpenFileName(
        {QStringLiteral("Open Collection"), prefs.DataFolder, QString(), CollectionFileFilter(), QString(), false},
        this);
    if (file.isEmpty())
        return;
    // Another program writing the file (the command-line tool) keeps it from being opened; the
    // file this window holds is simply read again.
    const bool sameFile = m_lock.IsLocked()
        && TCollectionLock::LockPathFor(file) == TCollectionLock::LockPathFor(m_lock.CollectionPath());
    TCollectionLock next;
    if (!sameFile && !LockCollection(next, file))
        return;
    BeginListChange();
    // The load may ask about a damaged file: meanwhile nothing of the old collection shows.
    UpdateStatusBar();
    m_details->ShowDetails();
    if (m_root->LoadFromFile(file, prefs.AutoBackup)) {
        if (!sameFile)
            m_lock = std::move(next);
        MakeCurrentCollection(m_root->FileName());
        BuildColumns();
        BuildFolderMenus();
    } else if (!prefs.CurrentDatabase.isEmpty() && !m_root->LoadFromFile(prefs.CurrentDatabase, prefs.AutoBackup)) {
        m_root->Clear();
        m_lock.Unlock();
    }
    ResetHistory();
    WatchCollectionFile();
    UpdateTitle();
    ListReady = true;
    m_state.Clear();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateActions();
}

bool TfmMainBase::SaveCollection()
{
    if (m_root->FileName().isEmpty())
        return SaveCollectionAs();
    if (m_root->FileChangedOnDisk()) {
        // A dialog may hold objects of the collection: the change is taken over once it closes.
        if (!CanReplaceCollection()) {
            m_root->MarkUnsavedChange();
            ScheduleDiskCheck(0);
            return true;
        }
        return SaveIntoChangedFile();
    }
    const bool saved = m_root->SaveToFile(m_root->FileName());
    if (saved)
        ShowDiskStatus(QString());
    return saved;
}

bool TfmMainBase::SaveCollectionAs()
{
    TBookPrefs& prefs = Prefs();
    const QString suggested = m_root->FileName().isEmpty() ? QString() : QFileInfo(m_root->FileName()).fileName();
    const QString file = GetSaveFileName({QStringLiteral("Save Collection"), prefs.DataFolder, suggested,
                                             CollectionFileFilter(), m_root->GetFileExtension(), true},
        this);
    bool saved = false;
    TCollectionLock next;
    const bool sameFile = !file.isEmpty() && m_lock.IsLocked()
        && TCollectionLock::LockPathFor(file) == TCollectionLock::LockPathFor(m_lock.CollectionPath());
    if (!file.isEmpty() && (sameFile || LockCollection(next, file)) && m_root->SaveToFile(file)) {
        if (!sameFile)
            m_lock = std::move(next);
        MakeCurrentCollection(m_root->FileName());
        m_browser->SetRootCaption(m_root->GetCaption());
        saved = true;
        WatchCollectionFile();
    }
    UpdateTitle();
    return saved;
}

void TfmMainBase::ImportOtherCollection()
{
    const QString file = GetOpenFileName(
        {QStringLiteral("Open Collection"), Prefs().DataFolder, QString(), CollectionFileFilter(), QString(), false},
        this);
    if (file.isEmpty())
        return;
    // Declined or unreadable, nothing changed: the list comes back as it was.
    BeginCollectionChange();
    // A file that does not load completely is not merged at all (the load said why).
    const auto proceed = [this, &file](int books) {
        return MayChangeBooks(*this, books,
            QStringLiteral("Merging \"%1\" (%2 books)").arg(QFileInfo(file).fileName()).arg(books),
            QStringLiteral("Merge the collection anyway?"));
    };
    if (m_root->MergeFile(file, proceed)) {
        NameNextChange(QStringLiteral("Merge of \"%1\"").arg(QFileInfo(file).fileName()));
        RecordChange();
        SaveCollection();
        m_state.Clear();
    }
    ListReady = true;
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateTitle();
    UpdateActions();
}

void TfmMainBase::DuplicateItem()
{
    TDataItem* item = MainItemOf(GetCurrentItem());
    if (!item)
        return;
    TMainDataList& items = m_root->Items();
    std::unique_ptr<TDataItem> copy = item->Duplicate(&items, &items, false);
    TDataItem* duplicate = copy.get();
    try {
        // A collection whose ID numbers ran out takes no new book.
        duplicate->GetID();
    } catch (const EData& error) {
        ShowError(error.Message(), this);
        return;
    }
    if (Prefs().AutoIncrementIndex) {
        duplicate->SetIndex(m_root->NextIndex());
        m_root->IncrementNextIndex();
    }
    items.AddOwned(std::move(copy));
    item->CopyThumbnailTo(duplicate);
    NameNextChange(QStringLiteral("Duplicate Book \"%1\"").arg(item->GetShortCaption()));
    CommitChange(duplicate);
}

void TfmMainBase::RemoveItems()
{
    TDataRefList targets;
    if (ListMode == lmItems)
        GetSelectedItems(targets);
    const bool confirm = Prefs().ConfirmItemRemoval;
    if (ListMode == lmItems && targets.Count() > 0) {
        const QString question = targets.Count() == 1
            ? QStringLiteral("Are you sure you want to remove\n\"%1\"?").arg(targets.Items(0)->GetShortCaption())
            : QStringLiteral("Are you sure you want to remove the %1 selected items?").arg(targets.Count());
        if (confirm && !AskYesNo(question, this))
            return;
    } else {
        TDataItem* item = MainItemOf(GetCurrentItem());
        if (!item)
            return;
        if (confirm && !AskYesNo(QStringLiteral("Are you sure you want to remove this item?"), this))
            return;
        targets.Add(item);
    }
    NameNextChange(targets.Count() == 1 ? QStringLiteral("Remove Book \"%1\"").arg(targets.Items(0)->GetShortCaption())
                                        : QStringLiteral("Remove %1 Books").arg(targets.Count()));
    // From here on the shown rows and nodes may refer to freed books: they go first.
    BeginCollectionChange();
    {
        TFlagScope updating(Updating);
        for (TDataItem* item : targets) {
            if (item->CurrentLoan()
                && !AskYesNo(QStringLiteral("This item is loaned. Are you sure you want to remove it?"), this))
                continue;
            m_root->Loans().RemoveLoansOf(item);
            item->SetCurrentLoan(nullptr);
            m_root->Items().FreeItem(item);
        }
    }
    CommitChange(nullptr);
}

TDataItem* TfmMainBase::MainItemOf(TDataItem* item) const
{
    // A story or article stands for the book that holds it: only main items are duplicated or
    // removed, or the file would hold a story where a book belongs.
    for (TDataObject* object = item; object; object = object->Owner()) {
        auto* candidate = dynamic_cast<TDataItem*>(object);
        if (candidate && candidate->Container() == &m_root->Items())
            return candidate;
    }
    return item && m_root->Items().IndexOf(item) >= 0 ? item : nullptr;
}

void TfmMainBase::CheckDemoCollection()
{
    if (m_root->FileName() != DemoCollectionPath())
        return;
    if (!AskYesNo(
            QStringLiteral("The demo collection is currently active.\nDo you want to create a new collection "
                           "now?\n\nTo create a new collection and start adding data to it, select Yes.\n\n"
                           "To add data to the demo collection, select No."),
            this))
        return;
    NewCollection();
    // An existing collection of that name is never replaced: the first free name is taken.
    const QString folder = AppFolder() + QStringLiteral("Data/");
    const QString extension = m_root->GetFileExtension();
    QString name = folder + QStringLiteral("My Collection.") + extension;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = folder + QStringLiteral("My Collection %1.").arg(n) + extension;
    // The new collection is the current one from now on, on disk and in the settings, so that the
    // next start opens it whatever happens to this session.
    TCollectionLock lock;
    if (LockCollection(lock, name) && m_root->SaveToFile(name)) {
        m_lock = std::move(lock);
        MakeCurrentCollection(name);
    } else {
        m_root->SetFileName(name);
    }
    WatchCollectionFile();
    UpdateTitle();
}

void TfmMainBase::MakeCurrentCollection(const QString& file)
{
    TBookPrefs& prefs = Prefs();
    prefs.CurrentDatabase = file;
    prefs.DataFolder = QFileInfo(file).absolutePath() + QLatin1Char('/');
    Settings().WriteString(QStringLiteral("Databases"), QStringLiteral("CurrentDatabase"), file);
    Settings().Sync();
}

void TfmMainBase::OpenDocument(const QString& fileName)
{
    const QString path = AppFolder() + QStringLiteral("Docs/") + fileName;
    if (!QFileInfo(path).isFile()) {
        ShowInfo(QStringLiteral("File %1 is not available. Please reinstall the program including documentation.")
                     .arg(QDir::toNativeSeparators(path)),
            this);
        return;
    }
    OpenAddress(QUrl::fromLocalFile(path));
}

void TfmMainBase::OpenAddress(const QUrl& address)
{
    // Without a browser nothing would happen at all: the user gets the address to open by hand.
    if (!QDesktopServices::openUrl(address))
        ShowInfo(QStringLiteral("No web browser could be started. The address is:\n%1")
                     .arg(address.isLocalFile() ? QDir::toNativeSeparators(address.toLocalFile()) : address.toString()),
            this);
}
