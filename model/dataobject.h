#pragma once

// The base classes of everything a collection holds: data objects, items with IDs,
// reference lists, owning lists and partial dates.

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TCreditList;
class TCryptReader;
class TCryptWriter;
class TDataField;
class TDataRefList;
class TLoanInfo;
class TLookupItem;
class TLookupItemRefList;
class TLookupList;
class TRootItem;
class TSortFieldRefList;
class TThumbnail;

// Day number since 30 December 1899, the fraction being the time of day.
using TDateTime = double;

// Where tree-building operations put their nodes. The window toolkit implements it;
// the model only needs "add a node with data and images".
class ITreeSink
{
public:
    using Node = void*;
    virtual ~ITreeSink() = default;
    virtual Node AddNode(Node parent, const QString& text, class TDataObject* data, int imageIndex,
                         int selectedIndex) = 0;
    virtual void SetHasChildren(Node node, bool hasChildren) = 0;
    virtual void SetStateIndex(Node node, int stateIndex) = 0;
    // A sink that asks the object for its caption only when it is shown answers false, and
    // AddNode then gets an empty text.
    virtual bool WantsCaptions() const { return true; }
};

class TDataObject
{
public:
    TDataObject(TDataObject* owner = nullptr, TDataObject* container = nullptr);
    virtual ~TDataObject();

    TDataObject(const TDataObject&) = delete;
    TDataObject& operator=(const TDataObject&) = delete;

    TDataObject* Owner() const { return m_owner; }
    TDataObject* Container() const { return m_container; }
    void SetOwner(TDataObject* owner) { m_owner = owner; }
    void SetContainer(TDataObject* container) { m_container = container; }

    virtual TRootItem* GetRoot() const;
    virtual QString GetCaption() const;
    virtual int GetImageIndex() const;
    virtual int GetSelectedIndex() const;
    virtual int GetLargeImageIndex() const;
    virtual void SaveToStream(TCryptWriter& writer) = 0;
    virtual void LoadFromStream(TCryptReader& reader) = 0;
    virtual ITreeSink::Node AddTreeNode(ITreeSink& tree, ITreeSink::Node parent);
    virtual void AddChildTreeNodes(ITreeSink& tree, ITreeSink::Node parent);
    virtual void AddSubItemsTo(TDataRefList& target);
    // The object as a data item, or null: cheaper than a dynamic_cast on paths that run per field.
    virtual class TDataItem* AsDataItem() { return nullptr; }
    const class TDataItem* AsDataItem() const { return const_cast<TDataObject*>(this)->AsDataItem(); }
    // The owner when it is a data item (a section's book), else null.
    class TDataItem* OwnerItem() const { return m_owner ? m_owner->AsDataItem() : nullptr; }

    QString GetShortCaption() const;

private:
    TDataObject* m_owner = nullptr;
    TDataObject* m_container = nullptr;
};

class TDataItem : public TDataObject
{
public:
    TDataItem(TDataObject* owner = nullptr, TDataObject* container = nullptr);

    TDataItem* AsDataItem() override { return this; }
    using TDataObject::AsDataItem;

    virtual void Initialize();
    virtual QString GetTitle() const;
    virtual QString GetFrontImageFile() const;
    virtual void SetFrontImageFile(const QString& path);
    virtual QString GetBackImageFile() const;
    virtual void SetBackImageFile(const QString& path);
    virtual std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const = 0;
    virtual std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const;
    virtual QString getValueAsText(const TDataField* field) const;
    virtual int getValueAsInteger(const TDataField* field) const;
    virtual TLookupItem* getValueAsLookupItem(const TDataField* field, bool inherit) const;
    virtual TCreditList* getValueAsCreditList(const TDataField* field, bool inherit) const;
    virtual TCreditList* getValueAsCreditListByID(int fieldID, bool inherit) const;
    virtual TLookupItemRefList* getValueAsLookupItemRefList(const TDataField* field, bool inherit) const;
    virtual TDateTime getValueAsDate(const TDataField* field) const;
    virtual double getValueAsFloat(const TDataField* field) const;
    virtual int getValueAsBoolean(const TDataField* field) const;
    virtual void setValueAsLookupItem(const TDataField* field, TLookupItem* item, int mode, TLookupItem* oldItem);
    virtual void setValueAsText(const TDataField* field, const QString& text);
    virtual bool HasLookupValue(const TDataField* field, TLookupItem* item, bool inherit, bool searchSubItems) const;
    // oldItem gives way to newItem, held once; with no newItem a list entry or credit of oldItem
    // is dropped and a single value cleared.
    virtual void ReplaceLookupItem(const TDataField* field, TLookupItem* oldItem, TLookupItem* newItem);
    // What ReplaceLookupItem does at this item's own level, for many pairs at once (old -> new).
    void ReplaceLookupItems(const TDataField* field, const std::unordered_map<TLookupItem*, TLookupItem*>& map);
    virtual bool IsCreditLimitReached(const TDataField* field) const;
    virtual void CountUsage(const TDataField* field, bool searchSubItems, int& counter, bool inherit) const;
    virtual bool IsSameItem(const TDataItem* other) const;
    // A key that two items share whenever IsSameItem holds between them, so that a search looks
    // at a few candidates instead of every item. No key (the default, matching the default
    // IsSameItem) means the item is the same as no other. A class that overrides IsSameItem
    // overrides this too.
    virtual std::optional<QString> SameItemKey() const { return std::nullopt; }
    virtual bool IsSameContent(const TDataItem* other) const;
    virtual void ApplyDefaults();
    virtual void ConvertPrices(double factor);
    virtual bool MatchesText(const QString& text, bool caseSensitive) const;
    // The field's text when the item holds the value itself; false when the text would be its
    // owner's (a section showing its book's value). Searches that have already looked at the
    // owner skip those texts.
    virtual bool OwnValueText(const TDataField* field, QString& text) const;

    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;
    // Called a few times before the item is read through when many items are visited in a row
    // (VisitAhead), stage 0 first and stage 2 just before: the item may ask the processor for the
    // memory its values lie in, a level of pointers deeper at each stage.
    virtual void PrefetchValues(int stage) const { (void)stage; }

    int GetID() const;
    // The stored ID as it is, without handing out a fresh one.
    int RawID() const { return m_id; }
    void SetID(int id) { m_id = id; }
    int Index() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    int ThumbnailIndex() const { return m_thumbnailIndex; }
    void SetThumbnailIndex(int index) { m_thumbnailIndex = index; }
    TLoanInfo* CurrentLoan() const { return m_currentLoan; }
    void SetCurrentLoan(TLoanInfo* loan) { m_currentLoan = loan; }

    QString getValueAsTextByID(int fieldID) const;
    TLookupItem* getValueAsLookupItemByID(int fieldID, bool inherit) const;

    // Thumbnails live in the root's thumbnail list.
    bool SetThumbnail(const TThumbnail* picture);
    void ClearThumbnail() { m_thumbnailIndex = 0; }
    bool HasThumbnail() const;
    bool GetThumbnail(TThumbnail& picture) const;
    void CopyThumbnailTo(TDataItem* other) const;
    void LoadThumbnailFromFrontImage();
    void ReadThumbnail(TCryptReader& reader);

protected:
    // The item header (ID and index) that every record starts with.
    void WriteItemHeader(TCryptWriter& writer);
    void ReadItemHeader(TCryptReader& reader, bool withIndex);
    // Copies the base values into a fresh item of the same class.
    void CopyBaseTo(TDataItem* target, bool keepID) const;
    // The field's descriptor in this item's root, or null.
    const TDataField* FieldByID(int fieldID) const;

private:
    mutable int m_id = -1;
    int m_index = 0;
    int m_thumbnailIndex = 0;
    TLoanInfo* m_currentLoan = nullptr;
};

// Visits items[begin, end) in order while the processor fetches the values of the next few:
// prefetch(item, stage) is called for stage 0 a few items ahead and for the last stage on the
// next one. Items of a large collection lie all over the memory: a pass that reads each one
// (saving, grouping into folders) otherwise waits for one memory read after another.
template<class Visit, class Prefetch>
void VisitAhead(const std::vector<TDataItem*>& items, size_t begin, size_t end, Visit&& visit, Prefetch&& prefetch)
{
    constexpr size_t kObjectAhead = 4;
    constexpr size_t kStages = 3;
    for (size_t i = begin; i < end; ++i) {
        if (i + kObjectAhead < end) {
            const char* object = reinterpret_cast<const char*>(items[i + kObjectAhead]);
            for (int line = 0; line < 6; ++line)
                __builtin_prefetch(object + 64 * line);
        }
        for (size_t stage = 0; stage < kStages; ++stage) {
            if (i + kStages - stage < end)
                prefetch(items[i + kStages - stage], int(stage));
        }
        visit(items[i]);
    }
}

// The same, each item fetching its own values (TDataItem::PrefetchValues).
template<class Visit>
void VisitAhead(const std::vector<TDataItem*>& items, size_t begin, size_t end, Visit&& visit)
{
    VisitAhead(items, begin, end, visit, [](const TDataItem* item, int stage) { item->PrefetchValues(stage); });
}

// Lists of at least this many items are serialised in two halves at once (the second into a
// buffer of its own, appended afterwards), which writes the same bytes as one pass. Tests lower
// it to split small collections, or raise it to get the one-pass writer.
void SetParallelSaveMinimum(int items);
int ParallelSaveMinimum();

// Runs work the way a thread beside another must: an item that would hand out a new ID gives
// the work up instead (false), so that IDs are only handed out by one thread, in list order.
bool RunWithIDsFrozen(const std::function<void()>& work);

// The size of the buffer through which a save writes its file. Tests make it tiny, so that a
// small collection is written in many pieces.
void SetSaveBufferSize(qsizetype bytes);
qsizetype SaveBufferSize();

// Ordered references; never frees what it points to.
class TDataRefList : public TDataObject
{
public:
    TDataRefList(TDataObject* owner = nullptr, TDataObject* container = nullptr);
    ~TDataRefList() override;

    ITreeSink::Node AddTreeNode(ITreeSink& tree, ITreeSink::Node parent) override;
    void AddChildTreeNodes(ITreeSink& tree, ITreeSink::Node parent) override;
    void AddSubItemsTo(TDataRefList& target) override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;
    virtual void SortByFields(const TSortFieldRefList& sortFields);
    virtual void SortByField(const TDataField* field, int direction);
    virtual int Add(TDataItem* item);
    virtual int InsertBefore(TDataItem* item, TDataItem* before);
    virtual int Remove(TDataItem* item);

    int Count() const { return int(m_items.size()); }
    TDataItem* Items(int position) const { return m_items[size_t(position)]; }
    template<class T> T* At(int position) const { return static_cast<T*>(m_items[size_t(position)]); }
    int IndexOf(const TDataItem* item) const;
    void Delete(int position);
    void Clear();
    void SetCapacity(int n);
    TDataItem* FindSameItem(const TDataItem* item) const;
    TDataItem* FindByID(int id) const;
    void CopyReferencesFrom(const TDataRefList& other);
    bool IsSameContentList(const TDataRefList& other) const;

    const std::vector<TDataItem*>& ItemVector() const { return m_items; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

protected:
    // Every change of membership or order goes through here, so the ID index stays true.
    void Changed() { m_idIndexValid = false; }

    std::vector<TDataItem*> m_items;

private:
    // ID -> first item with that ID; rebuilt on demand after a change. Collections resolve
    // hundreds of thousands of stored references, so a linear search per reference is too slow.
    // Allocated only for lists that are searched: most lists are small and many (several per book).
    struct TIDIndex;
    mutable std::unique_ptr<TIDIndex> m_idIndex;
    mutable bool m_idIndexValid = false;
};

// A list that owns its items: they are freed with the list or by FreeAll.
class TDataList : public TDataRefList
{
public:
    TDataList(TDataObject* owner = nullptr, TDataObject* container = nullptr);
    ~TDataList() override;

    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;
    virtual TDataItem* LoadItem(TCryptReader& reader);
    virtual TDataItem* AddNew();

    // Hands an item over to this list; the list frees it from now on.
    int AddOwned(std::unique_ptr<TDataItem> item);
    // Takes an item out of the list without freeing it.
    std::unique_ptr<TDataItem> Take(TDataItem* item);
    // Takes all the given items out in one pass, in their list order; items not in the list are skipped.
    std::vector<std::unique_ptr<TDataItem>> TakeItems(const std::vector<TDataItem*>& items);
    // Takes the item out and frees it.
    void FreeItem(TDataItem* item);
    void FreeAll();
    void SortByIDAndRepair();
    void DuplicateInto(TDataList& target, TDataObject* owner, TDataObject* container, bool keepID) const;
};

// The collection's main items (books).
class TMainDataList : public TDataList
{
public:
    using TDataList::TDataList;

    int InsertBefore(TDataItem* item, TDataItem* before) override;
    void AssignNextIndex(TDataItem* item);
};

class TPartialDate
{
public:
    explicit TPartialDate(TLookupList* yearList);
    // The year list is that of the owner's root for the year field, found when needed, so a
    // date stays right when its item moves to another collection.
    TPartialDate(const TDataObject* owner, int yearFieldID);

    TLookupItem* Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }
    void SetYear(TLookupItem* year) { m_year = year; }
    void SetMonth(int month) { m_month = month; }
    void SetDay(int day) { m_day = day; }
    TLookupList* YearList() const;

    void CopyTo(TPartialDate& other) const;
    bool Equals(const TPartialDate& other) const;
    void LoadFromStream(TCryptReader& reader);
    void SaveToStream(TCryptWriter& writer) const;
    QString GetText() const;
    TDateTime ToDateTime() const;
    void SetFromDateTime(TDateTime value);
    bool IsEmpty() const;
    bool IsComplete() const;
    bool IsValid() const;
    void Clear();

private:
    TLookupItem* m_year = nullptr;
    int m_month = 0;
    int m_day = 0;
    TLookupList* m_yearList = nullptr;
    const TDataObject* m_owner = nullptr;
    int m_yearFieldID = -1;
};
