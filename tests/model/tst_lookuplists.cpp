/*
 * Qt Test suite for the book model's lookup items and lists. It covers how person and sort items
 * split and rebuild names, how lists find, sort and list their items, how credit lists behave
 * under a limit and each set mode, and how reference lists are edited and compared. The helpers in
 * the anonymous namespace turn lists and credits into short strings, so each test can state its
 * input and expected result as plain text. Each test builds its own TBookRoot or standalone list,
 * so no state carries over between tests or rows.
 */
#include "model/book.h"
#include "model/errors.h"

#include <QTest>

#include <map>

namespace {

// Tests dereference the result without a null check, so they only pass field IDs that the root has
// a list for.
TLookupList* listFor(const TBookRoot& root, int fieldID)
{
    return root.LookupListForFieldID(fieldID);
}

// Keeps list order, so comparing the result checks both content and order. The static_cast assumes
// every entry is a TLookupItem.
QStringList names(const TDataRefList& list)
{
    QStringList result;
    for (TDataItem* item : list)
        result.append(static_cast<TLookupItem*>(item)->Name());
    return result;
}

// Persons A to D, without a root; credits and reference lists only point at them.
struct TPersons
{
    // Creates four persons named "A" to "D", each keyed by its letter.
    TPersons()
    {
        for (char c = 'A'; c <= 'D'; ++c) {
            auto person = std::make_unique<TPersonLookupItem>();
            person->SetName(QString(QLatin1Char(c)));
            byLetter[c] = std::move(person);
        }
    }
    // An empty letter maps to nullptr, so test rows can write "" for no person. Only the first
    // character is looked up, and a letter outside A to D makes at() throw std::out_of_range.
    TLookupItem* operator[](const QString& letter) const
    {
        return letter.isEmpty() ? nullptr : byLetter.at(letter.at(0).toLatin1()).get();
    }
    // The unique_ptrs own the persons, while credit and reference lists in the tests only keep raw
    // pointers to them. The tests that store those pointers declare TPersons before the list, so
    // the persons are destroyed after the list.
    std::map<char, std::unique_ptr<TPersonLookupItem>> byLetter;
};

// "12A 14B": credits as role and person letter.
void fillCredits(TCreditList& credits, const QString& text, const TPersons& persons)
{
    // Every character but the last is the role and the last is the person letter, so "12A" becomes
    // role 12 for person A. SkipEmptyParts ignores doubled spaces, and a non-numeric role parses
    // as 0.
    for (const QString& entry : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        credits.AddCredit(entry.chopped(1).toInt(), persons[entry.right(1)]);
}

// Inverse of fillCredits: each credit becomes its role number followed by its caption, joined by
// single spaces. The expected strings rely on a credit's caption being its person's name, so role
// 12 for A prints "12A".
QString creditsText(const TCreditList& credits)
{
    QStringList entries;
    for (int i = 0; i < credits.Count(); ++i)
        entries.append(QString::number(credits.Credit(i)->Role()) + credits.Credit(i)->GetCaption());
    return entries.join(QLatin1Char(' '));
}

} // namespace

// Each private slot is one test. Qt runs a slot's _data companion first and then runs the slot
// once per row.
class TestLookupLists final : public QObject
{
    Q_OBJECT

private slots:
    void personDisplayNameSplits_data();
    void personDisplayNameSplits();
    void personSetNames_data();
    void personSetNames();
    void sortItemDisplayNameSplits_data();
    void sortItemDisplayNameSplits();
    void sortItemSetNames_data();
    void sortItemSetNames();
    void sortItemWithArticleIsListedUnderItsName();
    void itemChangedRejectsItemOfAnotherList();
    void findOrAddTrimsAndIgnoresAsciiCase_data();
    void findOrAddTrimsAndIgnoresAsciiCase();
    void findOrAddFindsPersonBySortName();
    void fillStringsTellsEqualSortNamesApart();
    void creditListWithoutLimitAcceptsMany();
    void creditListWithLimitRefusesTheThird();
    void setCreditModes_data();
    void setCreditModes();
    void roleTextJoinsCaptionsOfTheRole();
    void refListSetValueModes_data();
    void refListSetValueModes();
    void refListIsFullAtTheFieldsMaximum();
    void compareListsByLocaleSortNames_data();
    void compareListsByLocaleSortNames();
    void yearListHoldsDefaultYearsInOrder();
    void conditionListSortsBestFirst();
};

// Columns: the display name to split, the expected first name, last name (SortName), article,
// combined sort name (GetSortName), and the display name rebuilt from those parts.
void TestLookupLists::personDisplayNameSplits_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("sortName");
    QTest::addColumn<QString>("rebuilt");
    // The last word becomes the last name and the initial stays with the first name.
    QTest::newRow("initial joins first name") << "John A. Smith"
                                              << "John A."
                                              << "Smith"
                                              << ""
                                              << "Smith, John A."
                                              << "John A. Smith";
    QTest::newRow("one-letter initial") << "John A Smith"
                                        << "John A"
                                        << "Smith"
                                        << ""
                                        << "Smith, John A"
                                        << "John A Smith";
    // A lower-case particle such as "van" goes with the last name and moves with it into the sort
    // name.
    QTest::newRow("particle stays with last name") << "Pieter van Dalen"
                                                   << "Pieter"
                                                   << "van Dalen"
                                                   << ""
                                                   << "van Dalen, Pieter"
                                                   << "Pieter van Dalen";
    // Here a capitalised "Le" is also kept with the last name.
    QTest::newRow("two-word last name") << "Ursula K. Le Guin"
                                        << "Ursula K."
                                        << "Le Guin"
                                        << ""
                                        << "Le Guin, Ursula K."
                                        << "Ursula K. Le Guin";
    // With a comma, the part before it is the last name and the part after it is the first name.
    // The rebuilt name puts the first name first, so "Smith, John" becomes "John Smith".
    QTest::newRow("comma") << "Smith, John"
                           << "John"
                           << "Smith"
                           << ""
                           << "Smith, John"
                           << "John Smith";
    // Blanks around the comma and at both ends are trimmed from each part.
    QTest::newRow("comma with blanks") << "  Smith ,  John "
                                       << "John"
                                       << "Smith"
                                       << ""
                                       << "Smith, John"
                                       << "John Smith";
    // A leading article gets its own field and is appended after a comma in the sort name: "The
    // Larkspurs" gives "Larkspurs, The".
    QTest::newRow("article") << "The Larkspurs"
                             << ""
                             << "Larkspurs"
                             << "The"
                             << "Larkspurs, The"
                             << "The Larkspurs";
    // An article written after the comma keeps its case ("the") in every output, including the
    // rebuilt name.
    QTest::newRow("article after comma") << "Larkspurs, the"
                                         << ""
                                         << "Larkspurs"
                                         << "the"
                                         << "Larkspurs, the"
                                         << "the Larkspurs";
    QTest::newRow("single word") << "Plato"
                                 << ""
                                 << "Plato"
                                 << ""
                                 << "Plato"
                                 << "Plato";
    // A quoted group counts as one unit, so "Mary Ann" is not split at its inner space.
    QTest::newRow("quoted first name") << "\"Mary Ann\" Jones"
                                       << "\"Mary Ann\""
                                       << "Jones"
                                       << ""
                                       << "Jones, \"Mary Ann\""
                                       << "\"Mary Ann\" Jones";
    // A quoted particle goes with the last name as a whole.
    QTest::newRow("quoted particle") << "Jean \"de la\" Fontaine"
                                     << "Jean"
                                     << "\"de la\" Fontaine"
                                     << ""
                                     << "\"de la\" Fontaine, Jean"
                                     << "Jean \"de la\" Fontaine";
}

// Setting the first name and article to "stale" before the split checks that SplitDisplayName
// overwrites old parts. Rows that expect an empty part would otherwise see "stale". SortName() is
// the bare last name, while GetSortName() is the combined form such as "Smith, John A.".
void TestLookupLists::personDisplayNameSplits()
{
    QFETCH(QString, displayName);
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QString, article);
    QFETCH(QString, sortName);
    QFETCH(QString, rebuilt);
    TPersonLookupItem person;
    person.SetFirstName(QStringLiteral("stale"));
    person.SetThe(QStringLiteral("stale"));
    person.SetName(displayName);
    person.SplitDisplayName();
    QCOMPARE(person.FirstName(), firstName);
    QCOMPARE(person.SortName(), lastName);
    QCOMPARE(person.The(), article);
    QCOMPARE(person.GetSortName(), sortName);
    person.BuildDisplayName();
    QCOMPARE(person.Name(), rebuilt);
}

// SetNames(text, displayName) reads text in sort form. A non-empty displayName becomes Name()
// while the parts still come from text; an empty one gives a Name() built from the parts.
void TestLookupLists::personSetNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("article");
    QTest::newRow("comma") << "Smith, John"
                           << ""
                           << "John Smith"
                           << "John"
                           << "Smith"
                           << "";
    QTest::newRow("comma and article") << "Larkspurs, The"
                                       << ""
                                       << "The Larkspurs"
                                       << ""
                                       << "Larkspurs"
                                       << "The";
    QTest::newRow("leading article") << "The Larkspurs"
                                     << ""
                                     << "The Larkspurs"
                                     << ""
                                     << "Larkspurs"
                                     << "The";
    // Text with a space but no comma still becomes the name, but all three parts stay empty. A
    // single word fills only the last name (next row).
    QTest::newRow("space keeps parts empty") << "John Smith"
                                             << ""
                                             << "John Smith"
                                             << ""
                                             << ""
                                             << "";
    QTest::newRow("single word") << "Plato"
                                 << ""
                                 << "Plato"
                                 << ""
                                 << "Plato"
                                 << "";
    QTest::newRow("display name wins") << "Smith, John"
                                       << "Johnny Smith"
                                       << "Johnny Smith"
                                       << "John"
                                       << "Smith"
                                       << "";
}

// A fresh person per row, so no parts remain from an earlier row.
void TestLookupLists::personSetNames()
{
    QFETCH(QString, text);
    QFETCH(QString, displayName);
    QFETCH(QString, name);
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QString, article);
    TPersonLookupItem person;
    person.SetNames(text, displayName);
    QCOMPARE(person.Name(), name);
    QCOMPARE(person.FirstName(), firstName);
    QCOMPARE(person.SortName(), lastName);
    QCOMPARE(person.The(), article);
}

// Columns: display name, expected bare sort name, article, and listed form (GetSortName).
void TestLookupLists::sortItemDisplayNameSplits_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("sortName");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("listedAs");
    QTest::newRow("leading article") << "The Hobbit"
                                     << "Hobbit"
                                     << "The"
                                     << "Hobbit, The";
    QTest::newRow("article after comma") << "Hobbit, The"
                                         << "Hobbit"
                                         << "The"
                                         << "Hobbit, The";
    QTest::newRow("lower-case article") << "the end"
                                        << "end"
                                        << "the"
                                        << "end, the";
    // Only a whole leading word "The"/"the" counts as an article, so "Theory" is left alone.
    QTest::newRow("article-like word") << "Theory Press"
                                       << "Theory Press"
                                       << ""
                                       << "Theory Press";
    QTest::newRow("two words") << "Random House"
                               << "Random House"
                               << ""
                               << "Random House";
    // A comma not followed by an article is kept as part of the name rather than split.
    QTest::newRow("comma without article") << "Smith, Elder"
                                           << "Smith, Elder"
                                           << ""
                                           << "Smith, Elder";
    QTest::newRow("single word") << "Penguin"
                                 << "Penguin"
                                 << ""
                                 << "Penguin";
}

// SortName() is the name without its article, and GetSortName() appends the article after a comma
// when there is one.
void TestLookupLists::sortItemDisplayNameSplits()
{
    QFETCH(QString, displayName);
    QFETCH(QString, sortName);
    QFETCH(QString, article);
    QFETCH(QString, listedAs);
    TSortLookupItem item;
    item.SetName(displayName);
    item.SplitDisplayName();
    QCOMPARE(item.SortName(), sortName);
    QCOMPARE(item.The(), article);
    QCOMPARE(item.GetSortName(), listedAs);
}

// Same SetNames contract as for persons. Rows show that text with a space and no article leaves
// the sort name empty, while a single word becomes the sort name.
void TestLookupLists::sortItemSetNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sortName");
    QTest::addColumn<QString>("article");
    QTest::newRow("comma and article") << "Hobbit, The"
                                       << ""
                                       << "The Hobbit"
                                       << "Hobbit"
                                       << "The";
    QTest::newRow("leading article") << "The Hobbit"
                                     << ""
                                     << "The Hobbit"
                                     << "Hobbit"
                                     << "The";
    QTest::newRow("comma without article") << "Smith, Elder"
                                           << ""
                                           << "Smith, Elder"
                                           << "Smith, Elder"
                                           << "";
    QTest::newRow("space keeps sort name empty") << "Random House"
                                                 << ""
                                                 << "Random House"
                                                 << ""
                                                 << "";
    QTest::newRow("single word") << "Penguin"
                                 << ""
                                 << "Penguin"
                                 << "Penguin"
                                 << "";
    // The display name "Penguin Books" becomes Name(), but the sort name still comes from text.
    QTest::newRow("display name wins") << "Penguin"
                                       << "Penguin Books"
                                       << "Penguin Books"
                                       << "Penguin"
                                       << "";
}

void TestLookupLists::sortItemSetNames()
{
    QFETCH(QString, text);
    QFETCH(QString, displayName);
    QFETCH(QString, name);
    QFETCH(QString, sortName);
    QFETCH(QString, article);
    TSortLookupItem item;
    item.SetNames(text, displayName);
    QCOMPARE(item.Name(), name);
    QCOMPARE(item.SortName(), sortName);
    QCOMPARE(item.The(), article);
}

// Before the split, "The Hobbit" is placed by its full name, after "Narnia".
void TestLookupLists::sortItemWithArticleIsListedUnderItsName()
{
    TBookRoot root;
    TLookupList* series = listFor(root, fidSeries);
    series->FindOrAdd(QStringLiteral("Discworld"));
    series->FindOrAdd(QStringLiteral("Narnia"));
    TLookupItem* hobbit = series->FindOrAdd(QStringLiteral("The Hobbit"));
    QCOMPARE(names(*series), (QStringList {"Discworld", "Narnia", "The Hobbit"}));

    // Splitting alone does not move the item; ItemChanged re-sorts it, so sort name "Hobbit" now
    // lands between "Discworld" and "Narnia".
    hobbit->SplitDisplayName();
    series->ItemChanged(hobbit);
    QCOMPARE(names(*series), (QStringList {"Discworld", "The Hobbit", "Narnia"}));
    // FillStrings(…, false) gives each item's listed form paired with its pointer, so index 1 is
    // both the text "Hobbit, The" and the hobbit item.
    std::vector<TLookupList::TStringEntry> strings;
    series->FillStrings(strings, false);
    QCOMPARE(strings.at(1).Text, QStringLiteral("Hobbit, The"));
    QCOMPARE(strings.at(1).Item, hobbit);
}

// An item taken from the format list is not in the genre list. ItemChanged must throw EData with
// this exact message and leave the genre list in the same order as before.
void TestLookupLists::itemChangedRejectsItemOfAnotherList()
{
    TBookRoot root;
    TLookupList* genres = listFor(root, fidGenre);
    TLookupItem* format = listFor(root, fidFormat)->Item(0);
    const QStringList before = names(*genres);
    try {
        genres->ItemChanged(format);
        QFAIL("no EData raised");
    } catch (const EData& error) {
        QCOMPARE(error.Message(), QStringLiteral("TLookupList.ItemChanged : item not found in list"));
    }
    QCOMPARE(names(*genres), before);
    // A null item must return without throwing; an exception here would fail the test.
    genres->ItemChanged(nullptr); // nothing to do
}

// Rows match against the "Penguin" entry the tests expect the root's publisher list to hold, and
// against "éditions", which the test adds. The added column is how many entries FindOrAdd should
// create.
void TestLookupLists::findOrAddTrimsAndIgnoresAsciiCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("foundName");
    QTest::addColumn<int>("added");
    QTest::newRow("blanks around") << " penguin "
                                   << "Penguin" << 0;
    // Tabs, CR and LF around the text are trimmed like spaces, and ASCII case is ignored.
    QTest::newRow("control characters around") << "\tPENGUIN\r\n"
                                               << "Penguin" << 0;
    QTest::newRow("new entry is trimmed") << "  Tor Books "
                                          << "Tor Books" << 1;
    // Case folding is ASCII only: "ÉDITIONS" misses the seeded "éditions" and is added as a new
    // entry.
    QTest::newRow("non-ASCII case differs") << QString::fromUtf8("ÉDITIONS") << QString::fromUtf8("ÉDITIONS") << 1;
    // Empty or blank-only text returns nullptr and adds nothing.
    QTest::newRow("empty") << ""
                           << "" << 0;
    QTest::newRow("blanks only") << " \t "
                                 << "" << 0;
}

void TestLookupLists::findOrAddTrimsAndIgnoresAsciiCase()
{
    QFETCH(QString, text);
    QFETCH(QString, foundName);
    QFETCH(int, added);
    TBookRoot root;
    TLookupList* publishers = listFor(root, fidPublisher);
    // Seeds the lower-case non-ASCII publisher that the "non-ASCII case differs" row must fail to
    // match.
    publishers->FindOrAdd(QString::fromUtf8("éditions"));
    const int count = publishers->Count();

    TLookupItem* item = publishers->FindOrAdd(text);
    QCOMPARE(publishers->Count(), count + added);
    if (foundName.isEmpty()) {
        QCOMPARE(item, nullptr);
        return;
    }
    QVERIFY(item);
    QCOMPARE(item->Name(), foundName);
    QCOMPARE(publishers->IndexOf(item) >= 0, true);
    // A second call with the same text must return the same item without adding another, so new
    // entries are stored trimmed and can be found again.
    QCOMPARE(publishers->FindOrAdd(text), item);
    QCOMPARE(publishers->Count(), count + added);
}

void TestLookupLists::findOrAddFindsPersonBySortName()
{
    TBookRoot root;
    TLookupList* authors = listFor(root, fidAuthor);
    // AddNew returns a generic lookup item; the cast relies on the author list creating persons.
    auto* smith = static_cast<TPersonLookupItem*>(authors->AddNew());
    smith->SetNames(QStringLiteral("Smith, John"), QString());
    QCOMPARE(smith->Name(), QStringLiteral("John Smith"));
    // Informs the list after the names change so its ordering and lookups see the new names.
    authors->ItemChanged(smith);

    // Matches the sort form "Smith, John" in any ASCII case, and the display name "John Smith"
    // after trimming, and never adds a second person.
    QCOMPARE(authors->FindOrAdd(QStringLiteral("Smith, John")), smith);
    QCOMPARE(authors->FindOrAdd(QStringLiteral("smith, JOHN")), smith);
    QCOMPARE(authors->FindOrAdd(QStringLiteral(" john smith")), smith);
    QCOMPARE(authors->Count(), 1);
}

// Three authors share first name "John" and last name "Smith" and differ only in display name. The
// parts are set directly, without SplitDisplayName.
void TestLookupLists::fillStringsTellsEqualSortNamesApart()
{
    TBookRoot root;
    TLookupList* authors = listFor(root, fidAuthor);
    const std::tuple<const char*, const char*, const char*> rows[] = {{"John Smith", "John", "Smith"},
        {"Douglas Adams", "Douglas", "Adams"}, {"J. Smith", "John", "Smith"}, {"Johnny Smith", "John", "Smith"}};
    for (const auto& [name, first, last] : rows) {
        auto* person = static_cast<TPersonLookupItem*>(authors->AddNew());
        person->SetName(QString::fromLatin1(name));
        person->SetFirstName(QString::fromLatin1(first));
        person->SetSortName(QString::fromLatin1(last));
    }
    std::vector<TLookupList::TStringEntry> strings;
    // FillStrings must clear the vector before filling it, since both passes reuse it and expect
    // exactly four entries.
    authors->FillStrings(strings, false);
    QStringList texts;
    for (const auto& entry : strings) {
        texts.append(entry.Text);
        // Each text must begin with its own item's sort name, so every entry still points at the
        // right person after sorting.
        QCOMPARE(entry.Item->GetSortName().left(5), entry.Text.left(5));
    }
    // Entries are ordered by sort name. Equal sort names get the display name in parentheses, and
    // they stay in insertion order: John Smith, J. Smith, Johnny Smith.
    QCOMPARE(texts,
        (QStringList {
            "Adams, Douglas", "Smith, John (John Smith)", "Smith, John (J. Smith)", "Smith, John (Johnny Smith)"}));

    // With true, the texts are plain display names in the same order as the sorted pass.
    authors->FillStrings(strings, true);
    texts.clear();
    for (const auto& entry : strings)
        texts.append(entry.Text);
    QCOMPARE(texts, (QStringList {"Douglas Adams", "John Smith", "J. Smith", "Johnny Smith"}));
}

void TestLookupLists::creditListWithoutLimitAcceptsMany()
{
    // Without a limit argument the maximum is INT_MAX, so 500 AddNew calls all succeed and the
    // list is not full.
    TCreditList credits(nullptr, nullptr);
    QCOMPARE(credits.MaxCount(), 2147483647);
    for (int i = 0; i < 500; ++i)
        QVERIFY(credits.AddNew());
    QCOMPARE(credits.Count(), 500);
    QVERIFY(!credits.IsFull());
}

void TestLookupLists::creditListWithLimitRefusesTheThird()
{
    // With a limit of 2, the list reports full after two entries and AddNew returns nullptr
    // instead of growing.
    TCreditList credits(nullptr, nullptr, 2);
    QVERIFY(credits.AddNew());
    QVERIFY(credits.AddNew());
    QVERIFY(credits.IsFull());
    QCOMPARE(credits.AddNew(), nullptr);
    QCOMPARE(credits.Count(), 2);

    // CreateItem makes an item without inserting it. Add refuses it with ECreditlistLimit and the
    // message "Creditlist too big", and IndexOf -1 shows it was not stored, so the unique_ptr
    // still owns it.
    std::unique_ptr<TCreditItem> extra = credits.CreateItem();
    try {
        credits.Add(extra.get());
        QFAIL("no ECreditlistLimit raised");
    } catch (const ECreditlistLimit& error) {
        QCOMPARE(error.Message(), QStringLiteral("Creditlist too big"));
    }
    QCOMPARE(credits.Count(), 2);
    QCOMPARE(credits.IndexOf(extra.get()), -1);

    TPersons persons;
    // AddCredit on a full list also returns nullptr and leaves the count at 2.
    QCOMPARE(credits.AddCredit(fidAuthor, persons["A"]), nullptr);
    QCOMPARE(credits.Count(), 2);
}

// Columns: starting credits, role, new person, mode, old person, expected credits. Mode 0 adds
// unless the person is null or already credited in that role. Mode 1 replaces the old person's
// credit in that role in place, or appends when the old person has no such credit. Mode 2 removes
// every credit of the role. Any other mode changes nothing.
void TestLookupLists::setCreditModes_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("person");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("oldPerson");
    QTest::addColumn<QString>("after");
    QTest::newRow("0 adds") << "12A" << 12 << "B" << 0 << ""
                            << "12A 12B";
    QTest::newRow("0 adds the person in another role") << "12A" << 14 << "A" << 0 << ""
                                                       << "12A 14A";
    QTest::newRow("0 keeps an existing credit") << "12A 14A" << 14 << "A" << 0 << ""
                                                << "12A 14A";
    QTest::newRow("0 ignores no person") << "12A" << 12 << "" << 0 << ""
                                         << "12A";
    // Only the role-12 credit for A is replaced by C, in its own position; "14A" stays because it
    // is a different role.
    QTest::newRow("1 replaces the old person") << "12A 12B 14A" << 12 << "C" << 1 << "A"
                                               << "12C 12B 14A";
    QTest::newRow("1 without the old person adds") << "12A" << 12 << "C" << 1 << "B"
                                                   << "12A 12C";
    QTest::newRow("2 removes the role") << "12A 14B 12C" << 12 << "" << 2 << ""
                                        << "14B";
    QTest::newRow("other modes do nothing") << "12A" << 12 << "B" << 3 << "A"
                                            << "12A";
}

void TestLookupLists::setCreditModes()
{
    QFETCH(QString, before);
    QFETCH(int, role);
    QFETCH(QString, person);
    QFETCH(int, mode);
    QFETCH(QString, oldPerson);
    QFETCH(QString, after);
    TPersons persons;
    TCreditList credits(nullptr, nullptr);
    fillCredits(credits, before, persons);
    // An empty letter in the person or oldPerson column reaches SetCredit as nullptr.
    credits.SetCredit(role, persons[person], mode, persons[oldPerson]);
    QCOMPARE(creditsText(credits), after);
}

void TestLookupLists::roleTextJoinsCaptionsOfTheRole()
{
    TPersons persons;
    TCreditList credits(nullptr, nullptr);
    fillCredits(credits, QStringLiteral("12A 14B 12C"), persons);
    // GetRoleText joins the captions of one role with "; " in list order, and returns a null
    // QString when the role has no credits. The test expects fidAuthor and fidIllustrator to equal
    // the roles 12 and 14 used in the credit string.
    QCOMPARE(credits.GetRoleText(fidAuthor), QStringLiteral("A; C"));
    QCOMPARE(credits.GetRoleText(fidIllustrator), QStringLiteral("B"));
    QCOMPARE(credits.GetRoleText(fidEditor), QString());
    QCOMPARE(credits.CountRole(fidAuthor), 2);
    QCOMPARE(credits.FirstPersonOfRole(fidAuthor), persons["A"]);
    // With a null person, HasCredit is true for a role with no credits (editor) and false for a
    // role that has some (author).
    QVERIFY(credits.HasCredit(fidEditor, nullptr));
    QVERIFY(!credits.HasCredit(fidAuthor, nullptr));
    QVERIFY(credits.HasCredit(fidAuthor, persons["C"]));
}

// Columns: starting items as letters, new item, mode, old item, expected items. Mode 0 appends any
// non-null item. Mode 1 removes the old item and appends the new one at the end, unlike credits,
// which are replaced in place. Mode 1 with no new item empties the list. Mode 2 empties the list
// whatever item is passed.
void TestLookupLists::refListSetValueModes_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("oldItem");
    QTest::addColumn<QString>("after");
    QTest::newRow("0 adds") << "A"
                            << "B" << 0 << ""
                            << "AB";
    QTest::newRow("0 ignores none") << "A"
                                    << "" << 0 << ""
                                    << "A";
    // B is removed and D is appended after C, so "ABC" becomes "ACD".
    QTest::newRow("1 replaces the old item") << "ABC"
                                             << "D" << 1 << "B"
                                             << "ACD";
    QTest::newRow("1 without the old item adds") << "A"
                                                 << "D" << 1 << "B"
                                                 << "AD";
    QTest::newRow("1 with none clears") << "AB"
                                        << "" << 1 << "A"
                                        << "";
    QTest::newRow("2 clears") << "AB"
                              << "C" << 2 << ""
                              << "";
}

void TestLookupLists::refListSetValueModes()
{
    QFETCH(QString, before);
    QFETCH(QString, item);
    QFETCH(int, mode);
    QFETCH(QString, oldItem);
    QFETCH(QString, after);
    TPersons persons;
    // A standalone list for the genre field, filled with the letter persons, whose names make the
    // result easy to read back as a string.
    TLookupItemRefList list(nullptr, nullptr, fidGenre);
    for (QChar c : before)
        list.Add(persons[QString(c)]);
    list.SetValue(persons[item], persons[oldItem], mode);
    QString text;
    for (TDataItem* entry : list)
        text += static_cast<TLookupItem*>(entry)->Name();
    QCOMPARE(text, after);
}

void TestLookupLists::refListIsFullAtTheFieldsMaximum()
{
    TBookRoot root;
    TBook* book = root.AddBook();
    TLookupList* genres = listFor(root, fidGenre);
    // Adds every genre through the book with mode 0. Even with all of them the genre list is not
    // full, and neither genre nor author reports a credit limit.
    for (int i = 0; i < genres->Count(); ++i)
        book->setValueAsLookupItem(root.MetaInfo().FieldByID(fidGenre), genres->Item(i), 0, nullptr);
    QCOMPARE(book->Genres().Count(), genres->Count());
    QVERIFY(!book->Genres().IsFull());
    QVERIFY(!book->IsCreditLimitReached(root.MetaInfo().FieldByID(fidGenre)));
    QVERIFY(!book->IsCreditLimitReached(root.MetaInfo().FieldByID(fidAuthor)));

    // A list for the publisher field is full after a single item, so that field allows at most one
    // entry.
    TLookupItemRefList single(book, book, fidPublisher);
    QVERIFY(!single.IsFull());
    single.Add(listFor(root, fidPublisher)->Item(0));
    QVERIFY(single.IsFull());
}

// CompareLists compares entries position by position, ignoring case, and the first difference
// decides. When one list is a prefix of the other, the shorter one sorts first. For example,
// ["Adams","Zola"] against ["Adams","baker"] ties at "Adams", then "Zola" is greater than "baker",
// so the result is 1.
void TestLookupLists::compareListsByLocaleSortNames_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("expected");
    QTest::newRow("both empty") << QStringList {} << QStringList {} << 0;
    QTest::newRow("case ignored") << QStringList {"adams"} << QStringList {"Adams"} << 0;
    QTest::newRow("first position decides") << QStringList {"Baker", "Adams"} << QStringList {"Adams", "Zola"} << 1;
    QTest::newRow("second position decides") << QStringList {"Adams", "Zola"} << QStringList {"Adams", "baker"} << 1;
    QTest::newRow("shorter sorts first") << QStringList {"Adams"} << QStringList {"Adams", "Zola"} << -1;
    QTest::newRow("empty sorts first") << QStringList {} << QStringList {"Adams"} << -1;
}

void TestLookupLists::compareListsByLocaleSortNames()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, expected);
    // Owns the items that both lists point at. It is declared before a and b, so it is destroyed
    // after them.
    std::vector<std::unique_ptr<TLookupItem>> items;
    auto fill = [&](TLookupItemRefList& list, const QStringList& sortNames) {
        for (const QString& name : sortNames) {
            items.push_back(std::make_unique<TLookupItem>());
            items.back()->SetName(name);
            list.Add(items.back().get());
        }
    };
    TLookupItemRefList a(nullptr, nullptr, fidGenre);
    TLookupItemRefList b(nullptr, nullptr, fidGenre);
    fill(a, first);
    fill(b, second);
    QCOMPARE(TLookupItemRefList::CompareLists(&a, &b), expected);
    // Swapping the arguments must negate the result, which checks that the comparison is
    // antisymmetric.
    QCOMPARE(TLookupItemRefList::CompareLists(&b, &a), -expected);
}

void TestLookupLists::yearListHoldsDefaultYearsInOrder()
{
    TBookRoot root;
    QStringList expected;
    // Builds the expected years 1950 to 2005 inclusive, 56 entries in ascending order.
    for (int year = 1950; year <= 2005; ++year)
        expected.append(QString::number(year));
    // All four year lists of a new root must hold that same sequence.
    for (int fieldID : {fidPurchaseYear, fidPublicationYear, fidOrigPublicationYear, fidReadingYear})
        QCOMPARE(names(*listFor(root, fieldID)), expected);
}

void TestLookupLists::conditionListSortsBestFirst()
{
    TBookRoot root;
    TLookupList* conditions = listFor(root, fidCondition);
    // Grades are ordered best to worst, not alphabetically.
    const QStringList expected {"Mint", "Near Mint", "Very Fine", "Fine", "Very Good", "Good", "Fair", "Poor"};
    QCOMPARE(names(*conditions), expected);
    // Sorting again, as after an edit, keeps the grades in place.
    conditions->ItemChanged(conditions->Item(3));
    QCOMPARE(names(*conditions), expected);
    // The order comes from sort names that carry a numeric prefix ahead of the grade name, as with
    // "100 Mint" for the first item.
    QCOMPARE(static_cast<TSortLookupItem*>(conditions->Item(0))->SortName(), QStringLiteral("100 Mint"));
}

// Generates main() with a QCoreApplication, since the tests need no GUI. The .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestLookupLists)
#include "tst_lookuplists.moc"
