#include "util/savefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QLatin1String kStraySuffix(".saving");
constexpr int kStrayRandomLength = 6; // the XXXXXX of the temporary file's template
constexpr int kMaxLinkDepth = 40; // the kernel's own limit for a chain of links

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString cannotWrite(const QString& path, const QString& reason)
{
    return reason.isEmpty() ? QStringLiteral("Cannot write to file %1").arg(path)
                            : QStringLiteral("Cannot write to file %1: %2").arg(path, reason);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The rename is only on the disk once the folder's entry is.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool writeAll(int fd, const char* data, qsizetype size, int* code)
{
    qsizetype left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qsizetype>(left, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *code = errno;
            return false;
        }
        if (n == 0) {
            *code = ENOSPC;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

QString SaveTargetPath(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        // symLinkTarget is absolute and works for a link whose target does not exist yet.
        current = info.symLinkTarget();
    }
    return current;
}

struct TSafeFileWrite::TState
{
    QString path;
    QString target;
    QString folder;
    qsizetype size = 0;
    std::unique_ptr<QTemporaryFile> temp;
    std::optional<TFileIdentity> expected;
    TFileSnapshot written;
};

namespace {

QString changedMeanwhile(const QString& path)
{
    return QStringLiteral("Cannot write to file %1: another program or computer changed it meanwhile; "
                          "it was not overwritten.")
        .arg(path);
}

} // namespace

void TSafeFileWrite::ExpectTarget(const TFileIdentity& identity)
{
    m_expected = identity;
    if (m_state)
        m_state->expected = identity;
}

TFileSnapshot TSafeFileWrite::TakeWritten()
{
    return m_state ? std::move(m_state->written) : TFileSnapshot();
}

TSafeFileWrite::TSafeFileWrite() = default;

// An unfinished temporary file goes with its QTemporaryFile (auto-remove).
TSafeFileWrite::~TSafeFileWrite() = default;

TWriteResult TSafeFileWrite::Begin(const QString& path, const QByteArray& bytes, QString* error)
{
    const TWriteResult opened = Open(path, error);
    return opened == TWriteResult::Written ? Append(bytes.constData(), bytes.size(), error) : opened;
}

TWriteResult TSafeFileWrite::Open(const QString& path, QString* error)
{
    m_state = std::make_unique<TState>();
    m_state->expected = std::exchange(m_expected, std::nullopt);
    const auto refuse = [error](const QString& text) {
        fail(error, text);
        return TWriteResult::Refused;
    };
    const QString target = SaveTargetPath(path);
    const QFileInfo info(target);
    if (info.isDir())
        return refuse(cannotWrite(path, {}));
    const bool exists = info.exists();
    if (m_state->expected && TFileIdentity::Of(target) != *m_state->expected)
        return refuse(changedMeanwhile(path));
    if (exists && (!(info.permissions() & QFileDevice::WriteOwner) || !info.isWritable()))
        return refuse(QStringLiteral("Cannot write to file %1: file is read-only.").arg(path));

    const QString folder = info.absolutePath();
    auto temp = std::make_unique<QTemporaryFile>(
        folder + QLatin1Char('/') + CompanionPrefix(info.fileName()) + QLatin1String("XXXXXX") + kStraySuffix);
    temp->setAutoRemove(true);
    if (!temp->open())
        return refuse(cannotWrite(path, temp->errorString()));
    const int fd = temp->handle();

    // The new file gets the old one's permissions and, where allowed, its owner; a new file
    // gets read and write for the user and read for the others.
    struct stat old = {};
    if (exists && ::stat(QFile::encodeName(target).constData(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not permitted for another user's file: the file becomes the saver's, as any new file would.
        }
    } else {
        ::fchmod(fd, 0644);
    }
    m_state->path = path;
    m_state->target = target;
    m_state->folder = folder;
    m_state->temp = std::move(temp);
    return TWriteResult::Written;
}

TWriteResult TSafeFileWrite::Append(const char* data, qsizetype size, QString* error)
{
    if (!m_state || !m_state->temp) {
        fail(error, QStringLiteral("Cannot write: nothing was written"));
        return TWriteResult::Failed;
    }
    int code = 0;
    if (!writeAll(m_state->temp->handle(), data, size, &code)) {
        fail(error, cannotWrite(m_state->path, systemError(code)));
        // Nothing of a failed write is kept: the temporary file goes now.
        m_state->temp.reset();
        return TWriteResult::Failed;
    }
    m_state->size += size;
    return TWriteResult::Written;
}

TWriteResult TSafeFileWrite::Finish(QString* error)
{
    if (!m_state || !m_state->temp) {
        fail(error, QStringLiteral("Cannot write: nothing was written"));
        return TWriteResult::Failed;
    }
    TState& state = *m_state;
    const auto failed = [&](const QString& text) {
        fail(error, text);
        state.temp.reset();
        return TWriteResult::Failed;
    };
    const int fd = state.temp->handle();
    // fdatasync: the data and the size, which is all a reader needs.
    if (::fdatasync(fd) != 0)
        return failed(cannotWrite(state.path, systemError(errno)));
    struct stat written = {};
    if (::fstat(fd, &written) != 0 || written.st_size != state.size)
        return failed(cannotWrite(state.path, QStringLiteral("Stream copy error")));

    const QString tempName = state.temp->fileName();
    // Checked as late as can be: a sync service may have put its file there while this one was written.
    if (state.expected && TFileIdentity::Of(state.target) != *state.expected) {
        fail(error, changedMeanwhile(state.path));
        state.temp.reset();
        return TWriteResult::Refused;
    }
    // rename(2) replaces the target in one step: there is no moment without a file under its name.
    if (::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(state.target).constData()) != 0) {
        fail(error, cannotWrite(state.path, systemError(errno)));
        state.temp.reset();
        return TWriteResult::Refused;
    }
    state.temp->setAutoRemove(false);
    // Kept open: the version this save wrote stays readable after another file replaced it.
    state.written = TFileSnapshot::Adopt(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    state.temp.reset();
    syncFolder(state.folder);
    return TWriteResult::Written;
}

TWriteResult WriteFileSafely(const QString& path, const QByteArray& bytes, QString* error)
{
    TSafeFileWrite write;
    const TWriteResult begun = write.Begin(path, bytes, error);
    return begun == TWriteResult::Written ? write.Finish(error) : begun;
}

QString CompanionPrefix(const QString& fileName)
{
    constexpr qsizetype kKeptCharacters = 40;
    if (fileName.toUtf8().size() <= 200)
        return QLatin1Char('.') + fileName + QLatin1Char('.');
    const QByteArray hash = QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QLatin1Char('.') + fileName.left(kKeptCharacters) + QLatin1Char('~') + QString::fromLatin1(hash)
        + QLatin1Char('.');
}

bool IsStraySaveFile(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    return name.startsWith(QLatin1Char('.')) && name.endsWith(kStraySuffix)
        && name.size() > 1 + 1 + kStrayRandomLength + kStraySuffix.size();
}

int RemoveStraySaveFiles(const QString& path)
{
    const QFileInfo info(SaveTargetPath(path));
    const QString prefix = CompanionPrefix(info.fileName());
    const qsizetype length = prefix.size() + kStrayRandomLength + kStraySuffix.size();
    QDir folder(info.absolutePath());
    int removed = 0;
    const QStringList entries
        = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& entry : entries) {
        if (entry.size() != length || !entry.startsWith(prefix) || !entry.endsWith(kStraySuffix))
            continue;
        const QFileInfo stray(folder.filePath(entry));
        if (stray.isSymLink() || !stray.isFile())
            continue; // never follow a link planted under a temporary name
        if (QFile::remove(stray.filePath()))
            ++removed;
    }
    return removed;
}
