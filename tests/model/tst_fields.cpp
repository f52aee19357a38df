/*
 * Tests how the book model's fields order items, build sort keys, store their column, sort and
 * grouping lists in the settings file, and keep their labels. A fixture builds six books and one
 * section with chosen values; the comparison rows pick two of them by their index in the fixture's
 * item list and give the expected sign. Date and number ordering is checked with stub items that
 * answer fixed values. Each row makes its own root and, where settings are used, its own temporary
 * directory, so no state carries from one row to the next.
 */
#include "model/book.h"
#include "model/textutil.h"
#include "support/testsupport.h"
#include "util/regini.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

TLookupList* listFor(const TBookRoot& root, int fieldID)
{
    // Gives the root's lookup list for a field ID; the fixture uses it to add people, genres,
    // publishers and years.
    return root.LookupListForFieldID(fieldID);
}

// An item that answers fixed date and number values, for times of day and fractions.
class TStubItem final : public TDataItem
{
public:
    // Answers the same date and number whatever field asks, so one pair of stubs can be compared
    // by a date field and by a number field alike.
    TStubItem(TDateTime dateValue, double floatValue)
        : m_date(dateValue)
        , m_float(floatValue)
    { }
    // The clone carries both values, so a copy answers as the original does; the owner arguments
    // are not used.
    std::unique_ptr<TDataItem> CreateSameClass(TDataObject*, TDataObject*) const override
    {
        return std::make_unique<TStubItem>(m_date, m_float);
    }
    TDateTime getValueAsDate(const TDataField*) const override { return m_date; }
    double getValueAsFloat(const TDataField*) const override { return m_float; }

private:
    TDateTime m_date;
    double m_float;
};

// Books (and one section) with values of every kind; the rows of the comparison table index them.
struct TComparisonFixture
{
    TComparisonFixture()
    {
        // Each call adds a new author entry through AddNew, so two calls with the same text would
        // give two entries; the genre, publisher and year helpers below go through FindOrAdd and
        // can share one.
        auto person = [&](const char* text) {
            auto* item = static_cast<TPersonLookupItem*>(listFor(root, fidAuthor)->AddNew());
            item->SetNames(QString::fromLatin1(text), QString());
            return item;
        };
        auto genre = [&](const char* text) { return listFor(root, fidGenre)->FindOrAdd(QString::fromLatin1(text)); };
        auto publisher
            = [&](const char* text) { return listFor(root, fidPublisher)->FindOrAdd(QString::fromLatin1(text)); };
        auto year
            = [&](const char* text) { return listFor(root, fidPublicationYear)->FindOrAdd(QString::fromLatin1(text)); };
        TLookupItem* smith = person("Smith, John");
        TLookupItem* adams = person("Adams, Douglas");
        // The row "author article after name" expects this entry to sort before Smith; compared as
        // written, "The…" would come after "Smith", so the leading article must not decide the
        // order.
        auto* larkspurs = static_cast<TPersonLookupItem*>(listFor(root, fidAuthor)->AddNew());
        larkspurs->SetName(QStringLiteral("The Larkspurs"));
        larkspurs->SplitDisplayName();

        // Books are pushed to items in call order, so b0 to b5 are items 0 to 5. Against b1
        // ("apple", no sort text) this title compares by "Zebra" and comes after.
        TBook* b0 = book("The Zebra", "Zebra");
        b0->Publisher = publisher("Penguin");
        b0->Genres().Add(genre("Fiction"));
        b0->Genres().Add(genre("Horror"));
        b0->MainSection().Credits().AddCredit(fidAuthor, smith);
        b0->MainSection().PageCount = 100;
        b0->PurchasePrice = 125000;
        // A full date here against b1's year and month only: the row "purchase date" expects b0
        // after b1.
        b0->PurchaseDate().SetFromDateTime(DateToDays(QDate(1999, 3, 4)));
        b0->PublicationDate().SetYear(year("1999"));
        // An issue number of 0 is still a value: the row "issue number none first" expects b1,
        // which has none, before b0.
        b0->IssueNr = 0;

        TBook* b1 = book("apple", "");
        b1->Genres().Add(genre("Fiction"));
        b1->MainSection().Credits().AddCredit(fidAuthor, adams);
        b1->MainSection().PageCount = 200;
        b1->PurchaseDate().SetYear(year("1999"));
        b1->PurchaseDate().SetMonth(3);
        b1->PublicationDate().SetYear(year("1950"));
        b1->InCollection = true;

        // The credit has a role but no person; the row "credit without person is none" expects b2
        // to equal b5, which has no credits at all.
        TBook* b2 = book("Mango", "");
        // A credit without a person counts as no credit.
        auto* empty = static_cast<TCreditItem*>(b2->MainSection().Credits().AddNew());
        empty->SetRole(fidAuthor);
        b2->IssueNr = 7;

        // Same letters as b1 in other case, compared as equal by title. Its authors (Adams, then
        // Smith) follow b1's single Adams, so with the same first entry the longer list comes
        // second.
        TBook* b3 = book("APPLE", "");
        b3->Publisher = publisher("Bantam");
        // Lower-case genre; the row "genres equal lists" expects b3 to equal b1's "Fiction".
        b3->Genres().Add(genre("fiction"));
        b3->MainSection().Credits().AddCredit(fidAuthor, adams);
        b3->MainSection().Credits().AddCredit(fidAuthor, smith);
        b3->MainSection().PageCount = 100;
        b3->PurchasePrice = 5000;

        TBook* b4 = book("Zulu", "");
        // Lower-case publisher; the row "publisher same entry" expects b4 to equal b0's "Penguin".
        b4->Publisher = publisher("penguin");
        // Only "Horror": against b0's "Fiction, Horror" the first position decides, so b4 comes
        // after b0 although its list is shorter.
        b4->Genres().Add(genre("Horror"));
        b4->MainSection().Credits().AddCredit(fidAuthor, larkspurs);
        b4->MainSection().PageCount = 150;

        book("", ""); // b5: nothing at all

        // Item 6, appended after the six books. It has no publisher or author of its own and
        // compares by b0's: equal to b0 by publisher, after b1 by author (Smith after Adams).
        // "Aardvark" puts it before b1 by title.
        auto* section = static_cast<TBookSection*>(b0->Sections().AddNew());
        section->Title = QStringLiteral("Aardvark");
        items.push_back(section); // item 6: inherits from b0
    }

    // Appends to items, so the order of calls fixes each book's index in the comparison rows.
    TBook* book(const char* title, const char* sortTitle)
    {
        TBook* b = root.AddBook();
        b->MainSection().Title = QString::fromLatin1(title);
        b->MainSection().TitleSort = QString::fromLatin1(sortTitle);
        items.push_back(b);
        return b;
    }

    TBookRoot root;
    // Pointers into books and sections held by root; they stay valid only while the fixture lives.
    std::vector<TDataItem*> items;
};

struct TRefEntry
{
    // The field ID of one list entry.
    int fieldID;
    // Column width for column lists, sort order for sort lists and 0 for grouping lists, as
    // entries() reads them back.
    int extra;
    bool operator==(const TRefEntry& other) const { return fieldID == other.fieldID && extra == other.extra; }
};
using TRefEntries = QList<TRefEntry>;

// Readable "fieldID:extra" text for an entry when a comparison of entry lists fails.
char* toString(const TRefEntry& entry)
{
    return QTest::toString(QStringLiteral("%1:%2").arg(entry.fieldID).arg(entry.extra));
}

// Any kind other than "columns" or "sort" gives a grouping list. The lists have no owner here.
std::unique_ptr<TDataFieldRefList> makeList(const QString& kind, int level, const TMetaInfo& meta)
{
    if (kind == QLatin1String("columns"))
        return std::make_unique<TColumnFieldRefList>(nullptr, level, &meta);
    if (kind == QLatin1String("sort"))
        return std::make_unique<TSortFieldRefList>(nullptr, level, &meta);
    return std::make_unique<TGroupFieldRefList>(nullptr, level, &meta);
}

void addEntry(TDataFieldRefList& list, TDataField* field, int extra)
{
    // Grouping lists take only the field, so the extra value is dropped; the grouping rows store 0
    // so that entries() gives back the same pairs.
    if (auto* columns = dynamic_cast<TColumnFieldRefList*>(&list))
        columns->AddColumnField(field, extra);
    else if (auto* sort = dynamic_cast<TSortFieldRefList*>(&list))
        sort->AddSortField(field, extra);
    else
        static_cast<TGroupFieldRefList&>(list).AddGroupField(field);
}

// Flattens a list into (field ID, extra) pairs so whole lists can be compared with QCOMPARE.
TRefEntries entries(const TDataFieldRefList& list)
{
    TRefEntries result;
    for (int i = 0; i < list.Count(); ++i) {
        const TDataFieldRef* ref = list.Ref(i);
        int extra = 0;
        if (auto* column = dynamic_cast<const TColumnField*>(ref))
            extra = column->Width();
        else if (auto* sort = dynamic_cast<const TSortField*>(ref))
            extra = sort->Order();
        result.append({ref->Field()->FieldID(), extra});
    }
    return result;
}

} // namespace

// Lets TRefEntries serve as a data column type in the test tables.
Q_DECLARE_METATYPE(TRefEntries)

class TestFields final : public QObject
{
    Q_OBJECT

private slots:
    void fieldCompare_data();
    void fieldCompare();
    void sortKeyOrdersAsCompare_data();
    void sortKeyOrdersAsCompare();
    void dateComparesWholeDaysAndNumbersExactly_data();
    void dateComparesWholeDaysAndNumbersExactly();
    void refListRoundTripsThroughRegistry_data();
    void refListRoundTripsThroughRegistry();
    void zeroCountGivesDefaultColumns_data();
    void zeroCountGivesDefaultColumns();
    void storedEntryOfUnknownFieldIsSkipped();
    void absurdStoredCountGivesDefaults_data();
    void absurdStoredCountGivesDefaults();
    void labelEqualToNameIsNoLabel();
    void displayLabelDropsAmpersands();
    void labelsRoundTripThroughRegistry();
};

void TestFields::fieldCompare_data()
{
    // Rows name a field, two item indexes (0 to 5 the books b0 to b5, 6 the section of b0) and the
    // expected result of Compare(a, b).
    QTest::addColumn<int>("fieldID");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("title by its sort text") << int(fidTitle) << 0 << 1 << 1;
    QTest::newRow("title by own text without sort text") << int(fidTitle) << 2 << 0 << -1;
    QTest::newRow("title sort text against own text") << int(fidTitle) << 0 << 4 << -1;
    QTest::newRow("title ignores case") << int(fidTitle) << 1 << 3 << 0;
    QTest::newRow("title empty first") << int(fidTitle) << 5 << 1 << -1;
    QTest::newRow("section title") << int(fidTitle) << 6 << 1 << -1;
    QTest::newRow("publisher by sort name") << int(fidPublisher) << 0 << 3 << 1;
    QTest::newRow("publisher same entry") << int(fidPublisher) << 0 << 4 << 0;
    QTest::newRow("publisher none first") << int(fidPublisher) << 1 << 0 << -1;
    QTest::newRow("two without publisher equal") << int(fidPublisher) << 1 << 2 << 0;
    QTest::newRow("section publisher is the book's") << int(fidPublisher) << 6 << 0 << 0;
    QTest::newRow("genres shorter list first") << int(fidGenre) << 1 << 0 << -1;
    QTest::newRow("genres first position decides") << int(fidGenre) << 4 << 0 << 1;
    QTest::newRow("genres equal lists") << int(fidGenre) << 1 << 3 << 0;
    QTest::newRow("genres empty first") << int(fidGenre) << 2 << 1 << -1;
    QTest::newRow("author by last name") << int(fidAuthor) << 1 << 0 << -1;
    QTest::newRow("author list order") << int(fidAuthor) << 1 << 3 << -1;
    QTest::newRow("author article after name") << int(fidAuthor) << 4 << 0 << -1;
    QTest::newRow("credit without person is none") << int(fidAuthor) << 2 << 5 << 0;
    QTest::newRow("section inherits author") << int(fidAuthor) << 6 << 1 << 1;
    QTest::newRow("pages") << int(fidPageCount) << 0 << 1 << -1;
    QTest::newRow("pages equal") << int(fidPageCount) << 0 << 3 << 0;
    QTest::newRow("pages zero first") << int(fidPageCount) << 2 << 0 << -1;
    QTest::newRow("issue number none first") << int(fidIssueNr) << 1 << 0 << -1;
    QTest::newRow("purchase date") << int(fidPurchaseDate) << 0 << 1 << 1;
    QTest::newRow("purchase date empty first") << int(fidPurchaseDate) << 2 << 1 << -1;
    QTest::newRow("price") << int(fidPurchasePrice) << 0 << 3 << 1;
    QTest::newRow("price none equal") << int(fidPurchasePrice) << 1 << 2 << 0;
    QTest::newRow("year lookup") << int(fidPublicationYear) << 0 << 1 << 1;
}

// Each row checks both orders, so it also requires that swapping the items negates the result
// exactly.
void TestFields::fieldCompare()
{
    QFETCH(int, fieldID);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, expected);
    TComparisonFixture fixture;
    const TDataField* field = fixture.root.MetaInfo().FieldByID(fieldID);
    QCOMPARE(field->Compare(fixture.items[size_t(a)], fixture.items[size_t(b)]), expected);
    QCOMPARE(field->Compare(fixture.items[size_t(b)], fixture.items[size_t(a)]), -expected);
}

void TestFields::sortKeyOrdersAsCompare_data()
{
    QTest::addColumn<int>("fieldID");
    for (int id : {fidTitle, fidPublisher, fidGenre, fidAuthor, fidPageCount, fidIssueNr, fidPurchaseDate,
             fidPurchasePrice, fidPublicationYear, fidInCollection, fidIndex})
        QTest::addRow("field %d", id) << id;
}

// For every pair of the seven items (49 pairs) a sort key must order exactly as Compare does,
// whether made alone or through a shared cache.
void TestFields::sortKeyOrdersAsCompare()
{
    QFETCH(int, fieldID);
    TComparisonFixture fixture;
    const TDataField* field = fixture.root.MetaInfo().FieldByID(fieldID);
    // Keys made one by one, and keys made through one sort cache (ranks instead of collator keys).
    TSortCache cache;
    for (TDataItem* a : fixture.items) {
        const TSortKey keyA = field->MakeSortKey(a);
        const TSortKey rankA = field->MakeSortKey(a, &cache);
        QCOMPARE(field->Compare(a, a), 0);
        for (TDataItem* b : fixture.items) {
            const int compared = field->Compare(a, b);
            QCOMPARE(keyA.Compare(field->MakeSortKey(b)), compared);
            QCOMPARE(rankA.Compare(field->MakeSortKey(b, &cache)), compared);
            QCOMPARE(field->Compare(b, a), -compared);
        }
    }
}

// Both fields read the same value: the date field compares whole days, the number field the exact
// value. For 36000.25 against 36000.75 the date field gives 0 (same day) and the number field
// gives -1.
void TestFields::dateComparesWholeDaysAndNumbersExactly_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<int>("dateOrder");
    QTest::addColumn<int>("numberOrder");
    // Same day at different times: equal as dates, ordered as numbers.
    QTest::newRow("same day, other time") << 36000.25 << 36000.75 << 0 << -1;
    QTest::newRow("next day") << 36000.75 << 36001.0 << -1 << -1;
    // Negative values: -1.25 and -1.75 count as the same day, yet as numbers -1.25 is the larger,
    // hence 1.
    QTest::newRow("same day before 1900") << -1.25 << -1.75 << 0 << 1;
    // By the row name, -1.0 stands for no date and sorts before any value.
    QTest::newRow("no date first") << -1.0 << 0.5 << -1 << -1;
    QTest::newRow("equal") << 12.5 << 12.5 << 0 << 0;
}

void TestFields::dateComparesWholeDaysAndNumbersExactly()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(int, dateOrder);
    QFETCH(int, numberOrder);
    TBookRoot root;
    const TDataField* date = root.MetaInfo().FieldByID(fidPurchaseDate);
    const TDataField* number = root.MetaInfo().FieldByID(fidPurchasePrice);
    // Each stub answers the same value as date and as number, so one pair of items serves both
    // fields.
    TStubItem first(a, a);
    TStubItem second(b, b);
    QCOMPARE(date->Compare(&first, &second), dateOrder);
    // The sort keys must give the same order as Compare for both fields.
    QCOMPARE(date->MakeSortKey(&first).Compare(date->MakeSortKey(&second)), dateOrder);
    QCOMPARE(number->Compare(&first, &second), numberOrder);
    QCOMPARE(number->MakeSortKey(&first).Compare(number->MakeSortKey(&second)), numberOrder);
}

void TestFields::refListRoundTripsThroughRegistry_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<TRefEntries>("stored");
    // The extra values are widths for columns, sort orders for sort keys and 0 for groupings, as
    // addEntry and entries() expect.
    QTest::newRow("columns") << "columns" << TRefEntries {{fidTitle, 200}, {fidAuthor, 80}, {fidPublicationYear, 0}};
    QTest::newRow("sort keys") << "sort" << TRefEntries {{fidAuthor, 1}, {fidPageCount, -1}, {fidIndex, 1}};
    QTest::newRow("folder grouping") << "group" << TRefEntries {{fidPublisher, 0}, {fidAuthor, 0}};
}

void TestFields::refListRoundTripsThroughRegistry()
{
    QFETCH(QString, kind);
    QFETCH(TRefEntries, stored);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString key = QStringLiteral("fmMain\\lvMain");
    TBookRoot root;
    {
        TRegIniFile settings(testsupport::settingsIn(dir));
        auto list = makeList(kind, lvMain, root.MetaInfo());
        for (const TRefEntry& entry : stored)
            addEntry(*list, root.MetaInfo().FieldByID(entry.fieldID), entry.extra);
        list->SaveToRegistry(settings, key);
        QVERIFY(settings.Sync());
    }
    TRegIniFile settings(testsupport::settingsIn(dir));
    // The stored layout: a Count under the key, and each entry under "key\i" with its field ID as
    // "Field".
    QCOMPARE(settings.ReadInteger(key, QStringLiteral("Count"), -1), stored.size());
    QCOMPARE(settings.ReadInteger(key + QStringLiteral("\\1"), QStringLiteral("Field"), -1), stored.at(1).fieldID);

    auto loaded = makeList(kind, lvMain, root.MetaInfo());
    // An entry already in the list before loading; the expected result lacks it, so a load must
    // replace the list's contents instead of appending.
    addEntry(*loaded, root.MetaInfo().FieldByID(fidISBN), 1); // replaced by the load
    loaded->LoadFromRegistry(settings, key);
    QCOMPARE(entries(*loaded), stored);
}

void TestFields::zeroCountGivesDefaultColumns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("writeZero");
    QTest::addColumn<TRefEntries>("expected");
    // Main-level columns fall back to these seven with their widths.
    const TRefEntries mainColumns {{fidIndex, 50}, {fidTitle, 150}, {fidAuthor, 100}, {fidPublicationYear, 120},
        {fidPublisher, 100}, {fidFormat, 100}, {fidISBN, 100}};
    QTest::newRow("main columns, count 0") << "columns" << int(lvMain) << true << mainColumns;
    // No Count at all gives the same defaults as a Count of 0.
    QTest::newRow("main columns, nothing stored") << "columns" << int(lvMain) << false << mainColumns;
    QTest::newRow("section columns") << "columns" << int(lvSection) << true
                                     << TRefEntries {{fidTitle, 150}, {fidAuthor, 100}, {fidGenre, 150},
                                            {fidPublicationYear, 120}, {fidPublisher, 100}};
    // Lookup-level columns, sort keys and groupings have no defaults and come back empty.
    QTest::newRow("lookup columns have none") << "columns" << int(lvLookup) << true << TRefEntries {};
    QTest::newRow("sort keys have none") << "sort" << int(lvMain) << true << TRefEntries {};
    QTest::newRow("groupings have none") << "group" << int(lvMain) << true << TRefEntries {};
}

void TestFields::zeroCountGivesDefaultColumns()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    QFETCH(bool, writeZero);
    QFETCH(TRefEntries, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TRegIniFile settings(testsupport::settingsIn(dir));
    if (writeZero)
        settings.WriteInteger(QStringLiteral("List"), QStringLiteral("Count"), 0);
    TBookRoot root;
    auto list = makeList(kind, level, root.MetaInfo());
    list->LoadFromRegistry(settings, QStringLiteral("List"));
    QCOMPARE(entries(*list), expected);
}

void TestFields::absurdStoredCountGivesDefaults_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("largest int") << 2147483647;
    QTest::newRow("one past the bound") << kMaxStoredFieldListCount + 1;
}

// A stored count above kMaxStoredFieldListCount must give the defaults, although entry 0 holds a
// valid title.
void TestFields::absurdStoredCountGivesDefaults()
{
    QFETCH(int, count);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TRegIniFile settings(testsupport::settingsIn(dir));
    settings.WriteInteger(QStringLiteral("List"), QStringLiteral("Count"), count);
    settings.WriteInteger(QStringLiteral("List\\0"), QStringLiteral("Field"), fidTitle);
    TBookRoot root;
    auto defaults = makeList(QStringLiteral("columns"), lvMain, root.MetaInfo());
    // A key never written gives the defaults, as the zero-count test shows; they serve as the
    // expected list.
    defaults->LoadFromRegistry(settings, QStringLiteral("Nothing stored"));
    // Reading stops at once instead of building two billion columns.
    auto list = makeList(QStringLiteral("columns"), lvMain, root.MetaInfo());
    list->LoadFromRegistry(settings, QStringLiteral("List"));
    QCOMPARE(entries(*list), entries(*defaults));
}

// Count 4 gives three entries: entry 1, with the unknown ID 9999, is skipped along with its width;
// entry 2 has no width and comes back with 100; entry 3 has no field and comes back as the ID
// field with its width of 60.
void TestFields::storedEntryOfUnknownFieldIsSkipped()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TRegIniFile settings(testsupport::settingsIn(dir));
    const QString key = QStringLiteral("Columns");
    settings.WriteInteger(key, QStringLiteral("Count"), 4);
    settings.WriteInteger(key + QStringLiteral("\\0"), QStringLiteral("Field"), fidTitle);
    settings.WriteInteger(key + QStringLiteral("\\0"), QStringLiteral("Width"), 90);
    settings.WriteInteger(key + QStringLiteral("\\1"), QStringLiteral("Field"), 9999);
    settings.WriteInteger(key + QStringLiteral("\\1"), QStringLiteral("Width"), 10);
    settings.WriteInteger(key + QStringLiteral("\\2"), QStringLiteral("Field"), fidAuthor);
    settings.WriteInteger(key + QStringLiteral("\\3"), QStringLiteral("Width"), 60); // no "Field": the ID field
    TBookRoot root;
    TColumnFieldRefList columns(nullptr, lvMain, &root.MetaInfo());
    columns.LoadFromRegistry(settings, key);
    QCOMPARE(entries(columns), (TRefEntries {{fidTitle, 90}, {fidAuthor, 100}, {fidID, 60}}));
}

// A label equal to the field name is stored as no label, though GetLabel still answers the name;
// the match is exact, so "title" stays a label.
void TestFields::labelEqualToNameIsNoLabel()
{
    TBookRoot root;
    TDataField* title = root.MetaInfo().FieldByID(fidTitle);
    title->SetLabel(QStringLiteral("Book Name"));
    QCOMPARE(title->Label(), QStringLiteral("Book Name"));
    QCOMPARE(title->GetLabel(), QStringLiteral("Book Name"));
    title->SetLabel(QStringLiteral("Title"));
    QCOMPARE(title->Label(), QString());
    QCOMPARE(title->GetLabel(), QStringLiteral("Title"));
    title->SetLabel(QStringLiteral("title")); // names match exactly, case included
    QCOMPARE(title->Label(), QStringLiteral("title"));
}

// GetDisplayLabel removes every ampersand, so "&&" leaves nothing and the text keeps two spaces;
// GetLabel keeps them. A field with no label shows its name.
void TestFields::displayLabelDropsAmpersands()
{
    TBookRoot root;
    TDataField* title = root.MetaInfo().FieldByID(fidTitle);
    title->SetLabel(QStringLiteral("&Book && Name"));
    QCOMPARE(title->GetLabel(), QStringLiteral("&Book && Name"));
    QCOMPARE(title->GetDisplayLabel(), QStringLiteral("Book  Name"));
    QCOMPARE(root.MetaInfo().FieldByID(fidAuthor)->GetDisplayLabel(), QStringLiteral("Author"));
}

// Saving writes only the labels that are set and removes stale entries, so the old "Publisher"
// value goes away; loading clears labels not stored, so the stale ISBN label is emptied.
void TestFields::labelsRoundTripThroughRegistry()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TRegIniFile settings(testsupport::settingsIn(dir));
    const QString section = QStringLiteral("FieldNames");
    settings.WriteString(section, QStringLiteral("Publisher"), QStringLiteral("Old label"));

    TBookRoot first;
    first.MetaInfo().FieldByID(fidTitle)->SetLabel(QStringLiteral("Book &Name"));
    first.MetaInfo().FieldByID(fidAuthor)->SetLabel(QStringLiteral("Writer"));
    first.MetaInfo().SaveLabelsToRegistry(settings);
    QCOMPARE(settings.ReadString(section, QStringLiteral("Title"), QString()), QStringLiteral("Book &Name"));
    QCOMPARE(settings.ReadString(section, QStringLiteral("Author"), QString()), QStringLiteral("Writer"));
    QVERIFY(!settings.ValueExists(section, QStringLiteral("Publisher")));
    QVERIFY(!settings.ValueExists(section, QStringLiteral("ISBN")));

    TBookRoot second;
    second.MetaInfo().FieldByID(fidISBN)->SetLabel(QStringLiteral("Stale"));
    second.MetaInfo().LoadLabelsFromRegistry(settings);
    QCOMPARE(second.MetaInfo().FieldByID(fidTitle)->Label(), QStringLiteral("Book &Name"));
    QCOMPARE(second.MetaInfo().FieldByID(fidAuthor)->GetDisplayLabel(), QStringLiteral("Writer"));
    QCOMPARE(second.MetaInfo().FieldByID(fidISBN)->Label(), QString());

    // Setting the label back to the name and saving that one field deletes its entry, while the
    // other stored labels stay.
    second.MetaInfo().FieldByID(fidAuthor)->SetLabel(QStringLiteral("Author"));
    second.MetaInfo().FieldByID(fidAuthor)->SaveLabelToRegistry(settings);
    QVERIFY(!settings.ValueExists(section, QStringLiteral("Author")));
    QVERIFY(settings.ValueExists(section, QStringLiteral("Title")));
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestFields)
#include "tst_fields.moc"
