/*
 * Checks the tagged binary format of the filer types byte by byte, with one slot per value kind.
 * TFilerWriter output is compared with hand-written hex and with the bytes TaggedFileBuilder
 * builds independently, then a TFilerReader reads it back. Most slots run once per row of their
 * _data twin. TCryptWriter and TCryptReader add stored strings, which have no tag and whose
 * decoding depends on the file version set with SetVersion before the read. The last slot feeds
 * damaged bytes and compares the exact EDataRead detail, so any change to the error texts must be
 * made here too.
 */
#include "model/errors.h"
#include "model/filer.h"
#include "support/taggedfilebuilder.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using testsupport::TaggedFileBuilder;
using namespace Qt::StringLiterals;

namespace {

// Lets rows spell expected bytes as hex text, so tag and payload bytes read left to right in file
// order.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Copies the raw bytes of a TExtendedBytes into a QByteArray so they can be compared as hex with a
// row's expected encoding.
QByteArray extendedBytes(const TExtendedBytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Hands a row's bytes to the conversion functions, which take unsigned byte pointers; the pointer
// lives only as long as the QByteArray.
const uchar* ucharData(const QByteArray& bytes)
{
    return reinterpret_cast<const uchar*>(bytes.constData());
}

} // namespace

// QtTest runs each slot that has a matching _data slot once for every row added there, fetching
// the columns by name with QFETCH.
class TestFiler final : public QObject
{
    Q_OBJECT

private slots:
    void integerIsWrittenInShortestForm_data();
    void integerIsWrittenInShortestForm();
    void integerIsReadFromEveryWidth_data();
    void integerIsReadFromEveryWidth();
    void booleanIsTrueOnlyForTag09_data();
    void booleanIsTrueOnlyForTag09();
    void moneyHasKnownExtendedBytes_data();
    void moneyHasKnownExtendedBytes();
    void moneyRoundTripsExactly_data();
    void moneyRoundTripsExactly();
    void moneyMatchesHardwareDivisionOverWholeRange();
    void moneyReadRoundsHalfAwayFromZero_data();
    void moneyReadRoundsHalfAwayFromZero();
    void moneyAndDateAcceptIntegerTags();
    void dateRoundTrips();
    void taggedStringIsDecodedByTag_data();
    void taggedStringIsDecodedByTag();
    void writtenStringMatchesHandBuiltBytes_data();
    void writtenStringMatchesHandBuiltBytes();
    void storedStringRoundTrips_data();
    void storedStringRoundTrips();
    void scrambledStringOfOldFileIsDescrambled_data();
    void scrambledStringOfOldFileIsDescrambled();
    void skipValuePassesOverNestedLists();
    void writerMatchesHandBuiltRecord();
    void damagedDataThrowsPreciseReadError_data();
    void damagedDataThrowsPreciseReadError();
};

// Each value takes the smallest width that holds it: tag 0x02 plus one byte for -128..127, 0x03
// plus two little-endian bytes, 0x04 plus four. So 128 no longer fits a signed byte and becomes 03
// 80 00, and -129 becomes 03 7F FF.
void TestFiler::integerIsWrittenInShortestForm_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("0") << 0 << hex("0200");
    QTest::newRow("-1") << -1 << hex("02FF");
    QTest::newRow("127") << 127 << hex("027F");
    QTest::newRow("-128") << -128 << hex("0280");
    QTest::newRow("128") << 128 << hex("038000");
    QTest::newRow("-129") << -129 << hex("037FFF");
    QTest::newRow("32767") << 32767 << hex("03FF7F");
    QTest::newRow("-32768") << -32768 << hex("030080");
    QTest::newRow("32768") << 32768 << hex("0400800000");
    QTest::newRow("-32769") << -32769 << hex("04FF7FFFFF");
    QTest::newRow("INT_MAX") << std::numeric_limits<int>::max() << hex("04FFFFFF7F");
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min() << hex("0400000080");
}

void TestFiler::integerIsWrittenInShortestForm()
{
    QFETCH(int, value);
    QFETCH(QByteArray, expected);
    TFilerWriter writer;
    writer.WriteInteger(value);
    // Comparing as hex makes a failure print readable bytes instead of raw characters.
    QCOMPARE(writer.Buffer().toHex(), expected.toHex());
    QCOMPARE(TaggedFileBuilder().integer(value).bytes().toHex(), expected.toHex());

    // AtEnd after one read proves the reader consumed exactly the bytes the writer produced.
    TFilerReader reader(writer.TakeBuffer());
    QCOMPARE(reader.ReadInteger(), value);
    QVERIFY(reader.AtEnd());
}

// Rows force widths wider than needed, which the writer never emits but files may hold.
void TestFiler::integerIsReadFromEveryWidth_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("width");
    QTest::newRow("5 as 8-bit") << 5 << 1;
    QTest::newRow("5 as 16-bit") << 5 << 2;
    QTest::newRow("5 as 32-bit") << 5 << 4;
    QTest::newRow("-2 as 16-bit") << -2 << 2;
    QTest::newRow("-2 as 32-bit") << -2 << 4;
    QTest::newRow("-300 as 32-bit") << -300 << 4;
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min() << 4;
}

// The trailing integer(7) takes two bytes, so the total is 1 + width + 2. For width 4 that is 7
// bytes, with Position 5 after the first read. That shows the reader steps over exactly the width
// the tag names.
void TestFiler::integerIsReadFromEveryWidth()
{
    QFETCH(int, value);
    QFETCH(int, width);
    const QByteArray bytes = TaggedFileBuilder().integer(value, width).integer(7).bytes();
    QCOMPARE(bytes.size(), 1 + width + 2);
    TFilerReader reader(bytes);
    QCOMPARE(reader.ReadInteger(), value);
    QCOMPARE(reader.Position(), 1 + width);
    QCOMPARE(reader.ReadInteger(), 7);
}

// Only tag 0x09 reads as true; every other byte, including 0x08 and 0x00, reads as false and is
// still consumed.
void TestFiler::booleanIsTrueOnlyForTag09_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("expected");
    QTest::newRow("0x09") << hex("09") << true;
    QTest::newRow("0x08") << hex("08") << false;
    QTest::newRow("0x00") << hex("00") << false;
    QTest::newRow("0x02") << hex("02") << false;
    QTest::newRow("0xFF") << hex("FF") << false;
}

void TestFiler::booleanIsTrueOnlyForTag09()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, expected);
    TFilerReader reader(bytes);
    QCOMPARE(reader.ReadBoolean(), expected);
    QVERIFY(reader.AtEnd());

    // The writer always emits 09 for true and 08 for false, whatever the row.
    TFilerWriter writer;
    writer.WriteBoolean(true);
    writer.WriteBoolean(false);
    QCOMPARE(writer.Buffer(), TaggedFileBuilder().boolean(true).boolean(false).bytes());
    QCOMPARE(writer.Buffer(), hex("0908"));
}

// Money is a count of units, 10000 per whole (10000 is 1.0), carried as an 80-bit extended float.
// That is eight little-endian mantissa bytes with an explicit leading bit, then sign and exponent
// biased by 16383. 12.5 is 1.1001 binary times 2^3, so mantissa C8 and exponent 0x4002.
void TestFiler::moneyHasKnownExtendedBytes_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("extended");
    QTest::newRow("1.0") << qint64(10000) << 1.0 << hex("0000000000000080FF3F");
    QTest::newRow("12.5") << qint64(125000) << 12.5 << hex("00000000000000C80240");
    QTest::newRow("-2.0") << qint64(-20000) << -2.0 << hex("000000000000008000C0");
    QTest::newRow("0") << qint64(0) << 0.0 << hex("00000000000000000000");
}

void TestFiler::moneyHasKnownExtendedBytes()
{
    QFETCH(qint64, units);
    QFETCH(double, value);
    QFETCH(QByteArray, extended);
    QCOMPARE(extendedBytes(MoneyToExtended(units)).toHex(), extended.toHex());
    QCOMPARE(ExtendedToMoney(ucharData(extended)), units);
    QCOMPARE(ExtendedToDouble(ucharData(extended)), value);

    TFilerWriter writer;
    writer.WriteMoney(units);
    // The written value is tag 0x05 followed by the ten extended bytes.
    QCOMPARE(writer.Buffer().toHex(), (hex("05") + extended).toHex());
    TFilerReader reader(writer.TakeBuffer());
    QCOMPARE(reader.ReadMoney(), units);
    QVERIFY(reader.AtEnd());
}

// Rows include quotients by 10000 with no finite binary form, such as 3 or 333333333, and the
// qint64 limits, where rounding the division matters most.
void TestFiler::moneyRoundTripsExactly_data()
{
    QTest::addColumn<qint64>("units");
    const qint64 rows[] = {1, -1, 3, 5, -5, 9999, 10001, 123456789, -123456789, 333333333, 9223372036854775,
        -9223372036854775, 922337203685477580, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
        std::numeric_limits<qint64>::min() + 1};
    for (const qint64 units : rows)
        QTest::newRow(qPrintable(QString::number(units))) << units;
}

void TestFiler::moneyRoundTripsExactly()
{
    QFETCH(qint64, units);
    // The hand builder lets the FPU do the division; the writer must agree to the last bit.
    QCOMPARE(extendedBytes(MoneyToExtended(units)).toHex(), TaggedFileBuilder::extended(units).toHex());
    // A round trip needs reading to scale back and round to exactly the units written.
    TFilerWriter writer;
    writer.WriteMoney(units);
    TFilerReader reader(writer.TakeBuffer());
    QCOMPARE(reader.ReadMoney(), units);
}

void TestFiler::moneyMatchesHardwareDivisionOverWholeRange()
{
    // A fixed seed makes every run check the same 20000 values.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Every magnitude from a single unit up to the limits of qint64.
        const int bits = 1 + i % 63;
        // Shifting a 64-bit random right by 64 - bits keeps only bits random bits. With i = 0 that
        // gives 0 or 1; with i = 62 it gives up to 63 bits, so up to qint64 max. Odd i are
        // negated.
        qint64 units = qint64(random.generate64() >> (64 - bits));
        if (i % 2)
            units = -units;
        const TExtendedBytes bytes = MoneyToExtended(units);
        // QFAIL inside the loop stops at the first mismatch and names the value, without logging
        // the passing iterations.
        if (extendedBytes(bytes) != TaggedFileBuilder::extended(units))
            QFAIL(qPrintable(QStringLiteral("encoding of %1 differs").arg(units)));
        if (ExtendedToMoney(bytes.data()) != units)
            QFAIL(qPrintable(QStringLiteral("%1 does not round-trip").arg(units)));
    }
}

// Reading scales the extended value by 10000 and rounds halves away from zero, so 312.5 gives 313
// and -312.5 gives -313. A denormal and negative zero both give 0.
void TestFiler::moneyReadRoundsHalfAwayFromZero_data()
{
    QTest::addColumn<QByteArray>("extended");
    QTest::addColumn<qint64>("units");
    // 1/32 * 10000 = 312.5 exactly; 3/32 * 10000 = 937.5.
    QTest::newRow("1/32") << hex("0000000000000080FA3F") << qint64(313);
    QTest::newRow("-1/32") << hex("0000000000000080FABF") << qint64(-313);
    QTest::newRow("3/32") << hex("00000000000000C0FB3F") << qint64(938);
    QTest::newRow("denormal") << hex("01000000000000000000") << qint64(0);
    QTest::newRow("negative zero") << hex("00000000000000000080") << qint64(0);
}

void TestFiler::moneyReadRoundsHalfAwayFromZero()
{
    QFETCH(QByteArray, extended);
    QFETCH(qint64, units);
    QCOMPARE(ExtendedToMoney(ucharData(extended)), units);
}

// Integer tags are accepted where money or a date is expected: money scales them by 10000 (12
// gives 120000) and a date takes the number as is. The 8-byte form is accepted here although
// ReadInteger rejects it (see the 64-bit integer error row).
void TestFiler::moneyAndDateAcceptIntegerTags()
{
    const QByteArray bytes
        = TaggedFileBuilder().integer(12).integer(-3, 8).integer(70000).integer(45000).integer(-1, 8).bytes();
    TFilerReader reader(bytes);
    QCOMPARE(reader.ReadMoney(), qint64(120000));
    QCOMPARE(reader.ReadMoney(), qint64(-30000));
    QCOMPARE(reader.ReadMoney(), qint64(700000000));
    QCOMPARE(reader.ReadDate(), 45000.0);
    QCOMPARE(reader.ReadDate(), -1.0);
    QVERIFY(reader.AtEnd());
}

// Dates are written as tag 0x11 and eight bytes, all zero for 0.0, so fractions and far-off values
// come back exactly.
void TestFiler::dateRoundTrips()
{
    const double dates[] = {0.0, 45000.75, -693593.0, 2958465.999988426};
    TFilerWriter writer;
    TaggedFileBuilder builder;
    for (const double date : dates) {
        writer.WriteDate(date);
        builder.date(date);
    }
    QCOMPARE(writer.Buffer(), builder.bytes());
    QCOMPARE(writer.Buffer().left(9), hex("110000000000000000"));
    TFilerReader reader(writer.TakeBuffer());
    for (const double date : dates)
        QCOMPARE(reader.ReadDate(), date);
}

// Tag 0x06 has a one-byte length and 0x0C a four-byte length; 0x14 holds UTF-8 and 0x12 wide
// characters. Raw 0x06 bytes are read as UTF-8 when valid, otherwise as code page 1252. Bytes 1252
// leaves undefined keep their own code point, and overlong or surrogate sequences fall back byte
// by byte.
void TestFiler::taggedStringIsDecodedByTag_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString longText = QString(300, QLatin1Char('x'));
    QTest::newRow("0x06") << TaggedFileBuilder().taggedString("Vellumbrix").bytes() << QStringLiteral("Vellumbrix");
    QTest::newRow("0x06 empty") << hex("0600") << QString();
    QTest::newRow("0x0C") << TaggedFileBuilder().taggedString(longText).bytes() << longText;
    QTest::newRow("0x14") << TaggedFileBuilder().taggedString(u"Ünïcödé € 𝄞"_s).bytes() << u"Ünïcödé € 𝄞"_s;
    QTest::newRow("0x12") << TaggedFileBuilder().wideString(u"wide ☃ 𝄞"_s).bytes() << u"wide ☃ 𝄞"_s;
    QTest::newRow("0x06 UTF-8 bytes") << TaggedFileBuilder().taggedBytes("caf\xC3\xA9").bytes() << u"café"_s;
    QTest::newRow("0x06 cp1252 e-acute") << TaggedFileBuilder().taggedBytes("caf\xE9").bytes() << u"café"_s;
    QTest::newRow("0x06 cp1252 euro") << TaggedFileBuilder().taggedBytes("\x80").bytes() << u"€"_s;
    QTest::newRow("0x06 cp1252 quotes") << TaggedFileBuilder().taggedBytes("\x93q\x94 \x85").bytes() << u"“q” …"_s;
    QTest::newRow("undefined cp1252 byte")
        << TaggedFileBuilder().taggedBytes("\x81\x9D").bytes() << QString(QChar(0x81)) + QChar(0x9D);
    QTest::newRow("overlong UTF-8 is cp1252") << TaggedFileBuilder().taggedBytes("\xC0\xAF").bytes() << u"À¯"_s;
    QTest::newRow("UTF-8 surrogate is cp1252")
        << TaggedFileBuilder().taggedBytes("\xED\xA0\x80").bytes() << u"í\u00A0€"_s;
}

void TestFiler::taggedStringIsDecodedByTag()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    // The appended integer 0 proves the string read stopped exactly at its last byte.
    TFilerReader reader(bytes + hex("0200"));
    QCOMPARE(reader.ReadString(), expected);
    QCOMPARE(reader.ReadInteger(), 0);
}

// ASCII up to 255 characters is written as 0x06 with a length byte, and 256 switches to 0x0C with
// length 00 01 00 00. Any non-ASCII character, even é, makes the whole string 0x14 UTF-8: é
// becomes C3 A9 with length 2.
void TestFiler::writtenStringMatchesHandBuiltBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expectedStart");
    QTest::newRow("empty") << QString() << hex("0600");
    QTest::newRow("short ASCII") << QStringLiteral("Book") << hex("0604426F6F6B");
    QTest::newRow("255 ASCII") << QString(255, QLatin1Char('a')) << hex("06FF61");
    QTest::newRow("256 ASCII") << QString(256, QLatin1Char('a')) << hex("0C0001000061");
    QTest::newRow("Latin-1 is UTF-8") << u"é"_s << hex("1402000000C3A9");
    QTest::newRow("beyond BMP") << u"𝄞"_s << hex("1404000000F09D849E");
}

void TestFiler::writtenStringMatchesHandBuiltBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expectedStart);
    TFilerWriter writer;
    writer.WriteString(text);
    // Only the start is checked by hand because long strings would make the row unwieldy; the full
    // bytes are compared with the builder next.
    QVERIFY(writer.Buffer().startsWith(expectedStart));
    QCOMPARE(writer.Buffer(), TaggedFileBuilder().taggedString(text).bytes());
    TFilerReader reader(writer.TakeBuffer());
    QCOMPARE(reader.ReadString(), text);
    QVERIFY(reader.AtEnd());
}

// Stored strings have no tag, only a four-byte length, so an empty one is four zero bytes. The row
// name marks -1 as the case where no header version was read.
void TestFiler::storedStringRoundTrips_data()
{
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty, header unread") << -1 << QString();
    QTest::newRow("empty, 150") << 150 << QString();
    QTest::newRow("ASCII, 140") << 140 << QStringLiteral("The Hobbit");
    QTest::newRow("Unicode, 150") << 150 << u"Ölbaum – 東京 𝄞"_s;
}

void TestFiler::storedStringRoundTrips()
{
    QFETCH(int, fileVersion);
    QFETCH(QString, text);
    TCryptWriter writer;
    writer.WriteStoredString(text);
    QCOMPARE(writer.Buffer(), TaggedFileBuilder().storedString(text).bytes());
    if (text.isEmpty())
        QCOMPARE(writer.Buffer(), hex("00000000"));

    // The second string follows the first directly, so the first read must consume exactly its own
    // length.
    TCryptReader reader(writer.TakeBuffer() + TaggedFileBuilder().storedBytes("caf\xE9").bytes());
    reader.SetVersion(FileVersionOf(fileVersion));
    QCOMPARE(reader.ReadStoredString(), text);
    // Strings of older programs were stored in the 8-bit code page.
    QCOMPARE(reader.ReadStoredString(), u"café"_s);
    QVERIFY(reader.AtEnd());
}

// Each row pairs a file version with another whose scrambling differs, which the third read relies
// on.
void TestFiler::scrambledStringOfOldFileIsDescrambled_data()
{
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<int>("otherKeyVersion");
    QTest::newRow("139") << 139 << 120;
    QTest::newRow("130") << 130 << 110;
    QTest::newRow("121") << 121 << 120;
    QTest::newRow("120") << 120 << 121;
    QTest::newRow("110") << 110 << 130;
    QTest::newRow("100") << 100 << 130;
}

// Three strings share one buffer. The first decodes with the matching version, the empty one
// passes unchanged, and the third, scrambled for the other version, must not come back as the
// text.
void TestFiler::scrambledStringOfOldFileIsDescrambled()
{
    QFETCH(int, fileVersion);
    QFETCH(int, otherKeyVersion);
    const QString text = u"Café au lait, a longer title"_s;
    const QByteArray bytes = TaggedFileBuilder()
                                 .scrambledString(text, fileVersion)
                                 .scrambledString(QString(), fileVersion)
                                 .scrambledString(text, otherKeyVersion)
                                 .bytes();

    TCryptReader reader(bytes);
    reader.SetVersion(FileVersionOf(fileVersion));
    QCOMPARE(reader.ReadStoredString(), text);
    QCOMPARE(reader.ReadStoredString(), QString());
    QVERIFY(reader.ReadStoredString() != text);

    // Switched off, the reader hands over the bytes as stored.
    const QByteArray stored = bytes.mid(2, text.size());
    // Every character of the text is in Latin-1, so toLatin1 gives one byte per character and the
    // stored run is text.size() bytes long.
    QCOMPARE(TCryptReader::Scramble(text.toLatin1(), fileVersion).toHex(), stored.toHex());
    TCryptReader plain(bytes);
    plain.SetVersion(FileVersionOf(fileVersion));
    // With Enabled off, the same bytes are decoded as 8-bit text and not descrambled.
    plain.Enabled = false;
    QCOMPARE(plain.ReadStoredString(), DecodeEightBitText(stored.constData(), stored.size()));
}

void TestFiler::skipValuePassesOverNestedLists()
{
    const QByteArray bytes = TaggedFileBuilder().date(1.5).listBegin().storedString("not tagged").bytes();
    // A stored string is not a value: skipping stops at it.
    TFilerReader damaged(bytes);
    // The first skip passes the whole date; the second enters the list and meets the untagged
    // stored string.
    damaged.SkipValue();
    QVERIFY_THROWS_EXCEPTION(EDataRead, damaged.SkipValue());

    const QByteArray values = TaggedFileBuilder()
                                  .listBegin()
                                  .integer(1)
                                  .integer(100000)
                                  .integer(-1, 8)
                                  .money(5)
                                  .date(2.0)
                                  .boolean(true)
                                  .listBegin()
                                  .taggedString(u"é"_s)
                                  .wideString("w")
                                  .taggedString(QString(300, 'x'))
                                  .listEnd()
                                  .listEnd()
                                  .integer(42)
                                  .bytes();
    // The nested list, holding every tag kind, is skipped as one value, leaving the reader on 42.
    TFilerReader reader(values);
    reader.SkipValue();
    QCOMPARE(reader.ReadInteger(), 42);

    // Nesting in a damaged file must not exhaust the stack.
    TFilerReader deep(QByteArray(1000000, '\x01'));
    // Each byte opens another level with no end, so the reader must give up with a read error
    // rather than descend a million levels.
    QVERIFY_THROWS_EXCEPTION(EDataRead, deep.SkipValue());
}

void TestFiler::writerMatchesHandBuiltRecord()
{
    TCryptWriter writer;
    writer.WriteString("Vellumbrix");
    writer.WriteString("Book");
    writer.WriteInteger(150);
    writer.WriteListBegin();
    writer.WriteInteger(-1);
    writer.WriteStoredString(u"Ærø"_s);
    writer.WriteBoolean(true);
    writer.WriteMoney(199900);
    writer.WriteDate(45123.5);
    writer.WriteListEnd();
    const QByteArray expected = TaggedFileBuilder()
                                    .taggedString("Vellumbrix")
                                    .taggedString("Book")
                                    .integer(150)
                                    .listBegin()
                                    .integer(-1)
                                    .storedString(u"Ærø"_s)
                                    .boolean(true)
                                    .money(199900)
                                    .date(45123.5)
                                    .listEnd()
                                    .bytes();
    // Size must equal the length of the buffer the hand builder produced.
    QCOMPARE(writer.Size(), expected.size());
    QCOMPARE(writer.Buffer().toHex(), expected.toHex());

    TCryptReader reader(writer.TakeBuffer());
    QCOMPARE(reader.ReadString(), QStringLiteral("Vellumbrix"));
    QCOMPARE(reader.ReadString(), QStringLiteral("Book"));
    // The version is read from the record and set before the stored string, because stored-string
    // decoding depends on it.
    reader.SetVersion(FileVersionOf(reader.ReadInteger()));
    reader.ReadListBegin();
    QCOMPARE(reader.ReadInteger(), -1);
    QCOMPARE(reader.ReadStoredString(), u"Ærø"_s);
    QCOMPARE(reader.ReadBoolean(), true);
    QCOMPARE(reader.ReadMoney(), qint64(199900));
    QCOMPARE(reader.ReadDate(), 45123.5);
    // EndOfList only looks ahead; ReadListEnd then consumes the end marker, after which the reader
    // is at the end.
    QVERIFY(reader.EndOfList());
    reader.ReadListEnd();
    QVERIFY(reader.AtEnd());
}

// Details give the offset where the value starts, or where the payload starts for cut data, with
// the bytes left and needed. Lengths are checked against the remaining bytes before use: 0C
// FFFFFF7F claims 2147483647 with only abc left. A wide length of 0x80000000 reads as unsigned
// 2147483648. Money fails on exponent 7FFF (NaN, infinity), on values too large for qint64 units,
// and on qint64 max scaled by 10000.
void TestFiler::damagedDataThrowsPreciseReadError_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("detail");
    QTest::newRow("truncated integer")
        << "integer" << hex("0301")
        << "unexpected end of data at offset 1 reading a 16-bit integer (1 bytes left, 2 needed)";
    QTest::newRow("no data") << "boolean" << QByteArray()
                             << "unexpected end of data at offset 0 reading a boolean (0 bytes left, 1 needed)";
    QTest::newRow("wrong tag") << "integer" << hex("07")
                               << "unexpected value tag 0x07 at offset 0 (expected an integer)";
    QTest::newRow("64-bit integer") << "integer" << TaggedFileBuilder().integer(1, 8).bytes()
                                    << "unexpected value tag 0x13 at offset 0 (expected an integer)";
    QTest::newRow("string is no list") << "listBegin" << hex("0600")
                                       << "unexpected value tag 0x06 at offset 0 (expected a list begin)";
    QTest::newRow("integer is no string")
        << "string" << hex("0200") << "unexpected value tag 0x02 at offset 0 (expected a string)";
    QTest::newRow("string length 2 GB") << "string" << hex("0CFFFFFF7F616263")
                                        << "string length 2147483647 at offset 0 exceeds the 3 remaining bytes";
    QTest::newRow("wide string length 2G chars")
        << "string" << hex("1200000080") << "string length 2147483648 at offset 0 exceeds the 0 remaining bytes";
    QTest::newRow("short string cut") << "string" << hex("0605616263")
                                      << "string length 5 at offset 0 exceeds the 3 remaining bytes";
    QTest::newRow("stored string length 4 GB") << "storedString" << hex("02FFFFFFFF") + QByteArray(40, 'x')
                                               << "string length 4294967295 at offset 1 exceeds the 40 remaining bytes";
    QTest::newRow("list end missing at end of data")
        << "list" << TaggedFileBuilder().listBegin().integer(1).integer(2).bytes()
        << "unexpected end of data at offset 5 reading a list end (0 bytes left, 1 needed)";
    QTest::newRow("money NaN") << "money"
                               << hex("05"
                                      "00000000000000C0"
                                      "FF7F")
                               << "invalid money value at offset 0";
    QTest::newRow("money infinity") << "money"
                                    << hex("05"
                                           "0000000000000080"
                                           "FF7F")
                                    << "invalid money value at offset 0";
    QTest::newRow("money huge") << "money"
                                << hex("05"
                                       "0000000000000080"
                                       "FE7F")
                                << "invalid money value at offset 0";
    QTest::newRow("money 2^63") << "money"
                                << hex("05"
                                       "0000000000000080"
                                       "3E40")
                                << "invalid money value at offset 0";
    QTest::newRow("money from huge integer")
        << "money" << TaggedFileBuilder().integer(std::numeric_limits<qint64>::max(), 8).bytes()
        << "invalid money value at offset 0";
    QTest::newRow("truncated money")
        << "money" << hex("050000")
        << "unexpected end of data at offset 1 reading an extended number (2 bytes left, 10 needed)";
    QTest::newRow("date NaN") << "date" << TaggedFileBuilder().date(std::nan("")).bytes()
                              << "invalid date value at offset 0";
    QTest::newRow("raw bytes past end")
        << "raw5" << hex("0102") << "unexpected end of data at offset 0 reading raw bytes (2 bytes left, 5 needed)";
    QTest::newRow("seek past end") << "seek5" << hex("0102") << "seek to offset 5 outside the 2 bytes of data";
}

void TestFiler::damagedDataThrowsPreciseReadError()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, detail);
    // Rows name their operation by string, and each lambda performs one read on the shared reader.
    const QHash<QString, std::function<void(TCryptReader&)>> operations = {
        {"integer", [](TCryptReader& r) { r.ReadInteger(); }},
        {"boolean", [](TCryptReader& r) { r.ReadBoolean(); }},
        {"listBegin", [](TCryptReader& r) { r.ReadListBegin(); }},
        {"string", [](TCryptReader& r) { r.ReadString(); }},
        {"storedString",
            [](TCryptReader& r) {
                // Stored strings have no tag, so the reader seeks past the first byte and the
                // length is reported at offset 1.
                r.Seek(1);
                r.ReadStoredString();
            }},
        {"list",
            [](TCryptReader& r) {
                r.ReadListBegin();
                while (!r.EndOfList())
                    r.ReadInteger();
                r.ReadListEnd();
            }},
        {"money", [](TCryptReader& r) { r.ReadMoney(); }},
        {"date", [](TCryptReader& r) { r.ReadDate(); }},
        {"raw5", [](TCryptReader& r) { r.ReadRawBytes(5); }},
        {"seek5", [](TCryptReader& r) { r.Seek(5); }},
    };
    QVERIFY(operations.contains(operation));
    TCryptReader reader(bytes);
    // A version is set because the stored-string operation needs one for decoding.
    reader.SetVersion(FileVersionOf(150));
    try {
        operations[operation](reader);
        // Reached only if the operation returned without throwing.
        QFAIL("no read error");
    } catch (const EDataRead& error) {
        QCOMPARE(error.Detail(), detail);
        // Message is the same short text for every read error; the specifics are only in Detail.
        QCOMPARE(error.Message(), QStringLiteral("Read Error"));
    }
}

QTEST_GUILESS_MAIN(TestFiler)
#include "tst_filer.moc"
