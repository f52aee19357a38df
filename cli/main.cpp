/*
 * Entry point that hands the first argument to the matching entry of cli::Commands(). The program
 * builds a QGuiApplication only when that command sets needsGui, and a QCoreApplication otherwise.
 * The same command table feeds both the help listings and the dispatch, so the two never disagree.
 * --help, -h and --version are recognised only as the first argument, before any command is looked
 * up. A missing or unknown command prints the short usage and exits with 2.
 */
#include "commands.h"

#include "model/modelsettings.h"
#include "util/helpers.h"
#include "util/helptext.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Makes one help entry per command from its synopsis and description, both converted from UTF-8.
QString CommandsSection()
{
    std::vector<THelpEntry> entries;
    for (const cli::TCommand& command : cli::Commands())
        entries.push_back({QString::fromUtf8(command.synopsis), QString::fromUtf8(command.description)});
    return FormatHelpSection(QStringLiteral("Commands"), entries);
}

QString HelpText()
{
    // The data folder is printed into the Environment and Files sections so they show real paths.
    const QString data = InstalledDataFolder();
    return QStringLiteral("Usage: vellumbrix-book-cli COMMAND [ARGUMENT]...\n"
                          "Works on the collection files (.vlb) of Vellumbrix Book Curatrix without a\n"
                          "window: shows what a collection holds, converts, merges, exports, prints and\n"
                          "imports books, and looks books up online. Messages go to standard error.\n\n")
        + CommandsSection()
        + FormatHelpSection(QStringLiteral("Exit status"),
            {{QStringLiteral("0"), QStringLiteral("The command did its work.")},
                {QStringLiteral("1"),
                    QStringLiteral("It failed: an unreadable or damaged file, a save that failed, a collection "
                                   "that another program holds, nothing found online.")},
                {QStringLiteral("2"), QStringLiteral("Wrong usage.")}})
        + FormatHelpSection(QStringLiteral("Options"),
            {{QStringLiteral("-h, --help"), QStringLiteral("Prints this help and exits.")},
                {QStringLiteral("--version"), QStringLiteral("Prints the version and exits.")}})
        + FormatHelpSection(QStringLiteral("Environment"),
            {{QStringLiteral("VB_DATA_FOLDER"),
                QStringLiteral("Another folder of shipped data (templates and parse scripts) instead of %1.")
                    .arg(data)}})
        + FormatHelpSection(QStringLiteral("Files"),
            {{data + QStringLiteral("/Templates"),
                 QStringLiteral("The shipped templates that render, print-pdf and export-html use by default.")},
                {data + QStringLiteral("/Scripts"), QStringLiteral("The parse scripts of lookup, run by perl.")},
                {QStringLiteral(".NAME.lock"),
                    QStringLiteral("Beside a collection NAME while it is written or open in the window; "
                                   "another writer is refused.")},
                {QStringLiteral(".NAME.XXXXXX.saving"),
                    QStringLiteral("The new collection while it is saved; it replaces NAME only when complete.")}})
        + QStringLiteral("Examples:\n"
                         "  $ vellumbrix-book-cli generate --books 20000 big.vlb\n"
                         "  $ vellumbrix-book-cli info big.vlb\n"
                         "  $ vellumbrix-book-cli export-text big.vlb books.csv --header\n");
}

// The short usage goes to standard error, because it is printed only when the command line was
// wrong.
void PrintShortUsage()
{
    std::fprintf(stderr, "Usage: vellumbrix-book-cli COMMAND [ARGUMENT]...\n\n%s",
        qPrintable(CommandsSection() + QStringLiteral("Try 'vellumbrix-book-cli --help' for more.\n")));
}

} // namespace

int main(int argc, char* argv[])
{
    // Commands that lay out pages need fonts, so a GUI application; the tool never shows a window.
    bool needsGui = false;
    // needsGui is set only when argv[1] exactly names a command that needs the GUI. argv is
    // checked directly because the application type has to be chosen before any application object
    // exists.
    for (const cli::TCommand& command : cli::Commands())
        needsGui = needsGui || (argc > 1 && std::strcmp(argv[1], command.name) == 0 && command.needsGui);
    // The offscreen platform is set only when QT_QPA_PLATFORM is empty, so a platform the user
    // chose is kept. It has to be set before the application is constructed.
    if (needsGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = needsGui ? std::make_unique<QGuiApplication>(argc, argv)
                                                     : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vellumbrix Book Curatrix"));
    QCoreApplication::setApplicationVersion(GetVersionText());
    ModelSettings().SaveElsewhereAdvice = QStringLiteral(
        "The file is unchanged. Free some space on that disk, or write to a file on another disk.");
    // mid(1) drops the program name.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        PrintShortUsage();
        return 2;
    }
    // Only the first word is checked here, so "info --help" reaches the command itself.
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::printf("%s", qPrintable(HelpText()));
        return 0;
    }
    if (args.first() == QLatin1String("--version")) {
        std::printf("%s\n", qPrintable(GetVersionLine(QStringLiteral("vellumbrix-book-cli"))));
        return 0;
    }
    // takeFirst leaves each command only its own arguments. Names match exactly and are case
    // sensitive.
    const QString name = args.takeFirst();
    for (const cli::TCommand& command : cli::Commands()) {
        if (name == QLatin1String(command.name))
            return command.run(args);
    }
    // An unknown command gets the message and the short usage, and exits with 2 for wrong usage.
    std::fprintf(stderr, "Unknown command \"%s\".\n\n", qPrintable(name));
    PrintShortUsage();
    return 2;
}
