/*
 * Works out what the folder tree shows and how it changes objects: which lookup values become
 * folders at a level under a path of chosen values, and with what counts; which objects fall under
 * a path; how folders are ordered; and how dropping objects on a folder rewrites their field
 * values. A path is a list of steps, each pairing a folder field with a chosen lookup item.
 * ForEachObject supplies the objects, which are the root's items or, at section view level, each
 * book's sections. Both collecting methods keep only objects that pass the path and the filter
 * (Passes). Sort keys are cached per lookup item and rebuilt when its sort name changes.
 */
#include "folderlogic.h"

#include "model/book.h"
#include "model/rootitem.h"
#include "model/textutil.h"

#include <QStringList>

#include <algorithm>
#include <unordered_map>

namespace {

// Returns the owner only when it is a data item, else null, which ends the owner-climbing loop in
// GetFolderValues.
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

bool Contains(const std::vector<TLookupItem*>& values, const TLookupItem* item)
{
    return std::find(values.begin(), values.end(), item) != values.end();
}

} // namespace

// Clears values, then climbs from the item through its owners until one level yields values.
// Credit fields give the persons credited under the role equal to the field's ID, and multi-valued
// fields give every listed item. Single-valued fields ask only the item itself, with inheritance
// requested, and then stop. An empty result means a non-lookup field, or no value anywhere up the
// chain.
void GetFolderValues(const TDataItem* item, const TDataField* field, std::vector<TLookupItem*>& values)
{
    values.clear();
    if (!item || !field || !field->IsLookup())
        return;
    const int role = field->FieldID();
    for (const TDataItem* current = item; current; current = OwnerItemOf(current)) {
        if (field->IsCredit()) {
            if (TCreditList* credits = current->getValueAsCreditList(field, false)) {
                for (int i = 0; i < credits->Count(); ++i) {
                    TCreditItem* credit = credits->Credit(i);
                    if (credit->Role() == role && credit->Person())
                        values.push_back(credit->Person());
                }
            }
        } else if (field->IsMultiValued()) {
            if (TLookupItemRefList* list = current->getValueAsLookupItemRefList(field, false)) {
                for (int i = 0; i < list->Count(); ++i)
                    values.push_back(list->Item(i));
            }
        } else {
            // Single values do their own inheritance.
            if (TLookupItem* value = current->getValueAsLookupItem(field, true))
                values.push_back(value);
            return;
        }
        // An owner is read only when every lower level had no value; for example, a section with
        // no credit in the role falls back to its book's credits.
        if (!values.empty())
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// TFolderLogic

TFolderLogic::TFolderLogic()
    : m_noneItem(std::make_unique<TLookupItemNone>())
{
    m_noneItem->SetName(QStringLiteral("[None]"));
    m_noneItem->SetID(-2);
}

TFolderLogic::~TFolderLogic() = default;

int TFolderLogic::FolderCount() const
{
    // Zero without folder fields, so the tree then has no folder levels.
    return m_folderFields ? m_folderFields->Count() : 0;
}

const TDataField* TFolderLogic::FolderField(int index) const
{
    // Null for a bad level, which callers treat as "no folder at this level".
    if (!m_folderFields || index < 0 || index >= m_folderFields->Count())
        return nullptr;
    return m_folderFields->GroupField(index)->Field();
}

void TFolderLogic::ForEachObject(const std::function<void(TDataItem*)>& visit) const
{
    if (!m_root)
        return;
    for (TDataItem* item : m_root->Items()) {
        // Outside section view every root item is visited. At section level, only books
        // contribute, through their sections or main section, and other items are skipped.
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

bool TFolderLogic::PassesPath(const TDataItem* item, const TFolderPath& path) const
{
    std::vector<TLookupItem*> values;
    return PassesPath(item, path, values);
}

bool TFolderLogic::PassesPath(const TDataItem* item, const TFolderPath& path, std::vector<TLookupItem*>& values) const
{
    // Every step must pass, so an empty path accepts every object. The values vector is shared
    // scratch, so it is not reallocated for each step.
    for (const TFolderStep& step : path) {
        GetFolderValues(item, step.Field, values);
        TLookupItem* wanted = Real(step.Item);
        // A real wanted item must be among the values. A step whose item Real maps to null passes
        // only objects with no value. For example, with the step Author=Smith, an object credited
        // to Smith and Jones passes.
        if (wanted ? !Contains(values, wanted) : !values.empty())
            return false;
    }
    return true;
}

std::vector<TFolderEntry> TFolderLogic::CollectFolderEntries(const TFolderPath& path, int level) const
{
    std::vector<TFolderEntry> result;
    const TDataField* field = FolderField(level);
    // No field at this level, or no lookup list for it, gives no folders at all.
    TLookupList* lookupList = m_root && field ? m_root->LookupListForField(field) : nullptr;
    if (!lookupList)
        return result;

    // Counted apart from the lookup items' own usage counters, which the lookup list manager owns.
    std::unordered_map<const TLookupItem*, int> counts;
    counts.reserve(size_t(lookupList->Count()));
    int withoutValue = 0;
    std::vector<TLookupItem*> values;
    // An object with several values counts once in each of its folders; one with none counts
    // toward the none folder.
    ForEachObject([&](TDataItem* item) {
        if (!PassesPath(item, path, values) || !Passes(item))
            return;
        GetFolderValues(item, field, values);
        if (values.empty())
            ++withoutValue;
        for (TLookupItem* value : values)
            ++counts[value];
    });

    std::vector<TLookupItem*> folders;
    folders.reserve(m_showEmpty ? size_t(lookupList->Count()) : counts.size());
    for (int i = 0; i < lookupList->Count(); ++i) {
        TLookupItem* item = lookupList->Item(i);
        // With m_showEmpty, every lookup item becomes a folder. Otherwise, only items with at
        // least one counted object are kept, in lookup-list order until sorted.
        if (m_showEmpty || counts.count(item))
            folders.push_back(item);
    }
    SortFolders(folders);

    result.reserve(folders.size() + 1);
    // The none folder always leads, ahead of the sorted folders. For example, counts {A:3, B:1}
    // with 2 objects lacking a value and m_showEmpty off give [None 2, A 3, B 1], with A and B in
    // sort order.
    if (m_showEmpty || withoutValue > 0)
        result.push_back({NoneItem(), withoutValue});
    for (TLookupItem* item : folders) {
        const auto it = counts.find(item);
        result.push_back({item, it == counts.end() ? 0 : it->second});
    }
    return result;
}

void TFolderLogic::CollectFolders(TDataRefList& list, const TFolderPath& path, int level) const
{
    const std::vector<TFolderEntry> entries = CollectFolderEntries(path, level);
    // Entries are appended after whatever the list already holds.
    list.SetCapacity(list.Count() + int(entries.size()));
    for (const TFolderEntry& entry : entries)
        list.Add(entry.Item);
}

void TFolderLogic::CollectItems(TDataRefList& list, const TFolderPath& path) const
{
    TDataRefList found;
    std::vector<TLookupItem*> values;
    ForEachObject([&](TDataItem* item) {
        if (PassesPath(item, path, values) && Passes(item))
            found.Add(item);
    });
    // At section level, found keeps ForEachObject's book-by-book order. Otherwise it is sorted by
    // the sort fields, or by an empty field list when none are set.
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

const QCollatorSortKey& TFolderLogic::SortKeyOf(TLookupItem* item) const
{
    const QString text = item->GetSortName();
    auto it = m_sortKeys.find(item);
    // The cached key is reused only while the item's sort name is unchanged, so a renamed item
    // gets a fresh collation key.
    if (it == m_sortKeys.end() || it->Text != text)
        it = m_sortKeys.insert(item, TCachedKey{text, LocaleSortKey(text)});
    return it->Key;
}

void TFolderLogic::SortFolders(std::vector<TLookupItem*>& items) const
{
    struct Row
    {
        TLookupItem* Item;
        int ID;
        const QCollatorSortKey* Key;
    };
    std::vector<Row> rows;
    rows.reserve(items.size());
    for (TLookupItem* item : items)
        rows.push_back({item, item->GetID(), &SortKeyOf(item)});
    const int direction = m_groupSortOrder;
    // Collation keys decide the order, and IDs break ties. The three-way result is multiplied by
    // m_groupSortOrder, so a negative order reverses it. For example, with equal keys and IDs 4
    // and 7, c is -1: order 1 puts ID 4 first, and order -1 puts ID 7 first.
    std::sort(rows.begin(), rows.end(), [direction](const Row& a, const Row& b) {
        int c = a.Key->compare(*b.Key);
        if (c == 0)
            c = CompareInt(a.ID, b.ID);
        return (c < 0 ? -1 : c > 0 ? 1 : 0) * direction < 0;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        items[i] = rows[i].Item;
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

bool TFolderLogic::CanDrag(const TDataObject* object) const
{
    if (!object)
        return false;
    // Books can always be dragged; sections only at section view level.
    if (IsBook(object))
        return true;
    return m_viewLevel == lvSection && IsSection(object);
}

bool TFolderLogic::CanDrop(const TDataObject* object, const TDataObject* target) const
{
    // The target must be a lookup item, that is, a folder.
    if (!object || !dynamic_cast<const TLookupItem*>(target))
        return false;
    return CanDrag(object);
}

int TFolderLogic::MoveToFolder(const std::vector<TDataItem*>& objects, const std::vector<TLookupItem*>& source,
                               const std::vector<TLookupItem*>& target) const
{
    // An object counts once, however many levels change it.
    std::vector<bool> changed(objects.size(), false);
    // Level k of the source path is compared with level k of the target. For example, source
    // [Fiction, Smith] to target [Fiction, Jones] skips level 0 and moves level 1 from Smith to
    // Jones.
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

bool TFolderLogic::MoveValue(TDataItem* object, const TDataField* field, TLookupItem* source,
                             TLookupItem* target) const
{
    source = Real(source);
    target = Real(target);
    if (!object || !field || !field->IsLookup())
        return false;
    std::vector<TLookupItem*> values;
    GetFolderValues(object, field, values);
    // Returns false with nothing changed when the object is already in the target folder, or
    // already has no value when the target is none.
    if (target ? Contains(values, target) : values.empty())
        return false;

    // A section holds only section-level values; a book-level field of a section is its book's.
    TDataItem* holder = object;
    // If the object is a section and the field has no section level, the value is written on the
    // owning book when the owner is a data item.
    if (IsSection(object) && !field->HasLevel(lvSection)) {
        if (auto* owner = dynamic_cast<TDataItem*>(object->Owner()))
            holder = owner;
    }

    if (field->IsCredit()) {
        TCreditList* credits = holder->getValueAsCreditList(field, false);
        if (!credits)
            return false;
        // The source person's credit is retargeted, or removed when the target is none. Without
        // such a credit, a new credit is added under the field's role. If both source and target
        // are none, nothing changes.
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
        // The same cases apply to lists, except that adding happens only while the list is not
        // full; a full list returns false.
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
    // Single values are set in one call, which passes the source along, and always report a
    // change.
    holder->setValueAsLookupItem(field, target, 1, source);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Presets

void TFolderLogic::ApplyFolderPreset(TGroupFieldRefList& fields, const TMetaInfo& metaInfo, int level, int preset,
                                     const TGroupFieldRefList* custom)
{
    // Fields are emptied first, so every early return leaves no folders.
    fields.FreeAll();
    // Preset -2 takes a copy of the custom list, or stays empty without one.
    if (preset == -2) {
        if (custom)
            fields.CopyFrom(*custom);
        return;
    }
    // Presets are indexed by view level, then by preset number. Any index out of range leaves the
    // list empty, and unknown field IDs are skipped.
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
    return names.isEmpty() ? QStringLiteral("No Folders") : names.join(QStringLiteral(" / "));
}

QString TFolderLogic::PresetCaption(const TMetaInfo& metaInfo, const QList<int>& fieldIDs)
{
    QStringList names;
    for (int id : fieldIDs) {
        if (const TDataField* field = metaInfo.FieldByID(id))
            names.append(field->GetDisplayLabel());
    }
    // Gives an empty string when no ID resolves, unlike FolderCaption.
    return names.join(QStringLiteral(" / "));
}

// ---------------------------------------------------------------------------------------------
// State

TListChoice ChooseListRow(const TState& state, const TDataRefList& listItems, TDataItem* item)
{
    // Choice order: a given item keeps the saved top row; then an item matching the saved ID, with
    // top row -1; then the saved row, clamped to the list. For example, a saved row of 12 with 5
    // items picks row 4. An empty choice results when no row was saved or the list is empty.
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
