#include "textutil.h"

#include <QCollator>
#include <QLocale>

#include <cmath>

QString TrimText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

QString LowerAscii(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return result;
}

bool SameTextAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    return LowerAscii(a) == LowerAscii(b);
}

namespace {

QCollator& Collator()
{
    static QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

char16_t SwapAsciiCase(char16_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + ('a' - 'A');
    if (c >= 'a' && c <= 'z')
        return c - ('a' - 'A');
    return c;
}

bool CharMatches(char16_t p, char16_t t, bool caseSensitive)
{
    switch (p) {
    case '?':
        return true;
    case '#':
        return IsAsciiDigit(t);
    case '@':
        return IsAsciiLetter(t);
    case '$':
        return IsAsciiLetter(t) || IsAsciiDigit(t);
    case '~':
        return !IsAsciiLetter(t) && !IsAsciiDigit(t) && t != ' ';
    default:
        return p == t || (!caseSensitive && SwapAsciiCase(t) == p);
    }
}

} // namespace

int CompareLocaleText(const QString& a, const QString& b)
{
    const int c = Collator().compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QCollatorSortKey LocaleSortKey(const QString& text)
{
    // For the C locale Qt compares case-insensitively but builds case-sensitive keys; folding
    // first keeps keys in the order of CompareLocaleText. Other locales' keys already ignore case.
    static const bool foldFirst = Collator().locale().language() == QLocale::C;
    return Collator().sortKey(foldFirst ? text.toCaseFolded() : text);
}

bool MatchesPattern(const QString& text, const QString& pattern, bool caseSensitive)
{
    // Wildcard matching with one backtrack point: the latest "*" absorbs one more character
    // whenever the rest fails, which is enough for patterns of this language.
    const char16_t* p = reinterpret_cast<const char16_t*>(pattern.constData());
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype plen = pattern.size();
    const qsizetype tlen = text.size();
    qsizetype pi = 0;
    qsizetype ti = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (true) {
        if (pi == plen)
            return true;
        if (p[pi] == '*') {
            starP = pi++;
            starT = ti;
            continue;
        }
        if (ti < tlen && CharMatches(p[pi], t[ti], caseSensitive)) {
            ++pi;
            ++ti;
            continue;
        }
        if (starP >= 0 && starT < tlen) {
            ti = ++starT;
            pi = starP + 1;
            continue;
        }
        return false;
    }
}

int CompareInt(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareDouble(double a, double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

namespace {
const QDate kDayZero(1899, 12, 30);
}

TDateTime DateToDays(const QDate& date)
{
    return double(kDayZero.daysTo(date));
}

QDate DaysToDate(TDateTime days)
{
    return kDayZero.addDays(qint64(std::floor(days)));
}

TDateTime TodayDays()
{
    return DateToDays(QDate::currentDate());
}

QString FormatShortDate(TDateTime days)
{
    if (days == 0)
        return {};
    return QLocale().toString(DaysToDate(days), QLocale::ShortFormat);
}

QString FormatMoney(qint64 units)
{
    return QLocale().toCurrencyString(double(units) / 10000.0, QLocale().currencySymbol(), 2);
}
