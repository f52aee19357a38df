/*
 * Tests the book collection's schema and model on fresh TBookRoot objects, one per test, so no
 * state passes between slots. They check the lookup list descriptors and their built-in entries,
 * each row of the field table, captions, money storage, ISBN cleaning and search, book defaults,
 * price conversion, duplication, XPath mapping and usage counting. The helpers in the anonymous
 * namespace turn a field into plain values (class letters, levels, names, max count) that
 * data-driven rows can compare. Data slots named with "_data" feed the slot of the same name
 * through QFETCH.
 */
#include "collectiontesthelpers.h"

#include "model/book.h"
#include "model/errors.h"
#include "model/filer.h"
#include "model/textutil.h"
#include "model/xmldocument.h"
#include "support/taggedfilebuilder.h"
#include "support/testsupport.h"
#include "util/regini.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// The most derived field class, in the letters of the field table.
QString fieldClass(const TDataField* field)
{
    // Checks run from the narrowest class outward, because a cast to a base class also succeeds on
    // its subclasses. Moving a base check such as TLookupDataField above its subclasses would hide
    // their letters.
    if (dynamic_cast<const TCreditDataField*>(field))
        return QStringLiteral("C");
    if (dynamic_cast<const TPersonLookupDataField*>(field))
        return QStringLiteral("PL");
    if (dynamic_cast<const TURLLookupDataField*>(field))
        return QStringLiteral("UL");
    if (dynamic_cast<const TSeriesLookupDataField*>(field))
        return QStringLiteral("SeL");
    if (dynamic_cast<const TSortLookupDataField*>(field))
        return QStringLiteral("SL");
    if (dynamic_cast<const TLookupDataField*>(field))
        return QStringLiteral("L");
    if (dynamic_cast<const TBooleanDataField*>(field))
        return QStringLiteral("B");
    if (dynamic_cast<const TFileReferenceDataField*>(field))
        return QStringLiteral("FR");
    if (dynamic_cast<const TURLDataField*>(field))
        return QStringLiteral("U");
    if (dynamic_cast<const TStringDataField*>(field))
        return QStringLiteral("S");
    if (dynamic_cast<const TIntegerDataField*>(field))
        return QStringLiteral("I");
    if (dynamic_cast<const TDateDataField*>(field))
        return QStringLiteral("D");
    if (dynamic_cast<const TFloatDataField*>(field))
        return QStringLiteral("F");
    // Any class not listed gives "?", which no row expects, so an unknown field class fails the
    // comparison.
    return QStringLiteral("?");
}

// Probes levels 0 to 7 only and returns them in ascending order, matching the levels column, e.g.
// {2, 3} for Title.
QList<int> levelsOf(const TDataField* field)
{
    QList<int> levels;
    for (int level = 0; level < 8; ++level) {
        if (field->HasLevel(level))
            levels.append(level);
    }
    return levels;
}

// Returns item names in list order, so comparing the result checks both the entries and their
// order.
QStringList namesOf(const TLookupList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(list.Item(i)->Name());
    return names;
}

// Unlimited lookup fields answer 0 here, like the table's infinity.
int maxCountOf(const TDataField* field)
{
    // A field that is not a lookup field gives -1, the value the max column uses for "not a lookup
    // field".
    auto* lookup = dynamic_cast<const TLookupDataField*>(field);
    if (!lookup)
        return -1;
    const int max = lookup->LookupMaxCount();
    // A limit of zero or below, or the largest 32-bit int, is folded to 0 so both forms of
    // "unlimited" compare equal. A limit of 1 stays 1.
    return max <= 0 || max == 2147483647 ? 0 : max;
}

} // namespace

// Each private slot is one test case run by QTest in declaration order; fieldTableRows,
// bookCaption and cleanISBN run once per row of their _data slot.
class TestBookSchema final : public QObject
{
    Q_OBJECT

private slots:
    void fastFieldTextsAreTheGeneralTexts();
    void lookupListsFollowDescriptorOrder();
    void newCollectionHasBuiltInEntries();
    void conditionListSortsFromMintToPoor();
    void fieldTableRows_data();
    void fieldTableRows();
    void misspeltFieldNameIsKeptButShownSpeltRight();
    void sectionLevelAlsoOffersID();
    void bookCaption_data();
    void bookCaption();
    void sectionShowsPublisherOfItsBook();
    void moneyIsKeptInTenThousandths();
    void cleanISBN_data();
    void cleanISBN();
    void findBookByISBNIsExactAndFirst();
    void defaultGenreReusesBuiltInEntry();
    void emptyDefaultsAddNothing();
    void convertPricesRoundsToUnits();
    void duplicateHasSameContent();
    void xpathOfFieldWithoutTagnameRaises();
    void usageCountsEveryFieldOfTheList();
    void frequencyUsageIncludesSeries();
};

// Checks all 27 lookup list descriptors by index: raw id, name, group, the field IDs served, and
// that every one of those fields resolves to the descriptor's own list object.
void TestBookSchema::lookupListsFollowDescriptorOrder()
{
    struct Row
    {
        int id;
        const char* name;
        int group;
        QList<int> fields;
    };
    // Rows are in descriptor order, not id order; e.g. id 1000 comes first and Author (id 4) is at
    // index 23. The later index-based casts rely on this order.
    const Row expected[] = {
        {1000, "Loaned To", 1, {203}},   {30, "Year", 0, {58, 59, 113, 127}},
        {1, "Genre", 0, {6}},            {25, "Character", 3, {49}},
        {26, "Frequency", 3, {2001}},    {2, "Series", 0, {10}},
        {3, "Format", 0, {11}},          {5, "Publisher", 0, {13, 110}},
        {7, "Printed By", 3, {17}},      {8, "Country", 3, {18, 111}},
        {10, "Translator", 2, {15}},     {23, "Cover Artist", 2, {47}},
        {24, "Editor", 2, {48}},         {12, "Language", 3, {20, 112}},
        {13, "Store", 1, {24}},          {14, "Condition", 1, {28}},
        {15, "Owner", 1, {29}},          {27, "User Lookup 1", 4, {55}},
        {28, "User Lookup 2", 4, {56}},  {29, "Location", 1, {57}},
        {52, "Edition", 3, {106}},       {53, "Paper Type", 3, {115}},
        {54, "Extras", 3, {114}},        {4, "Author", 0, {12, 103, 104}},
        {9, "Illustrator", 2, {14}},     {11, "Photographer", 2, {16}},
        {17, "Volume", 3, {41}},
    };
    TBookRoot root;
    const TLookupListInfoList& infos = root.MetaInfo().LookupLists();
    // The loop bound repeats this count, so the table above must have exactly 27 rows.
    QCOMPARE(infos.Count(), 27);
    for (int i = 0; i < 27; ++i) {
        const TLookupListInfo* info = infos.Info(i);
        QCOMPARE(info->RawID(), expected[i].id);
        QCOMPARE(info->Name(), QString::fromLatin1(expected[i].name));
        QCOMPARE(info->GroupIndex(), expected[i].group);
        QCOMPARE(info->FieldIDs(), expected[i].fields);
        // Pointer equality shows that several fields share one list, e.g. fields 58, 59, 113 and
        // 127 all use the Year list.
        for (int fieldID : expected[i].fields)
            QCOMPARE(root.LookupListForFieldID(fieldID), info->List());
    }
    // The group column indexes this list, e.g. group 3 is "Details" and group 4 is "User Defined".
    QCOMPARE(root.MetaInfo().LookupListGroups,
             QStringList({"Main", "Personal", "Credits", "Details", "User Defined"}));

    // The item classes that the lists make.
    QVERIFY(dynamic_cast<TPersonLookupList*>(infos.Info(0)->List()));
    QVERIFY(dynamic_cast<TYearLookupList*>(infos.Info(1)->List()));
    QVERIFY(dynamic_cast<TSeriesLookupList*>(infos.Info(5)->List()));
    QVERIFY(dynamic_cast<TBookPublisherLookupList*>(infos.Info(7)->List()));
    // AddNew shows which item class each list creates; the Publisher list makes URL items.
    QVERIFY(dynamic_cast<TSeriesLookupItem*>(infos.Info(5)->List()->AddNew()));
    QVERIFY(dynamic_cast<TURLLookupItem*>(infos.Info(7)->List()->AddNew()));
    QVERIFY(dynamic_cast<TPersonLookupItem*>(infos.Info(23)->List()->AddNew()));
    auto* volume = infos.Info(26)->List()->AddNew();
    // Volume items must be sort items but not URL items, so a cast check alone would not tell them
    // apart.
    QVERIFY(dynamic_cast<TSortLookupItem*>(volume) && !dynamic_cast<TURLLookupItem*>(volume));
}

// Built-in entry counts per field id as (field id, expected count) pairs; 0 means the list starts
// empty. Field 58 holds 56 entries, the count of years 1950 to 2005 inclusive, whose ends are
// checked below.
void TestBookSchema::newCollectionHasBuiltInEntries()
{
    TBookRoot root;
    const QList<QPair<int, int>> counts = {{58, 56}, {18, 15}, {28, 8},  {20, 9},  {2001, 7}, {114, 12},
                                           {13, 17}, {6, 22},  {11, 4},  {203, 0}, {12, 0},   {41, 0}};
    // The field id is the failure message, so a wrong count names its field.
    for (const auto& [fieldID, count] : counts)
        QVERIFY2(listOf(root, fieldID)->Count() == count, qPrintable(QString::number(fieldID)));
    QVERIFY(listOf(root, 58)->FindByName(QStringLiteral("1950")));
    QVERIFY(listOf(root, 58)->FindByName(QStringLiteral("2005")));
    QVERIFY(!listOf(root, 58)->FindByName(QStringLiteral("2006")));
    QVERIFY(listOf(root, 6)->FindByName(QStringLiteral("Non-Fiction")));
    QVERIFY(listOf(root, 13)->FindByName(QStringLiteral("Simon & Schuster")));
    QVERIFY(listOf(root, 114)->FindByName(QStringLiteral("Promotional Item")));
    QVERIFY(listOf(root, 2001)->FindByName(QStringLiteral("Bi-Weekly")));

    // Clearing refills the built-in entries and nothing else.
    addLookup(root, 6, QStringLiteral("Mystery"));
    // Clear drops the user-added "Mystery" and restores the 22 built-in genres.
    root.Clear();
    QCOMPARE(listOf(root, 6)->Count(), 22);
    QVERIFY(!listOf(root, 6)->FindByName(QStringLiteral("Mystery")));
}

// The condition list keeps a fixed quality order, and each entry's sort name carries a three-digit
// prefix before the name.
void TestBookSchema::conditionListSortsFromMintToPoor()
{
    TBookRoot root;
    const TLookupList* conditions = listOf(root, 28);
    QCOMPARE(namesOf(*conditions),
             QStringList({"Mint", "Near Mint", "Very Fine", "Fine", "Very Good", "Good", "Fair", "Poor"}));
    QCOMPARE(static_cast<TSortLookupItem*>(conditions->Item(0))->SortName(), QStringLiteral("100 Mint"));
    QCOMPARE(static_cast<TSortLookupItem*>(conditions->Item(7))->SortName(), QStringLiteral("005 Poor"));
}

// One row per field of the field table; levels, group, order, width and inherit are compared
// exactly as the field reports them.
void TestBookSchema::fieldTableRows_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("inherit");
    // Values come from maxCountOf above.
    QTest::addColumn<int>("max"); // 0 unlimited, -1 not a lookup field

    QTest::newRow("203") << 203 << "Loaned To" << "PL" << QList<int>{2} << 2 << 1 << 150 << true << 1;
    QTest::newRow("206") << 206 << "Overdue" << "B" << QList<int>{2} << 2 << 1 << 50 << false << -1;
    QTest::newRow("3") << 3 << "Title" << "S" << QList<int>{2, 3} << 1 << 1 << 150 << false << -1;
    QTest::newRow("6") << 6 << "Genre" << "SL" << QList<int>{2} << 1 << 1 << 150 << true << 0;
    QTest::newRow("49") << 49 << "Character" << "PL" << QList<int>{2, 3} << 1 << 1 << 150 << true << 0;
    QTest::newRow("10") << 10 << "Series" << "SeL" << QList<int>{2, 3} << 1 << 1 << 150 << true << 1;
    QTest::newRow("13") << 13 << "Publisher" << "UL" << QList<int>{2} << 1 << 1 << 100 << true << 1;
    QTest::newRow("50") << 50 << "Start Page" << "I" << QList<int>{3} << 1 << -1 << 50 << false << -1;
    QTest::newRow("59") << 59 << "Publication Year" << "L" << QList<int>{2} << 1 << -1 << 120 << true << 1;
    QTest::newRow("21") << 21 << "Purchase Price" << "F" << QList<int>{2} << 3 << 1 << 100 << true << -1;
    QTest::newRow("25") << 25 << "Purchase Date" << "D" << QList<int>{2} << 3 << 1 << 100 << true << -1;
    QTest::newRow("32") << 32 << "URL" << "U" << QList<int>{2} << 3 << 1 << 100 << true << -1;
    QTest::newRow("7") << 7 << "Front Cover" << "FR" << QList<int>{2} << 4 << 1 << 100 << false << -1;
    QTest::newRow("12") << 12 << "Author" << "C" << QList<int>{2, 3} << 5 << 1 << 100 << true << 0;
    QTest::newRow("2000") << 2000 << "Number of Issues" << "S" << QList<int>{1} << -1 << 1 << 50 << false << -1;
    QTest::newRow("2001") << 2001 << "Frequency" << "SL" << QList<int>{1} << -1 << 1 << 50 << false << 1;
    // The stored name keeps the misspelling; misspeltFieldNameIsKeptButShownSpeltRight checks how
    // it is shown.
    QTest::newRow("126") << 126 << "Orginal Publication Date" << "D" << QList<int>{2, 3} << 7 << 1 << 100 << true
                         << -1;
    QTest::newRow("122") << 122 << "Book Pages" << "I" << QList<int>{3} << 8 << 1 << 100 << false << -1;
    QTest::newRow("127") << 127 << "Reading Year" << "L" << QList<int>{2} << 3 << -1 << 120 << true << 1;
}

// Looks the field up by id and compares every column of its row.
void TestBookSchema::fieldTableRows()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, cls);
    QFETCH(QList<int>, levels);
    QFETCH(int, group);
    QFETCH(int, order);
    QFETCH(int, width);
    QFETCH(bool, inherit);
    QFETCH(int, max);

    TBookRoot root;
    const TDataField* field = root.MetaInfo().FieldByID(id);
    // Checked before use so an id missing from the table fails the row instead of crashing on a
    // null field.
    QVERIFY(field);
    QCOMPARE(field->FieldID(), id);
    QCOMPARE(field->Name(), name);
    QCOMPARE(fieldClass(field), cls);
    QCOMPARE(levelsOf(field), levels);
    QCOMPARE(field->GroupIndex(), group);
    QCOMPARE(field->DefaultOrder(), order);
    QCOMPARE(field->DefaultWidth(), width);
    QCOMPARE(field->Inherit(), inherit);
    QCOMPARE(maxCountOf(field), max);
}

// Files, settings and the collection document know the field by its old name; every caption
// shows it spelt right, and taking that caption as the field's name stores nothing.
void TestBookSchema::misspeltFieldNameIsKeptButShownSpeltRight()
{
    TBookRoot root;
    TDataField* field = root.MetaInfo().FieldByID(fidOrigPublicationDate);
    QVERIFY(field);
    QCOMPARE(field->Name(), QStringLiteral("Orginal Publication Date"));
    // The display label corrects the stored name, while lookup by name still uses the misspelt
    // form.
    QCOMPARE(field->GetDisplayLabel(), QStringLiteral("Original Publication Date"));
    QCOMPARE(root.MetaInfo().FieldByName(QStringLiteral("Orginal Publication Date")), field);

    // A label equal to the corrected display text is not kept, so Label stays empty.
    field->SetLabel(QStringLiteral("Original Publication Date"));
    QVERIFY(field->Label().isEmpty());
    QTemporaryDir dir;
    TRegIniFile settings(settingsIn(dir));
    root.MetaInfo().SaveLabelsToRegistry(settings);
    // With no label kept, nothing is written under FieldNames for the stored name.
    QVERIFY(!settings.ValueExists(QStringLiteral("FieldNames"), field->Name()));

    TXmlDocPtr doc = NewXmlDocument();
    BuildXMLDocument(doc.get(), root);
    const QString xml = QString::fromUtf8(XmlToBytes(doc.get()));
    // The document carries both the stored name and the corrected label on the same element.
    QVERIFY(xml.contains(QStringLiteral("name=\"Orginal Publication Date\" label=\"Original Publication Date\"")));
}

// The ID field is on both the main and section levels.
void TestBookSchema::sectionLevelAlsoOffersID()
{
    TBookRoot root;
    const TDataField* id = root.MetaInfo().FieldByID(fidID);
    QVERIFY(id->HasLevel(lvMain) && id->HasLevel(lvSection));
    // The group column of the field table indexes this list, e.g. Loaned To group 2 is "Loan",
    // Author group 5 is "Credits" and Book Pages group 8 is "Book".
    QCOMPARE(root.MetaInfo().FieldGroups,
             QStringList({"ID", "Main", "Loan", "Personal", "Images", "Credits", "User Defined", "Original", "Book"}));
    auto* author = dynamic_cast<const TCreditDataField*>(root.MetaInfo().FieldByID(fidAuthor));
    auto* illustrator = dynamic_cast<const TCreditDataField*>(root.MetaInfo().FieldByID(fidIllustrator));
    QVERIFY(author && illustrator);
    // Authors and illustrators fall in different credit groups, 2 and 1.
    QCOMPARE(author->CreditGroup(), 2);
    QCOMPARE(illustrator->CreditGroup(), 1);
}

// Caption parts are title, " vol. " plus volume, " #" plus issue, then " - " and the authors
// joined by "; ".
void TestBookSchema::bookCaption_data()
{
    QTest::addColumn<bool>("withVolume");
    QTest::addColumn<int>("issue");
    QTest::addColumn<QStringList>("authors");
    QTest::addColumn<QString>("caption");

    QTest::newRow("title only") << false << kNoIssueNr << QStringList() << "Dune";
    // Issue 0 is not shown, like kNoIssueNr; only a positive issue such as 7 adds "#7".
    QTest::newRow("volume, issue 0, author") << true << 0 << QStringList{"Frank Herbert"}
                                             << "Dune vol. II - Frank Herbert";
    QTest::newRow("issue shown") << false << 7 << QStringList() << "Dune #7";
    QTest::newRow("all parts, two authors") << true << 3 << QStringList{"Frank Herbert", "Brian Herbert"}
                                            << "Dune vol. II #3 - Frank Herbert; Brian Herbert";
}

void TestBookSchema::bookCaption()
{
    QFETCH(bool, withVolume);
    QFETCH(int, issue);
    QFETCH(QStringList, authors);
    QFETCH(QString, caption);

    // Each row builds its own root so lookup entries from earlier rows are absent.
    TBookRoot root;
    TBook* book = root.AddBook();
    book->MainSection().Title = QStringLiteral("Dune");
    if (withVolume)
        book->Volume = addLookup(root, fidVolume, QStringLiteral("II"));
    book->IssueNr = issue;
    for (const QString& author : authors)
        book->MainSection().Credits().AddCredit(fidAuthor, addLookup(root, fidAuthor, author));
    // An illustrator never shows in the caption.
    book->MainSection().Credits().AddCredit(fidIllustrator, addLookup(root, fidIllustrator, QStringLiteral("Ill")));
    // The illustrator credit added above must leave the expected caption unchanged.
    QCOMPARE(book->GetCaption(), caption);
}

// A section has no publisher of its own and answers with its book's publisher, as text and as the
// lookup item.
void TestBookSchema::sectionShowsPublisherOfItsBook()
{
    TBookRoot root;
    TBook* book = root.AddBook();
    // Penguin is one of the built-in publisher entries, so no entry is added.
    book->Publisher = listOf(root, fidPublisher)->FindByName(QStringLiteral("Penguin"));
    auto* section = static_cast<TBookSection*>(book->Sections().AddNew());
    section->Title = QStringLiteral("A story");
    const TDataField* publisher = root.MetaInfo().FieldByID(fidPublisher);
    QCOMPARE(section->getValueAsText(publisher), QStringLiteral("Penguin"));
    QCOMPARE(section->getValueAsLookupItem(publisher, true), book->Publisher);
    // Fields 119 to 123 read the owning book.
    book->MainSection().Title = QStringLiteral("The book");
    book->MainSection().PageCount = 321;
    // The book fields are set after the section exists, so these reads follow the book's current
    // values rather than a copy.
    QCOMPARE(section->getValueAsTextByID(fidBookTitle), QStringLiteral("The book"));
    QCOMPARE(section->getValueAsInteger(root.MetaInfo().FieldByID(fidBookPages)), 321);
    QCOMPARE(section->getValueAsInteger(root.MetaInfo().FieldByID(fidBookID)), book->GetID());
}

// Money is held as integers in ten-thousandths: 125000 / 10000 = 12.5.
void TestBookSchema::moneyIsKeptInTenThousandths()
{
    TBookRoot root;
    TBook* book = root.AddBook();
    book->PurchasePrice = 125000; // 12.5
    const TDataField* price = root.MetaInfo().FieldByID(fidPurchasePrice);
    QCOMPARE(book->getValueAsFloat(price), 12.5);
    // Text uses the current locale's currency format with two decimals.
    QCOMPARE(book->getValueAsText(price), QLocale().toCurrencyString(12.5, QLocale().currencySymbol(), 2));
    // A zero price reads as empty text rather than a formatted zero.
    QCOMPARE(book->getValueAsTextByID(fidCoverPrice), QString()); // 0 shows nothing

    const QByteArray bytes = root.SaveToBytes();
    // The builder encodes the same amount on its own, so finding its bytes in the saved file
    // checks how money is written.
    const QByteArray twelveAndAHalf = TaggedFileBuilder().money(125000).bytes();
    QVERIFY(bytes.contains(twelveAndAHalf));
    // Skipping the first byte of the built bytes leaves an extended value that decodes to 12.5.
    QCOMPARE(ExtendedToDouble(reinterpret_cast<const uchar*>(twelveAndAHalf.constData()) + 1), 12.5);

    TBookRoot loaded;
    // Starts true so that a false result proves the load cleared the flag.
    bool converted = true;
    loaded.LoadFromBytes(bytes, converted);
    QVERIFY(!converted);
    // The integer amount survives the save and load round trip unchanged, and the unset cover
    // price stays 0.
    QCOMPARE(loaded.Book(0)->PurchasePrice, qint64(125000));
    QCOMPARE(loaded.Book(0)->CoverPrice, qint64(0));
}

// Cleaning keeps digits and X, turns a small x into X wherever it stands, and drops everything
// else; text with neither gives an empty string.
void TestBookSchema::cleanISBN_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    QTest::newRow("dashes") << "0-306-40615-2" << "0306406152";
    QTest::newRow("small x") << " 0-8044-2957-x " << "080442957X";
    QTest::newRow("prefix text") << "ISBN 978-3-16-148410-0" << "9783161484100";
    QTest::newRow("only noise") << "n/a" << "";
    QTest::newRow("x inside kept in place") << "12x34X" << "12X34X";
}

void TestBookSchema::cleanISBN()
{
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QCOMPARE(CleanISBN(text), clean);
}

// The search compares whole strings, case counts, and the first match in book order wins.
void TestBookSchema::findBookByISBNIsExactAndFirst()
{
    TBookRoot root;
    TBook* first = root.AddBook();
    first->ISBN = QStringLiteral("080442957X");
    TBook* second = root.AddBook();
    second->ISBN = QStringLiteral("080442957X");
    TBook* lower = root.AddBook();
    lower->ISBN = QStringLiteral("123456789x");
    QCOMPARE(root.FindBookByISBN(QStringLiteral("080442957X")), first);
    QCOMPARE(root.FindBookByISBN(QStringLiteral("123456789x")), lower);
    // Upper-case X does not match the stored small x.
    QCOMPARE(root.FindBookByISBN(QStringLiteral("123456789X")), nullptr);
    // A prefix of an ISBN finds nothing.
    QCOMPARE(root.FindBookByISBN(QStringLiteral("0804")), nullptr);
}

// A default genre whose name matches a built-in entry reuses that entry: the genre list stays at
// 22.
void TestBookSchema::defaultGenreReusesBuiltInEntry()
{
    TBookRoot root;
    TLookupList* genres = listOf(root, fidGenre);
    TLookupItem* fiction = genres->FindByName(QStringLiteral("Fiction"));
    QVERIFY(fiction);
    root.BookDefaults().Genre = QStringLiteral("Fiction");
    root.BookDefaults().Format = QStringLiteral("Pocket");
    root.BookDefaults().MyRating = 4;
    root.BookDefaults().InCollection = false;
    root.BookDefaults().ReadIt = false;
    TBook* book = root.AddBook();
    book->ApplyDefaults();
    QCOMPARE(book->Genres().Count(), 1);
    QCOMPARE(book->Genres().Item(0), fiction);
    QCOMPARE(genres->Count(), 22);
    // Pocket is not a built-in format, so applying defaults adds it, taking the format list from 4
    // to 5.
    QCOMPARE(book->Format->Name(), QStringLiteral("Pocket")); // a missing entry is added
    QCOMPARE(listOf(root, fidFormat)->Count(), 5);
    QCOMPARE(book->MainSection().Rating, 4);
    QVERIFY(!book->InCollection);
    QVERIFY(!book->ReadIt);

    // A book that already has a genre keeps it alone.
    TBook* other = root.AddBook();
    other->Genres().Add(genres->FindByName(QStringLiteral("War")));
    // Defaults do not add a second genre or replace the one already set.
    other->ApplyDefaults();
    QCOMPARE(other->Genres().Count(), 1);
    QCOMPARE(other->Genres().Item(0)->Name(), QStringLiteral("War"));
}

// With no defaults set, applying them leaves lookups null, the two flags true and the purchase
// date empty, and adds no owner entry.
void TestBookSchema::emptyDefaultsAddNothing()
{
    TBookRoot root;
    TBook* book = root.AddBook();
    book->ApplyDefaults();
    QCOMPARE(book->Genres().Count(), 0);
    QVERIFY(!book->Format && !book->Country && !book->Language && !book->Store && !book->OwnerPerson);
    QVERIFY(!book->MainSection().UserLookup1 && !book->MainSection().UserLookup2);
    QVERIFY(book->InCollection);
    QVERIFY(book->ReadIt);
    QVERIFY(book->PurchaseDate().IsEmpty());
    QCOMPARE(listOf(root, fidOwner)->Count(), 0);
}

// Amounts are multiplied by the rate and rounded to the nearest stored unit: 125000 × 2.20371 =
// 275463.75 gives 275464, 3 × 2.20371 = 6.61 gives 7, and 0 stays 0.
void TestBookSchema::convertPricesRoundsToUnits()
{
    TBookRoot root;
    TBook* book = root.AddBook();
    book->PurchasePrice = 125000;
    book->CurrentValue = 3;
    book->CoverPrice = 0;
    book->ConvertPrices(2.20371);
    QCOMPARE(book->PurchasePrice, qint64(275464)); // 275463.75
    QCOMPARE(book->CurrentValue, qint64(7));       // 6.61
    QCOMPARE(book->CoverPrice, qint64(0));
}

// The duplicate has its own sections and credits, owned by the duplicate, while lookup items are
// shared by reference.
void TestBookSchema::duplicateHasSameContent()
{
    TBookRoot root;
    TBook* book = root.AddBook();
    book->MainSection().Title = QStringLiteral("Dune");
    book->MainSection().Credits().AddCredit(fidAuthor, addLookup(root, fidAuthor, QStringLiteral("Frank Herbert")));
    book->Genres().Add(listOf(root, fidGenre)->FindByName(QStringLiteral("Science Fiction")));
    book->Extras().Add(listOf(root, fidExtras)->FindByName(QStringLiteral("Map")));
    book->PurchasePrice = 99000;
    book->PublicationDate().SetYear(listOf(root, fidPublicationYear)->FindByName(QStringLiteral("1965")));
    book->PublicationDate().SetMonth(8);
    auto* section = static_cast<TBookSection*>(book->Sections().AddNew());
    section->Title = QStringLiteral("Book One");
    section->Characters().Add(addLookup(root, fidCharacter, QStringLiteral("Paul")));

    std::unique_ptr<TDataItem> copy = book->Duplicate(&root.Books(), &root.Books(), false);
    auto* duplicate = dynamic_cast<TBook*>(copy.get());
    QVERIFY(duplicate);
    // The comparison is checked both ways, since each side may walk different contents.
    QVERIFY(book->IsSameContent(duplicate));
    QVERIFY(duplicate->IsSameContent(book));
    QCOMPARE(&duplicate->MainSection().Credits() != &book->MainSection().Credits(), true);
    QCOMPARE(duplicate->MainSection().Owner(), duplicate);
    QCOMPARE(duplicate->Sections().Section(0)->Owner(), duplicate);
    QCOMPARE(duplicate->Genres().Item(0), book->Genres().Item(0)); // references, not copies

    // A change in a sub-section breaks sameness, and setting the title back restores it.
    duplicate->Sections().Section(0)->Title = QStringLiteral("Book Two");
    QVERIFY(!book->IsSameContent(duplicate));
    duplicate->Sections().Section(0)->Title = QStringLiteral("Book One");
    QVERIFY(book->IsSameContent(duplicate));
    // Title comparison is case sensitive.
    duplicate->MainSection().Title = QStringLiteral("dune"); // case counts
    QVERIFY(!book->IsSameContent(duplicate));
}

// Fields map to paths under the book element; credits select their role by a predicate.
void TestBookSchema::xpathOfFieldWithoutTagnameRaises()
{
    TBookRoot root;
    QCOMPARE(root.GetXPath(fidTitle, lvMain), QStringLiteral("mainsection/title"));
    QCOMPARE(root.GetXPath(fidID, lvMain), QStringLiteral("id"));
    QCOMPARE(root.GetXPath(207, lvMain), QStringLiteral("loan/loantitle"));
    QCOMPARE(root.GetXPath(fidAuthor, lvMain), QStringLiteral("mainsection/credits/credit[role='Author']"));
    // At section level the book title field gives an empty path instead of raising.
    QCOMPARE(root.GetXPath(fidBookTitle, lvSection), QString());
    try {
        // At main level the same field has no tagname and raises EData, whose message names field
        // id 119.
        root.GetXPath(fidBookTitle, lvMain);
        QFAIL("no exception");
    } catch (const EData& error) {
        QCOMPARE(error.Message(), QStringLiteral("Field id 119 has no XML tagname."));
    }
}

// Counting one list covers every field that uses it: Frank Herbert gets 3 from the main author
// credit, the section author credit and the second book's foreword credit.
void TestBookSchema::usageCountsEveryFieldOfTheList()
{
    TBookRoot root;
    auto* herbert = addLookup(root, fidAuthor, QStringLiteral("Frank Herbert"));
    auto* ghost = addLookup(root, fidAuthor, QStringLiteral("Ghost"));
    auto* unused = addLookup(root, fidAuthor, QStringLiteral("Nobody"));
    TBook* first = root.AddBook();
    first->MainSection().Credits().AddCredit(fidAuthor, herbert);
    first->MainSection().Credits().AddCredit(fidGhostwriter, ghost);
    auto* section = static_cast<TBookSection*>(first->Sections().AddNew());
    section->Credits().AddCredit(fidAuthor, herbert);
    TBook* second = root.AddBook();
    second->MainSection().Credits().AddCredit(fidForewordAuthor, herbert);

    TLookupItem* war = listOf(root, fidGenre)->FindByName(QStringLiteral("War"));
    first->Genres().Add(war);
    second->Genres().Add(war);

    const TLookupListInfoList& infos = root.MetaInfo().LookupLists();
    root.CountListUsage(infos.FindByFieldID(fidAuthor));
    QCOMPARE(herbert->UsageCount(), 3);
    QCOMPARE(ghost->UsageCount(), 1);
    // An entry used nowhere ends at 0.
    QCOMPARE(unused->UsageCount(), 0);
    root.CountListUsage(infos.FindByFieldID(fidGenre));
    QCOMPARE(war->UsageCount(), 2);
    // Counting again starts from zero.
    root.CountListUsage(infos.FindByFieldID(fidGenre));
    QCOMPARE(war->UsageCount(), 2);
}

// Frequency usage comes from series entries' Frequency, not from books: two series point at
// Monthly, and the series with no frequency adds nothing.
void TestBookSchema::frequencyUsageIncludesSeries()
{
    TBookRoot root;
    TLookupList* frequencies = listOf(root, fidFrequency);
    TLookupItem* monthly = frequencies->FindByName(QStringLiteral("Monthly"));
    TLookupItem* weekly = frequencies->FindByName(QStringLiteral("Weekly"));
    auto* first = addLookup<TSeriesLookupItem>(root, fidSeries, QStringLiteral("Analog"));
    auto* second = addLookup<TSeriesLookupItem>(root, fidSeries, QStringLiteral("Asimov's"));
    addLookup<TSeriesLookupItem>(root, fidSeries, QStringLiteral("No frequency"));
    first->Frequency = monthly;
    second->Frequency = monthly;
    root.CountListUsage(root.MetaInfo().LookupLists().FindByFieldID(fidFrequency));
    QCOMPARE(monthly->UsageCount(), 2);
    QCOMPARE(weekly->UsageCount(), 0);
}

void TestBookSchema::fastFieldTextsAreTheGeneralTexts()
{
    // A book answers common fields from a table; every field must read exactly as through the
    // general protocol of the book layers.
    TBookRoot root;
    // The rich collection gives the fields values to read, so the comparison covers non-empty
    // texts.
    fillRichCollection(root);
    const TMetaInfo& meta = root.MetaInfo();
    for (int i = 0; i < root.Books().Count(); ++i) {
        const TBook* book = root.Book(i);
        for (int f = 0; f < meta.FieldCount(); ++f) {
            const TDataField* field = meta.FieldAt(f);
            // The qualified call skips virtual dispatch and reads through TBookItem, which is
            // compared with the book's own override.
            QCOMPARE(book->getValueAsText(field), book->TBookItem::getValueAsText(field));
        }
    }
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(TestBookSchema)
#include "tst_bookschema.moc"
