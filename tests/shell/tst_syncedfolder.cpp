// A collection in a folder that a sync service shares with another computer: the window never
// writes over the version the other computer put there. It reads it again, takes its own change
// over into it, or keeps its version as a conflict copy beside it; the conflict copies the sync
// service itself makes are offered for merging.

#include "editing/bookdialog.h"
#include "shell/mainform.h"
#include "support/windowbench.h"

#include "model/book.h"
#include "model/loan.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>

#include <cstdio>

namespace {

enum TReplace { RenameOver, CopyOver, SyncTemporary };
enum TWindowChange { NoChange, AddBook, EditRemovedBook };

const QString kLaptopBook = QStringLiteral("From The Laptop");

TBook* FindTitle(const TBookRoot& root, const QString& title)
{
    for (int i = 0; i < root.Books().Count(); ++i) {
        if (root.Book(i)->MainSection().Title == title)
            return root.Book(i);
    }
    return nullptr;
}

QStringList TitlesIn(const QString& path)
{
    TBookRoot root;
    QStringList titles;
    if (!root.LoadFromFile(path, false) || !root.LoadedCompletely())
        return {QStringLiteral("<not readable>")};
    for (int i = 0; i < root.Books().Count(); ++i)
        titles << root.Book(i)->MainSection().Title;
    return titles;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestSyncedFolder final : public QObject
{
    Q_OBJECT

private:
    TWindowBench m_bench;

    TBookRoot& Root() const { return m_bench.Root(); }
    QString StatusText() const
    {
        const auto* pane = m_bench.Window()->statusBar()->findChild<QLabel*>(QStringLiteral("pnDiskChange"));
        return pane ? pane->text() : QString();
    }

    // The other computer's version of the collection: a book added there, perhaps one removed.
    QByteArray LaptopVersion(const QString& removed) const
    {
        TBookRoot laptop;
        if (!laptop.LoadFromFile(Root().FileName(), false))
            return {};
        laptop.AddBook()->MainSection().Title = kLaptopBook;
        if (TBook* book = FindTitle(laptop, removed)) {
            laptop.Loans().RemoveLoansOf(book);
            book->SetCurrentLoan(nullptr);
            laptop.Items().FreeItem(book);
        }
        return laptop.SaveToBytes();
    }

    // The ways a new version arrives: renamed over the file, written into it, or as a sync
    // service does it (a hidden temporary file beside it, renamed over it).
    bool Replace(int how, const QByteArray& bytes)
    {
        const QString file = Root().FileName();
        const QString folder = QFileInfo(file).absolutePath();
        switch (how) {
        case CopyOver:
            return WriteFile(file, bytes);
        case RenameOver: {
            const QString beside = folder + QStringLiteral("/incoming.vlb");
            return WriteFile(beside, bytes) && std::rename(qPrintable(beside), qPrintable(file)) == 0;
        }
        default: {
            const QString temporary = folder + QStringLiteral("/.syncthing.books.vlb.tmp");
            return WriteFile(temporary, bytes) && std::rename(qPrintable(temporary), qPrintable(file)) == 0;
        }
        }
    }

    QStringList ConflictCopies()
    {
        return QDir(m_bench.Dir().path()).entryList({QStringLiteral("books (conflict *).vlb")}, QDir::Files);
    }

private slots:
    void init() { m_bench.SetUp(); }

    void cleanup() { m_bench.TearDown(); }

    void outsideBooksSurviveEveryWindowChange_data()
    {
        QTest::addColumn<int>("replace");
        QTest::addColumn<int>("change");
        const std::pair<const char*, int> ways[]
            = {{"renamed over", RenameOver}, {"copied over", CopyOver}, {"sync temporary", SyncTemporary}};
        const std::pair<const char*, int> changes[]
            = {{"no change", NoChange}, {"Add Book", AddBook}, {"edit of a book removed outside", EditRemovedBook}};
        for (const auto& [way, replace] : ways) {
            for (const auto& [name, change] : changes)
                QTest::addRow("%s, %s", way, name) << replace << change;
        }
    }

    void outsideBooksSurviveEveryWindowChange()
    {
        QFETCH(int, replace);
        QFETCH(int, change);
        m_bench.StartOnCopy();
        const QString file = Root().FileName();
        TBook* edited = nullptr;
        for (int i = 0; i < Root().Books().Count() && !edited; ++i) {
            if (!Root().Book(i)->CurrentLoan())
                edited = Root().Book(i);
        }
        QVERIFY(edited);
        const QString title = edited->MainSection().Title;
        const int books = Root().Books().Count();
        m_bench.Select(edited);
        QVERIFY(Replace(replace, LaptopVersion(change == EditRemovedBook ? title : QString())));

        switch (change) {
        case NoChange:
            // Read again once the folder tells of it, with the selection where it was.
            QTRY_VERIFY(FindTitle(Root(), kLaptopBook));
            QCOMPARE(Root().Books().Count(), books + 1);
            QVERIFY(m_bench.Window()->GetCurrentItem());
            QCOMPARE(static_cast<TBook*>(m_bench.Window()->GetCurrentItem())->MainSection().Title, title);
            QCOMPARE(StatusText(),
                QStringLiteral("The collection was changed on another computer and has been read again."));
            QCOMPARE(TitlesIn(file).count(kLaptopBook), 1);
            break;
        case AddBook:
            m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"),
                [](QDialog& dialog) { static_cast<TfmBook&>(dialog).edTitle->setText(QStringLiteral("Added Here")); });
            m_bench.Action("acAddItem")->trigger();
            QCOMPARE(TitlesIn(file).count(kLaptopBook), 1);
            QCOMPARE(TitlesIn(file).count(QStringLiteral("Added Here")), 1);
            QCOMPARE(TitlesIn(file).size(), books + 2);
            QVERIFY(FindTitle(Root(), kLaptopBook));
            QVERIFY(FindTitle(Root(), QStringLiteral("Added Here")));
            QCOMPARE(StatusText(),
                QStringLiteral("The collection was changed on another computer; your change was added to it"));
            QVERIFY(ConflictCopies().isEmpty());
            // The added book is selected, as after any Add Book.
            QVERIFY(m_bench.Window()->GetCurrentItem());
            QCOMPARE(static_cast<TBook*>(m_bench.Window()->GetCurrentItem())->MainSection().Title,
                QStringLiteral("Added Here"));
            break;
        case EditRemovedBook: {
            m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"),
                [](QDialog& dialog) { static_cast<TfmBook&>(dialog).edTitle->setText(QStringLiteral("Edited Here")); });
            m_bench.Action("acEditItem")->trigger();
            // The file is the other computer's; the window's version is kept whole beside it.
            QCOMPARE(TitlesIn(file).count(kLaptopBook), 1);
            QCOMPARE(TitlesIn(file).count(QStringLiteral("Edited Here")), 0);
            QCOMPARE(TitlesIn(file).count(title), 0);
            const QStringList copies = ConflictCopies();
            QCOMPARE(copies.size(), 1);
            const QStringList kept = TitlesIn(m_bench.FilePath(copies.at(0)));
            QCOMPARE(kept.count(QStringLiteral("Edited Here")), 1);
            QCOMPARE(kept.size(), books);
            const QString told = m_bench.Hook().Log().join(u'\n');
            QVERIFY(told.contains(m_bench.FilePath(copies.at(0))));
            // A file renamed over the old one leaves that readable, so the window can say what happened.
            if (replace != CopyOver)
                QVERIFY2(told.contains(QStringLiteral("was removed on the other computer")), qPrintable(told));
            QVERIFY(FindTitle(Root(), kLaptopBook));
            break;
        }
        }
        // A file that did not change since is neither read again nor written.
        const int reads = Root().FileReads();
        const QByteArray settled = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        m_bench.Window()->CheckCollectionOnDisk();
        QCOMPARE(Root().FileReads(), reads);
        QFile again(file);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), settled);
        // What the status bar said of the other computer is old news once the window saves its own.
        m_bench.Action("acSave")->trigger();
        QCOMPARE(StatusText(), QString());
    }

    // Half a file, as a sync service may leave it for a while: never read in, never written over.
    void aFileThatCannotBeReadIsNeitherReadNorOverwritten()
    {
        m_bench.StartOnCopy();
        const QString file = Root().FileName();
        const int books = Root().Books().Count();
        const QByteArray laptop = LaptopVersion(QString());
        QVERIFY(Replace(RenameOver, "Vellumbrix half a file"));
        QTRY_COMPARE(StatusText(),
            QStringLiteral("The collection was changed by another program, but cannot be read as it is now."));
        QCOMPARE(Root().Books().Count(), books);

        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"),
            [](QDialog& dialog) { static_cast<TfmBook&>(dialog).edTitle->setText(QStringLiteral("Added Here")); });
        m_bench.Action("acAddItem")->trigger();
        QCOMPARE(ConflictCopies().size(), 1);
        QCOMPARE(TitlesIn(m_bench.FilePath(ConflictCopies().at(0))).size(), books + 1);
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("Vellumbrix half a file"));
        QCOMPARE(Root().Books().Count(), books + 1);
        // Looking again at the same half file makes no second copy.
        m_bench.Window()->CheckCollectionOnDisk();
        QCOMPARE(ConflictCopies().size(), 1);
        // Once the whole file is there, the window's change is taken over into it.
        QVERIFY(Replace(RenameOver, laptop));
        QTRY_COMPARE(TitlesIn(file).count(QStringLiteral("Added Here")), 1);
        QCOMPARE(TitlesIn(file).count(kLaptopBook), 1);
        QCOMPARE(ConflictCopies().size(), 1);
    }

    void syncServiceConflictCopiesAreOfferedForMerging_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offered");
        QTest::newRow("Syncthing") << "books.sync-conflict-20261214-153012-ABCDEFG.vlb" << true;
        QTest::newRow("Nextcloud") << "books (conflicted copy 2026-12-14 153012).vlb" << true;
        QTest::newRow("Dropbox") << "books (Anna's conflicted copy 2026-12-14).vlb" << true;
        QTest::newRow("ownCloud") << "books_conflict-20261214-153012.vlb" << true;
        QTest::newRow("another collection") << "books 2.vlb" << false;
        QTest::newRow("another collection's copy") << "other (conflicted copy 2026-12-14 153012).vlb" << false;
    }

    void syncServiceConflictCopiesAreOfferedForMerging()
    {
        QFETCH(QString, name);
        QFETCH(bool, offered);
        m_bench.StartOnCopy();
        const QString file = Root().FileName();
        const int books = Root().Books().Count();
        if (offered)
            m_bench.Hook().Answer(IReporter::Yes);
        QVERIFY(WriteFile(m_bench.FilePath(name), LaptopVersion(QString())));
        if (offered) {
            QTRY_VERIFY(FindTitle(Root(), kLaptopBook));
            QCOMPARE(m_bench.Hook().Log().size(), 1);
            QVERIFY(m_bench.Hook().Log().at(0).contains(m_bench.FilePath(name)));
            QCOMPARE(TitlesIn(file).size(), books + 1);
        }
        // Answered once, a copy is not offered again.
        m_bench.Window()->CheckCollectionOnDisk();
        QCOMPARE(m_bench.Hook().Log().size(), offered ? 1 : 0);
        QCOMPARE(Root().Books().Count(), books + (offered ? 1 : 0));
    }
};

QTEST_MAIN(TestSyncedFolder)
#include "tst_syncedfolder.moc"
