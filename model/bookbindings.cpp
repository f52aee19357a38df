// The binding tables of the book and section levels and what every row kind does.

#include "bookbindings.h"

#include "bookvalues.h"
#include "rootitem.h"

using namespace bookvalues;

namespace {

// Turns a stored lookup ID back into an item through the root's list for the field. It gives
// nullptr for -1, for an item with no root, for a field with no list and for an ID the list lacks.
// An item loaded before it is attached to a root therefore loads every lookup as nullptr.
TLookupItem* FindLookup(const TDataItem& item, int fieldID, int id)
{
    // Most lookup fields of a book are empty: no list to find for those.
    if (id == -1)
        return nullptr;
    // A detached item, such as a copy held outside the collection, may have no root.
    TRootItem* root = item.GetRoot();
    TLookupList* list = root ? root->LookupListForFieldID(fieldID) : nullptr;
    return list ? list->FindLookupByID(id) : nullptr;
}

} // namespace

// Renders one row's value as text and returns false only for kinds with no text, such as Place.
// For example, the IssueNr kind gives an empty string for kNoIssueNr and "12" for 12.
template<class T> bool TFieldBinding<T>::Text(const T& item, int id, QString& out) const
{
    switch (kind) {
    case TValueKind::Text:
        out = item.*text;
        return true;
    case TValueKind::Count:
        // Count goes through NumberOrEmpty, while Number below always prints the digits.
        out = NumberOrEmpty(item.*number);
        return true;
    case TValueKind::Number:
        out = QString::number(item.*number);
        return true;
    case TValueKind::IssueNr:
        out = item.*number == kNoIssueNr ? QString() : QString::number(item.*number);
        return true;
    case TValueKind::Money:
        out = MoneyText(item.*money);
        return true;
    case TValueKind::Flag:
        out = YesNo(item.*flag);
        return true;
    case TValueKind::Lookup:
        out = CaptionOf(item.*lookup);
        return true;
    case TValueKind::PartialDate:
        // Asked for the year ID, a partial date gives its year item's caption; asked for the date
        // ID, it gives its full text.
        out = id == yearID ? CaptionOf(date(item).Year()) : date(item).GetText();
        return true;
    case TValueKind::RefList:
        out = list(item).GetText();
        return true;
    case TValueKind::Credits:
        // One Credits row serves every credit field ID, so the requested ID selects the role whose
        // text is built.
        out = credits(item).GetRoleText(id);
        return true;
    default:
        return false;
    }
}

// Answers only the number kinds. Money and Flag give false here, and IssueNr gives the raw
// kNoIssueNr sentinel.
template<class T> bool TFieldBinding<T>::Integer(const T& item, int, int& out) const
{
    switch (kind) {
    case TValueKind::Count:
    case TValueKind::Number:
    case TValueKind::IssueNr:
        out = item.*number;
        return true;
    default:
        return false;
    }
}

template<class T> bool TFieldBinding<T>::LookupItem(const T& item, int id, TLookupItem*& out) const
{
    if (kind == TValueKind::Lookup) {
        out = item.*lookup;
        return true;
    }
    // A partial date keeps its year as a lookup item, so the year ID reads and writes like a
    // Lookup row.
    if (kind == TValueKind::PartialDate && id == yearID) {
        out = date(item).Year();
        return true;
    }
    return false;
}

template<class T> bool TFieldBinding<T>::SetLookupItem(T& item, int id, TLookupItem* value) const
{
    if (kind == TValueKind::Lookup) {
        item.*lookup = value;
        return true;
    }
    // Only the year ID is settable. The date ID of a PartialDate row falls through to false.
    if (kind == TValueKind::PartialDate && id == yearID) {
        date(item).SetYear(value);
        return true;
    }
    return false;
}

template<class T> bool TFieldBinding<T>::Date(const T& item, int id, TDateTime& out) const
{
    // Only the date ID answers. Asked for the year ID, for example fidPurchaseYear, this returns
    // false.
    if (kind != TValueKind::PartialDate || id != fieldID)
        return false;
    out = date(item).ToDateTime();
    return true;
}

template<class T> bool TFieldBinding<T>::Boolean(const T& item, int& out) const
{
    if (kind != TValueKind::Flag)
        return false;
    out = item.*flag ? 1 : 0;
    return true;
}

template<class T> void TFieldBinding<T>::Copy(const T& from, T& to) const
{
    switch (kind) {
    case TValueKind::Text:
        to.*text = from.*text;
        break;
    case TValueKind::Count:
    case TValueKind::Number:
    case TValueKind::IssueNr:
        to.*number = from.*number;
        break;
    case TValueKind::Money:
        to.*money = from.*money;
        break;
    case TValueKind::Flag:
        to.*flag = from.*flag;
        break;
    case TValueKind::Lookup:
        to.*lookup = from.*lookup;
        break;
    case TValueKind::PartialDate:
        date(from).CopyTo(date(to));
        break;
    case TValueKind::RefList:
        // The target is cleared first, so the copy replaces its list instead of adding to it.
        list(to).Clear();
        list(to).CopyReferencesFrom(list(from));
        break;
    case TValueKind::Credits:
        // Copying credits alone would leave the new entries tied to the source.
        credits(from).CopyTo(credits(to));
        // The copied credit list belongs to the copy, not to the original.
        credits(to).SetOwner(&to);
        credits(to).SetContainer(&to);
        break;
    default:
        break;
    }
}

template<class T> bool TFieldBinding<T>::Same(const T& a, const T& b) const
{
    switch (kind) {
    case TValueKind::Text:
        return a.*text == b.*text;
    case TValueKind::Count:
    case TValueKind::Number:
    case TValueKind::IssueNr:
        return a.*number == b.*number;
    case TValueKind::Money:
        return a.*money == b.*money;
    case TValueKind::Flag:
        return a.*flag == b.*flag;
    case TValueKind::Lookup:
        return a.*lookup == b.*lookup;
    case TValueKind::PartialDate:
        return date(a).Equals(date(b));
    case TValueKind::RefList:
        return list(a).IsSameList(list(b));
    case TValueKind::Credits:
        return credits(a).IsSameList(credits(b));
    default:
        // Place rows and unknown kinds count as equal, so they never make SameAll return false.
        return true;
    }
}

template<class T> void TFieldBinding<T>::Save(const T& item, TCryptWriter& writer) const
{
    switch (kind) {
    case TValueKind::Text:
        writer.WriteStoredString(item.*text);
        break;
    case TValueKind::Count:
    case TValueKind::Number:
    case TValueKind::IssueNr:
        writer.WriteInteger(item.*number);
        break;
    case TValueKind::Money:
        writer.WriteMoney(item.*money);
        break;
    case TValueKind::Flag:
        writer.WriteBoolean(item.*flag);
        break;
    case TValueKind::Lookup:
        // A lookup is written as its ID, which FindLookup resolves again on load.
        writer.WriteInteger(IdOf(item.*lookup));
        break;
    case TValueKind::PartialDate:
        date(item).SaveToStream(writer);
        break;
    case TValueKind::RefList:
        list(item).SaveToStream(writer);
        break;
    case TValueKind::Credits:
        credits(item).SaveToStream(writer);
        break;
    default:
        break;
    }
}

template<class T> void TFieldBinding<T>::Load(T& item, TCryptReader& reader) const
{
    switch (kind) {
    case TValueKind::Text:
        item.*text = reader.ReadStoredString();
        break;
    case TValueKind::Count:
    case TValueKind::Number:
    case TValueKind::IssueNr:
        item.*number = reader.ReadInteger();
        break;
    case TValueKind::Money:
        item.*money = reader.ReadMoney();
        break;
    case TValueKind::Flag:
        item.*flag = reader.ReadBoolean();
        break;
    case TValueKind::Lookup:
        // This row's fieldID picks the lookup list the ID is resolved in.
        item.*lookup = FindLookup(item, fieldID, reader.ReadInteger());
        break;
    case TValueKind::PartialDate:
        date(item).LoadFromStream(reader);
        break;
    case TValueKind::RefList:
        // The list is cleared, and the credits below freed, so loading into an item already in use
        // does not keep its old entries.
        list(item).Clear();
        list(item).LoadFromStream(reader);
        break;
    case TValueKind::Credits:
        credits(item).FreeAll();
        credits(item).LoadFromStream(reader);
        break;
    default:
        break;
    }
}

template<class T>
TFieldBindings<T>::TFieldBindings(std::initializer_list<TFieldBinding<T>> rows)
    : m_rows(rows)
{
    // -1 marks a field ID with no row. A row position is stored as qint8, so a table can hold at
    // most 127 rows; BookBindings has 38 and SectionBindings 22.
    m_index.fill(-1);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const TFieldBinding<T>& row = m_rows[i];
        // The credits row is indexed under every credit ID below kMaxFieldID. The loop then
        // continues, because that row's own field ID is 0.
        if (row.kind == TValueKind::Credits) {
            for (int id = 0; id < kMaxFieldID; ++id) {
                if (IsCreditFieldID(id))
                    m_index[size_t(id)] = qint8(i);
            }
            continue;
        }
        // IDs of 0 or less get no index entry. When two rows share an ID, the later row wins.
        if (row.fieldID > 0)
            m_index[size_t(row.fieldID)] = qint8(i);
        if (row.yearID > 0)
            m_index[size_t(row.yearID)] = qint8(i);
    }
}

// The result runs in ascending field ID order, not in row order, and includes the year IDs and
// every credit ID.
template<class T> std::vector<int> TFieldBindings<T>::FieldIDs() const
{
    std::vector<int> ids;
    for (int id = 0; id < kMaxFieldID; ++id) {
        if (m_index[size_t(id)] >= 0)
            ids.push_back(id);
    }
    return ids;
}

template<class T> void TFieldBindings<T>::CopyAll(const T& from, T& to) const
{
    // Rows run in table order. Place rows do nothing here and are copied by the item's own place
    // code.
    for (const TFieldBinding<T>& row : m_rows)
        row.Copy(from, to);
}

template<class T> bool TFieldBindings<T>::SameAll(const T& a, const T& b) const
{
    for (const TFieldBinding<T>& row : m_rows) {
        if (!row.Same(a, b))
            return false;
    }
    return true;
}

// Only issues cache hints for each row's data: a string buffer, a lookup item, a year item or a
// list's item array. Empty lookups and years are skipped, and nothing is dereferenced.
// __builtin_prefetch is a GCC and Clang builtin.
template<class T> void TFieldBindings<T>::Prefetch(const T& item) const
{
    for (const TFieldBinding<T>& row : m_rows) {
        switch (row.kind) {
        case TValueKind::Text:
            __builtin_prefetch((item.*row.text).constData());
            break;
        case TValueKind::Lookup:
            if (const TLookupItem* value = item.*row.lookup)
                __builtin_prefetch(value);
            break;
        case TValueKind::PartialDate:
            if (const TLookupItem* year = row.date(item).Year())
                __builtin_prefetch(year);
            break;
        case TValueKind::RefList:
            __builtin_prefetch(row.list(item).ItemVector().data());
            break;
        case TValueKind::Credits:
            __builtin_prefetch(row.credits(item).ItemVector().data());
            break;
        default:
            break;
        }
    }
}

// The member templates are defined only in this file, so only these two instantiations can be used
// elsewhere.
template struct TFieldBinding<TBook>;
template struct TFieldBinding<TBookSection>;
template class TFieldBindings<TBook>;
template class TFieldBindings<TBookSection>;

// ---------------------------------------------------------------------------------------------
// The tables

const TFieldBindings<TBook>& BookBindings()
{
    using B = TBook;
    using namespace binding;
    // A function-local static is built on the first call; C++11 makes that first-time construction
    // thread-safe. The order of the rows is the order CopyAll, SameAll and Prefetch follow.
    static const TFieldBindings<B> table {
        Flag<B>(fidInCollection, &B::InCollection),
        Flag<B>(fidRare, &B::Rare),
        List<B>(fidGenre, [](const B& b) -> TLookupItemRefList& { return b.Genres(); }),
        Text<B>(fidFrontCover, &B::FrontCoverFile),
        Text<B>(fidBackCover, &B::BackCoverFile),
        Text<B>(fidBookURL, &B::URL),
        Money<B>(fidPurchasePrice, &B::PurchasePrice),
        Money<B>(fidCurrentValue, &B::CurrentValue),
        Money<B>(fidCoverPrice, &B::CoverPrice),
        Date<B>(fidPurchaseDate, fidPurchaseYear, [](const B& b) -> TPartialDate& { return b.PurchaseDate(); }),
        IssueNr<B>(fidIssueNr, &B::IssueNr),
        Date<B>(
            fidPublicationDate, fidPublicationYear, [](const B& b) -> TPartialDate& { return b.PublicationDate(); }),
        Text<B>(fidISBN, &B::ISBN),
        Place<B>(TValueKind::Thumbnail),
        Lookup<B>(fidFormat, &B::Format),
        Lookup<B>(fidPublisher, &B::Publisher),
        Lookup<B>(fidPrintedBy, &B::PrintedBy),
        Lookup<B>(fidCountry, &B::Country),
        Lookup<B>(fidLanguage, &B::Language),
        Lookup<B>(fidStore, &B::Store),
        Lookup<B>(fidCondition, &B::Condition),
        Lookup<B>(fidOwner, &B::OwnerPerson),
        Lookup<B>(fidLocation, &B::Location),
        Place<B>(TValueKind::MainSection),
        Place<B>(TValueKind::Sections),
        Text<B>(fidLCCN, &B::LCCN),
        Text<B>(fidDewey, &B::Dewey),
        Text<B>(fidDedication, &B::Dedication),
        Lookup<B>(fidEdition, &B::Edition),
        Number<B>(fidPrinting, &B::Printing),
        Lookup<B>(fidPaperType, &B::PaperType),
        Flag<B>(fidFirstEdition, &B::FirstEdition),
        List<B>(fidExtras, [](const B& b) -> TLookupItemRefList& { return b.Extras(); }),
        Number<B>(fidHeight, &B::Height),
        Number<B>(fidWidth, &B::Width),
        Lookup<B>(fidVolume, &B::Volume),
        Flag<B>(fidReadIt, &B::ReadIt),
        Date<B>(fidReadingDate, fidReadingYear, [](const B& b) -> TPartialDate& { return b.ReadingDate(); }),
    };
    return table;
}

const TFieldBindings<TBookSection>& SectionBindings()
{
    using S = TBookSection;
    using namespace binding;
    // A partial date row names its date ID and year ID; here fidOrigPublicationDate is 126 and
    // fidOrigPublicationYear is 113.
    static const TFieldBindings<S> table {
        Text<S>(fidTitle, &S::Title),
        Text<S>(fidTitleSort, &S::TitleSort),
        Text<S>(fidTitleThe, &S::TitleThe),
        Text<S>(fidSubTitle, &S::SubTitle),
        Text<S>(fidPlot, &S::Plot),
        Text<S>(fidNotes, &S::Notes),
        Credits<S>([](const S& s) -> TCreditList& { return s.Credits(); }),
        Count<S>(fidRating, &S::Rating),
        Count<S>(fidStartPage, &S::StartPage),
        Count<S>(fidPageCount, &S::PageCount),
        Text<S>(fidUserText1, &S::UserText1),
        Text<S>(fidUserText2, &S::UserText2),
        Lookup<S>(fidUserLookup1, &S::UserLookup1),
        Lookup<S>(fidUserLookup2, &S::UserLookup2),
        List<S>(fidCharacter, [](const S& s) -> TLookupItemRefList& { return s.Characters(); }),
        Lookup<S>(fidSeries, &S::Series),
        Text<S>(fidOrigTitle, &S::OrigTitle),
        Text<S>(fidOrigSubtitle, &S::OrigSubtitle),
        Lookup<S>(fidOrigPublisher, &S::OrigPublisher),
        Lookup<S>(fidOrigCountry, &S::OrigCountry),
        Lookup<S>(fidOrigLanguage, &S::OrigLanguage),
        Date<S>(fidOrigPublicationDate, fidOrigPublicationYear,
            [](const S& s) -> TPartialDate& { return s.OrigPublicationDate(); }),
    };
    return table;
}
