/*
 * Decodes scanner output and converts, checks and compares ISBNs; every function here works only
 * on its input strings and shares the private alphabet and digit test. DecodeScanField supplies
 * the type and data fields that IsISBNBarcodeType and ISBNFromScanData then examine, and
 * ISBN10CheckDigit underlies each ISBN-10 conversion and check. TWedgeScanDetector alone keeps
 * state, the current digit run and the last keystroke time, so it must be fed every typed
 * character in order.
 */
#include "online/barcode.h"

#include <QStringList>

namespace {

const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-");

// A character's position in kAlphabet is its six-bit value, 0 to 63.
int ValueOf(QChar c)
{
    // Characters outside the alphabet count as 0, like "=" padding.
    const qsizetype index = kAlphabet.indexOf(c);
    return index < 0 ? 0 : int(index);
}

bool AllDigits(const QString& text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

} // namespace

QString DecodeScanField(const QString& output, int field)
{
    QString text = output;
    if (text.startsWith(QLatin1Char('.')))
        text.remove(0, 1);
    // Example: "a.b.c" becomes "a.b.c." and splits into "a", "b", "c", "", so fields 1 to 3 can be
    // asked for and field 4 gives empty.
    text += QLatin1Char('.');
    const QStringList parts = text.split(QLatin1Char('.'));
    // The text ends with a separator, so the last part is always the empty tail.
    if (field < 1 || field >= parts.size())
        return {};
    const QString part = parts[field - 1];
    QString result;
    // Each full group of four characters yields up to three bytes; a trailing group shorter than
    // four is dropped.
    for (qsizetype at = 0; at + 4 <= part.size(); at += 4) {
        const int v0 = ValueOf(part[at]), v1 = ValueOf(part[at + 1]), v2 = ValueOf(part[at + 2]),
                  v3 = ValueOf(part[at + 3]);
        // The four six-bit values make 24 bits, cut into three eight-bit bytes.
        const int bytes[3] = {(v0 * 4 + v1 / 16) % 256, (v1 * 16 + v2 / 4) % 256, (v2 * 64 + v3) % 256};
        int count = 3;
        // "=" in third place keeps one byte, in fourth place two.
        if (part[at + 2] == QLatin1Char('='))
            count = 1;
        else if (part[at + 3] == QLatin1Char('='))
            count = 2;
        for (int i = 0; i < count; ++i)
            result += QChar(bytes[i] ^ 67);
    }
    return result;
}

bool IsISBNBarcodeType(const QString& type)
{
    return type == QLatin1String("IB5") || type == QLatin1String("IBN");
}

QString NotAnISBNBarcodeMessage(const QString& data)
{
    return QStringLiteral("Sorry, %1 is not an ISBN barcode.\nPlease scan the code that starts with 978.").arg(data);
}

QString ISBN10CheckDigit(const QString& nineDigits)
{
    if (nineDigits.size() != 9 || !AllDigits(nineDigits))
        return {};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (10 - i) * nineDigits[i].digitValue();
    // Worked: for "030640615" the weighted sum is 130 and 130 % 11 = 9, so the check digit is 11 -
    // 9 = 2; the outer % 11 turns a remainder of 0 into 0 instead of 11.
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? QStringLiteral("X") : QString::number(check);
}

QString ISBNFromScanData(const QString& data)
{
    // 979 data is taken whole only when its first 13 characters exist and are all digits.
    if (data.startsWith(QLatin1String("979")) && AllDigits(data.left(13)) && data.size() >= 13)
        return data.left(13);
    // Otherwise the first three characters are skipped and at most nine taken; fewer than nine, or
    // a non-digit, makes the check digit empty, leaving the bare characters.
    const QString digits = data.mid(3, std::max<qsizetype>(0, std::min<qsizetype>(data.size() - 3, 9)));
    return digits + ISBN10CheckDigit(digits);
}

QString ShortISBN(const QString& cleanISBN)
{
    if (cleanISBN.size() > 11 && cleanISBN.startsWith(QLatin1String("978"))) {
        const QString digits = cleanISBN.mid(3, 9);
        return digits + ISBN10CheckDigit(digits);
    }
    return cleanISBN;
}

QString ISBN13Of(const QString& cleanISBN)
{
    QString body;
    if (cleanISBN.size() == 13 && AllDigits(cleanISBN))
        return cleanISBN;
    if (cleanISBN.size() != 10 || !AllDigits(cleanISBN.left(9)))
        return {};
    // Worked: "0306406152" gives the body "978030640615", whose sum with weights 1,3,1,3… is 93,
    // so the check digit is (10 - 3) % 10 = 7.
    body = QStringLiteral("978") + cleanISBN.left(9);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += body[i].digitValue() * (i % 2 == 0 ? 1 : 3);
    return body + QString::number((10 - sum % 10) % 10);
}

bool SameISBN(const QString& a, const QString& b)
{
    // Two empty strings never match; otherwise both go to 13 digits, so "0306406152" matches
    // "9780306406157".
    if (a == b)
        return !a.isEmpty();
    const QString longA = ISBN13Of(a);
    return !longA.isEmpty() && longA == ISBN13Of(b);
}

bool ValidISBN(const QString& cleanISBN)
{
    // The last character is upper-cased so that a check digit "x" is accepted.
    if (cleanISBN.size() == 10)
        return ISBN10CheckDigit(cleanISBN.left(9)) == cleanISBN.right(1).toUpper();
    if (cleanISBN.size() != 13 || !AllDigits(cleanISBN))
        return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += cleanISBN[i].digitValue() * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10 == cleanISBN[12].digitValue();
}

std::optional<QString> TWedgeScanDetector::Feed(QChar ch, qint64 msecs)
{
    // The gap is measured from the previous keystroke of any kind, which is why m_last is updated
    // before any branch.
    const bool inTime = !m_digits.isEmpty() && msecs - m_last <= kMaxGapMs;
    m_last = msecs;
    if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
        const QString digits = m_digits;
        m_digits.clear();
        // The Enter itself must also come within the gap.
        if (inTime && digits.size() == 13
            && (digits.startsWith(QLatin1String("978")) || digits.startsWith(QLatin1String("979"))))
            return digits;
        return std::nullopt;
    }
    if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
        // A slow digit starts a new run with itself.
        if (!inTime)
            m_digits.clear();
        // Longer runs are kept long so that they fail the length test.
        if (m_digits.size() <= 13)
            m_digits += ch;
        return std::nullopt;
    }
    // Any other character breaks the run.
    m_digits.clear();
    return std::nullopt;
}
