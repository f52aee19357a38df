// The readers and the importer: every mapped field of the fixtures, a second import that skips
// every book, and the bad input each ending with its stated outcome.

#include "import/bookimporter.h"
#include "import/importtext.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/textutil.h"
#include "output/process.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fixture folder from VB_TEST_DATA_DIR; the trailing slash lets file names be appended directly.
const QString kFixtures = QStringLiteral(VB_TEST_DATA_DIR "/import/");

// When Read is false the reader refused the file: Error holds its message, and Summary stays
// default because no importer ran.
struct TImportRun
{
    bool Read = false;
    QString Error;
    TImportSummary Summary;
};

// Reads every record first. Only after a successful read does the importer build the books, commit
// them and report its summary; a failed read returns before root is touched. Limits are set on the
// reader before Read, and Build's result is not checked here.
TImportRun Import(TBookRoot& root, const QString& path, TImportFormat format, const QString& imageFolder = {},
    const TColumnMap& columns = {}, const TImportLimits& limits = {})
{
    TImportRun run;
    std::unique_ptr<IImportReader> reader = MakeImportReader(format, columns);
    reader->Limits = limits;
    std::vector<TImportRecord> records;
    run.Read = reader->Read(path, records, run.Error);
    if (!run.Read)
        return run;
    TBookImporter importer(root, {true, imageFolder});
    importer.Build(records);
    importer.Commit();
    run.Summary = importer.Summary();
    return run;
}

// Reads the header first so the column map can be guessed from its names against root. The header
// error is ignored, because a bad file is reported again by Read inside Import.
TImportRun ImportCsv(TBookRoot& root, const QString& path)
{
    QString error;
    const QStringList header = ReadImportHeader(path, error);
    return Import(root, path, TImportFormat::Delimited, {}, GuessColumnMap(header, root));
}

// Linear search by main-section title that returns the first match, or nullptr when no book has
// that title.
TBook* BookTitled(const TBookRoot& root, const QString& title)
{
    for (int i = 0; i < root.Books().Count(); ++i) {
        if (root.Book(i)->MainSection().Title == title)
            return root.Book(i);
    }
    return nullptr;
}

// Sums the items of all lookup lists. Tests compare the total before and after an import to see
// whether any item was added or left behind.
int LookupItemCount(const TBookRoot& root)
{
    int count = 0;
    const TLookupListInfoList& lists = root.MetaInfo().LookupLists();
    for (int i = 0; i < lists.Count(); ++i)
        count += lists.Info(i)->List()->Count();
    return count;
}

// Data columns shared by the field checks. CheckField fetches them, so it only works in a slot
// whose _data function called this.
void AddFieldRows()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("expected");
}

// Compares the field's text form, so lookups, ratings and flags are all checked as shown text,
// e.g. "Yes" or a list joined by "; ". A failed QVERIFY2 returns only from this helper, which is
// why callers call it last.
void CheckField(const TBookRoot& root)
{
    QFETCH(QString, title);
    QFETCH(int, field);
    QFETCH(QString, expected);
    const TBook* book = BookTitled(root, title);
    QVERIFY2(book, qPrintable(title));
    QCOMPARE(book->getValueAsTextByID(field), expected);
}

void AddPersonRows()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sortName");
}

// The person of a book's credit at position, by its display and sort name.
void CheckPerson(const TBookRoot& root)
{
    QFETCH(QString, title);
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, sortName);
    const TBook* book = BookTitled(root, title);
    QVERIFY2(book, qPrintable(title));
    const TCreditList& credits = book->MainSection().Credits();
    // Checked before Credit is called, so a book with fewer credits fails here instead of reading
    // past the list.
    QVERIFY(position < credits.Count());
    const TLookupItem* person = credits.Credit(position)->Person();
    QCOMPARE(person->Name(), name);
    QCOMPARE(person->GetSortName(), sortName);
}

} // namespace

class TestImport final : public QObject
{
    Q_OBJECT

private slots:
    // The rows show the conversions: a rating of 5 out of 5 becomes "10", a rating of 0 is left
    // empty, shelves become genres joined by "; ", and review and notes are joined by a blank
    // line.
    void goodreadsExportMapsEveryField_data()
    {
        AddFieldRows();
        const QString hobbit = QStringLiteral("The Hobbit, or There and Back Again");
        QTest::newRow("author") << hobbit << int(fidAuthor) << "J.R.R. Tolkien";
        QTest::newRow("isbn13 preferred") << hobbit << int(fidISBN) << "9780618260300";
        QTest::newRow("rating of 5 on 10") << hobbit << int(fidRating) << "10";
        QTest::newRow("publisher") << hobbit << int(fidPublisher) << "Houghton Mifflin";
        QTest::newRow("binding to format") << hobbit << int(fidFormat) << "Paperback";
        QTest::newRow("pages") << hobbit << int(fidPageCount) << "366";
        QTest::newRow("year published") << hobbit << int(fidPublicationYear) << "2002";
        QTest::newRow("original year") << hobbit << int(fidOrigPublicationYear) << "1937";
        QTest::newRow("read shelf") << hobbit << int(fidReadIt) << "Yes";
        QTest::newRow("date read") << hobbit << int(fidReadingYear) << "2021";
        QTest::newRow("shelves to genres") << hobbit << int(fidGenre) << "Fantasy; classics";
        QTest::newRow("review and notes")
            << hobbit << int(fidNotes) << "A lovely book.\n\nRead it twice.\n\nSigned copy";
        QTest::newRow("series out of title") << "The Gunslinger" << int(fidSeries) << "The Dark Tower";
        QTest::newRow("number in series") << "The Gunslinger" << int(fidIssueNr) << "1";
        QTest::newRow("to-read is unread") << "The Gunslinger" << int(fidReadIt) << "No";
        QTest::newRow("to-read is no genre, built-in genre found") << "The Gunslinger" << int(fidGenre) << "Horror";
        QTest::newRow("rating 0 is unrated") << "The Gunslinger" << int(fidRating) << "";
        QTest::newRow("additional authors") << "Good Omens: The Nice and Accurate Prophecies of Agnes Nutter"
                                            << int(fidAuthor) << "Terry Pratchett; Neil Gaiman";
        QTest::newRow("isbn-10 when no 13") << "Dune" << int(fidISBN) << "0441172717";
        QTest::newRow("series without comma") << "Ender's Game" << int(fidSeries) << "Ender's Saga";
        QTest::newRow("doubled quotes") << "The \"Best\" Book of Quotes" << int(fidFormat) << "Hardcover";
        QTest::newRow("empty isbn cell") << "The \"Best\" Book of Quotes" << int(fidISBN) << "";
        QTest::newRow("non-ascii publisher") << "Der Zauberberg" << int(fidPublisher) << "S. Fischer";
        QTest::newRow("currently reading") << "Neuromancer" << int(fidReadIt) << "No";
    }
    void goodreadsExportMapsEveryField()
    {
        TBookRoot root;
        // The summary text has three fixed parts: books imported, duplicates skipped and lines not
        // readable.
        const TImportRun run = Import(root, kFixtures + "goodreads_library_export.csv", TImportFormat::Goodreads);
        QVERIFY2(run.Read, qPrintable(run.Error));
        QCOMPARE(
            run.Summary.Text(), QStringLiteral("10 books imported, 0 skipped as duplicates, 0 lines not readable"));
        CheckField(root);
    }

    void goodreadsAuthorKeepsItsSortName()
    {
        TBookRoot root;
        QVERIFY(Import(root, kFixtures + "goodreads_library_export.csv", TImportFormat::Goodreads).Read);
        // The author's name is shown as "First Last" and sorted as "Last, First".
        const TLookupItem* author
            = BookTitled(root, QStringLiteral("Dune"))->MainSection().Credits().FirstPersonOfRole(fidAuthor);
        QCOMPARE(author->Name(), QStringLiteral("Frank Herbert"));
        QCOMPARE(author->GetSortName(), QStringLiteral("Herbert, Frank"));
    }

    // The first series goes to the series field with its number; any further series is written to
    // the notes. Ownership comes from owned copies or the owned shelf, and the to-read, wish-list
    // and read shelves alone give "No".
    void goodreadsSeriesAndOwnership_data()
    {
        AddFieldRows();
        const QString guards = QStringLiteral("Guards! Guards!");
        QTest::newRow("first of several series") << guards << int(fidSeries) << "Discworld";
        QTest::newRow("its number") << guards << int(fidIssueNr) << "8";
        QTest::newRow("further series in the notes") << guards << int(fidNotes) << "Series: City Watch, #1";
        QTest::newRow("owned copies") << guards << int(fidInCollection) << "Yes";
        QTest::newRow("owned shelf") << "One Hundred Years of Solitude" << int(fidInCollection) << "Yes";
        QTest::newRow("owned shelf is no genre") << "One Hundred Years of Solitude" << int(fidGenre) << "classics";
        QTest::newRow("to-read") << "Good Omens" << int(fidInCollection) << "No";
        QTest::newRow("wish-list shelf") << "The Name of the Wind" << int(fidInCollection) << "No";
        QTest::newRow("read, no copy") << "Neuromancer" << int(fidInCollection) << "No";
    }
    void goodreadsSeriesAndOwnership()
    {
        TBookRoot root;
        const TImportRun run = Import(root, kFixtures + "goodreads-series-and-ownership.csv", TImportFormat::Goodreads);
        QVERIFY2(run.Read, qPrintable(run.Error));
        QCOMPARE(run.Summary.Imported, 5);
        CheckField(root);
    }

    // Position 0 is the main author and later positions are the additional authors. A surname of
    // two words is kept whole in the sort name, as the "particle" row and the main-author row
    // show.
    void goodreadsAdditionalAuthorsAreSplit_data()
    {
        AddPersonRows();
        QTest::newRow("main author") << "One Hundred Years of Solitude" << 0 << "Gabriel García Márquez"
                                     << "García Márquez, Gabriel";
        QTest::newRow("translator as additional author") << "One Hundred Years of Solitude" << 1 << "Gregory Rabassa"
                                                         << "Rabassa, Gregory";
        QTest::newRow("first of two") << "Good Omens" << 1 << "Neil Gaiman"
                                      << "Gaiman, Neil";
        QTest::newRow("particle") << "Good Omens" << 2 << "Anne Le Guin"
                                  << "Le Guin, Anne";
    }
    void goodreadsAdditionalAuthorsAreSplit()
    {
        TBookRoot root;
        QVERIFY(Import(root, kFixtures + "goodreads-series-and-ownership.csv", TImportFormat::Goodreads).Read);
        CheckPerson(root);
    }

    // A rating of 4.5 becomes "9". The ISBN is taken from inside brackets, a secondary author's
    // role decides the field, the part after "place :" becomes the publisher, and the media value
    // "Book" sets no format.
    void libraryThingExportMapsEveryField_data()
    {
        AddFieldRows();
        const QString rose = QStringLiteral("The Name of the Rose");
        const QString alice = QStringLiteral("The Annotated Alice");
        QTest::newRow("primary author from last, first") << rose << int(fidAuthor) << "Umberto Eco";
        QTest::newRow("secondary author role") << rose << int(fidTranslator) << "William Weaver";
        QTest::newRow("publisher of publication") << rose << int(fidPublisher) << "Harcourt";
        QTest::newRow("edition of publication") << rose << int(fidEdition) << "1st Harvest";
        QTest::newRow("date") << rose << int(fidPublicationYear) << "1994";
        QTest::newRow("isbn in brackets") << rose << int(fidISBN) << "0156001314";
        QTest::newRow("rating 4.5") << rose << int(fidRating) << "9";
        QTest::newRow("review and comment") << rose << int(fidNotes) << "A labyrinth.\n\nLibrary sale";
        QTest::newRow("page count") << rose << int(fidPageCount) << "536";
        QTest::newRow("lc classification") << rose << int(fidLCCN) << "PQ4865.C6 N613";
        QTest::newRow("dewey") << rose << int(fidDewey) << "853.914";
        QTest::newRow("tags") << rose << int(fidGenre) << "mystery; historical";
        QTest::newRow("your library") << rose << int(fidInCollection) << "Yes";
        QTest::newRow("language") << rose << int(fidLanguage) << "English";
        QTest::newRow("original language") << rose << int(fidOrigLanguage) << "Italian";
        QTest::newRow("date read") << rose << int(fidReadingYear) << "2020";
        QTest::newRow("read") << rose << int(fidReadIt) << "Yes";
        QTest::newRow("acquired") << rose << int(fidPurchaseYear) << "2019";
        QTest::newRow("media") << rose << int(fidFormat) << "Paperback";
        QTest::newRow("editor of several roles") << alice << int(fidEditor) << "Martin Gardner";
        QTest::newRow("illustrator") << alice << int(fidIllustrator) << "John Tenniel";
        QTest::newRow("place : publisher") << alice << int(fidPublisher) << "Norton";
        QTest::newRow("wishlist") << alice << int(fidInCollection) << "No";
        QTest::newRow("media Book is no format") << alice << int(fidFormat) << "";
    }
    void libraryThingExportMapsEveryField()
    {
        TBookRoot root;
        const TImportRun run = Import(root, kFixtures + "librarything_export.tsv", TImportFormat::LibraryThing);
        QVERIFY2(run.Read, qPrintable(run.Error));
        // The rating that is not a number is left out and reported with its line, but its book is
        // still imported.
        QCOMPARE(run.Summary.Text(),
            QStringLiteral("3 books imported, 0 skipped as duplicates, 0 lines not readable; 1 value left out "
                           "(first: line 4: rating \"five\" is not a number from 0 to 5)"));
        CheckField(root);
    }

    void libraryThingPublishersDatesAndCollections_data()
    {
        AddFieldRows();
        // The publisher keeps its commas, and the number after it becomes the edition; bracketed
        // dates give day, month and year.
        QTest::newRow("publisher with commas") << "Freedom" << int(fidPublisher) << "Farrar, Straus and Giroux";
        QTest::newRow("edition after it") << "Freedom" << int(fidEdition) << "1";
        QTest::newRow("publisher and year only") << "Purity" << int(fidPublisher) << "Farrar, Straus and Giroux";
        QTest::newRow("bracketed date read") << "Freedom" << int(fidReadingDate) << "6 Jan 2012";
        QTest::newRow("bracketed acquired") << "Freedom" << int(fidPurchaseDate) << "3 Sep 2011";
        QTest::newRow("bracketed date read, unowned") << "The Corrections" << int(fidReadingDate) << "6 Jan 2002";
        QTest::newRow("your library and favorites") << "Freedom" << int(fidInCollection) << "Yes";
        // Having read a book does not make it owned; only membership in the library or in one of
        // the user's collections does.
        QTest::newRow("read but unowned") << "The Corrections" << int(fidInCollection) << "No";
        QTest::newRow("to read") << "Purity" << int(fidInCollection) << "No";
        QTest::newRow("favorites only") << "Crossroads" << int(fidInCollection) << "No";
        QTest::newRow("a collection of the user's") << "Strong Motion" << int(fidInCollection) << "Yes";
    }
    void libraryThingPublishersDatesAndCollections()
    {
        TBookRoot root;
        const TImportRun run
            = Import(root, kFixtures + "librarything-publishers-dates-collections.tsv", TImportFormat::LibraryThing);
        QVERIFY2(run.Read, qPrintable(run.Error));
        QCOMPARE(run.Summary.Text(), QStringLiteral("5 books imported, 0 skipped as duplicates, 0 lines not readable"));
        CheckField(root);
    }

    void csvWithQuotesAndLineBreaks()
    {
        TBookRoot root;
        QString error;
        const QStringList header = ReadImportHeader(kFixtures + "quotes-and-line-breaks.csv", error);
        const TColumnMap map = GuessColumnMap(header, root);
        // Column index mapped to field, guessed from the header names of this fixture.
        const TColumnMap expected = {{0, fidTitle}, {1, fidAuthor}, {2, fidISBN}, {3, fidNotes}, {4, fidPageCount},
            {5, fidRating}, {6, fidPublicationDate}};
        QCOMPARE(map, expected);
        const TImportRun run = ImportCsv(root, kFixtures + "quotes-and-line-breaks.csv");
        QVERIFY2(run.Read, qPrintable(run.Error));
        // A row with 9 values against a 7-column header is skipped as unreadable. An ISBN in
        // spreadsheet number form is left out, but its book is still imported.
        QCOMPARE(run.Summary.Text(),
            QStringLiteral("3 books imported, 0 skipped as duplicates, 1 line not readable (first error: line 6: 9 "
                           "values where the header has 7 columns); 1 value left out (first: line 5: ISBN \"9.78E+12\" "
                           "lost its digits in a spreadsheet (number form))"));
        const TBook* quoted = BookTitled(root, QStringLiteral("Quoted \"Title\", with comma"));
        QVERIFY(quoted);
        // A quoted value keeps its line break.
        QCOMPARE(quoted->MainSection().Notes, QStringLiteral("line one\nline two"));
        QCOMPARE(quoted->ISBN, QStringLiteral("9780345339683"));
        // Typed "Last, First" as in the book dialog: shown "First Last".
        QCOMPARE(quoted->getValueAsTextByID(fidAuthor), QStringLiteral("Jane Doe"));
        QCOMPARE(quoted->MainSection().Rating, 8);
        QCOMPARE(quoted->PublicationDate().Month(), 4);
        const TBook* plain = BookTitled(root, QStringLiteral("Plain Title;Semicolon"));
        QVERIFY(plain);
        // This book's ISBN cell yields no ISBN, and the day of its publication date is still read.
        QCOMPARE(plain->ISBN, QString());
        QCOMPARE(plain->PublicationDate().Day(), 15);
        QCOMPARE(BookTitled(root, QStringLiteral("Spreadsheet ISBN"))->ISBN, QString());
    }

    void tellicoCollectionWithCovers()
    {
        QTemporaryDir dir;
        // Covers are copied into this folder, which the temporary folder removes when the test
        // ends.
        const QString images = dir.filePath(QStringLiteral("Data/Images"));
        TBookRoot root;
        const TImportRun run = Import(root, kFixtures + "books.tc", TImportFormat::Tellico, images);
        QVERIFY2(run.Read, qPrintable(run.Error));
        QCOMPARE(run.Summary.Imported, 3);
        const TBook* left = BookTitled(root, QStringLiteral("The Left Hand of Darkness"));
        QVERIFY(left);
        // Each mapped field of one entry compared by its text form; an empty LCCN is expected
        // here.
        const std::pair<int, QString> fields[] = {{fidSubTitle, "A Novel"}, {fidAuthor, "Ursula K. Le Guin"},
            {fidEditor, "Terry Carr"}, {fidPublisher, "Ace Books"}, {fidEdition, "First Edition"},
            {fidOrigPublicationYear, "1969"}, {fidPublicationYear, "1976"}, {fidISBN, "0441478123"}, {fidLCCN, ""},
            {fidPageCount, "304"}, {fidLanguage, "English"}, {fidSeries, "Hainish Cycle"}, {fidIssueNr, "4"},
            {fidGenre, "Science Fiction; Hugo Award"}, {fidRating, "10"}, {fidReadIt, "Yes"},
            {fidNotes, "Gift from Kim.\nSecond line."}};
        for (const auto& [field, text] : fields)
            QCOMPARE(left->getValueAsTextByID(field), text);
        const TBook* steppenwolf = BookTitled(root, QStringLiteral("Der Steppenwolf"));
        QCOMPARE(steppenwolf->getValueAsTextByID(fidTranslator), QStringLiteral("Basil Creighton"));
        QCOMPARE(steppenwolf->getValueAsTextByID(fidRating), QStringLiteral("6"));
        QCOMPARE(steppenwolf->getValueAsTextByID(fidReadIt), QStringLiteral("No"));
        // Both covers copied into the image folder.
        for (const TBook* book : {left, steppenwolf}) {
            // Each cover is copied into the image folder itself, not a subfolder, and the file
            // exists there.
            QVERIFY(QFileInfo(book->FrontCoverFile).absolutePath() == QDir(images).absolutePath());
            QVERIFY(QFile::exists(book->FrontCoverFile));
        }
        QVERIFY(left->FrontCoverFile.endsWith(QLatin1String("/left-hand.png")));
        // The loan of the borrowers list.
        QVERIFY(left->CurrentLoan());
        QCOMPARE(left->CurrentLoan()->Borrower()->Name(), QStringLiteral("Kim Lee"));
        // A picture name that climbs out with ../ lands inside the image folder, nowhere else.
        const TBook* climbing = BookTitled(root, QStringLiteral("Climbing Out"));
        // Only the file name is kept; the "../" part of the picture name is dropped.
        QCOMPARE(climbing->FrontCoverFile, QDir(images).absoluteFilePath(QStringLiteral("escaped.png")));
        // Nothing was written in the temporary folder or in Data, the two places the climbing name
        // points at.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("escaped.png"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Data/escaped.png"))));
    }

    // Two fixture layouts for the borrowers list. An invalid QDate means the loan has no due date
    // to check.
    void tellicoLoansFromEitherBorrowersList_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("borrower");
        QTest::addColumn<QDate>("loanDate");
        QTest::addColumn<QDate>("dueDate");
        QTest::addColumn<QString>("notes");
        QTest::newRow("borrowers beside the collection")
            << "Dune"
            << "Sam Ortiz" << QDate(2024, 3, 1) << QDate(2024, 4, 1) << "Wants it back signed";
        QTest::newRow("borrowers inside the collection")
            << "The Hobbit"
            << "Kim Lee" << QDate(2024, 5, 2) << QDate() << "For the train";
    }
    void tellicoLoansFromEitherBorrowersList()
    {
        QFETCH(QString, title);
        QFETCH(QString, borrower);
        QFETCH(QDate, loanDate);
        QFETCH(QDate, dueDate);
        QFETCH(QString, notes);
        TBookRoot root;
        const TImportRun run = Import(root, kFixtures + "tellico-loans-and-names.xml", TImportFormat::Tellico);
        QVERIFY2(run.Read, qPrintable(run.Error));
        QCOMPARE(run.Summary.Text(), QStringLiteral("3 books imported, 0 skipped as duplicates, 0 lines not readable"));
        const TBook* book = BookTitled(root, title);
        QVERIFY(book && book->CurrentLoan());
        const TLoanInfo* loan = book->CurrentLoan();
        QCOMPARE(loan->Borrower()->Name(), borrower);
        // Loan dates are stored as day numbers, so the expected date is converted with DateToDays
        // before comparing.
        QCOMPARE(loan->LoanDate(), DateToDays(loanDate));
        if (dueDate.isValid())
            QCOMPARE(loan->DueDate(), DateToDays(dueDate));
        QCOMPARE(loan->Notes(), notes);
    }

    // Names in either "Last, First" or "First Last" order end up with the same display and sort
    // forms.
    void tellicoPersonNamesInEitherOrder_data()
    {
        AddPersonRows();
        QTest::newRow("last, first") << "Dune" << 0 << "Frank Herbert"
                                     << "Herbert, Frank";
        QTest::newRow("initials") << "The Hobbit" << 0 << "J. R. R. Tolkien"
                                  << "Tolkien, J. R. R.";
        QTest::newRow("particle") << "The Left Hand of Darkness" << 0 << "Ursula K. Le Guin"
                                  << "Le Guin, Ursula K.";
        QTest::newRow("last, first after another") << "The Left Hand of Darkness" << 1 << "Antoine de Saint-Exupéry"
                                                   << "Saint-Exupéry, Antoine de";
    }
    void tellicoPersonNamesInEitherOrder()
    {
        TBookRoot root;
        QVERIFY(Import(root, kFixtures + "tellico-loans-and-names.xml", TImportFormat::Tellico).Read);
        CheckPerson(root);
    }

    void tellicoControlNumberIsNoClassification()
    {
        TBookRoot root;
        QVERIFY(Import(root, kFixtures + "tellico-loans-and-names.xml", TImportFormat::Tellico).Read);
        // The Tellico fixture's control number must not land in the LCCN field.
        QCOMPARE(BookTitled(root, QStringLiteral("Dune"))->LCCN, QString());
    }

    // The second import into the same root must find every book already there.
    void secondImportSkipsEveryBook_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("books");
        QTest::newRow("goodreads") << "goodreads_library_export.csv" << int(TImportFormat::Goodreads) << 10;
        QTest::newRow("librarything") << "librarything_export.tsv" << int(TImportFormat::LibraryThing) << 3;
        QTest::newRow("csv") << "quotes-and-line-breaks.csv" << int(TImportFormat::Delimited) << 3;
        QTest::newRow("tellico") << "books.tc" << int(TImportFormat::Tellico) << 3;
    }
    void secondImportSkipsEveryBook()
    {
        QFETCH(QString, file);
        QFETCH(int, format);
        QFETCH(int, books);
        QTemporaryDir dir;
        TBookRoot root;
        const QString path = kFixtures + file;
        auto run = [&] {
            if (TImportFormat(format) == TImportFormat::Delimited)
                return ImportCsv(root, path);
            // Both runs use the same image folder, so the second finds the copied covers where the
            // first left them.
            return Import(root, path, TImportFormat(format), dir.filePath(QStringLiteral("Images")));
        };
        QCOMPARE(run().Summary.Imported, books);
        const int lookups = LookupItemCount(root);
        const TImportSummary second = run().Summary;
        QCOMPARE(second.Imported, 0);
        QCOMPARE(second.Duplicates, books);
        QCOMPARE(root.Books().Count(), books);
        // Skipped duplicates add no lookup items either, so the total stays as after the first
        // run.
        QCOMPARE(LookupItemCount(root), lookups);
    }

    void issuesWithoutIsbnAreToldApartByNumberAndVolume()
    {
        TBookRoot root;
        // Without an ISBN, issues are told apart by issue number and volume; the one repeated
        // issue is skipped.
        const TImportRun run = ImportCsv(root, kFixtures + "magazine-issues-without-isbn.csv");
        QVERIFY2(run.Read, qPrintable(run.Error));
        QCOMPARE(run.Summary.Text(), QStringLiteral("3 books imported, 1 skipped as duplicates, 0 lines not readable"));
        QStringList issues;
        for (int i = 0; i < root.Books().Count(); ++i)
            issues << root.Book(i)->getValueAsTextByID(fidIssueNr) + QLatin1Char('/')
                    + root.Book(i)->getValueAsTextByID(fidVolume);
        // Books keep the order of the file.
        QCOMPARE(issues, QStringList({"3/Vol. 245", "4/Vol. 245", "5/Vol. 245"}));
    }

    void stoppedImportLeavesTheCollectionAsItWas()
    {
        TBookRoot root;
        root.AddBook()->MainSection().Title = QStringLiteral("Already here");
        const int lookups = LookupItemCount(root);
        std::vector<TImportRecord> records;
        QString error;
        // Records are read once and reused by both importers.
        QVERIFY(MakeImportReader(TImportFormat::Goodreads)
                    ->Read(kFixtures + "goodreads_library_export.csv", records, error));
        {
            // Built, then undone: as a Cancel after the last book would leave it.
            TBookImporter importer(root, {});
            // Build alone already adds books and lookup items to root, which is why Rollback must
            // take them out again.
            QVERIFY(importer.Build(records));
            QCOMPARE(int(importer.Books().size()), 10);
            QVERIFY(LookupItemCount(root) > lookups);
            importer.Rollback();
        }
        // Rollback removed every lookup item and book that Build added, leaving only the book that
        // was there before.
        QCOMPARE(LookupItemCount(root), lookups);
        QCOMPARE(root.Books().Count(), 1);
        // Cancelled before Build starts, and shown in no window, so Build sees the cancellation on
        // its first check.
        TProcess process;
        process.ShowWindow = false;
        process.Cancel();
        TBookImporter importer(root, {});
        // Build returns false, the summary says nothing was imported, and root is unchanged.
        QVERIFY(!importer.Build(records, &process));
        QCOMPARE(importer.Summary().Text(), QStringLiteral("Import cancelled: nothing was imported."));
        QCOMPARE(LookupItemCount(root), lookups);
        QCOMPARE(root.Books().Count(), 1);
    }

    // Missing parts are 0. A date that does not exist, or text that is not a date, makes the parse
    // fail with all three parts 0.
    void datesInFiveForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::newRow("iso") << "2021-03-15" << 2021 << 3 << 15;
        QTest::newRow("goodreads") << "2021/03/15" << 2021 << 3 << 15;
        QTest::newRow("dotted") << "15.03.2021" << 2021 << 3 << 15;
        QTest::newRow("us") << "03/15/2021" << 2021 << 3 << 15;
        // 15 cannot be a month, so the first number is taken as the day.
        QTest::newRow("day first when month cannot be") << "15/03/2021" << 2021 << 3 << 15;
        QTest::newRow("month name") << "March 15, 2021" << 2021 << 3 << 15;
        QTest::newRow("day month name") << "15 Mar 2021" << 2021 << 3 << 15;
        QTest::newRow("month and year") << "March 2021" << 2021 << 3 << 0;
        QTest::newRow("year and month") << "2021-03" << 2021 << 3 << 0;
        QTest::newRow("year") << "2021" << 2021 << 0 << 0;
        QTest::newRow("with time") << "2021-03-15 10:20:30" << 2021 << 3 << 15;
        QTest::newRow("bracketed") << "[2002-01-06]" << 2002 << 1 << 6;
        QTest::newRow("no 31st of february") << "2021-02-31" << 0 << 0 << 0;
        QTest::newRow("words") << "last summer" << 0 << 0 << 0;
    }
    void datesInFiveForms()
    {
        QFETCH(QString, text);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        // Set to -1 so the checks prove that ParseImportDate writes all three parts, even when it
        // fails.
        int y = -1, m = -1, d = -1;
        // The parse succeeds exactly when a year is found.
        QCOMPARE(ParseImportDate(text, y, m, d), year != 0);
        QCOMPARE(y, year);
        QCOMPARE(m, month);
        QCOMPARE(d, day);
    }

    // Each cell is "kind:text". A rating out of 5 is doubled, e.g. 4.5 (or 4,5) becomes 9; text
    // that is not a number, or a value outside 0 to 5, gives -1 with a note. An ISBN in formula
    // form keeps its digits, "N/A" gives an empty ISBN with no note, and number form or a
    // too-short ISBN gives an empty ISBN with a note.
    void ratingsAndIsbnCells_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("noted");
        QTest::newRow("rating 4.5") << "rating:4.5"
                                    << "9" << false;
        QTest::newRow("rating 4,5") << "rating:4,5"
                                    << "9" << false;
        QTest::newRow("rating five") << "rating:five"
                                     << "-1" << true;
        QTest::newRow("rating -1") << "rating:-1"
                                   << "-1" << true;
        QTest::newRow("rating 6 of 5") << "rating:6"
                                       << "-1" << true;
        QTest::newRow("excel isbn cell") << "isbn:=\"978-0-345-33968-3\""
                                         << "9780345339683" << false;
        QTest::newRow("n/a") << "isbn:N/A"
                             << "" << false;
        QTest::newRow("excel number") << "isbn:9.78E+12"
                                      << "" << true;
        QTest::newRow("too short") << "isbn:12345"
                                   << "" << true;
    }
    void ratingsAndIsbnCells()
    {
        QFETCH(QString, cell);
        QFETCH(QString, value);
        QFETCH(bool, noted);
        const QString kind = cell.section(QLatin1Char(':'), 0, 0);
        // Everything after the first colon, so the formula-form ISBN cell keeps its quotes and
        // equals sign.
        const QString text = cell.section(QLatin1Char(':'), 1);
        QString note;
        const QString result = kind == QLatin1String("rating") ? QString::number(ParseImportRating(text, 5, note))
                                                               : ParseImportISBN(text, note);
        QCOMPARE(result, value);
        // Only whether a note was written is checked, not its text.
        QCOMPARE(!note.isEmpty(), noted);
    }

    void unbalancedQuoteSpoilsOnlyItsLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four data rows; only the third opens a quote that is never closed.
        file.write("Title,Author\nFirst,A\n\"Never closed,B\nThird,C\nFourth,D\n");
        file.close();
        TBookRoot root;
        const TImportRun run = ImportCsv(root, path);
        QCOMPARE(run.Summary.Text(),
            QStringLiteral("3 books imported, 0 skipped as duplicates, 1 line not readable "
                           "(first error: line 3: a quoted value is not closed)"));
        QVERIFY(BookTitled(root, QStringLiteral("Fourth")));
    }

    void fewerColumnsThanTheHeaderAreEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("short.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Semicolon-delimited with CR LF line ends. The short row has one cell, so its missing
        // cells are empty and it is still imported; the full row ends in an extra empty cell.
        file.write("Title;Author;ISBN\r\nShort row\r\nFull row;Writer;0345339681;\r\n");
        file.close();
        TBookRoot root;
        QCOMPARE(ImportCsv(root, path).Summary.Imported, 2);
        QCOMPARE(BookTitled(root, QStringLiteral("Full row"))->ISBN, QStringLiteral("0345339681"));
    }

    void windows1252WhenNotUtf8()
    {
        // Bytes that are not valid UTF-8 are decoded as Windows-1252.
        QCOMPARE(DecodeImportText(QByteArray("Caf\xe9 \x80 \x96")), QStringLiteral(u"Café € –"));
        // A UTF-8 byte order mark is dropped and the rest is decoded as UTF-8.
        QCOMPARE(DecodeImportText(QByteArray("\xEF\xBB\xBF"
                                             "Caf\xC3\xA9")),
            QStringLiteral(u"Café"));
    }

    void utf16WithByteOrderMarkReadsLikeUtf8_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        QTest::newRow("librarything as unicode text, little-endian")
            << "librarything-unicode-text-utf16le.txt" << int(TImportFormat::LibraryThing) << "Freedom à la française"
            << "Jonathan Franzen";
        QTest::newRow("goodreads, big-endian")
            << "goodreads-utf16be.csv" << int(TImportFormat::Goodreads) << "One Hundred Years of Solitude"
            << "Gabriel García Márquez; Gregory Rabassa";
    }
    void utf16WithByteOrderMarkReadsLikeUtf8()
    {
        QFETCH(QString, file);
        QFETCH(int, format);
        QFETCH(QString, title);
        QFETCH(QString, author);
        // Files with a UTF-16 byte order mark are recognised by content and read like UTF-8 ones;
        // the second header cell must be "Title".
        QCOMPARE(int(DetectImportFormat(kFixtures + file)), format);
        QString error;
        QCOMPARE(ReadImportHeader(kFixtures + file, error).value(1), QStringLiteral("Title"));
        TBookRoot root;
        const TImportRun run = Import(root, kFixtures + file, TImportFormat(format));
        QVERIFY2(run.Read, qPrintable(run.Error));
        QCOMPARE(run.Summary.Imported, format == int(TImportFormat::LibraryThing) ? 2 : 1);
        const TBook* book = BookTitled(root, title);
        QVERIFY2(book, qPrintable(title));
        QCOMPARE(book->getValueAsTextByID(fidAuthor), author);
    }

    void detectsTheFormatFromContent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::newRow("goodreads") << "goodreads_library_export.csv" << int(TImportFormat::Goodreads);
        QTest::newRow("librarything") << "librarything_export.tsv" << int(TImportFormat::LibraryThing);
        QTest::newRow("csv") << "quotes-and-line-breaks.csv" << int(TImportFormat::Delimited);
        QTest::newRow("tellico zip") << "books.tc" << int(TImportFormat::Tellico);
        // A file that is none of the known exports falls back to the delimited format.
        QTest::newRow("python script") << "make_tellico_fixtures.py" << int(TImportFormat::Delimited);
    }
    void detectsTheFormatFromContent()
    {
        QFETCH(QString, file);
        QFETCH(int, format);
        QCOMPARE(int(DetectImportFormat(kFixtures + file)), format);
    }

    void zipBombIsRefused()
    {
        TBookRoot root;
        // The archive's tellico.xml would unpack to more than 100 MB, so the read fails before any
        // book is built.
        const TImportRun run = Import(root, kFixtures + "zip-bomb.tc", TImportFormat::Tellico);
        QVERIFY(!run.Read);
        QCOMPARE(
            run.Error, QStringLiteral("tellico.xml in zip-bomb.tc unpacks to more than 100 MB; nothing is imported."));
        QCOMPARE(root.Books().Count(), 0);
    }

    void hugeFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::newRow("csv") << "huge.csv" << int(TImportFormat::Delimited);
        QTest::newRow("goodreads") << "huge.csv" << int(TImportFormat::Goodreads);
        QTest::newRow("tellico xml") << "tellico.xml" << int(TImportFormat::Tellico);
    }
    // The file is grown to 200 MB, past the 100 MB limit. Each format refuses it before reading,
    // with a message that names the file.
    void hugeFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Title,Author\n");
        QVERIFY(file.resize(200LL * 1024 * 1024)); // sparse: costs no disk
        file.close();
        TBookRoot root;
        const TImportRun run = Import(root, path, TImportFormat(format));
        QVERIFY(!run.Read);
        QCOMPARE(run.Error,
            QStringLiteral("%1 is larger than 100 MB and is not imported; split it into smaller files.").arg(name));
    }

    // A file is read in pieces; whatever is cut by the end of a piece reads as in the whole text.
    void piecesReadAsTheWholeText_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("cutAfter"); // bytes of the encoded row before the end of the first piece
        // cutAfter counts bytes of the row that fall before the boundary. For example, in "Café"
        // the letters C, a and f take 3 bytes and é takes 2, so 4 cuts inside é. In "Cut line,ok"
        // 11 characters plus CR make 12, which cuts between CR and LF.
        QTest::newRow("utf-8 two-byte letter") << "utf-8" << "Café crème,ok\r\n" << 4;
        QTest::newRow("utf-8 four-byte letter") << "utf-8" << "Clef 𝄞 book,ok\r\n" << 7;
        QTest::newRow("cr | lf") << "utf-8" << "Cut line,ok\r\n" << 12;
        QTest::newRow("doubled quote") << "utf-8" << "\"Say \"\"hi\"\" now\",ok\r\n" << 6;
        QTest::newRow("line break in quotes") << "utf-8" << "\"Line one\r\nline two\",ok\r\n" << 10;
        QTest::newRow("quote never closed") << "utf-8" << "\"Open,ok\r\nNext book,ok\r\n" << 3;
        QTest::newRow("windows-1252 byte after") << "windows-1252" << QString::fromLatin1("Caf\xe9,ok\r\n") << 2;
        // "Clef " takes 10 bytes in UTF-16, so 12 cuts between the two halves of the surrogate
        // pair. In the next row, "Cut,ok" plus CR take 14 bytes, which again splits CR from LF.
        QTest::newRow("utf-16le surrogates") << "utf-16le" << "Clef 𝄞 book,ok\r\n" << 12;
        QTest::newRow("utf-16be cr | lf") << "utf-16be" << "Cut,ok\r\n" << 14;
    }
    void piecesReadAsTheWholeText()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, row);
        QFETCH(int, cutAfter);
        const auto encode = [&](const QString& text) -> QByteArray {
            if (encoding == QLatin1String("utf-16le") || encoding == QLatin1String("utf-16be")) {
                QStringEncoder encoder(encoding == QLatin1String("utf-16le") ? QStringEncoder::Utf16LE
                                                                              : QStringEncoder::Utf16BE);
                return encoder.encode(text);
            }
            // Latin-1 for the one stray byte of the Windows case; the rest is plain ASCII.
            return encoding == QLatin1String("windows-1252") ? text.toLatin1() : text.toUtf8();
        };
        // Byte order mark for the UTF-16 cases; the other cases have none.
        QByteArray bytes = encoding == QLatin1String("utf-16le") ? QByteArray("\xFF\xFE")
            : encoding == QLatin1String("utf-16be")              ? QByteArray("\xFE\xFF")
                                                                 : QByteArray();
        // Pieces are counted from after the byte order mark.
        const qsizetype firstEnd = TImportTextFile::kPieceSize + bytes.size();
        // UTF-8 letters in the first piece, so that a stray byte further on must turn them all.
        bytes += encode(QStringLiteral("Title,Notes\r\n"))
            + (encoding == QLatin1String("windows-1252") ? QByteArray("Ã©t\xc3\xa9,first\r\n") : QByteArray());
        // Filler rows of varying length bring the file to within 4096 bytes of the boundary.
        for (int i = 0; bytes.size() < firstEnd - 4096; ++i)
            bytes += encode(QStringLiteral("Filler %1,%2\r\n").arg(i).arg(QString(i % 50, u'x')));
        const QByteArray encodedRow = encode(row);
        // Bytes left before the row has to start. The pad row is sized so that exactly cutAfter
        // bytes of the row come before the boundary. For example, with 100 bytes of room in UTF-8,
        // "Pad," (4) and CR LF (2) leave 94 'p' letters; UTF-16 halves the letter count because
        // each letter takes 2 bytes.
        const qsizetype room = firstEnd - cutAfter - bytes.size();
        const QByteArray padStart = encode(QStringLiteral("Pad,"));
        const QByteArray padEnd = encode(QStringLiteral("\r\n"));
        const qsizetype unit = encoding.startsWith(QLatin1String("utf-16")) ? 2 : 1;
        bytes += padStart + encode(QString((room - padStart.size() - padEnd.size()) / unit, u'p')) + padEnd;
        QCOMPARE(bytes.size() + cutAfter, firstEnd);
        // A last row follows, so the reader must carry on past the cut row.
        bytes += encodedRow + encode(QStringLiteral("Last book,ok\r\n"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("books.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        // The whole text decoded in one go gives the reference rows, which the parser reading the
        // file in pieces must reproduce one by one.
        const QString whole = DecodeImportText(bytes);
        TDelimitedParser expected(whole, u',');
        TImportTextFile pieces;
        QString error;
        QVERIFY2(pieces.Open(path, {}, error), qPrintable(error));
        TDelimitedParser parser(pieces);
        // The delimiter is guessed from the content.
        QCOMPARE(parser.Delimiter(), QChar(u','));
        TDelimitedRow want, got;
        int rows = 0;
        for (;;) {
            const bool more = expected.Next(want);
            QCOMPARE(parser.Next(got), more);
            if (!more)
                break;
            QCOMPARE(got.Line, want.Line);
            QCOMPARE(got.Cells, want.Cells);
            QCOMPARE(got.Error, want.Error);
            ++rows;
        }
        // The filler guarantees many rows, so the first piece really was filled before the cut.
        QVERIFY(rows > 1000);
        // The whole file was consumed and no read error was recorded.
        QVERIFY(pieces.AtEnd());
        QVERIFY(pieces.Error().isEmpty());
    }

    // Entries are handed over one at a time, and only once the whole file proved readable.
    void tellicoEntriesComeOneAtATime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tellico.xml"));
        const auto write = [&](bool complete) {
            QByteArray xml = "<?xml version=\"1.0\"?>\n<tellico xmlns=\"http://periapsis.org/tellico/\">\n"
                             "<collection type=\"2\">\n";
            // Far enough down that the line numbers pass what a 16-bit counter holds.
            xml += QByteArray("\n").repeated(70000);
            // Entries 1 to 3 have titles; entry 4 has only a page count, which the importer
            // reports as having no title and no ISBN.
            for (int i = 1; i <= 3; ++i)
                xml += QStringLiteral("<entry id=\"%1\">\n<title>Book %1</title>\n</entry>\n").arg(i).toUtf8();
            xml += "<entry id=\"4\">\n<pages>12</pages>\n</entry>\n";
            // Without the closing tags the file is not well-formed XML.
            if (complete)
                xml += "</collection>\n</tellico>\n";
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(xml);
        };
        write(true);
        std::unique_ptr<IImportReader> reader = MakeImportReader(TImportFormat::Tellico);
        QStringList seen;
        QString error;
        // Returning false from the callback after the second record stops ReadEach there.
        QVERIFY2(reader->ReadEach(path,
                     [&](TImportRecord& record) {
                         seen << QStringLiteral("%1@%2").arg(record.Value(fidTitle)).arg(record.Line);
                         return seen.size() < 2;
                     },
                     error),
            qPrintable(error));
        QCOMPARE(seen, QStringList({"Book 1@70004", "Book 2@70007"}));

        TBookRoot root;
        const TImportRun run = Import(root, path, TImportFormat::Tellico);
        QVERIFY2(run.Read, qPrintable(run.Error));
        QCOMPARE(run.Summary.FirstError, QStringLiteral("line 70013: no title and no ISBN"));

        write(false);
        seen.clear();
        QVERIFY(!reader->ReadEach(path,
            [&](TImportRecord& record) {
                seen << record.Value(fidTitle);
                return true;
            },
            error));
        // The error names the file and the line, beyond 70000, where the XML broke.
        QVERIFY2(error.startsWith(QStringLiteral("tellico.xml is not well-formed XML (line 70015: ")), qPrintable(error));
        // Nothing was handed over, although the first three entries were complete.
        QCOMPARE(seen, QStringList());
    }

    void tellicoXmlNeverLoadsItsDtdOrExternalEntities()
    {
        QTemporaryDir dir;
        // Listens on a free local port; any attempt to fetch the DTD or the remote entity would
        // show up as a pending connection.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
        QFile secret(secretPath);
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("TOPSECRET");
        secret.close();
        const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
        // The DTD and two entities point at the local server and at a local file. lol3 nests 8
        // copies of lol2, each of 8 lol, so 64 copies of a 30-letter string.
        const QString xml = QStringLiteral(
            "<?xml version=\"1.0\"?>\n<!DOCTYPE tellico SYSTEM \"%1tellico.dtd\" [\n"
            "<!ENTITY secret SYSTEM \"file://%2\">\n<!ENTITY remote SYSTEM \"%1entity\">\n"
            "<!ENTITY lol \"lollollollollollollollollollol\">\n<!ENTITY lol2 "
            "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
            "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n]>\n"
            "<tellico xmlns=\"http://periapsis.org/tellico/\"><collection type=\"2\">"
            "<entry id=\"1\"><title>Safe&secret;&remote;&lol3;</title></entry></collection></tellico>\n")
                                .arg(address, secretPath);
        const QString path = dir.filePath(QStringLiteral("tellico.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml.toUtf8());
        file.close();
        QCOMPARE(int(DetectImportFormat(path)), int(TImportFormat::Tellico));
        TBookRoot root;
        const TImportRun run = Import(root, path, TImportFormat::Tellico);
        QVERIFY2(run.Read, qPrintable(run.Error));
        QCOMPARE(root.Books().Count(), 1);
        // None of the entity references adds text, so the title stays "Safe" and the local file's
        // content never appears.
        QCOMPARE(root.Book(0)->MainSection().Title, QStringLiteral("Safe"));
        // Gives any connection attempt time to arrive before the server is checked.
        QTest::qWait(50);
        QVERIFY(!server.hasPendingConnections());
    }
};

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
