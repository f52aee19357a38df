// Sorting by fields gives exactly the order of a plain sort by the fields' Compare, ties by ID,
// over collections with every kind of awkward value, on one core and on two, and again after a
// change that a remembered rank must not survive.

#include "model/book.h"
#include "model/textutil.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

using TKeys = QList<QPair<int, int>>; // (field ID, direction)

// Person names that make collation matter: a pair that differs only in case, a bare name in two
// cases, names that begin with accented or non-ASCII letters, an apostrophe and a lowercase
// prefix. Each name becomes one entry of the collection's author list.
const char* const kPersonNames[] = {"Smith, John", "smith, john", "Adams, Douglas", "Ångström, Anders",
                                    "Åberg, Eva",  "Zoë, Ana",    "Élan, Marc",     "Ostrowski, Łukasz",
                                    "Øster, Kai",  "O'Brien, Pat", "Abe",           "ABE",
                                    "van Dijk, Jan", "Ärzte, Die", "Ab, Cd",        "Abc, D"};
// Title words that mix case variants, accented and unaccented forms, digits compared as text ("10"
// beside "9"), a lone hyphen and one-letter words. randomTitle joins up to three of them, and it
// may repeat a word.
const char* const kTitleWords[] = {"apple", "Apple", "APPLE", "Äpfel", "zebra", "Zebra", "éclair", "Eclair",
                                   "ångström", "The", "a", "Z", "1984", "10", "9", "-", "straße", "Strasse"};

// Builds a title of zero to three words joined by single spaces, so many books share a title or
// differ only in case or accent.
QString randomTitle(QRandomGenerator& random)
{
    // bounded(4) gives 0 to 3, so about one title in four is empty.
    const int words = int(random.bounded(4)); // none now and then
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts << QString::fromUtf8(kTitleWords[random.bounded(int(std::size(kTitleWords)))]);
    return parts.join(QLatin1Char(' '));
}

// A collection whose books have, by chance, equal and case-different names, non-ASCII letters,
// several authors or none, credits without a person or of other roles, missing values, and a few
// values that are not entries of their lookup list.
struct TSortCollection
{
    // The fixed lookup entries are added first and the books after them. A given seed always
    // builds the same collection, so a failing row can be reproduced. firstID lets two collections
    // use IDs that do not overlap.
    explicit TSortCollection(int count, quint32 seed = 7, int firstID = 1)
        : random(seed)
        , idBase(firstID)
    {
        // The persons are added to the root's own author list, so the sort meets them as entries
        // of that list and not as free items.
        TLookupList* authors = root.LookupListForFieldID(fidAuthor);
        for (const char* name : kPersonNames) {
            auto* person = static_cast<TPersonLookupItem*>(authors->AddNew());
            person->SetNames(QString::fromUtf8(name), QString());
            persons.push_back(person);
        }
        // Two entries under one name, and one with an article after the name.
        auto* twin = static_cast<TPersonLookupItem*>(authors->AddNew());
        twin->SetNames(QStringLiteral("Adams, Douglas"), QString());
        persons.push_back(twin);
        auto* band = static_cast<TPersonLookupItem*>(authors->AddNew());
        band->SetName(QStringLiteral("The Larkspurs"));
        band->SplitDisplayName();
        persons.push_back(band);
        // FindOrAdd fills the year list with near-duplicate texts, such as "1999" and "1999 " with
        // a trailing space, next to plain years.
        for (const char* year : {"1999", "1950", "2001", "0", "", "1999 "})
            years.push_back(root.LookupListForFieldID(fidPublicationYear)->FindOrAdd(QString::fromLatin1(year)));
        // Genres and publishers come in case-only pairs such as "Fiction" and "fiction", so their
        // order depends on how the field's Compare treats case.
        for (const char* genre : {"Fiction", "fiction", "Horror", "Ésotérisme", "Art"})
            genres.push_back(root.LookupListForFieldID(fidGenre)->FindOrAdd(QString::fromUtf8(genre)));
        for (const char* publisher : {"Penguin", "penguin", "Bantam", "Éditions du Seuil"})
            publishers.push_back(root.LookupListForFieldID(fidPublisher)->FindOrAdd(QString::fromUtf8(publisher)));
        for (int i = 0; i < count; ++i)
            addBook();
    }

    // Picks uniformly from a vector of entries. The vector must not be empty, because the index is
    // drawn from 0 to size-1.
    TLookupItem* pick(const std::vector<TLookupItem*>& from)
    {
        return from[size_t(random.bounded(int(from.size())))];
    }

    // Each call makes a fixed sequence of draws from random, so the seed decides every book.
    // Adding or reordering a draw changes every book made after it.
    void addBook()
    {
        TBook* book = root.AddBook();
        // IDs run idBase, idBase+1 and so on in creation order. That keeps them distinct, which
        // the ID tie-break needs to give a total order.
        book->SetID(idBase + int(books.size()));
        book->MainSection().Title = randomTitle(random);
        // One book in five also gets a TitleSort drawn independently of its Title, so the two
        // values can disagree.
        if (random.bounded(5) == 0)
            book->MainSection().TitleSort = randomTitle(random);
        // Zero to three author credits, which may name the same person twice.
        const int credits = int(random.bounded(4));
        for (int i = 0; i < credits; ++i)
            book->MainSection().Credits().AddCredit(fidAuthor, pick(persons));
        // About one book in ten gets an author credit that has a role but no person.
        if (random.bounded(10) == 0) {
            auto* empty = static_cast<TCreditItem*>(book->MainSection().Credits().AddNew());
            empty->SetRole(fidAuthor);
        }
        // Illustrators are drawn from the same persons, so the illustrator sort meets names that
        // also appear as authors.
        if (random.bounded(8) == 0)
            book->MainSection().Credits().AddCredit(fidIllustrator, pick(persons));
        // Three books in four get a year and the rest have none.
        if (random.bounded(4) != 0)
            book->PublicationDate().SetYear(pick(years));
        const int genreCount = int(random.bounded(3));
        for (int i = 0; i < genreCount; ++i)
            book->Genres().Add(pick(genres));
        if (random.bounded(3) != 0)
            book->Publisher = pick(publishers);
        // Pages take only 0, 100, 200 or 300, so many books tie and fall through to later keys or
        // to the ID.
        book->MainSection().PageCount = int(random.bounded(4)) * 100;
        // Prices take only 0, 5000 or 10000, which gives the same kind of frequent ties.
        book->PurchasePrice = qint64(random.bounded(3)) * 5000;
        if (random.bounded(2) != 0)
            book->PurchaseDate().SetFromDateTime(36000 + random.bounded(3) + random.bounded(4) * 0.25);
        if (random.bounded(20) == 0) {
            // About one book in twenty gets an extra section. sortEqualsPlainSort adds such
            // sections to the list beside the books.
            auto* section = static_cast<TBookSection*>(book->Sections().AddNew());
            section->Title = randomTitle(random);
            // The 500000 offset keeps section IDs apart from book IDs as long as a collection has
            // fewer than 500000 books.
            section->SetID(idBase + 500000 + int(books.size())); // IDs tell every row apart
        }
        books.push_back(book);
    }

    // A person credited on some books who is no longer an entry of the author list.
    void addPersonMissingFromList()
    {
        // Credits this person on every seventh book from index 0, then takes the person out of the
        // list. The credits still point to it, and removed now owns it so that it stays alive.
        TLookupList* authors = root.LookupListForFieldID(fidAuthor);
        auto* person = static_cast<TPersonLookupItem*>(authors->AddNew());
        person->SetNames(QStringLiteral("Mittelweg, Anna"), QString());
        for (size_t i = 0; i < books.size(); i += 7)
            books[i]->MainSection().Credits().AddCredit(fidAuthor, person);
        removed.push_back(authors->Take(person));
        // A second one in the same gap of the list's names: the two still order by name.
        auto* other = static_cast<TPersonLookupItem*>(authors->AddNew());
        // Credited on every eleventh book from index 3. Some books get both persons: book 14 is a
        // multiple of 7 and also 3 more than 11.
        other->SetNames(QStringLiteral("Mittelweg, Berta"), QString());
        for (size_t i = 3; i < books.size(); i += 11)
            books[i]->MainSection().Credits().AddCredit(fidAuthor, other);
        removed.push_back(authors->Take(other));
    }

    // Every draw in the constructor and in addBook comes from this one generator, in call order.
    QRandomGenerator random;
    int idBase;
    TBookRoot root;
    // These are raw pointers to entries that the root's lookup lists own.
    std::vector<TLookupItem*> persons;
    std::vector<TLookupItem*> years;
    std::vector<TLookupItem*> genres;
    std::vector<TLookupItem*> publishers;
    // The books in creation order, so books[i] has ID idBase+i.
    std::vector<TBook*> books;
    // Holds the persons taken out of the author list, which the books' credits still reference.
    std::vector<std::unique_ptr<TDataItem>> removed;
};

// The reference: a plain sort asking the fields' Compare at every step.
std::vector<TDataItem*> plainSort(std::vector<TDataItem*> items, const std::vector<std::pair<const TDataField*, int>>& keys,
                                  int idDirection)
{
    // Each comparison asks every key's Compare in turn, scaled by its direction. Items with
    // distinct IDs never compare equal, so std::sort gives a unique order even though it is not
    // stable.
    std::sort(items.begin(), items.end(), [&](TDataItem* a, TDataItem* b) {
        for (const auto& [field, direction] : keys) {
            const int c = field->Compare(a, b) * direction;
            if (c != 0)
                return c < 0;
        }
        // With idDirection of -1 the ID tie-break is reversed, and only the tie-break.
        return CompareInt(a->GetID(), b->GetID()) * idDirection < 0;
    });
    return items;
}

// Keeps the keys' order and directions and swaps each field ID for the root's field.
std::vector<std::pair<const TDataField*, int>> resolve(const TBookRoot& root, const TKeys& keys)
{
    std::vector<std::pair<const TDataField*, int>> fields;
    for (const auto& [id, direction] : keys)
        fields.emplace_back(root.MetaInfo().FieldByID(id), direction);
    return fields;
}

// Sorts as the program does: by a sort field list, or by one field in a direction.
void sortList(TDataRefList& list, const TBookRoot& root, const TKeys& keys, bool single)
{
    // The single path uses only the first key and its direction. compareWithPlainSort matches this
    // by reversing the ID tie-break when that direction is negative.
    if (single) {
        list.SortByField(root.MetaInfo().FieldByID(keys.front().first), keys.front().second);
        return;
    }
    // The sort field list is built on the root's meta info, with the lvMain argument and no owner.
    TSortFieldRefList sortFields(nullptr, lvMain, &root.MetaInfo());
    for (const auto& [id, direction] : keys)
        sortFields.AddSortField(root.MetaInfo().FieldByID(id), direction);
    list.SortByFields(sortFields);
}

// Gives one line per item, the ID followed by each key's text, so a failure shows the values that
// decided the order.
QStringList describe(const std::vector<TDataItem*>& items, const std::vector<std::pair<const TDataField*, int>>& keys)
{
    QStringList lines;
    for (const TDataItem* item : items) {
        QStringList values{QString::number(item->GetID())};
        for (const auto& [field, direction] : keys)
            values << item->getValueAsText(field);
        lines << values.join(QLatin1String(" | "));
    }
    return lines;
}

void compareWithPlainSort(const TDataRefList& list, const TBookRoot& root, const TKeys& keys, bool single)
{
    const auto fields = resolve(root, keys);
    // Only a single-field sort with a negative direction expects falling IDs among ties. Field
    // lists keep rising IDs whatever their directions. For example, "pages descending alone"
    // orders the books that share 300 pages from the highest ID down.
    const int idDirection = single && keys.front().second < 0 ? -1 : 1;
    const std::vector<TDataItem*> expected = plainSort(list.ItemVector(), fields, idDirection);
    // The readable QCOMPARE runs only when the orders differ. If two differing items print alike
    // it can pass, and the QVERIFY below still catches the difference.
    if (list.ItemVector() != expected) {
        // The first difference, readable.
        QCOMPARE(describe(list.ItemVector(), fields), describe(expected, fields));
    }
    QVERIFY(list.ItemVector() == expected);
}

} // namespace

class TestSorting final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sortEqualsPlainSort_data();
    void sortEqualsPlainSort();
    void sortAgainAfterChangeEqualsPlainSort_data();
    void sortAgainAfterChangeEqualsPlainSort();
    void itemsOfTwoCollectionsSortAsPlainSort();
};

void TestSorting::initTestCase()
{
    // The collator's locale is fixed at its first use; the C locale run is registered separately.
    const QByteArray locale = qgetenv("VB_SORT_TEST_LOCALE");
    // Uses the locale named in the environment variable, or en_US when it is unset or empty. It is
    // set before any sort runs, because the collator keeps the locale of its first use.
    QLocale::setDefault(QLocale(locale.isEmpty() ? QStringLiteral("en_US") : QString::fromLatin1(locale)));
}

void TestSorting::sortEqualsPlainSort_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<TKeys>("keys");
    QTest::addColumn<bool>("single");
    QTest::addColumn<bool>("missingFromList");
    // The "no keys" row leaves the order to the ID tie-break alone, which is ascending.
    const QList<QPair<const char*, TKeys>> sorts = {
        {"author, title, year", {{fidAuthor, 1}, {fidTitle, 1}, {fidPublicationYear, 1}}},
        {"title descending, author", {{fidTitle, -1}, {fidAuthor, 1}}},
        {"author descending, year descending", {{fidAuthor, -1}, {fidPublicationYear, -1}}},
        {"genres, publisher", {{fidGenre, 1}, {fidPublisher, 1}}},
        {"purchase day, price descending", {{fidPurchaseDate, 1}, {fidPurchasePrice, -1}}},
        {"illustrator, pages", {{fidIllustrator, 1}, {fidPageCount, 1}}},
        {"no keys", {}},
    };
    // Every row runs with a small collection and with a large one.
    for (int count : {60, 9000}) {
        for (const auto& [name, keys] : sorts)
            QTest::addRow("%d books by %s", count, name) << count << keys << false << false;
        // The rows marked single go through SortByField instead of a sort field list.
        QTest::addRow("%d books by pages descending alone", count) << count << TKeys{{fidPageCount, -1}} << true
                                                                   << false;
        QTest::addRow("%d books by title alone", count) << count << TKeys{{fidTitle, 1}} << true << false;
        QTest::addRow("%d books, authors missing from the list", count)
            << count << TKeys{{fidAuthor, 1}, {fidTitle, 1}} << false << true;
    }
}

void TestSorting::sortEqualsPlainSort()
{
    QFETCH(int, count);
    QFETCH(TKeys, keys);
    QFETCH(bool, single);
    QFETCH(bool, missingFromList);
    // All rows use the default seed 7, so rows with the same count sort the same collection.
    TSortCollection collection(count);
    if (missingFromList)
        collection.addPersonMissingFromList();
    TDataRefList list;
    list.CopyReferencesFrom(collection.root.Books());
    // The sections of a few books too: they show their book's values where they have none.
    for (TBook* book : collection.books) {
        for (int i = 0; i < book->Sections().Count(); ++i) {
            // Only the extra sections are added. A book's MainSection is left out of the list.
            if (book->Sections().Items(i) != &book->MainSection())
                list.Add(book->Sections().Items(i));
        }
    }
    sortList(list, collection.root, keys, single);
    compareWithPlainSort(list, collection.root, keys, single);
    // Sorted again as it is: still the same.
    sortList(list, collection.root, keys, single);
    compareWithPlainSort(list, collection.root, keys, single);
}

void TestSorting::sortAgainAfterChangeEqualsPlainSort_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("change");
    for (int count : {60, 9000}) {
        for (const char* change : {"rename author", "author takes another's name", "new title", "remove year",
                                   "add author entry", "reverse author list", "every other book first"})
            QTest::addRow("%d books, %s", count, change) << count << QString::fromLatin1(change);
    }
}

void TestSorting::sortAgainAfterChangeEqualsPlainSort()
{
    QFETCH(int, count);
    QFETCH(QString, change);
    TSortCollection collection(count);
    // The same three keys are used before and after the change, so the first sort can leave state
    // behind that the change makes stale.
    const TKeys keys = {{fidAuthor, 1}, {fidTitle, 1}, {fidPublicationYear, 1}};
    TDataRefList list;
    list.CopyReferencesFrom(collection.root.Books());
    sortList(list, collection.root, keys, false);
    compareWithPlainSort(list, collection.root, keys, false);

    // persons[2] is the first "Adams, Douglas" entry from kPersonNames, not the twin with the same
    // name added after the list.
    auto* adams = static_cast<TPersonLookupItem*>(collection.persons[2]);
    TLookupList* authors = collection.root.LookupListForFieldID(fidAuthor);
    if (change == QLatin1String("rename author")) {
        // Moves this entry from near the front to after every other name.
        adams->SetNames(QStringLiteral("Zuckerman, Douglas"), QString());
    } else if (change == QLatin1String("author takes another's name")) {
        // Makes this entry tie on name with the existing "Smith, John", so books of the two
        // entries fall through to title, year and ID.
        adams->SetNames(QStringLiteral("Smith, John"), QString());
    } else if (change == QLatin1String("new title")) {
        // Every fifth book from index 0 gets a title beginning "aaa" after the first sort.
        for (size_t i = 0; i < collection.books.size(); i += 5)
            collection.books[i]->MainSection().Title = QStringLiteral("aaa %1").arg(i);
    } else if (change == QLatin1String("remove year")) {
        // Leaves every book without a year, so the third key ties everywhere.
        for (TBook* book : collection.books)
            book->PublicationDate().SetYear(nullptr);
    } else if (change == QLatin1String("add author entry")) {
        // Adds a new entry whose name sorts before all the others, after the first sort, and
        // credits it only on the first book.
        auto* person = static_cast<TPersonLookupItem*>(authors->AddNew());
        person->SetNames(QStringLiteral("Aaron, Hank"), QString());
        collection.books.front()->MainSection().Credits().AddCredit(fidAuthor, person);
    } else if (change == QLatin1String("every other book first")) {
        // Each half in order on its own, the whole not, and books of one author in both halves.
        const std::vector<TDataItem*> sorted = list.ItemVector();
        list.Clear();
        // With six sorted items s0 to s5 the list becomes s0 s2 s4 s1 s3 s5.
        for (size_t start : {0, 1}) {
            for (size_t i = start; i < sorted.size(); i += 2)
                list.Add(sorted[i]);
        }
    } else {
        // The same entries in another order: ranks go with the names, not the positions.
        std::vector<std::unique_ptr<TDataItem>> taken;
        // Takes the entries from the end, so taken holds them last first. Adding them back in that
        // order reverses the list: A, B, C becomes C, B, A.
        while (authors->Count() > 0)
            taken.push_back(authors->Take(authors->Items(authors->Count() - 1)));
        for (auto& item : taken)
            authors->AddOwned(std::move(item));
    }
    sortList(list, collection.root, keys, false);
    compareWithPlainSort(list, collection.root, keys, false);
}

void TestSorting::itemsOfTwoCollectionsSortAsPlainSort()
{
    // The first collection has book IDs 1 to 5000 and the second 10000 to 14999. Their section IDs
    // are 500001 and up, and 510000 and up, so no IDs collide.
    TSortCollection first(5000, 1, 1);
    TSortCollection second(5000, 2, 10000);
    TDataRefList list;
    list.CopyReferencesFrom(first.root.Books());
    for (TBook* book : second.books)
        list.Add(book);
    // The ranks of two collections' lists cannot meet: such a sort takes the slow exact way.
    const TKeys keys = {{fidAuthor, 1}, {fidTitle, 1}};
    // The fields come from the first root, while the second collection's books reference entries
    // of the second root's lists.
    sortList(list, first.root, keys, false);
    compareWithPlainSort(list, first.root, keys, false);
}

QTEST_GUILESS_MAIN(TestSorting)
#include "tst_sorting.moc"
