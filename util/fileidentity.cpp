/*
 * Reads a file's identity with stat or fstat, and keeps an open handle on one version of the file.
 * When a handle is adopted, the snapshot records that handle's identity. Read then compares a
 * fresh fstat of the same handle against that record before reading the recorded number of bytes,
 * so contents written in place since then are refused.
 */
#include "util/fileidentity.h"

#include "util/savefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFileIdentity FromStat(const struct stat& st)
{
    TFileIdentity identity;
    identity.Exists = true;
    identity.Device = quint64(st.st_dev);
    identity.Inode = quint64(st.st_ino);
    identity.Size = qint64(st.st_size);
    // Seconds and nanoseconds become one count: 2 s and 500 ns give 2000000500.
    identity.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.ChangedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

} // namespace

TFileIdentity TFileIdentity::Of(const QString& path)
{
    struct stat st = {};
    // Any stat failure, a missing file included, gives the default identity with Exists false.
    if (::stat(QFile::encodeName(SaveTargetPath(path)).constData(), &st) != 0)
        return {};
    return FromStat(st);
}

TFileIdentity TFileIdentity::OfHandle(int fd)
{
    struct stat st = {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return FromStat(st);
}

TFileSnapshot::~TFileSnapshot()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left with no handle and invalid, so its destructor closes nothing.
TFileSnapshot::TFileSnapshot(TFileSnapshot&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_valid(std::exchange(other.m_valid, false))
    , m_identity(other.m_identity)
{ }

TFileSnapshot& TFileSnapshot::operator=(TFileSnapshot&& other) noexcept
{
    if (this != &other) {
        // The handle held so far is closed before the other one is taken; otherwise it would stay
        // open with nothing owning it.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_valid = std::exchange(other.m_valid, false);
        m_identity = other.m_identity;
    }
    return *this;
}

TFileSnapshot TFileSnapshot::Adopt(int fd)
{
    TFileSnapshot snapshot;
    snapshot.m_fd = fd;
    snapshot.m_identity = TFileIdentity::OfHandle(fd);
    // Valid only when fstat worked on the handle; an invalid snapshot still owns fd and closes it
    // when it goes.
    snapshot.m_valid = snapshot.m_identity.Exists;
    return snapshot;
}

TFileSnapshot TFileSnapshot::IdentityOnly(const TFileIdentity& identity)
{
    TFileSnapshot snapshot;
    snapshot.m_identity = identity;
    // Valid but without a handle, so Matches works while Read always yields nothing.
    snapshot.m_valid = true;
    return snapshot;
}

TFileSnapshot TFileSnapshot::Open(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? TFileSnapshot() : Adopt(fd);
}

std::optional<QByteArray> TFileSnapshot::Read() const
{
    // Not the change time: a file renamed over this one unlinks it, which moves that, not the contents.
    const TFileIdentity now = TFileIdentity::OfHandle(m_fd);
    if (m_fd < 0 || now.Device != m_identity.Device || now.Inode != m_identity.Inode || now.Size != m_identity.Size
        || now.ModifiedNs != m_identity.ModifiedNs)
        return std::nullopt;
    QByteArray bytes(m_identity.Size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(m_fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the file before the recorded size, or an error other than an interrupt, gives
        // no contents.
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}
