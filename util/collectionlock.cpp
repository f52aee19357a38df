#include "util/collectionlock.h"

#include "util/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

TCollectionLock::~TCollectionLock()
{
    Unlock();
}

namespace {

// QLockFile does not say why it could not write its file: a small file made the same way in the
// same folder tells (a full disk, no free inodes, a read-only file system).
QString WriteFailureCause(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(
        QDir(folder).filePath(QStringLiteral(".vellumbrix-probe-%1").arg(QCoreApplication::applicationPid())));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    static const char kSample[512] = {};
    const ssize_t written = ::write(fd, kSample, sizeof kSample);
    const int error = written < 0 ? errno : 0;
    ::close(fd);
    ::unlink(probe.constData());
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

} // namespace

QString TCollectionLock::LockPathFor(const QString& collectionPath)
{
    const QFileInfo target(SaveTargetPath(collectionPath));
    return target.absolutePath() + QLatin1Char('/') + CompanionPrefix(target.fileName()) + QStringLiteral("lock");
}

TCollectionLock::Result TCollectionLock::Lock(const QString& collectionPath, QString* error)
{
    Unlock();
    auto lock = std::make_unique<QLockFile>(LockPathFor(collectionPath));
    // Only a dead owner makes a lock stale: a window may keep a collection open for days.
    lock->setStaleLockTime(0);
    bool locked = lock->tryLock(0);
    if (!locked && lock->error() == QLockFile::LockFailedError) {
        // A sync service copies lock files between computers too: one written on another host
        // names a process of that host, which holds nothing here.
        qint64 pid = 0;
        QString host;
        QString application;
        if (lock->getLockInfo(&pid, &host, &application) && !host.isEmpty() && host != QSysInfo::machineHostName()
            && lock->removeStaleLockFile())
            locked = lock->tryLock(0);
    }
    if (locked) {
        m_lock = std::move(lock);
        m_collectionPath = collectionPath;
        RemoveStraySaveFiles(collectionPath);
        // A writer killed while it cleared a stale lock leaves the guard of that clearing behind; it
        // is itself a lock of a dead process, so taking it over and letting go removes it.
        QLockFile guard(LockPathFor(collectionPath) + QStringLiteral(".rmlock"));
        if (guard.tryLock(0))
            guard.unlock();
        return Result::Locked;
    }
    Result result = Result::Failed;
    QString text;
    switch (lock->error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host;
        QString application;
        lock->getLockInfo(&pid, &host, &application);
        result = Result::InUse;
        text = QStringLiteral("The collection %1 is in use by %2 (process %3 on %4). Close it there and try again.")
                   .arg(collectionPath, application.isEmpty() ? QStringLiteral("another program") : application)
                   .arg(pid)
                   .arg(host.isEmpty() ? QStringLiteral("this computer") : host);
        break;
    }
    case QLockFile::PermissionError:
        result = Result::NoPermission;
        text = QStringLiteral("Cannot write to file %1: cannot create the lock file %2.")
                   .arg(collectionPath, LockPathFor(collectionPath));
        break;
    default: {
        const QString cause = WriteFailureCause(QFileInfo(LockPathFor(collectionPath)).absolutePath());
        text = cause.isEmpty() ? QStringLiteral("Cannot write to file %1: cannot lock it.").arg(collectionPath)
                               : QStringLiteral("Cannot write to file %1: cannot lock it (%2).").arg(collectionPath, cause);
        break;
    }
    }
    if (error)
        *error = text;
    return result;
}

void TCollectionLock::Unlock()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_collectionPath.clear();
}
