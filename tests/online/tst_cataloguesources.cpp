// The national and union catalogues' SRU services (Deutsche Nationalbibliothek, Bibliothèque
// nationale de France, Library Hub Discover) against recorded answers served at their real paths
// by a loopback server.

#include "model/book.h"
#include "model/lookup.h"
#include "online/webservicesources.h"
#include "sourcebench.h"
#include "support/loopbackserver.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTest>

using testsupport::Name;
using testsupport::Recorded;
using testsupport::TRecordedResponse;
using testsupport::TSourceBench;

namespace {

// Source names double as lookup keys for the bench, for FindByName and for EndpointOverrides, so
// each must equal the name the source itself carries; the logged errors below quote them too.
const QString kDnb = QStringLiteral("Deutsche Nationalbibliothek");
const QString kBnf = QStringLiteral("Bibliothèque nationale de France");
const QString kHub = QStringLiteral("Library Hub Discover");
// Service path and fixed SRU parameters up to query=, as the loopback server sees them; every
// served pattern and counted request starts with one of these.
const QString kDnbQuery = QStringLiteral("/sru/dnb?version=1.1&operation=searchRetrieve&query=");
const QString kBnfQuery = QStringLiteral("/api/SRU?version=1.2&operation=searchRetrieve&query=");
// Library Hub puts operation before version, so this prefix differs in order, not only in path,
// from the other two.
const QString kHubQuery = QStringLiteral("/sru-api?operation=searchRetrieve&version=1.1&query=");

} // namespace

// Draws the loopback server, the log, the context, the sources and the Search, Source,
// StartSources and ResetSources calls from TSourceBench.
class TestCatalogueSources final : public QObject, private TSourceBench
{
    Q_OBJECT

private:
    // Joins "Role: Person" pairs with ", ", taking the role's display name from the root's meta
    // info by role ID; an empty list gives an empty string, as in "section: Nachwort | 0 | ".
    static QString CreditsText(const TBook& book, const TCreditList& credits)
    {
        QStringList names;
        for (int i = 0; i < credits.Count(); ++i)
            names << book.GetRoot()->MetaInfo().FieldByID(credits.Credit(i)->Role())->Name() + QStringLiteral(": ")
                    + credits.Credit(i)->Person()->Name();
        return names.join(QStringLiteral(", "));
    }

    // Every value a source maps, one line each, so that a table row states the whole book.
    static QStringList Values(const TBook& book)
    {
        const TBookSection& main = book.MainSection();
        // The order is fixed because the data rows patch entries by index: 2 is the ISBN and 6 the
        // format. An issue of kNoIssueNr gives "issue: " with nothing after it.
        QStringList lines {"title: " + main.Title, "subtitle: " + main.SubTitle, "isbn: " + book.ISBN,
            "publisher: " + Name(book.Publisher), "year: " + Name(book.PublicationDate().Year()),
            "pages: " + QString::number(main.PageCount), "format: " + Name(book.Format),
            "language: " + Name(book.Language), "edition: " + Name(book.Edition), "dewey: " + book.Dewey,
            "series: " + Name(main.Series),
            "issue: " + (book.IssueNr == kNoIssueNr ? QString() : QString::number(book.IssueNr)),
            "notes: " + main.Notes};
        // All genres share one line, joined by "; ", so a book without genres still yields
        // "genres: ".
        QStringList genres;
        for (int i = 0; i < book.Genres().Count(); ++i)
            genres << Name(book.Genres().Item(i));
        lines << "genres: " + genres.join(QStringLiteral("; "));
        // Main-section credits follow the genres, one line each, so rows differ in length by their
        // number of credits.
        const TCreditList& credits = main.Credits();
        for (int i = 0; i < credits.Count(); ++i)
            lines << book.GetRoot()->MetaInfo().FieldByID(credits.Credit(i)->Role())->Name() + QStringLiteral(": ")
                    + credits.Credit(i)->Person()->Name();
        // Each section becomes one line of title, start page and its own credits; a page of 0 and
        // an empty credit list both still print.
        for (int i = 0; i < book.Sections().Count(); ++i) {
            const TBookSection* section = book.Sections().Section(i);
            lines << QStringLiteral("section: %1 | %2 | %3")
                         .arg(section->Title)
                         .arg(section->StartPage)
                         .arg(CreditsText(book, section->Credits()));
        }
        return lines;
    }

private slots:
    void initTestCase()
    {
        // All three catalogues are started once; the recorded answers below are served for the
        // whole run.
        StartSources({kDnb, kBnf, kHub});

        // A trailing * lets the pattern take whatever follows, such as recordSchema and
        // maximumRecords: the request checked below ends in
        // "&recordSchema=MARC21-xml&maximumRecords=1" and is served by the idn pattern.
        m_server.Serve(kDnbQuery + QStringLiteral("isbn%3D9783492280235*"), Recorded("dnb-isbn.xml"));
        // Both ISBNs and the idn lookup get the same record file, yet the rows expect the asked
        // ISBN and its own format, so the record has to be matched to the ISBN that was searched.
        m_server.Serve(kDnbQuery + QStringLiteral("isbn%3D9783492049986*"), Recorded("dnb-isbn.xml"));
        m_server.Serve(kDnbQuery + QStringLiteral("idn%3D1030612811*"), Recorded("dnb-isbn.xml"));
        m_server.Serve(kDnbQuery + QStringLiteral("tit%3D%22vorleser%22*"), Recorded("dnb-title.xml"));
        m_server.Serve(kBnfQuery + QStringLiteral("bib.isbn%20all%20%222070518426%22*"), Recorded("bnf-isbn.xml"));
        m_server.Serve(kBnfQuery + QStringLiteral("bib.isbn%20all%20%229782070541270%22*"), Recorded("bnf-isbn.xml"));
        // Any persistent-ID query gets the ISBN record; the test of an unseen BnF record asks this
        // way.
        m_server.Serve(kBnfQuery + QStringLiteral("bib.persistentid*"), Recorded("bnf-isbn.xml"));
        m_server.Serve(kBnfQuery + QStringLiteral("bib.title%20all%20%22contes%22*"), Recorded("bnf-title.xml"));
        m_server.Serve(kHubQuery + QStringLiteral("bath.isbn%3D9780007230181*"), Recorded("libraryhub-isbn.xml"));
        m_server.Serve(kHubQuery + QStringLiteral("bath.isbn%3D9780007230204*"), Recorded("libraryhub-isbn.xml"));
        m_server.Serve(kHubQuery + QStringLiteral("dc.title%3D%22remains%22*"), Recorded("libraryhub-title.xml"));
    }

    // Runs before each test function, so each one starts from the sources' reset state.
    void init() { ResetSources(); }

    void isbnSearchImportsEveryMappedValue_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("values");
        // cover is relative to the server's base URL, which the test prepends; url is compared as
        // it is.
        QTest::addColumn<QString>("cover"); // path on the server, empty: none
        QTest::addColumn<QString>("url");
        // Entries follow the order of Values: fourteen fixed lines, then one per main credit.
        // "genres: " is empty because this record maps none.
        const QStringList pratchett {"title: Die Farben der Magie", "subtitle: ein Scheibenwelt-Roman",
            "isbn: 9783492280235", "publisher: Piper", "year: 2005", "pages: 282", "format: kart.", "language: German",
            "edition: 12. Auflage", "dewey: 823.914", "series: Ein Scheibenwelt-Roman", "issue: 1",
            "notes: Inhaltsverzeichnis: https://d-nb.info/1030612811/04", "genres: ", "Author: Terry Pratchett",
            "Translator: Andreas Brandhorst", "Illustrator: Josh Kirby"};
        // The ISBN is typed with hyphens; the stored value and the query have them stripped. The
        // description reads "title: subtitle / author (year, publisher, edition)".
        QTest::newRow("German translated paperback")
            << kDnb << "978-3-492-28023-5"
            << "Die Farben der Magie: ein Scheibenwelt-Roman / Terry Pratchett (2005, Piper, 12. Auflage)" << pratchett
            << "/opac/mvb/cover?isbn=9783492280235"
            << "https://d-nb.info/1030612811";
        // Index 2 is the ISBN line and index 6 the format line, so only these differ between the
        // two bindings.
        QStringList hardcover = pratchett;
        hardcover.replace(2, "isbn: 9783492049986");
        hardcover.replace(6, "format: Pp.");
        QTest::newRow("its other ISBN, the hardcover")
            << kDnb << "9783492049986"
            << "Die Farben der Magie: ein Scheibenwelt-Roman / Terry Pratchett (2005, Piper, 12. Auflage)" << hardcover
            << "/opac/mvb/cover?isbn=9783492049986"
            << "https://d-nb.info/1030612811";
        const QStringList potter {"title: Harry Potter à l'école des sorciers", "subtitle: roman", "isbn: 2070518426",
            "publisher: Gallimard jeunesse", "year: 1998", "pages: 308", "format: br.", "language: French",
            "edition: ", "dewey: 823.914", "series: Folio junior", "issue: 899",
            "notes: ", "genres: ", "Author: J. K. Rowling", "Translator: Jean-François Ménard",
            "Illustrator: Jean-Claude Pratt"};
        // The edition is empty here, so the description ends after the publisher: "(1998,
        // Gallimard jeunesse)". An empty cover column means FrontCoverFile stays empty.
        QTest::newRow("French translated book")
            << kBnf << "2-07-051842-6"
            << "Harry Potter à l'école des sorciers: roman / J. K. Rowling (1998, Gallimard jeunesse)" << potter << ""
            << "https://catalogue.bnf.fr/ark:/12148/cb36687099p";
        QStringList bound = potter;
        bound.replace(2, "isbn: 9782070541270");
        bound.replace(6, "format: rel.");
        QTest::newRow("its other ISBN, bound")
            << kBnf << "9782070541270"
            << "Harry Potter à l'école des sorciers: roman / J. K. Rowling (1998, Gallimard jeunesse)" << bound << ""
            << "https://catalogue.bnf.fr/ark:/12148/cb36687099p";
        // Merged records of several libraries: the author, the note and the genre once each.
        const QStringList wolfHall {"title: Wolf Hall", "subtitle: ", "isbn: 9780007230181", "publisher: Fourth Estate",
            "year: 2009", "pages: 653", "format: ", "language: English", "edition: First edition.", "dewey: 823.914",
            "series: ", "issue: ", "notes: Winner of the Man Booker Prize 2009.",
            "genres: Cromwell, Thomas, Earl of Essex, 1485?-1540; Historical fiction", "Author: Hilary Mantel"};
        // Two distinct genres, one line joined by "; ".
        QTest::newRow("British book") << kHub << "9780007230181"
                                      << "Wolf Hall / Hilary Mantel (2009, Fourth Estate, First edition.)" << wolfHall
                                      << ""
                                      << "https://discover.libraryhub.jisc.ac.uk/search?isbn=9780007230181";
        QStringList paperback = wolfHall;
        paperback.replace(2, "isbn: 9780007230204");
        QTest::newRow("its other ISBN, the paperback")
            << kHub << "9780007230204"
            << "Wolf Hall / Hilary Mantel (2009, Fourth Estate, First edition.)" << paperback << ""
            << "https://discover.libraryhub.jisc.ac.uk/search?isbn=9780007230204";
    }

    // Runs the search and the details step the way the program would, then checks the values,
    // cover, URL and the traffic the server saw.
    void isbnSearchImportsEveryMappedValue()
    {
        QFETCH(QString, source);
        QFETCH(QString, isbn);
        QFETCH(QString, description);
        QFETCH(QStringList, values);
        QFETCH(QString, cover);
        QFETCH(QString, url);
        TQueryMatchList matches = Search(source, isbn);
        // The log is printed on failure so the message shows what the source complained about.
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(matches.Count(), 1);
        QCOMPARE(matches.Item(0)->Description, description);

        // The book needs a root because Values and CreditsText look up role names through
        // GetRoot's meta info.
        TBookRoot root;
        TBook* book = root.AddBook();
        Source(source)->GetDetails(*matches.Item(0), *book);
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(Values(*book), values);
        // A recorded cover path is expected as an absolute address on the loopback server; without
        // one the field must stay empty.
        QCOMPARE(book->FrontCoverFile, cover.isEmpty() ? QString() : m_server.BaseUrl() + cover);
        QCOMPARE(book->URL, url);
        // The record of the search carries the book: one request, at the service's real path.
        QCOMPARE(m_server.Requests().size(), 1);
        // A request target without "://" shows the client asked for a path, not an absolute URL.
        QVERIFY2(!m_server.Requests().first().contains(QLatin1String("://")), qPrintable(m_server.Requests().first()));
        QCOMPARE(m_server.RequestHeads().size(), 1);
    }

    // The recorded titles hold &, <b>, <i> and ]]> as escaped text; the expected strings keep them
    // literally, so nothing may be stripped or read as markup.
    void titleSearchListsRecordsAndKeepsMarkupAsText_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("descriptions");
        // Entries follow the order of Values; section lines read title | start page | credits.
        QTest::addColumn<QStringList>("second"); // values of the second hit
        QTest::newRow("Deutsche Nationalbibliothek")
            << kDnb << "vorleser"
            << QStringList {"Die Farben der Magie: ein Scheibenwelt-Roman / Terry Pratchett (2005, Piper, 12. Auflage)",
                   "Der Vorleser & andere <b>Geschichten</b> ]]> & mehr: Roman / Bernhard Schlink (1995, Diogenes)"}
            << QStringList {"title: Der Vorleser & andere <b>Geschichten</b> ]]> & mehr", "subtitle: Roman",
                   "isbn: 3257232462", "publisher: Diogenes", "year: 1995", "pages: 206", "format: kart.",
                   "language: German", "edition: ", "dewey: 833.914", "series: Diogenes-Taschenbuch", "issue: 22953",
                   "notes: ", "genres: ", "Author: Bernhard Schlink", "Editor: Daniel Keel",
                   "section: Der Seitensprung | 7 | Author: Bernhard Schlink",
                   "section: Das Mädchen mit der Eidechse & <i>andere</i> | 45 | Author: Bernhard Schlink, Author: "
                   "Daniel Keel",
                   "section: Nachwort | 0 | "};
        QTest::newRow("Bibliothèque nationale de France")
            << kBnf << "contes"
            << QStringList {"Harry Potter à l'école des sorciers: roman / J. K. Rowling (1998, Gallimard jeunesse)",
                   "Contes & nouvelles <choisis> <i>complets</i> ]]> / Guy de Maupassant (2021, Gallimard)"}
            << QStringList {"title: Contes & nouvelles <choisis> <i>complets</i> ]]>",
                   "subtitle: ", "isbn: 9782070461806", "publisher: Gallimard", "year: 2021", "pages: 512",
                   "format: br.", "language: French",
                   "edition: ", "dewey: ", "series: ", "issue: ", "notes: ", "genres: ", "Author: Guy de Maupassant",
                   "Editor: Louis Forestier", "section: Boule de suif | 0 | ",
                   "section: La maison Tellier | 0 | Author: Guy de Maupassant"};
        QTest::newRow("Library Hub Discover")
            << kHub << "remains"
            << QStringList {"Wolf Hall / Hilary Mantel (2009, Fourth Estate, First edition.)",
                   "The remains of the day & other <b>tales</b> <i>x</i> ]]> / Kazuo Ishiguro (1989, Faber and Faber)"}
            << QStringList {"title: The remains of the day & other <b>tales</b> <i>x</i> ]]>",
                   "subtitle: ", "isbn: 0571154913", "publisher: Faber and Faber", "year: 1989", "pages: 245",
                   "format: ", "language: ", "edition: ", "dewey: ", "series: ", "issue: ", "notes: ", "genres: ",
                   "Author: Kazuo Ishiguro", "section: Stevens | 0 | Author: Kazuo Ishiguro",
                   "section: The road to Salisbury | 0 | Author: K. Ishiguro, Author: A. N. Other",
                   "section: Epilogue | 0 | "};
    }

    // Checks that a title search lists the hits in record order, then imports the second one in
    // full.
    void titleSearchListsRecordsAndKeepsMarkupAsText()
    {
        QFETCH(QString, source);
        QFETCH(QString, title);
        QFETCH(QStringList, descriptions);
        QFETCH(QStringList, second);
        TQueryMatchList matches = Search(source, QString(), title);
        QStringList found;
        for (int i = 0; i < matches.Count(); ++i)
            found << matches.Item(i)->Description;
        // This comparison stops the test when fewer hits come back, so the Item(1) access below
        // never runs past the list.
        QCOMPARE(found, descriptions);
        TBookRoot root;
        TBook* book = root.AddBook();
        Source(source)->GetDetails(*matches.Item(1), *book);
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(Values(*book), second);
    }

    // The book already holds a section of its own before the details arrive, as a user's entry
    // would.
    void aBookWithSectionsKeepsThem()
    {
        TQueryMatchList matches = Search(kDnb, QString(), QStringLiteral("vorleser"));
        TBookRoot root;
        TBook* book = root.AddBook();
        // AddNew hands back a base type, so a cast is needed to set the title.
        static_cast<TBookSection*>(book->Sections().AddNew())->Title = QStringLiteral("Mine");
        Source(kDnb)->GetDetails(*matches.Item(1), *book);
        // The sections of the second DNB record are not added, so the one section is still the
        // user's "Mine".
        QCOMPARE(book->Sections().Count(), 1);
        QCOMPARE(book->Sections().Section(0)->Title, QStringLiteral("Mine"));
        // The stories' persons are no credits of the book.
        QCOMPARE(book->MainSection().Credits().Count(), 2);
    }

    void detailsOfAnUnseenRecordAskForIt()
    {
        // A hit of another run (these sources have seen no search): the services that can be
        // asked for one record are.
        TInfoSourceList fresh;
        // A new list built on the same context (and so the same endpoints) but with source objects
        // that ran no search, so any record must be fetched by its ID.
        AddBookInfoSources(fresh, m_context);
        const auto source = [&fresh](const QString& name) { return fresh.FindByName(name); };
        for (int i = 0; i < fresh.Count(); ++i)
            fresh.Item(i)->OnLog = [this](const TInfosource&, const QString& text) { m_log << text; };
        // The match carries only a placeholder description and the record ID; the source has to
        // build the whole query from the ID.
        TQueryMatch dnb {QStringLiteral("x"), QStringLiteral("1030612811"), false, source(kDnb)};
        TBookRoot root;
        TBook* book = root.AddBook();
        source(kDnb)->GetDetails(dnb, *book);
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(book->MainSection().Title, QStringLiteral("Die Farben der Magie"));
        // The DNB asks for exactly one record by idn, capped with maximumRecords=1.
        QCOMPARE(m_server.Requests(),
            QStringList {kDnbQuery + QStringLiteral("idn%3D1030612811&recordSchema=MARC21-xml&maximumRecords=1")});

        // The BnF ID is the bare ark name; the query wraps it as "ark:/12148/cb36687099p",
        // percent-encoded, and its end is not checked.
        TQueryMatch bnf {QStringLiteral("x"), QStringLiteral("cb36687099p"), false, source(kBnf)};
        TBook* french = root.AddBook();
        source(kBnf)->GetDetails(bnf, *french);
        QCOMPARE(french->ISBN, QStringLiteral("2070518426"));
        QVERIFY2(m_server.Requests().last().startsWith(
                     kBnfQuery + QStringLiteral("bib.persistentid%20all%20%22ark%3A%2F12148%2Fcb36687099p%22")),
            qPrintable(m_server.Requests().last()));

        // Library Hub Discover has no address per merged record, and an identifier that would
        // leave the service's query is refused; neither asks the server.
        m_server.ClearRequests();
        // The DNB identifier "1 or x" has spaces and an operator word; it is refused before any
        // request is built.
        for (const auto& [name, id] : {std::pair {kHub, QStringLiteral("99999")}, {kDnb, QStringLiteral("1 or x")}}) {
            TQueryMatch match {QStringLiteral("x"), id, false, fresh.FindByName(name)};
            TBook* other = root.AddBook();
            fresh.FindByName(name)->GetDetails(match, *other);
            // A refused lookup leaves the book untouched; the title stays empty.
            QVERIFY(other->MainSection().Title.isEmpty());
        }
        // Exactly two messages, in row order, each naming the source and the ID as given.
        QCOMPARE(m_log,
            QStringList({QStringLiteral("Error occurred: Library Hub Discover has no record 99999; search again."),
                QStringLiteral("Error occurred: Deutsche Nationalbibliothek has no record 1 or x; search again.")}));
        QVERIFY(m_server.Requests().isEmpty());
    }

    void queries_data()
    {
        QTest::addColumn<QString>("source");
        // Criteria are ISBN, title and author, in this order; an empty string means not given.
        QTest::addColumn<QStringList>("criteria"); // ISBN, title, author
        QTest::addColumn<QString>("url");
        // Title and author are given too, yet the expected query holds only the ISBN: a given ISBN
        // is searched alone, hyphens stripped, with maximumRecords=25.
        QTest::newRow("DNB ISBN") << kDnb << QStringList {"978-3-492-28023-5", "x", "y"}
                                  << "https://services.dnb.de/sru/dnb?version=1.1&operation=searchRetrieve&query="
                                     "isbn%3D9783492280235&recordSchema=MARC21-xml&maximumRecords=25";
        // Quotes inside a term are escaped with a backslash: Faust "II" becomes "Faust \"II\""
        // before encoding, hence %5C%22.
        QTest::newRow("DNB title and person")
            << kDnb << QStringList {"", "Faust \"II\"", "Goethe"}
            << "https://services.dnb.de/sru/dnb?version=1.1&operation=searchRetrieve&query="
               "tit%3D%22Faust%20%5C%22II%5C%22%22%20and%20per%3D%22Goethe%22&recordSchema=MARC21-xml";
        QTest::newRow("BnF ISBN") << kBnf << QStringList {"2-07-051842-6", "", ""}
                                  << "https://catalogue.bnf.fr/api/SRU?version=1.2&operation=searchRetrieve&query="
                                     "bib.isbn%20all%20%222070518426%22&recordSchema=unimarcXchange";
        // BnF uses the "all" relation; the apostrophe turns into %27 and É into its UTF-8 bytes
        // %C3%89.
        QTest::newRow("BnF title and author")
            << kBnf << QStringList {"", "L'Étranger", "Camus"}
            << "https://catalogue.bnf.fr/api/SRU?version=1.2&operation=searchRetrieve&query="
               "bib.title%20all%20%22L%27%C3%89tranger%22%20and%20bib.author%20all%20%22Camus%22";
        QTest::newRow("Library Hub ISBN")
            << kHub << QStringList {"978-0-00-723018-1", "", ""}
            << "https://discover.libraryhub.jisc.ac.uk/sru-api?operation=searchRetrieve&version=1.1&query="
               "bath.isbn%3D9780007230181&recordSchema=mods";
        // The & in the title is encoded as %26, so it cannot end the query parameter.
        QTest::newRow("Library Hub title and author")
            << kHub << QStringList {"", "Wolf & Hall", "Mantel"}
            << "https://discover.libraryhub.jisc.ac.uk/sru-api?operation=searchRetrieve&version=1.1&query="
               "dc.title%3D%22Wolf%20%26%20Hall%22%20and%20dc.creator%3D%22Mantel%22&recordSchema=mods";
    }

    // Builds each search URL without sending it and checks its start, so parameters after the last
    // expected one may vary.
    void queries()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, criteria);
        QFETCH(QString, url);
        TBookSearchCriteria search;
        search.ISBN = criteria[0];
        search.Title = criteria[1];
        search.Author = criteria[2];
        // Without an override the real address is asked.
        const QUrl saved = m_context.EndpointOverrides.take(source);
        const QString built = Source(source)->SearchURL(search).toString(QUrl::FullyEncoded);
        // The override goes back before the check, because a failing QVERIFY2 returns at once and
        // would leave it missing for later tests.
        m_context.EndpointOverrides.insert(source, saved);
        QVERIFY2(built.startsWith(url), qPrintable(built));
    }

    // Five rows per catalogue: zero hits, a server error, a rate limit, an SRU diagnostic and a
    // cut-off body.
    void badAnswers_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("answer"); // a recorded file, or a status
        QTest::addColumn<QString>("log"); // empty: nothing logged
        const QStringList sources {kDnb, kBnf, kHub};
        const QStringList empties {"dnb-empty.xml", "bnf-empty.xml", "libraryhub-empty.xml"};
        for (int i = 0; i < sources.size(); ++i) {
            // Row names are built as byte arrays because newRow takes a C string.
            const QByteArray name = sources[i].toUtf8();
            // An empty log column means nothing may be logged: zero hits is no error.
            QTest::newRow(name + " zero hits") << sources[i] << empties[i] << "";
            QTest::newRow(name + " 500") << sources[i] << "500"
                                         << "Error occurred: The server answered 500 Internal Server Error.";
            // A 120 second Retry-After lies beyond the waiting limit tested below, so it is
            // reported, not waited out.
            QTest::newRow(name + " 429") << sources[i] << "429"
                                         << "Error occurred: The server answered 429 Too Many Requests (try again "
                                            "in 120 seconds).";
            QTest::newRow(name + " diagnostic") << sources[i] << "sru-diagnostic.xml"
                                                << "Error occurred: The catalogue answered: Query syntax error";
            // Last: a client may send a cut request once more, which no later row of this source may count.
            QTest::newRow(name + " cut body") << sources[i] << "cut"
                                              << "closed before the whole answer arrived";
        }
    }

    // Serves one bad answer for a "bad" title at every service, then searches one source and
    // checks that no hit, one request and at most one message come out.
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
            // A cut body is the recorded DNB title answer with the connection closed partway.
            response = Recorded(QStringLiteral("dnb-title.xml"));
            response.Mode = TRecordedResponse::CloseMidBody;
        } else {
            response = Recorded(answer);
        }
        // The same response is served at all three paths; only the searched source's path gets a
        // request.
        m_server.Serve(kDnbQuery + QStringLiteral("tit%3D%22bad%22*"), response);
        m_server.Serve(kBnfQuery + QStringLiteral("bib.title%20all%20%22bad%22*"), response);
        m_server.Serve(kHubQuery + QStringLiteral("dc.title%3D%22bad%22*"), response);
        TQueryMatchList matches = Search(source, QString(), QStringLiteral("bad"));
        QCOMPARE(matches.Count(), 0);
        // One request: a failure is no reason to ask again.
        const QString path = source == kDnb ? kDnbQuery : source == kBnf ? kBnfQuery : kHubQuery;
        QCOMPARE(m_server.Requests().filter(path).size(), 1);
        if (log.isEmpty()) {
            QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(m_log.size(), 1);
            // The message only has to contain the expected text, since the cut-body wording starts
            // with details that are not fixed.
            QVERIFY2(m_log.first().contains(log), qPrintable(m_log.first()));
        }
    }

    void aShortRateLimitIsWaitedOutOnce_data()
    {
        // Each entry is served once, in order, as a 429 with that Retry-After; after them the
        // standing ISBN answer from initTestCase applies.
        QTest::addColumn<QList<int>>("waits"); // Retry-After of the answers before the record
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("hits");
        QTest::addColumn<QString>("log");
        // A wait of 1 s is taken: two requests, the record is found, and the wait is logged.
        QTest::newRow("one second") << QList<int> {1} << 2 << 1 << "The service asks to wait 1 s; asking again then.";
        // After one retry a second 429 ends the search: still two requests and no hits.
        QTest::newRow("twice: no storm") << QList<int> {1, 1} << 2 << 0
                                         << "Error occurred: The server answered 429 Too Many Requests (try again in 1 "
                                            "seconds).";
        // 31 seconds is over the half-minute limit, so no retry is made at all.
        QTest::newRow("longer than half a minute") << QList<int> {
            31} << 1 << 0 << "Error occurred: The server answered 429 Too Many Requests (try again in 31 seconds).";
    }

    void aShortRateLimitIsWaitedOutOnce()
    {
        QFETCH(QList<int>, waits);
        QFETCH(int, requests);
        QFETCH(int, hits);
        QFETCH(QString, log);
        // The full target, with recordSchema and maximumRecords, must equal the request the source
        // sends, since the count below compares whole entries.
        const QString target
            = kHubQuery + QStringLiteral("bath.isbn%3D9780007230181&recordSchema=mods&maximumRecords=25");
        for (int seconds : waits)
            m_server.ServeOnce(target, TRecordedResponse::RateLimited(seconds));
        QElapsedTimer clock;
        clock.start();
        TQueryMatchList matches = Search(kHub, QStringLiteral("9780007230181"));
        QCOMPARE(matches.Count(), hits);
        QCOMPARE(m_server.Requests().count(target), requests);
        // Only the retrying rows must have waited out the 1 s Retry-After.
        if (requests == 2)
            QVERIFY(clock.elapsed() >= 1000);
        // The last message is compared, so the log must not be empty; it is printed on failure.
        QVERIFY2(m_log.last() == log, qPrintable(m_log.join(QLatin1Char('\n'))));
    }

    void nationalCatalogueOfTheUsersLanguageLeads_data()
    {
        // Each locale should put its own national catalogue first; en_US has none of these, so
        // Open Library leads.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("first");
        QTest::newRow("German") << "de_DE" << kDnb;
        QTest::newRow("Austrian German") << "de_AT" << kDnb;
        QTest::newRow("French") << "fr_FR" << kBnf;
        QTest::newRow("British English") << "en_GB" << kHub;
        QTest::newRow("American English") << "en_US"
                                          << "Open Library";
    }

    void nationalCatalogueOfTheUsersLanguageLeads()
    {
        QFETCH(QString, locale);
        QFETCH(QString, first);
        // A default-constructed QLocale is the current default, so this saves what the run used
        // before.
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        TInfoSourceList list;
        AddBookInfoSources(list, m_context);
        // The default is restored right after the list is built, before any check can return early
        // and leave the locale changed.
        QLocale::setDefault(saved);
        QCOMPARE(list.Item(0)->Name, first);
        // Every source once, the catalogues selected as answering services.
        for (const QString& name : {kDnb, kBnf, kHub, QStringLiteral("Open Library")}) {
            QVERIFY(list.FindByName(name));
            QVERIFY(list.FindByName(name)->Selected);
        }
        // The same number of sources as the bench started shows that no source was added twice or
        // left out.
        QCOMPARE(list.Count(), m_sources.Count());
    }
};

// Runs the tests on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCatalogueSources)
#include "tst_cataloguesources.moc"
