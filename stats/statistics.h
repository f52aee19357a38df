#pragma once

// The figures of the statistics window, without widgets: books (or sections) per value of a
// lookup field, and totals and averages over the books that pass a filter.

#include "model/dataobject.h"

#include <QString>

#include <utility>
#include <vector>

class TDataField;
class TFilterFieldRefList;
class TRootItem;

struct TStatsBar
{
    QString Label;
    int Count = 0;
};

enum TStatsSortMode { smByCount = 0, smByName = 1 };

// A bar's label: the value's name, cut to 30 characters and "..." when longer.
QString StatsBarLabel(const QString& name);

// One bar per value of field used at least once by the items of the level (2 books, 3 sections)
// that pass filter (none: all); by count, highest first (ties in name order), or by sort name.
std::vector<TStatsBar> CountStatsBars(
    TRootItem& root, const TDataField* field, int level, const TFilterFieldRefList* filter, int sortMode);

struct TStatsSummary
{
    int Books = 0;
    int Sections = 0;
    qint64 RatingSum = 0;
    int Rated = 0;
    qint64 PageSum = 0;
    int WithPages = 0;
    qint64 PurchaseSum = 0;
    int WithPurchase = 0;
    qint64 CurrentSum = 0;
    int WithCurrent = 0;
    qint64 CoverSum = 0;
    int WithCover = 0;
    int SeriesComplete = 0;
    int SeriesIncomplete = 0;

    // (Statistic, Value) rows in the order the window shows them.
    std::vector<std::pair<QString, QString>> Rows() const;
};

// Over the books that pass the book filter (none: all).
TStatsSummary ComputeStatsSummary(const TRootItem& root, const TFilterFieldRefList* bookFilter);

// Bars the chart shows at once for its width, and how many pages the bars fill.
int StatsPointsPerPage(int chartWidth);
int StatsPageCount(int bars, int pointsPerPage);
