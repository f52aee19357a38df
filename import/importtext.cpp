/*
 * Reads import files and turns their text into rows and single values. TImportTextFile::Open picks
 * an encoding from a byte order mark, or by test-decoding the whole file as UTF-8. Read then
 * returns decoded text one piece at a time, holding back the bytes of a character split between
 * pieces. TDelimitedParser works on either a whole string or such a file: it guesses the delimiter
 * from the first line, and Next hands out non-blank rows, reading more of the file when a row may
 * go on past the text read so far. The remaining free functions convert single cell values and
 * report problems through their return value or a note string.
 */
#include "import/importtext.h"

#include "model/book.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

// Only a UTF-16 byte order mark, in either byte order, counts; UTF-16 text without one is not
// recognised here.
bool IsUtf16(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

namespace {

// Each byte becomes exactly one QChar, so the result has the same length as the input. Bytes
// 0x80-0x9F are looked up in the table and every other byte keeps its own value. It cannot fail,
// which makes it the last resort for text that is not valid UTF-8.
QString DecodeWindows1252(QByteArrayView bytes)
{
    // Latin-1 with printable characters in 0x80-0x9F.
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
        0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // Leaving the string uninitialized is fine because the loop writes every position.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes[i]);
        out[i] = byte >= 0x80 && byte < 0xA0 ? QChar(high[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// The length of the bytes without a UTF-8 sequence cut off at their end.
qsizetype WholeUtf8Length(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    // Walks back over at most three trailing bytes. Continuation bytes (10xxxxxx) are skipped, and
    // the first lead byte found gives its sequence length. If that length is more than the bytes
    // from it to the end, the sequence is cut off. Example: a piece ending E2 82 gives 0x82 at
    // back 1 and 0xE2 at back 2, so the length is 3 > 2 and the result is n-2.
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, n); ++back) {
        const auto byte = uchar(bytes[n - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        // Here the byte is below 0x80, a one-byte character, so nothing is cut.
        if (byte < 0xC0)
            return n;
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return length > back ? n - back : n;
    }
    // When the last three bytes are all continuation bytes, nothing is held back; any fault among
    // them is left for the decoder to report.
    return n;
}

// The length of the bytes without half a UTF-16 unit or a lone leading surrogate at their end.
qsizetype WholeUtf16Length(QByteArrayView bytes, bool little)
{
    // An odd last byte is always held back.
    qsizetype n = bytes.size() & ~qsizetype(1);
    if (n >= 2) {
        // The high byte of the last unit is its second byte in little-endian order and its first
        // in big-endian order. 0xD8-0xDB marks a leading surrogate whose partner lies in the next
        // piece. Example: little-endian ... 3D D8 gives high 0xD8, so n drops by 2.
        const auto high = uchar(bytes[little ? n - 1 : n - 2]);
        if (high >= 0xD8 && high <= 0xDB)
            n -= 2;
    }
    return n;
}

// The limit is shown in whole MB, rounded down by integer division.
QString FileTooLarge(const QString& path, const TImportLimits& limits)
{
    return QStringLiteral("%1 is larger than %2 MB and is not imported; split it into smaller files.")
        .arg(QFileInfo(path).fileName())
        .arg(limits.MaxFileSize / (1024 * 1024));
}

} // namespace

// Decodes a whole buffer at once, using the same order Open uses for files: UTF-16 by its mark
// first, then UTF-8 with any mark removed, then Windows-1252 if the UTF-8 decode reports any
// error.
QString DecodeImportText(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    // Spreadsheet programs save "Unicode Text" as UTF-16 with a byte order mark.
    if (IsUtf16(bytes)) {
        const bool little = view.startsWith("\xFF\xFE");
        QStringDecoder utf16(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        // The two mark bytes are skipped so they do not show up as a character.
        return utf16.decode(view.sliced(2));
    }
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    // The fallback decodes the view, which no longer holds a UTF-8 mark.
    return DecodeWindows1252(view);
}

bool TImportTextFile::Open(const QString& path, const TImportLimits& limits, QString& error)
{
    m_file.setFileName(path);
    m_carry.clear();
    m_error.clear();
    // The state is reset before anything can fail, so after a failed Open, Read returns an empty
    // string.
    m_atEnd = true;
    if (!m_file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open %1: %2").arg(path, m_file.errorString());
        return false;
    }
    // The size is checked before reading; a sequential device may report no usable size, so it is
    // checked again below.
    if (m_file.size() > limits.MaxFileSize) {
        error = FileTooLarge(path, limits);
        return false;
    }
    m_sequential = m_file.isSequential();
    m_whole.clear();
    m_wholePos = 0;
    // A sequential device cannot be read twice, so it is read once into m_whole, up to one byte
    // past the limit. A result longer than the limit proves the input is too large.
    if (m_sequential) {
        m_whole = m_file.read(limits.MaxFileSize + 1);
        if (m_whole.size() > limits.MaxFileSize) {
            m_whole.clear();
            error = FileTooLarge(path, limits);
            return false;
        }
        const QByteArray head = m_whole.left(3);
        if (IsUtf16(head)) {
            m_encoding = head.startsWith("\xFF\xFE") ? TEncoding::Utf16LE : TEncoding::Utf16BE;
            // ReadBytes starts at m_wholePos, so the mark is never decoded.
            m_wholePos = 2;
        } else {
            m_wholePos = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(QByteArrayView(m_whole).sliced(m_wholePos));
            m_encoding = utf8.hasError() ? TEncoding::Windows1252 : TEncoding::Utf8;
        }
        m_atEnd = false;
        return true;
    }
    // peek leaves the position unchanged.
    const QByteArray head = m_file.peek(3);
    qint64 start = 0;
    if (IsUtf16(head)) {
        m_encoding = head.startsWith("\xFF\xFE") ? TEncoding::Utf16LE : TEncoding::Utf16BE;
        start = 2;
    } else {
        // UTF-8 only when the whole file is; one stray byte anywhere makes it Windows-1252.
        start = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        m_encoding = TEncoding::Utf8;
        // The file is test-decoded piece by piece. Each time, a fresh stateless decoder is used,
        // after the cut-off UTF-8 tail has been moved into carry. The first error switches the
        // encoding to Windows-1252 and stops the scan.
        m_file.seek(start);
        QByteArray carry;
        qint64 total = start;
        for (;;) {
            QByteArray piece = m_file.read(kPieceSize);
            // An empty read before the end is a read error; an empty read at the end ends the loop
            // below.
            if (piece.isEmpty() && !m_file.atEnd()) {
                error = QStringLiteral("Cannot read %1: %2").arg(path, m_file.errorString());
                return false;
            }
            total += piece.size();
            // total counts the skipped mark bytes too, so it matches the file size.
            if (total > limits.MaxFileSize) {
                error = FileTooLarge(path, limits);
                return false;
            }
            // On the last pass nothing is held back, so a sequence cut off at the very end of the
            // file counts as an error.
            const bool last = piece.isEmpty();
            piece.prepend(carry);
            const qsizetype whole = last ? piece.size() : WholeUtf8Length(piece);
            carry = piece.sliced(whole);
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // Converted here: the decoder only decodes when its result is taken.
            const QString text = utf8.decode(QByteArrayView(piece).first(whole));
            if (utf8.hasError()) {
                m_encoding = TEncoding::Windows1252;
                break;
            }
            if (last)
                break;
        }
    }
    // Rewinds to just after the mark so Read starts at the text.
    m_file.seek(start);
    m_atEnd = false;
    return true;
}

// Returns up to kPieceSize further bytes, and an empty array at the end. A file read error is kept
// in m_error and also yields an empty array, which Read treats as the end.
QByteArray TImportTextFile::ReadBytes()
{
    if (m_sequential) {
        const QByteArray piece = m_whole.mid(m_wholePos, kPieceSize);
        m_wholePos += piece.size();
        return piece;
    }
    QByteArray piece = m_file.read(kPieceSize);
    if (piece.isEmpty() && !m_file.atEnd())
        m_error = QStringLiteral("Cannot read %1: %2").arg(m_file.fileName(), m_file.errorString());
    return piece;
}

// The carry from the previous call goes in front of the new bytes, so a character split between
// pieces is decoded whole. On the last (empty) read nothing is held back, and any remaining carry
// is decoded as it is. Windows-1252 never holds bytes back, since each byte is one character. The
// call that reaches the end may still return text, while every later call returns an empty string.
QString TImportTextFile::Read()
{
    if (m_atEnd)
        return {};
    QByteArray piece = ReadBytes();
    const bool last = piece.isEmpty();
    m_atEnd = last;
    piece.prepend(m_carry);
    m_carry.clear();
    qsizetype whole = piece.size();
    if (!last && m_encoding == TEncoding::Utf8)
        whole = WholeUtf8Length(piece);
    else if (!last && m_encoding != TEncoding::Windows1252)
        whole = WholeUtf16Length(piece, m_encoding == TEncoding::Utf16LE);
    m_carry = piece.sliced(whole);
    const QByteArrayView text = QByteArrayView(piece).first(whole);
    switch (m_encoding) {
    case TEncoding::Utf8:
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(text);
    case TEncoding::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless).decode(text);
    case TEncoding::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless).decode(text);
    case TEncoding::Windows1252:
        break;
    }
    return DecodeWindows1252(text);
}

// Progress is bytes consumed over total bytes; for files it is capped at 100. Example: position 3
// MB in a 12 MB file gives 25. An empty input, or one already at its end, reports 100.
int TImportTextFile::Percent() const
{
    if (m_sequential)
        return m_atEnd || m_whole.isEmpty() ? 100 : int(qint64(m_wholePos) * 100 / m_whole.size());
    const qint64 size = m_file.size();
    return m_atEnd || size <= 0 ? 100 : int(std::min<qint64>(100, m_file.pos() * 100 / size));
}

// Reads a whole file under the same limit as Open, without choosing an encoding. Reading one byte
// past the limit catches input that grew, or whose size was not known, when it was opened.
bool ReadImportFile(const QString& path, const TImportLimits& limits, QByteArray& bytes, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > limits.MaxFileSize) {
        error = QStringLiteral("%1 is larger than %2 MB and is not imported; split it into smaller files.")
                    .arg(QFileInfo(path).fileName())
                    .arg(limits.MaxFileSize / (1024 * 1024));
        return false;
    }
    bytes = file.read(limits.MaxFileSize + 1);
    if (bytes.size() > limits.MaxFileSize) {
        error = QStringLiteral("%1 is larger than %2 MB and is not imported; split it into smaller files.")
                    .arg(QFileInfo(path).fileName())
                    .arg(limits.MaxFileSize / (1024 * 1024));
        return false;
    }
    return true;
}

// Counts commas, semicolons and tabs outside quotes up to the first unquoted line break. Example:
// a;b;c,d gives semicolon 2 and comma 1, so ';'. Ties go to the earlier candidate, so a line with
// none of them gives a comma.
QChar GuessDelimiter(const QString& text)
{
    int counts[3] = {0, 0, 0};
    const QChar candidates[3] = {u',', u';', u'\t'};
    bool quoted = false;
    for (QChar c : text) {
        // A doubled quote flips the flag twice and leaves it as it was.
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted) {
            for (int i = 0; i < 3; ++i) {
                if (c == candidates[i])
                    ++counts[i];
            }
        }
    }
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (counts[i] > counts[best])
            best = i;
    }
    return candidates[best];
}

TDelimitedParser::TDelimitedParser(const QString& text, QChar delimiter)
    : m_text(text)
    , m_delimiter(delimiter)
{ }

// Reads pieces until the text holds a line break or the file ends, so the delimiter is guessed
// from a complete first line.
TDelimitedParser::TDelimitedParser(TImportTextFile& file)
    : m_file(&file)
{
    while (!m_file->AtEnd() && !m_text.contains(u'\n') && !m_text.contains(u'\r'))
        m_text += m_file->Read();
    m_delimiter = GuessDelimiter(m_text);
}

int TDelimitedParser::Percent() const
{
    if (m_file)
        return m_file->Percent();
    // Without a file, progress is the parse position over the text length.
    return m_text.isEmpty() ? 100 : int(m_pos * 100 / m_text.size());
}

bool TDelimitedParser::Next(TDelimitedRow& row)
{
    for (;;) {
        // Once the parsed part exceeds a piece, it is removed so m_text keeps only unparsed text.
        // This is done only for file input, since a given string is already complete.
        if (m_file && m_pos >= TImportTextFile::kPieceSize) {
            m_text.remove(0, m_pos);
            m_pos = 0;
        }
        // The start and line are saved so the row can be parsed again once more text has been
        // read.
        const qsizetype start = m_pos;
        const int line = m_line;
        const bool parsed = ParseRow(row);
        // A row that reaches the end of the text read so far may go on in the next piece (a "\r"
        // before its "\n", a doubled quote, a quoted value): it is read again with more text.
        const bool reachedEnd = !parsed || m_pos + 1 >= m_text.size() || !row.Error.isEmpty();
        // kMaxQuotedRow caps how much text one row may gather; past it, the row is returned as
        // parsed, even with an error.
        if (m_file && !m_file->AtEnd() && reachedEnd && m_text.size() - start < kMaxQuotedRow) {
            m_pos = start;
            m_line = line;
            m_text += m_file->Read();
            continue;
        }
        if (!parsed)
            return false;
        // A blank line parses as one blank cell and is skipped; the loop goes on to the next row.
        const bool empty = row.Cells.size() == 1 && row.Cells.first().trimmed().isEmpty();
        if (!empty)
            return true;
    }
}

// Parses one row from m_pos, moving m_pos and m_line past it. Returns false only when no text is
// left.
bool TDelimitedParser::ParseRow(TDelimitedRow& row)
{
    const qsizetype n = m_text.size();
    const QChar* data = m_text.constData();
    {
        row = TDelimitedRow();
        if (m_pos >= n)
            return false;
        row.Line = m_line;
        const qsizetype rowStart = m_pos;
        QString cell;
        bool rowDone = false;
        while (!rowDone) {
            // A quoted part is recognised only at the start of a cell; a quote in the middle of a
            // cell is kept as plain text.
            if (m_pos < n && data[m_pos] == u'"') {
                const int openLine = m_line;
                ++m_pos;
                bool closed = false;
                while (m_pos < n) {
                    const QChar c = data[m_pos];
                    if (c == u'"') {
                        if (m_pos + 1 < n && data[m_pos + 1] == u'"') {
                            cell.append(u'"');
                            m_pos += 2;
                            continue;
                        }
                        ++m_pos;
                        closed = true;
                        break;
                    }
                    // Line breaks inside quotes are counted so later rows keep the right line
                    // numbers; "\r\n" counts once.
                    if (c == u'\n')
                        ++m_line;
                    else if (c == u'\r' && !(m_pos + 1 < n && data[m_pos + 1] == u'\n'))
                        ++m_line;
                    cell.append(c);
                    ++m_pos;
                }
                // The error row has no cells. m_pos moves past the first line break after the row
                // start, so the lines taken in by the open quote are parsed again as rows of their
                // own.
                if (!closed) {
                    row.Error = QStringLiteral("a quoted value is not closed");
                    row.Cells.clear();
                    // Go on after the line where the row started.
                    m_pos = rowStart;
                    m_line = openLine;
                    while (m_pos < n && data[m_pos] != u'\n' && data[m_pos] != u'\r')
                        ++m_pos;
                    if (m_pos < n && data[m_pos] == u'\r')
                        ++m_pos;
                    if (m_pos < n && data[m_pos] == u'\n')
                        ++m_pos;
                    ++m_line;
                    return true;
                }
            }
            // The unquoted part of the cell (or what follows a closing quote).
            const qsizetype plain = m_pos;
            while (m_pos < n) {
                const QChar c = data[m_pos];
                if (c == m_delimiter || c == u'\n' || c == u'\r')
                    break;
                ++m_pos;
            }
            cell.append(data + plain, m_pos - plain);
            // A copy of its own size: the values are kept in the books, the buffer is used again.
            row.Cells.append(QString(cell.constData(), cell.size()));
            cell.resize(0);
            // The end of the text ends the row without counting a line. Example: a, gives two
            // cells, a and an empty one.
            if (m_pos >= n) {
                rowDone = true;
            } else if (data[m_pos] == m_delimiter) {
                ++m_pos;
            } else {
                // "\r", "\n" and "\r\n" each end the row and count as one line.
                if (data[m_pos] == u'\r')
                    ++m_pos;
                if (m_pos < n && data[m_pos] == u'\n')
                    ++m_pos;
                ++m_line;
                rowDone = true;
            }
        }
        return true;
    }
}

// Trims the cell and unwraps the ="..." form: ="0123" becomes 0123. The size check keeps =" on its
// own from being unwrapped.
QString ImportCell(const QString& cell)
{
    QString text = cell.trimmed();
    if (text.startsWith(QLatin1String("=\"")) && text.endsWith(QLatin1Char('"')) && text.size() >= 3)
        text = text.mid(2, text.size() - 3).trimmed();
    return text;
}

namespace {

// Dots are removed and the case is ignored; the word must be a prefix of the full C-locale month
// name and at least three letters long. Example: Sept. matches 9, while Ma is rejected. The result
// is 0 when no month matches.
int MonthFromName(const QString& word)
{
    const QString lower = word.toLower().remove(QLatin1Char('.'));
    if (lower.size() < 3)
        return 0;
    const QLocale c = QLocale::c();
    for (int month = 1; month <= 12; ++month) {
        const QString full = c.monthName(month, QLocale::LongFormat).toLower();
        if (full.startsWith(lower))
            return month;
    }
    return 0;
}

// Day 0 stands for a date with only a month, which is accepted for any valid month.
bool ValidDay(int year, int month, int day)
{
    if (month < 1 || month > 12)
        return false;
    return day == 0 || QDate(year, month, day).isValid();
}

} // namespace

// On failure all three outputs are 0. On success, month and day may be 0 for a date with only a
// year, or only a year and month.
bool ParseImportDate(const QString& input, int& year, int& month, int& day)
{
    year = month = day = 0;
    QString text = input.trimmed();
    // LibraryThing writes its dates in brackets: "[2002-01-06]".
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2).trimmed();
    if (text.isEmpty())
        return false;
    // The common forms without a pattern: 2021, 2021/03/15, 2021-03-15.
    auto digits = [&text](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    // 0000 gives 0 here and falls through to the patterns, where the year check rejects it.
    if (text.size() == 4 && digits(0, 4) > 0) {
        year = digits(0, 4);
        return true;
    }
    // Quick path. A bad date such as 2021-02-30 falls through to yearFirst, which rejects it again
    // through ValidDay.
    if (text.size() == 10 && text.at(4) == text.at(7) && (text.at(4) == u'/' || text.at(4) == u'-')) {
        const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
        if (y > 0 && m > 0 && d > 0 && ValidDay(y, m, d)) {
            year = y;
            month = m;
            day = d;
            return true;
        }
    }
    // A time part is dropped: 2021-03-15T10:30:00 becomes 2021-03-15.
    static const QRegularExpression isoTime(QStringLiteral("^(\\d{4}-\\d{1,2}-\\d{1,2})[T ]\\d{1,2}:\\d{2}.*$"));
    if (const QRegularExpressionMatch m = isoTime.match(text); m.hasMatch())
        text = m.captured(1);
    // yearFirst takes a year, an optional month and an optional day. The day must use the same
    // separator as the month (\2), so 2021-03/15 fails.
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})(?:([-/.])(\\d{1,2})(?:\\2(\\d{1,2}))?)?$"));
    static const QRegularExpression dayDotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    static const QRegularExpression dayMonthName(QStringLiteral("^(\\d{1,2})\\.?\\s+([A-Za-z]+\\.?)\\s+(\\d{4})$"));
    static const QRegularExpression monthNameDay(
        QStringLiteral("^([A-Za-z]+\\.?)\\s+(?:(\\d{1,2})(?:st|nd|rd|th)?,?\\s+)?(\\d{4})$"));
    int y = 0, m = 0, d = 0;
    if (const auto match = yearFirst.match(text); match.hasMatch()) {
        y = match.captured(1).toInt();
        m = match.captured(3).toInt();
        d = match.captured(4).toInt();
        // A month written as zero, as in 2021-00, is rejected.
        if (m == 0 && !match.captured(3).isEmpty())
            return false;
    } else if (const auto match = dayDotted.match(text); match.hasMatch()) {
        d = match.captured(1).toInt();
        m = match.captured(2).toInt();
        y = match.captured(3).toInt();
    } else if (const auto match = slashed.match(text); match.hasMatch()) {
        m = match.captured(1).toInt();
        d = match.captured(2).toInt();
        y = match.captured(3).toInt();
        // Slashed dates are read month first, unless the first number is over 12: 03/04/2021 gives
        // March 4, and 25/12/2021 gives December 25.
        if (m > 12)
            std::swap(m, d);
    } else if (const auto match = dayMonthName.match(text); match.hasMatch()) {
        d = match.captured(1).toInt();
        m = MonthFromName(match.captured(2));
        y = match.captured(3).toInt();
        if (!m)
            return false;
    } else if (const auto match = monthNameDay.match(text); match.hasMatch()) {
        m = MonthFromName(match.captured(1));
        d = match.captured(2).toInt();
        y = match.captured(3).toInt();
        if (!m)
            return false;
    } else {
        return false;
    }
    if (y < 1 || y > 9999)
        return false;
    // A day without a month is rejected.
    if (m == 0) {
        if (d != 0)
            return false;
    } else if (!ValidDay(y, m, d)) {
        return false;
    }
    year = y;
    month = m;
    day = d;
    return true;
}

// A comma counts as a decimal point. A valid value is scaled to 0-10 and rounded: 3,5 on scale 5
// gives 3.5*10/5 = 7. Input that is not a number from 0 to scale, including empty text, returns -1
// and sets the note.
int ParseImportRating(const QString& input, int scale, QString& note)
{
    QString text = input.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > scale) {
        note = QStringLiteral("rating \"%1\" is not a number from 0 to %2").arg(input.trimmed()).arg(scale);
        return -1;
    }
    return int(std::lround(value * 10.0 / scale));
}

// Empty text and placeholders such as n/a, none, dashes, question marks or null return an empty
// string without a note. A number in exponent form, such as 9.78E+12, gets its own note. Any other
// text is accepted only when CleanISBN gives 10 or 13 characters.
QString ParseImportISBN(const QString& input, QString& note)
{
    const QString text = ImportCell(input);
    if (text.isEmpty())
        return {};
    // Digits with hyphens and spaces need no pattern.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isDigit() || c == u'-' || c == u' ' || c == u'X' || c == u'x';
    });
    if (plain) {
        const QString clean = CleanISBN(text);
        if (clean.size() == 10 || clean.size() == 13)
            return clean;
    }
    static const QRegularExpression none(
        QStringLiteral("^(n/?a|none|-+|\\?+|null)$"), QRegularExpression::CaseInsensitiveOption);
    if (none.match(text).hasMatch())
        return {};
    static const QRegularExpression excel(QStringLiteral("^\\d+(?:[.,]\\d+)?[eE]\\+?\\d+$"));
    if (excel.match(text).hasMatch()) {
        note = QStringLiteral("ISBN \"%1\" lost its digits in a spreadsheet (number form)").arg(text);
        return {};
    }
    const QString clean = CleanISBN(text);
    if (clean.size() == 10 || clean.size() == 13)
        return clean;
    note = QStringLiteral("ISBN \"%1\" is not an ISBN").arg(text);
    return {};
}

// Skips any leading non-digits and reads the first run of digits, at most nine of them, so the int
// cannot overflow (999999999 < 2^31). Example: p. 1234abc gives 1234. With no digit at all, it
// returns false and value is left unchanged.
bool ParseImportInteger(const QString& text, int& value)
{
    qsizetype i = 0;
    while (i < text.size() && !(text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9'))
        ++i;
    if (i == text.size())
        return false;
    int number = 0;
    for (int count = 0; i < text.size() && count < 9; ++i, ++count) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        number = number * 10 + (c - u'0');
    }
    value = number;
    return true;
}
