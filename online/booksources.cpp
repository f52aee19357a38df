/*
 * Builds the request addresses and the search flow of several book information sources, and
 * registers the sources in the order the user sees them. Each source names its endpoints with
 * defaults, builds a search address from the book criteria and a details address from a hit's id,
 * and the shared Search fetches the page, classifies it with PageKind and hands it to ParsePage.
 * Query values pass through Encoded, so WithQuery and the store paths only join encoded text. The
 * Library of Congress gateway keeps one session id in a function-local static shared by all its
 * instances; Search opens it on first use and renews it once when the answer says it expired.
 * AddBookInfoSources puts the national catalogue of the default locale first, then the general
 * services, the other national catalogues, and last the retired sources, unselected.
 */
#include "booksources.h"

#include "online/webservicesources.h"

#include <QLocale>

#include <utility>

namespace {

// Every value is percent-encoded, so "&", "#", "+" and "=" in a title stay part of the value.
QString Encoded(const QString& value)
{
    // The value is trimmed first, so " Tolkien " becomes "Tolkien". toPercentEncoding leaves only
    // unreserved ASCII unencoded, so the Latin-1 conversion loses nothing, and a space becomes
    // "%20".
    return QString::fromLatin1(QUrl::toPercentEncoding(value.trimmed()));
}

using TPairs = std::vector<std::pair<QString, QString>>;

// Base address plus query; names are fixed ASCII, values are encoded.
QUrl WithQuery(const QString& base, const TPairs& pairs, const QString& raw = {})
{
    // raw is appended as given, after the encoded pairs, so its caller must encode any value
    // inside it. For example, pairs {("t", "a b")} with raw "x=1" give the query "t=a%20b&x=1".
    QStringList parts;
    for (const auto& [name, value] : pairs)
        parts << name + QLatin1Char('=') + Encoded(value);
    if (!raw.isEmpty())
        parts << raw;
    QUrl url(base);
    // Every value is already encoded, so a "&" in a title arrives as %26 and cannot be read as a
    // separator between pairs.
    url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QString StoreBase(const QString& address)
{
    QString base = address;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// These are the names under which each source's Endpoints() gives a default and Endpoint() reads
// the value a URL builder uses.
const QString kWebService = QStringLiteral("WebServiceURL");
const QString kStore = QStringLiteral("StoreURL");
const QString kToken = QStringLiteral("DeveloperToken");
const QString kTag = QStringLiteral("AssociateTag");
const QString kTitlePrefix = QStringLiteral("PageTitlePrefix");
const QString kSite = QStringLiteral("SiteURL");
const QString kGateway = QStringLiteral("GatewayURL");
const QString kZServer = QStringLiteral("Z3950Host");

// Criteria of any other type yield a static, empty book criteria that lives for the whole program.
// The URL builders then fall to their last branch with empty author and title; for Amazon US, " "
// is trimmed by Encoded to an empty keyword.
const TBookSearchCriteria& BookCriteria(const TSearchCriteria& criteria)
{
    static const TBookSearchCriteria none;
    const auto* book = dynamic_cast<const TBookSearchCriteria*>(&criteria);
    return book ? *book : none;
}

// There is one session for every Library of Congress instance, and both gateway URL builders read
// it. An empty text means no session is open.
QString& LoCSession()
{
    static QString session;
    return session;
}

} // namespace

// An EOnline from fetching or parsing is logged instead of passed on; whatever ParsePage added
// before the throw stays in matches. Exceptions of other types are not caught here.
void TBookInfoSource::Search(const TSearchCriteria& criteria, TQueryMatchList& matches)
{
    try {
        const QString page = FetchPage(SearchURL(BookCriteria(criteria)));
        ParsePage(PageKind(page), page, matches);
    } catch (const EOnline& e) {
        LogError(e.Message());
    }
}

// ---------------------------------------------------------------------------------------------
// Amazon web service

TAmazonUSBookInfoSource::TAmazonUSBookInfoSource(TOnlineContext& context, const QString& scriptSuffix)
    : TBookInfoSource(context, scriptSuffix)
{
    Name = QStringLiteral("Amazon US");
    SearchScript = QStringLiteral("amazonussearch");
    DetailsScript = QStringLiteral("amazonusdetails");
}

std::vector<TInfosource::TEndpoint> TAmazonUSBookInfoSource::Endpoints() const
{
    // The developer token is issued by the web service to whoever runs the program.
    return {{kWebService, DefaultWebService()}, {kStore, DefaultStore()}, {kToken, QStringLiteral("D0VELLUMBRIX00")}};
}

QUrl TAmazonUSBookInfoSource::DetailsURL(const QString& id) const
{
    // The details request asks for the "heavy" type, while the search asks for "lite". The locale
    // pair is added only when a locale is set, so no empty locale value is sent.
    TPairs pairs = {{QStringLiteral("t"), QStringLiteral("jjdqmudelnl-33")},
        {QStringLiteral("dev-t"), Endpoint(kToken)}, {QStringLiteral("AsinSearch"), id},
        {QStringLiteral("type"), QStringLiteral("heavy")}, {QStringLiteral("f"), QStringLiteral("xml")}};
    if (!Locale().isEmpty())
        pairs.emplace_back(QStringLiteral("locale"), Locale());
    return WithQuery(Endpoint(kWebService), pairs);
}

QUrl TAmazonUSBookInfoSource::PageURL(const QString& id) const
{
    // Points to the store's page for a hit; the id goes into the path encoded.
    return QUrl(StoreBase(Endpoint(kStore)) + QStringLiteral("/exec/obidos/ASIN/") + Encoded(id));
}

QUrl TAmazonUSBookInfoSource::SearchURL(const TBookSearchCriteria& criteria) const
{
    TPairs pairs
        = {{QStringLiteral("t"), QStringLiteral("jjdqmudelnl-33")}, {QStringLiteral("dev-t"), Endpoint(kToken)}};
    // An ISBN wins over everything else. A title alone gives a keyword search and an author alone
    // gives an author search. Both or neither give a keyword search on "Author Title": "Tolkien"
    // and "Hobbit" give KeywordSearch=Tolkien%20Hobbit.
    if (!criteria.ISBN.isEmpty())
        pairs.emplace_back(QStringLiteral("AsinSearch"), criteria.ISBN);
    else if (criteria.Author.isEmpty() && !criteria.Title.isEmpty())
        pairs.emplace_back(QStringLiteral("KeywordSearch"), criteria.Title);
    else if (criteria.Title.isEmpty() && !criteria.Author.isEmpty())
        pairs.emplace_back(QStringLiteral("AuthorSearch"), criteria.Author);
    else
        pairs.emplace_back(QStringLiteral("KeywordSearch"), criteria.Author + QLatin1Char(' ') + criteria.Title);
    // mode, type and f follow the search term in every branch.
    pairs.emplace_back(QStringLiteral("mode"), SearchMode());
    pairs.emplace_back(QStringLiteral("type"), QStringLiteral("lite"));
    pairs.emplace_back(QStringLiteral("f"), QStringLiteral("xml"));
    if (!Locale().isEmpty())
        pairs.emplace_back(QStringLiteral("locale"), Locale());
    return WithQuery(Endpoint(kWebService), pairs);
}

// The UK source reuses all the US URL building and passes the script suffix "2" that the US
// constructor otherwise takes from its caller.
TAmazonUKBookInfoSource::TAmazonUKBookInfoSource(TOnlineContext& context)
    : TAmazonUSBookInfoSource(context, QStringLiteral("2"))
{
    Name = QStringLiteral("Amazon UK");
    SearchScript = QStringLiteral("amazonuksearch");
    DetailsScript = QStringLiteral("amazonukdetails");
}

// ---------------------------------------------------------------------------------------------
// Amazon store pages

QUrl TAmazonStoreBookInfoSource::DetailsURL(const QString& id) const
{
    // This is the same store path as the US PageURL, so the details page is the store page itself.
    return QUrl(StoreBase(Endpoint(kStore)) + QStringLiteral("/exec/obidos/ASIN/") + Encoded(id));
}

QUrl TAmazonStoreBookInfoSource::SearchURL(const TBookSearchCriteria& criteria) const
{
    // The query lives in the path; %01 and %02 are the store's field separators.
    QString query;
    // The field names and the %01/%02 separators are written already encoded, while only the
    // values pass through Encoded. Author "Tolkien" and title "Hobbit" give
    // "author-like%01Tolkien%02title%01Hobbit".
    if (!criteria.ISBN.isEmpty())
        query = QStringLiteral("asin%01") + Encoded(criteria.ISBN);
    else if (criteria.Author.isEmpty() && !criteria.Title.isEmpty())
        query = QStringLiteral("title%01") + Encoded(criteria.Title);
    else if (criteria.Title.isEmpty() && !criteria.Author.isEmpty())
        query = QStringLiteral("author-like%01") + Encoded(criteria.Author);
    else
        query = QStringLiteral("author-like%01") + Encoded(criteria.Author) + QStringLiteral("%02title%01")
            + Encoded(criteria.Title);
    // The tag is encoded, but Index() and the store address are inserted as they are.
    const QString address = StoreBase(Endpoint(kStore)) + QStringLiteral("/exec/obidos/search-handle-url/index=")
        + Index() + QStringLiteral("&rank=+salesrank&tag=") + Encoded(Endpoint(kTag)) + QStringLiteral("&fqp=") + query
        + QStringLiteral("&sz=50&pg=1/ref=s_b_np/");
    // fromEncoded takes the percent sequences as written, so "%01" is not encoded a second time.
    // The values from Encoded are pure ASCII, so toLatin1 loses nothing of them.
    return QUrl::fromEncoded(address.toLatin1(), QUrl::StrictMode);
}

TAmazonFRBookInfoSource::TAmazonFRBookInfoSource(TOnlineContext& context)
    : TAmazonStoreBookInfoSource(context, {})
{
    Name = QStringLiteral("Amazon France");
    SearchScript = QStringLiteral("amazonfrsearch");
    DetailsScript = QStringLiteral("amazonfrdetails");
}

std::vector<TInfosource::TEndpoint> TAmazonFRBookInfoSource::Endpoints() const
{
    return {{kStore, QStringLiteral("http://www.amazon.fr")}, {kTag, QStringLiteral("vellumbrix-21")},
        {kTitlePrefix, QStringLiteral("Amazon.fr&nbsp;: ")}};
}

int TAmazonFRBookInfoSource::PageKind(const QString& page) const
{
    // The match starts after the accented letter, so it holds whether the page writes "é" as a
    // character or as an entity. It is tested before the title prefix, so a page holding both
    // counts as a result list.
    if (page.contains(QLatin1String("sultats de la recherche")))
        return pkResultList;
    if (page.contains(Endpoint(kTitlePrefix)))
        return pkDetails;
    return pkUnknown;
}

TAmazonDEBookInfoSource::TAmazonDEBookInfoSource(TOnlineContext& context)
    : TAmazonStoreBookInfoSource(context, {})
{
    Name = QStringLiteral("Amazon Deutschland");
    SearchScript = QStringLiteral("amazondesearch");
    DetailsScript = QStringLiteral("amazondedetails");
}

std::vector<TInfosource::TEndpoint> TAmazonDEBookInfoSource::Endpoints() const
{
    return {{kStore, QStringLiteral("http://www.amazon.de")}, {kTag, QStringLiteral("vellumbrix0d-21")}};
}

int TAmazonDEBookInfoSource::PageKind(const QString& page) const
{
    // The details test comes first, so a page holding both words counts as details.
    if (page.contains(QLatin1String("Detailseite")))
        return pkDetails;
    if (page.contains(QLatin1String("Suchergebnisse")))
        return pkResultList;
    return pkUnknown;
}

// ---------------------------------------------------------------------------------------------
// Boeknet

TBoeknetBookInfoSource::TBoeknetBookInfoSource(TOnlineContext& context)
    : TBookInfoSource(context, {})
{
    Name = QStringLiteral("Boeknet");
    SearchScript = QStringLiteral("boeknetsearch");
    DetailsScript = QStringLiteral("boeknetdetails");
}

std::vector<TInfosource::TEndpoint> TBoeknetBookInfoSource::Endpoints() const
{
    return {{kSite, QStringLiteral("http://www.boeknet.nl")}};
}

QUrl TBoeknetBookInfoSource::DetailsURL(const QString& id) const
{
    return WithQuery(StoreBase(Endpoint(kSite)) + QStringLiteral("/servlet/book"), {{QStringLiteral("id"), id}});
}

QUrl TBoeknetBookInfoSource::SearchURL(const TBookSearchCriteria& criteria) const
{
    // Only one term is sent: the ISBN, else the title, else the author. Given both a title and an
    // author, only the title is searched.
    const QString query
        = !criteria.ISBN.isEmpty() ? criteria.ISBN : (!criteria.Title.isEmpty() ? criteria.Title : criteria.Author);
    return WithQuery(StoreBase(Endpoint(kSite)) + QStringLiteral("/servlet/search.MultiArticle"),
        {{QStringLiteral("template"), QStringLiteral("shop")},
            {QStringLiteral("searchType"), QStringLiteral("MultiArticle")}, {QStringLiteral("searchQuery"), query}});
}

void TBoeknetBookInfoSource::Search(const TSearchCriteria& criteria, TQueryMatchList& matches)
{
    const TBookSearchCriteria& book = BookCriteria(criteria);
    try {
        const QString page = FetchPage(SearchURL(book));
        ParsePage(PageKind(page), page, matches);
    } catch (const EOnline& e) {
        // When every criterion is blank, the user gets a hint instead of the service's error text.
        // The test trims the values, while SearchURL sends them untrimmed.
        if (book.ISBN.trimmed().isEmpty() && book.Title.trimmed().isEmpty() && book.Author.trimmed().isEmpty())
            Log(QStringLiteral("Please enter ISBN or title to search for."));
        else
            LogError(e.Message());
    }
}

int TBoeknetBookInfoSource::PageKind(const QString& page) const
{
    // The result list test comes first, so a page containing both " t/m" and "article" counts as a
    // result list.
    if (page.contains(QLatin1String(" t/m")))
        return pkResultList;
    if (page.contains(QLatin1String("article")))
        return pkDetails;
    return pkUnknown;
}

// ---------------------------------------------------------------------------------------------
// Library of Congress

TLoCBookInfoSource::TLoCBookInfoSource(TOnlineContext& context)
    : TBookInfoSource(context, {})
{
    Name = QStringLiteral("Library of Congress");
    SearchScript = QStringLiteral("locsearch");
    DetailsScript = QStringLiteral("locdetails");
}

std::vector<TInfosource::TEndpoint> TLoCBookInfoSource::Endpoints() const
{
    return {
        {kGateway, QStringLiteral("http://www.loc.gov/cgi-bin/zgate")}, {kZServer, QStringLiteral("z3950.loc.gov")}};
}

QString TLoCBookInfoSource::SessionID()
{
    return LoCSession();
}

void TLoCBookInfoSource::ClearSession()
{
    // With the session cleared, the next Search opens a new one before it sends the query.
    LoCSession().clear();
}

QUrl TLoCBookInfoSource::DetailsURL(const QString& id) const
{
    // The raw part goes after the pairs, and the session is encoded by hand there because raw text
    // bypasses Encoded. Details ask for ESNAME F, while the search asks for M.
    return WithQuery(Endpoint(kGateway),
        {{QStringLiteral("ACTION"), QStringLiteral("SEARCH")}, {QStringLiteral("ESNAME"), QStringLiteral("F")},
            {QStringLiteral("TERM_1"), id}},
        QStringLiteral("srchtype=1,9,2,3,3,1,4,1,5,1,6,1&SESSION_ID=") + Encoded(LoCSession()));
}

QUrl TLoCBookInfoSource::SearchURL(const TBookSearchCriteria& criteria) const
{
    TPairs pairs
        = {{QStringLiteral("ACTION"), QStringLiteral("SEARCH")}, {QStringLiteral("ESNAME"), QStringLiteral("M")}};
    // Each call adds one TERM_n/USE_n pair, so term n and its use code stay numbered together.
    const auto term = [&](int n, const QString& value, const QString& use) {
        pairs.emplace_back(QStringLiteral("TERM_%1").arg(n), value);
        pairs.emplace_back(QStringLiteral("USE_%1").arg(n), use);
    };
    if (!criteria.ISBN.isEmpty()) {
        term(1, criteria.ISBN, QStringLiteral("7"));
    } else if (criteria.Author.isEmpty() && !criteria.Title.isEmpty()) {
        term(1, criteria.Title, QStringLiteral("4"));
    } else if (criteria.Title.isEmpty() && !criteria.Author.isEmpty()) {
        term(1, criteria.Author, QStringLiteral("1003"));
    } else {
        term(1, criteria.Author, QStringLiteral("1003"));
        term(2, criteria.Title, QStringLiteral("4"));
        pairs.emplace_back(QStringLiteral("OPERATOR_2"), QStringLiteral("AND"));
    }
    pairs.emplace_back(QStringLiteral("DBNAME"), QStringLiteral("VOYAGER"));
    pairs.emplace_back(QStringLiteral("MAXRECORDS"), QStringLiteral("50"));
    pairs.emplace_back(QStringLiteral("RECSYNTAX"), QStringLiteral("1.2.840.10003.5.10"));
    // The session is sent even when empty, but Search calls this only after a session exists.
    pairs.emplace_back(QStringLiteral("SESSION_ID"), LoCSession());
    return WithQuery(Endpoint(kGateway), pairs);
}

int TLoCBookInfoSource::PageKind(const QString& page) const
{
    return page.contains(QLatin1String("Query Results")) ? pkResultList : pkUnknown;
}

void TLoCBookInfoSource::EstablishSession()
{
    Log(QStringLiteral("Establishing session..."));
    try {
        QUrl url(Endpoint(kGateway));
        url.setQuery(QStringLiteral("ACTION=INIT&FORM_HOST_PORT=/prod/www/data/z3950/locils.html,")
                + Encoded(Endpoint(kZServer)) + QStringLiteral(",7090"),
            QUrl::StrictMode);
        const QString page = FetchPage(url);
        static const QString marker = QStringLiteral("<INPUT NAME=\"SESSION_ID\" VALUE=\"");
        const qsizetype at = page.indexOf(marker);
        if (at < 0) {
            Log(QStringLiteral("No session available; search not executed."));
            return;
        }
        // At most six characters follow the marker, cut at the first quote: VALUE="4821" gives
        // "4821". When no marker is found or an exception is caught, the session keeps its earlier
        // value.
        QString session = page.mid(at + marker.size(), 6);
        if (const qsizetype quote = session.indexOf(QLatin1Char('"')); quote >= 0)
            session.truncate(quote);
        LoCSession() = session;
        Log(QStringLiteral("Session established, searching..."));
    } catch (const EOnline& e) {
        LogError(e.Message());
    }
}

void TLoCBookInfoSource::Search(const TSearchCriteria& criteria, TQueryMatchList& matches)
{
    const TBookSearchCriteria& book = BookCriteria(criteria);
    // When opening a session fails, Search returns without a query and leaves matches untouched;
    // the messages EstablishSession logged are the only report.
    if (LoCSession().isEmpty())
        EstablishSession();
    if (LoCSession().isEmpty())
        return;
    try {
        QString page = FetchPage(SearchURL(book));
        // Expiry is recognised by the page text. The session is cleared before renewal so that a
        // failed renewal leaves it empty and the next Search tries again; the expired page then
        // still goes to ParsePage.
        if (page.contains(QLatin1String("Your session has expired"))) {
            // Renewed once; a second expiry in the repeated answer is taken as it is.
            LoCSession().clear();
            EstablishSession();
            if (!LoCSession().isEmpty())
                page = FetchPage(SearchURL(book));
        }
        ParsePage(PageKind(page), page, matches);
    } catch (const EOnline& e) {
        LogError(e.Message());
    }
}

// ---------------------------------------------------------------------------------------------

void AddBookInfoSources(TInfoSourceList& list, TOnlineContext& context)
{
    // The services that answer today come first.
    // The national catalogue of the user's language leads; the others follow the general ones.
    std::vector<std::unique_ptr<TInfosource>> national;
    national.push_back(std::make_unique<TDnbBookInfoSource>(context));
    national.push_back(std::make_unique<TBnfBookInfoSource>(context));
    national.push_back(std::make_unique<TLibraryHubBookInfoSource>(context));
    // A default-constructed QLocale is the default locale, which is the system's unless the
    // program set another. own indexes national: 0 is Dnb, 1 is Bnf, 2 is LibraryHub; only British
    // English selects LibraryHub, and other English locales get no leading national source.
    const QLocale locale;
    int own = -1;
    if (locale.language() == QLocale::German)
        own = 0;
    else if (locale.language() == QLocale::French)
        own = 1;
    else if (locale.language() == QLocale::English && locale.territory() == QLocale::UnitedKingdom)
        own = 2;
    // The moved-from pointer becomes null, so the loop below skips it and no source is added
    // twice. For German, the order is Dnb, OpenLibrary, LoCSRU, GoogleBooks, Bnf, LibraryHub,
    // Isfdb, Wikidata, then the retired sources.
    if (own >= 0)
        list.Add(std::move(national[size_t(own)]));
    list.Add(std::make_unique<TOpenLibraryBookInfoSource>(context));
    list.Add(std::make_unique<TLoCSRUBookInfoSource>(context));
    list.Add(std::make_unique<TGoogleBooksBookInfoSource>(context));
    for (auto& source : national) {
        if (source)
            list.Add(std::move(source));
    }
    list.Add(std::make_unique<TIsfdbBookInfoSource>(context));
    list.Add(std::make_unique<TWikidataBookInfoSource>(context));
    // The services of these are gone: they stay in the list, unchecked until the user checks them.
    const auto retired = [&list](std::unique_ptr<TInfosource> source) {
        // Both flags are set before Add takes ownership, so the list receives the source already
        // marked and unselected.
        source->Retired = true;
        source->Selected = false;
        list.Add(std::move(source));
    };
    retired(std::make_unique<TAmazonUSBookInfoSource>(context));
    retired(std::make_unique<TAmazonUKBookInfoSource>(context));
    retired(std::make_unique<TLoCBookInfoSource>(context));
    retired(std::make_unique<TAmazonFRBookInfoSource>(context));
    retired(std::make_unique<TAmazonDEBookInfoSource>(context));
    retired(std::make_unique<TBoeknetBookInfoSource>(context));
}
