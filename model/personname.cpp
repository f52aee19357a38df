#include "personname.h"

#include <QSet>
#include <QStringList>

namespace {

bool IsArticle(const QString& word)
{
    return word.compare(QLatin1String("the"), Qt::CaseInsensitive) == 0;
}

bool IsSuffix(const QString& word)
{
    static const QSet<QString> suffixes = {QStringLiteral("jr"), QStringLiteral("jr."), QStringLiteral("sr"),
        QStringLiteral("sr."), QStringLiteral("ii"), QStringLiteral("iii"), QStringLiteral("iv")};
    return suffixes.contains(word.toLower());
}

// Words that belong to the last name that follows them: "van Dalen", "Le Guin", "de la Mare".
bool IsParticle(QString word)
{
    static const QSet<QString> particles = {QStringLiteral("van"), QStringLiteral("von"), QStringLiteral("vom"),
        QStringLiteral("zu"), QStringLiteral("de"), QStringLiteral("del"), QStringLiteral("della"),
        QStringLiteral("delle"), QStringLiteral("dei"), QStringLiteral("degli"), QStringLiteral("der"),
        QStringLiteral("den"), QStringLiteral("des"), QStringLiteral("di"), QStringLiteral("da"),
        QStringLiteral("dal"), QStringLiteral("du"), QStringLiteral("la"), QStringLiteral("le"),
        QStringLiteral("lo"), QStringLiteral("ter"), QStringLiteral("ten"), QStringLiteral("te"),
        QStringLiteral("dos"), QStringLiteral("das"), QStringLiteral("do"), QStringLiteral("af"),
        QStringLiteral("av"), QStringLiteral("bin"), QStringLiteral("ibn"), QStringLiteral("al"),
        QStringLiteral("el"), QStringLiteral("st."), QStringLiteral("d'"), QStringLiteral("l'")};
    // A quoted group of particles ("\"de la\"") is a particle too.
    if (word.size() > 2 && word.startsWith(QLatin1Char('"')) && word.endsWith(QLatin1Char('"'))) {
        const QStringList parts = word.mid(1, word.size() - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return false;
        for (const QString& part : parts) {
            if (!particles.contains(part.toLower()))
                return false;
        }
        return true;
    }
    return particles.contains(word.toLower());
}

// A paternal surname that a Spanish name carries before the maternal one ("García Márquez",
// "Vargas Llosa"): a common one by name, or a patronymic in -ez ("Pérez", "Fernández").
bool IsPaternalSurname(const QString& word)
{
    static const QSet<QString> names = {QStringLiteral("garcía"), QStringLiteral("vargas"), QStringLiteral("ortega"),
        QStringLiteral("cervantes"), QStringLiteral("díaz"), QStringLiteral("ruiz"), QStringLiteral("muñoz"),
        QStringLiteral("castro"), QStringLiteral("blasco"), QStringLiteral("cabrera"), QStringLiteral("zafón"),
        QStringLiteral("ruiz-zafón"), QStringLiteral("allende"), QStringLiteral("bioy")};
    const QString lower = word.toLower();
    if (names.contains(lower))
        return true;
    return word.size() >= 5 && word.at(0).isUpper() && (lower.endsWith(QLatin1String("ez")));
}

bool IsConjunction(const QString& word)
{
    return word == QLatin1String("y") || word == QLatin1String("i") || word == QLatin1String("e");
}

// Space-separated words; a space inside double quotation marks does not separate.
QStringList Words(const QString& name)
{
    QStringList words;
    QString current;
    bool quoted = false;
    for (QChar c : name) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c.isSpace() && !quoted) {
            if (!current.isEmpty())
                words.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

// "King Jr." -> "King" and "Jr.".
void TakeTrailingSuffix(QStringList& words, QString& suffix)
{
    if (words.size() > 1 && IsSuffix(words.last()))
        suffix = words.takeLast();
}

} // namespace

QString TPersonNameParts::LastWithSuffix() const
{
    if (Suffix.isEmpty())
        return Last;
    return Last.isEmpty() ? Suffix : Last + QLatin1Char(' ') + Suffix;
}

QString TPersonNameParts::SortName() const
{
    const QString last = LastWithSuffix();
    if (!First.isEmpty())
        return last.isEmpty() ? First : last + QStringLiteral(", ") + First;
    if (!The.isEmpty())
        return last + QStringLiteral(", ") + The;
    return last;
}

QString TPersonNameParts::DisplayName() const
{
    QStringList words;
    for (const QString& part : {The, First, LastWithSuffix()}) {
        if (!part.isEmpty())
            words << part;
    }
    return words.join(QLatin1Char(' '));
}

TPersonNameParts SplitPersonName(const QString& name)
{
    TPersonNameParts parts;
    const QString text = name.simplified();
    if (text.isEmpty())
        return parts;

    // Comma pieces; suffixes among them ("Martin Luther King, Jr.", "King, Martin Luther, Jr.").
    QStringList pieces;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!pieces.isEmpty() && parts.Suffix.isEmpty() && IsSuffix(trimmed))
            parts.Suffix = trimmed;
        else
            pieces << trimmed;
    }
    if (pieces.isEmpty())
        return parts;

    if (pieces.size() >= 2) {
        // "Last, First": the last name as written, the rest the first names.
        QStringList last = Words(pieces.first());
        TakeTrailingSuffix(last, parts.Suffix);
        parts.Last = last.join(QLatin1Char(' '));
        const QString rest = pieces.mid(1).join(QStringLiteral(", "));
        if (IsArticle(rest))
            parts.The = rest;
        else
            parts.First = rest;
        return parts;
    }

    QStringList words = Words(pieces.first());
    if (words.size() > 1 && IsArticle(words.first()))
        parts.The = words.takeFirst();
    TakeTrailingSuffix(words, parts.Suffix);
    if (words.isEmpty())
        return parts;
    const qsizetype count = words.size();
    qsizetype start = count - 1;
    if (count >= 4 && IsConjunction(words.at(count - 2)))
        start = count - 3; // "José Ortega y Gasset"
    else if (count >= 3 && IsPaternalSurname(words.at(count - 2)))
        start = count - 2; // "Gabriel García Márquez"
    // The first word stays a first name even when it looks like a particle ("Van Morrison").
    while (start > 1 && IsParticle(words.at(start - 1)))
        --start;
    parts.First = words.mid(0, start).join(QLatin1Char(' '));
    parts.Last = words.mid(start).join(QLatin1Char(' '));
    return parts;
}
