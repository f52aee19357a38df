#pragma once

// Which version of a file a program read or wrote, so that it can tell when another program (a
// sync service, another computer through a shared folder) has put a different one under the name.

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

// A file as the file system tells it apart: device and inode change when a file is replaced by
// a rename, size and times when it is written in place. Costs one stat, never a read.
struct TFileIdentity
{
    bool Exists = false;
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0;

    // The file that saving to path would replace (links followed); Exists false when there is none.
    static TFileIdentity Of(const QString& path);
    static TFileIdentity OfHandle(int fd);

    bool operator==(const TFileIdentity&) const = default;
};

// One version of a file, held open: after a rename put another file under the name, this still
// reads the version it was taken of. Move-only; closes its handle when it goes.
class TFileSnapshot
{
public:
    TFileSnapshot() = default;
    ~TFileSnapshot();
    TFileSnapshot(const TFileSnapshot&) = delete;
    TFileSnapshot& operator=(const TFileSnapshot&) = delete;
    TFileSnapshot(TFileSnapshot&& other) noexcept;
    TFileSnapshot& operator=(TFileSnapshot&& other) noexcept;

    // Takes over an open handle (-1 for none) and the identity of the file it is open on.
    static TFileSnapshot Adopt(int fd);
    // Only what a file was, without its contents (a file that does not exist yet, say).
    static TFileSnapshot IdentityOnly(const TFileIdentity& identity);
    // Opens path for reading; an invalid snapshot when it cannot be opened.
    static TFileSnapshot Open(const QString& path);

    bool IsValid() const { return m_valid; }
    const TFileIdentity& Identity() const { return m_identity; }
    // True while the file under path is still the version this was taken of.
    bool Matches(const QString& path) const { return m_valid && TFileIdentity::Of(path) == m_identity; }
    // The contents of that version, as long as nobody wrote into it in place since (a copy over the
    // same file leaves nothing of the old contents to read).
    std::optional<QByteArray> Read() const;

private:
    int m_fd = -1;
    bool m_valid = false;
    TFileIdentity m_identity;
};
