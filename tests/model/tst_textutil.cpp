/*
 * Checks two text helpers against plain references. FormatMoneyIn must produce exactly the text of
 * QLocale::toCurrencyString for many locales and amounts. TPhraseFinder must agree with
 * plainContains, first on hand-picked rows and then on 4000 random texts. plainContains searches
 * ordinally, lowers case with LowerAscii on both sides, and never finds an empty phrase.
 */
#include "model/textutil.h"

#include <QRandomGenerator>
#include <QTest>

class TestTextUtil final : public QObject
{
    Q_OBJECT

private slots:
    void moneyIsWrittenAsTheLocaleWritesIt_data();
    void moneyIsWrittenAsTheLocaleWritesIt();
    void phraseFinderFindsAsTheTextRule_data();
    void phraseFinderFindsAsTheTextRule();
    void phraseFinderAgreesOnRandomTexts();
};

namespace {

// The text rule of the filters, written plainly: ordinal, and without case sensitivity with the
// letters A to Z lowered on both sides; an empty phrase is found nowhere.
bool plainContains(const QString& text, const QString& phrase, bool caseSensitive)
{
    if (phrase.isEmpty())
        return false;
    // Both text and phrase go through LowerAscii, so a row such as "[X]@`{" can only match through
    // the letter x.
    return caseSensitive ? text.contains(phrase) : LowerAscii(text).contains(LowerAscii(phrase));
}

} // namespace

void TestTextUtil::moneyIsWrittenAsTheLocaleWritesIt_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qint64>("units");
    // Includes the C locale and locales that group digits in different ways, such as en_IN.
    const char* locales[] = {"en_US", "de_DE", "fr_FR", "nl_NL", "ja_JP", "en_IN", "de_CH", "ar_EG", "C"};
    // Amounts are in units of 1/10000, so 125000 is 12.5 and prints with two decimals. 49 and 50
    // sit just below and exactly at half of the last shown decimal. The largest amount,
    // 123456789012345, is 12345678901.2345.
    const qint64 amounts[] = {0, 1, 49, 50, 125000, 99999, 1234567890, -5, -125000, -1234567890, 123456789012345};
    for (const char* locale : locales) {
        for (qint64 units : amounts)
            QTest::addRow("%s %lld", locale, static_cast<long long>(units)) << QString::fromLatin1(locale) << units;
    }
}

void TestTextUtil::moneyIsWrittenAsTheLocaleWritesIt()
{
    // The fast formatting must give exactly the locale's own text, or leave it to the locale.
    QFETCH(QString, locale);
    QFETCH(qint64, units);
    const QLocale qlocale(locale);
    // The expected text uses the locale's own currency symbol and two decimals. FormatMoneyIn must
    // match it character for character.
    QCOMPARE(FormatMoneyIn(qlocale, units),
             qlocale.toCurrencyString(double(units) / 10000.0, qlocale.currencySymbol(), 2));
}

void TestTextUtil::phraseFinderFindsAsTheTextRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("found");
    // One long text that several rows search. It has a comma, a semicolon, an accented name and a
    // short final word.
    const QString longText = QStringLiteral("A story of island and kingdom, told by Cé Lindqvist; Bo Ek");
    QTest::newRow("empty phrase") << "abc"
                                  << "" << false << false;
    QTest::newRow("empty text") << ""
                                << "a" << false << false;
    QTest::newRow("whole text") << "Lindqvist"
                                << "lindqvist" << false << true;
    QTest::newRow("whole text, sensitive") << "Lindqvist"
                                           << "lindqvist" << true << false;
    QTest::newRow("longer than the text") << "Lind"
                                          << "Lindqvist" << false << false;
    QTest::newRow("at the start of a long text") << longText << "a STORY" << false << true;
    QTest::newRow("at the end of a long text") << longText << "bo ek" << false << true;
    QTest::newRow("last character only differs") << longText << "Bo El" << false << false;
    QTest::newRow("across the vector blocks") << longText << "kingdom, told" << false << true;
    QTest::newRow("one character") << longText << ";" << false << true;
    QTest::newRow("first and last fit, middle not") << longText << "island kingdom" << false << false;
    QTest::newRow("accents as they are") << longText << "cé LINDQVIST" << false << true;
    QTest::newRow("accented capital not lowered") << longText << "CÉ" << false << false;
    QTest::newRow("only A to Z lowered") << "[x]@`{"
                                         << "[X]@`{" << false << true;
    QTest::newRow("neighbours of the letters stay") << "@[`{"
                                                    << "`" << false << true;
    QTest::newRow("capital is not its neighbour") << "@"
                                                  << "`" << false << false;
    QTest::newRow("sensitive, exact") << longText << "Lindqvist; Bo" << true << true;
    QTest::newRow("surrogate pairs") << QStringLiteral("x\U0001F600y") << QStringLiteral("\U0001F600Y") << false
                                     << true;
}

void TestTextUtil::phraseFinderFindsAsTheTextRule()
{
    QFETCH(QString, text);
    QFETCH(QString, phrase);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, found);
    // The reference is checked against the expected value too, so a wrong row fails on
    // plainContains before TPhraseFinder is blamed.
    QCOMPARE(plainContains(text, phrase, caseSensitive), found);
    QCOMPARE(TPhraseFinder(phrase, caseSensitive).In(text), found);
}

void TestTextUtil::phraseFinderAgreesOnRandomTexts()
{
    // Texts of every length from a small alphabet, so that partial matches are frequent.
    const QString alphabet = QStringLiteral("aAbB; é@`[{");
    QRandomGenerator random(23);
    const auto make = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        return text;
    };
    // Texts run from 0 to 39 characters and phrases from 1 to 4, so a phrase can be longer than
    // its text.
    for (int round = 0; round < 4000; ++round) {
        const QString text = make(random.bounded(40));
        const QString phrase = make(1 + random.bounded(4));
        // Even rounds compare case-insensitively and odd rounds case-sensitively.
        const bool caseSensitive = round % 2;
        QVERIFY2(TPhraseFinder(phrase, caseSensitive).In(text) == plainContains(text, phrase, caseSensitive),
            qPrintable(QStringLiteral("\"%1\" in \"%2\"").arg(phrase, text)));
    }
}

QTEST_GUILESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"
