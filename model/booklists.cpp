// The series lookup item and the book lookup lists with their built-in entries.

#include "book.h"

#include "bookvalues.h"
#include "filer.h"

using namespace bookvalues;

// ---------------------------------------------------------------------------------------------
// Series

std::unique_ptr<TDataItem> TSeriesLookupItem::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    // Gives an empty series item with the given owner and container; unlike Duplicate it copies
    // none of this item's values.
    return std::make_unique<TSeriesLookupItem>(owner, container);
}

// The base call copies the sort item's part and the cast takes that copy to be a series item; the
// four series values follow. Frequency is copied as a pointer, so the copy names the same
// frequency entry even when it goes to another collection.
std::unique_ptr<TDataItem> TSeriesLookupItem::Duplicate(TDataObject* owner, TDataObject* container,
                                                        bool keepID) const
{
    auto copy = TSortLookupItem::Duplicate(owner, container, keepID);
    auto* series = static_cast<TSeriesLookupItem*>(copy.get());
    series->IssueCount = IssueCount;
    series->Frequency = Frequency;
    series->Complete = Complete;
    series->ISSN = ISSN;
    return copy;
}

// Answers the four values only a series has, and hands every other field, and a null field, to the
// sort item.
QString TSeriesLookupItem::getValueAsText(const TDataField* field) const
{
    if (field) {
        switch (field->FieldID()) {
        case fidIssueCount: return NumberOrEmpty(IssueCount);
        case fidFrequency: return CaptionOf(Frequency);
        case fidComplete: return YesNo(Complete);
        case fidISSN: return ISSN;
        default: break;
        }
    }
    return TSortLookupItem::getValueAsText(field);
}

int TSeriesLookupItem::getValueAsInteger(const TDataField* field) const
{
    if (field && field->FieldID() == fidIssueCount)
        return IssueCount;
    return TSortLookupItem::getValueAsInteger(field);
}

TLookupItem* TSeriesLookupItem::getValueAsLookupItem(const TDataField* field, bool inherit) const
{
    if (field && field->FieldID() == fidFrequency)
        return Frequency;
    return TSortLookupItem::getValueAsLookupItem(field, inherit);
}

int TSeriesLookupItem::getValueAsBoolean(const TDataField* field) const
{
    if (field && field->FieldID() == fidComplete)
        return Complete ? 1 : 0;
    return TSortLookupItem::getValueAsBoolean(field);
}

// A frequency is stored as given; mode and oldItem only reach the base class for its own fields.
void TSeriesLookupItem::setValueAsLookupItem(const TDataField* field, TLookupItem* item, int mode,
                                             TLookupItem* oldItem)
{
    if (field && field->FieldID() == fidFrequency) {
        Frequency = item;
        return;
    }
    TSortLookupItem::setValueAsLookupItem(field, item, mode, oldItem);
}

// Two series match only when the other item is a series too and name, issue count, flag, frequency
// and ISSN all agree. The frequency is compared by pointer, so equal names in two frequency lists
// do not match.
bool TSeriesLookupItem::IsSameItem(const TDataItem* other) const
{
    auto* series = dynamic_cast<const TSeriesLookupItem*>(other);
    return series && SameTextAscii(series->Name(), Name()) && series->IssueCount == IssueCount
        && series->Complete == Complete && series->Frequency == Frequency && series->ISSN == ISSN;
}

// Writes the base part and then the four values; LoadFromStream reads them back in exactly this
// order, so a new value must go at the same place in both.
void TSeriesLookupItem::SaveToStream(TCryptWriter& writer)
{
    TSortLookupItem::SaveToStream(writer);
    writer.WriteInteger(IssueCount);
    // The frequency goes out as its ID, since a pointer means nothing in the file.
    writer.WriteInteger(IdOf(Frequency));
    writer.WriteBoolean(Complete);
    writer.WriteStoredString(ISSN);
}

void TSeriesLookupItem::LoadFromStream(TCryptReader& reader)
{
    TSortLookupItem::LoadFromStream(reader);
    IssueCount = reader.ReadInteger();
    const int frequency = reader.ReadInteger();
    // The ID is turned back into an entry of the root's frequency list. If the item has no root
    // yet, or the root has no list for fidFrequency, Frequency becomes null and the stored ID is
    // lost.
    TRootItem* root = GetRoot();
    TLookupList* frequencies = root ? root->LookupListForFieldID(fidFrequency) : nullptr;
    Frequency = frequencies ? frequencies->FindLookupByID(frequency) : nullptr;
    Complete = reader.ReadBoolean();
    ISSN = reader.ReadStoredString();
}

std::unique_ptr<TLookupItem> TSeriesLookupList::CreateItem()
{
    return std::make_unique<TSeriesLookupItem>(this, this);
}

std::vector<std::pair<int, int>> TSeriesLookupDataField::LookupColumnIDs() const
{
    // The columns of the series list; the series values appear among them, ISSN does not.
    return {{fidSortName, 100}, {fidDisplayName, 100}, {fidName, 100}, {fidThe, 70}, {fidIssueCount, 70},
            {fidFrequency, 100}, {fidComplete, 70},     {fidUsed, 70},  {1, 70}};
}

// Built-in entries

void TCountryLookupList::FillDefaults()
{
    AddDefaults({"USA", "Netherlands", "Great Britain", "Germany", "France", "Spain", "Belgium", "Canada", "Russia",
                 "Italy", "India", "Australia", "Sweden", "Denmark", "Switzerland"});
}

void TConditionLookupList::FillDefaults()
{
    // The grade prefix makes the list sort from best to worst.
    const std::pair<const char*, const char*> grades[] = {
        {"Mint", "100 "}, {"Near Mint", "094 "}, {"Very Fine", "080 "}, {"Fine", "060 "},
        {"Very Good", "040 "}, {"Good", "020 "}, {"Fair", "010 "}, {"Poor", "005 "}};
    for (const auto& [name, grade] : grades) {
        // The cast takes AddByName to create sort items for this list. The sort name is grade plus
        // name, so Mint gets "100 Mint"; the three-digit padding keeps text order equal to number
        // order, where "5 Poor" would sort after "20 Good".
        auto* item = static_cast<TSortLookupItem*>(AddByName(QString::fromLatin1(name)));
        item->SetSortName(QString::fromLatin1(grade) + QString::fromLatin1(name));
    }
    // Items were added in table order, so the list is sorted once all sort names are set.
    SortBySortName();
}

void TLanguageLookupList::FillDefaults()
{
    AddDefaults({"Dutch", "English", "German", "French", "Spanish", "Russian", "Italian", "Swedish", "Danish"});
}

void TFrequencyLookupList::FillDefaults()
{
    AddDefaults({"Daily", "Weekly", "Bi-Weekly", "Monthly", "Quarterly", "Yearly", "Irregular"});
}

void TExtrasLookupList::FillDefaults()
{
    AddDefaults({"Box", "Dust Jacket", "Author autograph", "CD-Rom", "Map", "Audio CD", "Diskette", "Bookmarker",
                 "Slipcase", "Jewel Case", "Sound card", "Promotional Item"});
}

void TBookGenreLookupList::FillDefaults()
{
    AddDefaults({"Thriller", "Science Fiction", "Romantic", "Comedy", "Poetry", "Biography", "Autobiography", "War",
                 "Scientific", "Reference", "Comic", "Literature", "Crime", "Adventure", "Fantasy", "Horror",
                 "Fiction", "Non-Fiction", "Religious", "Health", "Hobby", "Travel"});
}

void TBookFormatLookupList::FillDefaults()
{
    AddDefaults({"Hardcover", "Paperback", "Softcover", "Magazine"});
}

void TBookPublisherLookupList::FillDefaults()
{
    AddDefaults({"Random House", "HarperCollins", "Penguin", "McGraw", "Marvel", "Addison Wesley", "Prentice Hall",
                 "Microsoft Press", "Pearson", "Basic Books", "Bantam", "Harcourt", "Del Rey", "Rainbow",
                 "Simon & Schuster", "Harlequin", "Dorchester"});
}
