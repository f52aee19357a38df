// The collection file type on the desktop: the files written into a temporary XDG data folder,
// their contents, a second run that changes nothing, and the type the desktop tools then give a
// collection file.

#include "utilities/association.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns an empty string when the file cannot be opened, so the contains and startsWith checks
// then fail.
QString Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestAssociation final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Environment values saved in init and set again in cleanup, so one test's changes to the XDG
    // variables do not carry into the next.
    QByteArray m_oldData, m_oldConfig, m_oldDirs;

    QString DataHome() const { return m_dir->filePath(QStringLiteral("data")); }

private slots:
    // XDG_DATA_HOME and XDG_CONFIG_HOME point into the temporary folder before each test, so
    // nothing is written to the real user folders; XDG_DATA_DIRS is only saved here, and
    // theDesktopToolsKnowTheType changes it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        m_oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", DataHome().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
    }

    void cleanup()
    {
        qputenv("XDG_DATA_HOME", m_oldData);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        qputenv("XDG_DATA_DIRS", m_oldDirs);
        m_dir.reset();
    }

    void theFilesAreWrittenOnceBelowTheDataFolder()
    {
        // UserDataHome must follow XDG_DATA_HOME as init set it.
        QCOMPARE(TAssociate::UserDataHome(), DataHome());
        // The path has a space, so the Exec line must quote it.
        const QString program = QStringLiteral("/opt/My Books/vellumbrix-book");
        TAssociate associate(DataHome(), program);
        // RegisterFileType returns true when it wrote something: the first call must write, an
        // unchanged second call must not, and after a file is removed it must write again.
        QVERIFY(associate.RegisterFileType());

        const QString mime = Read(associate.MimePackageFile());
        QVERIFY(mime.contains(QLatin1String("type=\"application/x-vellumbrix-book\"")));
        QVERIFY(mime.contains(QLatin1String("<glob pattern=\"*.vlb\"/>")));
        QVERIFY(mime.contains(QLatin1String("value=\"Vellumbrix\"")));
        const QString desktop = Read(associate.DesktopFile());
        QVERIFY(desktop.startsWith(QLatin1String("[Desktop Entry]")));
        // The quoted path is followed by %f, the desktop entry field code for a single file.
        QVERIFY(desktop.contains(QLatin1String("\nExec=\"/opt/My Books/vellumbrix-book\" %f\n")));
        QVERIFY(desktop.contains(QLatin1String("\nMimeType=application/x-vellumbrix-book;\n")));
        QVERIFY(QFile::exists(associate.AppIconFile()));
        QVERIFY(QFile::exists(associate.MimeIconFile()));
        QCOMPARE(associate.DesktopFile(), DataHome() + QStringLiteral("/applications/vellumbrix-book.desktop"));

        // Nothing differs the second time, so the exit stays quick; a changed file is repaired.
        QVERIFY(!associate.RegisterFileType());
        QFile::remove(associate.MimePackageFile());
        QVERIFY(associate.RegisterFileType());
    }

    void theProgramPathIsQuotedForTheDesktopEntry_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/vb"
                               << "\"/usr/bin/vb\"";
        // The expected values are C++ literals: the path /a"b$c becomes "/a\\"b\\$c", since
        // quoting escapes the quote and the dollar with a backslash and the string escaping of the
        // entry doubles that backslash.
        QTest::newRow("quote and dollar") << "/a\"b$c"
                                          << "\"/a\\\\\"b\\\\$c\"";
        // A backslash is escaped by quoting and then both are doubled again, so /a\b becomes
        // "/a\\\\b".
        QTest::newRow("backslash") << "/a\\b"
                                   << "\"/a\\\\\\\\b\"";
        // A percent sign is doubled because a single one starts a field code.
        QTest::newRow("percent") << "/100%/vb"
                                 << "\"/100%%/vb\"";
    }

    void theProgramPathIsQuotedForTheDesktopEntry()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(TAssociate::DesktopExecArgument(path), exec);
    }

    // A line break would end the Exec line and begin a new key, so no desktop entry may be
    // written, while the MIME package still is.
    void aPathWithALineBreakWritesNoDesktopEntry()
    {
        TAssociate associate(DataHome(), QStringLiteral("/tmp/evil\nExec=rm -rf ~"));
        // The return value does not matter here; only which files exist afterwards does.
        associate.RegisterFileType();
        QVERIFY(!QFile::exists(associate.DesktopFile()));
        QVERIFY(QFile::exists(associate.MimePackageFile()));
    }

    // The data folder path names a regular file, so no folder can be created below it.
    void anUnwritableDataFolderIsIgnoredSilently()
    {
        QFile blocker(m_dir->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TAssociate associate(blocker.fileName(), QStringLiteral("/usr/bin/vb"));
        // Nothing can be written, so the result is false; Register is then called on the same
        // folder, and the test only needs it to return.
        QVERIFY(!associate.RegisterFileType());
        associate.Register();
    }

    // exec is the Exec line of a system-wide desktop entry, with BIN replaced by the test's bin
    // folder; systemType says whether the system folder also has the MIME package; userCopies says
    // whether the user's copies are expected to remain.
    void anInstalledProgramLeavesTheTypeToTheSystem_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<bool>("systemType");
        QTest::addColumn<bool>("userCopies");
        QTest::newRow("by name on the PATH") << "vellumbrix-book %f" << true << false;
        QTest::newRow("by its path") << "BIN/vellumbrix-book %f" << true << false;
        QTest::newRow("by its quoted path") << "\"BIN/vellumbrix-book\" %f" << true << false;
        // An entry that runs another path with the same program name does not count, so the user
        // copies stay.
        QTest::newRow("another program") << "/opt/other/vellumbrix-book %f" << true << true;
        // Without the system MIME package the entry alone is not enough, so the user copies stay.
        QTest::newRow("entry without the type") << "vellumbrix-book %f" << false << true;
    }

    void anInstalledProgramLeavesTheTypeToTheSystem()
    {
        QFETCH(QString, exec);
        QFETCH(bool, systemType);
        QFETCH(bool, userCopies);
        // An empty executable file named like the program is placed in bin, and bin is put first
        // on PATH, so the by-name row resolves to this file.
        const QString bin = m_dir->filePath(QStringLiteral("bin"));
        const QString program = bin + QStringLiteral("/vellumbrix-book");
        QVERIFY(QDir().mkpath(bin));
        QFile executable(program);
        QVERIFY(executable.open(QIODevice::WriteOnly));
        executable.close();
        QVERIFY(executable.setPermissions(executable.permissions() | QFileDevice::ExeOwner));
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + oldPath);

        // This folder is passed to TAssociate as its list of system data folders.
        const QString system = m_dir->filePath(QStringLiteral("system"));
        QVERIFY(QDir().mkpath(system + QStringLiteral("/applications")));
        QFile entry(system + QStringLiteral("/applications/vellumbrix-book.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nExec="
            + QString(exec).replace(QStringLiteral("BIN"), bin).toUtf8() + "\n");
        entry.close();
        if (systemType) {
            QVERIFY(QDir().mkpath(system + QStringLiteral("/mime/packages")));
            // The system copy of the MIME package is taken from the resource built into the test.
            QVERIFY(QFile::copy(QStringLiteral(":/association/vellumbrix-book.xml"),
                system + QStringLiteral("/mime/packages/vellumbrix-book.xml")));
        }

        // Copies written by this program before it was installed go; an entry the user changed stays.
        TAssociate before(DataHome(), program, {});
        // before is given an empty list of system folders, so it writes the user copies as a run
        // without the system installation would, and it must write them.
        QVERIFY(before.RegisterFileType());
        TAssociate associate(DataHome(), program, {system});
        QCOMPARE(associate.RegisteredBySystem(), !userCopies);
        QCOMPARE(associate.RegisterFileType(), !userCopies);
        for (const QString& file :
            {associate.MimePackageFile(), associate.DesktopFile(), associate.AppIconFile(), associate.MimeIconFile()})
            QCOMPARE(QFile::exists(file), userCopies);
        // A further call writes nothing in every row.
        QVERIFY(!associate.RegisterFileType());
        // Where the system owns the type, the user copies are written again and the desktop entry
        // is changed, and the next registration must keep the changed entry.
        if (!userCopies) {
            QVERIFY(before.RegisterFileType());
            QFile changed(associate.DesktopFile());
            QVERIFY(changed.open(QIODevice::Append));
            changed.write("NoDisplay=true\n");
            changed.close();
            associate.RegisterFileType();
            QVERIFY(QFile::exists(associate.DesktopFile()));
        }
        qputenv("PATH", oldPath);
    }

    void theDesktopToolsKnowTheType()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            QSKIP("shared-mime-info or xdg-utils is not installed");
        // Outside a desktop session xdg-mime asks file(1), which knows no shared-mime-info
        // types; a GNOME session asks gio, which reads them.
        if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
            QSKIP("gio is not installed: xdg-mime has no reader of shared-mime-info here");
        // Only our folder and the system's, so that the answer comes from the files written here.
        qputenv("XDG_DATA_DIRS", "/usr/share");
        // XDG_CURRENT_DESKTOP is set only around Register; the child processes get it again from
        // the environment the lambda builds.
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        TAssociate associate(DataHome(), QStringLiteral("/usr/bin/vellumbrix-book"), {});
        associate.Register();
        qunsetenv("XDG_CURRENT_DESKTOP");
        // After Register the data folder must hold mime.cache, which the desktop tools read.
        QVERIFY(QFile::exists(DataHome() + QStringLiteral("/mime/mime.cache")));

        // Runs xdg-mime with the given arguments in the current environment plus
        // XDG_CURRENT_DESKTOP=GNOME, waits up to 20 seconds, and returns its standard output
        // trimmed.
        auto xdgMime = [](const QStringList& arguments) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral("xdg-mime"), arguments);
            process.waitForFinished(20000);
            return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        };
        // The explicit length of 19 keeps the trailing zero byte, where the literal would
        // otherwise end, and the literal is split so the hex escape before "Book" ends there
        // instead of reading the next letters as hex digits.
        const QByteArray header("\x06\x0aVellumbrix\x06\x04"
                                "Book\x03\x96\x00",
            19);
        // Both files get the same header; the second has no .vlb extension, so only its content
        // can identify it.
        for (const QString& name : {QStringLiteral("some.vlb"), QStringLiteral("no extension")}) {
            QFile file(m_dir->filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(header);
            file.close();
            // By name, and by the signature for a file without the extension.
            QCOMPARE(xdgMime({QStringLiteral("query"), QStringLiteral("filetype"), file.fileName()}),
                QStringLiteral("application/x-vellumbrix-book"));
        }
        // No other program claimed the type, so this one became its default.
        QCOMPARE(xdgMime({QStringLiteral("query"), QStringLiteral("default"),
                     QStringLiteral("application/x-vellumbrix-book")}),
            QStringLiteral("vellumbrix-book.desktop"));
    }
};

QTEST_GUILESS_MAIN(TestAssociation)
#include "tst_association.moc"
