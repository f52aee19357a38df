// The machinery shared by every source: hits, the parse-script contract with the real perl and
// small scripts written by the tests, the details step into a book, the script update and the
// stored selection of sources.

#include "model/book.h"
#include "online/infosource.h"
#include "support/loopbackserver.h"
#include "util/regini.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

using testsupport::TLoopbackHttpServer;
using testsupport::TRecordedResponse;

namespace {

// A minimal source for the tests. Details come from the loopback server, the page URL has a fixed
// host, and Search finds nothing. Its script names lead to testsearch.pl and testdetails.pl in the
// script folder.
class TTestSource final : public TInfosource
{
public:
    TTestSource(TOnlineContext& context, const QString& name, const QString& base)
        : TInfosource(context, {})
        , m_base(base)
    {
        // FindByName and the stored settings use this name.
        Name = name;
        SearchScript = QStringLiteral("testsearch");
        DetailsScript = QStringLiteral("testdetails");
    }
    // For ID "42" this yields BaseUrl + "/details/42", the route served in
    // detailsFillOnlyEmptyValuesOfTheBook.
    QUrl DetailsURL(const QString& id) const override { return QUrl(m_base + QStringLiteral("/details/") + id); }
    QUrl PageURL(const QString& id) const override { return QUrl(QStringLiteral("http://books.example/page/") + id); }
    void Search(const TSearchCriteria&, TQueryMatchList&) override { }

private:
    QString m_base;
};

// QVERIFY here returns only from this helper; the calling test goes on after a failed open.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened, so a script that was never written
    // compares equal to an empty expected value in scriptUpdate.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Perl that writes the given text to the result file.
QByteArray Writes(const char* file, const QByteArray& xml)
{
    // The quoted 'END_XML' heredoc keeps Perl from interpolating $ or @ inside the XML. The
    // relative file name lands in the folder the script runs in.
    return QByteArray("open(my $f, '>', '") + file + "') or die; print $f <<'END_XML';\n" + xml
        + "\nEND_XML\nclose $f;\n";
}

// An Ed25519 key together with its raw public key, used to sign downloaded scripts.
struct TKeyPair
{
    QByteArray PublicKey;
    // Owns the key and frees it with EVP_PKEY_free.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key {nullptr, &EVP_PKEY_free};

    // Ed25519 signs in one pass with EVP_DigestSign, which is why the digest argument is null; its
    // signatures are 64 bytes.
    QByteArray Sign(const QByteArray& data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, Key.get());
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
            reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        return signature;
    }
};

// Each call makes an unrelated key, so a signature from a second pair fails against the first
// pair's public key.
TKeyPair NewKeyPair()
{
    TKeyPair pair;
    pair.Key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    // An Ed25519 raw public key is 32 bytes, and it goes into the context base64-encoded.
    pair.PublicKey.resize(32);
    size_t length = 32;
    EVP_PKEY_get_raw_public_key(pair.Key.get(), reinterpret_cast<unsigned char*>(pair.PublicKey.data()), &length);
    return pair;
}

} // namespace

class TestInfoSource final : public QObject
{
    Q_OBJECT

private:
    TLoopbackHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The context keeps a raw pointer to this client. Both are rebuilt together in init.
    std::unique_ptr<THttpClient> m_client;
    // The source keeps a reference to this context. That is why m_source is declared after it and
    // rebuilt once the context is filled.
    TOnlineContext m_context;
    std::unique_ptr<TTestSource> m_source;
    // Every text the source passes to OnLog, in order.
    QStringList m_log;

    // Full path of a script file in the context's script folder.
    QString Script(const QString& name) const { return QDir(m_context.ScriptFolder).filePath(name); }

private slots:
    void initTestCase()
    {
        // Requests to the loopback server are not spaced a second apart here.
        THttpClient::SetServiceSpacing(0);
        QVERIFY(m_server.Start());
    }

    void init()
    {
        // A fresh temporary folder with an empty "Scripts" subfolder, so scripts written by one
        // test never reach another.
        m_dir = std::make_unique<QTemporaryDir>();
        QDir(m_dir->path()).mkpath(QStringLiteral("Scripts"));
        m_client = std::make_unique<THttpClient>();
        m_client->SetProxy(QNetworkProxy::NoProxy);
        m_client->SetTimeout(5000);
        m_context = TOnlineContext();
        m_context.Client = m_client.get();
        m_context.ScriptFolder = m_dir->filePath(QStringLiteral("Scripts"));
        // 1500 ms matches "did not end within 1.5 seconds" in the "never ends" row.
        m_context.ScriptTimeoutMs = 1500;
        // A new source per test, so the once-per-object script update in scriptUpdate starts
        // fresh.
        m_source = std::make_unique<TTestSource>(m_context, QStringLiteral("Test"), m_server.BaseUrl());
        m_log.clear();
        m_source->OnLog = [this](const TInfosource&, const QString& text) { m_log << text; };
        m_server.ClearRequests();
    }

    // AddUnique returns true when a hit with the same source and ID is already listed, and then
    // does not add it.
    void addUniqueKeepsOneHitPerSourceAndID()
    {
        TTestSource other(m_context, QStringLiteral("Other"), m_server.BaseUrl());
        TQueryMatchList list;
        const auto match = [](TInfosource* source, const QString& id) {
            auto m = std::make_unique<TQueryMatch>();
            m->Source = source;
            m->ID = id;
            return m;
        };
        // Worked count: calls one, three and four add, call two is rejected, giving 3. Removing
        // the empty ID leaves 2, in their original order.
        QVERIFY(!list.AddUnique(match(m_source.get(), QStringLiteral("1"))));
        QVERIFY(list.AddUnique(match(m_source.get(), QStringLiteral("1"))));
        QVERIFY(!list.AddUnique(match(&other, QStringLiteral("1"))));
        QVERIFY(!list.AddUnique(match(m_source.get(), QString())));
        QCOMPARE(list.Count(), 3);
        list.RemoveEmptyIDs();
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Item(1)->Source, &other);
    }

    void resultListFromScript_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no script at all
        QTest::addColumn<int>("hits");
        QTest::addColumn<QString>("log"); // expected part of the only log line; empty: no log
        // Both the match inside <group> and the top-level ones are read. The repeated ID is
        // dropped, and so is the match without an ID, leaving 2.
        QTest::newRow("hits, one duplicate") << Writes("parsedresults.xml",
            "<results><group><match><id>a&amp;amp;b</id><description>Fire "
            "&amp;amp; Ice</description></match></group>"
            "<match><id>a&amp;amp;b</id><description>again</description></match>"
            "<match><description>no id</description></match></results>")
                                             << 2 << "";
        // A missing script gives no hits and logs nothing.
        QTest::newRow("no script") << QByteArray() << 0 << "";
        // The script runs but writes no result file, which is also silent.
        QTest::newRow("no result file") << QByteArray("exit 0;") << 0 << "";
        QTest::newRow("garbage") << Writes("parsedresults.xml", "this is <not xml") << 0 << "cannot be read";
        // A non-zero exit discards the hits the script already wrote. The log line carries the
        // exit code and the script's stderr text.
        QTest::newRow("exits non-zero") << QByteArray(Writes("parsedresults.xml", "<r><match><id>1</id></match></r>")
            + "print STDERR \"parse failed\\n\"; exit 3;")
                                        << 0 << "failed with exit code 3: parse failed";
        // The script is stopped at ScriptTimeoutMs, well before its 600 s sleep.
        QTest::newRow("never ends") << QByteArray("sleep 600;") << 0 << "did not end within 1.5 seconds";
        // 100000 matches are cut to the first 500, with one log line saying so.
        QTest::newRow("100,000 hits") << QByteArray("open(my $f, '>', 'parsedresults.xml') or die; print $f '<r>';"
                                                    "print $f \"<match><id>$_</id><description>d$_</description>"
                                                    "</match>\" for 1..100000; print $f '</r>'; close $f;")
                                      << 500 << "Only the first 500 hits are shown.";
        // Nine levels of tenfold entities: &i; would expand to 10^9 characters. It must be refused
        // with zero hits, inside the 20 s bound in resultListFromScript.
        QTest::newRow("billion laughs") << Writes("parsedresults.xml",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
            "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
            "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f "
            "\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h "
            "\"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>\n"
            "<r><match><id>1</id><description>&i;</description></match></r>")
                                        << 0 << "cannot be read";
    }

    void resultListFromScript()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, hits);
        QFETCH(QString, log);
        // The "no script" row writes nothing, so no testsearch.pl exists.
        if (!script.isEmpty())
            WriteFile(Script(QStringLiteral("testsearch.pl")), script);
        TQueryMatchList matches;
        QElapsedTimer clock;
        clock.start();
        // pkResultList runs the search script on the page and reads parsedresults.xml.
        m_source->ParsePage(pkResultList, QStringLiteral("<html>page</html>"), matches);
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(matches.Count(), hits);
        if (log.isEmpty()) {
            QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(m_log.size(), 1);
            QVERIFY2(m_log.first().contains(log), qPrintable(m_log.first()));
        }
        // Field checks only for the row whose hits have known contents.
        if (QTest::currentDataTag() == QLatin1String("hits, one duplicate")) {
            // The description is decoded once more, the ID is taken as it stands.
            QCOMPARE(matches.Item(0)->Description, QStringLiteral("Fire & Ice"));
            // The XML text "a&amp;amp;b" parses to "a&amp;b". The description is decoded once
            // more, but the ID keeps that form.
            QCOMPARE(matches.Item(0)->ID, QStringLiteral("a&amp;b"));
            QCOMPARE(matches.Item(0)->Source, m_source.get());
            // Hits start unselected.
            QVERIFY(!matches.Item(0)->Selected);
        }
    }

    void pageReachesTheScriptAsUtf8LinesInAPrivateFolder()
    {
        // The script answers the page's bytes in hex and the folder it ran in.
        WriteFile(Script(QStringLiteral("testsearch.pl")),
            "use Cwd; open(my $in, '<:raw', 'searchresult.html') or die; local $/; my $page = <$in>;\n"
            "open(my $f, '>', 'parsedresults.xml') or die;\n"
            "print $f '<r><match><id>', unpack('H*', $page), '</id><description>', getcwd(), "
            "'</description></match></r>';\n");
        TQueryMatchList first;
        TQueryMatchList second;
        // Worked example: the lone "\n" reaches the script as "\r\n" while the existing "\r\n" is
        // not doubled, and the accented letter arrives as UTF-8.
        m_source->ParsePage(pkResultList, QStringLiteral("caf\u00e9\nline\r\nend"), first);
        m_source->ParsePage(pkResultList, QStringLiteral("other"), second);
        QCOMPARE(first.Count(), 1);
        QCOMPARE(QByteArray::fromHex(first.Item(0)->ID.toLatin1()), QByteArray("caf\xC3\xA9\r\nline\r\nend"));
        const QString folder = first.Item(0)->Description;
        // Each run gets its own folder. It is gone after the run and is never the script folder
        // itself.
        QVERIFY(folder != second.Item(0)->Description);
        QVERIFY(!QDir(folder).exists());
        QVERIFY(QDir(folder).canonicalPath() != QDir(m_context.ScriptFolder).canonicalPath());
    }

    void detailsPageFoundBySearchGivesOneHit()
    {
        // pkDetails runs the details script and reads parseddetails.xml instead of the result list
        // file.
        WriteFile(Script(QStringLiteral("testdetails.pl")),
            Writes("parseddetails.xml",
                "<book><title>X &amp;amp; Y</title><queryid>q&amp;amp;1</queryid><isbn>1</isbn></book>"));
        TQueryMatchList matches;
        m_source->ParsePage(pkDetails, QStringLiteral("<html/>"), matches);
        QCOMPARE(matches.Count(), 1);
        // The title becomes the hit's description and the queryid its ID, with the same decoding
        // rule as search hits.
        QCOMPARE(matches.Item(0)->Description, QStringLiteral("X & Y"));
        QCOMPARE(matches.Item(0)->ID, QStringLiteral("q&amp;1"));

        // An unknown page runs no script.
        TQueryMatchList none;
        // pkUnknown runs no script and logs nothing.
        m_source->ParsePage(pkUnknown, QStringLiteral("<html/>"), none);
        QCOMPARE(none.Count(), 0);
        QVERIFY(m_log.isEmpty());
    }

    // GetDetails fetches DetailsURL for the match's ID, runs the details script on the answer, and
    // fills only the book's empty values.
    void detailsFillOnlyEmptyValuesOfTheBook()
    {
        m_server.Serve(QStringLiteral("/details/42"), TRecordedResponse::Answer(200, "<html>details</html>"));
        WriteFile(Script(QStringLiteral("testdetails.pl")),
            Writes("parseddetails.xml",
                "<book><title>Their Title</title><pagecount>300</pagecount><isbn>0261102354</isbn>"
                "<coverfront>http://covers.example/42.jpg</coverfront>"
                "<publisher><displayname>HarperCollins</displayname></publisher>"
                "<publicationdate><year><displayname>1991</displayname></year></publicationdate>"
                "<credits><credit><role>Author</role><person><displayname>J.R.R. Tolkien</displayname>"
                "</person></credit></credits></book>"));
        TBookRoot root;
        TBook* book = root.AddBook();
        // Already set, so the script's "Their Title" must not overwrite it.
        book->MainSection().Title = QStringLiteral("My Title");
        // Fields in the order description, ID, selected, source, as both GetDetails tests use
        // them.
        TQueryMatch match {QStringLiteral("hit"), QStringLiteral("42"), true, m_source.get()};
        m_source->GetDetails(match, *book);
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        QCOMPARE(book->MainSection().Title, QStringLiteral("My Title"));
        QCOMPARE(book->MainSection().PageCount, 300);
        QCOMPARE(book->ISBN, QStringLiteral("0261102354"));
        QCOMPARE(book->URL, QStringLiteral("http://books.example/page/42"));
        // The cover value is stored as the URL the script gave.
        QCOMPARE(book->FrontCoverFile, QStringLiteral("http://covers.example/42.jpg"));
        QCOMPARE(book->Publisher->Name(), QStringLiteral("HarperCollins"));
        QCOMPARE(book->PublicationDate().Year()->Name(), QStringLiteral("1991"));
        QCOMPARE(book->MainSection().Credits().Count(), 1);
        // The current match is cleared once GetDetails returns.
        QVERIFY(!m_source->CurrentMatch());
    }

    void failedDetailsRequestIsLoggedAndChangesNothing()
    {
        // A 500 answer for ID "500". The script would set a title if it ran on this answer.
        m_server.Serve(QStringLiteral("/details/500"), TRecordedResponse::Answer(500, "oops"));
        WriteFile(
            Script(QStringLiteral("testdetails.pl")), Writes("parseddetails.xml", "<book><title>T</title></book>"));
        TBookRoot root;
        TBook* book = root.AddBook();
        TQueryMatch match {QString(), QStringLiteral("500"), false, m_source.get()};
        m_source->GetDetails(match, *book);
        // Exactly one log line, with the "Error occurred: " prefix and the status text.
        QCOMPARE(m_log, QStringList {QStringLiteral("Error occurred: The server answered 500 Internal Server Error.")});
        // Nothing from the script reaches the book, and the URL is not set either.
        QVERIFY(book->MainSection().Title.isEmpty());
        QVERIFY(book->URL.isEmpty());
    }

    // Valid UTF-8 is decoded as such, with a leading BOM dropped. Anything else is read as
    // windows-1252. No bytes give an empty string.
    void pageText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << QByteArray("Gef\xC3\xA4hrten") << QStringLiteral("Gef\u00e4hrten");
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBFR\xC3\xA9sultats")
                                        << QStringLiteral("R\u00e9sultats");
        QTest::newRow("windows-1252") << QByteArray("R\xE9sultats \x80 8,50 \x93q\x94")
                                      << QStringLiteral("R\u00e9sultats \u20ac 8,50 \u201cq\u201d");
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void pageText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodePageText(bytes), text);
    }

    // Four requests means a script and its ".sig" for each of the two scripts. Two means only the
    // two scripts were fetched, because an empty download stops before its signature is asked for.
    void scriptUpdate_data()
    {
        QTest::addColumn<bool>("autoUpdate");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<bool>("goodSignature");
        QTest::addColumn<QString>("location"); // empty: the loopback server
        QTest::addColumn<QByteArray>("download");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("log");
        const QByteArray script = "print 'new';\n";
        QTest::newRow("off and installed: no request")
            << false << true << true << true << "" << script << false << 0 << "";
        QTest::newRow("signed update replaces") << true << true << true << true << "" << script << true << 4 << "";
        // Scripts that are missing are fetched even with automatic updates off.
        QTest::newRow("missing scripts fetched when off")
            << false << false << true << true << "" << script << true << 4 << "";
        QTest::newRow("bad signature keeps the script")
            << true << true << true << false << "" << script << false << 4 << "has no valid signature";
        QTest::newRow("no key, no update")
            << true << true << false << true << "" << script << false << 0 << "No public key";
        // A plain http location other than the loopback default is refused before any request.
        QTest::newRow("plain http elsewhere refused")
            << true << true << true << true << "http://scripts.example/" << script << false << 0 << "HTTPS only";
        // "none" becomes an empty update location, which disables updates without a log line.
        QTest::newRow("no location: updates are off, nothing logged")
            << true << true << true << true << "none" << script << false << 0 << "";
        QTest::newRow("no location, scripts missing: nothing logged")
            << false << false << true << true << "none" << script << false << 0 << "";
        QTest::newRow("empty download keeps the script")
            << true << true << true << true << "" << QByteArray() << false << 2 << "";
    }

    void scriptUpdate()
    {
        QFETCH(bool, autoUpdate);
        QFETCH(bool, installed);
        QFETCH(bool, withKey);
        QFETCH(bool, goodSignature);
        QFETCH(QString, location);
        QFETCH(QByteArray, download);
        QFETCH(bool, replaced);
        QFETCH(int, requests);
        QFETCH(QString, log);
        const QByteArray old = "print 'old';\n";
        if (installed) {
            WriteFile(Script(QStringLiteral("testsearch.pl")), old);
            WriteFile(Script(QStringLiteral("testdetails.pl")), old);
        }
        const TKeyPair keys = NewKeyPair();
        // A good signature comes from the pair whose public key goes into the context. A bad one
        // comes from a fresh, unrelated pair.
        const QByteArray signature = goodSignature ? keys.Sign(download) : NewKeyPair().Sign(download);
        // Both scripts are served with the same body and the same base64 signature, under their
        // names with a trailing underscore.
        for (const char* name : {"testsearch.pl_", "testdetails.pl_"}) {
            m_server.Serve(QStringLiteral("/scripts/") + QLatin1String(name), TRecordedResponse::Answer(200, download));
            m_server.Serve(QStringLiteral("/scripts/") + QLatin1String(name) + QStringLiteral(".sig"),
                TRecordedResponse::Answer(200, signature.toBase64()));
        }
        m_context.AutoUpdateScripts = autoUpdate;
        // Empty selects the loopback "/scripts" folder, "none" gives an empty location, and any
        // other value is used as it stands.
        m_context.ScriptUpdateURL = location.isEmpty() ? m_server.BaseUrl() + QStringLiteral("/scripts")
            : location == QLatin1String("none")        ? QString()
                                                       : location;
        m_context.ScriptPublicKey = withKey ? QString::fromLatin1(keys.PublicKey.toBase64()) : QString();

        m_source->UpdateScripts();
        QCOMPARE(m_server.Requests().size(), requests);
        // After the update each script holds the download if it was replaced, else the old text if
        // it was installed, else nothing.
        const QByteArray expected = replaced ? download : (installed ? old : QByteArray());
        QCOMPARE(ReadFile(Script(QStringLiteral("testsearch.pl"))), expected);
        QCOMPARE(ReadFile(Script(QStringLiteral("testdetails.pl"))), expected);
        if (log.isEmpty())
            QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char('\n'))));
        else
            QVERIFY2(!m_log.isEmpty() && m_log.first().startsWith(QLatin1String("Error occurred: "))
                    && m_log.first().contains(log),
                qPrintable(m_log.join(QLatin1Char('\n'))));

        // Once per source object.
        m_server.ClearRequests();
        m_source->UpdateScripts();
        // A second call may only make requests when the search script is still missing, as in the
        // rows where nothing could be fetched.
        QVERIFY(m_server.Requests().size() == 0 || !QFileInfo::exists(Script(QStringLiteral("testsearch.pl"))));
    }

    void selectionAndSequenceAreStored()
    {
        const QString file = m_dir->filePath(QStringLiteral("settings.ini"));
        {
            TInfoSourceList list;
            list.Add(std::make_unique<TTestSource>(m_context, QStringLiteral("First"), QString()));
            list.Add(std::make_unique<TTestSource>(m_context, QStringLiteral("Second"), QString()));
            list.Item(0)->Selected = false;
            // Stored sequences are deliberately the reverse of the insertion order.
            list.Item(0)->Sequence = 1;
            list.Item(1)->Sequence = 0;
            TRegIniFile settings(file);
            list.SaveSettings(settings);
            settings.Sync();
        }
        TInfoSourceList list;
        list.Add(std::make_unique<TTestSource>(m_context, QStringLiteral("First"), QString()));
        list.Add(std::make_unique<TTestSource>(m_context, QStringLiteral("Second"), QString()));
        // "New" has no stored settings, so it shows the defaults of a source seen for the first
        // time.
        list.Add(std::make_unique<TTestSource>(m_context, QStringLiteral("New"), QString()));
        TRegIniFile settings(file);
        // Each source is stored under "OnlineQuery\<name>" with a "Sequence" value.
        QVERIFY(settings.ValueExists(QStringLiteral("OnlineQuery\\First"), QStringLiteral("Sequence")));
        list.LoadSettings(settings);
        QVERIFY(!list.Item(0)->Selected);
        QVERIFY(list.Item(1)->Selected);
        QVERIFY(list.Item(2)->Selected);
        // An unknown source stays selected with sequence -1.
        QCOMPARE(list.Item(2)->Sequence, -1);
        // Worked order: Second (0), First (1), then New (-1), so -1 sorts after the stored
        // sequences, not before them.
        const std::vector<TInfosource*> order = list.InSequence();
        QCOMPARE(order[0]->Name, QStringLiteral("Second"));
        QCOMPARE(order[1]->Name, QStringLiteral("First"));
        QCOMPARE(order[2]->Name, QStringLiteral("New"));
        // The lookup ignores case: "second" finds "Second".
        QCOMPARE(list.FindByName(QStringLiteral("second")), list.Item(1));
    }
};

QTEST_GUILESS_MAIN(TestInfoSource)
#include "tst_infosource.moc"
