// Times the exports on a large collection: "export text" (ten fields), "export html" without
// detail pages, with detail pages and no pictures, and how long a Cancel may wait while they run.

#include "model/book.h"
#include "model/fields.h"
#include "model/reporter.h"
#include "output/htmlexport.h"
#include "output/render.h"
#include "output/textexport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Holds the samples of one measure. Median sorts a copy, so values keeps run order. All three
// functions need at least one value; the callers print only when values is non-empty, or after at
// least one run.
struct TFigure
{
    std::vector<double> values;
    double Median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        // For {5, 9, 7, 3}: sorted 3 5 7 9, n is 4, so (5 + 7) / 2 = 6. For {4, 1, 8}: the middle
        // of 1 4 8, which is 4.
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Min() const { return *std::min_element(values.begin(), values.end()); }
    double Max() const { return *std::max_element(values.begin(), values.end()); }
};

// Median, min and max are all printed rounded to whole units.
void Print(const char* name, const TFigure& figure, const char* unit)
{
    std::printf("%s: %.0f %s (min %.0f, max %.0f)\n", name, figure.Median(), unit, figure.Min(), figure.Max());
    std::fflush(stdout);
}

// Runs work with a 10 ms timer beside it, as a progress window's Cancel button would wait for
// events; answers the run's milliseconds and adds the longest wait between two timer events.
double TimeWithLatency(const std::function<void()>& work, double& longestWait)
{
    QElapsedTimer clock;
    clock.start();
    // last starts at 0, so the first gap counts from the clock start. A tick can run only when
    // work lets events through.
    qint64 last = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (double(now - last) > longestWait && qEnvironmentVariableIsSet("VB_BENCH_WAITS"))
            std::fprintf(stderr, "longest wait so far: %lld ms, ending at %lld ms\n", now - last, now);
        // longestWait is never reset here and the caller shares it across runs, so it ends as the
        // longest gap of all runs. Ticks at 10, 20 and 95 ms give gaps of 10, 10 and 75, so the
        // result is 75.
        longestWait = std::max(longestWait, double(now - last));
        last = now;
    });
    tick.start();
    work();
    tick.stop();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Questions are answered yes and info is dropped, so nothing waits for a person during an export.
class TQuietReporter final : public IReporter
{
public:
    void ShowInfo(const QString&) override { }
    void ShowError(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool AskYesNo(const QString&) override { return true; }
    Answer AskYesNoCancel(const QString&) override { return Yes; }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int fileArg = args.indexOf(QStringLiteral("--file"));
    if (fileArg < 0 || fileArg + 1 >= args.size()) {
        std::fprintf(stderr, "Usage: vb-bench-export --file COLLECTION [--runs R] [--only text|html|details]\n");
        return 2;
    }
    const int runsArg = args.indexOf(QStringLiteral("--runs"));
    // Defaults to 3 runs. A value that is not a number reads as 0 and std::max raises it to 1.
    const int runs = runsArg >= 0 && runsArg + 1 < args.size() ? std::max(1, args.at(runsArg + 1).toInt()) : 3;
    const int onlyArg = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyArg >= 0 && onlyArg + 1 < args.size() ? args.at(onlyArg + 1) : QString();
    TQuietReporter reporter;
    SetReporter(&reporter);
    TBookRoot root;
    if (!root.LoadFromFile(args.at(fileArg + 1), false))
        return 1;
    QTemporaryDir temp;

    // Ten book fields: the default columns, then the first others of the field table.
    TColumnFieldRefList fields(nullptr, 2, &root.MetaInfo());
    // No cap applies to the default columns, so if there are more than ten of them, the loop below
    // adds nothing.
    for (int id : root.MetaInfo().DefaultColumns[2])
        fields.AddColumnField(root.MetaInfo().FieldByID(id), 100);
    for (int i = 0; i < root.MetaInfo().Fields().Count() && fields.Count() < 10; ++i) {
        TDataField* field = root.MetaInfo().Fields().Field(i);
        // Only level-2 fields not already in the list are taken, so no default column is added
        // twice.
        if (field->HasLevel(2) && fields.IndexOfField(field) < 0)
            fields.AddColumnField(field, 100);
    }
    TFigure text;
    for (int run = 0; run < runs && (only.isEmpty() || only == QLatin1String("text")); ++run) {
        TExportAscii exporter;
        exporter.ShowWindow = false;
        exporter.Items = &root.Books();
        exporter.Fields = &fields;
        exporter.FileName = temp.filePath(QStringLiteral("books.csv"));
        exporter.IncludeFieldNames = true;
        QElapsedTimer timer;
        timer.start();
        exporter.Run(std::numeric_limits<int>::max(), TExport::ttFile);
        // Only Run is timed, not the setup of the exporter. Each run writes over the same
        // books.csv.
        text.values.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (!text.values.empty()) {
        Print("export text", text, "ms");
        std::printf("export text fields: %d\n", fields.Count());
    }

    const QString templates = ShippedTemplateFolder();
    const auto html = [&](bool details, const char* name, int count) {
        TFigure figure;
        double longestWait = 0;
        for (int run = 0; run < count; ++run) {
            TExportHtmlProcess process(&root);
            process.ShowWindow = true; // events are let through as under a progress window
            process.Items = &root.Books();
            // Each run gets its own folder (site0, site1, …), so no run writes into the output of
            // the run before.
            process.ExportFolder = temp.filePath(QStringLiteral("site%1").arg(run));
            process.IndexXsl = templates + QStringLiteral("/exportindex_item_standard.xsl");
            process.DetailsXsl = templates + QStringLiteral("/exportdetails_item_standard.xsl");
            process.MakeDetails = details;
            process.CopyImages = false;
            process.MakeThumbnails = false;
            figure.values.push_back(TimeWithLatency([&] { process.Export(); }, longestWait));
        }
        Print(name, figure, "ms");
        std::printf("%s cancel wait: %.0f ms longest\n", name, longestWait);
    };
    if (only.isEmpty() || only == QLatin1String("html"))
        html(false, "export html", runs);
    if (only.isEmpty() || only == QLatin1String("details"))
        html(true, "export html details", std::min(runs, 2));
    return 0;
}
