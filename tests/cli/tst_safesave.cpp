// The tool as the writer of a user's collection: a failed or killed save never costs the old
// file, a locked collection is left alone, and merge answers with the right exit code.

#include "model/book.h"
#include "model/reporter.h"
#include "support/taggedfilebuilder.h"
#include "util/collectionlock.h"
#include "util/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Limits of the child process: a file size limit stands in for a full disk (the signal it
// raises is ignored, so the write fails instead) and an environment of its own.
struct TChildSetup
{
    rlim_t fileSizeLimit = RLIM_INFINITY;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// setChildProcessModifier runs the lambda in the child after fork and before exec. The limit and
// the ignored signal therefore apply to the tool, not to the test process.
void StartCli(QProcess& process, const QStringList& args, const TChildSetup& setup = {})
{
    process.setProcessEnvironment(setup.environment);
    const rlim_t limit = setup.fileSizeLimit;
    process.setChildProcessModifier([limit] {
        // The default setup leaves the child untouched.
        if (limit == RLIM_INFINITY)
            return;
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // tool.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are set alike, so the tool cannot raise the limit back.
        rlimit value = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &value);
    });
    process.start(QStringLiteral(VB_CLI_PATH), args);
}

TRun RunCli(const QStringList& args, const TChildSetup& setup = {})
{
    QProcess process;
    StartCli(process, args, setup);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An empty result can mean a missing or unreadable file as well as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList Entries(const QString& folder)
{
    // Hidden and system entries are listed too, so dot-prefixed lock files are not overlooked.
    // Sorting by name lets the lists be compared directly.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Returns the text after the 12-character prefix "next index: " in the info output, or an empty
// string if no such line appears.
QString NextIndexOf(const QString& path)
{
    const TRun info = RunCli({"info", path});
    for (const QString& line : info.out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("next index: ")))
            return line.mid(12);
    }
    return {};
}

// The leading bytes of a collection file carrying the two given version numbers. mergeAnswers
// checks that a generated file starts with them before replacing them.
QByteArray Header(int fileVersion, int dataVersion)
{
    return testsupport::TaggedFileBuilder()
        .taggedString(QStringLiteral("Vellumbrix"))
        .taggedString(QStringLiteral("Book"))
        .integer(fileVersion)
        .integer(dataVersion)
        .bytes();
}

// Records what loading tells the user, so that a damaged file is noticed.
class TCountingReporter final : public IReporter
{
public:
    // Installs itself as the reporter for as long as it lives and puts the previous one back when
    // destroyed. It must therefore exist before the load it watches.
    TCountingReporter() { m_previous = SetReporter(this); }
    ~TCountingReporter() override { SetReporter(m_previous); }
    void ShowInfo(const QString& text) override { messages.append(text); }
    void ShowError(const QString& text) override { messages.append(text); }
    // Questions are recorded and answered no or cancel, so a load never continues by consent.
    bool AskYesNo(const QString& text) override
    {
        messages.append(text);
        return false;
    }
    Answer AskYesNoCancel(const QString& text) override
    {
        messages.append(text);
        return Cancel;
    }
    QStringList messages;

private:
    IReporter* m_previous = nullptr;
};

// A second process that holds a collection's lock, as the window does while it has it open.
class TLockHolder
{
public:
    // Starts this same test program in its --hold-lock mode. It succeeds only once the child has
    // written "locked", waiting up to 30 seconds for that line.
    bool Start(const QString& collection)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), collection});
        return m_process.waitForStarted() && m_process.waitForReadyRead(30000)
            && m_process.readAll().startsWith("locked");
    }
    void Kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
    }
    ~TLockHolder()
    {
        // A holder still running is killed, so a failed test leaves no process holding a lock.
        if (m_process.state() != QProcess::NotRunning)
            Kill();
    }

private:
    QProcess m_process;
};

} // namespace

class TestSafeSave final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void killedSaveLeavesOldOrNewCollection();
    void aLockThatCannotBeWrittenSaysWhy_data();
    void aLockThatCannotBeWrittenSaysWhy();
    void linkIsKeptAndFolderRefused_data();
    void linkIsKeptAndFolderRefused();
    void lockedCollectionIsRefusedAndStaleLockTakenOver();
    void mergeAnswers_data();
    void mergeAnswers();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The folder where the current test mounted a tmpfs, or empty if it mounted none.
    QString m_mounted;
    QString Path(const QString& name) const { return m_dir->filePath(name); }
};

void TestSafeSave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSafeSave::cleanup()
{
    // Unmounting after each test turns the folder back into a plain directory before init replaces
    // the temporary folder.
    if (!m_mounted.isEmpty())
        QProcess::execute(QStringLiteral("umount"), {m_mounted});
    m_mounted.clear();
}

void TestSafeSave::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("tmpfs");
    QTest::newRow("file size limit") << false;
    QTest::newRow("full tmpfs") << true;
}

void TestSafeSave::failedSaveKeepsTheOldFile()
{
    QFETCH(bool, tmpfs);
    // The system's temporary folder lies elsewhere, as /tmp on its own filesystem does.
    const QString tmpdir = Path(QStringLiteral("tmpdir"));
    QVERIFY(QDir().mkpath(tmpdir));
    TChildSetup setup;
    // TMPDIR points into the test folder, so any temporary file the tool writes there shows up in
    // Entries(tmpdir).
    setup.environment.insert(QStringLiteral("TMPDIR"), tmpdir);
    QString folder = Path(QStringLiteral("books"));
    QVERIFY(QDir().mkpath(folder));
    if (tmpfs) {
        // Mounting needs root, so without it this row is skipped.
        if (::geteuid() != 0)
            QSKIP("A full disk needs a small tmpfs, which only root can mount; the file size limit covers the rest.");
        if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=256k", "tmpfs", folder}) != 0)
            QSKIP("This machine does not let the test mount a tmpfs.");
        m_mounted = folder;
    } else {
        // 100 KiB: the 100-book collection must fit under this limit and the 3000-book one must
        // not.
        setup.fileSizeLimit = 100 * 1024;
    }
    const QString target = folder + QStringLiteral("/mine.vlb");
    // This is generated under the same limits as the failing save, so it must already fit.
    QCOMPARE(RunCli({"generate", "--books", "100", "--seed", "3", target}, setup).exitCode, 0);
    QCOMPARE(RunCli({"generate", "--books", "3000", "--seed", "4", Path("big.vlb")}).exitCode, 0);
    // A save that succeeds goes through the collection's folder, never the temporary one.
    QCOMPARE(RunCli({"convert", target, target}, setup).exitCode, 0);
    QCOMPARE(Entries(folder), QStringList {"mine.vlb"});
    QCOMPARE(Entries(tmpdir), QStringList());
    const QByteArray old = ReadAll(target);
    QVERIFY(!old.isEmpty());

    // Writing the 3000-book collection goes past the file size limit or fills the 256 KiB tmpfs.
    const TRun failed = RunCli({"convert", Path("big.vlb"), target}, setup);
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains(QStringLiteral("Error writing to file %1").arg(target)), qPrintable(failed.err));
    // The tool has no menu: it says what to do in its own terms.
    QVERIFY2(!failed.err.contains(QStringLiteral("from the menu")), qPrintable(failed.err));
    QVERIFY2(failed.err.contains(QStringLiteral("Free some space")), qPrintable(failed.err));
    // The target keeps its earlier bytes, and neither folder holds a leftover.
    QCOMPARE(ReadAll(target), old);
    QCOMPARE(Entries(folder), QStringList {"mine.vlb"});
    QCOMPARE(Entries(tmpdir), QStringList());
}

void TestSafeSave::killedSaveLeavesOldOrNewCollection()
{
    const QString target = Path(QStringLiteral("mine.vlb"));
    QCOMPARE(RunCli({"generate", "--books", "150", "--seed", "5", Path("old.vlb")}).exitCode, 0);
    QCOMPARE(
        RunCli({"generate", "--books", "4000", "--seed", "6", "--sections-every", "5", Path("new.vlb")}).exitCode, 0);
    const QByteArray old = ReadAll(Path("old.vlb"));
    QVERIFY(WriteAll(target, old));
    // How long a whole save takes, so that the kills spread over all of it.
    QElapsedTimer timer;
    timer.start();
    // The timed run also produces the new bytes that every killed save is compared with.
    QCOMPARE(RunCli({"convert", Path("new.vlb"), target}).exitCode, 0);
    const qint64 whole = timer.elapsed();
    const QByteArray fresh = ReadAll(target);
    QVERIFY(fresh != old);

    constexpr int kTrials = 30;
    int sawOld = 0;
    int sawNew = 0;
    // Trial t sleeps whole * 1.2 * t / 30 ms. With a 500 ms save, trial 0 kills at once and trial
    // 29 kills after 580 ms.
    for (int trial = 0; trial < kTrials; ++trial) {
        QVERIFY(WriteAll(target, old));
        QProcess child;
        StartCli(child, {"convert", Path("new.vlb"), target});
        QVERIFY(child.waitForStarted());
        // Up to a little past the whole run, so that the last moments of the save are hit too.
        QThread::usleep(quint64(whole * 1200 * trial / kTrials));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();

        const QByteArray now = ReadAll(target);
        // Each kill must leave exactly the old collection or the new one, never a mix or a cut
        // file.
        QVERIFY2(
            now == old || now == fresh, qPrintable(QStringLiteral("trial %1: %2 bytes").arg(trial).arg(now.size())));
        (now == old ? sawOld : sawNew)++;
        // The reporter is created before the load so that any warning during loading is recorded.
        TCountingReporter reporter;
        TBookRoot root;
        QVERIFY(root.LoadFromFile(target, false));
        QVERIFY2(root.LoadedCompletely() && reporter.messages.isEmpty(), qPrintable(reporter.messages.join('\n')));
        // Whatever a killed save left is no collection, and the next writer clears it away.
        for (const QString& entry : Entries(m_dir->path())) {
            if (entry.endsWith(QLatin1String(".vlb")))
                continue;
            // A child killed while it took over a dead child's lock also leaves the guard of that take-over.
            QVERIFY2(IsStraySaveFile(entry) || entry == QLatin1String(".mine.vlb.lock")
                    || entry == QLatin1String(".mine.vlb.lock.rmlock"),
                qPrintable(entry));
        }
    }
    // The counts are printed for information only and are not checked.
    qInfo("killed saves: %d left the old file, %d the new one", sawOld, sawNew);
    // The last child may have died holding the lock: it is taken over, and the leftovers go.
    TCollectionLock lock;
    // Taking over the stale lock and unlocking it must leave only the three collections in the
    // folder.
    QCOMPARE(lock.Lock(target), TCollectionLock::Result::Locked);
    lock.Unlock();
    QCOMPARE(Entries(m_dir->path()), (QStringList {"mine.vlb", "new.vlb", "old.vlb"}));
}

void TestSafeSave::aLockThatCannotBeWrittenSaysWhy_data()
{
    QTest::addColumn<bool>("tmpfs");
    QTest::addColumn<QString>("cause");
    // A limit of zero leads to EFBIG and a full tmpfs to ENOSPC. The expected text is the C
    // library's message for that error number.
    QTest::newRow("no byte may be written") << false << QString::fromLocal8Bit(std::strerror(EFBIG));
    QTest::newRow("full tmpfs") << true << QString::fromLocal8Bit(std::strerror(ENOSPC));
}

void TestSafeSave::aLockThatCannotBeWrittenSaysWhy()
{
    QFETCH(bool, tmpfs);
    QFETCH(QString, cause);
    const QString folder = Path(QStringLiteral("books"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/mine.vlb");
    QCOMPARE(RunCli({"generate", "--books", "20", "--seed", "3", target}).exitCode, 0);
    TChildSetup setup;
    if (tmpfs) {
        if (::geteuid() != 0)
            QSKIP("A full disk needs a small tmpfs, which only root can mount; the file size limit covers the rest.");
        // The collection is moved aside before mounting, because the mount hides what the folder
        // held. It is then copied onto the tmpfs.
        QVERIFY(QFile::rename(target, Path(QStringLiteral("mine.vlb"))));
        if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}) != 0)
            QSKIP("This machine does not let the test mount a tmpfs.");
        m_mounted = folder;
        QVERIFY(QFile::copy(Path(QStringLiteral("mine.vlb")), target));
        // Whatever room is left goes to a filler file.
        QFile filler(folder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Writes 4 KiB blocks until a write or a flush fails, which leaves no free room.
        while (filler.write(block) == block.size() && filler.flush()) { }
        filler.close();
    } else {
        // With a limit of zero, not even one byte of the lock file can be written.
        setup.fileSizeLimit = 0;
    }
    // Converting a file onto itself must take the lock first, so the run fails at locking.
    const TRun failed = RunCli({"convert", target, target}, setup);
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains(QStringLiteral("cannot lock it (%1)").arg(cause)), qPrintable(failed.err));
}

void TestSafeSave::linkIsKeptAndFolderRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link") << "link";
    QTest::newRow("folder") << "folder";
}

void TestSafeSave::linkIsKeptAndFolderRefused()
{
    QFETCH(QString, kind);
    QCOMPARE(RunCli({"generate", "--books", "30", "--seed", "7", Path("source.vlb")}).exitCode, 0);
    const QString target = Path(QStringLiteral("target.vlb"));
    if (kind == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(Path("real")));
        QVERIFY(WriteAll(Path("real/books.vlb"), "stale"));
        // The relative link target is resolved against the folder that holds the link.
        QVERIFY(QFile::link(QStringLiteral("real/books.vlb"), target));
        QCOMPARE(RunCli({"convert", Path("source.vlb"), target}).exitCode, 0);
        QCOMPARE(RunCli({"convert", Path("source.vlb"), Path("plain.vlb")}).exitCode, 0);
        // The save writes through the link. The link stays a link, the file it points to gets the
        // same bytes as a plain convert, and no leftover appears beside it.
        QVERIFY(QFileInfo(target).isSymLink());
        QCOMPARE(ReadAll(Path("real/books.vlb")), ReadAll(Path("plain.vlb")));
        QCOMPARE(Entries(Path("real")), QStringList {"books.vlb"});
    } else {
        QVERIFY(QDir().mkpath(target));
        QVERIFY(WriteAll(target + QStringLiteral("/note.txt"), "kept"));
        const TRun run = RunCli({"convert", Path("source.vlb"), target});
        QCOMPARE(run.exitCode, 1);
        // The whole error output must be exactly this one message.
        QCOMPARE(run.err.trimmed(), QStringLiteral("Cannot write to file %1").arg(target));
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(ReadAll(target + QStringLiteral("/note.txt")), QByteArray("kept"));
        // Nothing else may be created in the test folder.
        QCOMPARE(Entries(m_dir->path()), (QStringList {"source.vlb", "target.vlb"}));
    }
}

void TestSafeSave::lockedCollectionIsRefusedAndStaleLockTakenOver()
{
    const QString target = Path(QStringLiteral("target.vlb"));
    QCOMPARE(RunCli({"generate", "--books", "40", "--seed", "8", target}).exitCode, 0);
    QCOMPARE(RunCli({"generate", "--books", "10", "--seed", "9", Path("other.vlb")}).exitCode, 0);
    const QByteArray before = ReadAll(target);

    TLockHolder window;
    QVERIFY(window.Start(target));
    // Three commands that each write the target, and each must be refused while the lock is held.
    for (const QStringList& args : {QStringList {"merge", target, Path("other.vlb")},
             QStringList {"convert", Path("other.vlb"), target}, QStringList {"generate", "--books", "5", target}}) {
        const TRun refused = RunCli(args);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("The collection %1 is in use by").arg(target)),
            qPrintable(refused.err));
        QCOMPARE(ReadAll(target), before);
    }
    // The holder dies without letting go: its lock is stale and the next writer takes it over.
    window.Kill();
    // The killed holder's lock file is still there.
    QVERIFY(QFile::exists(TCollectionLock::LockPathFor(target)));
    const TRun merged = RunCli({"merge", target, Path("other.vlb")});
    QCOMPARE(merged.exitCode, 0);
    QVERIFY(merged.out.contains(QLatin1String("merged 10 books")));
    // After a successful merge the lock file is gone.
    QVERIFY(!QFile::exists(TCollectionLock::LockPathFor(target)));
}

void TestSafeSave::mergeAnswers_data()
{
    QTest::addColumn<QString>("other"); // "whole", "missing", "cut", "text"
    QTest::addColumn<bool>("oldTarget"); // the target has an older data version
    QTest::addColumn<bool>("output"); // --output NEW.vlb
    QTest::addColumn<int>("exitCode");
    QTest::newRow("whole other") << "whole" << false << false << 0;
    QTest::newRow("whole other, --output") << "whole" << false << true << 0;
    QTest::newRow("missing other") << "missing" << false << false << 1;
    QTest::newRow("damaged other") << "cut" << false << false << 1;
    QTest::newRow("other is no collection") << "text" << false << false << 1;
    // An older target is refused as a merge destination, but the same merge succeeds when written
    // to --output.
    QTest::newRow("older target") << "whole" << true << false << 1;
    QTest::newRow("older target, --output") << "whole" << true << true << 0;
}

void TestSafeSave::mergeAnswers()
{
    QFETCH(QString, other);
    QFETCH(bool, oldTarget);
    QFETCH(bool, output);
    QFETCH(int, exitCode);
    const QString target = Path(QStringLiteral("target.vlb"));
    QCOMPARE(RunCli({"generate", "--books", "50", "--seed", "1", target}).exitCode, 0);
    // The other collection's index numbers run past the target's next index.
    QCOMPARE(RunCli({"generate", "--books", "80", "--seed", "2", Path("whole.vlb")}).exitCode, 0);
    if (oldTarget) {
        QByteArray bytes = ReadAll(target);
        // The second version number is lowered to make the target older.
        QVERIFY(bytes.startsWith(Header(150, 210)));
        QVERIFY(WriteAll(target, bytes.replace(0, Header(150, 210).size(), Header(150, 200))));
    }
    const QByteArray whole = ReadAll(Path("whole.vlb"));
    // "cut" is the first half of a whole collection and "text" is a file that is no collection.
    // "missing" names a file that is never written.
    if (other == QLatin1String("cut"))
        QVERIFY(WriteAll(Path("cut.vlb"), whole.left(whole.size() / 2)));
    if (other == QLatin1String("text"))
        QVERIFY(WriteAll(Path("text.vlb"), "Books to buy: Middlemarch\n"));
    const QByteArray before = ReadAll(target);

    QStringList args {"merge", target, Path(other + QStringLiteral(".vlb"))};
    if (output)
        args << "--output" << Path("new.vlb");
    const TRun run = RunCli(args);
    QCOMPARE(run.exitCode, exitCode);
    const QString written = output ? Path("new.vlb") : target;
    // Every failure must leave the target unchanged, create no new.vlb and print an error. An
    // older target's message points at --output, and the others say that nothing was merged.
    if (exitCode != 0) {
        QCOMPARE(ReadAll(target), before);
        QVERIFY(!QFile::exists(Path("new.vlb")));
        QVERIFY(!run.err.isEmpty());
        if (oldTarget)
            QVERIFY2(run.err.contains(QLatin1String("--output NEW.vlb")), qPrintable(run.err));
        else
            QVERIFY2(run.err.contains(QLatin1String("Nothing merged")), qPrintable(run.err));
        return;
    }
    QVERIFY2(run.out.contains(QStringLiteral("merged 80 books into %1").arg(written)), qPrintable(run.out));
    // With --output the result goes to new.vlb, and the target must stay as it was.
    if (output)
        QCOMPARE(ReadAll(target), before);
    // The next new book gets an index above every merged one.
    QCOMPARE(NextIndexOf(written), QStringLiteral("81"));
}

// "--hold-lock PATH" makes this program the other process that holds a collection's lock.
int main(int argc, char* argv[])
{
    // This mode needs exactly one argument after --hold-lock.
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        TCollectionLock lock;
        QString error;
        // On failure the reason goes to standard error and the process ends with 1, so Start never
        // sees a "locked" line.
        if (lock.Lock(QString::fromLocal8Bit(argv[2]), &error) != TCollectionLock::Result::Locked) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("locked\n");
        // Standard output to a pipe is buffered, so the flush is what lets Start's
        // waitForReadyRead see the line.
        std::fflush(stdout);
        // pause sleeps until a signal arrives, so the process holds the lock until it is killed.
        for (;;)
            ::pause();
    }
    // Without --hold-lock the program runs the test class as usual.
    QCoreApplication app(argc, argv);
    TestSafeSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_safesave.moc"
