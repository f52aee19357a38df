// Open Library, the Library of Congress SRU service and Google Books against recorded answers
// served at their real paths by a loopback server (the endpoint override moves every request).

#include "model/book.h"
#include "model/lookup.h"
#include "online/webservicesources.h"
#include "sourcebench.h"
#include "support/loopbackserver.h"

#include <QTest>

using testsupport::Recorded;
using testsupport::TRecordedResponse;
using testsupport::TSourceBench;

namespace {

// These three names are the keys by which the bench starts, searches and fetches a source, and
// listedFirst compares them with each source's Name, so they must match the names exactly.
const QString kOpenLibrary = QStringLiteral("Open Library");
const QString kSru = QStringLiteral("Library of Congress (SRU)");
const QString kGoogle = QStringLiteral("Google Books");
// This is the common path and query prefix of every SRU search. The patterns below append a
// percent-encoded clause to it: for example, bath.lccn%3D%22 is bath.lccn=" with %3D standing for
// = and %22 for a double quote.
const QString kSruSearch = QStringLiteral("/lcdb?version=1.1&operation=searchRetrieve&query=");

} // namespace

// Each slot drives a source through the privately inherited bench's helpers (StartSources, Search,
// Source), then checks what it logs in m_log, what it requests from m_server, and what GetDetails
// writes into a fresh book.
class TestWebServiceSources final : public QObject, private TSourceBench
{
    Q_OBJECT

private:
private slots:
    // This runs once before all slots, so these answers stay registered for every test; single
    // tests add their own with further Serve calls. A trailing * lets a pattern cover whatever the
    // source appends after it, such as the &fields= part of an Open Library search.
    void initTestCase()
    {
        StartSources({kOpenLibrary, kSru, kGoogle});

        // The Tolkien ISBN search: isbnSearchImportsTheBook and detailsKeepDataQuality both reach
        // it with the thirteen-digit form.
        m_server.Serve(QStringLiteral("/search.json?isbn=9780261102385*"), Recorded("openlibrary-search-isbn.json"));
        m_server.Serve(QStringLiteral("/search.json?title=*"), Recorded("openlibrary-search-title.json"));
        // GetDetails for an Open Library match first fetches the edition, then the author records
        // the edition names, which is why the author file is served next.
        m_server.Serve(QStringLiteral("/books/OL21058618M.json"), Recorded("openlibrary-edition.json"));
        m_server.Serve(QStringLiteral("/authors/OL26320A.json"), Recorded("openlibrary-author.json"));
        m_server.Serve(kSruSearch + QStringLiteral("bath.isbn*"), Recorded("sru-isbn.xml"));
        m_server.Serve(kSruSearch + QStringLiteral("bath.lccn%3D%2296139417%22*"), Recorded("sru-isbn.xml"));
        m_server.Serve(kSruSearch + QStringLiteral("dc.title*"), Recorded("sru-title.xml"));
        m_server.Serve(QStringLiteral("/books/v1/volumes?q=isbn*"), Recorded("googlebooks-search-isbn.json"));
        m_server.Serve(QStringLiteral("/books/v1/volumes?q=intitle*"), Recorded("googlebooks-search-title.json"));
        // Google details are fetched at /books/v1/volumes/<match ID>, the same path form
        // rateLimitSaysWhenToAskAgain uses with RateLimit01.
        m_server.Serve(QStringLiteral("/books/v1/volumes/aWZzLPhY4o0C"), Recorded("googlebooks-volume.json"));
        // Dune: an edition without authors whose work names them, one of them gone (404).
        m_server.Serve(QStringLiteral("/search.json?isbn=9780441172719*"), Recorded("openlibrary-search-dune.json"));
        // This edition has no authors, so the source has to follow it to the work record on the
        // next line.
        m_server.Serve(QStringLiteral("/books/OL7353617M.json"), Recorded("openlibrary-edition-noauthors.json"));
        m_server.Serve(QStringLiteral("/works/OL893415W.json"), Recorded("openlibrary-work-dune.json"));
        // Only one author of the work is served. The other one (OL9999999A) gets no entry, which
        // produces the single "is missing" log line that editionWithoutAuthorsTakesThemFromItsWork
        // expects.
        m_server.Serve(QStringLiteral("/authors/OL79034A.json"), Recorded("openlibrary-author-herbert.json"));
        // A MODS record with a cancelled ISBN, another binding's, an LCC classification and an LCCN.
        m_server.Serve(kSruSearch + QStringLiteral("bath.isbn%3D%229780441172719*"), Recorded("sru-dune.xml"));
        // The Dune ISBN search, the LCCN lookup and the title search all answer with one MODS
        // record. sruRecordTakesTheSearchedOrFirstValidISBN uses this to show that the chosen ISBN
        // depends on how the record was found.
        m_server.Serve(kSruSearch + QStringLiteral("bath.lccn%3D%2290158034%22*"), Recorded("sru-dune.xml"));
        m_server.Serve(kSruSearch + QStringLiteral("dc.title%3D%22dune*"), Recorded("sru-dune.xml"));
    }

    // Qt Test calls init before each slot and each data row. The checks below assume it leaves
    // m_log and the request list empty: for example, detailsKeepDataQuality counts exactly one
    // /authors/ request.
    void init() { ResetSources(); }

    // The three started sources must lead the list in this order; indexes 4 and 5 are not checked,
    // so any sources may sit there.
    void listedFirst()
    {
        QCOMPARE(m_sources.Item(0)->Name, kOpenLibrary);
        QCOMPARE(m_sources.Item(1)->Name, kSru);
        QCOMPARE(m_sources.Item(2)->Name, kGoogle);
        QCOMPARE(m_sources.Item(3)->Name, QStringLiteral("Deutsche Nationalbibliothek"));
        QCOMPARE(m_sources.Item(6)->Name, QStringLiteral("ISFDB"));
        QCOMPARE(m_sources.Item(7)->Name, QStringLiteral("Wikidata"));
        QCOMPARE(m_sources.Item(8)->Name, QStringLiteral("Amazon US"));
    }

    // Each row names a source and the exact description of its single ISBN hit. The cover path is
    // relative to the loopback server's base URL, and an empty path means no cover at all.
    void isbnSearchImportsTheBook_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("book"); // title, subtitle, publisher, year, pages, ISBN, cover path
        QTest::addColumn<QStringList>("credits"); // role: name
        QTest::newRow("Open Library")
            << kOpenLibrary << "The Lord of the Rings / J.R.R. Tolkien (2 October 1995, HarperCollins, Paperback)"
            << QStringList {"The Lord of the Rings", "Centenary edition", "HarperCollins", "1995", "1216",
                   "9780261102385", "/b/id/8474036-L.jpg?default=false"}
            << QStringList {"Author: J.R.R. Tolkien"};
        // The catalogue record gives the ten-digit ISBN and no cover. It credits three persons,
        // and they must come out in this order with these roles.
        QTest::newRow("Library of Congress (SRU)")
            << kSru << "The lord of the rings / J. R. R. Tolkien (1995, HarperCollins, Centenary ed.)"
            << QStringList {"The lord of the rings", "", "HarperCollins", "1995", "1137", "0261102389", ""}
            << QStringList {"Author: J. R. R. Tolkien", "Illustrator: Alan Lee", "Editor: Douglas A. Anderson"};
        // Google's description keeps the full published date (2005-10-12) as the service gives it,
        // while the year column still holds only 2005.
        QTest::newRow("Google Books")
            << kGoogle << "The Lord of the Rings: One Volume / J. R. R. Tolkien (2005-10-12, HarperCollins)"
            << QStringList {"The Lord of the Rings", "One Volume", "HarperCollins", "2005", "1216", "9780261102385",
                   "/books/content?id=aWZzLPhY4o0C&printsec=frontcover&img=1&zoom=1&source=gbs_api"}
            << QStringList {"Author: J. R. R. Tolkien"};
    }

    // The hyphenated ISBN-13 must give exactly one hit per source without any log entry. Importing
    // that hit must fill title, publisher, year, pages, ISBN, cover, credits and URL. Every
    // request must use a plain path, proving nothing went to the real hosts.
    void isbnSearchImportsTheBook()
    {
        QFETCH(QString, source);
        QFETCH(QString, description);
        QFETCH(QStringList, book);
        QFETCH(QStringList, credits);
        // The hyphens have to be dropped before the query is built, as the queries rows show
        // ("0-261-10238-9" becomes isbn=0261102389).
        TQueryMatchList matches = Search(source, QStringLiteral("978-0-261-10238-5"));
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(matches.Count(), 1);
        QCOMPARE(matches.Item(0)->Description, description);

        // Each test uses its own TBookRoot, so publishers and persons looked up during import come
        // only from this test's books.
        TBookRoot root;
        TBook* imported = root.AddBook();
        Source(source)->GetDetails(*matches.Item(0), *imported);
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(imported->MainSection().Title, book[0]);
        QCOMPARE(imported->MainSection().SubTitle, book[1]);
        QCOMPARE(imported->Publisher ? imported->Publisher->Name() : QString(), book[2]);
        // A missing year maps to an empty string, so rows without a year would compare against "".
        QCOMPARE(imported->PublicationDate().Year() ? imported->PublicationDate().Year()->Name() : QString(), book[3]);
        QCOMPARE(imported->MainSection().PageCount, book[4].toInt());
        QCOMPARE(imported->ISBN, book[5]);
        // An empty expected path requires FrontCoverFile to stay empty, not to become the bare
        // base URL.
        QCOMPARE(imported->FrontCoverFile, book[6].isEmpty() ? QString() : m_server.BaseUrl() + book[6]);
        QStringList names;
        const TCreditList& list = imported->MainSection().Credits();
        for (int i = 0; i < list.Count(); ++i)
            names << root.MetaInfo().FieldByID(list.Credit(i)->Role())->Name() + QStringLiteral(": ")
                    + list.Credit(i)->Person()->Name();
        QCOMPARE(names, credits);
        QCOMPARE(imported->URL, Source(source)->PageURL(matches.Item(0)->ID).toString());
        // Every request went to the override, at the real paths.
        for (const QString& target : m_server.Requests())
            QVERIFY2(!target.contains(QLatin1String("://")), qPrintable(target));
    }

    // Open Library and SRU details go into two books of one root, so the second import can be
    // checked against persons the first one created.
    void detailsKeepDataQuality()
    {
        TQueryMatchList matches = Search(kOpenLibrary, QStringLiteral("9780261102385"));
        TBookRoot root;
        TBook* imported = root.AddBook();
        // This uses the single hit that isbnSearchImportsTheBook shows this ISBN returns.
        Source(kOpenLibrary)->GetDetails(*matches.Item(0), *imported);
        // Markup reduced to text, the script dropped; the month and day of the date kept; genres once each.
        QCOMPARE(
            imported->MainSection().Notes, QStringLiteral("The complete trilogy & its appendices.\nSecond paragraph."));
        // October 2 agrees with "2 October 1995" in the Open Library description, so the full date
        // reaches the book and not just the year.
        QCOMPARE(imported->PublicationDate().Month(), 10);
        QCOMPARE(imported->PublicationDate().Day(), 2);
        QCOMPARE(imported->Genres().Count(), 2);
        QCOMPARE(imported->Language->Name(), QStringLiteral("English"));
        // The edition names its author twice: one request, one credit.
        QCOMPARE(m_server.Requests().filter(QStringLiteral("/authors/")).size(), 1);
        QCOMPARE(imported->MainSection().Credits().Count(), 1);
        // The edition's LCCN is no classification.
        QCOMPARE(imported->LCCN, QString());

        // The ten-digit form finds the same Tolkien record as the SRU row of
        // isbnSearchImportsTheBook.
        TQueryMatchList sru = Search(kSru, QStringLiteral("0261102389"));
        TBook* record = root.AddBook();
        Source(kSru)->GetDetails(*sru.Item(0), *record);
        // The "LoC Classification" field gets the classification, not the control number.
        QCOMPARE(record->LCCN, QStringLiteral("PR6039.O32 L6 1995"));
        QCOMPARE(record->Dewey, QStringLiteral("823/.912"));
        QCOMPARE(record->Edition->Name(), QStringLiteral("Centenary ed."));
        QCOMPARE(record->MainSection().Notes, QStringLiteral("Includes index."));
        // The same person from the same record once, and as the collection already knows him.
        QCOMPARE(
            record->MainSection().Credits().Credit(0)->Person(), imported->MainSection().Credits().Credit(0)->Person());
    }

    // The only hit's edition lacks authors, so the credits have to come from the work record. The
    // missing author must be logged without failing the import.
    void editionWithoutAuthorsTakesThemFromItsWork()
    {
        TQueryMatchList matches = Search(kOpenLibrary, QStringLiteral("9780441172719"));
        QCOMPARE(matches.Count(), 1);
        TBookRoot root;
        TBook* book = root.AddBook();
        Source(kOpenLibrary)->GetDetails(*matches.Item(0), *book);
        QCOMPARE(book->MainSection().Title, QStringLiteral("Dune"));
        const TCreditList& credits = book->MainSection().Credits();
        QCOMPARE(credits.Count(), 1);
        QCOMPARE(credits.Credit(0)->Person()->Name(), QStringLiteral("Frank Herbert"));
        QCOMPARE(credits.Credit(0)->Person()->GetSortName(), QStringLiteral("Herbert, Frank"));
        // The author record that is gone drops that name only, and is no error of the source.
        QVERIFY(m_server.Requests().contains(QStringLiteral("/works/OL893415W.json")));
        // There must be exactly one log entry, for the author path the server does not serve.
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.first().contains(QStringLiteral("/authors/OL9999999A is missing")), qPrintable(m_log.first()));
        QVERIFY(!m_log.first().startsWith(QLatin1String("Error occurred")));
        // The classification, not the control number.
        QCOMPARE(book->LCCN, QStringLiteral("PS3558.E63 D8 1990"));
        // The control number must not be moved into the notes either.
        QVERIFY(!book->MainSection().Notes.contains(QLatin1String("90158034")));
    }

    // Each story row reads "title | start page | comma-joined credit names", and 0 appears where
    // no page is given. The last column counts the credits on the book's main section only.
    void anthologyArrivesWithItsStories_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("stories");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("credits"); // of the book itself
        // The author inside the title or beside it; entries without a title are left out; the
        // stories' author is no credit of the book, which names none.
        QTest::newRow("Open Library's table of contents")
            << kOpenLibrary << "/books/OL2001M"
            << QStringList {"The Gift of the Magi | 3 | O. Henry",
                   "A Retrieved Reformation | 11 | O. Henry, William Sydney Porter",
                   "Foreword & <i>notes</i> ]]> | 0 | "}
            << "The Best Short Stories of O. Henry" << 0;
        // The catalogue's contents note (MARC 505) as its MODS record carries it: the persons after
        // " / " are each story's authors, the editor stays the book's only credit.
        QTest::newRow("Library of Congress contents note")
            << kSru << "70097691"
            << QStringList {"A martian odyssey | 0 | Stanley G. Weinbaum", "Twilight | 0 | John W. Campbell",
                   "Helen O'Loy | 0 | Lester del Rey", "Nightfall & <i>other</i> ]]> | 0 | Isaac Asimov",
                   "The roads must roll | 0 | Robert A. Heinlein",
                   "Born of man and woman | 0 | Richard Matheson, Theodore Sturgeon", "Afterword | 0 | "}
            << "The Science fiction hall of fame" << 1;
    }

    // A match is built by hand from the row's ID, with no search first. Its stories are read from
    // Sections(): the expected lists hold only stories, so the main section must not appear there.
    void anthologyArrivesWithItsStories()
    {
        QFETCH(QString, source);
        QFETCH(QString, id);
        QFETCH(QStringList, stories);
        QFETCH(QString, title);
        QFETCH(int, credits);
        // Both answers are registered for every row, whichever source the row uses. The Open
        // Library ID /books/OL2001M is fetched as that path plus .json, and the SRU ID 70097691 as
        // an LCCN query.
        m_server.Serve(QStringLiteral("/books/OL2001M.json"), Recorded("openlibrary-edition-anthology.json"));
        m_server.Serve(kSruSearch + QStringLiteral("bath.lccn%3D%2270097691%22*"), Recorded("sru-anthology.xml"));
        TQueryMatch match {QStringLiteral("x"), id, false, Source(source)};
        TBookRoot root;
        TBook* book = root.AddBook();
        Source(source)->GetDetails(match, *book);
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QStringList found;
        for (int i = 0; i < book->Sections().Count(); ++i) {
            const TBookSection* section = book->Sections().Section(i);
            QStringList names;
            for (int c = 0; c < section->Credits().Count(); ++c)
                names << section->Credits().Credit(c)->Person()->Name();
            // Titles are compared verbatim, so "&", "<i>" and "]]>" in the rows must reach the
            // section titles untouched.
            found << QStringLiteral("%1 | %2 | %3").arg(section->Title).arg(section->StartPage).arg(names.join(", "));
        }
        QCOMPARE(found, stories);
        QCOMPARE(book->MainSection().Credits().Count(), credits);
        QCOMPARE(book->MainSection().Title, title);
    }

    // One SRU record is found twice, by ISBN and by title. The ISBN GetDetails chooses must
    // differ: the searched one in the first case, the first ISBN not marked invalid in the second.
    void sruRecordTakesTheSearchedOrFirstValidISBN()
    {
        TBookRoot root;
        TQueryMatchList byISBN = Search(kSru, QStringLiteral("978-0-441-17271-9"));
        QCOMPARE(byISBN.Count(), 1);
        QCOMPARE(byISBN.Item(0)->ID, QStringLiteral("90158034"));
        TBook* book = root.AddBook();
        Source(kSru)->GetDetails(*byISBN.Item(0), *book);
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        // This is the ten-digit form of the searched ISBN: drop 978 and recompute the check digit
        // over 044117271. The weighted sum 0·10+4·9+4·8+1·7+1·6+7·5+2·4+7·3+1·2 is 147, 147 mod 11
        // is 4, and 11−4 gives the check digit 7.
        QCOMPARE(book->ISBN, QStringLiteral("0441172717"));
        QCOMPARE(book->LCCN, QStringLiteral("PS3558.E63 D8 1990"));
        QCOMPARE(book->Dewey, QStringLiteral("813/.54"));
        // By title: the first ISBN that is not marked invalid.
        TQueryMatchList byTitle = Search(kSru, QString(), QStringLiteral("dune"));
        QCOMPARE(byTitle.Count(), 1);
        TBook* other = root.AddBook();
        Source(kSru)->GetDetails(*byTitle.Item(0), *other);
        QCOMPARE(other->ISBN, QStringLiteral("0399128964"));
        QCOMPARE(other->LCCN, QStringLiteral("PS3558.E63 D8 1990"));
    }

    // The credited person of an SRU import must be a TPersonLookupItem. Its first and sort names
    // are split so that the initials stay the first name.
    void sortNamesOfSourceAuthors()
    {
        // "J. R. R. Tolkien" from a catalogue record: the initials are his first names.
        TQueryMatchList sru = Search(kSru, QStringLiteral("0261102389"));
        TBookRoot root;
        TBook* book = root.AddBook();
        Source(kSru)->GetDetails(*sru.Item(0), *book);
        const auto* tolkien = dynamic_cast<const TPersonLookupItem*>(book->MainSection().Credits().Credit(0)->Person());
        QVERIFY(tolkien);
        QCOMPARE(tolkien->Name(), QStringLiteral("J. R. R. Tolkien"));
        QCOMPARE(tolkien->FirstName(), QStringLiteral("J. R. R."));
        QCOMPARE(tolkien->SortName(), QStringLiteral("Tolkien"));
        QCOMPARE(tolkien->GetSortName(), QStringLiteral("Tolkien, J. R. R."));
    }

    // A 429 answer carrying a 120-second wait must produce one log line that gives the wait, and
    // the book must stay untouched.
    void rateLimitSaysWhenToAskAgain()
    {
        // GetDetails for a Google match requests /books/v1/volumes/<ID>, so this path answers the
        // hand-made match below.
        m_server.Serve(QStringLiteral("/books/v1/volumes/RateLimit01"), TRecordedResponse::RateLimited(120));
        TQueryMatch match {QStringLiteral("x"), QStringLiteral("RateLimit01"), false, Source(kGoogle)};
        TBookRoot root;
        TBook* book = root.AddBook();
        Source(kGoogle)->GetDetails(match, *book);
        QCOMPARE(m_log,
            QStringList {QStringLiteral(
                "Error occurred: The server answered 429 Too Many Requests (try again in 120 seconds).")});
        QVERIFY(book->MainSection().Title.isEmpty());
    }

    // Expected hit descriptions, in the order the recorded answers list them. For SRU, the title
    // and subtitle are joined with ": ".
    void titleAndAuthorSearchListsEditions_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("descriptions");
        QTest::newRow("Open Library")
            << kOpenLibrary
            << QStringList {"The Fellowship of the Ring / J.R.R. Tolkien (1954, Allen & Unwin, Hardcover)",
                   "The Fellowship of the Ring / J.R.R. Tolkien (1965, Houghton Mifflin)",
                   "The Fellowship of the Ring / J.R.R. Tolkien (July 1991, HarperCollins, Paperback)",
                   "The Fellowship of the Ring (Illustrated) / J. R. R. Tolkien, Alan Lee (2002, Houghton Mifflin)"};
        QTest::newRow("Library of Congress (SRU)")
            << kSru
            << QStringList {
                   "The fellowship of the ring: being the first part of The lord of the rings / J. R. R. Tolkien "
                   "(1954, G. Allen & Unwin)",
                   "The fellowship of the ring: being the first part of The lord of the rings / J. R. R. Tolkien "
                   "(1965, Houghton Mifflin)",
                   "The fellowship of the ring: being the first part of The lord of the rings / J. R. R. Tolkien "
                   "(2002, Houghton Mifflin)"};
        // "Path in the identifier" stands for a hit the source has to drop; the test removes it
        // from the expected list before comparing.
        QTest::newRow("Google Books")
            << kGoogle
            << QStringList {"The Fellowship of the Ring / J.R.R. Tolkien (2012, Houghton Mifflin Harcourt)",
                   "The Fellowship of the Ring: Being the First Part of The Lord of the Rings / J. R. R. Tolkien "
                   "(1991)",
                   "Path in the identifier"};
    }

    // Title and author together, with no ISBN. The hits must appear in answer order, and the
    // dropped hit must not cause a log entry.
    void titleAndAuthorSearchListsEditions()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, descriptions);
        TQueryMatchList matches = Search(source, QString(), QStringLiteral("fellowship"), QStringLiteral("tolkien"));
        QStringList found;
        for (int i = 0; i < matches.Count(); ++i)
            found << matches.Item(i)->Description;
        // Hits whose identifier could leave the service's paths are dropped.
        if (source == kGoogle)
            descriptions.removeLast();
        QCOMPARE(found, descriptions);
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
    }

    // Each row gives ISBN, title and author, plus the start of the URL that SearchURL must build
    // from them.
    void queries_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("criteria");
        QTest::addColumn<QString>("url");
        // When an ISBN is given, the title "x" and author "y" must not appear in the query.
        QTest::newRow("Open Library ISBN") << kOpenLibrary << QStringList {"0-261-10238-9", "x", "y"}
                                           << "https://openlibrary.org/search.json?isbn=0261102389&fields=";
        // The space, & and ö are percent-encoded; ö becomes its UTF-8 bytes %C3%B6.
        QTest::newRow("Open Library title and author")
            << kOpenLibrary << QStringList {"", "Fire & Ice", "Br\u00f6nte"}
            << "https://openlibrary.org/search.json?title=Fire%20%26%20Ice&author=Br%C3%B6nte&fields=";
        // Quotes inside the title are escaped with a backslash before encoding, so \" becomes
        // %5C%22 inside the quoted %22…%22 clause.
        QTest::newRow("SRU quotes escaped")
            << kSru << QStringList {"", "say \"hi\"", "Tolkien"}
            << "http://lx2.loc.gov:210/"
               "lcdb?version=1.1&operation=searchRetrieve&query=dc.title%3D%22say%20%5C%22hi%5C%22%22"
               "%20and%20dc.creator%3D%22Tolkien%22&maximumRecords=25&recordSchema=mods";
        // The colon after isbn is encoded as %3A, and the single hyphen in the ISBN is removed.
        QTest::newRow("Google ISBN")
            << kGoogle << QStringList {"978-0261102385", "", ""}
            << "https://www.googleapis.com/books/v1/volumes?q=isbn%3A9780261102385&maxResults=40";
        QTest::newRow("Google title and author")
            << kGoogle << QStringList {"", "a#b", "c"}
            << "https://www.googleapis.com/books/v1/volumes?q=intitle%3Aa%23b%20inauthor%3Ac&maxResults=40";
    }

    // Only a prefix is compared, so anything SearchURL appends after the expected part (such as
    // the fields list) may change freely. FullyEncoded keeps the percent escapes in the form the
    // rows expect.
    void queries()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, criteria);
        QFETCH(QString, url);
        TBookSearchCriteria search;
        search.ISBN = criteria[0];
        search.Title = criteria[1];
        search.Author = criteria[2];
        const QString built = Source(source)->SearchURL(search).toString(QUrl::FullyEncoded);
        QVERIFY2(built.startsWith(url), qPrintable(built));
    }

    // Each row gives a body and status for a title search for "bad", the number of hits expected,
    // and a substring of the one log line. An empty log value means no log line at all.
    void badAnswers_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("hits");
        QTest::addColumn<QString>("log");
        // This builds an Open Library search answer with count docs. For example, many(2) gives
        // {"docs":[{"title":"T0","cover_edition_key":"OL0M"},{"title":"T1","cover_edition_key":"OL1M"}]}.
        const auto many = [](int count) {
            QByteArray json = "{\"docs\":[";
            for (int i = 0; i < count; ++i)
                json += (i ? "," : "") + QByteArray("{\"title\":\"T") + QByteArray::number(i)
                    + "\",\"cover_edition_key\":\"OL" + QByteArray::number(i) + "M\"}";
            return json + "]}";
        };
        // The body of an "empty answer" row is replaced by a recorded file in badAnswers, keyed by
        // this tag, so renaming the tag changes the test.
        QTest::newRow("Open Library empty answer") << kOpenLibrary << QByteArray() << 200 << 0 << "";
        QTest::newRow("Google Books empty answer") << kGoogle << QByteArray() << 200 << 0 << "";
        QTest::newRow("SRU 500") << kSru << QByteArray("oops") << 500 << 0
                                 << "Error occurred: The server answered 500 Internal Server Error.";
        QTest::newRow("Google Books 500") << kGoogle << QByteArray("oops") << 500 << 0
                                          << "Error occurred: The server answered 500 Internal Server Error.";
        QTest::newRow("500") << kOpenLibrary << QByteArray("oops") << 500 << 0
                             << "Error occurred: The server answered 500 Internal Server Error.";
        QTest::newRow("truncated JSON") << kGoogle << QByteArray("{\"items\":[{\"id\":\"a\",\"volumeInfo\":{\"tit")
                                        << 200 << 0 << "Error occurred: The answer of Google Books is not valid JSON";
        QTest::newRow("array at the top") << kGoogle << QByteArray("[1,2]") << 200 << 0 << "is not a JSON object";
        // An items member that is an object rather than an array gives no hits and no log line.
        QTest::newRow("items as an object") << kGoogle << QByteArray("{\"items\":{\"id\":\"a\"}}") << 200 << 0 << "";
        // 10,000 docs must be cut to 100 hits, with one log line saying so.
        QTest::newRow("10,000 hits") << kOpenLibrary << many(10000) << 200 << 100
                                     << "Only the first 100 hits are shown.";
        QTest::newRow("truncated XML") << kSru << QByteArray("<zs:searchRetrieveResponse xmlns:zs=\"x\"><zs:records>")
                                       << 200 << 0
                                       << "Error occurred: The answer of Library of Congress (SRU) is not valid XML";
        // The recorded diagnostic file replaces this empty body, and its message must reach the
        // log.
        QTest::newRow("SRU diagnostic") << kSru << QByteArray() << 200 << 0
                                        << "Error occurred: The catalogue answered: Query syntax error (dc.titel)";
        QTest::newRow("SRU no records") << kSru << QByteArray() << 200 << 0 << "";
        // The body is 52,428,800 spaces; it must be rejected with a size message instead of being
        // parsed.
        QTest::newRow("50 MB") << kGoogle << QByteArray(50 * 1024 * 1024, ' ') << 200 << 0 << "larger than";
    }

    // The same response is served at all three sources' "bad" title paths, so only the source the
    // row names is exercised. Four tags swap in recorded files for their empty bodies.
    void badAnswers()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, hits);
        QFETCH(QString, log);
        TRecordedResponse response = TRecordedResponse::Answer(status, body);
        if (QTest::currentDataTag() == QLatin1String("SRU diagnostic"))
            response = Recorded(QStringLiteral("sru-diagnostic.xml"));
        if (QTest::currentDataTag() == QLatin1String("SRU no records"))
            response = Recorded(QStringLiteral("sru-empty.xml"));
        if (QTest::currentDataTag() == QLatin1String("Open Library empty answer"))
            response = Recorded(QStringLiteral("openlibrary-search-empty.json"));
        if (QTest::currentDataTag() == QLatin1String("Google Books empty answer"))
            response = Recorded(QStringLiteral("googlebooks-search-empty.json"));
        m_server.Serve(QStringLiteral("/search.json?title=bad*"), response);
        m_server.Serve(kSruSearch + QStringLiteral("dc.title%3D%22bad*"), response);
        m_server.Serve(QStringLiteral("/books/v1/volumes?q=intitle%3Abad*"), response);
        TQueryMatchList matches = Search(source, QString(), QStringLiteral("bad"));
        QCOMPARE(matches.Count(), hits);
        // Otherwise exactly one log line is allowed, and it must contain the row's text.
        if (log.isEmpty()) {
            QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(m_log.size(), 1);
            QVERIFY2(m_log.first().contains(log), qPrintable(m_log.first()));
        }
    }

    // An Open Library edition that gets a 404 must log the status and leave the title and URL
    // empty. An ID that would climb out of the service's paths must cause no request at all.
    void failedDetailsLeaveTheBookAlone()
    {
        TQueryMatch match {QStringLiteral("x"), QStringLiteral("/books/OL404M"), false, Source(kOpenLibrary)};
        TBookRoot root;
        TBook* book = root.AddBook();
        Source(kOpenLibrary)->GetDetails(match, *book);
        QCOMPARE(m_log, QStringList {QStringLiteral("Error occurred: The server answered 404 Not Found.")});
        QVERIFY(book->MainSection().Title.isEmpty());
        QVERIFY(book->URL.isEmpty());

        // An identifier that would leave the service's paths is refused without a request.
        m_server.ClearRequests();
        TQueryMatch hostile {QStringLiteral("x"), QStringLiteral("/../admin"), false, Source(kOpenLibrary)};
        // The book is reused from the failed import above; only the absence of requests is checked
        // here.
        Source(kOpenLibrary)->GetDetails(hostile, *book);
        QVERIFY(m_server.Requests().isEmpty());
    }
};

// QTEST_GUILESS_MAIN gives the test a QCoreApplication, so it runs without a GUI application
// object.
QTEST_GUILESS_MAIN(TestWebServiceSources)
#include "tst_webservicesources.moc"
