// A save replaces only the version of the file the collection read or wrote: a file another
// program or computer put under the name meanwhile is refused, never overwritten.

#include "model/book.h"
#include "util/fileidentity.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// What another program does to the saved file between the collection's own saves; Unchanged leaves
// it alone.
enum TOutside { Unchanged, RenamedOver, WrittenInPlace, Removed };

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, so a comparison with the non-empty
    // outside version then fails instead of passing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another computer's version of the collection: one more book.
QByteArray OutsideVersion(const QString& path)
{
    // Reads the saved file into a separate root so that the test's own root keeps its state; an
    // empty result on a failed load is caught by the caller.
    TBookRoot other;
    if (!other.LoadFromFile(path, false))
        return {};
    other.AddBook()->MainSection().Title = QStringLiteral("From The Laptop");
    return other.SaveToBytes();
}

} // namespace

class TestOutsideChange final : public QObject
{
    Q_OBJECT

private slots:
    void saveReplacesOnlyTheVersionItKnows_data()
    {
        // Kept as int so the column needs no registered metatype for TOutside.
        QTest::addColumn<int>("outside");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("saved");
        // saved is the expected outcome of the final save: only RenamedOver and WrittenInPlace are
        // refused, in both foreground and background modes.
        QTest::newRow("unchanged") << int(Unchanged) << false << true;
        QTest::newRow("unchanged, finished in the background") << int(Unchanged) << true << true;
        QTest::newRow("renamed over") << int(RenamedOver) << false << false;
        QTest::newRow("renamed over after a background save") << int(RenamedOver) << true << false;
        QTest::newRow("written over in place") << int(WrittenInPlace) << false << false;
        QTest::newRow("written over in place after a background save") << int(WrittenInPlace) << true << false;
        // Nothing of anybody's is lost by writing a vanished file again.
        QTest::newRow("removed") << int(Removed) << false << true;
    }

    void saveReplacesOnlyTheVersionItKnows()
    {
        QFETCH(int, outside);
        QFETCH(bool, background);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("books.vlb"));
        TBookRoot root;
        root.SetFinishSavesInBackground(background);
        root.AddBook()->MainSection().Title = QStringLiteral("Dune");
        QVERIFY(root.SaveToFile(path));
        root.AddBook()->MainSection().Title = QStringLiteral("Emma");
        // The second save replaces a file the root wrote itself, so it must succeed; the version
        // the root knows moves forward with each of its own saves.
        QVERIFY(root.SaveToFile(path));
        QVERIFY(root.WaitForSave());

        // Only reads the file, so FileChangedOnDisk still reports false on the next check.
        const QByteArray theirs = OutsideVersion(path);
        QVERIFY(!theirs.isEmpty());
        QCOMPARE(root.FileChangedOnDisk(), false);
        switch (outside) {
        case RenamedOver: {
            QFile beside(dir.filePath(QStringLiteral("other.vlb")));
            QVERIFY(beside.open(QIODevice::WriteOnly));
            beside.write(theirs);
            beside.close();
            // std::rename puts a different file under the name instead of writing into the one the
            // root knows, and returns 0 on success.
            QCOMPARE(std::rename(qPrintable(beside.fileName()), qPrintable(path)), 0);
            break;
        }
        case WrittenInPlace: {
            QFile over(path);
            // Truncate rewrites the same file in place.
            QVERIFY(over.open(QIODevice::WriteOnly | QIODevice::Truncate));
            over.write(theirs);
            break;
        }
        case Removed:
            QVERIFY(QFile::remove(path));
            break;
        }
        // A removed file does not count as changed.
        QCOMPARE(root.FileChangedOnDisk(), outside == RenamedOver || outside == WrittenInPlace);

        root.AddBook()->MainSection().Title = QStringLiteral("Ulysses");
        // The result is complete only after WaitForSave, because in background mode the save
        // finishes later; the && also skips waiting once SaveToFile has failed.
        QCOMPARE(root.SaveToFile(path) && root.WaitForSave(), saved);
        TBookRoot reread;
        QVERIFY(reread.LoadFromFile(path, false));
        // Either way there are three books: Dune and Emma, then Ulysses if the save went through
        // or From The Laptop if it was refused, at zero-based index 2.
        QCOMPARE(reread.Books().Count(), 3);
        QCOMPARE(reread.Books().Book(2)->MainSection().Title,
            saved ? QStringLiteral("Ulysses") : QStringLiteral("From The Laptop"));
        QCOMPARE(root.HasUnsavedChange(), !saved);
        // A refused save must leave the outside bytes exactly as written.
        if (!saved)
            QCOMPARE(ReadAll(path), theirs);
    }

    // The command-line tool names the version it may replace: none, for a new file.
    void aFileThatAppearedIsNotOverwritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("new.vlb"));
        TBookRoot root;
        root.AddBook()->MainSection().Title = QStringLiteral("Dune");
        // The identity is taken while no file exists, so the only version the root may replace is
        // no file at all.
        root.ExpectFileUnchanged(path, TFileIdentity::Of(path));
        QFile appeared(path);
        QVERIFY(appeared.open(QIODevice::WriteOnly));
        appeared.write("somebody else's");
        appeared.close();
        // The file that appeared has another identity, so the save is refused and its contents
        // stay.
        QVERIFY(!root.SaveToFile(path));
        QCOMPARE(ReadAll(path), QByteArray("somebody else's"));
    }
};

// Runs the tests with a QCoreApplication only, without a GUI.
QTEST_GUILESS_MAIN(TestOutsideChange)
#include "tst_outsidechange.moc"
