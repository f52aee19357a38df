#pragma once

// Writing a file so that its name always holds either the complete old contents or the
// complete new ones, whatever happens to the process or the disk in between.

#include "util/fileidentity.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The file a save to path really writes: symbolic links are followed to their final target
// (which need not exist yet), so saving through a link keeps the link.
QString SaveTargetPath(const QString& path);

// Writes bytes to a temporary file in the target's own folder, flushes it to the disk and
// renames it over the target, so that no moment passes without a whole file under the
// target's name. The target keeps its permissions. Refuses a target that is a folder
// ("Cannot write to file %s") or read-only ("Cannot write to file %s: file is read-only.").
// On failure the target is untouched, no temporary file is left and *error (when given) says
// why; a failure to write names the cause after the path.
enum class TWriteResult { Written, Refused, Failed };
TWriteResult WriteFileSafely(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// WriteFileSafely in its two steps, so that the slow one (syncing to the disk) can run on another
// thread: Begin checks the target and writes the bytes to the temporary file; Finish syncs it
// and renames it over the target. Until Finish has succeeded the target is untouched, and a
// write dropped unfinished removes its temporary file. Finish touches nothing but this object
// and the files, so it may run on any one thread while no other uses the object.
class TSafeFileWrite
{
public:
    TSafeFileWrite();
    ~TSafeFileWrite();
    TSafeFileWrite(const TSafeFileWrite&) = delete;
    TSafeFileWrite& operator=(const TSafeFileWrite&) = delete;

    TWriteResult Begin(const QString& path, const QByteArray& bytes, QString* error = nullptr);
    TWriteResult Finish(QString* error = nullptr);

    // Begin in pieces, for a file made as it is written: Open checks the target and makes the
    // temporary file, each Append adds bytes at its end. A failed Append drops the temporary file.
    TWriteResult Open(const QString& path, QString* error = nullptr);
    TWriteResult Append(const char* data, qsizetype size, QString* error = nullptr);

    // The target must still be this version of the file (or still be missing) when Open and
    // Finish look; otherwise another program put its own file there since it was read, and
    // that is refused rather than overwritten.
    void ExpectTarget(const TFileIdentity& identity);
    // After Finish has succeeded: the file as written, held open.
    TFileSnapshot TakeWritten();

private:
    struct TState;
    std::unique_ptr<TState> m_state;
    std::optional<TFileIdentity> m_expected;
};

// The start of the names of the hidden files that belong to the file fileName in its folder
// (temporary files of saves, the lock): "." + fileName + ".". Hidden, and never ending in the
// collection's extension, so neither a file dialog nor a folder scan offers them. A long name is
// shortened, with a hash of the whole name so that two long names never share these files,
// since each must stay within the 255 bytes a file name may have.
QString CompanionPrefix(const QString& fileName);

// True for a temporary file that a save of some file in its folder left behind when the
// process died: such a file is never a collection, whatever its contents.
bool IsStraySaveFile(const QString& fileName);

// Removes the temporary files that interrupted saves of path left in its folder; returns how
// many. Only call this while no other process can be saving path (its TCollectionLock held).
int RemoveStraySaveFiles(const QString& path);
