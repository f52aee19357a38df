/*
 * Appends collection-format values to one buffer, each as a tag byte and its payload, with
 * multi-byte numbers written little-endian through little. Every appending method returns the
 * builder so calls chain in file order. Strings can be written tagged with a 1- or 4-byte length,
 * as UTF-8 after 0x14, as UTF-16 after 0x12, untagged with a 4-byte length, or XOR-scrambled for
 * old versions. extended makes the 10-byte extended-precision value that money writes.
 */
#include "taggedfilebuilder.h"

#include <cfloat>
#include <cstring>

namespace testsupport {

namespace {

// The format's scramble keys, written out again here on purpose: a change of the reader's keys
// must show up as failing old-file tests, because it makes every old file unreadable.
constexpr quint8 kKeyV121[8] = {0x5A, 0x1F, 0xC3, 0x77, 0x08, 0xE4, 0x93, 0x2D};
// scrambledBytes uses this key below version 121 and kKeyV121 from 121 to 139.
constexpr quint8 kKeyV120[8] = {0xB6, 0x41, 0x0D, 0x9E, 0x62, 0xF8, 0x35, 0xCA};

// Checks each UTF-16 unit; an empty string counts as ASCII.
bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool fitsLatin1(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

} // namespace

// Writes the low size bytes, least significant first; higher bytes are dropped.
void TaggedFileBuilder::little(quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        m_bytes.append(char((value >> (8 * i)) & 0xFF));
}

// Example: 200 gives 0x03 C8 00; -1 with forceWidth 4 gives 0x04 FF FF FF FF.
TaggedFileBuilder& TaggedFileBuilder::integer(qint64 value, int forceWidth)
{
    int width = 8;
    if (value >= -128 && value <= 127)
        width = 1;
    else if (value >= -32768 && value <= 32767)
        width = 2;
    else if (value >= INT32_MIN && value <= INT32_MAX)
        width = 4;
    if (forceWidth > width)
        width = forceWidth;
    const char tag = width == 1 ? 0x02 : width == 2 ? 0x03 : width == 4 ? 0x04 : 0x13;
    m_bytes.append(tag);
    little(quint64(value), width);
    return *this;
}

TaggedFileBuilder& TaggedFileBuilder::boolean(bool value)
{
    m_bytes.append(value ? '\x09' : '\x08');
    return *this;
}

QByteArray TaggedFileBuilder::extended(qint64 units)
{
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
    // The FPU itself divides, correctly rounded to 64 bits.
    const long double value = static_cast<long double>(units) / 10000.0L;
    QByteArray out(10, '\0');
    std::memcpy(out.data(), &value, 10);
    return out;
#else
    // Binary long division, one bit at a time.
    QByteArray out(10, '\0');
    if (units == 0)
        return out;
    const bool negative = units < 0;
    // Negating as unsigned also covers INT64_MIN, whose magnitude 2^63 fits only unsigned.
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    quint64 mantissa = magnitude / 10000;
    quint64 rest = magnitude % 10000;
    int fractionBits = 0;
    // Shifts in quotient bits until the top bit, the explicit integer bit, is set. For 15000:
    // mantissa 1, rest 5000; the first step adds bit 1, and after 63 steps mantissa is
    // 0xC000000000000000 with exponent 16383, which is 1.5.
    while (mantissa < (quint64(1) << 63)) {
        rest *= 2;
        mantissa = mantissa * 2 + (rest >= 10000 ? 1 : 0);
        if (rest >= 10000)
            rest -= 10000;
        ++fractionBits;
    }
    int exponent = 16383 + 63 - fractionBits;
    // Rounds to nearest on the remainder, ties to even; a carry out of all 64 bits becomes the top
    // bit at the next exponent.
    if (rest * 2 > 10000 || (rest * 2 == 10000 && (mantissa & 1))) {
        if (++mantissa == 0) {
            mantissa = quint64(1) << 63;
            ++exponent;
        }
    }
    for (int i = 0; i < 8; ++i)
        out[i] = char((mantissa >> (8 * i)) & 0xFF);
    const quint16 signExponent = quint16(exponent | (negative ? 0x8000 : 0));
    out[8] = char(signExponent & 0xFF);
    out[9] = char(signExponent >> 8);
    return out;
#endif
}

TaggedFileBuilder& TaggedFileBuilder::money(qint64 units)
{
    m_bytes.append('\x05');
    m_bytes.append(extended(units));
    return *this;
}

TaggedFileBuilder& TaggedFileBuilder::date(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    m_bytes.append('\x11');
    little(bits, 8);
    return *this;
}

TaggedFileBuilder& TaggedFileBuilder::listBegin()
{
    m_bytes.append('\x01');
    return *this;
}

TaggedFileBuilder& TaggedFileBuilder::listEnd()
{
    m_bytes.append('\x00');
    return *this;
}

TaggedFileBuilder& TaggedFileBuilder::taggedString(const QString& text)
{
    if (isAscii(text))
        return taggedBytes(text.toLatin1());
    // The length is the UTF-8 byte count, not the character count.
    const QByteArray utf8 = text.toUtf8();
    m_bytes.append('\x14');
    little(quint64(utf8.size()), 4);
    m_bytes.append(utf8);
    return *this;
}

TaggedFileBuilder& TaggedFileBuilder::taggedBytes(const QByteArray& bytes)
{
    // Empty input takes the short form, 0x06 00.
    if (bytes.size() <= 255) {
        m_bytes.append('\x06');
        little(quint64(bytes.size()), 1);
    } else {
        m_bytes.append('\x0C');
        little(quint64(bytes.size()), 4);
    }
    m_bytes.append(bytes);
    return *this;
}

TaggedFileBuilder& TaggedFileBuilder::wideString(const QString& text)
{
    m_bytes.append('\x12');
    // The count is in UTF-16 units, so a character outside the BMP counts as two.
    little(quint64(text.size()), 4);
    for (const QChar c : text)
        little(c.unicode(), 2);
    return *this;
}

TaggedFileBuilder& TaggedFileBuilder::storedString(const QString& text)
{
    return storedBytes(text.toUtf8());
}

TaggedFileBuilder& TaggedFileBuilder::storedBytes(const QByteArray& bytes)
{
    little(quint64(bytes.size()), 4);
    m_bytes.append(bytes);
    return *this;
}

TaggedFileBuilder& TaggedFileBuilder::scrambledString(const QString& text, int fileVersion)
{
    return scrambledBytes(fitsLatin1(text) ? text.toLatin1() : text.toUtf8(), fileVersion);
}

TaggedFileBuilder& TaggedFileBuilder::scrambledBytes(const QByteArray& bytes, int fileVersion)
{
    QByteArray scrambled = bytes;
    // Version 140 and later pass unscrambled; tag and length are never scrambled.
    if (fileVersion < 140) {
        const quint8* key = fileVersion >= 121 ? kKeyV121 : kKeyV120;
        for (qsizetype k = 0; k < scrambled.size(); ++k)
            scrambled[k] = char(quint8(scrambled[k]) ^ key[(k + 1) % 8]);
    }
    return taggedBytes(scrambled);
}

TaggedFileBuilder& TaggedFileBuilder::raw(const QByteArray& bytes)
{
    m_bytes.append(bytes);
    return *this;
}

} // namespace testsupport
