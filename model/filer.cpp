/*
 * Reads and writes a tagged binary value stream in little-endian byte order. Each value is a
 * one-byte TValueType tag followed by its payload, and a list is a List tag, its items and a
 * closing Null tag. TFilerReader moves a position cursor through a byte array, calls Need before
 * consuming bytes, and throws EDataRead on short data, wrong tags or out-of-range values.
 * TFilerWriter appends to a buffer whose spare space lies past m_size, and it can hand the written
 * bytes to a sink callback. Money is a qint64 count of ten-thousandths, stored as an 80-bit x87
 * extended number and converted with integer arithmetic in both directions; TCryptReader adds the
 * version-dependent, optionally XOR-scrambled string layout.
 */
#include "filer.h"

#include "errors.h"

#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using u128 = unsigned __int128;

// x87 extended: value = mantissa * 2^(exponent - 16383 - 63).
constexpr int kExtendedBias = 16383 + 63;
// Money is fixed-point with four decimals: 1.0 is 10000 units, and 12.3456 is 123456 units.
constexpr qint64 kUnitsPerMoney = 10000;

// The two keys of the string scrambling of old files. They are part of the file format:
// a file scrambled with other values reads as garbage.
constexpr std::array<quint8, 8> kScrambleKeyV121 = {0x5A, 0x1F, 0xC3, 0x77, 0x08, 0xE4, 0x93, 0x2D};
constexpr std::array<quint8, 8> kScrambleKeyV120 = {0xB6, 0x41, 0x0D, 0x9E, 0x62, 0xF8, 0x35, 0xCA};

// Windows-1252 for 0x80..0x9F; the five bytes the code page leaves undefined keep their value.
constexpr char16_t kCp1252High[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

// Returns true when no byte has its top bit set, so an empty range counts as ASCII.
bool IsAscii(const uchar* p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] & 0x80)
            return false;
    }
    return true;
}

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const uchar* p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        char32_t minimum;
        // The lead byte fixes the sequence length and the smallest code point that length may
        // carry; C0 80 decodes to 0, which is below 0x80, so it is rejected as overlong.
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, minimum = 0x10000;
        } else {
            // Stray continuation bytes (10xxxxxx) and lead bytes F8..FF fall through to here.
            return false;
        }
        // A multi-byte sequence cut off by the end of the range is invalid.
        if (n - i < len)
            return false;
        for (int k = 1; k < len; ++k) {
            const uchar d = p[i + k];
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString Hex(quint8 value)
{
    // Formats a byte as 0x plus two uppercase hex digits, so 10 becomes "0x0A".
    return QStringLiteral("0x%1").arg(QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

// Converts ten bytes (64-bit mantissa with an explicit top bit, then sign and exponent) to units,
// rounding half away from zero; for example, 1.5 has mantissa 0xC000000000000000 and exponent
// 16383, so power is -63 and (mantissa*10000)>>63 gives 15000. Returns false for infinity, NaN or
// any magnitude outside qint64.
bool ExtendedToUnits(const uchar* bytes, qint64& units)
{
    const quint64 mantissa = qFromLittleEndian<quint64>(bytes);
    const quint16 signExponent = qFromLittleEndian<quint16>(bytes + 8);
    const bool negative = signExponent & 0x8000;
    const int exponent = signExponent & 0x7FFF;
    if (exponent == 0x7FFF)
        return false; // infinity or NaN
    // A zero mantissa is zero whatever the exponent, including negative zero.
    if (mantissa == 0) {
        units = 0;
        return true;
    }
    // Denormals use the smallest normal exponent.
    const int power = (exponent == 0 ? 1 : exponent) - kExtendedBias;
    const u128 scaled = u128(mantissa) * kUnitsPerMoney;
    // A negative result may reach a magnitude of 2^63, so that the smallest qint64 can be read.
    const u128 limit = negative ? (u128(1) << 63) : u128(std::numeric_limits<qint64>::max());
    u128 result;
    if (power >= 0) {
        // The power >= 64 test also keeps limit >> power from shifting a 128-bit value by 128 or
        // more; since scaled is at least 10000, any such shift overflows anyway.
        if (power >= 64 || scaled > (limit >> power))
            return false;
        result = scaled << power;
    } else {
        const int shift = -power;
        if (shift >= 128) {
            result = 0; // scaled < 2^78, far below one half
        } else {
            result = scaled >> shift;
            // The bits shifted out are the fraction, and they are at least one half when they
            // reach 2^(shift-1); shift is at least 1 here.
            const u128 rest = scaled & ((u128(1) << shift) - 1);
            if (rest >= (u128(1) << (shift - 1)))
                ++result; // half away from zero: the magnitude rounds up
        }
        if (result > limit)
            return false;
    }
    const quint64 magnitude = quint64(result);
    // Negation goes through unsigned wraparound, so a magnitude of 2^63 becomes the smallest
    // qint64 without signed overflow.
    units = negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
    return true;
}

} // namespace

// Builds the extended form of units/10000, rounding the mantissa to nearest with ties to even;
// zero gives all-zero bytes. For 10000 (1.0), leadingZeros is 50 and the first quotient is exactly
// 2^64, so shift drops to 63, the mantissa becomes 2^63 and the exponent is 16383.
TExtendedBytes MoneyToExtended(qint64 units)
{
    TExtendedBytes out {};
    if (units == 0)
        return out;
    const bool negative = units < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    const int leadingZeros = std::countl_zero(magnitude);
    const quint64 normalized = magnitude << leadingZeros;
    // normalized * 2^14 / 10000 lies in [2^63.7, 2^64.7): one bit less when it reaches 2^64.
    int shift = leadingZeros + 14;
    // The value equals quotient * 2^-shift, since normalized * 2^(14 - leadingZeros - 14) / 10000
    // is magnitude / 10000.
    u128 quotient = (u128(normalized) << 14) / kUnitsPerMoney;
    u128 remainder = (u128(normalized) << 14) % kUnitsPerMoney;
    // A quotient needing 65 bits is recomputed with one shift less, so the mantissa stays in 64
    // bits with its top bit set.
    if (quotient >> 64) {
        --shift;
        quotient = (u128(normalized) << 13) / kUnitsPerMoney;
        remainder = (u128(normalized) << 13) % kUnitsPerMoney;
    }
    quint64 mantissa = quint64(quotient);
    // Rounds up when the remainder exceeds half of 10000, and on an exact half only when that
    // makes the mantissa even.
    if (2 * remainder > u128(kUnitsPerMoney) || (2 * remainder == u128(kUnitsPerMoney) && (mantissa & 1))) {
        ++mantissa;
        // Rounding carried out of 64 bits: the mantissa becomes 2^63 and the exponent rises by
        // one.
        if (mantissa == 0) {
            mantissa = quint64(1) << 63;
            --shift;
        }
    }
    const quint16 signExponent = quint16((kExtendedBias - shift) | (negative ? 0x8000 : 0));
    qToLittleEndian(mantissa, out.data());
    qToLittleEndian(signExponent, out.data() + 8);
    return out;
}

// Throws EDataRead where ExtendedToUnits reports infinity, NaN or overflow.
qint64 ExtendedToMoney(const uchar* bytes)
{
    qint64 units = 0;
    if (!ExtendedToUnits(bytes, units))
        throw EDataRead(QStringLiteral("invalid money value"));
    return units;
}

// Converts through double, so the 64-bit mantissa is rounded to 53 bits, and very large or small
// values can overflow or underflow.
double ExtendedToDouble(const uchar* bytes)
{
    const quint64 mantissa = qFromLittleEndian<quint64>(bytes);
    const quint16 signExponent = qFromLittleEndian<quint16>(bytes + 8);
    const double sign = (signExponent & 0x8000) ? -1.0 : 1.0;
    const int exponent = signExponent & 0x7FFF;
    if (exponent == 0x7FFF) {
        // With the top exponent, all-zero mantissa bits below the explicit bit mean infinity;
        // anything else is a NaN, and its sign is dropped.
        return (mantissa << 1) == 0 ? sign * std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::quiet_NaN();
    }
    return sign * std::ldexp(double(mantissa), (exponent == 0 ? 1 : exponent) - kExtendedBias);
}

// Tries ASCII, then strict UTF-8, and otherwise maps byte by byte as Windows-1252, with the table
// for 0x80..0x9F and the byte's own code point for the rest.
QString DecodeEightBitText(const char* data, qsizetype size)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data);
    if (IsAscii(bytes, size))
        return QString::fromLatin1(data, size);
    if (IsValidUtf8(bytes, size))
        return QString::fromUtf8(data, size);
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = bytes[i];
        out[i] = (c >= 0x80 && c <= 0x9F) ? QChar(kCp1252High[c - 0x80]) : QChar(c);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------

TFilerReader::TFilerReader(QByteArray data)
    : m_data(std::move(data))
    , m_bytes(reinterpret_cast<const uchar*>(m_data.constData()))
{ }

void TFilerReader::Need(qsizetype count, const char* what) const
{
    // The message reports the current position, the label passed in and both byte counts, to help
    // locate damage in a file.
    if (count > Remaining()) {
        throw EDataRead(QStringLiteral("unexpected end of data at offset %1 reading %2 (%3 bytes left, %4 needed)")
                            .arg(m_pos)
                            .arg(QLatin1String(what))
                            .arg(Remaining())
                            .arg(count));
    }
}

void TFilerReader::ThrowUnexpectedTag(quint8 tag, qsizetype offset, const char* expected) const
{
    throw EDataRead(QStringLiteral("unexpected value tag %1 at offset %2 (expected %3)")
                        .arg(Hex(tag))
                        .arg(offset)
                        .arg(QLatin1String(expected)));
}

// The Take helpers do no bounds checks and advance m_pos by the width read, so every caller must
// call Need first.
quint8 TFilerReader::TakeByte()
{
    return m_bytes[m_pos++];
}

quint16 TFilerReader::TakeUInt16()
{
    const auto value = qFromLittleEndian<quint16>(m_bytes + m_pos);
    m_pos += 2;
    return value;
}

quint32 TFilerReader::TakeUInt32()
{
    const auto value = qFromLittleEndian<quint32>(m_bytes + m_pos);
    m_pos += 4;
    return value;
}

quint64 TFilerReader::TakeUInt64()
{
    const auto value = qFromLittleEndian<quint64>(m_bytes + m_pos);
    m_pos += 8;
    return value;
}

// The tag has been consumed.
qint64 TFilerReader::ReadIntegerPayload(quint8 tag)
{
    // Sign-extends each width to qint64 and is only reached with one of the four integer tags.
    switch (TValueType(tag)) {
    case TValueType::Int8:
        Need(1, "an 8-bit integer");
        return qint8(TakeByte());
    case TValueType::Int16:
        Need(2, "a 16-bit integer");
        return qint16(TakeUInt16());
    case TValueType::Int32:
        Need(4, "a 32-bit integer");
        return qint32(TakeUInt32());
    case TValueType::Int64:
        Need(8, "a 64-bit integer");
        return qint64(TakeUInt64());
    default:
        Q_UNREACHABLE();
    }
}

// Peeks at the tag without consuming it; ReadValue below consumes it.
TValueType TFilerReader::NextValue() const
{
    Need(1, "a value tag");
    return TValueType(m_bytes[m_pos]);
}

TValueType TFilerReader::ReadValue()
{
    Need(1, "a value tag");
    return TValueType(TakeByte());
}

void TFilerReader::SkipValue()
{
    // Iterative, so that deeply nested lists in a damaged file cannot exhaust the stack.
    qsizetype depth = 0;
    // Runs at least once, so it skips a single scalar, or a List together with everything up to
    // its matching Null; for List, Int8 5, Null, depth goes 1, 1, 0 and the loop stops.
    do {
        const qsizetype start = m_pos;
        const quint8 tag = quint8(NextValue());
        switch (TValueType(tag)) {
        case TValueType::List:
            ++m_pos;
            ++depth;
            break;
        case TValueType::Null:
            // A Null outside any open list is a list end, not a value, so it is rejected.
            if (depth == 0)
                ThrowUnexpectedTag(tag, start, "a value");
            ++m_pos;
            --depth;
            break;
        case TValueType::Int8:
        case TValueType::Int16:
        case TValueType::Int32:
        case TValueType::Int64:
            ++m_pos;
            // Called only for its bounds check and for advancing past the payload.
            ReadIntegerPayload(tag);
            break;
        case TValueType::Extended:
            ++m_pos;
            Need(10, "an extended number");
            m_pos += 10;
            break;
        case TValueType::Date:
            ++m_pos;
            Need(8, "a date");
            m_pos += 8;
            break;
        case TValueType::False:
        case TValueType::True:
            ++m_pos;
            break;
        case TValueType::String:
        case TValueType::LString:
        case TValueType::Utf8String:
        case TValueType::WString: {
            TValueType ignoredTag;
            qsizetype ignoredSize;
            // ReadStringSpan reads the tag itself, so m_pos is not advanced here first.
            ReadStringSpan(ignoredTag, ignoredSize);
            break;
        }
        default:
            ThrowUnexpectedTag(tag, start, "a value");
        }
    } while (depth > 0);
}

// Accepts Int8, Int16 and Int32 and rejects Int64, so the cast to qint32 never loses bits.
qint32 TFilerReader::ReadWideInteger()
{
    const qsizetype start = m_pos;
    Need(1, "an integer");
    const quint8 tag = m_bytes[m_pos];
    switch (TValueType(tag)) {
    case TValueType::Int8:
    case TValueType::Int16:
    case TValueType::Int32:
        ++m_pos;
        return qint32(ReadIntegerPayload(tag));
    default:
        ThrowUnexpectedTag(tag, start, "an integer");
    }
}

bool TFilerReader::ReadBoolean()
{
    Need(1, "a boolean");
    // Consumes any one byte without checking the tag; every byte other than the True tag reads as
    // false.
    return TakeByte() == quint8(TValueType::True);
}

qint64 TFilerReader::ReadMoney()
{
    const qsizetype start = m_pos;
    Need(1, "a money value");
    const quint8 tag = m_bytes[m_pos];
    qint64 units = 0;
    switch (TValueType(tag)) {
    case TValueType::Extended:
        ++m_pos;
        Need(10, "an extended number");
        // The value is checked before m_pos moves past the ten bytes, and the error names the
        // offset of the tag.
        if (!ExtendedToUnits(m_bytes + m_pos, units))
            throw EDataRead(QStringLiteral("invalid money value at offset %1").arg(start));
        m_pos += 10;
        return units;
    case TValueType::Int8:
    case TValueType::Int16:
    case TValueType::Int32:
    case TValueType::Int64: {
        ++m_pos;
        const qint64 whole = ReadIntegerPayload(tag);
        // Whole amounts are limited to +/-922337203685477, so multiplying by 10000 cannot
        // overflow.
        constexpr qint64 maxWhole = std::numeric_limits<qint64>::max() / kUnitsPerMoney;
        if (whole > maxWhole || whole < -maxWhole)
            throw EDataRead(QStringLiteral("invalid money value at offset %1").arg(start));
        return whole * kUnitsPerMoney;
    }
    default:
        ThrowUnexpectedTag(tag, start, "a money value");
    }
}

double TFilerReader::ReadDate()
{
    const qsizetype start = m_pos;
    Need(1, "a date");
    const quint8 tag = m_bytes[m_pos];
    switch (TValueType(tag)) {
    case TValueType::Date: {
        ++m_pos;
        Need(8, "a date");
        // The Date payload is the raw bit pattern of an IEEE double.
        const double value = std::bit_cast<double>(TakeUInt64());
        // Date arithmetic downstream assumes a finite number.
        if (!std::isfinite(value))
            throw EDataRead(QStringLiteral("invalid date value at offset %1").arg(start));
        return value;
    }
    case TValueType::Int8:
    case TValueType::Int16:
    case TValueType::Int32:
    case TValueType::Int64:
        ++m_pos;
        // Integer tags are read as a whole-number date.
        return double(ReadIntegerPayload(tag));
    default:
        ThrowUnexpectedTag(tag, start, "a date");
    }
}

void TFilerReader::ReadListBegin()
{
    const qsizetype start = m_pos;
    Need(1, "a list begin");
    if (m_bytes[m_pos] != quint8(TValueType::List))
        ThrowUnexpectedTag(m_bytes[m_pos], start, "a list begin");
    ++m_pos;
}

void TFilerReader::ReadListEnd()
{
    const qsizetype start = m_pos;
    Need(1, "a list end");
    if (m_bytes[m_pos] != quint8(TValueType::Null))
        ThrowUnexpectedTag(m_bytes[m_pos], start, "a list end");
    ++m_pos;
}

// Peeks without consuming, so a loop can test for the closing Null before each item; it throws if
// the data ends first.
bool TFilerReader::EndOfList() const
{
    Need(1, "a list end");
    return m_bytes[m_pos] == quint8(TValueType::Null);
}

// Returns a pointer into m_data rather than a copy, with size in bytes. String has a one-byte
// length, LString and Utf8String a four-byte byte count, and WString a four-byte count of 16-bit
// units.
const char* TFilerReader::ReadStringSpan(TValueType& tag, qsizetype& size)
{
    const qsizetype start = m_pos;
    Need(1, "a string");
    const quint8 rawTag = m_bytes[m_pos];
    qint64 count = 0;
    qint64 byteCount = 0;
    switch (TValueType(rawTag)) {
    case TValueType::String:
        ++m_pos;
        Need(1, "a string length");
        count = byteCount = TakeByte();
        break;
    case TValueType::LString:
    case TValueType::Utf8String:
        ++m_pos;
        Need(4, "a string length");
        count = byteCount = TakeUInt32();
        break;
    case TValueType::WString:
        ++m_pos;
        Need(4, "a string length");
        count = TakeUInt32();
        // A count of up to 2^32-1 doubled still fits in qint64.
        byteCount = count * 2;
        break;
    default:
        ThrowUnexpectedTag(rawTag, start, "a string");
    }
    // The length is checked against the remaining data before m_pos moves, so the cursor never
    // passes the end.
    if (byteCount > Remaining()) {
        throw EDataRead(QStringLiteral("string length %1 at offset %2 exceeds the %3 remaining bytes")
                            .arg(count)
                            .arg(start)
                            .arg(Remaining()));
    }
    const char* data = m_data.constData() + m_pos;
    m_pos += byteCount;
    tag = TValueType(rawTag);
    size = byteCount;
    return data;
}

QString TFilerReader::DecodeString(TValueType tag, const char* data, qsizetype size)
{
    switch (tag) {
    case TValueType::Utf8String:
        return QString::fromUtf8(data, size);
    case TValueType::WString: {
        // WString data is little-endian UTF-16; an odd trailing byte would be dropped by size / 2.
        QString text(size / 2, Qt::Uninitialized);
        qFromLittleEndian<quint16>(data, size / 2, text.data());
        return text;
    }
    default:
        // String and LString payloads get the ASCII, UTF-8, Windows-1252 fallback.
        return DecodeEightBitText(data, size);
    }
}

QString TFilerReader::ReadString()
{
    TValueType tag;
    qsizetype size;
    const char* data = ReadStringSpan(tag, size);
    return DecodeString(tag, data, size);
}

QByteArray TFilerReader::ReadRawBytes(qsizetype count)
{
    // The range check makes a negative count from a damaged length field an error.
    if (count < 0)
        throw EDataRead(QStringLiteral("negative byte count %1 at offset %2").arg(count).arg(m_pos));
    Need(count, "raw bytes");
    QByteArray bytes(m_data.constData() + m_pos, count);
    m_pos += count;
    return bytes;
}

void TFilerReader::Seek(qsizetype pos)
{
    // Seeking to exactly the end of the data is allowed.
    if (pos < 0 || pos > m_data.size())
        throw EDataRead(QStringLiteral("seek to offset %1 outside the %2 bytes of data").arg(pos).arg(m_data.size()));
    m_pos = pos;
}

// ---------------------------------------------------------------------------------------------

TFilerWriter::TFilerWriter(qsizetype reserve)
{
    // The buffer's size serves as write capacity, and at least 64 bytes are set aside.
    m_buffer.resize(std::max<qsizetype>(reserve, 64));
}

TFilerWriter::TFilerWriter(QByteArray buffer, qsizetype reserve)
    : m_buffer(std::move(buffer))
{
    // Sizes the buffer to at least its current capacity, so the given array's allocation is reused
    // as write space.
    m_buffer.resize(std::max({m_buffer.capacity(), reserve, qsizetype(64)}));
}

// With a sink, the written bytes are flushed first, and nothing grows if n now fits. Otherwise the
// capacity becomes the larger of double the size or m_size + n + 1024; with a 64-byte buffer,
// m_size 60 and n 10, that is 1094.
void TFilerWriter::Expand(qsizetype n)
{
    if (m_sink) {
        Flush();
        if (n <= m_buffer.size())
            return;
    }
    m_buffer.resize(std::max(m_buffer.size() * 2, m_size + n + 1024));
}

void TFilerWriter::SetSink(TSink sink)
{
    m_sink = std::move(sink);
}

void TFilerWriter::Flush()
{
    // Without a sink, or with nothing written, bytes stay in the buffer.
    if (!m_sink || m_size == 0)
        return;
    m_sink(m_buffer.constData(), m_size);
    m_size = 0;
}

const QByteArray& TFilerWriter::Buffer() const
{
    // Cuts off the spare space so the returned array holds exactly the written bytes.
    m_buffer.truncate(m_size);
    return m_buffer;
}

QByteArray TFilerWriter::TakeBuffer()
{
    m_buffer.truncate(m_size);
    m_size = 0;
    // The writer is left with an empty buffer and no written bytes.
    return std::exchange(m_buffer, QByteArray());
}

void TFilerWriter::UInt16(quint16 value)
{
    qToLittleEndian(value, Grow(2));
}

void TFilerWriter::UInt64(quint64 value)
{
    qToLittleEndian(value, Grow(8));
}

void TFilerWriter::WriteWideInteger(qint32 value)
{
    // Uses Int16 when the value fits and Int32 otherwise, never Int8: -5 takes 3 bytes and 40000
    // takes 5.
    if (value >= -32768 && value <= 32767) {
        char* at = Grow(3);
        at[0] = char(TValueType::Int16);
        qToLittleEndian(quint16(qint16(value)), at + 1);
    } else {
        char* at = Grow(5);
        at[0] = char(TValueType::Int32);
        qToLittleEndian(quint32(value), at + 1);
    }
}

void TFilerWriter::WriteBoolean(bool value)
{
    Byte(quint8(value ? TValueType::True : TValueType::False));
}

void TFilerWriter::WriteMoney(qint64 units)
{
    // Money is always written as an Extended tag and ten bytes, even for whole amounts.
    Byte(quint8(TValueType::Extended));
    const TExtendedBytes bytes = MoneyToExtended(units);
    std::memcpy(Grow(qsizetype(bytes.size())), bytes.data(), bytes.size());
}

void TFilerWriter::WriteDate(double value)
{
    Byte(quint8(TValueType::Date));
    // Stores the double's bit pattern unchanged; ReadDate rejects non-finite values when they are
    // read back.
    UInt64(std::bit_cast<quint64>(value));
}

void TFilerWriter::WriteListBegin()
{
    Byte(quint8(TValueType::List));
}

void TFilerWriter::WriteListEnd()
{
    Byte(quint8(TValueType::Null));
}

namespace {

bool IsAscii(const QString& text)
{
    // Checks UTF-16 code units, so any unit of 0x80 or above, surrogates included, makes it
    // non-ASCII.
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        if (chars[i] >= 0x80)
            return false;
    }
    return true;
}

} // namespace

void TFilerWriter::Ascii(const QString& text)
{
    // Narrows each UTF-16 unit to one byte, so it is only correct for text that passes IsAscii.
    char* at = Grow(text.size());
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        at[i] = char(chars[i]);
}

void TFilerWriter::WriteString(const QString& text)
{
    // ASCII text of up to 255 characters gets a one-byte length, and longer ASCII text gets
    // LString. Any other text becomes Utf8String, whose length counts bytes: "héllo" has 5
    // characters but length 6.
    if (IsAscii(text)) {
        if (text.size() <= 255) {
            Byte(quint8(TValueType::String));
            Byte(quint8(text.size()));
        } else {
            Byte(quint8(TValueType::LString));
            UInt32(quint32(text.size()));
        }
        Ascii(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    Byte(quint8(TValueType::Utf8String));
    UInt32(quint32(bytes.size()));
    WriteRawBytes(bytes);
}

void TFilerWriter::WriteRawBytes(const QByteArray& bytes)
{
    WriteRawBytes(bytes.constData(), bytes.size());
}

void TFilerWriter::WriteRawBytes(const char* data, qsizetype size)
{
    constexpr qsizetype kDirectWrite = 64 * 1024;
    // Blocks of 64 KiB or more skip the buffer; flushing first keeps the earlier bytes ahead of
    // them.
    if (m_sink && size >= kDirectWrite) {
        // Bytes already in a buffer of their own go to the sink as they are.
        Flush();
        m_sink(data, size);
        return;
    }
    if (size > 0)
        std::memcpy(Grow(size), data, size_t(size));
}

// ---------------------------------------------------------------------------------------------

std::array<quint8, 8> TCryptReader::KeyOf(const TFileVersion& version)
{
    if (!version.scrambledStrings)
        return {};
    // The scrambleKey121 flag of the version chooses between the two keys.
    return version.scrambleKey121 ? kScrambleKeyV121 : kScrambleKeyV120;
}

std::array<quint8, 8> TCryptReader::ScrambleKey(int fileVersion)
{
    return KeyOf(FileVersionOf(fileVersion));
}

QByteArray TCryptReader::Scramble(QByteArray bytes, int fileVersion)
{
    const std::array<quint8, 8> key = ScrambleKey(fileVersion);
    char* data = bytes.data();
    for (qsizetype k = 0; k < bytes.size(); ++k)
        data[k] = char(quint8(data[k]) ^ key[(k + 1) % 8]);
    return bytes;
}

QString TCryptReader::ReadStoredString()
{
    // Versions without scrambled strings store a bare four-byte length and eight-bit text, with no
    // tag.
    if (!m_version.scrambledStrings) {
        const qsizetype start = m_pos;
        Need(4, "a string length");
        const quint32 length = TakeUInt32();
        // The comparison is widened to quint64 so the unsigned length is not compared against a
        // narrower type.
        if (length > quint64(Remaining())) {
            throw EDataRead(QStringLiteral("string length %1 at offset %2 exceeds the %3 remaining bytes")
                                .arg(length)
                                .arg(start)
                                .arg(Remaining()));
        }
        const char* data = m_data.constData() + m_pos;
        m_pos += length;
        return DecodeEightBitText(data, length);
    }

    TValueType tag;
    qsizetype size;
    const char* data = ReadStringSpan(tag, size);
    // With Enabled false, the tagged string is decoded as stored, without descrambling.
    if (!Enabled)
        return DecodeString(tag, data, size);
    if (tag != TValueType::WString)
        return DecodeString(tag, Scramble(QByteArray(data, size), m_version.file).constData(), size);
    // A wide string is scrambled per character: the key byte goes into the low byte of character k.
    const std::array<quint8, 8> key = KeyOf(m_version);
    QString text = DecodeString(tag, data, size);
    QChar* chars = text.data();
    for (qsizetype k = 0; k < text.size(); ++k)
        chars[k] = QChar(char16_t(chars[k].unicode() ^ key[(k + 1) % 8]));
    return text;
}

// Writes a bare four-byte byte count and the UTF-8 bytes, unscrambled; the unscrambled branch of
// ReadStoredString reads this layout and recognizes valid UTF-8.
void TCryptWriter::WriteStoredUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    UInt32(quint32(bytes.size()));
    WriteRawBytes(bytes);
}
