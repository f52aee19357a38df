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

// A plain phrase (no pattern characters) found anywhere in texts by the rule of the text filters:
// ordinal, and without case sensitivity with the letters A to Z lowered on both sides. Prepared
// once for searching many texts; it allocates nothing per text. An empty phrase is found nowhere.
class TPhraseFinder
{
public:
    TPhraseFinder(const QString& phrase, bool caseSensitive);
    // Most texts searched are empty or short: those are answered here.
    bool In(QStringView text) const { return text.size() >= m_needle.size() && !m_needle.isEmpty() && Scan(text); }
    const QString& Needle() const { return m_needle; }

private:
    bool Scan(QStringView text) const;
    bool RestMatches(const char16_t* at) const;

    // Lowered unless case-sensitive.
    QString m_needle;
    bool m_caseSensitive;
    // The first and last character; a text character equals them when, ORed with the mask, it
    // is the character (0x20 for a lowered letter without case sensitivity, which takes in
    // its capital and nothing else).
    char16_t m_first = 0, m_last = 0;
    char16_t m_firstMask = 0, m_lastMask = 0;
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
// The first amount in text, with "." or "," as decimal sign, thousands grouped by the other
// ("1,250.00", "1.234,50") and any currency sign around it, in 1/10000 units.
bool ParseMoneyText(const QString& text, qint64& units);
// The same in a given locale (the display locale is fixed for the run).
QString FormatMoneyIn(const QLocale& locale, qint64 units);
