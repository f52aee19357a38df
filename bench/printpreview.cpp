// Times the print preview on a large collection: from the chosen books to the picture of the
// first page (the sample built by the growth rule, laid out, page 1 drawn), and the printout of
// the sample's pages into a PDF file. A program of its own because it needs a GUI application
// for the fonts. Prints "<name>: <median> <unit> (min <x>, max <y>)".

#include "model/book.h"
#include "model/reporter.h"
#include "output/printdocument.h"
#include "output/printprocess.h"
#include "output/render.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Reporter for an unattended run: info and errors go to stderr, and every question gets No or
// Cancel, so nothing waits for a person.
class TQuietReporter final : public IReporter
{
public:
    void ShowInfo(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void ShowError(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool AskYesNo(const QString&) override { return false; }
    Answer AskYesNoCancel(const QString&) override { return Cancel; }
};

// Sorts its own copy of the times. With an even count the median is the mean of the two middle
// values, e.g. 3, 5, 7, 9 gives (5 + 7) / 2 = 6. The vector is never empty here, since runs is at
// least 1 and any failing run ends the program first.
void Print(const char* name, std::vector<double> values, const char* unit)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    std::printf("%s: %.0f %s (min %.0f, max %.0f)\n", name, median, unit, values.front(), values.back());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int fileArg = args.indexOf(QStringLiteral("--file"));
    const int runsArg = args.indexOf(QStringLiteral("--runs"));
    if (fileArg < 0 || fileArg + 1 >= args.size()) {
        std::fprintf(stderr, "Usage: vb-bench-print --file LIST.vlb [--runs R]\n");
        return 2;
    }
    // A missing or non-numeric --runs value gives 5 or 1: toInt yields 0 on bad text, and std::max
    // raises that to 1.
    const int runs = runsArg >= 0 && runsArg + 1 < args.size() ? std::max(1, args.at(runsArg + 1).toInt()) : 5;
    TQuietReporter reporter;
    // Set before the load so that load messages reach the quiet reporter. It is cleared again
    // before the reporter goes out of scope.
    SetReporter(&reporter);
    TBookRoot root;
    if (!root.LoadFromFile(args.at(fileArg + 1), false))
        return 1;
    const QString xsl = ShippedTemplateFolder() + QStringLiteral("/print_item_details.xsl");
    const QPageLayout layout = MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {});

    std::vector<double> preview;
    std::vector<double> pdf;
    int sample = 0;
    int pages = 0;
    QTemporaryDir dir;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        TPrintDocument doc;
        doc.SetPageLayout(layout);
        QString error;
        // Returns how many books the sample holds, or a negative number with error filled in.
        sample = BuildPreviewDocument(root, root.Items(), xsl, doc, &error);
        if (sample < 0) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // The preview figure stops once page 1 exists as an image at 96 dpi. The null check comes
        // after the time is recorded.
        const QImage first = doc.PageImage(0, 96);
        preview.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (first.isNull())
            return 1;

        // The PDF is made from the same books as the preview: the first `sample` books of the
        // collection.
        TDataRefList items;
        for (int i = 0; i < sample; ++i)
            items.Add(root.Items().Items(i));
        timer.restart();
        // Each run overwrites the same file in the temporary folder, so pages ends up holding the
        // last run's count.
        if (!PrintToPdfFile(root, items, xsl, layout, dir.filePath(QStringLiteral("sample.pdf")), &error, &pages)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        pdf.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    Print("print preview", preview, "ms");
    // sample and pages come from the last run.
    std::printf("print preview books: %d of %d (sample)\n", sample, root.Items().Count());
    Print("print sample to pdf", pdf, "ms");
    std::printf("print sample pages: %d\n", pages);
    SetReporter(nullptr);
    return 0;
}
