#pragma once

// A small collection of series that shows every case the series overview must get right, with
// the table rows it must give.

#include "model/book.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace seriestest {

struct TVolumeCase
{
    int issueNr; // kNoIssueNr: none
    QString volume; // the Volume value, empty: none
    bool inCollection;
    bool readIt;
};

struct TSeriesCase
{
    QString name;
    int issueCount;
    std::vector<TVolumeCase> volumes;
    // What the overview answers.
    QString held;
    QString missing;
    int read;
    int wished;
    bool complete;
};

inline const std::vector<TSeriesCase>& SeriesCases()
{
    constexpr int none = kNoIssueNr;
    static const std::vector<TSeriesCase> cases {
        {QStringLiteral("Alpha Prequels"), 0,
            {{0, {}, true, true}, {1, {}, true, false}, {2, {}, true, false}, {none, QStringLiteral("2.5"), true, false},
                {3, {}, true, false}},
            QStringLiteral("0–2, 2.5, 3"), {}, 1, 0, true},
        {QStringLiteral("Discworld"), 0,
            {{1, {}, true, true}, {2, {}, true, true}, {3, {}, true, true}, {3, {}, true, true}, {4, {}, true, false},
                {5, {}, true, false}, {7, {}, true, false}, {9, {}, true, false}, {6, {}, false, false},
                {12, {}, false, false}},
            QStringLiteral("1–5, 7, 9"), QStringLiteral("6, 8, 10–12"), 3, 2, false},
        {QStringLiteral("Finished Trilogy"), 3,
            {{1, {}, true, true}, {2, {}, true, true}, {3, {}, true, false}, {2, {}, false, false}},
            QStringLiteral("1–3"), {}, 2, 0, true},
        {QStringLiteral("Known Length"), 6,
            {{2, {}, true, false}, {1, {}, true, false}, {3, {}, true, false}, {none, QStringLiteral("4.5"), false, false}},
            QStringLiteral("1–3"), QStringLiteral("4, 4.5, 5, 6"), 0, 1, false},
        {QStringLiteral("Loose Leaves"), 0, {{none, {}, true, true}, {none, QStringLiteral("one"), true, false}},
            {}, {}, 1, 0, true},
        {QStringLiteral("Unnumbered Tales"), 0, {{none, {}, true, false}, {none, {}, false, true}}, {}, {}, 1, 1, false},
    };
    return cases;
}

// The series of SeriesCases() in reverse, so that the overview's order is its own; and a book
// without a series.
inline void FillSeriesCollection(TBookRoot& root)
{
    TLookupList* seriesList = root.LookupListForFieldID(fidSeries);
    TLookupList* volumes = root.LookupListForFieldID(fidVolume);
    const auto& cases = SeriesCases();
    for (auto row = cases.rbegin(); row != cases.rend(); ++row) {
        auto* series = static_cast<TSeriesLookupItem*>(seriesList->AddByName(row->name));
        series->IssueCount = row->issueCount;
        for (const TVolumeCase& volume : row->volumes) {
            TBook* book = root.AddBook();
            book->MainSection().Title = row->name + QStringLiteral(" book");
            book->MainSection().Series = series;
            book->IssueNr = volume.issueNr;
            if (!volume.volume.isEmpty())
                book->Volume = volumes->FindOrAdd(volume.volume);
            book->InCollection = volume.inCollection;
            book->ReadIt = volume.readIt;
        }
    }
    TBook* loose = root.AddBook();
    loose->MainSection().Title = QStringLiteral("No Series");
    loose->IssueNr = 4;
    loose->InCollection = true;
}

inline QString ExpectedLine(const TSeriesCase& row)
{
    return QStringList {row.name, row.held, row.missing, QString::number(row.read), QString::number(row.wished),
        row.complete ? QStringLiteral("complete") : QStringLiteral("incomplete")}
        .join(QLatin1Char('\t'));
}

// The cells a printed row shows for a table line (the tool's, the export's): Complete for
// "complete", and no empty cells, as the printed table's text has none.
inline QStringList PrintedCells(const QString& tableLine)
{
    QStringList cells = tableLine.split(QLatin1Char('\t'));
    if (cells.size() == 6)
        cells[5] = cells[5] == QLatin1String("complete") ? QStringLiteral("Complete") : QString();
    cells.removeAll(QString());
    return cells;
}

// The rows of the series table of a printed PDF, as pdftotext lays them out (columns apart by
// two or more spaces); empty when pdftotext failed.
inline QList<QStringList> PrintedSeriesRows(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    QList<QStringList> rows;
    bool inTable = false;
    for (const QString& line : lines) {
        const QStringList cells = line.trimmed().split(gap, Qt::SkipEmptyParts);
        if (cells.isEmpty())
            continue;
        if (inTable)
            rows << cells;
        else if (cells.first() == QLatin1String("Series") && cells.size() == 6)
            inTable = true;
    }
    return rows;
}

} // namespace seriestest
