// The lookup command end to end: the tool searches a source pointed at this test's loopback
// server, prints the hits and the XML of a hit's book.

#include "support/loopbackserver.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using testsupport::TLoopbackHttpServer;
using testsupport::TRecordedResponse;

namespace {

// Runs the command-line tool's lookup against a loopback HTTP server that this process starts and
// fills with recorded answers, then compares what the tool prints. Each source is pointed at the
// server with --endpoint "name=base URL". Run waits for the tool while letting this process's
// event loop run, since the server answers from that loop. Hits come out one per line on standard
// output as number, source, id and description, separated by tabs; --details N prints the XML of
// hit N, and the cover picture line goes to standard error. The failure rows expect 2 for wrong
// use and 1 for a lookup that fails.
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestCliLookup final : public QObject
{
    Q_OBJECT

private:
    TLoopbackHttpServer m_server;

    // The server answers from this process's event loop, so the wait must not block it.
    TRun Run(const QStringList& args)
    {
        QProcess process;
        process.start(QStringLiteral(VB_CLI_PATH), args);
        // QTRY_VERIFY_WITH_TIMEOUT keeps processing events while it polls, so the server can
        // answer. It sits in a lambda because the macro returns without a value on failure, which
        // a function returning TRun could not do. The timeout is 120 seconds.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 120000); }();
        // Output is not trimmed here, so expected hit lines carry their final newline.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // For example, Endpoint("Boeknet") gives "Boeknet=" followed by the server's base URL.
    QString Endpoint(const QString& source) const { return source + QLatin1Char('=') + m_server.BaseUrl(); }

private slots:
    void initTestCase()
    {
        // The server must be running before Serve, BaseUrl or Port are used.
        QVERIFY(m_server.Start());
        const QString data = QStringLiteral(VB_TEST_DATA_DIR "/online/");
        // Each route ties a request to a recorded page, so no lookup leaves the machine. The XML
        // and SPARQL answers are given their content type explicitly.
        m_server.Serve(QStringLiteral("/servlet/search.MultiArticle?*"),
            TRecordedResponse::FromFile(data + QStringLiteral("boeknet-search.html")));
        m_server.Serve(QStringLiteral("/servlet/book?id=9789027468574"),
            TRecordedResponse::FromFile(data + QStringLiteral("boeknet-details.html")));
        m_server.Serve(QStringLiteral("/search.json?isbn=9780261102385*"),
            TRecordedResponse::FromFile(data + QStringLiteral("openlibrary-search-isbn.json")));
        m_server.Serve(QStringLiteral("/books/OL21058618M.json"),
            TRecordedResponse::FromFile(data + QStringLiteral("openlibrary-edition.json")));
        m_server.Serve(QStringLiteral("/authors/OL26320A.json"),
            TRecordedResponse::FromFile(data + QStringLiteral("openlibrary-author.json")));
        m_server.Serve(QStringLiteral("/sru/dnb?version=1.1&operation=searchRetrieve&query=isbn%3D9783492280235*"),
            TRecordedResponse::FromFile(data + QStringLiteral("dnb-isbn.xml"), "text/xml"));
        m_server.Serve(QStringLiteral("/api/SRU?version=1.2&operation=searchRetrieve&query=bib.isbn*"),
            TRecordedResponse::FromFile(data + QStringLiteral("bnf-isbn.xml"), "text/xml"));
        m_server.Serve(QStringLiteral("/sru-api?operation=searchRetrieve&version=1.1&query=bath.isbn*"),
            TRecordedResponse::FromFile(data + QStringLiteral("libraryhub-isbn.xml"), "text/xml"));
        m_server.Serve(QStringLiteral("/cgi-bin/rest/getpub.cgi?0385065531"),
            TRecordedResponse::FromFile(data + QStringLiteral("isfdb-anthology.xml"), "text/xml"));
        m_server.Serve(QStringLiteral("/sparql?format=json&query=*"),
            TRecordedResponse::FromFile(
                data + QStringLiteral("wikidata-isbn.json"), "application/sparql-results+json"));
    }

    void looksUpAtOpenLibrary_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("expected");
        // With no extra options, the tool prints only the list of hits.
        QTest::newRow("hits") << QStringList()
                              << "1\tOpen Library\t/books/OL21058618M\tThe Lord of the Rings / J.R.R. Tolkien "
                                 "(2 October 1995, HarperCollins, Paperback)\n";
        // --details 1 prints the XML of the first hit.
        QTest::newRow("details") << QStringList {"--details", "1"} << "<title>The Lord of the Rings</title>";
    }

    void looksUpAtOpenLibrary()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, expected);
        const TRun run = Run(QStringList {"lookup", "--isbn", "9780261102385", "--source", "Open Library", "--endpoint",
                                 Endpoint("Open Library")}
            + extra);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(expected), qPrintable(run.out + run.err));
        // Only the details row checks the book's fields and the cover line.
        if (!extra.isEmpty()) {
            QVERIFY(run.out.contains(QLatin1String("<isbn>9780261102385</isbn>")));
            QVERIFY(run.out.contains(QLatin1String("J.R.R. Tolkien")));
            // The cover address is built on the endpoint's base URL, so it points at the loopback
            // server rather than the real service.
            QVERIFY(run.err.contains(
                QStringLiteral("Cover picture: %1/b/id/8474036-L.jpg?default=false").arg(m_server.BaseUrl())));
        }
    }

    void looksUpAtEachCatalogue_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("hit");
        QTest::addColumn<QString>("details");
        QTest::newRow("Deutsche Nationalbibliothek")
            << "Deutsche Nationalbibliothek"
            << "9783492280235"
            << "1\tDeutsche Nationalbibliothek\t1030612811\tDie Farben der Magie: ein Scheibenwelt-Roman / Terry "
               "Pratchett (2005, Piper, 12. Auflage)\n"
            << "<url>https://d-nb.info/1030612811</url>";
        QTest::newRow("Bibliothèque nationale de France")
            << "Bibliothèque nationale de France"
            << "2070518426"
            << "1\tBibliothèque nationale de France\tcb36687099p\tHarry Potter à l'école des sorciers: roman / J. K. "
               "Rowling (1998, Gallimard jeunesse)\n"
            << "<title>Harry Potter à l'école des sorciers</title>";
        QTest::newRow("Library Hub Discover")
            << "Library Hub Discover"
            << "9780007230181"
            << "1\tLibrary Hub Discover\t14482390\tWolf Hall / Hilary Mantel (2009, Fourth Estate, First edition.)\n"
            << "<title>Wolf Hall</title>";
        QTest::newRow("ISFDB") << "ISFDB"
                               << "0385065531"
                               << "1\tISFDB\t36420\tThe Hugo Winners & Other <b>Stories</b> ]]> / Isaac Asimov (1962, "
                                  "Doubleday, Hardcover)\n"
                               << "<title><![CDATA[The Hugo Winners & Other <b>Stories</b> ]]]]><![CDATA[>]]></title>";
        QTest::newRow("Wikidata") << "Wikidata"
                                  << "9780575046061"
                                  << "1\tWikidata\tQ105678801\tGuards! Guards! / Terry Pratchett (1989, Discworld #8)\n"
                                     "2\tWikidata\tQ105678802\tGuards! Guards! & <b>Night Watch</b> ]]> / Terry "
                                     "Pratchett (Discworld)\n"
                                  << "<issuenr>8</issuenr>";
    }

    void looksUpAtEachCatalogue()
    {
        QFETCH(QString, source);
        QFETCH(QString, isbn);
        QFETCH(QString, hit);
        QFETCH(QString, details);
        const TRun hits = Run({"lookup", "--isbn", isbn, "--source", source, "--endpoint", Endpoint(source)});
        QCOMPARE(hits.exitCode, 0);
        // The whole output is compared exactly, so an extra hit or a stray line would fail the
        // row.
        QCOMPARE(hits.out, hit);
        const TRun book
            = Run({"lookup", "--isbn", isbn, "--source", source, "--endpoint", Endpoint(source), "--details", "1"});
        QCOMPARE(book.exitCode, 0);
        QVERIFY2(book.out.contains(details), qPrintable(book.out + book.err));
        // The XML must carry the ISBN that was searched for.
        QVERIFY(book.out.contains(QStringLiteral("<isbn>%1</isbn>").arg(isbn)));
    }

    void printsTheHitsOfOneSource()
    {
        const TRun run = Run({"lookup", "--author", "tolkien", "--source", "Boeknet", "--endpoint", Endpoint("Boeknet"),
            "--scripts", QStringLiteral(VB_SCRIPTS_DIR)});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The recorded search page gives exactly two hits.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(),
            QStringLiteral("1\tBoeknet\t9789027468574\tIn de ban van de ring 1: De reisgenoten / "
                           "J.R.R. Tolkien / Het Spectrum, 2002, paperback"));
        // The server records each request; one must end in searchQuery=tolkien, which shows the
        // author criterion reached the query.
        QVERIFY(!m_server.Requests().filter(QRegularExpression(QStringLiteral("searchQuery=tolkien$"))).isEmpty());
    }

    void printsTheBookOfAHit()
    {
        // The source is named in lower case and still found, and the ISBN is given in its short
        // form.
        const TRun run = Run({"lookup", "--isbn", "9027468570", "--source", "boeknet", "--endpoint",
            Endpoint("Boeknet"), "--scripts", QStringLiteral(VB_SCRIPTS_DIR), "--details", "1"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QLatin1String("<title>In de ban van de ring 1: De reisgenoten</title>")),
            qPrintable(run.out));
        QVERIFY(run.out.contains(QLatin1String("<isbn>9027468570</isbn>")));
        QVERIFY(run.out.contains(QLatin1String("Het Spectrum")));
        // The book's URL and cover keep the addresses taken from the recorded page, not the
        // endpoint's address.
        QVERIFY(run.out.contains(QLatin1String("<url>http://www.boeknet.nl/servlet/book?id=9789027468574</url>")));
        QVERIFY2(run.err.contains(QLatin1String("Cover picture: http://www.boeknet.nl/covers/9789027468574.jpg")),
            qPrintable(run.err));
    }

    void failuresAndWrongUse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        // Expected output is a piece of standard error; "Usage:" marks wrong use, which exits 2.
        QTest::newRow("no criteria") << QStringList {"lookup", "--source", "Boeknet"} << 2 << "Usage:";
        QTest::newRow("unknown source") << QStringList {"lookup", "--isbn", "1", "--source", "Nowhere"} << 2
                                        << "No source named \"Nowhere\".";
        QTest::newRow("bad endpoint") << QStringList {"lookup", "--isbn", "1", "--endpoint", "Boeknet=ftp://x"} << 2
                                      << "Usage:";
        // No route serves this source's page, so the server answers 404 and the lookup exits 1.
        QTest::newRow("missing page") << QStringList {"lookup", "--isbn", "1", "--source", "Amazon US", "--endpoint",
            "Amazon US=http://127.0.0.1:PORT"}
                                      << 1 << "Amazon US: Error occurred: The server answered 404 Not Found.";
        QTest::newRow("hit out of range") << QStringList {"lookup", "--author", "tolkien", "--source", "Boeknet",
            "--endpoint", "Boeknet=http://127.0.0.1:PORT", "--details", "9"}
                                          << 1 << "There are 2 hits; hit 9 does not exist.";
    }

    void failuresAndWrongUse()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        // The rows hold PORT because the server's port is known only once it has started.
        args.replaceInStrings(QStringLiteral("PORT"), QString::number(m_server.Port()));
        // Every row gets the scripts folder, so no row fails merely because a script cannot be
        // found.
        args << QStringLiteral("--scripts") << QStringLiteral(VB_SCRIPTS_DIR);
        const TRun run = Run(args);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestCliLookup)
#include "tst_clilookup.moc"
