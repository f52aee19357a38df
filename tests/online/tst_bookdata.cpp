// Cleaning of catalogue data: names, dates, page counts, ISBNs, descriptions, hostile text.

#include "model/book.h"
#include "model/lookup.h"
#include "online/bookdata.h"

#include <QTest>

using namespace bookdata;

class TestBookData final : public QObject
{
    Q_OBJECT

private slots:
    // Catalogue headings in surname-first form come back as forenames then surname. The fuller
    // form in brackets and the life dates are removed.
    void personNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("catalogue heading") << "Tolkien, J. R. R. (John Ronald Reuel), 1892-1973."
                                           << "J. R. R. Tolkien";
        QTest::newRow("plain") << "J.R.R. Tolkien"
                               << "J.R.R. Tolkien";
        // An open life date leaves a trailing comma and hyphen, and these must go too.
        QTest::newRow("living, trailing comma") << "Lee, Alan, 1947-"
                                                << "Alan Lee";
        // A stop after an initial is kept, while a stop that ends a plain word, as in the last
        // row, is dropped.
        QTest::newRow("full stop after a word") << "Anderson, Douglas A."
                                                << "Douglas A. Anderson";
        QTest::newRow("born") << "Pratchett, Terry, b. 1948"
                              << "Terry Pratchett";
        QTest::newRow("one word") << "Plato."
                                  << "Plato";
    }

    void personNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(PersonName(text), name);
    }

    // PersonKey must ignore inversion, the spacing between initials, the fuller form and the
    // dates. It must still tell apart two people who share a surname.
    void sameKeyForSpellingsOfOnePerson()
    {
        const QString key = PersonKey(QStringLiteral("J.R.R. Tolkien"));
        QCOMPARE(PersonKey(QStringLiteral("Tolkien, J. R. R. (John Ronald Reuel), 1892-1973")), key);
        QCOMPARE(PersonKey(QStringLiteral("Tolkien, J. R. R., 1892-1973")), key);
        QCOMPARE(PersonKey(QStringLiteral("J. R. R. Tolkien")), key);
        QVERIFY(PersonKey(QStringLiteral("Christopher Tolkien")) != key);
    }

    // Month and day are 0 when unknown. The year is a string, so "no year" is the empty string.
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::newRow("year") << "1954"
                              << "1954" << 0 << 0;
        QTest::newRow("month day, year") << "July 29, 1954"
                                         << "1954" << 7 << 29;
        QTest::newRow("day month year") << "2 October 1995"
                                        << "1995" << 10 << 2;
        QTest::newRow("copyright") << "c1954."
                                   << "1954" << 0 << 0;
        QTest::newRow("uncertain") << "[1954?]"
                                   << "1954" << 0 << 0;
        QTest::newRow("iso") << "2005-10-12"
                             << "2005" << 10 << 12;
        QTest::newRow("iso month") << "2002-05"
                                   << "2002" << 5 << 0;
        QTest::newRow("month year") << "July 1991"
                                    << "1991" << 7 << 0;
        QTest::newRow("none") << "n.d."
                              << "" << 0 << 0;
        // Month 13 and day 40 are out of range, so both are dropped and only the year is kept.
        QTest::newRow("bad month") << "1995-13-40"
                                   << "1995" << 0 << 0;
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, year);
        QFETCH(int, month);
        QFETCH(int, day);
        const TDate date = PartialDate(text);
        QCOMPARE(date.Year, year);
        QCOMPARE(date.Month, month);
        QCOMPARE(date.Day, day);
    }

    // Roman-numbered preliminary pages and the volume count are not taken, only the arabic page
    // count. Text with no number gives 0.
    void pageCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pages");
        QTest::newRow("roman and arabic") << "xii, 423 p. : ill. ; 24 cm." << 423;
        QTest::newRow("pages") << "423 pages" << 423;
        QTest::newRow("volume") << "1 v. (423 p.)" << 423;
        QTest::newRow("number") << "1216" << 1216;
        QTest::newRow("none") << "ill., maps" << 0;
    }

    void pageCounts()
    {
        QFETCH(QString, text);
        QFETCH(int, pages);
        QCOMPARE(PageCount(text), pages);
    }

    // Amounts lose their currency sign and are written with a point and two decimals. Grouping by
    // comma or point is removed, whichever of the two is not the decimal separator.
    void prices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amount");
        QTest::newRow("dollars") << "$4.99"
                                 << "4.99";
        QTest::newRow("pounds") << "£1.95"
                                << "1.95";
        QTest::newRow("euros with a comma") << "EUR 22,00"
                                            << "22.00";
        // One decimal is padded, so 9.8 becomes 9.80.
        QTest::newRow("Deutsche Mark, one decimal") << "DM 9.8"
                                                    << "9.80";
        QTest::newRow("whole") << "C$15"
                               << "15.00";
        QTest::newRow("thousands grouped") << "$1,250.00"
                                           << "1250.00";
        QTest::newRow("thousands grouped, no decimals") << "¥1,200"
                                                        << "1200.00";
        // Here the point groups thousands and the comma separates decimals, the reverse of the
        // dollar grouping row.
        QTest::newRow("thousands grouped by points") << "EUR 1.234,50"
                                                     << "1234.50";
        // A shillings-and-pence price has no decimal amount, so the result is the empty string.
        QTest::newRow("shillings and pence are no amount") << "2/6"
                                                           << "";
        QTest::newRow("none") << "free"
                              << "";
    }

    void prices()
    {
        QFETCH(QString, text);
        QFETCH(QString, amount);
        QCOMPARE(PriceAmount(text), amount);
    }

    // IsbnIn drops hyphens and trailing qualifiers and upper-cases a final x. Fourteen digits are
    // too many for an ISBN and give empty.
    void isbns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("isbn");
        QTest::newRow("ten with qualifier") << "0261102389 (pbk.)"
                                            << "0261102389";
        QTest::newRow("thirteen with hyphens") << "978-0-261-10238-5"
                                               << "9780261102385";
        // The 1 in the volume qualifier must not be read as part of the number.
        QTest::newRow("volume number not taken") << "9780261102385 (v. 1 : pbk.)"
                                                 << "9780261102385";
        QTest::newRow("check digit X") << "080442957x"
                                       << "080442957X";
        QTest::newRow("not an isbn") << "abc"
                                     << "";
        QTest::newRow("too long") << "97802611023851"
                                  << "";
    }

    void isbns()
    {
        QFETCH(QString, text);
        QFETCH(QString, isbn);
        QCOMPARE(IsbnIn(text), isbn);
    }

    // Entries split on --, and the title splits from the credits on /. Credits split on ; and on
    // the word for and in English, German and French, and the leading by, von or par is dropped.
    void contentsNotes_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("sections"); // title | authors
        QTest::newRow("MARC contents note")
            << "The gift of the Magi / O. Henry -- The open window / Saki ; H. H. Munro -- Afterword."
            << QStringList {"The gift of the Magi | O. Henry", "The open window | Saki, H. H. Munro", "Afterword | "};
        QTest::newRow("by, and") << "Tales / by Ann Smith and Bob Jones"
                                 << QStringList {"Tales | Ann Smith, Bob Jones"};
        QTest::newRow("German von, und") << "Erzählung / von Anna Seghers und Christa Wolf"
                                         << QStringList {"Erzählung | Anna Seghers, Christa Wolf"};
        QTest::newRow("French par, et") << "Conte / par Guy de Maupassant et Émile Zola"
                                        << QStringList {"Conte | Guy de Maupassant, Émile Zola"};
        // A hyphen inside a word is not the double-dash separator.
        QTest::newRow("hyphenated title kept") << "Spider-Man -- X-Men" << QStringList {"Spider-Man | ", "X-Men | "};
        // Blank entries between separators leave no section.
        QTest::newRow("empty entries dropped") << " -- -- Only --" << QStringList {"Only | "};
    }

    // Each section is flattened to "title | names", so a row compares as one string list. A
    // section without credits ends in "| ".
    void contentsNotes()
    {
        QFETCH(QString, note);
        QFETCH(QStringList, sections);
        QStringList found;
        for (const TSectionValues& section : ContentsNote(note)) {
            QStringList names;
            for (const TCredit& credit : section.Credits)
                names << credit.Name;
            found << section.Title + QStringLiteral(" | ") + names.join(QStringLiteral(", "));
        }
        QCOMPARE(found, sections);
    }

    // Relator codes, relator addresses, German and French words with their feminine and
    // abbreviated forms, and UNIMARC numbers all map onto the same four roles. Anything else maps
    // to empty.
    void creditRoles_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("role"); // empty: not a credit of the book
        QTest::newRow("MARC author") << "aut"
                                     << "Author";
        QTest::newRow("MARC translator") << "trl"
                                         << "Translator";
        QTest::newRow("MARC illustrator") << "ill"
                                          << "Illustrator";
        QTest::newRow("MARC editor") << "edt"
                                     << "Editor";
        // Only the code at the end of the address counts.
        QTest::newRow("relator address") << "http://id.loc.gov/vocabulary/relators/trl"
                                         << "Translator";
        QTest::newRow("German author") << "Verfasser"
                                       << "Author";
        QTest::newRow("German author, feminine") << "Verfasserin"
                                                 << "Author";
        QTest::newRow("German translator") << "Übersetzer"
                                           << "Translator";
        QTest::newRow("German translator, abbreviated") << "Übers."
                                                        << "Translator";
        QTest::newRow("German editor, abbreviated") << "Hrsg."
                                                    << "Editor";
        QTest::newRow("German illustrator") << "Illustratorin"
                                            << "Illustrator";
        QTest::newRow("UNIMARC author") << "070"
                                        << "Author";
        QTest::newRow("UNIMARC translator") << "730"
                                            << "Translator";
        QTest::newRow("UNIMARC illustrator") << "440"
                                             << "Illustrator";
        QTest::newRow("UNIMARC scientific editor") << "340"
                                                   << "Editor";
        QTest::newRow("French translator") << "Traductrice"
                                           << "Translator";
        QTest::newRow("French illustrator") << "illustrateur"
                                            << "Illustrator";
        QTest::newRow("English editor with stop") << "editor."
                                                  << "Editor";
        QTest::newRow("UNIMARC adapter") << "010"
                                         << "";
        QTest::newRow("other") << "oth"
                               << "";
    }

    void creditRoles()
    {
        QFETCH(QString, term);
        QFETCH(QString, role);
        QCOMPARE(CreditRole(term), role);
    }

    // Tags go, and script content goes with them. Named and numeric entities are decoded, and the
    // paragraph end and the line break together give a single newline.
    void htmlBecomesText()
    {
        QCOMPARE(
            HtmlToText(QStringLiteral("<p>One &amp; <b>two</b>&hellip;</p><script>alert(1)</script><br>Three&#33;")),
            QStringLiteral("One & two\u2026\nThree!"));
    }

    // The values travel through the XML document they build and back through ReadXML, the same
    // path an import takes.
    void hostileTextIsBoundedAndKeptAsText()
    {
        TBookRoot root;
        TBook* book = root.AddBook();
        TBookValues values;
        // Over a million characters, holding markup, a CDATA terminator, two control characters
        // and entity-like text.
        values.Title = QStringLiteral("<b>]]></b>\x01\x07 100% &amp; ") + QString(1000000, QLatin1Char('x'));
        values.Notes = QStringLiteral("%41 &lt;");
        TXmlDocPtr doc = values.Document(book);
        ReadXML(*book, xmlDocGetRootElement(doc.get()), false);
        // The title is cut to 2000 characters.
        QCOMPARE(book->MainSection().Title.size(), 2000);
        // The two control characters are removed. The markup and the &amp; text stay literal,
        // neither parsed nor decoded.
        QVERIFY(book->MainSection().Title.startsWith(QLatin1String("<b>]]></b> 100% &amp; xx")));
        // Percent signs and entity text in the notes stay as typed.
        QCOMPARE(book->MainSection().Notes, QStringLiteral("%41 &lt;"));
    }

    // A person already in the author list is found again from any spelling of the same name,
    // instead of being added a second time.
    void knownPersonIsReusedAndDuplicatesDropped()
    {
        TBookRoot root;
        TLookupItem* known = root.LookupListForFieldID(fidAuthor)->FindOrAdd(QStringLiteral("J.R.R. Tolkien"));
        // Counted after the known person is added, so any new author entry from the import would
        // show below.
        const int people = root.LookupListForFieldID(fidAuthor)->Count();
        TBook* book = root.AddBook();
        TBookValues values;
        values.Credits
            = {{QStringLiteral("Author"), QStringLiteral("Tolkien, J. R. R. (John Ronald Reuel), 1892-1973")},
                {QStringLiteral("Author"), QStringLiteral("J. R. R. Tolkien")},
                {QStringLiteral("Illustrator"), QStringLiteral("Lee, Alan, 1947-")}};
        TXmlDocPtr doc = values.Document(book);
        ReadXML(*book, xmlDocGetRootElement(doc.get()), false);
        // Three credits arrive, but the two spellings of one person collapse into one credit,
        // which leaves two.
        QCOMPARE(book->MainSection().Credits().Count(), 2);
        // The very item added before the import, compared by pointer.
        QCOMPARE(book->MainSection().Credits().Credit(0)->Person(), known);
        QCOMPARE(root.LookupListForFieldID(fidAuthor)->Count(), people);
        // The illustrator's heading is turned into a plain name, as in personNames.
        QCOMPARE(book->MainSection().Credits().Credit(1)->Person()->Name(), QStringLiteral("Alan Lee"));
    }
};

QTEST_GUILESS_MAIN(TestBookData)
#include "tst_bookdata.moc"
