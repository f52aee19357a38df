/*
 * Tests the collection file format of TBookRoot: the exact bytes of a small current file, loading
 * of older file and data versions, and byte-for-byte round trips. Older files are either built
 * value by value by OldFileWriter or read from frozen fixtures, and both must load the same way.
 * Other cases run LoadFromFile, SaveToFile and MergeFile on real files in a temporary directory
 * that init creates for each test. ScriptedReporter collects the infos, errors and questions the
 * model raises. Several tests rely on fillRichCollection giving six books, two loans and
 * thumbnails on the first five.
 */
#include "collectiontesthelpers.h"

#include "model/bitmap.h"
#include "model/book.h"
#include "model/errors.h"
#include "model/filer.h"
#include "model/loan.h"
#include "model/modelsettings.h"
#include "support/taggedfilebuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// Gives the whole content, or an empty array when the file cannot be opened, so comparing with an
// expected content also catches an absent file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opens and every byte is written; opening a QFile WriteOnly truncates it,
// so the "old content" files used below are fully replaced.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A frozen collection file of tests/data.
QByteArray fixture(const QString& name)
{
    // VB_TEST_DATA_DIR is a string literal pasted in front of "/" at compile time; a fixture that
    // can't be read gives an empty array, which the data-driven tests reject with
    // QVERIFY(!bytes.isEmpty()).
    return readFile(QStringLiteral(VB_TEST_DATA_DIR "/") + name);
}

// Every collection file starts with these four values: a signature string, a file-type string, the
// file version and the data version. Tests compare this prefix or splice it, e.g.
// olderDataVersionIsConverted swaps header(150, 210) for header(150, 200) in place.
QByteArray header(int fileVersion, int dataVersion)
{
    return TaggedFileBuilder()
        .taggedString(QStringLiteral("Vellumbrix"))
        .taggedString(QStringLiteral("Book"))
        .integer(fileVersion)
        .integer(dataVersion)
        .bytes();
}

// Collection files of the older versions, written value by value in their own layouts.
class OldFileWriter
{
public:
    // Selects the record layout lookupItem writes: Plain has only a name, Sort, Url and Person add
    // a sort name, Url and Person add a URL from version 130, Person adds a first name, and Series
    // appends its own trailing fields.
    enum Kind { Plain, Sort, Url, Person, Series };

    // v is the file version and decides nearly every layout choice; dataVersion matters only for
    // lookup records below file version 120, where 300 switches to the two-string layout.
    OldFileWriter(int fileVersion, int dataVersion)
        : v(fileVersion)
        , dataVersion(dataVersion)
    {
    }

    // Every text value of the writer goes through here, so one version number switches the whole
    // string encoding: scrambledString keyed by the version below 140, storedString from 140 on.
    void string(const QString& text)
    {
        if (v < 140)
            b.scrambledString(text, v);
        else
            b.storedString(text);
    }

    // names: display name, then the per-layout extras (see below).
    void lookupItem(Kind kind, int id, int index, const QString& name, const QString& sortName = {},
                    const QString& firstOrAlternative = {}, const QString& url = {})
    {
        // The index field exists only from file version 100; all versions the tests build are 100
        // or above, so it is always present for them.
        b.integer(id);
        if (v >= 100)
            b.integer(index);
        // Below file version 120 each record has the same number of string slots whatever its kind
        // (or two tagged strings at data version 300); from 120 on, the count depends on the kind.
        if (v < 120) {
            // At data version 300 every kind stores its sort text first and its display name
            // second; the genre gets empty text, which dataVersion300StoresTextAndDisplayName
            // expects to load as the name "Mystery" anyway.
            if (dataVersion == 300) {
                // Text and display name, plain tagged strings.
                b.taggedString(sortName).taggedString(name);
            } else if (kind == Plain) {
                // Plain records below 120 carry three more strings that the loader has to read
                // past; none of their text may end up in the loaded item.
                string(name);
                string(QStringLiteral("dropped 1"));
                string(QStringLiteral("dropped 2"));
                string(QStringLiteral("dropped 3"));
            } else if (kind == Person) {
                // Person layout below 120: name, first name, sort name and an empty slot.
                string(name);
                string(firstOrAlternative);
                string(sortName);
                string(QString()); // article
            } else {
                // For Sort, Url and Series below 120, the alternative sort name comes before the
                // sort name; the genre passes "Mysteries" here, and oldVersionsLoad expects that
                // value as its SortName only for versions 100 and 110.
                string(name);
                string(firstOrAlternative); // the alternative sort name
                string(sortName);
                string(QString());
            }
        } else {
            // From 120 on: the name, then the sort name and an empty string for non-plain kinds,
            // the URL for Url and Person only from 130, and the first name last for Person. At 120
            // a person therefore has no URL, which is why the author URL is expected only from
            // 130.
            string(name);
            if (kind != Plain) {
                string(sortName);
                string(QString());
            }
            if ((kind == Url || kind == Person) && v >= 130)
                string(url);
            if (kind == Person)
                string(firstOrAlternative);
        }
        // Series records end with these same fields at every version, after the layout chosen
        // above.
        if (kind == Series) {
            b.integer(3).integer(-1).boolean(false);
            string(QStringLiteral("0000-0001"));
        }
    }

    // A partial date is a year lookup ID, a month and a day; -1, 0, 0 is the empty date, and 9, 7,
    // 29 points at the year item with ID 9 ("1954"), which oldVersionsLoad reads back as the year
    // with day 29.
    void partialDate(int yearID, int month, int day) { b.integer(yearID).integer(month).integer(day); }

    // Writes one book whose references use the IDs of the items build() puts in the lookup lists:
    // genre 5, publisher 12, series 11, person 7. The main section gets ID 100 + id and its single
    // credit ID 200 + id, so for books 1 and 2 the highest ID in the file is 202. Before 150 the
    // thumbnail is a flag followed by raw bitmap bytes when true.
    void book(int id, const QString& title, const QByteArray& bitmap)
    {
        // The index equals the ID, so books 1 and 2 have indexes 1 and 2.
        b.integer(id).integer(id); // ID, index
        b.boolean(true).boolean(false);
        b.listBegin().integer(5).listEnd(); // genres: Mystery
        string(QString());
        string(QString());
        string(QStringLiteral("http://example.org/%1").arg(id));
        // The first money value, 125000, is checked as PurchasePrice after loading; the other two
        // are zero.
        b.money(125000).money(0).money(0);
        partialDate(-1, 0, 0);
        b.integer(kNoIssueNr);
        partialDate(9, 7, 29);
        string(QStringLiteral("ISBN%1").arg(id));
        // From 150 the thumbnail is a single integer, as in tinyCollectionBytesAreExact where a
        // book without a picture writes 0.
        if (v >= 150) {
            b.integer(0);
        } else if (bitmap.isEmpty()) {
            b.boolean(false);
        } else {
            b.boolean(true).raw(bitmap);
        }
        // 12 is the ID of the publisher item written into list 7.
        b.integer(-1).integer(12); // format, publisher
        for (int i = 0; i < 7; ++i)
            b.integer(-1);
        // Main section.
        b.integer(100 + id).integer(0);
        string(title);
        for (int i = 0; i < 5; ++i)
            string(QString());
        // One credit record: its ID (201 or 202), a 0, the author role and person ID 7, which
        // gives both captions their " - " author suffix.
        b.listBegin().integer(200 + id).integer(0).integer(fidAuthor).integer(7).listEnd();
        b.integer(0).integer(0).integer(0);
        string(QString());
        string(QString());
        b.integer(-1).integer(-1);
        b.listBegin().listEnd();
        // 11 is the ID of the series item written into list 5.
        b.integer(11); // series
        string(QString());
        string(QString());
        b.integer(-1).integer(-1).integer(-1);
        partialDate(-1, 0, 0);
        b.listBegin().listEnd(); // sections
        string(QString());
        string(QString());
        string(QString());
        b.integer(-1).integer(0).integer(-1).boolean(false);
        b.listBegin().listEnd();
        b.integer(0).integer(0).integer(-1).boolean(true);
        partialDate(-1, 0, 0);
    }

    // The stored NextID of versions 110 and 120 (and below 110) is far below the IDs the items carry.
    static constexpr int StoredNextID = 3;

    // Appends a whole file to b: header, NextID (below 110 only), the labels list, 27 lookup
    // lists, the old block up to 120, the books, NextID at 110 and 120, NextIndex from 110 and the
    // loans from 130. Each call appends to b, so a writer builds one file.
    QByteArray build(const QByteArray& bitmap)
    {
        b.raw(header(v, dataVersion));
        // Below 110 NextID sits right after the header, before the labels.
        if (v < 110)
            b.integer(StoredNextID);
        // The labels list holds one record: a field ID and the label text, which loads as the
        // title field's label "Book title".
        b.listBegin().integer(fidTitle);
        string(QStringLiteral("Book title"));
        b.listEnd();
        // Lists are identified by position alone, so the case numbers decide which lookup list the
        // loader fills; lists without a case are written empty.
        for (int list = 0; list < 27; ++list) {
            b.listBegin();
            switch (list) {
            case 0:
                // The borrower entry exists only from 130, where loans begin; older versions are
                // expected to load an empty borrower list.
                if (v >= 130)
                    lookupItem(Person, 20, 0, QStringLiteral("Ann Reader"), QStringLiteral("Reader"),
                               QStringLiteral("Ann"));
                break;
            case 1:
                lookupItem(Plain, 9, 0, QStringLiteral("1954"), QStringLiteral("1954"));
                break;
            case 2:
                lookupItem(Sort, 5, 0, QStringLiteral("Mystery"), QString(), QStringLiteral("Mysteries"));
                break;
            case 5:
                lookupItem(Series, 11, 0, QStringLiteral("Middle-earth"), QStringLiteral("Middle-earth"));
                break;
            case 7:
                lookupItem(Url, 12, 0, QStringLiteral("Allen & Unwin"), QStringLiteral("Allen & Unwin"), QString(),
                           QStringLiteral("http://allen.example"));
                break;
            case 23:
                lookupItem(Person, 7, 0, QStringLiteral("J.R.R. Tolkien"), QStringLiteral("Tolkien"),
                           QStringLiteral("J.R.R."), QStringLiteral("http://tolkien.example"));
                break;
            default:
                break;
            }
            b.listEnd();
        }
        // Up to 120 a block follows the lookup lists: a date and a list whose single record holds
        // a string and one integer, two from 110. The loader has to read past it so that the book
        // list lines up.
        if (v <= 120) {
            // The block of a long-gone feature.
            b.date(36000.5).listBegin();
            string(QStringLiteral("entry"));
            b.integer(1);
            if (v >= 110)
                b.integer(2);
            b.listEnd();
        }
        // Book 2 is written before book 1; oldVersionsLoad expects Book(0) to have ID 1, so the
        // loader has to sort by ID.
        b.listBegin();
        book(2, QStringLiteral("The Two Towers"), {});
        book(1, QStringLiteral("The Fellowship of the Ring"), bitmap);
        b.listEnd();
        // Only 110 and 120 store NextID after the books, and the stored 3 is what these versions
        // must load.
        if (v == 110 || v == 120)
            b.integer(StoredNextID);
        // Below 110 no NextIndex is stored; oldVersionsLoad then expects 1.
        if (v >= 110)
            b.integer(3); // NextIndex
        // The loan: ID 30, then values that tie it to book 1 and to borrower item 20 in list 0,
        // two dates and the notes; the loaded loan must sit on the first book with that borrower.
        if (v >= 130) {
            b.listBegin();
            b.integer(30).integer(0).integer(1).date(45000.0).date(0).integer(21).integer(20);
            string(QStringLiteral("loan notes"));
            b.listEnd();
        }
        return b.bytes();
    }

    // File version that every layout branch tests.
    int v;
    int dataVersion;
    // Accumulates the bytes; build() returns its content.
    TaggedFileBuilder b;
};

// A thumbnail-sized bitmap of one color; oldVersionsLoad encodes it as the per-book bitmap and
// expects pixel (5, 5) to come back with the same value.
TBitmap coloredBitmap(quint32 color)
{
    return TBitmap(TThumbnail::Size, TThumbnail::Size, color);
}

} // namespace

// Each slot runs between init and cleanup, so every test gets its own temporary directory and
// backup folder.
class TestCollectionFile final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tinyCollectionBytesAreExact();
    void oldVersionsLoad_data();
    void oldVersionsLoad();
    void dataVersion300StoresTextAndDisplayName_data();
    void dataVersion300StoresTextAndDisplayName();
    void wrongSignatureLeavesEmptyCollection_data();
    void wrongSignatureLeavesEmptyCollection();
    void olderDataVersionIsConverted();
    void richCollectionRoundTripsByteForByte();
    void thumbnailStripIsThreeByTwoForFive();
    void collectionWithoutThumbnailsEndsAfterLoans();
    void readOnlyTargetIsNotReplaced();
    void saveReplacesFileAndKeepsName();
    void truncatedFileKeepsWholeBooks_data();
    void truncatedFileKeepsWholeBooks();
    void loadMakesAutomaticBackup();
    void missingFileIsReported();
    void loansAreLinkedAndOrphansDropped();
    void mergeAdoptsBooksAndLookupEntries();
    void repeatedIDGoesToTheLaterBooks();

private:
    // Created by init and dropped by cleanup; destroying a QTemporaryDir removes the directory
    // with everything written into it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestCollectionFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    ModelSettings().BackupFolder = m_dir->filePath(QStringLiteral("Backup"));
    QDir().mkpath(ModelSettings().BackupFolder);
}

void TestCollectionFile::cleanup()
{
    // Cleared before the directory goes away, so the setting never names a deleted folder.
    ModelSettings().BackupFolder.clear();
    m_dir.reset();
}

// Saves a collection with one book titled "T", a relabelled title field and one borrower, then
// compares the start and the end of the bytes with hand-built sequences. The middle, holding the
// built-in lookup lists, is not spelled out; the bytes must also read back as a current file.
void TestCollectionFile::tinyCollectionBytesAreExact()
{
    TBookRoot root;
    root.MetaInfo().FieldByID(fidTitle)->SetLabel(QStringLiteral("Name"));
    auto* borrower = addLookup<TPersonLookupItem>(root, fidLoanedTo, QStringLiteral("Ann Reader"));
    borrower->SetFirstName(QStringLiteral("Ann"));
    borrower->SetSortName(QStringLiteral("Reader"));
    borrower->SetURL(QStringLiteral("http://ann.example"));
    TBook* book = root.AddBook();
    book->SetIndex(1);
    book->MainSection().Title = QStringLiteral("T");
    root.SetNextIndex(2);

    // The file starts with header(150, 210), the current file and data versions.
    const QByteArray bytes = root.SaveToBytes();

    // Header, labels and the first lookup list, then the first record of the year list.
    const TLookupItem* firstYear = listOf(root, fidPurchaseYear)->Item(0);
    QCOMPARE(firstYear->Name(), QStringLiteral("1950"));
    TaggedFileBuilder start;
    start.raw(header(150, 210));
    start.listBegin().integer(fidTitle).storedString(QStringLiteral("Name")).listEnd();
    // The borrower record at version 150: ID, index 0, name, sort name, an empty string, URL and
    // first name, the same order OldFileWriter uses for a person from 130 on.
    start.listBegin()
        .integer(borrower->RawID())
        .integer(0)
        .storedString(QStringLiteral("Ann Reader"))
        .storedString(QStringLiteral("Reader"))
        .storedString(QString())
        .storedString(QStringLiteral("http://ann.example"))
        .storedString(QStringLiteral("Ann"))
        .listEnd();
    start.listBegin().integer(firstYear->RawID()).integer(0).storedString(QStringLiteral("1950"));
    // Comparing hex with spaces shows a mismatch byte by byte in the failure message.
    QCOMPARE(bytes.left(start.bytes().size()).toHex(' '), start.bytes().toHex(' '));
    QCOMPARE(start.bytes().left(7), QByteArray::fromHex("060a56656c6c75")); // 0x06, length 10, "Vellu"

    // The book list, NextIndex and the loan list end the file; the empty strings are four zero bytes.
    TaggedFileBuilder end;
    // Appends count empty strings as raw bytes, so the expected tail doesn't depend on how the
    // builder encodes an empty string.
    auto emptyStrings = [&end](int count) {
        for (int i = 0; i < count; ++i)
            end.raw(QByteArray(4, '\0'));
    };
    // The empty partial date: year -1, month 0, day 0.
    auto noDate = [&end] { end.integer(-1).integer(0).integer(0); };
    end.listBegin();
    // Book record: ID, index 1, two false flags and an empty genre list.
    end.integer(book->RawID()).integer(1).boolean(false).boolean(false).listBegin().listEnd();
    emptyStrings(3);
    end.money(0).money(0).money(0);
    noDate();
    end.integer(kNoIssueNr);
    noDate();
    emptyStrings(1);
    // Thumbnail index 0 for a book without a picture, the same value
    // thumbnailStripIsThreeByTwoForFive expects for the sixth book.
    end.integer(0);
    // Format, publisher and seven more references, all -1 for "none", as in OldFileWriter::book.
    for (int i = 0; i < 9; ++i)
        end.integer(-1);
    end.integer(book->MainSection().RawID()).integer(0).storedString(QStringLiteral("T"));
    emptyStrings(5);
    end.listBegin().listEnd().integer(0).integer(0).integer(0);
    emptyStrings(2);
    end.integer(-1).integer(-1).listBegin().listEnd().integer(-1);
    emptyStrings(2);
    end.integer(-1).integer(-1).integer(-1);
    noDate();
    end.listBegin().listEnd();
    emptyStrings(3);
    end.integer(-1).integer(0).integer(-1).boolean(false).listBegin().listEnd();
    end.integer(0).integer(0).integer(-1).boolean(false);
    noDate();
    end.listEnd();
    // NextIndex 2, set by SetNextIndex above.
    end.integer(2);
    end.listBegin().listEnd();
    QCOMPARE(bytes.right(end.bytes().size()).toHex(' '), end.bytes().toHex(' '));
    QCOMPARE(end.bytes().right(5), QByteArray::fromHex("0002020100")); // book list end, NextIndex 2, no loans
    // Pins the builder's own encoding of kNoIssueNr, so the expected tail above cannot drift along
    // with the builder.
    QCOMPARE(TaggedFileBuilder().integer(kNoIssueNr).bytes(), QByteArray("\x04\x01\x00\x00\x80", 5));

    // And it reads back.
    TBookRoot loaded;
    // Starts true so the check proves that LoadFromBytes clears the flag for a current file.
    bool converted = true;
    loaded.LoadFromBytes(bytes, converted);
    QVERIFY(!converted);
    QCOMPARE(loaded.Books().Count(), 1);
    QCOMPARE(loaded.Book(0)->GetCaption(), QStringLiteral("T"));
    QCOMPARE(loaded.MetaInfo().FieldByID(fidTitle)->GetLabel(), QStringLiteral("Name"));
    auto* person = static_cast<TPersonLookupItem*>(listOf(loaded, fidLoanedTo)->Item(0));
    QCOMPARE(person->FirstName(), QStringLiteral("Ann"));
    QCOMPARE(person->URL(), QStringLiteral("http://ann.example"));
}

// Each version from 100 to 140 appears twice, once as built by OldFileWriter with data version 100
// and once as a frozen fixture; both rows run the same checks.
void TestCollectionFile::oldVersionsLoad_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("bytes");
    // Written by the layout writer above, and the same collections frozen as files.
    const QByteArray bitmap = EncodeBmp(coloredBitmap(0xFF3366CCu));
    for (int version : {100, 110, 120, 130, 140})
        QTest::addRow("%d", version) << version << OldFileWriter(version, 100).build(bitmap);
    for (int version : {100, 110, 120, 130, 140}) {
        const QString name = QStringLiteral("books-v%1.vlb").arg(version);
        QTest::addRow("%s", qPrintable(name)) << version << fixture(name);
    }
}

// Loads an older file and checks books, lookup entries, the bitmap, NextID, NextIndex and loans,
// then saves it again as a current file and reads that back.
void TestCollectionFile::oldVersionsLoad()
{
    QFETCH(int, version);
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());

    TBookRoot root;
    bool converted = false;
    root.LoadFromBytes(bytes, converted);
    // Any file older than the current versions sets converted.
    QVERIFY(converted);
    QCOMPARE(root.Books().Count(), 2);
    TBook* fellowship = root.Book(0); // sorted by ID
    QCOMPARE(fellowship->RawID(), 1);
    QCOMPARE(fellowship->GetCaption(), QStringLiteral("The Fellowship of the Ring - J.R.R. Tolkien"));
    QCOMPARE(root.Book(1)->GetCaption(), QStringLiteral("The Two Towers - J.R.R. Tolkien"));
    QCOMPARE(fellowship->URL, QStringLiteral("http://example.org/1"));
    QCOMPARE(fellowship->PurchasePrice, qint64(125000));
    QCOMPARE(fellowship->Genres().Count(), 1);
    QCOMPARE(fellowship->Genres().Item(0)->Name(), QStringLiteral("Mystery"));
    QCOMPARE(fellowship->PublicationDate().Year()->Name(), QStringLiteral("1954"));
    QCOMPARE(fellowship->PublicationDate().Day(), 29);
    QCOMPARE(fellowship->Publisher->Name(), QStringLiteral("Allen & Unwin"));
    QCOMPARE(fellowship->MainSection().Series->Name(), QStringLiteral("Middle-earth"));
    QCOMPARE(root.MetaInfo().FieldByID(fidTitle)->GetLabel(), QStringLiteral("Book title"));

    // Lookup lists hold what the file has, not the built-in entries.
    QCOMPARE(listOf(root, fidGenre)->Count(), 1);
    QCOMPARE(listOf(root, fidPublicationYear)->Count(), 1);
    auto* genre = static_cast<TSortLookupItem*>(listOf(root, fidGenre)->Item(0));
    // Below 120 the sort name comes from the alternative slot ("Mysteries"); from 120 the writer
    // stores the genre's empty sort name.
    QCOMPARE(genre->SortName(), version <= 110 ? QStringLiteral("Mysteries") : QString());
    auto* author = static_cast<TPersonLookupItem*>(listOf(root, fidAuthor)->Item(0));
    QCOMPARE(author->Name(), QStringLiteral("J.R.R. Tolkien"));
    QCOMPARE(author->FirstName(), QStringLiteral("J.R.R."));
    QCOMPARE(author->SortName(), QStringLiteral("Tolkien"));
    QCOMPARE(author->URL(), version >= 130 ? QStringLiteral("http://tolkien.example") : QString());

    // Per-book bitmaps before 150.
    QVERIFY(fellowship->HasThumbnail());
    TThumbnail picture;
    QVERIFY(fellowship->GetThumbnail(picture));
    QCOMPARE(picture.Pixel(5, 5), 0xFF3366CCu);
    QVERIFY(!root.Book(1)->HasThumbnail());

    // 110 and 120 store NextID after the books; every other version counts past the highest ID (credit 202).
    const int expectedNextID = version == 110 || version == 120 ? OldFileWriter::StoredNextID : 203;
    QCOMPARE(root.NextID(), expectedNextID);
    // NextIndex 3 is stored from 110 on; for 100 nothing is stored and 1 is expected.
    QCOMPARE(root.NextIndex(), version >= 110 ? 3 : 1);
    if (version >= 130) {
        QCOMPARE(root.Loans().Count(), 1);
        QCOMPARE(fellowship->CurrentLoan(), root.Loans().Loan(0));
        QCOMPARE(root.Loans().Loan(0)->Borrower()->Name(), QStringLiteral("Ann Reader"));
        QCOMPARE(root.Loans().Loan(0)->Notes(), QStringLiteral("loan notes"));
    } else {
        QCOMPARE(root.Loans().Count(), 0);
        QCOMPARE(listOf(root, fidLoanedTo)->Count(), 0);
    }

    // Saved again, it is a current file with the same content.
    TBookRoot again;
    // converted is reused; a current file resets it to false.
    again.LoadFromBytes(root.SaveToBytes(), converted);
    QVERIFY(!converted);
    QCOMPARE(again.Book(0)->GetCaption(), fellowship->GetCaption());
    // The per-book bitmap of the old file survives conversion into the current thumbnail format.
    QVERIFY(again.Book(0)->HasThumbnail());
}

void TestCollectionFile::dataVersion300StoresTextAndDisplayName_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("110") << OldFileWriter(110, 300).build({});
    QTest::newRow("books-v110-data300.vlb") << fixture(QStringLiteral("books-v110-data300.vlb"));
}

// At data version 300 each lookup record is sort text followed by display name; names, the
// author's sort name and the caption must come from the right slot.
void TestCollectionFile::dataVersion300StoresTextAndDisplayName()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    TBookRoot root;
    bool converted = false;
    root.LoadFromBytes(bytes, converted);
    QVERIFY(converted);
    // Year: text "1954", display name "1954".
    QCOMPARE(listOf(root, fidPublicationYear)->Item(0)->Name(), QStringLiteral("1954"));
    // Person: text "Tolkien" and display name "J.R.R. Tolkien".
    auto* author = static_cast<TPersonLookupItem*>(listOf(root, fidAuthor)->Item(0));
    QCOMPARE(author->Name(), QStringLiteral("J.R.R. Tolkien"));
    QCOMPARE(author->SortName(), QStringLiteral("Tolkien"));
    // Genre: empty text, display name "Mystery".
    QCOMPARE(listOf(root, fidGenre)->Item(0)->Name(), QStringLiteral("Mystery"));
    QCOMPARE(root.Book(0)->GetCaption(), QStringLiteral("The Fellowship of the Ring - J.R.R. Tolkien"));
}

// Two bad headers: a signature that differs by a letter, and a correct signature with another file
// type followed by versions. Each row has the exact message the load must raise.
void TestCollectionFile::wrongSignatureLeavesEmptyCollection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("signature") << TaggedFileBuilder().taggedString("Velumbrix").taggedString("Book").bytes()
                               << "This is not a Vellumbrix database";
    QTest::newRow("file type")
        << TaggedFileBuilder().taggedString("Vellumbrix").taggedString("Movie").integer(150).integer(210).bytes()
        << "This is not a Book database, please use Vellumbrix Movie to open this database";
}

void TestCollectionFile::wrongSignatureLeavesEmptyCollection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    TBookRoot root;
    bool converted = false;
    // The EDataRead handler comes first so that a plain read error cannot pass as the expected
    // EData message.
    try {
        root.LoadFromBytes(bytes, converted);
        QFAIL("no exception");
    } catch (const EDataRead&) {
        QFAIL("a read error instead of the signature message");
    } catch (const EData& error) {
        QCOMPARE(error.Message(), message);
    }

    // Through the file: the message is shown and the collection is empty and nameless.
    QVERIFY(writeFile(path("other.vlb"), bytes));
    ScriptedReporter reporter;
    TBookRoot filed;
    fillRichCollection(filed);
    QVERIFY(!filed.LoadFromFile(path("other.vlb"), true));
    QCOMPARE(reporter.errors, QStringList{message});
    QCOMPARE(filed.Books().Count(), 0);
    QCOMPARE(filed.Loans().Count(), 0);
    QCOMPARE(listOf(filed, fidGenre)->Count(), 22);
    QVERIFY(filed.FileName().isEmpty());
    QCOMPARE(filed.GetCaption(), QStringLiteral("[New Collection]"));
}

// Saves the rich collection, rewrites its header to data version 200 and loads it from a file. All
// six books load, the file name stays empty so a save has to pick a new file, and one info names
// the path.
void TestCollectionFile::olderDataVersionIsConverted()
{
    TBookRoot source;
    fillRichCollection(source);
    QByteArray bytes = source.SaveToBytes();
    const QByteArray current = header(150, 210);
    QVERIFY(bytes.startsWith(current));
    bytes.replace(0, current.size(), header(150, 200));
    QVERIFY(writeFile(path("old data.vlb"), bytes));

    ScriptedReporter reporter;
    TBookRoot root;
    QVERIFY(root.LoadFromFile(path("old data.vlb"), false));
    QCOMPARE(root.Books().Count(), 6);
    QVERIFY(root.FileName().isEmpty());
    QCOMPARE(reporter.infos,
             QStringList{QStringLiteral("The collection \"%1\" was created with an older version of Book Curatrix.\n"
                                        "Choose \"File | Save\" from the menu to save the converted collection to a "
                                        "NEW file.\n(NOTE: The converted collection can NOT be opened in older "
                                        "versions of Book Curatrix)")
                             .arg(path("old data.vlb"))});
    QVERIFY(reporter.errors.isEmpty());
}

void TestCollectionFile::richCollectionRoundTripsByteForByte()
{
    TBookRoot root;
    fillRichCollection(root);
    const QByteArray first = root.SaveToBytes();

    TBookRoot loaded;
    bool converted = true;
    loaded.LoadFromBytes(first, converted);
    QVERIFY(!converted);
    // A loaded lookup list stands in ID order, a freshly filled one in sort-name order, so the
    // first save may order list records differently; from a loaded collection on, the file
    // written is exactly the file read.
    const QByteArray second = loaded.SaveToBytes();
    // Sizes match even where the first save ordered list records differently, because the same
    // records are written.
    QCOMPARE(second.size(), first.size());
    TBookRoot reloaded;
    reloaded.LoadFromBytes(second, converted);
    const QByteArray third = reloaded.SaveToBytes();
    // Byte equality from the second save on shows that loading and saving again changes nothing.
    QVERIFY(third == second);

    // Spot checks of what came back.
    TBook* book = loaded.Book(0);
    QCOMPARE(loaded.Books().Count(), 6);
    QCOMPARE(book->GetCaption(), QStringLiteral("Book 1 vol. I - Frank Herbert"));
    QCOMPARE(book->getValueAsTextByID(fidIllustrator), QStringLiteral("John Schönherr"));
    QCOMPARE(book->getValueAsTextByID(fidGenre), QStringLiteral("Science Fiction; The Space Opera"));
    QCOMPARE(book->getValueAsTextByID(fidExtras), QStringLiteral("Map; Dust Jacket"));
    QCOMPARE(book->MainSection().Plot, QStringLiteral("Line one\r\nLine two"));
    QCOMPARE(book->MainSection().Notes, QStringLiteral("Notes ✓"));
    QCOMPARE(book->CurrentValue, qint64(99999));
    QCOMPARE(book->CoverPrice, qint64(1));
    // Issue numbers 0, 42 and kNoIssueNr must stay distinct after the round trip.
    QCOMPARE(book->IssueNr, 0);
    QCOMPARE(loaded.Book(1)->IssueNr, 42);
    QCOMPARE(loaded.Book(2)->IssueNr, kNoIssueNr);
    // A negative width survives, so the value is stored signed.
    QCOMPARE(book->Width, -16);
    QCOMPARE(book->Sections().Count(), 2);
    QCOMPARE(book->Sections().Section(1)->getValueAsTextByID(fidCharacter), QStringLiteral("Lady Jessica"));
    QCOMPARE(book->Sections().Section(1)->Owner(), book);
    QCOMPARE(book->MainSection().OrigPublicationDate().Year()->Name(), QStringLiteral("1963"));
    QCOMPARE(book->ReadingDate().Month(), 0);
    auto* series = static_cast<TSeriesLookupItem*>(book->MainSection().Series);
    QCOMPARE(series->Frequency->Name(), QStringLiteral("Irregular"));
    QCOMPARE(series->IssueCount, 6);
    QVERIFY(series->Complete);
    QCOMPARE(series->ISSN, QStringLiteral("1234-5678"));
    QCOMPARE(loaded.NextIndex(), 7);
    QCOMPARE(loaded.Loans().Count(), 2);
    QVERIFY(book->CurrentLoan());
    QCOMPARE(book->CurrentLoan()->Notes(), QStringLiteral("careful with the map"));
    QCOMPARE(book->CurrentLoan()->LoanDate(), 45100.0);
    QCOMPARE(loaded.MetaInfo().FieldByID(fidTitle)->GetLabel(), QStringLiteral("Name of the book"));
    // NextID has to end above the highest ID in use, here the main section's.
    QVERIFY(loaded.NextID() > book->MainSection().RawID());
}

// Five thumbnails are packed into a strip 3 tiles wide and 2 high; 96 / 3 and 64 / 2 give tiles of
// 32 by 32 pixels.
void TestCollectionFile::thumbnailStripIsThreeByTwoForFive()
{
    TBookRoot root;
    fillRichCollection(root);
    const QByteArray bytes = root.SaveToBytes();
    QCOMPARE(root.ThumbnailStrip().TileColumns(), 3);
    QCOMPARE(root.ThumbnailStrip().TileRows(), 2);
    QCOMPARE(root.ThumbnailStrip().Width(), 96);
    QCOMPARE(root.ThumbnailStrip().Height(), 64);
    // Thumbnail indexes count on from the built-in images: book i of the first five gets base + i,
    // and the sixth book, without a picture, keeps 0.
    const int base = root.BuiltInImageCount();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(root.Book(i)->ThumbnailIndex(), base + i);
    QCOMPARE(root.Book(5)->ThumbnailIndex(), 0);

    // The strip is a bitmap file at the very end; the unused sixth tile is magenta.
    TBitmap strip;
    qsizetype consumed = 0;
    // Takes the last "BM" in the file; DecodeBmp consuming exactly up to the end confirms that the
    // strip starts there and nothing follows it.
    const qsizetype bmpStart = bytes.lastIndexOf(QByteArray("BM"));
    QVERIFY(DecodeBmp(bytes.constData() + bmpStart, bytes.size() - bmpStart, strip, &consumed, nullptr));
    QCOMPARE(bmpStart + consumed, bytes.size());
    // Tile (2, 1) is the sixth slot, column 2 of row 1, which no book uses; masking with 0xFFFFFF
    // leaves out the alpha byte.
    QCOMPARE(strip.Tile(2, 1).Pixel(0, 0) & 0xFFFFFFu, 0xFF00FFu);

    TBookRoot loaded;
    bool converted = false;
    loaded.LoadFromBytes(bytes, converted);
    // After loading, every thumbnail keeps its index and its pixels.
    for (int i = 0; i < 5; ++i) {
        TThumbnail original;
        TThumbnail picture;
        QVERIFY(root.Book(i)->GetThumbnail(original));
        QVERIFY(loaded.Book(i)->GetThumbnail(picture));
        QCOMPARE(loaded.Book(i)->ThumbnailIndex(), base + i);
        QVERIFY(picture == original);
    }
    QVERIFY(!loaded.Book(5)->HasThumbnail());
}

// With every thumbnail cleared no strip is written, so the file ends with the last loan's notes
// and the end of the loan list. The loaded Thumbnails then holds only the built-in images.
void TestCollectionFile::collectionWithoutThumbnailsEndsAfterLoans()
{
    TBookRoot root;
    fillRichCollection(root);
    for (int i = 0; i < root.Books().Count(); ++i)
        root.Book(i)->ClearThumbnail();
    const QByteArray bytes = root.SaveToBytes();
    QVERIFY(root.ThumbnailStrip().IsEmpty());
    // The last loan record ends with its notes; then the list end and nothing else.
    const QByteArray tail = TaggedFileBuilder().storedString(QStringLiteral("careful with the map")).listEnd().bytes();
    QVERIFY(bytes.endsWith(tail));
    TBookRoot loaded;
    bool converted = false;
    loaded.LoadFromBytes(bytes, converted);
    QCOMPARE(loaded.Thumbnails().size(), size_t(loaded.BuiltInImageCount()));
}

// Saving over a read-only file has to fail with one error, leave the old content and the empty
// file name in place, and leave no "<name>tmp" file behind.
void TestCollectionFile::readOnlyTargetIsNotReplaced()
{
    ScriptedReporter reporter;
    TBookRoot root;
    fillRichCollection(root);
    const QString target = path("locked.vlb");
    QVERIFY(writeFile(target, "old content"));
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    QVERIFY(!root.SaveToFile(target));
    QCOMPARE(reporter.errors,
             QStringList{QStringLiteral("Cannot write to file %1: file is read-only.").arg(target)});
    QCOMPARE(readFile(target), QByteArray("old content"));
    QVERIFY(root.FileName().isEmpty());
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("tmp")));
    // Gives the owner write access back before cleanup removes the directory.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

// A successful save replaces the old content with exactly SaveToBytes(), takes the file name and
// shows it as the caption. Loading that file without the backup flag reports nothing.
void TestCollectionFile::saveReplacesFileAndKeepsName()
{
    ScriptedReporter reporter;
    TBookRoot root;
    fillRichCollection(root);
    const QString target = path("books.vlb");
    QVERIFY(writeFile(target, "old content"));
    QVERIFY(root.SaveToFile(target));
    QVERIFY(reporter.errors.isEmpty());
    QCOMPARE(root.FileName(), target);
    QCOMPARE(root.GetCaption(), QStringLiteral("books.vlb"));
    QCOMPARE(readFile(target), root.SaveToBytes());
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("tmp")));

    TBookRoot loaded;
    QVERIFY(loaded.LoadFromFile(target, false));
    QCOMPARE(loaded.FileName(), target);
    QCOMPARE(loaded.Books().Count(), 6);
    QVERIFY(reporter.infos.isEmpty() && reporter.errors.isEmpty());
}

// Rows: whether a backup exists, the answer to the restore question, and the book count expected,
// 3 recovered or 6 restored.
void TestCollectionFile::truncatedFileKeepsWholeBooks_data()
{
    QTest::addColumn<bool>("withBackup");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("books");
    QTest::newRow("no backup") << false << false << 3;
    QTest::newRow("backup restored") << true << true << 6;
    QTest::newRow("backup declined") << true << false << 3;
}

// Cuts a saved file inside the fourth book and loads it with the backup flag. The whole books
// before the cut are kept, or the backup is restored when one exists and the answer is yes; either
// way the file name stays empty.
void TestCollectionFile::truncatedFileKeepsWholeBooks()
{
    QFETCH(bool, withBackup);
    QFETCH(bool, answer);
    QFETCH(int, books);

    TBookRoot source;
    fillRichCollection(source);
    const QByteArray full = source.SaveToBytes();
    // Cut in the middle of the fourth book's title.
    const qsizetype fourth = full.indexOf(QByteArray("Book 4"));
    QVERIFY(fourth > 0);
    const QString file = path("damaged.vlb");
    QVERIFY(writeFile(file, full.left(fourth + 3)));
    const QString backup = ModelSettings().BackupFolder + QStringLiteral("/Backup of damaged.vlb");
    if (withBackup)
        QVERIFY(writeFile(backup, full));

    ScriptedReporter reporter;
    // The single question is answered with this value.
    reporter.answers.push_back(answer);
    TBookRoot root;
    QVERIFY(root.LoadFromFile(file, true));
    QCOMPARE(root.Books().Count(), books);
    QVERIFY(root.FileName().isEmpty());
    if (withBackup) {
        // With a backup the user is asked exactly once and sees no error; the question starts with
        // the error and the recoverable count and ends with " ?".
        QCOMPARE(reporter.questions.size(), 1);
        QVERIFY2(reporter.questions[0].startsWith(QStringLiteral(
                     "Error reading from file %1.\n3 items can be recovered from the corrupted file.\n"
                     "Would you like to restore the automatic backup of this file created on ")
                                                      .arg(file)),
                 qPrintable(reporter.questions[0]));
        QVERIFY(reporter.questions[0].endsWith(QStringLiteral(" ?")));
        QVERIFY(reporter.errors.isEmpty());
        // The damaged file never overwrites its backup.
        QCOMPARE(readFile(backup), full);
    } else {
        QVERIFY(reporter.questions.isEmpty());
        // Without a backup one error reports the three recovered books and no backup file is
        // created.
        QCOMPARE(reporter.errors,
                 QStringList{QStringLiteral("Error reading from file %1.\n3 items have been recovered from the "
                                            "corrupted file.\nChoose \"File | Save\" from the menu to save the 3 "
                                            "remaining items as a new file.")
                                 .arg(file)});
        QVERIFY(!QFileInfo::exists(backup));
    }
    // Whether recovered or restored, the books come back in file order, titled "Book 1" onward.
    for (int i = 0; i < root.Books().Count(); ++i)
        QCOMPARE(root.Book(i)->MainSection().Title, QStringLiteral("Book %1").arg(i + 1));
    // What was read can be saved and read again.
    TBookRoot again;
    bool converted = false;
    // The partly read collection still saves to a file that loads with the same count.
    again.LoadFromBytes(root.SaveToBytes(), converted);
    QCOMPARE(again.Books().Count(), books);
}

// A read-only older backup is replaced by the loaded file's bytes and made writable by the owner,
// while the read-only collection file itself still loads and keeps its name.
void TestCollectionFile::loadMakesAutomaticBackup()
{
    TBookRoot source;
    fillRichCollection(source);
    const QByteArray bytes = source.SaveToBytes();
    const QString file = path("mine.vlb");
    QVERIFY(writeFile(file, bytes));
    const QString backup = ModelSettings().BackupFolder + QStringLiteral("/Backup of mine.vlb");
    QVERIFY(writeFile(backup, "an older backup"));
    QVERIFY(QFile::setPermissions(backup, QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));

    ScriptedReporter reporter;
    TBookRoot root;
    QVERIFY(root.LoadFromFile(file, true));
    QCOMPARE(readFile(backup), bytes);
    QVERIFY(QFileInfo(backup).permissions() & QFile::WriteOwner);
    QCOMPARE(root.FileName(), file);

    // Without the flag no backup is made.
    QVERIFY(QFile::remove(backup));
    QVERIFY(root.LoadFromFile(file, false));
    QVERIFY(!QFileInfo::exists(backup));
}

// A file that does not exist is reported as an info, not an error, and still clears the
// collection. An empty name returns false without a further info.
void TestCollectionFile::missingFileIsReported()
{
    ScriptedReporter reporter;
    TBookRoot root;
    fillRichCollection(root);
    QVERIFY(!root.LoadFromFile(path("nothing.vlb"), true));
    QCOMPARE(reporter.infos, QStringList{QStringLiteral("File %1 not found.").arg(path("nothing.vlb"))});
    QCOMPARE(root.Books().Count(), 0);
    QVERIFY(!root.LoadFromFile(QString(), true));
    QCOMPARE(reporter.infos.size(), 1);
}

void TestCollectionFile::loansAreLinkedAndOrphansDropped()
{
    // The stranger belongs to another root, so the loan set on it refers to a book the saved
    // collection does not hold.
    TBookRoot elsewhere;
    TBook* stranger = elsewhere.AddBook();
    stranger->SetID(500);

    TBookRoot root;
    fillRichCollection(root);
    auto* orphan = static_cast<TLoanInfo*>(root.Loans().AddNew());
    orphan->SetLoanedItem(stranger); // a book that is not in the file
    orphan->SetLoanDate(45200);
    auto* second = static_cast<TLoanInfo*>(root.Loans().AddNew());
    second->SetLoanedItem(root.Book(2));
    second->SetLoanDate(45300);
    const QByteArray bytes = root.SaveToBytes();

    TBookRoot loaded;
    bool converted = false;
    loaded.LoadFromBytes(bytes, converted);
    // 3 = the rich collection's two loans plus the one added on Book(2); the loan on the stranger
    // is dropped while loading.
    QCOMPARE(loaded.Loans().Count(), 3);
    for (int i = 0; i < loaded.Loans().Count(); ++i)
        QVERIFY(loaded.Loans().Loan(i)->LoanedItem());
    TBook* first = bookTitled(loaded, QStringLiteral("Book 1"));
    TBook* third = bookTitled(loaded, QStringLiteral("Book 3"));
    QVERIFY(first && first->CurrentLoan() && third && third->CurrentLoan());
    QCOMPARE(first->CurrentLoan()->LoanDate(), 45100.0);
    QCOMPARE(third->CurrentLoan()->LoanDate(), 45300.0);
    QCOMPARE(third->CurrentLoan()->LoanedItem(), third);
    QCOMPARE(bookTitled(loaded, QStringLiteral("Book 2"))->CurrentLoan(), nullptr);
    QCOMPARE(first->getValueAsTextByID(fidLoanedTo), QStringLiteral("Ann Reader"));
    // The added loan has no borrower, so the book's borrower text is empty.
    QCOMPARE(third->getValueAsTextByID(fidLoanedTo), QString()); // that loan has no borrower
}

// Merges a saved rich collection into a collection with one book of its own. The merged books must
// be appended, share entries matched by name, bring over the entries that are new, keep their
// thumbnails and carry no loans, all without changing the target's file name.
void TestCollectionFile::mergeAdoptsBooksAndLookupEntries()
{
    // The file to merge: the rich collection plus a genre and a frequency of its own.
    TBookRoot other;
    fillRichCollection(other);
    addLookup(other, fidGenre, QStringLiteral("Cyberpunk"));
    auto* decadal = addLookup(other, fidFrequency, QStringLiteral("Decadal"));
    auto* sprawl = addLookup<TSeriesLookupItem>(other, fidSeries, QStringLiteral("Sprawl"));
    sprawl->Frequency = decadal;
    other.Book(1)->Genres().Add(listOf(other, fidGenre)->FindByName(QStringLiteral("Cyberpunk")));
    other.Book(1)->MainSection().Series = sprawl;
    ScriptedReporter reporter;
    QVERIFY(other.SaveToFile(path("other.vlb")));

    // This collection already has "Frank Herbert" and one book of its own.
    TBookRoot root;
    // Lower case on purpose: it has to match the merged file's author of the same name written
    // with capitals, and the caption checked at the end shows that this spelling wins.
    auto* frank = addLookup(root, fidAuthor, QStringLiteral("frank herbert"));
    TBook* mine = root.AddBook();
    mine->MainSection().Title = QStringLiteral("Mine");
    mine->MainSection().Credits().AddCredit(fidAuthor, frank);
    QVERIFY(root.SaveToFile(path("mine.vlb")));
    // Counts and built-in objects taken before the merge, to check afterwards that matched entries
    // are the same objects and new ones are added only once.
    const int genresBefore = listOf(root, fidGenre)->Count();
    const int frequenciesBefore = listOf(root, fidFrequency)->Count();
    TLookupItem* irregular = listOf(root, fidFrequency)->FindByName(QStringLiteral("Irregular"));
    TLookupItem* scienceFiction = listOf(root, fidGenre)->FindByName(QStringLiteral("Science Fiction"));

    root.MergeFile(path("other.vlb"));
    QVERIFY(reporter.errors.isEmpty());
    // 7 = "Mine" plus the file's six books; loans are not merged.
    QCOMPARE(root.Books().Count(), 7);
    QCOMPARE(root.Loans().Count(), 0);
    QCOMPARE(root.FileName(), path("mine.vlb"));

    // Matched by name, never doubled; new entries moved over.
    QCOMPARE(listOf(root, fidAuthor)->Count(), 3); // frank herbert (matched), Brian Herbert, Ghost Writer
    QCOMPARE(listOf(root, fidGenre)->Count(), genresBefore + 2); // The Space Opera, Cyberpunk
    QCOMPARE(listOf(root, fidFrequency)->Count(), frequenciesBefore + 1); // Decadal
    QSet<int> ids;
    for (int i = 0; i < root.Books().Count(); ++i) {
        TBook* book = root.Book(i);
        QVERIFY2(!ids.contains(book->GetID()), "book IDs stay unique");
        ids.insert(book->GetID());
        QCOMPARE(book->GetRoot(), &root);
        QCOMPARE(book->CurrentLoan(), nullptr);
    }
    // Book(0) is "Mine", so Book(1) is the file's first book and Book(2) its second, the one given
    // Cyberpunk and the series "Sprawl".
    TBook* adopted = root.Book(1);
    QCOMPARE(adopted->MainSection().Title, QStringLiteral("Book 1"));
    QCOMPARE(adopted->MainSection().Credits().FirstPersonOfRole(fidAuthor), frank);
    // The first genre is the target's own "Science Fiction" object, not a copy; the second genre
    // is a new entry that now sits in the target's list.
    QCOMPARE(adopted->Genres().Item(0), scienceFiction);
    QVERIFY(listOf(root, fidGenre)->IndexOf(adopted->Genres().Item(1)) >= 0);
    QVERIFY(listOf(root, fidPublicationYear)->IndexOf(adopted->PublicationDate().Year()) >= 0);
    QVERIFY(listOf(root, fidPublicationYear)->IndexOf(adopted->MainSection().OrigPublicationDate().Year()) >= 0);
    auto* series = static_cast<TSeriesLookupItem*>(adopted->MainSection().Series);
    QVERIFY(listOf(root, fidSeries)->IndexOf(series) >= 0);
    // The merged series refers to the target's existing "Irregular", while the new series gets its
    // newly added "Decadal".
    QCOMPARE(series->Frequency, irregular);
    auto* movedSprawl = static_cast<TSeriesLookupItem*>(root.Book(2)->MainSection().Series);
    QCOMPARE(movedSprawl->Name(), QStringLiteral("Sprawl"));
    QVERIFY(listOf(root, fidFrequency)->IndexOf(movedSprawl->Frequency) >= 0);
    QCOMPARE(movedSprawl->Frequency->Name(), QStringLiteral("Decadal"));

    // Thumbnails came along.
    TThumbnail picture;
    QVERIFY(adopted->GetThumbnail(picture));
    QVERIFY(picture == markedThumbnail(0xFFFF0000u, 0));
    // Book(6) is the file's sixth book, which had no thumbnail there either.
    QVERIFY(!root.Book(6)->HasThumbnail());

    // Everything still refers to live objects: counting, saving and reading back work.
    root.CountListUsage(root.MetaInfo().LookupLists().FindByFieldID(fidFrequency));
    QCOMPARE(irregular->UsageCount(), 1);
    const QByteArray bytes = root.SaveToBytes();
    TBookRoot loaded;
    bool converted = false;
    loaded.LoadFromBytes(bytes, converted);
    QCOMPARE(loaded.Books().Count(), 7);
    // The caption takes its author from the target's matched entry, so it ends with the lower-case
    // name.
    QCOMPARE(loaded.Book(1)->GetCaption(), QStringLiteral("Book 1 vol. I - frank herbert"));
}

void TestCollectionFile::repeatedIDGoesToTheLaterBooks()
{
    // A damaged file may give several books one ID: the first of them in the file keeps it, and
    // whatever the order of the others, each later one gets an ID of its own.
    TBookRoot root;
    const QStringList titles {QStringLiteral("Nine"), QStringLiteral("First five"), QStringLiteral("Second five"),
                              QStringLiteral("Third five"), QStringLiteral("Two")};
    // Parallel to titles: three books share ID 5, and neither the first nor the last book has the
    // lowest ID.
    const int ids[] = {9, 5, 5, 5, 2};
    for (int i = 0; i < titles.size(); ++i) {
        TBook* book = root.AddBook();
        book->MainSection().Title = titles[i];
        book->SetID(ids[i]);
    }
    TBookRoot loaded;
    bool converted = false;
    loaded.LoadFromBytes(root.SaveToBytes(), converted);
    QStringList order;
    QSet<int> seen;
    for (int i = 0; i < loaded.Books().Count(); ++i) {
        TBook* book = loaded.Book(i);
        order.append(book->MainSection().Title);
        QVERIFY2(!seen.contains(book->GetID()), qPrintable(book->MainSection().Title));
        seen.insert(book->GetID());
    }
    // Books come back sorted by the IDs they had in the file, the three books with ID 5 in file
    // order. The first of them keeps 5, as Book(1) shows, and the set check proves the other two
    // got IDs of their own.
    QCOMPARE(order, (QStringList {QStringLiteral("Two"), QStringLiteral("First five"), QStringLiteral("Second five"),
                                  QStringLiteral("Third five"), QStringLiteral("Nine")}));
    QCOMPARE(loaded.Book(1)->GetID(), 5);
}

QTEST_GUILESS_MAIN(TestCollectionFile)
#include "tst_collectionfile.moc"
