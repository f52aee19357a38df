// The windows of the utilities: the update window (results, links, HTML from the network, Check
// Now against a server of the test's own), "Update image links", the currency dialog and the
// about window, each with a screenshot.

#include "utilities/aboutwindow.h"
#include "utilities/currencydialog.h"
#include "utilities/repairwindow.h"
#include "utilities/versionwindow.h"

#include "model/book.h"
#include "online/httpclient.h"
#include "tests/support/loopbackserver.h"
#include "uikit/dialogs.h"
#include "util/helpers.h"
#include "util/regini.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

using testsupport::TLoopbackHttpServer;
using testsupport::TRecordedResponse;

// Receives the addresses the windows ask the desktop to open.
class TUrlCatcher final : public QObject
{
    Q_OBJECT

public:
    // Addresses in the order they were opened; cleared before each test.
    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& url) { Opened << url; }
};

class TestUtilityWindows final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDialogHook> m_hook;
    std::unique_ptr<TRegIniFile> m_settings;
    TUrlCatcher m_urls;

    void Screenshot(QWidget& window, const QString& name)
    {
        // VB_SCREENSHOT_DIR is a build-time macro naming the folder the screenshots go to.
        const QString folder = QStringLiteral(VB_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        QVERIFY(window.grab().save(folder + u'/' + name + QStringLiteral(".png")));
    }

    // Texts of every column of one top-level row, so a whole row can be compared at once.
    static QStringList Row(QTreeWidget* list, int row)
    {
        QStringList texts;
        for (int c = 0; c < list->columnCount(); ++c)
            texts << list->topLevelItem(row)->text(c);
        return texts;
    }

    // Makes an empty file, creating its folders first.
    static void Touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        // Requests to the loopback server are not spaced a second apart here.
        THttpClient::SetServiceSpacing(0);
        // Sends all five schemes to the catcher, so any open attempt is recorded. A scheme a
        // window refuses never shows up in Opened.
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_urls, "Open");
    }

    void cleanupTestCase()
    {
        // Restores the desktop's handlers once all tests have run.
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_hook = std::make_unique<TDialogHook>();
        m_settings = std::make_unique<TRegIniFile>(m_dir->filePath(QStringLiteral("settings.ini")));
        m_urls.Opened.clear();
        // The C locale by default. The currency test switches to a German locale for one row, so
        // cleanup resets it too.
        QLocale::setDefault(QLocale::c());
    }

    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        m_settings.reset();
        m_hook.reset();
        m_dir.reset();
    }

    void theUpdateWindowShowsAResultWithItsLinks()
    {
        // The lines cover a plain link with a query, a javascript address, a mail address, and a
        // description holding a script and a local image.
        const QStringList lines {QStringLiteral("LatestVersion=2.1"), QStringLiteral("LatestBuild=42"),
            QStringLiteral("DownloadURL=https://example.org/get?a=1&b=2"),
            QStringLiteral("InfoURL=javascript:alert(1)"), QStringLiteral("SupportEmail=help@example.org"),
            QStringLiteral("UpgradeDescription=<h3>Version 2.1</h3><p>Faster <b>search</b>.</p>"
                           "<script>alert('x')</script><img src=\"file:///etc/hostname\">"),
            QStringLiteral("BuildDescription=<p>Only fixes.</p>")};
        bool ran = false;
        m_hook->OnDialog(QStringLiteral("fmVersionCheck"), [&](QDialog& dialog) {
            auto& w = static_cast<TfmVersionCheck&>(dialog);
            // The window is shrunk to its minimum size before the checks and the screenshot.
            dialog.resize(dialog.minimumSize());
            QCOMPARE(w.windowTitle(), QStringLiteral("Update Information"));
            // With a result already given (urNewerVersion), there is no Check Now button.
            QVERIFY(w.btCheck->isHidden());
            QCOMPARE(w.laVersionStatus->text(), QStringLiteral("A newer version is available"));
            QCOMPARE(w.laThisVersion->text(), QStringLiteral("%1 build %2").arg(GetVersionText(), GetBuildText()));
            QCOMPARE(w.laLatestVersion->text(), QStringLiteral("2.1 build 42"));
            // The & in the query is escaped as &amp; inside the href.
            QVERIFY(w.laDownload->text().contains(QLatin1String("href=\"https://example.org/get?a=1&amp;b=2\"")));
            // An address that is no web page or mail shows as text, never as a link.
            QCOMPARE(w.laInfo->text(), QStringLiteral("javascript:alert(1)"));
            // No WhatsNew line was given, so that label stays empty.
            QCOMPARE(w.laWhatsnew->text(), QString());
            QVERIFY(w.laSupportemail->text().contains(QLatin1String("href=\"mailto:help@example.org\"")));
            const QString shown = w.htUpgradeDescription->toPlainText();
            QVERIFY2(shown.contains(QLatin1String("Faster search.")), qPrintable(shown));
            // The script text is not displayed.
            QVERIFY(!shown.contains(QLatin1String("alert")));
            // A local file image named in the HTML gives a null resource, so it is never loaded.
            QVERIFY(w.htUpgradeDescription
                        ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname")))
                        .isNull());

            emit w.laSupportemail->linkActivated(QStringLiteral("mailto:help@example.org"));
            emit w.htUpgradeDescription->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
            emit w.htUpgradeDescription->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
            emit w.htUpgradeDescription->anchorClicked(QUrl(QStringLiteral("https://example.org/new")));
            // Of the four links activated, only the mailto and https ones reach the desktop; the
            // javascript and file addresses are dropped.
            QCOMPARE(m_urls.Opened,
                (QList<QUrl> {
                    QUrl(QStringLiteral("mailto:help@example.org")), QUrl(QStringLiteral("https://example.org/new"))}));
            Screenshot(w, QStringLiteral("fmVersionCheck"));
            ran = true;
            w.btClose->click();
        });
        // Closing with Close makes the call return false here. The empty function means no Check
        // Now is offered.
        QVERIFY(!ShowUpdateWindow(nullptr, *m_settings, lines, urNewerVersion, {}));
        QVERIFY(ran);
    }

    void checkNowAsksTheServerAndShowsEachResult_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("description");
        const QByteArray descriptions = "UpgradeDescription=<p>Upgrade</p>\nBuildDescription=<p>Build</p>\n";
        // With an older version, the status says up to date and the build description is the one
        // shown.
        QTest::newRow("older") << "LatestVersion=0.9\nLatestBuild=999\n" + descriptions
                               << "You have the most recent version and build"
                               << "Build";
        // The same version as this build with build 99999 gives a newer build.
        QTest::newRow("newer build") << "LatestVersion=" + GetVersionText().toUtf8() + "\nLatestBuild=99999\n"
                + descriptions << "You have the most recent version, but a newer build is available."
                                     << "Build";
        QTest::newRow("newer") << "LatestVersion=99.0\n" + descriptions << "A newer version is available"
                               << "Upgrade";
        // Nothing is served for this row, so the one request fails and no description or latest
        // version is shown.
        QTest::newRow("failed") << QByteArray() << "The version information could not be retrieved."
                                << "";
    }

    void checkNowAsksTheServerAndShowsEachResult()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, status);
        QFETCH(QString, description);
        TLoopbackHttpServer server;
        QVERIFY(server.Start());
        if (!file.isEmpty())
            server.Serve(QStringLiteral("/book/versioninfo.txt"), TRecordedResponse::Answer(200, file));
        THttpClient client;
        client.SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        const QUrl url(server.BaseUrl() + QStringLiteral("/book/versioninfo.txt"));
        // The window calls this when Check Now is clicked; a null date means no check time is
        // saved.
        auto check = [&](QStringList& lines) {
            return CheckForUpdate(client, url, lines, nullptr, GetVersionText(), GetBuildText());
        };
        bool ran = false;
        m_hook->OnDialog(QStringLiteral("fmVersionCheck"), [&](QDialog& dialog) {
            auto& w = static_cast<TfmVersionCheck&>(dialog);
            QCOMPARE(w.windowTitle(), QStringLiteral("Check for Update"));
            QVERIFY(!w.btCheck->isHidden());
            w.btCheck->click();
            QCOMPARE(w.laVersionStatus->text(), status);
            QCOMPARE(w.htUpgradeDescription->toPlainText(), description);
            if (description.isEmpty())
                QCOMPARE(w.laLatestVersion->text(), QString());
            ran = true;
            w.btClose->click();
        });
        // No lines and urNotRetrieved open the window in its "Check for Update" form, with the
        // button shown.
        ShowUpdateWindow(nullptr, *m_settings, {}, urNotRetrieved, check);
        QVERIFY(ran);
        // One click makes exactly one request.
        QCOMPARE(server.Requests().size(), 1);
    }

    void theRepairWindowListsSearchesAndUpdates()
    {
        const QString images = m_dir->filePath(QStringLiteral("images/"));
        const QString tree = m_dir->filePath(QStringLiteral("tree/"));
        Touch(images + QStringLiteral("here.jpg"));
        Touch(tree + QStringLiteral("covers/found.jpg"));
        TBookRoot root;
        TBook* moved = root.AddBook();
        // A relative name under old/ whose file is now directly in the image folder, so it is
        // resolved without a search.
        moved->FrontCoverFile = QStringLiteral("old/here.jpg");
        TBook* found = root.AddBook();
        found->FrontCoverFile = QStringLiteral("/gone/found.jpg");
        found->BackCoverFile = QStringLiteral("/gone/never.jpg");
        // The saved Search Path fills the folder field, so Search is enabled at once.
        m_settings->WriteString(QStringLiteral("fmRepairFiles"), QStringLiteral("Search Path"), tree);
        int saves = 0;
        bool ran = false;
        m_hook->OnDialog(QStringLiteral("fmRepairFiles"), [&](QDialog& dialog) {
            auto& w = static_cast<TfmRepairFiles&>(dialog);
            QCOMPARE(w.windowTitle(), QStringLiteral("Update image links"));
            QCOMPARE(w.lvFilerefs->topLevelItemCount(), 3);
            QCOMPARE(Row(w.lvFilerefs, 0),
                (QStringList {"Front Cover", "here.jpg", images + QStringLiteral("old/"), images}));
            QCOMPARE(Row(w.lvFilerefs, 1), (QStringList {"Front Cover", "found.jpg", "/gone/", ""}));
            QCOMPARE(w.laStatus->text(), QStringLiteral("3 files"));
            QVERIFY(w.btSearch->isEnabled());
            // A folder that does not exist disables Search.
            w.edSearchFolder->setText(m_dir->filePath(QStringLiteral("no such folder")));
            QVERIFY(!w.btSearch->isEnabled());
            // The next folder chooser answers with tree, as if the user had picked it.
            m_hook->AnswerFile(tree);
            w.btBrowse->click();
            QCOMPARE(w.edSearchFolder->text(), tree);
            QVERIFY(w.btSearch->isEnabled());

            w.btSearch->click();
            QCOMPARE(Row(w.lvFilerefs, 1).last(), tree + QStringLiteral("covers/"));
            // The third row, /gone/never.jpg, exists nowhere in the tree and stays empty.
            QCOMPARE(Row(w.lvFilerefs, 2).last(), QString());
            w.show();
            Screenshot(w, QStringLiteral("fmRepairFiles"));

            // Repair writes the two found links, calls the save function once, and lists only the
            // row still broken.
            w.btRepair->click();
            QCOMPARE(saves, 1);
            QCOMPARE(w.lvFilerefs->topLevelItemCount(), 1);
            QCOMPARE(Row(w.lvFilerefs, 0), (QStringList {"Back Cover", "never.jpg", "/gone/", ""}));
            // A count of one gives the singular "1 file".
            QCOMPARE(w.laStatus->text(), QStringLiteral("1 file"));
            ran = true;
            w.btClose->click();
        });
        // The last argument is the save function counted as saves; the call returns true after a
        // repair.
        QVERIFY(ShowRepairFiles(nullptr, root, *m_settings, images, root.GetFrontImageField(), root.GetBackImageField(),
            [&saves] { ++saves; }));
        QVERIFY(ran);
        QCOMPARE(moved->FrontCoverFile, images + QStringLiteral("here.jpg"));
        QCOMPARE(found->FrontCoverFile, tree + QStringLiteral("covers/found.jpg"));
        // The chosen folder and the column width are saved back to the settings.
        QCOMPARE(m_settings->ReadString(QStringLiteral("fmRepairFiles"), QStringLiteral("Search Path"), {}), tree);
        QCOMPARE(m_settings->ReadInteger(QStringLiteral("fmRepairFiles"), QStringLiteral("Col1Width"), 0), 150);
    }

    void aCollectionWithoutBrokenLinksSaysSo()
    {
        TBookRoot root;
        // The only book has no cover names, so nothing is broken and one placeholder row is shown.
        root.AddBook();
        bool ran = false;
        m_hook->OnDialog(QStringLiteral("fmRepairFiles"), [&](QDialog& dialog) {
            auto& w = static_cast<TfmRepairFiles&>(dialog);
            QCOMPARE(w.lvFilerefs->topLevelItemCount(), 1);
            QCOMPARE(w.lvFilerefs->topLevelItem(0)->text(0), QStringLiteral("No files missing..."));
            QCOMPARE(w.laStatus->text(), QStringLiteral("0 files"));
            // With nothing to repair, Repair is disabled.
            QVERIFY(!w.btRepair->isEnabled());
            ran = true;
            w.btClose->click();
        });
        ShowRepairFiles(
            nullptr, root, *m_settings, m_dir->path(), root.GetFrontImageField(), root.GetBackImageField(), {});
        QVERIFY(ran);
    }

    void theCurrencyDialogConvertsOrSaysWhy_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("price");
        // Every row starts from a price of 10000: a factor of 2 gives 20000.
        QTest::newRow("2") << "C"
                           << "2"
                           << "" << qint64(20000);
        // "0,5" parses under the German locale with its decimal comma: 10000 × 0.5 = 5000.
        QTest::newRow("0,5 in German") << "de_DE"
                                       << "0,5"
                                       << "" << qint64(5000);
        // 0, negative, NaN and text factors are refused and the price stays at 10000.
        QTest::newRow("0") << "C"
                           << "0"
                           << "Not a valid factor" << qint64(10000);
        QTest::newRow("-1") << "C"
                            << "-1"
                            << "Not a valid factor" << qint64(10000);
        QTest::newRow("NaN") << "C"
                             << "NaN"
                             << "Not a valid factor" << qint64(10000);
        QTest::newRow("text") << "C"
                              << "abc"
                              << "Not a valid factor" << qint64(10000);
        // 1e308 × 10000 cannot be held in the price type. The whole conversion is refused, so no
        // price changes.
        QTest::newRow("1e308") << "C"
                               << "1e308"
                               << "Not a valid factor: some prices would become too large. No price was changed."
                               << qint64(10000);
    }

    void theCurrencyDialogConvertsOrSaysWhy()
    {
        QFETCH(QString, locale);
        QFETCH(QString, factor);
        QFETCH(QString, message);
        QFETCH(qint64, price);
        // Sets the locale the factor is parsed with for this row; cleanup sets it back to C.
        QLocale::setDefault(QLocale(locale));
        TBookRoot root;
        root.AddBook()->CoverPrice = 10000;
        bool stayedOpen = false;
        m_hook->OnDialog(QStringLiteral("fmConvertCurrency"), [&](QDialog& dialog) {
            auto& w = static_cast<TfmConvertCurrency&>(dialog);
            QCOMPARE(w.windowTitle(), QStringLiteral("Currency Conversion"));
            QCOMPARE(w.edFactor->text(), QStringLiteral("1"));
            // The screenshot is taken once, on the first valid row.
            if (factor == QLatin1String("2"))
                Screenshot(w, QStringLiteral("fmConvertCurrency"));
            w.edFactor->setText(factor);
            w.btOK->click();
            // Still visible with no result after OK means the factor was refused; Cancel then
            // closes it.
            stayedOpen = w.isVisible() && w.result() == 0;
            if (stayedOpen)
                w.btCancel->click();
        });
        // Execute returns true exactly when the conversion was accepted.
        QCOMPARE(TfmConvertCurrency::Execute(nullptr, root), message.isEmpty());
        QCOMPARE(stayedOpen, !message.isEmpty());
        QCOMPARE(
            m_hook->Log().filter(QStringLiteral("factor")), message.isEmpty() ? QStringList() : QStringList {message});
        QCOMPARE(root.Book(0)->CoverPrice, price);
    }

    void theAboutWindowNamesTheProgramAndItsVersion()
    {
        // The project site in the settings is the base of the website link.
        m_settings->WriteString(
            QStringLiteral("Settings"), QStringLiteral("ProjectSiteURL"), QStringLiteral("https://books.example.net/"));
        bool ran = false;
        m_hook->OnDialog(QStringLiteral("fmAbout"), [&](QDialog& dialog) {
            auto& w = static_cast<TfmAbout&>(dialog);
            QCOMPARE(w.windowTitle(), QStringLiteral("About Vellumbrix Book Curatrix ") + GetVersionText());
            QCOMPARE(w.laAppName->text(), QStringLiteral("Book Curatrix"));
            QCOMPARE(w.laVersion->text(), QStringLiteral("Version ") + GetVersionText());
            QCOMPARE(w.laBuild->text(), QStringLiteral("Build ") + GetBuildText());
            QVERIFY(!w.imLogo->pixmap().isNull());
            QVERIFY(w.laSupportURL->text().contains(QLatin1String("from=bookabout")));
            // from=bookabout is appended to the configured site address.
            QVERIFY(w.laWebSite->text().contains(QLatin1String("https://books.example.net/?from=bookabout")));
            emit w.laWebSite->linkActivated(w.laWebSite->text());
            // Activating the link opens exactly the address AboutWebSiteAddress builds from these
            // settings.
            QCOMPARE(m_urls.Opened, QList<QUrl> {AboutWebSiteAddress(*m_settings)});
            Screenshot(w, QStringLiteral("fmAbout"));
            ran = true;
            w.btOK->click();
        });
        QCOMPARE(TfmAbout::Execute(nullptr, *m_settings), int(QDialog::Accepted));
        QVERIFY(ran);
        // The test build reports version 1.0.
        QCOMPARE(GetVersionText(), QStringLiteral("1.0"));
    }
};

QTEST_MAIN(TestUtilityWindows)
#include "tst_utilitywindows.moc"
