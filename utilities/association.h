#pragma once

// The collection file type on the desktop: a shared-mime-info type for "*.vlb" files, the
// program's desktop entry and its icons, written per user below the XDG data folder, so that a
// double-click on a collection file starts the program with that file. Rewritten at every normal
// exit, so it repairs itself; nothing here reports an error. A program that a system folder
// already registers (an installed package) writes nothing per user and takes back the copies it
// wrote earlier, so that removing the package leaves no entry behind.

#include <QString>
#include <QStringList>

class TAssociate
{
public:
    static constexpr const char* MimeType = "application/x-vellumbrix-book";
    static constexpr const char* DesktopFileName = "vellumbrix-book.desktop";

    // dataHome: the per-user data folder ($XDG_DATA_HOME); program: the executable's path;
    // systemDataDirs: the folders searched for a system-wide registration.
    TAssociate(QString dataHome, QString program, QStringList systemDataDirs = SystemDataDirs());

    // $XDG_DATA_HOME, or ~/.local/share when it is not set.
    static QString UserDataHome();
    // $XDG_DATA_DIRS, or /usr/local/share and /usr/share when it is not set.
    static QStringList SystemDataDirs();
    // The executable's path as one argument of a desktop entry's Exec key.
    static QString DesktopExecArgument(const QString& program);

    // Whether a system folder holds the type and a desktop entry that starts this program.
    bool RegisteredBySystem() const;
    // Writes the type, the desktop entry and the icons where they differ from what is there (or,
    // when the system registers the program, removes the ones this program wrote); true when any
    // file changed.
    bool RegisterFileType();
    // Rebuilds the desktop's caches of types and entries with the tools that are installed.
    void NotifyShell();
    // Makes the program the default for its type, only while no program is.
    void RegisterDefaultHandler();
    // All three; the tools run only after a change, so an unchanged exit stays quick.
    void Register();

    QString MimePackageFile() const;
    QString DesktopFile() const;
    QString AppIconFile() const;
    QString MimeIconFile() const;

private:
    QByteArray UserDesktopEntry() const;
    bool RemoveUserCopies();

    QString m_dataHome;
    QString m_program;
    QStringList m_systemDataDirs;
};
