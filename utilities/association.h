#pragma once

// The collection file type on the desktop: a shared-mime-info type for "*.vlb" files, the
// program's desktop entry and its icons, written per user below the XDG data folder, so that a
// double-click on a collection file starts the program with that file. Rewritten at every normal
// exit, so it repairs itself; nothing here reports an error.

#include <QString>

class TAssociate
{
public:
    static constexpr const char* MimeType = "application/x-vellumbrix-book";
    static constexpr const char* DesktopFileName = "vellumbrix-book.desktop";

    // dataHome: the per-user data folder ($XDG_DATA_HOME); program: the executable's path.
    TAssociate(QString dataHome, QString program);

    // $XDG_DATA_HOME, or ~/.local/share when it is not set.
    static QString UserDataHome();
    // The executable's path as one argument of a desktop entry's Exec key.
    static QString DesktopExecArgument(const QString& program);

    // Writes the type, the desktop entry and the icons where they differ from what is there;
    // true when any file changed.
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
    QString m_dataHome;
    QString m_program;
};
