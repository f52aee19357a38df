/*
 * Fills a TBookRoot with synthetic books drawn from one QRandomGenerator seeded from the options.
 * Run first builds pools of lookup items (authors, publishers, series, locations, years) and then
 * creates the books in order. Each book draws from those pools and from lookup lists the root
 * already has. Every list is sorted once at the end and the next free index is set. Every random
 * draw goes through m_random in a fixed sequence, so the same seed and book count reproduce the
 * same collection, while adding, removing or reordering any draw changes every book after it.
 */
#include "generator.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/textutil.h"

#include <QDate>
#include <QRandomGenerator>

#include <cmath>

namespace {

// The name tables are combined by index in MakePools, so their lengths decide when names repeat:
// 50 first names by 63 last names give 3150 distinct authors before the initial is added.
const char* const kFirstNames[] = {
    "Anna",   "James",  "Maria",   "Robert", "Elena",  "Thomas", "Sofia",  "David",  "Laura",   "Peter",
    "Clara",  "Daniel", "Ingrid",  "Samuel", "Agnes",  "Victor", "Helen",  "Oscar",  "Marta",   "Hugo",
    "Lucia",  "Arthur", "Greta",   "Felix",  "Irene",  "Martin", "Nora",   "Walter", "Olivia",  "Henry",
    "Rosa",   "Albert", "Alice",   "George", "Emma",   "Jan",    "Pieter", "Willem", "Johanna", "Kees",
    "Yuki",   "Kenji",  "Amara",   "Tariq",  "Leila",  "Omar",   "Priya",  "Ravi",   "Mei",     "Chen"};

const char* const kLastNames[] = {
    "Smith",    "Johnson",   "Brown",    "Taylor",  "Wilson",  "Davies",   "Evans",    "Thomas",  "Roberts",
    "Walker",   "Wright",    "Hughes",   "Green",   "Hall",    "Wood",     "Clarke",   "Harris",  "Lewis",
    "Martin",   "Jackson",   "Moore",    "White",   "Baker",   "Turner",   "Parker",   "Cooper",  "Morris",
    "Ward",     "Bennett",   "Gray",     "Fischer", "Weber",   "Becker",   "Hoffmann", "Schulz",  "Koch",
    "de Vries", "van Dijk",  "Bakker",   "Visser",  "Smit",    "Mulder",   "Bos",      "Dubois",  "Moreau",
    "Laurent",  "Lefebvre",  "Rossi",    "Russo",   "Ferrari", "Esposito", "Garcia",   "Lopez",   "Martinez",
    "Novak",    "Kowalski",  "Lindqvist", "Berg",   "Nilsson", "Tanaka",   "Sato",     "Okafor",  "Haddad"};

const char* const kTitleAdjectives[] = {
    "Silent", "Hidden",  "Last",   "Golden", "Broken",    "Distant", "Secret", "Forgotten", "Burning", "Winter",
    "Summer", "Crimson", "Hollow", "Iron",   "Glass",     "Lost",    "Wild",   "Quiet",     "Endless", "Northern",
    "Pale",   "Bright",  "Sunken", "Second", "Invisible", "Restless"};

const char* const kTitleNouns[] = {
    "Garden",  "River",    "Kingdom", "Library",  "Mirror",  "Harbour", "Station", "Orchard",  "Tower",  "Voyage",
    "Archive", "Mountain", "Island",  "Letter",   "Machine", "Forest",  "Country", "Daughter", "Winter", "Engine",
    "Shadow",  "City",     "House",   "Lighthouse", "Map",   "Year",    "Sea",     "Bridge",   "Star",   "Clock"};

const char* const kPublisherWords[] = {"North", "Harbour", "Meridian", "Oak", "Lantern", "Quill", "Beacon",
                                       "Cedar", "Atlas",   "Blue",     "Iron", "Little", "Grand", "Riverside"};
const char* const kPublisherKinds[] = {"Press", "Books", "Publishing", "House", "& Sons", "Editions"};

const char* const kSeriesWords[] = {"Chronicles", "Saga", "Cycle", "Mysteries", "Trilogy", "Adventures", "Tales"};

const char* const kNoteSentences[] = {
    "Signed by the author on the title page.", "Bought at a second-hand book fair.",
    "Slight foxing on the first pages.",       "A gift from a friend.",
    "Read twice; worth a third time.",          "Dust jacket has a small tear.",
    "Part of a boxed set.",                     "Pencil notes in the margins.",
    "First printing with the misprint on page 12.", "Recommended by the local library."};

const char* const kLocations[] = {"Living room", "Study", "Bedroom", "Attic", "Office", "Shelf A", "Shelf B"};

class TGenerator
{
public:
    // The seed goes straight into m_random, which makes the whole run repeatable.
    TGenerator(TBookRoot& root, const TGeneratorOptions& options)
        : m_root(root)
        , m_options(options)
        , m_random(options.seed)
    {
    }

    // Pools must exist before the books, which only point into them.
    void Run()
    {
        MakePools();
        TBookList& books = m_root.Books();
        books.SetCapacity(m_options.books);
        for (int i = 0; i < m_options.books; ++i)
            MakeBook(i);
        // Sorting happens once here, after every item is added, and never per insertion.
        for (int i = 0; i < m_root.MetaInfo().LookupLists().Count(); ++i)
            m_root.MetaInfo().LookupLists().Info(i)->List()->SortBySortName();
        // Books get indices 1 to books, so the next free index is one past the last, e.g. 1001
        // after 1000 books.
        m_root.SetNextIndex(m_options.books + 1);
    }

private:
    // The array length is deduced from the parameter, so the draw always lies within 0 to N-1.
    template<class T, size_t N> const char* Pick(const T (&array)[N]) { return array[m_random.bounded(int(N))]; }

    int Bounded(int limit) { return int(m_random.bounded(limit)); }

    TLookupList* List(int fieldID) const { return m_root.LookupListForFieldID(fieldID); }

    // Items are created directly: adding by name keeps a list sorted after every entry, which is
    // far too slow for tens of thousands of generated names. The lists are sorted once at the end.
    template<class Item> Item* NewItem(int fieldID) { return static_cast<Item*>(List(fieldID)->AddNew()); }

    // Author names are assigned in index order, not at random: i=0 gives Anna Smith, i=49 Chen
    // Smith, i=50 Anna Johnson. Index 3150 starts a second generation, "Anna B." Smith, so names
    // stay distinct.
    void MakePools()
    {
        // About one author for every four books, the first ones far more prolific than the rest.
        const int authorCount = std::max(8, m_options.books / 4);
        for (int i = 0; i < authorCount; ++i) {
            auto* person = NewItem<TPersonLookupItem>(fidAuthor);
            const QString first = QString::fromLatin1(kFirstNames[i % std::size(kFirstNames)]);
            const QString last = QString::fromLatin1(kLastNames[(i / std::size(kFirstNames)) % std::size(kLastNames)]);
            const int generation = int(i / (std::size(kFirstNames) * std::size(kLastNames)));
            person->SetFirstName(generation == 0 ? first
                                                 : first + QLatin1Char(' ') + QChar(QLatin1Char('A' + generation % 26))
                                     + QLatin1Char('.'));
            person->SetSortName(last);
            person->BuildDisplayName();
            m_authors.push_back(person);
        }
        // The 14 words by 6 kinds give 84 publishers; i=15 is "Harbour Books".
        for (size_t i = 0; i < std::size(kPublisherWords) * std::size(kPublisherKinds); ++i) {
            auto* publisher = NewItem<TURLLookupItem>(fidPublisher);
            publisher->SetName(QStringLiteral("%1 %2").arg(
                QString::fromLatin1(kPublisherWords[i % std::size(kPublisherWords)]),
                QString::fromLatin1(kPublisherKinds[i / std::size(kPublisherWords)])));
        }
        TLookupList* publishers = List(fidPublisher); // the built-in ones take part too
        for (int i = 0; i < publishers->Count(); ++i)
            m_publishers.push_back(publishers->Item(i));
        // With 1000 books this gives 25 series. Names cycle through 30 nouns by 7 words, e.g. i=31
        // is "The River Saga". From i=210 on, the number is appended to keep names unique.
        const int seriesCount = std::max(4, m_options.books / 40);
        for (int i = 0; i < seriesCount; ++i) {
            auto* series = NewItem<TSeriesLookupItem>(fidSeries);
            series->SetName(QStringLiteral("The %1 %2")
                                .arg(QString::fromLatin1(kTitleNouns[i % std::size(kTitleNouns)]),
                                     QString::fromLatin1(kSeriesWords[(i / std::size(kTitleNouns))
                                                                      % std::size(kSeriesWords)]))
                            + (i >= int(std::size(kTitleNouns) * std::size(kSeriesWords))
                                   ? QStringLiteral(" %1").arg(i)
                                   : QString()));
            series->SplitDisplayName();
            series->IssueCount = 3 + Bounded(8);
            m_series.push_back(series);
        }
        for (const char* location : kLocations) {
            auto* item = NewItem<TSortLookupItem>(fidLocation);
            item->SetName(QString::fromLatin1(location));
            m_locations.push_back(item);
        }
        // An existing year item is reused rather than duplicated, so m_years[k] is always the year
        // 1900+k. MakeBook relies on this when it indexes by year minus 1900.
        TLookupList* years = List(fidPublicationYear);
        for (int year = 1900; year <= 2024; ++year) {
            const QString name = QString::number(year);
            TLookupItem* item = years->FindByName(name);
            if (!item) {
                item = static_cast<TLookupItem*>(years->AddNew());
                item->SetName(name);
            }
            m_years.push_back(item);
        }
    }

    TLookupItem* Author()
    {
        // A skewed pick: squaring a uniform number favours the front of the pool.
        const double u = m_random.generateDouble();
        // u*u stays below 1, so the index is always in range. Half of all picks (u < 0.5) land in
        // the first quarter of the pool, e.g. index below 62 of 250.
        return m_authors[size_t(u * u * double(m_authors.size()))];
    }

    TLookupItem* AnyOf(TLookupList* list)
    {
        // An empty list yields nullptr instead of drawing from Bounded(0).
        return list->Count() ? list->Item(Bounded(list->Count())) : nullptr;
    }

    QString Title()
    {
        // Four patterns with equal odds; the last pluralises the noun, e.g. "Silent Gardens".
        switch (Bounded(4)) {
        case 0:
            return QStringLiteral("The %1 %2").arg(QString::fromLatin1(Pick(kTitleAdjectives)),
                                                   QString::fromLatin1(Pick(kTitleNouns)));
        case 1:
            return QStringLiteral("%1 of the %2").arg(QString::fromLatin1(Pick(kTitleNouns)),
                                                      QString::fromLatin1(Pick(kTitleNouns)));
        case 2:
            return QStringLiteral("A %1 %2").arg(QString::fromLatin1(Pick(kTitleAdjectives)),
                                                 QString::fromLatin1(Pick(kTitleNouns)));
        default:
            return QStringLiteral("%1 %2s").arg(QString::fromLatin1(Pick(kTitleAdjectives)),
                                               QString::fromLatin1(Pick(kTitleNouns)));
        }
    }

    // The prefix 978 plus nine random digits is weighted 1,3,1,3… over 12 digits. A sum of 93
    // gives check digit 7. The outer % 10 turns a sum ending in 0 into check digit 0 instead of
    // 10.
    QString Isbn13()
    {
        QString digits = QStringLiteral("978");
        for (int i = 0; i < 9; ++i)
            digits.append(QChar(QLatin1Char('0' + Bounded(10))));
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += (digits.at(i).unicode() - '0') * (i % 2 == 0 ? 1 : 3);
        digits.append(QChar(QLatin1Char('0' + (10 - sum % 10) % 10)));
        return digits;
    }

    // Only titles with a leading "The " or "A " get an article and a sort title: "The Silent
    // Garden" becomes "The" and "Silent Garden". "Garden of the River" keeps empty fields.
    void SplitTitle(TSection& section, const QString& title)
    {
        section.Title = title;
        if (title.startsWith(QLatin1String("The ")) || title.startsWith(QLatin1String("A "))) {
            const int space = title.indexOf(QLatin1Char(' '));
            section.TitleThe = title.left(space);
            section.TitleSort = title.mid(space + 1);
        }
    }

    void MakeBook(int n)
    {
        TBook* book = m_root.AddBook();
        book->SetIndex(n + 1);
        TBookSection& main = book->MainSection();
        SplitTitle(main, Title());
        if (Bounded(5) == 0)
            main.SubTitle = QStringLiteral("A Novel");
        // 80% of books get one author and the rest split evenly between two and three. The second
        // draw happens only in that 20% case, which shifts the random sequence.
        const int authors = Bounded(10) < 8 ? 1 : (Bounded(2) ? 2 : 3);
        for (int a = 0; a < authors; ++a)
            main.Credits().AddCredit(fidAuthor, Author());
        if (Bounded(12) == 0)
            main.Credits().AddCredit(fidEditor, Author());
        main.Rating = Bounded(11);
        main.PageCount = 80 + Bounded(900);
        if (Bounded(6) == 0) {
            main.Series = m_series[size_t(Bounded(int(m_series.size())))];
            // The issue number always lies within the series' IssueCount, between 1 and 10.
            book->IssueNr = 1 + Bounded(static_cast<TSeriesLookupItem*>(main.Series)->IssueCount);
        }
        if (Bounded(3) == 0)
            main.Notes = QString::fromLatin1(Pick(kNoteSentences));
        if (Bounded(4) == 0)
            main.Plot = QStringLiteral("A story of %1 and %2.")
                            .arg(QString::fromLatin1(Pick(kTitleNouns)).toLower(),
                                 QString::fromLatin1(Pick(kTitleNouns)).toLower());
        book->InCollection = Bounded(20) != 0;
        book->Rare = Bounded(50) == 0;
        book->ReadIt = Bounded(3) != 0;
        book->ISBN = Isbn13();
        book->Publisher = m_publishers[size_t(Bounded(int(m_publishers.size())))];
        book->Format = AnyOf(List(fidFormat));
        book->Language = Bounded(4) ? List(fidLanguage)->FindByName(QStringLiteral("English")) : AnyOf(List(fidLanguage));
        book->Country = Bounded(3) ? nullptr : AnyOf(List(fidCountry));
        book->Condition = AnyOf(List(fidCondition));
        book->Location = m_locations[size_t(Bounded(int(m_locations.size())))];
        book->Genres().Add(AnyOf(List(fidGenre)));
        if (Bounded(4) == 0)
            book->Genres().Add(AnyOf(List(fidGenre)));
        // sqrt skews years toward the present: u=0.25 gives 1962, and half the books fall after
        // 1988. sqrt(u) stays below 1, so the year tops out at 2024; the min only keeps the
        // m_years index within 0–124.
        const int year = 1900 + int(std::sqrt(m_random.generateDouble()) * 125.0);
        book->PublicationDate().SetYear(m_years[size_t(std::min(year, 2024) - 1900)]);
        if (Bounded(2) == 0)
            book->PublicationDate().SetMonth(1 + Bounded(12));
        // Cover prices run from 49900 to 499800 in steps of 100.
        book->CoverPrice = (499 + Bounded(4500)) * 100;
        if (Bounded(2) == 0) {
            // Between 40% and 100% of the cover price, truncated: 100000 at 70 gives 70000.
            book->PurchasePrice = book->CoverPrice * (40 + Bounded(61)) / 100;
            // The latest date, 8999 days on, falls in 2024, so the year index stays inside
            // m_years.
            const QDate bought = QDate(2000, 1, 1).addDays(Bounded(9000));
            book->PurchaseDate().SetYear(m_years[size_t(bought.year() - 1900)]);
            book->PurchaseDate().SetMonth(bought.month());
            book->PurchaseDate().SetDay(bought.day());
        }
        book->Height = 170 + Bounded(80);
        book->Width = 105 + Bounded(60);
        book->Printing = 1 + Bounded(5);
        book->FirstEdition = book->Printing == 1 && Bounded(3) == 0;
        // With sectionsEvery 25, books n=24, 49, … (the 25th, 50th) get sections. The > 0 test
        // keeps a value of 0 from reaching the modulo.
        if (m_options.sectionsEvery > 0 && n % m_options.sectionsEvery == m_options.sectionsEvery - 1)
            MakeSections(*book);
    }

    // Three to eight sections follow one another: each starts where the previous ended, e.g. start
    // 5 with 20 pages puts the next at 25.
    void MakeSections(TBook& book)
    {
        const int count = 3 + Bounded(6);
        int page = 1 + Bounded(10);
        for (int s = 0; s < count; ++s) {
            auto* section = static_cast<TBookSection*>(book.Sections().AddNew());
            SplitTitle(*section, Title());
            section->StartPage = page;
            section->PageCount = 8 + Bounded(40);
            page += section->PageCount;
            if (Bounded(3) == 0)
                section->Credits().AddCredit(fidAuthor, Author());
        }
    }

    TBookRoot& m_root;
    TGeneratorOptions m_options;
    QRandomGenerator m_random;
    // The pools hold pointers to items in the root's lookup lists, so they are valid only while
    // the root lives.
    std::vector<TLookupItem*> m_authors;
    std::vector<TLookupItem*> m_publishers;
    std::vector<TLookupItem*> m_series;
    std::vector<TLookupItem*> m_locations;
    std::vector<TLookupItem*> m_years;
};

} // namespace

// A temporary generator runs once; nothing of it outlives the call.
void GenerateCollection(TBookRoot& root, const TGeneratorOptions& options)
{
    TGenerator(root, options).Run();
}
