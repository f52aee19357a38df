// Sections: the values a book shares with each of its contents (the main section and the
// sections of an anthology), and how a section falls back to its book.

#include "book.h"

#include "bookvalues.h"
#include "filer.h"

using namespace bookvalues;

// ---------------------------------------------------------------------------------------------
// TSection

TSection::TSection(TDataObject* owner, TDataObject* container)
    : TDataItem(owner, container)
{
}

TSection::~TSection() = default;

QString TSection::GetCaption() const
{
    return Title;
}

ITreeSink::Node TSection::AddTreeNode(ITreeSink& tree, ITreeSink::Node parent)
{
    return TDataItem::AddTreeNode(tree, parent);
}

void TSection::CopySectionTo(TSection* target) const
{
    target->Title = Title;
    target->TitleSort = TitleSort;
    target->TitleThe = TitleThe;
    target->SubTitle = SubTitle;
    target->Notes = Notes;
    target->Plot = Plot;
    target->Rating = Rating;
    target->PageCount = PageCount;
    target->StartPage = StartPage;
    target->UserText1 = UserText1;
    target->UserText2 = UserText2;
    target->UserLookup1 = UserLookup1;
    target->UserLookup2 = UserLookup2;
    target->Series = Series;
    target->m_characters.Clear();
    target->m_characters.CopyReferencesFrom(m_characters);
    m_credits.CopyTo(target->m_credits);
    // The copied credit list belongs to the copy, not to this section.
    target->m_credits.SetOwner(target);
    target->m_credits.SetContainer(target);
}

std::unique_ptr<TDataItem> TSection::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    CopySectionTo(static_cast<TSection*>(copy.get()));
    return copy;
}

bool TSection::OwnText(const TDataField* field, QString& text) const
{
    const int id = field->FieldID();
    switch (id) {
    case fidTitle: text = Title; return true;
    case fidTitleSort: text = TitleSort; return true;
    case fidTitleThe: text = TitleThe; return true;
    case fidSubTitle: text = SubTitle; return true;
    case fidNotes: text = Notes; return true;
    case fidPlot: text = Plot; return true;
    case fidRating: text = NumberOrEmpty(Rating); return true;
    case fidPageCount: text = NumberOrEmpty(PageCount); return true;
    case fidStartPage: text = NumberOrEmpty(StartPage); return true;
    case fidUserText1: text = UserText1; return true;
    case fidUserText2: text = UserText2; return true;
    case fidUserLookup1: text = CaptionOf(UserLookup1); return true;
    case fidUserLookup2: text = CaptionOf(UserLookup2); return true;
    case fidSeries: text = CaptionOf(Series); return true;
    case fidCharacter: text = m_characters.GetText(); return true;
    default:
        if (IsCreditFieldID(id)) {
            text = m_credits.GetRoleText(id);
            return true;
        }
        return false;
    }
}

bool TSection::OwnInteger(const TDataField* field, int& value) const
{
    switch (field->FieldID()) {
    case fidRating: value = Rating; return true;
    case fidPageCount: value = PageCount; return true;
    case fidStartPage: value = StartPage; return true;
    default: return false;
    }
}

bool TSection::OwnLookupItem(int fieldID, TLookupItem*& item) const
{
    switch (fieldID) {
    case fidUserLookup1: item = UserLookup1; return true;
    case fidUserLookup2: item = UserLookup2; return true;
    case fidSeries: item = Series; return true;
    default: return false;
    }
}

bool TSection::OwnDate(const TDataField*, TDateTime&) const
{
    return false;
}

TCreditList* TSection::OwnCreditList(int fieldID) const
{
    return IsCreditFieldID(fieldID) ? &m_credits : nullptr;
}

TLookupItemRefList* TSection::OwnRefList(int fieldID) const
{
    return fieldID == fidCharacter ? &m_characters : nullptr;
}

bool TSection::SetOwnLookupItem(int fieldID, TLookupItem* item)
{
    switch (fieldID) {
    case fidUserLookup1: UserLookup1 = item; return true;
    case fidUserLookup2: UserLookup2 = item; return true;
    case fidSeries: Series = item; return true;
    default: return false;
    }
}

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
        return owner ? QString::number(owner->Index()) : QString::number(Index());
    case fidBookTitle:
    case fidBookSubtitle:
    case fidBookPlot:
    case fidBookPages:
    case fidBookID:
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
    if (text.isEmpty() && field->Inherit() && owner)
        return owner->getValueAsText(field);
    return text;
}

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
    if (!OwnDate(field, value))
        return owner ? owner->getValueAsDate(field) : -1.0;
    if (value == -1.0 && field->Inherit() && owner)
        return owner->getValueAsDate(field);
    return value;
}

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

bool TSection::IsCreditLimitReached(const TDataField* field) const
{
    const int id = field ? field->FieldID() : -1;
    if (IsCreditFieldID(id))
        return m_credits.IsFull();
    if (id == fidCharacter)
        return m_characters.IsFull();
    return TDataItem::IsCreditLimitReached(field);
}

bool TSection::IsSameContent(const TDataItem* other) const
{
    auto* section = dynamic_cast<const TSection*>(other);
    return section && TDataItem::IsSameContent(other) && section->Title == Title && section->TitleSort == TitleSort
        && section->TitleThe == TitleThe && section->SubTitle == SubTitle && section->Notes == Notes
        && section->Plot == Plot && section->Rating == Rating && section->PageCount == PageCount
        && section->StartPage == StartPage && section->UserText1 == UserText1 && section->UserText2 == UserText2
        && SameLookup(section->UserLookup1, UserLookup1) && SameLookup(section->UserLookup2, UserLookup2)
        && SameLookup(section->Series, Series) && SameRefList(section->m_characters, m_characters)
        && section->m_credits.IsSameList(m_credits);
}

void TSection::SaveToStream(TCryptWriter& writer)
{
    TDataItem::SaveToStream(writer);
    writer.WriteStoredString(Title);
    writer.WriteStoredString(TitleSort);
    writer.WriteStoredString(TitleThe);
    writer.WriteStoredString(SubTitle);
    writer.WriteStoredString(Plot);
    writer.WriteStoredString(Notes);
    m_credits.SaveToStream(writer);
    writer.WriteInteger(Rating);
    writer.WriteInteger(StartPage);
    writer.WriteInteger(PageCount);
    writer.WriteStoredString(UserText1);
    writer.WriteStoredString(UserText2);
    writer.WriteInteger(IdOf(UserLookup1));
    writer.WriteInteger(IdOf(UserLookup2));
    m_characters.SaveToStream(writer);
    writer.WriteInteger(IdOf(Series));
}

void TSection::LoadFromStream(TCryptReader& reader, int dataVersion, int fileVersion)
{
    TDataItem::LoadFromStream(reader, dataVersion, fileVersion);
    Title = reader.ReadStoredString();
    TitleSort = reader.ReadStoredString();
    TitleThe = reader.ReadStoredString();
    SubTitle = reader.ReadStoredString();
    Plot = reader.ReadStoredString();
    Notes = reader.ReadStoredString();
    m_credits.FreeAll();
    m_credits.LoadFromStream(reader, dataVersion, fileVersion);
    Rating = reader.ReadInteger();
    StartPage = reader.ReadInteger();
    PageCount = reader.ReadInteger();
    UserText1 = reader.ReadStoredString();
    UserText2 = reader.ReadStoredString();
    TRootItem* root = GetRoot();
    auto lookup = [root](int fieldID, int id) -> TLookupItem* {
        TLookupList* list = root ? root->LookupListForFieldID(fieldID) : nullptr;
        return list ? list->FindLookupByID(id) : nullptr;
    };
    const int user1 = reader.ReadInteger();
    const int user2 = reader.ReadInteger();
    UserLookup1 = lookup(fidUserLookup1, user1);
    UserLookup2 = lookup(fidUserLookup2, user2);
    m_characters.Clear();
    m_characters.LoadFromStream(reader, dataVersion, fileVersion);
    Series = lookup(fidSeries, reader.ReadInteger());
}

// ---------------------------------------------------------------------------------------------
// TBookSection

TBookSection::TBookSection(TDataObject* owner, TDataObject* container)
    : TSection(owner, container)
{
}

TBookSection::~TBookSection() = default;

std::unique_ptr<TDataItem> TBookSection::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TBookSection>(owner, container);
}

std::unique_ptr<TDataItem> TBookSection::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TSection::Duplicate(owner, container, keepID);
    auto* section = static_cast<TBookSection*>(copy.get());
    section->OrigTitle = OrigTitle;
    section->OrigSubtitle = OrigSubtitle;
    section->OrigPublisher = OrigPublisher;
    section->OrigCountry = OrigCountry;
    section->OrigLanguage = OrigLanguage;
    m_origPublicationDate.CopyTo(section->m_origPublicationDate);
    return copy;
}

bool TBookSection::IsSameContent(const TDataItem* other) const
{
    auto* section = dynamic_cast<const TBookSection*>(other);
    return section && TSection::IsSameContent(other) && section->OrigTitle == OrigTitle
        && section->OrigSubtitle == OrigSubtitle && SameLookup(section->OrigPublisher, OrigPublisher)
        && SameLookup(section->OrigCountry, OrigCountry) && SameLookup(section->OrigLanguage, OrigLanguage)
        && section->m_origPublicationDate.Equals(m_origPublicationDate);
}

bool TBookSection::OwnText(const TDataField* field, QString& text) const
{
    switch (field->FieldID()) {
    case fidOrigTitle: text = OrigTitle; return true;
    case fidOrigSubtitle: text = OrigSubtitle; return true;
    case fidOrigPublisher: text = CaptionOf(OrigPublisher); return true;
    case fidOrigCountry: text = CaptionOf(OrigCountry); return true;
    case fidOrigLanguage: text = CaptionOf(OrigLanguage); return true;
    case fidOrigPublicationYear: text = CaptionOf(m_origPublicationDate.Year()); return true;
    case fidOrigPublicationDate: text = m_origPublicationDate.GetText(); return true;
    default: return TSection::OwnText(field, text);
    }
}

bool TBookSection::OwnLookupItem(int fieldID, TLookupItem*& item) const
{
    switch (fieldID) {
    case fidOrigPublisher: item = OrigPublisher; return true;
    case fidOrigCountry: item = OrigCountry; return true;
    case fidOrigLanguage: item = OrigLanguage; return true;
    case fidOrigPublicationYear: item = m_origPublicationDate.Year(); return true;
    default: return TSection::OwnLookupItem(fieldID, item);
    }
}

bool TBookSection::OwnDate(const TDataField* field, TDateTime& value) const
{
    if (field->FieldID() == fidOrigPublicationDate) {
        value = m_origPublicationDate.ToDateTime();
        return true;
    }
    return TSection::OwnDate(field, value);
}

bool TBookSection::SetOwnLookupItem(int fieldID, TLookupItem* item)
{
    switch (fieldID) {
    case fidOrigPublisher: OrigPublisher = item; return true;
    case fidOrigCountry: OrigCountry = item; return true;
    case fidOrigLanguage: OrigLanguage = item; return true;
    case fidOrigPublicationYear: m_origPublicationDate.SetYear(item); return true;
    default: return TSection::SetOwnLookupItem(fieldID, item);
    }
}

void TBookSection::SaveToStream(TCryptWriter& writer)
{
    TSection::SaveToStream(writer);
    writer.WriteStoredString(OrigTitle);
    writer.WriteStoredString(OrigSubtitle);
    writer.WriteInteger(IdOf(OrigPublisher));
    writer.WriteInteger(IdOf(OrigCountry));
    writer.WriteInteger(IdOf(OrigLanguage));
    m_origPublicationDate.SaveToStream(writer);
}

void TBookSection::LoadFromStream(TCryptReader& reader, int dataVersion, int fileVersion)
{
    TSection::LoadFromStream(reader, dataVersion, fileVersion);
    OrigTitle = reader.ReadStoredString();
    OrigSubtitle = reader.ReadStoredString();
    TRootItem* root = GetRoot();
    auto lookup = [root](int fieldID, int id) -> TLookupItem* {
        TLookupList* list = root ? root->LookupListForFieldID(fieldID) : nullptr;
        return list ? list->FindLookupByID(id) : nullptr;
    };
    const int publisher = reader.ReadInteger();
    const int country = reader.ReadInteger();
    const int language = reader.ReadInteger();
    OrigPublisher = lookup(fidOrigPublisher, publisher);
    OrigCountry = lookup(fidOrigCountry, country);
    OrigLanguage = lookup(fidOrigLanguage, language);
    m_origPublicationDate.LoadFromStream(reader);
}

TDataItem* TBookSectionList::AddNew()
{
    // A section's logical owner is the book; the list only holds it.
    auto section = std::make_unique<TBookSection>(Owner(), this);
    TBookSection* raw = section.get();
    AddOwned(std::move(section));
    return raw;
}
