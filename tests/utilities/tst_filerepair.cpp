// Repair of broken cover links over a temporary folder tree: collecting the broken links, the
// shortcut for files now in the image folder, the search (hidden folders, symbolic link loops,
// odd names, Cancel) and the rewrite of the links.

#include "utilities/filerepair.h"

#include "model/book.h"
#include "model/fields.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates any missing parent folders first, so a path deep inside a tree that does not exist yet
// can still be opened; the few bytes written keep the file from being empty.
void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("picture");
}

// A progress view that presses Cancel once the search has looked at a number of folders.
class TCancellingView final : public IProgressView
{
public:
    // Counts down once for each message that starts with "Searching /" and calls Cancel on the
    // process when the count reaches zero. The process is held by reference, so it must outlive
    // the view.
    TCancellingView(TProcess& process, int folders)
        : m_process(process)
        , m_folders(folders)
    { }
    void ShowCentred() override { }
    void HideView() override { }
    void SetCaption(const QString&) override { }
    void SetMessage(const QString& text) override
    {
        // Pre-decrement: with a count of 2, the first such message leaves 1 and the second leaves
        // 0, which cancels. Later messages drive the count below zero and call Cancel again.
        if (text.startsWith(QLatin1String("Searching /")) && --m_folders <= 0)
            m_process.Cancel();
    }
    void SetSubMessage(const QString&) override { }
    void SetPercent(int) override { }
    void SetSubPercent(int) override { }
    void ShowSubProgress(bool) override { }

private:
    TProcess& m_process;
    int m_folders;
};

} // namespace

class TestFileRepair final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TBookRoot> m_root;
    QString m_images;

    // Resolves a relative name inside this test's own temporary folder.
    QString Path(const QString& relative) const { return m_dir->filePath(relative); }
    TBook* AddBook(const QString& front, const QString& back = {})
    {
        TBook* book = m_root->AddBook();
        book->FrontCoverFile = front;
        book->BackCoverFile = back;
        return book;
    }
    // Front image field first, then back. The first test shows a book's front match listed before
    // its back match.
    std::vector<const TDataField*> Fields() const
    {
        return {m_root->MetaInfo().FieldByID(m_root->GetFrontImageField()),
            m_root->MetaInfo().FieldByID(m_root->GetBackImageField())};
    }
    // Uses m_images as the image folder, so relative names and the shortcut are resolved against
    // it.
    std::vector<TFileMatch> Collect() const { return CollectBrokenLinks(*m_root, Fields(), m_images); }

private slots:
    void init()
    {
        // Each test gets a fresh folder, so files made by one test can never satisfy a link
        // checked in another.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = std::make_unique<TBookRoot>();
        m_images = Path(QStringLiteral("images/"));
        QDir().mkpath(m_images);
        // Clears any progress view maker, so the cancelling view set by cancelKeepsWhatWasFound
        // cannot reach another test; cleanup clears it again.
        SetProgressViewMaker({});
    }

    void cleanup()
    {
        SetProgressViewMaker({});
        m_root.reset();
        m_dir.reset();
    }

    // Traced: present.jpg resolves inside images/ and is not listed. old/moved.jpg resolves to
    // images/old/ and is missing there, but images/moved.jpg exists. gone-back.jpg exists nowhere.
    // The Windows path is split at its last backslash. The empty name is skipped. That gives 3
    // matches.
    void onlyBrokenLinksAreListedAndTheImageFolderIsTriedFirst()
    {
        Touch(m_images + QStringLiteral("present.jpg"));
        Touch(m_images + QStringLiteral("moved.jpg"));
        AddBook(QStringLiteral("present.jpg"));
        TBook* relative = AddBook(QStringLiteral("old/moved.jpg"), QStringLiteral("gone-back.jpg"));
        TBook* windows = AddBook(QStringLiteral("C:\\Pictures\\Covers\\win.jpg"));
        AddBook(QString());
        const std::vector<TFileMatch> matches = Collect();
        QCOMPARE(matches.size(), size_t(3));
        QCOMPARE(matches[0].Item, relative);
        QCOMPARE(matches[0].Field->GetID(), m_root->GetFrontImageField());
        QCOMPARE(matches[0].FileName, QStringLiteral("moved.jpg"));
        QCOMPARE(matches[0].OldFolder, m_images + QStringLiteral("old/"));
        // The file is now directly in the image folder: found before any search.
        QCOMPARE(matches[0].NewFolder, m_images);
        QCOMPARE(matches[1].Field->GetID(), m_root->GetBackImageField());
        // The back cover has no copy in the image folder, so it stays unresolved until a search.
        QCOMPARE(matches[1].NewFolder, QString());
        QCOMPARE(matches[2].Item, windows);
        QCOMPARE(matches[2].FileName, QStringLiteral("win.jpg"));
        // The old folder keeps its backslashes and trailing separator rather than being turned
        // into a local path.
        QCOMPARE(matches[2].OldFolder, QStringLiteral("C:\\Pictures\\Covers\\"));
    }

    void aCollectionWithoutBrokenLinksHasNoMatches()
    {
        Touch(m_images + QStringLiteral("a.jpg"));
        // The same existing file given once relative and once absolute: neither form counts as
        // broken.
        AddBook(QStringLiteral("a.jpg"), m_images + QStringLiteral("a.jpg"));
        QVERIFY(Collect().empty());
    }

    void theSearchRepairsBooksSharingANameAndSkipsHiddenFolders()
    {
        const QString tree = Path(QStringLiteral("tree/"));
        Touch(tree + QStringLiteral(".hidden/only-hidden.jpg"));
        Touch(tree + QStringLiteral("a/deep/er/shared.jpg"));
        Touch(tree + QStringLiteral("b/shared.jpg")); // later in the search order: not taken
        Touch(tree + QStringLiteral("b/line\nbreak.jpg"));
        QDir().mkpath(tree + QStringLiteral("locked"));
        // Removing every permission makes the folder unreadable, so the search must pass over a
        // folder it cannot list. The permissions are restored right after the run so the temporary
        // folder can be deleted.
        QFile::setPermissions(tree + QStringLiteral("locked"), QFileDevice::Permissions());
        // A symbolic link from a/ back to the top of the tree makes a loop that a naive walk would
        // never leave.
        QVERIFY(QFile::link(tree, tree + QStringLiteral("a/loop")));
        TBook* first = AddBook(QStringLiteral("/nowhere/shared.jpg"));
        TBook* second = AddBook(QStringLiteral("/elsewhere/shared.jpg"), QStringLiteral("/x/only-hidden.jpg"));
        TBook* odd = AddBook(QStringLiteral("/x/line\nbreak.jpg"));

        std::vector<TFileMatch> matches = Collect();
        // first front, second front, second back (only-hidden.jpg) and odd front, in that order.
        QCOMPARE(matches.size(), size_t(4));
        TRepairFileProcess search;
        search.Run(tree, matches);
        QFile::setPermissions(
            tree + QStringLiteral("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Both books whose front cover is named shared.jpg get the first folder found, a/deep/er/,
        // even though their old folders differ.
        QCOMPARE(matches[0].NewFolder, tree + QStringLiteral("a/deep/er/"));
        QCOMPARE(matches[1].NewFolder, tree + QStringLiteral("a/deep/er/"));
        QCOMPARE(matches[2].NewFolder, QString()); // only in a hidden folder
        QCOMPARE(matches[3].NewFolder, tree + QStringLiteral("b/"));
        // tree, a, a/deep, a/deep/er, b, locked: the link back to the top is not followed.
        QCOMPARE(search.FoldersVisited(), 6);

        // Only the three matches with a new folder are written; the empty one is left alone.
        QCOMPARE(ApplyFileMatches(matches), 3);
        QCOMPARE(first->FrontCoverFile, tree + QStringLiteral("a/deep/er/shared.jpg"));
        QCOMPARE(second->FrontCoverFile, tree + QStringLiteral("a/deep/er/shared.jpg"));
        QCOMPARE(second->BackCoverFile, QStringLiteral("/x/only-hidden.jpg"));
        QCOMPARE(odd->FrontCoverFile, tree + QStringLiteral("b/line\nbreak.jpg"));
        // Only the link still broken remains.
        QCOMPARE(Collect().size(), size_t(1));
    }

    void cancelKeepsWhatWasFound()
    {
        const QString tree = Path(QStringLiteral("tree/"));
        Touch(tree + QStringLiteral("a/first.jpg"));
        Touch(tree + QStringLiteral("z/last.jpg"));
        AddBook(QStringLiteral("/gone/first.jpg"), QStringLiteral("/gone/last.jpg"));
        std::vector<TFileMatch> matches = Collect();
        // A count of 2 cancels on the second "Searching /" message. The assertions below show a/
        // was searched and z/ was not.
        SetProgressViewMaker([](TProcess& process, QObject*) { return std::make_unique<TCancellingView>(process, 2); });
        TRepairFileProcess search;
        search.Run(tree, matches);
        // The search records that it was cancelled, and the folder already found for first.jpg is
        // kept.
        QVERIFY(search.Cancelled);
        QCOMPARE(matches[0].NewFolder, tree + QStringLiteral("a/"));
        QCOMPARE(matches[1].NewFolder, QString());
        // Only the filled match is applied; last.jpg keeps its broken link.
        QCOMPARE(ApplyFileMatches(matches), 1);
    }

    void aWideTreeIsSearchedInBoundedTime()
    {
        // 100,000 files in one folder and a few folders: each folder costs one listing and one
        // test per missing name, not one per file.
        const QString tree = Path(QStringLiteral("wide/"));
        QDir().mkpath(tree + QStringLiteral("files"));
        for (int i = 0; i < 100000; ++i) {
            QFile file(tree + QStringLiteral("files/f%1").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Touch(tree + QStringLiteral("zz/wanted.jpg"));
        AddBook(QStringLiteral("/gone/wanted.jpg"));
        std::vector<TFileMatch> matches = Collect();
        TRepairFileProcess search;
        search.Run(tree, matches);
        QCOMPARE(matches[0].NewFolder, tree + QStringLiteral("zz/"));
        // The three folders are wide/, files and zz; the 100,000 files add no folders.
        QCOMPARE(search.FoldersVisited(), 3);
    }
};

QTEST_GUILESS_MAIN(TestFileRepair)
#include "tst_filerepair.moc"
