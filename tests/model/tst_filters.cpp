/*
 * Exercises lists of filter criteria. Each criterion kind is built, matched against a small fixed
 * collection, described, copied, saved to and read back from a settings file, and used to restrict
 * lookup usage counts. initTestCase sets an English (US) locale and builds the shared collection
 * once; cleanup clears the static date format that several tests set. Data rows carry TMaker
 * functions that add one criterion to a TFilterFieldRefList for a given root, and passing() turns
 * a list into the titles it lets through. The anywhere criterion is also checked against two
 * independent searches on collections built per test.
 */
#include "collectiontesthelpers.h"

#include "model/book.h"
#include "model/filters.h"
#include "model/loan.h"
#include "model/modelsettings.h"
#include "model/textutil.h"
#include "support/testsupport.h"
#include "util/regini.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Four books (names invented):
//
//   "Brandwick Saga"   Fantasy           Aldane            3 pages   12.50  bought 2001-05-10  notes "Printed in 1925"
//   "Two Winters"      Fantasy, Humour   Corrow; Aldane  250 pages          published 1965    not in collection, rare
//   "brandwick notes"  (no genre)        (no author)       2 pages    4.50  bought 2001-05-11  notes "Ñandú"
//   "Tales of Ash"     Horror            Corrow            0 pages          publisher Ashfall House
//       sections "First Tale" (Lindqvist) and "Second Tale" (no author of its own)

namespace {

// These titles double as the expected entries of passing(), which lists them in the order the
// books are added.
const QString kSaga = QStringLiteral("Brandwick Saga");
const QString kWinters = QStringLiteral("Two Winters");
const QString kNotes = QStringLiteral("brandwick notes");
const QString kTales = QStringLiteral("Tales of Ash");

TLookupItem* lookup(TBookRoot& root, int fieldID, const QString& name)
{
    // FindOrAdd lets several books share one lookup item, so Fantasy on two books is a single item
    // whose usage count reaches 2.
    return root.LookupListForFieldID(fieldID)->FindOrAdd(name);
}

TBook* addBook(TBookRoot& root, const QString& title, int pages, bool inCollection)
{
    TBook* book = root.AddBook();
    book->MainSection().Title = title;
    book->MainSection().PageCount = pages;
    book->InCollection = inCollection;
    // The returned ID is not kept; the call is made only for its effect on the new book.
    book->GetID();
    return book;
}

std::unique_ptr<TBookRoot> makeCollection()
{
    auto root = std::make_unique<TBookRoot>();
    TBookRoot& r = *root;
    TBook* saga = addBook(r, kSaga, 3, true);
    saga->Genres().Add(lookup(r, fidGenre, QStringLiteral("Fantasy")));
    saga->MainSection().Credits().AddCredit(fidAuthor, lookup(r, fidAuthor, QStringLiteral("Aldane")));
    saga->Publisher = lookup(r, fidPublisher, QStringLiteral("Northgate Press"));
    saga->MainSection().Notes = QStringLiteral("Printed in 1925");
    // Money is held scaled by 10000: 12.50 is stored as 125000 and 4.50 below as 45000. The number
    // criteria's bounds are given in whole units against these values.
    saga->PurchasePrice = 125000;
    // The purchase date is a day number. Two purchases one day apart let the date rows show that
    // each bound takes in its own day.
    saga->PurchaseDate().SetFromDateTime(DateToDays(QDate(2001, 5, 10)));

    TBook* winters = addBook(r, kWinters, 250, false);
    winters->Rare = true;
    winters->Genres().Add(lookup(r, fidGenre, QStringLiteral("Fantasy")));
    winters->Genres().Add(lookup(r, fidGenre, QStringLiteral("Humour")));
    winters->MainSection().Credits().AddCredit(fidAuthor, lookup(r, fidAuthor, QStringLiteral("Corrow")));
    winters->MainSection().Credits().AddCredit(fidAuthor, lookup(r, fidAuthor, QStringLiteral("Aldane")));
    // The year is a lookup item. Its text 1965, with the Saga's notes holding 1925, is what the
    // "19#5" anywhere row matches.
    winters->PublicationDate().SetYear(lookup(r, fidPublicationYear, QStringLiteral("1965")));

    TBook* notes = addBook(r, kNotes, 2, true);
    notes->MainSection().Notes = QStringLiteral("Ñandú");
    notes->PurchasePrice = 45000;
    notes->PurchaseDate().SetFromDateTime(DateToDays(QDate(2001, 5, 11)));

    TBook* tales = addBook(r, kTales, 0, true);
    tales->Genres().Add(lookup(r, fidGenre, QStringLiteral("Horror")));
    tales->MainSection().Credits().AddCredit(fidAuthor, lookup(r, fidAuthor, QStringLiteral("Corrow")));
    tales->Publisher = lookup(r, fidPublisher, QStringLiteral("Ashfall House"));
    // AddNew returns the base item type, hence the cast.
    auto* first = static_cast<TBookSection*>(tales->Sections().AddNew());
    first->Title = QStringLiteral("First Tale");
    first->Credits().AddCredit(fidAuthor, lookup(r, fidAuthor, QStringLiteral("Lindqvist")));
    // The second section gets no author, so at section level it takes the book's author, Corrow.
    auto* second = static_cast<TBookSection*>(tales->Sections().AddNew());
    second->Title = QStringLiteral("Second Tale");
    return root;
}

using TMaker = std::function<void(TFilterFieldRefList&, TBookRoot&)>;

// Field descriptors come from the given root's meta info, so a criterion made here refers to that
// root's field.
TDataField* field(TBookRoot& root, int id)
{
    return root.MetaInfo().FieldByID(id);
}

// Each maker captures its arguments by value and builds the criterion only when called. This lets
// a data row hold it before the list and root it will use exist.
TMaker text(int fieldID, const QString& value)
{
    return [=](TFilterFieldRefList& list, TBookRoot& root) {
        static_cast<TStringFilterField*>(list.AddFieldFilter(field(root, fieldID)))->SetValue(value);
    };
}

TMaker anywhere(const QString& value)
{
    return [=](TFilterFieldRefList& list, TBookRoot&) { list.AddAnywhere(value); };
}

// A bound of -1 means none, so (-1, -1) passes every book.
TMaker integer(int fieldID, int low, int high)
{
    return [=](TFilterFieldRefList& list, TBookRoot& root) {
        auto* filter = static_cast<TIntegerFilterField*>(list.AddFieldFilter(field(root, fieldID)));
        filter->SetLow(low);
        filter->SetHigh(high);
    };
}

// Dates as ISO text; empty for no bound.
TMaker date(int fieldID, const QString& low, const QString& high)
{
    return [=](TFilterFieldRefList& list, TBookRoot& root) {
        auto* filter = static_cast<TDateFilterField*>(list.AddFieldFilter(field(root, fieldID)));
        // An empty text becomes -1, the no-bound value. Otherwise the ISO date is turned into a
        // day number.
        filter->SetLow(low.isEmpty() ? -1 : DateToDays(QDate::fromString(low, Qt::ISODate)));
        filter->SetHigh(high.isEmpty() ? -1 : DateToDays(QDate::fromString(high, Qt::ISODate)));
    };
}

TMaker number(int fieldID, double low, double high)
{
    return [=](TFilterFieldRefList& list, TBookRoot& root) {
        auto* filter = static_cast<TFloatFilterField*>(list.AddFieldFilter(field(root, fieldID)));
        filter->SetLow(low);
        filter->SetHigh(high);
    };
}

// Value 0 reads as No, 1 as Yes and 2 as Yes or No, as the description rows show.
TMaker boolean(int fieldID, int value)
{
    return [=](TFilterFieldRefList& list, TBookRoot& root) {
        static_cast<TBoolFilterField*>(list.AddFieldFilter(field(root, fieldID)))->SetValue(value);
    };
}

// A folder criterion; an empty name stands for the "[None]" folder.
TMaker folder(int fieldID, const QString& name)
{
    return [=](TFilterFieldRefList& list, TBookRoot& root) {
        // The folder criterion is built directly, not through AddFieldFilter, which for a lookup
        // field makes a text criterion. The list then takes ownership through AddFilter.
        auto filter = std::make_unique<TLookupFilterField>(&list, &list, field(root, fieldID));
        // A null item selects books with no value in the field, as the "folder, none" row shows
        // with the one book that has no genre.
        filter->SetItem(name.isEmpty() ? nullptr : root.LookupListForFieldID(fieldID)->FindByName(name));
        list.AddFilter(std::move(filter));
    };
}

// The titles of the books (or sections, at level 3) that pass, in collection order.
QStringList passing(const TFilterFieldRefList& filter, const TBookRoot& root, int level = lvMain)
{
    QStringList titles;
    for (int i = 0; i < root.Books().Count(); ++i) {
        TBook* book = root.Book(i);
        // At the main level each book is tested once. Otherwise only its sections are tested, so a
        // book without sections adds nothing and no main title appears.
        if (level == lvMain) {
            if (filter.Matches(book))
                titles.append(book->MainSection().Title);
            continue;
        }
        for (int s = 0; s < book->Sections().Count(); ++s) {
            if (filter.Matches(book->Sections().Section(s)))
                titles.append(book->Sections().Section(s)->Title);
        }
    }
    return titles;
}

// A collection of values that a quick search can get wrong when it reads values where they are
// held instead of searching each field's text: names joined by "; " (a phrase may span two),
// credits in several roles and one without a person, sort names, non-ASCII letters, numbers,
// money, Yes/No, dates of a day, of a month and of a year, sections with values of their own,
// empty values, and a value of an item in no lookup list. Names invented.
void fillTrickyCollection(TBookRoot& root, TLookupItem* stray)
{
    using testsupport::addLookup;
    // Ann and Bo carry first and sort names, so the sort-name preference changes the text that is
    // searched for them.
    auto* ann = addLookup<TPersonLookupItem>(root, fidAuthor, QStringLiteral("Ann Lee"));
    ann->SetFirstName(QStringLiteral("Ann"));
    ann->SetSortName(QStringLiteral("Lee"));
    auto* bo = addLookup<TPersonLookupItem>(root, fidAuthor, QStringLiteral("Bo Ek"));
    bo->SetFirstName(QStringLiteral("Bo"));
    bo->SetSortName(QStringLiteral("Ek"));
    auto* zoe = addLookup(root, fidAuthor, QStringLiteral("Zoë Ångström"));
    auto* lindqvist = addLookup(root, fidAuthor, QStringLiteral("Cé Lindqvist"));
    auto* nameless = addLookup(root, fidAuthor, QStringLiteral("Nameless"));
    // The name is emptied after the item is added, giving a credit whose person has no text.
    nameless->SetName(QString());
    auto* fantasy = testsupport::listOf(root, fidGenre)->FindOrAdd(QStringLiteral("Fantasy"));
    auto* humour = testsupport::listOf(root, fidGenre)->FindOrAdd(QStringLiteral("Humour"));
    // A sort item with a sort name and an article, so its shown text can differ from the name "The
    // Dune" depending on the preference.
    auto* dune = addLookup<TSortLookupItem>(root, fidSeries, QStringLiteral("The Dune"));
    dune->SetSortName(QStringLiteral("Dune"));
    dune->SetThe(QStringLiteral("The"));
    // Every call finds or adds in the same year list. Both dates given 1965 therefore share one
    // item, and renaming it changes both.
    auto year = [&root](const char* text) {
        return testsupport::listOf(root, fidPublicationYear)->FindOrAdd(QString::fromLatin1(text));
    };

    TBook* joined = root.AddBook();
    // A title holding the same "; " that joins listed names, so a value like "Ab; Cd" can be found
    // here as well as across two joined names.
    joined->MainSection().Title = QStringLiteral("Ab; Cd");
    joined->Genres().Add(fantasy);
    joined->Genres().Add(humour);
    joined->MainSection().Credits().AddCredit(fidAuthor, ann);
    joined->MainSection().Credits().AddCredit(fidAuthor, bo);
    // Ann is both author and editor, giving credits for one person in two roles.
    joined->MainSection().Credits().AddCredit(fidEditor, ann);
    joined->MainSection().Credits().AddCredit(fidIllustrator, zoe);
    joined->MainSection().Characters().Add(testsupport::listOf(root, fidCharacter)->FindOrAdd("Paul"));
    joined->MainSection().Characters().Add(testsupport::listOf(root, fidCharacter)->FindOrAdd("Leto"));
    // Three date forms: the purchase date has day, month and year, the publication date only month
    // and year, and the reading date only a year.
    joined->PurchaseDate().SetYear(year("1999"));
    joined->PurchaseDate().SetMonth(2);
    joined->PurchaseDate().SetDay(28);
    joined->PublicationDate().SetYear(year("1965"));
    joined->PublicationDate().SetMonth(8);
    joined->ReadingDate().SetYear(year("2001"));

    TBook* numbers = root.AddBook();
    numbers->MainSection().Title = QStringLiteral("LINDQVIST saga");
    numbers->MainSection().PageCount = 250;
    // A zero rating, a negative issue, a printing and a whole price give number and money texts
    // for values such as "0", "-5", "12" and "$12.50".
    numbers->MainSection().Rating = 0;
    numbers->IssueNr = -5;
    numbers->Printing = 12;
    numbers->PurchasePrice = 125000;
    numbers->Rare = true;
    numbers->URL = QStringLiteral("http://example.org/a;b");
    numbers->Publisher = testsupport::listOf(root, fidPublisher)->FindOrAdd(QStringLiteral("Lindqvist"));
    // stray is in no lookup list of this root. The caller must keep it alive for as long as the
    // root.
    numbers->Store = stray;
    numbers->MainSection().Credits().AddCredit(fidAuthor, nameless);
    numbers->MainSection().Credits().AddCredit(fidAuthor, lindqvist);
    // A translator credit with no person, next to a translator credit for Bo.
    auto* personless = static_cast<TCreditItem*>(numbers->MainSection().Credits().AddNew());
    personless->SetRole(fidTranslator);
    numbers->MainSection().Credits().AddCredit(fidTranslator, bo);

    TBook* anthology = root.AddBook();
    anthology->MainSection().Title = QStringLiteral("Tales");
    anthology->MainSection().Series = dune;
    anthology->MainSection().Notes = QStringLiteral("Ñandú; Zoë");
    anthology->MainSection().Credits().AddCredit(fidAuthor, bo);
    // This section holds its own page count, credits, character and day date, while the bare
    // section below holds only the shared series.
    auto* own = static_cast<TBookSection*>(anthology->Sections().AddNew());
    own->Title = QStringLiteral("Own Tale");
    own->PageCount = 7;
    own->Credits().AddCredit(fidAuthor, lindqvist);
    own->Credits().AddCredit(fidAuthor, ann);
    own->Characters().Add(testsupport::listOf(root, fidCharacter)->FindOrAdd("Leto"));
    own->OrigPublicationDate().SetYear(year("1965"));
    own->OrigPublicationDate().SetMonth(8);
    own->OrigPublicationDate().SetDay(3);
    auto* bare = static_cast<TBookSection*>(anthology->Sections().AddNew());
    bare->Series = dune;

    root.AddBook(); // nothing but its defaults
    // Every book and section then has GetID called, as addBook does above.
    for (int i = 0; i < root.Books().Count(); ++i) {
        root.Book(i)->GetID();
        for (int s = 0; s < root.Book(i)->Sections().Count(); ++s)
            root.Book(i)->Sections().Section(s)->GetID();
    }
}

// The plain answer of the anywhere criterion: some searched field's text, or a section's own
// text, holds the value by the search pattern language.
bool plainTextHas(const QString& text, const QString& value, bool caseSensitive)
{
    // The leading star lets the value start anywhere in the text. Empty text fails before the
    // pattern is tried, so even an empty value needs some non-empty field.
    return !text.isEmpty() && MatchesPattern(text, QLatin1Char('*') + value, caseSensitive);
}

bool plainMatches(const TDataItem& item, const QString& value, bool caseSensitive)
{
    // The item's own text for each search field is tried first, then what each sub-item holds
    // itself.
    const std::vector<const TDataField*>& fields = item.GetRoot()->MetaInfo().SearchFields();
    for (const TDataField* field : fields) {
        if (plainTextHas(item.getValueAsText(field), value, caseSensitive))
            return true;
    }
    TDataRefList sections;
    // AddSubItemsTo is not const, hence the cast; the collected list is only read.
    const_cast<TDataItem&>(item).AddSubItemsTo(sections);
    for (const TDataItem* section : sections) {
        for (const TDataField* field : fields) {
            QString text;
            // OwnValueText gives only a value the section holds itself, so values it takes from
            // its book are not searched here.
            if (section->OwnValueText(field, text) && plainTextHas(text, value, caseSensitive))
                return true;
        }
    }
    return false;
}

// Restores the preference a test changes.
struct TSortNamesScope
{
    // Sets the shared preference for the lifetime of the scope.
    explicit TSortNamesScope(bool on) { ModelSettings().ShowLookupSortNames = on; }
    // Restores false rather than the earlier value, so the tests take false as the default. This
    // also undoes a row whose change switches the preference on.
    ~TSortNamesScope() { ModelSettings().ShowLookupSortNames = false; }
};

using TChange = std::function<void(TBookRoot&, TBook&)>;

} // namespace

// Lets QTest data columns hold these std::function types.
Q_DECLARE_METATYPE(TMaker)
Q_DECLARE_METATYPE(TChange)

class TestFilters final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void criterionMatches_data();
    void criterionMatches();
    void criterionDescribesItself_data();
    void criterionDescribesItself();
    void rangeBoundsShowInTheirOwnCells();
    void folderCriterionOfAVanishedItemSaysNotFound();
    void descriptorsMakeTheCriterionOfTheirKind_data();
    void descriptorsMakeTheCriterionOfTheirKind();

    void anywhereAgreesWithItemTextSearch_data();
    void anywhereAgreesWithItemTextSearch();
    void anywhereAnswersAsThePlainTextSearch_data();
    void anywhereAnswersAsThePlainTextSearch();
    void anywhereSeesChangesBetweenSearches_data();
    void anywhereSeesChangesBetweenSearches();

    void combinationAndOr_data();
    void combinationAndOr();
    void inactiveFilterLetsEverythingPass();
    void listDescriptionJoinsCriteria();
    void quickSearchReplacesCriteriaAndClearsBack();
    void duplicateKeepsValuesOfEveryKind();

    void registryRoundTripKeepsEveryKindAndSwitchesOff();
    void rangeBoundsAreStoredAndReadBackByTheirType_data();
    void rangeBoundsAreStoredAndReadBackByTheirType();
    void registrySkipsUnknownFieldsAndResetsBadValues();
    void absurdStoredCountReadsNoCriteria();
    void registryReadingAppendsToHeldCriteria();

    void usageCountsOnlyFilteredBooks();
    void sectionUsageCountsOnlyFilteredSections();

private:
    std::unique_ptr<TBookRoot> m_root;
};

void TestFilters::initTestCase()
{
    // English (US) fixes the number, money and date texts, such as "12.50" and "2/28/99", that
    // rows compare against.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Built once and shared by all tests. Tests that edit books build their own root, but the
    // usage tests overwrite the shared items' counts.
    m_root = makeCollection();
}

void TestFilters::cleanup()
{
    // The date format is static state that several tests set; clearing it after each test keeps it
    // out of the next one.
    TDateFilterField::SetDateFormat(QString());
}

void TestFilters::criterionMatches_data()
{
    QTest::addColumn<TMaker>("make");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QStringList>("expected");

    // All four titles in collection order, the expected list whenever nothing is excluded.
    const QStringList all{kSaga, kWinters, kNotes, kTales};
    // Case-insensitive "BrandWick" finds both "Brandwick Saga" and "brandwick notes";
    // case-sensitive "brandwick" keeps only the lower-case title.
    QTest::newRow("text, case-insensitive") << text(fidTitle, "BrandWick") << 2 << false << QStringList{kSaga, kNotes};
    QTest::newRow("text, case-sensitive") << text(fidTitle, "brandwick") << 2 << true << QStringList{kNotes};
    // An empty text value matches nothing, while an empty anywhere value below passes everything.
    QTest::newRow("text, empty value matches nothing") << text(fidTitle, "") << 2 << false << QStringList{};
    // Case folding lowers only A to Z. "ñandú" fails against "Ñandú" because Ñ is not lowered,
    // while "ÑAND" matches because only its AND is lowered.
    QTest::newRow("text, accents as they are") << text(fidNotes, "ñandú") << 2 << false << QStringList{};
    QTest::newRow("text, only A to Z lowered") << text(fidNotes, "ÑAND") << 2 << false << QStringList{kNotes};
    // Case-sensitive "ÑAND" fails, since the notes hold "and" in lower case.
    QTest::newRow("text, upper case kept when sensitive") << text(fidNotes, "ÑAND") << 2 << true << QStringList{};
    // A lookup criterion passes a book when any of its values matches; Humour is only the second
    // genre of Two Winters.
    QTest::newRow("lookup, any of several values") << text(fidGenre, "humour") << 2 << false << QStringList{kWinters};
    QTest::newRow("lookup, shared value") << text(fidGenre, "Fantasy") << 2 << false << QStringList{kSaga, kWinters};
    QTest::newRow("lookup, single value") << text(fidPublisher, "north") << 2 << false << QStringList{kSaga};
    // "ald" finds Aldane whether Aldane is the first or the second author.
    QTest::newRow("credit, any person of the role") << text(fidAuthor, "ald") << 2 << false
                                                    << QStringList{kSaga, kWinters};
    // At section level the first tale matches by its own author, Lindqvist.
    QTest::newRow("credit, section's own person") << text(fidAuthor, "lindqvist") << 3 << false
                                                  << QStringList{"First Tale"};
    // The second tale, without an author, takes the book's Corrow; the first tale, which has an
    // author of its own, does not match.
    QTest::newRow("credit, section inherits the book's") << text(fidAuthor, "corrow") << 3 << false
                                                         << QStringList{"Second Tale"};
    // A book-only field is read from the section's book, so both tales pass through their book's
    // publisher.
    QTest::newRow("book-only field at section level") << text(fidPublisher, "ashfall") << 3 << false
                                                      << QStringList{"First Tale", "Second Tale"};
    // Bounds are inclusive: at least 3 keeps the 3-page Saga, and at most 2 keeps the books of 2
    // and 0 pages.
    QTest::newRow("integer, lower bound included") << integer(fidPageCount, 3, -1) << 2 << false
                                                   << QStringList{kSaga, kWinters};
    QTest::newRow("integer, upper bound included") << integer(fidPageCount, -1, 2) << 2 << false
                                                   << QStringList{kNotes, kTales};
    QTest::newRow("integer, between") << integer(fidPageCount, 3, 100) << 2 << false << QStringList{kSaga};
    QTest::newRow("integer, no bounds") << integer(fidPageCount, -1, -1) << 2 << false << all;
    // Books without a purchase date pass an upper bound but not a lower one: Two Winters and Tales
    // of Ash join the Saga here, yet are missing from the next row.
    QTest::newRow("date, before takes in that day") << date(fidPurchaseDate, "", "2001-05-10") << 2 << false
                                                    << QStringList{kSaga, kWinters, kTales};
    QTest::newRow("date, after takes in that day") << date(fidPurchaseDate, "2001-05-11", "") << 2 << false
                                                   << QStringList{kNotes};
    QTest::newRow("date, one day") << date(fidPurchaseDate, "2001-05-10", "2001-05-10") << 2 << false
                                   << QStringList{kSaga};
    // At least 10 keeps only the 12.50 Saga. At most 4.5 keeps the 4.50 notes and both books
    // without a price.
    QTest::newRow("number, at least") << number(fidPurchasePrice, 10, -1) << 2 << false << QStringList{kSaga};
    QTest::newRow("number, at most") << number(fidPurchasePrice, -1, 4.5) << 2 << false
                                     << QStringList{kWinters, kNotes, kTales};
    QTest::newRow("number, no bounds") << number(fidPurchasePrice, -1, -1) << 2 << false << all;
    QTest::newRow("yes/no, yes") << boolean(fidInCollection, TBoolFilterField::Yes) << 2 << false
                                 << QStringList{kSaga, kNotes, kTales};
    QTest::newRow("yes/no, no") << boolean(fidInCollection, TBoolFilterField::No) << 2 << false
                                << QStringList{kWinters};
    // A fresh Rare criterion, Yes or No, passes every book, while the same value on Overdue passes
    // none.
    QTest::newRow("yes/no, fresh criterion takes both") << boolean(fidRare, TBoolFilterField::YesOrNo) << 2 << false
                                                        << all;
    QTest::newRow("yes/no, no value matches none") << boolean(fidOverdue, TBoolFilterField::YesOrNo) << 2 << false
                                                   << QStringList{};
    // "19#5" matches 1925 in the Saga's notes and the 1965 publication year of Two Winters.
    QTest::newRow("anywhere, digit pattern") << anywhere("19#5") << 2 << false << QStringList{kSaga, kWinters};
    // Anywhere on a book also searches its sections; Lindqvist is only the first tale's author.
    QTest::newRow("anywhere, through a section") << anywhere("lindqvist") << 2 << false << QStringList{kTales};
    QTest::newRow("anywhere, case-insensitive") << anywhere("BRANDWICK") << 2 << false << QStringList{kSaga, kNotes};
    QTest::newRow("anywhere, case-sensitive") << anywhere("BRANDWICK") << 2 << true << QStringList{};
    // The star inside the value spans the middle of "Two Winters".
    QTest::newRow("anywhere, star inside") << anywhere("two*ers") << 2 << false << QStringList{kWinters};
    QTest::newRow("anywhere, letter and space classes") << anywhere("@@~#") << 2 << false << QStringList{};
    QTest::newRow("anywhere, empty value") << anywhere("") << 2 << false << all;
    QTest::newRow("folder, lookup item") << folder(fidGenre, "Fantasy") << 2 << false << QStringList{kSaga, kWinters};
    // The folder with no item keeps only the book that has no genre.
    QTest::newRow("folder, none") << folder(fidGenre, "") << 2 << false << QStringList{kNotes};
    QTest::newRow("folder, credit inherited by section") << folder(fidAuthor, "Corrow") << 3 << false
                                                         << QStringList{"Second Tale"};
}

void TestFilters::criterionMatches()
{
    QFETCH(TMaker, make);
    QFETCH(int, level);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, expected);

    TFilterFieldRefList filter(m_root.get(), level);
    make(filter, *m_root);
    // The count checks that the maker added exactly one criterion.
    QCOMPARE(filter.Count(), 1);
    // Case sensitivity is set on the list, after the criterion exists.
    filter.SetCaseSensitive(caseSensitive);
    QCOMPARE(passing(filter, *m_root, level), expected);
}

// Each row gives the list's description of its single criterion and the value text alone.
void TestFilters::criterionDescribesItself_data()
{
    QTest::addColumn<TMaker>("make");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("valueText");

    QTest::newRow("text") << text(fidTitle, "ash") << "(\"ash\" in Title)"
                          << "ash";
    QTest::newRow("lookup text") << text(fidGenre, "Fan") << "(\"Fan\" in Genre)"
                                 << "Fan";
    QTest::newRow("credit") << text(fidAuthor, "Ald") << "(\"Ald\" in Author)"
                            << "Ald";
    QTest::newRow("anywhere") << anywhere("19#5") << "(\"19#5\" anywhere)"
                              << "19#5";
    QTest::newRow("folder") << folder(fidGenre, "Humour") << "(Genre is Humour)"
                            << "Humour";
    // Ranged texts: no bound is "N/A", one bound is "At least" or "At most", and both bounds give
    // "Between ... and ...".
    QTest::newRow("integer, none") << integer(fidPageCount, -1, -1) << "(Nr of Pages N/A)"
                                   << "N/A";
    QTest::newRow("integer, low") << integer(fidPageCount, 3, -1) << "(Nr of Pages At least 3)"
                                  << "At least 3";
    QTest::newRow("integer, high") << integer(fidPageCount, -1, 7) << "(Nr of Pages At most 7)"
                                   << "At most 7";
    QTest::newRow("integer, both") << integer(fidPageCount, 3, 7) << "(Nr of Pages Between 3 and 7)"
                                   << "Between 3 and 7";
    QTest::newRow("date, none") << date(fidPurchaseDate, "", "") << "(Purchase Date N/A)"
                                << "N/A";
    // Dates read "After" and "Before" in the yyyy-MM-dd format the test sets.
    QTest::newRow("date, low") << date(fidPurchaseDate, "2001-05-10", "") << "(Purchase Date After 2001-05-10)"
                               << "After 2001-05-10";
    QTest::newRow("date, high") << date(fidPurchaseDate, "", "2001-05-10") << "(Purchase Date Before 2001-05-10)"
                                << "Before 2001-05-10";
    QTest::newRow("date, both") << date(fidPurchaseDate, "2001-05-10", "2002-01-31")
                                << "(Purchase Date Between 2001-05-10 and 2002-01-31)"
                                << "Between 2001-05-10 and 2002-01-31";
    QTest::newRow("number, none") << number(fidCoverPrice, -1, -1) << "(Cover Price N/A)"
                                  << "N/A";
    QTest::newRow("number, low") << number(fidCoverPrice, 2.5, -1) << "(Cover Price At least 2.50)"
                                 << "At least 2.50";
    QTest::newRow("number, high") << number(fidCoverPrice, -1, 10) << "(Cover Price At most 10.00)"
                                  << "At most 10.00";
    // Numbers show two decimals, rounded: 1.234 gives 1.23 and 99.999 gives 100.00.
    QTest::newRow("number, both") << number(fidCoverPrice, 1.234, 99.999)
                                  << "(Cover Price Between 1.23 and 100.00)"
                                  << "Between 1.23 and 100.00";
    QTest::newRow("yes/no, no") << boolean(fidRare, 0) << "(Rare is No)"
                                << "No";
    QTest::newRow("yes/no, yes") << boolean(fidRare, 1) << "(Rare is Yes)"
                                 << "Yes";
    QTest::newRow("yes/no, both") << boolean(fidRare, 2) << "(Rare is Yes or No)"
                                  << "Yes or No";
}

void TestFilters::criterionDescribesItself()
{
    QFETCH(TMaker, make);
    QFETCH(QString, description);
    QFETCH(QString, valueText);

    TDateFilterField::SetDateFormat(QStringLiteral("yyyy-MM-dd"));
    TFilterFieldRefList filter(m_root.get(), lvMain);
    make(filter, *m_root);
    QCOMPARE(filter.Filter(0)->Description(), description);
    QCOMPARE(filter.Filter(0)->ValueText(), valueText);
}

// LowText and HighText each show only their own bound and are empty when it is absent, while
// ValueText would give "N/A".
void TestFilters::rangeBoundsShowInTheirOwnCells()
{
    TDateFilterField::SetDateFormat(QStringLiteral("yyyy-MM-dd"));
    TFilterFieldRefList filter(m_root.get(), lvMain);
    integer(fidPageCount, 3, -1)(filter, *m_root);
    date(fidPurchaseDate, "", "2001-05-10")(filter, *m_root);
    number(fidPurchasePrice, -1, -1)(filter, *m_root);
    const auto bounds = [&](int i) {
        auto* ranged = static_cast<TRangedFilterField*>(filter.Filter(i));
        return QStringList{ranged->LowText(), ranged->HighText()};
    };
    QCOMPARE(bounds(0), (QStringList{"At least 3", ""}));
    QCOMPARE(bounds(1), (QStringList{"", "Before 2001-05-10"}));
    QCOMPARE(bounds(2), (QStringList{"", ""}));
    QCOMPARE(filter.Filter(2)->FieldCaption(), QStringLiteral("Purchase Price"));
    // The anywhere criterion has no field; its caption is a fixed text.
    QCOMPARE(TAnywhereFilterField(&filter).FieldCaption(), QStringLiteral("Anywhere"));
}

void TestFilters::folderCriterionOfAVanishedItemSaysNotFound()
{
    TBookRoot root;
    TLookupItem* genre = lookup(root, fidGenre, QStringLiteral("Cyberpunk"));
    TFilterFieldRefList filter(&root, lvMain);
    auto criterion = std::make_unique<TLookupFilterField>(&filter, &filter, field(root, fidGenre));
    // Only the item's ID is set, not the item.
    criterion->SetItemID(genre->GetID());
    TLookupFilterField* raw = static_cast<TLookupFilterField*>(filter.AddFilter(std::move(criterion)));
    // Without the item itself the ID finds it in the field's lookup list.
    QCOMPARE(raw->Description(), QStringLiteral("(Genre is Cyberpunk)"));
    // Freeing the item leaves the ID unresolvable, which the description then reports in place of
    // a name.
    root.LookupListForFieldID(fidGenre)->FreeItem(genre);
    QCOMPARE(raw->Description(), QStringLiteral("(Genre is [item not found])"));
}

void TestFilters::descriptorsMakeTheCriterionOfTheirKind_data()
{
    QTest::addColumn<int>("fieldID");
    QTest::addColumn<QString>("kind");
    // Web address and file reference fields also get text criteria, a year lookup gets a lookup
    // criterion, and money gets a number criterion.
    QTest::newRow("text") << int(fidTitle) << "text";
    QTest::newRow("web address") << int(fidBookURL) << "text";
    QTest::newRow("file reference") << int(fidFrontCover) << "text";
    QTest::newRow("lookup") << int(fidPublisher) << "lookup";
    QTest::newRow("year lookup") << int(fidPublicationYear) << "lookup";
    QTest::newRow("credit") << int(fidAuthor) << "credit";
    QTest::newRow("yes/no") << int(fidInCollection) << "yes/no";
    QTest::newRow("integer") << int(fidPageCount) << "integer";
    QTest::newRow("date") << int(fidPurchaseDate) << "date";
    QTest::newRow("money") << int(fidPurchasePrice) << "number";
}

void TestFilters::descriptorsMakeTheCriterionOfTheirKind()
{
    QFETCH(int, fieldID);
    QFETCH(QString, kind);
    TFilterFieldRefList filter(m_root.get(), lvMain);
    const TFilterField* made = filter.AddFieldFilter(field(*m_root, fieldID));
    QVERIFY(made);
    QCOMPARE(made->Field(), field(*m_root, fieldID));
    QString actual;
    // The first cast that succeeds names the kind, so credit and lookup are tried before plain
    // text.
    if (dynamic_cast<const TCreditFilterField*>(made))
        actual = "credit";
    else if (dynamic_cast<const TLookupStringFilterField*>(made))
        actual = "lookup";
    else if (dynamic_cast<const TStringFilterField*>(made))
        actual = "text";
    else if (dynamic_cast<const TBoolFilterField*>(made))
        actual = "yes/no";
    else if (dynamic_cast<const TIntegerFilterField*>(made))
        actual = "integer";
    else if (dynamic_cast<const TDateFilterField*>(made))
        actual = "date";
    else if (dynamic_cast<const TFloatFilterField*>(made))
        actual = "number";
    QCOMPARE(actual, kind);
}

void TestFilters::anywhereAgreesWithItemTextSearch_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("caseSensitive");
    // Values that only numbers, money or Yes/No texts hold, and values those texts cannot hold.
    const QStringList values{"1",   "-",     "0",   "9.9", ".",   "$",   "yes", "YES", "No",  "e",   "o",
                             "dune", "Dune", "19",  "#",   "#-#", "?",   "*",   "@",   "$$",  "~",   "s*o",
                             "1*e", "http", "a",   "q",   "z",   "ÿ",   " ",   "; ",  "/"};
    // Each value is tried both case-insensitively and case-sensitively.
    for (const QString& value : values) {
        for (bool caseSensitive : {false, true})
            QTest::addRow("%s%s", qPrintable(value), caseSensitive ? ", sensitive" : "") << value << caseSensitive;
    }
}

void TestFilters::anywhereAgreesWithItemTextSearch()
{
    QFETCH(QString, value);
    QFETCH(bool, caseSensitive);
    // The locale is set again before the rich collection is built, since its number and date texts
    // depend on it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TBookRoot root;
    testsupport::fillRichCollection(root);
    QVERIFY(root.Books().Count() > 0);
    TFilterFieldRefList filter(&root, lvMain);
    filter.AddAnywhere(value);
    filter.SetCaseSensitive(caseSensitive);
    for (int i = 0; i < root.Books().Count(); ++i) {
        TBook* book = root.Book(i);
        // Anywhere must agree with the item's own MatchesText for every book, and for each section
        // on its own.
        QVERIFY2(filter.Matches(book) == book->MatchesText(value, caseSensitive), qPrintable(book->GetCaption()));
        for (int s = 0; s < book->Sections().Count(); ++s) {
            const TBookSection* section = book->Sections().Section(s);
            QVERIFY2(filter.Matches(section) == section->MatchesText(value, caseSensitive),
                     qPrintable(section->Title));
        }
    }
}

void TestFilters::anywhereAnswersAsThePlainTextSearch_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("sortNames");
    // The values cover names across "; " joins, sort-name forms, accented letters, numbers, money,
    // dates, Yes/No, the stray store, section titles, the empty value and pattern characters. Each
    // value is tried in all four combinations of case sensitivity and sort names.
    const QStringList values {"Lindqvist", "lindqvist", "LINDQVIST", "Fantasy", "Fantasy; Humour", "y; H", "; ", ";",
        " Bo", " ", "Lee; Bo", "Lee;", "Ek, Bo", "Lee, Ann", "Bo Ek", "The Dune", "Dune", "Dune, The", "Paul; Leto",
        "Leto", "Ångström", "ångström", "Zoë", "ÑANDÚ", "Ñandú; Z", "12", "-5", "0", "7", "250", "1999", "2/28/99",
        "August 1965", "st 19", "8/3/65", "2001", "$12.50", "12.5", "Yes", "No", "Ab; Cd", "a;b", "Stray", "stray shop",
        "Own Tale", "Tale", "a", "", "L*q", "#", "?a", "@@@", "Dune*Tale", "-#"};
    for (const QString& value : values) {
        for (bool caseSensitive : {false, true}) {
            for (bool sortNames : {false, true}) {
                QTest::addRow("\"%s\"%s%s", qPrintable(value), caseSensitive ? ", sensitive" : "",
                    sortNames ? ", sort names" : "")
                    << value << caseSensitive << sortNames;
            }
        }
    }
}

void TestFilters::anywhereAnswersAsThePlainTextSearch()
{
    QFETCH(QString, value);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, sortNames);
    const TSortNamesScope scope(sortNames);
    // A lookup item in no list. It is declared before root so that it outlives the books that
    // point to it.
    TLookupItem stray(nullptr);
    stray.SetName(QStringLiteral("Stray Shop"));
    TBookRoot root;
    fillTrickyCollection(root, &stray);
    TFilterFieldRefList filter(&root, lvMain);
    filter.AddAnywhere(value);
    filter.SetCaseSensitive(caseSensitive);
    // Twice: the second time answers from what the first remembered.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < root.Books().Count(); ++i) {
            TBook* book = root.Book(i);
            // Each answer is compared with plainMatches, which reads each search field's text
            // afresh.
            QVERIFY2(filter.Matches(book) == plainMatches(*book, value, caseSensitive),
                qPrintable(QStringLiteral("book %1").arg(i)));
            for (int s = 0; s < book->Sections().Count(); ++s) {
                TBookSection* section = book->Sections().Section(s);
                QVERIFY2(filter.Matches(section) == plainMatches(*section, value, caseSensitive),
                    qPrintable(QStringLiteral("book %1 section %2").arg(i).arg(s)));
            }
        }
    }
}

void TestFilters::anywhereSeesChangesBetweenSearches_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("sortNames");
    QTest::addColumn<int>("bookIndex");
    QTest::addColumn<TChange>("change");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    // Each row names a book by its index in the tricky collection, a value, a change, and the
    // expected answers before and after the change.
    const auto author = [](TBookRoot& root, const char* name) {
        return static_cast<TPersonLookupItem*>(testsupport::listOf(root, fidAuthor)->FindByName(name));
    };
    QTest::newRow("author renamed") << "Morrow" << false << 0 << TChange([=](TBookRoot& root, TBook&) {
        author(root, "Ann Lee")->SetName("Ann Morrow");
    }) << false << true;
    QTest::newRow("author renamed away") << "Lee" << false << 0 << TChange([=](TBookRoot& root, TBook&) {
        author(root, "Ann Lee")->SetName("Ann Morrow");
    }) << true << false;
    // With sort names shown, Ann Lee reads in sort form; after her first name becomes Anna, "Lee,
    // Anna" matches.
    QTest::newRow("first name changed, sort names shown")
        << "Lee, Anna" << true << 0
        << TChange([=](TBookRoot& root, TBook&) { author(root, "Ann Lee")->SetFirstName("Anna"); }) << false << true;
    QTest::newRow("sort name changed, sort names shown")
        << "Leigh" << true << 0
        << TChange([=](TBookRoot& root, TBook&) { author(root, "Ann Lee")->SetSortName("Leigh"); }) << false << true;
    // Switching the preference on is itself the change; TSortNamesScope switches it back off.
    QTest::newRow("sort names switched on")
        << "Lee, Ann" << false << 0 << TChange([](TBookRoot&, TBook&) { ModelSettings().ShowLookupSortNames = true; })
        << false << true;
    QTest::newRow("genre of a new item") << "Noir" << false << 0 << TChange([](TBookRoot& root, TBook& book) {
        book.Genres().Add(testsupport::listOf(root, fidGenre)->FindOrAdd("Nordic Noir"));
    }) << false << true;
    // Book 1 matched "Lindqvist" by its publisher, its title and an author. All three are
    // replaced, so it no longer matches.
    QTest::newRow("publisher, title and credits replaced")
        << "Lindqvist" << false << 1 << TChange([](TBookRoot& root, TBook& book) {
               book.Publisher = testsupport::listOf(root, fidPublisher)->FindOrAdd("Other House");
               book.MainSection().Title = "Saga";
               book.MainSection().Credits().FreeAll();
           })
        << true << false;
    QTest::newRow("title changed") << "Winter" << false << 0
                                   << TChange([](TBookRoot&, TBook& book) { book.MainSection().Title = "Winter"; })
                                   << false << true;
    // Renaming the year item turns the month date "August 1965" into "August 1966". The item is
    // shared with the section's original publication date.
    QTest::newRow("year of a month date renamed")
        << "August 1966" << false << 0 << TChange([](TBookRoot&, TBook& book) {
               const_cast<TLookupItem*>(book.PublicationDate().Year())->SetName("1966");
           })
        << false << true;
    // The day date 2/28/99 reads 2/28/05 once its year item is renamed.
    QTest::newRow("year of a day date renamed") << "2/28/05" << false << 0 << TChange([](TBookRoot&, TBook& book) {
        const_cast<TLookupItem*>(book.PurchaseDate().Year())->SetName("2005");
    }) << false << true;
    // Book 2 matches only through its own section's author.
    QTest::newRow("section's author renamed") << "Lindgren" << false << 2 << TChange([](TBookRoot& root, TBook&) {
        testsupport::listOf(root, fidAuthor)->FindByName("Cé Lindqvist")->SetName("Cé Lindgren");
    }) << false << true;
}

void TestFilters::anywhereSeesChangesBetweenSearches()
{
    // The same criterion searches before and after the change, as the window's quick search does
    // when it rebuilds its lists after an edit.
    QFETCH(QString, value);
    QFETCH(bool, sortNames);
    QFETCH(int, bookIndex);
    QFETCH(TChange, change);
    QFETCH(bool, before);
    QFETCH(bool, after);
    const TSortNamesScope scope(sortNames);
    TLookupItem stray(nullptr);
    TBookRoot root;
    fillTrickyCollection(root, &stray);
    TBook& book = *root.Book(bookIndex);
    TFilterFieldRefList filter(&root, lvMain);
    filter.AddAnywhere(value);
    // The first answer is taken before the change, so the second call must see the change rather
    // than reuse what the first one found.
    QCOMPARE(filter.Matches(&book), before);
    change(root, book);
    QCOMPARE(filter.Matches(&book), after);
    // The filter's default case-insensitivity is matched by passing false to plainMatches.
    QCOMPARE(filter.Matches(&book), plainMatches(book, value, false));
}

void TestFilters::combinationAndOr_data()
{
    QTest::addColumn<int>("combination");
    QTest::addColumn<TMaker>("second");
    QTest::addColumn<QStringList>("expected");
    // The first criterion, title "brandwick", keeps the Saga and the notes; the second criterion
    // is combined with it. AND with Fantasy leaves the Saga.
    QTest::newRow("AND") << int(TFilterFieldRefList::CombineAnd) << text(fidGenre, "Fantasy") << QStringList{kSaga};
    // OR adds Two Winters through Fantasy, in collection order.
    QTest::newRow("OR") << int(TFilterFieldRefList::CombineOr) << text(fidGenre, "Fantasy")
                        << QStringList{kSaga, kWinters, kNotes};
    // An empty text criterion matches nothing, so AND passes no book and OR leaves just the title
    // matches.
    QTest::newRow("AND with an empty text") << int(TFilterFieldRefList::CombineAnd) << text(fidNotes, "")
                                            << QStringList{};
    QTest::newRow("OR with an empty text") << int(TFilterFieldRefList::CombineOr) << text(fidNotes, "")
                                           << QStringList{kSaga, kNotes};
}

void TestFilters::combinationAndOr()
{
    QFETCH(int, combination);
    QFETCH(TMaker, second);
    QFETCH(QStringList, expected);
    TFilterFieldRefList filter(m_root.get(), lvMain);
    text(fidTitle, "brandwick")(filter, *m_root);
    second(filter, *m_root);
    filter.SetCombination(combination);
    QCOMPARE(passing(filter, *m_root), expected);
}

void TestFilters::inactiveFilterLetsEverythingPass()
{
    const QStringList all{kSaga, kWinters, kNotes, kTales};
    TFilterFieldRefList filter(m_root.get(), lvMain);
    // With no criteria the list is inactive and passes every book.
    QVERIFY(!filter.IsActive());
    QCOMPARE(passing(filter, *m_root), all);
    // A criterion that matches nothing still makes the list active.
    text(fidTitle, "")(filter, *m_root);
    QVERIFY(filter.IsActive());
    QCOMPARE(passing(filter, *m_root), QStringList{});
    // Disabling makes the list inactive again, and every book passes although the criterion stays.
    filter.SetEnabled(false);
    QVERIFY(!filter.IsActive());
    QCOMPARE(passing(filter, *m_root), all);
}

void TestFilters::listDescriptionJoinsCriteria()
{
    TFilterFieldRefList filter(m_root.get(), lvMain);
    // An empty list reads "[None]".
    QCOMPARE(filter.Description(), QStringLiteral("[None]"));
    text(fidTitle, "ash")(filter, *m_root);
    QCOMPARE(filter.Description(), QStringLiteral("(\"ash\" in Title)"));
    boolean(fidRare, 1)(filter, *m_root);
    QCOMPARE(filter.Description(), QStringLiteral("(\"ash\" in Title) AND (Rare is Yes)"));
    filter.SetCombination(TFilterFieldRefList::CombineOr);
    QCOMPARE(filter.Description(), QStringLiteral("(\"ash\" in Title) OR (Rare is Yes)"));
}

void TestFilters::quickSearchReplacesCriteriaAndClearsBack()
{
    TFilterFieldRefList filter(m_root.get(), lvMain);
    text(fidTitle, "saga")(filter, *m_root);
    boolean(fidRare, 1)(filter, *m_root);
    filter.SetCombination(TFilterFieldRefList::CombineOr);
    filter.SetCaseSensitive(true);
    filter.SetEnabled(false);

    // ApplyQuickSearch replaces every criterion with one anywhere criterion, enables the list and
    // clears case sensitivity, while the OR combination stays.
    filter.ApplyQuickSearch(QStringLiteral("winters"));
    QCOMPARE(filter.Count(), 1);
    QVERIFY(dynamic_cast<TAnywhereFilterField*>(filter.Filter(0)));
    QVERIFY(filter.IsActive());
    QVERIFY(!filter.CaseSensitive());
    QCOMPARE(filter.Combination(), int(TFilterFieldRefList::CombineOr));
    QCOMPARE(passing(filter, *m_root), QStringList{kWinters});
    QCOMPARE(filter.Description(), QStringLiteral("(\"winters\" anywhere)"));

    // An empty search removes all criteria, leaving the list inactive.
    filter.ApplyQuickSearch(QString());
    QCOMPARE(filter.Count(), 0);
    QVERIFY(!filter.IsActive());
    QCOMPARE(passing(filter, *m_root).size(), 4);
}

void TestFilters::duplicateKeepsValuesOfEveryKind()
{
    TDateFilterField::SetDateFormat(QStringLiteral("yyyy-MM-dd"));
    TFilterFieldRefList filter(m_root.get(), lvMain);
    for (const TMaker& make : {text(fidTitle, "a"), text(fidGenre, "b"), text(fidAuthor, "c"), anywhere("d"),
                               integer(fidPageCount, 1, 2), date(fidPurchaseDate, "2001-01-01", "2001-12-31"),
                               number(fidPurchasePrice, 1, 2), boolean(fidRare, 0), folder(fidGenre, "Horror")})
        make(filter, *m_root);
    filter.SetCombination(TFilterFieldRefList::CombineOr);
    filter.SetCaseSensitive(true);
    filter.SetEnabled(false);

    TFilterFieldRefList copy(m_root.get(), lvMain);
    // CopyFrom copies the list's settings and makes a new criterion for each one held.
    copy.CopyFrom(filter);
    QCOMPARE(copy.Description(), filter.Description());
    QCOMPARE(copy.Combination(), filter.Combination());
    QCOMPARE(copy.CaseSensitive(), true);
    QCOMPARE(copy.Enabled(), false);
    for (int i = 0; i < filter.Count(); ++i) {
        // Each copy must be a distinct object of the same dynamic type.
        QVERIFY(copy.Filter(i) != filter.Filter(i));
        QCOMPARE(typeid(*copy.Filter(i)), typeid(*filter.Filter(i)));
    }
}

void TestFilters::registryRoundTripKeepsEveryKindAndSwitchesOff()
{
    QTemporaryDir dir;
    // The settings go to a file in a temporary directory that is removed with the test.
    TRegIniFile settings(testsupport::settingsIn(dir));
    TDateFilterField::SetDateFormat(QStringLiteral("yyyy-MM-dd"));
    TFilterFieldRefList filter(m_root.get(), lvMain);
    // The title's quotes and backslash check that such characters survive the round trip.
    for (const TMaker& make : {text(fidTitle, "a \"quoted\" \\ text"), text(fidGenre, "Fan"), text(fidAuthor, "Ald"),
                               anywhere("19#5"), integer(fidPageCount, 3, -1),
                               date(fidPurchaseDate, "2001-05-10", "2001-05-11"), number(fidPurchasePrice, 2.25, 10),
                               boolean(fidRare, TBoolFilterField::No)})
        make(filter, *m_root);
    filter.SetCombination(TFilterFieldRefList::CombineOr);
    filter.SetCaseSensitive(true);
    QVERIFY(filter.IsActive());
    filter.SaveToIni(settings, QStringLiteral("ItemFilterFields"));
    QCOMPARE(settings.ReadInteger(QStringLiteral("ItemFilterFields"), QStringLiteral("Count"), 0), 8);
    // The fourth criterion, anywhere, is stored under "\3" with Field -1, since it has no field.
    QCOMPARE(settings.ReadInteger(QStringLiteral("ItemFilterFields\\3"), QStringLiteral("Field"), 0), -1);

    TFilterFieldRefList loaded(m_root.get(), lvMain);
    loaded.LoadFromIni(settings, QStringLiteral("ItemFilterFields"));
    QCOMPARE(loaded.Count(), 8);
    QCOMPARE(loaded.Description(), filter.Description());
    QCOMPARE(loaded.Combination(), int(TFilterFieldRefList::CombineOr));
    QVERIFY(loaded.CaseSensitive());
    // Off after a start; switching it on brings the stored criteria back into force.
    QVERIFY(!loaded.Enabled());
    // While disabled, all four books pass.
    QCOMPARE(passing(loaded, *m_root).size(), 4);
    loaded.SetEnabled(true);
    // Once enabled, the loaded list passes the same books as the original.
    QCOMPARE(passing(loaded, *m_root), passing(filter, *m_root));
}

// The bounds of each ranged type as the settings file holds them, and the texts they show
// before and after a round trip.
void TestFilters::rangeBoundsAreStoredAndReadBackByTheirType_data()
{
    QTest::addColumn<int>("fieldID");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QStringList>("stored"); // value names and their texts in the file
    QTest::addColumn<QStringList>("texts"); // low, high, whole value

    QTest::newRow("whole numbers, both bounds")
        << int(fidPageCount) << 3.0 << 40.0 << QStringList {"IntValue1", "3", "IntValue2", "40"}
        << QStringList {"At least 3", "At most 40", "Between 3 and 40"};
    // An absent bound is still written, as -1.
    QTest::newRow("whole numbers, low only")
        << int(fidPageCount) << 3.0 << -1.0 << QStringList {"IntValue1", "3", "IntValue2", "-1"}
        << QStringList {"At least 3", "", "At least 3"};
    // Money is written in plain units, "10.5" and "10", and shown with two decimals.
    QTest::newRow("money, high only") << int(fidPurchasePrice) << -1.0 << 10.5
                                      << QStringList {"FloatValue1", "-1", "FloatValue2", "10.5"}
                                      << QStringList {"", "At most 10.50", "At most 10.50"};
    QTest::newRow("money, both bounds") << int(fidPurchasePrice) << 2.25 << 10.0
                                        << QStringList {"FloatValue1", "2.25", "FloatValue2", "10"}
                                        << QStringList {"At least 2.25", "At most 10.00", "Between 2.25 and 10.00"};
    // Date bounds are written as day numbers with any fraction kept; 37021.75 shows as 2001-05-10
    // and 37022 as 2001-05-11.
    QTest::newRow("dates, a bound with a time of day")
        << int(fidPurchaseDate) << 37021.75 << 37022.0 << QStringList {"DateValue1", "37021.75", "DateValue2", "37022"}
        << QStringList {"After 2001-05-10", "Before 2001-05-11", "Between 2001-05-10 and 2001-05-11"};
    // With neither bound both cells are empty and the whole value reads "N/A".
    QTest::newRow("dates, no bounds") << int(fidPurchaseDate) << -1.0 << -1.0
                                      << QStringList {"DateValue1", "-1", "DateValue2", "-1"}
                                      << QStringList {"", "", "N/A"};
}

void TestFilters::rangeBoundsAreStoredAndReadBackByTheirType()
{
    QFETCH(int, fieldID);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, texts);
    TDateFilterField::SetDateFormat(QStringLiteral("yyyy-MM-dd"));
    TFilterFieldRefList filter(m_root.get(), lvMain);
    auto* ranged = static_cast<TRangedFilterField*>(filter.AddFieldFilter(field(*m_root, fieldID)));
    // Bounds are set through each type's own setter; integer bounds are truncated from the row's
    // doubles.
    if (auto* integer = dynamic_cast<TIntegerFilterField*>(ranged)) {
        integer->SetLow(int(low));
        integer->SetHigh(int(high));
    } else if (auto* date = dynamic_cast<TDateFilterField*>(ranged)) {
        date->SetLow(low);
        date->SetHigh(high);
    } else {
        auto* number = dynamic_cast<TFloatFilterField*>(ranged);
        QVERIFY(number);
        number->SetLow(low);
        number->SetHigh(high);
    }
    const auto shown = [](const TRangedFilterField& criterion) {
        return QStringList {criterion.LowText(), criterion.HighText(), criterion.ValueText()};
    };
    QCOMPARE(shown(*ranged), texts);

    QTemporaryDir dir;
    TRegIniFile settings(testsupport::settingsIn(dir));
    const QString key = QStringLiteral("Criterion");
    ranged->SaveToIni(settings, key);
    QCOMPARE(settings.ReadInteger(key, QStringLiteral("Field"), 0), fieldID);
    // A missing key reads "none", so the comparison fails if a bound is not written under its
    // type's value names.
    QCOMPARE((QStringList {stored[0], settings.ReadString(key, stored[0], "none"), stored[2],
                 settings.ReadString(key, stored[2], "none")}),
        stored);

    // The descriptor makes a fresh criterion of the field's kind, which then reads the saved
    // values.
    std::unique_ptr<TFilterField> loaded = field(*m_root, fieldID)->CreateFilterField(&filter);
    loaded->LoadFromIni(settings, key);
    QCOMPARE(shown(static_cast<TRangedFilterField&>(*loaded)), texts);
    QCOMPARE(loaded->Description(), ranged->Description());
    // The loaded criterion is moved into a list of its own inside the lambda, its last use, so
    // that the books it passes can be compared.
    QCOMPARE(passing(filter, *m_root), [&] {
        TFilterFieldRefList again(m_root.get(), lvMain);
        again.AddFilter(std::move(loaded));
        return passing(again, *m_root);
    }());
}

void TestFilters::registrySkipsUnknownFieldsAndResetsBadValues()
{
    QTemporaryDir dir;
    TRegIniFile settings(testsupport::settingsIn(dir));
    const QString key = QStringLiteral("SectionFilterFields");
    // The count says 7. Entry 0 has an unknown field, 9999, and is skipped; entries 1 to 5 and the
    // absent entry 6 are read, giving 6 criteria.
    settings.WriteInteger(key, QStringLiteral("Count"), 7);
    // The text "or" is not taken as OR, so the list stays AND.
    settings.WriteString(key, QStringLiteral("Combination"), QStringLiteral("or"));
    settings.WriteInteger(key + "\\0", QStringLiteral("Field"), 9999);
    settings.WriteString(key + "\\0", QStringLiteral("StringValue"), QStringLiteral("lost"));
    settings.WriteInteger(key + "\\1", QStringLiteral("Field"), fidPageCount);
    // "many" is not a number, so the low bound is dropped and only "At most 40" remains.
    settings.WriteString(key + "\\1", QStringLiteral("IntValue1"), QStringLiteral("many"));
    settings.WriteInteger(key + "\\1", QStringLiteral("IntValue2"), 40);
    settings.WriteInteger(key + "\\2", QStringLiteral("Field"), fidRare);
    // A BoolValue of 7 reads as Yes or No.
    settings.WriteInteger(key + "\\2", QStringLiteral("BoolValue"), 7);
    settings.WriteInteger(key + "\\3", QStringLiteral("Field"), fidPurchasePrice);
    // "cheap", "nan" and "inf" give no bounds, so both the price and the date criteria read "N/A".
    settings.WriteString(key + "\\3", QStringLiteral("FloatValue1"), QStringLiteral("cheap"));
    settings.WriteString(key + "\\3", QStringLiteral("FloatValue2"), QStringLiteral("nan"));
    settings.WriteInteger(key + "\\4", QStringLiteral("Field"), fidPurchaseDate);
    settings.WriteString(key + "\\4", QStringLiteral("DateValue1"), QStringLiteral("inf"));
    // Entry 5 has no values at all: "Field" defaults to the ID field. Entry 6 is missing.
    settings.WriteString(key + "\\5", QStringLiteral("Other"), QStringLiteral("x"));

    TFilterFieldRefList loaded(m_root.get(), lvSection);
    loaded.LoadFromIni(settings, key);
    QCOMPARE(loaded.Combination(), int(TFilterFieldRefList::CombineAnd));
    QCOMPARE(loaded.Count(), 6);
    // The two trailing ID criteria come from entry 5 and the absent entry 6.
    QCOMPARE(loaded.Description(), QStringLiteral("(Nr of Pages At most 40) AND (Rare is Yes or No) AND "
                                                  "(Purchase Price N/A) AND (Purchase Date N/A) AND (ID N/A) AND "
                                                  "(ID N/A)"));
}

void TestFilters::absurdStoredCountReadsNoCriteria()
{
    QTemporaryDir dir;
    TRegIniFile settings(testsupport::settingsIn(dir));
    const QString key = QStringLiteral("ItemFilterFields");
    // A count of INT_MAX reads no criteria at all, not even entry 0, which does exist.
    settings.WriteInteger(key, QStringLiteral("Count"), 2147483647);
    settings.WriteInteger(key + "\\0", QStringLiteral("Field"), fidTitle);
    TFilterFieldRefList loaded(m_root.get(), lvMain);
    loaded.LoadFromIni(settings, key);
    QCOMPARE(loaded.Count(), 0);
}

void TestFilters::registryReadingAppendsToHeldCriteria()
{
    QTemporaryDir dir;
    TRegIniFile settings(testsupport::settingsIn(dir));
    TFilterFieldRefList stored(m_root.get(), lvMain);
    anywhere("ash")(stored, *m_root);
    stored.SaveToRegistry(settings, QStringLiteral("ItemFilterFields"));

    TFilterFieldRefList loaded(m_root.get(), lvMain);
    text(fidTitle, "x")(loaded, *m_root);
    // Reading appends after the criterion already held instead of replacing it.
    loaded.LoadFromRegistry(settings, QStringLiteral("ItemFilterFields"));
    QCOMPARE(loaded.Description(), QStringLiteral("(\"x\" in Title) AND (\"ash\" anywhere)"));
}

void TestFilters::usageCountsOnlyFilteredBooks()
{
    TFilterFieldRefList filter(m_root.get(), lvMain);
    text(fidTitle, "brandwick")(filter, *m_root);
    TFilterFieldRefList second(m_root.get(), lvMain);
    integer(fidPageCount, 3, -1)(second, *m_root);
    TLookupList* genres = m_root->LookupListForFieldID(fidGenre);
    const auto usage = [&](const QString& name) { return genres->FindByName(name)->UsageCount(); };

    // Starting at -1 shows that the call sets the count.
    int withoutValue = -1;
    // Only books passing the filter count. Of the Saga and the notes, the Saga gives Fantasy 1,
    // and the notes, with no genre, give a withoutValue of 1.
    m_root->CountUsageFiltered(field(*m_root, fidGenre), &filter, withoutValue, nullptr);
    QCOMPARE(usage("Fantasy"), 1);
    QCOMPARE(usage("Humour"), 0);
    QCOMPARE(usage("Horror"), 0);
    QCOMPARE(withoutValue, 1);

    // The second filter must also pass. At least 3 pages drops the 2-page notes, so withoutValue
    // becomes 0 while Fantasy stays 1.
    m_root->CountUsageFiltered(field(*m_root, fidGenre), &filter, withoutValue, &second);
    QCOMPARE(usage("Fantasy"), 1);
    QCOMPARE(withoutValue, 0);

    // With no filter all four books count: Fantasy 2, Humour and Horror 1 each, and the notes
    // without a genre. Counts are recomputed on each call, not added to the earlier ones.
    m_root->CountUsageFiltered(field(*m_root, fidGenre), nullptr, withoutValue, nullptr);
    QCOMPARE(usage("Fantasy"), 2);
    QCOMPARE(usage("Humour"), 1);
    QCOMPARE(usage("Horror"), 1);
    QCOMPARE(withoutValue, 1);
}

void TestFilters::sectionUsageCountsOnlyFilteredSections()
{
    TFilterFieldRefList filter(m_root.get(), lvSection);
    // "tale" passes both sections of Tales of Ash.
    anywhere("tale")(filter, *m_root);
    TLookupList* authors = m_root->LookupListForFieldID(fidAuthor);
    int withoutValue = -1;
    m_root->CountSectionUsageFiltered(field(*m_root, fidAuthor), &filter, withoutValue, nullptr);
    // Lindqvist counts once, through the first tale's own credit.
    QCOMPARE(authors->FindByName("Lindqvist")->UsageCount(), 1);
    // The second tale has no author of its own and counts with its book's.
    QCOMPARE(authors->FindByName("Corrow")->UsageCount(), 1);
    // Aldane credits only books without sections, so under this filter Aldane counts 0.
    QCOMPARE(authors->FindByName("Aldane")->UsageCount(), 0);
    QCOMPARE(withoutValue, 0);

    // Without a filter every book counts, one without sections through its main section.
    m_root->CountSectionUsageFiltered(field(*m_root, fidAuthor), nullptr, withoutValue, nullptr);
    // Without a filter Aldane's books count through their main sections.
    QVERIFY(authors->FindByName("Aldane")->UsageCount() > 0);
}

QTEST_GUILESS_MAIN(TestFilters)
#include "tst_filters.moc"
