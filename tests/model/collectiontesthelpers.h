/*
 * ScriptedReporter installs itself as the model's reporter for its lifetime. It collects infos,
 * errors and questions in public lists and answers yes/no questions from a queue the test fills
 * beforehand. listOf and addLookup reach and grow a root's lookup lists by field ID, and
 * bookTitled finds a book by its main title. markedThumbnail and fillRichCollection build test
 * data. fillRichCollection adds six books, gives the first nearly every value, and ties credits,
 * sections, a series and loans to that first book.
 */
#pragma once

// Shared by the collection tests: a reporter that records what the model tells the user and
// answers questions from a script, and short ways to reach the lists of a book root.

#include "model/book.h"
#include "model/bitmap.h"
#include "model/loan.h"
#include "model/reporter.h"

#include <QStringList>

#include <deque>

namespace testsupport {

class ScriptedReporter final : public IReporter
{
public:
    // Installs this object as the process-wide reporter and keeps whichever was installed before.
    // The destructor puts that one back, so reporters created in nested scopes must end in reverse
    // order for each to restore the right predecessor.
    ScriptedReporter() { m_previous = SetReporter(this); }
    ~ScriptedReporter() override { SetReporter(m_previous); }
    // Copying is barred because only this object was passed to SetReporter; a copy would not be
    // the installed reporter, yet it would still restore the saved one when destroyed.
    ScriptedReporter(const ScriptedReporter&) = delete;
    ScriptedReporter& operator=(const ScriptedReporter&) = delete;

    void ShowInfo(const QString& text) override { infos.append(text); }
    void ShowError(const QString& text) override { errors.append(text); }
    // Every question is recorded, and each call consumes at most one queued answer from the front.
    // With answers {true, false}, the first question gets Yes, the second No, and any later ones
    // No as well.
    bool AskYesNo(const QString& text) override
    {
        questions.append(text);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Never touches the answers queue: every three-way question is recorded and cancelled, so
    // queued answers stay reserved for AskYesNo.
    Answer AskYesNoCancel(const QString& text) override
    {
        questions.append(text);
        return Cancel;
    }

    // The tests read these lists after exercising the model; each message or question is appended
    // in the order it was raised.
    QStringList infos;
    QStringList errors;
    QStringList questions;
    std::deque<bool> answers; // for AskYesNo, in order; No when empty

private:
    // Reporter that was active before construction, put back by the destructor.
    IReporter* m_previous = nullptr;
};

// Passes straight through to the root's own list search. The helpers below use the result
// directly, so they are called with field IDs that have a list.
inline TLookupList* listOf(const TRootItem& root, int fieldID)
{
    return root.LookupListForFieldID(fieldID);
}

// AddByName's result is cast to T without a check, so T must be the item type that list creates.
// Examples are TPersonLookupItem for fidAuthor or TSeriesLookupItem for fidSeries; the default
// keeps the plain base type.
template<class T = TLookupItem> T* addLookup(const TRootItem& root, int fieldID, const QString& name)
{
    return static_cast<T*>(listOf(root, fieldID)->AddByName(name));
}

// Linear scan by main-section title that returns the first exact match, or nullptr when no book
// has that title.
inline TBook* bookTitled(const TBookRoot& root, const QString& title)
{
    for (int i = 0; i < root.Books().Count(); ++i) {
        if (root.Book(i)->MainSection().Title == title)
            return root.Book(i);
    }
    return nullptr;
}

// A thumbnail that tells itself apart: a fill colour and one marked pixel.
inline TThumbnail markedThumbnail(quint32 color, int mark)
{
    TThumbnail picture;
    picture.Fill(color);
    // The mark is a row-major index into the square thumbnail: column mark % Size, row mark /
    // Size. The same number goes into the low bits of an opaque colour, so thumbnails with
    // different marks below Size * Size differ in both the place and the value of that pixel.
    picture.SetPixel(mark % TThumbnail::Size, mark / TThumbnail::Size, 0xFF000000u | quint32(mark));
    return picture;
}

// A collection that uses every kind of value the file stores: six books (five with thumbnails),
// sections, credits of several roles, characters, a series with frequency, genres, extras,
// partial dates, money, a field label, and two loans of the first book (one returned).
inline void fillRichCollection(TBookRoot& root)
{
    // A custom label for the title field makes the field table itself part of what has to be kept.
    root.MetaInfo().FieldByID(fidTitle)->SetLabel(QStringLiteral("Name of the book"));
    auto* frank = addLookup<TPersonLookupItem>(root, fidAuthor, QStringLiteral("Frank Herbert"));
    frank->SetFirstName(QStringLiteral("Frank"));
    frank->SetSortName(QStringLiteral("Herbert"));
    frank->SetURL(QStringLiteral("http://dune.example/frank"));
    auto* brian = addLookup(root, fidAuthor, QStringLiteral("Brian Herbert"));
    auto* ghost = addLookup(root, fidGhostwriter, QStringLiteral("Ghost Writer"));
    auto* illustrator = addLookup(root, fidIllustrator, QStringLiteral("John Schönherr"));
    auto* translator = addLookup(root, fidTranslator, QStringLiteral("Tr Anslator"));
    auto* editor = addLookup(root, fidEditor, QStringLiteral("Ed Itor"));
    auto* artist = addLookup(root, fidCoverArtist, QStringLiteral("Art Ist"));
    auto* photographer = addLookup(root, fidPhotographer, QStringLiteral("Photo Grapher"));
    auto* paul = addLookup(root, fidCharacter, QStringLiteral("Paul Atreides"));
    auto* jessica = addLookup(root, fidCharacter, QStringLiteral("Lady Jessica"));
    // Typed so that the series-only values below can be set; the frequency is picked by name from
    // its list rather than added.
    auto* series = addLookup<TSeriesLookupItem>(root, fidSeries, QStringLiteral("Dune Chronicles"));
    series->IssueCount = 6;
    series->Complete = true;
    series->ISSN = QStringLiteral("1234-5678");
    series->Frequency = listOf(root, fidFrequency)->FindByName(QStringLiteral("Irregular"));
    // Display name, sort name and article are all set separately, so display and sorting of the
    // genre can differ.
    auto* spaceOpera = addLookup<TSortLookupItem>(root, fidGenre, QStringLiteral("The Space Opera"));
    spaceOpera->SetSortName(QStringLiteral("Space Opera"));
    spaceOpera->SetThe(QStringLiteral("The"));
    auto* chilton = addLookup<TURLLookupItem>(root, fidPublisher, QStringLiteral("Chilton"));
    chilton->SetURL(QStringLiteral("http://chilton.example"));
    auto* borrower = addLookup(root, fidLoanedTo, QStringLiteral("Ann Reader"));
    // Years go through FindOrAdd, so a repeated year reuses one list item instead of adding a
    // second one. Both extra sections, for example, share the item for 1964.
    auto year = [&root](const char* text) { return listOf(root, fidPublicationYear)->FindOrAdd(QString::fromLatin1(text)); };

    const quint32 colors[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u, 0xFF102030u};
    // Six books numbered 1 to 6. Even i gets Frank Herbert as author and odd i Brian Herbert. Book
    // 4 (i == 3) is not in the collection, and book 6 (i == 5) gets no thumbnail, which is also
    // why colors has only five entries.
    for (int i = 0; i < 6; ++i) {
        TBook* book = root.AddBook();
        book->SetIndex(i + 1);
        book->MainSection().Title = QStringLiteral("Book %1").arg(i + 1);
        book->MainSection().Credits().AddCredit(fidAuthor, i % 2 ? brian : frank);
        book->InCollection = i != 3;
        book->Genres().Add(listOf(root, fidGenre)->FindByName(QStringLiteral("Science Fiction")));
        if (i != 5) {
            // Marks are 0, 37, 74, 111 and 148, so each thumbnail differs from the others in both
            // fill and marked pixel.
            const TThumbnail picture = markedThumbnail(colors[i], i * 37);
            book->SetThumbnail(&picture);
        }
    }
    // One past the highest index set by hand in the loop above, which was 6.
    root.SetNextIndex(7);

    // Book 1 carries nearly every book-level value, including edge values. These are issue number
    // 0, a cover price of 1, a negative width, a front cover path with a space, and a back cover
    // path with a drive letter and backslashes.
    TBook* book = root.Book(0);
    book->Genres().Add(spaceOpera);
    book->Extras().Add(listOf(root, fidExtras)->FindByName(QStringLiteral("Map")));
    book->Extras().Add(listOf(root, fidExtras)->FindByName(QStringLiteral("Dust Jacket")));
    book->FrontCoverFile = QStringLiteral("covers/dune front.jpg");
    book->BackCoverFile = QStringLiteral("C:\\covers\\dune back.jpg");
    book->URL = QStringLiteral("http://dune.example");
    book->ISBN = QStringLiteral("0801950775");
    book->IssueNr = 0;
    book->PurchasePrice = 125000;
    book->CurrentValue = 99999;
    book->CoverPrice = 1;
    // Three degrees of partial date: the purchase date is complete, the publication date has no
    // day, and the reading date has only a year.
    book->PurchaseDate().SetYear(year("1999"));
    book->PurchaseDate().SetMonth(2);
    book->PurchaseDate().SetDay(28);
    book->PublicationDate().SetYear(year("1965"));
    book->PublicationDate().SetMonth(8);
    book->ReadingDate().SetYear(year("2001"));
    book->Rare = true;
    book->Format = listOf(root, fidFormat)->FindByName(QStringLiteral("Hardcover"));
    book->Publisher = chilton;
    book->PrintedBy = addLookup(root, fidPrintedBy, QStringLiteral("Rand Printing"));
    book->Country = listOf(root, fidCountry)->FindByName(QStringLiteral("USA"));
    book->Language = listOf(root, fidLanguage)->FindByName(QStringLiteral("English"));
    book->Store = addLookup(root, fidStore, QStringLiteral("Books & Co"));
    book->Condition = listOf(root, fidCondition)->FindByName(QStringLiteral("Fine"));
    book->OwnerPerson = addLookup(root, fidOwner, QStringLiteral("Own Er"));
    book->Location = addLookup(root, fidLocation, QStringLiteral("Shelf 3"));
    book->LCCN = QStringLiteral("PZ3.H4125");
    book->Dewey = QStringLiteral("813.54");
    book->Dedication = QStringLiteral("To the people whose labors go beyond ideas");
    book->Edition = addLookup(root, fidEdition, QStringLiteral("First"));
    book->Printing = 2;
    book->PaperType = addLookup(root, fidPaperType, QStringLiteral("Acid-free"));
    book->FirstEdition = true;
    book->Height = 24;
    book->Width = -16;
    book->Volume = addLookup(root, fidVolume, QStringLiteral("I"));
    book->ReadIt = true;

    TBookSection& main = book->MainSection();
    main.TitleSort = QStringLiteral("Dune (sort)");
    main.TitleThe = QStringLiteral("The");
    main.SubTitle = QStringLiteral("A novel");
    // A CRLF line break here and non-ASCII characters in the notes and the illustrator's name give
    // a round trip text that must come back unchanged.
    main.Plot = QStringLiteral("Line one\r\nLine two");
    main.Notes = QStringLiteral("Notes ✓");
    main.Credits().AddCredit(fidGhostwriter, ghost);
    main.Credits().AddCredit(fidIllustrator, illustrator);
    main.Credits().AddCredit(fidTranslator, translator);
    main.Credits().AddCredit(fidEditor, editor);
    main.Credits().AddCredit(fidCoverArtist, artist);
    main.Credits().AddCredit(fidPhotographer, photographer);
    // Brian Herbert is foreword author while Frank Herbert is author, so one book credits two
    // people and one of them again in a second role.
    main.Credits().AddCredit(fidForewordAuthor, brian);
    main.Rating = 9;
    main.StartPage = 1;
    main.PageCount = 412;
    main.UserText1 = QStringLiteral("u1");
    main.UserText2 = QStringLiteral("u2");
    main.UserLookup1 = addLookup(root, fidUserLookup1, QStringLiteral("Look One"));
    main.UserLookup2 = addLookup(root, fidUserLookup2, QStringLiteral("Look Two"));
    main.Characters().Add(paul);
    main.Characters().Add(jessica);
    main.Series = series;
    main.OrigTitle = QStringLiteral("Dune World");
    main.OrigSubtitle = QStringLiteral("Serial");
    main.OrigPublisher = listOf(root, fidOrigPublisher)->FindByName(QStringLiteral("Penguin"));
    main.OrigCountry = listOf(root, fidOrigCountry)->FindByName(QStringLiteral("Canada"));
    main.OrigLanguage = listOf(root, fidOrigLanguage)->FindByName(QStringLiteral("French"));
    main.OrigPublicationDate().SetYear(year("1963"));
    main.OrigPublicationDate().SetMonth(12);
    main.OrigPublicationDate().SetDay(1);

    // Two extra sections. Part 1 has pages 1 to 200, rating 3, Frank, Paul, no series and Orig 0.
    // Part 2 starts at page 201, with rating 4, Brian, Jessica, the series and Orig 1.
    for (int s = 0; s < 2; ++s) {
        auto* section = static_cast<TBookSection*>(book->Sections().AddNew());
        section->Title = QStringLiteral("Part %1").arg(s + 1);
        section->StartPage = 1 + s * 200;
        section->PageCount = 200;
        section->Rating = s + 3;
        section->Credits().AddCredit(fidAuthor, s ? brian : frank);
        section->Characters().Add(s ? jessica : paul);
        section->Series = s ? series : nullptr;
        section->OrigTitle = QStringLiteral("Orig %1").arg(s);
        section->OrigPublicationDate().SetYear(year("1964"));
    }

    // Book 2 already has Brian as author from the loop, so this gives it two author credits.
    TBook* other = root.Book(1);
    other->IssueNr = 42;
    other->MainSection().Credits().AddCredit(fidAuthor, frank);

    // Both loans are of book 1 to the same borrower. The first has a return date and so is
    // finished; the second has none and becomes the current loan. Dates have fractional parts, so
    // storing only whole values would lose information.
    auto* returned = static_cast<TLoanInfo*>(root.Loans().AddNew());
    returned->SetLoanedItem(book);
    returned->SetLoanDate(45000.25);
    returned->SetLoanPeriod(14);
    returned->SetBorrower(borrower);
    returned->SetReturnDate(45010.5);
    auto* current = static_cast<TLoanInfo*>(root.Loans().AddNew());
    current->SetLoanedItem(book);
    current->SetLoanDate(45100.0);
    current->SetLoanPeriod(21);
    current->SetBorrower(borrower);
    current->SetNotes(QStringLiteral("careful with the map"));
    book->SetCurrentLoan(current);
}

} // namespace testsupport
