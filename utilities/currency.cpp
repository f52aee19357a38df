/*
 * Parses the exchange rate and applies it to the three prices of every book. Run collects the
 * books and checks every product against the money range before touching any price, so an overflow
 * changes nothing. It then converts book by book, keeping the old prices, and on cancel writes
 * them all back. Progress goes through TProcess: Start, Max, SetPosition per book, then Finish.
 */
#include "utilities/currency.h"

#include "model/book.h"
#include "model/rootitem.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

std::optional<double> ParseFactor(const QString& text, const QLocale& locale)
{
    QLocale strict = locale;
    strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = strict.toDouble(text.trimmed(), &ok);
    // A parsed infinity or NaN is refused just like text that does not parse.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// Below 2^63 with room to spare, so that rounding can never leave the range of qint64.
constexpr double kMaxMoney = 9.2e18;

std::array<qint64*, 3> PricesOf(TBookItem& book)
{
    // Run's saved copies use the same order: index 0 is the purchase price, 1 the current value, 2
    // the cover price.
    return {&book.PurchasePrice, &book.CurrentValue, &book.CoverPrice};
}

} // namespace

int TCurrencyConvertor::PricedBooks(TRootItem& root)
{
    int count = 0;
    for (TDataItem* item : root.Items()) {
        if (auto* book = dynamic_cast<TBookItem*>(item)) {
            const std::array<qint64*, 3> prices = PricesOf(*book);
            // any_of gives a bool, so each book counts once at most, however many of its prices
            // are set.
            count += std::any_of(prices.begin(), prices.end(), [](const qint64* price) { return *price != 0; });
        }
    }
    return count;
}

TCurrencyConvertor::TOutcome TCurrencyConvertor::Run(TRootItem& root, double factor)
{
    SetCaption(QStringLiteral("Currency Convertor"));
    SetMessage(QStringLiteral("Multiplying Prices with factor %1").arg(factor, 0, 'f', 2));
    m_factor = factor;
    // Zero, negative and non-finite factors end the run before any price is read.
    if (!std::isfinite(factor) || factor <= 0) {
        Abort();
        return coInvalidFactor;
    }

    std::vector<TBookItem*> books;
    books.reserve(size_t(root.Items().Count()));
    for (TDataItem* item : root.Items()) {
        if (auto* book = dynamic_cast<TBookItem*>(item))
            books.push_back(book);
    }
    // Refused before anything changes: one price out of range would leave a collection half
    // converted.
    for (TBookItem* book : books) {
        for (qint64* price : PricesOf(*book)) {
            // Example: a price of 5e18 with factor 2 gives 1e19, at or above the limit, so the
            // whole run is refused.
            const double result = std::round(double(*price) * factor);
            if (!std::isfinite(result) || std::fabs(result) >= kMaxMoney) {
                Abort();
                return coOverflow;
            }
        }
    }

    std::vector<std::array<qint64, 3>> before;
    before.reserve(books.size());
    Start();
    // One step per book, including books with no price.
    Max = int(books.size());
    int done = 0;
    for (TBookItem* book : books) {
        // Checked only between books, so a cancel never leaves a book with some of its prices
        // converted.
        if (IsStopped())
            break;
        std::array<qint64, 3> old {};
        const std::array<qint64*, 3> prices = PricesOf(*book);
        for (size_t i = 0; i < prices.size(); ++i) {
            old[i] = *prices[i];
            *prices[i] = qint64(std::llround(double(*prices[i]) * factor));
        }
        before.push_back(old);
        ++done;
        SetPosition(done);
    }
    // Only the first before.size() books were changed; each is restored by the same index, so the
    // collection ends as it began.
    if (IsStopped()) {
        for (size_t b = 0; b < before.size(); ++b) {
            const std::array<qint64*, 3> prices = PricesOf(*books[b]);
            for (size_t i = 0; i < prices.size(); ++i)
                *prices[i] = before[b][i];
        }
        Finish();
        Cancelled = true;
        return coCancelled;
    }
    Finish();
    return coConverted;
}
