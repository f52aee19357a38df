#pragma once

#include "fileversion.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

// The byte layer of the collection file: tagged values as the binary filer writes them,
// plus the untagged "stored strings" of the crypt reader and writer.
// All integers are little-endian. Every read failure throws EDataRead with a detail text.

enum class TValueType : quint8 {
    Null = 0x00, // list end
    List = 0x01,
    Int8 = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    Extended = 0x05,
    String = 0x06,
    False = 0x08,
    True = 0x09,
    LString = 0x0C,
    Date = 0x11,
    WString = 0x12,
    Int64 = 0x13,
    Utf8String = 0x14,
};

// Money is kept in units of 1/10000. In the file it is an x87 80-bit extended number
// (8 bytes mantissa with explicit integer bit, then sign and 15-bit exponent).
using TExtendedBytes = std::array<uchar, 10>;

// The correctly rounded (round-half-even) extended value of units / 10000.
TExtendedBytes MoneyToExtended(qint64 units);
// round-half-away-from-zero(value * 10000), computed exactly; NaN, infinities and values
// outside the qint64 range throw EDataRead("invalid money value ...").
qint64 ExtendedToMoney(const uchar* bytes);
// The nearest double (NaN and infinities carried over).
double ExtendedToDouble(const uchar* bytes);

// 8-bit text of old files and of short tagged strings: UTF-8 when the bytes are valid UTF-8,
// otherwise Windows-1252 (the five undefined bytes map to the code points of the same value).
QString DecodeEightBitText(const char* data, qsizetype size);

class TFilerReader
{
public:
    explicit TFilerReader(QByteArray data);
    virtual ~TFilerReader() = default;
    TFilerReader(const TFilerReader&) = delete;
    TFilerReader& operator=(const TFilerReader&) = delete;

    // The tag of the next value without consuming it.
    TValueType NextValue() const;
    TValueType ReadValue();
    // Skips one complete value of any known kind (lists included).
    void SkipValue();

    // Most integers of a file are one byte: those are read inline, the rest out of line.
    qint32 ReadInteger()
    {
        if (m_pos + 2 <= m_data.size() && m_bytes[m_pos] == quint8(TValueType::Int8)) {
            const qint32 value = qint8(m_bytes[m_pos + 1]);
            m_pos += 2;
            return value;
        }
        return ReadWideInteger();
    }
    bool ReadBoolean();
    qint64 ReadMoney();
    double ReadDate();
    void ReadListBegin();
    void ReadListEnd();
    // True when the next byte is a list end; running out of data here is a read error.
    bool EndOfList() const;
    QString ReadString();
    QByteArray ReadRawBytes(qsizetype count);

    qsizetype Position() const { return m_pos; }
    void Seek(qsizetype pos);
    qsizetype Remaining() const { return m_data.size() - m_pos; }
    bool AtEnd() const { return m_pos >= m_data.size(); }
    const QByteArray& Data() const { return m_data; }

protected:
    // Payload of a tagged string inside the data: its tag, start and size in bytes
    // (for WString the bytes are UTF-16LE). The position is left after the string.
    const char* ReadStringSpan(TValueType& tag, qsizetype& size);
    static QString DecodeString(TValueType tag, const char* data, qsizetype size);

    qint32 ReadWideInteger();
    void Need(qsizetype count, const char* what) const;
    [[noreturn]] void ThrowUnexpectedTag(quint8 tag, qsizetype offset, const char* expected) const;
    quint8 TakeByte();
    quint16 TakeUInt16();
    quint32 TakeUInt32();
    quint64 TakeUInt64();
    qint64 ReadIntegerPayload(quint8 tag);

    QByteArray m_data;
    const uchar* m_bytes;
    qsizetype m_pos = 0;
};

class TFilerWriter
{
public:
    explicit TFilerWriter(qsizetype reserve = 128000);
    // Writes into a buffer used before (kept at its capacity), grown to at least reserve.
    TFilerWriter(QByteArray buffer, qsizetype reserve);
    virtual ~TFilerWriter() = default;

    // The commonest values are written inline: a save writes millions of them.
    void WriteInteger(qint32 value)
    {
        if (value >= -128 && value <= 127) {
            char* at = Grow(2);
            at[0] = char(TValueType::Int8);
            at[1] = char(qint8(value));
        } else {
            WriteWideInteger(value);
        }
    }
    void WriteBoolean(bool value);
    void WriteMoney(qint64 units);
    void WriteDate(double value);
    void WriteListBegin();
    void WriteListEnd();
    void WriteString(const QString& text);
    void WriteRawBytes(const QByteArray& bytes);
    void WriteRawBytes(const char* data, qsizetype size);

    const QByteArray& Buffer() const;
    QByteArray TakeBuffer();
    qsizetype Size() const { return m_size; }

    // A large file is written through one small buffer: whenever the buffer is full, its bytes
    // go to the sink and it starts again, so no address space of the whole file's size is faulted
    // in and the bytes are still in the cache when written. Buffer() then holds only the rest;
    // Flush hands that over too. The sink reports a failure by throwing.
    using TSink = std::function<void(const char* data, qsizetype size)>;
    void SetSink(TSink sink);
    void Flush();

protected:
    // Room for n more bytes at the end; the buffer grows geometrically and is cut to size only
    // when it is handed out, so writing a value never goes through a general append.
    char* Grow(qsizetype n)
    {
        if (m_size + n > m_buffer.size())
            Expand(n);
        char* at = m_buffer.data() + m_size;
        m_size += n;
        return at;
    }
    void Expand(qsizetype n);
    void WriteWideInteger(qint32 value);
    void Byte(quint8 value) { *Grow(1) = char(value); }
    void UInt16(quint16 value);
    void UInt32(quint32 value)
    {
        char* at = Grow(4);
        at[0] = char(value);
        at[1] = char(value >> 8);
        at[2] = char(value >> 16);
        at[3] = char(value >> 24);
    }
    void UInt64(quint64 value);
    // An all-ASCII text, one byte per character, straight into the buffer.
    void Ascii(const QString& text);
    // The text's ASCII characters narrowed into a place of text.size() bytes; false (with the
    // place partly written) as soon as a character is not ASCII.
    static bool NarrowAscii(const QString& text, char* at)
    {
        const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
        char16_t any = 0;
        for (qsizetype i = 0, n = text.size(); i < n; ++i) {
            any |= chars[i];
            at[i] = char(chars[i]);
        }
        return any < 0x80;
    }

    mutable QByteArray m_buffer;
    qsizetype m_size = 0;
    TSink m_sink;
};

class TCryptReader : public TFilerReader
{
public:
    using TFilerReader::TFilerReader;

    bool Enabled = true;

    // The layout of the file being read: the current one until the header names another.
    const TFileVersion& Version() const { return m_version; }
    void SetVersion(const TFileVersion& version) { m_version = version; }

    QString ReadStoredString();

    // The key that scrambles strings of a file version (all zero where strings are plain).
    static std::array<quint8, 8> ScrambleKey(int fileVersion);
    // Byte k is combined with key byte (k + 1) mod 8; applying it twice gives the bytes back.
    static QByteArray Scramble(QByteArray bytes, int fileVersion);

private:
    static std::array<quint8, 8> KeyOf(const TFileVersion& version);

    TFileVersion m_version;
};

class TCryptWriter : public TFilerWriter
{
public:
    using TFilerWriter::TFilerWriter;

    // 4-byte length and the UTF-8 bytes; never scrambled.
    void WriteStoredString(const QString& text)
    {
        // Nearly every text is ASCII: copied while checked, and only rewritten when it was not.
        const qsizetype n = text.size();
        char* at = Grow(4 + n);
        if (NarrowAscii(text, at + 4)) {
            at[0] = char(n);
            at[1] = char(n >> 8);
            at[2] = char(n >> 16);
            at[3] = char(n >> 24);
            return;
        }
        m_size -= 4 + n;
        WriteStoredUtf8(text);
    }

private:
    void WriteStoredUtf8(const QString& text);
};
