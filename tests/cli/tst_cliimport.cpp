// The import command end to end: a new collection from a Goodreads export, the second run that
// skips every book, duplicates allowed, a column map, covers of a Tellico file, and the exits.

#include "model/book.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the command-line tool as a child process against files in a temporary folder, then checks
// its exit code, its one-line summary and the collection file it leaves behind. RunCli and
// BookCount carry each run in and out. TBookMaker and MakeRichCollection build a collection in
// memory so that the round-trip test can export it as text and import it back, matching books by
// title and comparing one field per table row. The refusal test feeds the tool its source through
// a named pipe, so it can swap the collection file while the tool is still reading.
const QString kFixtures = QStringLiteral(VB_TEST_DATA_DIR "/import/");

struct TRun
{
    // Stays -1 when the tool did not end normally, so a crash or a kill can never pass as exit
    // code 0.
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 120 seconds for the tool. Both outputs are trimmed, so the summary line can be
// compared exactly, without its trailing newline.
TRun RunCli(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(VB_CLI_PATH), args);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
        QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

// Returns -1 when the file cannot be loaded, for example when the tool never wrote it. This keeps
// a missing collection apart from an empty one, which would give 0.
int BookCount(const QString& path)
{
    TBookRoot root;
    return root.LoadFromFile(path, false) ? root.Books().Count() : -1;
}

// Lookup values by name; a person is split into first and last name, as the person dialog does.
class TBookMaker
{
public:
    // The book is added to root at construction and root keeps it; m_book only points into root,
    // so the maker must not outlive root.
    explicit TBookMaker(TBookRoot& root)
        : m_root(root)
        , m_book(root.AddBook())
    { }
    TBook& Book() { return *m_book; }
    // FindOrAdd makes a repeated name share one lookup entry. A person is split only while its
    // first name is empty, that is, the first time the name is seen, so the sort name is the one
    // the name splitter gives, which the import also relies on.
    TLookupItem* Item(int field, const QString& name)
    {
        TLookupItem* item = m_root.LookupListForFieldID(field)->FindOrAdd(name);
        if (auto* person = dynamic_cast<TPersonLookupItem*>(item); person && person->FirstName().isEmpty()) {
            person->SplitDisplayName();
            person->BuildDisplayName();
        }
        return item;
    }
    // A value the book itself does not take (SetOwnLookupItem returns false) goes to the main
    // section instead. Calling Item twice is harmless because FindOrAdd returns the same entry for
    // the same name.
    TBookMaker& Set(int field, const QString& name)
    {
        if (!m_book->SetOwnLookupItem(field, Item(field, name)))
            m_book->MainSection().SetOwnLookupItem(field, Item(field, name));
        return *this;
    }
    TBookMaker& Credit(int role, const QString& name)
    {
        m_book->MainSection().Credits().AddCredit(role, Item(role, name));
        return *this;
    }
    // The year is stored as an entry of the date's year list, and month and day default to 0. So
    // Date(d, 2020) gives a year-only date, Date(d, 2019, 3) a year and month, and Date(d, 1937,
    // 9, 21) a whole date.
    TBookMaker& Date(TPartialDate& date, int year, int month = 0, int day = 0)
    {
        date.SetYear(date.YearList()->FindOrAdd(QString::number(year)));
        date.SetMonth(month);
        date.SetDay(day);
        return *this;
    }

private:
    TBookRoot& m_root;
    TBook* m_book;
};

// The sort names of a book's people in one role.
QStringList SortNames(const TBook& book, int role)
{
    // Names are collected in credit order, so a comparison of two lists also checks the order of
    // the people within the role.
    QStringList names;
    const TCreditList& credits = book.MainSection().Credits();
    for (int i = 0; i < credits.Count(); ++i) {
        if (credits.Credit(i)->Role() == role)
            names << credits.Credit(i)->Person()->GetSortName();
    }
    return names;
}

// Every kind of book value an import can set.
std::vector<int> RoundTripFields()
{
    // Each id becomes one row of the round-trip table, and the same list, in this order, is passed
    // to the export as its --fields.
    return {fidTitle, fidSubTitle, fidAuthor, fidIllustrator, fidForewordAuthor, fidCoverArtist, fidTranslator,
        fidPublisher, fidSeries, fidIssueNr, fidVolume, fidGenre, fidExtras, fidCharacter, fidFormat, fidLanguage,
        fidOrigLanguage, fidEdition, fidLocation, fidCondition, fidStore, fidOwner, fidPublicationDate, fidPurchaseDate,
        fidReadingDate, fidOrigPublicationYear, fidPurchasePrice, fidCurrentValue, fidCoverPrice, fidRating, fidISBN,
        fidPageCount, fidInCollection, fidReadIt, fidFirstEdition, fidRare, fidNotes, fidPlot, fidOrigTitle,
        fidUserText1, fidDewey, fidLCCN, fidBookURL, fidDedication, fidPrinting, fidHeight, fidWidth};
}

// A book of every kind of value: texts with line breaks, quotes, delimiters and accents, credits
// in several roles, single and repeated lookup values, whole and partial dates, prices, ratings
// and yes/no values; a second book with two authors; a magazine issue without ISBN or author.
void MakeRichCollection(TBookRoot& root)
{
    // The three titles must differ, because the round-trip test finds each imported book by its
    // title.
    TBookMaker hobbit(root);
    TBook& h = hobbit.Book();
    h.MainSection().Title = QStringLiteral("The Hobbit");
    h.MainSection().SubTitle = QStringLiteral("or There and Back Again");
    hobbit.Credit(fidAuthor, QStringLiteral("J. R. R. Tolkien"))
        .Credit(fidIllustrator, QStringLiteral("Alan Lee"))
        .Credit(fidForewordAuthor, QStringLiteral("Christopher Tolkien"))
        .Credit(fidCoverArtist, QStringLiteral("Ursula K. Le Guin"));
    hobbit.Set(fidPublisher, QStringLiteral("Houghton Mifflin"))
        .Set(fidSeries, QStringLiteral("Middle-earth"))
        .Set(fidVolume, QStringLiteral("Vol. 1"))
        .Set(fidFormat, QStringLiteral("Hardcover"))
        .Set(fidLanguage, QStringLiteral("English"))
        .Set(fidOrigLanguage, QStringLiteral("English"))
        .Set(fidEdition, QStringLiteral("First Edition"))
        .Set(fidLocation, QStringLiteral("Shelf 3, left"))
        .Set(fidCondition, QStringLiteral("Fine"))
        .Set(fidStore, QStringLiteral("Blackwell's"))
        .Set(fidOwner, QStringLiteral("Ann Reader"));
    h.Genres().Add(hobbit.Item(fidGenre, QStringLiteral("Fantasy")));
    h.Genres().Add(hobbit.Item(fidGenre, QStringLiteral("Classics")));
    h.Extras().Add(hobbit.Item(fidExtras, QStringLiteral("Dust jacket")));
    h.Extras().Add(hobbit.Item(fidExtras, QStringLiteral("Map")));
    h.MainSection().Characters().Add(hobbit.Item(fidCharacter, QStringLiteral("Bilbo Baggins")));
    // One book gets a whole date, a year-and-month date and a year-only date, so every precision
    // of a partial date crosses the text export.
    hobbit.Date(h.PublicationDate(), 1937, 9, 21).Date(h.PurchaseDate(), 2019, 3).Date(h.ReadingDate(), 2020);
    hobbit.Date(h.MainSection().OrigPublicationDate(), 1937);
    h.IssueNr = 1;
    h.PurchasePrice = 125000;
    h.CurrentValue = 12500000;
    h.CoverPrice = 89900;
    h.MainSection().Rating = 9;
    h.ISBN = QStringLiteral("9780618260300");
    h.MainSection().PageCount = 366;
    h.InCollection = true;
    h.ReadIt = true;
    h.FirstEdition = true;
    h.Rare = false;
    // Quotes, a semicolon, a newline and an empty line in one value only survive if the export
    // quotes the value and keeps its line breaks, which the round trip asks for with --line-breaks
    // keep.
    h.MainSection().Notes = QStringLiteral("Signed, \"To Ann\";\nsecond line\n\nafter an empty line");
    h.MainSection().Plot = QStringLiteral("A hobbit leaves home.");
    h.MainSection().OrigTitle = QStringLiteral("The Hobbit");
    h.MainSection().UserText1 = QStringLiteral("Box 4");
    h.Dewey = QStringLiteral("823.912");
    h.LCCN = QStringLiteral("PR6039.O32 H6");
    h.URL = QStringLiteral("https://example.org/hobbit");
    h.Dedication = QStringLiteral("For my children");
    h.Printing = 3;
    h.Height = 22;
    h.Width = 15;

    TBookMaker omens(root);
    omens.Book().MainSection().Title = QStringLiteral("Good Omens");
    // Two authors in one role: the text must keep both, in this order, for SortNames to compare
    // equal.
    omens.Credit(fidAuthor, QStringLiteral("Terry Pratchett")).Credit(fidAuthor, QStringLiteral("Neil Gaiman"));
    omens.Credit(fidTranslator, QStringLiteral("Gabriel García Márquez"));
    omens.Set(fidPublisher, QStringLiteral("Gollancz")).Set(fidLanguage, QStringLiteral("English"));
    omens.Book().Genres().Add(omens.Item(fidGenre, QStringLiteral("Fantasy")));
    omens.Book().ISBN = QStringLiteral("0575048530");
    omens.Book().InCollection = false;
    omens.Book().MainSection().Rating = 6;
    omens.Date(omens.Book().PublicationDate(), 1990, 5);

    // This book has no ISBN, author or rating, so the rows for those fields also check that an
    // empty value stays empty after the import.
    TBookMaker issue(root);
    issue.Book().MainSection().Title = QStringLiteral("National Geographic");
    issue.Book().IssueNr = 4;
    issue.Set(fidVolume, QStringLiteral("Vol. 245")).Set(fidPublisher, QStringLiteral("National Geographic Society"));
    issue.Date(issue.Book().PublicationDate(), 2024, 4);
    issue.Book().CoverPrice = 79900;
}

} // namespace

class TestCliImport final : public QObject
{
    Q_OBJECT

private slots:
    // A sync service put another computer's version of the collection in place while the tool
    // was reading its source: the tool refuses to write over it.
    void importRefusesACollectionReplacedWhileItRan()
    {
        QTemporaryDir dir;
        const QString collection = dir.filePath(QStringLiteral("books.vlb"));
        const QString fixture = kFixtures + "goodreads_library_export.csv";
        // The first import creates the collection that the tool will read on its second run.
        QCOMPARE(RunCli({QStringLiteral("import"), collection, fixture}).exitCode, 0);
        // The source is a pipe: by the time the tool opens it, it has read the collection.
        const QString pipe = dir.filePath(QStringLiteral("export.csv"));
        // A named pipe stands in for the source file, so the tool blocks on it until the test
        // chooses to write.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QProcess tool;
        tool.start(QStringLiteral(VB_CLI_PATH),
            {QStringLiteral("import"), collection, pipe, QStringLiteral("--format"), QStringLiteral("goodreads"),
                QStringLiteral("--allow-duplicates")});
        int fd = -1;
        // On a pipe, a non-blocking open for writing fails until some reader has opened the other
        // end. A success therefore means the tool is reading the source. The loop tries at most
        // 1200 times at 50 ms each, and stops early if the tool exits.
        for (int tries = 0; fd < 0 && tries < 1200 && !tool.waitForFinished(50); ++tries)
            fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        QVERIFY(fd >= 0);

        TBookRoot laptop;
        laptop.AddBook()->MainSection().Title = QStringLiteral("From The Laptop");
        // A different collection with one book, saved to bytes, is what the tool should later find
        // and leave in place.
        const QByteArray outside = laptop.SaveToBytes();
        QFile beside(dir.filePath(QStringLiteral("books.vlb.laptop")));
        QVERIFY(beside.open(QIODevice::WriteOnly));
        beside.write(outside);
        beside.close();
        // The rename replaces the collection in one step, as a sync service would, while the tool
        // still holds the pipe open.
        QCOMPARE(std::rename(qPrintable(beside.fileName()), qPrintable(collection)), 0);

        QFile source(fixture);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray rows = source.readAll();
        // Each time the tool opens the pipe it reads the export whole.
        for (int tries = 0; fd >= 0 || (tries < 2400 && !tool.waitForFinished(50)); ++tries) {
            if (fd < 0)
                fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                continue;
            ::fcntl(fd, F_SETFL, 0);
            QCOMPARE(::write(fd, rows.constData(), size_t(rows.size())), ssize_t(rows.size()));
            ::close(fd);
            fd = -1;
        }
        QVERIFY(tool.state() == QProcess::NotRunning);
        QCOMPARE(tool.exitCode(), 1);
        const QString error = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(error.contains(QStringLiteral("changed it meanwhile; it was not overwritten")), qPrintable(error));
        QFile kept(collection);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The replacement must be left byte for byte, not merged with the imported books.
        QCOMPARE(kept.readAll(), outside);
    }

    void goodreadsIntoNewCollectionThenEveryBookSkipped()
    {
        QTemporaryDir dir;
        const QString collection = dir.filePath(QStringLiteral("books.vlb"));
        const QString source = kFixtures + "goodreads_library_export.csv";
        // No --format is given, so the tool has to recognise the export on its own.
        TRun run = RunCli({QStringLiteral("import"), collection, source});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("10 books imported, 0 skipped as duplicates, 0 lines not readable"));
        QCOMPARE(BookCount(collection), 10);
        // Same source, with the format named: all 10 books already exist, so each is skipped and
        // the count stays 10.
        run = RunCli(
            {QStringLiteral("import"), collection, source, QStringLiteral("--format"), QStringLiteral("goodreads")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("0 books imported, 10 skipped as duplicates, 0 lines not readable"));
        QCOMPARE(BookCount(collection), 10);
        // With duplicates allowed, the same 10 books go in again, making 20.
        run = RunCli({QStringLiteral("import"), collection, source, QStringLiteral("--allow-duplicates")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(BookCount(collection), 20);
    }

    void csvWithColumnMap()
    {
        QTemporaryDir dir;
        const QString collection = dir.filePath(QStringLiteral("books.vlb"));
        // The name left of '=' is a source column and the one on the right a book field, as the
        // "map of no column" and "map of no field" rows show. So the Notes column fills Plot.
        const TRun run = RunCli({QStringLiteral("import"), collection, kFixtures + "quotes-and-line-breaks.csv",
            QStringLiteral("--map"), QStringLiteral("Title=Title,Notes=Plot")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QLatin1String("3 books imported, 0 skipped as duplicates, 1 line not readable "
                                                  "(first error: line 6:")),
            qPrintable(run.out));
        TBookRoot root;
        QVERIFY(root.LoadFromFile(collection, false));
        // A quoted value that spans two lines arrives with its line break.
        QCOMPARE(root.Book(0)->MainSection().Plot, QStringLiteral("line one\nline two"));
        // The map names only Title and Notes, and ISBN comes back empty.
        QCOMPARE(root.Book(0)->ISBN, QString());
    }

    void tellicoCoversGoIntoTheImageFolder()
    {
        QTemporaryDir dir;
        const QString collection = dir.filePath(QStringLiteral("books.vlb"));
        const QString images = dir.filePath(QStringLiteral("pictures"));
        const TRun run = RunCli(
            {QStringLiteral("import"), collection, kFixtures + "books.tc", QStringLiteral("--images"), images});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFile::exists(images + QStringLiteral("/left-hand.png")));
        QVERIFY(QFile::exists(images + QStringLiteral("/steppenwolf.png")));
        QVERIFY(QFile::exists(images + QStringLiteral("/escaped.png")));
        // escaped.png must land inside the image folder only, never one level up beside the
        // collection.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("escaped.png"))));
    }

    // The text export read back into an empty collection gives the same books, field by field.
    // What text cannot carry: covers and thumbnails (pictures, not text), index numbers (the new
    // collection numbers its books itself), loans, the stories of a book (one line per book), and
    // what a lookup entry holds beyond its name (a series' issue count, a person's URL or a sort
    // name that the name splitter would not give). Line breaks need --line-breaks keep: by default
    // they become spaces.
    void textExportReadsBackIntoAnEmptyCollection_data()
    {
        // One row per field, named by the field's own name, so a failure points at the field.
        QTest::addColumn<int>("field");
        TBookRoot root;
        for (int field : RoundTripFields())
            QTest::newRow(qPrintable(root.MetaInfo().FieldByID(field)->Name())) << field;
    }
    void textExportReadsBackIntoAnEmptyCollection()
    {
        QFETCH(int, field);
        // The collection is built, exported and imported on the first row only and kept in
        // m_roundTrip. The tool thus runs twice in all, not twice per row.
        if (!m_roundTrip) {
            m_roundTrip = std::make_unique<TRoundTrip>();
            QVERIFY(m_roundTrip->dir.isValid());
            MakeRichCollection(m_roundTrip->original);
            const QString source = m_roundTrip->dir.filePath(QStringLiteral("rich.vlb"));
            QVERIFY(m_roundTrip->original.SaveToFile(source));
            const QString text = m_roundTrip->dir.filePath(QStringLiteral("rich.csv"));
            QStringList names;
            for (int id : RoundTripFields())
                names << m_roundTrip->original.MetaInfo().FieldByID(id)->Name();
            // The header lets the import match columns to fields by name, without a --map.
            TRun run = RunCli({QStringLiteral("export-text"), source, text, QStringLiteral("--header"),
                QStringLiteral("--line-breaks"), QStringLiteral("keep"), QStringLiteral("--fields"),
                names.join(QLatin1Char(','))});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            const QString target = m_roundTrip->dir.filePath(QStringLiteral("empty.vlb"));
            run = RunCli({QStringLiteral("import"), target, text});
            // All 3 books must come in and none may count as a duplicate, or the field checks
            // below would compare against fewer books.
            QCOMPARE(run.out, QStringLiteral("3 books imported, 0 skipped as duplicates, 0 lines not readable"));
            QVERIFY(m_roundTrip->imported.LoadFromFile(target, false));
        }
        const TBookRoot& original = m_roundTrip->original;
        const TBookRoot& imported = m_roundTrip->imported;
        QCOMPARE(imported.Books().Count(), original.Books().Count());
        bool given = false;
        // Books are matched by title, because the new collection numbers its books itself.
        for (int i = 0; i < original.Books().Count(); ++i) {
            const TBook* book = original.Book(i);
            const TBook* back = nullptr;
            for (int k = 0; k < imported.Books().Count() && !back; ++k) {
                if (imported.Book(k)->MainSection().Title == book->MainSection().Title)
                    back = imported.Book(k);
            }
            QVERIFY2(back, qPrintable(book->MainSection().Title));
            QCOMPARE(back->getValueAsTextByID(field), book->getValueAsTextByID(field));
            // given fails a row in which no book holds a value of the field, since such a row
            // would pass without testing anything.
            given = given || !book->getValueAsTextByID(field).isEmpty();
            // For credits, the sort names are compared as well, so the check covers more than the
            // displayed text of the field.
            if (IsCreditFieldID(field))
                QCOMPARE(SortNames(*back, field), SortNames(*book, field));
        }
        QVERIFY2(given, "the collection holds no value of this field");
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("exitCode");
        // Rows that expect 1 are inputs that cannot be read; rows that expect 2 are wrong use of
        // the options.
        QTest::newRow("missing source") << QStringList() << "missing.csv" << 1;
        QTest::newRow("zip bomb") << QStringList() << kFixtures + "zip-bomb.tc" << 1;
        QTest::newRow("unknown format name") << QStringList {"--format", "xls"} << kFixtures + "books.tc" << 2;
        QTest::newRow("map of no column")
            << QStringList {"--map", "Nope=Title"} << kFixtures + "quotes-and-line-breaks.csv" << 2;
        QTest::newRow("map of no field") << QStringList {"--map", "Title=Nope"}
                                         << kFixtures + "quotes-and-line-breaks.csv" << 2;
        QTest::newRow("wrong format for the file")
            << QStringList {"--format", "goodreads"} << kFixtures + "librarything_export.tsv" << 1;
    }
    void exitCodes()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, source);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString collection = dir.filePath(QStringLiteral("books.vlb"));
        // The extra options follow the collection and the source.
        const TRun run = RunCli(QStringList {QStringLiteral("import"), collection, source} + extra);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(!run.err.isEmpty());
        // No failure, whether of input or of use, may leave a collection file behind.
        QVERIFY(!QFile::exists(collection));
    }

    void nothingReadableExitsOne()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("empty.csv"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Title,Author\n\"never closed,x\n");
        file.close();
        const TRun run = RunCli({QStringLiteral("import"), dir.filePath(QStringLiteral("books.vlb")), source});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out,
            QStringLiteral("0 books imported, 0 skipped as duplicates, 1 line not readable (first "
                           "error: line 2: a quoted value is not closed)"));
    }

private:
    // Exported and imported once for every row of the table.
    struct TRoundTrip
    {
        // Owns the folder that holds the saved, exported and imported files for as long as the
        // test object lives.
        QTemporaryDir dir;
        TBookRoot original;
        TBookRoot imported;
    };
    // Empty until the first round-trip row runs, then shared by every later row.
    std::unique_ptr<TRoundTrip> m_roundTrip;
};

QTEST_GUILESS_MAIN(TestCliImport)
#include "tst_cliimport.moc"
