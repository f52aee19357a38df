/*
 * Converts between an in-memory ARGB pixel grid and Windows bitmap file bytes, and copies 32 by 32
 * thumbnail tiles into and out of that grid. EncodeBmp writes a file header, a 40-byte info header
 * and 24-bit rows stored bottom-up and padded to four bytes, so alpha is lost. DecodeBmp checks
 * the headers, reads the colour masks and palette, and checks that all pixel data lies inside the
 * available bytes before it reads any pixel. It fills a fresh TBitmap and moves it into the
 * caller's bitmap only at the end. PeekBmpSize reads only the dimensions, and TChannel scales a
 * bit-field channel to 8 bits.
 */
#include "bitmap.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <limits>

namespace {

// BITMAPFILEHEADER is 14 bytes, so the size of the header that follows is the 32-bit value at
// offset 14; the core header is 12 bytes and the info header 40.
constexpr qsizetype kFileHeaderSize = 14;
constexpr quint32 kCoreHeaderSize = 12;
constexpr quint32 kInfoHeaderSize = 40;
// Compression codes from the info header: BI_RGB, BI_BITFIELDS and BI_ALPHABITFIELDS.
constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiBitfields = 3;
constexpr quint32 kBiAlphaBitfields = 6;
// Alpha byte of a fully opaque ARGB pixel; palette colours and Rgb results always carry it.
constexpr quint32 kOpaque = 0xFF000000u;

// Bitmap fields are little-endian whatever the host order; p must have 2 readable bytes, and 4 for
// U32.
quint16 U16(const uchar* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 U32(const uchar* p)
{
    return qFromLittleEndian<quint32>(p);
}

// Stores the message only when the caller asked for one, and returns false so that callers can
// write return Fail(...).
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
class TChannel
{
public:
    // A zero mask leaves m_bits at 0, so the channel reads as absent. For mask 0x03E0, countr_zero
    // gives shift 5, and 0x1F gives 5 bits with m_max 31. Only the lowest run of ones counts.
    explicit TChannel(quint32 mask)
    {
        if (mask == 0)
            return;
        m_shift = std::countr_zero(mask);
        m_bits = std::countr_one(mask >> m_shift);
        m_max = (quint64(1) << m_bits) - 1;
    }
    bool IsPresent() const { return m_bits > 0; }
    // An absent channel yields 0, so callers substitute 0xFF for a missing alpha.
    quint32 Extract(quint32 value) const
    {
        if (m_bits == 0)
            return 0;
        const quint64 raw = (quint64(value) >> m_shift) & m_max;
        // With 8 or more bits the low bits are dropped: a 10-bit value of 1023 shifted right by 2
        // gives 255.
        if (m_bits >= 8)
            return quint32(raw >> (m_bits - 8));
        // With fewer bits the value is scaled and rounded: the 5-bit value 16 gives (4080 + 15) /
        // 31 = 132, and 31 gives 255.
        return quint32((raw * 255 + m_max / 2) / m_max);
    }

private:
    int m_shift = 0;
    int m_bits = 0;
    quint64 m_max = 0;
};

// Callers pass byte values, so each channel stays inside its own 8 bits.
quint32 Rgb(quint32 red, quint32 green, quint32 blue)
{
    return kOpaque | (red << 16) | (green << 8) | blue;
}

} // namespace

TBitmap::TBitmap(int width, int height, quint32 color)
{
    SetSize(width, height, color);
}

void TBitmap::SetSize(int width, int height, quint32 color)
{
    // Negative sizes become 0, and the pixel count is computed in size_t so that width times
    // height cannot overflow int.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.assign(std::size_t(m_width) * std::size_t(m_height), color);
}

void TBitmap::Fill(quint32 color)
{
    std::fill(m_pixels.begin(), m_pixels.end(), color);
}

void TBitmap::DrawTile(int column, int row, const TThumbnail& tile)
{
    // qint64 keeps column times 32 from overflowing. Each pixel outside the bitmap is skipped, so
    // a tile at the edge draws in part and one far outside draws nothing.
    const qint64 left = qint64(column) * TThumbnail::Size;
    const qint64 top = qint64(row) * TThumbnail::Size;
    for (int y = 0; y < TThumbnail::Size; ++y) {
        const qint64 py = top + y;
        if (py < 0 || py >= m_height)
            continue;
        for (int x = 0; x < TThumbnail::Size; ++x) {
            const qint64 px = left + x;
            if (px >= 0 && px < m_width)
                SetPixel(int(px), int(py), tile.Pixel(x, y));
        }
    }
}

TThumbnail TBitmap::Tile(int column, int row) const
{
    // A default tile is all zeros, so pixels that fall outside the bitmap stay 0.
    TThumbnail tile;
    const qint64 left = qint64(column) * TThumbnail::Size;
    const qint64 top = qint64(row) * TThumbnail::Size;
    for (int y = 0; y < TThumbnail::Size; ++y) {
        const qint64 py = top + y;
        if (py < 0 || py >= m_height)
            continue;
        for (int x = 0; x < TThumbnail::Size; ++x) {
            const qint64 px = left + x;
            if (px >= 0 && px < m_width)
                tile.SetPixel(x, y, Pixel(int(px), int(py)));
        }
    }
    return tile;
}

QByteArray EncodeBmp(const TBitmap& bitmap)
{
    if (bitmap.IsEmpty())
        return {};
    const qint64 width = bitmap.Width();
    const qint64 height = bitmap.Height();
    // Each row takes 3 bytes per pixel rounded up to a multiple of 4. Width 5 gives 15 + 3 = 18,
    // masked down to 16.
    const qint64 stride = (width * 3 + 3) & ~qint64(3);
    const qint64 imageSize = stride * height;
    const qint64 fileSize = kFileHeaderSize + kInfoHeaderSize + imageSize;
    // The size field in the header is 32 bits, so a larger file yields an empty array instead of a
    // wrong header.
    if (fileSize > qint64(std::numeric_limits<quint32>::max()))
        return {};

    // Zero-filled, so the row padding and the header fields not written below (resolution, colour
    // counts) are 0.
    QByteArray file(fileSize, '\0');
    auto* p = reinterpret_cast<uchar*>(file.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian(quint32(fileSize), p + 2);
    // Pixel data starts right after the two headers, at byte 54.
    qToLittleEndian(quint32(kFileHeaderSize + kInfoHeaderSize), p + 10);
    uchar* info = p + kFileHeaderSize;
    qToLittleEndian(kInfoHeaderSize, info);
    qToLittleEndian(qint32(width), info + 4);
    // A positive height tells readers that rows are stored bottom-up.
    qToLittleEndian(qint32(height), info + 8);
    qToLittleEndian(quint16(1), info + 12); // planes
    qToLittleEndian(quint16(24), info + 14);
    qToLittleEndian(kBiRgb, info + 16);
    qToLittleEndian(quint32(imageSize), info + 20);

    const quint32* pixels = bitmap.Pixels().data();
    uchar* rows = info + kInfoHeaderSize;
    for (qint64 y = 0; y < height; ++y) {
        // Bottom-up: the first row in the file is the last of the picture.
        uchar* out = rows + (height - 1 - y) * stride;
        const quint32* in = pixels + y * width;
        for (qint64 x = 0; x < width; ++x) {
            // Bytes go out as blue, green, red; the alpha byte is dropped.
            const quint32 argb = in[x];
            *out++ = uchar(argb);
            *out++ = uchar(argb >> 8);
            *out++ = uchar(argb >> 16);
        }
    }
    return file;
}

bool PeekBmpSize(const char* data, qsizetype available, int* width, int* height)
{
    const auto* p = reinterpret_cast<const uchar*>(data);
    // Needs the 14-byte file header plus the 4-byte header size field before anything is read.
    if (!data || available < kFileHeaderSize + 4 || p[0] != 'B' || p[1] != 'M')
        return false;
    const quint32 headerSize = U32(p + 14);
    const uchar* header = p + kFileHeaderSize;
    // Core headers hold 16-bit unsigned dimensions.
    if (headerSize == kCoreHeaderSize && available >= kFileHeaderSize + kCoreHeaderSize) {
        *width = U16(header + 4);
        *height = U16(header + 6);
        return true;
    }
    if (headerSize < kInfoHeaderSize || available < kFileHeaderSize + kInfoHeaderSize)
        return false;
    // Height is signed, and negative means top-down. It is negated in 64 bits and capped at
    // kMaxBmpDimension + 1, so the most negative value cannot overflow int and still reads as too
    // large. Width is returned unchecked and may be zero or negative.
    const qint64 h = qint32(U32(header + 8));
    *width = qint32(U32(header + 4));
    *height = int(h < 0 ? std::min<qint64>(-h, kMaxBmpDimension + 1) : h);
    return true;
}

bool DecodeBmp(const char* data, qsizetype available, TBitmap& out, qsizetype* consumed, QString* error, int maxRows)
{
    const auto* p = reinterpret_cast<const uchar*>(data);
    // Reading the header size at offset 14 needs 18 bytes.
    if (!data || available < kFileHeaderSize + 4)
        return Fail(error, QStringLiteral("bitmap too short: %1 bytes").arg(std::max<qsizetype>(available, 0)));
    if (p[0] != 'B' || p[1] != 'M')
        return Fail(error, QStringLiteral("not a bitmap file: signature missing"));
    const quint32 fileSize = U32(p + 2);
    const quint32 pixelOffset = U32(p + 10);
    const quint32 headerSize = U32(p + 14);
    // Accepts 12 or anything from 40 up. Longer headers such as V4 and V5 are read through their
    // first 40 bytes.
    if (headerSize != kCoreHeaderSize && headerSize < kInfoHeaderSize)
        return Fail(error, QStringLiteral("unknown bitmap header size %1").arg(headerSize));
    // available is at least 18 here, so the subtraction cannot go negative.
    if (headerSize > quint64(available - kFileHeaderSize))
        return Fail(error, QStringLiteral("bitmap header of %1 bytes is cut off").arg(headerSize));

    const uchar* header = p + kFileHeaderSize;
    qint64 width;
    qint64 height;
    int bitsPerPixel;
    quint32 compression = kBiRgb;
    quint32 colorsUsed = 0;
    int paletteEntrySize;
    // Core headers have no compression or colour count, and their palette entries are 3 bytes with
    // no reserved byte.
    if (headerSize == kCoreHeaderSize) {
        width = U16(header + 4);
        height = U16(header + 6);
        bitsPerPixel = U16(header + 10);
        paletteEntrySize = 3;
    } else {
        width = qint32(U32(header + 4));
        height = qint32(U32(header + 8));
        bitsPerPixel = U16(header + 14);
        compression = U32(header + 16);
        colorsUsed = U32(header + 32);
        paletteEntrySize = 4;
    }
    // A negative height marks top-down row order; after this, height is the row count.
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (width <= 0 || height <= 0)
        return Fail(error, QStringLiteral("empty bitmap (%1 x %2)").arg(width).arg(height));
    // Each side is checked before the product, so the product stays at most 2^30. 16384 by 16384
    // (2^28 pixels) passes, and 32768 by 32768 fails.
    if (width > kMaxBmpDimension || height > kMaxBmpDimension || width * height > kMaxBmpPixels)
        return Fail(error, QStringLiteral("bitmap size %1 x %2 is too large").arg(width).arg(height));

    const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (compression != kBiRgb && !bitfields)
        return Fail(error, QStringLiteral("bitmap compression %1 is not supported").arg(compression));
    // Palette depths and 24 bits cannot use bit fields. 16 and 32 bits take either plain or
    // bit-field layouts.
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (bitfields)
            return Fail(error, QStringLiteral("bit fields with %1 bits per pixel").arg(bitsPerPixel));
        break;
    case 16:
    case 32:
        break;
    default:
        return Fail(error, QStringLiteral("%1 bits per pixel are not supported").arg(bitsPerPixel));
    }

    // Position just past the header; masks not stored inside the header follow here.
    qint64 pos = kFileHeaderSize + headerSize;
    quint32 masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    if (bitfields) {
        const int maskCount = compression == kBiAlphaBitfields ? 4 : 3;
        const uchar* maskData;
        // Masks are read from inside the header when it is long enough to hold them; otherwise 12
        // or 16 bytes follow the header, and pos moves past them.
        if (headerSize >= kInfoHeaderSize + 4 * quint32(maskCount)) {
            maskData = header + kInfoHeaderSize;
        } else {
            if (available - pos < 4 * maskCount)
                return Fail(error, QStringLiteral("bitmap colour masks are cut off"));
            maskData = p + pos;
            pos += 4 * maskCount;
        }
        for (int i = 0; i < maskCount; ++i)
            masks[i] = U32(maskData + 4 * i);
        // Version 4 and 5 headers carry the alpha mask after the three colour masks.
        if (maskCount == 3 && headerSize >= kInfoHeaderSize + 16)
            masks[3] = U32(header + kInfoHeaderSize + 12);
    } else if (bitsPerPixel == 16) {
        // Plain 16-bit pixels are 5-5-5 with the top bit unused and no alpha, so they decode as
        // opaque.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bitsPerPixel == 32) {
        // Plain 32-bit pixels ignore the top byte: the alpha mask stays 0, so they are opaque.
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }

    // Unlisted palette indices read as opaque black.
    std::array<quint32, 256> palette;
    palette.fill(kOpaque);
    if (bitsPerPixel <= 8) {
        const quint32 maxColors = 1u << bitsPerPixel;
        // A count of 0, or one above what the depth can index, means the full table: 8 bits per
        // pixel with a count of 0 reads 256 entries.
        const quint32 count = (colorsUsed == 0 || colorsUsed > maxColors) ? maxColors : colorsUsed;
        if (available - pos < qint64(count) * paletteEntrySize)
            return Fail(error, QStringLiteral("bitmap palette of %1 colours is cut off").arg(count));
        for (quint32 i = 0; i < count; ++i) {
            const uchar* entry = p + pos + qint64(i) * paletteEntrySize;
            // Entries are stored blue, green, red; any fourth byte is ignored.
            palette[i] = Rgb(entry[2], entry[1], entry[0]);
        }
    }

    // Rows are padded to 32 bits. At 4 bits per pixel, width 10 is 40 bits, giving (40 + 31) / 32
    // = 2 words, or 8 bytes.
    const qint64 stride = ((width * bitsPerPixel + 31) / 32) * 4;
    const qint64 imageSize = stride * height;
    if (pixelOffset < kFileHeaderSize + headerSize || pixelOffset >= quint64(available))
        return Fail(
            error, QStringLiteral("bitmap pixel offset %1 lies outside the %2 bytes").arg(pixelOffset).arg(available));
    // The whole image must fit, even when maxRows limits how much is decoded.
    if (imageSize > available - qint64(pixelOffset)) {
        return Fail(error,
            QStringLiteral("bitmap pixel data of %1 bytes at offset %2 is cut off (%3 bytes available)")
                .arg(imageSize)
                .arg(pixelOffset)
                .arg(available - qint64(pixelOffset)));
    }

    // A negative maxRows decodes everything. With maxRows 0 the result stays empty and the call
    // still succeeds.
    const qint64 rows = maxRows >= 0 && maxRows < height ? maxRows : height;
    TBitmap result;
    if (rows > 0)
        result.SetSize(static_cast<int>(width), static_cast<int>(rows));
    const TChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    quint32* target = result.Pixels().data();
    // y counts rows in file order, and imageRow is the picture row. Bottom-up, with height 100 and
    // maxRows 10, file rows 90 to 99 fill picture rows 9 down to 0, and every other row is
    // skipped.
    for (qint64 y = 0; y < height; ++y) {
        const qint64 imageRow = topDown ? y : height - 1 - y;
        if (imageRow >= rows)
            continue;
        const uchar* row = p + pixelOffset + y * stride;
        quint32* line = target + imageRow * width;
        switch (bitsPerPixel) {
        case 1:
        case 4:
        case 8: {
            const int perByte = 8 / bitsPerPixel;
            const quint32 indexMask = (1u << bitsPerPixel) - 1;
            for (qint64 x = 0; x < width; ++x) {
                const uchar byte = row[x / perByte];
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 reads byte 1 with
                // shift 8 - 4 * 2 = 0, the low nibble; at 1 bit, x = 0 uses shift 7.
                const int shift = 8 - bitsPerPixel * int(x % perByte + 1);
                line[x] = palette[(byte >> shift) & indexMask];
            }
            break;
        }
        case 24:
            for (qint64 x = 0; x < width; ++x, row += 3)
                line[x] = Rgb(row[2], row[1], row[0]);
            break;
        case 16:
        case 32:
            for (qint64 x = 0; x < width; ++x) {
                // 16-bit pixels take 2 bytes and 32-bit pixels take 4, read little-endian.
                const quint32 value = bitsPerPixel == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
                const quint32 a = alpha.IsPresent() ? alpha.Extract(value) : 0xFF;
                line[x] = (a << 24) | (red.Extract(value) << 16) | (green.Extract(value) << 8) | blue.Extract(value);
            }
            break;
        }
    }

    const qint64 end = qint64(pixelOffset) + imageSize;
    if (consumed)
        *consumed = (fileSize >= end && fileSize <= available) ? qsizetype(fileSize) : qsizetype(end);
    // Only reached on success, so every failure above leaves out as it was.
    out = std::move(result);
    return true;
}
