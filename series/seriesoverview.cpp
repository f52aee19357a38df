/*
 * Builds per-series summaries of books: BuildSeriesOverview groups the books by the series of
 * their main section, MakeRow turns each group into a TSeriesRow of held and missing numbers, read
 * and wished counts and completeness, and the rows are then ordered by sort name. The other
 * functions work on those rows: lines of missing volumes, rows with gaps only, number ranges as
 * text and an XML document. SeriesBooksOf picks the books to feed in, optionally through a filter.
 * A volume's number is the issue number when set, else the volume name read as a decimal.
 */
#include "series/seriesoverview.h"

#include "model/book.h"
#include "model/filters.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_map>

namespace {

// Issue numbers can be years or running magazine numbers in the millions: gaps are listed up to
// here only, so that one odd number cannot fill the memory.
constexpr double kLastListedGap = 100000;

bool IsWhole(double number)
{
    return number == std::floor(number);
}

QString NumberText(double number)
{
    // Whole numbers print without a decimal point (3 as "3"); others keep up to 12 significant
    // digits, so 2.5 stays "2.5".
    return IsWhole(number) ? QString::number(qint64(number)) : QString::number(number, 'g', 12);
}

struct TVolume
{
    TBook* Book;
    std::optional<double> Number;
};

// Numbered volumes by number, held before wished for, then the rest; ties by ID.
bool VolumeBefore(const TVolume& a, const TVolume& b)
{
    if (a.Number.has_value() != b.Number.has_value())
        return a.Number.has_value();
    if (a.Number && *a.Number != *b.Number)
        return *a.Number < *b.Number;
    if (a.Book->InCollection != b.Book->InCollection)
        return a.Book->InCollection;
    return a.Book->GetID() < b.Book->GetID();
}

TSeriesRow MakeRow(TSeriesLookupItem* series, std::vector<TVolume>& volumes)
{
    TSeriesRow row;
    row.Series = series;
    row.Name = series->Name();
    // A negative issue count is treated as unknown, i.e. 0.
    row.KnownTotal = std::max(0, series->IssueCount);
    std::sort(volumes.begin(), volumes.end(), VolumeBefore);

    std::vector<double> wished;
    std::vector<double> read;
    int unnumberedRead = 0;
    int unnumberedWished = 0;
    for (const TVolume& volume : volumes) {
        row.Books.push_back(volume.Book);
        const bool held = volume.Book->InCollection;
        if (held)
            ++row.HeldBooks;
        // Unnumbered volumes count toward read and wished directly, since they have no number to
        // merge by: two unnumbered books not held add 2 to WishedCount.
        if (!volume.Number) {
            unnumberedRead += volume.Book->ReadIt ? 1 : 0;
            unnumberedWished += held ? 0 : 1;
            continue;
        }
        // Sorted by number: a repeated number is the last one added.
        auto addOnce = [](std::vector<double>& list, double number) {
            if (list.empty() || list.back() != number)
                list.push_back(number);
        };
        if (held)
            addOnce(row.Held, *volume.Number);
        else
            addOnce(wished, *volume.Number);
        if (volume.Book->ReadIt)
            addOnce(read, *volume.Number);
    }
    auto isHeld = [&row](double number) { return std::binary_search(row.Held.begin(), row.Held.end(), number); };
    // A number held in one copy and wished in another counts as held, so it leaves the wished
    // list; binary_search works because Held was filled in ascending order.
    std::erase_if(wished, isHeld);

    // Gaps run from 1 up to the largest of the known total and the floors of the highest held and
    // wished numbers, capped at kLastListedGap. Example: total 0, held 1, 2, 4.5 and wished 6 give
    // last 6 and Missing 3, 4, 5, 6, since 4.5 does not cover 4.
    double last = row.KnownTotal;
    if (!row.Held.empty())
        last = std::max(last, std::floor(row.Held.back()));
    if (!wished.empty())
        last = std::max(last, std::floor(wished.back()));
    last = std::min(last, kLastListedGap);
    for (double number = 1; number <= last; ++number) {
        if (!isHeld(number))
            row.Missing.push_back(number);
    }
    // Fractional wished numbers such as 2.5 are added too, as the loop above visits whole numbers
    // only; the sort then places them among the whole ones.
    for (double number : wished) {
        if (!IsWhole(number))
            row.Missing.push_back(number);
    }
    std::sort(row.Missing.begin(), row.Missing.end());

    row.ReadCount = int(read.size()) + unnumberedRead;
    row.WishedCount = int(wished.size()) + unnumberedWished;
    // Complete needs at least one held book, no gap and no wish, unnumbered wishes included.
    row.Complete = row.HeldBooks > 0 && row.Missing.empty() && row.WishedCount == 0;
    return row;
}

} // namespace

std::optional<double> VolumeNumber(const TBook& book)
{
    // The issue number wins when set; otherwise a comma in the volume name is read as a decimal
    // point, so "2,5" gives 2.5, and text that is no number or gives a non-finite value yields no
    // number.
    if (book.IssueNr != kNoIssueNr)
        return book.IssueNr;
    if (!book.Volume)
        return std::nullopt;
    QString text = book.Volume->Name().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QString FormatNumberRanges(const std::vector<double>& numbers)
{
    QStringList parts;
    size_t i = 0;
    while (i < numbers.size()) {
        size_t end = i;
        // Only whole numbers start runs of consecutive values; a run of two is listed as two
        // numbers and a longer one is joined with an en dash, so 1, 2, 3, 5, 6, 7.5 gives "1–3, 5,
        // 6, 7.5".
        if (IsWhole(numbers[i])) {
            while (end + 1 < numbers.size() && IsWhole(numbers[end + 1]) && numbers[end + 1] == numbers[end] + 1)
                ++end;
        }
        if (end == i)
            parts << NumberText(numbers[i]);
        else if (end == i + 1)
            parts << NumberText(numbers[i]) << NumberText(numbers[end]);
        else
            parts << NumberText(numbers[i]) + QChar(0x2013) + NumberText(numbers[end]);
        i = end + 1;
    }
    return parts.join(QStringLiteral(", "));
}

QString TSeriesRow::TableLine() const
{
    return QStringList {Name, HeldText(), MissingText(), QString::number(ReadCount), QString::number(WishedCount),
        Complete ? QStringLiteral("complete") : QStringLiteral("incomplete")}
        .join(QLatin1Char('\t'));
}

QString TSeriesRow::MissingLine() const
{
    if (Missing.empty())
        return {};
    return Name + QStringLiteral(": ") + MissingText();
}

std::vector<TSeriesRow> BuildSeriesOverview(const std::vector<TBook*>& books)
{
    // Books without a series, or whose series is no TSeriesLookupItem, are left out.
    std::unordered_map<TSeriesLookupItem*, std::vector<TVolume>> bySeries;
    for (TBook* book : books) {
        auto* series = dynamic_cast<TSeriesLookupItem*>(book->MainSection().Series);
        if (series)
            bySeries[series].push_back({book, VolumeNumber(*book)});
    }
    std::vector<TSeriesRow> rows;
    rows.reserve(bySeries.size());
    for (auto& [series, volumes] : bySeries)
        rows.push_back(MakeRow(series, volumes));
    // By the sort name without its trailing ", The", so that "Saga" comes before "Saga 2".
    auto sortKey = [](const TSeriesLookupItem* series) -> const QString& {
        return series->SortName().isEmpty() ? series->Name() : series->SortName();
    };
    // Comparing the sort key, then the name, then the ID gives a full order, so the output does
    // not depend on the hash map's iteration order.
    std::sort(rows.begin(), rows.end(), [&sortKey](const TSeriesRow& a, const TSeriesRow& b) {
        int order = QString::compare(sortKey(a.Series), sortKey(b.Series), Qt::CaseInsensitive);
        if (order == 0)
            order = QString::compare(a.Name, b.Name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.Series->GetID() < b.Series->GetID();
    });
    return rows;
}

std::vector<TBook*> SeriesBooksOf(const TRootItem& root, const TFilterFieldRefList* filter)
{
    std::vector<TBook*> books;
    const TMainDataList& items = root.Items();
    books.reserve(size_t(items.Count()));
    for (TDataItem* item : items) {
        auto* book = dynamic_cast<TBook*>(item);
        // A null filter takes every book; items that are not books are skipped.
        if (book && (!filter || filter->Matches(book)))
            books.push_back(book);
    }
    return books;
}

QStringList MissingLines(const std::vector<TSeriesRow>& rows)
{
    QStringList lines;
    for (const TSeriesRow& row : rows) {
        // Rows without gaps are skipped, so the list holds no empty lines.
        if (!row.Missing.empty())
            lines << row.MissingLine();
    }
    return lines;
}

std::vector<TSeriesRow> RowsWithMissing(const std::vector<TSeriesRow>& rows)
{
    std::vector<TSeriesRow> missing;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(missing),
        [](const TSeriesRow& row) { return !row.Missing.empty(); });
    return missing;
}

TXmlDocPtr BuildSeriesXmlDocument(const std::vector<TSeriesRow>& rows, const QString& title)
{
    TXmlDocPtr doc = NewXmlDocument();
    const auto add = [](xmlNodePtr parent, const char* name, const QString& text) {
        // The text is passed as UTF-8, and xmlNewTextChild escapes it, so a name with "&" or "<"
        // stays plain text.
        return xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST text.toUtf8().constData());
    };
    xmlNodePtr top = xmlNewDocNode(doc.get(), nullptr, BAD_CAST "seriesinfo", nullptr);
    xmlDocSetRootElement(doc.get(), top);
    add(top, "title", title);
    const auto complete = std::count_if(rows.begin(), rows.end(), [](const TSeriesRow& row) { return row.Complete; });
    add(top, "seriescount", QString::number(rows.size()));
    add(top, "completecount", QString::number(complete));
    xmlNodePtr list = xmlNewChild(top, nullptr, BAD_CAST "serieslist", nullptr);
    for (const TSeriesRow& row : rows) {
        xmlNodePtr series = xmlNewChild(list, nullptr, BAD_CAST "series", nullptr);
        add(series, "name", row.Name);
        add(series, "held", row.HeldText());
        add(series, "missing", row.MissingText());
        add(series, "read", QString::number(row.ReadCount));
        add(series, "wished", QString::number(row.WishedCount));
        // The total element appears only when the series has a known issue count.
        if (row.KnownTotal > 0)
            add(series, "total", QString::number(row.KnownTotal));
        add(series, "complete", row.Complete ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    return doc;
}
