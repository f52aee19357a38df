#pragma once

// Text and date helpers shared by the model: trimming, ASCII-only lowering for name matching,
// the locale's case-insensitive order, the search pattern language and day numbers.

#include "dataobject.h"

#include <QCollatorSortKey>
#include <QDate>
#include <QString>

// Removes spaces and control characters at both ends.
QString TrimText(const QString& text);
// Lowers ASCII letters only; names match this way.
QString LowerAscii(const QString& text);
bool SameTextAscii(const QString& a, const QString& b);

// The locale's case-insensitive order; one collator serves the whole program.
int CompareLocaleText(const QString& a, const QString& b);
QCollatorSortKey LocaleSortKey(const QString& text);

// The pattern language of the text search: "*" any run, "?" any character, "#" a digit,
// "@" a letter, "$" a letter or digit, "~" neither letter, digit nor space. The pattern is
// matched from the start of the text and succeeds when the pattern is used up.
bool MatchesPattern(const QString& text, const QString& pattern, bool caseSensitive);

int CompareInt(qint64 a, qint64 b);
int CompareDouble(double a, double b);

TDateTime DateToDays(const QDate& date);
QDate DaysToDate(TDateTime days);
TDateTime TodayDays();
QString FormatShortDate(TDateTime days);
// Money held in units of 1/10000, in the locale's currency format with two decimals.
QString FormatMoney(qint64 units);
