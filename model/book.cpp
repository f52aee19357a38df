#include "book.h"

#include "errors.h"
#include "filer.h"
#include "filters.h"
#include "loan.h"
#include "modelsettings.h"
#include "textutil.h"

#include "util/regini.h"

#include <QHash>

#include <array>
#include <cmath>

namespace {

const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");

QString YesNo(bool value)
{
    return value ? kYes : kNo;
}

QString CaptionOf(const TLookupItem* item)
{
    return item ? item->GetCaption() : QString();
}

int IdOf(const TLookupItem* item)
{
    return item ? item->GetID() : -1;
}

QString NumberOrEmpty(int value)
{
    return value == 0 ? QString() : QString::number(value);
}

QString MoneyText(qint64 units)
{
    return units == 0 ? QString() : FormatMoney(units);
}

bool SameLookup(const TLookupItem* a, const TLookupItem* b)
{
    return a == b;
}

bool SameRefList(const TLookupItemRefList& a, const TLookupItemRefList& b)
{
    return a.IsSameList(b);
}

} // namespace

bool IsCreditFieldID(int fieldID)
{
    switch (fieldID) {
    case fidAuthor:
    case fidIllustrator:
    case fidTranslator:
    case fidPhotographer:
    case fidCoverArtist:
    case fidEditor:
    case fidGhostwriter:
    case fidForewordAuthor:
        return true;
    default:
        return false;
    }
}

QString CleanISBN(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= '0' && c.unicode() <= '9')
            result.append(c);
        else if (c == QLatin1Char('X') || c == QLatin1Char('x'))
            result.append(QLatin1Char('X'));
    }
    return result;
}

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

// ---------------------------------------------------------------------------------------------
// TBookItem

TBookItem::TBookItem(TDataObject* owner, TDataObject* container)
    : TDataItem(owner, container)
{
    m_mainSection = std::make_unique<TBookSection>(this, this);
}

TBookItem::~TBookItem() = default;

TLookupList* TBookItem::ListFor(int fieldID) const
{
    TRootItem* root = GetRoot();
    return root ? root->LookupListForFieldID(fieldID) : nullptr;
}

QString TBookItem::GetCaption() const
{
    QString caption = m_mainSection->Title;
    TLookupItem* volume = nullptr;
    OwnLookupItem(fidVolume, volume);
    if (volume)
        caption = QStringLiteral("%1 vol. %2").arg(caption, volume->GetCaption());
    if (IssueNr != kNoIssueNr && IssueNr != 0)
        caption = QStringLiteral("%1 #%2").arg(caption).arg(IssueNr);
    if (!m_mainSection->Credits().HasNoRole(fidAuthor))
        caption = QStringLiteral("%1 - %2").arg(caption, m_mainSection->Credits().GetRoleText(fidAuthor));
    return caption;
}

int TBookItem::GetLargeImageIndex() const
{
    return ThumbnailIndex() > 0 ? ThumbnailIndex() : TDataItem::GetLargeImageIndex();
}

ITreeSink::Node TBookItem::AddTreeNode(ITreeSink& tree, ITreeSink::Node parent)
{
    ITreeSink::Node node = TDataItem::AddTreeNode(tree, parent);
    if (ModelSettings().ShowInCollectionIndicator)
        tree.SetStateIndex(node, InCollection ? 1 : 2);
    tree.SetHasChildren(node, false);
    return node;
}

void TBookItem::AddSubItemsTo(TDataRefList& target)
{
    m_sections.AddSubItemsTo(target);
}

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

bool TBookItem::OwnText(const TDataField* field, QString& text) const
{
    switch (field->FieldID()) {
    case fidFrontCover: text = FrontCoverFile; return true;
    case fidBackCover: text = BackCoverFile; return true;
    case fidBookURL: text = URL; return true;
    case fidISBN: text = ISBN; return true;
    case fidIssueNr: text = IssueNr == kNoIssueNr ? QString() : QString::number(IssueNr); return true;
    case fidPurchasePrice: text = MoneyText(PurchasePrice); return true;
    case fidCurrentValue: text = MoneyText(CurrentValue); return true;
    case fidCoverPrice: text = MoneyText(CoverPrice); return true;
    case fidPurchaseDate: text = m_purchaseDate.GetText(); return true;
    case fidPublicationDate: text = m_publicationDate.GetText(); return true;
    case fidInCollection: text = YesNo(InCollection); return true;
    case fidRare: text = YesNo(Rare); return true;
    case fidGenre: text = m_genres.GetText(); return true;
    default: break;
    }
    TLookupItem* item = nullptr;
    if (OwnLookupItem(field->FieldID(), item)) {
        text = CaptionOf(item);
        return true;
    }
    return false;
}

bool TBookItem::OwnInteger(int fieldID, int& value) const
{
    if (fieldID == fidIssueNr) {
        value = IssueNr;
        return true;
    }
    return false;
}

bool TBookItem::OwnLookupItem(int fieldID, TLookupItem*& item) const
{
    switch (fieldID) {
    case fidFormat: item = Format; return true;
    case fidPublisher: item = Publisher; return true;
    case fidPrintedBy: item = PrintedBy; return true;
    case fidCountry: item = Country; return true;
    case fidLanguage: item = Language; return true;
    case fidStore: item = Store; return true;
    case fidCondition: item = Condition; return true;
    case fidOwner: item = OwnerPerson; return true;
    case fidLocation: item = Location; return true;
    case fidPurchaseYear: item = m_purchaseDate.Year(); return true;
    case fidPublicationYear: item = m_publicationDate.Year(); return true;
    default: return false;
    }
}

bool TBookItem::OwnDate(int fieldID, TDateTime& value) const
{
    switch (fieldID) {
    case fidPurchaseDate: value = m_purchaseDate.ToDateTime(); return true;
    case fidPublicationDate: value = m_publicationDate.ToDateTime(); return true;
    default: return false;
    }
}

bool TBookItem::OwnBoolean(int fieldID, int& value) const
{
    switch (fieldID) {
    case fidInCollection: value = InCollection ? 1 : 0; return true;
    case fidRare: value = Rare ? 1 : 0; return true;
    default: return false;
    }
}

TLookupItemRefList* TBookItem::OwnRefList(int fieldID) const
{
    return fieldID == fidGenre ? &m_genres : nullptr;
}

bool TBookItem::SetOwnLookupItem(int fieldID, TLookupItem* item)
{
    switch (fieldID) {
    case fidFormat: Format = item; return true;
    case fidPublisher: Publisher = item; return true;
    case fidPrintedBy: PrintedBy = item; return true;
    case fidCountry: Country = item; return true;
    case fidLanguage: Language = item; return true;
    case fidStore: Store = item; return true;
    case fidCondition: Condition = item; return true;
    case fidOwner: OwnerPerson = item; return true;
    case fidLocation: Location = item; return true;
    case fidPurchaseYear: m_purchaseDate.SetYear(item); return true;
    case fidPublicationYear: m_publicationDate.SetYear(item); return true;
    default: return false;
    }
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

int TBookItem::getValueAsInteger(const TDataField* field) const
{
    if (!field)
        return -1;
    int value = -1;
    if (OwnInteger(field->FieldID(), value) || m_mainSection->OwnInteger(field, value))
        return value;
    return TDataItem::getValueAsInteger(field);
}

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

TCreditList* TBookItem::getValueAsCreditList(const TDataField* field, bool) const
{
    return field ? m_mainSection->OwnCreditList(field->FieldID()) : nullptr;
}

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
    if (!field)
        return -1.0;
    TDateTime value = -1.0;
    if (OwnDate(field->FieldID(), value) || m_mainSection->OwnDate(field, value))
        return value;
    return TDataItem::getValueAsDate(field);
}

double TBookItem::getValueAsFloat(const TDataField* field) const
{
    if (!field)
        return -1.0;
    switch (field->FieldID()) {
    case fidPurchasePrice: return double(PurchasePrice) / 10000.0;
    case fidCurrentValue: return double(CurrentValue) / 10000.0;
    case fidCoverPrice: return double(CoverPrice) / 10000.0;
    default: return TDataItem::getValueAsFloat(field);
    }
}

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
    if (TLookupItemRefList* list = OwnRefList(id)) {
        list->SetValue(item, oldItem, mode);
        return;
    }
    if (SetOwnLookupItem(id, item))
        return;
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

void TBookItem::CopyBookItemTo(TBookItem* target, bool keepID) const
{
    target->FrontCoverFile = FrontCoverFile;
    target->BackCoverFile = BackCoverFile;
    target->URL = URL;
    target->ISBN = ISBN;
    target->IssueNr = IssueNr;
    target->PurchasePrice = PurchasePrice;
    target->CurrentValue = CurrentValue;
    target->CoverPrice = CoverPrice;
    m_purchaseDate.CopyTo(target->m_purchaseDate);
    m_publicationDate.CopyTo(target->m_publicationDate);
    target->InCollection = InCollection;
    target->Rare = Rare;
    target->Format = Format;
    target->m_genres.Clear();
    target->m_genres.CopyReferencesFrom(m_genres);
    target->Publisher = Publisher;
    target->PrintedBy = PrintedBy;
    target->Country = Country;
    target->Language = Language;
    target->Store = Store;
    target->Condition = Condition;
    target->OwnerPerson = OwnerPerson;
    target->Location = Location;
    auto main = m_mainSection->Duplicate(target, target, keepID);
    target->m_mainSection.reset(static_cast<TBookSection*>(main.release()));
    target->m_sections.FreeAll();
    for (int i = 0; i < m_sections.Count(); ++i)
        target->m_sections.AddOwned(m_sections.Section(i)->Duplicate(target, &target->m_sections, keepID));
}

bool TBookItem::SameBookItemContent(const TBookItem* other) const
{
    return TDataItem::IsSameContent(other) && other->FrontCoverFile == FrontCoverFile
        && other->BackCoverFile == BackCoverFile && other->URL == URL && other->ISBN == ISBN
        && other->IssueNr == IssueNr && other->PurchasePrice == PurchasePrice && other->CurrentValue == CurrentValue
        && other->CoverPrice == CoverPrice && other->m_purchaseDate.Equals(m_purchaseDate)
        && other->m_publicationDate.Equals(m_publicationDate) && other->InCollection == InCollection
        && other->Rare == Rare && other->Format == Format && SameRefList(other->m_genres, m_genres)
        && other->Publisher == Publisher && other->PrintedBy == PrintedBy && other->Country == Country
        && other->Language == Language && other->Store == Store && other->Condition == Condition
        && other->OwnerPerson == OwnerPerson && other->Location == Location
        && m_mainSection->IsSameContent(other->m_mainSection.get())
        && m_sections.IsSameContentList(other->m_sections);
}

bool TBookItem::IsSameContent(const TDataItem* other) const
{
    auto* book = dynamic_cast<const TBookItem*>(other);
    return book && SameBookItemContent(book);
}

void TBookItem::ApplyDefaults()
{
    TRootItem* root = GetRoot();
    auto* defaults = root ? dynamic_cast<TBookItemDefaults*>(&root->Defaults()) : nullptr;
    if (!defaults)
        return;
    auto findOrAdd = [this](int fieldID, const QString& text) -> TLookupItem* {
        TLookupList* list = ListFor(fieldID);
        return list ? list->FindOrAdd(text) : nullptr;
    };
    InCollection = defaults->InCollection;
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
    if (defaults->TodayPurchaseDate)
        m_purchaseDate.SetFromDateTime(TodayDays());
    if (m_mainSection->Rating == 0)
        m_mainSection->Rating = defaults->MyRating;
    if (!m_mainSection->UserLookup1)
        m_mainSection->UserLookup1 = findOrAdd(fidUserLookup1, defaults->UserLookup1);
    if (!m_mainSection->UserLookup2)
        m_mainSection->UserLookup2 = findOrAdd(fidUserLookup2, defaults->UserLookup2);
    if (auto* book = dynamic_cast<TBook*>(this)) {
        book->ReadIt = defaults->ReadIt;
        if (defaults->TodayReadingDate)
            book->ReadingDate().SetFromDateTime(TodayDays());
    }
}

void TBookItem::ConvertPrices(double factor)
{
    PurchasePrice = qint64(std::llround(double(PurchasePrice) * factor));
    CurrentValue = qint64(std::llround(double(CurrentValue) * factor));
    CoverPrice = qint64(std::llround(double(CoverPrice) * factor));
}

bool TBookItem::MatchesText(const QString& text, bool caseSensitive) const
{
    if (TDataItem::MatchesText(text, caseSensitive))
        return true;
    for (int i = 0; i < m_sections.Count(); ++i) {
        if (m_sections.Section(i)->MatchesText(text, caseSensitive))
            return true;
    }
    return false;
}

void TBookItem::SaveBookItemHead(TCryptWriter& writer)
{
    TDataItem::SaveToStream(writer);
    writer.WriteBoolean(InCollection);
    writer.WriteBoolean(Rare);
    m_genres.SaveToStream(writer);
    writer.WriteStoredString(FrontCoverFile);
    writer.WriteStoredString(BackCoverFile);
    writer.WriteStoredString(URL);
    writer.WriteMoney(PurchasePrice);
    writer.WriteMoney(CurrentValue);
    writer.WriteMoney(CoverPrice);
    m_purchaseDate.SaveToStream(writer);
    writer.WriteInteger(IssueNr);
    m_publicationDate.SaveToStream(writer);
    writer.WriteStoredString(ISBN);
    writer.WriteInteger(ThumbnailIndex());
    for (TLookupItem* item : {Format, Publisher, PrintedBy, Country, Language, Store, Condition, OwnerPerson, Location})
        writer.WriteInteger(IdOf(item));
    m_mainSection->SaveToStream(writer);
    m_sections.SaveToStream(writer);
}

void TBookItem::LoadBookItemHead(TCryptReader& reader, int dataVersion, int fileVersion)
{
    TDataItem::LoadFromStream(reader, dataVersion, fileVersion);
    InCollection = reader.ReadBoolean();
    Rare = reader.ReadBoolean();
    m_genres.Clear();
    m_genres.LoadFromStream(reader, dataVersion, fileVersion);
    FrontCoverFile = reader.ReadStoredString();
    BackCoverFile = reader.ReadStoredString();
    URL = reader.ReadStoredString();
    PurchasePrice = reader.ReadMoney();
    CurrentValue = reader.ReadMoney();
    CoverPrice = reader.ReadMoney();
    m_purchaseDate.LoadFromStream(reader);
    IssueNr = reader.ReadInteger();
    m_publicationDate.LoadFromStream(reader);
    ISBN = reader.ReadStoredString();
    if (fileVersion >= 150)
        SetThumbnailIndex(reader.ReadInteger());
    else
        ReadThumbnail(reader);
    const int ids[] = {fidFormat, fidPublisher, fidPrintedBy, fidCountry, fidLanguage,
                       fidStore,  fidCondition, fidOwner,     fidLocation};
    for (int fieldID : ids) {
        const int id = reader.ReadInteger();
        TLookupList* list = ListFor(fieldID);
        SetOwnLookupItem(fieldID, list ? list->FindLookupByID(id) : nullptr);
    }
    m_mainSection->LoadFromStream(reader, dataVersion, fileVersion);
    m_sections.FreeAll();
    m_sections.LoadFromStream(reader, dataVersion, fileVersion);
}

// ---------------------------------------------------------------------------------------------
// TBook

TBook::TBook(TDataObject* owner, TDataObject* container)
    : TBookItem(owner, container)
{
}

TBook::~TBook() = default;

std::unique_ptr<TDataItem> TBook::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TBook>(owner, container);
}

std::unique_ptr<TDataItem> TBook::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    auto* book = static_cast<TBook*>(copy.get());
    CopyBookItemTo(book, keepID);
    book->Dewey = Dewey;
    book->LCCN = LCCN;
    book->Dedication = Dedication;
    book->Printing = Printing;
    book->Height = Height;
    book->Width = Width;
    book->FirstEdition = FirstEdition;
    book->Edition = Edition;
    book->PaperType = PaperType;
    book->m_extras.Clear();
    book->m_extras.CopyReferencesFrom(m_extras);
    book->Volume = Volume;
    book->ReadIt = ReadIt;
    m_readingDate.CopyTo(book->m_readingDate);
    return copy;
}

bool TBook::IsSameContent(const TDataItem* other) const
{
    auto* book = dynamic_cast<const TBook*>(other);
    return book && SameBookItemContent(book) && book->Dewey == Dewey && book->LCCN == LCCN
        && book->Dedication == Dedication && book->Printing == Printing && book->Height == Height
        && book->Width == Width && book->FirstEdition == FirstEdition && book->Edition == Edition
        && book->PaperType == PaperType && SameRefList(book->m_extras, m_extras) && book->Volume == Volume
        && book->ReadIt == ReadIt && book->m_readingDate.Equals(m_readingDate);
}

namespace {

using TBookTextGetter = QString (*)(const TBook&);

// One entry per field ID that a book answers from a plain value of its own or of its main
// section; the same texts the general way gives (a test compares the two for every field).
const std::array<TBookTextGetter, 128>& BookTextGetters()
{
    static const std::array<TBookTextGetter, 128> getters = [] {
        std::array<TBookTextGetter, 128> table{};
        auto set = [&table](int id, TBookTextGetter getter) { table[size_t(id)] = getter; };
        set(fidTitle, [](const TBook& b) { return b.MainSection().Title; });
        set(fidTitleSort, [](const TBook& b) { return b.MainSection().TitleSort; });
        set(fidTitleThe, [](const TBook& b) { return b.MainSection().TitleThe; });
        set(fidSubTitle, [](const TBook& b) { return b.MainSection().SubTitle; });
        set(fidNotes, [](const TBook& b) { return b.MainSection().Notes; });
        set(fidPlot, [](const TBook& b) { return b.MainSection().Plot; });
        set(fidUserText1, [](const TBook& b) { return b.MainSection().UserText1; });
        set(fidUserText2, [](const TBook& b) { return b.MainSection().UserText2; });
        set(fidUserLookup1, [](const TBook& b) { return CaptionOf(b.MainSection().UserLookup1); });
        set(fidUserLookup2, [](const TBook& b) { return CaptionOf(b.MainSection().UserLookup2); });
        set(fidSeries, [](const TBook& b) { return CaptionOf(b.MainSection().Series); });
        set(fidCharacter, [](const TBook& b) { return b.MainSection().Characters().GetText(); });
        set(fidRating, [](const TBook& b) { return NumberOrEmpty(b.MainSection().Rating); });
        set(fidPageCount, [](const TBook& b) { return NumberOrEmpty(b.MainSection().PageCount); });
        set(fidStartPage, [](const TBook& b) { return NumberOrEmpty(b.MainSection().StartPage); });
        set(fidFrontCover, [](const TBook& b) { return b.FrontCoverFile; });
        set(fidBackCover, [](const TBook& b) { return b.BackCoverFile; });
        set(fidBookURL, [](const TBook& b) { return b.URL; });
        set(fidISBN, [](const TBook& b) { return b.ISBN; });
        set(fidIssueNr, [](const TBook& b) { return b.IssueNr == kNoIssueNr ? QString() : QString::number(b.IssueNr); });
        set(fidPurchasePrice, [](const TBook& b) { return MoneyText(b.PurchasePrice); });
        set(fidCurrentValue, [](const TBook& b) { return MoneyText(b.CurrentValue); });
        set(fidCoverPrice, [](const TBook& b) { return MoneyText(b.CoverPrice); });
        set(fidPurchaseDate, [](const TBook& b) { return b.PurchaseDate().GetText(); });
        set(fidPublicationDate, [](const TBook& b) { return b.PublicationDate().GetText(); });
        set(fidReadingDate, [](const TBook& b) { return b.ReadingDate().GetText(); });
        set(fidInCollection, [](const TBook& b) { return YesNo(b.InCollection); });
        set(fidRare, [](const TBook& b) { return YesNo(b.Rare); });
        set(fidReadIt, [](const TBook& b) { return YesNo(b.ReadIt); });
        set(fidFirstEdition, [](const TBook& b) { return YesNo(b.FirstEdition); });
        set(fidGenre, [](const TBook& b) { return b.Genres().GetText(); });
        set(fidExtras, [](const TBook& b) { return b.Extras().GetText(); });
        set(fidFormat, [](const TBook& b) { return CaptionOf(b.Format); });
        set(fidPublisher, [](const TBook& b) { return CaptionOf(b.Publisher); });
        set(fidPrintedBy, [](const TBook& b) { return CaptionOf(b.PrintedBy); });
        set(fidCountry, [](const TBook& b) { return CaptionOf(b.Country); });
        set(fidLanguage, [](const TBook& b) { return CaptionOf(b.Language); });
        set(fidStore, [](const TBook& b) { return CaptionOf(b.Store); });
        set(fidCondition, [](const TBook& b) { return CaptionOf(b.Condition); });
        set(fidOwner, [](const TBook& b) { return CaptionOf(b.OwnerPerson); });
        set(fidLocation, [](const TBook& b) { return CaptionOf(b.Location); });
        set(fidVolume, [](const TBook& b) { return CaptionOf(b.Volume); });
        set(fidEdition, [](const TBook& b) { return CaptionOf(b.Edition); });
        set(fidPaperType, [](const TBook& b) { return CaptionOf(b.PaperType); });
        set(fidPurchaseYear, [](const TBook& b) { return CaptionOf(b.PurchaseDate().Year()); });
        set(fidPublicationYear, [](const TBook& b) { return CaptionOf(b.PublicationDate().Year()); });
        set(fidReadingYear, [](const TBook& b) { return CaptionOf(b.ReadingDate().Year()); });
        set(fidDewey, [](const TBook& b) { return b.Dewey; });
        set(fidLCCN, [](const TBook& b) { return b.LCCN; });
        set(fidDedication, [](const TBook& b) { return b.Dedication; });
        set(fidPrinting, [](const TBook& b) { return QString::number(b.Printing); });
        set(fidHeight, [](const TBook& b) { return QString::number(b.Height); });
        set(fidWidth, [](const TBook& b) { return QString::number(b.Width); });
        return table;
    }();
    return getters;
}

} // namespace

QString TBook::getValueAsText(const TDataField* field) const
{
    if (!field)
        return {};
    const int id = field->FieldID();
    if (id >= 0 && id < 128) {
        if (const TBookTextGetter getter = BookTextGetters()[size_t(id)])
            return getter(*this);
        if (IsCreditFieldID(id))
            return MainSection().Credits().GetRoleText(id);
    }
    return TBookItem::getValueAsText(field);
}

bool TBook::OwnText(const TDataField* field, QString& text) const
{
    switch (field->FieldID()) {
    case fidDewey: text = Dewey; return true;
    case fidLCCN: text = LCCN; return true;
    case fidDedication: text = Dedication; return true;
    case fidPrinting: text = QString::number(Printing); return true;
    case fidHeight: text = QString::number(Height); return true;
    case fidWidth: text = QString::number(Width); return true;
    case fidFirstEdition: text = YesNo(FirstEdition); return true;
    case fidReadIt: text = YesNo(ReadIt); return true;
    case fidExtras: text = m_extras.GetText(); return true;
    case fidReadingDate: text = m_readingDate.GetText(); return true;
    default: return TBookItem::OwnText(field, text);
    }
}

bool TBook::OwnInteger(int fieldID, int& value) const
{
    switch (fieldID) {
    case fidPrinting: value = Printing; return true;
    case fidHeight: value = Height; return true;
    case fidWidth: value = Width; return true;
    default: return TBookItem::OwnInteger(fieldID, value);
    }
}

bool TBook::OwnLookupItem(int fieldID, TLookupItem*& item) const
{
    switch (fieldID) {
    case fidEdition: item = Edition; return true;
    case fidPaperType: item = PaperType; return true;
    case fidVolume: item = Volume; return true;
    case fidReadingYear: item = m_readingDate.Year(); return true;
    default: return TBookItem::OwnLookupItem(fieldID, item);
    }
}

bool TBook::OwnDate(int fieldID, TDateTime& value) const
{
    if (fieldID == fidReadingDate) {
        value = m_readingDate.ToDateTime();
        return true;
    }
    return TBookItem::OwnDate(fieldID, value);
}

bool TBook::OwnBoolean(int fieldID, int& value) const
{
    switch (fieldID) {
    case fidFirstEdition: value = FirstEdition ? 1 : 0; return true;
    case fidReadIt: value = ReadIt ? 1 : 0; return true;
    default: return TBookItem::OwnBoolean(fieldID, value);
    }
}

TLookupItemRefList* TBook::OwnRefList(int fieldID) const
{
    return fieldID == fidExtras ? &m_extras : TBookItem::OwnRefList(fieldID);
}

bool TBook::SetOwnLookupItem(int fieldID, TLookupItem* item)
{
    switch (fieldID) {
    case fidEdition: Edition = item; return true;
    case fidPaperType: PaperType = item; return true;
    case fidVolume: Volume = item; return true;
    case fidReadingYear: m_readingDate.SetYear(item); return true;
    default: return TBookItem::SetOwnLookupItem(fieldID, item);
    }
}

void TBook::SaveToStream(TCryptWriter& writer)
{
    SaveBookItemHead(writer);
    writer.WriteStoredString(LCCN);
    writer.WriteStoredString(Dewey);
    writer.WriteStoredString(Dedication);
    writer.WriteInteger(IdOf(Edition));
    writer.WriteInteger(Printing);
    writer.WriteInteger(IdOf(PaperType));
    writer.WriteBoolean(FirstEdition);
    m_extras.SaveToStream(writer);
    writer.WriteInteger(Height);
    writer.WriteInteger(Width);
    writer.WriteInteger(IdOf(Volume));
    writer.WriteBoolean(ReadIt);
    m_readingDate.SaveToStream(writer);
}

void TBook::LoadFromStream(TCryptReader& reader, int dataVersion, int fileVersion)
{
    LoadBookItemHead(reader, dataVersion, fileVersion);
    LCCN = reader.ReadStoredString();
    Dewey = reader.ReadStoredString();
    Dedication = reader.ReadStoredString();
    const int edition = reader.ReadInteger();
    Printing = reader.ReadInteger();
    const int paperType = reader.ReadInteger();
    FirstEdition = reader.ReadBoolean();
    m_extras.Clear();
    m_extras.LoadFromStream(reader, dataVersion, fileVersion);
    Height = reader.ReadInteger();
    Width = reader.ReadInteger();
    const int volume = reader.ReadInteger();
    ReadIt = reader.ReadBoolean();
    m_readingDate.LoadFromStream(reader);
    auto lookup = [this](int fieldID, int id) -> TLookupItem* {
        TLookupList* list = ListFor(fieldID);
        return list ? list->FindLookupByID(id) : nullptr;
    };
    Edition = lookup(fidEdition, edition);
    PaperType = lookup(fidPaperType, paperType);
    Volume = lookup(fidVolume, volume);
}

TDataItem* TBookList::AddNew()
{
    auto book = std::make_unique<TBook>(this, this);
    TBook* raw = book.get();
    AddOwned(std::move(book));
    return raw;
}

// ---------------------------------------------------------------------------------------------
// Series

std::unique_ptr<TDataItem> TSeriesLookupItem::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TSeriesLookupItem>(owner, container);
}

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

void TSeriesLookupItem::setValueAsLookupItem(const TDataField* field, TLookupItem* item, int mode,
                                             TLookupItem* oldItem)
{
    if (field && field->FieldID() == fidFrequency) {
        Frequency = item;
        return;
    }
    TSortLookupItem::setValueAsLookupItem(field, item, mode, oldItem);
}

bool TSeriesLookupItem::IsSameItem(const TDataItem* other) const
{
    auto* series = dynamic_cast<const TSeriesLookupItem*>(other);
    return series && SameTextAscii(series->Name(), Name()) && series->IssueCount == IssueCount
        && series->Complete == Complete && series->Frequency == Frequency && series->ISSN == ISSN;
}

void TSeriesLookupItem::SaveToStream(TCryptWriter& writer)
{
    TSortLookupItem::SaveToStream(writer);
    writer.WriteInteger(IssueCount);
    writer.WriteInteger(IdOf(Frequency));
    writer.WriteBoolean(Complete);
    writer.WriteStoredString(ISSN);
}

void TSeriesLookupItem::LoadFromStream(TCryptReader& reader, int dataVersion, int fileVersion)
{
    TSortLookupItem::LoadFromStream(reader, dataVersion, fileVersion);
    IssueCount = reader.ReadInteger();
    const int frequency = reader.ReadInteger();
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
        auto* item = static_cast<TSortLookupItem*>(AddByName(QString::fromLatin1(name)));
        item->SetSortName(QString::fromLatin1(grade) + QString::fromLatin1(name));
    }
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

// ---------------------------------------------------------------------------------------------
// The field table

namespace {

enum TFieldClass { S, B, I, D, F, FR, U, L, SL, UL, PL, SeL, C };

struct TFieldRow
{
    int id;
    const char* name;
    TFieldClass cls;
    std::initializer_list<int> levels;
    int group;
    int order;
    int width;
    bool inherit;
    int max; // 0 unlimited; for credits the credit group is in creditGroup
    int creditGroup;
    const char* path;
};

constexpr int kInf = 0;

// The rows in table order.
const TFieldRow kBookFields[] = {
    {203, "Loaned To", PL, {2}, 2, 1, 150, true, 1, 0, "loan/loanedto"},
    {204, "Loan Date", D, {2}, 2, 1, 100, true, 0, 0, "loan/loandate"},
    {205, "Due Date", D, {2}, 2, 1, 100, true, 0, 0, "loan/duedate"},
    {206, "Overdue", B, {2}, 2, 1, 50, false, 0, 0, "loan/overdue"},
    {209, "Return Date", D, {2}, 2, 1, 100, true, 0, 0, "loan/returndate"},
    {208, "Loan Notes", S, {2}, 2, 1, 100, false, 0, 0, "loan/loannotes"},
    {3, "Title", S, {2, 3}, 1, 1, 150, false, 0, 0, "mainsection/title"},
    {4, "Title Sort", S, {2, 3}, 1, 1, 100, false, 0, 0, "mainsection/titlesort"},
    {9, "Title The", S, {2, 3}, 1, 1, 30, false, 0, 0, "mainsection/titlethe"},
    {19, "Sub Title", S, {2, 3}, 1, 1, 150, false, 0, 0, "mainsection/subtitle"},
    {5, "In Collection", B, {2}, 1, 1, 50, true, 0, 0, "incollection"},
    {52, "Rare", B, {2}, 1, 1, 50, true, 0, 0, "rare"},
    {6, "Genre", SL, {2}, 1, 1, 150, true, kInf, 0, "genres/genre"},
    {49, "Character", PL, {2, 3}, 1, 1, 150, true, kInf, 0, "mainsection/characters/character"},
    {10, "Series", SeL, {2, 3}, 1, 1, 150, true, 1, 0, "mainsection/series"},
    {11, "Format", SL, {2}, 1, 1, 100, true, 1, 0, "format"},
    {13, "Publisher", UL, {2}, 1, 1, 100, true, 1, 0, "publisher"},
    {17, "Printed By", SL, {2}, 1, 1, 100, true, 1, 0, "printedby"},
    {18, "Country", SL, {2}, 1, 1, 100, true, 1, 0, "country"},
    {20, "Language", SL, {2}, 1, 1, 100, true, 1, 0, "language"},
    {26, "Nr of Pages", I, {2, 3}, 1, 1, 100, false, 0, 0, "mainsection/pagecount"},
    {31, "Plot", S, {2, 3}, 1, 1, 100, false, 0, 0, "mainsection/plot"},
    {38, "Issue Nr", I, {2}, 1, 1, 100, true, 0, 0, "issuenr"},
    {39, "Publication Date", D, {2}, 1, 1, 100, true, 0, 0, "publicationdate"},
    {50, "Start Page", I, {3}, 1, -1, 50, false, 0, 0, nullptr},
    {51, "ISBN", S, {2}, 1, 1, 100, true, 0, 0, "isbn"},
    {59, "Publication Year", L, {2}, 1, -1, 120, true, 1, 0, "publicationdate/year"},
    {21, "Purchase Price", F, {2}, 3, 1, 100, true, 0, 0, "purchaseprice"},
    {22, "Current Value", F, {2}, 3, 1, 100, true, 0, 0, "currentprice"},
    {23, "Cover Price", F, {2}, 3, 1, 100, true, 0, 0, "coverprice"},
    {24, "Store", SL, {2}, 3, 1, 100, true, 1, 0, "store"},
    {25, "Purchase Date", D, {2}, 3, 1, 100, true, 0, 0, "purchasedate"},
    {58, "Purchase Year", L, {2}, 3, -1, 120, true, 1, 0, "purchasedate/year"},
    {27, "Rating", I, {2, 3}, 3, -1, 50, true, 0, 0, "mainsection/myrating"},
    {28, "Condition", L, {2}, 3, -1, 120, true, 1, 0, "condition"},
    {29, "Owner", PL, {2}, 3, -1, 120, true, 1, 0, "owner"},
    {30, "Notes", S, {2, 3}, 3, 1, 100, false, 0, 0, "mainsection/notes"},
    {32, "URL", U, {2}, 3, 1, 100, true, 0, 0, "url"},
    {57, "Location", SL, {2}, 3, 1, 100, true, 1, 0, "location"},
    {7, "Front Cover", FR, {2}, 4, 1, 100, false, 0, 0, "coverfront"},
    {8, "Back Cover", FR, {2}, 4, 1, 100, false, 0, 0, "coverback"},
    {15, "Translator", C, {2, 3}, 5, 1, 100, true, kInf, 1, "mainsection/credits/credit[role='Translator']"},
    {47, "Cover Artist", C, {2, 3}, 5, 1, 100, true, kInf, 1, "mainsection/credits/credit[role='Cover Artist']"},
    {48, "Editor", C, {2, 3}, 5, 1, 100, true, kInf, 1, "mainsection/credits/credit[role='Editor']"},
    {55, "User Lookup 1", PL, {2, 3}, 6, 1, 100, true, 1, 0, "mainsection/userlookup1"},
    {56, "User Lookup 2", PL, {2, 3}, 6, 1, 100, true, 1, 0, "mainsection/userlookup2"},
    {53, "User Text 1", S, {2, 3}, 6, 1, 100, true, 0, 0, "mainsection/usertext1"},
    {54, "User Text 2", S, {2, 3}, 6, 1, 100, true, 0, 0, "mainsection/usertext2"},
    {2000, "Number of Issues", S, {1}, -1, 1, 50, false, 0, 0, nullptr},
    {2001, "Frequency", SL, {1}, -1, 1, 50, false, 1, 0, nullptr},
    {2002, "Complete", B, {1}, -1, 1, 50, false, 0, 0, nullptr},
    {101, "LoC Classification", S, {2}, 1, -1, 100, true, 0, 0, "lccn"},
    {124, "Dewey", S, {2}, 1, 1, 30, true, 0, 0, "dewey"},
    {100, "Dedication", S, {2}, 1, 1, 30, true, 0, 0, "dedication"},
    {106, "Edition", SL, {2}, 1, -1, 120, true, 1, 0, "edition"},
    {107, "Printing", I, {2}, 1, -1, 50, true, 0, 0, "printing"},
    {115, "Paper Type", SL, {2}, 1, -1, 120, true, 1, 0, "papertype"},
    {116, "First Edition", B, {2}, 1, 1, 50, true, 0, 0, "firstedition"},
    {117, "Height", I, {2}, 1, -1, 50, true, 0, 0, "height"},
    {118, "Width", I, {2}, 1, -1, 50, true, 0, 0, "width"},
    {41, "Volume", SL, {2}, 1, 1, 100, true, 1, 0, "volume"},
    {108, "Original Title", S, {2, 3}, 7, 1, 150, false, 0, 0, "mainsection/original/origtitle"},
    {109, "Original Subtitle", S, {2, 3}, 7, 1, 150, false, 0, 0, "mainsection/original/origsubtitle"},
    {110, "Original Publisher", UL, {2, 3}, 7, -1, 120, true, 1, 0, "mainsection/original/origpublisher"},
    {111, "Original Country", SL, {2, 3}, 7, -1, 120, true, 1, 0, "mainsection/original/origcountry"},
    {112, "Original Language", SL, {2, 3}, 7, -1, 120, true, 1, 0, "mainsection/original/origlanguage"},
    {113, "Original Publication Year", L, {2, 3}, 7, -1, 120, true, 1, 0,
     "mainsection/original/origpublicationdate/year"},
    {126, "Orginal Publication Date", D, {2, 3}, 7, 1, 100, true, 0, 0,
     "mainsection/original/origpublicationdate"},
    {12, "Author", C, {2, 3}, 5, 1, 100, true, kInf, 2, "mainsection/credits/credit[role='Author']"},
    {14, "Illustrator", C, {2, 3}, 5, 1, 100, true, kInf, 1, "mainsection/credits/credit[role='Illustrator']"},
    {103, "Ghostwriter", C, {2, 3}, 5, 1, 100, true, kInf, 1, "mainsection/credits/credit[role='Ghostwriter']"},
    {104, "Foreword Author", C, {2, 3}, 5, 1, 100, true, kInf, 1,
     "mainsection/credits/credit[role='Foreword Author']"},
    {16, "Photographer", C, {2, 3}, 5, 1, 100, true, kInf, 1, "mainsection/credits/credit[role='Photographer']"},
    {114, "Extras", SL, {2}, 1, 1, 150, true, kInf, 0, "extras/extra"},
    {119, "Book Title", S, {3}, 8, 1, 100, false, 0, 0, nullptr},
    {120, "Book Subtitle", S, {3}, 8, 1, 100, false, 0, 0, nullptr},
    {121, "Book Plot", S, {3}, 8, 1, 100, false, 0, 0, nullptr},
    {122, "Book Pages", I, {3}, 8, 1, 100, false, 0, 0, nullptr},
    {123, "Book ID", I, {3}, 8, 1, 100, false, 0, 0, nullptr},
    {36, "Read It", B, {2, 3}, 3, 1, 50, false, 0, 0, "readit"},
    {37, "Reading Date", D, {2, 3}, 3, 1, 100, true, 0, 0, "readingdate"},
    {127, "Reading Year", L, {2}, 3, -1, 120, true, 1, 0, "readingdate/year"},
};

const QHash<int, QString>& BookXPaths()
{
    static const QHash<int, QString> paths = [] {
        QHash<int, QString> map;
        map.insert(fidID, QStringLiteral("id"));
        map.insert(fidIndex, QStringLiteral("index"));
        map.insert(fidLoanTitle, QStringLiteral("loan/loantitle"));
        for (const TFieldRow& row : kBookFields) {
            if (row.path)
                map.insert(row.id, QString::fromLatin1(row.path));
        }
        return map;
    }();
    return paths;
}

} // namespace

void TBookItemMetaInfo::BuildFields()
{
    TMetaInfo::BuildFields();
    if (TDataField* id = FieldByID(fidID))
        id->AddLevel(lvSection);
    FieldGroups = {QStringLiteral("ID"),      QStringLiteral("Main"),         QStringLiteral("Loan"),
                   QStringLiteral("Personal"), QStringLiteral("Images"),      QStringLiteral("Credits"),
                   QStringLiteral("User Defined"), QStringLiteral("Original"), QStringLiteral("Book")};
    LookupListGroups = {QStringLiteral("Main"), QStringLiteral("Personal"), QStringLiteral("Credits"),
                        QStringLiteral("Details"), QStringLiteral("User Defined")};
    for (const TFieldRow& row : kBookFields) {
        const QString name = QString::fromLatin1(row.name);
        switch (row.cls) {
        case S:
            AddField<TStringDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit,
                                       row.id == fidTitle ? int(fidTitleSort) : -1);
            break;
        case B:
            AddField<TBooleanDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit);
            break;
        case I:
            AddField<TIntegerDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit);
            break;
        case D:
            AddField<TDateDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit);
            break;
        case F:
            AddField<TFloatDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit);
            break;
        case FR:
            AddField<TFileReferenceDataField>(row.id, name, row.levels, row.group, row.order, row.width,
                                              row.inherit);
            break;
        case U:
            AddField<TURLDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit);
            break;
        case L:
            AddField<TLookupDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit,
                                       row.max);
            break;
        case SL:
            AddField<TSortLookupDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit,
                                           row.max);
            break;
        case UL:
            AddField<TURLLookupDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit,
                                          row.max);
            break;
        case PL:
            AddField<TPersonLookupDataField>(row.id, name, row.levels, row.group, row.order, row.width,
                                             row.inherit, row.max);
            break;
        case SeL:
            AddField<TSeriesLookupDataField>(row.id, name, row.levels, row.group, row.order, row.width,
                                             row.inherit, row.max);
            break;
        case C:
            AddField<TCreditDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit,
                                       row.creditGroup);
            break;
        }
    }
    DefaultColumns[lvMain] = {fidIndex, fidTitle, fidAuthor, fidPublicationYear, fidPublisher, fidFormat, fidISBN};
    DefaultColumns[lvSection] = {fidTitle, fidAuthor, fidGenre, fidPublicationYear, fidPublisher};
    DefaultFolders[lvMain] = {{fidAuthor}, {fidGenre}, {fidSeries}, {fidFormat}, {fidPublisher, fidAuthor},
                              {fidGenre, fidAuthor}};
    DefaultFolders[lvSection] = {{fidAuthor}, {fidGenre}, {fidSeries}, {fidFormat}};
}

void TBookMetaInfo::BuildFields()
{
    TBookItemMetaInfo::BuildFields();
}

// ---------------------------------------------------------------------------------------------
// Defaults

namespace {
const QString kDefaultsSection = QStringLiteral("Defaults");
}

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

QString TBookItemRoot::GetXPath(int fieldID, int level) const
{
    if (level != lvMain)
        return {};
    const auto it = BookXPaths().constFind(fieldID);
    if (it == BookXPaths().constEnd())
        throw EData(QStringLiteral("Field id %1 has no XML tagname.").arg(fieldID));
    return it.value();
}

int TBookItemRoot::GetFrontImageField() const
{
    return fidFrontCover;
}

int TBookItemRoot::GetBackImageField() const
{
    return fidBackCover;
}

void TBookItemRoot::CountExtraUsage(const TLookupListInfo* info)
{
    // Series refer to frequencies, so their use counts for the frequency list too.
    if (!info || info->GetID() != 26)
        return;
    if (TLookupList* series = LookupListForFieldID(fidSeries))
        series->CountUsageInList(MetaInfo().FieldByID(fidFrequency));
}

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

std::unique_ptr<TRootItem> TBookRoot::CreateSameRoot() const
{
    return std::make_unique<TBookRoot>();
}

TBook* TBookRoot::FindBookByISBN(const QString& text) const
{
    for (int i = 0; i < Books().Count(); ++i) {
        if (Book(i)->ISBN == text)
            return Book(i);
    }
    return nullptr;
}

TBook* TBookRoot::AddBook()
{
    return static_cast<TBook*>(Books().AddNew());
}
