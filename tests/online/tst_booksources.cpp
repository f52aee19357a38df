// The book sources end to end: each source, pointed at a loopback server that answers its
// recorded pages, searches and imports a book through its shipped parse scripts and the real perl.

#include "model/book.h"
#include "model/lookup.h"
#include "online/booksources.h"
#include "support/loopbackserver.h"

#include <QTest>
#include <QUrlQuery>

using testsupport::TLoopbackHttpServer;
using testsupport::TRecordedResponse;

namespace {

// Only the path of a recorded file under the test data folder.
QString Recorded(const QString& name)
{
    return QStringLiteral(VB_TEST_DATA_DIR "/online/") + name;
}

// A served page read from that file, given no content type argument.
TRecordedResponse Page(const QString& name)
{
    return TRecordedResponse::FromFile(Recorded(name));
}

} // namespace

// One loopback server, one client and one source list serve the whole run. initTestCase builds
// them once, and init restores before each test the state a test may change.
class TestBookSources final : public QObject
{
    Q_OBJECT

private:
    TLoopbackHttpServer m_server;
    std::unique_ptr<THttpClient> m_client;
    // Carries the client pointer, the script folder and the endpoint overrides handed to
    // AddBookInfoSources. It holds m_client only as a raw pointer, so m_client must stay alive for
    // as long as the sources use it.
    TOnlineContext m_context;
    TInfoSourceList m_sources;
    // Every line any source logs, in order; init clears it.
    QStringList m_log;

    // A misspelled name ends the run here with a message, instead of a null dereference in the
    // test.
    TBookInfoSource* Source(const QString& name)
    {
        auto* source = dynamic_cast<TBookInfoSource*>(m_sources.FindByName(name));
        if (!source)
            qFatal("no source %s", qPrintable(name));
        return source;
    }

    // Only lines with this phrase count as errors. Session messages and prompts do not.
    QStringList Errors() const { return m_log.filter(QStringLiteral("Error occurred")); }

private slots:
    // Order matters: the server must be started before its BaseUrl is read, and the context needs
    // its client and script folder before AddBookInfoSources gets it.
    void initTestCase()
    {
        // Requests to the loopback server are not spaced a second apart here.
        THttpClient::SetServiceSpacing(0);
        QVERIFY(m_server.Start());
        m_client = std::make_unique<THttpClient>();
        m_client->SetProxy(QNetworkProxy::NoProxy);
        m_context.Client = m_client.get();
        m_context.ScriptFolder = QStringLiteral(VB_SCRIPTS_DIR);
        AddBookInfoSources(m_sources, m_context);
        for (int i = 0; i < m_sources.Count(); ++i) {
            // Every source is redirected to the loopback server, so no test reaches a real
            // service. queryBuilding and endpointsAreSettings still expect the default addresses
            // from SearchURL, Endpoint and PageURL.
            m_context.EndpointOverrides.insert(m_sources.Item(i)->Name, QUrl(m_server.BaseUrl()));
            m_sources.Item(i)->OnLog = [this](const TInfosource&, const QString& text) { m_log << text; };
        }
    }

    void init()
    {
        // failures lowers the timeout to 1500 ms, so it is set back here.
        m_client->SetTimeout(5000);
        // The session is shared by every search of that source and outlives a test, so it is
        // cleared to make each test open its own.
        TLoCBookInfoSource::ClearSession();
        // locSession compares the requests of one test only.
        m_server.ClearRequests();
        m_log.clear();
        // Any search of the Library of Congress source needs an INIT answer to open a session.
        // locSession serves its own INIT pages.
        m_server.Serve(QStringLiteral("/cgi-bin/zgate?ACTION=INIT*"), Page(QStringLiteral("loc-init.html")));
    }

    // The first eight sources are skipped. The six checked here must follow in exactly this order,
    // and the named ones must use their script files.
    void sourcesInListOrder()
    {
        QStringList names;
        for (int i = 0; i < m_sources.Count(); ++i)
            names << m_sources.Item(i)->Name;
        // The services that answer today come first, then these six in their order.
        QCOMPARE(names.mid(8),
            (QStringList {
                "Amazon US", "Amazon UK", "Library of Congress", "Amazon France", "Amazon Deutschland", "Boeknet"}));
        QVERIFY(Source(QStringLiteral("Amazon UK"))->SearchScriptFile().endsWith(QLatin1String("/amazonuksearch2.pl")));
        QVERIFY(
            Source(QStringLiteral("Amazon UK"))->DetailsScriptFile().endsWith(QLatin1String("/amazonukdetails2.pl")));
        QVERIFY(Source(QStringLiteral("Library of Congress"))
                    ->DetailsScriptFile()
                    .endsWith(QLatin1String("/locdetails.pl")));
    }

    void searchAndImport_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("criteria"); // ISBN, title, author
        QTest::addColumn<QStringList>("answers"); // target, recorded file, target, recorded file
        QTest::addColumn<int>("hits");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("book"); // title, author, publisher, ISBN, year, pages, cover
        // The path and fixed query every web-service request starts with. Patterns that end in *
        // leave the rest of the target free.
        const QString ws = QStringLiteral("/onca/xml2?t=jjdqmudelnl-33&dev-t=D0VELLUMBRIX00&");
        QTest::newRow("Amazon US") << "Amazon US" << QStringList {"", "Fellowship", "Tolkien"}
                                   << QStringList {ws + "KeywordSearch=*", "amazon-us-search.xml",
                                          ws + "AsinSearch=0261102354&type=heavy*", "amazon-us-details.xml"}
                                   << 3 << "0261102354"
                                   << "The Fellowship of the Ring (The Lord of the Rings, Part 1) / J. R. R. Tolkien "
                                      "(HarperCollins, 01 July, 1991)"
                                   << QStringList {"The Fellowship of the Ring (The Lord of the Rings, Part 1)",
                                          "J. R. R. Tolkien", "HarperCollins", "0261102354", "1991", "0",
                                          "http://images.amazon.com/images/P/0261102354.01.LZZZZZZZ.jpg"};
        // The targets are spelled out in full, so the search must carry the UK mode and locale and
        // the details request must name the second hit. The US files answer both requests, so the
        // expected book is the US one.
        QTest::newRow("Amazon UK") << "Amazon UK" << QStringList {"", "Fellowship", ""}
                                   << QStringList {ws
                                              + "KeywordSearch=Fellowship&mode=books-uk&type=lite&f=xml&locale=uk",
                                          "amazon-us-search.xml",
                                          ws + "AsinSearch=0618002227&type=heavy&f=xml&locale=uk",
                                          "amazon-us-details.xml"}
                                   << 3 << "0261102354"
                                   << "The Fellowship of the Ring (The Lord of the Rings, Part 1) / J. R. R. Tolkien "
                                      "(HarperCollins, 01 July, 1991)"
                                   << QStringList {"The Fellowship of the Ring (The Lord of the Rings, Part 1)",
                                          "J. R. R. Tolkien", "HarperCollins", "0261102354", "1991", "0",
                                          "http://images.amazon.com/images/P/0261102354.01.LZZZZZZZ.jpg"};
        // Details are asked for by the catalogue number taken from the result list. The record has
        // a page count but no cover.
        QTest::newRow("Library of Congress")
            << "Library of Congress" << QStringList {"", "fellowship of the ring", "Tolkien"}
            << QStringList {"/cgi-bin/zgate?ACTION=SEARCH&ESNAME=M&*", "loc-results.html",
                   "/cgi-bin/zgate?ACTION=SEARCH&ESNAME=F&TERM_1=54006946&*", "loc-details.html"}
            << 3 << "54006946"
            << "The fellowship of the ring : being the first part of The lord of the rings. / Tolkien, J. R. R. (John "
               "Ronald Reuel), 1892-1973. (London : G. Allen & Unwin, [1954])"
            << QStringList {"The fellowship of the ring", "J. R. R. Tolkien", "G. Allen & Unwin", "0261102354", "1954",
                   "423", ""};
        QTest::newRow("Amazon France")
            << "Amazon France" << QStringList {"", "seigneur des anneaux", "tolkien"}
            << QStringList {"/exec/obidos/search-handle-url/*", "amazon-fr-search.html", "/exec/obidos/ASIN/2266154117",
                   "amazon-fr-details.html"}
            << 3 << "2266154117"
            << "Le Seigneur des Anneaux, tome 1 : La Communaut\u00e9 de l'anneau / de J.R.R. Tolkien, Francis Ledoux "
               "(Traduction) / Poche - 2 mai 2002"
            << QStringList {"Le Seigneur des Anneaux, tome 1 : La Communaut\u00e9 de l'anneau", "J.R.R. Tolkien",
                   "Pocket", "2266154117", "2002", "695",
                   "http://images-eu.amazon.com/images/P/2266154117.08.LZZZZZZZ.jpg"};
        // Here the search is an ISBN alone, and the recorded list has two hits.
        QTest::newRow("Amazon Deutschland")
            << "Amazon Deutschland" << QStringList {"3608935444", "", ""}
            << QStringList {"/exec/obidos/search-handle-url/*", "amazon-de-search.html", "/exec/obidos/ASIN/3608935444",
                   "amazon-de-details.html"}
            << 2 << "3608935444"
            << "Der Herr der Ringe, Bd. 1: Die Gef\u00e4hrten / von J.R.R. Tolkien und Wolfgang Krege / Taschenbuch - "
               "August 2001"
            << QStringList {"Der Herr der Ringe, Bd. 1: Die Gef\u00e4hrten", "J.R.R. Tolkien", "Klett-Cotta",
                   "3608935444", "2001", "608", "http://images-eu.amazon.com/images/P/3608935444.03.LZZZZZZZ.jpg"};
        QTest::newRow("Boeknet")
            << "Boeknet" << QStringList {"", "", "tolkien"}
            << QStringList {"/servlet/search.MultiArticle?*", "boeknet-search.html", "/servlet/book?id=9789027468574",
                   "boeknet-details.html"}
            << 2 << "9789027468574"
            << "In de ban van de ring 1: De reisgenoten / J.R.R. Tolkien / Het Spectrum, 2002, paperback"
            << QStringList {"In de ban van de ring 1: De reisgenoten", "J.R.R. Tolkien", "Het Spectrum", "9027468570",
                   "2002", "527", "http://www.boeknet.nl/covers/9789027468574.jpg"};
    }

    // Serves the two recorded answers, searches and checks the first hit. It then imports a hit
    // into a fresh book and checks each field.
    void searchAndImport()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, criteria);
        QFETCH(QStringList, answers);
        QFETCH(int, hits);
        QFETCH(QString, id);
        QFETCH(QString, description);
        QFETCH(QStringList, book);
        m_server.Serve(answers[0], Page(answers[1]));
        m_server.Serve(answers[2], Page(answers[3]));

        TBookSearchCriteria search;
        search.ISBN = criteria[0];
        search.Title = criteria[1];
        search.Author = criteria[2];
        TQueryMatchList matches;
        Source(source)->Search(search, matches);
        // The whole log becomes the failure message, so any error is shown together with the lines
        // around it.
        QVERIFY2(Errors().isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(matches.Count(), hits);
        QCOMPARE(matches.Item(0)->ID, id);
        QCOMPARE(matches.Item(0)->Description, description);

        // The UK row imports a different hit from the same recorded answer.
        TQueryMatch& hit = source == QLatin1String("Amazon UK") ? *matches.Item(1) : *matches.Item(0);
        TBookRoot root;
        TBook* imported = root.AddBook();
        Source(source)->GetDetails(hit, *imported);
        QVERIFY2(Errors().isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(imported->MainSection().Title, book[0]);
        // Checked first so that Credit(0) is never read from an empty list; the publisher and year
        // checks below guard their pointers the same way.
        QVERIFY(imported->MainSection().Credits().Count() >= 1);
        QCOMPARE(imported->MainSection().Credits().Credit(0)->Person()->Name(), book[1]);
        QVERIFY(imported->Publisher);
        QCOMPARE(imported->Publisher->Name(), book[2]);
        QCOMPARE(imported->ISBN, book[3]);
        QVERIFY(imported->PublicationDate().Year());
        QCOMPARE(imported->PublicationDate().Year()->Name(), book[4]);
        QCOMPARE(imported->MainSection().PageCount, book[5].toInt());
        QCOMPARE(imported->FrontCoverFile, book[6]);
        // PageURL is empty for the Library of Congress source (see endpointsAreSettings), so its
        // imported URL must be empty too.
        QCOMPARE(imported->URL, Source(source)->PageURL(hit.ID).toString());
        // The catalogue's class number (MARC 050) is the LoC classification, its control number
        // (010) is not.
        if (source == QLatin1String("Library of Congress"))
            QCOMPARE(imported->LCCN, QStringLiteral("PZ3.T576 Fe"));
        else
            QVERIFY2(!imported->LCCN.contains(id), qPrintable(imported->LCCN));
    }

    // Each expected address is compared in fully encoded form, so every escape must match.
    void queryBuilding_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("criteria"); // ISBN, title, author
        QTest::addColumn<QString>("url");
        const QString ws = QStringLiteral("http://xml.amazon.com/onca/xml2?t=jjdqmudelnl-33&dev-t=D0VELLUMBRIX00&");
        const QString loc = QStringLiteral("http://www.loc.gov/cgi-bin/zgate?ACTION=SEARCH&ESNAME=M&");
        // Every catalogue search address ends in an empty SESSION_ID, because init clears the
        // session before each test.
        const QString locEnd = QStringLiteral("&DBNAME=VOYAGER&MAXRECORDS=50&RECSYNTAX=1.2.840.10003.5.10&SESSION_ID=");
        // With an ISBN given, title and author are ignored.
        QTest::newRow("ISBN alone when all three are given")
            << "Amazon US" << QStringList {"0261102354", "The Hobbit", "Tolkien"}
            << ws + "AsinSearch=0261102354&mode=books&type=lite&f=xml";
        // The keyword query puts the author before the title, joined by an encoded space.
        QTest::newRow("author then title") << "Amazon US" << QStringList {"", "The Hobbit", "Tolkien"}
                                           << ws + "KeywordSearch=Tolkien%20The%20Hobbit&mode=books&type=lite&f=xml";
        QTest::newRow("ampersand and hash encoded")
            << "Amazon US" << QStringList {"", "Fire & Ice #1", ""}
            << ws + "KeywordSearch=Fire%20%26%20Ice%20%231&mode=books&type=lite&f=xml";
        // Non-ASCII letters are sent as percent-escaped UTF-8 bytes, so ë becomes %C3%AB.
        QTest::newRow("non-ASCII author") << "Amazon US" << QStringList {"", "", "Bront\u00eb"}
                                          << ws + "AuthorSearch=Bront%C3%AB&mode=books&type=lite&f=xml";
        // + and = inside a term are escaped, and the UK store has its own host, mode and locale.
        QTest::newRow("UK store") << "Amazon UK" << QStringList {"", "a+b=c", ""}
                                  << QStringLiteral(
                                         "http://xml-eu.amazon.com/onca/xml2?t=jjdqmudelnl-33&dev-t=D0VELLUMBRIX00&"
                                         "KeywordSearch=a%2Bb%3Dc&mode=books-uk&type=lite&f=xml&locale=uk");
        // The rows pair author with USE 1003, title with 4 and ISBN with 7. When author and title
        // are both given, the second term is joined by AND.
        QTest::newRow("Library of Congress author and title")
            << "Library of Congress" << QStringList {"", "The Hobbit", "Tolkien"}
            << loc + "TERM_1=Tolkien&USE_1=1003&TERM_2=The%20Hobbit&USE_2=4&OPERATOR_2=AND" + locEnd;
        // Here too an ISBN wins over title and author.
        QTest::newRow("Library of Congress ISBN") << "Library of Congress" << QStringList {"0261102354", "x", "y"}
                                                  << loc + "TERM_1=0261102354&USE_1=7" + locEnd;
        QTest::newRow("Library of Congress title")
            << "Library of Congress" << QStringList {"", "Hobbit", ""} << loc + "TERM_1=Hobbit&USE_1=4" + locEnd;
        // The %01 and %02 between field names and values stay as they are, while the title's & and
        // # are escaped.
        QTest::newRow("French store, separators kept")
            << "Amazon France" << QStringList {"", "Seigneur & #", "Tolkien"}
            << "http://www.amazon.fr/exec/obidos/search-handle-url/"
               "index=books-fr&rank=+salesrank&tag=vellumbrix-21&fqp="
               "author-like%01Tolkien%02title%01Seigneur%20%26%20%23&sz=50&pg=1/ref=s_b_np/";
        QTest::newRow("German store ISBN") << "Amazon Deutschland" << QStringList {"3608935444", "", ""}
                                           << "http://www.amazon.de/exec/obidos/search-handle-url/"
                                              "index=books-de&rank=+salesrank&tag=vellumbrix0d-21&fqp="
                                              "asin%013608935444&sz=50&pg=1/ref=s_b_np/";
        // This source sends a single term: the author when it is the only criterion, and the title
        // when both are given.
        QTest::newRow("Boeknet author alone")
            << "Boeknet" << QStringList {"", "", "Tolkien"}
            << "http://www.boeknet.nl/servlet/"
               "search.MultiArticle?template=shop&searchType=MultiArticle&searchQuery=Tolkien";
        QTest::newRow("Boeknet title before author")
            << "Boeknet" << QStringList {"", "De hobbit", "Tolkien"}
            << "http://www.boeknet.nl/servlet/search.MultiArticle?template=shop&"
               "searchType=MultiArticle&searchQuery=De%20hobbit";
    }

    void queryBuilding()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, criteria);
        QFETCH(QString, url);
        TBookSearchCriteria search;
        search.ISBN = criteria[0];
        search.Title = criteria[1];
        search.Author = criteria[2];
        QCOMPARE(Source(source)->SearchURL(search).toString(QUrl::FullyEncoded), url);
    }

    void endpointsAreSettings()
    {
        // Without a settings file the defaults are the real addresses; the override moves requests.
        QCOMPARE(Source(QStringLiteral("Boeknet"))->Endpoint(QStringLiteral("SiteURL")),
            QStringLiteral("http://www.boeknet.nl"));
        // The product page address is built from the default site and the ID.
        QCOMPARE(Source(QStringLiteral("Amazon US"))->PageURL(QStringLiteral("0261102354")).toString(),
            QStringLiteral("http://www.amazon.com/exec/obidos/ASIN/0261102354"));
        // This source has no product page, so the address is empty.
        QVERIFY(Source(QStringLiteral("Library of Congress"))->PageURL(QStringLiteral("1")).isEmpty());
    }

    // As the row names show, kind 0 is a page not recognised, 1 a result list and 2 a single
    // book's page.
    void pageKinds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("kind");
        QTest::newRow("France: results") << "Amazon France"
                                         << "<b>R\u00e9sultats de la recherche</b>" << 1;
        // For the French store the results marker wins when both markers appear. For the German
        // store below, the details marker wins.
        QTest::newRow("France: both markers")
            << "Amazon France"
            << "<title>Amazon.fr&nbsp;: x</title> R\u00e9sultats de la recherche" << 1;
        QTest::newRow("France: product page") << "Amazon France"
                                              << "<title>Amazon.fr&nbsp;: x</title>" << 2;
        QTest::newRow("France: neither") << "Amazon France"
                                         << "<html>maintenance</html>" << 0;
        QTest::newRow("Germany: both markers") << "Amazon Deutschland"
                                               << "Suchergebnisse Detailseite" << 2;
        QTest::newRow("Germany: results") << "Amazon Deutschland"
                                          << "Suchergebnisse 1 - 2" << 1;
        QTest::newRow("Germany: neither") << "Amazon Deutschland"
                                          << "Fehler" << 0;
        QTest::newRow("Boeknet: results") << "Boeknet"
                                          << "Resultaat 1 t/m 2" << 1;
        QTest::newRow("Boeknet: article") << "Boeknet"
                                          << "<div class=\"article\">" << 2;
        // A bare count without the results wording is not taken for a list.
        QTest::newRow("Boeknet: neither") << "Boeknet"
                                          << "1t/m 2" << 0;
        QTest::newRow("Library of Congress: results") << "Library of Congress"
                                                      << "<H2>Query Results</H2>" << 1;
        QTest::newRow("Library of Congress: other") << "Library of Congress"
                                                    << "Full Record" << 0;
        // This source always reports a list, even for an empty page.
        QTest::newRow("Amazon US: always a list") << "Amazon US"
                                                  << "" << 1;
    }

    void pageKinds()
    {
        QFETCH(QString, source);
        QFETCH(QString, page);
        QFETCH(int, kind);
        QCOMPARE(Source(source)->PageKind(page), kind);
    }

    // A search answered with a details page instead of a list still gives one hit, whose ID and
    // description come from that page.
    void detailsPageInPlaceOfAListGivesOneHit()
    {
        m_server.Serve(QStringLiteral("/servlet/search.MultiArticle?*"), Page(QStringLiteral("boeknet-details.html")));
        TBookSearchCriteria search;
        search.ISBN = QStringLiteral("9027468570");
        TQueryMatchList matches;
        Source(QStringLiteral("Boeknet"))->Search(search, matches);
        QCOMPARE(matches.Count(), 1);
        QCOMPARE(matches.Item(0)->ID, QStringLiteral("9789027468574"));
        QCOMPARE(matches.Item(0)->Description, QStringLiteral("In de ban van de ring 1: De reisgenoten"));
    }

    // Two searches run back to back. Each row gives the session the test ends with, the ACTION of
    // every request in order, the hits of the first search and the whole log.
    void locSession_data()
    {
        QTest::addColumn<QString>("init");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QStringList>("requests"); // the ACTION and ESNAME of each request
        QTest::addColumn<int>("hits");
        QTest::addColumn<QStringList>("log");
        const QString established = QStringLiteral("Session established, searching...");
        const QString establishing = QStringLiteral("Establishing session...");
        // One INIT serves both searches, and the session messages are logged only once.
        QTest::newRow("kept for the run")
            << "loc-init.html"
            << "loc-results.html"
            << "4R7Q2Z" << QStringList {"INIT", "SEARCH", "SEARCH"} << 3 << QStringList {establishing, established};
        QTest::newRow("cut at the quote")
            << "loc-init-short.html"
            << "loc-results.html"
            << "8812" << QStringList {"INIT", "SEARCH", "SEARCH"} << 3 << QStringList {establishing, established};
        // Without a session, each search tries INIT again, logs the failure and sends no SEARCH.
        QTest::newRow("none handed out") << "loc-init-none.html"
                                         << "loc-results.html"
                                         << "" << QStringList {"INIT", "INIT"} << 0
                                         << QStringList {establishing, "No session available; search not executed.",
                                                establishing, "No session available; search not executed."};
        // Renewed once per search; the second expiry in the repeated answer is taken as it is.
        QTest::newRow("expired, renewed once per search")
            << "loc-init.html"
            << "loc-expired.html"
            << "4R7Q2Z" << QStringList {"INIT", "SEARCH", "INIT", "SEARCH", "SEARCH", "INIT", "SEARCH"} << 0
            << QStringList {establishing, established, establishing, established, establishing, established};
    }

    // Every SEARCH target must end with the session the source kept, so a stale or missing session
    // in any request fails the test.
    void locSession()
    {
        QFETCH(QString, init);
        QFETCH(QString, results);
        QFETCH(QString, session);
        QFETCH(QStringList, requests);
        QFETCH(int, hits);
        QFETCH(QStringList, log);
        m_server.Serve(QStringLiteral("/cgi-bin/zgate?ACTION=INIT*"), Page(init));
        m_server.Serve(QStringLiteral("/cgi-bin/zgate?ACTION=SEARCH&ESNAME=M&*"), Page(results));
        TBookSearchCriteria search;
        search.Title = QStringLiteral("hobbit");
        TQueryMatchList first;
        TQueryMatchList second;
        Source(QStringLiteral("Library of Congress"))->Search(search, first);
        // Reuses whatever session the first search left, since nothing clears it in between.
        Source(QStringLiteral("Library of Congress"))->Search(search, second);
        QCOMPARE(TLoCBookInfoSource::SessionID(), session);
        QStringList actions;
        for (const QString& target : m_server.Requests()) {
            // ACTION is read from the query of each recorded target, in the order the targets
            // arrived.
            actions << QUrlQuery(QUrl(target)).queryItemValue(QStringLiteral("ACTION"));
            if (actions.last() == QLatin1String("SEARCH"))
                QVERIFY2(target.endsWith(QLatin1String("SESSION_ID=") + session), qPrintable(target));
        }
        QCOMPARE(actions, requests);
        QCOMPARE(first.Count(), hits);
        // The log is compared line by line, so an extra or repeated message fails the test.
        QCOMPARE(m_log, log);
    }

    // mode holds a TRecordedResponse::TMode as an int. log is text that the single logged line
    // must contain.
    void failures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("criteria");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("log"); // empty: nothing logged
        // The server's status line must reach the log as an error.
        QTest::newRow("500") << "Amazon US" << QStringList {"abc", "", ""} << 500 << QByteArray("oops") << 0
                             << "Error occurred: The server answered 500 Internal Server Error.";
        // The body column goes unused here: failures serves the recorded no-match answer instead,
        // and nothing may be logged.
        QTest::newRow("no match") << "Amazon US" << QStringList {"abc", "", ""} << 200 << QByteArray() << 0 << "";
        QTest::newRow("empty page") << "Amazon US" << QStringList {"abc", "", ""} << 200 << QByteArray("") << 0 << "";
        // The connection is dropped partway through a 20000-byte body.
        QTest::newRow("closed mid-body") << "Amazon US" << QStringList {"abc", "", ""} << 200 << QByteArray(20000, 'x')
                                         << int(TRecordedResponse::CloseMidBody)
                                         << "closed before the whole answer arrived";
        // The answer never ends, so the 1500 ms timeout set in failures must cut it off and say
        // so.
        QTest::newRow("never ends") << "Amazon US" << QStringList {"abc", "", ""} << 200 << QByteArray()
                                    << int(TRecordedResponse::NeverEnd) << "within 1.5 seconds";
        // A 50 MB body must be refused with a message about its size.
        QTest::newRow("50 MB page") << "Amazon US" << QStringList {"abc", "", ""} << 200
                                    << QByteArray(50 * 1024 * 1024, 'p') << 0 << "larger than";
        // With no criteria the prompt is the only line logged, so the server's 500 never appears.
        QTest::newRow("Boeknet without criteria") << "Boeknet" << QStringList {"", "", ""} << 500 << QByteArray() << 0
                                                  << "Please enter ISBN or title to search for.";
        // With a title, the same 500 is logged as an error. This shows that the prompt above comes
        // from the empty criteria alone.
        QTest::newRow("Boeknet with criteria") << "Boeknet" << QStringList {"", "x", ""} << 500 << QByteArray() << 0
                                               << "Error occurred: The server answered 500 Internal Server Error.";
    }

    // Both served patterns get the same response, so one table covers either source.
    void failures()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, criteria);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, mode);
        QFETCH(QString, log);
        // The data tag picks the recorded no-match file. Every other row builds its answer from
        // status and body.
        TRecordedResponse response = QTest::currentDataTag() == QLatin1String("no match")
            ? Page(QStringLiteral("amazon-us-nomatch.xml"))
            : TRecordedResponse::Answer(status, body);
        // Applied to either kind of response, including the recorded file.
        response.Mode = TRecordedResponse::TMode(mode);
        m_server.Serve(QStringLiteral("/onca/xml2?*"), response);
        m_server.Serve(QStringLiteral("/servlet/search.MultiArticle?*"), response);
        // Short enough to keep the never-ending row quick; init sets 5000 ms back.
        m_client->SetTimeout(1500);
        TBookSearchCriteria search;
        search.ISBN = criteria[0];
        search.Title = criteria[1];
        search.Author = criteria[2];
        TQueryMatchList matches;
        Source(source)->Search(search, matches);
        // No failure may leave a partial match behind.
        QCOMPARE(matches.Count(), 0);
        if (log.isEmpty()) {
            QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        } else {
            // Exactly one line, and it must hold the expected text.
            QCOMPARE(m_log.size(), 1);
            QVERIFY2(m_log.first().contains(log), qPrintable(m_log.first()));
        }
    }
};

QTEST_GUILESS_MAIN(TestBookSources)
#include "tst_booksources.moc"
