#pragma once

// Internal to the book files: the small text helpers every book value shares, and the XML
// paths of the field table.

#include "model/lookup.h"
#include "model/textutil.h"

#include <QHash>
#include <QString>

namespace bookvalues {

inline QString YesNo(bool value)
{
    static const QString yes = QStringLiteral("Yes");
    static const QString no = QStringLiteral("No");
    return value ? yes : no;
}

inline QString CaptionOf(const TLookupItem* item)
{
    return item ? item->GetCaption() : QString();
}

inline int IdOf(const TLookupItem* item)
{
    return item ? item->GetID() : -1;
}

inline QString NumberOrEmpty(int value)
{
    return value == 0 ? QString() : QString::number(value);
}

inline QString MoneyText(qint64 units)
{
    return units == 0 ? QString() : FormatMoney(units);
}

} // namespace bookvalues

// The XML path of every field of the book table that has one (book level).
const QHash<int, QString>& BookXPaths();
