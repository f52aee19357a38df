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
#include "util/regini.h"

#include <QApplication>

namespace {
const QString kInstanceName = QStringLiteral("Vellumbrix Book Curatrix");
}

int main(int argc, char* argv[])
{
    QApplication::setOrganizationName(QStringLiteral("Vellumbrix"));
    QApplication::setApplicationName(QStringLiteral("Book"));
    QApplication app(argc, argv);
    app.setApplicationVersion(GetVersionText());
    app.setDesktopFileName(QStringLiteral("vellumbrix-book"));

    // The preferences come first: everything after reads them.
    std::unique_ptr<TBookPrefs> prefs = TBookPrefs::Create(TRegIniFile::OpenUserSettings());

    TInstanceChecker instance;
    if (!instance.IsFirstInstance(kInstanceName)) {
        // The running copy keeps the settings; this one writes nothing and opens nothing.
        TInstanceChecker::ActivateRunningInstance(kInstanceName);
        return 0;
    }
    SetPrefs(prefs.get());
    prefs->ApplyToModel();
    // The window need not wait for the disk after every change; it waits where it lets go of a file.
    ModelSettings().FinishSavesInBackground = true;
    app.setWindowIcon(ApplicationIcon());
    TReporterScope reporter;

    auto splash = std::make_unique<TfmSplash>();
    splash->show();
    splash->repaint();
    app.processEvents();

    const QStringList arguments = app.arguments();
    auto window = std::make_unique<TfmMain>(arguments.value(1));
    QObject::connect(&instance, &TInstanceChecker::ActivationRequested, window.get(), [&window] {
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
    });
    splash.reset();
    window->show();
    const int result = app.exec();

    window.reset();
    // Double-clicking a collection file starts this program, also after others changed that.
    RegisterFileAssociation();
    prefs->Save();
    SetPrefs(nullptr);
    return result;
}
