/*
 * Exercises the template layer end to end: scanning .cti info files into a TTemplateList,
 * remembering the chosen details template in a TRegIniFile, generating custom print and export
 * templates from base files, and transforming a small book collection through shipped and
 * hand-written XSL stylesheets with TXslTransform. initTestCase writes a cover image into a shared
 * temporary folder, points the model's image folder at it, opens a settings file there and builds
 * three books. Later test functions share that m_root and m_settings, so tests that write settings
 * or change a book undo this before they return. Rendering checks write HTML through
 * RenderItemToFile and read it back, and TXmlProcess is checked last on the list document it
 * builds.
 */
#include "model/book.h"
#include "model/loan.h"
#include "model/modelsettings.h"
#include "model/textutil.h"
#include "model/xmldocument.h"
#include "output/render.h"
#include "output/templates.h"
#include "output/xmlprocess.h"
#include "uikit/templatemenus.h"
#include "output/xsltransform.h"
#include "util/regini.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates or truncates the file and writes the bytes. A failed QVERIFY only returns from this
// helper, so the calling test goes on and fails later on its own content checks.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns the whole file decoded as UTF-8, or an empty string when it cannot be opened, so a
// missing output shows up as a failed content comparison rather than an error here.
QString ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Builds info file text from a product, a stylesheet file name, a template type and an item level.
// The description is written as "D &amp; " plus the file name, so Cti("Book", "a.xsl") must scan
// back as the description "D & a.xsl". Thumbnails are always marked as supported.
QByteArray Cti(const QByteArray& product, const QByteArray& file, const QByteArray& type = "view",
               const QByteArray& level = "2")
{
    return "<?xml version=\"1.0\"?><template><product>" + product + "</product><description>D &amp; " + file
           + "</description><filename>" + file + "</filename><template_type>" + type + "</template_type><item_type>"
           + level + "</item_type><supports_thumbnails>yes</supports_thumbnails></template>";
}

} // namespace

class TestTemplates final : public QObject
{
    Q_OBJECT

private:
    // Shared folder for the whole run. It holds the cover image, the settings ini file and the
    // rendered pages.
    QTemporaryDir m_dir;
    // Collection built once in initTestCase. Book(0), Book(1) and Book(2) in later tests are the
    // three books in the order BuildCollection adds them.
    std::unique_ptr<TBookRoot> m_root;
    // Ini-backed settings handed to every TTemplateList, which reads and writes its selection and
    // generation options here.
    std::unique_ptr<TRegIniFile> m_settings;

    // Returns the entry with this name in the lookup list for fieldID, adding it when absent, so a
    // repeated name gives the same item.
    TLookupItem* Lookup(int fieldID, const QString& name)
    {
        return m_root->LookupListForFieldID(fieldID)->FindOrAdd(name);
    }

    // Three books: a rich one with cover, loan and stories, one with markup in its texts, an empty one.
    void BuildCollection()
    {
        // Replaces any earlier collection, so calling this again starts from an empty root.
        m_root = std::make_unique<TBookRoot>();
        TBook* book = m_root->AddBook();
        TBookSection& main = book->MainSection();
        main.Title = QStringLiteral("The Left Hand of Darkness");
        main.SubTitle = QStringLiteral("A Hainish Novel");
        main.Plot = QStringLiteral("An envoy on the winter planet Gethen.");
        main.Notes = QStringLiteral("Signed by the author.");
        main.Rating = 9;
        main.PageCount = 304;
        main.Series = Lookup(fidSeries, QStringLiteral("Hainish Cycle"));
        main.Credits().AddCredit(fidAuthor, Lookup(fidAuthor, QStringLiteral("Ursula K. Le Guin")));
        main.Credits().AddCredit(fidAuthor, Lookup(fidAuthor, QStringLiteral("Second Author")));
        main.Credits().AddCredit(fidCoverArtist, Lookup(fidCoverArtist, QStringLiteral("Leo Dillon")));
        main.Characters().Add(Lookup(fidCharacter, QStringLiteral("Genly Ai")));
        main.OrigTitle = QStringLiteral("Left Hand");
        // Name with a space, relative to the image folder set in initTestCase. The details test
        // expects it as cover%20one.png in the page.
        book->FrontCoverFile = QStringLiteral("cover one.png");
        book->ISBN = QStringLiteral("0-441-47812-3");
        book->URL = QStringLiteral("https://example.org/book?a=1&b=2");
        book->Publisher = Lookup(fidPublisher, QStringLiteral("Ace Books"));
        book->Format = Lookup(fidFormat, QStringLiteral("Paperback"));
        book->Genres().Add(Lookup(fidGenre, QStringLiteral("Science Fiction")));
        book->Extras().Add(Lookup(fidExtras, QStringLiteral("Map")));
        book->PublicationDate().SetYear(Lookup(fidPublicationYear, QStringLiteral("1969")));
        book->Rare = true;
        book->FirstEdition = true;
        book->Dedication = QStringLiteral("For Charles");
        // AddNew returns the base item type, so the new section is cast to TBookSection before its
        // title and start page are set.
        auto* story = static_cast<TBookSection*>(book->Sections().AddNew());
        story->Title = QStringLiteral("Winter's King");
        story->StartPage = 12;
        // The loan is linked both ways: the loan names the book, and the book names the loan as
        // its current one. The details page test looks for the borrower name.
        auto* loan = static_cast<TLoanInfo*>(m_root->Loans().AddNew());
        loan->SetLoanedItem(book);
        loan->SetBorrower(Lookup(fidLoanedTo, QStringLiteral("Estraven")));
        loan->SetLoanDate(DateToDays(QDate(2024, 1, 5)));
        book->SetCurrentLoan(loan);

        TBook* markup = m_root->AddBook();
        // Markup characters, quotes and a CDATA end sequence; markupInValuesStaysText expects them
        // escaped in the rendered page.
        markup->MainSection().Title = QStringLiteral("<b>Tags</b> & \"Quotes\" 'too'");
        markup->MainSection().Plot = QStringLiteral("]]> end of cdata & more");
        // A book with no values at all, which every whole-list transform below includes.
        m_root->AddBook();
    }

    // Folder of the templates shipped with the program; initTestCase stops the run early if it is
    // not a directory.
    QString Templates() const { return ShippedTemplateFolder(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QImage cover(60, 90, QImage::Format_RGB32);
        cover.fill(Qt::darkRed);
        // Saved under the exact front cover name of book 0, so the rendered details page can point
        // at a file that exists.
        QVERIFY(cover.save(m_dir.filePath(QStringLiteral("cover one.png"))));
        // Image folder with a trailing slash; the details test expects the cover URL to be this
        // folder followed by the relative cover name.
        ModelSettings().ImageFolder = m_dir.path() + u'/';
        m_settings = std::make_unique<TRegIniFile>(m_dir.filePath(QStringLiteral("settings.ini")));
        QVERIFY2(QFileInfo(Templates()).isDir(), qPrintable(Templates()));
        BuildCollection();
    }

    // Six info files, one per scan rule: a and f are for Book, b is for BOOK, c names no
    // stylesheet, d is for another product, and e is cut off mid-element. The expected a, b, f
    // shows that the scan ignores case in the product, skips entries without a stylesheet or for
    // another product, and keeps f even though its type and level differ. It also records one
    // error for e.cti.
    void scanKeepsProductTemplatesWithAStylesheet()
    {
        QTemporaryDir folder;
        WriteFile(folder.filePath("a.cti"), Cti("Book", "a.xsl"));
        WriteFile(folder.filePath("b.cti"), Cti("BOOK", "b.xsl"));
        WriteFile(folder.filePath("c.cti"), Cti("Book", ""));
        WriteFile(folder.filePath("d.cti"), Cti("Movie", "d.xsl"));
        WriteFile(folder.filePath("e.cti"), "<template><product>Book");
        WriteFile(folder.filePath("f.cti"), Cti("Book", "a.xsl", "print", "3"));
        TTemplateList list(m_settings.get(), m_root.get());
        list.LoadFromFolder(QStringLiteral("Book"), folder.path());

        QStringList names;
        for (const auto& t : list.Templates())
            names << t->InfoFileName;
        QCOMPARE(names, (QStringList{"a.cti", "b.cti", "f.cti"}));
        QCOMPARE(list.ScanErrors().size(), 1);
        QVERIFY(list.ScanErrors().first().startsWith(QLatin1String("e.cti")));
        QCOMPARE(list.FindByInfoFile("a.cti")->Description, QStringLiteral("D & a.xsl"));
        QVERIFY(list.FindByInfoFile("a.cti")->SupportsThumbnails);
        QCOMPARE(list.FindByInfoFile("f.cti")->ItemType, quint8(3));
        // Lookup by info file name is case sensitive, so A.cti finds nothing.
        QVERIFY(!list.FindByInfoFile("A.cti"));

        // "BOOK" is listed but offered nowhere, since offers compare the product exactly.
        QComboBox combo;
        // Asking for level 2 and type view also leaves out f.cti (print, level 3). That leaves
        // a.cti as the single entry, and as the named selection it is current at index 0.
        FillTemplateCombo(list, &combo, QStringLiteral("a.cti"), 2, QStringLiteral("view"), QStringLiteral("Book"));
        QCOMPARE(combo.count(), 1);
        QCOMPARE(combo.currentIndex(), 0);
        // Combo item data maps back to the very same template object through TemplateOfEntry.
        QCOMPARE(list.TemplateOfEntry(combo.itemData(0)), list.FindByInfoFile("a.cti"));
    }

    void currentDetailsTemplateIsRemembered()
    {
        TTemplateList list(m_settings.get(), m_root.get());
        // No details template has been saved in these settings yet, so the list falls back to
        // view_item_details.cti.
        list.LoadFromFolder(QStringLiteral("Book"), Templates());
        QVERIFY(list.CurrentDetailsTemplate());
        QCOMPARE(list.CurrentDetailsTemplate()->InfoFileName, QStringLiteral("view_item_details.cti"));
        QCOMPARE(list.CurrentXslPath(), QDir(Templates()).filePath(QStringLiteral("view_item_details.xsl")));
        // Selects the plain template. The out-of-range index 999 that follows must leave this
        // selection in place, as the reloaded list below shows.
        list.SelectByIndex(list.IndexOf(list.FindByInfoFile(QStringLiteral("view_item_plain.cti"))));
        list.SelectByIndex(999);
        // Writes the selection into m_settings, where a second list reads it on load.
        list.SaveCurrent();
        TTemplateList again(m_settings.get(), m_root.get());
        again.LoadFromFolder(QStringLiteral("Book"), Templates());
        QCOMPARE(again.CurrentDetailsTemplate()->InfoFileName, QStringLiteral("view_item_plain.cti"));
        // A saved name that is not in the folder makes a reload select nothing and give an empty
        // stylesheet path, instead of falling back to the default.
        m_settings->WriteString(QStringLiteral("XSL"), QStringLiteral("Details View Template"), QStringLiteral("gone.cti"));
        again.LoadFromFolder(QStringLiteral("Book"), Templates());
        QVERIFY(!again.CurrentDetailsTemplate());
        QVERIFY(again.CurrentXslPath().isEmpty());
        // Removing the key brings back the default for later tests.
        m_settings->DeleteKey(QStringLiteral("XSL"), QStringLiteral("Details View Template"));
    }

    void customTemplateGenerationFillsThePlaceholders()
    {
        QTemporaryDir base;
        QTemporaryDir folder;
        // The base files carry every placeholder, and the XSL separates them with |, so the
        // generated text splits into exactly seven parts that can be checked one by one.
        WriteFile(base.filePath("print_template.xsl"),
                  "<x><HEADERDATA/>|<HEADERDATA/>|<BODYDATA/>|<REPORTHEADER/>|<SHOWREPORTDATE/>|<STYLESHEET/>|<SHOWROWSHADING/></x>\n");
        WriteFile(base.filePath("print_template.css"), "body { font-family: <FONTNAME/>; }\n");
        WriteFile(base.filePath("template.cti"),
                  "<t><description><DESCRIPTIONDATA/></description><filename><FILENAMEDATA/></filename>"
                  "<template_type><TEMPLATETYPEDATA/></template_type><item_type><ITEMTYPEDATA/></item_type><product>Book</product></t>\n");
        // Generation options are read from this per-type section. The Shelf description is stored
        // under print2, and the saved template below reports Shelf, so saving takes its
        // description from there.
        const QString section = QStringLiteral("TemplateGeneration\\print");
        m_settings->WriteString(section, QStringLiteral("Report Title"), QStringLiteral("Tom & Jerry"));
        m_settings->WriteBool(section, QStringLiteral("Row shading"), false);
        m_settings->WriteString(section, QStringLiteral("Font Name"), QStringLiteral("Georgia"));
        m_settings->WriteString(QStringLiteral("TemplateGeneration\\print2"), QStringLiteral("Template Description"), QStringLiteral("Shelf"));

        TTemplateList list(m_settings.get(), m_root.get());
        list.LoadFromFolder(QStringLiteral("Book"), folder.path());
        list.SetBaseFolder(base.path());
        // Writes print_item_customlist files into the scanned folder, not the base folder, and
        // returns a template without thumbnail support.
        TTemplate* custom = list.GetCustomTemplate(2, QStringLiteral("print"));
        QCOMPARE(custom->XslFileName, QStringLiteral("print_item_customlist.xsl"));
        QCOMPARE(custom->InfoFileName, QStringLiteral("print_item_customlist.cti"));
        QVERIFY(!custom->SupportsThumbnails);

        const QString xsl = ReadFile(folder.filePath("print_item_customlist.xsl"));
        const QStringList parts = xsl.split(u'|');
        QCOMPARE(parts.size(), 7);
        QVERIFY(parts[0].contains(QLatin1String("field[@name='Title']/@label")));
        // Only the first HEADERDATA is filled (its header cell holds the Title label path); the
        // second occurrence is left unchanged.
        QCOMPARE(parts[1], QStringLiteral("<HEADERDATA/>"));
        QVERIFY(parts[2].startsWith(QLatin1String(
            "<TD class=\"value\" style=\"white-space: nowrap\"><xsl:value-of select=\"index\"/></TD>\r\n")));
        // The report title is XML-escaped, so & comes out as &amp;.
        QCOMPARE(parts[3], QStringLiteral("Tom &amp; Jerry"));
        // The report date option was never written and comes out as Yes, while row shading, set
        // false above, comes out as No.
        QCOMPARE(parts[4], QStringLiteral("Yes"));
        QCOMPARE(parts[5], QStringLiteral("print_item_customlist.css"));
        QVERIFY(parts[6].startsWith(QLatin1String("No</x>\r\n")));
        // CSS placeholders are filled as well, and line breaks in both generated files are written
        // as CR LF.
        QCOMPARE(ReadFile(folder.filePath("print_item_customlist.css")), QStringLiteral("body { font-family: Georgia; }\r\n"));
        // The working customlist files are not a named copy. Passing true as the third argument,
        // as below, writes print_item_mylist files and a .cti that a rescan picks up.
        QVERIFY(!QFile::exists(folder.filePath("print_item_mylist.cti")));

        QVERIFY(list.GenerateCustomTemplate(2, QStringLiteral("print"), true));
        QVERIFY(QFile::exists(folder.filePath("print_item_mylist.xsl")));
        QVERIFY(QFile::exists(folder.filePath("print_item_mylist.css")));
        list.LoadFromFolder(QStringLiteral("Book"), folder.path());
        TTemplate* saved = list.FindByInfoFile(QStringLiteral("print_item_mylist.cti"));
        QVERIFY(saved);
        QCOMPARE(saved->Description, QStringLiteral("Shelf"));
        QCOMPARE(saved->XslFileName, QStringLiteral("print_item_mylist.xsl"));
        QCOMPARE(saved->TemplateType, QStringLiteral("print"));
        // Erasing the parent section removes the options of every type, so later generation tests
        // start from defaults.
        m_settings->EraseSection(QStringLiteral("TemplateGeneration"));
    }

    void missingBaseFileIsReported()
    {
        QTemporaryDir folder;
        TTemplateList list(m_settings.get(), m_root.get());
        list.LoadFromFolder(QStringLiteral("Book"), folder.path());
        QString error;
        // This list gets no SetBaseFolder call. Generation must fail with a Cannot open file
        // message, and GetCustomTemplate must then return null.
        QVERIFY(!list.GenerateCustomTemplate(2, QStringLiteral("print"), false, &error));
        QVERIFY2(error.startsWith(QLatin1String("Cannot open file ")), qPrintable(error));
        QVERIFY(!list.GetCustomTemplate(2, QStringLiteral("print")));
    }

    void everyShippedTemplateTransforms()
    {
        TTemplateList list(m_settings.get(), m_root.get());
        list.LoadFromFolder(QStringLiteral("Book"), Templates());
        // At least eight templates ship with the program, and all of them must scan without
        // errors.
        QVERIFY(list.Count() >= 8);
        QVERIFY(list.ScanErrors().isEmpty());
        for (const auto& t : list.Templates()) {
            TXslTransform xsl;
            QString error;
            const QString path = QDir(Templates()).filePath(t->XslFileName);
            QVERIFY2(xsl.SetStylesheet(path, &error), qPrintable(error));
            TXmlDocPtr doc = NewXmlDocument();
            // View templates get the rich book 0 and exportdetails templates get the markup book
            // 1; every other type gets the whole list. Each result must close its html element.
            if (t->TemplateType == QLatin1String("view") || t->TemplateType == QLatin1String("exportdetails"))
                BuildXMLDocument(doc.get(), *m_root, *m_root->Book(t->TemplateType == QLatin1String("view") ? 0 : 1), path);
            else
                BuildXMLDocument(doc.get(), *m_root, m_root->Books());
            // The same parameters go to every template after its stylesheet is set and before
            // Apply.
            xsl.SetParameter(QStringLiteral("pageheight"), 400.0);
            xsl.SetParameter(QStringLiteral("pagewidth"), 700.0);
            xsl.SetParameter(QStringLiteral("details"), true);
            xsl.SetParameter(QStringLiteral("thumbnails"), true);
            xsl.SetParameter(QStringLiteral("absolutelinks"), false);
            QVERIFY2(xsl.Apply(doc.get(), &error), qPrintable(t->InfoFileName + ": " + error));
            QVERIFY2(xsl.ResultString().contains(QLatin1String("</html>"), Qt::CaseInsensitive), qPrintable(t->InfoFileName));
        }
    }

    // Info file values must come through literally: the percent sequence in the file name stays as
    // written, and the character reference in the description is decoded.
    void infoFileValuesKeepPercentSigns()
    {
        QTemporaryDir folder;
        QFile cti(folder.filePath(QStringLiteral("p.cti")));
        QVERIFY(cti.open(QIODevice::WriteOnly));
        cti.write("<?xml version=\"1.0\"?><template><product>Book</product><description>100% &amp; &#233;</description>"
                  "<filename>plain%41.xsl</filename><template_type>view</template_type><item_type>2</item_type></template>");
        cti.close();
        TTemplateList list(m_settings.get(), m_root.get());
        list.LoadFromFolder(QStringLiteral("Book"), folder.path());
        const TTemplate* t = list.FindByInfoFile(QStringLiteral("p.cti"));
        QVERIFY(t);
        QCOMPARE(t->XslFileName, QStringLiteral("plain%41.xsl"));
        QCOMPARE(t->Description, QStringLiteral("100% & \u00e9"));
    }

    // Book data is not code: "javascript:" addresses stay text, and a rating of thousands still
    // renders (ten stars at most).
    void shippedTemplatesLinkOnlyWebAddressesAndClampRatings()
    {
        TBook* book = m_root->Book(0);
        const int rating = book->MainSection().Rating;
        // A rating far above any star count; each view page may still show at most ten star
        // characters.
        book->MainSection().Rating = 5000;
        // The publisher must be a lookup type that carries an address, or the test fails here.
        auto* publisher = dynamic_cast<TURLLookupItem*>(book->Publisher);
        QVERIFY(publisher);
        publisher->SetURL(QStringLiteral("javascript:alert(1)"));
        const QString url = book->URL;
        // Mixed case in the scheme checks that the javascript test ignores case.
        book->URL = QStringLiteral("JavaScript:alert(2)");
        TTemplateList list(m_settings.get(), m_root.get());
        list.LoadFromFolder(QStringLiteral("Book"), Templates());
        for (const auto& t : list.Templates()) {
            if (t->TemplateType != QLatin1String("view"))
                continue;
            TXslTransform xsl;
            QString error;
            QVERIFY2(xsl.SetStylesheet(QDir(Templates()).filePath(t->XslFileName), &error), qPrintable(error));
            TXmlDocPtr doc = NewXmlDocument();
            BuildXMLDocument(doc.get(), *m_root, *book, QString());
            QVERIFY2(xsl.Apply(doc.get(), &error), qPrintable(t->InfoFileName + ": " + error));
            const QString page = xsl.ResultString();
            QVERIFY2(!page.contains(QLatin1String("href=\"javascript"), Qt::CaseInsensitive), qPrintable(t->InfoFileName));
            QVERIFY2(page.count(QChar(0x2605)) <= 10, qPrintable(t->InfoFileName));
        }
        // Restores the rating, the book address and the publisher address, since later tests
        // render book 0 again.
        book->MainSection().Rating = rating;
        book->URL = url;
        publisher->SetURL(QString());
    }

    void generatedCustomTemplatesTransform_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("print") << "print";
        QTest::newRow("exportindex") << "exportindex";
    }

    void generatedCustomTemplatesTransform()
    {
        QFETCH(QString, type);
        QTemporaryDir folder;
        TTemplateList list(m_settings.get(), m_root.get());
        list.LoadFromFolder(QStringLiteral("Book"), folder.path());
        list.SetBaseFolder(Templates());
        // Every field with a path, so each fragment kind is compiled once.
        m_settings->WriteInteger(QStringLiteral("TemplateGeneration\\%1\\ColumnFields2").arg(type), QStringLiteral("Count"), 0);
        // The customlist file is written here, before the fields below are added. The added fields
        // only reach the hand-built all.xsl.
        list.GetCustomTemplate(2, type);
        TColumnFieldRefList* fields = list.GenerationFields();
        for (int id : {3, 12, 15, 6, 13, 11, 39, 32, 51, 23, 5, 49, 10, 7, 203})
            fields->AddColumnField(m_root->MetaInfo().FieldByID(id), 100);
        // Builds a second stylesheet from the shipped base with the extended field list, filling
        // each placeholder in the way generation does, so every kind of field fragment gets
        // compiled.
        QString xslText = ReadFile(QDir(Templates()).filePath(type + QStringLiteral("_template.xsl")));
        xslText.replace(QLatin1String("<HEADERDATA/>"), GetXslHeaders(*fields, 2, type));
        xslText.replace(QLatin1String("<BODYDATA/>"), GetXslValues(*fields, 2, type));
        xslText.replace(QLatin1String("<REPORTHEADER/>"), QStringLiteral("List")).replace(QLatin1String("<REPORTHEADER/>"), QStringLiteral("List"));
        for (const char* p : {"<SHOWREPORTDATE/>", "<SHOWROWSHADING/>"})
            xslText.replace(QLatin1String(p), QStringLiteral("Yes"));
        xslText.replace(QLatin1String("<STYLESHEET/>"), QStringLiteral("x.css"));
        const QString path = folder.filePath(QStringLiteral("all.xsl"));
        WriteFile(path, xslText.toUtf8());

        // Both the generated file and the hand-built one run over the whole collection, and each
        // must contain the first author's name.
        for (const QString& file : {folder.filePath(list.CustomTemplateFileName(2, type)), path}) {
            TXslTransform xsl;
            QString error;
            QVERIFY2(xsl.SetStylesheet(file, &error), qPrintable(error));
            TXmlDocPtr doc = NewXmlDocument();
            BuildXMLDocument(doc.get(), *m_root, m_root->Books());
            QVERIFY2(xsl.Apply(doc.get(), &error), qPrintable(error));
            QVERIFY(xsl.ResultString().contains(QLatin1String("Ursula K. Le Guin")));
            // The generated list is headed by the report title; no placeholder is left in it.
            if (file != path)
                QVERIFY(xsl.ResultString().contains(QLatin1String("<h1>Book List</h1>")));
            QVERIFY2(
                !xsl.ResultString().contains(QLatin1String("REPORTHEADER"), Qt::CaseInsensitive), qPrintable(file));
        }
        m_settings->EraseSection(QStringLiteral("TemplateGeneration"));
    }

    void detailsPageShowsTitleAuthorsAndCover()
    {
        const QString out = m_dir.filePath(QStringLiteral("details.html"));
        QString error;
        const QString xsl = QDir(Templates()).filePath(QStringLiteral("view_item_details.xsl"));
        // RenderItemToFile takes the item ID, not its index in the collection.
        QVERIFY2(RenderItemToFile(*m_root, m_root->Book(0)->GetID(), xsl, out, &error), qPrintable(error));
        const QString html = ReadFile(out);
        QVERIFY(html.contains(QLatin1String("The Left Hand of Darkness")));
        QVERIFY(html.contains(QLatin1String("Ursula K. Le Guin")));
        QVERIFY(html.contains(QLatin1String("Second Author")));
        QVERIFY(html.contains(QLatin1String("Estraven")));
        // The cover must be a file URL. The folder is percent-encoded except for slashes, and the
        // space in the name becomes %20.
        QVERIFY2(html.contains(QLatin1String("<img src=\"file://") + QUrl::toPercentEncoding(m_dir.path(), "/")
                               + QLatin1String("/cover%20one.png\"")),
                 qPrintable(html.left(3000)));

        // The rich-text viewer of the details panel finds the picture.
        QTextBrowser browser;
        browser.setHtml(html);
        QVERIFY(browser.toPlainText().contains(QLatin1String("The Left Hand of Darkness")));
        const QString src = QLatin1String("file://") + m_dir.filePath(QStringLiteral("cover one.png"));
        // Passes if the document already holds the image or if loadResource can fetch it from the
        // unencoded file URL.
        QVERIFY(!browser.document()->resource(QTextDocument::ImageResource, QUrl(src)).isNull()
                || !browser.loadResource(QTextDocument::ImageResource, QUrl(src)).isNull());
    }

    void markupInValuesStaysText()
    {
        const QString out = m_dir.filePath(QStringLiteral("markup.html"));
        QString error;
        QVERIFY2(RenderItemToFile(*m_root, m_root->Book(1)->GetID(),
                                  QDir(Templates()).filePath(QStringLiteral("view_item_details.xsl")), out, &error),
                 qPrintable(error));
        const QString html = ReadFile(out);
        // Tags, ampersand and the CDATA end sequence must all come out as entities, so none of
        // them is read as markup in the page.
        QVERIFY(html.contains(QLatin1String("&lt;b&gt;Tags&lt;/b&gt; &amp; \"Quotes\"")));
        QVERIFY(html.contains(QLatin1String("]]&gt; end of cdata &amp; more")));
    }

    void brokenStylesheetGivesErrorNotCrash()
    {
        const QString broken = m_dir.filePath(QStringLiteral("broken.xsl"));
        // An unclosed stylesheet that also uses an unknown XSL element.
        WriteFile(broken, "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template match=\"/\"><xsl:bogus/>");
        TXslTransform xsl;
        QString error;
        QVERIFY(!xsl.SetStylesheet(broken, &error));
        QVERIFY(error.startsWith(QStringLiteral("Error in stylesheet %1.").arg(broken)));
        // StylesheetErrorPage wraps the same first line and a short reason in a minimal page:
        // Invalid content for a bad file, File not found for a missing one.
        QCOMPARE(StylesheetErrorPage(broken), QStringLiteral("<HTML><BODY>Error in stylesheet %1.<br>Invalid content.</BODY></HTML>").arg(broken));
        const QString missing = m_dir.filePath(QStringLiteral("missing.xsl"));
        QVERIFY(!xsl.SetStylesheet(missing, &error));
        QCOMPARE(StylesheetErrorPage(missing), QStringLiteral("<HTML><BODY>Error in stylesheet %1.<br>File not found.</BODY></HTML>").arg(missing));
        TXmlDocPtr doc = NewXmlDocument();
        // After a failed SetStylesheet, Apply must refuse to run.
        QVERIFY(!xsl.Apply(doc.get(), &error));
    }

    void stylesheetCannotWriteFilesAndParametersStayText()
    {
        const QString target = m_dir.filePath(QStringLiteral("written.txt"));
        const QString path = m_dir.filePath(QStringLiteral("writer.xsl"));
        // Asks through exsl:document to write a file at the target path. The test requires that no
        // such file exists after Apply, whatever Apply returns.
        WriteFile(path, QStringLiteral(
                            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                            "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
                            "<xsl:param name=\"who\"/><xsl:template match=\"/\"><p><xsl:value-of select=\"$who\"/></p>"
                            "<exsl:document href=\"%1\">x</exsl:document></xsl:template></xsl:stylesheet>")
                            .arg(target)
                            .toUtf8());
        TXslTransform xsl;
        QString error;
        QVERIFY2(xsl.SetStylesheet(path, &error), qPrintable(error));
        // The value holds quotes and an XPath expression. The text-output stylesheet below shows
        // it comes back verbatim rather than being evaluated.
        xsl.SetParameter(QStringLiteral("who"), QStringLiteral("O'Brien \"x\" count(/)"));
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), *m_root);
        xsl.Apply(doc.get(), &error);
        QVERIFY(!QFile::exists(target));

        const QString plain = m_dir.filePath(QStringLiteral("param.xsl"));
        WriteFile(plain, "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                         "<xsl:output method=\"text\"/><xsl:param name=\"who\"/><xsl:template match=\"/\"><xsl:value-of select=\"$who\"/></xsl:template></xsl:stylesheet>");
        QVERIFY(xsl.SetStylesheet(plain, &error));
        xsl.SetParameter(QStringLiteral("who"), QStringLiteral("O'Brien \"x\" count(/)"));
        QVERIFY2(xsl.Apply(doc.get(), &error), qPrintable(error));
        QCOMPARE(xsl.ResultString(), QStringLiteral("O'Brien \"x\" count(/)"));
    }

    void xmlProcessBuildsTheListDocument()
    {
        TXmlProcess process(m_root.get());
        process.ShowWindow = false;
        // Without Items, Run fails and marks the process as aborted.
        QVERIFY(!process.Run());
        QVERIFY(process.Aborted);
        // With the three books as items, Max equals their count, and the root's last child holds
        // one element per book.
        process.Items = &m_root->Books();
        QVERIFY(process.Run());
        QCOMPARE(process.Max, 3);
        QCOMPARE(process.Caption(), QStringLiteral("Export to XML"));
        xmlNodePtr list = xmlDocGetRootElement(process.Document())->last;
        QCOMPARE(xmlChildElementCount(list), 3ul);
    }
};

QTEST_MAIN(TestTemplates)
#include "tst_templates.moc"
