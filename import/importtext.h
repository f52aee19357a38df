#pragma once

// Reading the text of import files: decoding, delimited rows with quoted cells, and the values
// other programs write (dates in several forms, ratings, ISBN cells, numbers).

#include "import/importreader.h"

#include <QFile>
#include <QString>
#include <QStringList>

// UTF-8 with or without byte order mark, UTF-16 (either byte order) with one; any other bytes are
// read as Windows-1252.
QString DecodeImportText(const QByteArray& bytes);
// True when bytes start with a UTF-16 byte order mark.
bool IsUtf16(const QByteArray& bytes);

// An import file's text in pieces, decoded exactly as DecodeImportText decodes the whole file:
// the encoding is told from the whole file first, read through once without holding it.
class TImportTextFile
{
public:
    static constexpr qint64 kPieceSize = 1 << 20;

    // False with error when the file is missing, unreadable or above the limit.
    bool Open(const QString& path, const TImportLimits& limits, QString& error);
    // The next piece of text; empty at the end or after a read error.
    QString Read();
    bool AtEnd() const { return m_atEnd; }
    // Set when reading stopped before the end.
    QString Error() const { return m_error; }
    // How far reading got, 0 to 100.
    int Percent() const;

private:
    enum class TEncoding { Utf8, Utf16LE, Utf16BE, Windows1252 };
    QByteArray ReadBytes();

    QFile m_file;
    // A pipe cannot be read twice: it is read whole, within the limit, and handed out from here.
    bool m_sequential = false;
    QByteArray m_whole;
    qsizetype m_wholePos = 0;
    TEncoding m_encoding = TEncoding::Utf8;
    QByteArray m_carry; // the start of a character cut by the end of the last piece
    bool m_atEnd = true;
    QString m_error;
};

// The whole file as text; false with error when it is missing, unreadable or above the limit.
bool ReadImportFile(const QString& path, const TImportLimits& limits, QByteArray& bytes, QString& error);

// Comma, semicolon or tab: the one of them the header line holds most often (outside quotes).
QChar GuessDelimiter(const QString& text);

struct TDelimitedRow
{
    int Line = 0;
    QStringList Cells;
    QString Error;
};

// Rows of delimited text: quoted cells with doubled quotes and line breaks inside; empty lines
// are skipped. A quote that is never closed spoils only its own row: reading goes on at the
// line after the one where the row started.
class TDelimitedParser
{
public:
    // A quoted value longer than this (in characters) counts as one never closed, so that a
    // stray quote cannot make the reader hold the rest of a file.
    static constexpr qsizetype kMaxQuotedRow = qsizetype(16) << 20;

    TDelimitedParser(const QString& text, QChar delimiter);
    // Reads file piece by piece, holding little more than the row at hand; the delimiter is
    // guessed from the header line.
    explicit TDelimitedParser(TImportTextFile& file);
    bool Next(TDelimitedRow& row);
    // How far reading got, 0 to 100.
    int Percent() const;
    QChar Delimiter() const { return m_delimiter; }

private:
    // One row from m_pos, perhaps an empty one; false when the text is used up.
    bool ParseRow(TDelimitedRow& row);

    TImportTextFile* m_file = nullptr; // not owned
    QString m_text;
    QChar m_delimiter;
    qsizetype m_pos = 0;
    int m_line = 1;
};

// A cell as a value: trimmed, Excel's ="..." form unwrapped.
QString ImportCell(const QString& cell);

// A date in one of the forms other programs write: 2021-03-15, 2021/03/15, 15.03.2021,
// 03/15/2021 (15/03/2021 when the first number cannot be a month), 15 March 2021,
// March 15, 2021, March 2021, 2021-03, 2021, with or without a time after it, in brackets or not
// ("[2002-01-06]"). Month and day are 0 when not given. False when the text is none of these.
bool ParseImportDate(const QString& text, int& year, int& month, int& day);

// A rating on a scale of 0 to scale ("4.5" on 5) as this program's 0 to 10; -1 with note set
// when it is not a number in the scale.
int ParseImportRating(const QString& text, int scale, QString& note);

// An ISBN cell: ="978-0-345-33968-3" and plain forms give the cleaned ISBN; "N/A" and the like
// give none; Excel's 9.78E+12 and other texts that are no ISBN give none with note set.
QString ParseImportISBN(const QString& text, QString& note);

// The first whole number in text ("352 pages", "p. 352"); false when there is none.
bool ParseImportInteger(const QString& text, int& value);
