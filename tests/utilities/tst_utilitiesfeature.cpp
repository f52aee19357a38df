// The utilities in the main window: where their commands stand, the logo on the control bar,
// the automatic update check at the first idle moment, and currency conversion saving the
// collection.

#include "shell/mainform.h"
#include "tests/support/loopbackserver.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/prefs.h"
#include "utilities/currencydialog.h"

#include "model/book.h"
#include "online/httpclient.h"
#include "util/regini.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using testsupport::TLoopbackHttpServer;
using testsupport::TRecordedResponse;

namespace {

QStringList EntryTexts(const QWidget* container)
{
    QStringList texts;
    for (const QAction* action : container->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return texts;
}

} // namespace

class TestUtilitiesFeature final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TBookPrefs> m_prefs;
    std::unique_ptr<TDialogHook> m_hook;
    std::unique_ptr<TReporterScope> m_reporter;
    std::unique_ptr<TfmMain> m_window;

    QString Ini() const { return m_dir->filePath(QStringLiteral("settings.ini")); }

    void Start()
    {
        m_prefs = TBookPrefs::Create(std::make_unique<TRegIniFile>(Ini()));
        SetPrefs(m_prefs.get());
        m_prefs->ApplyToModel();
        m_window = std::make_unique<TfmMain>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->IdleTasksDone());
    }

    void WriteSettings(const QString& url, int days)
    {
        TRegIniFile settings(Ini());
        settings.WriteString(QStringLiteral("Settings"), QStringLiteral("UpdateInfoURL"), url);
        settings.WriteInteger(QStringLiteral("Settings"), QStringLiteral("NrDaysBetweenUpdateChecks"), days);
        settings.WriteDateTime(
            QStringLiteral("Settings"), QStringLiteral("LastUpdateCheck"), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        settings.Sync();
    }

    static bool Online()
    {
        TInternetConnection connection;
        return !connection.IsAvailable() || connection.IsConnected();
    }

private slots:
    void initTestCase()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "ignoreUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "ignoreUrl");
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SetAppFolder(m_dir->filePath(QStringLiteral("app")));
        SetShippedDataFolder(QDir::cleanPath(QStringLiteral(VB_TEST_DATA_DIR "/../../data")));
        m_hook = std::make_unique<TDialogHook>();
        m_reporter = std::make_unique<TReporterScope>();
    }

    void cleanup()
    {
        if (m_window)
            m_window->close();
        m_window.reset();
        SetPrefs(nullptr);
        m_prefs.reset();
        m_reporter.reset();
        m_hook.reset();
        SetAppFolder(QString());
        SetShippedDataFolder(QString());
        m_dir.reset();
    }

    void ignoreUrl(const QUrl&) { }

    void theCommandsStandInTheirMenusAndTheLogoOnTheControlBar()
    {
        Start();
        QCOMPARE(EntryTexts(m_window->findChild<QMenu*>(QStringLiteral("miMaintenance"))),
            (QStringList {"acRepairFiles", "acAssignIndex", "acConvertCurrency", "acRepairThumbnails"}));
        QCOMPARE(
            EntryTexts(m_window->findChild<QMenu*>(QStringLiteral("miHelp"))).mid(3), (QStringList {"-", "acAbout"}));
        QCOMPARE(EntryTexts(m_window->findChild<QMenu*>(QStringLiteral("miInternet"))).last(2),
            (QStringList {"-", "acVersionCheck"}));
        auto* logo = m_window->findChild<QToolBar*>(QStringLiteral("imLogo"));
        QVERIFY(logo && logo->isVisible());
        QCOMPARE(EntryTexts(logo), QStringList {"acLogo"});
        QVERIFY(!m_window->Action(QStringLiteral("acLogo"))->icon().isNull());
        const QString folder = QStringLiteral(VB_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        QVERIFY(m_window->grab().save(folder + QStringLiteral("/fmMainWithLogo.png")));
        QAction* show = m_window->Action(QStringLiteral("acShowLogo"));
        QVERIFY(show->isChecked());
        show->trigger();
        QVERIFY(!logo->isVisible());

        // A click on the logo opens the about window.
        m_hook->CancelDialog(QStringLiteral("fmAbout"));
        m_window->Action(QStringLiteral("acLogo"))->trigger();
        QVERIFY(m_hook->Log().contains(QStringLiteral("[dialog] fmAbout")));
    }

    void theAutomaticCheckOffersANewerVersion()
    {
        if (!Online())
            QSKIP("the system reports no network connection");
        TLoopbackHttpServer server;
        QVERIFY(server.Start());
        server.Serve(QStringLiteral("/book/versioninfo.txt"),
            TRecordedResponse::Answer(200, "LatestVersion=99.0\nUpgradeDescription=<p>Much better</p>\n"));
        WriteSettings(server.BaseUrl() + QStringLiteral("/book/versioninfo.txt"), 0);
        m_hook->Answer(IReporter::Yes);
        bool shown = false;
        m_hook->OnDialog(QStringLiteral("fmVersionCheck"), [&](QDialog& dialog) {
            shown = dialog.windowTitle() == QLatin1String("Update Information");
            dialog.reject();
        });
        Start();
        QCOMPARE(server.Requests().size(), 1);
        QVERIFY(m_hook->Log().contains(
            QStringLiteral("A newer version of Book Curatrix is available, would you like more info about this?")));
        QVERIFY(shown);
        QVERIFY(Prefs().LastUpdateCheck.secsTo(QDateTime::currentDateTime()) < 600);
    }

    void noAutomaticRequestWhenSwitchedOffOrFailing_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("serve");
        QTest::addColumn<int>("requests");
        QTest::newRow("days -1") << -1 << true << 0;
        QTest::newRow("request fails") << 0 << false << 1;
    }

    void noAutomaticRequestWhenSwitchedOffOrFailing()
    {
        QFETCH(int, days);
        QFETCH(bool, serve);
        QFETCH(int, requests);
        if (!Online())
            QSKIP("the system reports no network connection");
        TLoopbackHttpServer server;
        QVERIFY(server.Start());
        if (serve)
            server.Serve(
                QStringLiteral("/book/versioninfo.txt"), TRecordedResponse::Answer(200, "LatestVersion=99.0\n"));
        WriteSettings(server.BaseUrl() + QStringLiteral("/book/versioninfo.txt"), days);
        Start();
        QCOMPARE(server.Requests().size(), requests);
        QVERIFY(m_hook->Log().filter(QStringLiteral("newer version")).isEmpty());
        // Not asked, or asked in vain: the next start tries again.
        QCOMPARE(Prefs().LastUpdateCheck, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    }

    void convertingTheCurrencySavesTheCollection()
    {
        Start();
        TBookRoot& root = static_cast<TBookRoot&>(m_window->Root());
        QVERIFY(root.Books().Count() > 0);
        QList<qint64> before;
        for (int i = 0; i < root.Books().Count(); ++i)
            before << root.Book(i)->CoverPrice;
        m_hook->AcceptDialog(QStringLiteral("fmConvertCurrency"),
            [](QDialog& dialog) { static_cast<TfmConvertCurrency&>(dialog).edFactor->setText(QStringLiteral("2")); });
        m_window->Action(QStringLiteral("acConvertCurrency"))->trigger();
        for (int i = 0; i < root.Books().Count(); ++i)
            QCOMPARE(root.Book(i)->CoverPrice, before[i] * 2);
        // Saved at once: a fresh load of the file holds the doubled prices.
        TBookRoot reloaded;
        QVERIFY(reloaded.LoadFromFile(root.FileName(), false));
        QCOMPARE(reloaded.Book(0)->CoverPrice, before[0] * 2);
    }
};

QTEST_MAIN(TestUtilitiesFeature)
#include "tst_utilitiesfeature.moc"
