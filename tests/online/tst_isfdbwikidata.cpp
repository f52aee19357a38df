// ISFDB (publications by ISBN, Latin-1 XML) and Wikidata (editions by ISBN over SPARQL, with
// series, number and the series' length) against recorded answers at their real paths on a
// loopback server, and the spacing of requests to one service.

#include "model/book.h"
#include "model/lookup.h"
#include "online/webservicesources.h"
#include "sourcebench.h"
#include "support/loopbackserver.h"

#include <QScopeGuard>
#include <QTest>

using testsupport::Name;
using testsupport::Recorded;
using testsupport::TLoopbackHttpServer;
using testsupport::TRecordedResponse;
using testsupport::TSourceBench;

namespace {

// Source names as registered with the bench; the same strings name the rows' sources, the endpoint
// override keys and the services in expected log lines such as "ISFDB is searched by ISBN only."
const QString kIsfdb = QStringLiteral("ISFDB");
const QString kWikidata = QStringLiteral("Wikidata");
// Ends in '?' so that an ISBN or internal ID appended to it forms the whole query, e.g.
// getpub.cgi?0385065531, the same form that SearchURL builds at the real address.
const QString kIsfdbPath = QStringLiteral("/cgi-bin/rest/getpub.cgi?");
// Only the fixed start of every Wikidata request target; the SPARQL text that follows is long, so
// tests match on this prefix or extend it with a wildcard.
const QString kSparqlPath = QStringLiteral("/sparql?format=json&query=");

} // namespace

// The private base supplies Search, Source, StartSources, ResetSources and the shared m_server,
// m_log and m_context that every slot below reads.
class TestIsfdbWikidata final : public QObject, private TSourceBench
{
    Q_OBJECT

private:
    // Every value these sources map, one line each.
    static QStringList Values(const TBook& book)
    {
        // The series pointer may be null or a plain lookup item; the dynamic_cast then yields null
        // and the " of N" suffix is left out, which gives the bare "series: " of the anthology
        // row.
        const TBookSection& main = book.MainSection();
        const auto* series = dynamic_cast<const TSeriesLookupItem*>(main.Series);
        // The price is stored scaled by 10000: a stored 19500 prints as "price: 1.95", and a price
        // never set prints as "price: 0.00", as in the Wikidata row.
        QStringList lines {"title: " + main.Title, "isbn: " + book.ISBN, "publisher: " + Name(book.Publisher),
            "year: " + Name(book.PublicationDate().Year()), "month: " + QString::number(book.PublicationDate().Month()),
            "pages: " + QString::number(main.PageCount), "format: " + Name(book.Format),
            "price: " + QString::number(double(book.CoverPrice) / 10000.0, 'f', 2),
            "series: " + Name(main.Series) + (series ? QStringLiteral(" of %1").arg(series->IssueCount) : QString()),
            "issue: " + (book.IssueNr == kNoIssueNr ? QString() : QString::number(book.IssueNr)),
            "notes: " + main.Notes};
        // Each credit becomes one line named by its role's field name from the root's meta info,
        // e.g. "Author: Terry Pratchett", so role mapping is checked along with the person.
        const TCreditList& credits = main.Credits();
        for (int i = 0; i < credits.Count(); ++i)
            lines << book.GetRoot()->MetaInfo().FieldByID(credits.Credit(i)->Role())->Name() + QStringLiteral(": ")
                    + credits.Credit(i)->Person()->Name();
        return lines;
    }

    // The request target (path and query, as sent) of a Wikidata search by ISBN or of an edition.
    QString WikidataTarget(const QString& isbn, const QString& edition = {})
    {
        TBookSearchCriteria criteria;
        criteria.ISBN = isbn;
        // Assumes the source registered as "Wikidata" is a TWikidataBookInfoSource, since
        // SearchURL and DetailsURL are called on that type here.
        auto* source = static_cast<TWikidataBookInfoSource*>(Source(kWikidata));
        // An empty edition means a search by ISBN; any other value asks for that edition's
        // details, as initTestCase does for Q105678801.
        const QUrl url = edition.isEmpty() ? source->SearchURL(criteria) : source->DetailsURL(edition);
        // Rebuilds the target exactly as sent (path, '?', fully encoded query), so that it matches
        // what the loopback server compares against incoming requests.
        return url.path() + QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    }

    // One "ID Description" string per hit, in list order, so that a row can compare both the
    // identifiers and the shown text in one QCOMPARE.
    static QStringList Descriptions(const TQueryMatchList& matches)
    {
        QStringList found;
        for (int i = 0; i < matches.Count(); ++i)
            found << matches.Item(i)->ID + QStringLiteral(" ") + matches.Item(i)->Description;
        return found;
    }

private slots:
    void initTestCase()
    {
        // Sources must be started before WikidataTarget is called below, because it asks the
        // started Wikidata source for its URLs.
        StartSources({kIsfdb, kWikidata});
        // The ISBN-10 form is what lookupsAtOneServiceAreASecondApart searches for, while the
        // ISBN-13 form below is what the hyphenated search in the novel row sends.
        m_server.Serve(kIsfdbPath + QStringLiteral("0552124753"), Recorded("isfdb-novel.xml"));
        m_server.Serve(kIsfdbPath + QStringLiteral("9780552124751"), Recorded("isfdb-novel.xml"));
        m_server.Serve(kIsfdbPath + QStringLiteral("0385065531"), Recorded("isfdb-anthology.xml"));
        m_server.Serve(kIsfdbPath + QStringLiteral("0306406152"), Recorded("isfdb-empty.xml"));
        // Lookup by ISFDB's internal ID, asked for only when details are wanted for a hit the
        // source has no answer for.
        m_server.Serve(
            QStringLiteral("/cgi-bin/rest/getpub_by_internal_ID.cgi?36420"), Recorded("isfdb-anthology.xml"));
        // Either form of the ISBN finds the editions (a search asks for both).
        const TRecordedResponse editions = Recorded("wikidata-isbn.json", "application/sparql-results+json");
        m_server.Serve(WikidataTarget(QStringLiteral("0575046066")), editions);
        m_server.Serve(WikidataTarget(QStringLiteral("9780575046061")), editions);
        // The recorded search answer also serves an edition's own query, so a detail request for
        // Q105678801 gets the same editions.
        m_server.Serve(WikidataTarget({}, QStringLiteral("Q105678801")), editions);
        m_server.Serve(WikidataTarget(QStringLiteral("0306406152")),
            Recorded("wikidata-empty.json", "application/sparql-results+json"));
    }

    // The request counts and empty-log checks in each slot assume this reset before every test
    // function.
    void init() { ResetSources(); }

    void isbnSearchImportsEveryMappedValue_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QStringList>("hits"); // identifier and description
        QTest::addColumn<QStringList>("values"); // of the first hit
        QTest::addColumn<QString>("cover"); // path on the server, empty: none
        QTest::addColumn<QString>("url");
        // Latin-1 bytes ("£"), a publisher's series with its number, a note with markup, two
        // printings of one ISBN (the second of unknown year).
        QTest::newRow("ISFDB novel")
            << kIsfdb << "978-0-552-12475-1"
            << QStringList {"248910 The Colour of Magic / Terry Pratchett (1985, Corgi, Paperback)",
                   "248911 The Colour of Magic / Terry Pratchett (Corgi, Paperback)"}
            << QStringList {"title: The Colour of Magic", "isbn: 0552124753", "publisher: Corgi", "year: 1985",
                   "month: 6", "pages: 206", "format: Paperback", "price: 1.95",
                   "series: Corgi SF Collector's Library of 0", "issue: 12",
                   "notes: First Corgi printing.\nPrice & date from the copyright page ]]> & "
                   "the cover.",
                   "Author: Terry Pratchett", "Cover Artist: Josh Kirby"}
            << "/wiki/images/colour-of-magic.jpg"
            << "https://www.isfdb.org/cgi-bin/pl.cgi?248910";
        // Those named on an anthology are its editors; "uncredited" is nobody. The service lists
        // no contents, so there are no stories.
        QTest::newRow("ISFDB anthology")
            << kIsfdb << "0385065531"
            << QStringList {"36420 The Hugo Winners & Other <b>Stories</b> ]]> / Isaac Asimov (1962, Doubleday, "
                            "Hardcover)"}
            << QStringList {"title: The Hugo Winners & Other <b>Stories</b> ]]>", "isbn: 0385065531",
                   "publisher: Doubleday", "year: 1962", "month: 9", "pages: 318", "format: Hardcover", "price: 4.95",
                   "series: ", "issue: ",
                   "notes: Stories by Walter M. Miller, Jr., Poul Anderson and others; the introductions are Asimov's.",
                   "Editor: Isaac Asimov"}
            << ""
            << "https://www.isfdb.org/cgi-bin/pl.cgi?36420";
        // The series with the book's number and a known length wins over a sub-series; an author
        // without a label is left out; the second edition's series has no number for it.
        QTest::newRow("Wikidata series book")
            << kWikidata << "9780575046061"
            << QStringList {"Q105678801 Guards! Guards! / Terry Pratchett (1989, Discworld #8)",
                   "Q105678802 Guards! Guards! & <b>Night Watch</b> ]]> / Terry Pratchett (Discworld)"}
            << QStringList {"title: Guards! Guards!", "isbn: 9780575046061", "publisher: ", "year: 1989", "month: 0",
                   "pages: 0", "format: ", "price: 0.00", "series: Discworld of 41", "issue: 8",
                   "notes: ", "Author: Terry Pratchett"}
            << ""
            << "https://www.wikidata.org/wiki/Q105678801";
    }

    void isbnSearchImportsEveryMappedValue()
    {
        QFETCH(QString, source);
        QFETCH(QString, isbn);
        QFETCH(QStringList, hits);
        QFETCH(QStringList, values);
        QFETCH(QString, cover);
        QFETCH(QString, url);
        // For the novel row the hyphenated ISBN-13 becomes getpub.cgi?9780552124751, yet the
        // mapped ISBN is the ten-digit one found in the record.
        TQueryMatchList matches = Search(source, isbn);
        // The log is checked right after the search so that a mapping or parsing complaint is
        // reported before the comparison of hits.
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(Descriptions(matches), hits);

        TBookRoot root;
        TBook* book = root.AddBook();
        // Details come from the first hit only; the second printing in the novel and Wikidata rows
        // is checked just by its description.
        Source(source)->GetDetails(*matches.Item(0), *book);
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(Values(*book), values);
        // A cover is expected as the relative path from the record joined onto the loopback
        // server's base URL; an empty column means no cover file at all.
        QCOMPARE(book->FrontCoverFile, cover.isEmpty() ? QString() : m_server.BaseUrl() + cover);
        QCOMPARE(book->URL, url);
        // The search's answer carries the book: exactly one request.
        QCOMPARE(m_server.Requests().size(), 1);
    }

    // Rows cover no series yet, a series with a zero length, a length already set, and a book
    // already in another series.
    void theSeriesLengthFillsOnlyAnEmptyNumberOfIssues_data()
    {
        QTest::addColumn<QString>("held"); // the book's series before, empty: none
        QTest::addColumn<int>("known"); // Number of Issues of "Discworld" before, -1: no such series
        QTest::addColumn<QString>("series");
        QTest::addColumn<int>("total");
        QTest::newRow("new series") << "" << -1 << "Discworld" << 41;
        QTest::newRow("a series without a length") << "" << 0 << "Discworld" << 41;
        QTest::newRow("a length set by the user stays") << "" << 30 << "Discworld" << 30;
        // Another series of the book stays, and gets no length that is not its own.
        QTest::newRow("the book is in another series") << "Scheibenwelt" << -1 << "Scheibenwelt" << 0;
    }

    void theSeriesLengthFillsOnlyAnEmptyNumberOfIssues()
    {
        QFETCH(QString, held);
        QFETCH(int, known);
        QFETCH(QString, series);
        QFETCH(int, total);
        TBookRoot root;
        TLookupList* list = root.LookupListForFieldID(fidSeries);
        // -1 adds no "Discworld" entry; 0 and 30 add one with that length before the lookup.
        if (known >= 0)
            static_cast<TSeriesLookupItem*>(list->FindOrAdd(QStringLiteral("Discworld")))->IssueCount = known;
        TBook* book = root.AddBook();
        if (!held.isEmpty())
            book->MainSection().Series = list->FindOrAdd(held);
        // The ISBN-10 search is served the same recorded editions as the ISBN-13 one, whose best
        // series is Discworld with 41 parts.
        TQueryMatchList matches = Search(kWikidata, QStringLiteral("0575046066"));
        Source(kWikidata)->GetDetails(*matches.Item(0), *book);
        QCOMPARE(Name(book->MainSection().Series), series);
        // The cast assumes the series lookup list holds series items; a length is filled only
        // where the item had none, so 0 becomes 41 but 30 stays 30.
        QCOMPARE(static_cast<TSeriesLookupItem*>(book->MainSection().Series)->IssueCount, total);
        // The issue number is set in every row, even when the book keeps its own series.
        QCOMPARE(book->IssueNr, 8);
        if (!held.isEmpty())
            QVERIFY(!list->FindByName(QStringLiteral("Discworld")));
    }

    void detailsOfAnUnseenHitAskForIt_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("request");
        QTest::newRow("ISFDB") << kIsfdb << "36420"
                               << "The Hugo Winners & Other <b>Stories</b> ]]>"
                               << "/cgi-bin/rest/getpub_by_internal_ID.cgi?36420";
        // Only the SPARQL prefix is compared for Wikidata, since the full query text follows it.
        QTest::newRow("Wikidata") << kWikidata << "Q105678801"
                                  << "Guards! Guards!" << kSparqlPath;
    }

    void detailsOfAnUnseenHitAskForIt()
    {
        QFETCH(QString, source);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, request);
        // A new source list has no earlier search answers, so details must be fetched anew; it
        // shares m_context and so still asks m_server, as the request check below needs.
        TInfoSourceList fresh;
        AddBookInfoSources(fresh, m_context);
        // A hand-made match carrying only the ID and the fresh source, as if it had been saved
        // from an earlier session.
        TQueryMatch match {QStringLiteral("x"), id, false, fresh.FindByName(source)};
        TBookRoot root;
        TBook* book = root.AddBook();
        fresh.FindByName(source)->GetDetails(match, *book);
        QCOMPARE(book->MainSection().Title, title);
        // Exactly one request: the details query and nothing else.
        QCOMPARE(m_server.Requests().size(), 1);
        QVERIFY2(m_server.Requests().first().startsWith(request), qPrintable(m_server.Requests().first()));
    }

    void queriesAskOnlyForCheckedISBNs_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("log"); // empty: nothing logged
        QTest::newRow("ISFDB by title") << kIsfdb << ""
                                        << "Dune"
                                        << "ISFDB is searched by ISBN only.";
        QTest::newRow("Wikidata by title") << kWikidata << ""
                                           << "Dune"
                                           << "Wikidata is searched by ISBN only.";
        // A quote and brace reach neither service: ISFDB drops the value without a log line, while
        // Wikidata logs it as "Not an ISBN".
        QTest::newRow("ISFDB, quote and brace") << kIsfdb << "978\"} x"
                                                << ""
                                                << "";
        QTest::newRow("Wikidata, quote and brace") << kWikidata << "97805750\" } ?x ?y ?z {"
                                                   << ""
                                                   << "Not an ISBN: 97805750\" } ?x ?y ?z {";
        // This 979 number has no ISBN-10 form, and the Wikidata source rejects it with a log line
        // instead of asking.
        QTest::newRow("Wikidata, a 979 ISBN's other form") << kWikidata << "979-10-0000000"
                                                           << ""
                                                           << "Not an ISBN: 979-10-0000000";
    }

    void queriesAskOnlyForCheckedISBNs()
    {
        QFETCH(QString, source);
        QFETCH(QString, isbn);
        QFETCH(QString, title);
        QFETCH(QString, log);
        // Every row must end with no hits, no request sent and at most the one expected log line.
        QCOMPARE(Search(source, isbn, title).Count(), 0);
        QVERIFY(m_server.Requests().isEmpty());
        QCOMPARE(m_log, log.isEmpty() ? QStringList() : QStringList {log});
    }

    void wikidataAsksForEveryWrittenFormOfTheISBN()
    {
        const QStringList forms = TWikidataBookInfoSource::IsbnForms(QStringLiteral("9780575046061"));
        // Both ISBNs, plain and in each hyphenation (5 group lengths by up to 7 publisher lengths).
        QCOMPARE(forms.size(), 2 * 26);
        for (const char* form : {"9780575046061", "978-0-575-04606-1", "0575046066", "0-575-04606-6"})
            QVERIFY2(forms.contains(QLatin1String(form)), form);
        // A 979 ISBN has no ISBN-10.
        QCOMPARE(TWikidataBookInfoSource::IsbnForms(QStringLiteral("9791032000007")).size(), 26);
        // A quote inside the digits yields no forms at all, so nothing unchecked can reach the
        // query text.
        QVERIFY(TWikidataBookInfoSource::IsbnForms(QStringLiteral("97805750460\"1")).isEmpty());

        TBookSearchCriteria criteria;
        criteria.ISBN = QStringLiteral("0-575-04606-6");
        // The override is taken out only to see the real endpoint, and put back before any check,
        // so a failing QCOMPARE cannot leave later tests aimed at the public service.
        const QUrl saved = m_context.EndpointOverrides.take(kWikidata);
        const QUrl url = Source(kWikidata)->SearchURL(criteria);
        m_context.EndpointOverrides.insert(kWikidata, saved);
        QCOMPARE(url.toString(QUrl::RemoveQuery), QStringLiteral("https://query.wikidata.org/sparql"));
        QVERIFY(url.query(QUrl::FullyDecoded).startsWith(QLatin1String("format=json&query=SELECT ")));
        const QString sparql = url.query(QUrl::FullyDecoded).section(QStringLiteral("query="), 1);
        // The ISBN the user typed, normalised to plain digits, leads the VALUES list; the
        // hyphenated and 13-digit forms follow as quoted literals.
        QVERIFY2(sparql.contains(QLatin1String("VALUES ?wanted { \"0575046066\" ")), qPrintable(sparql));
        for (const char* form : {"0-575-04606-6", "9780575046061", "978-0-575-04606-1"})
            QVERIFY2(sparql.contains(QLatin1Char('"') + QLatin1String(form) + QLatin1Char('"')), form);
        // Each wanted form is matched against both ISBN properties, so a 10-digit value stored
        // under the 13-digit property is still found.
        QVERIFY(sparql.contains(QLatin1String("{ ?edition wdt:P212 ?wanted. } UNION { ?edition wdt:P957 ?wanted. }")));
        // The series' length and the book's number in it are fetched by the same query, which is
        // why a search needs no second request.
        QVERIFY(sparql.contains(QLatin1String("pq:P1545 ?number")));
        QVERIFY(sparql.contains(QLatin1String("?series wdt:P1113 ?parts")));
        // Only an item identifier makes an edition's query.
        QVERIFY(Source(kWikidata)->DetailsURL(QStringLiteral("Q1 } ?x ?y")).isEmpty());
        QVERIFY(!Source(kWikidata)->DetailsURL(QStringLiteral("Q42")).isEmpty());
    }

    void isfdbAsksAtItsRealAddress()
    {
        TBookSearchCriteria criteria;
        criteria.ISBN = QStringLiteral("978-0-552-12475-1");
        const QUrl saved = m_context.EndpointOverrides.take(kIsfdb);
        // Hyphens are stripped before the ISBN is appended to the query.
        const QString url = Source(kIsfdb)->SearchURL(criteria).toString(QUrl::FullyEncoded);
        m_context.EndpointOverrides.insert(kIsfdb, saved);
        QCOMPARE(url, QStringLiteral("https://www.isfdb.org/cgi-bin/rest/getpub.cgi?9780552124751"));
    }

    void badAnswers_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("answer"); // a recorded file, or a status
        QTest::addColumn<QString>("log"); // empty: nothing logged
        QTest::newRow("ISFDB zero hits") << kIsfdb << "isfdb-empty.xml"
                                         << "";
        QTest::newRow("Wikidata zero hits") << kWikidata << "wikidata-empty.json"
                                            << "";
        // The same four failures are checked for each service, giving ten rows in all, with names
        // such as "ISFDB 500".
        for (const QString& source : {kIsfdb, kWikidata}) {
            const QByteArray name = source.toUtf8();
            QTest::newRow(name + " 500") << source << "500"
                                         << "Error occurred: The server answered 500 Internal Server Error.";
            QTest::newRow(name + " 429") << source << "429"
                                         << "Error occurred: The server answered 429 Too Many Requests (try again "
                                            "in 120 seconds).";
            QTest::newRow(name + " cut body") << source << "cut"
                                              << "closed before the whole answer arrived";
            // Only the fixed start of the message is compared; the rest depends on the service and
            // its parser.
            QTest::newRow(name + " not its format") << source << "garbage"
                                                    << "Error occurred: The answer of ";
        }
    }

    void badAnswers()
    {
        QFETCH(QString, source);
        QFETCH(QString, answer);
        QFETCH(QString, log);
        TRecordedResponse response;
        if (answer == QLatin1String("500")) {
            response = TRecordedResponse::Answer(500, "oops");
        } else if (answer == QLatin1String("429")) {
            response = TRecordedResponse::RateLimited(120);
        } else if (answer == QLatin1String("cut")) {
            // Each source is cut off in its own format, so the failure comes from the early close
            // and not from a foreign body.
            response
                = Recorded(source == kIsfdb ? QStringLiteral("isfdb-novel.xml") : QStringLiteral("wikidata-isbn.json"));
            response.Mode = TRecordedResponse::CloseMidBody;
        } else if (answer == QLatin1String("garbage")) {
            response = TRecordedResponse::Answer(200, "<html><body>Service unavailable</body></html>");
        } else {
            response = Recorded(answer);
        }
        // Distinct ISBNs per row, so that no answer of an earlier row is kept.
        static int row = 0;
        // ++row % 10 gives "000000001X" for the first row through "000000009X", then "000000000X"
        // for the tenth, so the ten rows never share an ISBN.
        const QString isbn = QStringLiteral("00000000%1").arg(++row % 10) + QLatin1Char('X');
        // Both services get the same answer once each; only the one searched for is asked, the
        // other stays unused.
        m_server.ServeOnce(kIsfdbPath + isbn, response);
        m_server.ServeOnce(WikidataTarget(isbn), response);
        TQueryMatchList matches = Search(source, isbn);
        QCOMPARE(matches.Count(), 0);
        // One request: a failure is no reason to ask again. (Qt itself may send a request cut
        // off mid-answer once more, late; it is an earlier row's, with another ISBN.)
        QCOMPARE(m_server.Requests().filter(isbn).size(), 1);
        if (log.isEmpty()) {
            QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        } else {
            // A failure is logged exactly once, not once per attempt or per parsing step.
            QCOMPARE(m_log.size(), 1);
            QVERIFY2(m_log.first().contains(log), qPrintable(m_log.first()));
        }
    }

    // Checked in the servers' log of arrivals, not by timing the lookups.
    void lookupsAtOneServiceAreASecondApart()
    {
        // Wikidata gets its own server so that its arrivals can be timed apart from ISFDB's.
        TLoopbackHttpServer other;
        QVERIFY(other.Start());
        other.Serve(
            kSparqlPath + QStringLiteral("*"), Recorded("wikidata-empty.json", "application/sparql-results+json"));
        const QUrl saved = m_context.EndpointOverrides.value(kWikidata);
        m_context.EndpointOverrides.insert(kWikidata, QUrl(other.BaseUrl()));
        // Spacing is turned on only here; the guard sets it back to 0 and restores the endpoint
        // even when a check returns early, so other tests are not slowed.
        THttpClient::SetServiceSpacing(THttpClient::kDefaultServiceSpacingMs);
        const auto restore = qScopeGuard([&] {
            THttpClient::SetServiceSpacing(0);
            m_context.EndpointOverrides.insert(kWikidata, saved);
        });
        // ISFDB, then Wikidata, then ISFDB again: the second ISFDB request must wait, while the
        // Wikidata one in between must not.
        Search(kIsfdb, QStringLiteral("0552124753"));
        Search(kWikidata, QStringLiteral("0552124753"));
        Search(kIsfdb, QStringLiteral("0385065531"));
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        const QList<qint64> isfdb = m_server.RequestTimes();
        QCOMPARE(isfdb.size(), 2);
        // Arrival times on the server are compared, so a slow loopback round trip cannot make the
        // spacing look longer than it is.
        QVERIFY2(isfdb[1] - isfdb[0] >= 1000, qPrintable(QString::number(isfdb[1] - isfdb[0])));
        // The other service is not held back by the first.
        QCOMPARE(other.RequestTimes().size(), 1);
        // Wikidata's only request arrives within a second of ISFDB's first, so the spacing is kept
        // per service and not shared between them.
        QVERIFY2(
            other.RequestTimes()[0] - isfdb[0] < 1000, qPrintable(QString::number(other.RequestTimes()[0] - isfdb[0])));
    }
};

// Runs the tests under a QCoreApplication, whose event loop the loopback servers and the HTTP
// client need.
QTEST_GUILESS_MAIN(TestIsfdbWikidata)
#include "tst_isfdbwikidata.moc"
