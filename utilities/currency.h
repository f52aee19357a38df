#pragma once

// Currency conversion: every price of every book is multiplied by one exchange rate, all or
// nothing.

#include "output/process.h"

#include <QString>

#include <optional>

class QLocale;
class TRootItem;

// The factor typed by the user, read with the locale's decimal separator (group separators are
// refused, so "1,5" never becomes 15 where the comma groups digits). Nothing for text that is
// not a finite number.
std::optional<double> ParseFactor(const QString& text, const QLocale& locale);

class TCurrencyConvertor final : public TProcess
{
public:
    enum TOutcome {
        coConverted,
        coInvalidFactor, // not above 0, or not finite
        coOverflow, // some price would leave the range of the money type
        coCancelled, // stopped by Cancel; every price is as it was
    };

    using TProcess::TProcess;

    double Factor() const { return m_factor; }

    // Multiplies the purchase price, current value and cover price of every book by factor,
    // rounded to the money unit. The whole collection is checked before the first price
    // changes; a cancelled run puts back the prices it had already changed.
    TOutcome Run(TRootItem& root, double factor);
    // The books a conversion changes: those with any price that is not zero.
    static int PricedBooks(TRootItem& root);

private:
    double m_factor = 1.0;
};
