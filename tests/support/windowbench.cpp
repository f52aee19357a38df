/*
 * Runs the real main window inside a throwaway folder. SetUp installs the folder, application
 * folders, dialog hook and reporter. Start creates settings and window, Close saves and drops
 * them, and TearDown undoes everything. Root, Action, List and Select need a started window.
 */
#include "windowbench.h"

#include "model/book.h"
#include "uikit/appfolders.h"
#include "uikit/listview.h"
#include "util/regini.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>

// Covers tests that skip cleanup; TearDown returns early once done.
TWindowBench::~TWindowBench()
{
    TearDown();
}

void TWindowBench::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SetAppFolder(m_dir->filePath(QStringLiteral("app")));
    SetShippedDataFolder(ShippedData());
    m_hook = std::make_unique<TDialogHook>();
    m_reporter = std::make_unique<TReporterScope>();
    // Synced before any Start so the first window reads it.
    TRegIniFile settings(SettingsFile());
    settings.WriteInteger(QStringLiteral("fmMain"), QStringLiteral("BookGroupFieldPreset"), -1);
    settings.Sync();
}

void TWindowBench::UseFirstStartLook()
{
    TRegIniFile settings(SettingsFile());
    settings.EraseSection(QStringLiteral("fmMain"));
    settings.Sync();
}

void TWindowBench::TearDown()
{
    if (!m_dir)
        return;
    // Answered ahead so a question raised by closing does not block.
    m_hook->Answer(IReporter::No);
    if (m_window)
        m_window->close();
    // The window goes before the settings it may use, and SetPrefs(nullptr) comes before they are
    // freed.
    m_window.reset();
    SetPrefs(nullptr);
    m_prefs.reset();
    m_reporter.reset();
    m_hook.reset();
    SetAppFolder(QString());
    SetShippedDataFolder(QString());
    m_dir.reset();
}

void TWindowBench::Start(const QString& file)
{
    m_hook->ClearLog();
    // Settings persist over a repeated Start; only Close drops them, so the next Start rereads the
    // file.
    if (!m_prefs) {
        m_prefs = TBookPrefs::Create(std::make_unique<TRegIniFile>(SettingsFile()));
        SetPrefs(m_prefs.get());
        m_prefs->ApplyToModel();
    }
    m_window = std::make_unique<TfmMain>(file);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_window->IdleTasksDone());
    m_startLog = m_hook->Log();
    m_hook->ClearLog();
}

void TWindowBench::StartOnCopy()
{
    Start();
    // A failed QVERIFY in Start returns only from Start, so this stops the rest.
    if (QTest::currentTestFailed())
        return;
    const QString file = FilePath(QStringLiteral("books.vlb"));
    QVERIFY(QFile::copy(Root().FileName(), file));
    // QFile::copy keeps the source's permissions; this makes the copy writable.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    m_hook->AnswerFile(file);
    Action("acOpen")->trigger();
    QCOMPARE(Root().FileName(), file);
    m_hook->ClearLog();
}

void TWindowBench::Close()
{
    if (m_window && m_window->isVisible())
        m_window->close();
    m_window.reset();
    // Quitting: the next start reads the settings anew.
    if (m_prefs)
        m_prefs->Save();
    SetPrefs(nullptr);
    m_prefs.reset();
}

void TWindowBench::Restart(const QString& file)
{
    Close();
    Start(file);
}

TBookRoot& TWindowBench::Root() const
{
    return static_cast<TBookRoot&>(m_window->Root());
}

QAction* TWindowBench::Action(const char* name) const
{
    return m_window->Action(QString::fromLatin1(name));
}

TVellumbrixListView* TWindowBench::List() const
{
    return m_window->findChild<TVellumbrixListView*>(QStringLiteral("lvMain"));
}

void TWindowBench::Select(TDataItem* item)
{
    // Saves, rebuilds, restores with the item selected, then refreshes actions, as after a
    // command.
    m_window->SaveState();
    m_window->RebuildTree();
    m_window->RestoreState(item, true);
    m_window->UpdateActions();
    QCOMPARE(m_window->GetCurrentItem(), item);
}

QString TWindowBench::ShippedData()
{
    return QDir::cleanPath(QStringLiteral(VB_SOURCE_DIR "/data"));
}

QString TWindowBench::ScreenshotFolder()
{
    const QString folder = QStringLiteral(VB_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}
