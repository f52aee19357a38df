#include "fields.h"

#include "errors.h"
#include "filer.h"
#include "rootitem.h"
#include "textutil.h"

#include "util/regini.h"

#include <cmath>

namespace {

const QString kFieldNamesSection = QStringLiteral("FieldNames");

QCollatorSortKey EmptyTextKey()
{
    static const QCollatorSortKey key = LocaleSortKey(QString());
    return key;
}

TSortKey NumberKey(double value)
{
    TSortKey key;
    key.kind = TSortKey::Number;
    key.number = value;
    return key;
}

TSortKey TextKey(const QString& text)
{
    TSortKey key;
    key.kind = TSortKey::Text;
    key.text.emplace(LocaleSortKey(text));
    return key;
}

TSortKey ListKey(const TLookupItemRefList* list)
{
    TSortKey key;
    key.kind = TSortKey::TextList;
    if (list) {
        key.texts.reserve(size_t(list->Count()));
        for (int i = 0; i < list->Count(); ++i)
            key.texts.push_back(LocaleSortKey(list->Item(i)->GetSortName()));
    }
    return key;
}

TSortKey RankListKey(const TLookupItemRefList* values, const TLookupList* list, TSortCache& cache)
{
    TSortKey key;
    key.kind = TSortKey::NumberList;
    key.number = cache.EmptyRank(list);
    if (values) {
        key.numbers.reserve(values->Count());
        for (int i = 0; i < values->Count(); ++i)
            key.numbers.push_back(cache.RankOf(values->Item(i), list));
    }
    return key;
}

// The persons credited in a role, in credit-list order; credits without a person are skipped.
void CreditPersons(const TDataItem* item, const TDataField* field, TLookupItemRefList& persons)
{
    const TCreditList* credits = item->getValueAsCreditList(field, true);
    if (!credits)
        return;
    for (int i = 0; i < credits->Count(); ++i) {
        const TCreditItem* credit = credits->Credit(i);
        if (credit->Role() == field->FieldID() && credit->Person())
            persons.Add(credit->Person());
    }
}

} // namespace

int TSortKey::Compare(const TSortKey& other) const
{
    if (kind == Number)
        return CompareDouble(number, other.number);
    if (kind == NumberList) {
        const qsizetype n = std::max(numbers.size(), other.numbers.size());
        for (qsizetype i = 0; i < n; ++i) {
            const double a = i < numbers.size() ? numbers[i] : number;
            const double b = i < other.numbers.size() ? other.numbers[i] : other.number;
            if (a != b)
                return a < b ? -1 : 1;
        }
        return 0;
    }
    if (kind == Text) {
        const int c = text->compare(*other.text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const size_t n = std::max(texts.size(), other.texts.size());
    for (size_t i = 0; i < n; ++i) {
        const QCollatorSortKey& a = i < texts.size() ? texts[i] : EmptyTextKey();
        const QCollatorSortKey& b = i < other.texts.size() ? other.texts[i] : EmptyTextKey();
        const int c = a.compare(b);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// TSortCache

struct TSortCache::TListRanks
{
    std::unordered_map<const TLookupItem*, double> rankOf;
    // The distinct sort keys in order, for names that are not items of the list.
    std::vector<QCollatorSortKey> keys;
    double emptyRank = 0;

    // Even numbers are the ranks of the list's names; a name between two of them gets the odd
    // number in between, so it still orders right against every item of the list.
    double RankOfKey(const QCollatorSortKey& key) const
    {
        const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                         [](const QCollatorSortKey& a, const QCollatorSortKey& b) {
                                             return a.compare(b) < 0;
                                         });
        const double position = double(it - keys.begin());
        if (it != keys.end() && it->compare(key) == 0)
            return 2 * position;
        return 2 * position - 1;
    }
};

TSortCache::TSortCache() = default;
TSortCache::~TSortCache() = default;

TSortCache::TListRanks& TSortCache::RanksFor(const TLookupList* list)
{
    auto& slot = m_lists[list];
    if (slot)
        return *slot;
    slot = std::make_unique<TListRanks>();
    TListRanks& ranks = *slot;
    struct TEntry
    {
        const TLookupItem* item;
        QCollatorSortKey key;
    };
    std::vector<TEntry> entries;
    const int count = list ? list->Count() : 0;
    entries.reserve(size_t(count) + 1);
    for (int i = 0; i < count; ++i)
        entries.push_back({list->Item(i), LocaleSortKey(list->Item(i)->GetSortName())});
    entries.push_back({nullptr, EmptyTextKey()});
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.key.compare(b.key) < 0; });
    ranks.keys.reserve(entries.size());
    for (const TEntry& entry : entries) {
        if (ranks.keys.empty() || ranks.keys.back().compare(entry.key) != 0)
            ranks.keys.push_back(entry.key);
        const double rank = 2 * double(ranks.keys.size() - 1);
        if (entry.item)
            ranks.rankOf.emplace(entry.item, rank);
        else
            ranks.emptyRank = rank;
    }
    return ranks;
}

double TSortCache::RankOf(const TLookupItem* item, const TLookupList* list)
{
    TListRanks& ranks = RanksFor(list);
    if (!item)
        return ranks.emptyRank;
    const auto it = ranks.rankOf.find(item);
    if (it != ranks.rankOf.end())
        return it->second;
    const double rank = ranks.RankOfKey(LocaleSortKey(item->GetSortName()));
    ranks.rankOf.emplace(item, rank);
    return rank;
}

double TSortCache::EmptyRank(const TLookupList* list)
{
    return RanksFor(list).emptyRank;
}

// ---------------------------------------------------------------------------------------------
// TDataField

TDataField::TDataField(int id, const QString& name, std::initializer_list<int> levels, int groupIndex,
                       int defaultOrder, int defaultWidth, bool inherit)
    : m_name(name)
    , m_inherit(inherit)
    , m_defaultWidth(defaultWidth)
    , m_defaultOrder(defaultOrder)
    , m_groupIndex(groupIndex)
{
    SetID(id);
    for (int level : levels)
        AddLevel(level);
}

std::unique_ptr<TDataItem> TDataField::CreateSameClass(TDataObject*, TDataObject*) const
{
    // Descriptors are made by the field table only.
    return nullptr;
}

QString TDataField::GetDisplayLabel() const
{
    QString label = GetLabel();
    label.remove(QLatin1Char('&'));
    return label;
}

void TDataField::SetLabel(const QString& text)
{
    m_label = text == m_name ? QString() : text;
}

void TDataField::LoadLabelFromRegistry(TRegIniFile& settings)
{
    m_label = settings.ReadString(kFieldNamesSection, m_name, QString());
}

void TDataField::SaveLabelToRegistry(TRegIniFile& settings) const
{
    if (!m_label.isEmpty())
        settings.WriteString(kFieldNamesSection, m_name, m_label);
    else
        settings.DeleteKey(kFieldNamesSection, m_name);
}

int TDataField::MaxCount() const
{
    auto* lookup = dynamic_cast<const TLookupDataField*>(this);
    return lookup ? lookup->LookupMaxCount() : 1;
}

bool TDataField::IsMultiValued() const
{
    return IsLookup() && MaxCount() != 1;
}

// ---------------------------------------------------------------------------------------------
// Text fields

TStringDataField::TStringDataField(int id, const QString& name, std::initializer_list<int> levels, int groupIndex,
                                   int defaultOrder, int defaultWidth, bool inherit, int sortByFieldID)
    : TDataField(id, name, levels, groupIndex, defaultOrder, defaultWidth, inherit)
    , m_sortByFieldID(sortByFieldID)
{
}

QString TStringDataField::SortText(const TDataItem* item) const
{
    if (m_sortByFieldID != -1 && !m_sortByFieldResolved) {
        TRootItem* root = item->GetRoot();
        if (root) {
            m_sortByField = root->MetaInfo().FieldByID(m_sortByFieldID);
            m_sortByFieldResolved = true;
        }
    }
    if (m_sortByField) {
        QString text = item->getValueAsText(m_sortByField);
        if (!text.isEmpty())
            return text;
    }
    return item->getValueAsText(this);
}

int TStringDataField::Compare(const TDataItem* a, const TDataItem* b) const
{
    return CompareLocaleText(SortText(a), SortText(b));
}

TSortKey TStringDataField::MakeSortKey(const TDataItem* item, TSortCache*) const
{
    return TextKey(SortText(item));
}

// ---------------------------------------------------------------------------------------------
// Lookup fields

TLookupDataField::TLookupDataField(int id, const QString& name, std::initializer_list<int> levels, int groupIndex,
                                   int defaultOrder, int defaultWidth, bool inherit, int maxCount)
    : TStringDataField(id, name, levels, groupIndex, defaultOrder, defaultWidth, inherit)
    , m_maxCount(maxCount <= 0 ? 2147483647 : maxCount)
{
}

TLookupDataField::~TLookupDataField() = default;

int TLookupDataField::Compare(const TDataItem* a, const TDataItem* b) const
{
    if (m_maxCount == 1) {
        const TLookupItem* left = a->getValueAsLookupItem(this, true);
        const TLookupItem* right = b->getValueAsLookupItem(this, true);
        return CompareLocaleText(left ? left->GetSortName() : QString(), right ? right->GetSortName() : QString());
    }
    return TLookupItemRefList::CompareLists(a->getValueAsLookupItemRefList(this, true),
                                            b->getValueAsLookupItemRefList(this, true));
}

TSortKey TLookupDataField::MakeSortKey(const TDataItem* item, TSortCache* cache) const
{
    if (cache) {
        const TRootItem* root = item->GetRoot();
        const TLookupList* list = root ? root->LookupListForField(this) : nullptr;
        if (m_maxCount == 1)
            return NumberKey(cache->RankOf(item->getValueAsLookupItem(this, true), list));
        return RankListKey(item->getValueAsLookupItemRefList(this, true), list, *cache);
    }
    if (m_maxCount == 1) {
        const TLookupItem* value = item->getValueAsLookupItem(this, true);
        return TextKey(value ? value->GetSortName() : QString());
    }
    return ListKey(item->getValueAsLookupItemRefList(this, true));
}

const TColumnFieldRefList& TLookupDataField::GetLookupColumns() const
{
    if (!m_lookupColumns || m_lookupColumns->Count() == 0)
        BuildLookupColumns();
    return *m_lookupColumns;
}

void TLookupDataField::BuildLookupColumns() const
{
    const TRootItem* root = GetRoot();
    m_lookupColumns = std::make_unique<TColumnFieldRefList>(nullptr, 1, root ? &root->MetaInfo() : nullptr);
    if (!root)
        return;
    for (const auto& [id, width] : LookupColumnIDs()) {
        if (TDataField* field = root->MetaInfo().FieldByID(id))
            m_lookupColumns->AddColumnField(field, width);
    }
}

std::vector<std::pair<int, int>> TLookupDataField::LookupColumnIDs() const
{
    return {{fidSortName, 100}, {fidDisplayName, 100}, {fidUsed, 70}, {1, 70}};
}

std::vector<std::pair<int, int>> TSortLookupDataField::LookupColumnIDs() const
{
    return {{fidSortName, 100}, {fidDisplayName, 100}, {fidName, 100}, {fidThe, 70}, {fidUsed, 70}, {1, 70}};
}

std::vector<std::pair<int, int>> TURLLookupDataField::LookupColumnIDs() const
{
    return {{fidSortName, 100}, {fidDisplayName, 100}, {fidName, 100}, {fidThe, 70},
            {fidURL, 150},      {fidUsed, 70},         {1, 70}};
}

std::vector<std::pair<int, int>> TPersonLookupDataField::LookupColumnIDs() const
{
    return {{fidSortName, 100}, {fidDisplayName, 100}, {fidFirstName, 70}, {fidName, 100},
            {fidThe, 70},       {fidURL, 150},         {fidUsed, 70},      {1, 70}};
}

TCreditDataField::TCreditDataField(int id, const QString& name, std::initializer_list<int> levels, int groupIndex,
                                   int defaultOrder, int defaultWidth, bool inherit, int creditGroup)
    : TPersonLookupDataField(id, name, levels, groupIndex, defaultOrder, defaultWidth, inherit, 0)
    , m_creditGroup(creditGroup)
{
}

int TCreditDataField::Compare(const TDataItem* a, const TDataItem* b) const
{
    TLookupItemRefList left(nullptr, nullptr, FieldID());
    TLookupItemRefList right(nullptr, nullptr, FieldID());
    CreditPersons(a, this, left);
    CreditPersons(b, this, right);
    return TLookupItemRefList::CompareLists(&left, &right);
}

TSortKey TCreditDataField::MakeSortKey(const TDataItem* item, TSortCache* cache) const
{
    if (cache) {
        const TRootItem* root = item->GetRoot();
        const TLookupList* list = root ? root->LookupListForField(this) : nullptr;
        TSortKey key;
        key.kind = TSortKey::NumberList;
        key.number = cache->EmptyRank(list);
        if (const TCreditList* credits = item->getValueAsCreditList(this, true)) {
            for (int i = 0; i < credits->Count(); ++i) {
                const TCreditItem* credit = credits->Credit(i);
                if (credit->Role() == FieldID() && credit->Person())
                    key.numbers.push_back(cache->RankOf(credit->Person(), list));
            }
        }
        return key;
    }
    TLookupItemRefList persons(nullptr, nullptr, FieldID());
    CreditPersons(item, this, persons);
    return ListKey(&persons);
}

// ---------------------------------------------------------------------------------------------
// Numeric fields

int TIntegerDataField::Compare(const TDataItem* a, const TDataItem* b) const
{
    return CompareInt(a->getValueAsInteger(this), b->getValueAsInteger(this));
}

TSortKey TIntegerDataField::MakeSortKey(const TDataItem* item, TSortCache*) const
{
    return NumberKey(item->getValueAsInteger(this));
}

int TDateDataField::Compare(const TDataItem* a, const TDataItem* b) const
{
    const double left = a->getValueAsDate(this);
    const double right = b->getValueAsDate(this);
    if (std::trunc(left) == std::trunc(right))
        return 0;
    return CompareDouble(left, right);
}

TSortKey TDateDataField::MakeSortKey(const TDataItem* item, TSortCache*) const
{
    // Same whole day compares equal; different days order as their values do.
    return NumberKey(std::trunc(item->getValueAsDate(this)));
}

int TFloatDataField::Compare(const TDataItem* a, const TDataItem* b) const
{
    return CompareDouble(a->getValueAsFloat(this), b->getValueAsFloat(this));
}

TSortKey TFloatDataField::MakeSortKey(const TDataItem* item, TSortCache*) const
{
    return NumberKey(item->getValueAsFloat(this));
}

// ---------------------------------------------------------------------------------------------
// Field references

TDataFieldRef::TDataFieldRef(TDataObject* owner, TDataObject* container, TDataField* field)
    : TDataItem(owner, container)
    , m_field(field)
{
}

std::unique_ptr<TDataItem> TDataFieldRef::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TDataFieldRef>(owner, container);
}

std::unique_ptr<TDataItem> TDataFieldRef::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    static_cast<TDataFieldRef*>(copy.get())->m_field = m_field;
    return copy;
}

TSortField::TSortField(TDataObject* owner, TDataObject* container, TDataField* field, int order)
    : TDataFieldRef(owner, container, field)
    , m_order(order)
{
}

std::unique_ptr<TDataItem> TSortField::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TSortField>(owner, container);
}

std::unique_ptr<TDataItem> TSortField::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TDataFieldRef::Duplicate(owner, container, keepID);
    static_cast<TSortField*>(copy.get())->m_order = m_order;
    return copy;
}

TColumnField::TColumnField(TDataObject* owner, TDataObject* container, TDataField* field, int width)
    : TDataFieldRef(owner, container, field)
    , m_width(width)
{
}

std::unique_ptr<TDataItem> TColumnField::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TColumnField>(owner, container);
}

std::unique_ptr<TDataItem> TColumnField::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TDataFieldRef::Duplicate(owner, container, keepID);
    static_cast<TColumnField*>(copy.get())->m_width = m_width;
    return copy;
}

std::unique_ptr<TDataItem> TGroupField::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TGroupField>(owner, container);
}

TDataFieldRefList::TDataFieldRefList(TDataObject* owner, int kind, const TMetaInfo* metaInfo)
    : TDataList(owner, owner)
    , m_kind(kind)
    , m_metaInfo(metaInfo)
{
}

const TMetaInfo* TDataFieldRefList::MetaInfo() const
{
    if (m_metaInfo)
        return m_metaInfo;
    TRootItem* root = GetRoot();
    return root ? &root->MetaInfo() : nullptr;
}

int TDataFieldRefList::IndexOfField(const TDataField* field) const
{
    if (!field)
        return -1;
    for (int i = 0; i < Count(); ++i) {
        if (Ref(i)->Field() == field)
            return i;
    }
    return -1;
}

void TDataFieldRefList::LoadFromRegistry(TRegIniFile& settings, const QString& key)
{
    FreeAll();
    const TMetaInfo* meta = MetaInfo();
    if (!meta)
        return;
    const int count = settings.ReadInteger(key, QStringLiteral("Count"), 0);
    if (count <= 0 || count > kMaxStoredFieldListCount) {
        AddDefaults();
        return;
    }
    const QString extraName = ExtraValueName();
    for (int n = 0; n < count; ++n) {
        const QString entry = key + QLatin1Char('\\') + QString::number(n);
        TDataField* field = meta->FieldByID(settings.ReadInteger(entry, QStringLiteral("Field"), 1));
        const int extra = extraName.isEmpty() ? 0 : settings.ReadInteger(entry, extraName, ExtraDefault());
        if (field)
            AddFieldRef(field, extra);
    }
}

void TDataFieldRefList::SaveToRegistry(TRegIniFile& settings, const QString& key) const
{
    const QString extraName = ExtraValueName();
    for (int n = 0; n < Count(); ++n) {
        const QString entry = key + QLatin1Char('\\') + QString::number(n);
        const TDataFieldRef* ref = Ref(n);
        settings.WriteInteger(entry, QStringLiteral("Field"), ref->Field() ? ref->Field()->FieldID() : -1);
        if (!extraName.isEmpty())
            settings.WriteInteger(entry, extraName, ExtraValue(ref));
    }
    settings.WriteInteger(key, QStringLiteral("Count"), Count());
}

TSortField* TSortFieldRefList::AddSortField(TDataField* field, int order)
{
    auto ref = std::make_unique<TSortField>(this, this, field, order);
    TSortField* raw = ref.get();
    AddOwned(std::move(ref));
    return raw;
}

int TSortFieldRefList::ExtraValue(const TDataFieldRef* ref) const
{
    return static_cast<const TSortField*>(ref)->Order();
}

TColumnField* TColumnFieldRefList::AddColumnField(TDataField* field, int width)
{
    auto ref = std::make_unique<TColumnField>(this, this, field, width);
    TColumnField* raw = ref.get();
    AddOwned(std::move(ref));
    return raw;
}

int TColumnFieldRefList::ExtraValue(const TDataFieldRef* ref) const
{
    return static_cast<const TColumnField*>(ref)->Width();
}

void TColumnFieldRefList::AddDefaults()
{
    const TMetaInfo* meta = MetaInfo();
    if (!meta || Kind() < 0 || Kind() > 3)
        return;
    for (int id : meta->DefaultColumns[size_t(Kind())]) {
        if (TDataField* field = meta->FieldByID(id))
            AddColumnField(field, field->DefaultWidth());
    }
}

TGroupField* TGroupFieldRefList::AddGroupField(TDataField* field)
{
    auto ref = std::make_unique<TGroupField>(this, this, field);
    TGroupField* raw = ref.get();
    AddOwned(std::move(ref));
    return raw;
}

void TGroupFieldRefList::CopyFrom(const TGroupFieldRefList& other)
{
    for (int i = 0; i < other.Count(); ++i)
        AddOwned(other.GroupField(i)->Duplicate(this, this, false));
}

// ---------------------------------------------------------------------------------------------
// TMetaInfo

TMetaInfo::TMetaInfo(TDataObject* owner)
    : TDataObject(owner, owner)
    , m_fields(std::make_unique<TDataFieldList>(this, this))
    , m_lookupLists(std::make_unique<TLookupListInfoList>(this, this))
{
}

TMetaInfo::~TMetaInfo() = default;

void TMetaInfo::AppendField(std::unique_ptr<TDataField> field)
{
    field->SetOwner(m_fields.get());
    field->SetContainer(m_fields.get());
    const int id = field->FieldID();
    TDataField* raw = field.get();
    m_fields->AddOwned(std::move(field));
    if (id >= 0 && id < 65536) {
        if (size_t(id) >= m_byID.size())
            m_byID.resize(size_t(id) + 1, nullptr);
        if (!m_byID[size_t(id)])
            m_byID[size_t(id)] = raw;
    }
}

void TMetaInfo::BuildFields()
{
    FieldGroups = {QStringLiteral("ID"), QStringLiteral("Main")};
    LookupListGroups = {QStringLiteral("Main")};
    AddField<TIntegerDataField>(1, QStringLiteral("ID"), std::initializer_list<int>{lvMain}, 0, 1, 50, false);
    AddField<TIntegerDataField>(2, QStringLiteral("Index"), std::initializer_list<int>{lvMain}, 0, 1, 50, false);
    AddField<TIntegerDataField>(fidUsed, QStringLiteral("Used"), std::initializer_list<int>{lvLookup}, -1, 1, 20,
                                false);
    const std::pair<int, const char*> strings[] = {{fidDisplayName, "Display Name"}, {fidName, "Name"},
                                                   {fidFirstName, "First Name"},     {fidThe, "The"},
                                                   {fidSortName, "Sort Name"},       {fidURL, "URL"}};
    for (const auto& [id, name] : strings)
        AddField<TStringDataField>(id, QString::fromLatin1(name), std::initializer_list<int>{lvLookup}, -1, 1, 100,
                                   false);
}

TDataField* TMetaInfo::FieldByID(int id) const
{
    if (id < 0 || size_t(id) >= m_byID.size())
        return nullptr;
    return m_byID[size_t(id)];
}

const std::vector<const TDataField*>& TMetaInfo::SearchFields() const
{
    // The table is complete once built, so the list is made on first use.
    if (m_searchFields.empty()) {
        for (int id = 0; id < FieldCount(); ++id) {
            if (const TDataField* field = FieldByID(id))
                m_searchFields.push_back(field);
        }
    }
    return m_searchFields;
}

TDataField* TMetaInfo::FieldByName(const QString& name) const
{
    for (int i = 0; i < FieldCount(); ++i) {
        if (FieldAt(i)->Name() == name)
            return FieldAt(i);
    }
    return nullptr;
}

void TMetaInfo::LoadLabelsFromRegistry(TRegIniFile& settings)
{
    for (int i = 0; i < FieldCount(); ++i)
        FieldAt(i)->LoadLabelFromRegistry(settings);
}

void TMetaInfo::SaveLabelsToRegistry(TRegIniFile& settings) const
{
    for (int i = 0; i < FieldCount(); ++i)
        FieldAt(i)->SaveLabelToRegistry(settings);
}

void TMetaInfo::SaveToStream(TCryptWriter& writer)
{
    writer.WriteListBegin();
    for (int i = 0; i < FieldCount(); ++i) {
        const TDataField* field = FieldAt(i);
        if (field->Label().isEmpty())
            continue;
        writer.WriteInteger(field->FieldID());
        writer.WriteStoredString(field->GetLabel());
    }
    writer.WriteListEnd();
}

void TMetaInfo::LoadFromStream(TCryptReader& reader)
{
    for (int i = 0; i < FieldCount(); ++i)
        FieldAt(i)->ClearLabel();
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        const int id = reader.ReadInteger();
        const QString label = reader.ReadStoredString();
        if (TDataField* field = FieldByID(id))
            field->SetLabel(label);
    }
    reader.ReadListEnd();
}

void TFieldDefaults::Load(TRegIniFile&) {}

void TFieldDefaults::Save(TRegIniFile&) const {}
