#pragma once

// Series at a glance: per series, the volume numbers held, the numbers missing, how many volumes
// are read or only wished for, and whether the series is complete. No widgets: the window, the
// tool and the tests share it.

#include <QString>
#include <QStringList>

#include "model/xmldocument.h"

#include <optional>
#include <vector>

class TBook;
class TDataRefList;
class TFilterFieldRefList;
class TRootItem;
class TSeriesLookupItem;

// The volume number of a book: its issue number when set (0 and negative ones too), else its
// Volume when that is a number ("2.5"); none otherwise.
std::optional<double> VolumeNumber(const TBook& book);

// Ascending numbers as compact ranges of whole numbers: "0–5, 5.5, 7, 9".
QString FormatNumberRanges(const std::vector<double>& numbers);

struct TSeriesRow
{
    TSeriesLookupItem* Series = nullptr; // owned by the series list
    QString Name;
    // Distinct numbers of the books in the collection, ascending.
    std::vector<double> Held;
    // Whole numbers from 1 to the highest held, wished-for or known last number that are not
    // held, and wished-for fractional numbers that are not held; ascending.
    std::vector<double> Missing;
    int ReadCount = 0; // distinct volumes read (each book without a number counts alone)
    int WishedCount = 0; // distinct volumes not in the collection whose number is not held
    int HeldBooks = 0;
    int KnownTotal = 0; // the series' number of issues; 0 when unknown
    bool Complete = false; // something held, nothing missing, nothing only wished for
    // The series' books: numbered ones by number (held before wished), then the others.
    std::vector<TBook*> Books;

    QString HeldText() const { return FormatNumberRanges(Held); }
    QString MissingText() const { return FormatNumberRanges(Missing); }
    // name, held, missing, read, wished, complete or incomplete; tab-separated.
    QString TableLine() const;
    // "Discworld: 6, 8, 12–14"; empty when nothing is missing.
    QString MissingLine() const;
};

// One row per series that a book of the list refers to, ordered by the series' sort name.
std::vector<TSeriesRow> BuildSeriesOverview(const std::vector<TBook*>& books);
// The books of the collection that pass the filter (none or an inactive one: all).
std::vector<TBook*> SeriesBooksOf(const TRootItem& root, const TFilterFieldRefList* filter);

// The lines of every row with missing numbers.
QStringList MissingLines(const std::vector<TSeriesRow>& rows);
// The rows that miss something, as `series --missing-only` prints them.
std::vector<TSeriesRow> RowsWithMissing(const std::vector<TSeriesRow>& rows);

// The rows as the document print templates read: <seriesinfo> with <title>, counts and a
// <serieslist> of <series> (name, held, missing, read, wished, total when known, complete
// "yes" or "no"); the texts are those of the window's table and the tool's lines.
TXmlDocPtr BuildSeriesXmlDocument(const std::vector<TSeriesRow>& rows, const QString& title);
