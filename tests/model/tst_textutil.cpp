#include "model/textutil.h"

#include <QTest>

class TestTextUtil final : public QObject
{
    Q_OBJECT

private slots:
    void moneyIsWrittenAsTheLocaleWritesIt_data();
    void moneyIsWrittenAsTheLocaleWritesIt();
};

void TestTextUtil::moneyIsWrittenAsTheLocaleWritesIt_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qint64>("units");
    const char* locales[] = {"en_US", "de_DE", "fr_FR", "nl_NL", "ja_JP", "en_IN", "de_CH", "ar_EG", "C"};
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
    QCOMPARE(FormatMoneyIn(qlocale, units),
             qlocale.toCurrencyString(double(units) / 10000.0, qlocale.currencySymbol(), 2));
}

QTEST_GUILESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"
