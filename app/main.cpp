// vellumbrix-book: the windowed program.

#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "shell/mainform.h"
#include "uikit/prefs.h"
#include "shell/singleinstance.h"
#include "shell/splash.h"
#include "utilities/utilitiesfeature.h"

#include "model/modelsettings.h"
#include "util/helpers.h"
#include "util/helptext.h"
#include "util/regini.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// The same key goes to IsFirstInstance and ActivateRunningInstance, so a second start can find the
// copy that is already running.
const QString kInstanceName = QStringLiteral("Vellumbrix Book Curatrix");

// Builds the text printed for --help: a fixed usage paragraph, then four sections, each formatted
// by FormatHelpSection from pairs of a term and its explanation.
QString HelpText()
{
    // Kept with the tilde as written, so the help shows the same path on every machine instead of
    // this user's expanded home folder.
    const QString userData = QStringLiteral("~/.local/share/Vellumbrix/Book");
    return QStringLiteral("Usage: vellumbrix-book [FILE]\n"
                          "Catalogues a book collection. Opens the collection FILE (.vlb), else the one\n"
                          "used last; the very first start opens a demo collection. A second start brings\n"
                          "the running window to the front and opens nothing. vellumbrix-book-cli works\n"
                          "on collection files without a window.\n\n")
        + FormatHelpSection(QStringLiteral("Exit status"),
            {{QStringLiteral("0"),
                 QStringLiteral("The window was closed, or a window that was running already was brought forward.")},
                {QStringLiteral("other"), QStringLiteral("The program could not start (no display, say).")}})
        + FormatHelpSection(QStringLiteral("Options"),
            {{QStringLiteral("-h, --help"), QStringLiteral("Prints this help and exits.")},
                {QStringLiteral("--version"), QStringLiteral("Prints the version and exits.")}})
        + FormatHelpSection(QStringLiteral("Environment"),
            {{QStringLiteral("VB_APP_FOLDER"),
                 QStringLiteral("Another per-user data folder instead of %1.").arg(userData)},
                {QStringLiteral("VB_DATA_FOLDER"),
                    QStringLiteral("Another folder of shipped data instead of %1.").arg(InstalledDataFolder())},
                {QStringLiteral("XDG_DATA_HOME"),
                    QStringLiteral("Where a copy that is not installed for the whole system registers the "
                                   "collection file type and its menu entry at exit (default ~/.local/share).")}})
        + FormatHelpSection(QStringLiteral("Files"),
            {{QStringLiteral("~/.config/Vellumbrix/Book.ini"), QStringLiteral("The settings.")},
                {userData + QStringLiteral("/Data"),
                    QStringLiteral("Collections, with Backup (automatic backups) and Images (cover pictures).")},
                {userData + QStringLiteral("/Templates"),
                    QStringLiteral("Templates, parse scripts (Scripts) and manuals (Docs), copied from the shipped "
                                   "data at start when missing, so edits stay.")},
                {InstalledDataFolder(),
                    QStringLiteral("The shipped data: templates, parse scripts, manuals and the "
                                   "demo collection. Never written.")},
                {QStringLiteral("DIR/.NAME.lock"),
                    QStringLiteral("Beside the open collection NAME, so the command-line tool does not write it "
                                   "meanwhile.")}});
}

// Answered before the window system is reached, so they work without a display.
int AnswerOption(const char* option)
{
    // Only exact spellings match. On a match the help is printed and 0 returned before any
    // QApplication exists, so the answer needs no display.
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
        std::printf("%s", qPrintable(HelpText()));
        return 0;
    }
    if (std::strcmp(option, "--version") == 0) {
        std::printf("%s\n", qPrintable(GetVersionLine(QStringLiteral("vellumbrix-book"))));
        return 0;
    }
    // Any status answered here is 0 or more, so -1 tells main to go on and start the window.
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Only the first argument is tested. With "vellumbrix-book books.vlb --help", argv[1] is the
    // file, AnswerOption returns -1 and the window starts.
    if (argc > 1) {
        const int answered = AnswerOption(argv[1]);
        if (answered >= 0)
            return answered;
    }
    // Set before the QApplication and the preferences exist. The two names agree with the settings
    // path the help lists, ~/.config/Vellumbrix/Book.ini.
    QApplication::setOrganizationName(QStringLiteral("Vellumbrix"));
    QApplication::setApplicationName(QStringLiteral("Book"));
    QApplication app(argc, argv);
    app.setApplicationVersion(GetVersionText());
    app.setDesktopFileName(QStringLiteral("vellumbrix-book"));

    // The preferences come first: everything after reads them.
    std::unique_ptr<TBookPrefs> prefs = TBookPrefs::Create(TRegIniFile::OpenUserSettings());

    TInstanceChecker instance;
    // Returns before SetPrefs and prefs->Save, so when this start ends, prefs is destroyed without
    // ever being registered or saved.
    if (!instance.IsFirstInstance(kInstanceName)) {
        // The running copy keeps the settings; this one writes nothing and opens nothing.
        TInstanceChecker::ActivateRunningInstance(kInstanceName);
        // Exit status 0 here matches what the help promises for a window that was brought forward.
        return 0;
    }
    SetPrefs(prefs.get());
    prefs->ApplyToModel();
    // The window need not wait for the disk after every change; it waits where it lets go of a file.
    ModelSettings().FinishSavesInBackground = true;
    app.setWindowIcon(ApplicationIcon());
    TReporterScope reporter;

    // show, repaint and processEvents get the splash onto the screen now, because the TfmMain
    // constructor below runs before the event loop starts.
    auto splash = std::make_unique<TfmSplash>();
    splash->show();
    splash->repaint();
    app.processEvents();

    const QStringList arguments = app.arguments();
    // value(1) yields an empty string when no file was named, instead of reading past the end of
    // the list.
    auto window = std::make_unique<TfmMain>(arguments.value(1));
    QObject::connect(&instance, &TInstanceChecker::ActivationRequested, window.get(), [&window] {
        // Clears only the minimized bit and adds active, so other state bits survive: maximized
        // plus minimized becomes maximized plus active.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
    });
    // The splash is destroyed before the main window appears, so the two are never shown together.
    splash.reset();
    window->show();
    const int result = app.exec();

    // The window is destroyed before the file association and the save, while the preferences are
    // still registered.
    window.reset();
    // Double-clicking a collection file starts this program, also after others changed that.
    RegisterFileAssociation();
    prefs->Save();
    SetPrefs(nullptr);
    return result;
}
