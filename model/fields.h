#pragma once

// Field descriptors (the field table), field references for columns, sort keys and folders,
// and the base of the new-item defaults.

#include "dataobject.h"
#include "lookup.h"

#include <QCollatorSortKey>
#include <QStringList>
#include <QVarLengthArray>

#include <array>
#include <atomic>
#include <optional>

class QCollator;
class TRegIniFile;
class TColumnFieldRefList;
class TFilterField;

// Levels a field applies to.
enum TLevel {
    lvLookup = 1,
    lvMain = 2,
    lvSection = 3,
};

// A value precomputed for sorting, so that a sort compares keys instead of asking items and the
// collator at every comparison. Keys of one field compare exactly as the field's Compare does.
struct TSortKey
{
    enum Kind { Number, Text, TextList, NumberList };
    Kind kind = Number;
    double number = 0; // for NumberList: the value of a missing position
    std::optional<QCollatorSortKey> text;
    std::vector<QCollatorSortKey> texts;
    // Most books have one to three values in a field: those need no allocation of their own.
    QVarLengthArray<double, 3> numbers;

    int Compare(const TSortKey& other) const;
};

// The place of each lookup item's sort name in the locale's order, worked out once per sort for a
// whole lookup list. Keys made with one cache compare as numbers: a sort by author then touches
// the collator once per author instead of once per book.
class TSortCache
{
public:
    TSortCache();
    ~TSortCache();
    TSortCache(const TSortCache&) = delete;
    TSortCache& operator=(const TSortCache&) = delete;

    // The rank of a lookup item's sort name (equal names share a rank); none ranks as an empty name.
    double RankOf(const TLookupItem* item, const TLookupList* list);
    double EmptyRank(const TLookupList* list);

private:
    struct TListRanks;
    TListRanks& RanksFor(const TLookupList* list);

    std::unordered_map<const TLookupList*, std::unique_ptr<TListRanks>> m_lists;
};

class TSortRanks;

// One sort key's values for all rows of a sort, made once per sort and freed with it. Rows are
// the positions in the sorted vector; a column compares two rows exactly as the field's Compare
// compares their items.
struct TSortColumn
{
    enum Kind { Numbers, Ranks, Texts, Keys };
    Kind kind = Numbers;
    // What the values are ranks in (the lookup list), so that two columns can be compared.
    const void* source = nullptr;
    // Numbers: each row's value. Ranks: each row's first rank, or `missing` for none.
    std::vector<double> values;
    // Ranks of rows with several values, once a row has several: the count per row and where the
    // row's ranks from the second on start in `more`.
    bool severalValues = false;
    std::vector<quint32> counts;
    std::vector<quint32> moreStart;
    std::vector<double> more;
    double missing = 0;
    // Texts: each row's sort text; the collator keys are made only when the rows must move.
    std::vector<QString> texts;
    std::vector<QCollatorSortKey> textKeys;
    // Keys: any other field.
    std::vector<TSortKey> keys;

    // Appends a row of ranks (Ranks columns).
    void AddRanks(const double* ranks, quint32 count);
    // Row a of x against row b of y (columns of one field); texts by their keys once made on both
    // sides, else through the collator given (the shared one for none).
    static int Compare(const TSortColumn& x, size_t a, const TSortColumn& y, size_t b, const QCollator* collator);
};

// Sorts items by (field, direction) keys, ties going by ID in idDirection, so that the result never
// depends on the starting order. Long lists are sorted on two cores.
void SortItemsByFields(std::vector<TDataItem*>& items, const std::vector<std::pair<const TDataField*, int>>& keys,
                       int idDirection);

class TDataField : public TDataItem
{
public:
    TDataField(int id, const QString& name, std::initializer_list<int> levels, int groupIndex, int defaultOrder,
               int defaultWidth, bool inherit);

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;

    virtual int Compare(const TDataItem* a, const TDataItem* b) const = 0;
    virtual TSortKey MakeSortKey(const TDataItem* item, TSortCache* cache = nullptr) const = 0;
    // The column of keys of all the items, for one sort, on any thread; false when the field has
    // none of its own (the sort then uses MakeSortKey's keys, on one core). A null item is a row
    // whose key is not needed: it gets any value.
    virtual bool FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks& ranks) const;
    // A new filter criterion on this field, owned by the caller; null for a field that cannot be
    // filtered on. The criterion classes and these makers live in filters.cpp.
    virtual std::unique_ptr<TFilterField> CreateFilterField(TDataObject* owner);

    int FieldID() const { return RawID(); }
    const QString& Name() const { return m_name; }
    const QString& Label() const { return m_label; }
    QString GetLabel() const { return m_label.isEmpty() ? DefaultLabel() : m_label; }
    // What shows while the user has named the field nothing else: its name, unless that name is
    // kept misspelt because files and settings know the field by it.
    QString DefaultLabel() const { return m_defaultLabel.isEmpty() ? m_name : m_defaultLabel; }
    void SetDefaultLabel(const QString& text) { m_defaultLabel = text; }
    QString GetDisplayLabel() const;
    void SetLabel(const QString& text);
    void ClearLabel() { m_label.clear(); }
    bool Inherit() const { return m_inherit; }
    int DefaultWidth() const { return m_defaultWidth; }
    int DefaultOrder() const { return m_defaultOrder; }
    bool HasLevel(int level) const { return level >= 0 && level < 8 && (m_levels & (1u << level)); }
    // Exactly the given level and no other.
    bool HasOnlyLevel(int level) const { return m_levels == (1u << level); }
    void AddLevel(int level) { m_levels |= (1u << level); }
    int GroupIndex() const { return m_groupIndex; }

    void LoadLabelFromRegistry(TRegIniFile& settings);
    void SaveLabelToRegistry(TRegIniFile& settings) const;

    // Kinds, for the code that treats fields by kind (editors, filters, exports).
    virtual bool IsLookup() const { return false; }
    // Integer fields answer their text as a plain decimal number (or nothing).
    virtual bool IsIntegerField() const { return false; }
    virtual bool IsCredit() const { return false; }
    bool IsMultiValued() const;
    int MaxCount() const;

private:
    QString m_name;
    QString m_label;
    QString m_defaultLabel;
    bool m_inherit;
    int m_defaultWidth;
    int m_defaultOrder;
    quint8 m_levels = 0;
    int m_groupIndex;
};

class TStringDataField : public TDataField
{
public:
    TStringDataField(int id, const QString& name, std::initializer_list<int> levels, int groupIndex,
                     int defaultOrder, int defaultWidth, bool inherit, int sortByFieldID = -1);

    int Compare(const TDataItem* a, const TDataItem* b) const override;
    TSortKey MakeSortKey(const TDataItem* item, TSortCache* cache = nullptr) const override;
    bool FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks& ranks) const override;
    std::unique_ptr<TFilterField> CreateFilterField(TDataObject* owner) override;

    int SortByFieldID() const { return m_sortByFieldID; }

private:
    QString SortText(const TDataItem* item) const;

    int m_sortByFieldID;
    // Found on first use; a sort may ask from two threads at once.
    mutable std::atomic<const TDataField*> m_sortByField{nullptr};
    mutable std::atomic<bool> m_sortByFieldResolved{false};
};

class TLookupDataField : public TStringDataField
{
public:
    TLookupDataField(int id, const QString& name, std::initializer_list<int> levels, int groupIndex,
                     int defaultOrder, int defaultWidth, bool inherit, int maxCount);
    ~TLookupDataField() override;

    int Compare(const TDataItem* a, const TDataItem* b) const override;
    TSortKey MakeSortKey(const TDataItem* item, TSortCache* cache = nullptr) const override;
    bool FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks& ranks) const override;
    std::unique_ptr<TFilterField> CreateFilterField(TDataObject* owner) override;
    bool IsLookup() const override { return true; }
    virtual void BuildLookupColumns() const;

    int LookupMaxCount() const { return m_maxCount; }
    const TColumnFieldRefList& GetLookupColumns() const;

protected:
    // (field ID, width) pairs of the lookup list manager's columns.
    virtual std::vector<std::pair<int, int>> LookupColumnIDs() const;

private:
    int m_maxCount;
    mutable std::unique_ptr<TColumnFieldRefList> m_lookupColumns;
};

class TSortLookupDataField : public TLookupDataField
{
public:
    using TLookupDataField::TLookupDataField;

protected:
    std::vector<std::pair<int, int>> LookupColumnIDs() const override;
};

class TURLLookupDataField : public TSortLookupDataField
{
public:
    using TSortLookupDataField::TSortLookupDataField;

protected:
    std::vector<std::pair<int, int>> LookupColumnIDs() const override;
};

class TPersonLookupDataField : public TURLLookupDataField
{
public:
    using TURLLookupDataField::TURLLookupDataField;

protected:
    std::vector<std::pair<int, int>> LookupColumnIDs() const override;
};

class TCreditDataField : public TPersonLookupDataField
{
public:
    TCreditDataField(int id, const QString& name, std::initializer_list<int> levels, int groupIndex,
                     int defaultOrder, int defaultWidth, bool inherit, int creditGroup);

    int Compare(const TDataItem* a, const TDataItem* b) const override;
    TSortKey MakeSortKey(const TDataItem* item, TSortCache* cache = nullptr) const override;
    bool FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks& ranks) const override;
    std::unique_ptr<TFilterField> CreateFilterField(TDataObject* owner) override;
    bool IsCredit() const override { return true; }

    int CreditGroup() const { return m_creditGroup; }

private:
    int m_creditGroup;
};

class TBooleanDataField : public TStringDataField
{
public:
    using TStringDataField::TStringDataField;
    std::unique_ptr<TFilterField> CreateFilterField(TDataObject* owner) override;
};

class TFileReferenceDataField : public TStringDataField
{
public:
    using TStringDataField::TStringDataField;
};

class TURLDataField : public TStringDataField
{
public:
    using TStringDataField::TStringDataField;
};

class TIntegerDataField : public TDataField
{
public:
    using TDataField::TDataField;
    bool IsIntegerField() const override { return true; }
    int Compare(const TDataItem* a, const TDataItem* b) const override;
    TSortKey MakeSortKey(const TDataItem* item, TSortCache* cache = nullptr) const override;
    bool FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks& ranks) const override;
    std::unique_ptr<TFilterField> CreateFilterField(TDataObject* owner) override;
};

class TDateDataField : public TDataField
{
public:
    using TDataField::TDataField;
    int Compare(const TDataItem* a, const TDataItem* b) const override;
    TSortKey MakeSortKey(const TDataItem* item, TSortCache* cache = nullptr) const override;
    bool FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks& ranks) const override;
    std::unique_ptr<TFilterField> CreateFilterField(TDataObject* owner) override;
};

class TFloatDataField : public TDataField
{
public:
    using TDataField::TDataField;
    int Compare(const TDataItem* a, const TDataItem* b) const override;
    TSortKey MakeSortKey(const TDataItem* item, TSortCache* cache = nullptr) const override;
    bool FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks& ranks) const override;
    std::unique_ptr<TFilterField> CreateFilterField(TDataObject* owner) override;
};

// The field table in table order; descriptors are made by BuildFields only.
class TDataFieldList : public TDataList
{
public:
    using TDataList::TDataList;
    TDataField* Field(int position) const { return At<TDataField>(position); }
};

class TDataFieldRef : public TDataItem
{
public:
    TDataFieldRef(TDataObject* owner, TDataObject* container, TDataField* field = nullptr);

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;

    TDataField* Field() const { return m_field; }
    void SetField(TDataField* field) { m_field = field; }

private:
    TDataField* m_field;
};

class TSortField : public TDataFieldRef
{
public:
    TSortField(TDataObject* owner, TDataObject* container, TDataField* field = nullptr, int order = 1);
    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;

    int Order() const { return m_order; }
    void SetOrder(int order) { m_order = order; }

private:
    int m_order;
};

class TColumnField : public TDataFieldRef
{
public:
    TColumnField(TDataObject* owner, TDataObject* container, TDataField* field = nullptr, int width = 0);
    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;

    int Width() const { return m_width; }
    void SetWidth(int width) { m_width = width; }

private:
    int m_width;
};

class TGroupField : public TDataFieldRef
{
public:
    using TDataFieldRef::TDataFieldRef;
    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
};

class TMetaInfo;

// The most entries a stored field list (columns, sorting, filters) may claim. Real lists name
// each field a few times at most; a larger count is a damaged or hostile settings file, and
// reading it would run for hours, so the list falls back to its defaults instead.
constexpr int kMaxStoredFieldListCount = 500;

class TDataFieldRefList : public TDataList
{
public:
    // The meta info is where registry lists find their fields; a list that is not part of a
    // rooted tree (the lookup columns) passes it directly.
    TDataFieldRefList(TDataObject* owner, int kind, const TMetaInfo* metaInfo = nullptr);

    virtual void LoadFromRegistry(TRegIniFile& settings, const QString& key);
    virtual void SaveToRegistry(TRegIniFile& settings, const QString& key) const;

    int Kind() const { return m_kind; }
    TDataFieldRef* Ref(int position) const { return At<TDataFieldRef>(position); }
    int IndexOfField(const TDataField* field) const;
    const TMetaInfo* MetaInfo() const;

protected:
    // The value stored beside "Field" ("Width", "Order"), empty for none.
    virtual QString ExtraValueName() const { return {}; }
    virtual int ExtraDefault() const { return 0; }
    virtual int ExtraValue(const TDataFieldRef*) const { return 0; }
    virtual void AddFieldRef(TDataField* field, int extra) = 0;
    virtual void AddDefaults() {}

private:
    int m_kind;
    const TMetaInfo* m_metaInfo;
};

class TSortFieldRefList : public TDataFieldRefList
{
public:
    using TDataFieldRefList::TDataFieldRefList;
    TSortField* SortField(int position) const { return At<TSortField>(position); }
    TSortField* AddSortField(TDataField* field, int order);

protected:
    QString ExtraValueName() const override { return QStringLiteral("Order"); }
    int ExtraDefault() const override { return 1; }
    int ExtraValue(const TDataFieldRef* ref) const override;
    void AddFieldRef(TDataField* field, int extra) override { AddSortField(field, extra); }
};

class TColumnFieldRefList : public TDataFieldRefList
{
public:
    using TDataFieldRefList::TDataFieldRefList;
    TColumnField* ColumnField(int position) const { return At<TColumnField>(position); }
    TColumnField* AddColumnField(TDataField* field, int width);

protected:
    QString ExtraValueName() const override { return QStringLiteral("Width"); }
    int ExtraDefault() const override { return 100; }
    int ExtraValue(const TDataFieldRef* ref) const override;
    void AddFieldRef(TDataField* field, int extra) override { AddColumnField(field, extra); }
    void AddDefaults() override;
};

class TGroupFieldRefList : public TDataFieldRefList
{
public:
    using TDataFieldRefList::TDataFieldRefList;
    TGroupField* GroupField(int position) const { return At<TGroupField>(position); }
    TGroupField* AddGroupField(TDataField* field);
    void CopyFrom(const TGroupFieldRefList& other);

protected:
    void AddFieldRef(TDataField* field, int) override { AddGroupField(field); }
};

class TMetaInfo : public TDataObject
{
public:
    explicit TMetaInfo(TDataObject* owner);
    ~TMetaInfo() override;

    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;
    // Makes the field table; the owner calls it once right after construction.
    virtual void BuildFields();

    TDataFieldList& Fields() { return *m_fields; }
    const TDataFieldList& Fields() const { return *m_fields; }
    TLookupListInfoList& LookupLists() { return *m_lookupLists; }
    const TLookupListInfoList& LookupLists() const { return *m_lookupLists; }
    QStringList FieldGroups;
    QStringList LookupListGroups;
    std::array<QList<int>, 4> DefaultColumns;
    std::array<QList<QList<int>>, 4> DefaultFolders;
    // The presets of DefaultFolders that show the wish list (the books not in the collection).
    std::array<QList<int>, 4> WishListFolders;

    TDataField* FieldAt(int position) const { return m_fields->Field(position); }
    int FieldCount() const { return m_fields->Count(); }
    TDataField* FieldByID(int id) const;
    TDataField* FieldByName(const QString& name) const;
    // The fields the text search looks at: those whose ID is below the number of fields, in ID order.
    const std::vector<const TDataField*>& SearchFields() const;
    void LoadLabelsFromRegistry(TRegIniFile& settings);
    void SaveLabelsToRegistry(TRegIniFile& settings) const;

protected:
    // Appends a descriptor to the table; the table owns it.
    template<class T, class... Args> T* AddField(Args&&... args)
    {
        auto field = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = field.get();
        AppendField(std::move(field));
        return raw;
    }
    void AppendField(std::unique_ptr<TDataField> field);

private:
    std::unique_ptr<TDataFieldList> m_fields;
    std::unique_ptr<TLookupListInfoList> m_lookupLists;
    std::vector<TDataField*> m_byID; // field ID -> descriptor, for IDs below a few thousand
    mutable std::vector<const TDataField*> m_searchFields;
};

class TFieldDefaults
{
public:
    virtual ~TFieldDefaults() = default;
    virtual void Load(TRegIniFile& settings);
    virtual void Save(TRegIniFile& settings) const;
};
