#pragma once

// One writer per collection file: a lock file beside the collection, held by the window for as
// long as it has the collection open and by the command-line tool while it writes.

#include <QLockFile>
#include <QString>

#include <memory>

class TCollectionLock
{
public:
    enum class Result { Locked, InUse, NoPermission, Failed };

    TCollectionLock() = default;
    ~TCollectionLock();
    TCollectionLock(const TCollectionLock&) = delete;
    TCollectionLock& operator=(const TCollectionLock&) = delete;
    // Moving hands the lock over (Save As: lock the new file first, then move that lock into
    // the held one, which lets go of the old file).
    TCollectionLock(TCollectionLock&&) noexcept = default;
    TCollectionLock& operator=(TCollectionLock&&) noexcept = default;

    // The lock file of a collection: ".<name>.lock" (CompanionPrefix) in the folder of the file that saving
    // really writes (links followed), so a link and its target share one lock.
    static QString LockPathFor(const QString& collectionPath);

    // Takes the lock of collectionPath, releasing any lock held before. A lock left by a
    // process that no longer runs is taken over, and so is one written on another computer (a
    // sync service copied it here); one of a live process here is never, however old.
    // Once locked, temporary files of interrupted saves of the collection are removed.
    // On failure *error (when given) holds a message for the user.
    Result Lock(const QString& collectionPath, QString* error = nullptr);
    void Unlock();
    bool IsLocked() const { return m_lock && m_lock->isLocked(); }
    // The collection the lock is held for, empty when none.
    const QString& CollectionPath() const { return m_collectionPath; }

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_collectionPath;
};
