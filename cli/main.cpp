#include "commands.h"

#include "util/helpers.h"

#include <QCoreApplication>

#include <cstdio>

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
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vellumbrix Book Curatrix"));
    QCoreApplication::setApplicationVersion(GetVersionText());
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
