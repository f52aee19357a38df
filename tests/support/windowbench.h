#pragma once

// The main window as window tests meet it: a private folder holding the application folder and the
// settings file, the shipped data of the source tree, and every message box, file dialog and
// modal dialog answered through the dialog hook.

#include "shell/mainform.h"
#include "uikit/dialogs.h"
#include "uikit/prefs.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QAction;
class TBookRoot;
class TDataItem;
class TVellumbrixListView;

class TWindowBench
{
public:
    TWindowBench() = default;
    ~TWindowBench();
    TWindowBench(const TWindowBench&) = delete;
    TWindowBench& operator=(const TWindowBench&) = delete;

    // In init(): the folder, the application folders, the hook and the reporter. The settings hold
    // "No Folders", so that a test meets every book in one list rather than the first look.
    void SetUp();
    // The window's look at a real first start (folders by author, the first book shown); before Start.
    void UseFirstStartLook();
    // In cleanup(): closes the window (a last question is answered No) and undoes SetUp.
    void TearDown();

    // The program as a user starts it: settings from "settings.ini" in the folder, the demo
    // collection or the file given.
    void Start(const QString& file = QString());
    // What the hook logged while the window started (the log itself starts empty after Start).
    const QStringList& StartLog() const { return m_startLog; }
    // Start, then a copy of the demo collection opened as "books.vlb" (owner-writable), so that
    // commands that treat the demo specially act as on any collection.
    void StartOnCopy();
    // Closes the window and saves the settings, as quitting does; the next Start reads them anew.
    void Close();
    // Close, then Start on the same settings.
    void Restart(const QString& file = QString());

    QTemporaryDir& Dir() { return *m_dir; }
    QString FilePath(const QString& name) const { return m_dir->filePath(name); }
    QString SettingsFile() const { return FilePath(QStringLiteral("settings.ini")); }
    TDialogHook& Hook() { return *m_hook; }
    // The settings of the running program.
    TBookPrefs& Prefs() { return *m_prefs; }
    TfmMain* Window() const { return m_window.get(); }
    TBookRoot& Root() const;
    QAction* Action(const char* name) const;
    TVellumbrixListView* List() const;
    // Rebuilds the tree and selects the item as a command that changed it does.
    void Select(TDataItem* item);

    // The shipped data folder of the source tree, and the folder for screenshots.
    static QString ShippedData();
    static QString ScreenshotFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDialogHook> m_hook;
    std::unique_ptr<TReporterScope> m_reporter;
    std::unique_ptr<TBookPrefs> m_prefs;
    std::unique_ptr<TfmMain> m_window;
    QStringList m_startLog;
};
