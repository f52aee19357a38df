// Writing a file safely: the target holds the whole old or the whole new contents, links stay
// links, folders and read-only files are refused, and temporary files never linger.

#include "util/collectionlock.h"
#include "util/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Creates or truncates the file and reports success only when every byte was written, so a short
// write counts as failure.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Returns the marker "<missing>" when the file cannot be opened, so a comparison against expected
// contents fails visibly instead of matching an empty result.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every name in the folder, hidden ones included.
QStringList entries(const QString& folder)
{
    // NoDotAndDotDot drops "." and "..", so an empty folder gives an empty list, and sorting by
    // name lets the result be compared with a sorted QStringList.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Limits the size of files this process writes, as a full disk would, for the life of the scope.
class TFileSizeLimit
{
public:
    // SIGXFSZ is ignored first because going past RLIMIT_FSIZE otherwise raises that signal, whose
    // default action ends the process; with it ignored the write fails with an error the code
    // under test must handle. Only the soft limit rlim_cur is lowered, and the hard limit stays,
    // so the destructor can raise it back.
    explicit TFileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the signal disposition, so the default SIGXFSZ action never
    // comes back while the lowered limit is still in force.
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // The file size limits in force before the constructor ran, put back by the destructor.
    rlimit m_old = {};
    // The SIGXFSZ disposition std::signal returned, put back by the destructor.
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// QTest calls init before every test function, so each test starts with its own empty temporary
// folder.
class TestSaveFile final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void writesThroughLinksToTheRealFile_data();
    void writesThroughLinksToTheRealFile();
    void refusesFolderAndReadOnlyFile_data();
    void refusesFolderAndReadOnlyFile();
    void failedWriteLeavesOldFileAndNoTemporaryFile();
    void keepsThePermissionsOfTheOldFile();
    void savesAFileWithTheLongestName();
    void strayTemporaryFilesAreRecognisedAndOnlyThoseRemoved();
    void lockIsExclusiveAndSharedByLinkAndTarget();
    void lockWrittenOnAnotherComputerIsNoLockHere();

private:
    // Replaced in init before each test; destroying the previous QTemporaryDir removes its folder
    // and everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Absolute path of a name inside the current test's temporary folder.
    QString Path(const QString& name) const { return m_dir->filePath(name); }
};

void TestSaveFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSaveFile::writesThroughLinksToTheRealFile_data()
{
    QTest::addColumn<QStringList>("links"); // each link points at the next name; the last at "real.vlb"
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("new file") << QStringList() << false;
    QTest::newRow("existing file") << QStringList() << true;
    QTest::newRow("link") << QStringList {"link.vlb"} << true;
    QTest::newRow("chain of links") << QStringList {"a.vlb", "b.vlb"} << true;
    QTest::newRow("link to a file not there yet") << QStringList {"link.vlb"} << false;
}

void TestSaveFile::writesThroughLinksToTheRealFile()
{
    QFETCH(QStringList, links);
    QFETCH(bool, targetExists);
    const QString real = Path(QStringLiteral("real.vlb"));
    if (targetExists)
        QVERIFY(writeFile(real, "old contents"));
    // Link i points at the bare name of link i+1 and the last link at real.vlb, so every relative
    // target resolves within the same folder; for {"a.vlb", "b.vlb"} this gives a.vlb -> b.vlb ->
    // real.vlb.
    for (int i = 0; i < links.size(); ++i) {
        const QString next = i + 1 < links.size() ? links.at(i + 1) : QStringLiteral("real.vlb");
        QVERIFY(QFile::link(next, Path(links.at(i)))); // relative, as users make them
    }
    // The save goes through the first link of the chain, or straight to real.vlb when there are no
    // links.
    const QString saved = links.isEmpty() ? real : Path(links.first());

    QString error;
    QCOMPARE(WriteFileSafely(saved, "new contents", &error), TWriteResult::Written);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The new contents must reach real.vlb in every row, including the one where the link pointed
    // at a file that did not exist yet.
    QCOMPARE(readFile(real), QByteArray("new contents"));
    // Each link must still be a symbolic link and not have been replaced by a regular file.
    for (const QString& link : links)
        QVERIFY(QFileInfo(Path(link)).isSymLink());
    // The folder must hold exactly the links and real.vlb, so no temporary file remains and no
    // regular file appeared in place of a link.
    QStringList expected = links;
    expected << QStringLiteral("real.vlb");
    expected.sort();
    QCOMPARE(entries(m_dir->path()), expected);
}

void TestSaveFile::refusesFolderAndReadOnlyFile_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("message");
    // A folder gets the plain message and a read-only file gets the one ending in ": file is
    // read-only."; %1 is filled with the target path.
    QTest::newRow("folder") << true << QStringLiteral("Cannot write to file %1");
    QTest::newRow("read-only") << false << QStringLiteral("Cannot write to file %1: file is read-only.");
}

void TestSaveFile::refusesFolderAndReadOnlyFile()
{
    QFETCH(bool, folder);
    QFETCH(QString, message);
    const QString target = Path(QStringLiteral("books.vlb"));
    if (folder) {
        // The folder is given content so the later check proves it was neither removed nor
        // replaced.
        QVERIFY(QDir().mkdir(target));
        QVERIFY(writeFile(target + QStringLiteral("/inside.txt"), "kept"));
    } else {
        QVERIFY(writeFile(target, "old"));
        // Tests may run as root, which ignores the mode bits; the rule looks at the bits.
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }

    QString error;
    QCOMPARE(WriteFileSafely(target, "new", &error), TWriteResult::Refused);
    QCOMPARE(error, message.arg(target));
    // Only books.vlb may remain at the top level, so the refusal left no temporary file behind.
    QCOMPARE(entries(m_dir->path()), QStringList {"books.vlb"});
    if (folder) {
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(readFile(target + QStringLiteral("/inside.txt")), QByteArray("kept"));
    } else {
        QCOMPARE(readFile(target), QByteArray("old"));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// The 3000-byte old file is written before the limit is set; the 100000-byte new contents cannot
// fit under the 4096-byte limit, so the save must fail partway.
void TestSaveFile::failedWriteLeavesOldFileAndNoTemporaryFile()
{
    const QString target = Path(QStringLiteral("books.vlb"));
    const QByteArray old(3000, 'o');
    QVERIFY(writeFile(target, old));
    QString error;
    TWriteResult result;
    {
        // The limit holds only inside this block, so the reads and checks below run with the
        // normal limit back.
        TFileSizeLimit limit(4096);
        result = WriteFileSafely(target, QByteArray(100000, 'n'), &error);
    }
    QCOMPARE(result, TWriteResult::Failed);
    // Only the prefix is fixed; the rest of the message carries the reason the system gave.
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write to file %1: ").arg(target)), qPrintable(error));
    QCOMPARE(readFile(target), old);
    QCOMPARE(entries(m_dir->path()), QStringList {"books.vlb"});
}

void TestSaveFile::keepsThePermissionsOfTheOldFile()
{
    const QString target = Path(QStringLiteral("books.vlb"));
    QVERIFY(writeFile(target, "old"));
    // Sets owner read and write and group read only; after the save the permission bits must equal
    // this exactly.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    QCOMPARE(WriteFileSafely(target, "new"), TWriteResult::Written);
    struct stat info = {};
    QVERIFY(::stat(QFile::encodeName(target).constData(), &info) == 0);
    // Masking with 07777 drops the file type bits of st_mode, leaving the permission, setuid,
    // setgid and sticky bits.
    QCOMPARE(int(info.st_mode & 07777), 0640);
}

void TestSaveFile::savesAFileWithTheLongestName()
{
    // 255 bytes is all a name may have; the temporary name must fit beside it.
    const QString name = QString(251, u'n') + QStringLiteral(".vlb");
    // 251 letters plus ".vlb" make 255 ASCII characters, so the name is exactly 255 bytes.
    QVERIFY(writeFile(Path(name), "old"));
    QString error;
    QCOMPARE(WriteFileSafely(Path(name), "new", &error), TWriteResult::Written);
    QCOMPARE(readFile(Path(name)), QByteArray("new"));
    QCOMPARE(entries(m_dir->path()), QStringList {name});
    // The lock file name is also derived from this name, and taking the lock must still succeed.
    TCollectionLock lock;
    QCOMPARE(lock.Lock(Path(name)), TCollectionLock::Result::Locked);
}

void TestSaveFile::strayTemporaryFilesAreRecognisedAndOnlyThoseRemoved()
{
    const QString target = Path(QStringLiteral("books.vlb"));
    QVERIFY(writeFile(target, "collection"));
    // A regular file named after books.vlb with a leading dot, a six-character part and ".saving"
    // is a leftover of this collection.
    const QString stray = Path(QStringLiteral(".books.vlb.a1B2c3.saving"));
    QVERIFY(writeFile(stray, "half a save"));
    QVERIFY(IsStraySaveFile(stray));
    QVERIFY(!IsStraySaveFile(target));
    // Another collection's leftover, a file of the user's that only looks similar, and a link
    // planted under a temporary name all stay.
    QVERIFY(writeFile(Path(QStringLiteral(".other.vlb.a1B2c3.saving")), "x"));
    // This name differs in the middle part, the one before it names another collection, and the
    // next one is a link.
    QVERIFY(writeFile(Path(QStringLiteral(".books.vlb.notes.saving")), "x"));
    QVERIFY(writeFile(Path(QStringLiteral("precious.txt")), "x"));
    QVERIFY(QFile::link(Path(QStringLiteral("precious.txt")), Path(QStringLiteral(".books.vlb.zzzzzz.saving"))));

    // The return value is the number of files removed; only the one stray regular file qualifies.
    QCOMPARE(RemoveStraySaveFiles(target), 1);
    QCOMPARE(entries(m_dir->path()),
        (QStringList {".books.vlb.notes.saving", ".books.vlb.zzzzzz.saving", ".other.vlb.a1B2c3.saving", "books.vlb",
            "precious.txt"}));
    // The collection itself must be untouched by the clean-up.
    QCOMPARE(readFile(target), QByteArray("collection"));
}

void TestSaveFile::lockIsExclusiveAndSharedByLinkAndTarget()
{
    const QString target = Path(QStringLiteral("books.vlb"));
    QVERIFY(writeFile(target, "collection"));
    // The link is relative, so the lock path below has to come from the resolved target and not
    // from the link's own name.
    QVERIFY(QFile::link(QStringLiteral("books.vlb"), Path(QStringLiteral("link.vlb"))));
    QVERIFY(writeFile(Path(QStringLiteral(".books.vlb.a1B2c3.saving")), "half a save"));

    TCollectionLock first;
    QCOMPARE(first.Lock(target), TCollectionLock::Result::Locked);
    QVERIFY(first.IsLocked());
    // Taking the lock clears what interrupted saves left behind.
    QVERIFY(!QFile::exists(Path(QStringLiteral(".books.vlb.a1B2c3.saving"))));
    // The lock file of a link is named after its target, a dot before the target's name and
    // ".lock" after it, so locking through the link or the target contends for the same lock file.
    QCOMPARE(TCollectionLock::LockPathFor(Path(QStringLiteral("link.vlb"))), Path(QStringLiteral(".books.vlb.lock")));

    TCollectionLock second;
    QString error;
    // While first holds the lock, second is refused, and the error names the path as given, the
    // link, not the target.
    QCOMPARE(second.Lock(Path(QStringLiteral("link.vlb")), &error), TCollectionLock::Result::InUse);
    QVERIFY2(error.startsWith(QStringLiteral("The collection %1 is in use by ").arg(Path(QStringLiteral("link.vlb")))),
        qPrintable(error));
    // After Unlock the same collection can be locked again, here through the link.
    first.Unlock();
    QCOMPARE(second.Lock(Path(QStringLiteral("link.vlb"))), TCollectionLock::Result::Locked);
    // Save As: the new file's lock is taken first, then takes the old one's place.
    TCollectionLock next;
    QCOMPARE(next.Lock(Path(QStringLiteral("copy.vlb"))), TCollectionLock::Result::Locked);
    // Move assignment drops the lock second held on books.vlb and takes over next's lock on
    // copy.vlb, as the checks below show: books' lock file is gone and copy's exists.
    second = std::move(next);
    QVERIFY(second.IsLocked());
    QCOMPARE(second.CollectionPath(), Path(QStringLiteral("copy.vlb")));
    QVERIFY(!QFile::exists(Path(QStringLiteral(".books.vlb.lock"))));
    QVERIFY(QFile::exists(Path(QStringLiteral(".copy.vlb.lock"))));
    second.Unlock();
    // Unlock removes the lock file from the folder.
    QVERIFY(!QFile::exists(Path(QStringLiteral(".copy.vlb.lock"))));
}

void TestSaveFile::lockWrittenOnAnotherComputerIsNoLockHere()
{
    // A sync service brought the laptop's lock along: its process number may well be a live
    // process here (this one), but it names another host.
    const QString target = Path(QStringLiteral("books.vlb"));
    QVERIFY(writeFile(target, "collection"));
    // The lock file holds the current process id, a second line and a host name that is not this
    // computer's, one per line; since this process is alive, only the host line can make the lock
    // count as not held.
    QVERIFY(writeFile(TCollectionLock::LockPathFor(target),
        QByteArray::number(QCoreApplication::applicationPid()) + "\nvellumbrix-book\nthe-laptop-elsewhere\n"));
    TCollectionLock lock;
    QString error;
    // The foreign lock is taken over without any error text.
    QCOMPARE(lock.Lock(target, &error), TCollectionLock::Result::Locked);
    QVERIFY(error.isEmpty());
    // The lock now is this computer's own, and holds against another writer here.
    TCollectionLock other;
    QCOMPARE(other.Lock(target), TCollectionLock::Result::InUse);
}

// Generates a main without a GUI application that runs each private slot as a test.
QTEST_GUILESS_MAIN(TestSaveFile)
#include "testsavefile.moc"
