/*
 * Shared helpers without state: version and title texts from the build's version macro, path
 * quoting and resolving, replacing a file by one rename, file-name and HTML escaping, an HTML and
 * percent unescaper, English plurals and ISBN check digits. HtmlUnescape relies on the helpers in
 * the anonymous namespace.
 */
#include "util/helpers.h"

#include "util/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef VB_VERSION
#error "VB_VERSION must be defined by the build"
#endif

QString GetVersionText()
{
    const QStringList parts = QStringLiteral(VB_VERSION).split(u'.');
    const auto part = [&parts](qsizetype i) { return i < parts.size() ? parts[i].toInt() : 0; };
    const int release = part(2);
    if (release != 0)
        return QStringLiteral("%1.%2.%3").arg(part(0)).arg(part(1)).arg(release);
    return QStringLiteral("%1.%2").arg(part(0)).arg(part(1));
}

QString GetBuildText()
{
    const QStringList parts = QStringLiteral(VB_VERSION).split(u'.');
    // The fourth dotted part is read as unsigned decimal; a part that is not a number also yields
    // "0".
    return QString::number(parts.size() > 3 ? parts[3].toUInt() : 0u);
}

QString GetApplicationTitle()
{
    return QStringLiteral("Vellumbrix Book Curatrix ") + GetVersionText();
}

QString QuoteIfSpaced(const QString& text)
{
    // A text that already holds a double quote is left as it is, quoted or not.
    if (text.contains(u' ') && !text.contains(u'"'))
        return u'"' + text + u'"';
    return text;
}

bool IsAbsolutePath(const QString& path)
{
    // A drive letter followed by a separator; the letter itself is not checked.
    if (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/'))
        return true;
    return path.startsWith(QLatin1String("\\\\")) || path.startsWith(u'/');
}

QString ResolvePath(const QString& file, const QString& baseFolder, bool* exists)
{
    QString result;
    // An empty file name yields an empty result, which exists then reports as false.
    if (file.isEmpty()) {
        result.clear();
    } else if (IsAbsolutePath(file)) {
        result = file;
    } else {
        QString relative = file;
        relative.replace(u'\\', u'/');
        // Example: base "/books" and "img\a.jpg" give "/books/img/a.jpg"; an empty base leaves the
        // relative path as it is.
        if (baseFolder.isEmpty() || baseFolder.endsWith(u'/') || baseFolder.endsWith(u'\\'))
            result = baseFolder + relative;
        else
            result = baseFolder + u'/' + relative;
    }
    if (exists) {
        const QFileInfo info(result);
        *exists = !result.isEmpty() && info.exists() && !info.isDir();
    }
    return result;
}

bool SafeReplaceFile(const QString& newFile, const QString& target, QString* error)
{
    // The checks and the rename go to the file behind any link, so the link itself stays in place.
    const QString real = SaveTargetPath(target);
    const QFileInfo info(real);
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (info.isDir())
        return fail(QStringLiteral("Cannot write to file %1").arg(target));
    // The read-only attribute is the missing write bit. Checking the bit, and not only whether
    // this process may write, keeps the rule the same for a user who could override it.
    if (info.exists() && (!(info.permissions() & QFileDevice::WriteOwner) || !info.isWritable()))
        return fail(QStringLiteral("Cannot write to file %1: file is read-only.").arg(target));
    // One rename(2): the target is the old file or the new one at every moment, and an old
    // "<name>tmp" left by another program is somebody's copy, not ours to delete.
    if (std::rename(QFile::encodeName(newFile).constData(), QFile::encodeName(real).constData()) != 0)
        return fail(
            QStringLiteral("Cannot write to file %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

QString ValidFileName(const QString& text)
{
    static const QString invalid = QStringLiteral("\"*/:<>?\\|");
    QString result = text;
    for (QChar& ch : result) {
        if (invalid.contains(ch))
            ch = u'_';
    }
    return result;
}

QString HtmlEscape(const QString& text)
{
    QString result = text;
    // The ampersand goes first; done later, it would turn the entities just written into
    // "&amp;lt;" and the like.
    result.replace(u'&', QLatin1String("&amp;"));
    result.replace(u'<', QLatin1String("&lt;"));
    result.replace(u'>', QLatin1String("&gt;"));
    result.replace(u'"', QLatin1String("&quot;"));
    return result;
}

namespace {

bool isHexDigit(QChar ch)
{
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// Length of the numeric reference "&#123;" or "&#x7B;" at pos and its text, or 0 when there is none.
qsizetype numericReferenceAt(const QString& text, qsizetype pos, QString* replacement)
{
    // Skips the "&#" the caller found at pos. Example: "&#x41;" at 0 reads the hex digits "41",
    // finds ';' at 5, yields "A" and returns length 6.
    qsizetype i = pos + 2;
    const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const qsizetype digitsStart = i;
    while (i < text.size() && (hex ? isHexDigit(text[i]) : (text[i] >= u'0' && text[i] <= u'9')))
        ++i;
    // No digits, or no closing semicolon, means there is no reference here, so the caller moves on
    // past it.
    if (i == digitsStart || i >= text.size() || text[i] != u';')
        return 0;

    bool ok = false;
    const qulonglong code = QStringView(text).mid(digitsStart, i - digitsStart).toULongLong(&ok, hex ? 16 : 10);
    // Zero, surrogate halves and numbers past the last code point are not characters; a number too
    // large for toULongLong leaves ok false.
    const bool valid = ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (valid) {
        const char32_t cp = static_cast<char32_t>(code);
        *replacement = QString::fromUcs4(&cp, 1);
    } else {
        *replacement = QStringLiteral(" ");
    }
    return i + 1 - pos;
}

// Every "%XX" becomes its byte. Runs of such bytes that are valid UTF-8 are read as UTF-8,
// others byte by byte as Latin-1.
QString decodePercent(const QString& text)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        QByteArray bytes;
        // Gathers a run of consecutive escapes, so that a UTF-8 character split over several
        // escapes decodes as one.
        while (i + 2 < text.size() && text[i] == u'%' && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            bytes.append(static_cast<char>(QStringView(text).mid(i + 1, 2).toUInt(nullptr, 16)));
            i += 3;
        }
        if (!bytes.isEmpty()) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = utf8(bytes);
            // A lone "%E9" is not valid UTF-8, so the whole run is read byte by byte as Latin-1.
            result += utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
            continue;
        }
        // A '%' not followed by two hex digits is copied as it is.
        result += text[i++];
    }
    return result;
}

} // namespace

QString HtmlUnescape(const QString& text)
{
    QString result = text;
    result.replace(QLatin1String("&lt;"), QLatin1String("<"));
    result.replace(QLatin1String("&gt;"), QLatin1String(">"));
    result.replace(QLatin1String("&quot;"), QLatin1String("\""));
    result.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    // Last, so that an escaped entity such as "&amp;lt;" stays the text "&lt;".
    result.replace(QLatin1String("&amp;"), QLatin1String("&"));

    // Numeric references until none is left: a decoded character may complete a new
    // reference that starts a little earlier, so the search resumes before it.
    qsizetype from = 0;
    while (true) {
        const qsizetype pos = result.indexOf(QLatin1String("&#"), from);
        if (pos < 0)
            break;
        QString replacement;
        const qsizetype length = numericReferenceAt(result, pos, &replacement);
        if (length == 0) {
            from = pos + 1;
            continue;
        }
        result.replace(pos, length, replacement);
        // Example: in "&&#35;65;" the reference at 1 becomes "#", giving "&#65;"; backing up over
        // the '&' at 0 lets the next search find that reference and make "A".
        qsizetype back = pos;
        while (back > 0) {
            const QChar ch = result[back - 1];
            if (!(isHexDigit(ch) || ch == u'#' || ch == u'&' || ch == u'x' || ch == u'X'))
                break;
            --back;
        }
        from = back;
    }
    // Percent escapes come last, so a "%" produced by a numeric reference is decoded as well:
    // "&#37;41" ends as "A".
    return decodePercent(result);
}

QString Plural(const QString& word, int count)
{
    if (count == 1)
        return word;
    // Example: "class" gives "classes", "story" gives "stories" and "book" gives "books"; the case
    // of the ending is ignored.
    if (word.endsWith(u's', Qt::CaseInsensitive) || word.endsWith(QLatin1String("ch"), Qt::CaseInsensitive))
        return word + QLatin1String("es");
    if (word.endsWith(u'y', Qt::CaseInsensitive))
        return word.left(word.size() - 1) + QLatin1String("ies");
    return word + u's';
}

QChar ExpectedISBNCheckDigit(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        // Any character other than a digit, X, hyphen or blank means the text is not an ISBN.
        if (c.isDigit() || c == u'X' || c == u'x')
            digits += c.toUpper();
        else if (c != u'-' && c != u' ')
            return {};
    }
    const qsizetype length = digits.size();
    if (length != 10 && length != 13)
        return {};
    // Only the last place may hold an X, and only in the ten-digit form.
    if (digits.left(length - 1).contains(u'X') || (length == 13 && digits.back() == u'X'))
        return {};
    int sum = 0;
    if (length == 10) {
        // Weights run from 10 down to 2 over the first nine digits: "0-306-40615-2" sums to 130,
        // and 130 mod 11 is 9, so the check is (11 - 9) mod 11 = 2. A result of 10 is written X.
        for (qsizetype i = 0; i < 9; ++i)
            sum += (digits[i].unicode() - u'0') * int(10 - i);
        const int check = (11 - sum % 11) % 11;
        return check == 10 ? QChar(u'X') : QChar(u'0' + check);
    }
    // Weights alternate 1 and 3 over the first twelve digits: "978-0-306-40615-7" sums to 93, so
    // the check is (10 - 3) mod 10 = 7.
    for (qsizetype i = 0; i < 12; ++i)
        sum += (digits[i].unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return QChar(u'0' + (10 - sum % 10) % 10);
}

bool HasWrongISBNCheckDigit(const QString& text, QChar* expected)
{
    const QChar check = ExpectedISBNCheckDigit(text);
    // A text that is not an ISBN is never reported wrong, and expected is then left untouched.
    if (check.isNull())
        return false;
    // The last character of the trimmed text, upper-cased so that a final 'x' matches 'X'.
    QString last = text.trimmed().right(1).toUpper();
    if (expected)
        *expected = check;
    return last != QString(check);
}

QString AppendISBNCheckDigit(const QString& text)
{
    // Only exactly nine ASCII digits, without hyphens or blanks, are completed: "030640615"
    // becomes "0306406152".
    if (text.size() != 9)
        return text;
    int sum = 0;
    for (qsizetype i = 0; i < 9; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return text;
        sum += (text[i].unicode() - u'0') * static_cast<int>(10 - i);
    }
    const int check = (11 - sum % 11) % 11;
    return text + (check == 10 ? QStringLiteral("X") : QString::number(check));
}
