// Currency conversion: every price of every book times the factor, refused factors and
// overflow changing nothing, and Cancel putting back what was already converted.

#include "utilities/currency.h"

#include "model/book.h"

#include <QLocale>
#include <QTest>

namespace {

// Presses Cancel at the given progress position.
class TCancelAtView final : public IProgressView
{
public:
    // Only a reference to the process is kept, so the view must not outlive it.
    TCancelAtView(TProcess& process, int position)
        : m_process(process)
        , m_position(position)
    { }
    void ShowCentred() override { }
    void HideView() override { }
    void SetCaption(const QString&) override { }
    void SetMessage(const QString&) override { }
    void SetSubMessage(const QString&) override { }
    // Every progress update at or past the given position calls Cancel on the process.
    void SetPercent(int) override
    {
        if (m_process.Position() >= m_position)
            m_process.Cancel();
    }
    void SetSubPercent(int) override { }
    void ShowSubProgress(bool) override { }

private:
    TProcess& m_process;
    int m_position;
};

using TPrices = QList<qint64>;

} // namespace

class TestCurrency final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TBookRoot> m_root;

    // init adds three books, so Prices lists nine values, three per book, in the order purchase
    // price, current value, cover price.
    void AddBook(qint64 purchase, qint64 value, qint64 cover)
    {
        TBook* book = m_root->AddBook();
        book->PurchasePrice = purchase;
        book->CurrentValue = value;
        book->CoverPrice = cover;
    }
    TPrices Prices() const
    {
        TPrices prices;
        for (int i = 0; i < m_root->Books().Count(); ++i) {
            const TBook* book = m_root->Book(i);
            prices << book->PurchasePrice << book->CurrentValue << book->CoverPrice;
        }
        return prices;
    }

private slots:
    void init()
    {
        m_root = std::make_unique<TBookRoot>();
        // The prices include zero, one, a negative value and a large one, so the rows below cover
        // rounding, sign and overflow.
        AddBook(125000, 0, 99900);
        AddBook(0, 50000, 1);
        AddBook(-30000, 7, 10000000);
        // Cleared so that no view maker from an earlier test stays installed.
        SetProgressViewMaker({});
    }

    void cleanup()
    {
        SetProgressViewMaker({});
        m_root.reset();
    }

    void theFactorMultipliesEveryPrice_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<TPrices>("prices");
        // What each refused factor must leave behind: the prices exactly as init set them.
        const TPrices unchanged {125000, 0, 99900, 0, 50000, 1, -30000, 7, 10000000};
        QTest::newRow("2") << 2.0 << int(TCurrencyConvertor::coConverted)
                           << TPrices {250000, 0, 199800, 0, 100000, 2, -60000, 14, 20000000};
        // 1 × 0.5 = 0.5 becomes 1 and 7 × 0.5 = 3.5 becomes 4, so halves round upward for these
        // prices.
        QTest::newRow("0.5 rounds to the unit") << 0.5 << int(TCurrencyConvertor::coConverted)
                                                << TPrices {62500, 0, 49950, 0, 25000, 1, -15000, 4, 5000000};
        // Zero, negative, NaN and infinite factors are refused and no price changes.
        QTest::newRow("0") << 0.0 << int(TCurrencyConvertor::coInvalidFactor) << unchanged;
        QTest::newRow("-1") << -1.0 << int(TCurrencyConvertor::coInvalidFactor) << unchanged;
        QTest::newRow("NaN") << qQNaN() << int(TCurrencyConvertor::coInvalidFactor) << unchanged;
        QTest::newRow("infinity") << qInf() << int(TCurrencyConvertor::coInvalidFactor) << unchanged;
        QTest::newRow("1e308 overflows") << 1e308 << int(TCurrencyConvertor::coOverflow) << unchanged;
        // 1e12 × 10000000 = 1e19, past the qint64 maximum of about 9.22e18, so the largest price
        // overflows and no price changes, even though the others would fit.
        QTest::newRow("just too large") << 1e12 << int(TCurrencyConvertor::coOverflow) << unchanged;
    }

    void theFactorMultipliesEveryPrice()
    {
        QFETCH(double, factor);
        QFETCH(int, outcome);
        QFETCH(TPrices, prices);
        TCurrencyConvertor convertor;
        QCOMPARE(int(convertor.Run(*m_root, factor)), outcome);
        QCOMPARE(Prices(), prices);
        // Aborted is set for every outcome other than coConverted.
        QCOMPARE(convertor.Aborted, outcome != TCurrencyConvertor::coConverted);
    }

    void cancelPutsBackThePricesAlreadyConverted()
    {
        const TPrices before = Prices();
        // The view cancels once the process position reaches 2; every price must then be back at
        // its old value.
        SetProgressViewMaker([](TProcess& process, QObject*) { return std::make_unique<TCancelAtView>(process, 2); });
        TCurrencyConvertor convertor;
        QCOMPARE(convertor.Run(*m_root, 3.0), TCurrencyConvertor::coCancelled);
        QVERIFY(convertor.Cancelled);
        QCOMPARE(Prices(), before);
    }

    // valid false means ParseFactor returns no value, and value is compared only when valid is
    // true.
    void theFactorIsReadWithTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("C 1.5") << "C"
                               << "1.5" << true << 1.5;
        QTest::newRow("C 1,5 is no number") << "C"
                                            << "1,5" << false << 0.0;
        QTest::newRow("German 0,5") << "de_DE"
                                    << "0,5" << true << 0.5;
        // With the German locale "1.000" is refused, so a group separator is not read as part of a
        // number.
        QTest::newRow("German 1.000 is no number") << "de_DE"
                                                   << "1.000" << false << 0.0;
        QTest::newRow("1e308") << "C"
                               << "1e308" << true << 1e308;
        // 1e999 lies beyond the double range and is refused, while 1e308 parses.
        QTest::newRow("1e999") << "C"
                               << "1e999" << false << 0.0;
        QTest::newRow("NaN") << "C"
                             << "NaN" << false << 0.0;
        QTest::newRow("inf") << "C"
                             << "inf" << false << 0.0;
        // -1 parses here; it is Run that refuses it with coInvalidFactor.
        QTest::newRow("-1") << "C"
                            << "-1" << true << -1.0;
        // Spaces around the number are accepted.
        QTest::newRow("spaces") << "C"
                                << " 2 " << true << 2.0;
        QTest::newRow("empty") << "C"
                               << "" << false << 0.0;
        QTest::newRow("words") << "C"
                               << "two" << false << 0.0;
    }

    void theFactorIsReadWithTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        const std::optional<double> factor = ParseFactor(text, QLocale(locale));
        QCOMPARE(factor.has_value(), valid);
        if (valid)
            QCOMPARE(*factor, value);
    }
};

QTEST_GUILESS_MAIN(TestCurrency)
#include "tst_currency.moc"
