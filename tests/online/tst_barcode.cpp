// Scanner output decoding, the ISBN of scanned data, typed ISBN forms and the keyboard-wedge scan.

#include "online/barcode.h"

#include <QTest>

namespace {

// Sixty-four characters, so each six-bit value Encode makes picks one: lowercase letters are 0 to
// 25, uppercase 26 to 51, digits 52 to 61, then + and -.
const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-");

// The scanner's encoding, written independently of the decoder: three bytes XOR 67 to four
// alphabet characters, "=" for missing bytes of the last group.
QString Encode(const QString& text)
{
    QString out;
    // Reads the text three characters at a time, and each group gives four output characters
    // whatever its length.
    for (qsizetype at = 0; at < text.size(); at += 3) {
        // Zeroed so that a short last group feeds zero bits into the characters it shares with the
        // missing bytes.
        int b[3] = {0, 0, 0};
        const qsizetype n = std::min<qsizetype>(3, text.size() - at);
        for (qsizetype i = 0; i < n; ++i)
            b[i] = text[at + i].unicode() ^ 67;
        QString group;
        // Worked example: "9" is 57, and 57 ^ 67 = 122, so the first character is kAlphabet[122 >>
        // 2] = kAlphabet[30] = 'E'. The second is kAlphabet[(122 & 3) << 4] = kAlphabet[32] = 'G',
        // and the last two are "=", so "9" encodes to "EG==".
        group += kAlphabet[b[0] >> 2];
        group += kAlphabet[((b[0] & 3) << 4) | (b[1] >> 4)];
        // The third and fourth characters carry bits of the second and third bytes, so they become
        // padding when those bytes are absent.
        group += n > 1 ? kAlphabet[((b[1] & 15) << 2) | (b[2] >> 6)] : QLatin1Char('=');
        group += n > 2 ? kAlphabet[b[2] & 63] : QLatin1Char('=');
        out += group;
    }
    return out;
}

// Builds the layout the decoder reads: fifteen encoded zeros, the encoded type and the encoded
// data, each field between dots.
QString ScannerOutput(const QString& type, const QString& data)
{
    return QLatin1Char('.') + Encode(QStringLiteral("000000000000000")) + QLatin1Char('.') + Encode(type)
        + QLatin1Char('.') + Encode(data) + QLatin1Char('.');
}

} // namespace

class TestBarcode final : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives raw scanner output and the type, data and ISBN expected from it. The ISBN
    // column follows from the data column, not from the output.
    void decodesScannerOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("isbn");
        // Fixed strings, so a change of the decoder cannot hide behind the same change of Encode.
        QTest::newRow("IBN literal") << ".C3nZC3nZC3nZC3nZC3nZ.cGen.ENr7C3f1CNjZCxb7DG==."
                                     << "IBN"
                                     << "9780261102385"
                                     << "0261102389";
        QTest::newRow("IB5 with add-on literal") << ".C3nZC3nZC3nZC3nZC3nZ.cGf2.ENr7C3f1CNjZCxb7DNzYCxP6."
                                                 << "IB5"
                                                 << "978026110238551299"
                                                 << "0261102389";
        QTest::newRow("no leading dot") << "C3nZC3nZC3nZC3nZC3nZ.cGen.ENr7C3f1CNjZCxb7DG=="
                                        << "IBN"
                                        << "9780261102385"
                                        << "0261102389";
        // The ISBN-10 check digit is worked out afresh over the nine digits after the prefix:
        // 3*10+4*9+5*8+6*7+7*6+8*5+9*4+0*3+5*2 = 276. Then 276 mod 11 = 1 and 11 - 1 = 10, which
        // is written X.
        QTest::newRow("check digit X") << ScannerOutput("IBN", "9783456789057") << "IBN"
                                       << "9783456789057"
                                       << "345678905X";
        // Data that starts with 979 has no ten-digit form, so all thirteen digits are kept.
        QTest::newRow("979 keeps 13 digits") << ScannerOutput("IBN", "9791032705308") << "IBN"
                                             << "9791032705308"
                                             << "9791032705308";
        // ISBNFromScanData is given only the data, not the type. A twelve-digit product code is
        // therefore cut the same way: the first three digits go and the next nine get a check
        // digit.
        QTest::newRow("product code") << ScannerOutput("UPA", "012345678905") << "UPA"
                                      << "012345678905"
                                      << "345678905X";
        // With fewer than nine digits after the first three, the rest comes back as it is, with no
        // check digit.
        QTest::newRow("short data, no check digit") << ScannerOutput("IBN", "97802611") << "IBN"
                                                    << "97802611"
                                                    << "02611";
        // A missing third field gives empty data and so an empty ISBN, while the type still
        // decodes.
        QTest::newRow("only two fields") << ".C3nZC3nZ.cGen"
                                         << "IBN"
                                         << ""
                                         << "";
        // A three-character field is shorter than one four-character group and decodes to empty.
        // The three digits of data leave nothing after the prefix, so the ISBN is empty.
        QTest::newRow("part shorter than a group") << ".C3nZ.cGe.ENr7."
                                                   << ""
                                                   << "978"
                                                   << "";
        QTest::newRow("typed by hand") << "hello"
                                       << ""
                                       << ""
                                       << "";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }

    void decodesScannerOutput()
    {
        QFETCH(QString, output);
        QFETCH(QString, type);
        QFETCH(QString, data);
        QFETCH(QString, isbn);
        QCOMPARE(ScanTypeOf(output), type);
        QCOMPARE(ScanDataOf(output), data);
        QCOMPARE(ISBNFromScanData(data), isbn);
    }

    void onlyBookBarcodesAreISBNs()
    {
        // The type check is case-sensitive and accepts only the two book types. A product code or
        // an empty type is refused.
        QVERIFY(IsISBNBarcodeType("IBN"));
        QVERIFY(IsISBNBarcodeType("IB5"));
        QVERIFY(!IsISBNBarcodeType("ibn"));
        QVERIFY(!IsISBNBarcodeType("UPA"));
        QVERIFY(!IsISBNBarcodeType(""));
        QCOMPARE(NotAnISBNBarcodeMessage("012345678905"),
            QStringLiteral(
                "Sorry, 012345678905 is not an ISBN barcode.\nPlease scan the code that starts with 978."));
    }

    // ShortISBN gives the ten-digit form where one exists and ISBN13Of the thirteen-digit form.
    // 979 numbers keep their long form in both. Input that cannot be converted comes back
    // unchanged from ShortISBN and empty from ISBN13Of.
    void typedISBNForms_data()
    {
        QTest::addColumn<QString>("clean");
        QTest::addColumn<QString>("shortForm");
        QTest::addColumn<QString>("longForm");
        QTest::newRow("978 EAN") << "9780261102385"
                                 << "0261102389"
                                 << "9780261102385";
        QTest::newRow("ISBN-10") << "0261102389"
                                 << "0261102389"
                                 << "9780261102385";
        // The 978 form gets a new check digit: weights 1 and 3 over 978345678905 sum to 143, and
        // 10 - 143 mod 10 = 7.
        QTest::newRow("ISBN-10 with X") << "345678905X"
                                        << "345678905X"
                                        << "9783456789057";
        QTest::newRow("979 stays") << "9791032705308"
                                   << "9791032705308"
                                   << "9791032705308";
        // Nine digits follow the 978 prefix, so a short form with a check digit is made, but no
        // long form.
        QTest::newRow("twelve 978 digits") << "978026110238"
                                           << "0261102389"
                                           << "";
        QTest::newRow("garbage") << "12X"
                                 << "12X"
                                 << "";
    }

    void typedISBNForms()
    {
        QFETCH(QString, clean);
        QFETCH(QString, shortForm);
        QFETCH(QString, longForm);
        QCOMPARE(ShortISBN(clean), shortForm);
        QCOMPARE(ISBN13Of(clean), longForm);
        // Both forms of one book must count as the same ISBN. Rows without a long form skip this
        // check.
        if (!longForm.isEmpty())
            QVERIFY(SameISBN(ShortISBN(clean), longForm));
    }

    void checkDigitOnlyForNineDigits()
    {
        // Worked value: 0*10+2*9+6*8+1*7+1*6+0*5+2*4+3*3+8*2 = 112, 112 mod 11 = 2, and 11 - 2 =
        // 9. Eight digits, or a letter among the nine, give an empty string.
        QCOMPARE(ISBN10CheckDigit("026110238"), QStringLiteral("9"));
        QCOMPARE(ISBN10CheckDigit("02611023"), QString());
        QCOMPARE(ISBN10CheckDigit("02611023A"), QString());
        // Two empty strings are not the same ISBN. A thirteen-digit number with a wrong last digit
        // does not match the ten-digit form.
        QVERIFY(!SameISBN("", ""));
        QVERIFY(!SameISBN("0261102389", "9780261102386"));
    }

    // Keys reach the detector gapMs apart. Only thirteen digits starting with 978 or 979, typed at
    // scanner speed and ended by a carriage return, count as a scan.
    void recognisesKeyboardWedgeScans_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<QString>("scan");
        QTest::newRow("978 scan") << "9780261102385\r" << 10 << "9780261102385";
        QTest::newRow("979 scan") << "9791032705308\r" << 10 << "9791032705308";
        QTest::newRow("typed by a person") << "9780261102385\r" << 200 << "";
        QTest::newRow("not a book EAN") << "4006381333931\r" << 10 << "";
        QTest::newRow("twelve digits") << "978026110238\r" << 10 << "";
        QTest::newRow("fourteen digits") << "97802611023851\r" << 10 << "";
        QTest::newRow("letters in between") << "978026110a2385\r" << 10 << "";
        QTest::newRow("no Enter") << "9780261102385" << 10 << "";
    }

    void recognisesKeyboardWedgeScans()
    {
        QFETCH(QString, typed);
        QFETCH(int, gapMs);
        QFETCH(QString, scan);
        TWedgeScanDetector detector;
        QString found;
        qint64 time = 100000;
        for (QChar ch : typed) {
            // Feed answers only when it recognises a scan, so found keeps the last scan reported.
            if (auto result = detector.Feed(ch, time))
                found = *result;
            time += gapMs;
        }
        QCOMPARE(found, scan);
    }

    // Two keys 500 ms apart and a two-second pause come before a fast scan. Those earlier digits
    // must not be counted among the thirteen.
    void slowTypingBeforeAScanDoesNotSpoilIt()
    {
        TWedgeScanDetector detector;
        qint64 time = 0;
        for (QChar ch : QStringLiteral("12"))
            detector.Feed(ch, time += 500);
        std::optional<QString> found;
        time += 2000;
        for (QChar ch : QStringLiteral("9780261102385\r"))
            found = detector.Feed(ch, time += 5);
        QCOMPARE(found.value_or(QString()), QStringLiteral("9780261102385"));
    }
};

QTEST_GUILESS_MAIN(TestBarcode)
#include "tst_barcode.moc"
