/*
 * Turns loosely formatted lookup results into the "book" XML document that the book reader takes,
 * and provides the parsers that clean the web text on the way: person names and their keys, credit
 * roles, contents notes, partial dates, page counts, prices, ISBNs and HTML. TBookValues::Document
 * is the assembly point: each value is cut by Bounded, protected by ForReader, written once, and
 * duplicated genres and credits are dropped. When a target book is given, person names are
 * replaced by the collection's own spelling of the same PersonKey, taken from the lookup list of
 * the credit's field.
 */
#include "bookdata.h"

#include "model/book.h"
#include "model/lookup.h"
#include "model/textutil.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace bookdata {

namespace {

// The book reader decodes entities and %XX once more; text written for it is protected so that
// it arrives as it stands.
QByteArray ForReader(const QString& text)
{
    // Worked: "A&B 50%" is written as "A&amp;B 50%25"; xmlNewTextChild escapes this once more for
    // the file, and the reader's own decoding brings back "A&B 50%".
    QString protectedText = text;
    protectedText.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    protectedText.replace(QLatin1Char('%'), QLatin1String("%25"));
    return protectedText.toUtf8();
}

xmlNodePtr AddText(xmlNodePtr parent, const char* name, const QString& text)
{
    return xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST ForReader(text).constData());
}

void AddLookup(xmlNodePtr parent, const char* name, const QString& text)
{
    // Empty values add nothing; otherwise the name sits in a "displayname" child, the shape lookup
    // values take in the document.
    if (!text.isEmpty())
        AddText(xmlNewChild(parent, nullptr, BAD_CAST name, nullptr), "displayname", text);
}

int RoleField(const QString& role)
{
    if (role == QLatin1String("Editor"))
        return fidEditor;
    if (role == QLatin1String("Illustrator"))
        return fidIllustrator;
    if (role == QLatin1String("Translator"))
        return fidTranslator;
    // Any role not matched here, including an empty one, is looked up among authors.
    return fidAuthor;
}

// The collection's own spelling of a person with the same key, if it has one.
QString KnownName(const TBook* target, const QString& role, const QString& name)
{
    // Without a target, a root or a list for the field, the name is kept as given.
    const TRootItem* root = target ? target->GetRoot() : nullptr;
    const TLookupList* list = root ? root->LookupListForFieldID(RoleField(role)) : nullptr;
    if (!list)
        return name;
    const QString key = PersonKey(name);
    // A linear scan per credit; the first entry with the same key wins, so "Tolkien, J.R.R." finds
    // a listed "J. R. R. Tolkien".
    for (int i = 0; i < list->Count(); ++i) {
        if (PersonKey(list->Item(i)->Name()) == key)
            return list->Item(i)->Name();
    }
    return name;
}

QString DecodeEntities(const QString& text)
{
    static const QHash<QString, QString> named = {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"},
        {"nbsp", " "}, {"mdash", "\u2014"}, {"ndash", "\u2013"}, {"hellip", "\u2026"}, {"rsquo", "\u2019"},
        {"lsquo", "\u2018"}, {"ldquo", "\u201c"}, {"rdquo", "\u201d"}, {"eacute", "\u00e9"}, {"egrave", "\u00e8"},
        {"auml", "\u00e4"}, {"ouml", "\u00f6"}, {"uuml", "\u00fc"}, {"szlig", "\u00df"}, {"copy", "\u00a9"}};
    // Hex references take up to six digits, decimal up to seven, named ones two to eight letters;
    // anything else is copied unchanged.
    static const QRegularExpression entity(QStringLiteral("&(#[xX][0-9a-fA-F]{1,6}|#[0-9]{1,7}|[A-Za-z]{2,8});"));
    QString result;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        QString replacement = match.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                        : name.mid(1).toUInt(&ok, 10);
            const char32_t cp = code;
            // Zero, values above U+10FFFF and surrogate halves become a space, so "&#xD800;"
            // yields " " and "&#233;" yields "é".
            replacement = ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)
                ? QString::fromUcs4(&cp, 1)
                : QStringLiteral(" ");
        } else if (named.contains(name)) {
            replacement = named.value(name);
        }
        result += replacement;
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

} // namespace

QString PersonName(const QString& text)
{
    QString name = text.simplified();
    // Expanded forms and dates: "(John Ronald Reuel)", ", 1892-1973", "1950-", "b. 1950".
    name.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)")));
    name.remove(QRegularExpression(
        QStringLiteral(",?\\s*(b\\.|d\\.|ca\\.|active|fl\\.)?\\s*\\d{3,4}\\?{0,1}-?(\\d{3,4}\\?{0,1})?\\.?\\s*$")));
    name = name.simplified();
    while (name.endsWith(QLatin1Char(',')) || name.endsWith(QLatin1Char(';')))
        name.chop(1);
    // A full stop after a whole word is punctuation; after an initial it belongs to the name.
    static const QRegularExpression wordStop(QStringLiteral("(\\w{2,})\\.$"));
    // "Smith, John." becomes "Smith, John", while the initial in "J. R. R." keeps its stop.
    name.replace(wordStop, QStringLiteral("\\1"));
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    // Only a single comma is read as "last, first"; "Tolkien, J. R. R." becomes "J. R. R.
    // Tolkien", while two commas leave the name as it is.
    if (comma > 0 && name.indexOf(QLatin1Char(','), comma + 1) < 0) {
        const QString last = name.left(comma).trimmed();
        const QString first = name.mid(comma + 1).trimmed();
        if (!first.isEmpty())
            name = first + QLatin1Char(' ') + last;
    }
    return name.simplified();
}

QString PersonKey(const QString& text)
{
    QString key;
    // Only letters count, lower-cased, so "J. R. R. Tolkien" and "Tolkien, J.R.R." both give
    // "jrrtolkien".
    for (QChar c : PersonName(text)) {
        if (c.isLetter())
            key += c.toLower();
    }
    return key;
}

QString CreditRole(QString term)
{
    static const QHash<QString, QString> roles = {{"aut", "Author"}, {"author", "Author"}, {"verfasser", "Author"},
        {"verfasserin", "Author"}, {"auteur", "Author"}, {"070", "Author"}, {"cre", "Author"}, {"creator", "Author"},
        {"trl", "Translator"}, {"translator", "Translator"}, {"übersetzer", "Translator"},
        {"übersetzerin", "Translator"}, {"übers", "Translator"}, {"traducteur", "Translator"},
        {"traductrice", "Translator"}, {"trad", "Translator"}, {"730", "Translator"}, {"ill", "Illustrator"},
        {"illustrator", "Illustrator"}, {"illustratorin", "Illustrator"}, {"illustrateur", "Illustrator"},
        {"illustratrice", "Illustrator"}, {"440", "Illustrator"}, {"edt", "Editor"}, {"editor", "Editor"},
        {"herausgeber", "Editor"}, {"herausgeberin", "Editor"}, {"hrsg", "Editor"}, {"éditeur scientifique", "Editor"},
        {"directeur de publication", "Editor"}, {"340", "Editor"}, {"651", "Editor"}};
    // Newer records write the code as an address ("http://id.loc.gov/vocabulary/relators/aut").
    term = term.section(QLatin1Char('/'), -1).section(QLatin1Char('#'), -1).trimmed().toLower();
    // e.g. "Hrsg." becomes "hrsg" and maps to "Editor"; a term not in the table gives an empty
    // string.
    term.remove(QRegularExpression(QStringLiteral("[.,;:\\s]+$")));
    return roles.value(term);
}

TSectionValues ContentsEntry(const QString& text)
{
    TSectionValues section;
    const qsizetype slash = text.indexOf(QStringLiteral(" / "));
    // Without " / " the whole text is the title; trailing punctuation is then chopped one
    // character at a time.
    section.Title = text.left(slash < 0 ? text.size() : slash).simplified();
    while (!section.Title.isEmpty() && QStringLiteral(".;:,/=-").contains(section.Title.back()))
        section.Title = section.Title.chopped(1).trimmed();
    if (slash < 0)
        return section;
    QString responsibility = text.mid(slash + 3).simplified();
    static const QRegularExpression lead(
        QStringLiteral("^(by|von|par|de|edited by|hrsg\\. von)\\s+"), QRegularExpression::CaseInsensitiveOption);
    responsibility.remove(lead);
    // Worked: "The hobbit / by J. Smith and K. Jones." drops "by ", splits at " and " and strips
    // the final stop, giving two Author credits, "J. Smith" and "K. Jones".
    static const QRegularExpression separators(QStringLiteral("\\s*(?:;|,? and | und | et | & )\\s*"));
    for (const QString& name : responsibility.split(separators, Qt::SkipEmptyParts)) {
        const QString clean = name.simplified().remove(QRegularExpression(QStringLiteral("[.;,]+$")));
        // At most ten credits per entry, each with the role "Author".
        if (!clean.isEmpty() && section.Credits.size() < 10)
            section.Credits.push_back({QStringLiteral("Author"), clean});
    }
    return section;
}

std::vector<TSectionValues> ContentsNote(const QString& text)
{
    std::vector<TSectionValues> sections;
    // Entries are separated by "--"; entries with an empty title are skipped and at most 500 are
    // kept.
    for (const QString& entry : text.split(QStringLiteral("--"), Qt::SkipEmptyParts)) {
        TSectionValues section = ContentsEntry(entry);
        if (!section.Title.isEmpty() && sections.size() < 500)
            sections.push_back(std::move(section));
    }
    return sections;
}

TDate PartialDate(const QString& text)
{
    static const QStringList months
        = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    TDate date;
    static const QRegularExpression iso(QStringLiteral("\\b(\\d{4})-(\\d{1,2})(?:-(\\d{1,2}))?\\b"));
    // A numeric form such as "2003-7-15" takes year, month and day straight from the match.
    if (const auto match = iso.match(text); match.hasMatch()) {
        date.Year = match.captured(1);
        date.Month = match.captured(2).toInt();
        date.Day = match.captured(3).toInt();
    } else {
        static const QRegularExpression year(QStringLiteral("(?:^|\\D)(\\d{4})(?:\\D|$)"));
        const auto found = year.match(text);
        if (!found.hasMatch())
            return {};
        date.Year = found.captured(1);
        static const QRegularExpression monthName(QStringLiteral("\\b([A-Za-z]{3,9})\\.?\\b"));
        // The first word whose first three letters name a month sets it, so "March 5th, 1999"
        // gives month 3.
        for (auto it = monthName.globalMatch(text); it.hasNext();) {
            const int index = int(months.indexOf(it.next().captured(1).left(3).toLower()));
            if (index >= 0) {
                date.Month = index + 1;
                break;
            }
        }
        static const QRegularExpression day(QStringLiteral("(?:^|\\D)(\\d{1,2})(?:st|nd|rd|th)?(?:\\D|$)"));
        // A day is only looked for once a month was found; for "March 5th, 1999" the first one- or
        // two-digit number, 5, is taken.
        if (date.Month)
            date.Day = day.match(text).captured(1).toInt();
    }
    if (date.Month < 1 || date.Month > 12)
        date.Month = 0;
    // A day without a valid month is dropped as well, so "2003-13-01" keeps only the year.
    if (date.Day < 1 || date.Day > 31 || !date.Month)
        date.Day = 0;
    return date;
}

int PageCount(const QString& text)
{
    static const QRegularExpression pages(QStringLiteral("(\\d{1,6})\\s*(?:p\\b|pp\\b|pages|pgs|S\\.|Seiten)"),
        QRegularExpression::CaseInsensitiveOption);
    int best = 0;
    // The largest number followed by a page word wins, so "xii, 310 p." gives 310.
    for (auto it = pages.globalMatch(text); it.hasNext();)
        best = std::max(best, it.next().captured(1).toInt());
    // Text that is only a positive number counts as pages; 100000 or more is rejected as 0.
    if (best == 0) {
        bool ok = false;
        const int plain = text.trimmed().toInt(&ok);
        if (ok && plain > 0)
            best = plain;
    }
    return best < 100000 ? best : 0;
}

QString PriceAmount(const QString& text)
{
    // Shillings and pence ("2/6") are no decimal amount.
    if (text.contains(QLatin1Char('/')))
        return {};
    qint64 units = 0;
    if (!ParseMoneyText(text, units))
        return {};
    // Units hold ten-thousandths here: 129900 units give "12" and 99, written as "12.99".
    return QStringLiteral("%1.%2").arg(units / 10000).arg(units % 10000 / 100, 2, 10, QLatin1Char('0'));
}

QString IsbnIn(const QString& text)
{
    static const QRegularExpression isbn(
        QStringLiteral("(?:^|[^0-9Xx-])((?:97[89][- ]?)?(?:\\d[- ]?){9}[\\dXx])(?![0-9])"));
    for (auto it = isbn.globalMatch(text); it.hasNext();) {
        QString digits = it.next().captured(1);
        digits.remove(QLatin1Char('-'));
        digits.remove(QLatin1Char(' '));
        // Thirteen digits with an X are no ISBN, and the loop tries the next match.
        if (digits.size() == 10 || (digits.size() == 13 && !digits.contains(QLatin1Char('X'), Qt::CaseInsensitive)))
            return digits.toUpper();
    }
    return {};
}

QString HtmlToText(const QString& html)
{
    QString text = html;
    // Script and style blocks are removed with their content before the remaining tags, so their
    // text never reaches the result.
    text.remove(QRegularExpression(QStringLiteral("<(script|style)\\b.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption));
    text.replace(
        QRegularExpression(QStringLiteral("<\\s*(br|/p|p)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("\n"));
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    // Entities are decoded only after tags are gone, so an encoded "&lt;b&gt;" survives as text.
    text = DecodeEntities(text);
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines << simple;
    }
    return lines.join(QLatin1Char('\n'));
}

QString Bounded(const QString& text, int maxLength)
{
    QString result;
    result.reserve(std::min<qsizetype>(text.size(), maxLength));
    // Control characters other than newline and tab, and U+FFFE and U+FFFF, are dropped; the
    // length limit counts only kept characters.
    for (QChar c : text) {
        if (result.size() >= maxLength)
            break;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\t')
            || (c.category() != QChar::Other_Control && c != QChar(0xFFFE) && c != QChar(0xFFFF)))
            result += c;
    }
    // Trimming can leave the result shorter than maxLength.
    return result.trimmed();
}

TXmlDocPtr TBookValues::Document(const TBook* target) const
{
    TXmlDocPtr doc = NewXmlDocument();
    xmlNodePtr book = xmlNewNode(nullptr, BAD_CAST "book");
    xmlDocSetRootElement(doc.get(), book);
    // A value that is empty after Bounded writes no element at all.
    const auto text = [&](const char* name, const QString& value, int maxLength = 2000) {
        const QString clean = Bounded(value, maxLength);
        if (!clean.isEmpty())
            AddText(book, name, clean);
    };
    text("queryid", QueryID);
    text("title", Title);
    text("subtitle", SubTitle);
    text("isbn", ISBN, 20);
    text("lccn", LCClassification, 100);
    text("dewey", Dewey, 40);
    text("notes", Notes, 20000);
    text("coverfront", Cover);
    text("url", URL);
    if (Pages > 0)
        text("pagecount", QString::number(Pages));
    text("format", Format, 200);
    AddLookup(book, "publisher", Bounded(Publisher, 200));
    AddLookup(book, "language", Bounded(Language, 100));
    AddLookup(book, "edition", Bounded(Edition, 200));
    AddLookup(book, "series", Bounded(Series, 200));
    // Zero is written as an issue number; only negative values mean none.
    if (IssueNr >= 0)
        text("issuenr", QString::number(IssueNr));
    text("coverprice", Price, 20);
    if (!Date.Year.isEmpty()) {
        xmlNodePtr date = xmlNewChild(book, nullptr, BAD_CAST "publicationdate", nullptr);
        // The year is written as a lookup value, month and day as plain numbers.
        AddLookup(date, "year", Date.Year);
        if (Date.Month)
            AddText(date, "month", QString::number(Date.Month));
        if (Date.Day)
            AddText(date, "day", QString::number(Date.Day));
    }
    if (!Genres.isEmpty()) {
        xmlNodePtr genres = xmlNewChild(book, nullptr, BAD_CAST "genres", nullptr);
        QSet<QString> seen;
        for (const QString& genre : Genres) {
            const QString clean = Bounded(genre, 200);
            // Genres are compared case-insensitively, and at most 20 distinct ones are written.
            if (!clean.isEmpty() && !seen.contains(clean.toLower()) && seen.size() < 20) {
                seen.insert(clean.toLower());
                AddLookup(genres, "genre", clean);
            }
        }
    }
    if (!Credits.empty()) {
        xmlNodePtr credits = xmlNewChild(book, nullptr, BAD_CAST "credits", nullptr);
        QSet<QString> seen;
        for (const TCredit& credit : Credits) {
            const QString name = PersonName(Bounded(credit.Name, 300));
            // The key joins role and PersonKey, so the same person may appear once per role; at
            // most 50 credits are written.
            const QString key = credit.Role + QLatin1Char('/') + PersonKey(name);
            if (name.isEmpty() || seen.contains(key) || seen.size() >= 50)
                continue;
            seen.insert(key);
            xmlNodePtr element = xmlNewChild(credits, nullptr, BAD_CAST "credit", nullptr);
            AddText(element, "role", credit.Role);
            AddLookup(element, "person", KnownName(target, credit.Role, name));
        }
    }
    if (!Sections.empty()) {
        xmlNodePtr sections = xmlNewChild(book, nullptr, BAD_CAST "sections", nullptr);
        for (const TSectionValues& section : Sections) {
            const QString title = Bounded(section.Title, 500);
            if (title.isEmpty())
                continue;
            xmlNodePtr element = xmlNewChild(sections, nullptr, BAD_CAST "section", nullptr);
            AddText(element, "title", title);
            if (section.StartPage > 0)
                AddText(element, "startpage", QString::number(section.StartPage));
            // Each section gets a credits element even when it has no credit, and section credits
            // are neither deduplicated nor capped here.
            xmlNodePtr credits = xmlNewChild(element, nullptr, BAD_CAST "credits", nullptr);
            for (const TCredit& credit : section.Credits) {
                const QString name = PersonName(Bounded(credit.Name, 300));
                if (name.isEmpty())
                    continue;
                xmlNodePtr entry = xmlNewChild(credits, nullptr, BAD_CAST "credit", nullptr);
                AddText(entry, "role", credit.Role);
                AddLookup(entry, "person", KnownName(target, credit.Role, name));
            }
        }
    }
    return doc;
}

} // namespace bookdata
