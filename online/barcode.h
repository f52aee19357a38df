#pragma once

// Barcode scanner input without widgets: the CueCat's encoded output, the ISBN of a scanned
// EAN-13, the ISBN forms a user types, and the recognition of a plain keyboard-wedge scan (digits
// typed faster than a person types, ended by Enter).

#include <QString>

#include <optional>

// Field n (1: serial number, 2: barcode type, 3: barcode data) of the scanner's output, decoded.
QString DecodeScanField(const QString& output, int field);
inline QString ScanTypeOf(const QString& output)
{
    return DecodeScanField(output, 2);
}
inline QString ScanDataOf(const QString& output)
{
    return DecodeScanField(output, 3);
}
// "IB5" (with a five-digit add-on) and "IBN" are book barcodes.
bool IsISBNBarcodeType(const QString& type);
QString NotAnISBNBarcodeMessage(const QString& data);

// The ISBN-10 check digit of nine digits ("X" for 10); empty unless exactly nine digits.
QString ISBN10CheckDigit(const QString& nineDigits);
// The ISBN of scanned EAN-13 data: 978 dropped and the ISBN-10 check digit recomputed. Data
// starting 979 keeps its 13 digits, since such an ISBN has no 10-digit form.
QString ISBNFromScanData(const QString& data);
// A typed or listed ISBN as the program searches it: a 978 EAN longer than 11 characters becomes
// its ISBN-10, anything else stays as it is.
QString ShortISBN(const QString& cleanISBN);
// The 13-digit form of a 10- or 13-character ISBN, empty for anything else; an ISBN-10 and its
// ISBN-13 are the same book.
QString ISBN13Of(const QString& cleanISBN);
bool SameISBN(const QString& a, const QString& b);
// A clean ISBN-10 or ISBN-13 whose check digit is right.
bool ValidISBN(const QString& cleanISBN);

// Watches typed characters for a keyboard-wedge scan: 13 digits starting 978 or 979, each within
// kMaxGapMs of the one before, then Enter. Feed every typed character with its time.
class TWedgeScanDetector
{
public:
    static constexpr qint64 kMaxGapMs = 60;

    // The scanned EAN-13 when ch is the Enter that ends a scan; nothing otherwise.
    std::optional<QString> Feed(QChar ch, qint64 msecs);
    void Reset() { m_digits.clear(); }

private:
    QString m_digits;
    qint64 m_last = 0;
};
