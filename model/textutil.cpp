/*
 * Text helpers for the model. Locale-dependent pieces (the shared collator, the display locale and
 * the money format) are function-local statics built on first use and kept for the run. Comparison
 * and sort keys both go through the same collator rules, so sorted keys agree with
 * CompareLocaleText. Search has two paths: MatchesPattern walks the wildcard language, while
 * TTextMatcher and TPhraseFinder precompute a plain phrase so each text only gets a linear scan.
 * Dates are day numbers counted from kDayZero. Money is held as integer 1/10000 units, written
 * with a layout read once from a locale sample, or with the locale's own formatter when that
 * fails.
 */
#include "textutil.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Any character with a code up to the space character is trimmed. For example, "  ab\t" gives "ab"
// and an all-blank text gives "". When nothing is trimmed, the original string is returned.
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

// Only A to Z are changed, so the length stays the same and letters such as "É" are left as they
// are.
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
    // Lowering keeps the length, so texts of different sizes can be rejected before any lowering
    // is done.
    if (a.size() != b.size())
        return false;
    return LowerAscii(a) == LowerAscii(b);
}

namespace {

QCollator& Collator()
{
    // Built once from the locale current at the first call; later locale changes do not reach it.
    static QCollator collator = NewLocaleCollator();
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

// The class characters test ASCII only, so "~" matches "-" or "é" but not " ". A literal matches
// when equal, or, without case sensitivity, when the text letter with its case swapped equals it.
// Example: pattern "a" matches text "A". "*" is handled by the caller and never reaches here.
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
    // Collator results of any size are folded to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QCollatorSortKey LocaleSortKey(const QString& text)
{
    return LocaleSortKey(Collator(), text);
}

bool LocaleCompareMatchesKeys()
{
    // Cached at the first call, like the collator it reads.
    static const bool matches = Collator().locale().language() != QLocale::C;
    return matches;
}

QCollator NewLocaleCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

QCollatorSortKey LocaleSortKey(const QCollator& collator, const QString& text)
{
    // For the C locale Qt compares case-insensitively but builds case-sensitive keys; folding
    // first keeps keys in the order of CompareLocaleText. Other locales' keys already ignore case.
    const bool foldFirst = collator.locale().language() == QLocale::C;
    return collator.sortKey(foldFirst ? text.toCaseFolded() : text);
}

namespace {

bool HasPatternCharacters(QStringView pattern)
{
    for (QChar c : pattern) {
        switch (c.unicode()) {
        case '*':
        case '?':
        case '#':
        case '@':
        case '$':
        case '~':
            return true;
        default:
            break;
        }
    }
    return false;
}

// A plain phrase after the leading "*": found anywhere, letters compared as the pattern test does.
bool ContainsPlain(const QString& text, QStringView needle, bool caseSensitive)
{
    const qsizetype n = needle.size();
    const qsizetype last = text.size() - n;
    // An empty phrase (pattern "*") matches every text, even an empty one. When the phrase is
    // longer than the text, last is negative and the loop never runs.
    if (n == 0)
        return true;
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* p = reinterpret_cast<const char16_t*>(needle.data());
    const char16_t first = p[0];
    // The first character is prefiltered against both cases. Example, case-insensitive "ab" in
    // "xAB": at i=1 "A" equals firstSwapped, and "B" swapped is "b", so the phrase is found.
    const char16_t firstSwapped = caseSensitive ? first : SwapAsciiCase(first);
    for (qsizetype i = 0; i <= last; ++i) {
        if (t[i] != first && t[i] != firstSwapped)
            continue;
        qsizetype k = 1;
        while (k < n && (t[i + k] == p[k] || (!caseSensitive && SwapAsciiCase(t[i + k]) == p[k])))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

} // namespace

TTextMatcher::TTextMatcher(const QString& pattern, bool caseSensitive)
    : m_pattern(pattern)
    , m_caseSensitive(caseSensitive)
{
    // The search of the "Anywhere" filter is "*" and a plain phrase; it needs no backtracking.
    if (pattern.startsWith(QLatin1Char('*')) && !HasPatternCharacters(QStringView(pattern).mid(1))) {
        m_plain = true;
        m_phrase = pattern.mid(1);
        m_cannotMatchNumbers = std::any_of(m_phrase.begin(), m_phrase.end(), [](QChar c) {
            return !(c.unicode() >= '0' && c.unicode() <= '9') && c != QLatin1Char('-');
        });
    }
}

bool TTextMatcher::Matches(const QString& text) const
{
    return m_plain ? ContainsPlain(text, m_phrase, m_caseSensitive) : MatchesPattern(text, m_pattern, m_caseSensitive);
}

namespace {

char16_t FoldAsciiLetter(char16_t c)
{
    return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c;
}

// Only lowered letters get 0x20, because the needle is already lowered. For "a" (0x61), the text
// characters that OR to it are 0x41 "A" and 0x61 "a" only.
char16_t FoldMask(char16_t c, bool caseSensitive)
{
    return !caseSensitive && c >= 'a' && c <= 'z' ? 0x20 : 0;
}

} // namespace

TPhraseFinder::TPhraseFinder(const QString& phrase, bool caseSensitive)
    : m_needle(caseSensitive ? phrase : LowerAscii(phrase))
    , m_caseSensitive(caseSensitive)
{
    // An empty needle leaves first, last and masks at 0; In rejects it before Scan.
    if (m_needle.isEmpty())
        return;
    m_first = m_needle.front().unicode();
    m_last = m_needle.back().unicode();
    m_firstMask = FoldMask(m_first, caseSensitive);
    m_lastMask = FoldMask(m_last, caseSensitive);
}

// Position 0 was checked by the caller. Only the text side is folded, since the needle was lowered
// at construction. The caller must ensure the needle's n characters fit at at.
bool TPhraseFinder::RestMatches(const char16_t* at) const
{
    const char16_t* p = reinterpret_cast<const char16_t*>(m_needle.constData());
    const qsizetype n = m_needle.size();
    if (m_caseSensitive)
        return std::equal(p + 1, p + n, at + 1);
    for (qsizetype k = 1; k < n; ++k) {
        if (FoldAsciiLetter(at[k]) != p[k])
            return false;
    }
    return true;
}

bool TPhraseFinder::Scan(QStringView text) const
{
    const qsizetype n = m_needle.size();
    const char16_t* t = text.utf16();
    // Candidates are the places where the first and the last character fit; only those are
    // compared in full.
    const qsizetype starts = text.size() - n + 1;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(short(m_first));
    const __m128i last = _mm_set1_epi16(short(m_last));
    const __m128i firstMask = _mm_set1_epi16(short(m_firstMask));
    const __m128i lastMask = _mm_set1_epi16(short(m_lastMask));
    // Eight starts per step. With i+8 <= starts, the head load reads up to i+7 and the tail load
    // up to i+n+6, both inside the text.
    for (; i + 8 <= starts; i += 8) {
        const __m128i head = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), firstMask);
        const __m128i tail = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1)), lastMask);
        unsigned bits
            = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(head, first), _mm_cmpeq_epi16(tail, last))));
        // _mm_movemask_epi8 gives two bits per 16-bit lane, so the lane is countr_zero/2, and both
        // of its bits are cleared after it is checked.
        while (bits) {
            const int at = std::countr_zero(bits) / 2;
            if (RestMatches(t + i + at))
                return true;
            bits &= ~(3u << (2 * at));
        }
    }
#endif
    // Finishes the starts the vector loop left, or all of them without SSE2.
    for (; i < starts; ++i) {
        if (char16_t(t[i] | m_firstMask) == m_first && char16_t(t[i + n - 1] | m_lastMask) == m_last
            && RestMatches(t + i))
            return true;
    }
    return false;
}

// Example: "a*c" on "abxc". "a" matches, then "*" records starP=1 and starT=1. "c" fails on "b"
// and then on "x", each failure moving starT on; at starT=3 "c" matches and the pattern is used
// up.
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
        // Once the star has taken all the text, there is nothing left to retry.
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
    // Compares instead of subtracting, so extreme values cannot overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareDouble(double a, double b)
{
    // A NaN is neither less nor greater than anything, so it compares as 0.
    return a < b ? -1 : (a > b ? 1 : 0);
}

namespace {
const QDate kDayZero(1899, 12, 30);
}

TDateTime DateToDays(const QDate& date)
{
    // kDayZero is day 0 and the day after it is day 1; earlier dates are negative.
    return double(kDayZero.daysTo(date));
}

QDate DaysToDate(TDateTime days)
{
    // Flooring keeps a time of day on its date; -0.5 falls on day -1.
    return kDayZero.addDays(qint64(std::floor(days)));
}

TDateTime TodayDays()
{
    return DateToDays(QDate::currentDate());
}

QString FormatShortDate(TDateTime days)
{
    // Day 0 is shown as no date, so kDayZero itself never prints.
    if (days == 0)
        return {};
    return FormatShortDate(DaysToDate(days));
}

QString FormatShortDate(const QDate& date)
{
    return DisplayLocale().toString(date, QLocale::ShortFormat);
}

const QLocale& DisplayLocale()
{
    // The system locale answers through slow queries for every number and name; a locale made
    // from its name has the same data in memory. Lists format many prices and dates.
    static const QLocale locale(QLocale().name());
    return locale;
}

namespace {

// How the locale writes an amount, read once from a formatted sample, so that every price after
// that is written with plain integer arithmetic. Locales whose sample does not have the usual
// shape (other digits, other grouping) keep using the locale's own formatting.
struct TMoneyFormat
{
    bool usable = false;
    QString prefix, suffix, negativePrefix, negativeSuffix;
    QChar group, decimal;

    // The number is taken from the first "1" to the last "9", and what lies around it becomes
    // prefix and suffix. Example: "$1,234,567.89" gives prefix "$", group ",", decimal "." and an
    // empty suffix. "1234567,89 €" gives no group, decimal "," and suffix " €".
    static bool Split(const QString& sample, QString& prefix, QString& suffix, QChar& group, QChar& decimal)
    {
        const qsizetype first = sample.indexOf(QLatin1Char('1'));
        const qsizetype last = sample.lastIndexOf(QLatin1Char('9'));
        if (first < 0 || last < first)
            return false;
        const QString number = sample.mid(first, last - first + 1);
        if (number.size() == 10 && number.left(7) == QLatin1String("1234567") && number.mid(8) == QLatin1String("89")) {
            group = QChar(); // no grouping, as in the C locale
            decimal = number.at(7);
        } else if (number.size() == 12 && number.at(1) == number.at(5) && number.mid(2, 3) == QLatin1String("234")
                   && number.mid(6, 3) == QLatin1String("567") && number.mid(10, 2) == QLatin1String("89")) {
            group = number.at(1); // "1,234,567.89" with any single-character separators
            decimal = number.at(9);
        } else {
            return false;
        }
        prefix = sample.left(first);
        suffix = sample.mid(last + 1);
        return true;
    }

    TMoneyFormat(const QLocale& locale, const QString& symbol)
    {
        QChar group2, decimal2;
        // The negative sample gets its own prefix and suffix, for a leading sign or brackets. If
        // its separators differ from the positive sample's, the locale formatter is used instead.
        usable = Split(locale.toCurrencyString(1234567.89, symbol, 2), prefix, suffix, group, decimal)
            && Split(locale.toCurrencyString(-1234567.89, symbol, 2), negativePrefix, negativeSuffix, group2,
                     decimal2)
            && group2 == group && decimal2 == decimal;
    }

    // Example: 123456789 units gives cents (123456789+50)/100 = 1234568, whole 12345, then
    // "12,345.68". 49 units round to 0.00 and 50 units to 0.01.
    QString Format(qint64 units) const
    {
        // Units are 1/10000; two decimals, rounded half away from zero like the locale does.
        const bool negative = units < 0;
        // Negating in unsigned arithmetic also covers the lowest qint64.
        const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
        const quint64 cents = (magnitude + 50) / 100;
        // Room for the 20 digits of any quint64 and their 6 group separators.
        char16_t digits[40];
        int n = 0;
        quint64 whole = cents / 100;
        int count = 0;
        do {
            // Digits are produced from the right, so a group sign goes before every third one. The
            // buffer is then appended backwards.
            if (count > 0 && count % 3 == 0 && !group.isNull())
                digits[n++] = group.unicode();
            digits[n++] = char16_t('0' + whole % 10);
            whole /= 10;
            ++count;
        } while (whole > 0);
        QString text = negative ? negativePrefix : prefix;
        text.reserve(text.size() + n + 3 + suffix.size());
        while (n > 0)
            text.append(QChar(digits[--n]));
        text.append(decimal);
        text.append(QChar(char16_t('0' + (cents / 10) % 10)));
        text.append(QChar(char16_t('0' + cents % 10)));
        text.append(negative ? negativeSuffix : suffix);
        return text;
    }
};

} // namespace

namespace {

QString FormatMoney(const TMoneyFormat& format, const QLocale& locale, const QString& symbol, qint64 units)
{
    // The integer path is used only for a usable format and magnitudes below 2^52; everything else
    // goes to the locale with the amount as a double.
    if (format.usable && units > -(qint64(1) << 52) && units < (qint64(1) << 52))
        return format.Format(units);
    return locale.toCurrencyString(double(units) / 10000.0, symbol, 2);
}

} // namespace

bool ParseMoneyText(const QString& input, qint64& units)
{
    // The match is greedy: ",500" in "12,500" is taken as a thousands group, so that gives 12500
    // whole. "3,5" gives 3 plus fraction "5". No minus sign is matched, so the result is never
    // negative.
    static const QRegularExpression number(QStringLiteral("(\\d+(?:[.,]\\d{3})*)(?:[.,](\\d{1,4}))?"));
    const QRegularExpressionMatch m = number.match(input);
    if (!m.hasMatch())
        return false;
    QString whole = m.captured(1);
    whole.remove(QLatin1Char('.')).remove(QLatin1Char(','));
    // At most 12 whole digits, so times 10000 stays within qint64.
    if (whole.size() > 12)
        return false;
    QString fraction = m.captured(2);
    // A separator before exactly three digits groups thousands ("1,250.00"); others start decimals.
    fraction = fraction.leftJustified(4, QLatin1Char('0'));
    units = whole.toLongLong() * 10000 + fraction.toLongLong();
    return true;
}

QString FormatMoney(qint64 units)
{
    static const QString symbol = DisplayLocale().currencySymbol();
    // Read once from the fixed display locale, so each call only formats.
    static const TMoneyFormat format(DisplayLocale(), symbol);
    return FormatMoney(format, DisplayLocale(), symbol, units);
}

QString FormatMoneyIn(const QLocale& locale, qint64 units)
{
    const QString symbol = locale.currencySymbol();
    // The format is rebuilt on every call, which formats two samples each time.
    return FormatMoney(TMoneyFormat(locale, symbol), locale, symbol, units);
}
