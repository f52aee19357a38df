#include "commands.h"

#include "model/modelsettings.h"
#include "util/helpers.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void PrintUsage(FILE* out)
{
    std::fprintf(out, "Usage: vellumbrix-book-cli COMMAND ...\n\nCommands:\n");
    for (const cli::TCommand& command : cli::Commands())
        std::fprintf(out, "  %s\n", command.usage);
}

} // namespace

int main(int argc, char* argv[])
{
    // Commands that lay out pages need fonts, so a GUI application; the tool never shows a window.
    bool needsGui = false;
    for (const cli::TCommand& command : cli::Commands())
        needsGui = needsGui || (argc > 1 && std::strcmp(argv[1], command.name) == 0 && command.needsGui);
    if (needsGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = needsGui ? std::make_unique<QGuiApplication>(argc, argv)
                                                     : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vellumbrix Book Curatrix"));
    QCoreApplication::setApplicationVersion(GetVersionText());
    ModelSettings().SaveElsewhereAdvice = QStringLiteral(
        "The file is unchanged. Free some space on that disk, or write to a file on another disk.");
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        PrintUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("--version")) {
        std::printf("%s\n", qPrintable(GetApplicationTitle()));
        return 0;
    }
    const QString name = args.takeFirst();
    for (const cli::TCommand& command : cli::Commands()) {
        if (name == QLatin1String(command.name))
            return command.run(args);
    }
    std::fprintf(stderr, "Unknown command \"%s\".\n\n", qPrintable(name));
    PrintUsage(stderr);
    return 2;
}
