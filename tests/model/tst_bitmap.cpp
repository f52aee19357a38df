/*
 * Checks the BMP encoder and decoder against files built byte by byte. makeBmp turns a BmpSpec
 * into a complete file, and patched rewrites single header fields of a valid file to make broken
 * variants. Round trips go through EncodeBmp and DecodeBmp and compare whole bitmaps, tiles and
 * the byte count the decoder reports as consumed. Data-driven slots pair each hand-made file with
 * the four pixels or the exact error text it must yield. A failed decode must leave both the
 * target and the consumed count untouched.
 */
#include "model/bitmap.h"

#include <QTest>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace {

// Hand-made Windows bitmap files for the decoder.
struct BmpSpec
{
    // Defaults describe a 2 by 2, 24-bit, uncompressed picture with a 40-byte header. A headerSize
    // of 12 selects the core header with 16-bit sizes, and a negative height marks rows stored
    // top-down.
    quint32 headerSize = 40;
    qint32 width = 2;
    qint32 height = 2;
    quint16 bitsPerPixel = 24;
    // 0 means uncompressed; 3 means bit fields, which need masks.
    quint32 compression = 0;
    // 0 leaves the palette size to the bit depth, for example 256 entries at 8 bits.
    quint32 colorsUsed = 0;
    QByteArray palette;
    // Colour masks: inside a header of 52 bytes or more, else right after it.
    QList<quint32> masks;
    // Pixel rows in file order, without padding.
    QList<QByteArray> rows;
};

// BMP stores multibyte fields little-endian whatever the host order, and the same holds for put32.
void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Writes the 14-byte file header, the info header, any masks that sit outside it, the palette and
// the padded rows. It then fills in the total size and the pixel offset, so every field agrees
// with the bytes that follow.
QByteArray makeBmp(const BmpSpec& spec)
{
    QByteArray header;
    put32(header, spec.headerSize);
    // Core header: width, height, planes and bit depth as 16-bit values, 12 bytes in all with the
    // size field.
    if (spec.headerSize == 12) {
        put16(header, quint16(spec.width));
        put16(header, quint16(spec.height));
        put16(header, 1);
        put16(header, spec.bitsPerPixel);
    } else {
        // Info header: the size, then width and height as 32 bits, planes, bit depth and
        // compression. Three zero fields follow (image size and both resolutions), then colours
        // used and a zero important-colour count: 40 bytes.
        put32(header, quint32(spec.width));
        put32(header, quint32(spec.height));
        put16(header, 1);
        put16(header, spec.bitsPerPixel);
        put32(header, spec.compression);
        put32(header, 0);
        put32(header, 0);
        put32(header, 0);
        put32(header, spec.colorsUsed);
        put32(header, 0);
    }
    QByteArray masks;
    for (const quint32 mask : spec.masks)
        put32(masks, mask);
    // In a 124-byte header the four masks land at bytes 40 to 55, and the zero fill below covers
    // the rest.
    if (spec.headerSize > 40) {
        header.append(masks);
        masks.clear();
    }
    // Zero-fills the header up to its declared size.
    header.append(QByteArray(qsizetype(spec.headerSize) - header.size(), '\0'));

    QByteArray pixels;
    for (QByteArray row : spec.rows) {
        // Rows are padded to a multiple of 4 bytes, so a 6-byte row gains 2 and a 2-byte row gains
        // 2. The outer % 4 gives 0 instead of 4 for a row that is already aligned.
        row.append(QByteArray((4 - row.size() % 4) % 4, '\0'));
        pixels.append(row);
    }
    // For validBmp this is 14 + 40 = 54, and the 16 pixel bytes make 70 in all, the figures the
    // error texts below expect.
    const quint32 offset = quint32(14 + header.size() + masks.size() + spec.palette.size());
    QByteArray file("BM");
    put32(file, offset + quint32(pixels.size()));
    put32(file, 0);
    put32(file, offset);
    return file + header + masks + spec.palette + pixels;
}

// A 2 by 2 picture in 24 bits, bottom-up.
QByteArray validBmp()
{
    BmpSpec spec;
    // Rows run bottom row first, and each pixel is stored as blue, green, red. The bottom row is
    // therefore red then green, and the top row blue then white.
    spec.rows = {QByteArray::fromHex("0000FF00FF00"), QByteArray::fromHex("FF0000FFFFFF")};
    return makeBmp(spec);
}

// Overwrites four little-endian bytes of a copy. Writing a 16-bit field this way also zeroes the
// two bytes after it, which is why the RLE8 case sets the bit depth at 28 first and the
// compression at 30 second.
QByteArray patched(QByteArray bytes, int offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

// An opaque colour built from tile number, column and row. With tiles below 5 and coordinates
// below 32, each part stays under 256, so every pixel of every tile differs.
quint32 testPixel(int tile, int x, int y)
{
    return 0xFF000000u | quint32(tile * 40) << 16 | quint32(x * 8) << 8 | quint32(y * 8);
}

} // namespace

class TestBitmap final : public QObject
{
    Q_OBJECT

private slots:
    void thumbnailStripRoundTrips();
    void oddSizesRoundTripWithRowPadding_data();
    void oddSizesRoundTripWithRowPadding();
    void decodesHandMadeFormats_data();
    void decodesHandMadeFormats();
    void embeddedBitmapReportsItsOwnSize();
    void malformedBitmapIsRejected_data();
    void malformedBitmapIsRejected();
    void everyTruncationIsRejected();
};

void TestBitmap::thumbnailStripRoundTrips()
{
    // Five thumbnails in a strip of 3 columns and 2 rows; the last tile keeps the magenta fill.
    const quint32 magenta = 0xFFFF00FF;
    TBitmap strip(3 * 32, 2 * 32, magenta);
    for (int k = 0; k < 5; ++k) {
        TThumbnail tile;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x)
                tile.SetPixel(x, y, testPixel(k, x, y));
        }
        // Tile k goes to column k % 3 and row k / 3, so tiles 0 to 4 fill every place except
        // column 2 of row 1.
        strip.DrawTile(k % 3, k / 3, tile);
    }
    strip.DrawTile(3, 0, TThumbnail()); // outside: ignored

    const QByteArray file = EncodeBmp(strip);
    // 54 header bytes and no palette, then 64 rows of 96 * 3 = 288 bytes, already a multiple of 4
    // and so unpadded.
    QCOMPARE(file.size(), 54 + 96 * 3 * 64);
    QVERIFY(file.startsWith("BM"));
    // The size field at offset 2 must match the real length of the file.
    QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 2), quint32(file.size()));
    QCOMPARE(qFromLittleEndian<qint32>(file.constData() + 22), 64); // bottom-up
    QCOMPARE(qFromLittleEndian<quint16>(file.constData() + 28), quint16(24));

    TBitmap decoded;
    qsizetype consumed = 0;
    QString error;
    QVERIFY2(DecodeBmp(file.constData(), file.size(), decoded, &consumed, &error), qPrintable(error));
    QCOMPARE(consumed, file.size());
    QCOMPARE(decoded.Width(), 96);
    QCOMPARE(decoded.Height(), 64);
    QVERIFY(decoded == strip);
    // Six tile places in a 3 by 2 strip, counting the one never drawn.
    QCOMPARE(decoded.TileColumns() * decoded.TileRows(), 6);
    for (int k = 0; k < 5; ++k) {
        const TThumbnail tile = decoded.Tile(k % 3, k / 3);
        QCOMPARE(tile.Pixel(0, 0), testPixel(k, 0, 0));
        QCOMPARE(tile.Pixel(31, 17), testPixel(k, 31, 17));
        QVERIFY(tile == strip.Tile(k % 3, k / 3));
    }
    TThumbnail fill;
    fill.Fill(magenta);
    QVERIFY(decoded.Tile(2, 1) == fill);
    // A place outside the strip yields a default thumbnail, just as drawing there was ignored.
    QVERIFY(decoded.Tile(3, 0) == TThumbnail());
}

void TestBitmap::oddSizesRoundTripWithRowPadding_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1x1") << 1 << 1;
    QTest::newRow("5x3") << 5 << 3;
    QTest::newRow("33x2") << 33 << 2;
    QTest::newRow("2x33") << 2 << 33;
}

void TestBitmap::oddSizesRoundTripWithRowPadding()
{
    QFETCH(int, width);
    QFETCH(int, height);
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y, 0xFF000000u | (quint32(x * 7919 + y * 104729) & 0xFFFFFF));
    }
    const QByteArray file = EncodeBmp(bitmap);
    // Each row of 3 * width bytes is rounded up to a multiple of 4. For 5x3 that gives 16-byte
    // rows and 54 + 48 = 102 bytes; for 33x2, 100-byte rows and 254 bytes.
    QCOMPARE(file.size(), 54 + ((width * 3 + 3) / 4 * 4) * height);
    TBitmap decoded;
    QVERIFY(DecodeBmp(file.constData(), file.size(), decoded, nullptr, nullptr));
    QVERIFY(decoded == bitmap);
    // An empty bitmap encodes to no bytes at all.
    QVERIFY(EncodeBmp(TBitmap()).isEmpty());
}

void TestBitmap::decodesHandMadeFormats_data()
{
    QTest::addColumn<QByteArray>("file");
    // Top left, top right, bottom left, bottom right.
    QTest::addColumn<QList<quint32>>("expected");

    const quint32 black = 0xFF000000, white = 0xFFFFFFFF;
    const quint32 red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;

    // One bit per pixel, highest bit leftmost. The bottom row 80 holds index 1 then 0 (white,
    // black), and the top row 40 holds 0 then 1.
    BmpSpec mono;
    mono.bitsPerPixel = 1;
    mono.palette = QByteArray::fromHex("00000000FFFFFF00");
    mono.rows = {QByteArray::fromHex("80"), QByteArray::fromHex("40")};
    QTest::newRow("1-bit") << makeBmp(mono) << QList<quint32> {black, white, white, black};

    // With colorsUsed 3 the palette is 12 bytes of blue, green, red, zero entries: red, green,
    // blue. High nibble first, the bottom row 21 is blue then green and the top row 02 is red then
    // blue.
    BmpSpec nibbles;
    nibbles.bitsPerPixel = 4;
    nibbles.colorsUsed = 3;
    nibbles.palette = QByteArray::fromHex("0000FF0000FF0000FF000000");
    nibbles.rows = {QByteArray::fromHex("21"), QByteArray::fromHex("02")};
    QTest::newRow("4-bit, 3 colours") << makeBmp(nibbles) << QList<quint32> {red, blue, blue, green};

    // Entry 0 stores 30 20 10 as blue, green, red, hence 0xFF102030. The first file row, 01 05, is
    // the bottom row.
    BmpSpec indexed;
    indexed.bitsPerPixel = 8;
    indexed.colorsUsed = 2;
    indexed.palette = QByteArray::fromHex("30201000EFCDAB00");
    indexed.rows = {QByteArray::fromHex("0105"), QByteArray::fromHex("0001")};
    // Index 5 lies beyond the palette: black.
    QTest::newRow("8-bit palettized") << makeBmp(indexed) << QList<quint32> {0xFF102030, 0xFFABCDEF, 0xFFABCDEF, black};

    // A core header has no colour count and uses three-byte palette entries, so the palette is a
    // full 256 entries of 3 bytes.
    BmpSpec core = indexed;
    core.headerSize = 12;
    core.colorsUsed = 0;
    core.palette = QByteArray::fromHex("302010EFCDAB") + QByteArray(254 * 3, '\0');
    QTest::newRow("8-bit, core header") << makeBmp(core) << QList<quint32> {0xFF102030, 0xFFABCDEF, 0xFFABCDEF, black};

    BmpSpec rgb;
    rgb.rows = {QByteArray::fromHex("0000FF00FF00"), QByteArray::fromHex("FF0000FFFFFF")};
    QTest::newRow("24-bit") << makeBmp(rgb) << QList<quint32> {blue, white, red, green};

    // Negative height, so the first file row is the top. With compression 0 the fourth byte (AA)
    // is not taken as alpha, and the pixel comes out opaque.
    BmpSpec topDown;
    topDown.bitsPerPixel = 32;
    topDown.height = -2;
    topDown.rows = {QByteArray::fromHex("332211AA00000000"), QByteArray::fromHex("FFFFFF0000FF0000")};
    QTest::newRow("32-bit top-down") << makeBmp(topDown) << QList<quint32> {0xFF112233, black, white, green};

    // Bit fields with a 40-byte header put the masks right after the header. 0xF800 is full red,
    // 0x07E0 full green, 0x001F full blue and 0xFFFF white, each channel widened to 8 bits.
    BmpSpec rgb565;
    rgb565.bitsPerPixel = 16;
    rgb565.compression = 3;
    rgb565.masks = {0xF800, 0x07E0, 0x001F};
    rgb565.rows = {QByteArray::fromHex("00F8E007"), QByteArray::fromHex("1F00FFFF")};
    QTest::newRow("16-bit 565 bit fields") << makeBmp(rgb565) << QList<quint32> {blue, white, red, green};

    // The alpha mask is applied as given and not multiplied into the colour. 0x80112233 stays half
    // transparent, and 0x00FF0000 keeps its red at alpha 0.
    BmpSpec v5;
    v5.headerSize = 124;
    v5.bitsPerPixel = 32;
    v5.compression = 3;
    v5.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    v5.rows = {QByteArray::fromHex("3322118000000000"), QByteArray::fromHex("FFFFFFFF0000FF00")};
    QTest::newRow("32-bit V5 with alpha") << makeBmp(v5) << QList<quint32> {white, 0x00FF0000, 0x80112233, 0};
}

void TestBitmap::decodesHandMadeFormats()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<quint32>, expected);
    TBitmap decoded;
    qsizetype consumed = 0;
    QString error;
    QVERIFY2(DecodeBmp(file.constData(), file.size(), decoded, &consumed, &error), qPrintable(error));
    // The whole buffer is consumed when nothing follows the bitmap.
    QCOMPARE(consumed, file.size());
    QCOMPARE(decoded.Width(), 2);
    QCOMPARE(decoded.Height(), 2);
    const QList<quint32> pixels {decoded.Pixel(0, 0), decoded.Pixel(1, 0), decoded.Pixel(0, 1), decoded.Pixel(1, 1)};
    QCOMPARE(pixels, expected);
}

void TestBitmap::embeddedBitmapReportsItsOwnSize()
{
    // Old files keep a bitmap inside each book record: reading goes on right behind it.
    const QByteArray bmp = validBmp();
    // Bytes after the bitmap are not counted, so consumed stops at 70.
    const QByteArray stream = bmp + "\x02\x07 and more";
    TBitmap decoded;
    qsizetype consumed = 0;
    QVERIFY(DecodeBmp(stream.constData(), stream.size(), decoded, &consumed, nullptr));
    QCOMPARE(consumed, bmp.size());

    // A file size field that cannot be right falls back to the end of the pixels.
    for (const quint32 fileSize : {0u, 5u, 0xFFFFFFFFu}) {
        // Sizes 0 and 5 are below the 70 real bytes and 0xFFFFFFFF lies beyond the buffer; each
        // time consumed is 54 + 16 = 70.
        const QByteArray odd = patched(bmp, 2, fileSize) + "tail";
        QVERIFY(DecodeBmp(odd.constData(), odd.size(), decoded, &consumed, nullptr));
        QCOMPARE(consumed, bmp.size());
    }
}

void TestBitmap::malformedBitmapIsRejected_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    const QByteArray bmp = validBmp();
    // 10 bytes cannot hold even the 14-byte file header.
    QTest::newRow("too short") << bmp.left(10) << "bitmap too short: 10 bytes";
    QTest::newRow("no signature") << QByteArray("XM") + bmp.mid(2) << "not a bitmap file: signature missing";
    QTest::newRow("header size 20") << patched(bmp, 14, 20) << "unknown bitmap header size 20";
    QTest::newRow("header past end") << patched(bmp, 14, 4000) << "bitmap header of 4000 bytes is cut off";
    QTest::newRow("zero width") << patched(bmp, 18, 0) << "empty bitmap (0 x 2)";
    QTest::newRow("zero height") << patched(bmp, 22, 0) << "empty bitmap (2 x 0)";
    // The width is read as signed, so -2 counts as empty rather than as a huge size.
    QTest::newRow("negative width") << patched(bmp, 18, quint32(-2)) << "empty bitmap (-2 x 2)";
    QTest::newRow("100000 high") << patched(bmp, 22, 100000) << "bitmap size 2 x 100000 is too large";
    // 0x80000000 read as a signed height is INT_MIN, and the message gives its magnitude rather
    // than a negative number.
    QTest::newRow("INT_MIN high") << patched(bmp, 22, 0x80000000u) << "bitmap size 2 x 2147483648 is too large";
    QTest::newRow("32768 squared") << patched(patched(bmp, 18, 32768), 22, 32768)
                                   << "bitmap size 32768 x 32768 is too large";
    // Bit depth 8 at 28 also zeroes the low half of the compression field; the second patch then
    // sets compression 1 at 30.
    QTest::newRow("RLE8") << patched(patched(bmp, 28, 8), 30, 1) << "bitmap compression 1 is not supported";
    QTest::newRow("7 bits") << patched(bmp, 28, 7) << "7 bits per pixel are not supported";
    // One byte short: 2 rows of 6 bytes padded to 8 need 16 bytes, and 15 remain after offset 54.
    QTest::newRow("truncated pixels") << bmp.chopped(1)
                                      << "bitmap pixel data of 16 bytes at offset 54 is cut off (15 bytes available)";
    QTest::newRow("offset past end") << patched(bmp, 10, 1000) << "bitmap pixel offset 1000 lies outside the 70 bytes";
    QTest::newRow("offset inside header") << patched(bmp, 10, 20) << "bitmap pixel offset 20 lies outside the 70 bytes";
    // 32000 * 3 = 96000 bytes per row, already aligned, times 8000 rows is 768000000. Such a
    // picture passes the size check and fails only on the bytes present, unlike 32768 squared.
    QTest::newRow("large picture, few bytes") << patched(patched(bmp, 18, 32000), 22,
        8000) << "bitmap pixel data of 768000000 bytes at offset 54 is cut off (16 bytes available)";

    BmpSpec indexed;
    indexed.bitsPerPixel = 8;
    indexed.palette = QByteArray(16, '\0');
    indexed.rows = {QByteArray(2, '\0'), QByteArray(2, '\0')};
    // colorsUsed 0 at 8 bits asks for 256 four-byte entries, 1024 bytes, but only 16 palette bytes
    // and 8 row bytes follow the header.
    QTest::newRow("palette cut off") << makeBmp(indexed) << "bitmap palette of 256 colours is cut off";

    BmpSpec masks;
    masks.bitsPerPixel = 32;
    masks.compression = 3;
    // Bit fields with a 40-byte header and no masks or rows: nothing follows the header, and the
    // masks are what is reported missing.
    QTest::newRow("masks cut off") << makeBmp(masks) << "bitmap colour masks are cut off";
}

void TestBitmap::malformedBitmapIsRejected()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    // A 1x1 bitmap and a consumed count of -1 show whether a failed decode changed either.
    TBitmap kept(1, 1, 0x12345678);
    qsizetype consumed = -1;
    QString message;
    QVERIFY(!DecodeBmp(file.constData(), file.size(), kept, &consumed, &message));
    QCOMPARE(message, error);
    QCOMPARE(consumed, qsizetype(-1));
    QVERIFY(kept == TBitmap(1, 1, 0x12345678));
}

void TestBitmap::everyTruncationIsRejected()
{
    BmpSpec indexed;
    indexed.bitsPerPixel = 8;
    indexed.colorsUsed = 4;
    indexed.palette = QByteArray(16, '\x7F');
    indexed.rows = {QByteArray(3, '\1'), QByteArray(3, '\2'), QByteArray(3, '\3')};
    indexed.width = 3;
    indexed.height = 3;
    // 3 rows of 3 bytes padded to 4 each, after 14 + 40 + 16 bytes, make 82 in all; every shorter
    // prefix is tried.
    const QByteArray file = makeBmp(indexed);
    TBitmap decoded;
    for (qsizetype size = 0; size < file.size(); ++size) {
        // A copy of exactly that size, so that the address sanitizer sees any read beyond it.
        const std::unique_ptr<char[]> prefix(new char[std::max<qsizetype>(size, 1)]);
        // At least one byte is allocated so that size 0 still has a usable pointer, and copying 0
        // bytes copies nothing.
        std::memcpy(prefix.get(), file.constData(), size);
        // The prefix length serves as the failure message, so a failing length is named.
        QVERIFY2(!DecodeBmp(prefix.get(), size, decoded, nullptr, nullptr), qPrintable(QString::number(size)));
    }
    // The complete file decodes, so the failures above come from the cut alone.
    QVERIFY(DecodeBmp(file.constData(), file.size(), decoded, nullptr, nullptr));
}

QTEST_GUILESS_MAIN(TestBitmap)
#include "tst_bitmap.moc"
