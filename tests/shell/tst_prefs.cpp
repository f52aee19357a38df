// Preferences: defaults, stored values, bad values, the proxy secret, window placement records
// and the preferences dialog.

#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/prefs.h"
#include "shell/prefsdialog.h"

#include "model/book.h"
#include "util/regini.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// Qt Test case for the preferences object, the shortened-message helper, window placement records
// and the preferences dialog; every private slot is one test, and a slot with a _data twin runs
// once per row of that table.
class TestPrefs final : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the settings file and the app folder stay in one
    // private directory that is removed afterwards.
    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
    // Builds preferences over the ini file at Ini(); a later Open after Save reads back what was
    // stored, which the round-trip and bad-value tests depend on.
    std::unique_ptr<TBookPrefs> Open() { return TBookPrefs::Create(std::make_unique<TRegIniFile>(Ini())); }

private slots:
    // Runs before every test function, so each test starts with no settings file and with the
    // application folder inside the temporary directory, which all path defaults are built from.
    void init()
    {
        QFile::remove(Ini());
        SetAppFolder(m_dir.filePath(QStringLiteral("app")));
    }

    void emptySettingsGiveTheDefaults()
    {
        auto prefs = Open();
        const QString app = AppFolder();
        QCOMPARE(prefs->DataFolder, app + QStringLiteral("Data/"));
        QCOMPARE(prefs->CurrentDatabase, app + QStringLiteral("Data/demo.vlb"));
        QCOMPARE(prefs->ImageBaseFolder, app + QStringLiteral("Data/Images/"));
        QCOMPARE(prefs->BackupFolder, app + QStringLiteral("Data/Backup/"));
        QCOMPARE(prefs->ShowLookupSortNames, false);
        QCOMPARE(prefs->AutoIncrementIndex, true);
        QCOMPARE(prefs->ConfirmItemRemoval, true);
        QCOMPARE(prefs->ConfirmItemCancel, true);
        QCOMPARE(prefs->ShowInCollectionIndicator, true);
        QCOMPARE(prefs->LookupHintShown, false);
        QCOMPARE(prefs->NrDaysBetweenUpdateChecks, 7);
        // Runs counts the current start, so a first start on an empty file already reports 1.
        QCOMPARE(prefs->Runs, 1);
        QCOMPARE(prefs->DefaultLoanPeriod, 21);
        QCOMPARE(prefs->AutoUpdateScripts, true);
        QCOMPARE(prefs->AutoBackup, true);
        QCOMPARE(prefs->Doubleclick, 0);
        QVERIFY(prefs->AffiliateUrl.isEmpty());
        // LastUpdateCheck defaults to the moment of opening; the one-minute window absorbs the
        // time taken between Open and this check.
        QVERIFY(qAbs(prefs->LastUpdateCheck.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(prefs->ProxySettings().Port, QStringLiteral("8080"));
    }

    void savedValuesComeBackAndRunsCountsStarts()
    {
        {
            // The inner block destroys the first preferences object before the second Open, so the
            // second one reads only what Save wrote.
            auto prefs = Open();
            prefs->ConfirmItemRemoval = false;
            prefs->NrDaysBetweenUpdateChecks = 30;
            prefs->Doubleclick = 1;
            prefs->DefaultLoanPeriod = 14;
            prefs->Save();
        }
        auto prefs = Open();
        // The second Open counts one more start on top of the saved count of 1.
        QCOMPARE(prefs->Runs, 2);
        QCOMPARE(prefs->ConfirmItemRemoval, false);
        QCOMPARE(prefs->NrDaysBetweenUpdateChecks, 30);
        QCOMPARE(prefs->Doubleclick, 1);
        QCOMPARE(prefs->DefaultLoanPeriod, 14);
        // Save also stores the application folder and a version value, next to the edited
        // settings.
        QCOMPARE(
            prefs->RegIniFile().ReadString(QStringLiteral("Folders"), QStringLiteral("App"), QString()), AppFolder());
        QVERIFY(prefs->RegIniFile().ValueExists(QStringLiteral("Version info"), QStringLiteral("Version")));
        // Read-only values are never written.
        QVERIFY(!prefs->RegIniFile().ValueExists(QStringLiteral("Affiliates"), QStringLiteral("AffiliateUrl")));
    }

    // Each row plants one unusable value in one section and key; the test then expects every
    // checked field to equal its default.
    void badValuesFallBackToTheDefaults_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("ident");
        QTest::addColumn<QString>("stored");

        QTest::newRow("interval not a number") << "Settings"
                                               << "NrDaysBetweenUpdateChecks"
                                               << "weekly";
        QTest::newRow("interval below never") << "Settings"
                                              << "NrDaysBetweenUpdateChecks"
                                              << "-5";
        QTest::newRow("negative loan period") << "Settings"
                                              << "Default Loan Period"
                                              << "-3";
        QTest::newRow("double-click out of range") << "Settings"
                                                   << "Doubleclick"
                                                   << "7";
        QTest::newRow("appearance out of range") << "Settings"
                                                 << "Appearance"
                                                 << "5";
        QTest::newRow("negative runs") << "Settings"
                                       << "Runs"
                                       << "-4";
        QTest::newRow("Windows data folder") << "Folders"
                                             << "Data"
                                             << "C:\\Nowhere\\";
        QTest::newRow("missing backup folder") << "Folders"
                                               << "Backup"
                                               << "/no/such/folder";
        QTest::newRow("flag not a number") << "Settings"
                                           << "ConfirmItemRemoval"
                                           << "maybe";
        // 10 << 20 is 10,485,760 characters, far beyond any sensible path length.
        QTest::newRow("collection path of 10 MB") << "Databases"
                                                  << "CurrentDatabase"
                                                  << QString(10 << 20, u'p');
    }

    void badValuesFallBackToTheDefaults()
    {
        QFETCH(QString, section);
        QFETCH(QString, ident);
        QFETCH(QString, stored);
        // The defaults are taken from the empty file before the bad value is written; Runs can
        // only compare equal if this Open without Save leaves the stored count untouched.
        const auto defaults = Open();
        {
            // The writer lives only inside this block, so the value is in the file before the next
            // Open reads it.
            TRegIniFile settings(Ini());
            settings.WriteString(section, ident, stored);
        }
        auto prefs = Open();
        QCOMPARE(prefs->NrDaysBetweenUpdateChecks, defaults->NrDaysBetweenUpdateChecks);
        QCOMPARE(prefs->DefaultLoanPeriod, defaults->DefaultLoanPeriod);
        QCOMPARE(prefs->Doubleclick, defaults->Doubleclick);
        QCOMPARE(prefs->Runs, defaults->Runs);
        QCOMPARE(prefs->DataFolder, defaults->DataFolder);
        QCOMPARE(prefs->BackupFolder, defaults->BackupFolder);
        QCOMPARE(prefs->ConfirmItemRemoval, defaults->ConfirmItemRemoval);
        QCOMPARE(prefs->CurrentDatabase, defaults->CurrentDatabase);
        // Appearance is compared through int because QCOMPARE is given its numeric value, not the
        // enum.
        QCOMPARE(int(prefs->Appearance), int(defaults->Appearance));
    }

    // A message naming an absurdly long path stays a readable box: the line keeps its two ends.
    void messagesShowLongLinesShortened()
    {
        // 1 << 20 gives 1,048,576 'x' characters between a short head and a short tail.
        const QString path = QStringLiteral("/home/reader/") + QString(1 << 20, u'x') + QStringLiteral("/books.vlb");
        const QString message = ReadableMessage(QStringLiteral("Cannot open file %1.\nIt is not there.").arg(path));
        // The whole message must shrink below 400 characters while both ends of the long line and
        // the second line survive.
        QVERIFY(message.size() < 400);
        QVERIFY(message.startsWith(QStringLiteral("Cannot open file /home/reader/x")));
        QVERIFY(message.endsWith(QStringLiteral("x/books.vlb.\nIt is not there.")));
        // U+2026, the horizontal ellipsis, marks where the middle of the long line was cut.
        QVERIFY(message.contains(QChar(0x2026)));
        // Lines that are already short come back unchanged.
        QCOMPARE(ReadableMessage(QStringLiteral("Short.\nLines.")), QStringLiteral("Short.\nLines."));
    }

    void proxyPasswordIsNeverWritten()
    {
        {
            TRegIniFile settings(Ini());
            settings.WriteString(QStringLiteral("Proxy"), QStringLiteral("Server"), QStringLiteral("proxy.example"));
            settings.WriteString(QStringLiteral("Proxy"), QStringLiteral("Password"), QStringLiteral("old-secret"));
        }
        auto prefs = Open();
        // A password left by an older version serves this session ...
        QCOMPARE(prefs->ProxySettings().Password, QStringLiteral("old-secret"));
        // ProxySettings() hands back a modifiable object, so the new password is set in place.
        prefs->ProxySettings().Password = QStringLiteral("new-secret");
        prefs->Save();
        // Destroying the preferences first ensures the file is complete before its raw bytes are
        // read.
        prefs.reset();
        QFile file(Ini());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // ... and neither it nor a new one reaches the file.
        QVERIFY(!content.contains("secret"));
        // The server name is still present, so the proxy section is written and only the password
        // is left out.
        QVERIFY(content.contains("proxy.example"));
    }

    void backupFileNameSitsInTheBackupFolder()
    {
        auto prefs = Open();
        prefs->BackupFolder = QStringLiteral("/tmp/backups/");
        // The backup name is the backup folder plus "Backup of " plus the source's file name; the
        // source's own folder is dropped.
        QCOMPARE(prefs->BackupFileName(QStringLiteral("/home/a/My Books.vlb")),
            QStringLiteral("/tmp/backups/Backup of My Books.vlb"));
        // An empty source name gives an empty backup name.
        QVERIFY(prefs->BackupFileName(QString()).isEmpty());
    }

    void placementRecordRoundTrips()
    {
        TWindowPlacement placement;
        placement.ShowCmd = TWindowPlacement::ShowMaximized;
        placement.SetNormalRect(QRect(10, 20, 300, 200));
        const QByteArray bytes = placement.Encode();
        // The encoded record has a fixed size of 44 bytes, and its first four bytes hold that size
        // as the little-endian value 0x2c, which is 44.
        QCOMPARE(bytes.size(), 44);
        QCOMPARE(bytes.left(4), QByteArray("\x2c\0\0\0", 4));
        TWindowPlacement decoded;
        QVERIFY(TWindowPlacement::Decode(bytes, decoded));
        QCOMPARE(decoded.ShowCmd, TWindowPlacement::ShowMaximized);
        QCOMPARE(decoded.NormalRect(), QRect(10, 20, 300, 200));
        // A record cut to 40 bytes must be rejected rather than partly read.
        QVERIFY(!TWindowPlacement::Decode(bytes.left(40), decoded));
    }

    // The rectangles are placed relative to the primary screen, so the rows hold on any display
    // layout.
    void placementVisibility_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("showCmd");
        QTest::addColumn<bool>("visible");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QTest::newRow("inside") << QRect(screen.topLeft() + QPoint(10, 10), QSize(200, 100)) << 1 << true;
        // Starting 100 pixels past the right edge, the rectangle lies wholly outside the screen,
        // as if its monitor had gone.
        QTest::newRow("on a removed monitor") << QRect(screen.right() + 100, 0, 200, 100) << 1 << false;
        // From right - 50 with width 200, about 150 pixels stick out past the right edge, which
        // already counts as not visible.
        QTest::newRow("partly off") << QRect(screen.right() - 50, 10, 200, 100) << 1 << false;
        // The row named as maximized keeps the same off-screen rectangle of the second row but is
        // still reported visible.
        QTest::newRow("maximized off screen") << QRect(screen.right() + 100, 0, 200, 100) << 3 << true;
    }

    void placementVisibility()
    {
        QFETCH(QRect, rect);
        QFETCH(int, showCmd);
        QFETCH(bool, visible);
        TWindowPlacement placement;
        placement.ShowCmd = showCmd;
        placement.SetNormalRect(rect);
        QCOMPARE(TFormPlacement::IsPlacementVisible(placement), visible);
    }

    void unreadablePlacementCentresTheWindow()
    {
        TRegIniFile settings(Ini());
        QWidget form;
        form.setObjectName(QStringLiteral("fmTest"));
        form.resize(200, 100);
        // Twelve bytes cannot decode as a 44-byte placement record, so restoring must fall back
        // instead of applying garbage.
        settings.WriteBinary(QStringLiteral("WindowPlacement"), QStringLiteral("fmTest"), QByteArray(12, 'x'));
        TFormPlacement::RestoreWindowPlacement(&form, settings);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred in the available area: on 1920 by 1040 at the origin, (1920 - 200) / 2 = 860 and
        // (1040 - 100) / 2 = 470 give the position (860, 470).
        QCOMPARE(
            form.pos(), QPoint(screen.left() + (screen.width() - 200) / 2, screen.top() + (screen.height() - 100) / 2));
    }

    void dialogShowsOddIntervalAsWeeklyAndStoresItOnlyOnOk()
    {
        auto prefs = Open();
        // 14 days matches neither the 7-day nor the 30-day button.
        prefs->NrDaysBetweenUpdateChecks = 14;
        TBookRoot root;
        TfmPrefs dialog(*prefs, &root);
        dialog.FillFromPrefs();
        // An interval without a matching button is shown as the 7-day choice, while the stored 14
        // stays untouched until CopyToPrefs.
        QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("rbUpdate7"))->isChecked());
        QCOMPARE(prefs->NrDaysBetweenUpdateChecks, 14);
        dialog.findChild<QRadioButton*>(QStringLiteral("rbUpdate30"))->setChecked(true);
        // Only CopyToPrefs, the OK path, writes the dialog's choice back into the preferences.
        dialog.CopyToPrefs();
        QCOMPARE(prefs->NrDaysBetweenUpdateChecks, 30);
    }

    void uncheckedAutoIncrementLeavesNextIndexAlone()
    {
        auto prefs = Open();
        TBookRoot root;
        root.SetNextIndex(42);
        TfmPrefs dialog(*prefs, &root);
        dialog.FillFromPrefs();
        dialog.findChild<QCheckBox*>(QStringLiteral("ckAutoIncrement"))->setChecked(false);
        auto* nextIndex = dialog.findChild<QSpinBox*>(QStringLiteral("edNextIndex"));
        // Unchecking auto-increment disables the next-index box at once.
        QVERIFY(!nextIndex->isEnabled());
        nextIndex->setValue(7);
        dialog.CopyToPrefs();
        // A value typed into the disabled box is ignored, so the collection's next index keeps 42.
        QCOMPARE(root.NextIndex(), 42);
        QCOMPARE(prefs->AutoIncrementIndex, false);
    }

    // The same edit session runs twice: once confirmed with OK and once dismissed with Cancel.
    void proxyInfoEditsTheProxySettingsOnOkOnly_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    void proxyInfoEditsTheProxySettingsOnOkOnly()
    {
        QFETCH(bool, ok);
        auto prefs = Open();
        prefs->ProxySettings().Server = QStringLiteral("old.example");
        prefs->ProxySettings().Password = QStringLiteral("old-secret");
        TBookRoot root;
        TfmPrefs dialog(*prefs, &root);
        dialog.FillFromPrefs();
        // The hook answers the dialog named fmProxySettings with the lambda below instead of
        // waiting for a user, and logs each dialog it handles.
        TDialogHook hook;
        hook.OnDialog(QStringLiteral("fmProxySettings"), [ok](QDialog& proxy) {
            QCOMPARE(proxy.windowTitle(), QStringLiteral("Proxy Settings"));
            auto* password = proxy.findChild<QLineEdit*>(QStringLiteral("edProxyPassword"));
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            // The password stored this session is offered back for editing, hidden behind password
            // echo.
            QCOMPARE(password->text(), QStringLiteral("old-secret"));
            QCOMPARE(proxy.findChild<QLineEdit*>(QStringLiteral("edProxyPort"))->text(), QStringLiteral("8080"));
            proxy.findChild<QLineEdit*>(QStringLiteral("edProxyServer"))->setText(QStringLiteral("proxy.example"));
            // Taken as typed: the port is not checked.
            proxy.findChild<QLineEdit*>(QStringLiteral("edProxyPort"))->setText(QStringLiteral("31x"));
            proxy.findChild<QLineEdit*>(QStringLiteral("edProxyUser"))->setText(QStringLiteral("reader"));
            password->setText(QStringLiteral("new-secret"));
            // The lambda ends the dialog with OK or Cancel according to the row.
            proxy.findChild<QPushButton*>(ok ? QStringLiteral("btOK") : QStringLiteral("btCancel"))->click();
        });
        // The proxy button opens the proxy dialog, which the hook then drives.
        dialog.findChild<QPushButton*>(QStringLiteral("btProxy"))->click();
        // Exactly one dialog was shown: the proxy dialog and nothing else.
        QCOMPARE(hook.Log(), QStringList {QStringLiteral("[dialog] fmProxySettings")});
        const TProxySettings& proxy = prefs->ProxySettings();
        QCOMPARE(proxy.Server, ok ? QStringLiteral("proxy.example") : QStringLiteral("old.example"));
        QCOMPARE(proxy.Port, ok ? QStringLiteral("31x") : QStringLiteral("8080"));
        // The user ID was never set before, so after Cancel it is still empty.
        QCOMPARE(proxy.UserID, ok ? QStringLiteral("reader") : QString());
        QCOMPARE(proxy.Password, ok ? QStringLiteral("new-secret") : QStringLiteral("old-secret"));
    }
};

// QTEST_MAIN supplies main(), creates the application object the widgets and screens need, and
// runs every test slot of TestPrefs.
QTEST_MAIN(TestPrefs)
#include "tst_prefs.moc"
