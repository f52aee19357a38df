#pragma once

// Text and date helpers shared by the model: trimming, ASCII-only lowering for name matching,
// the locale's case-insensitive order, the search pattern language and day numbers.

#include "dataobject.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDate>
#include <QLocale>
#include <QString>

// Removes spaces and control characters at both ends.
QString TrimText(const QString& text);
// Lowers ASCII letters only; names match this way.
QString LowerAscii(const QString& text);
bool SameTextAscii(const QString& a, const QString& b);

// The locale's case-insensitive order; one collator serves the whole program.
int CompareLocaleText(const QString& a, const QString& b);
QCollatorSortKey LocaleSortKey(const QString& text);
// A collator of its own with the order above, for work on another thread: one collator must not
// serve two threads at once.
QCollator NewLocaleCollator();
QCollatorSortKey LocaleSortKey(const QCollator& collator, const QString& text);
// True when CompareLocaleText orders any two non-empty texts exactly as their LocaleSortKey keys
// do, so that a few comparisons need no keys. Not so in the C locale, whose keys are of folded text.
bool LocaleCompareMatchesKeys();

// The pattern language of the text search: "*" any run, "?" any character, "#" a digit,
// "@" a letter, "$" a letter or digit, "~" neither letter, digit nor space. The pattern is
// matched from the start of the text and succeeds when the pattern is used up.
bool MatchesPattern(const QString& text, const QString& pattern, bool caseSensitive);

// The same test with the pattern prepared once, for searching many texts.
class TTextMatcher
{
public:
    TTextMatcher(const QString& pattern, bool caseSensitive);
    bool Matches(const QString& text) const;
    const QString& Pattern() const { return m_pattern; }
    bool CaseSensitive() const { return m_caseSensitive; }
    // True when no decimal number (digits and a minus sign) can match.
    bool CannotMatchNumbers() const { return m_cannotMatchNumbers; }

private:
    QString m_pattern;
    // For "*" and a phrase without pattern characters: the phrase, found by a plain search.
    QString m_phrase;
    bool m_plain = false;
    bool m_caseSensitive;
    bool m_cannotMatchNumbers = false;
};

int CompareInt(qint64 a, qint64 b);
int CompareDouble(double a, double b);

// The user's locale for showing dates, month names and money.
const QLocale& DisplayLocale();

TDateTime DateToDays(const QDate& date);
QDate DaysToDate(TDateTime days);
TDateTime TodayDays();
QString FormatShortDate(TDateTime days);
QString FormatShortDate(const QDate& date);
// Money held in units of 1/10000, in the locale's currency format with two decimals.
QString FormatMoney(qint64 units);
// The same in a given locale (the display locale is fixed for the run).
QString FormatMoneyIn(const QLocale& locale, qint64 units);
