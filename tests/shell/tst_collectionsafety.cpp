// The window keeps a user's collection whole: it holds the collection's lock while it has it
// open, Duplicate and Remove in the Contents View act on the book that holds the story (the file
// then still loads completely), and a details template that failed last time is not used again
// at the next start.

#include "shell/detailspanel.h"
#include "shell/mainform.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "model/loan.h"
#include "output/templates.h"
#include "util/collectionlock.h"
#include "util/regini.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString ShippedData()
{
    return QDir::cleanPath(QStringLiteral(VB_TEST_DATA_DIR "/../../data"));
}

} // namespace

class TestCollectionSafety final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TBookPrefs> m_prefs;
    std::unique_ptr<TDialogHook> m_hook;
    std::unique_ptr<TReporterScope> m_reporter;
    std::unique_ptr<TfmMain> m_window;

    QString Ini() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    TBookRoot& Root() const { return static_cast<TBookRoot&>(m_window->Root()); }
    QAction* Action(const char* name) const { return m_window->Action(QString::fromLatin1(name)); }

    void Start(const QString& file = QString())
    {
        m_prefs = TBookPrefs::Create(std::make_unique<TRegIniFile>(Ini()));
        SetPrefs(m_prefs.get());
        m_prefs->ApplyToModel();
        m_window = std::make_unique<TfmMain>(file);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->IdleTasksDone());
        m_hook->ClearLog();
    }

    void Stop()
    {
        if (m_window)
            m_window->close();
        m_window.reset();
        if (m_prefs)
            m_prefs->Save();
        SetPrefs(nullptr);
        m_prefs.reset();
    }

    // A copy of the demo collection of the first start, so that nothing asks about the demo.
    QString OwnCollection()
    {
        Start();
        const QString file = m_dir->filePath(QStringLiteral("books.vlb"));
        QFile::copy(Root().FileName(), file);
        Stop();
        return file;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SetAppFolder(m_dir->filePath(QStringLiteral("app")));
        SetShippedDataFolder(ShippedData());
        m_hook = std::make_unique<TDialogHook>();
        m_reporter = std::make_unique<TReporterScope>();
    }

    void cleanup()
    {
        m_hook->Answer(IReporter::No);
        Stop();
        m_reporter.reset();
        m_hook.reset();
        SetAppFolder(QString());
        SetShippedDataFolder(QString());
        m_dir.reset();
    }

    void theOpenCollectionIsLockedUntilAnotherIsOpened()
    {
        const QString file = OwnCollection();
        Start(file);
        QCOMPARE(Root().FileName(), file);
        // Another writer (the command-line tool) is turned away while the window has the file.
        TCollectionLock other;
        QString error;
        QCOMPARE(other.Lock(file, &error), TCollectionLock::Result::InUse);
        QVERIFY(error.contains(QStringLiteral("is in use")));

        // Save As moves the lock to the new file.
        const QString renamed = m_dir->filePath(QStringLiteral("renamed.vlb"));
        m_hook->AnswerFile(renamed);
        QVERIFY(m_window->SaveCollectionAs());
        QCOMPARE(other.Lock(file), TCollectionLock::Result::Locked);
        other.Unlock();
        QCOMPARE(other.Lock(renamed), TCollectionLock::Result::InUse);

        // A file another program writes is not opened; the window keeps what it has.
        TCollectionLock held;
        QCOMPARE(held.Lock(file), TCollectionLock::Result::Locked);
        m_hook->ClearLog();
        m_hook->AnswerFile(file);
        Action("acOpen")->trigger();
        QCOMPARE(Root().FileName(), renamed);
        QCOMPARE(m_hook->Log().size(), 2);
        QVERIFY(m_hook->Log().at(1).contains(QStringLiteral("is in use")));
        held.Unlock();

        // New lets go of the file.
        Action("acNew")->trigger();
        QCOMPARE(other.Lock(renamed), TCollectionLock::Result::Locked);
    }

    void contentsViewCommandsActOnTheBookOfTheStory_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("bookChange");
        QTest::newRow("Duplicate") << "acDuplicateItem" << 1;
        QTest::newRow("Remove") << "acRemoveItem" << -1;
    }

    void contentsViewCommandsActOnTheBookOfTheStory()
    {
        QFETCH(QString, command);
        QFETCH(int, bookChange);
        const QString file = OwnCollection();
        Start(file);
        // A book with stories, not lent (removing a lent book asks once more).
        TBook* holder = nullptr;
        for (int i = 0; i < Root().Books().Count() && !holder; ++i) {
            TBook* book = Root().Book(i);
            if (book->Sections().Count() > 0 && !book->CurrentLoan())
                holder = book;
        }
        QVERIFY(holder);
        const int books = Root().Books().Count();
        const int loans = Root().Loans().Count();
        const int nextIndex = Root().NextIndex();
        TBookSection* story = holder->Sections().Section(0);
        m_window->Action(QStringLiteral("acSectionView"))->trigger();
        QCOMPARE(m_window->ViewLevel, lvSection);
        // Without folders the list holds every story.
        m_window->ChooseFolderPreset(-1);
        auto* list = m_window->findChild<TVellumbrixListView*>(QStringLiteral("lvMain"));
        int row = 0;
        while (row < list->RowCount() && list->Model()->ItemAt(row) != story)
            ++row;
        QVERIFY(row < list->RowCount());
        list->SelectRow(row, -1);
        QCOMPARE(m_window->GetCurrentItem(), story);

        m_hook->Answer(IReporter::Yes);
        m_window->Action(command)->trigger();
        QCOMPARE(Root().Books().Count(), books + bookChange);

        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(file, false));
        QVERIFY(saved.LoadedCompletely());
        QCOMPARE(saved.Books().Count(), books + bookChange);
        QCOMPARE(saved.Loans().Count(), loans);
        QVERIFY(saved.NextIndex() >= nextIndex);
        for (int i = 0; i < saved.Items().Count(); ++i)
            QVERIFY(dynamic_cast<TBook*>(saved.Items().Items(i)));
    }

    void aTemplateThatFailedIsNotUsedAtTheNextStart()
    {
        {
            TRegIniFile settings(Ini());
            settings.WriteString(QStringLiteral("XSL"), QStringLiteral("Details View Template"),
                QStringLiteral("view_item_compact.cti"));
            RememberTemplateFailure(settings, QStringLiteral("view_item_compact.cti"));
        }
        Start();
        const TTemplate* current = m_window->DetailsPanel()->CurrentTemplate();
        QVERIFY(current);
        QCOMPARE(current->InfoFileName, QStringLiteral("view_item_details.cti"));
        TRegIniFile settings(Ini());
        QVERIFY(!TemplateFailedBefore(settings, QStringLiteral("view_item_compact.cti")));

        // A template that did not fail is kept.
        Stop();
        {
            TRegIniFile again(Ini());
            again.WriteString(QStringLiteral("XSL"), QStringLiteral("Details View Template"),
                QStringLiteral("view_item_compact.cti"));
        }
        Start();
        QCOMPARE(m_window->DetailsPanel()->CurrentTemplate()->InfoFileName, QStringLiteral("view_item_compact.cti"));
    }
};

QTEST_MAIN(TestCollectionSafety)
#include "tst_collectionsafety.moc"
