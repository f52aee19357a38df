/*
 * Exercises the model's XML layer end to end: building a libxml document for one book, a list of
 * books or a whole root, serialising and exporting it to a file, generating XSL cell and header
 * fragments per field, decoding entity and percent escapes, and reading a book element back into
 * the model. The anonymous-namespace helpers walk the built libxml tree by element name so each
 * test can assert on structure and text without string matching. Each test gets a fresh model from
 * init, which fills one book with credits, lookups, covers, a story section and a current loan.
 * cleanup then drops it and clears the image folder setting.
 */
#include "model/book.h"
#include "model/errors.h"
#include "model/loan.h"
#include "model/modelsettings.h"
#include "model/textutil.h"
#include "model/xmldocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <libxml/tree.h>

namespace {

// Converts a libxml node name, stored as UTF-8 bytes, into a QString for comparisons.
QString Name(xmlNodePtr node)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(node->name));
}

// Collects only element children, so text, CDATA and other node types never appear in the returned
// order lists.
QStringList ChildNames(xmlNodePtr element)
{
    QStringList names;
    for (xmlNodePtr n = element->children; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE)
            names << Name(n);
    }
    return names;
}

// Returns the first element child with the given name; a null element yields null, which lets At
// keep walking after a missing step without crashing.
xmlNodePtr Child(xmlNodePtr element, const char* name)
{
    for (xmlNodePtr n = element ? element->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && Name(n) == QLatin1String(name))
            return n;
    }
    return nullptr;
}

// "a/b/c" below element.
xmlNodePtr At(xmlNodePtr element, const QString& path)
{
    // Each path segment descends one level; for "mainsection/title" the first step finds
    // mainsection under the book and the second finds title under that.
    for (const QString& part : path.split(u'/')) {
        element = Child(element, part.toUtf8().constData());
        // Stops at the first missing segment, so callers can test a whole path for absence with a
        // single null check.
        if (!element)
            return nullptr;
    }
    return element;
}

QString Text(xmlNodePtr node)
{
    // A readable marker instead of a crash makes a failed QCOMPARE report what was missing when a
    // path does not resolve.
    if (!node)
        return QStringLiteral("<absent>");
    // xmlNodeGetContent concatenates all descendant text and returns a libxml-allocated buffer,
    // which must be released with xmlFree after copying it into a QString.
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

xmlNodePtr FirstBook(xmlDocPtr doc)
{
    // The built document nests books as bookinfo/booklist/book, so this finds the first book
    // element or null.
    return At(xmlDocGetRootElement(doc), QStringLiteral("booklist/book"));
}

} // namespace

// Each test slot builds a document from the fixture model and checks element order, content,
// escaping and the round trip back into the model.
class TestXmlDocument final : public QObject
{
    Q_OBJECT

private:
    // Holds the image folder and exported files; init points ModelSettings().ImageFolder at it so
    // cover paths resolve inside it.
    QTemporaryDir m_dir;
    // Recreated by every init and destroyed by cleanup, so no test sees another test's books,
    // lookups or loans.
    std::unique_ptr<TBookRoot> m_root;
    TBook* m_book = nullptr;
    TBookSection* m_story = nullptr;

    // Goes through the lookup list registered for the field id and calls FindOrAdd with the name,
    // so tests obtain lookup items without building lists by hand.
    TLookupItem* Lookup(int fieldID, const QString& name)
    {
        return m_root->LookupListForFieldID(fieldID)->FindOrAdd(name);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The trailing slash is appended because the cover test expects the folder joined directly
        // with the bare file name.
        ModelSettings().ImageFolder = m_dir.path() + u'/';
        // Only the front cover file is written to disk; the back cover name points at a file that
        // is never created, which the cover test relies on.
        QFile cover(m_dir.filePath(QStringLiteral("front.jpg")));
        QVERIFY(cover.open(QIODevice::WriteOnly));
        cover.write("jpeg");
        cover.close();

        m_root = std::make_unique<TBookRoot>();
        m_book = m_root->AddBook();
        TBookSection& main = m_book->MainSection();
        // The ampersand in this title is what makes it a CDATA section, whereas the subtitle has
        // none and stays a plain text node.
        main.Title = QStringLiteral("Fire & Ice");
        main.SubTitle = QStringLiteral("A Saga");
        main.UserText1 = QStringLiteral("signed");
        main.Rating = 8;
        main.PageCount = 412;
        // The cast is needed to call SetURL, which the person element later writes out as its url
        // child.
        auto* author = static_cast<TPersonLookupItem*>(Lookup(fidAuthor, QStringLiteral("Ursula Le Guin")));
        author->SetURL(QStringLiteral("https://example.org/ulg"));
        main.Credits().AddCredit(fidAuthor, author);
        main.Credits().AddCredit(fidIllustrator, Lookup(fidIllustrator, QStringLiteral("Ruth Robbins")));
        m_book->FrontCoverFile = QStringLiteral("front.jpg");
        m_book->BackCoverFile = QStringLiteral("missing-back.jpg");
        m_book->ISBN = QStringLiteral("0-553-38368-0");
        m_book->Publisher = Lookup(fidPublisher, QStringLiteral("Parnassus"));
        m_book->Genres().Add(Lookup(fidGenre, QStringLiteral("Fantasy")));
        m_book->PublicationDate().SetYear(Lookup(fidPublicationYear, QStringLiteral("1968")));
        m_book->PublicationDate().SetMonth(9);
        m_book->Printing = 3;
        // A story section with its own title but no credits or user text of its own, used to check
        // which values it inherits from the book.
        m_story = static_cast<TBookSection*>(m_book->Sections().AddNew());
        m_story->Title = QStringLiteral("The Rule of Names");

        // The loan refers to the book and the book refers back to it as the current loan, so the
        // book element gets a loan child.
        auto* loan = static_cast<TLoanInfo*>(m_root->Loans().AddNew());
        loan->SetLoanedItem(m_book);
        loan->SetBorrower(Lookup(fidLoanedTo, QStringLiteral("Ged Sparrowhawk")));
        loan->SetLoanDate(DateToDays(QDate(2024, 3, 1)));
        m_book->SetCurrentLoan(loan);
    }

    void cleanup()
    {
        // Resetting the root here means m_book and m_story are only used between init and cleanup.
        m_root.reset();
        ModelSettings().ImageFolder.clear();
    }

    // The expected list shows both the fixed order and the omissions: coverback is absent because
    // its file does not exist, and format, url and coverprice are absent because they are empty.
    void bookElementsComeInFixedOrderAndOmitEmptyValues()
    {
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), *m_root, *m_book);
        const QStringList names = ChildNames(FirstBook(doc.get()));
        QCOMPARE(names, (QStringList{"id", "index", "mainsection", "incollection", "rare", "coverfront", "publisher",
                                     "purchasedate", "publicationdate", "isbn", "genres", "loan", "sections",
                                     "printing", "firstedition", "extras", "height", "width", "readit",
                                     "readingdate"}));
        QCOMPARE(ChildNames(At(FirstBook(doc.get()), "mainsection")),
                 (QStringList{"title", "subtitle", "myrating", "pagecount", "usertext1", "credits", "characters",
                              "original"}));
    }

    // A book with no values still gets its container and date elements, while optional ones such
    // as loan and format disappear entirely.
    void emptyBookKeepsTheStructuralElements()
    {
        TBookRoot root;
        TBook* book = root.AddBook();
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), root, *book);
        const QStringList names = ChildNames(FirstBook(doc.get()));
        for (const char* name : {"mainsection", "purchasedate", "publicationdate", "genres", "sections", "extras",
                                 "readingdate"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
        QVERIFY(!names.contains(QLatin1String("loan")));
        QVERIFY(!names.contains(QLatin1String("format")));
    }

    void documentHasRootMetadataAndStylesheet()
    {
        TXmlDocPtr doc = NewXmlDocument();
        // The quotes in the stylesheet path are written as %22 in the href, as the
        // processing-instruction check below expects.
        BuildXMLDocument(doc.get(), *m_root, QStringLiteral("/t/view \"x\".xsl"));
        const QString xml = QString::fromUtf8(XmlToBytes(doc.get()));
        QVERIFY(xml.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));
        QVERIFY(xml.contains(QLatin1String("<?xml-stylesheet type=\"text/xsl\" href=\"/t/view %22x%22.xsl\"?>")));
        xmlNodePtr top = xmlDocGetRootElement(doc.get());
        QCOMPARE(Name(top), QStringLiteral("bookinfo"));
        QVERIFY(xmlHasProp(top, reinterpret_cast<const xmlChar*>("creationdate")));
        QCOMPARE(ChildNames(top), (QStringList{"bookmetadata", "booklist"}));
        // Building from the root alone writes metadata and an empty booklist with no book
        // elements.
        QCOMPARE(ChildNames(At(top, "booklist")), QStringList());
        // Only fields below 1000, in table order, with name and label.
        const QString meta = xml.section(QLatin1String("<bookmetadata>"), 1).section(QLatin1String("</bookmetadata>"), 0, 0);
        QVERIFY(meta.contains(QLatin1String("<field name=\"Title\" label=\"Title\"/>")));
        QVERIFY(!meta.contains(QLatin1String("Number of Issues")));
        QVERIFY(!meta.contains(QLatin1String("\"Sort Name\"")));
    }

    void textWithAmpersandIsCdataOtherwisePlain()
    {
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), *m_root, *m_book);
        xmlNodePtr title = At(FirstBook(doc.get()), "mainsection/title");
        // The title's first child node decides the encoding: CDATA here because the title contains
        // an ampersand.
        QCOMPARE(title->children->type, XML_CDATA_SECTION_NODE);
        QCOMPARE(Text(title), QStringLiteral("Fire & Ice"));
        QCOMPARE(At(FirstBook(doc.get()), "mainsection/subtitle")->children->type, XML_TEXT_NODE);
    }

    void coverIsResolvedAndWrittenOnlyWhenTheFileExists()
    {
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), *m_root, *m_book);
        // The stored file name is resolved against the image folder, so the element holds the full
        // path inside the temporary directory.
        QCOMPARE(Text(At(FirstBook(doc.get()), "coverfront")), m_dir.filePath(QStringLiteral("front.jpg")));
        // No coverback element is written because the referenced file was never created.
        QVERIFY(!At(FirstBook(doc.get()), "coverback"));
    }

    void creditsLoanDatesAndLookupContent()
    {
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), *m_root, *m_book);
        xmlNodePtr book = FirstBook(doc.get());
        xmlNodePtr credits = At(book, "mainsection/credits");
        // Two credits appear in the order AddCredit was called: author first, illustrator second.
        QCOMPARE(ChildNames(credits), (QStringList{"credit", "credit"}));
        QCOMPARE(Text(At(credits, "credit/role")), QStringLiteral("Author"));
        xmlNodePtr person = At(credits, "credit/person");
        QCOMPARE(ChildNames(person), (QStringList{"displayname", "sortname", "url"}));
        QCOMPARE(Text(Child(person, "url")), QStringLiteral("https://example.org/ulg"));
        // credits->last is the second credit element, since the built tree contains only element
        // children under credits.
        QCOMPARE(Text(At(credits->last, "role")), QStringLiteral("Illustrator"));

        QCOMPARE(Text(At(book, "publicationdate/year/displayname")), QStringLiteral("1968"));
        QCOMPARE(Text(At(book, "publicationdate/month")), QStringLiteral("9"));
        // Only year and month were set, so no day element is written.
        QVERIFY(!At(book, "publicationdate/day"));
        // The date text is the model's own formatted text, so this test does not depend on the
        // display format.
        QCOMPARE(Text(At(book, "publicationdate/date")), m_book->PublicationDate().GetText());
        QCOMPARE(Text(At(book, "printing")), QStringLiteral("3"));

        xmlNodePtr loan = At(book, "loan");
        // All loan date elements are always present, but returndate has no children because the
        // loan is still open.
        QCOMPARE(ChildNames(loan), (QStringList{"loanedto", "loandate", "duedate", "returndate", "overdue"}));
        QCOMPARE(Text(At(loan, "loanedto/displayname")), QStringLiteral("Ged Sparrowhawk"));
        // Loan dates are stored as day numbers and formatted through FormatShortDate, so the
        // expectation uses the same conversion.
        QCOMPARE(Text(At(loan, "loandate/date")), FormatShortDate(DateToDays(QDate(2024, 3, 1))));
        QCOMPARE(ChildNames(At(loan, "returndate")), QStringList());
    }

    void sectionShowsInheritedBookValues()
    {
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), *m_root, *m_book);
        xmlNodePtr section = At(FirstBook(doc.get()), "sections/section");
        QCOMPARE(Text(Child(section, "title")), QStringLiteral("The Rule of Names"));
        // User Text 1 inherits; the story has no own credits and is credited like its book.
        QCOMPARE(Text(Child(section, "usertext1")), QStringLiteral("signed"));
        // The story has no credits of its own, so the book's author is written under the section's
        // credits.
        QCOMPARE(Text(At(section, "credits/credit/person/displayname")), QStringLiteral("Ursula Le Guin"));
        QVERIFY(!Child(section, "subtitle")); // does not inherit
    }

    void storyInheritsCreditsPerRole()
    {
        // The story names its own translator and illustrator: the book's author still credits it, the book's
        // illustrator does not.
        m_story->Credits().AddCredit(fidTranslator, Lookup(fidTranslator, QStringLiteral("Tess Tr")));
        // The story's own illustrator replaces the book's illustrator for this role, while the
        // author role, which the story lacks, is still inherited.
        m_story->Credits().AddCredit(fidIllustrator, Lookup(fidIllustrator, QStringLiteral("Ida Ill")));
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), *m_root, *m_book);
        xmlNodePtr credits = At(FirstBook(doc.get()), "sections/section/credits");
        QStringList roles;
        QStringList persons;
        // Own credits come first in the order they were added, then the inherited author, giving
        // Translator, Illustrator, Author.
        for (xmlNodePtr credit = credits->children; credit; credit = credit->next) {
            roles << Text(Child(credit, "role"));
            persons << Text(At(credit, "person/displayname"));
        }
        QCOMPARE(roles, (QStringList{"Translator", "Illustrator", "Author"}));
        QCOMPARE(persons, (QStringList{"Tess Tr", "Ida Ill", "Ursula Le Guin"}));
        // The list column of the same story says the same.
        QCOMPARE(m_story->getValueAsTextByID(fidAuthor), QStringLiteral("Ursula Le Guin"));
        QCOMPARE(m_story->getValueAsTextByID(fidIllustrator), QStringLiteral("Ida Ill"));
    }

    void listDocumentHoldsEveryBookInListOrder()
    {
        TBook* second = m_root->AddBook();
        second->MainSection().Title = QStringLiteral("Second");
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), *m_root, m_root->Books());
        QCOMPARE(ChildNames(At(xmlDocGetRootElement(doc.get()), "booklist")), (QStringList{"book", "book"}));
        // The root's last child is booklist and its last child is the last book, so this checks
        // that the second book keeps its list position.
        QCOMPARE(Text(At(xmlDocGetRootElement(doc.get())->last->last, "mainsection/title")), QStringLiteral("Second"));
    }

    void exportedFileParsesBack()
    {
        const QString path = m_dir.filePath(QStringLiteral("out.xml"));
        QString error;
        QVERIFY2(ExportXmlToFile(*m_root, path, &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The exported file begins with the three-byte UTF-8 byte order mark, which is stripped
        // before parsing the rest.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(ParseXml(bytes.mid(3), &error));
    }

    void valueTextsAreUtf8WithoutCharactersXmlCannotHold_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("cdata");
        QTest::newRow("plain") << "Earthsea" << QByteArray("Earthsea") << false;
        // Greater-than and quotes alone do not force CDATA; only ampersand and less-than do, as
        // the rows below show.
        QTest::newRow("greater-than and quote stay text") << "a > \"b\"" << QByteArray("a > \"b\"") << false;
        QTest::newRow("less-than") << "a < b" << QByteArray("a < b") << true;
        // Controls below space are removed except tab, newline and carriage return, so "a", 0x01,
        // "b", 0x1F, tab, "c" becomes "ab", tab, "c".
        QTest::newRow("controls dropped, tab/newline/return kept")
            << QString::fromUtf16(u"a\u0001b\u001F\tc\nd\re") << QByteArray("ab\tc\nd\re") << false;
        QTest::newRow("two and three byte") << QString::fromUtf16(u"Caf\u00e9 \u20ac") << QByteArray("Caf\xC3\xA9 \xE2\x82\xAC")
                                            << false;
        // The two non-characters at the top of the basic plane are dropped, leaving "xy".
        QTest::newRow("non-characters dropped") << QString::fromUtf16(u"x\uFFFEy\uFFFF") << QByteArray("xy") << false;
        // A character outside the basic plane is written as four UTF-8 bytes, and the ampersand in
        // the title makes this row CDATA.
        QTest::newRow("outside the basic plane") << QString::fromUtf16(u"\U0001D11E & clef")
                                                 << QByteArray("\xF0\x9D\x84\x9E & clef") << true;
        // An unpaired high surrogate is expected to pass through exactly as QString::toUtf8
        // converts it, so the row compares against that conversion rather than fixed bytes.
        const QString lone = QString::fromUtf16(u"a") + QChar(0xD800) + QStringLiteral("b");
        QTest::newRow("lone surrogate as Qt converts it") << lone << lone.toUtf8() << false;
    }

    void valueTextsAreUtf8WithoutCharactersXmlCannotHold()
    {
        QFETCH(QString, title);
        QFETCH(QByteArray, content);
        QFETCH(bool, cdata);
        m_book->MainSection().Title = title;
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), *m_root, *m_book);
        xmlNodePtr text = At(FirstBook(doc.get()), "mainsection/title")->children;
        QCOMPARE(text->type, cdata ? XML_CDATA_SECTION_NODE : XML_TEXT_NODE);
        // text->content holds the node's raw stored string, so this compares the cleaned UTF-8
        // bytes rather than escaped markup.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(text->content)), content);
    }

    void exportedFileHasTheBytesOfTheListDocument()
    {
        // A second, awkward book: markup, a CDATA end inside CDATA, controls, quotes, no sections.
        TBook* second = m_root->AddBook();
        // The sequence that would end a CDATA section appears inside a title that also needs CDATA
        // because of the ampersand and less-than.
        second->MainSection().Title = QStringLiteral("a ]]> b & <c>");
        second->MainSection().Notes = QString::fromUtf16(u"line\r\nnext \"q\"\u0007 \u00e9\U0001F600");
        second->Format = Lookup(fidFormat, QStringLiteral("Hardcover"));
        second->Genres().Add(Lookup(fidGenre, QStringLiteral("Fantasy")));
        second->Genres().Add(Lookup(fidGenre, QStringLiteral("Poetry & Verse")));
        m_root->AddBook(); // empty

        // The creation date attribute differs between two builds, so it is cut out before
        // comparing: 14 is the length of the searched prefix, and the removed span runs from its
        // start through the closing quote.
        const auto withoutCreationDate = [](QByteArray bytes) {
            const qsizetype at = bytes.indexOf("creationdate=\"");
            return bytes.remove(at, bytes.indexOf('"', at + 14) - at + 1);
        };
        // The same comparison runs on the populated root and on an empty root; only the empty one
        // should produce a self-closing booklist.
        for (bool empty : {false, true}) {
            TBookRoot emptyRoot;
            const TRootItem& root = empty ? static_cast<const TRootItem&>(emptyRoot) : *m_root;
            TXmlDocPtr doc = NewXmlDocument();
            BuildXMLDocument(doc.get(), root, root.Items());
            // The expected file bytes are the byte order mark followed by the serialised list
            // document built from all items.
            const QByteArray expected = "\xEF\xBB\xBF" + XmlToBytes(doc.get());

            const QString path = m_dir.filePath(QStringLiteral("all.xml"));
            QString error;
            QVERIFY2(ExportXmlToFile(root, path, &error), qPrintable(error));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray written = file.readAll();
            QCOMPARE(withoutCreationDate(written), withoutCreationDate(expected));
            QCOMPARE(written.contains("<booklist/>"), empty);
        }
    }

    void fragments_data()
    {
        QTest::addColumn<int>("fieldID");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("cell");
        // Codes, numbers and dates are kept on one line.
        QTest::addColumn<bool>("oneLine");
        // Multi-valued fields join their items with "; " between entries but not after the last
        // one, using this XSL test.
        const QString sep = QStringLiteral("<xsl:if test=\"position()!=last()\"><xsl:text>; </xsl:text></xsl:if>");
        QTest::newRow("text") << int(fidISBN) << ""
                              << "<xsl:value-of select=\"isbn\"/>" << true;
        QTest::newRow("integer") << int(fidPageCount) << "print"
                                 << "<xsl:value-of select=\"mainsection/pagecount\"/>" << true;
        QTest::newRow("money") << int(fidCoverPrice) << ""
                               << "<xsl:value-of select=\"coverprice\"/>" << true;
        QTest::newRow("yes/no") << int(fidRare) << "exportindex"
                                << "<xsl:value-of select=\"rare\"/>" << false;
        QTest::newRow("file") << int(fidFrontCover) << ""
                              << "<xsl:value-of select=\"coverfront\"/>" << false;
        QTest::newRow("web address") << int(fidBookURL) << "print"
                                     << "<xsl:value-of select=\"url\"/>" << false;
        // In the export index the web address becomes a link, written only when the url is not
        // empty.
        QTest::newRow("web address in index") << int(fidBookURL) << "exportindex"
                                              << "<xsl:if test=\"url!=''\"><a href=\"{url}\">URL</a></xsl:if>" << false;
        QTest::newRow("date") << int(fidPublicationDate) << ""
                              << "<xsl:value-of select=\"publicationdate/date\"/>" << true;
        QTest::newRow("lookup single") << int(fidFormat) << ""
                                       << "<xsl:value-of select=\"format/displayname\"/>" << false;
        QTest::newRow("series") << int(fidSeries) << ""
                                << "<xsl:value-of select=\"mainsection/series/displayname\"/>" << false;
        QTest::newRow("lookup multiple")
            << int(fidGenre) << ""
            << "<xsl:for-each select=\"genres/genre\"><xsl:value-of select=\"displayname\"/>" + sep + "</xsl:for-each>"
            << false;
        QTest::newRow("url lookup single print") << int(fidPublisher) << "print"
                                                 << "<xsl:value-of select=\"publisher/displayname\"/>" << false;
        // Lookups that carry a url become links when the url is set and plain names otherwise; in
        // print mode, in the row above, only the name is written.
        QTest::newRow("url lookup single")
            << int(fidPublisher) << ""
            << "<xsl:choose><xsl:when test=\"publisher/url!=''\"><a href=\"{publisher/url}\"><xsl:value-of "
               "select=\"publisher/displayname\"/></a></xsl:when><xsl:otherwise><xsl:value-of "
               "select=\"publisher/displayname\"/></xsl:otherwise></xsl:choose>"
            << false;
        QTest::newRow("person multiple print")
            << int(fidCharacter) << "print"
            << "<xsl:for-each select=\"mainsection/characters/character\"><xsl:value-of select=\"displayname\"/>" + sep
                + "</xsl:for-each>"
            << false;
        QTest::newRow("person multiple")
            << int(fidCharacter) << "exportindex"
            << "<xsl:for-each select=\"mainsection/characters/character\"><xsl:choose><xsl:when test=\"url!=''\"><a "
               "href=\"{url}\"><xsl:value-of select=\"displayname\"/></a></xsl:when><xsl:otherwise><xsl:value-of "
               "select=\"displayname\"/></xsl:otherwise></xsl:choose>"
                + sep + "</xsl:for-each>"
            << false;
        QTest::newRow("credit print")
            << int(fidAuthor) << "print"
            << "<xsl:for-each select=\"mainsection/credits/credit[role='Author']\"><xsl:value-of "
               "select=\"person/displayname\"/>"
                + sep + "</xsl:for-each>"
            << false;
        // Outside print mode each credited person is rendered through the person template instead
        // of just the display name.
        QTest::newRow("credit")
            << int(fidAuthor) << ""
            << "<xsl:for-each select=\"mainsection/credits/credit[role='Author']\"><xsl:apply-templates "
               "select=\"person\"/>"
                + sep + "</xsl:for-each>"
            << false;
    }

    void fragments()
    {
        QFETCH(int, fieldID);
        QFETCH(QString, mode);
        QFETCH(QString, cell);
        QFETCH(bool, oneLine);
        const TDataField* field = m_root->MetaInfo().FieldByID(fieldID);
        // oneLine rows add the nowrap style, so codes, numbers and dates do not wrap inside their
        // cell.
        const QString td = oneLine ? QStringLiteral("<TD class=\"value\" style=\"white-space: nowrap\">")
                                   : QStringLiteral("<TD class=\"value\">");
        // Each fragment is one table cell terminated by CRLF.
        QCOMPARE(GetXslValue(*field, lvMain, mode), td + cell + "</TD>\r\n");
    }

    void headersAndValuesFollowTheColumnList()
    {
        TDataField* title = m_root->MetaInfo().FieldByID(fidTitle);
        // The label contains an ampersand, but headers read the label from the document's metadata
        // through an XPath instead of embedding it, so it needs no escaping here.
        title->SetLabel(QStringLiteral("&Name"));
        TColumnFieldRefList columns(m_root.get(), lvMain);
        columns.AddColumnField(title, 100);
        columns.AddColumnField(m_root->MetaInfo().FieldByID(fidISBN), 100);
        // Headers follow the column list order, one per column, each CRLF terminated.
        QCOMPARE(GetXslHeaders(columns, lvMain, QString()),
                 QStringLiteral("<TH class=\"header\"><xsl:value-of select=\"/bookinfo/bookmetadata/field[@name='Title']/@label\"/></TH>\r\n"
                                "<TH class=\"header\"><xsl:value-of select=\"/bookinfo/bookmetadata/field[@name='ISBN']/@label\"/></TH>\r\n"));
        // Values follow the same order; only ISBN gets nowrap, matching the text row of the
        // fragment table.
        QCOMPARE(GetXslValues(columns, lvMain, QStringLiteral("print")),
            QStringLiteral(
                "<TD class=\"value\"><xsl:value-of select=\"mainsection/title\"/></TD>\r\n"
                "<TD class=\"value\" style=\"white-space: nowrap\"><xsl:value-of select=\"isbn\"/></TD>\r\n"));
    }

    void fieldWithoutPathRaises()
    {
        try {
            // A field with no XML tag name cannot produce a select path, so GetXslValue is
            // expected to throw EData naming the field id.
            GetXslValue(*m_root->MetaInfo().FieldByID(fidBookTitle), lvMain, QString());
            QFAIL("no exception");
        } catch (const EData& e) {
            QCOMPARE(e.Message(), QStringLiteral("Field id 119 has no XML tagname."));
        }
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        // Named entities are replaced, and &nbsp; comes out as the plain space written in the
        // expected string.
        QTest::newRow("named") << "a &amp; b &lt;c&gt; &quot;q&quot;&nbsp;x" << "a & b <c> \"q\" x";
        // Only one decoding pass is made, so "&amp;lt;" leaves "&lt;" rather than "<".
        QTest::newRow("decoded once") << "&amp;lt;" << "&lt;";
        QTest::newRow("decimal") << "&#65;&#233;" << "A\u00e9";
        QTest::newRow("hex") << "&#x2D;" << "-";
        // A numeric reference with non-digit characters is replaced by a space, while one without
        // a closing semicolon is left untouched.
        QTest::newRow("not a number") << "a&#zz;b" << "a b";
        QTest::newRow("no end") << "a&#65" << "a&#65";
        // Percent escapes are decoded as UTF-8 bytes: %2D gives a hyphen, and %C3%A9 gives one
        // accented character.
        QTest::newRow("percent") << "0-553%2D38368" << "0-553-38368";
        QTest::newRow("percent utf-8") << "Caf%C3%A9" << "Caf\u00e9";
        // A percent sign not followed by two hex digits is kept as it is.
        QTest::newRow("plain percent") << "100% sure" << "100% sure";
    }

    void decoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(DecodeXmlText(text), decoded);
    }

    void readingFillsEmptyValuesOrOverwrites_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("keep") << false;
        QTest::newRow("overwrite") << true;
    }

    void readingFillsEmptyValuesOrOverwrites()
    {
        QFETCH(bool, overwrite);
        // The libxml parser resolves "&amp;" once and DecodeXmlText resolves what is left, so
        // "&amp;#38;" ends as "&" and "&amp;amp;" ends as "&".
        const QByteArray xml =
            "<book><title>New Title</title><isbn>0-553%2D38368-0X</isbn><url>http://x/&amp;#38;</url>"
            "<notes>n &amp;amp; m</notes><pagecount>300</pagecount><coverprice>7.5</coverprice>"
            "<width>12.6</width><height>abc</height><lccn>PS3562</lccn><printing>5</printing>"
            "<publisher><displayname>Ace</displayname><url>http://ace</url></publisher>"
            "<format>Paperback</format>"
            "<publicationdate><year>1975</year><month>2</month></publicationdate>"
            "<genres><genre><displayname>Science Fiction</displayname></genre></genres>"
            "<credits><credit><role>Author</role><person><displayname>Tolkien, J.R.R.</displayname></person></credit>"
            "<credit><role>Nobody</role><person><displayname>X</displayname></person></credit></credits>"
            "</book>";
        QString error;
        TXmlDocPtr doc = ParseXml(xml, &error);
        QVERIFY2(doc, qPrintable(error));
        // overwrite decides whether values already set in the fixture book are replaced; values
        // that were empty are filled in either way.
        ReadXML(*m_book, xmlDocGetRootElement(doc.get()), overwrite);

        TBookSection& main = m_book->MainSection();
        QCOMPARE(main.Title, overwrite ? QStringLiteral("New Title") : QStringLiteral("Fire & Ice"));
        // In overwrite mode the %2D escape is decoded, giving a normal hyphen in the ISBN.
        QCOMPARE(m_book->ISBN, overwrite ? QStringLiteral("0-553-38368-0X") : QStringLiteral("0-553-38368-0"));
        QCOMPARE(m_book->URL, QStringLiteral("http://x/&"));
        QCOMPARE(main.Notes, QStringLiteral("n & m"));
        QCOMPARE(main.PageCount, overwrite ? 300 : 412);
        // The price is stored as a scaled integer: 7.5 becomes 75000, a factor of 10000.
        QCOMPARE(m_book->CoverPrice, qint64(75000));
        // 12.6 is rounded to 13, and the unparsable "abc" height is expected to leave 0.
        QCOMPARE(m_book->Width, 13);
        QCOMPARE(m_book->Height, 0);
        QCOMPARE(m_book->LCCN, QStringLiteral("PS3562"));
        QCOMPARE(m_book->Printing, overwrite ? 5 : 3);
        QCOMPARE(m_book->Publisher->Name(), overwrite ? QStringLiteral("Ace") : QStringLiteral("Parnassus"));
        QCOMPARE(m_book->Format->Name(), QStringLiteral("Paperback"));
        QCOMPARE(m_book->PublicationDate().Year()->Name(), overwrite ? QStringLiteral("1975") : QStringLiteral("1968"));
        // Genres are not appended: keep mode leaves the one existing genre, and overwrite mode
        // replaces it with the one read.
        QCOMPARE(m_book->Genres().Count(), 1);
        QCOMPARE(m_book->Genres().Item(0)->Name(), overwrite ? QStringLiteral("Science Fiction") : QStringLiteral("Fantasy"));

        // Credits: new ones are added unless overwriting; an unknown role is skipped.
        QCOMPARE(main.Credits().Count(), overwrite ? 1 : 3);
        // Keep mode appends the new author after the two existing credits at index 2; overwrite
        // leaves it alone at index 0.
        auto* tolkien = static_cast<TPersonLookupItem*>(main.Credits().Credit(overwrite ? 0 : 2)->Person());
        // A "Last, First" display name is split into sort name and first name, and the shown name
        // is rebuilt as first name then sort name.
        QCOMPARE(tolkien->SortName(), QStringLiteral("Tolkien"));
        QCOMPARE(tolkien->FirstName(), QStringLiteral("J.R.R."));
        QCOMPARE(tolkien->Name(), QStringLiteral("J.R.R. Tolkien"));
    }
};

// Runs the test class under a core application with no GUI; the moc include supplies the Q_OBJECT
// code for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestXmlDocument)
#include "tst_xmldocument.moc"
