#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

// Pictures of the collection file without QtGui: the 32 by 32 thumbnails and the strip they are
// packed into, and the Windows bitmap files that carry them. Pixels are ARGB, 0xAARRGGBB.

class TThumbnail
{
public:
    static constexpr int Size = 32;

    TThumbnail() { Pixels.fill(0); }

    quint32 Pixel(int x, int y) const { return Pixels[std::size_t(y * Size + x)]; }
    void SetPixel(int x, int y, quint32 color) { Pixels[std::size_t(y * Size + x)] = color; }
    void Fill(quint32 color) { Pixels.fill(color); }

    friend bool operator==(const TThumbnail&, const TThumbnail&) = default;

    std::array<quint32, Size * Size> Pixels;
};

class TBitmap
{
public:
    TBitmap() = default;
    TBitmap(int width, int height, quint32 color = 0);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }
    // Drops the old pixels; the new ones all have the given color.
    void SetSize(int width, int height, quint32 color = 0);
    void Fill(quint32 color);

    quint32 Pixel(int x, int y) const { return m_pixels[Offset(x, y)]; }
    void SetPixel(int x, int y, quint32 color) { m_pixels[Offset(x, y)] = color; }
    const std::vector<quint32>& Pixels() const { return m_pixels; }
    std::vector<quint32>& Pixels() { return m_pixels; }

    // Tiles are 32 by 32, counted from the top left. Parts outside the bitmap are skipped
    // when drawing and read as 0 (transparent black).
    int TileColumns() const { return m_width / TThumbnail::Size; }
    int TileRows() const { return m_height / TThumbnail::Size; }
    void DrawTile(int column, int row, const TThumbnail& tile);
    TThumbnail Tile(int column, int row) const;

    friend bool operator==(const TBitmap&, const TBitmap&) = default;

private:
    std::size_t Offset(int x, int y) const { return std::size_t(y) * std::size_t(m_width) + std::size_t(x); }

    int m_width = 0;
    int m_height = 0;
    std::vector<quint32> m_pixels;
};

// Largest width or height accepted when decoding, and the largest pixel count (1 GiB of ARGB).
constexpr int kMaxBmpDimension = 32768;
constexpr qint64 kMaxBmpPixels = qint64(1) << 28;

// A complete Windows bitmap file: file header, BITMAPINFOHEADER, 24 bits per pixel, bottom-up.
// An empty bitmap gives an empty byte array.
QByteArray EncodeBmp(const TBitmap& bitmap);

// Reads a Windows bitmap file that starts at data and may be followed by other bytes.
// Uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel, BI_BITFIELDS for 16 and 32, top-down or bottom-up,
// core, info, V4 and V5 headers. On success consumed (when given) is the bitmap file's size, so that
// reading can go on behind it. On failure out is left unchanged and error (when given) says why.
// With maxRows >= 0 only the top maxRows rows are decoded (out is at most that tall), so that a
// picture far larger than its reader needs costs no more memory than the part it needs.
bool DecodeBmp(
    const char* data, qsizetype available, TBitmap& out, qsizetype* consumed, QString* error, int maxRows = -1);
// Width and height of the bitmap file at data without decoding it; false when the headers are
// missing or cut off.
bool PeekBmpSize(const char* data, qsizetype available, int* width, int* height);
