// The main window on a temporary application folder and settings file: first start, the
// collection file commands, removal with loans, the close question and the stored layout.

#include "shell/appfolders.h"
#include "shell/dialogs.h"
#include "shell/mainform.h"
#include "shell/prefs.h"

#include "model/book.h"
#include "model/loan.h"
#include "util/regini.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

QString ShippedData()
{
    return QDir::cleanPath(QStringLiteral(VB_TEST_DATA_DIR "/../../data"));
}

} // namespace

class TestMainWindow final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TBookPrefs> m_prefs;
    std::unique_ptr<TDialogHook> m_hook;
    std::unique_ptr<TReporterScope> m_reporter;
    std::unique_ptr<TfmMain> m_window;

    QString Ini() const { return m_dir->filePath(QStringLiteral("settings.ini")); }

    // One run of the program: preferences, window shown and idle; Stop ends it like the program does.
    void Start(const QString& file = QString())
    {
        m_prefs = TBookPrefs::Create(std::make_unique<TRegIniFile>(Ini()));
        SetPrefs(m_prefs.get());
        m_prefs->ApplyToModel();
        m_window = std::make_unique<TfmMain>(file);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->IdleTasksDone());
    }

    void Stop()
    {
        if (m_window && m_window->isVisible())
            m_window->close();
        m_window.reset();
        if (m_prefs)
            m_prefs->Save();
        SetPrefs(nullptr);
        m_prefs.reset();
    }

    QTreeWidget* List() const { return m_window->findChild<QTreeWidget*>(QStringLiteral("lvMain")); }
    QTreeWidget* Tree() const { return m_window->findChild<QTreeWidget*>(QStringLiteral("tvMain")); }
    void Trigger(const char* action) { m_window->Action(QString::fromLatin1(action))->trigger(); }
    TBookRoot& Root() const { return static_cast<TBookRoot&>(m_window->Root()); }

    // Selects the list rows whose first title column matches one of the titles.
    void SelectRows(const QStringList& titles)
    {
        QTreeWidget* list = List();
        const int titleColumn = 1;
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            if (titles.contains(row->text(titleColumn))) {
                list->setCurrentItem(row, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }

    int CountTitle(const QString& title) const
    {
        int count = 0;
        for (int i = 0; i < Root().Books().Count(); ++i)
            count += Root().Book(i)->MainSection().Title == title ? 1 : 0;
        return count;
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
        // A test that left a question unanswered must not block the next one.
        m_hook->Answer(IReporter::No);
        Stop();
        m_reporter.reset();
        m_hook.reset();
        SetAppFolder(QString());
        SetShippedDataFolder(QString());
        m_dir.reset();
    }

    void firstStartOpensTheDemoWithDefaultColumnsAndNoFolders()
    {
        Start();
        const QString demo = AppFolder() + QStringLiteral("Data/demo.vlb");
        QCOMPARE(Root().FileName(), demo);
        QCOMPARE(m_prefs->CurrentDatabase, demo);
        QVERIFY(Root().Books().Count() >= 60);
        QVERIFY(QFileInfo(AppFolder() + QStringLiteral("Docs/manual.html")).isFile());
        QVERIFY(QFileInfo(AppFolder() + QStringLiteral("Data/Images")).isDir());
        // The first start offers the getting-started manual, and nothing else went wrong.
        QCOMPARE(m_hook->Log().size(), 1);
        QVERIFY(m_hook->Log().constFirst().contains(QStringLiteral("Getting Started")));

        const QList<int> defaults = Root().MetaInfo().DefaultColumns[lvMain];
        QCOMPARE(m_window->ItemColumnFields().Count(), defaults.size());
        QCOMPARE(List()->columnCount(), int(defaults.size()));
        QCOMPARE(List()->headerItem()->text(1), QStringLiteral("Title"));
        QCOMPARE(m_window->GroupFieldPreset, -1);
        QCOMPARE(m_window->ItemGroupFields().Count(), 0);
        QCOMPARE(m_window->ItemSortFields().Count(), 0);
        // No folders: the top node holds the books and the list shows them all.
        QCOMPARE(Tree()->topLevelItem(0)->childCount(), Root().Books().Count());
        QCOMPARE(List()->topLevelItemCount(), Root().Books().Count());
        QVERIFY(m_window->findChild<QToolBar*>(QStringLiteral("tbFile"))->isHidden());
        QVERIFY(!m_window->findChild<QToolBar*>(QStringLiteral("tbEdit"))->isHidden());
        QVERIFY(m_window->windowTitle().endsWith(QStringLiteral(" - demo.vlb")));
    }

    void aFileThatCannotBeLoadedAtStartLeavesAnEmptyCollection()
    {
        Start(m_dir->filePath(QStringLiteral("missing.vlb")));
        QCOMPARE(Root().Books().Count(), 0);
        QVERIFY(m_prefs->CurrentDatabase.isEmpty());
        m_hook->Answer(IReporter::No); // the close question of the unnamed collection
    }

    void openingADamagedFileRecoversTheBooksAndDropsTheName()
    {
        Start();
        QFile demo(AppFolder() + QStringLiteral("Data/demo.vlb"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        const QByteArray bytes = demo.readAll();
        const QString broken = m_dir->filePath(QStringLiteral("broken.vlb"));
        QFile out(broken);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Cut inside the book list (the thumbnails take most of the file).
        out.write(bytes.left(bytes.size() / 10));
        out.close();
        const int all = Root().Books().Count();

        m_hook->ClearLog();
        m_hook->AnswerFile(broken);
        Trigger("acOpen");
        QVERIFY(Root().FileName().isEmpty());
        QVERIFY(Root().Books().Count() > 0);
        QVERIFY(Root().Books().Count() < all);
        QCOMPARE(m_hook->Log().value(0), QStringLiteral("[file dialog] Open Collection"));
        QVERIFY(m_hook->Log().value(1).startsWith(QStringLiteral("Error reading from file")));
        QVERIFY(m_window->windowTitle().endsWith(QStringLiteral("[New Collection]")));
        QCOMPARE(List()->topLevelItemCount(), Root().Books().Count());
        m_hook->Answer(IReporter::No);
    }

    void duplicateAfterNewAsksForAFileName()
    {
        Start();
        Trigger("acNew");
        QCOMPARE(Root().Books().Count(), 0);
        Root().AddBook()->MainSection().Title = QStringLiteral("Solo");
        m_window->RefreshAll();
        List()->setCurrentItem(List()->topLevelItem(0));

        m_hook->ClearLog();
        const QString target = m_dir->filePath(QStringLiteral("fresh.vlb"));
        m_hook->AnswerFile(target);
        Trigger("acDuplicateItem");
        QCOMPARE(m_hook->Log(), QStringList {QStringLiteral("[file dialog] Save Collection")});
        QCOMPARE(Root().FileName(), target);
        QCOMPARE(CountTitle(QStringLiteral("Solo")), 2);
        QVERIFY(QFileInfo(target).isFile());
        QCOMPARE(m_prefs->CurrentDatabase, target);
        // The copy is selected, and its Index is the next one.
        QCOMPARE(m_window->GetCurrentItem(), Root().Book(1));
    }

    void removingSeveralBooksAsksOnceMoreForTheLoanedOne_data()
    {
        QTest::addColumn<int>("loanAnswer");
        QTest::addColumn<int>("duneLeft");
        QTest::newRow("No keeps the loaned book") << int(IReporter::No) << 1;
        QTest::newRow("Yes removes it and its loan") << int(IReporter::Yes) << 0;
    }

    void removingSeveralBooksAsksOnceMoreForTheLoanedOne()
    {
        QFETCH(int, loanAnswer);
        QFETCH(int, duneLeft);
        Start();
        const int books = Root().Books().Count();
        const int loans = Root().Loans().Count();
        SelectRows({QStringLiteral("Dune"), QStringLiteral("Foundation"), QStringLiteral("Neuromancer")});
        m_hook->ClearLog();
        m_hook->Answer(IReporter::Yes);
        m_hook->Answer(IReporter::Answer(loanAnswer));
        Trigger("acRemoveItem");
        QCOMPARE(m_hook->Log(),
            (QStringList {QStringLiteral("Are you sure you want to remove the 3 selected items ?"),
                QStringLiteral("This item is loaned. Are you sure you want to remove it?")}));
        QCOMPARE(CountTitle(QStringLiteral("Dune")), duneLeft);
        QCOMPARE(CountTitle(QStringLiteral("Foundation")), 0);
        QCOMPARE(CountTitle(QStringLiteral("Neuromancer")), 0);
        QCOMPARE(Root().Books().Count(), books - 3 + duneLeft);
        QCOMPARE(Root().Loans().Count(), loans - 1 + duneLeft);

        // Every change is saved at once.
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        QCOMPARE(saved.Books().Count(), Root().Books().Count());
    }

    void closingANeverSavedCollectionAsksAndCancelKeepsTheWindow()
    {
        Start();
        Trigger("acNew");
        m_hook->ClearLog();
        m_hook->Answer(IReporter::Cancel);
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_hook->Log(),
            QStringList {QStringLiteral("This collection has not been saved yet. Do you want to save it now?")});
        // Yes with a cancelled save dialog keeps it open too; No closes.
        m_hook->Answer(IReporter::Yes);
        QVERIFY(!m_window->close());
        m_hook->Answer(IReporter::No);
        QVERIFY(m_window->close());
    }

    void layoutAndPlacementSurviveARestart()
    {
        Start();
        m_window->setGeometry(QRect(40, 50, 640, 480));
        auto* explorer = m_window->findChild<QSplitter*>(QStringLiteral("pnExplorer"));
        auto* right = m_window->findChild<QSplitter*>(QStringLiteral("pnRight"));
        QTRY_COMPARE(explorer->width(), 640);
        explorer->setSizes({230, 410});
        const int infoBefore = right->sizes().value(1);
        QVERIFY(infoBefore > 0);
        right->setSizes({right->height(), 0}); // the details panel collapsed
        List()->setColumnWidth(1, 321);
        m_window->Action(QStringLiteral("acShowFileBar"))->trigger();
        Stop();

        Start();
        explorer = m_window->findChild<QSplitter*>(QStringLiteral("pnExplorer"));
        right = m_window->findChild<QSplitter*>(QStringLiteral("pnRight"));
        QTRY_COMPARE(m_window->geometry(), QRect(40, 50, 640, 480));
        QCOMPARE(explorer->sizes().value(0), 230);
        QCOMPARE(right->sizes().value(1), 0);
        QCOMPARE(List()->columnWidth(1), 321);
        QVERIFY(!m_window->findChild<QToolBar*>(QStringLiteral("tbFile"))->isHidden());
        QCOMPARE(m_prefs->Runs, 2);
        // The collapsed panel remembers the height it had before.
        TRegIniFile settings(Ini());
        QCOMPARE(settings.ReadInteger(QStringLiteral("fmMain\\pnInfo"), QStringLiteral("Height"), -1), infoBefore);
    }

    void absurdLayoutValuesFallBackToTheDefaults()
    {
        {
            TRegIniFile settings(Ini());
            settings.WriteInteger(QStringLiteral("fmMain\\pnTree"), QStringLiteral("Width"), -40);
            settings.WriteString(QStringLiteral("fmMain"), QStringLiteral("GroupSortOrder"), QStringLiteral("up"));
            settings.WriteInteger(QStringLiteral("fmMain"), QStringLiteral("BookGroupFieldPreset"), 99);
            settings.WriteInteger(QStringLiteral("ItemColumnFields"), QStringLiteral("Count"), 1);
            settings.WriteInteger(QStringLiteral("ItemColumnFields\\0"), QStringLiteral("Field"), fidTitle);
            settings.WriteInteger(QStringLiteral("ItemColumnFields\\0"), QStringLiteral("Width"), -5);
            settings.WriteBinary(QStringLiteral("WindowPlacement"), QStringLiteral("fmMain"), QByteArray(44, '\xff'));
        }
        Start();
        auto* explorer = m_window->findChild<QSplitter*>(QStringLiteral("pnExplorer"));
        QCOMPARE(explorer->sizes().value(0), 190);
        QCOMPARE(m_window->GroupSortOrder, 1);
        QCOMPARE(m_window->GroupFieldPreset, -1);
        QCOMPARE(m_window->ItemColumnFields().Count(), 1);
        QVERIFY(m_window->ItemColumnFields().ColumnField(0)->Width() > 0);
    }

    void demoQuestionNamesTheNewCollectionWithoutReplacingOne()
    {
        Start();
        QFile existing(AppFolder() + QStringLiteral("Data/My Collection.vlb"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        m_hook->ClearLog();
        m_hook->Answer(IReporter::Yes);
        m_window->CheckDemoCollection();
        QVERIFY(m_hook->Log().value(0).startsWith(QStringLiteral("The demo collection is currently active.")));
        QCOMPARE(Root().Books().Count(), 0);
        QCOMPARE(Root().FileName(), AppFolder() + QStringLiteral("Data/My Collection 2.vlb"));
    }

    void anUnusableApplicationFolderIsReportedWithItsPath()
    {
        QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SetAppFolder(m_dir->filePath(QStringLiteral("blocker/app")));
        Start();
        QVERIFY(
            m_hook->Log().value(0).contains(QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("blocker/app")))));
        QCOMPARE(Root().Books().Count(), 0);
        m_hook->Answer(IReporter::No);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
