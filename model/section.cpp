// Sections: the values a book shares with each of its contents (the main section and the
// sections of an anthology), and how a section falls back to its book.

#include "book.h"

#include "bookbindings.h"
#include "bookvalues.h"

using namespace bookvalues;

// ---------------------------------------------------------------------------------------------
// TSection

TSection::TSection(TDataObject* owner, TDataObject* container)
    : TDataItem(owner, container)
{ }

TSection::~TSection() = default;

// The caption is the section's own title, with no fallback to the book.
QString TSection::GetCaption() const
{
    return Title;
}

ITreeSink::Node TSection::AddTreeNode(ITreeSink& tree, ITreeSink::Node parent)
{
    return TDataItem::AddTreeNode(tree, parent);
}

// All credit fields share the one list m_credits. Any other field gives null, which the getters
// read as not held by the section and pass to the owner.
TCreditList* TSection::OwnCreditList(int fieldID) const
{
    return IsCreditFieldID(fieldID) ? &m_credits : nullptr;
}

// Characters are the only reference list a section holds itself.
TLookupItemRefList* TSection::OwnRefList(int fieldID) const
{
    return fieldID == fidCharacter ? &m_characters : nullptr;
}

// True for the ID, and for other fields only when their binding gives a non-empty text. False for
// a null field or an unbound one.
bool TSection::OwnValueText(const TDataField* field, QString& text) const
{
    if (!field)
        return false;
    if (field->FieldID() == fidID) {
        text = TDataItem::getValueAsText(field);
        return true;
    }
    // An empty value of its own is either the book's (inherited) or empty: neither is the section's.
    return OwnText(field, text) && !text.isEmpty();
}

// Order: own ID, then index and book-level fields, then the section's binding. An unbound field is
// wholly the owner's. An empty bound text falls back to the owner only for fields that inherit.
QString TSection::getValueAsText(const TDataField* field) const
{
    if (!field)
        return {};
    const int id = field->FieldID();
    TDataItem* owner = OwnerItem();
    switch (id) {
    case fidID:
        return TDataItem::getValueAsText(field);
    case fidIndex:
        // Sections report their owner's index, so all sections of one book sort together.
        return owner ? QString::number(owner->Index()) : QString::number(Index());
    case fidBookTitle:
    case fidBookSubtitle:
    case fidBookPlot:
    case fidBookPages:
    case fidBookID:
        // Book-level fields come from the book's main section, whichever section asks. For an
        // owner that is not a TBookItem they are empty.
        if (auto* book = dynamic_cast<const TBookItem*>(owner)) {
            const TBookSection& main = book->MainSection();
            switch (id) {
            case fidBookTitle: return main.Title;
            case fidBookSubtitle: return main.SubTitle;
            case fidBookPlot: return main.Plot;
            case fidBookPages: return NumberOrEmpty(main.PageCount);
            default: return QString::number(book->GetID());
            }
        }
        return {};
    default:
        break;
    }
    QString text;
    if (!OwnText(field, text))
        return owner ? owner->getValueAsText(field) : QString();
    // Example: an inheriting field with empty own text shows the book's text; a field that does
    // not inherit stays empty.
    if (text.isEmpty() && field->Inherit() && owner)
        return owner->getValueAsText(field);
    return text;
}

// -1 means no value, both as a result and as the own value that lets an inheriting field fall
// back. Pages and book ID come from the book only when the owner is a TBookItem.
int TSection::getValueAsInteger(const TDataField* field) const
{
    if (!field)
        return -1;
    TDataItem* owner = OwnerItem();
    if (field->FieldID() == fidID)
        return TDataItem::getValueAsInteger(field);
    if (field->FieldID() == fidIndex)
        return owner ? owner->Index() : Index();
    if (auto* book = dynamic_cast<const TBookItem*>(owner)) {
        if (field->FieldID() == fidBookPages)
            return book->MainSection().PageCount;
        if (field->FieldID() == fidBookID)
            return book->GetID();
    }
    int value = -1;
    if (!OwnInteger(field, value))
        return owner ? owner->getValueAsInteger(field) : -1;
    if (value == -1 && field->Inherit() && owner)
        return owner->getValueAsInteger(field);
    return value;
}

// With inherit set, a main-level-only field always comes from the owner. Otherwise the lookup
// binding is tried, then the first entry of an own reference list, then the owner. A null own
// answer falls back only when both inherit flags are true.
TLookupItem* TSection::getValueAsLookupItem(const TDataField* field, bool inherit) const
{
    if (!field)
        return nullptr;
    TDataItem* owner = OwnerItem();
    if (inherit && field->HasOnlyLevel(lvMain) && owner)
        return owner->getValueAsLookupItem(field, inherit);
    TLookupItem* item = nullptr;
    if (!OwnLookupItem(field->FieldID(), item)) {
        if (TLookupItemRefList* list = OwnRefList(field->FieldID()))
            item = list->First();
        else
            return owner ? owner->getValueAsLookupItem(field, inherit) : nullptr;
    }
    if (!item && inherit && field->Inherit() && owner)
        return owner->getValueAsLookupItem(field, inherit);
    return item;
}

TCreditList* TSection::getValueAsCreditList(const TDataField* field, bool inherit) const
{
    if (!field)
        return nullptr;
    TCreditList* credits = OwnCreditList(field->FieldID());
    TDataItem* owner = OwnerItem();
    if (!IsCreditFieldID(field->FieldID()))
        return owner ? owner->getValueAsCreditList(field, inherit) : nullptr;
    // An empty own credit list counts as unset, so the book's credits show until the section gets
    // some.
    if ((!credits || credits->Count() == 0) && inherit && field->Inherit() && owner)
        return owner->getValueAsCreditList(field, inherit);
    return credits;
}

TLookupItemRefList* TSection::getValueAsLookupItemRefList(const TDataField* field, bool inherit) const
{
    if (!field)
        return nullptr;
    TDataItem* owner = OwnerItem();
    TLookupItemRefList* list = OwnRefList(field->FieldID());
    // fidCharacter always has an own list; when empty, it falls back like credits.
    if (!list && field->FieldID() != fidCharacter)
        return owner ? owner->getValueAsLookupItemRefList(field, inherit) : nullptr;
    if ((!list || list->Count() == 0) && inherit && field->Inherit() && owner)
        return owner->getValueAsLookupItemRefList(field, inherit);
    return list;
}

TDateTime TSection::getValueAsDate(const TDataField* field) const
{
    if (!field)
        return -1.0;
    TDataItem* owner = OwnerItem();
    TDateTime value = -1.0;
    // -1.0 marks an unset date, as a result and as the own value that triggers inheritance.
    if (!OwnDate(field, value))
        return owner ? owner->getValueAsDate(field) : -1.0;
    if (value == -1.0 && field->Inherit() && owner)
        return owner->getValueAsDate(field);
    return value;
}

// Sections hold no float or boolean values: the owner answers, and -1.0 or 2 is returned without
// an owner or field.
double TSection::getValueAsFloat(const TDataField* field) const
{
    TDataItem* owner = OwnerItem();
    return owner && field ? owner->getValueAsFloat(field) : -1.0;
}

int TSection::getValueAsBoolean(const TDataField* field) const
{
    TDataItem* owner = OwnerItem();
    return owner && field ? owner->getValueAsBoolean(field) : 2;
}

// Credits and characters take mode and oldItem, while a lookup binding takes only the item. A null
// field becomes ID -1 and goes to the base.
void TSection::setValueAsLookupItem(const TDataField* field, TLookupItem* item, int mode, TLookupItem* oldItem)
{
    const int id = field ? field->FieldID() : -1;
    if (IsCreditFieldID(id)) {
        m_credits.SetCredit(id, item, mode, oldItem);
        return;
    }
    if (id == fidCharacter) {
        m_characters.SetValue(item, oldItem, mode);
        return;
    }
    if (SetOwnLookupItem(id, item))
        return;
    TDataItem::setValueAsLookupItem(field, item, mode, oldItem);
}

// Because credit fields share m_credits, the limit is reached for all of them at once.
bool TSection::IsCreditLimitReached(const TDataField* field) const
{
    const int id = field ? field->FieldID() : -1;
    if (IsCreditFieldID(id))
        return m_credits.IsFull();
    if (id == fidCharacter)
        return m_characters.IsFull();
    return TDataItem::IsCreditLimitReached(field);
}

// ---------------------------------------------------------------------------------------------
// TBookSection

TBookSection::TBookSection(TDataObject* owner, TDataObject* container)
    : TSection(owner, container)
{ }

TBookSection::~TBookSection() = default;

std::unique_ptr<TDataItem> TBookSection::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TBookSection>(owner, container);
}

// The base copies common item data and the bindings copy each section field; the cast requires the
// base's copy to be a TBookSection.
std::unique_ptr<TDataItem> TBookSection::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    SectionBindings().CopyAll(*this, static_cast<TBookSection&>(*copy));
    return copy;
}

// Only another TBookSection with equal base content and equal bound fields matches.
bool TBookSection::IsSameContent(const TDataItem* other) const
{
    auto* section = dynamic_cast<const TBookSection*>(other);
    return section && TDataItem::IsSameContent(other) && SectionBindings().SameAll(*this, *section);
}

// No binding row means the section stores no such field. The field must be non-null; the callers
// check this first.
bool TBookSection::OwnText(const TDataField* field, QString& text) const
{
    const int id = field->FieldID();
    const TFieldBinding<TBookSection>* row = SectionBindings().Find(id);
    return row && row->Text(*this, id, text);
}

bool TBookSection::OwnInteger(const TDataField* field, int& value) const
{
    const int id = field->FieldID();
    const TFieldBinding<TBookSection>* row = SectionBindings().Find(id);
    return row && row->Integer(*this, id, value);
}

bool TBookSection::OwnLookupItem(int fieldID, TLookupItem*& item) const
{
    const TFieldBinding<TBookSection>* row = SectionBindings().Find(fieldID);
    return row && row->LookupItem(*this, fieldID, item);
}

bool TBookSection::OwnDate(const TDataField* field, TDateTime& value) const
{
    const int id = field->FieldID();
    const TFieldBinding<TBookSection>* row = SectionBindings().Find(id);
    return row && row->Date(*this, id, value);
}

// A false result lets setValueAsLookupItem hand the field to the base.
bool TBookSection::SetOwnLookupItem(int fieldID, TLookupItem* item)
{
    const TFieldBinding<TBookSection>* row = SectionBindings().Find(fieldID);
    return row && row->SetLookupItem(*this, fieldID, item);
}

void TBookSection::SaveToStream(TCryptWriter& writer)
{
    TDataItem::SaveToStream(writer);
    // LoadFromStream reads rows in this same order, so the order of Rows() is part of the stream
    // format.
    for (const TFieldBinding<TBookSection>& row : SectionBindings().Rows())
        row.Save(*this, writer);
}

void TBookSection::LoadFromStream(TCryptReader& reader)
{
    TDataItem::LoadFromStream(reader);
    for (const TFieldBinding<TBookSection>& row : SectionBindings().Rows())
        row.Load(*this, reader);
}

TDataItem* TBookSectionList::AddNew()
{
    // A section's logical owner is the book; the list only holds it.
    auto section = std::make_unique<TBookSection>(Owner(), this);
    TBookSection* raw = section.get();
    // The list owns the section from here; the returned pointer is valid only while the list keeps
    // it.
    AddOwned(std::move(section));
    return raw;
}
