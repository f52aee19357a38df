// Times opening the main window on a collection, offscreen: load, tree, list and details panel,
// until the window has been idle once. Prints "open window: <median> ms (min <x>, max <y>)".

#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "shell/mainform.h"
#include "uikit/prefs.h"

#include "util/regini.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int fileArg = args.indexOf(QStringLiteral("--file"));
    const int runsArg = args.indexOf(QStringLiteral("--runs"));
    if (fileArg < 0 || fileArg + 1 >= args.size()) {
        std::fprintf(stderr, "Usage: vb-bench-window --file COLLECTION [--runs R]\n");
        return 2;
    }
    const QString file = args.at(fileArg + 1);
    const int runs = runsArg >= 0 && runsArg + 1 < args.size() ? std::max(1, args.at(runsArg + 1).toInt()) : 5;

    // A program of its own: settings and application folder in a temporary folder, questions
    // answered No (the first start offers the getting-started page).
    QTemporaryDir temp;
    SetAppFolder(temp.filePath(QStringLiteral("app")));
    CreateAppFolders();
    TDialogHook hook;
    TReporterScope reporter;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        auto prefs = TBookPrefs::Create(std::make_unique<TRegIniFile>(temp.filePath(QStringLiteral("settings.ini"))));
        SetPrefs(prefs.get());
        prefs->ApplyToModel();
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<TfmMain>(file);
        window->show();
        while (!window->IdleTasksDone())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        for (int i = 0; i < 4; ++i)
            hook.Answer(IReporter::No);
        window->close();
        window.reset();
        prefs->Save();
        SetPrefs(nullptr);
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf("open window: %.0f ms (min %.0f, max %.0f)\n", median, times.front(), times.back());
    return 0;
}
