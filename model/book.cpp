// Books: the values of a book of its own, its main section and sections, and the book list.

#include "book.h"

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
