// The new-book defaults and the book roots: the lookup lists of a collection and what the root
// answers about its books.

#include "book.h"

#include "bookvalues.h"
#include "errors.h"
#include "filters.h"

#include "util/regini.h"

// ---------------------------------------------------------------------------------------------
// Defaults

namespace {
// Load and Save put every default in this one settings section and must use the same key names.
const QString kDefaultsSection = QStringLiteral("Defaults");
}

// A missing key takes the fallback given here: InCollection and ReadIt default to true, the two
// date switches to false, the texts to empty and MyRating to 0.
void TBookItemDefaults::Load(TRegIniFile& settings)
{
    InCollection = settings.ReadBool(kDefaultsSection, QStringLiteral("InCollection"), true);
    TodayPurchaseDate = settings.ReadBool(kDefaultsSection, QStringLiteral("TodayPurchaseDate"), false);
    Genre = settings.ReadString(kDefaultsSection, QStringLiteral("Genre"), QString());
    Format = settings.ReadString(kDefaultsSection, QStringLiteral("Format"), QString());
    Country = settings.ReadString(kDefaultsSection, QStringLiteral("Country"), QString());
    Language = settings.ReadString(kDefaultsSection, QStringLiteral("Language"), QString());
    Store = settings.ReadString(kDefaultsSection, QStringLiteral("Store"), QString());
    Owner = settings.ReadString(kDefaultsSection, QStringLiteral("Owner"), QString());
    MyRating = settings.ReadInteger(kDefaultsSection, QStringLiteral("MyRating"), 0);
    UserLookup1 = settings.ReadString(kDefaultsSection, QStringLiteral("UserLookup1"), QString());
    UserLookup2 = settings.ReadString(kDefaultsSection, QStringLiteral("UserLookup2"), QString());
    ReadIt = settings.ReadBool(kDefaultsSection, QStringLiteral("ReadIt"), true);
    TodayReadingDate = settings.ReadBool(kDefaultsSection, QStringLiteral("TodayReadingDate"), false);
}

// Writes the same keys Load reads; renaming a key on one side only makes Load fall back to its
// default.
void TBookItemDefaults::Save(TRegIniFile& settings) const
{
    settings.WriteBool(kDefaultsSection, QStringLiteral("InCollection"), InCollection);
    settings.WriteBool(kDefaultsSection, QStringLiteral("TodayPurchaseDate"), TodayPurchaseDate);
    settings.WriteString(kDefaultsSection, QStringLiteral("Genre"), Genre);
    settings.WriteString(kDefaultsSection, QStringLiteral("Format"), Format);
    settings.WriteString(kDefaultsSection, QStringLiteral("Country"), Country);
    settings.WriteString(kDefaultsSection, QStringLiteral("Language"), Language);
    settings.WriteString(kDefaultsSection, QStringLiteral("Store"), Store);
    settings.WriteString(kDefaultsSection, QStringLiteral("Owner"), Owner);
    settings.WriteInteger(kDefaultsSection, QStringLiteral("MyRating"), MyRating);
    settings.WriteString(kDefaultsSection, QStringLiteral("UserLookup1"), UserLookup1);
    settings.WriteString(kDefaultsSection, QStringLiteral("UserLookup2"), UserLookup2);
    settings.WriteBool(kDefaultsSection, QStringLiteral("ReadIt"), ReadIt);
    settings.WriteBool(kDefaultsSection, QStringLiteral("TodayReadingDate"), TodayReadingDate);
}

// ---------------------------------------------------------------------------------------------
// Roots

QString TBookItemRoot::GetItemGroupName() const
{
    return QStringLiteral("Book");
}

int TBookItemRoot::GetItemGroupLevel() const
{
    return lvSection;
}

// Only the main level has XML paths; any other level gives empty text. An ID with no entry in
// BookXPaths throws EData, e.g. the Start Page row, whose path is null.
QString TBookItemRoot::GetXPath(int fieldID, int level) const
{
    if (level != lvMain)
        return {};
    const auto it = BookXPaths().constFind(fieldID);
    if (it == BookXPaths().constEnd())
        throw EData(QStringLiteral("Field id %1 has no XML tagname.").arg(fieldID));
    return it.value();
}

// True for the ten IDs listed: the index, the ISBN, the two classification numbers, the ISSN, the
// book ID and the four year fields. Every other ID gives false.
bool TBookItemRoot::KeepsValuesWhole(int fieldID) const
{
    switch (fieldID) {
    case fidIndex:
    case fidISBN:
    case fidLCCN:
    case fidDewey:
    case fidISSN:
    case fidBookID:
    case fidPublicationYear:
    case fidPurchaseYear:
    case fidOrigPublicationYear:
    case fidReadingYear:
        return true;
    default:
        return false;
    }
}

int TBookItemRoot::GetFrontImageField() const
{
    return fidFrontCover;
}

int TBookItemRoot::GetBackImageField() const
{
    return fidBackCover;
}

// 26 is the ID the constructor gives the frequency list. Only for that list are the series walked,
// counting each series' frequency as a use; any other list or a null info returns at once.
void TBookItemRoot::CountExtraUsage(const TLookupListInfo* info)
{
    // Series refer to frequencies, so their use counts for the frequency list too.
    if (!info || info->GetID() != 26)
        return;
    if (TLookupList* series = LookupListForFieldID(fidSeries))
        series->CountUsageInList(MetaInfo().FieldByID(fidFrequency));
}

// After the base merge, a series brought in from the other root may point at a frequency entry
// that is not in this root's list. Such a frequency is swapped for this list's entry of the same
// name, which FindOrAdd adds when none exists; series without a frequency are left alone.
void TBookItemRoot::MergeLookupLists(TRootItem& other)
{
    TRootItem::MergeLookupLists(other);
    // Series moved over from the other collection still name that collection's frequencies.
    TLookupList* frequencies = LookupListForFieldID(fidFrequency);
    TLookupList* series = LookupListForFieldID(fidSeries);
    if (!frequencies || !series)
        return;
    for (int i = 0; i < series->Count(); ++i) {
        auto* item = static_cast<TSeriesLookupItem*>(series->Item(i));
        if (item->Frequency && frequencies->IndexOf(item->Frequency) < 0)
            item->Frequency = frequencies->FindOrAdd(item->Frequency->Name());
    }
}

// Sets the counter to zero and clears the field's list usage before the null check, so a null
// field leaves counter at 0. Each book gives its sections through GetSectionsOrMain, and a section
// counts only when it passes both filters; a null filter lets every section through.
void TBookItemRoot::CountSectionUsageFiltered(const TDataField* field, const TFilterFieldRefList* filter, int& counter,
                                              const TFilterFieldRefList* secondFilter)
{
    counter = 0;
    if (TLookupList* list = LookupListForField(field))
        list->ResetUsage();
    if (!field)
        return;
    for (TDataItem* item : Items()) {
        for (TBookSection* section : static_cast<TBookItem*>(item)->GetSectionsOrMain()) {
            if ((!filter || filter->Matches(section)) && (!secondFilter || secondFilter->Matches(section)))
                section->CountUsage(field, false, counter, true);
        }
    }
}

// The meta info is built before SetParts takes it. Each AddLookupList gives the list, its ID, its
// name, its group in LookupListGroups order and the field IDs it serves. One list can serve
// several fields: the year list serves all four year rows, and the author list also serves
// Ghostwriter and Foreword Author.
TBookRoot::TBookRoot()
{
    auto meta = std::make_unique<TBookMetaInfo>(this);
    meta->BuildFields();
    SetParts(std::make_unique<TBookList>(this, this), std::move(meta), std::make_unique<TBookDefaults>());
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 1000, QStringLiteral("Loaned To"), 1, {203});
    AddLookupList(std::make_unique<TYearLookupList>(this, this), 30, QStringLiteral("Year"), 0, {58, 59, 113, 127});
    AddLookupList(std::make_unique<TBookGenreLookupList>(this, this), 1, QStringLiteral("Genre"), 0, {6});
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 25, QStringLiteral("Character"), 3, {49});
    AddLookupList(std::make_unique<TFrequencyLookupList>(this, this), 26, QStringLiteral("Frequency"), 3, {2001});
    AddLookupList(std::make_unique<TSeriesLookupList>(this, this), 2, QStringLiteral("Series"), 0, {10});
    AddLookupList(std::make_unique<TBookFormatLookupList>(this, this), 3, QStringLiteral("Format"), 0, {11});
    AddLookupList(std::make_unique<TBookPublisherLookupList>(this, this), 5, QStringLiteral("Publisher"), 0,
                  {13, 110});
    AddLookupList(std::make_unique<TSortLookupList>(this, this), 7, QStringLiteral("Printed By"), 3, {17});
    AddLookupList(std::make_unique<TCountryLookupList>(this, this), 8, QStringLiteral("Country"), 3, {18, 111});
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 10, QStringLiteral("Translator"), 2, {15});
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 23, QStringLiteral("Cover Artist"), 2, {47});
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 24, QStringLiteral("Editor"), 2, {48});
    AddLookupList(std::make_unique<TLanguageLookupList>(this, this), 12, QStringLiteral("Language"), 3, {20, 112});
    AddLookupList(std::make_unique<TSortLookupList>(this, this), 13, QStringLiteral("Store"), 1, {24});
    AddLookupList(std::make_unique<TConditionLookupList>(this, this), 14, QStringLiteral("Condition"), 1, {28});
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 15, QStringLiteral("Owner"), 1, {29});
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 27, QStringLiteral("User Lookup 1"), 4, {55});
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 28, QStringLiteral("User Lookup 2"), 4, {56});
    AddLookupList(std::make_unique<TSortLookupList>(this, this), 29, QStringLiteral("Location"), 1, {57});
    AddLookupList(std::make_unique<TSortLookupList>(this, this), 52, QStringLiteral("Edition"), 3, {106});
    AddLookupList(std::make_unique<TSortLookupList>(this, this), 53, QStringLiteral("Paper Type"), 3, {115});
    AddLookupList(std::make_unique<TExtrasLookupList>(this, this), 54, QStringLiteral("Extras"), 3, {114});
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 4, QStringLiteral("Author"), 0, {12, 103, 104});
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 9, QStringLiteral("Illustrator"), 2, {14});
    AddLookupList(std::make_unique<TPersonLookupList>(this, this), 11, QStringLiteral("Photographer"), 2, {16});
    AddLookupList(std::make_unique<TSortLookupList>(this, this), 17, QStringLiteral("Volume"), 3, {41});
    Clear();
}

TBookRoot::~TBookRoot()
{
    // Books refer to lookup items and loans; free them while those still exist.
    Items().FreeAll();
}

// A new root with its own lists and fields but no books; nothing of this root is copied.
std::unique_ptr<TRootItem> TBookRoot::CreateSameRoot() const
{
    return std::make_unique<TBookRoot>();
}

// Compares the stored ISBN exactly, without CleanISBN, so "0-306-40615-2" does not find a book
// stored as "0306406152". Returns the first match in list order, or null.
TBook* TBookRoot::FindBookByISBN(const QString& text) const
{
    for (int i = 0; i < Books().Count(); ++i) {
        if (Book(i)->ISBN == text)
            return Book(i);
    }
    return nullptr;
}

// The cast takes AddNew on the book list to create a TBook.
TBook* TBookRoot::AddBook()
{
    return static_cast<TBook*>(Books().AddNew());
}
