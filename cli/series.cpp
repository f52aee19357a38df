/*
 * Prints the series overview of a single collection file as table lines on standard output, either
 * all rows or, with --missing-only, only the rows RowsWithMissing keeps.
 */
#include "commands.h"

#include "series/seriesoverview.h"

#include "model/book.h"

#include <cstdio>

namespace cli {

int Series(const QStringList& args)
{
    QStringList files;
    bool missingOnly = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--missing-only"))
            missingOnly = true;
        else if (arg.startsWith(QLatin1String("--")))
            return UsageError(QStringLiteral("Usage: vellumbrix-book-cli series FILE [--missing-only]"));
        else
            files << arg;
    }
    if (files.size() != 1)
        return UsageError(QStringLiteral("Usage: vellumbrix-book-cli series FILE [--missing-only]"));
    TReporterScope scope;
    TBookRoot root;
    // A load that returns true but reported an error does not stop here; the table is still
    // printed and the exit status becomes 1.
    if (!root.LoadFromFile(files.first(), false))
        return 1;
    QByteArray out;
    std::vector<TSeriesRow> rows = BuildSeriesOverview(SeriesBooksOf(root, nullptr));
    if (missingOnly)
        rows = RowsWithMissing(rows);
    for (const TSeriesRow& row : rows)
        out += row.TableLine().toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return scope.reporter.errorShown ? 1 : 0;
}

} // namespace cli
