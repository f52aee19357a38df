// The window keeps a user's collection whole: it holds the collection's lock while it has it
// open, Duplicate and Remove in the Contents View act on the book that holds the story (the file
// then still loads completely), and a details template that failed last time is not used again
// at the next start.

#include "shell/detailspanel.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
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

namespace { } // namespace

class TestCollectionSafety final : public QObject
{
    Q_OBJECT

private:
    TWindowBench m_bench;

    QString Ini() const { return m_bench.SettingsFile(); }
    TBookRoot& Root() const { return m_bench.Root(); }
    QAction* Action(const char* name) const { return m_bench.Action(name); }

    void Start(const QString& file = QString()) { m_bench.Start(file); }

    void Stop() { m_bench.Close(); }

    // A copy of the demo collection of the first start, so that nothing asks about the demo.
    QString OwnCollection()
    {
        Start();
        const QString file = m_bench.FilePath(QStringLiteral("books.vlb"));
        QFile::copy(Root().FileName(), file);
        Stop();
        return file;
    }

private slots:
    void init() { m_bench.SetUp(); }

    void cleanup() { m_bench.TearDown(); }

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
        const QString renamed = m_bench.FilePath(QStringLiteral("renamed.vlb"));
        m_bench.Hook().AnswerFile(renamed);
        QVERIFY(m_bench.Window()->SaveCollectionAs());
        QCOMPARE(other.Lock(file), TCollectionLock::Result::Locked);
        other.Unlock();
        QCOMPARE(other.Lock(renamed), TCollectionLock::Result::InUse);

        // A file another program writes is not opened; the window keeps what it has.
        TCollectionLock held;
        QCOMPARE(held.Lock(file), TCollectionLock::Result::Locked);
        m_bench.Hook().ClearLog();
        m_bench.Hook().AnswerFile(file);
        Action("acOpen")->trigger();
        QCOMPARE(Root().FileName(), renamed);
        QCOMPARE(m_bench.Hook().Log().size(), 2);
        QVERIFY(m_bench.Hook().Log().at(1).contains(QStringLiteral("is in use")));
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
        m_bench.Window()->Action(QStringLiteral("acSectionView"))->trigger();
        QCOMPARE(m_bench.Window()->ViewLevel, lvSection);
        // Without folders the list holds every story.
        m_bench.Window()->ChooseFolderPreset(-1);
        auto* list = m_bench.Window()->findChild<TVellumbrixListView*>(QStringLiteral("lvMain"));
        int row = 0;
        while (row < list->RowCount() && list->Model()->ItemAt(row) != story)
            ++row;
        QVERIFY(row < list->RowCount());
        list->SelectRow(row, -1);
        QCOMPARE(m_bench.Window()->GetCurrentItem(), story);

        m_bench.Hook().Answer(IReporter::Yes);
        m_bench.Window()->Action(command)->trigger();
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
        const TTemplate* current = m_bench.Window()->DetailsPanel()->CurrentTemplate();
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
        QCOMPARE(
            m_bench.Window()->DetailsPanel()->CurrentTemplate()->InfoFileName, QStringLiteral("view_item_compact.cti"));
    }
};

QTEST_MAIN(TestCollectionSafety)
#include "tst_collectionsafety.moc"
