#pragma once

// What the folder tree shows, without any widget: which folders a level has and how many objects
// each holds, which objects lie under a folder path, folder presets, the remembered tree state and
// what dropping objects onto a folder does to their values.

#include "model/fields.h"
#include "model/lookup.h"
#include "treestate.h"

#include <QCollatorSortKey>
#include <QHash>

#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class TRootItem;

// The view's filter; an empty function lets every object pass.
using TItemFilter = std::function<bool(const TDataItem*)>;
using TItemSpan = std::span<TDataItem* const>;

// One folder level above an object: the level's folder field and the folder's lookup item, or
// null for the "[None]" folder.
struct TFolderStep
{
    const TDataField* Field = nullptr;
    TLookupItem* Item = nullptr;
};
// Top level first.
using TFolderPath = std::vector<TFolderStep>;

struct TFolderEntry
{
    TLookupItem* Item = nullptr; // the "[None]" item for objects without a value
    int Count = 0;
    // Where the folder's objects start in the member buffer, when one was asked for.
    size_t MemberOffset = 0;
};

// Reads the lookup values of one field; made once per pass, since telling the field's kind apart
// costs more than reading a value.
class TFolderValueReader
{
public:
    explicit TFolderValueReader(const TDataField* field);
    // With inherit, an object without a value of its own has its owner's (a section its book's).
    void Read(const TDataItem* item, std::vector<TLookupItem*>& values, bool inherit) const;
    // Asks the processor for what Read will touch of an object's own values, a level of
    // pointers deeper at each stage (0 to 2), so that a pass over many objects overlaps them.
    void Prefetch(const TDataItem* item, int stage) const;

private:
    enum Kind { None, Credit, Multi, Single };
    const TDataField* m_field;
    Kind m_kind;
    int m_role;
};

// The lookup values of a field for an object, looked up with inheritance (a section without a
// value of its own has its book's). Credits count only when they name a person. Empty when the
// object has no value.
void GetFolderValues(const TDataItem* item, const TDataField* field, std::vector<TLookupItem*>& values);

class TFolderLogic
{
public:
    TFolderLogic();
    ~TFolderLogic();

    TFolderLogic(const TFolderLogic&) = delete;
    TFolderLogic& operator=(const TFolderLogic&) = delete;

    void SetRoot(TRootItem* root) { m_root = root; }
    TRootItem* Root() const { return m_root; }
    // 2 books, 3 sections.
    void SetViewLevel(int level) { m_viewLevel = level; }
    int ViewLevel() const { return m_viewLevel; }
    // Not owned; entry k groups tree level k + 1. Null means no folders.
    void SetFolderFields(const TGroupFieldRefList* fields) { m_folderFields = fields; }
    const TGroupFieldRefList* FolderFields() const { return m_folderFields; }
    int FolderCount() const;
    const TDataField* FolderField(int index) const;
    void SetShowEmptyFolders(bool show) { m_showEmpty = show; }
    bool ShowEmptyFolders() const { return m_showEmpty; }
    // +1 ascending, -1 descending.
    void SetGroupSortOrder(int order) { m_groupSortOrder = order < 0 ? -1 : 1; }
    int GroupSortOrder() const { return m_groupSortOrder; }
    void SetFilter(TItemFilter filter) { m_filter = std::move(filter); }
    bool Passes(const TDataItem* item) const { return !m_filter || m_filter(item); }
    // The order of book nodes; not owned, may be null (ID order).
    void SetItemSortFields(const TSortFieldRefList* fields) { m_sortFields = fields; }

    // The "[None]" folder's item, display name "[None]", ID -2. The window may hand in its own
    // (not owned); otherwise the logic keeps one.
    TLookupItem* NoneItem() const { return m_externalNone ? m_externalNone : m_noneItem.get(); }
    void SetNoneItem(TLookupItem* item) { m_externalNone = item; }

    // The objects of the view level in collection order: books, or each book's sections (its main
    // section when it has none).
    void ForEachObject(const std::function<void(TDataItem*)>& visit) const;
    bool PassesPath(const TDataItem* item, const TFolderPath& path) const;

    // The folders of folder index `level` (tree level level + 1) with the number of objects under
    // each, "[None]" first, the rest by sort name in the group sort order. One pass over the
    // objects, whatever the number of folders.
    // With candidates (the members of the folder above, which passed its path and the filter),
    // only those are grouped: opening a folder costs its own size, not the collection's. With a
    // member buffer, each folder's objects are put there, folder after folder.
    std::vector<TFolderEntry> CollectFolderEntries(const TFolderPath& path, int level,
        const TItemSpan* candidates = nullptr, std::vector<TDataItem*>* members = nullptr) const;
    void CollectFolders(TDataRefList& list, const TFolderPath& path, int level) const;
    // The objects under a folder path: books sorted by the item sort fields, sections unsorted.
    void CollectItems(TDataRefList& list, const TFolderPath& path, const TItemSpan* candidates = nullptr) const;

    // Sorts lookup items by sort name in the group sort order; ties by ID in the same direction.
    void SortFolders(std::vector<TLookupItem*>& items) const;

    // Drag and drop.
    bool CanDrag(const TDataObject* object) const;
    bool CanDrop(const TDataObject* object, const TDataObject* target) const;
    // Source and target hold the folders' lookup items top level first (the "[None]" item or null
    // for "[None]"); entry k belongs to folder field k. Where they differ, each object's value of
    // that field changes from the source item to the target item. Answers the number of objects
    // that changed.
    int MoveToFolder(const std::vector<TDataItem*>& objects, const std::vector<TLookupItem*>& source,
        const std::vector<TLookupItem*>& target) const;
    // One object, one field; false when the object already had the target.
    bool MoveValue(TDataItem* object, const TDataField* field, TLookupItem* source, TLookupItem* target) const;

    // Fills `fields` from a preset of `level`: -2 the custom folder fields, -1 or an unknown
    // preset nothing, k >= 0 preset k of the field table.
    static void ApplyFolderPreset(
        TGroupFieldRefList& fields, const TMetaInfo& metaInfo, int level, int preset, const TGroupFieldRefList* custom);
    // "Author / Genre", or "No Folders" without fields.
    static QString FolderCaption(const TGroupFieldRefList* fields);
    static QString PresetCaption(const TMetaInfo& metaInfo, const QList<int>& fieldIDs);

private:
    // A path filter prepared for a pass over many objects.
    class TPathTest
    {
    public:
        TPathTest(const TFolderLogic& logic, const TFolderPath& path);
        bool Passes(const TDataItem* item);

    private:
        struct Step
        {
            TFolderValueReader Reader;
            TLookupItem* Item;
        };
        std::vector<Step> m_steps;
        std::vector<TLookupItem*> m_values;
        bool m_inherit;
    };
    template<class Visit> void VisitObjects(Visit&& visit) const;
    // Every object in collection order, the values that reader reads fetched ahead.
    template<class Visit> void VisitObjects(Visit&& visit, const TFolderValueReader& reader) const;
    TLookupItem* Real(TLookupItem* item) const { return item == NoneItem() ? nullptr : item; }

    TRootItem* m_root = nullptr;
    int m_viewLevel = 2;
    const TGroupFieldRefList* m_folderFields = nullptr;
    bool m_showEmpty = false;
    int m_groupSortOrder = 1;
    TItemFilter m_filter;
    const TSortFieldRefList* m_sortFields = nullptr;
    std::unique_ptr<TLookupItemNone> m_noneItem;
    TLookupItem* m_externalNone = nullptr;

    // Sort keys survive rebuilds: making a collator key for every author at every rebuild would
    // cost more than counting the books. The sort name each key was made from is kept with it, so
    // a renamed item (or a new item at a freed address) gets a fresh key.
    struct TCachedKey
    {
        // Copies of the texts the key was made from: while the item's texts still share their
        // data with these, they are unchanged (a changed text gets data of its own).
        std::array<QString, 4> Sources;
        QCollatorSortKey Key;

        bool Holds(const TLookupItem::TSortNameSources& sources) const;
    };
    // Node-based, so that a remembered order can point at the keys it was made with.
    mutable std::unordered_map<const TLookupItem*, TCachedKey> m_sortKeys;
    // Bumped whenever a kept key is made again: orders remembered before are void then.
    mutable quint64 m_keysVersion = 0;

    // The last few folder orders: a rebuild after an edit sorts the same folders again, and
    // seeing that nothing they are sorted by has changed is a pass along them instead of a sort.
    struct TFolderOrder
    {
        std::vector<TLookupItem*> Input;
        std::vector<const TCachedKey*> Keys;
        std::vector<int> IDs;
        std::vector<TLookupItem*> Ascending;
        quint64 KeysVersion = 0;
    };
    mutable std::vector<TFolderOrder> m_folderOrders;

    const TCachedKey& CachedKeyOf(TLookupItem* item) const;
};

// The row to select in a refilled list (step 4 of restoring): `item` when given, else the row of
// the remembered item, else the remembered row (or the last one).
struct TListChoice
{
    TDataItem* Item = nullptr;
    int TopRow = -1;
};
TListChoice ChooseListRow(const TState& state, const TDataRefList& listItems, TDataItem* item);
