// The collection's file changed by another program or computer: the window reads it again, adds
// its own change to it, or keeps its version as a conflict copy; copies made by sync services are
// offered for merging.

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

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QTimer>

namespace {

// This is the Settings section where each answered sync conflict copy is kept under its file name,
// with its CopyStamp as the value.
const QString kConflictCopies = QStringLiteral("Sync Conflict Copies");

// The names sync services give the copy they keep when two computers changed a file at once.
QRegularExpression SyncConflictPattern(const QFileInfo& collection)
{
    // Both name parts are escaped, so dots or brackets in the collection name match literally. For
    // "Books.db", the pattern matches "Books.sync-conflict-x.db", "Books_conflict-x.db" and "Books
    // (PC conflicted copy).db", ignoring case.
    const QString base = QRegularExpression::escape(collection.completeBaseName());
    const QString suffix = QRegularExpression::escape(collection.suffix());
    return QRegularExpression(QStringLiteral("^%1(\\.sync-conflict-[^/]*|_conflict-[^/]*| \\([^/]*conflicted copy[^/]*\\))\\.%2$")
                                  .arg(base, suffix),
        QRegularExpression::CaseInsensitiveOption);
}

// Answered once, a copy is not offered again until it changes.
QString CopyStamp(const QFileInfo& copy)
{
    // The stamp joins the size and the modification time in milliseconds. A 20480-byte copy gives
    // "20480 " followed by its time, so a change to either one makes the stamp differ.
    return QStringLiteral("%1 %2").arg(copy.size()).arg(copy.lastModified().toMSecsSinceEpoch());
}

} // namespace

void TfmMainBase::WatchCollectionFile()
{
    // Every path watched before is dropped first, so a collection that was closed or switched
    // leaves no watch behind.
    if (const QStringList watched = m_watcher->files() + m_watcher->directories(); !watched.isEmpty())
        m_watcher->removePaths(watched);
    // A collection with no file name has nothing to watch.
    if (m_root->FileName().isEmpty())
        return;
    const QString target = SaveTargetPath(m_root->FileName());
    // The folder tells of a file renamed over the collection, the file of one written into it.
    m_watcher->addPath(QFileInfo(target).absolutePath());
    // When the target does not exist yet, only its folder is watched. Each disk check calls this
    // again and then adds the file.
    if (QFileInfo::exists(target))
        m_watcher->addPath(target);
}

bool TfmMainBase::CanReplaceCollection() const
{
    // Replacing the collection waits while a modal dialog or popup is open, while the window is
    // disabled, or while an override cursor is shown.
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget() && isEnabled()
        && !QApplication::overrideCursor();
}

void TfmMainBase::ScheduleDiskCheck(int delay)
{
    m_diskCheckTimer->start(delay);
}

void TfmMainBase::CheckCollectionOnDisk()
{
    // The check reschedules itself every second until the window can be replaced, the list is
    // built, and no restore is setting Updating.
    if (!CanReplaceCollection() || !ListReady || Updating) {
        ScheduleDiskCheck(1000);
        return;
    }
    // If the window holds an unsaved change, that change is merged into the outside file.
    // Otherwise the file is simply read again.
    if (m_root->FileChangedOnDisk()) {
        if (m_root->HasUnsavedChange()) {
            // The state is saved before the list is cleared, so the selection can come back after
            // the merge, which may itself reload through ReloadCollection.
            SaveState();
            BeginListChange();
            SaveIntoChangedFile();
            // ListReady is set whatever the merge returned, because the list is rebuilt from
            // m_root either way.
            ListReady = true;
            RebuildTree();
            RestoreState(nullptr, true);
            UpdateTitle();
            UpdateActions();
        } else if (ReloadCollection()) {
            ShowDiskStatus(QStringLiteral("The collection was changed on another computer and has been read again."));
        }
    }
    // Conflict copies are looked for on every check, even when the collection file did not change.
    OfferSyncConflictCopies();
    // A file replaced by a rename is a new file to watch.
    WatchCollectionFile();
}

bool TfmMainBase::ReloadCollection()
{
    const QString file = m_root->FileName();
    // Read aside first: a file that does not load completely never replaces what the window has.
    {
        // The trial load goes into a separate root of the same kind, with the reporter detached
        // and put back afterwards. It counts only if the load succeeds, is complete, and leaves a
        // file name.
        std::unique_ptr<TRootItem> check = m_root->CreateSameRoot();
        IReporter* previous = SetReporter(nullptr);
        const bool whole = check->LoadFromFile(file, false) && check->LoadedCompletely() && !check->FileName().isEmpty();
        SetReporter(previous);
        if (!whole) {
            ShowDiskStatus(QStringLiteral("The collection was changed by another program, but cannot be read as it is now."));
            return false;
        }
    }
    // The state is saved only when the list holds one. Otherwise the state kept from before is
    // used.
    if (ListReady)
        SaveState();
    BeginListChange();
    const bool loaded = m_root->LoadFromFile(file, false);
    // The history is reset because its steps refer to the content just replaced. Raising the
    // generation tells CommitChange that the collection was read anew.
    ResetHistory();
    ++m_collectionGeneration;
    ListReady = true;
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateTitle();
    UpdateActions();
    // This returns the second load's result, but the window is rebuilt even when that load fails.
    return loaded;
}

bool TfmMainBase::SaveIntoChangedFile()
{
    const QString file = m_root->FileName();
    // The version this window last read or wrote, unless it was written over in place.
    std::unique_ptr<TRootItem> base;
    // base is the common ancestor for the merge. When DiskVersion has no bytes, or they do not
    // load, base stays null and TakeOverChange receives nullptr.
    if (std::optional<QByteArray> bytes = m_root->DiskVersion().Read()) {
        base = m_root->CreateSameRoot();
        try {
            bool converted = false;
            base->LoadFromBytes(*bytes, converted);
        } catch (const std::exception&) {
            base.reset();
        }
    }
    QString reason;
    bool unreadable = false;
    // A sync service may replace the file again while this runs: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each try takes a fresh snapshot of the file. A missing read, a load error or a converted
        // file ends all tries as unreadable.
        TFileSnapshot outside = TFileSnapshot::Open(file);
        std::optional<QByteArray> outsideBytes = outside.Read();
        std::unique_ptr<TRootItem> theirs = m_root->CreateSameRoot();
        std::unique_ptr<TRootItem> mine = m_root->CreateSameRoot();
        try {
            bool converted = false;
            if (!outsideBytes)
                throw EData(QString());
            theirs->LoadFromBytes(*outsideBytes, converted);
            if (converted)
                throw EData(QString());
        } catch (const std::exception&) {
            reason = QStringLiteral("the file on the disk cannot be read");
            unreadable = true;
            break;
        }
        {
            bool converted = false;
            // mine is built by saving and loading the window's root, so the merge works on a
            // separate copy of it.
            mine->LoadFromBytes(m_root->SaveToBytes(), converted);
        }
        const TRootItem::TChangeMerge merge = theirs->TakeOverChange(base.get(), m_root->DiskNextID(), *mine);
        if (!merge.Applied) {
            reason = merge.Reason;
            break;
        }
        // If the file's identity no longer matches the snapshot, the file was replaced during the
        // merge and the try is repeated. After three tries the reason becomes "the file kept
        // changing".
        if (TFileIdentity::Of(file) != outside.Identity())
            continue;
        // The file is written only when something was merged. m_takenOverIDs maps each added
        // book's key from the merge result to its ID in theirs, and CommitChange uses it to find
        // the book to select.
        if (merge.Added + merge.Changed + merge.Removed > 0) {
            theirs->ExpectFileUnchanged(file, outside.Identity());
            if (!theirs->SaveToFile(file))
                return false;
            m_takenOverIDs.clear();
            for (const auto& [id, book] : merge.AddedBooks)
                m_takenOverIDs.insert(id, book->GetID());
        }
        const bool reloaded = ReloadCollection();
        ShowDiskStatus(merge.Added + merge.Changed + merge.Removed > 0
                ? QStringLiteral("The collection was changed on another computer; your change was added to it")
                : QStringLiteral("The collection was changed on another computer and has been read again."));
        return reloaded;
    }
    if (reason.isEmpty())
        reason = QStringLiteral("the file kept changing");
    // A file half written by a sync service stays so for a while: one copy of the window's version
    // for it is enough, the change is taken over once the file can be read.
    const TFileIdentity now = TFileIdentity::Of(file);
    // An unreadable file keeps the change marked as unsaved. If the file still has the identity
    // recorded on the previous failure, no second copy is written.
    if (unreadable) {
        m_root->MarkUnsavedChange();
        if (now == m_unreadableOutside)
            return false;
    }
    m_unreadableOutside = unreadable ? now : TFileIdentity();
    // What cannot be taken over is kept whole beside the file, never written over it.
    const QString copy = ConflictCopyPath(file, QDateTime::currentDateTime());
    QString error;
    if (WriteFileSafely(copy, m_root->SaveToBytes(), &error) != TWriteResult::Written) {
        ShowError(error, this);
        return false;
    }
    // The collection is reloaded only when the outside file could be read, because an unreadable
    // one would fail the trial load anyway.
    const bool reloaded = !unreadable && ReloadCollection();
    ShowInfo(QStringLiteral("The collection %1 was changed on another computer, and your change could not be added "
                            "to it: %2.\n\nYour version of the collection was saved as\n%3\n%4")
                 .arg(QFileInfo(file).fileName(), reason, copy,
                     reloaded ? QStringLiteral("The window now shows the collection as the other computer left it.")
                              : QString()),
        this);
    ShowDiskStatus(QStringLiteral("Your version was saved as %1").arg(QFileInfo(copy).fileName()));
    return reloaded;
}

QString TfmMainBase::ConflictCopyPath(const QString& collection, const QDateTime& when)
{
    const QFileInfo info(collection);
    // For "/data/Books.db" saved at 14:05:09, the path is "/data/Books (conflict <yyyy-MM-dd>
    // 140509).db". If that path exists, the loop tries " 2)", then " 3)", and so on.
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(" (conflict ")
        + when.toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    // A collection without a suffix gets no trailing dot.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString path = stem + QLatin1Char(')') + suffix;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral(" %1)").arg(n) + suffix;
    return path;
}

QStringList TfmMainBase::SyncConflictCopies() const
{
    if (m_root->FileName().isEmpty())
        return {};
    const QFileInfo collection(m_root->FileName());
    const QRegularExpression pattern = SyncConflictPattern(collection);
    QStringList copies;
    // Only files in the collection's own folder are searched. They are sorted by name, so the
    // copies are offered in name order.
    for (const QFileInfo& entry : collection.absoluteDir().entryInfoList(QDir::Files, QDir::Name)) {
        if (pattern.match(entry.fileName()).hasMatch())
            copies.append(entry.absoluteFilePath());
    }
    return copies;
}

void TfmMainBase::OfferSyncConflictCopies()
{
    for (const QString& path : SyncConflictCopies()) {
        const QFileInfo copy(path);
        // The stamp is written before the question is asked, so a declined copy is not offered
        // again until its size or time changes.
        if (Settings().ReadString(kConflictCopies, copy.fileName(), QString()) == CopyStamp(copy))
            continue;
        Settings().WriteString(kConflictCopies, copy.fileName(), CopyStamp(copy));
        if (!AskYesNo(QStringLiteral("A sync service kept a second version of this collection, made when two computers "
                                     "changed it at the same time:\n%1\n\nAdd its books that are new or were changed "
                                     "there to the collection now?")
                          .arg(path),
                this))
            continue;
        // The merge is handled as a collection change: the list is cleared first, and CommitChange
        // records, saves and rebuilds even when MergeConflictCopy returns a negative count, which
        // shows no status.
        BeginCollectionChange();
        const int added = m_root->MergeConflictCopy(path);
        CommitChange(nullptr);
        if (added >= 0)
            ShowDiskStatus(QStringLiteral("%1 %2 merged from %3").arg(added).arg(Plural(QStringLiteral("book"), added),
            copy.fileName()));
    }
}

void TfmMainBase::ShowDiskStatus(const QString& text)
{
    // The status uses its own pane named "pnDiskChange", which SetStatusText creates on first use.
    SetStatusText(QStringLiteral("pnDiskChange"), text);
}
