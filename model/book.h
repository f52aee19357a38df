/*
 * Declares a two-level book model. A TBook holds book-wide values such as prices, dates and
 * publisher lookups, and its TBookSection objects hold titles, credits, characters and series.
 * Those sections are a main section plus a list that may be empty. Each concrete class answers its
 * stored fields through pure virtual Own* hooks, which it serves from its binding table
 * (BookBindings or SectionBindings). The book answers section-level fields from its main section.
 * Series lookup items, the book lookup lists with their default fills, the field tables, the
 * new-book defaults and TBookRoot with its book list complete the model.
 */
#pragma once

// The book schema: books with their main section and contents, series, the book lists of
// lookup values, the field table of a book collection, the new-book defaults and the root.

#include "fields.h"
#include "lookup.h"
#include "rootitem.h"

// Field IDs are not contiguous. The binding tables index an array by field ID, so every ID a table
// row binds must stay below kMaxFieldID. Most partial dates pair a date ID with a year ID, for
// example fidPurchaseDate 25 with fidPurchaseYear 58.
enum TBookFieldID {
    fidID = 1,
    fidIndex = 2,
    fidTitle = 3,
    fidTitleSort = 4,
    fidInCollection = 5,
    fidGenre = 6,
    fidFrontCover = 7,
    fidBackCover = 8,
    fidTitleThe = 9,
    fidSeries = 10,
    fidFormat = 11,
    fidAuthor = 12,
    fidPublisher = 13,
    fidIllustrator = 14,
    fidTranslator = 15,
    fidPhotographer = 16,
    fidPrintedBy = 17,
    fidCountry = 18,
    fidSubTitle = 19,
    fidLanguage = 20,
    fidPurchasePrice = 21,
    fidCurrentValue = 22,
    fidCoverPrice = 23,
    fidStore = 24,
    fidPurchaseDate = 25,
    fidPageCount = 26,
    fidRating = 27,
    fidCondition = 28,
    fidOwner = 29,
    fidNotes = 30,
    fidPlot = 31,
    fidBookURL = 32,
    fidReadIt = 36,
    fidReadingDate = 37,
    fidIssueNr = 38,
    fidPublicationDate = 39,
    fidVolume = 41,
    fidCoverArtist = 47,
    fidEditor = 48,
    fidCharacter = 49,
    fidStartPage = 50,
    fidISBN = 51,
    fidRare = 52,
    fidUserText1 = 53,
    fidUserText2 = 54,
    fidUserLookup1 = 55,
    fidUserLookup2 = 56,
    fidLocation = 57,
    fidPurchaseYear = 58,
    fidPublicationYear = 59,
    fidDedication = 100,
    fidLCCN = 101,
    fidGhostwriter = 103,
    fidForewordAuthor = 104,
    fidEdition = 106,
    fidPrinting = 107,
    fidOrigTitle = 108,
    fidOrigSubtitle = 109,
    fidOrigPublisher = 110,
    fidOrigCountry = 111,
    fidOrigLanguage = 112,
    fidOrigPublicationYear = 113,
    fidExtras = 114,
    fidPaperType = 115,
    fidFirstEdition = 116,
    fidHeight = 117,
    fidWidth = 118,
    fidBookTitle = 119,
    fidBookSubtitle = 120,
    fidBookPlot = 121,
    fidBookPages = 122,
    fidBookID = 123,
    fidDewey = 124,
    fidOrigPublicationDate = 126,
    fidReadingYear = 127,
    // No row of BookBindings or SectionBindings uses the IDs from 2000 up. They match the
    // TSeriesLookupItem members IssueCount, Frequency, Complete and ISSN.
    fidIssueCount = 2000,
    fidFrequency = 2001,
    fidComplete = 2002,
    fidISSN = 2003,
};

// No issue number.
constexpr int kNoIssueNr = -2147483647;

// True for the credit roles (Author, Illustrator, ...).
bool IsCreditFieldID(int fieldID);

// An opaque declaration of the scoped enum is enough for the protected place methods of TBookItem
// to take it by value.
enum class TValueKind;
class TBookRoot;
class TBookSection;
class TBookSectionList;

// ---------------------------------------------------------------------------------------------
// Sections

class TSection : public TDataItem
{
public:
    TSection(TDataObject* owner, TDataObject* container);
    ~TSection() override;

    QString GetCaption() const override;
    // Fixed image indices: 13 for the normal state and 14 for the selected state.
    int GetImageIndex() const override { return 13; }
    int GetSelectedIndex() const override { return 14; }
    ITreeSink::Node AddTreeNode(ITreeSink& tree, ITreeSink::Node parent) override;
    QString getValueAsText(const TDataField* field) const override;
    int getValueAsInteger(const TDataField* field) const override;
    TLookupItem* getValueAsLookupItem(const TDataField* field, bool inherit) const override;
    TCreditList* getValueAsCreditList(const TDataField* field, bool inherit) const override;
    TLookupItemRefList* getValueAsLookupItemRefList(const TDataField* field, bool inherit) const override;
    TDateTime getValueAsDate(const TDataField* field) const override;
    double getValueAsFloat(const TDataField* field) const override;
    int getValueAsBoolean(const TDataField* field) const override;
    void setValueAsLookupItem(const TDataField* field, TLookupItem* item, int mode, TLookupItem* oldItem) override;
    bool IsCreditLimitReached(const TDataField* field) const override;

    // The section's own values, never inherited; false when the field is not a section field.
    // The book answers its section-level fields through these, from its main section. The
    // section class answers them from its binding table.
    bool OwnValueText(const TDataField* field, QString& text) const override;
    // TBookSection serves these from SectionBindings. Text, integer and date take the field, while
    // the lookup getter and setter take only its ID.
    virtual bool OwnText(const TDataField* field, QString& text) const = 0;
    virtual bool OwnInteger(const TDataField* field, int& value) const = 0;
    virtual bool OwnLookupItem(int fieldID, TLookupItem*& item) const = 0;
    virtual bool OwnDate(const TDataField* field, TDateTime& value) const = 0;
    TCreditList* OwnCreditList(int fieldID) const;
    TLookupItemRefList* OwnRefList(int fieldID) const;
    virtual bool SetOwnLookupItem(int fieldID, TLookupItem* item) = 0;

    // These plain members are reached through pointers to members in SectionBindings. CopyAll and
    // SameAll walk only the table rows, so a member added here without a row is neither copied nor
    // compared by them.
    QString Title, TitleSort, TitleThe, SubTitle, Notes, Plot;
    // Rating, PageCount and StartPage are bound as Count, which shows its text through
    // NumberOrEmpty. A Number row always prints the digits.
    int Rating = 0;
    int PageCount = 0;
    int StartPage = 0;
    QString UserText1, UserText2;
    // A lookup member is written as the item's ID. On load it is resolved in the root's lookup
    // list for its field, and the ID -1 loads as nullptr.
    TLookupItem* UserLookup1 = nullptr;
    TLookupItem* UserLookup2 = nullptr;
    TLookupItem* Series = nullptr;
    // The accessors are const but hand out writable references, which is why the members are
    // mutable. The binding lambdas take a const section and must still let Copy and Load write
    // through the reference.
    TPersonLookupItemRefList& Characters() const { return m_characters; }
    TCreditList& Credits() const { return m_credits; }

private:
    // Held by value: a collection has hundreds of thousands of these small objects, and the
    // accessors hand out the same mutable references a pointer would.
    mutable TPersonLookupItemRefList m_characters{this, this, fidCharacter};
    // Field ID 0: the one Credits row of SectionBindings is indexed under every ID that
    // IsCreditFieldID accepts, and the requested ID picks the role.
    mutable TCreditList m_credits{this, this, 0};
};

// The one concrete section: its values are bound in SectionBindings() (bookbindings.h).
class TBookSection final : public TSection
{
public:
    TBookSection(TDataObject* owner, TDataObject* container);
    ~TBookSection() override;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    bool IsSameContent(const TDataItem* other) const override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;
    bool OwnText(const TDataField* field, QString& text) const override;
    bool OwnInteger(const TDataField* field, int& value) const override;
    bool OwnLookupItem(int fieldID, TLookupItem*& item) const override;
    bool OwnDate(const TDataField* field, TDateTime& value) const override;
    bool SetOwnLookupItem(int fieldID, TLookupItem* item) override;

    // These members exist only on the concrete section and are bound in the same SectionBindings
    // table as the inherited ones.
    QString OrigTitle, OrigSubtitle;
    TLookupItem* OrigPublisher = nullptr;
    TLookupItem* OrigCountry = nullptr;
    TLookupItem* OrigLanguage = nullptr;
    TPartialDate& OrigPublicationDate() const { return m_origPublicationDate; }

private:
    // The partial date gets the year field ID. Its binding row answers fidOrigPublicationYear with
    // the year lookup item and fidOrigPublicationDate with the full date.
    mutable TPartialDate m_origPublicationDate{this, fidOrigPublicationYear};
};

class TSectionList : public TDataList
{
public:
    using TDataList::TDataList;
};

class TBookSectionList : public TSectionList
{
public:
    using TSectionList::TSectionList;
    TDataItem* AddNew() override;
    TBookSection* Section(int position) const { return At<TBookSection>(position); }
};

// ---------------------------------------------------------------------------------------------
// Books

class TBookItem : public TDataItem
{
public:
    TBookItem(TDataObject* owner, TDataObject* container);
    ~TBookItem() override;

    QString GetCaption() const override;
    // Fixed image indices for a book: 7 for the normal state and 8 for the selected state.
    int GetImageIndex() const override { return 7; }
    int GetSelectedIndex() const override { return 8; }
    int GetLargeImageIndex() const override;
    ITreeSink::Node AddTreeNode(ITreeSink& tree, ITreeSink::Node parent) override;
    void AddSubItemsTo(TDataRefList& target) override;
    // FrontCoverFile and BackCoverFile are also bound as Text rows, so the image accessors and
    // field edits read and write the same members.
    QString GetFrontImageFile() const override { return FrontCoverFile; }
    void SetFrontImageFile(const QString& path) override { FrontCoverFile = path; }
    QString GetBackImageFile() const override { return BackCoverFile; }
    void SetBackImageFile(const QString& path) override { BackCoverFile = path; }
    QString getValueAsText(const TDataField* field) const override;
    int getValueAsInteger(const TDataField* field) const override;
    TLookupItem* getValueAsLookupItem(const TDataField* field, bool inherit) const override;
    TCreditList* getValueAsCreditList(const TDataField* field, bool inherit) const override;
    TLookupItemRefList* getValueAsLookupItemRefList(const TDataField* field, bool inherit) const override;
    TDateTime getValueAsDate(const TDataField* field) const override;
    int getValueAsBoolean(const TDataField* field) const override;
    void setValueAsLookupItem(const TDataField* field, TLookupItem* item, int mode, TLookupItem* oldItem) override;
    void setValueAsText(const TDataField* field, const QString& text) override;
    bool HasLookupValue(const TDataField* field, TLookupItem* item, bool inherit, bool searchSubItems) const override;
    void ReplaceLookupItem(const TDataField* field, TLookupItem* oldItem, TLookupItem* newItem) override;
    bool IsCreditLimitReached(const TDataField* field) const override;
    void CountUsage(const TDataField* field, bool searchSubItems, int& counter, bool inherit) const override;
    void ApplyDefaults() override;
    bool MatchesText(const QString& text, bool caseSensitive) const override;

    // Own (book-level) values; false when the field is not one of the book's. The book class
    // answers them from its binding table.
    virtual bool OwnText(const TDataField* field, QString& text) const = 0;
    // TBook serves these from BookBindings. Apart from the text hook, they take only the field ID.
    virtual bool OwnInteger(int fieldID, int& value) const = 0;
    virtual bool OwnLookupItem(int fieldID, TLookupItem*& item) const = 0;
    virtual bool OwnDate(int fieldID, TDateTime& value) const = 0;
    virtual bool OwnBoolean(int fieldID, int& value) const = 0;
    virtual TLookupItemRefList* OwnRefList(int fieldID) const = 0;
    virtual bool SetOwnLookupItem(int fieldID, TLookupItem* item) = 0;

    // This dereferences m_mainSection without a check, so the pointer must be set before the first
    // call.
    TBookSection& MainSection() const { return *m_mainSection; }
    TBookSectionList& Sections() const { return m_sections; }
    // The sections, or the main section alone when there are none.
    std::vector<TBookSection*> GetSectionsOrMain() const;

    // Every member from here down to Location, and the partial dates and genres, have a row in
    // BookBindings. A member added here needs a row there to be copied and compared.
    QString FrontCoverFile, BackCoverFile, URL, ISBN;
    // The IssueNr row shows kNoIssueNr as an empty text but gives it unchanged through the integer
    // getter.
    int IssueNr = kNoIssueNr;
    // Bound as Money: stored with WriteMoney, read back with ReadMoney and shown through
    // MoneyText.
    qint64 PurchasePrice = 0;
    qint64 CurrentValue = 0;
    qint64 CoverPrice = 0;
    TPartialDate& PurchaseDate() const { return m_purchaseDate; }
    TPartialDate& PublicationDate() const { return m_publicationDate; }
    // A Flag row reports 1 or 0 as its Boolean value and YesNo as its text.
    bool InCollection = false;
    bool Rare = false;
    TLookupItem* Format = nullptr;
    TSortLookupItemRefList& Genres() const { return m_genres; }
    TLookupItem* Publisher = nullptr;
    TLookupItem* PrintedBy = nullptr;
    TLookupItem* Country = nullptr;
    TLookupItem* Language = nullptr;
    TLookupItem* Store = nullptr;
    TLookupItem* Condition = nullptr;
    // Bound to fidOwner; the member name differs from the field name.
    TLookupItem* OwnerPerson = nullptr;
    TLookupItem* Location = nullptr;

protected:
    // The places of a book record that are no field: the thumbnail, the main section and the
    // sections (TValueKind::Thumbnail, MainSection, Sections).
    void CopyPlaceTo(TValueKind place, TBookItem* target, bool keepID) const;
    // The Place rows in BookBindings fall to the default case of every TFieldBinding switch. Copy,
    // Save and Load do nothing for them, and Same reports them as equal. These methods carry that
    // work for the thumbnail, the main section and the section list.
    bool SamePlace(TValueKind place, const TBookItem* other) const;
    void SavePlace(TValueKind place, TCryptWriter& writer);
    void LoadPlace(TValueKind place, TCryptReader& reader);
    TLookupList* ListFor(int fieldID) const;

private:
    // Each partial date is built with its year field ID, for example fidPurchaseYear, under which
    // the binding row answers with the year lookup item.
    mutable TPartialDate m_purchaseDate{this, fidPurchaseYear};
    mutable TPartialDate m_publicationDate{this, fidPublicationYear};
    mutable TSortLookupItemRefList m_genres{this, this, fidGenre};
    // The main section has its own owning pointer and is not an entry of m_sections.
    std::unique_ptr<TBookSection> m_mainSection;
    mutable TBookSectionList m_sections{this, this};
};

// The one concrete book: its values are bound in BookBindings() (bookbindings.h).
class TBook final : public TBookItem
{
public:
    TBook(TDataObject* owner, TDataObject* container);
    ~TBook() override;

    // The texts of the stored fields straight from the binding tables by field ID; every other
    // field goes the general way. Lists and the text search ask every field of every book.
    QString getValueAsText(const TDataField* field) const override;
    double getValueAsFloat(const TDataField* field) const override;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    bool IsSameContent(const TDataItem* other) const override;
    void ConvertPrices(double factor) override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;
    void PrefetchValues(int stage) const override;
    bool OwnText(const TDataField* field, QString& text) const override;
    bool OwnInteger(int fieldID, int& value) const override;
    bool OwnLookupItem(int fieldID, TLookupItem*& item) const override;
    bool OwnDate(int fieldID, TDateTime& value) const override;
    bool OwnBoolean(int fieldID, int& value) const override;
    TLookupItemRefList* OwnRefList(int fieldID) const override;
    bool SetOwnLookupItem(int fieldID, TLookupItem* item) override;

    // These TBook-only members use field IDs from 100 up and are bound in BookBindings with the
    // inherited ones.
    QString Dewey, LCCN, Dedication;
    int Printing = 0;
    int Height = 0;
    int Width = 0;
    bool FirstEdition = false;
    TLookupItem* Edition = nullptr;
    TLookupItem* PaperType = nullptr;
    TSortLookupItemRefList& Extras() const { return m_extras; }
    // Volume is bound as a Lookup row, not as a number.
    TLookupItem* Volume = nullptr;
    bool ReadIt = false;
    TPartialDate& ReadingDate() const { return m_readingDate; }

private:
    mutable TSortLookupItemRefList m_extras{this, this, fidExtras};
    // Bound with fidReadingDate for the full date and fidReadingYear for the year item.
    mutable TPartialDate m_readingDate{this, fidReadingYear};
};

class TBookList : public TMainDataList
{
public:
    using TMainDataList::TMainDataList;
    TDataItem* AddNew() override;
    // The position goes straight to At<TBook>.
    TBook* Book(int position) const { return At<TBook>(position); }
};

// ---------------------------------------------------------------------------------------------
// Series and the book lookup lists

class TSeriesLookupItem : public TSortLookupItem
{
public:
    using TSortLookupItem::TSortLookupItem;

    // Complete picks the icon pair: 11 and 12 for a complete series, 9 and 10 otherwise.
    int GetImageIndex() const override { return Complete ? 11 : 9; }
    int GetSelectedIndex() const override { return Complete ? 12 : 10; }
    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    QString getValueAsText(const TDataField* field) const override;
    int getValueAsInteger(const TDataField* field) const override;
    TLookupItem* getValueAsLookupItem(const TDataField* field, bool inherit) const override;
    int getValueAsBoolean(const TDataField* field) const override;
    void setValueAsLookupItem(const TDataField* field, TLookupItem* item, int mode, TLookupItem* oldItem) override;
    bool IsSameItem(const TDataItem* other) const override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;

    // These values sit on the series lookup item itself, under the field IDs 2000 to 2003.
    int IssueCount = 0;
    TLookupItem* Frequency = nullptr;
    bool Complete = false;
    QString ISSN;
};

class TSeriesLookupList : public TSortLookupList
{
public:
    using TSortLookupList::TSortLookupList;

protected:
    std::unique_ptr<TLookupItem> CreateItem() override;
};

class TSeriesLookupDataField : public TSortLookupDataField
{
public:
    using TSortLookupDataField::TSortLookupDataField;

protected:
    std::vector<std::pair<int, int>> LookupColumnIDs() const override;
};

class TCountryLookupList : public TSortLookupList
{
public:
    using TSortLookupList::TSortLookupList;
    void FillDefaults() override;
};

class TConditionLookupList : public TSortLookupList
{
public:
    using TSortLookupList::TSortLookupList;
    void FillDefaults() override;

protected:
    // Grades run from "100 Mint" down to "005 Poor"; the best condition comes first.
    int SortNameOrder() const override { return -1; }
};

class TLanguageLookupList : public TSortLookupList
{
public:
    using TSortLookupList::TSortLookupList;
    void FillDefaults() override;
};

class TFrequencyLookupList : public TSortLookupList
{
public:
    using TSortLookupList::TSortLookupList;
    void FillDefaults() override;
};

class TExtrasLookupList : public TSortLookupList
{
public:
    using TSortLookupList::TSortLookupList;
    void FillDefaults() override;
};

class TBookGenreLookupList : public TSortLookupList
{
public:
    using TSortLookupList::TSortLookupList;
    void FillDefaults() override;
};

class TBookFormatLookupList : public TSortLookupList
{
public:
    using TSortLookupList::TSortLookupList;
    void FillDefaults() override;
};

// Publishers derive from the URL lookup list, while the other book lists here derive from
// TSortLookupList.
class TBookPublisherLookupList : public TURLLookupList
{
public:
    using TURLLookupList::TURLLookupList;
    void FillDefaults() override;
};

// ---------------------------------------------------------------------------------------------
// Field table, defaults and root

class TBookItemMetaInfo : public TMetaInfo
{
public:
    using TMetaInfo::TMetaInfo;
    void BuildFields() override;
};

class TBookMetaInfo : public TBookItemMetaInfo
{
public:
    using TBookItemMetaInfo::TBookItemMetaInfo;
    void BuildFields() override;
};

// Lookup defaults are kept as caption texts, not as TLookupItem pointers.
class TBookItemDefaults : public TFieldDefaults
{
public:
    void Load(TRegIniFile& settings) override;
    void Save(TRegIniFile& settings) const override;

    // Defaults to true here, while a fresh TBookItem starts with InCollection false.
    bool InCollection = true;
    // Set the purchase date to the current day when true.
    bool TodayPurchaseDate = false;
    QString Genre, Format, Country, Language, Store, Owner;
    int MyRating = 0;
    QString UserLookup1, UserLookup2;
    bool ReadIt = true;
    bool TodayReadingDate = false;
};

class TBookDefaults : public TBookItemDefaults
{
public:
    using TBookItemDefaults::TBookItemDefaults;
};

class TBookItemRoot : public TRootItem
{
public:
    QString GetItemGroupName() const override;
    int GetItemGroupLevel() const override;
    QString GetXPath(int fieldID, int level) const override;
    bool KeepsValuesWhole(int fieldID) const override;
    int GetFrontImageField() const override;
    int GetBackImageField() const override;
    void CountExtraUsage(const TLookupListInfo* info) override;
    void MergeLookupLists(TRootItem& other) override;
    // A book without sections counts with its main section.
    void CountSectionUsageFiltered(const TDataField* field, const TFilterFieldRefList* filter, int& counter,
        const TFilterFieldRefList* secondFilter) override;

protected:
    // The constructor is protected, so only a derived root such as TBookRoot can create one.
    TBookItemRoot() = default;
};

class TBookRoot : public TBookItemRoot
{
public:
    TBookRoot();
    ~TBookRoot() override;

    std::unique_ptr<TRootItem> CreateSameRoot() const override;

    // This static_cast relies on Items() being a TBookList, and BookDefaults relies on Defaults()
    // being a TBookDefaults.
    TBookList& Books() const { return static_cast<TBookList&>(Items()); }
    TBook* Book(int position) const { return Books().Book(position); }
    TBookDefaults& BookDefaults() const { return static_cast<TBookDefaults&>(Defaults()); }
    TBook* FindBookByISBN(const QString& text) const;
    // Adds a new book at the end, owned by the book list.
    TBook* AddBook();
};

QString CleanISBN(const QString& text);

// Lookup items merged away (old -> target) or removed (old -> null) while a book or section was
// held outside the collection, as an edit dialog holds its copy: merged items give way to their
// target, removed ones lose their entry (a credit goes with its person). A book's sections follow
// too.
void FollowLookupChanges(TDataItem& item, const TMetaInfo& meta, const TLookupChanges& changes);
