// The quick save: the collection serialised in two halves at once must give the bytes of the
// one-pass writer, and a save finished in the background must leave a whole collection on the
// disk whenever the process dies.

#include "collectiontesthelpers.h"

#include "model/book.h"
#include "model/bookvalues.h"
#include "model/lookup.h"
#include "util/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>
#include <limits>

using namespace testsupport;

namespace {

constexpr char kSaverVariable[] = "VB_FASTSAVE_SAVER";

// Books enough that both halves hold every kind of record, with texts of every stored form.
void addVariedBooks(TBookRoot& root, int count)
{
    TLookupList* authors = listOf(root, fidAuthor);
    for (int i = 0; i < count; ++i) {
        TBook* book = root.AddBook();
        book->SetIndex(100 + i);
        book->MainSection().Title = i % 7 == 0 ? QStringLiteral("Über %1 – 📚").arg(i)
            : i % 11 == 0                      ? QString(300 + i, QLatin1Char('x'))
                                               : QStringLiteral("Title %1").arg(i);
        book->MainSection().Credits().AddCredit(fidAuthor, authors->FindOrAdd(QStringLiteral("Author %1").arg(i % 13)));
        book->MainSection().Notes = i % 3 ? QString() : QStringLiteral("Note with ß and %1").arg(i * 100000);
        book->PurchasePrice = qint64(i) * 12345;
        book->InCollection = i % 2 == 0;
        if (i % 5 == 0) {
            auto* section = static_cast<TBookSection*>(book->Sections().AddNew());
            section->Title = QStringLiteral("Story %1").arg(i);
        }
    }
}

using TEdit = std::function<void(TBookRoot&)>;

// A root as the edits leave it, made twice so that each writer gets the very same state
// (saving hands out the IDs still missing, which changes the root).
std::unique_ptr<TBookRoot> makeRoot(const QList<TEdit>& edits, int upTo)
{
    auto root = std::make_unique<TBookRoot>();
    fillRichCollection(*root);
    addVariedBooks(*root, 40);
    for (int i = 0; i < upTo; ++i)
        edits[i](*root);
    return root;
}

QByteArray bytesWith(TBookRoot& root, int parallelMinimum)
{
    const int before = ParallelSaveMinimum();
    SetParallelSaveMinimum(parallelMinimum);
    const QByteArray bytes = root.SaveToBytes();
    SetParallelSaveMinimum(before);
    return bytes;
}

// The child process: saves the collection again and again, one change each time, with the
// disk sync in the background, until it is killed.
int runSaver(const QString& path)
{
    ScriptedReporter reporter;
    TBookRoot root;
    if (!root.LoadFromFile(path, false))
        return 3;
    root.SetFinishSavesInBackground(true);
    SetParallelSaveMinimum(2);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        TBook* book = root.Book(round % root.Books().Count());
        book->MainSection().Title += QStringLiteral("·%1").arg(round);
        if (round % 3 == 0)
            addVariedBooks(root, 1);
        if (!root.SaveToFile(path))
            return 4;
    }
}

} // namespace

class TestFastSave final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void splitWriterWritesTheOnePassBytes_data();
    void splitWriterWritesTheOnePassBytes();
    void fileWrittenInPiecesHoldsTheWritersBytes_data();
    void fileWrittenInPiecesHoldsTheWritersBytes();
    void backgroundSavesReachTheDiskInOrder();
    void aNewNameIsTakenOnlyWithItsFileInPlace();
    void failedFinishLeavesTheTargetAndNoTemporaryFile();
    void killedBackgroundSavesLeaveAWholeCollection();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFastSave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFastSave::splitWriterWritesTheOnePassBytes_data()
{
    QTest::addColumn<int>("steps");
    // Each row runs the edits up to its number, in this order.
    QTest::newRow("new collection, no IDs yet") << 0;
    QTest::newRow("after a first save") << 1;
    QTest::newRow("texts changed in both halves") << 2;
    QTest::newRow("new book at the end without an ID") << 3;
    QTest::newRow("book of the first half removed") << 4;
    QTest::newRow("section added in the second half") << 5;
    QTest::newRow("lookup renamed and a credit moved") << 6;
}

void TestFastSave::splitWriterWritesTheOnePassBytes()
{
    QFETCH(int, steps);
    const QList<TEdit> edits = {
        [](TBookRoot& root) { root.SaveToBytes(); },
        [](TBookRoot& root) {
            root.Book(1)->MainSection().Title = QStringLiteral("Changed ✓");
            root.Book(root.Books().Count() - 2)->URL = QStringLiteral("http://ende.example");
        },
        [](TBookRoot& root) { addVariedBooks(root, 1); },
        [](TBookRoot& root) { root.Books().FreeItem(root.Book(2)); },
        [](TBookRoot& root) {
            TBook* book = root.Book(root.Books().Count() - 3);
            static_cast<TBookSection*>(book->Sections().AddNew())->Title = QStringLiteral("Added story");
        },
        [](TBookRoot& root) {
            listOf(root, fidAuthor)->FindByName(QStringLiteral("Author 3"))->SetName(QStringLiteral("Renamed Äuthor"));
            root.Book(root.Books().Count() - 1)
                ->MainSection()
                .Credits()
                .AddCredit(fidIllustrator, listOf(root, fidAuthor)->FindByName(QStringLiteral("Author 4")));
        },
    };
    std::unique_ptr<TBookRoot> split = makeRoot(edits, steps);
    std::unique_ptr<TBookRoot> plain = makeRoot(edits, steps);
    QVERIFY(split->Books().Count() > 40);
    const QByteArray onePass = bytesWith(*plain, std::numeric_limits<int>::max());
    QCOMPARE(bytesWith(*split, 2), onePass);
    // And once more, now that every ID is handed out, so that the split really runs.
    QCOMPARE(bytesWith(*split, 2), bytesWith(*plain, std::numeric_limits<int>::max()));
}

void TestFastSave::fileWrittenInPiecesHoldsTheWritersBytes_data()
{
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<int>("parallelMinimum");
    // A tiny buffer hands over nearly every value on its own, and the second half (written in
    // one piece) goes straight through.
    QTest::newRow("64 bytes, one pass") << 64 << std::numeric_limits<int>::max();
    QTest::newRow("64 bytes, two halves") << 64 << 2;
    QTest::newRow("1000 bytes, two halves") << 1000 << 2;
    QTest::newRow("one megabyte, two halves") << (1 << 20) << 2;
}

void TestFastSave::fileWrittenInPiecesHoldsTheWritersBytes()
{
    QFETCH(int, bufferSize);
    QFETCH(int, parallelMinimum);
    ScriptedReporter reporter;
    TBookRoot root;
    fillRichCollection(root);
    addVariedBooks(root, 300);
    const QByteArray expected = bytesWith(root, std::numeric_limits<int>::max());
    const qsizetype sizeBefore = SaveBufferSize();
    const int minimumBefore = ParallelSaveMinimum();
    SetSaveBufferSize(bufferSize);
    SetParallelSaveMinimum(parallelMinimum);
    const QString target = Path(QStringLiteral("pieces.vlb"));
    const bool saved = root.SaveToFile(target);
    SetSaveBufferSize(sizeBefore);
    SetParallelSaveMinimum(minimumBefore);
    QVERIFY(saved);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    QCOMPARE(reporter.errors, QStringList());
}

void TestFastSave::backgroundSavesReachTheDiskInOrder()
{
    ScriptedReporter reporter;
    TBookRoot root;
    fillRichCollection(root);
    addVariedBooks(root, 200);
    root.SetFinishSavesInBackground(true);
    const QString target = Path(QStringLiteral("mine.vlb"));
    QVERIFY(root.SaveToFile(target));
    root.Book(0)->MainSection().Title = QStringLiteral("Second");
    QVERIFY(root.SaveToFile(target));
    QVERIFY(root.WaitForSave());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), root.SaveToBytes());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("mine.vlb")});
    QCOMPARE(reporter.errors, QStringList());
}

void TestFastSave::aNewNameIsTakenOnlyWithItsFileInPlace()
{
    // Save As: the collection may carry the new name only once the file under it is whole, so a
    // failure there is told while the old name still holds.
    ScriptedReporter reporter;
    TBookRoot root;
    fillRichCollection(root);
    addVariedBooks(root, 200);
    root.SetFinishSavesInBackground(true);
    const QString first = Path(QStringLiteral("first.vlb"));
    QVERIFY(root.SaveToFile(first));
    const QString other = Path(QStringLiteral("other.vlb"));
    QVERIFY(root.SaveToFile(other));
    QFile file(other);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), root.SaveToBytes());
    QCOMPARE(root.FileName(), other);
    QVERIFY(root.WaitForSave());
    QCOMPARE(reporter.errors, QStringList());
}

void TestFastSave::failedFinishLeavesTheTargetAndNoTemporaryFile()
{
    // The rename is the step that can still fail once the bytes are written: here the target
    // became a folder with contents in between.
    const QString target = Path(QStringLiteral("mine.vlb"));
    TSafeFileWrite write;
    QString error;
    QCOMPARE(write.Begin(target, "new contents", &error), TWriteResult::Written);
    QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
    QCOMPARE(write.Finish(&error), TWriteResult::Refused);
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write to file %1: ").arg(target)), qPrintable(error));
    QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestFastSave::killedBackgroundSavesLeaveAWholeCollection()
{
    const QString target = Path(QStringLiteral("mine.vlb"));
    {
        TBookRoot root;
        fillRichCollection(root);
        addVariedBooks(root, 3000);
        QVERIFY(root.SaveToFile(target));
    }
    constexpr int kTrials = 25;
    int saves = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        QProcess saver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kSaverVariable), target);
        saver.setProcessEnvironment(environment);
        saver.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(saver.waitForReadyRead(60000));
        QVERIFY(saver.readAll().startsWith("ready"));
        // Anywhere in the first few saves: serialising, writing, syncing or renaming.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 600));
        QVERIFY2(saver.state() == QProcess::Running, saver.readAllStandardError().constData());
        ::kill(pid_t(saver.processId()), SIGKILL);
        saver.waitForFinished();

        ScriptedReporter reporter;
        TBookRoot loaded;
        QVERIFY(loaded.LoadFromFile(target, false));
        QVERIFY2(loaded.LoadedCompletely() && reporter.errors.isEmpty() && reporter.infos.isEmpty(),
            qPrintable((reporter.errors + reporter.infos).join('\n')));
        QVERIFY(loaded.Books().Count() >= 3006);
        saves += loaded.Books().Count() > 3006 ? 1 : 0;
        for (const QString& entry : QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden)) {
            if (entry != QLatin1String("mine.vlb"))
                QVERIFY2(IsStraySaveFile(entry), qPrintable(entry));
        }
        RemoveStraySaveFiles(target);
    }
    qInfo("%d of %d killed savers had replaced the file at least once", saves, kTrials);
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(kSaverVariable)) {
        QCoreApplication app(argc, argv);
        return runSaver(qEnvironmentVariable(kSaverVariable));
    }
    QCoreApplication app(argc, argv);
    TestFastSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fastsave.moc"
