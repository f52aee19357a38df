/*
 * Sorts the books of a collection, or their sections in section view, into folders by the lookup
 * values of the chosen folder fields, and counts and lists what each folder holds.
 * TFolderValueReader reads one lookup field's values from a credit list, a multi-value list or a
 * single value, and can fall back to the owning book. TPathTest uses it to keep only the objects
 * that match every step of a folder path. CollectFolderEntries counts objects per value in
 * TPointerIndex, sorts the folders by cached locale keys and can lay out the members. MoveToFolder
 * and MoveValue change values for drag and drop. Presets, captions and ChooseListRow serve the
 * window state.
 */
#include "folderlogic.h"

#include "model/book.h"
#include "model/rootitem.h"
#include "model/textutil.h"

#include <QStringList>

#include <algorithm>
#include <unordered_map>

namespace {

// Returns null when the owner is not a data item, and that null ends the inheritance walk in Read.
const TDataItem* OwnerItemOf(const TDataItem* item)
{
    return dynamic_cast<const TDataItem*>(item->Owner());
}

bool IsSection(const TDataObject* object)
{
    return dynamic_cast<const TSection*>(object) != nullptr;
}

bool IsBook(const TDataObject* object)
{
    return dynamic_cast<const TBookItem*>(object) != nullptr;
}

// Pointer -> small number, open addressing: a pass over a large collection meets every author, and
// a node-based map would allocate once per author.
class TPointerIndex
{
public:
    // The table starts large enough that the expected number of keys fits without growing.
    explicit TPointerIndex(size_t expected) { Reset(expected); }

    // The number stored for the key; -1 for a new key.
    int& operator[](const void* key)
    {
        // Keeps the table at most half full and always leaves an empty slot, so the probe in Slot
        // ends. With 16 slots, the ninth key gives 2 * 9 = 18 > 16 and triggers a grow.
        if (2 * (m_size + 1) > m_keys.size())
            Grow();
        size_t i = Slot(key);
        if (!m_keys[i]) {
            m_keys[i] = key;
            m_values[i] = -1;
            ++m_size;
        }
        // The reference stays valid only until the next insert, because an insert may grow the
        // table and move the values.
        return m_values[i];
    }
    // Looks a key up without inserting it. A key that was never stored gives -1.
    int Find(const void* key) const
    {
        const size_t i = Slot(key);
        return m_keys[i] ? m_values[i] : -1;
    }

private:
    // Capacity is the smallest power of two from 16 up that reaches 2 * expected + 2. For example,
    // 100 needs 202, which gives 256.
    void Reset(size_t expected)
    {
        size_t capacity = 16;
        while (capacity < 2 * expected + 2)
            capacity <<= 1;
        m_keys.assign(capacity, nullptr);
        m_values.assign(capacity, -1);
        m_size = 0;
    }
    size_t Slot(const void* key) const
    {
        // Masking only works as a modulo because the size is a power of two.
        const size_t mask = m_keys.size() - 1;
        // Drops the low four bits, which aligned pointers share, then multiplies to spread the
        // rest. Collisions probe linearly to the next slot.
        size_t i = size_t((quintptr(key) >> 4) * 0x9E3779B97F4A7C15ull) & mask;
        while (m_keys[i] && m_keys[i] != key)
            i = (i + 1) & mask;
        return i;
    }
    // Reset(keys.size()) picks at least twice the old size, so 16 slots become 64. Reinserting
    // through operator[] cannot grow again during the rebuild.
    void Grow()
    {
        std::vector<const void*> keys = std::move(m_keys);
        std::vector<int> values = std::move(m_values);
        Reset(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i])
                (*this)[keys[i]] = values[i];
        }
    }

    // Null marks an empty slot. m_values runs parallel to m_keys.
    std::vector<const void*> m_keys;
    std::vector<int> m_values;
    size_t m_size = 0;
};

// A linear search is enough, since an object's value lists are short.
bool Contains(const std::vector<TLookupItem*>& values, const TLookupItem* item)
{
    return std::find(values.begin(), values.end(), item) != values.end();
}

} // namespace

// A null or non-lookup field makes the reader inert (None). Credits are matched on a role equal to
// the field's ID.
TFolderValueReader::TFolderValueReader(const TDataField* field)
    : m_field(field && field->IsLookup() ? field : nullptr)
    , m_kind(!m_field                    ? None
              : m_field->IsCredit()      ? Credit
              : m_field->IsMultiValued() ? Multi
                                         : Single)
    , m_role(m_field ? m_field->FieldID() : -1)
{ }

// Clears values and reads the item, then, with inherit, each owning data item in turn. It stops at
// the first level that gives any value. Only credits in the field's role that have a person count.
void TFolderValueReader::Read(const TDataItem* item, std::vector<TLookupItem*>& values, bool inherit) const
{
    values.clear();
    if (!item || m_kind == None)
        return;
    for (const TDataItem* current = item; current; current = inherit ? OwnerItemOf(current) : nullptr) {
        switch (m_kind) {
        case Credit:
            if (TCreditList* credits = current->getValueAsCreditList(m_field, false)) {
                for (TDataItem* entry : *credits) {
                    auto* credit = static_cast<TCreditItem*>(entry);
                    if (credit->Role() == m_role && credit->Person())
                        values.push_back(credit->Person());
                }
            }
            break;
        case Multi:
            if (TLookupItemRefList* list = current->getValueAsLookupItemRefList(m_field, false)) {
                for (TDataItem* value : *list)
                    values.push_back(static_cast<TLookupItem*>(value));
            }
            break;
        default:
            // Single values do their own inheritance.
            if (TLookupItem* value = current->getValueAsLookupItem(m_field, inherit))
                values.push_back(value);
            // The single-value getter already walks up the owners when inherit is set, so one pass
            // is enough.
            return;
        }
        if (!values.empty())
            return;
    }
}

// Stage 0 fetches the list object, stage 1 its item array and later stages each credit. These are
// cache hints only and never change a result. Single values have no list, so nothing is fetched
// for them.
void TFolderValueReader::Prefetch(const TDataItem* item, int stage) const
{
    const TDataRefList* list = nullptr;
    if (m_kind == Credit)
        list = item->getValueAsCreditList(m_field, false);
    else if (m_kind == Multi)
        list = item->getValueAsLookupItemRefList(m_field, false);
    if (!list)
        return;
    switch (stage) {
    case 0:
        __builtin_prefetch(list);
        break;
    case 1:
        __builtin_prefetch(list->ItemVector().data());
        break;
    default:
        // A credit's role and person are in the credit; lookup values are only compared.
        if (m_kind == Credit) {
            for (const TDataItem* entry : *list)
                __builtin_prefetch(entry);
        }
        break;
    }
}

// Always inherits, whatever the view level.
void GetFolderValues(const TDataItem* item, const TDataField* field, std::vector<TLookupItem*>& values)
{
    TFolderValueReader(field).Read(item, values, true);
}

// ---------------------------------------------------------------------------------------------
// TFolderLogic

TFolderLogic::TFolderLogic()
    : m_noneItem(std::make_unique<TLookupItemNone>())
{
    // Stands for objects without a value. NoneItem() gives it to the group-0 entry.
    m_noneItem->SetName(QStringLiteral("[None]"));
    m_noneItem->SetID(-2);
}

TFolderLogic::~TFolderLogic() = default;

int TFolderLogic::FolderCount() const
{
    return m_folderFields ? m_folderFields->Count() : 0;
}

// Null for an index outside the folder fields. CollectFolderEntries then returns no entries.
const TDataField* TFolderLogic::FolderField(int index) const
{
    if (!m_folderFields || index < 0 || index >= m_folderFields->Count())
        return nullptr;
    return m_folderFields->GroupField(index)->Field();
}

// Wraps the template for callers that need a non-template entry point.
void TFolderLogic::ForEachObject(const std::function<void(TDataItem*)>& visit) const
{
    VisitObjects(visit);
}

// Outside section view, every top-level item is visited. In section view, each section of each
// book is visited (the main one if it has none), and items that are not books are skipped.
template<class Visit> void TFolderLogic::VisitObjects(Visit&& visit) const
{
    if (!m_root)
        return;
    for (TDataItem* item : m_root->Items()) {
        if (m_viewLevel != lvSection) {
            visit(item);
            continue;
        }
        if (auto* book = dynamic_cast<TBookItem*>(item)) {
            for (TBookSection* section : book->GetSectionsOrMain())
                visit(section);
        }
    }
}

// Section view, or no root, falls back to the plain walk. Otherwise the item vector goes to
// VisitAhead with the reader's prefetch stages.
template<class Visit> void TFolderLogic::VisitObjects(Visit&& visit, const TFolderValueReader& reader) const
{
    if (!m_root || m_viewLevel == lvSection) {
        VisitObjects(visit);
        return;
    }
    // The value is a few pointers away from each book: the next books' are fetched while one is read.
    const std::vector<TDataItem*>& items = m_root->Items().ItemVector();
    VisitAhead(items, 0, items.size(), visit,
               [&reader](const TDataItem* item, int stage) { reader.Prefetch(item, stage); });
}

// Inheritance is on only in section view, so that a section finds its book's book-level values.
// Each step's item is resolved through Real once, here.
TFolderLogic::TPathTest::TPathTest(const TFolderLogic& logic, const TFolderPath& path)
    : m_inherit(logic.ViewLevel() == lvSection)
{
    for (const TFolderStep& step : path)
        m_steps.push_back({TFolderValueReader(step.Field), logic.Real(step.Item)});
}

// A step with an item needs that item among the values. A step with a null item matches only
// objects without a value (the None folder). m_values is a reused buffer, which is why Passes is
// not const.
bool TFolderLogic::TPathTest::Passes(const TDataItem* item)
{
    for (const Step& step : m_steps) {
        step.Reader.Read(item, m_values, m_inherit);
        if (step.Item ? !Contains(m_values, step.Item) : !m_values.empty())
            return false;
    }
    return true;
}

// Builds a fresh test on each call. A loop over many items should build one TPathTest and reuse
// it.
bool TFolderLogic::PassesPath(const TDataItem* item, const TFolderPath& path) const
{
    return TPathTest(*this, path).Passes(item);
}

// Candidates, when given, are counted as they are, with no path or filter check. The result lists
// the None entry first, if it is shown, then the sorted folders, each with its count and its
// offset into members. An object with two values is placed twice. For example, A (X), B (none) and
// C (X, Y) give None 1 at 0, X 2 at 1 and Y 1 at 3, and members B, A, C, C.
std::vector<TFolderEntry> TFolderLogic::CollectFolderEntries(
    const TFolderPath& path, int level, const TItemSpan* candidates, std::vector<TDataItem*>* members) const
{
    std::vector<TFolderEntry> result;
    const TDataField* field = FolderField(level);
    TLookupList* lookupList = m_root && field ? m_root->LookupListForField(field) : nullptr;
    if (!lookupList)
        return result;

    // Counted apart from the lookup items' own usage counters, which the lookup list manager owns.
    // Group 0 holds the objects without a value.
    TPointerIndex groupOf(size_t(lookupList->Count()));
    std::vector<int> counts(1, 0);
    std::vector<std::pair<int, TDataItem*>> placed;
    if (members)
        placed.reserve(candidates ? candidates->size() + candidates->size() / 4 : 1024);
    std::vector<TLookupItem*> values;
    const TFolderValueReader reader(field);
    const bool inherit = m_viewLevel == lvSection;
    auto take = [&](TDataItem* item) {
        reader.Read(item, values, inherit);
        if (values.empty()) {
            ++counts[0];
            if (members)
                placed.emplace_back(0, item);
        }
        for (size_t i = 0; i < values.size(); ++i) {
            // Only earlier positions are searched, so X, Y, X counts X once and Y once.
            if (std::find(values.begin(), values.begin() + ptrdiff_t(i), values[i]) != values.begin() + ptrdiff_t(i))
                continue; // the same value twice counts once
            // A new key arrives as -1 and is given the next group number.
            int& group = groupOf[values[i]];
            if (group < 0) {
                group = int(counts.size());
                counts.push_back(0);
            }
            ++counts[size_t(group)];
            if (members)
                placed.emplace_back(group, item);
        }
    };
    if (candidates) {
        for (TDataItem* item : *candidates)
            take(item);
    } else {
        TPathTest pathTest(*this, path);
        // Most objects are ruled out by the path's first value: that is the one to fetch ahead.
        const TFolderValueReader ahead(path.empty() ? field : path.front().Field);
        VisitObjects(
            [&](TDataItem* item) {
                if (pathTest.Passes(item) && Passes(item))
                    take(item);
            },
            ahead);
    }

    std::vector<TLookupItem*> folders;
    folders.reserve(m_showEmpty ? size_t(lookupList->Count()) : counts.size());
    // Folders are gathered in lookup-list order. Values that were never met are kept only when
    // empty folders are shown.
    for (TDataItem* entry : *lookupList) {
        auto* item = static_cast<TLookupItem*>(entry);
        if (m_showEmpty || groupOf.Find(item) >= 0)
            folders.push_back(item);
    }
    SortFolders(folders);

    // Members are laid out folder after folder in one buffer, each in collection order.
    std::vector<size_t> start(counts.size(), 0);
    size_t offset = 0;
    result.reserve(folders.size() + 1);
    if (m_showEmpty || counts[0] > 0) {
        result.push_back({NoneItem(), counts[0], offset});
        offset += size_t(counts[0]);
    }
    for (TLookupItem* item : folders) {
        const int group = groupOf.Find(item);
        // A folder nobody uses gets count 0 and no start, and nothing is placed in it.
        const int count = group < 0 ? 0 : counts[size_t(group)];
        if (group >= 0)
            start[size_t(group)] = offset;
        result.push_back({item, count, offset});
        offset += size_t(count);
    }
    if (members) {
        members->assign(offset, nullptr);
        // placed is in visit order, so each folder's members keep collection order.
        for (const auto& [group, item] : placed)
            (*members)[start[size_t(group)]++] = item;
    }
    return result;
}

// Appends the folder items, the None item included, after whatever the list already holds.
void TFolderLogic::CollectFolders(TDataRefList& list, const TFolderPath& path, int level) const
{
    const std::vector<TFolderEntry> entries = CollectFolderEntries(path, level);
    list.SetCapacity(list.Count() + int(entries.size()));
    for (const TFolderEntry& entry : entries)
        list.Add(entry.Item);
}

// Candidates are copied unfiltered. In book view the result is sorted by the sort fields, or by an
// empty sort list when there are none. Section view keeps the visit order. Existing list contents
// stay in front.
void TFolderLogic::CollectItems(TDataRefList& list, const TFolderPath& path, const TItemSpan* candidates) const
{
    TDataRefList found;
    if (candidates) {
        found.SetCapacity(int(candidates->size()));
        for (TDataItem* item : *candidates)
            found.Add(item);
    } else {
        TPathTest pathTest(*this, path);
        VisitObjects([&](TDataItem* item) {
            if (pathTest.Passes(item) && Passes(item))
                found.Add(item);
        });
    }
    if (m_viewLevel != lvSection) {
        if (m_sortFields)
            found.SortByFields(*m_sortFields);
        else
            found.SortByFields(TSortFieldRefList(nullptr, 0));
    }
    list.SetCapacity(list.Count() + found.Count());
    for (TDataItem* item : found)
        list.Add(item);
}

// The stored copy shares the item's text buffer, so any write to that text detaches it into a new
// buffer and the pointer check fails without comparing characters. A missing text must match a
// null copy.
bool TFolderLogic::TCachedKey::Holds(const TLookupItem::TSortNameSources& sources) const
{
    for (size_t i = 0; i < sources.size(); ++i) {
        const bool same = sources[i] ? sources[i]->constData() == Sources[i].constData()
                && sources[i]->size() == Sources[i].size()
                                     : Sources[i].isNull();
        if (!same)
            return false;
    }
    return true;
}

// A replaced key raises m_keysVersion, which stops the cached folder orders from matching.
const TFolderLogic::TCachedKey& TFolderLogic::CachedKeyOf(TLookupItem* item) const
{
    // Making a person's sort name costs more than the rest of sorting the folders: the name is
    // made again only when one of its texts has changed.
    const TLookupItem::TSortNameSources sources = item->SortNameSources();
    auto it = m_sortKeys.find(item);
    if (it != m_sortKeys.end() && it->second.Holds(sources))
        return it->second;
    TCachedKey entry {{}, LocaleSortKey(item->GetSortName())};
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i])
            entry.Sources[i] = *sources[i];
    }
    if (it != m_sortKeys.end()) {
        ++m_keysVersion;
        it->second = std::move(entry);
        return it->second;
    }
    return m_sortKeys.emplace(item, std::move(entry)).first->second;
}

// Reuses one of the kept orders when the input list, the key version, every ID and every key still
// match. The stored ascending order is then copied and reversed for a descending sort.
void TFolderLogic::SortFolders(std::vector<TLookupItem*>& items) const
{
    for (const TFolderOrder& order : m_folderOrders) {
        if (order.KeysVersion != m_keysVersion || order.Input != items)
            continue;
        bool same = true;
        for (size_t i = 0; i < items.size() && same; ++i)
            same = items[i]->RawID() == order.IDs[i] && order.Keys[i]->Holds(items[i]->SortNameSources());
        if (!same)
            continue;
        items = order.Ascending;
        if (m_groupSortOrder < 0)
            std::reverse(items.begin(), items.end());
        return;
    }

    struct Row
    {
        TLookupItem* Item;
        int ID;
        const TCachedKey* Key;
    };
    std::vector<Row> rows;
    rows.reserve(items.size());
    const quint64 versionBefore = m_keysVersion;
    for (TLookupItem* item : items)
        rows.push_back({item, item->GetID(), &CachedKeyOf(item)});
    // Equal keys fall back to ID. Two "Smith" folders with IDs 3 and 5 give 3 first, or 5 first
    // when descending.
    auto ascending = [](const Row& a, const Row& b) {
        const int c = a.Key->Key.compare(b.Key->Key);
        return c != 0 ? c < 0 : a.ID < b.ID;
    };
    TFolderOrder order;
    order.Input = items;
    order.Keys.reserve(rows.size());
    order.IDs.reserve(rows.size());
    for (const Row& row : rows) {
        order.Keys.push_back(row.Key);
        order.IDs.push_back(row.ID);
    }
    // Lookup lists are kept in sort-name order, so this is usually one look along the list.
    if (!std::is_sorted(rows.begin(), rows.end(), ascending))
        std::sort(rows.begin(), rows.end(), ascending);
    for (size_t i = 0; i < rows.size(); ++i)
        items[i] = rows[i].Item;
    // A key made again while the rows were gathered may be one an earlier row points at.
    if (m_keysVersion == versionBefore) {
        order.Ascending = items;
        order.KeysVersion = m_keysVersion;
        // Only the four most recent orders are kept, and the oldest is dropped first.
        constexpr size_t kKept = 4;
        if (m_folderOrders.size() >= kKept)
            m_folderOrders.erase(m_folderOrders.begin());
        m_folderOrders.push_back(std::move(order));
    }
    // Descending reverses ties by ID too.
    if (m_groupSortOrder < 0)
        std::reverse(items.begin(), items.end());
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

bool TFolderLogic::CanDrag(const TDataObject* object) const
{
    // Books can always be dragged. Sections can only be dragged in section view.
    if (!object)
        return false;
    if (IsBook(object))
        return true;
    return m_viewLevel == lvSection && IsSection(object);
}

bool TFolderLogic::CanDrop(const TDataObject* object, const TDataObject* target) const
{
    // The drop target has to be a folder's lookup item.
    if (!object || !dynamic_cast<const TLookupItem*>(target))
        return false;
    return CanDrag(object);
}

// Each level whose source and target differ after Real is moved. Levels beyond the shorter path
// are left alone. The count is of objects changed, so a book changed at two levels counts once.
int TFolderLogic::MoveToFolder(const std::vector<TDataItem*>& objects, const std::vector<TLookupItem*>& source,
    const std::vector<TLookupItem*>& target) const
{
    std::vector<bool> changed(objects.size(), false);
    const size_t levels = std::min(source.size(), target.size());
    for (size_t k = 0; k < levels; ++k) {
        TLookupItem* from = Real(source[k]);
        TLookupItem* to = Real(target[k]);
        const TDataField* field = FolderField(int(k));
        if (from == to || !field)
            continue;
        for (size_t i = 0; i < objects.size(); ++i) {
            if (MoveValue(objects[i], field, from, to))
                changed[i] = true;
        }
    }
    return int(std::count(changed.begin(), changed.end(), true));
}

// A null target means the None folder, which removes the source value. It returns false when the
// object already shows the target, or has no value for the None folder.
bool TFolderLogic::MoveValue(TDataItem* object, const TDataField* field, TLookupItem* source, TLookupItem* target) const
{
    source = Real(source);
    target = Real(target);
    if (!object || !field || !field->IsLookup())
        return false;
    std::vector<TLookupItem*> values;
    GetFolderValues(object, field, values);
    if (target ? Contains(values, target) : values.empty())
        return false;

    // A section holds only section-level values; a book-level field of a section is its book's.
    TDataItem* holder = object;
    // A book-level field of a section is written to its book, so the move also affects the book's
    // other sections.
    if (IsSection(object) && !field->HasLevel(lvSection)) {
        if (auto* owner = dynamic_cast<TDataItem*>(object->Owner()))
            holder = owner;
    }

    if (field->IsCredit()) {
        TCreditList* credits = holder->getValueAsCreditList(field, false);
        if (!credits)
            return false;
        // The credit is replaced, removed or added, in that order of preference. With no source
        // credit and no target there is nothing to do.
        TCreditItem* credit = source ? credits->FindCredit(field->FieldID(), source) : nullptr;
        if (credit && target)
            credit->SetPerson(target);
        else if (credit)
            credits->FreeItem(credit); // never a credit without a person
        else if (target)
            credits->AddCredit(field->FieldID(), target);
        else
            return false;
        return true;
    }
    if (field->IsMultiValued()) {
        TLookupItemRefList* list = holder->getValueAsLookupItemRefList(field, false);
        if (!list)
            return false;
        // The value in the source's position is replaced or deleted. A missing source means an
        // add, which fails on a full list.
        const int position = source ? list->IndexOf(source) : -1;
        if (position >= 0 && target)
            list->SetItem(position, target);
        else if (position >= 0)
            list->Delete(position);
        else if (target && !list->IsFull())
            list->Add(target);
        else
            return false;
        return true;
    }
    // Single values are always reported as changed.
    holder->setValueAsLookupItem(field, target, 1, source);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Presets

void TFolderLogic::ApplyFolderPreset(
    TGroupFieldRefList& fields, const TMetaInfo& metaInfo, int level, int preset, const TGroupFieldRefList* custom)
{
    // The list is cleared first, so every early return leaves no folders. Preset -2 copies the
    // custom list. Other negative or unknown presets stay empty, and unknown field IDs are
    // skipped.
    fields.FreeAll();
    if (preset == -2) {
        if (custom)
            fields.CopyFrom(*custom);
        return;
    }
    if (preset < 0 || level < 0 || level >= int(metaInfo.DefaultFolders.size()))
        return;
    const QList<QList<int>>& presets = metaInfo.DefaultFolders[size_t(level)];
    if (preset >= presets.size())
        return;
    for (int id : presets[preset]) {
        if (TDataField* field = metaInfo.FieldByID(id))
            fields.AddGroupField(field);
    }
}

QString TFolderLogic::FolderCaption(const TGroupFieldRefList* fields)
{
    QStringList names;
    for (int i = 0; fields && i < fields->Count(); ++i) {
        if (const TDataField* field = fields->GroupField(i)->Field())
            names.append(field->GetDisplayLabel());
    }
    // Fields with no data field are skipped. If none is left, the caption reads "No Folders".
    return names.isEmpty() ? QStringLiteral("No Folders") : names.join(QStringLiteral(" / "));
}

QString TFolderLogic::PresetCaption(const TMetaInfo& metaInfo, const QList<int>& fieldIDs)
{
    QStringList names;
    for (int id : fieldIDs) {
        if (const TDataField* field = metaInfo.FieldByID(id))
            names.append(field->GetDisplayLabel());
    }
    // Unlike FolderCaption, this gives an empty string when no ID is known.
    return names.join(QStringLiteral(" / "));
}

// ---------------------------------------------------------------------------------------------
// State

TListChoice ChooseListRow(const TState& state, const TDataRefList& listItems, TDataItem* item)
{
    // An explicit item wins and keeps the saved top row. Next comes the saved item ID. Last comes
    // the saved row, clamped to the list, so row 10 of 4 rows gives row 3. With none of these, the
    // choice is empty.
    if (item)
        return {item, state.TopRow};
    if (state.SelectedItemID != -1) {
        for (TDataItem* candidate : listItems) {
            if (candidate->GetID() == state.SelectedItemID)
                return {candidate, -1};
        }
    }
    if (state.SelectedRow < 0 || listItems.Count() == 0)
        return {};
    const int row = std::min(state.SelectedRow, listItems.Count() - 1);
    return {listItems.Items(row), state.TopRow};
}
