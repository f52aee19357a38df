// The utilities in the main window: where their commands stand, the logo on the control bar,
// the automatic update check at the first idle moment, and currency conversion saving the
// collection.

#include "shell/mainform.h"
#include "support/windowbench.h"
#include "tests/support/loopbackserver.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/prefs.h"
#include "utilities/currencydialog.h"

#include "model/book.h"
#include "online/httpclient.h"
#include "util/helpers.h"
#include "util/regini.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using testsupport::TLoopbackHttpServer;
using testsupport::TRecordedResponse;

namespace {

// Lists a menu's or tool bar's entries by object name rather than caption, with "-" for each
// separator.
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
    TWindowBench m_bench;

    QString Ini() const { return m_bench.SettingsFile(); }

    void Start() { m_bench.Start(); }

    // Writes the update address, the gap in days and a last check in 2020, so any gap of 0 or more
    // is due when the window starts. Sync writes the file before Start reads it.
    void WriteSettings(const QString& url, int days)
    {
        TRegIniFile settings(Ini());
        settings.WriteString(QStringLiteral("Settings"), QStringLiteral("UpdateInfoURL"), url);
        settings.WriteInteger(QStringLiteral("Settings"), QStringLiteral("NrDaysBetweenUpdateChecks"), days);
        settings.WriteDateTime(
            QStringLiteral("Settings"), QStringLiteral("LastUpdateCheck"), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        settings.Sync();
    }

    // True when the system cannot say whether a connection exists, or says it is connected. Tests
    // skip only on a definite report of being offline.
    static bool Online()
    {
        TInternetConnection connection;
        return !connection.IsAvailable() || connection.IsConnected();
    }

private slots:
    void initTestCase()
    {
        // Requests to the loopback server are not spaced a second apart here.
        THttpClient::SetServiceSpacing(0);
        // Links the window tries to open go to ignoreUrl instead of a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "ignoreUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "ignoreUrl");
    }

    void init() { m_bench.SetUp(); }

    void cleanup() { m_bench.TearDown(); }

    // Must stay a slot: setUrlHandler calls it by name.
    void ignoreUrl(const QUrl&) { }

    void theCommandsStandInTheirMenusAndTheLogoOnTheControlBar()
    {
        Start();
        QCOMPARE(EntryTexts(m_bench.Window()->findChild<QMenu*>(QStringLiteral("miMaintenance"))),
            (QStringList {"acRepairFiles", "acAssignIndex", "acConvertCurrency", "acRepairThumbnails"}));
        // mid(3) skips the first three Help entries; only the closing separator and About are
        // fixed here.
        QCOMPARE(EntryTexts(m_bench.Window()->findChild<QMenu*>(QStringLiteral("miHelp"))).mid(3),
            (QStringList {"-", "acAbout"}));
        // Only the last two Internet entries are checked: a separator, then the version check.
        QCOMPARE(EntryTexts(m_bench.Window()->findChild<QMenu*>(QStringLiteral("miInternet"))).last(2),
            (QStringList {"-", "acVersionCheck"}));
        auto* logo = m_bench.Window()->findChild<QToolBar*>(QStringLiteral("imLogo"));
        // The logo tool bar exists but is hidden at start, and acShowLogo is unchecked.
        QVERIFY(logo && !logo->isVisible());
        QCOMPARE(EntryTexts(logo), QStringList {"acLogo"});
        QAction* show = m_bench.Window()->Action(QStringLiteral("acShowLogo"));
        QVERIFY(!show->isChecked());
        show->trigger();
        QVERIFY(logo->isVisible());
        QVERIFY(!m_bench.Window()->Action(QStringLiteral("acLogo"))->icon().isNull());
        const QString folder = TWindowBench::ScreenshotFolder();
        QDir().mkpath(folder);
        // The screenshot is taken while the logo is showing; the second trigger hides it again.
        QVERIFY(m_bench.Window()->grab().save(folder + QStringLiteral("/fmMainWithLogo.png")));
        show->trigger();
        QVERIFY(!logo->isVisible());

        // A click on the logo opens the about window.
        m_bench.Hook().CancelDialog(QStringLiteral("fmAbout"));
        m_bench.Window()->Action(QStringLiteral("acLogo"))->trigger();
        QVERIFY(m_bench.Hook().Log().contains(QStringLiteral("[dialog] fmAbout")));
    }

    void theAutomaticCheckOffersANewerVersion()
    {
        if (!Online())
            QSKIP("the system reports no network connection");
        TLoopbackHttpServer server;
        QVERIFY(server.Start());
        server.Serve(QStringLiteral("/book/versioninfo.txt"),
            TRecordedResponse::Answer(200, "LatestVersion=99.0\nUpgradeDescription=<p>Much better</p>\n"));
        // A gap of 0 days makes the check due at the first idle moment after Start.
        WriteSettings(server.BaseUrl() + QStringLiteral("/book/versioninfo.txt"), 0);
        // Answers Yes to the question about the newer version, which leads to the update window
        // handled below.
        m_bench.Hook().Answer(IReporter::Yes);
        bool shown = false;
        m_bench.Hook().OnDialog(QStringLiteral("fmVersionCheck"), [&](QDialog& dialog) {
            shown = dialog.windowTitle() == QLatin1String("Update Information");
            dialog.reject();
        });
        Start();
        QCOMPARE(server.Requests().size(), 1);
        QVERIFY(m_bench.StartLog().contains(
            QStringLiteral("A newer version of Book Curatrix is available, would you like more info about this?")));
        QVERIFY(shown);
        // The last check is stamped at start, within ten minutes of now.
        QVERIFY(Prefs().LastUpdateCheck.secsTo(QDateTime::currentDateTime()) < 600);
    }

    void noAutomaticRequestWhenSwitchedOffOrFailing_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("serve");
        QTest::addColumn<int>("requests");
        QTest::newRow("days -1") << -1 << true << 0;
        // Nothing is served, so the single request made fails.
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
        QVERIFY(m_bench.StartLog().filter(QStringLiteral("newer version")).isEmpty());
        // Not asked, or asked in vain: the next start tries again.
        QCOMPARE(Prefs().LastUpdateCheck, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    }

    // Clicking Check with no address gives a status line instead of a request.
    void checkForUpdateWithoutAnAddressSaysSoAndShowsTheVersion()
    {
        // No address in the settings, and the test build names none.
        Start();
        QString status;
        QString version;
        m_bench.Hook().OnDialog(QStringLiteral("fmVersionCheck"), [&](QDialog& dialog) {
            dialog.findChild<QPushButton*>(QStringLiteral("btCheck"))->click();
            status = dialog.findChild<QLabel*>(QStringLiteral("laVersionStatus"))->text();
            version = dialog.findChild<QLabel*>(QStringLiteral("laThisVersion"))->text();
            dialog.reject();
        });
        m_bench.Window()->Action(QStringLiteral("acVersionCheck"))->trigger();
        QCOMPARE(status, QStringLiteral("No update address is set, so no version information can be retrieved."));
        QCOMPARE(version, QStringLiteral("%1 build %2").arg(GetVersionText(), GetBuildText()));
        QVERIFY(!GetVersionText().isEmpty());
    }

    void convertingTheCurrencySavesTheCollection()
    {
        Start();
        // The window's root is taken as the book collection whose prices are converted.
        TBookRoot& root = static_cast<TBookRoot&>(m_bench.Window()->Root());
        QVERIFY(root.Books().Count() > 0);
        QList<qint64> before;
        for (int i = 0; i < root.Books().Count(); ++i)
            before << root.Book(i)->CoverPrice;
        // A factor of 2 is typed, and the dialog is accepted.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmConvertCurrency"),
            [](QDialog& dialog) { static_cast<TfmConvertCurrency&>(dialog).edFactor->setText(QStringLiteral("2")); });
        m_bench.Window()->Action(QStringLiteral("acConvertCurrency"))->trigger();
        for (int i = 0; i < root.Books().Count(); ++i)
            QCOMPARE(root.Book(i)->CoverPrice, before[i] * 2);
        // Saved at once: a fresh load of the file holds the doubled prices.
        TBookRoot reloaded;
        // false is passed as the second argument here; the reloaded first book must hold the
        // doubled price.
        QVERIFY(reloaded.LoadFromFile(root.FileName(), false));
        QCOMPARE(reloaded.Book(0)->CoverPrice, before[0] * 2);
    }
};

QTEST_MAIN(TestUtilitiesFeature)
#include "tst_utilitiesfeature.moc"
