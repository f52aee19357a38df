/*
 * Declares the lookup items, credits, the lists that hold and point at them, and the descriptors
 * that tie a lookup list to its field IDs. Item classes form a chain in which each layer adds
 * texts: sort name and article, then a URL, then a first name. Each layer overrides duplication,
 * streaming and SortNameSources to cover its own texts. Each concrete list answers CreateItem so
 * that the items it adds and loads are of the right class. Data items refer to lookup items
 * through reference lists, or through credit lists that pair a role with a person. A
 * TLookupListInfo names one list and the fields that use it, so the root can find the list for a
 * field.
 */
#pragma once

// Lookup items (values shared by reference), credits, lookup lists, reference lists and the
// descriptors that tie each lookup list to the fields that use it.

#include "dataobject.h"

#include <array>

#include <QStringList>

#include <atomic>

// Only used by reference in ApplyParts, so a declaration is enough here.
struct TPersonNameParts;

// Declared ahead because TLookupList::MergeFrom takes a pointer to it before the class is defined
// further down.
class TLookupListInfo;

// A text a lookup item's caption is made from (its name, sort name, article, first name). Every
// change of one, and every item made or freed, moves a counter: a search that remembers which
// items matched stays right as long as the counter has not moved.
class TLookupText
{
public:
    // Even an empty new text moves the counter, so any item made since a search was remembered
    // makes that search stale.
    TLookupText() { Changed(); }
    TLookupText(const TLookupText& other)
        : m_text(other.m_text)
    {
        // A copy is a new holder of the text, so it counts as a change even though the text is
        // equal.
        Changed();
    }
    // Freeing a text also moves the counter, so a remembered match can never point at an item that
    // is gone.
    ~TLookupText() { Changed(); }
    // Goes through the QString assignment so that copying a text moves the counter too; assigning
    // a text to itself just stores the same string again.
    TLookupText& operator=(const TLookupText& other) { return *this = other.m_text; }
    TLookupText& operator=(const QString& text)
    {
        m_text = text;
        Changed();
        return *this;
    }
    TLookupText& operator=(QString&& text)
    {
        m_text = std::move(text);
        Changed();
        return *this;
    }
    // Lets a TLookupText be handed out wherever a const QString& is expected, as Name() does.
    operator const QString&() const { return m_text; }
    const QString& Text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // Clearing assigns an empty string, so it moves the counter like any other change.
    void clear() { *this = QString(); }

    // Callers compare this with a value they kept earlier: if it is equal, no lookup text anywhere
    // has changed since then; if it differs, some text may have changed.
    static quint64 Generation() { return s_generation.load(std::memory_order_relaxed); }

private:
    // Only ever read against an earlier value: a lost increment still moves it.
    static void Changed()
    {
        // Relaxed ordering is enough because the counter guards no other data; it is only ever
        // compared.
        s_generation.store(s_generation.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    // One counter for every lookup text in the program, across all lists and collections, starting
    // at zero.
    static inline std::atomic<quint64> s_generation {0};
    QString m_text;
};

// IDs for the values a lookup item carries itself. They are numbered from 1000, each named after
// the value it stands for.
enum TLookupFieldID {
    fidUsed = 1000,
    fidDisplayName = 1001,
    fidName = 1002,
    fidFirstName = 1003,
    fidThe = 1004,
    fidSortName = 1005,
    fidURL = 1006,
};

// The base lookup item: one name plus a usage count. Subclasses that read more texts in
// GetSortName must also report those texts in SortNameSources, or a cache of sort keys will miss
// their changes.
class TLookupItem : public TDataItem
{
public:
    using TDataItem::TDataItem;

    QString GetCaption() const override;
    ITreeSink::Node AddTreeNode(ITreeSink& tree, ITreeSink::Node parent) override;
    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    QString getValueAsText(const TDataField* field) const override;
    int getValueAsInteger(const TDataField* field) const override;
    bool IsSameItem(const TDataItem* other) const override;
    std::optional<QString> SameItemKey() const override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;

    virtual QString GetSortName() const;
    // The texts GetSortName is made of (unused places null), so that a cache of sort keys can
    // tell without making the name whether it may have changed.
    using TSortNameSources = std::array<const QString*, 4>;
    // The base sort name draws on the name alone, so the other three places are null.
    virtual TSortNameSources SortNameSources() const { return {&m_name.Text(), nullptr, nullptr, nullptr}; }
    virtual void BuildDisplayName();
    virtual void SplitDisplayName();
    virtual void SetNames(const QString& name, const QString& displayName);

    // A plain counter: nothing here keeps it in step with the data, so it holds only what the last
    // counting pass left in it.
    int UsageCount() const { return m_usageCount; }
    void SetUsageCount(int count) { m_usageCount = count; }
    void IncUsage() { ++m_usageCount; }
    const QString& Name() const { return m_name; }
    // Goes through TLookupText, so renaming moves the shared change counter.
    void SetName(const QString& name) { m_name = name; }

protected:
    // Old files (before version 120) store other strings; each class reads its own layout.
    virtual void LoadOldStrings(TCryptReader& reader);
    // Copies this layer's own fields onto another item; each subclass has its own Copy...To for
    // the fields it adds.
    void CopyLookupTo(TLookupItem* target) const;

private:
    // Starts at zero for a new item.
    int m_usageCount = 0;
    TLookupText m_name;
};

// The "[None]" entry of folder trees.
class TLookupItemNone : public TLookupItem
{
public:
    using TLookupItem::TLookupItem;
    int GetImageIndex() const override { return 5; }
    int GetSelectedIndex() const override { return 6; }
    // Overridden so that copies made through CreateSameClass stay "[None]" entries.
    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
};

// Adds a sort name and an article to the plain lookup item.
class TSortLookupItem : public TLookupItem
{
public:
    using TLookupItem::TLookupItem;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    QString getValueAsText(const TDataField* field) const override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;
    QString GetSortName() const override;
    // The sort name of this class draws on the name, the sort name and the article; the fourth
    // place stays null.
    TSortNameSources SortNameSources() const override { return {&Name(), &m_sortName.Text(), &m_the.Text(), nullptr}; }
    void BuildDisplayName() override;
    void SplitDisplayName() override;
    void SetNames(const QString& name, const QString& displayName) override;

    const QString& SortName() const { return m_sortName; }
    void SetSortName(const QString& text) { m_sortName = text; }
    const QString& The() const { return m_the; }
    void SetThe(const QString& text) { m_the = text; }

protected:
    void LoadOldStrings(TCryptReader& reader) override;
    void CopySortTo(TSortLookupItem* target) const;

private:
    TLookupText m_sortName;
    TLookupText m_the;
};

// Adds a URL to the sort lookup item.
class TURLLookupItem : public TSortLookupItem
{
public:
    using TSortLookupItem::TSortLookupItem;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    QString getValueAsText(const TDataField* field) const override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;

    const QString& URL() const { return m_url; }
    void SetURL(const QString& url) { m_url = url; }

protected:
    void CopyURLTo(TURLLookupItem* target) const;

private:
    // A plain QString, not a TLookupText: changing the URL does not move the change counter, which
    // fits because the URL is not among the sort-name sources.
    QString m_url;
};

// A person: the URL item plus a first name.
class TPersonLookupItem : public TURLLookupItem
{
public:
    using TURLLookupItem::TURLLookupItem;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    QString getValueAsText(const TDataField* field) const override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;
    QString GetSortName() const override;
    // All four places are filled, since a person's sort name can involve the name, sort name,
    // article and first name.
    TSortNameSources SortNameSources() const override { return {&Name(), &SortName(), &The(), &m_firstName.Text()}; }
    void BuildDisplayName() override;
    void SplitDisplayName() override;
    void SetNames(const QString& name, const QString& displayName) override;

    const QString& FirstName() const { return m_firstName; }
    void SetFirstName(const QString& text) { m_firstName = text; }
    // First name, last name (with its suffix) and article from the parts of SplitPersonName.
    void ApplyParts(const TPersonNameParts& parts);

protected:
    void LoadOldStrings(TCryptReader& reader) override;

private:
    TLookupText m_firstName;
};

// A credit pairs a role number with a person lookup item.
class TCreditItem : public TDataItem
{
public:
    using TDataItem::TDataItem;

    QString GetCaption() const override;
    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    bool IsSameItem(const TDataItem* other) const override;
    std::optional<QString> SameItemKey() const override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;

    int Role() const { return m_role; }
    void SetRole(int role) { m_role = role; }
    TLookupItem* Person() const { return m_person; }
    void SetPerson(TLookupItem* person) { m_person = person; }

private:
    int m_role = 0;
    // Refers to an item held by a lookup list rather than owning it; null until SetPerson is
    // called.
    TLookupItem* m_person = nullptr;
};

// Holds lookup items of one kind. AddNew, AddByName and loading all make their items through
// CreateItem.
class TLookupList : public TDataList
{
public:
    using TDataList::TDataList;

    TDataItem* AddNew() override;
    void LoadFromStream(TCryptReader& reader) override;
    virtual void FillDefaults();
    virtual TLookupItem* AddByName(const QString& name);
    virtual void ItemChanged(TLookupItem* item);

    // Casts the entry at the position to a lookup item.
    TLookupItem* Item(int position) const { return At<TLookupItem>(position); }
    TLookupItem* FindByName(const QString& text) const;
    TLookupItem* FindOrAdd(const QString& text);
    TLookupItem* FindLookupByID(int id) const;
    // Pairs of (text, item) for combo boxes and pickers.
    struct TStringEntry
    {
        QString Text;
        TLookupItem* Item;
    };
    void FillStrings(std::vector<TStringEntry>& strings, bool namesOnly);
    void ResetUsage();
    void CountUsageInList(const TDataField* field);
    // TRootItem::MergeLookupLists calls this with the other collection's descriptor at the same
    // position and that collection's root.
    void MergeFrom(TLookupListInfo* otherInfo, TRootItem* otherRoot);
    void SortBySortName();

protected:
    // The item class of the list; every concrete list answers its own.
    virtual std::unique_ptr<TLookupItem> CreateItem();
    // Adds the built-in entries in this order.
    void AddDefaults(const QStringList& names);
    // The direction the list keeps its sort names in: 1 ascending, -1 descending.
    virtual int SortNameOrder() const { return 1; }
};

// Makes TSortLookupItem entries through CreateItem.
class TSortLookupList : public TLookupList
{
public:
    using TLookupList::TLookupList;

protected:
    std::unique_ptr<TLookupItem> CreateItem() override;
};

// Derives from TLookupList directly, not from TSortLookupList; only its CreateItem differs.
class TURLLookupList : public TLookupList
{
public:
    using TLookupList::TLookupList;

protected:
    std::unique_ptr<TLookupItem> CreateItem() override;
};

// Derives from TLookupList directly as well; its CreateItem chooses the person item class.
class TPersonLookupList : public TLookupList
{
public:
    using TLookupList::TLookupList;

protected:
    std::unique_ptr<TLookupItem> CreateItem() override;
};

// Keeps the base item class, since CreateItem is not overridden; only its built-in entries differ.
class TYearLookupList : public TLookupList
{
public:
    using TLookupList::TLookupList;
    void FillDefaults() override;
};

// Lookup items merged away (old -> target) or removed (old -> null) in one session of the list
// manager, so that copies held outside the collection can follow.
using TLookupChanges = std::unordered_map<TLookupItem*, TLookupItem*>;

// Credits of one item. A limit on the number of credits is given at construction.
class TCreditList : public TDataList
{
public:
    // IsFull compares Count() >= m_maxCount, so with the default maxCount of 0 the list reports
    // full even while it is empty.
    TCreditList(TDataObject* owner, TDataObject* container, int maxCount = 0);

    int Add(TDataItem* item) override;
    TDataItem* AddNew() override;
    TDataItem* LoadItem(TCryptReader& reader) override;
    virtual void CopyTo(TCreditList& target) const;
    virtual std::unique_ptr<TCreditItem> CreateItem();
    virtual QString GetRoleText(int role) const;
    virtual void MergeDuplicate(TCreditItem* newCredit, TCreditItem* existing);
    virtual void CountRoleUsage(int role, int& counter) const;

    TCreditItem* Credit(int position) const { return At<TCreditItem>(position); }
    int MaxCount() const { return m_maxCount; }
    // True once the count reaches the limit.
    bool IsFull() const { return Count() >= m_maxCount; }
    TCreditItem* AddCredit(int role, TLookupItem* person);
    TCreditItem* FindCredit(int role, const TLookupItem* person) const;
    TLookupItem* FirstPersonOfRole(int role) const;
    bool HasNoRole(int role) const;
    bool HasCredit(int role, const TLookupItem* person) const;
    int CountRole(int role) const;
    void SetCredit(int role, TLookupItem* person, int mode, TLookupItem* oldPerson);
    bool IsSameList(const TCreditList& other) const;
    void MoveRoleToRefList(TLookupItemRefList& refList);
    void AddRefListAsRole(const TLookupItemRefList& refList);

private:
    // Fixed at construction; no setter changes it.
    int m_maxCount;
};

// Points at lookup items (it does not hold them) for the one field whose ID it keeps.
class TLookupItemRefList : public TDataRefList
{
public:
    TLookupItemRefList(TDataObject* owner, TDataObject* container, int fieldID);

    int Add(TDataItem* item) override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;
    virtual QString GetText() const;

    int FieldID() const { return m_fieldID; }
    TLookupItem* Item(int position) const { return At<TLookupItem>(position); }
    TLookupItem* First() const;
    void SetItem(int position, TLookupItem* item);
    bool IsSameList(const TLookupItemRefList& other) const;
    bool IsFull() const;
    void SetValue(TLookupItem* item, TLookupItem* oldItem, int mode);
    void CountUsage(int& counter) const;

    // Static, so it can compare two reference lists with no instance of its own.
    static int CompareLists(const TLookupItemRefList* first, const TLookupItemRefList* second);

private:
    // The lookup list that serves this field, found through m_fieldID.
    TLookupList* ServingList() const;

    // Set once by the constructor.
    int m_fieldID;
};

// Adds nothing to its base; it only gives sort lookup references a type of their own.
class TSortLookupItemRefList : public TLookupItemRefList
{
public:
    using TLookupItemRefList::TLookupItemRefList;
};

// Adds nothing either; it marks references to person lookup items.
class TPersonLookupItemRefList : public TSortLookupItemRefList
{
public:
    using TSortLookupItemRefList::TSortLookupItemRefList;
};

// Describes one lookup list: its name, the list, the field IDs that draw on it and a group index.
class TLookupListInfo : public TDataItem
{
public:
    // The descriptor does not own the list; the root frees lists through its descriptors.
    TLookupListInfo(TDataObject* owner, int id, const QString& name, TLookupList* list, int fieldID,
                    int groupIndex);

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;

    const QString& Name() const { return m_name; }
    TLookupList* List() const { return m_list; }
    const QList<int>& FieldIDs() const { return m_fieldIDs; }
    int GroupIndex() const { return m_groupIndex; }
    // Appends without checking, so adding an ID twice lists it twice.
    void AddFieldID(int id) { m_fieldIDs.append(id); }
    QString GetFieldsCaption(bool removeAmpersands = false) const;

private:
    QString m_name;
    // Not owned by the descriptor (see the constructor).
    TLookupList* m_list;
    QList<int> m_fieldIDs;
    int m_groupIndex;
};

// The descriptors of one collection, in the order its lookup lists are read and written.
class TLookupListInfoList : public TDataList
{
public:
    using TDataList::TDataList;

    TLookupListInfo* Info(int position) const { return At<TLookupListInfo>(position); }
    // Finds the descriptor whose field IDs include this ID.
    TLookupListInfo* FindByFieldID(int id) const;
    TLookupListInfo* FindByField(const TDataField* field) const;
    // Adds newID to the descriptor that already lists id; the result tells whether one was found.
    bool AddFieldToInfo(int id, int newID);
};
