// The print-pdf command: every book of a collection through a print template into a PDF file,
// the printout of the window program without a printer.

#include "commands.h"

#include "model/book.h"
#include "model/reporter.h"
#include "output/printprocess.h"
#include "output/render.h"
#include "output/templates.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

// Loads one collection and prints all of its items through a print template into a PDF on A4
// paper, then reports how many pages were made.
int PrintPdf(const QStringList& args)
{
    const QString usage = QStringLiteral("Usage: vellumbrix-book-cli print-pdf FILE OUT.pdf [--template NAME.cti] "
                                         "[--templates DIR] [--landscape] [--margin MM]");
    QStringList positional;
    QString templateName = QStringLiteral("print_item_details.cti");
    QString templateFolder = ShippedTemplateFolder();
    bool landscape = false;
    TPrintMargins margins;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // An option at the end with no value fails this test and falls through to the double-dash
        // branch, which makes it a usage error.
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--template") && hasValue) {
            templateName = args.at(++i);
        } else if (arg == QLatin1String("--templates") && hasValue) {
            templateFolder = args.at(++i);
        } else if (arg == QLatin1String("--landscape")) {
            landscape = true;
        } else if (arg == QLatin1String("--margin") && hasValue) {
            bool ok = false;
            const double mm = args.at(++i).toDouble(&ok);
            if (!ok || mm < 0 || mm > 100)
                return UsageError(QStringLiteral("--margin takes millimetres from 0 to 100"));
            // Margins are kept in hundredths of a millimetre, the same on all four sides: 12.5
            // becomes 1250. Without --margin, the margins keep TPrintMargins' defaults.
            const int hundredths = qRound(mm * 100);
            margins = {hundredths, hundredths, hundredths, hundredths};
        } else if (arg.startsWith(QLatin1String("--"))) {
            return UsageError(usage);
        } else {
            positional.append(arg);
        }
    }
    if (positional.size() != 2)
        return UsageError(usage);

    TReporterScope scope;
    TBookRoot root;
    // A template is named by its description file, which names its stylesheet.
    const QString info = QDir(templateFolder).filePath(templateName);
    TTemplate description;
    QString error;
    // The template is checked before the collection is loaded, so a bad template fails quickly.
    // The error from ReadInfoFile is shown if there is one; otherwise a not-found message is
    // shown.
    if (!QFileInfo(info).isFile() || !description.ReadInfoFile(info, root.GetFileTypeName(), &error)) {
        PrintError(error.isEmpty() ? QStringLiteral("Template \"%1\" not found in %2").arg(templateName, templateFolder)
                                   : error);
        return 1;
    }
    // A template of any other type is refused, even if it reads correctly.
    if (description.TemplateType != QLatin1String("print")) {
        PrintError(QStringLiteral("Template \"%1\" is no print template.").arg(templateName));
        return 1;
    }
    // The stylesheet name is resolved inside the template folder, not the current folder.
    const QString stylesheet = QDir(templateFolder).filePath(description.XslFileName);
    // A load that returns true but reported an error still stops the command.
    if (!root.LoadFromFile(positional.at(0), false) || scope.reporter.errorShown)
        return 1;
    const QString out = positional.at(1);
    const QPageLayout layout
        = MakePageLayout(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins);
    int pages = 0;
    if (!PrintToPdfFile(root, root.Items(), stylesheet, layout, out, &error, &pages)) {
        PrintError(error);
        return 1;
    }
    std::printf("%d pages printed to %s\n", pages, qPrintable(QDir::toNativeSeparators(out)));
    return 0;
}

} // namespace cli
