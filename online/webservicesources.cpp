/*
 * Turns the answers of several online book catalogues into search hits and book values. The JSON
 * services are Open Library, Google Books and Wikidata's SPARQL endpoint; the XML ones are the
 * Library of Congress and other SRU catalogues, read as MODS, MARC 21 or UNIMARC, and ISFDB. Each
 * source builds its search, details and page addresses from named endpoints, and
 * TWebServiceBookSource's Search and GetDetails wrap SearchHits and Details so that an EOnline is
 * logged instead of escaping. SearchHits adds at most kMaxHits matches through AddHit, and Details
 * later receives their IDs back. Sources whose search answer already holds full records keep them
 * with Remember, so Details answers from Seen without a second request.
 */
#include "webservicesources.h"

#include "model/book.h"
#include "model/errors.h"
#include "online/barcode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using bookdata::TBookValues;

namespace {

// Trims the value, then percent-encodes every character outside the unreserved set. An "&", "=" or
// "#" in a title therefore stays inside its own query value and cannot split the query.
QString Encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value.trimmed()));
}

// Joins name=value pairs with "&" in the given order. Only the values are encoded, so names must
// already be plain. The joined text is handed to setQuery as already encoded, so the %XX sequences
// are not encoded a second time. Example: {{"q", "a&b"}} gives ?q=a%26b.
QUrl WithQuery(const QString& base, const std::vector<std::pair<QString, QString>>& pairs)
{
    QStringList parts;
    for (const auto& [name, value] : pairs)
        parts << name + QLatin1Char('=') + Encoded(value);
    QUrl url(base);
    url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QString Trimmed(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Values of the wrong kind give empty text: numbers are accepted where text is expected and
// the other way round, arrays and objects are not.
QString Str(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return {};
}

// JSON numbers count only between 0 and 1e9, exclusive, and are truncated: 352.7 gives 352 and -5
// gives 0. Strings are trimmed and read by toInt, which gives 0 for text such as "352 p." that is
// not a whole integer.
int Num(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number > 0 && number < 1e9 ? int(number) : 0;
    }
    return value.isString() ? value.toString().trimmed().toInt() : 0;
}

// Collects the trimmed, non-empty texts of an array and stops once limit items are kept, so empty
// entries don't use up the limit. A lone string or number becomes a one-item list; anything else
// gives an empty list. Example: ["", " Ace ", 12] with limit 1 gives ["Ace"].
QStringList Strings(const QJsonValue& value, int limit = 20)
{
    QStringList list;
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            if (list.size() >= limit)
                break;
            const QString text = Str(item).trimmed();
            if (!text.isEmpty())
                list << text;
        }
    } else if (!Str(value).trimmed().isEmpty()) {
        list << Str(value).trimmed();
    }
    return list;
}

// Open Library writes long texts either as a string or as {"type": "/type/text", "value": ...}.
QString TextValue(const QJsonValue& value)
{
    // Any other object shape, or a "value" that is neither a string nor a number, gives empty text
    // through Str.
    return value.isObject() ? Str(value.toObject().value(QLatin1String("value"))) : Str(value);
}

// Keeps the part after the last slash, lowercased, and maps the codes in the table to English
// names. Other codes come back as they are after lowercasing. Example: "/languages/ger" gives
// "German", "/languages/jpn" gives "jpn", and an empty code gives empty text.
QString LanguageName(QString code)
{
    code = code.section(QLatin1Char('/'), -1).toLower();
    static const QHash<QString, QString> names
        = {{"en", "English"}, {"eng", "English"}, {"fr", "French"}, {"fre", "French"}, {"fra", "French"},
            {"de", "German"}, {"ger", "German"}, {"deu", "German"}, {"nl", "Dutch"}, {"dut", "Dutch"}, {"nld", "Dutch"},
            {"es", "Spanish"}, {"spa", "Spanish"}, {"it", "Italian"}, {"ita", "Italian"}};
    return names.value(code, code);
}

// Builds a hit's one-line description from the title, up to three authors after " / ", and the
// non-empty details in parentheses, each part passed through bookdata::Bounded. For "Dune",
// ["Frank Herbert"] and ["1965", "", "Ace"] the empty detail is dropped, giving the shape "Dune /
// Frank Herbert (1965, Ace)".
QString Describe(const QString& title, const QStringList& authors, const QStringList& details)
{
    QString text = bookdata::Bounded(title, 300);
    if (!authors.isEmpty())
        text += QStringLiteral(" / ") + bookdata::Bounded(authors.mid(0, 3).join(QStringLiteral(", ")), 300);
    QStringList extra;
    for (const QString& detail : details) {
        const QString clean = bookdata::Bounded(detail, 100);
        if (!clean.isEmpty())
            extra << clean;
    }
    if (!extra.isEmpty())
        text += QStringLiteral(" (") + extra.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

// Quotes a value for a CQL index. Backslashes are doubled before quotes are escaped; the other
// order would double the backslash just put before each quote. Example: index dc.title with the
// value a"b gives dc.title="a\"b".
QString CqlTerm(const QString& index, const QString& value)
{
    QString escaped = value.trimmed();
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return index + QStringLiteral("=\"") + escaped + QLatin1Char('"');
}

// ---------------------------------------------------------------------------------------------
// MODS, read by local names so that any namespace prefix works.

bool Is(xmlNodePtr node, const char* name)
{
    // libxml2 keeps an element's local name in name and holds its prefix apart in the namespace.
    // So "mods:title" and a plain "title" both match "title". Null and non-element nodes never
    // match.
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

// Direct children only, in document order. A null node gives an empty list, which lets lookups
// chain through missing elements.
std::vector<xmlNodePtr> Children(xmlNodePtr node, const char* name)
{
    std::vector<xmlNodePtr> found;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (Is(child, name))
            found.push_back(child);
    }
    return found;
}

// Returns null when there is no match. Children and Text accept that null, so chains such as
// Text(FirstChild(FirstChild(...))) give empty text instead of failing.
xmlNodePtr FirstChild(xmlNodePtr node, const char* name)
{
    const std::vector<xmlNodePtr> found = Children(node, name);
    return found.empty() ? nullptr : found.front();
}

// Depth-first and in document order, but it does not look inside an element that matched, so a
// match nested in another match is not collected. It stops once found holds limit nodes; with a
// limit of 1 it finds just the first.
void Descendants(xmlNodePtr node, const char* name, std::vector<xmlNodePtr>& found, size_t limit)
{
    for (xmlNodePtr child = node ? node->children : nullptr; child && found.size() < limit; child = child->next) {
        if (Is(child, name))
            found.push_back(child);
        else if (child->type == XML_ELEMENT_NODE)
            Descendants(child, name, found, limit);
    }
}

// A node's text as it stands, spaces kept (control fields count characters by position).
QString ControlText(xmlNodePtr node)
{
    if (!node)
        return {};
    // xmlNodeGetContent joins the text of all descendants into a buffer the caller owns. That is
    // why it is freed right after the copy into a QString.
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

// Collapses runs of whitespace and trims, so line-broken catalogue text such as "Der  Herr\n der
// Ringe" reads "Der Herr der Ringe".
QString Text(xmlNodePtr node)
{
    return ControlText(node).simplified();
}

// A missing attribute gives a null string. Comparisons with a value are then false and isEmpty()
// is true, which the type checks below rely on.
QString Attribute(xmlNodePtr node, const char* name)
{
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
    xmlFree(value);
    return text;
}

// Removes trailing catalogue punctuation one mark at a time, together with the spaces around it.
// "London :" gives "London", and "Title / =" gives "Title" after two passes.
QString StripEnd(QString text)
{
    text = text.trimmed();
    while (!text.isEmpty() && QStringLiteral("/:;,=").contains(text.back()))
        text = text.chopped(1).trimmed();
    return text;
}

// Goes through each role's roleTerm values in order and returns the first one the table knows,
// after lowercasing and dropping trailing dots, commas and spaces, so "Author." becomes "author".
// Both words and three-letter codes map. An unknown or missing role gives empty text, which
// ModsValues may still turn into "Author".
QString ModsRole(xmlNodePtr name)
{
    static const QHash<QString, QString> roles = {{"author", "Author"}, {"aut", "Author"}, {"creator", "Author"},
        {"cre", "Author"}, {"editor", "Editor"}, {"edt", "Editor"}, {"illustrator", "Illustrator"},
        {"ill", "Illustrator"}, {"translator", "Translator"}, {"trl", "Translator"}};
    for (xmlNodePtr role : Children(name, "role")) {
        for (xmlNodePtr term : Children(role, "roleTerm")) {
            QString key = Text(term).toLower();
            key.remove(QRegularExpression(QStringLiteral("[.,\\s]+$")));
            if (roles.contains(key))
                return roles.value(key);
        }
    }
    return {};
}

// The ISBN of a record: the one searched for when the record lists it, else the first one that
// is neither marked invalid (cancelled) nor fails its check digit.
QString ModsISBN(xmlNodePtr mods, const QString& wanted)
{
    QString first;
    for (xmlNodePtr identifier : Children(mods, "identifier")) {
        if (Attribute(identifier, "type") != QLatin1String("isbn"))
            continue;
        const QString isbn = bookdata::IsbnIn(Text(identifier));
        if (isbn.isEmpty())
            continue;
        // The searched ISBN wins over an earlier one in the list, even when it is marked invalid,
        // so the hit shows the edition asked for. SameISBN decides which forms count as the same
        // number.
        if (!wanted.isEmpty() && SameISBN(isbn, wanted))
            return isbn;
        if (first.isEmpty() && Attribute(identifier, "invalid") != QLatin1String("yes") && ValidISBN(isbn))
            first = isbn;
    }
    return first;
}

// Reads one MODS record into book values. Each field is looked up on its own, so a missing element
// only leaves its value empty.
TBookValues ModsValues(xmlNodePtr mods, const QString& wantedISBN = {})
{
    TBookValues values;
    if (xmlNodePtr title = FirstChild(mods, "titleInfo")) {
        // nonSort holds leading words that a sort skips. It is joined with a space, and StripEnd
        // trims that space again when nonSort is absent.
        values.Title
            = StripEnd(Text(FirstChild(title, "nonSort")) + QLatin1Char(' ') + Text(FirstChild(title, "title")));
        values.SubTitle = StripEnd(Text(FirstChild(title, "subTitle")));
    }
    bool first = true;
    for (xmlNodePtr name : Children(mods, "name")) {
        // Only personal names count. A name without a type attribute is taken as personal;
        // corporate and conference names are skipped.
        if (!Attribute(name, "type").isEmpty() && Attribute(name, "type") != QLatin1String("personal"))
            continue;
        QString role = ModsRole(name);
        // A name without a role is the author when it is the record's main entry.
        if (role.isEmpty() && (first || Attribute(name, "usage") == QLatin1String("primary")))
            role = QStringLiteral("Author");
        // first is cleared only here, after a personal name, so a corporate name skipped before it
        // does not take the main-entry place.
        first = false;
        QString text;
        // Untyped, given and family parts are joined with ", " in document order; dates and terms
        // of address are left out. Example: family "Tolkien" followed by given "J. R. R." gives
        // "Tolkien, J. R. R.".
        for (xmlNodePtr part : Children(name, "namePart")) {
            if (Attribute(part, "type").isEmpty() || Attribute(part, "type") == QLatin1String("given")
                || Attribute(part, "type") == QLatin1String("family"))
                text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + Text(part);
        }
        if (!role.isEmpty() && !text.isEmpty())
            values.Credits.push_back({role, text});
    }
    if (xmlNodePtr origin = FirstChild(mods, "originInfo")) {
        values.Publisher = StripEnd(Text(FirstChild(origin, "publisher")));
        for (xmlNodePtr date : Children(origin, "dateIssued")) {
            // The transcribed date ("[1954]", "c1954") before the coded one, whichever has a year.
            const bookdata::TDate parsed = bookdata::PartialDate(Text(date));
            // A parsed date replaces the kept one only when it has a year, and either no date was
            // kept yet or its Month compares greater than the kept one's.
            if (!parsed.Year.isEmpty() && (values.Date.Year.isEmpty() || parsed.Month > values.Date.Month))
                values.Date = parsed;
        }
        values.Edition = StripEnd(Text(FirstChild(origin, "edition")));
    }
    // Only the first language element and its first languageTerm are read. The term may be a code
    // or a word, and LanguageName maps either.
    if (xmlNodePtr language = FirstChild(mods, "language"))
        values.Language = LanguageName(Text(FirstChild(language, "languageTerm")));
    if (xmlNodePtr physical = FirstChild(mods, "physicalDescription"))
        values.Pages = bookdata::PageCount(Text(FirstChild(physical, "extent")));
    // The ISBN rule lives in ModsISBN: the searched ISBN first, else the first valid one.
    values.ISBN = ModsISBN(mods, wantedISBN);
    // The first LCCN not marked invalid is taken, with its blanks removed, so a padded control
    // number becomes one word that kSafeID can accept.
    for (xmlNodePtr identifier : Children(mods, "identifier")) {
        if (Attribute(identifier, "type") == QLatin1String("lccn") && values.LCCN.isEmpty()
            && Attribute(identifier, "invalid") != QLatin1String("yes"))
            values.LCCN = Text(identifier).remove(QLatin1Char(' '));
    }
    // Only the first ddc and the first lcc classification are kept; other authorities are ignored.
    for (xmlNodePtr classification : Children(mods, "classification")) {
        const QString authority = Attribute(classification, "authority");
        if (authority == QLatin1String("ddc") && values.Dewey.isEmpty())
            values.Dewey = Text(classification);
        else if (authority == QLatin1String("lcc") && values.LCClassification.isEmpty())
            values.LCClassification = Text(classification);
    }
    // The lookbehind removes a final dot only after a lowercase letter. "Historical fiction."
    // loses its dot, while an abbreviation ending in a capital, such as "U.S.", keeps it.
    for (xmlNodePtr subject : Children(mods, "subject")) {
        // "Historical fiction." and "Historical fiction" of two merged records are one genre.
        if (xmlNodePtr topic = FirstChild(subject, "topic"))
            values.Genres << StripEnd(Text(topic)).remove(QRegularExpression(QStringLiteral("(?<=[a-z])\\.$")));
    }
    // Only the first tableOfContents that yields sections is used. Later ones are still read, but
    // their result is ignored.
    for (xmlNodePtr contents : Children(mods, "tableOfContents")) {
        if (values.Sections.empty())
            values.Sections = bookdata::ContentsNote(Text(contents));
    }
    // Notes keep document order without repeats, and the statement of responsibility is left out.
    // They are joined by line breaks.
    QStringList notes;
    for (xmlNodePtr note : Children(mods, "note")) {
        // A union catalogue merges the records of several libraries: each note once.
        if (Attribute(note, "type") != QLatin1String("statement of responsibility") && !notes.contains(Text(note)))
            notes << Text(note);
    }
    values.Notes = notes.join(QLatin1Char('\n'));
    // The LCCN doubles as the ID that TLoCSRUBookInfoSource fetches a record by.
    // TLibraryHubBookInfoSource overwrites it with its own record ID.
    values.QueryID = values.LCCN;
    return values;
}

// The author keys of an edition ("authors": [{"key": ...}]) or a work ("authors": [{"author":
// {"key": ...}}]), each once, at most ten.
QStringList AuthorKeys(const QJsonValue& authors)
{
    // The key must have exactly this path shape because it is appended to the site address as a
    // request path. A key with other characters or a longer name is dropped.
    static const QRegularExpression authorKey(QStringLiteral("^/authors/[A-Za-z0-9]{1,20}$"));
    QStringList keys;
    for (const QJsonValue& author : authors.toArray()) {
        const QJsonObject entry = author.toObject();
        QString key = Str(entry.value(QLatin1String("key")));
        if (key.isEmpty())
            key = Str(entry.value(QLatin1String("author")).toObject().value(QLatin1String("key")));
        if (authorKey.match(key).hasMatch() && !keys.contains(key) && keys.size() < 10)
            keys << key;
    }
    return keys;
}

// Edition, ISBN and work paths with names of 1 to 20 letters and digits. Only keys of this shape
// become Open Library hit IDs or request paths.
const QRegularExpression kOpenLibraryKey(QStringLiteral("^/(books|isbn|works)/[A-Za-z0-9]{1,20}$"));
// Plain identifiers of 1 to 40 letters, digits, underscores and hyphens. LCCNs and Google volume
// IDs must match before they become hit IDs or parts of a request address.
const QRegularExpression kSafeID(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));

} // namespace

// ---------------------------------------------------------------------------------------------

void TWebServiceBookSource::Search(const TSearchCriteria& criteria, TQueryMatchList& matches)
{
    // The hit count restarts with each search, so each call may add up to kMaxHits matches of this
    // source.
    m_hits = 0;
    const auto* book = dynamic_cast<const TBookSearchCriteria*>(&criteria);
    // Criteria of any other kind give no hits and no message.
    if (!book)
        return;
    // An EOnline ends only this source's search and is logged. Matches added before the failure
    // stay in the list. Exceptions of other types pass to the caller.
    try {
        SearchHits(*book, matches);
    } catch (const EOnline& e) {
        LogError(e.Message());
    }
}

// Fetches the full values of a chosen hit, turns them into an XML document for book with
// values.Document, and lets MergeDetails apply it. The series count below is set only after that
// merge.
void TWebServiceBookSource::GetDetails(TQueryMatch& match, TBook& book)
{
    try {
        const TBookValues values = Details(match.ID);
        TXmlDocPtr doc = values.Document(&book);
        MergeDetails(match, book, doc.get());
        // The series' known length fills its "Number of Issues" when that is empty, and only
        // for the series this source named.
        auto* series = dynamic_cast<TSeriesLookupItem*>(book.MainSection().Series);
        // Example: a series named "Dune", with IssueCount 0 and a SeriesTotal of 6 from the
        // source, gets 6. A series with a different name, or one whose count is already set, is
        // left alone.
        if (series && values.SeriesTotal > 0 && series->IssueCount == 0
            && series->Name().compare(bookdata::Bounded(values.Series, 200), Qt::CaseInsensitive) == 0)
            series->IssueCount = values.SeriesTotal;
    } catch (const EOnline& e) {
        LogError(e.Message());
    } catch (const EData& e) {
        // EData from reading or merging the values is logged the same way as a network error, so
        // one bad record does not end the dialog's work.
        LogError(e.Message());
    }
}

// Fetch's body must parse as one JSON object. Invalid text gives an EOnline naming the parser's
// message and byte offset, and an array or scalar at the top level is refused too.
QJsonObject TWebServiceBookSource::FetchJsonObject(const QUrl& url)
{
    const QByteArray body = Fetch(url);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw EOnline(QStringLiteral("The answer of %1 is not valid JSON: %2 at byte %3.")
                          .arg(Name, error.errorString())
                          .arg(error.offset));
    if (!doc.isObject())
        throw EOnline(QStringLiteral("The answer of %1 is not a JSON object.").arg(Name));
    return doc.object();
}

// An answer that is not XML becomes an EOnline with the parser's message. Every node the reading
// helpers return belongs to this document, so the document must outlive them.
TXmlDocPtr TWebServiceBookSource::FetchXml(const QUrl& url)
{
    const QByteArray body = Fetch(url);
    QString error;
    TXmlDocPtr doc = ParseXml(body, &error);
    if (!doc)
        throw EOnline(QStringLiteral("The answer of %1 is not valid XML: %2").arg(Name, error.trimmed()));
    return doc;
}

// Finds values kept by Remember under a hit ID. The pointer points into m_seen, so the Details
// methods copy it at once, before anything else is stored.
const TBookValues* TWebServiceBookSource::Seen(const QString& id) const
{
    const auto seen = m_seen.constFind(id);
    return seen == m_seen.cend() ? nullptr : &*seen;
}

// Returns false when the cap is reached, either before this call or by it. Every SearchHits loop
// returns at once on false, so no more records are read or described. The cap notice is logged
// only on the call that reaches the cap.
bool TWebServiceBookSource::AddHit(TQueryMatchList& matches, const QString& id, const QString& description)
{
    if (m_hits >= kMaxHits)
        return false;
    auto match = std::make_unique<TQueryMatch>();
    match->Source = this;
    match->ID = id;
    match->Description = description;
    if (!matches.AddUnique(std::move(match)))
        ++m_hits;
    if (m_hits >= kMaxHits) {
        Log(QStringLiteral("Only the first %1 hits are shown.").arg(kMaxHits));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Open Library

TOpenLibraryBookInfoSource::TOpenLibraryBookInfoSource(TOnlineContext& context)
    : TWebServiceBookSource(context, {})
{
    Name = QStringLiteral("Open Library");
}

// Named defaults for the two hosts. Every address below is built from these names through
// Endpoint.
std::vector<TInfosource::TEndpoint> TOpenLibraryBookInfoSource::Endpoints() const
{
    return {{QStringLiteral("SiteURL"), QStringLiteral("https://openlibrary.org")},
        {QStringLiteral("CoversURL"), QStringLiteral("https://covers.openlibrary.org")}};
}

// An ISBN search ignores title and author. fields asks for the work data plus nested edition
// details, so SearchHits can make one hit per edition; limit caps the answer at 50 works.
QUrl TOpenLibraryBookInfoSource::SearchURL(const TBookSearchCriteria& criteria) const
{
    std::vector<std::pair<QString, QString>> pairs;
    if (!criteria.ISBN.isEmpty()) {
        pairs.emplace_back(QStringLiteral("isbn"), CleanISBN(criteria.ISBN));
    } else {
        if (!criteria.Title.isEmpty())
            pairs.emplace_back(QStringLiteral("title"), criteria.Title);
        if (!criteria.Author.isEmpty())
            pairs.emplace_back(QStringLiteral("author"), criteria.Author);
    }
    pairs.emplace_back(QStringLiteral("fields"),
        QStringLiteral("key,title,author_name,first_publish_year,publisher,cover_edition_key,edition_key,"
                       "editions,editions.key,editions.title,editions.publisher,editions.publish_date,"
                       "editions.physical_format"));
    pairs.emplace_back(QStringLiteral("limit"), QStringLiteral("50"));
    return WithQuery(Trimmed(Endpoint(QStringLiteral("SiteURL"))) + QStringLiteral("/search.json"), pairs);
}

// id is already a path such as "/books/OL1M", so the address plus id plus ".json" gives the
// record's JSON. Work and author keys use the same form.
QUrl TOpenLibraryBookInfoSource::DetailsURL(const QString& id) const
{
    return QUrl(Trimmed(Endpoint(QStringLiteral("SiteURL"))) + id + QStringLiteral(".json"));
}

QUrl TOpenLibraryBookInfoSource::PageURL(const QString& id) const
{
    return QUrl(Trimmed(Endpoint(QStringLiteral("SiteURL"))) + id);
}

void TOpenLibraryBookInfoSource::SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches)
{
    const QJsonObject answer = FetchJsonObject(SearchURL(criteria));
    // The cleaned ISBN is needed only for the fallback key of works that list no usable edition.
    const QString isbn = CleanISBN(criteria.ISBN);
    for (const QJsonValue& value : answer.value(QLatin1String("docs")).toArray()) {
        const QJsonObject work = value.toObject();
        const QString title = Str(work.value(QLatin1String("title")));
        // A work without a title is skipped together with its editions.
        if (title.trimmed().isEmpty())
            continue;
        const QStringList authors = Strings(work.value(QLatin1String("author_name")), 5);
        const QJsonArray editions
            = work.value(QLatin1String("editions")).toObject().value(QLatin1String("docs")).toArray();
        // Each edition is its own hit; a work without edition details is one hit.
        bool added = false;
        for (const QJsonValue& editionValue : editions) {
            const QJsonObject edition = editionValue.toObject();
            const QString key = Str(edition.value(QLatin1String("key")));
            // Edition keys of another shape are skipped, since the key becomes a request path in
            // Details.
            if (!kOpenLibraryKey.match(key).hasMatch())
                continue;
            const QString editionTitle = Str(edition.value(QLatin1String("title")));
            const QStringList dates = Strings(edition.value(QLatin1String("publish_date")), 1);
            const QStringList publishers = Strings(edition.value(QLatin1String("publisher")), 1);
            // The edition's own title is preferred over the work's. Its first date, first
            // publisher and physical format are the details.
            if (!AddHit(matches, key,
                    Describe(editionTitle.isEmpty() ? title : editionTitle, authors,
                        {dates.value(0), publishers.value(0), Str(edition.value(QLatin1String("physical_format")))})))
                return;
            added = true;
        }
        // A work whose editions gave at least one hit adds no work-level hit.
        if (added)
            continue;
        QString key;
        // Fallback key: the searched ISBN when it has 10 or 13 characters, else the cover edition,
        // else the first listed edition. With none of these the key is "/books/" alone, which
        // fails the shape check, so the work is skipped.
        if (isbn.size() == 10 || isbn.size() == 13)
            key = QStringLiteral("/isbn/") + isbn;
        else if (const QString cover = Str(work.value(QLatin1String("cover_edition_key"))); !cover.isEmpty())
            key = QStringLiteral("/books/") + cover;
        else
            key = QStringLiteral("/books/") + Strings(work.value(QLatin1String("edition_key")), 1).value(0);
        if (!kOpenLibraryKey.match(key).hasMatch())
            continue;
        const QStringList publishers = Strings(work.value(QLatin1String("publisher")), 1);
        // The work-level hit shows the first publication year and the first publisher.
        if (!AddHit(matches, key,
                Describe(title, authors, {Str(work.value(QLatin1String("first_publish_year"))), publishers.value(0)})))
            return;
    }
}

TBookValues TOpenLibraryBookInfoSource::Details(const QString& id)
{
    // Only keys of the checked shape are fetched, because id is appended to the site address as it
    // stands.
    if (!kOpenLibraryKey.match(id).hasMatch())
        throw EOnline(QStringLiteral("Not an Open Library edition: %1").arg(id));
    const QJsonObject edition = FetchJsonObject(DetailsURL(id));
    TBookValues values;
    values.QueryID = Str(edition.value(QLatin1String("key")));
    values.Title = Str(edition.value(QLatin1String("title")));
    values.SubTitle = Str(edition.value(QLatin1String("subtitle")));
    values.Publisher = Strings(edition.value(QLatin1String("publishers")), 1).value(0);
    values.Date = bookdata::PartialDate(Str(edition.value(QLatin1String("publish_date"))));
    // The number_of_pages field comes first. When it is missing or outside Num's range, the
    // pagination text goes through PageCount.
    values.Pages = Num(edition.value(QLatin1String("number_of_pages")));
    if (values.Pages == 0)
        values.Pages = bookdata::PageCount(Str(edition.value(QLatin1String("pagination"))));
    // The first ISBN-13 is preferred over the first ISBN-10. IsbnIn gives empty text when neither
    // holds an ISBN.
    values.ISBN = bookdata::IsbnIn(Strings(edition.value(QLatin1String("isbn_13")), 1).value(0));
    if (values.ISBN.isEmpty())
        values.ISBN = bookdata::IsbnIn(Strings(edition.value(QLatin1String("isbn_10")), 1).value(0));
    values.LCClassification = Strings(edition.value(QLatin1String("lc_classifications")), 1).value(0);
    values.Dewey = Strings(edition.value(QLatin1String("dewey_decimal_class")), 1).value(0);
    values.Format = Str(edition.value(QLatin1String("physical_format")));
    values.Genres = Strings(edition.value(QLatin1String("subjects")), 10);
    const QJsonArray languages = edition.value(QLatin1String("languages")).toArray();
    // Only the first language is taken, by its key path: "/languages/eng" gives "English".
    if (!languages.isEmpty())
        values.Language = LanguageName(Str(languages.first().toObject().value(QLatin1String("key"))));
    QStringList notes;
    // Description first, then notes. Each may be plain or typed text and is converted from HTML;
    // empty ones are left out and the rest joined by a line break.
    for (const char* name : {"description", "notes"}) {
        const QString text = bookdata::HtmlToText(TextValue(edition.value(QLatin1String(name))));
        if (!text.isEmpty())
            notes << text;
    }
    values.Notes = notes.join(QLatin1Char('\n'));
    // An anthology's stories; the author is often written into the title ("Title / Author").
    static const QRegularExpression firstNumber(QStringLiteral("\\d{1,6}"));
    for (const QJsonValue& item : edition.value(QLatin1String("table_of_contents")).toArray()) {
        const QJsonObject entry = item.toObject();
        bookdata::TSectionValues section = bookdata::ContentsEntry(Str(entry.value(QLatin1String("title"))));
        // At most 500 sections. Entries that ContentsEntry leaves without a title are skipped as
        // well.
        if (section.Title.isEmpty() || values.Sections.size() >= 500)
            continue;
        for (const QJsonValue& author : entry.value(QLatin1String("authors")).toArray()) {
            const QString name = author.isObject() ? Str(author.toObject().value(QLatin1String("name"))) : Str(author);
            if (!name.trimmed().isEmpty() && section.Credits.size() < 10)
                section.Credits.push_back({QStringLiteral("Author"), name});
        }
        // The first run of up to six digits is the start page: "p. 23-45" gives 23, and text
        // without digits gives 0.
        section.StartPage = firstNumber.match(Str(entry.value(QLatin1String("pagenum")))).captured().toInt();
        values.Sections.push_back(std::move(section));
    }

    // Authors are references; each name is a request of its own. Many editions name them only on
    // their work ("works[0]" -> "authors[].author.key").
    QStringList authorKeys = AuthorKeys(edition.value(QLatin1String("authors")));
    // The work is fetched, one more request, only when the edition itself names no author.
    if (authorKeys.isEmpty()) {
        const QJsonArray works = edition.value(QLatin1String("works")).toArray();
        const QString workKey = works.isEmpty() ? QString() : Str(works.first().toObject().value(QLatin1String("key")));
        static const QRegularExpression workPattern(QStringLiteral("^/works/[A-Za-z0-9]{1,20}$"));
        if (workPattern.match(workKey).hasMatch()) {
            try {
                authorKeys = AuthorKeys(FetchJsonObject(DetailsURL(workKey)).value(QLatin1String("authors")));
            } catch (const EOnline& e) {
                // A work that is gone leaves the book without authors; a failing server fails the source.
                if (e.Status() != 404)
                    throw;
                Log(QStringLiteral("The work %1 is missing (%2); the book has no authors.").arg(workKey, e.Message()));
            }
        }
    }
    // One request per author, at most ten because AuthorKeys stops there. A failure other than 404
    // ends Details with the error, which GetDetails logs, so nothing of this edition is merged.
    for (const QString& key : authorKeys) {
        try {
            const QJsonObject person = FetchJsonObject(DetailsURL(key));
            const QString name = Str(person.value(QLatin1String("name")));
            if (!name.isEmpty())
                values.Credits.push_back({QStringLiteral("Author"), name});
        } catch (const EOnline& e) {
            // One author record that is gone drops that name only, not the book.
            if (e.Status() != 404)
                throw;
            Log(QStringLiteral("The author %1 is missing (%2); that name is left out.").arg(key, e.Message()));
        }
    }

    // The cover address comes from the first cover ID when it is positive, else from the ISBN.
    // With neither, the book gets no cover.
    const QString covers = Trimmed(Endpoint(QStringLiteral("CoversURL")));
    const QJsonArray coverIDs = edition.value(QLatin1String("covers")).toArray();
    // "default=false": no picture is answered with an error, so no placeholder is saved.
    if (!coverIDs.isEmpty() && Num(coverIDs.first()) > 0)
        values.Cover
            = Redirected(QUrl(covers + QStringLiteral("/b/id/%1-L.jpg?default=false").arg(Num(coverIDs.first()))))
                  .toString();
    else if (!values.ISBN.isEmpty())
        values.Cover
            = Redirected(QUrl(covers + QStringLiteral("/b/isbn/%1-L.jpg?default=false").arg(values.ISBN))).toString();
    return values;
}

// ---------------------------------------------------------------------------------------------
// Library of Congress SRU

TLoCSRUBookInfoSource::TLoCSRUBookInfoSource(TOnlineContext& context)
    : TWebServiceBookSource(context, {})
{
    Name = QStringLiteral("Library of Congress (SRU)");
}

std::vector<TInfosource::TEndpoint> TLoCSRUBookInfoSource::Endpoints() const
{
    return {{QStringLiteral("SRUURL"), QStringLiteral("http://lx2.loc.gov:210/lcdb")}};
}

// An SRU 1.1 searchRetrieve that asks for MODS records, with maximumRecords capping the answer.
// WithQuery encodes the CQL text once.
QUrl TLoCSRUBookInfoSource::Query(const QString& cql, int maximumRecords) const
{
    return WithQuery(Endpoint(QStringLiteral("SRUURL")),
        {{QStringLiteral("version"), QStringLiteral("1.1")},
            {QStringLiteral("operation"), QStringLiteral("searchRetrieve")}, {QStringLiteral("query"), cql},
            {QStringLiteral("maximumRecords"), QString::number(maximumRecords)},
            {QStringLiteral("recordSchema"), QStringLiteral("mods")}});
}

// An ISBN search uses bath.isbn alone; otherwise the title and author terms are joined with " and
// ". Example: title Dune and author Herbert give dc.title="Dune" and dc.creator="Herbert".
QUrl TLoCSRUBookInfoSource::SearchURL(const TBookSearchCriteria& criteria) const
{
    QStringList terms;
    if (!criteria.ISBN.isEmpty()) {
        terms << CqlTerm(QStringLiteral("bath.isbn"), CleanISBN(criteria.ISBN));
    } else {
        if (!criteria.Title.isEmpty())
            terms << CqlTerm(QStringLiteral("dc.title"), criteria.Title);
        if (!criteria.Author.isEmpty())
            terms << CqlTerm(QStringLiteral("dc.creator"), criteria.Author);
    }
    return Query(terms.join(QStringLiteral(" and ")), 25);
}

// Fetches a record by its LCCN, the ID given to hits, asking for one record only.
QUrl TLoCSRUBookInfoSource::DetailsURL(const QString& id) const
{
    return Query(CqlTerm(QStringLiteral("bath.lccn"), id), 1);
}

QUrl TLoCSRUBookInfoSource::PageURL(const QString& id) const
{
    return QUrl(QStringLiteral("https://lccn.loc.gov/") + id);
}

namespace {

// SRU reports failures inside an ordinary answer. The first diagnostic anywhere in the document
// becomes an EOnline with its message, plus its details in parentheses when present, bounded to
// 300 characters. An answer without a diagnostic passes unchanged.
void ThrowDiagnostic(xmlDocPtr doc)
{
    std::vector<xmlNodePtr> diagnostics;
    Descendants(xmlDocGetRootElement(doc), "diagnostic", diagnostics, 1);
    if (!diagnostics.empty()) {
        const QString message = Text(FirstChild(diagnostics.front(), "message"));
        const QString details = Text(FirstChild(diagnostics.front(), "details"));
        throw EOnline(
            QStringLiteral("The catalogue answered: %1")
                .arg(bookdata::Bounded(
                    details.isEmpty() ? message : message + QStringLiteral(" (") + details + QLatin1Char(')'), 300)));
    }
}

} // namespace

void TLoCSRUBookInfoSource::SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches)
{
    // The searched ISBN is kept for Details too, so the same ISBN is chosen there from a record
    // that lists several.
    m_wantedISBN = CleanISBN(criteria.ISBN);
    TXmlDocPtr doc = FetchXml(SearchURL(criteria));
    ThrowDiagnostic(doc.get());
    std::vector<xmlNodePtr> records;
    // Reads at most kMaxHits + 1 MODS records, in document order.
    Descendants(xmlDocGetRootElement(doc.get()), "mods", records, kMaxHits + 1);
    for (xmlNodePtr mods : records) {
        const TBookValues values = ModsValues(mods, m_wantedISBN);
        // A record without a usable LCCN could not be fetched again by Details, so it gives no
        // hit.
        if (!kSafeID.match(values.LCCN).hasMatch())
            continue;
        // Every credit goes through PersonName, whatever its role, but only the first name is
        // shown.
        QStringList authors;
        for (const bookdata::TCredit& credit : values.Credits)
            authors << bookdata::PersonName(credit.Name);
        QString title = values.Title;
        if (!values.SubTitle.isEmpty())
            title += QStringLiteral(": ") + values.SubTitle;
        if (!AddHit(matches, values.LCCN,
                Describe(title, authors.mid(0, 1), {values.Date.Year, values.Publisher, values.Edition})))
            return;
    }
}

TBookValues TLoCSRUBookInfoSource::Details(const QString& id)
{
    // Only IDs of the kSafeID shape are asked, since the ID goes into the CQL query.
    if (!kSafeID.match(id).hasMatch())
        throw EOnline(QStringLiteral("Not a Library of Congress control number: %1").arg(id));
    TXmlDocPtr doc = FetchXml(DetailsURL(id));
    ThrowDiagnostic(doc.get());
    std::vector<xmlNodePtr> records;
    // Only the first MODS record of the answer is read.
    Descendants(xmlDocGetRootElement(doc.get()), "mods", records, 1);
    if (records.empty())
        throw EOnline(QStringLiteral("The catalogue has no record %1.").arg(id));
    // m_wantedISBN holds whatever the last SearchHits on this source set, so the ISBN of a record
    // with several matches the one searched for.
    return ModsValues(records.front(), m_wantedISBN);
}

// ---------------------------------------------------------------------------------------------
// Google Books

TGoogleBooksBookInfoSource::TGoogleBooksBookInfoSource(TOnlineContext& context)
    : TWebServiceBookSource(context, {})
{
    Name = QStringLiteral("Google Books");
}

std::vector<TInfosource::TEndpoint> TGoogleBooksBookInfoSource::Endpoints() const
{
    return {{QStringLiteral("APIURL"), QStringLiteral("https://www.googleapis.com")}};
}

// q joins isbn:, intitle: and inauthor: terms with spaces, and WithQuery encodes the whole q once.
// The answer is capped at 40 volumes and limited to books.
QUrl TGoogleBooksBookInfoSource::SearchURL(const TBookSearchCriteria& criteria) const
{
    QStringList terms;
    if (!criteria.ISBN.isEmpty()) {
        terms << QStringLiteral("isbn:") + CleanISBN(criteria.ISBN);
    } else {
        if (!criteria.Title.isEmpty())
            terms << QStringLiteral("intitle:") + criteria.Title.trimmed();
        if (!criteria.Author.isEmpty())
            terms << QStringLiteral("inauthor:") + criteria.Author.trimmed();
    }
    return WithQuery(Trimmed(Endpoint(QStringLiteral("APIURL"))) + QStringLiteral("/books/v1/volumes"),
        {{QStringLiteral("q"), terms.join(QLatin1Char(' '))}, {QStringLiteral("maxResults"), QStringLiteral("40")},
            {QStringLiteral("printType"), QStringLiteral("books")}});
}

// The volume ID is appended to the path as it stands, so callers pass only IDs that have passed
// kSafeID.
QUrl TGoogleBooksBookInfoSource::DetailsURL(const QString& id) const
{
    return QUrl(Trimmed(Endpoint(QStringLiteral("APIURL"))) + QStringLiteral("/books/v1/volumes/") + id);
}

QUrl TGoogleBooksBookInfoSource::PageURL(const QString& id) const
{
    return QUrl(QStringLiteral("https://books.google.com/books?id=") + id);
}

void TGoogleBooksBookInfoSource::SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches)
{
    const QJsonObject answer = FetchJsonObject(SearchURL(criteria));
    for (const QJsonValue& value : answer.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        const QString id = Str(item.value(QLatin1String("id")));
        // IDs outside kSafeID are skipped, because they are appended to the request path in
        // Details.
        if (!kSafeID.match(id).hasMatch())
            continue;
        const QJsonObject info = item.value(QLatin1String("volumeInfo")).toObject();
        QString title = Str(info.value(QLatin1String("title")));
        if (title.trimmed().isEmpty())
            continue;
        // A subtitle is joined to the title with ": " for the description.
        if (const QString subtitle = Str(info.value(QLatin1String("subtitle"))); !subtitle.isEmpty())
            title += QStringLiteral(": ") + subtitle;
        if (!AddHit(matches, id,
                Describe(title, Strings(info.value(QLatin1String("authors")), 5),
                    {Str(info.value(QLatin1String("publishedDate"))), Str(info.value(QLatin1String("publisher")))})))
            return;
    }
}

TBookValues TGoogleBooksBookInfoSource::Details(const QString& id)
{
    // Only plain volume IDs are fetched.
    if (!kSafeID.match(id).hasMatch())
        throw EOnline(QStringLiteral("Not a Google Books volume: %1").arg(id));
    const QJsonObject volume = FetchJsonObject(DetailsURL(id));
    const QJsonObject info = volume.value(QLatin1String("volumeInfo")).toObject();
    TBookValues values;
    values.QueryID = Str(volume.value(QLatin1String("id")));
    values.Title = Str(info.value(QLatin1String("title")));
    values.SubTitle = Str(info.value(QLatin1String("subtitle")));
    values.Publisher = Str(info.value(QLatin1String("publisher")));
    values.Date = bookdata::PartialDate(Str(info.value(QLatin1String("publishedDate"))));
    values.Pages = Num(info.value(QLatin1String("pageCount")));
    values.Notes = bookdata::HtmlToText(Str(info.value(QLatin1String("description"))));
    values.Language = LanguageName(Str(info.value(QLatin1String("language"))));
    values.Genres = Strings(info.value(QLatin1String("categories")), 10);
    // Up to 20 authors, all with the role Author; the service gives no roles.
    for (const QString& author : Strings(info.value(QLatin1String("authors")), 20))
        values.Credits.push_back({QStringLiteral("Author"), author});
    QString isbn10;
    // The first ISBN_13 wins, whatever the order of the list. The first ISBN_10 is kept only as
    // the fallback.
    for (const QJsonValue& value : info.value(QLatin1String("industryIdentifiers")).toArray()) {
        const QJsonObject identifier = value.toObject();
        const QString type = Str(identifier.value(QLatin1String("type")));
        const QString isbn = bookdata::IsbnIn(Str(identifier.value(QLatin1String("identifier"))));
        if (type == QLatin1String("ISBN_13") && values.ISBN.isEmpty())
            values.ISBN = isbn;
        else if (type == QLatin1String("ISBN_10") && isbn10.isEmpty())
            isbn10 = isbn;
    }
    if (values.ISBN.isEmpty())
        values.ISBN = isbn10;
    const QJsonObject images = info.value(QLatin1String("imageLinks")).toObject();
    // Sizes are tried from largest to smallest, and the first valid http or https address is
    // taken. An empty entry has no scheme and is passed over.
    for (const char* size : {"extraLarge", "large", "medium", "small", "thumbnail", "smallThumbnail"}) {
        QUrl cover(Str(images.value(QLatin1String(size))));
        // The service lists its pictures with http addresses that it also serves over https.
        if (cover.scheme() == QLatin1String("http") && cover.host().endsWith(QLatin1String(".google.com")))
            cover.setScheme(QStringLiteral("https"));
        if (cover.isValid() && (cover.scheme() == QLatin1String("http") || cover.scheme() == QLatin1String("https"))) {
            values.Cover = Redirected(cover).toString();
            break;
        }
    }
    return values;
}

// ---------------------------------------------------------------------------------------------
// Catalogue SRU services

namespace {

// MARC 21 (MARCXML) and UNIMARC (marcxchange) share their element names: fields by tag,
// subfields by code.
std::vector<xmlNodePtr> MarcFields(xmlNodePtr record, const char* tag)
{
    std::vector<xmlNodePtr> fields;
    for (xmlNodePtr child = record ? record->children : nullptr; child; child = child->next) {
        // Control fields (001, 008) and data fields are matched alike by their tag attribute, in
        // document order.
        if ((Is(child, "datafield") || Is(child, "controlfield")) && Attribute(child, "tag") == QLatin1String(tag))
            fields.push_back(child);
    }
    return fields;
}

// The first field with the tag, or null. The subfield helpers accept that null.
xmlNodePtr MarcField(xmlNodePtr record, const char* tag)
{
    const std::vector<xmlNodePtr> fields = MarcFields(record, tag);
    return fields.empty() ? nullptr : fields.front();
}

// The German catalogue marks the words a sort skips ("¬Der¬ Herr der Ringe") with two control
// characters; the title keeps the words.
QString MarcText(xmlNodePtr node)
{
    QString text = Text(node);
    text.remove(QChar(0x98));
    text.remove(QChar(0x9C));
    text.remove(QChar(0xAC)); // "¬" where a converter wrote the markers as text
    return text.simplified();
}

// All non-empty subfields with the given code, in order, each cleaned by MarcText.
QStringList MarcSubs(xmlNodePtr field, char code)
{
    QStringList values;
    for (xmlNodePtr sub : Children(field, "subfield")) {
        if (Attribute(sub, "code") == QString(QLatin1Char(code))) {
            const QString text = MarcText(sub);
            if (!text.isEmpty())
                values << text;
        }
    }
    return values;
}

// The first such subfield, or empty text.
QString MarcSub(xmlNodePtr field, char code)
{
    return MarcSubs(field, code).value(0);
}

// Tags are tried in the given order and, within a tag, fields in document order. The first value
// that is non-empty after StripEnd wins, so {"214", "210"} takes 214 whenever it has that
// subfield.
QString FirstSub(xmlNodePtr record, std::initializer_list<const char*> tags, char code)
{
    for (const char* tag : tags) {
        for (xmlNodePtr field : MarcFields(record, tag)) {
            if (const QString value = StripEnd(MarcSub(field, code)); !value.isEmpty())
                return value;
        }
    }
    return {};
}

// "Bd. 3", "3", "vol. 12" -> the number; negative when none.
int SeriesNumber(const QString& text)
{
    // Only the first digit run counts: "2.5" gives 2, "12a" gives 12, and a longer number is cut
    // to its first six digits.
    static const QRegularExpression number(QStringLiteral("\\d{1,6}"));
    const auto match = number.match(text);
    return match.hasMatch() ? match.captured().toInt() : -1;
}

// Tries the codes in the given order and each subfield's terms in order, returning the first one
// that CreditRole maps. For the DNB, a $4 code is therefore preferred over an $e term.
QString MarcRole(xmlNodePtr field, const std::vector<char>& codes)
{
    for (char code : codes) {
        for (const QString& term : MarcSubs(field, code)) {
            if (const QString role = bookdata::CreditRole(term); !role.isEmpty())
                return role;
        }
    }
    return {};
}

// MARC 21's formatted contents note: a story per $t with its persons in $r and its page in $g,
// or the whole note as one text in $a.
std::vector<bookdata::TSectionValues> MarcContents(xmlNodePtr record)
{
    std::vector<bookdata::TSectionValues> sections;
    for (xmlNodePtr field : MarcFields(record, "505")) {
        // A 505 without $t is unformatted, so each $a is split by ContentsNote.
        if (MarcSubs(field, 't').isEmpty()) {
            for (const QString& text : MarcSubs(field, 'a')) {
                for (bookdata::TSectionValues& section : bookdata::ContentsNote(text))
                    sections.push_back(std::move(section));
            }
            continue;
        }
        // Subfields are walked in order. $t opens a section, and $r and $g belong to the latest
        // one; an $r or $g before the first $t is ignored.
        for (xmlNodePtr sub : Children(field, "subfield")) {
            const QString code = Attribute(sub, "code");
            const QString text = MarcText(sub);
            if (code == QLatin1String("t")) {
                bookdata::TSectionValues section = bookdata::ContentsEntry(text);
                if (!section.Title.isEmpty())
                    sections.push_back(std::move(section));
            } else if (!sections.empty() && code == QLatin1String("r")) {
                // The "- / " prefix makes the persons text the author part of a "Title / Author"
                // entry, so ContentsEntry parses the names the same way as in a plain note.
                for (const bookdata::TCredit& credit : bookdata::ContentsEntry(QStringLiteral("- / ") + text).Credits)
                    sections.back().Credits.push_back(credit);
            } else if (!sections.empty() && code == QLatin1String("g")) {
                // The first digit run of $g is the start page. Text without digits gives 0, not
                // -1.
                sections.back().StartPage = std::max(0, SeriesNumber(text));
            }
        }
    }
    return sections;
}

// The ISBN of a record: the one searched for when the record lists it, else the first valid one.
QString MarcISBN(xmlNodePtr record, const char* tag, const QString& wanted, QString* binding)
{
    QString first;
    QString firstBinding;
    // binding must not be null. It is written on every path, with empty text when no ISBN
    // qualifies.
    for (xmlNodePtr field : MarcFields(record, tag)) {
        // $9 is tried when $a holds no ISBN.
        QString isbn = bookdata::IsbnIn(MarcSub(field, 'a'));
        if (isbn.isEmpty())
            isbn = bookdata::IsbnIn(MarcSub(field, '9'));
        if (isbn.isEmpty())
            continue;
        // MARC 21 writes binding and price in $c ("Pp. : EUR 22.00"), UNIMARC the binding in $b.
        const QString fieldBinding = StripEnd(
            qstrcmp(tag, "010") == 0 ? MarcSub(field, 'b') : MarcSub(field, 'c').section(QLatin1Char(':'), 0, 0));
        // The searched ISBN returns at once with its own field's binding, even when an earlier
        // field was already kept.
        if (!wanted.isEmpty() && SameISBN(isbn, wanted)) {
            *binding = fieldBinding;
            return isbn;
        }
        // Otherwise the first ISBN that ValidISBN accepts is kept with its binding. For "Pp. : EUR
        // 22.00" the part before the first colon gives "Pp.".
        if (first.isEmpty() && ValidISBN(isbn)) {
            first = isbn;
            firstBinding = fieldBinding;
        }
    }
    *binding = firstBinding;
    return first;
}

// Like CqlTerm, but the relation is passed in: the DNB gets tit="..." and the BnF bib.title all
// "...".
QString RecordsQueryTerm(const QString& index, const QString& relation, const QString& value)
{
    QString escaped = value.trimmed();
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return index + relation + QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Letters and digits only, 1 to 40 of them. A record ID that passes can go into a query or an
// address without quoting.
const QRegularExpression kRecordID(QStringLiteral("^[A-Za-z0-9]{1,40}$"));

} // namespace

// Asks for 25 records per search. The CQL comes from each catalogue's SearchQuery.
QUrl TSruCatalogueSource::SearchURL(const TBookSearchCriteria& criteria) const
{
    return Query(SearchQuery(criteria), 25);
}

// An empty RecordQuery gives an empty URL instead of a query.
QUrl TSruCatalogueSource::DetailsURL(const QString& id) const
{
    const QString query = RecordQuery(id);
    return query.isEmpty() ? QUrl() : Query(query, 1);
}

// Record pages are known only for IDs seen by a search or by Details on this source. Any other ID
// gives an empty URL.
QUrl TSruCatalogueSource::PageURL(const QString& id) const
{
    return m_pages.value(id);
}

void TSruCatalogueSource::SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches)
{
    // As for the Library of Congress, the searched ISBN steers which ISBN Values picks from each
    // record.
    m_wantedISBN = CleanISBN(criteria.ISBN);
    TXmlDocPtr doc = FetchXml(SearchURL(criteria));
    ThrowDiagnostic(doc.get());
    std::vector<xmlNodePtr> records;
    // Each recordData holds one record, as MARC XML or MODS depending on the catalogue. Its first
    // element child is the record itself, so text nodes before it are skipped.
    Descendants(xmlDocGetRootElement(doc.get()), "recordData", records, kMaxHits + 1);
    for (xmlNodePtr data : records) {
        xmlNodePtr record = data->children;
        while (record && record->type != XML_ELEMENT_NODE)
            record = record->next;
        if (!record)
            continue;
        const TBookValues values = Values(record);
        // Records without a plain ID are skipped, since the ID becomes the hit ID and part of
        // record queries.
        if (!kRecordID.match(values.QueryID).hasMatch())
            continue;
        // Remember lets Details answer from the search, read against the same wanted ISBN. The
        // page is stored under the same ID.
        Remember(values);
        m_pages.insert(values.QueryID, RecordPage(values));
        QStringList authors;
        // Only credits with the role Author are named, and only the first appears in the
        // description.
        for (const bookdata::TCredit& credit : values.Credits) {
            if (credit.Role == QLatin1String("Author"))
                authors << bookdata::PersonName(credit.Name);
        }
        QString title = values.Title;
        if (!values.SubTitle.isEmpty())
            title += QStringLiteral(": ") + values.SubTitle;
        if (!AddHit(matches, values.QueryID,
                Describe(title, authors.mid(0, 1), {values.Date.Year, values.Publisher, values.Edition})))
            return;
    }
}

TBookValues TSruCatalogueSource::Details(const QString& id)
{
    // A record from a search is returned without a request; its page was already stored then.
    if (const TBookValues* seen = Seen(id))
        return *seen;
    // An ID this catalogue can't query by is refused, with a hint to search again.
    if (!kRecordID.match(id).hasMatch() || RecordQuery(id).isEmpty())
        throw EOnline(QStringLiteral("%1 has no record %2; search again.").arg(Name, id));
    TXmlDocPtr doc = FetchXml(DetailsURL(id));
    ThrowDiagnostic(doc.get());
    std::vector<xmlNodePtr> records;
    Descendants(xmlDocGetRootElement(doc.get()), "recordData", records, 1);
    xmlNodePtr record = records.empty() ? nullptr : records.front()->children;
    while (record && record->type != XML_ELEMENT_NODE)
        record = record->next;
    if (!record)
        throw EOnline(QStringLiteral("The catalogue has no record %1.").arg(id));
    const TBookValues values = Values(record);
    // The page is stored here as well, so PageURL also works for an ID fetched without a search.
    m_pages.insert(id, RecordPage(values));
    return values;
}

// ---------------------------------------------------------------------------------------------
// Deutsche Nationalbibliothek

TDnbBookInfoSource::TDnbBookInfoSource(TOnlineContext& context)
    : TSruCatalogueSource(context, {})
{
    Name = QStringLiteral("Deutsche Nationalbibliothek");
}

std::vector<TInfosource::TEndpoint> TDnbBookInfoSource::Endpoints() const
{
    return {{QStringLiteral("SRUURL"), QStringLiteral("https://services.dnb.de/sru/dnb")},
        {QStringLiteral("CoverURL"), QStringLiteral("https://portal.dnb.de/opac/mvb/cover")},
        {QStringLiteral("RecordURL"), QStringLiteral("https://d-nb.info")}};
}

// The ISBN goes unquoted after isbn=. Title and author become quoted terms joined with " and ".
QString TDnbBookInfoSource::SearchQuery(const TBookSearchCriteria& criteria) const
{
    if (!criteria.ISBN.isEmpty())
        return QStringLiteral("isbn=") + CleanISBN(criteria.ISBN);
    QStringList terms;
    if (!criteria.Title.isEmpty())
        terms << RecordsQueryTerm(QStringLiteral("tit"), QStringLiteral("="), criteria.Title);
    if (!criteria.Author.isEmpty())
        terms << RecordsQueryTerm(QStringLiteral("per"), QStringLiteral("="), criteria.Author);
    return terms.join(QStringLiteral(" and "));
}

// idn is the DNB's record number, the one read from 001 into QueryID. kRecordID has already
// limited it to letters and digits.
QString TDnbBookInfoSource::RecordQuery(const QString& id) const
{
    return QStringLiteral("idn=") + id;
}

// SRU 1.1, asking for MARC 21 records as XML.
QUrl TDnbBookInfoSource::Query(const QString& cql, int maximumRecords) const
{
    return WithQuery(Endpoint(QStringLiteral("SRUURL")),
        {{QStringLiteral("version"), QStringLiteral("1.1")},
            {QStringLiteral("operation"), QStringLiteral("searchRetrieve")}, {QStringLiteral("query"), cql},
            {QStringLiteral("recordSchema"), QStringLiteral("MARC21-xml")},
            {QStringLiteral("maximumRecords"), QString::number(maximumRecords)}});
}

QUrl TDnbBookInfoSource::RecordPage(const TBookValues& values) const
{
    return QUrl(Trimmed(Endpoint(QStringLiteral("RecordURL"))) + QLatin1Char('/') + values.QueryID);
}

TBookValues TDnbBookInfoSource::Values(xmlNodePtr record) const
{
    TBookValues values;
    // The control number in 001 is the ID for details and for the record page.
    values.QueryID = MarcText(MarcField(record, "001"));
    // The binding found next to the chosen ISBN becomes the Format.
    values.ISBN = MarcISBN(record, "020", m_wantedISBN, &values.Format);
    if (xmlNodePtr title = MarcField(record, "245")) {
        // After $a come all $n, then all $p, each joined with ". " regardless of their order in
        // the field; empty parts are removed. Example: $a "Main", $n "2" and $p "Part" give "Main.
        // 2. Part".
        QStringList parts {StripEnd(MarcSub(title, 'a'))};
        // The number and name of a part belong to the title ("Der Herr der Ringe. 1, Die Gefährten").
        for (const QString& part : MarcSubs(title, 'n') + MarcSubs(title, 'p'))
            parts << StripEnd(part);
        parts.removeAll(QString());
        values.Title = parts.join(QStringLiteral(". "));
        values.SubTitle = StripEnd(MarcSub(title, 'b'));
    }
    // Only 250 $a is read as the edition.
    values.Edition = FirstSub(record, {"250"}, 'a');
    // A publication statement (264, second indicator 1) before the older 260.
    for (xmlNodePtr field : MarcFields(record, "264")) {
        // Only the first 264 with ind2 "1" fills the publisher and date. Its date is taken even
        // when empty, and the fallback below then fills it.
        if (Attribute(field, "ind2") == QLatin1String("1") && values.Publisher.isEmpty()) {
            values.Publisher = StripEnd(MarcSub(field, 'b'));
            values.Date = bookdata::PartialDate(MarcSub(field, 'c'));
        }
    }
    if (values.Publisher.isEmpty())
        values.Publisher = FirstSub(record, {"260"}, 'b');
    // Date fallback: 260 $c, then any 264 $c, whatever its indicator.
    if (values.Date.Year.isEmpty())
        values.Date = bookdata::PartialDate(FirstSub(record, {"260", "264"}, 'c'));
    // Only 300 $a goes to PageCount; an empty extent leaves PageCount with empty text.
    values.Pages = bookdata::PageCount(FirstSub(record, {"300"}, 'a'));
    // The series as the catalogue files it (830, or 490 marked as traced) before one only
    // transcribed, such as a publisher's paperback numbering; its number from the same field.
    std::vector<xmlNodePtr> series = MarcFields(record, "830");
    // Two passes keep traced 490s ahead of untraced ones, while each pass stays in document order.
    for (xmlNodePtr field : MarcFields(record, "490")) {
        if (Attribute(field, "ind1") == QLatin1String("1"))
            series.push_back(field);
    }
    for (xmlNodePtr field : MarcFields(record, "490")) {
        if (Attribute(field, "ind1") != QLatin1String("1"))
            series.push_back(field);
    }
    // The first field with a name gives both the series and its number. A $v without digits gives
    // -1.
    for (xmlNodePtr field : series) {
        if (const QString name = StripEnd(MarcSub(field, 'a')); !name.isEmpty()) {
            values.Series = name;
            values.IssueNr = SeriesNumber(MarcSub(field, 'v'));
            break;
        }
    }
    // 041 $a is preferred; otherwise the code is read from the 008 control field.
    QString language = FirstSub(record, {"041"}, 'a');
    if (language.isEmpty())
        language = ControlText(MarcField(record, "008")).mid(35, 3);
    values.Language = LanguageName(language);
    values.Dewey = FirstSub(record, {"082", "083"}, 'a');
    // The main entry 100 comes before the added entries in 700. The role comes from $4 codes
    // before $e terms, and a 700 without a known role is left out.
    for (const char* tag : {"100", "700"}) {
        for (xmlNodePtr field : MarcFields(record, tag)) {
            QString role = MarcRole(field, {'4', 'e'});
            // The main entry without a role is the author.
            if (role.isEmpty() && qstrcmp(tag, "100") == 0)
                role = QStringLiteral("Author");
            // Names without $a are left out, as are persons without a role.
            const QString name = MarcSub(field, 'a');
            if (!role.isEmpty() && !name.isEmpty())
                values.Credits.push_back({role, name});
        }
    }
    values.Sections = MarcContents(record);
    QStringList notes;
    // Links in 856 become notes: "label: address" when $3 or $x gives a label, else the address
    // alone. Schemes other than http and https are dropped.
    for (xmlNodePtr field : MarcFields(record, "856")) {
        const QUrl link(MarcSub(field, 'u'));
        if (!link.isValid() || (link.scheme() != QLatin1String("https") && link.scheme() != QLatin1String("http")))
            continue;
        QString label = MarcSub(field, '3');
        if (label.isEmpty())
            label = MarcSub(field, 'x');
        notes << (label.isEmpty() ? QString() : label + QStringLiteral(": ")) + link.toString();
    }
    values.Notes = notes.join(QLatin1Char('\n'));
    // A cover is asked only when an ISBN was found.
    if (!values.ISBN.isEmpty())
        values.Cover = Redirected(QUrl(Endpoint(QStringLiteral("CoverURL")) + QStringLiteral("?isbn=") + values.ISBN))
                           .toString();
    return values;
}

// ---------------------------------------------------------------------------------------------
// Bibliothèque nationale de France

TBnfBookInfoSource::TBnfBookInfoSource(TOnlineContext& context)
    : TSruCatalogueSource(context, {})
{
    Name = QStringLiteral("Bibliothèque nationale de France");
}

std::vector<TInfosource::TEndpoint> TBnfBookInfoSource::Endpoints() const
{
    return {{QStringLiteral("SRUURL"), QStringLiteral("https://catalogue.bnf.fr/api/SRU")},
        {QStringLiteral("RecordURL"), QStringLiteral("https://catalogue.bnf.fr/ark:/12148")}};
}

// Every term uses the "all" relation with a quoted value, the ISBN included.
QString TBnfBookInfoSource::SearchQuery(const TBookSearchCriteria& criteria) const
{
    if (!criteria.ISBN.isEmpty())
        return RecordsQueryTerm(QStringLiteral("bib.isbn"), QStringLiteral(" all "), CleanISBN(criteria.ISBN));
    QStringList terms;
    if (!criteria.Title.isEmpty())
        terms << RecordsQueryTerm(QStringLiteral("bib.title"), QStringLiteral(" all "), criteria.Title);
    if (!criteria.Author.isEmpty())
        terms << RecordsQueryTerm(QStringLiteral("bib.author"), QStringLiteral(" all "), criteria.Author);
    return terms.join(QStringLiteral(" and "));
}

// The ID is the last segment of the ark, so the query rebuilds the full ark under
// bib.persistentid.
QString TBnfBookInfoSource::RecordQuery(const QString& id) const
{
    return RecordsQueryTerm(
        QStringLiteral("bib.persistentid"), QStringLiteral(" all "), QStringLiteral("ark:/12148/") + id);
}

// SRU 1.2, asking for UNIMARC records in marcxchange form.
QUrl TBnfBookInfoSource::Query(const QString& cql, int maximumRecords) const
{
    return WithQuery(Endpoint(QStringLiteral("SRUURL")),
        {{QStringLiteral("version"), QStringLiteral("1.2")},
            {QStringLiteral("operation"), QStringLiteral("searchRetrieve")}, {QStringLiteral("query"), cql},
            {QStringLiteral("recordSchema"), QStringLiteral("unimarcXchange")},
            {QStringLiteral("maximumRecords"), QString::number(maximumRecords)}});
}

QUrl TBnfBookInfoSource::RecordPage(const TBookValues& values) const
{
    return QUrl(Trimmed(Endpoint(QStringLiteral("RecordURL"))) + QLatin1Char('/') + values.QueryID);
}

TBookValues TBnfBookInfoSource::Values(xmlNodePtr record) const
{
    TBookValues values;
    // The record's ark ("ark:/12148/cb45678912j") names it; 003 holds it as an address.
    QString ark = Attribute(record, "id");
    if (ark.isEmpty())
        ark = MarcText(MarcField(record, "003"));
    // Taking the last path segment gives the same ID whether the ark came from the id attribute or
    // from the address in 003.
    values.QueryID = ark.section(QLatin1Char('/'), -1);
    // UNIMARC's 010 holds the ISBN, with the binding in $b.
    values.ISBN = MarcISBN(record, "010", m_wantedISBN, &values.Format);
    if (xmlNodePtr title = MarcField(record, "200")) {
        // Several $a titles are joined with ". ", and trailing punctuation is removed from the
        // result.
        values.Title = StripEnd(MarcSubs(title, 'a').join(QStringLiteral(". ")));
        values.SubTitle = StripEnd(MarcSub(title, 'e'));
    }
    values.Edition = FirstSub(record, {"205"}, 'a');
    // 214 comes before 210, but the publisher and the date are looked up separately, so they can
    // come from different fields.
    values.Publisher = FirstSub(record, {"214", "210"}, 'c');
    values.Date = bookdata::PartialDate(FirstSub(record, {"214", "210"}, 'd'));
    values.Pages = bookdata::PageCount(FirstSub(record, {"215"}, 'a'));
    // 225 names its series in $a, 410 and 461 in $t. The first non-empty name wins, with the
    // number from its own $v.
    for (const char* tag : {"225", "410", "461"}) {
        for (xmlNodePtr field : MarcFields(record, tag)) {
            const QString name = StripEnd(MarcSub(field, qstrcmp(tag, "225") == 0 ? 'a' : 't'));
            if (values.Series.isEmpty() && !name.isEmpty()) {
                values.Series = name;
                values.IssueNr = SeriesNumber(MarcSub(field, 'v'));
            }
        }
    }
    // Language from 101 $a and Dewey from 676 $a, each from the first field that has one.
    values.Language = LanguageName(FirstSub(record, {"101"}, 'a'));
    values.Dewey = FirstSub(record, {"676"}, 'a');
    // UNIMARC's contents note: each story an $a of its own, or all of them in one.
    for (xmlNodePtr field : MarcFields(record, "327")) {
        for (const QString& entry : MarcSubs(field, 'a')) {
            for (bookdata::TSectionValues& section : bookdata::ContentsNote(entry))
                values.Sections.push_back(std::move(section));
        }
    }
    // The role comes from $4 only, and a 700 without one is the author. A name reads "surname,
    // forename", or the surname alone: $a "Verne" and $b "Jules" give "Verne, Jules".
    for (const char* tag : {"700", "701", "702"}) {
        for (xmlNodePtr field : MarcFields(record, tag)) {
            QString role = MarcRole(field, {'4'});
            if (role.isEmpty() && qstrcmp(tag, "700") == 0)
                role = QStringLiteral("Author");
            const QString surname = StripEnd(MarcSub(field, 'a'));
            const QString forename = StripEnd(MarcSub(field, 'b'));
            if (!role.isEmpty() && !surname.isEmpty())
                values.Credits.push_back(
                    {role, forename.isEmpty() ? surname : surname + QStringLiteral(", ") + forename});
        }
    }
    return values;
}

// ---------------------------------------------------------------------------------------------
// Library Hub Discover

TLibraryHubBookInfoSource::TLibraryHubBookInfoSource(TOnlineContext& context)
    : TSruCatalogueSource(context, {})
{
    Name = QStringLiteral("Library Hub Discover");
}

std::vector<TInfosource::TEndpoint> TLibraryHubBookInfoSource::Endpoints() const
{
    return {{QStringLiteral("SRUURL"), QStringLiteral("https://discover.libraryhub.jisc.ac.uk/sru-api")},
        {QStringLiteral("SearchPageURL"), QStringLiteral("https://discover.libraryhub.jisc.ac.uk/search")}};
}

// An ISBN search uses bath.isbn unquoted. Title and author become quoted CQL terms joined with "
// and ".
QString TLibraryHubBookInfoSource::SearchQuery(const TBookSearchCriteria& criteria) const
{
    if (!criteria.ISBN.isEmpty())
        return QStringLiteral("bath.isbn=") + CleanISBN(criteria.ISBN);
    QStringList terms;
    if (!criteria.Title.isEmpty())
        terms << CqlTerm(QStringLiteral("dc.title"), criteria.Title);
    if (!criteria.Author.isEmpty())
        terms << CqlTerm(QStringLiteral("dc.creator"), criteria.Author);
    return terms.join(QStringLiteral(" and "));
}

// SRU 1.1 asking for MODS, which ModsValues reads below.
QUrl TLibraryHubBookInfoSource::Query(const QString& cql, int maximumRecords) const
{
    return WithQuery(Endpoint(QStringLiteral("SRUURL")),
        {{QStringLiteral("operation"), QStringLiteral("searchRetrieve")},
            {QStringLiteral("version"), QStringLiteral("1.1")}, {QStringLiteral("query"), cql},
            {QStringLiteral("recordSchema"), QStringLiteral("mods")},
            {QStringLiteral("maximumRecords"), QString::number(maximumRecords)}});
}

QUrl TLibraryHubBookInfoSource::RecordPage(const TBookValues& values) const
{
    // The service has no stable address per merged record; its search page by ISBN shows it.
    if (values.ISBN.isEmpty())
        return {};
    // The ISBN goes into the search page's query, encoded by WithQuery.
    return WithQuery(Endpoint(QStringLiteral("SearchPageURL")), {{QStringLiteral("isbn"), values.ISBN}});
}

TBookValues TLibraryHubBookInfoSource::Values(xmlNodePtr record) const
{
    // ModsValues sets QueryID to the LCCN; the record's own identifier replaces it here.
    TBookValues values = ModsValues(record, m_wantedISBN);
    QString id;
    if (xmlNodePtr info = FirstChild(record, "recordInfo"))
        id = Text(FirstChild(info, "recordIdentifier"));
    // Removing every character other than letters and digits lets the ID pass kRecordID, and IDs
    // longer than 40 are cut to 40. Example: "(ABC)12345-6" gives "ABC123456". Without an
    // identifier the ISBN is the ID, and a record without either is skipped in the search.
    id.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    values.QueryID = id.isEmpty() ? values.ISBN : id.left(40);
    return values;
}

// ---------------------------------------------------------------------------------------------
// ISFDB

namespace {

// ISFDB record numbers: 1 to 10 digits, nothing else.
const QRegularExpression kIsfdbRecord(QStringLiteral("^[0-9]{1,10}$"));

// "1998-00-00": a zero month or day is unknown; "0000" is an unknown year and "8888" an
// unpublished book.
bookdata::TDate IsfdbDate(const QString& text)
{
    bookdata::TDate date = bookdata::PartialDate(text);
    // Both special years give an empty date, so no year is shown or merged.
    if (date.Year == QLatin1String("0000") || date.Year == QLatin1String("8888"))
        return {};
    return date;
}

// Known codes get display names. Other codes come back unchanged, and an empty code gives empty
// text.
QString IsfdbBinding(const QString& code)
{
    static const QHash<QString, QString> names = {{"hc", "Hardcover"}, {"tp", "Trade Paperback"}, {"pb", "Paperback"},
        {"ebook", "E-book"}, {"digest", "Digest"}, {"pulp", "Pulp"}, {"bedsheet", "Bedsheet"}, {"tabloid", "Tabloid"},
        {"quarto", "Quarto"}, {"octavo", "Octavo"}, {"audio CD", "Audio CD"}, {"audio MP3 CD", "Audio MP3 CD"},
        {"digital audio download", "Digital Audio Download"}};
    return names.value(code, code);
}

// "xii+345+[3]": the longest run of numbered pages.
int IsfdbPages(const QString& text)
{
    // Numbers in brackets or touching a bracket are ignored, and of the rest the largest wins;
    // roman numerals never match. Example: "vi+212+[4]" gives 212, and text without such numbers
    // gives 0.
    static const QRegularExpression number(QStringLiteral("(?<![\\[\\d])(\\d{1,5})(?![\\]\\d])"));
    int pages = 0;
    for (auto it = number.globalMatch(text); it.hasNext();)
        pages = std::max(pages, it.next().captured(1).toInt());
    return pages;
}

} // namespace

TIsfdbBookInfoSource::TIsfdbBookInfoSource(TOnlineContext& context)
    : TWebServiceBookSource(context, {})
{
    Name = QStringLiteral("ISFDB");
}

std::vector<TInfosource::TEndpoint> TIsfdbBookInfoSource::Endpoints() const
{
    return {{QStringLiteral("APIURL"), QStringLiteral("https://www.isfdb.org/cgi-bin/rest")},
        {QStringLiteral("RecordURL"), QStringLiteral("https://www.isfdb.org/cgi-bin/pl.cgi")}};
}

QUrl TIsfdbBookInfoSource::SearchURL(const TBookSearchCriteria& criteria) const
{
    // The service takes the ISBN as the whole query, without a name.
    QUrl url(Trimmed(Endpoint(QStringLiteral("APIURL"))) + QStringLiteral("/getpub.cgi"));
    // The bare ISBN becomes the whole query, giving an address such as getpub.cgi?0123456789.
    url.setQuery(CleanISBN(criteria.ISBN));
    return url;
}

// The internal record number is the whole query. An id that is not numeric gives an empty URL.
QUrl TIsfdbBookInfoSource::DetailsURL(const QString& id) const
{
    if (!kIsfdbRecord.match(id).hasMatch())
        return {};
    QUrl url(Trimmed(Endpoint(QStringLiteral("APIURL"))) + QStringLiteral("/getpub_by_internal_ID.cgi"));
    url.setQuery(id);
    return url;
}

// The same bare-number query on the record page, again only for numeric ids.
QUrl TIsfdbBookInfoSource::PageURL(const QString& id) const
{
    if (!kIsfdbRecord.match(id).hasMatch())
        return {};
    QUrl url(Endpoint(QStringLiteral("RecordURL")));
    url.setQuery(id);
    return url;
}

void TIsfdbBookInfoSource::SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches)
{
    // Only the exact ISBN-10 or ISBN-13 shape is asked. Other non-empty input ends the search
    // silently, while an empty ISBN logs that ISFDB needs one.
    static const QRegularExpression isbnShape(QStringLiteral("^(?:[0-9]{9}[0-9X]|[0-9]{13})$"));
    if (!isbnShape.match(CleanISBN(criteria.ISBN)).hasMatch()) {
        if (criteria.ISBN.isEmpty())
            Log(QStringLiteral("ISFDB is searched by ISBN only."));
        return;
    }
    TXmlDocPtr doc = FetchXml(SearchURL(criteria));
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    // The root must be ISFDB, so an error page that still parses as XML is refused.
    if (!Is(root, "ISFDB"))
        throw EOnline(QStringLiteral("The answer of ISFDB is no publication list."));
    for (xmlNodePtr publication : Children(FirstChild(root, "Publications"), "Publication")) {
        const TBookValues values = Values(publication);
        // Publications without a record number or a title give no hit.
        if (!kIsfdbRecord.match(values.QueryID).hasMatch() || values.Title.isEmpty())
            continue;
        // The publication list already holds every field, so Details can answer from Seen.
        Remember(values);
        QStringList people;
        // The first author or editor is the person shown in the description.
        for (const bookdata::TCredit& credit : values.Credits) {
            if (credit.Role == QLatin1String("Author") || credit.Role == QLatin1String("Editor"))
                people << credit.Name;
        }
        if (!AddHit(matches, values.QueryID,
                Describe(values.Title, people.mid(0, 1), {values.Date.Year, values.Publisher, values.Format})))
            return;
    }
}

TBookValues TIsfdbBookInfoSource::Details(const QString& id)
{
    // A publication from the search is returned without a request.
    if (const TBookValues* seen = Seen(id))
        return *seen;
    if (!kIsfdbRecord.match(id).hasMatch())
        throw EOnline(QStringLiteral("Not an ISFDB publication: %1").arg(id));
    TXmlDocPtr doc = FetchXml(DetailsURL(id));
    // Only the first publication in the answer is read.
    xmlNodePtr publication = FirstChild(FirstChild(xmlDocGetRootElement(doc.get()), "Publications"), "Publication");
    if (!publication)
        throw EOnline(QStringLiteral("ISFDB has no publication %1.").arg(id));
    return Values(publication);
}

TBookValues TIsfdbBookInfoSource::Values(xmlNodePtr publication) const
{
    TBookValues values;
    // The record number is the ID for details and the page.
    values.QueryID = Text(FirstChild(publication, "Record"));
    values.Title = Text(FirstChild(publication, "Title"));
    // The type is uppercased, so the comparisons below ignore case.
    const QString type = Text(FirstChild(publication, "Type")).toUpper();
    // The persons named on an anthology or a magazine issue are its editors.
    const bool edited
        = type == QLatin1String("ANTHOLOGY") || type == QLatin1String("MAGAZINE") || type == QLatin1String("FANZINE");
    for (xmlNodePtr author : Children(FirstChild(publication, "Authors"), "Author")) {
        // "uncredited" stands where nobody is named.
        if (const QString name = Text(author); !name.isEmpty() && name != QLatin1String("uncredited"))
            values.Credits.push_back({edited ? QStringLiteral("Editor") : QStringLiteral("Author"), name});
    }
    for (xmlNodePtr artist : Children(FirstChild(publication, "CoverArtists"), "Artist")) {
        if (const QString name = Text(artist); !name.isEmpty() && name != QLatin1String("uncredited"))
            values.Credits.push_back({QStringLiteral("Cover Artist"), name});
    }
    values.Date = IsfdbDate(Text(FirstChild(publication, "Year")));
    values.ISBN = bookdata::IsbnIn(Text(FirstChild(publication, "Isbn")));
    values.Publisher = Text(FirstChild(publication, "Publisher"));
    values.Series = Text(FirstChild(publication, "PubSeries"));
    // The series number is read only when a series is named; otherwise IssueNr keeps its default.
    if (!values.Series.isEmpty())
        values.IssueNr = SeriesNumber(Text(FirstChild(publication, "PubSeriesNum")));
    // PriceAmount reads the price text into the price value.
    values.Price = bookdata::PriceAmount(Text(FirstChild(publication, "Price")));
    values.Pages = IsfdbPages(Text(FirstChild(publication, "Pages")));
    values.Format = IsfdbBinding(Text(FirstChild(publication, "Binding")));
    // Notes are kept with HTML markup, written into the XML as text.
    values.Notes = bookdata::HtmlToText(Text(FirstChild(publication, "Note")));
    // Only http and https image addresses become the cover.
    const QUrl image(Text(FirstChild(publication, "Image")));
    if (image.isValid() && (image.scheme() == QLatin1String("https") || image.scheme() == QLatin1String("http")))
        values.Cover = Redirected(image).toString();
    return values;
}

// ---------------------------------------------------------------------------------------------
// Wikidata

namespace {

// "Q" followed by 1 to 12 digits, without a leading zero.
const QRegularExpression kWikidataItem(QStringLiteral("^Q[1-9][0-9]{0,11}$"));

// The item of an entity address ("http://www.wikidata.org/entity/Q42" -> "Q42"); empty for
// anything else.
QString ItemOf(const QJsonObject& binding, const char* name)
{
    const QJsonObject value = binding.value(QLatin1String(name)).toObject();
    // Only uri bindings count, so a literal that happens to end in a Q-number is not taken as an
    // item.
    if (Str(value.value(QLatin1String("type"))) != QLatin1String("uri"))
        return {};
    const QString item = Str(value.value(QLatin1String("value"))).section(QLatin1Char('/'), -1);
    return kWikidataItem.match(item).hasMatch() ? item : QString();
}

// The value text of any binding, bounded to 500 characters. A missing binding gives empty text.
QString ValueOf(const QJsonObject& binding, const char* name)
{
    return bookdata::Bounded(Str(binding.value(QLatin1String(name)).toObject().value(QLatin1String("value"))), 500);
}

// A label the service made up for an item without one in the asked languages is its
// identifier: no name.
QString LabelOf(const QJsonObject& binding, const char* name)
{
    const QString label = ValueOf(binding, name);
    return kWikidataItem.match(label).hasMatch() ? QString() : label;
}

// Every hyphenation of an ISBN's digits: prefix (ISBN-13), group, publisher, title and check
// digit. Without the agency's range table the right one is unknown, so all are asked; the
// service compares whole values, which makes this a handful of exact lookups.
QStringList Hyphenations(const QString& isbn)
{
    QStringList forms;
    const bool thirteen = isbn.size() == 13;
    const QString prefix = thirteen ? isbn.left(3) + QLatin1Char('-') : QString();
    const QString body = thirteen ? isbn.mid(3, 9) : isbn.left(9);
    const QChar check = isbn.back();
    // Group lengths run from 1 to 5 and publisher lengths from 1 to 7, with both together at most
    // 8, so the title part keeps at least one of the nine body digits: 7 + 6 + 5 + 4 + 3 = 25
    // forms per ISBN. Example: "123456789X" with group 1 and publisher 3 gives "1-234-56789-X".
    for (int group = 1; group <= 5; ++group) {
        for (int publisher = 1; group + publisher <= 8 && publisher <= 7; ++publisher) {
            forms << prefix + body.left(group) + QLatin1Char('-') + body.mid(group, publisher) + QLatin1Char('-')
                    + body.mid(group + publisher) + QLatin1Char('-') + check;
        }
    }
    return forms;
}

} // namespace

TWikidataBookInfoSource::TWikidataBookInfoSource(TOnlineContext& context)
    : TWebServiceBookSource(context, {})
{
    Name = QStringLiteral("Wikidata");
    MergedLast = true;
}

std::vector<TInfosource::TEndpoint> TWikidataBookInfoSource::Endpoints() const
{
    return {{QStringLiteral("SPARQLURL"), QStringLiteral("https://query.wikidata.org/sparql")},
        {QStringLiteral("EntityURL"), QStringLiteral("https://www.wikidata.org/wiki")}};
}

QStringList TWikidataBookInfoSource::IsbnForms(const QString& cleanISBN)
{
    // Either an ISBN-10 shape, or 13 digits starting with 978 or 979.
    static const QRegularExpression shape(QStringLiteral("^(?:[0-9]{9}[0-9X]|97[89][0-9]{10})$"));
    if (!shape.match(cleanISBN).hasMatch())
        return {};
    QStringList isbns {cleanISBN};
    // The number in its other length, from ShortISBN or ISBN13Of, is added when it differs and
    // also has a valid shape.
    if (const QString other = cleanISBN.size() == 13 ? ShortISBN(cleanISBN) : ISBN13Of(cleanISBN);
        other != cleanISBN && shape.match(other).hasMatch())
        isbns << other;
    QStringList forms;
    // Each ISBN in plain form followed by its 25 hyphenations, so one ISBN gives 26 forms and two
    // give 52.
    for (const QString& isbn : isbns)
        forms << isbn << Hyphenations(isbn);
    return forms;
}

QString TWikidataBookInfoSource::LabelLanguages() const
{
    // The user's language first; only a plain language code goes into the query.
    static const QRegularExpression code(QStringLiteral("^[a-z]{2,3}$"));
    // QLocale().name() gives forms such as "de_DE", which asks for "de,en,mul". "en_US" gives
    // "en,mul", and a name such as "C" fails the pattern and also gives "en,mul".
    const QString own = QLocale().name().section(QLatin1Char('_'), 0, 0);
    return code.match(own).hasMatch() && own != QLatin1String("en") ? own + QStringLiteral(",en,mul")
                                                                    : QStringLiteral("en,mul");
}

namespace {

// The values of an edition: its own title and date, and the authors and series of the edition or
// of its work (wdt:P629? is the edition itself or its work).
const char* const kWikidataSelect
    = "SELECT ?edition ?title ?workLabel ?date ?author ?authorLabel ?series ?seriesLabel ?number ?parts ?isbn13 "
      "?isbn10 WHERE {\n";
// Each property sits in its own OPTIONAL, so an edition without it still yields rows. Rows
// multiply over the authors and series found, and Editions folds them back into one set of values
// per edition.
const char* const kWikidataValues = "  OPTIONAL { ?edition wdt:P1476 ?title. }\n"
                                    "  OPTIONAL { ?edition wdt:P629 ?work. }\n"
                                    "  OPTIONAL { ?edition wdt:P577 ?date. }\n"
                                    "  OPTIONAL { ?edition wdt:P212 ?isbn13. }\n"
                                    "  OPTIONAL { ?edition wdt:P957 ?isbn10. }\n"
                                    "  OPTIONAL { ?edition wdt:P629?/wdt:P50 ?author. }\n"
                                    "  OPTIONAL {\n"
                                    "    ?edition wdt:P629?/p:P179 ?inSeries.\n"
                                    "    ?inSeries ps:P179 ?series.\n"
                                    "    OPTIONAL { ?inSeries pq:P1545 ?number. }\n"
                                    "    OPTIONAL { ?series wdt:P1113 ?parts. }\n"
                                    "  }\n";

} // namespace

QString TWikidataBookInfoSource::IsbnQuery(const QStringList& forms) const
{
    // The forms are digits, hyphens and X only (IsbnForms); anything else is not asked.
    static const QRegularExpression safe(QStringLiteral("^[0-9X-]{10,17}$"));
    // Each form is checked again before it is quoted into the query text.
    QStringList literals;
    for (const QString& form : forms) {
        if (safe.match(form).hasMatch())
            literals << QLatin1Char('"') + form + QLatin1Char('"');
    }
    // When no form is usable the query is empty, and Query turns that into an empty URL.
    if (literals.isEmpty())
        return {};
    // VALUES lists the forms as string literals, and every edition matching either ISBN property
    // is selected.
    return Sparql(QStringLiteral("  VALUES ?wanted { ") + literals.join(QLatin1Char(' '))
        + QStringLiteral(" }\n  { ?edition wdt:P212 ?wanted. } UNION { ?edition wdt:P957 ?wanted. }\n"));
}

QString TWikidataBookInfoSource::EditionQuery(const QString& id) const
{
    // Only a well-formed item is put after wd:, since it goes into the query text unquoted;
    // anything else gives an empty query.
    if (!kWikidataItem.match(id).hasMatch())
        return {};
    return Sparql(QStringLiteral("  VALUES ?edition { wd:%1 }\n").arg(id));
}

QString TWikidataBookInfoSource::Sparql(const QString& editions) const
{
    // The select line, the edition selection, the shared OPTIONAL block, then the label service in
    // LabelLanguages' order. LIMIT 200 applies to the rows of all editions together.
    return QString::fromLatin1(kWikidataSelect) + editions + QString::fromLatin1(kWikidataValues)
        + QStringLiteral("  SERVICE wikibase:label { bd:serviceParam wikibase:language \"%1\". }\n}\nLIMIT 200")
              .arg(LabelLanguages());
}

QUrl TWikidataBookInfoSource::Query(const QString& sparql) const
{
    // An empty query gives an empty URL, which SearchHits treats as input it can't ask about.
    if (sparql.isEmpty())
        return {};
    return WithQuery(Endpoint(QStringLiteral("SPARQLURL")),
        {{QStringLiteral("format"), QStringLiteral("json")}, {QStringLiteral("query"), sparql}});
}

QUrl TWikidataBookInfoSource::SearchURL(const TBookSearchCriteria& criteria) const
{
    // Title and author are never used; only the ISBN is asked.
    return Query(IsbnQuery(IsbnForms(CleanISBN(criteria.ISBN))));
}

QUrl TWikidataBookInfoSource::DetailsURL(const QString& id) const
{
    return Query(EditionQuery(id));
}

QUrl TWikidataBookInfoSource::PageURL(const QString& id) const
{
    if (!kWikidataItem.match(id).hasMatch())
        return {};
    return QUrl(Trimmed(Endpoint(QStringLiteral("EntityURL"))) + QLatin1Char('/') + id);
}

std::vector<TBookValues> TWikidataBookInfoSource::Editions(const QJsonObject& answer) const
{
    std::vector<TBookValues> editions;
    // index maps an item to its place in editions. authors and seriesScore hold per-edition state
    // that lives only while the rows are folded.
    QHash<QString, size_t> index;
    QHash<QString, QSet<QString>> authors;
    QHash<QString, int> seriesScore;
    const QJsonArray bindings
        = answer.value(QLatin1String("results")).toObject().value(QLatin1String("bindings")).toArray();
    for (const QJsonValue& row : bindings) {
        const QJsonObject binding = row.toObject();
        const QString id = ItemOf(binding, "edition");
        if (id.isEmpty())
            continue;
        if (!index.contains(id)) {
            // New editions stop at kMaxHits, but rows of editions already taken are still read.
            if (editions.size() >= size_t(kMaxHits))
                continue;
            index.insert(id, editions.size());
            TBookValues values;
            values.QueryID = id;
            editions.push_back(values);
        }
        TBookValues& values = editions[index.value(id)];
        // The edition's title comes first, then the work's label. Each value is filled once, from
        // the first row that has it.
        if (values.Title.isEmpty())
            values.Title = ValueOf(binding, "title");
        if (values.Title.isEmpty())
            values.Title = LabelOf(binding, "workLabel");
        // Day and month are written even when only the year is known: the year alone is sure.
        if (values.Date.Year.isEmpty())
            values.Date.Year = bookdata::PartialDate(ValueOf(binding, "date")).Year;
        // The first ISBN-13 found in any row comes first, and an ISBN-10 only when no row gave
        // one.
        if (values.ISBN.isEmpty())
            values.ISBN = bookdata::IsbnIn(ValueOf(binding, "isbn13"));
        if (values.ISBN.isEmpty())
            values.ISBN = bookdata::IsbnIn(ValueOf(binding, "isbn10"));
        const QString author = ItemOf(binding, "author");
        const QString name = LabelOf(binding, "authorLabel");
        // An author item counts once per edition, however many rows repeat it for different
        // series, up to 20 authors.
        if (!author.isEmpty() && !name.isEmpty() && !authors[id].contains(author) && values.Credits.size() < 20) {
            authors[id].insert(author);
            values.Credits.push_back({QStringLiteral("Author"), name});
        }
        // A series with the book's number in it before one without, and one whose length is
        // known before one whose is not (a book is often in a series and one of its parts);
        // otherwise the first.
        const QString series = LabelOf(binding, "seriesLabel");
        static const QRegularExpression whole(QStringLiteral("^\\d{1,6}$"));
        const QString number = ValueOf(binding, "number");
        const int parts = SeriesNumber(ValueOf(binding, "parts"));
        // A whole number adds 2 and a known length between 1 and 10000 adds 1, so the score runs
        // from 0 to 3.
        const int score = (whole.match(number).hasMatch() ? 2 : 0) + (parts > 0 && parts <= 10000 ? 1 : 0);
        // A later series replaces the kept one only with a strictly higher score.
        // seriesScore.value gives 0 for an edition not yet scored, and the empty-series test
        // covers the first series.
        if (!series.isEmpty() && (values.Series.isEmpty() || score > seriesScore.value(id))) {
            seriesScore.insert(id, score);
            values.Series = series;
            // "2.5" or "1a" is no issue number of this program: the series without it.
            values.IssueNr = score >= 2 ? number.toInt() : -1;
            // Example: number "3" with parts "7" scores 3, giving IssueNr 3 and SeriesTotal 7.
            // Score 1 keeps the total with IssueNr -1, and score 2 keeps the number with a total
            // of 0.
            values.SeriesTotal = score % 2 ? parts : 0;
        }
    }
    return editions;
}

void TWikidataBookInfoSource::SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches)
{
    const QUrl url = SearchURL(criteria);
    // An empty URL means IsbnForms refused the input: a missing ISBN and a malformed one get
    // different log lines.
    if (url.isEmpty()) {
        if (criteria.ISBN.isEmpty())
            Log(QStringLiteral("Wikidata is searched by ISBN only."));
        else
            Log(QStringLiteral("Not an ISBN: %1").arg(bookdata::Bounded(criteria.ISBN, 40)));
        return;
    }
    // Every edition is kept with Remember, so picking a hit needs no second query.
    for (const TBookValues& values : Editions(FetchJsonObject(url))) {
        Remember(values);
        QStringList authors;
        for (const bookdata::TCredit& credit : values.Credits)
            authors << credit.Name;
        QString series = values.Series;
        // A known issue number is shown after the series, as in "Dune #1".
        if (!series.isEmpty() && values.IssueNr >= 0)
            series += QStringLiteral(" #") + QString::number(values.IssueNr);
        // An edition with neither title nor work label is described by its item ID.
        if (!AddHit(matches, values.QueryID,
                Describe(values.Title.isEmpty() ? values.QueryID : values.Title, authors, {values.Date.Year, series})))
            return;
    }
}

TBookValues TWikidataBookInfoSource::Details(const QString& id)
{
    // An edition from the search is returned without a request.
    if (const TBookValues* seen = Seen(id))
        return *seen;
    if (!kWikidataItem.match(id).hasMatch())
        throw EOnline(QStringLiteral("Not a Wikidata item: %1").arg(id));
    const std::vector<TBookValues> editions = Editions(FetchJsonObject(DetailsURL(id)));
    if (editions.empty())
        throw EOnline(QStringLiteral("Wikidata has no edition %1.").arg(id));
    // The query names one item, so only the first edition is used.
    return editions.front();
}
