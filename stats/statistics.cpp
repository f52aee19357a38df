/*
 * Turns the collection into plain figures for the statistics window. CountStatsBars has the root
 * count how often each value of a lookup field is used at the chosen level under a filter, then
 * keeps the used values as labelled bars in the requested order. ComputeStatsSummary sums ratings,
 * pages and prices over the filtered books and counts their series as complete or incomplete; Rows
 * formats those sums for display. The two page helpers split the bars into chart pages.
 */
#include "stats/statistics.h"

#include "model/book.h"
#include "model/fields.h"
#include "model/filters.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "model/textutil.h"
#include "series/seriesoverview.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cmath>

QString StatsBarLabel(const QString& name)
{
    // E.g. a 42-character name becomes its first 30 characters plus "...", 33 characters in all.
    return name.size() > 30 ? name.left(30) + QStringLiteral("...") : name;
}

std::vector<TStatsBar> CountStatsBars(
    TRootItem& root, const TDataField* field, int level, const TFilterFieldRefList* filter, int sortMode)
{
    std::vector<TStatsBar> bars;
    TLookupList* list = field ? root.LookupListForField(field) : nullptr;
    // No field, or no lookup list for it, gives no bars.
    if (!list)
        return bars;
    int withoutValue = 0;
    // The counting call sets each lookup item's UsageCount, which the loop below reads, so it must
    // run first.
    if (level == lvSection)
        root.CountSectionUsageFiltered(field, filter, withoutValue, nullptr);
    else
        root.CountUsageFiltered(field, filter, withoutValue, nullptr);

    struct TEntry
    {
        TLookupItem* Item;
        QCollatorSortKey Key;
    };
    // Case-insensitive numeric collation, so "Vol 2" sorts before "Vol 10".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<TEntry> used;
    for (int i = 0; i < list->Count(); ++i) {
        TLookupItem* item = list->Item(i);
        if (item->UsageCount() > 0)
            used.push_back({item, collator.sortKey(item->GetSortName())});
    }
    // Name order is set first, and the stable sort by count keeps it among equal counts: Beta 3,
    // Alpha 5, Gamma 3 become Alpha 5, Beta 3, Gamma 3. Any mode other than smByCount keeps plain
    // name order.
    std::stable_sort(
        used.begin(), used.end(), [](const TEntry& a, const TEntry& b) { return a.Key.compare(b.Key) < 0; });
    if (sortMode == smByCount) {
        std::stable_sort(used.begin(), used.end(),
            [](const TEntry& a, const TEntry& b) { return a.Item->UsageCount() > b.Item->UsageCount(); });
    }
    bars.reserve(used.size());
    for (const TEntry& entry : used)
        bars.push_back({StatsBarLabel(entry.Item->GetCaption()), entry.Item->UsageCount()});
    return bars;
}

TStatsSummary ComputeStatsSummary(const TRootItem& root, const TFilterFieldRefList* bookFilter)
{
    TStatsSummary s;
    // The same filtered book list feeds both the sums and the series overview.
    const std::vector<TBook*> books = SeriesBooksOf(root, bookFilter);
    for (TBook* book : books) {
        ++s.Books;
        s.Sections += book->Sections().Count();
        const TBookSection& main = book->MainSection();
        s.RatingSum += main.Rating;
        // A zero rating, page count or price counts as missing: it adds nothing to the sum and is
        // left out of the divisor of its average.
        s.Rated += main.Rating != 0 ? 1 : 0;
        s.PageSum += main.PageCount;
        s.WithPages += main.PageCount != 0 ? 1 : 0;
        s.PurchaseSum += book->PurchasePrice;
        s.WithPurchase += book->PurchasePrice != 0 ? 1 : 0;
        s.CurrentSum += book->CurrentValue;
        s.WithCurrent += book->CurrentValue != 0 ? 1 : 0;
        s.CoverSum += book->CoverPrice;
        s.WithCover += book->CoverPrice != 0 ? 1 : 0;
    }
    for (const TSeriesRow& row : BuildSeriesOverview(books))
        ++(row.Complete ? s.SeriesComplete : s.SeriesIncomplete);
    return s;
}

std::vector<std::pair<QString, QString>> TStatsSummary::Rows() const
{
    // A counter of 0 is taken as 1: an empty collection shows averages of 0.
    auto per = [](double sum, int count) { return sum / double(count > 0 ? count : 1); };
    // Averages of prices are rounded to a whole stored unit before formatting, e.g. a sum of 1000
    // over 3 books gives 333.
    auto money = [&per](qint64 sum, int count) { return FormatMoney(qint64(std::llround(per(double(sum), count)))); };
    const QLocale locale;
    return {
        {QStringLiteral("# Books"), QString::number(Books)},
        {QStringLiteral("Avg Rating"),
            locale.toString(per(double(RatingSum), Rated), 'f', 2) + QStringLiteral(" Stars")},
        {QStringLiteral("Total Pages"), QString::number(PageSum)},
        {QStringLiteral("Avg Pages"), locale.toString(per(double(PageSum), WithPages), 'f', 1)},
        {QStringLiteral("Total Purchase Price"), FormatMoney(PurchaseSum)},
        {QStringLiteral("Avg Purchase Price"), money(PurchaseSum, WithPurchase)},
        {QStringLiteral("Total Current Price"), FormatMoney(CurrentSum)},
        {QStringLiteral("Avg Current Price"), money(CurrentSum, WithCurrent)},
        {QStringLiteral("Total Cover Price"), FormatMoney(CoverSum)},
        {QStringLiteral("Avg Cover Price"), money(CoverSum, WithCover)},
        {QStringLiteral("Series Complete"), QString::number(SeriesComplete)},
        {QStringLiteral("Series Incomplete"), QString::number(SeriesIncomplete)},
    };
}

int StatsPointsPerPage(int chartWidth)
{
    // One bar per 30 pixels, at least 1: a 400-pixel chart shows 13 bars.
    return std::max(1, chartWidth / 30);
}

int StatsPageCount(int bars, int pointsPerPage)
{
    // Rounds up: 27 bars at 13 per page fill 3 pages. A page size of zero or less gives 0 pages.
    return pointsPerPage > 0 ? (bars + pointsPerPage - 1) / pointsPerPage : 0;
}
