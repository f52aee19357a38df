// Books: the values of a book of its own, its main section and sections, and the book list.

#include "book.h"

#include "bookbindings.h"
#include "bookvalues.h"
#include "filer.h"
#include "loan.h"
#include "modelsettings.h"

#include <array>
#include <cmath>

using namespace bookvalues;

// ---------------------------------------------------------------------------------------------
// TBookItem

TBookItem::TBookItem(TDataObject* owner, TDataObject* container)
    : TDataItem(owner, container)
{
    // Every book owns a main section, with the book as both owner and container. It is created
    // here and is never null, so the members below dereference it without a check.
    m_mainSection = std::make_unique<TBookSection>(this, this);
}

TBookItem::~TBookItem() = default;

// Null when the book is not attached to a root, so lookups through it must expect null.
TLookupList* TBookItem::ListFor(int fieldID) const
{
    TRootItem* root = GetRoot();
    return root ? root->LookupListForFieldID(fieldID) : nullptr;
}

QString TBookItem::GetCaption() const
{
    // Built up in steps: title, then " vol. " and the volume, then " #" and the issue number, then
    // " - " and the author text. For example, "Title vol. 2 #5 - A. Writer".
    QString caption = m_mainSection->Title;
    TLookupItem* volume = nullptr;
    OwnLookupItem(fidVolume, volume);
    if (volume)
        caption = QStringLiteral("%1 vol. %2").arg(caption, volume->GetCaption());
    // kNoIssueNr and 0 both count as no issue number.
    if (IssueNr != kNoIssueNr && IssueNr != 0)
        caption = QStringLiteral("%1 #%2").arg(caption).arg(IssueNr);
    if (!m_mainSection->Credits().HasNoRole(fidAuthor))
        caption = QStringLiteral("%1 - %2").arg(caption, m_mainSection->Credits().GetRoleText(fidAuthor));
    return caption;
}

int TBookItem::GetLargeImageIndex() const
{
    // Only a positive thumbnail index counts; 0 or less falls back to the base class image.
    return ThumbnailIndex() > 0 ? ThumbnailIndex() : TDataItem::GetLargeImageIndex();
}

ITreeSink::Node TBookItem::AddTreeNode(ITreeSink& tree, ITreeSink::Node parent)
{
    ITreeSink::Node node = TDataItem::AddTreeNode(tree, parent);
    // State index 1 marks a book in the collection and 2 one that is not.
    if (ModelSettings().ShowInCollectionIndicator)
        tree.SetStateIndex(node, InCollection ? 1 : 2);
    // Sections do not appear as child nodes of a book in the tree.
    tree.SetHasChildren(node, false);
    return node;
}

void TBookItem::AddSubItemsTo(TDataRefList& target)
{
    // Only the extra sections are sub items; the main section is not added.
    m_sections.AddSubItemsTo(target);
}

// Callers always get at least one section: the main one stands in when there are no others.
std::vector<TBookSection*> TBookItem::GetSectionsOrMain() const
{
    std::vector<TBookSection*> result;
    if (m_sections.Count() == 0) {
        result.push_back(m_mainSection.get());
        return result;
    }
    result.reserve(size_t(m_sections.Count()));
    for (int i = 0; i < m_sections.Count(); ++i)
        result.push_back(m_sections.Section(i));
    return result;
}

QString TBookItem::getValueAsText(const TDataField* field) const
{
    if (!field)
        return {};
    QString text;
    // Section-level values live in the main section, book-level ones in the book: asking the
    // likely owner first halves the work of lists and searches that ask every field.
    if (field->HasLevel(lvSection)) {
        if (m_mainSection->OwnText(field, text) || OwnText(field, text))
            return text;
    } else if (OwnText(field, text) || m_mainSection->OwnText(field, text)) {
        return text;
    }
    return TDataItem::getValueAsText(field);
}

// Unlike text, the book is asked before the main section whatever the field's level; -1 means no
// value.
int TBookItem::getValueAsInteger(const TDataField* field) const
{
    if (!field)
        return -1;
    int value = -1;
    if (OwnInteger(field->FieldID(), value) || m_mainSection->OwnInteger(field, value))
        return value;
    return TDataItem::getValueAsInteger(field);
}

// Lookup order: the book's own value, the main section's value, the first entry of a matching
// list, then the base class.
TLookupItem* TBookItem::getValueAsLookupItem(const TDataField* field, bool inherit) const
{
    if (!field)
        return nullptr;
    TLookupItem* item = nullptr;
    if (OwnLookupItem(field->FieldID(), item) || m_mainSection->OwnLookupItem(field->FieldID(), item))
        return item;
    if (TLookupItemRefList* list = getValueAsLookupItemRefList(field, inherit))
        return list->First();
    return TDataItem::getValueAsLookupItem(field, inherit);
}

// Credit lists exist only in the main section; inherit is ignored.
TCreditList* TBookItem::getValueAsCreditList(const TDataField* field, bool) const
{
    return field ? m_mainSection->OwnCreditList(field->FieldID()) : nullptr;
}

// A book-level list wins over a main section list for the same field.
TLookupItemRefList* TBookItem::getValueAsLookupItemRefList(const TDataField* field, bool) const
{
    if (!field)
        return nullptr;
    if (TLookupItemRefList* list = OwnRefList(field->FieldID()))
        return list;
    return m_mainSection->OwnRefList(field->FieldID());
}

TDateTime TBookItem::getValueAsDate(const TDataField* field) const
{
    // -1.0 is the no-date value.
    if (!field)
        return -1.0;
    TDateTime value = -1.0;
    if (OwnDate(field->FieldID(), value) || m_mainSection->OwnDate(field, value))
        return value;
    return TDataItem::getValueAsDate(field);
}

// Booleans are asked of the book only; the main section is not consulted, unlike the other
// getters.
int TBookItem::getValueAsBoolean(const TDataField* field) const
{
    if (!field)
        return 2;
    int value = 2;
    if (OwnBoolean(field->FieldID(), value))
        return value;
    return TDataItem::getValueAsBoolean(field);
}

void TBookItem::setValueAsLookupItem(const TDataField* field, TLookupItem* item, int mode, TLookupItem* oldItem)
{
    const int id = field ? field->FieldID() : -1;
    // A book-level list gets the full change, including mode and old item, so it can add, replace
    // or remove one entry.
    if (TLookupItemRefList* list = OwnRefList(id)) {
        list->SetValue(item, oldItem, mode);
        return;
    }
    if (SetOwnLookupItem(id, item))
        return;
    // For non-credit fields, SetOwnLookupItem(id, nullptr) both tests whether the main section
    // owns the field and clears it, and the next branch then stores the item. Credit and character
    // fields go to the section's full setter, which keeps mode and oldItem.
    if (IsCreditFieldID(id) || id == fidCharacter || m_mainSection->SetOwnLookupItem(id, nullptr)) {
        // Section-level lookups of a book live in its main section.
        if (!IsCreditFieldID(id) && id != fidCharacter)
            m_mainSection->SetOwnLookupItem(id, item);
        else
            m_mainSection->setValueAsLookupItem(field, item, mode, oldItem);
        return;
    }
    TDataItem::setValueAsLookupItem(field, item, mode, oldItem);
}

// Cover paths are plain strings on the book; every other field goes to the base class.
void TBookItem::setValueAsText(const TDataField* field, const QString& text)
{
    const int id = field ? field->FieldID() : -1;
    if (id == fidFrontCover)
        FrontCoverFile = text;
    else if (id == fidBackCover)
        BackCoverFile = text;
    else
        TDataItem::setValueAsText(field, text);
}

bool TBookItem::HasLookupValue(const TDataField* field, TLookupItem* item, bool inherit, bool searchSubItems) const
{
    if (TDataItem::HasLookupValue(field, item, inherit, searchSubItems))
        return true;
    // Sections are asked with searchSubItems false, so the search goes one level deep.
    if (searchSubItems) {
        for (int i = 0; i < m_sections.Count(); ++i) {
            if (m_sections.Section(i)->HasLookupValue(field, item, inherit, false))
                return true;
        }
    }
    return false;
}

void TBookItem::ReplaceLookupItem(const TDataField* field, TLookupItem* oldItem, TLookupItem* newItem)
{
    if (!field)
        return;
    // A field with both levels is replaced at book level and in every section.
    if (field->HasLevel(lvMain))
        TDataItem::ReplaceLookupItem(field, oldItem, newItem);
    if (field->HasLevel(lvSection)) {
        for (int i = 0; i < m_sections.Count(); ++i)
            m_sections.Section(i)->ReplaceLookupItem(field, oldItem, newItem);
    }
}

bool TBookItem::IsCreditLimitReached(const TDataField* field) const
{
    const int id = field ? field->FieldID() : -1;
    // A book-level list decides on its own; credits and characters ask the main section.
    if (TLookupItemRefList* list = OwnRefList(id))
        return list->IsFull();
    if (IsCreditFieldID(id) || id == fidCharacter)
        return m_mainSection->IsCreditLimitReached(field);
    return TDataItem::IsCreditLimitReached(field);
}

void TBookItem::CountUsage(const TDataField* field, bool searchSubItems, int& counter, bool inherit) const
{
    TDataItem::CountUsage(field, searchSubItems, counter, inherit);
    // A section answers book-level fields with its book's values; counting those again per
    // section would count one book several times.
    if (searchSubItems && field && field->HasLevel(lvSection)) {
        for (int i = 0; i < m_sections.Count(); ++i)
            m_sections.Section(i)->CountUsage(field, false, counter, inherit);
    }
}

// Runs only when the root's defaults are book defaults. Most values are filled only where empty,
// but InCollection, and ReadIt on a TBook, are always overwritten.
void TBookItem::ApplyDefaults()
{
    TRootItem* root = GetRoot();
    auto* defaults = root ? dynamic_cast<TBookItemDefaults*>(&root->Defaults()) : nullptr;
    if (!defaults)
        return;
    // Finds a lookup entry by text or creates it; gives null when the field has no lookup list.
    auto findOrAdd = [this](int fieldID, const QString& text) -> TLookupItem* {
        TLookupList* list = ListFor(fieldID);
        return list ? list->FindOrAdd(text) : nullptr;
    };
    InCollection = defaults->InCollection;
    // The default genre is added only when the book has no genre at all.
    if (m_genres.Count() == 0)
        m_genres.Add(findOrAdd(fidGenre, defaults->Genre));
    if (!Format)
        Format = findOrAdd(fidFormat, defaults->Format);
    if (!Country)
        Country = findOrAdd(fidCountry, defaults->Country);
    if (!Language)
        Language = findOrAdd(fidLanguage, defaults->Language);
    if (!Store)
        Store = findOrAdd(fidStore, defaults->Store);
    if (!OwnerPerson)
        OwnerPerson = findOrAdd(fidOwner, defaults->Owner);
    // When the option is on, the purchase date becomes today even if one was already set.
    if (defaults->TodayPurchaseDate)
        m_purchaseDate.SetFromDateTime(TodayDays());
    // A rating of 0 counts as unset.
    if (m_mainSection->Rating == 0)
        m_mainSection->Rating = defaults->MyRating;
    if (!m_mainSection->UserLookup1)
        m_mainSection->UserLookup1 = findOrAdd(fidUserLookup1, defaults->UserLookup1);
    if (!m_mainSection->UserLookup2)
        m_mainSection->UserLookup2 = findOrAdd(fidUserLookup2, defaults->UserLookup2);
    // Reading state exists only on TBook, so other book items skip these defaults.
    if (auto* book = dynamic_cast<TBook*>(this)) {
        book->ReadIt = defaults->ReadIt;
        if (defaults->TodayReadingDate)
            book->ReadingDate().SetFromDateTime(TodayDays());
    }
}

bool TBookItem::MatchesText(const QString& text, bool caseSensitive) const
{
    // The book's own values are checked first, then each section; the first match wins.
    if (TDataItem::MatchesText(text, caseSensitive))
        return true;
    for (int i = 0; i < m_sections.Count(); ++i) {
        if (m_sections.Section(i)->MatchesText(text, caseSensitive))
            return true;
    }
    return false;
}

void TBookItem::CopyPlaceTo(TValueKind place, TBookItem* target, bool keepID) const
{
    switch (place) {
    case TValueKind::MainSection: {
        // The copy is owned by the target and replaces the target's main section.
        auto main = m_mainSection->Duplicate(target, target, keepID);
        target->m_mainSection.reset(static_cast<TBookSection*>(main.release()));
        break;
    }
    case TValueKind::Sections:
        // The target's sections are freed first, so the copies replace them instead of being
        // appended.
        target->m_sections.FreeAll();
        for (int i = 0; i < m_sections.Count(); ++i)
            target->m_sections.AddOwned(m_sections.Section(i)->Duplicate(target, &target->m_sections, keepID));
        break;
    default:
        break; // the thumbnail index goes with the item base
    }
}

bool TBookItem::SamePlace(TValueKind place, const TBookItem* other) const
{
    switch (place) {
    case TValueKind::MainSection:
        return m_mainSection->IsSameContent(other->m_mainSection.get());
    case TValueKind::Sections:
        return m_sections.IsSameContentList(other->m_sections);
    default:
        // Places other than the two section places count as equal here.
        return true;
    }
}

void TBookItem::SavePlace(TValueKind place, TCryptWriter& writer)
{
    switch (place) {
    case TValueKind::Thumbnail:
        // The thumbnail is written as its integer index.
        writer.WriteInteger(ThumbnailIndex());
        break;
    case TValueKind::MainSection:
        m_mainSection->SaveToStream(writer);
        break;
    case TValueKind::Sections:
        m_sections.SaveToStream(writer);
        break;
    default:
        break;
    }
}

void TBookItem::LoadPlace(TValueKind place, TCryptReader& reader)
{
    switch (place) {
    case TValueKind::Thumbnail:
        // Files whose version has bookBitmaps carry the thumbnail picture itself; older ones carry
        // only the index.
        if (reader.Version().bookBitmaps)
            ReadThumbnail(reader);
        else
            SetThumbnailIndex(reader.ReadInteger());
        break;
    case TValueKind::MainSection:
        m_mainSection->LoadFromStream(reader);
        break;
    case TValueKind::Sections:
        // Sections are freed before loading, so loading replaces them rather than appending.
        m_sections.FreeAll();
        m_sections.LoadFromStream(reader);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// TBook

TBook::TBook(TDataObject* owner, TDataObject* container)
    : TBookItem(owner, container)
{ }

TBook::~TBook() = default;

std::unique_ptr<TDataItem> TBook::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TBook>(owner, container);
}

std::unique_ptr<TDataItem> TBook::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    // The base class copies the item-level values. Each binding row then copies either a place,
    // through CopyPlaceTo, or a plain value.
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    auto& book = static_cast<TBook&>(*copy);
    for (const TFieldBinding<TBook>& row : BookBindings().Rows()) {
        if (row.IsPlace())
            CopyPlaceTo(row.kind, &book, keepID);
        else
            row.Copy(*this, book);
    }
    return copy;
}

bool TBook::IsSameContent(const TDataItem* other) const
{
    // Only another TBook can match. The first differing row ends the comparison.
    auto* book = dynamic_cast<const TBook*>(other);
    if (!book || !TDataItem::IsSameContent(other))
        return false;
    for (const TFieldBinding<TBook>& row : BookBindings().Rows()) {
        if (row.IsPlace() ? !SamePlace(row.kind, book) : !row.Same(*this, *book))
            return false;
    }
    return true;
}

void TBook::ConvertPrices(double factor)
{
    for (const TFieldBinding<TBook>& row : BookBindings().Rows()) {
        if (row.kind == TValueKind::Money)
            this->*row.money = qint64(std::llround(double(this->*row.money) * factor));
    }
}

void TBook::SaveToStream(TCryptWriter& writer)
{
    // Only a cache hint for the credits' persons ahead of writing; it does not change what is
    // written.
    for (int i = 0; i < MainSection().Credits().Count(); ++i)
        __builtin_prefetch(MainSection().Credits().Credit(i)->Person());
    TDataItem::SaveToStream(writer);
    // Rows are written in table order; LoadFromStream reads in that same order, so both depend on
    // one binding table.
    for (const TFieldBinding<TBook>& row : BookBindings().Rows()) {
        if (row.IsPlace())
            SavePlace(row.kind, writer);
        else
            row.Save(*this, writer);
    }
}

// Loads memory in stages and changes no values. Stage 0 covers the book's bindings and the first
// four 64-byte lines of the main section, stage 1 the section bindings, and any other stage the
// credit objects.
void TBook::PrefetchValues(int stage) const
{
    const char* section = reinterpret_cast<const char*>(&MainSection());
    switch (stage) {
    case 0:
        BookBindings().Prefetch(*this);
        for (int line = 0; line < 4; ++line)
            __builtin_prefetch(section + 64 * line);
        break;
    case 1:
        SectionBindings().Prefetch(MainSection());
        break;
    default:
        // The credits are objects of their own, each naming a person.
        for (const TDataItem* credit : MainSection().Credits())
            __builtin_prefetch(credit);
        break;
    }
}

void TBook::LoadFromStream(TCryptReader& reader)
{
    // Reads exactly what SaveToStream writes: the base class values first, then each row in table
    // order.
    TDataItem::LoadFromStream(reader);
    for (const TFieldBinding<TBook>& row : BookBindings().Rows()) {
        if (row.IsPlace())
            LoadPlace(row.kind, reader);
        else
            row.Load(*this, reader);
    }
}

QString TBook::getValueAsText(const TDataField* field) const
{
    if (!field)
        return {};
    const int id = field->FieldID();
    QString text;
    // The book's bindings come first, then the main section's. TBookItem is the fallback, which
    // asks both owners again before the base class.
    if (const TFieldBinding<TBook>* row = BookBindings().Find(id); row && row->Text(*this, id, text))
        return text;
    if (const TFieldBinding<TBookSection>* row = SectionBindings().Find(id); row && row->Text(MainSection(), id, text))
        return text;
    return TBookItem::getValueAsText(field);
}

double TBook::getValueAsFloat(const TDataField* field) const
{
    if (!field)
        return -1.0;
    const TFieldBinding<TBook>* row = BookBindings().Find(field->FieldID());
    // Money in ten-thousandths becomes a float: 125000 gives 12.5.
    if (row && row->kind == TValueKind::Money)
        return double(this->*row->money) / 10000.0;
    return TBookItem::getValueAsFloat(field);
}

bool TBook::OwnText(const TDataField* field, QString& text) const
{
    // field must not be null here; the TBookItem callers check it first.
    const int id = field->FieldID();
    const TFieldBinding<TBook>* row = BookBindings().Find(id);
    return row && row->Text(*this, id, text);
}

bool TBook::OwnInteger(int fieldID, int& value) const
{
    const TFieldBinding<TBook>* row = BookBindings().Find(fieldID);
    return row && row->Integer(*this, fieldID, value);
}

bool TBook::OwnLookupItem(int fieldID, TLookupItem*& item) const
{
    const TFieldBinding<TBook>* row = BookBindings().Find(fieldID);
    return row && row->LookupItem(*this, fieldID, item);
}

bool TBook::OwnDate(int fieldID, TDateTime& value) const
{
    const TFieldBinding<TBook>* row = BookBindings().Find(fieldID);
    return row && row->Date(*this, fieldID, value);
}

bool TBook::OwnBoolean(int fieldID, int& value) const
{
    const TFieldBinding<TBook>* row = BookBindings().Find(fieldID);
    return row && row->Boolean(*this, value);
}

TLookupItemRefList* TBook::OwnRefList(int fieldID) const
{
    const TFieldBinding<TBook>* row = BookBindings().Find(fieldID);
    // Only rows of kind RefList yield a list; every other row gives null.
    return row && row->kind == TValueKind::RefList ? &row->list(*this) : nullptr;
}

bool TBook::SetOwnLookupItem(int fieldID, TLookupItem* item)
{
    const TFieldBinding<TBook>* row = BookBindings().Find(fieldID);
    return row && row->SetLookupItem(*this, fieldID, item);
}

TDataItem* TBookList::AddNew()
{
    // The list takes ownership. The returned pointer stays valid while the list holds the book.
    auto book = std::make_unique<TBook>(this, this);
    TBook* raw = book.get();
    AddOwned(std::move(book));
    return raw;
}

void FollowLookupChanges(TDataItem& item, const TMetaInfo& meta, const TLookupChanges& changes)
{
    // A book follows at its own level and in its sections; a section held alone at its level.
    const bool book = dynamic_cast<TBookItem*>(&item) != nullptr;
    const TLookupListInfoList& infos = meta.LookupLists();
    // Each lookup list's fields get every old-to-new pair. With no changes, nothing is looked up
    // at all.
    for (int i = 0; i < infos.Count() && !changes.empty(); ++i) {
        for (int fieldID : infos.Info(i)->FieldIDs()) {
            const TDataField* field = meta.FieldByID(fieldID);
            // Fields unknown to the meta info are skipped, and so are fields without section level
            // when the item is not a book.
            if (!field || (!book && !field->HasLevel(lvSection)))
                continue;
            for (const auto& [from, to] : changes)
                item.ReplaceLookupItem(field, from, to);
        }
    }
}
