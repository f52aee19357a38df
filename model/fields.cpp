/*
 * Describes the collection's fields and sorts items by them. Each field type can compare two items
 * directly (Compare), make a standalone TSortKey (MakeSortKey, where a TSortCache turns lookup
 * names into numeric ranks) and fill a column of values for many rows at once (FillSortColumn),
 * which SortItemsByFields uses. Long lists are split in two halves that are filled, checked for
 * existing order and sorted on their own cores, then merged from both ends at once; whatever the
 * column path cannot handle is sorted on one core with general keys. Lookup and credit columns
 * take ranks from a TRankTable per lookup list, kept across sorts in a small mutex-guarded cache
 * and checked against its list once per sort serial. The file also holds the sort, column and
 * group field reference lists stored in the settings file, and TMetaInfo, the field table that
 * indexes fields by ID and keeps custom labels in the settings and in the collection stream.
 */
#include "fields.h"

#include "errors.h"
#include "filer.h"
#include "rootitem.h"
#include "textutil.h"

#include "util/bothcores.h"
#include "util/regini.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <latch>
#include <mutex>
#include <utility>

namespace {

// Settings section where custom labels are stored, one value per field under the field's internal
// name.
const QString kFieldNamesSection = QStringLiteral("FieldNames");

// Collator key of the empty string, made once and copied out. It fills vectors of keys before
// their real keys are written, and stands for the missing positions when two text lists of
// different length are compared.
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

// A null list gives a key with no texts, which compares equal to a list of only empty names,
// because Compare pads the shorter list with the empty key.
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

// Ranks of a multi-valued lookup in value order, with number set to the list's empty rank so that
// positions one key lacks compare as an empty name. A null value list gives no ranks at all.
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
        // A credit list can mix roles, so only credits whose role equals this field's ID and that
        // name a person are taken.
        if (credit->Role() == field->FieldID() && credit->Person())
            persons.Add(credit->Person());
    }
}

} // namespace

// Compares by this key's kind only, so both keys are expected to come from the same field and
// mode. Lists compare position by position and the shorter one is padded: ranks with its own
// number (the empty rank), texts with the empty key. Example: ranks [2, 6] against [2] with empty
// rank 0 compare 6 with 0 at position 1 and give 1, so the longer list sorts after.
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
        // The missing texts of the shorter list compare as the empty name.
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
    // Rank of each list item, and of items outside the list once RankOf has been asked about them.
    std::unordered_map<const TLookupItem*, double> rankOf;
    // The distinct sort keys in order, for names that are not items of the list.
    std::vector<QCollatorSortKey> keys;
    // Rank of the empty name, which RanksFor sorts in with the items so that missing values take
    // their place among them.
    double emptyRank = 0;

    // Even numbers are the ranks of the list's names; a name between two of them gets the odd
    // number in between, so it still orders right against every item of the list.
    double RankOfKey(const QCollatorSortKey& key) const
    {
        const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                         [](const QCollatorSortKey& a, const QCollatorSortKey& b) {
                                             return a.compare(b) < 0;
                                         });
        // Example: distinct keys A, C, E have ranks 0, 2, 4. C is found at position 1 and gets 2;
        // B is not found, lower_bound stops at position 1 and B gets 1; F stops at 3 and gets 5; a
        // key before A stops at 0 and gets -1.
        const double position = double(it - keys.begin());
        if (it != keys.end() && it->compare(key) == 0)
            return 2 * position;
        return 2 * position - 1;
    }
};

TSortCache::TSortCache() = default;
TSortCache::~TSortCache() = default;

// Builds the ranks of a list on first request and keeps them in m_lists under the list's address;
// a null list holds only the empty name. Items and the empty name are sorted by collator key and
// equal keys are kept once in keys, so items with equal sort names share a rank, and each rank is
// twice the index of its distinct key.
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
    // The empty name joins the sort with a null item, and its rank becomes emptyRank below.
    entries.push_back({nullptr, EmptyTextKey()});
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.key.compare(b.key) < 0; });
    ranks.keys.reserve(entries.size());
    for (const TEntry& entry : entries) {
        // Entries are sorted, so an equal key can only be the one just stored.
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

// Rank of an item in the list's ranks. A null item ranks as the empty name; an item that is not in
// the list is placed by its sort name with RankOfKey and the result is stored, so later calls for
// it are a map lookup.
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
// Sorting by columns

namespace {

// Below this many texts a second thread for collator keys costs more than it saves.
constexpr size_t kParallelKeysMinimum = 4096;
// Below this many rows a sort runs on one core.
constexpr size_t kParallelSortMinimum = 8192;

// __builtin_prefetch, a GCC and Clang builtin, only hints the processor to load the address: it
// changes timing, never results.
void Prefetch(const void* address)
{
    __builtin_prefetch(address);
}

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// LocaleSortKey with the given collator, or the shared one for none.
QCollatorSortKey TextKeyWith(const QCollator* collator, const QString& text)
{
    return collator ? LocaleSortKey(*collator, text) : LocaleSortKey(text);
}

// Collator keys of many texts, as LocaleSortKey makes them. With `split`, long runs are divided
// over two cores, the second half with a collator of its own.
void MakeTextKeys(const std::vector<QString>& texts, std::vector<QCollatorSortKey>& keys,
                  const QCollator* collator, bool split)
{
    const size_t n = texts.size();
    // Every slot gets a copy of the empty key first, so both threads below only overwrite existing
    // elements and neither resizes the vector while the other writes to it.
    keys.assign(n, EmptyTextKey());
    if (!split || n < kParallelKeysMinimum) {
        for (size_t i = 0; i < n; ++i)
            keys[i] = TextKeyWith(collator, texts[i]);
        return;
    }
    // Example: 10000 texts split at 5000; the first thread keys [0, 5000) with the given collator,
    // the second keys [5000, 10000) with a collator it makes itself, so the threads share no
    // collator object.
    const size_t half = n / 2;
    RunOnBoth(
        [&] {
            for (size_t i = 0; i < half; ++i)
                keys[i] = TextKeyWith(collator, texts[i]);
        },
        [&] {
            const QCollator own = NewLocaleCollator();
            for (size_t i = half; i < n; ++i)
                keys[i] = LocaleSortKey(own, texts[i]);
        });
}

// Two texts in the order of their keys, without making keys where the collator answers the same.
int CompareTextsAsKeys(const QString& a, const QString& b, const QCollator* collator)
{
    // Direct comparison is used only when LocaleCompareMatchesKeys() reports that it orders as the
    // keys do; empty texts always go through keys, so they order exactly as in a keyed column.
    if (LocaleCompareMatchesKeys() && !a.isEmpty() && !b.isEmpty())
        return collator ? Sign(collator->compare(a, b)) : CompareLocaleText(a, b);
    return Sign(TextKeyWith(collator, a).compare(TextKeyWith(collator, b)));
}

// The ranks of one lookup list's sort names, kept from sort to sort while the list holds the same
// items under the same names (checked once per sort: the list has no change counter). Kept per
// list, not per book: some tens of bytes per list entry.
struct TRankTable
{
    // The list's items in list order; names[i] and rankAt[i] belong to items[i].
    std::vector<const TLookupItem*> items;
    // The sort names and their ranks by list position, then the empty name's.
    std::vector<QString> names;
    std::vector<double> rankAt;
    // Item ID -> list position, -1 for none; items without a usable ID are found by address.
    std::vector<qint32> positionByID;
    std::unordered_map<const TLookupItem*, qint32> positionByAddress;
    double emptyRank = 0;
    // Serial of the last sort that checked this table against its list; RankTableFor skips Matches
    // when it equals the current sort's serial.
    quint64 checkedBySort = 0;

    TRankTable(const TLookupList* list, const QCollator* collator);
    bool Matches(const TLookupList* list) const;
    // False when the item is not an entry of the list.
    bool Find(const TLookupItem* item, double& rank) const;
};

// Ranks the sort names by collator key, making the keys on two cores for long lists. Example:
// names Bob, Al, Bob and the empty name, if their keys order them empty, Al, Bob, get ranks 4, 2,
// 4 and 0, and emptyRank is 0.
TRankTable::TRankTable(const TLookupList* list, const QCollator* collator)
{
    const int count = list ? list->Count() : 0;
    items.reserve(size_t(count));
    names.reserve(size_t(count) + 1);
    for (int i = 0; i < count; ++i) {
        items.push_back(list->Item(i));
        names.push_back(list->Item(i)->GetSortName());
    }
    names.emplace_back(); // the empty name, last
    std::vector<QCollatorSortKey> keys;
    MakeTextKeys(names, keys, collator, true);
    std::vector<quint32> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]) < 0; });
    // Equal names share a rank; ranks are even, leaving the odd numbers for names between them.
    rankAt.resize(names.size());
    double rank = -2;
    const QCollatorSortKey* previous = nullptr;
    for (quint32 position : order) {
        if (!previous || previous->compare(keys[position]) != 0)
            rank += 2;
        previous = &keys[position];
        rankAt[position] = rank;
    }
    emptyRank = rankAt.back();

    // A table by ID is made only when the largest ID is small against the count. Example: 1000
    // items with IDs up to 4000 fit below 5024 and get a vector of 4001 slots; IDs up to 10000 get
    // none, and every item is found by address.
    int maxID = -1;
    for (const TLookupItem* item : items)
        maxID = std::max(maxID, item->RawID());
    if (maxID < 4 * count + 1024)
        positionByID.assign(size_t(maxID + 1), -1);
    for (size_t i = 0; i < items.size(); ++i) {
        const int id = items[i]->RawID();
        // Negative IDs, IDs past the table and a second item with an ID already taken go to the
        // address map, so each item can be found one way or the other.
        if (id >= 0 && size_t(id) < positionByID.size() && positionByID[size_t(id)] < 0)
            positionByID[size_t(id)] = qint32(i);
        else
            positionByAddress.emplace(items[i], qint32(i));
    }
}

// True only when the list still holds the same item objects in the same order under the same sort
// names, so that the stored ranks are right for it. This walks the whole list and reads every sort
// name.
bool TRankTable::Matches(const TLookupList* list) const
{
    const int count = list ? list->Count() : 0;
    if (size_t(count) != items.size())
        return false;
    for (int i = 0; i < count; ++i) {
        const TLookupItem* item = list->Item(i);
        if (item != items[size_t(i)] || item->GetSortName() != names[size_t(i)])
            return false;
    }
    return true;
}

// The ID slot is trusted only when it holds this very item, so an item that shares an ID with an
// entry, or one outside the list, is looked up by address and may be reported missing.
bool TRankTable::Find(const TLookupItem* item, double& rank) const
{
    const int id = item->RawID();
    if (id >= 0 && size_t(id) < positionByID.size()) {
        const qint32 position = positionByID[size_t(id)];
        if (position >= 0 && items[size_t(position)] == item) {
            rank = rankAt[size_t(position)];
            return true;
        }
    }
    const auto it = positionByAddress.find(item);
    if (it == positionByAddress.end())
        return false;
    rank = rankAt[size_t(it->second)];
    return true;
}

// Guards g_rankTables and the checkedBySort marks, which both halves of a two-core sort reach.
std::mutex g_rankTablesMutex;
// The tables of the lists sorted by lately, the latest last. Tables are shared, so a sort keeps
// its table while another one replaces it.
std::vector<std::pair<const TLookupList*, std::shared_ptr<TRankTable>>> g_rankTables;
// Counts sorts; each TSortRun takes the next value, so a table is checked against its list at most
// once per sort.
std::atomic<quint64> g_sortSerial{0};

// The list's table, checked against the list once per sort (both halves of a sort ask).
std::shared_ptr<const TRankTable> RankTableFor(const TLookupList* list, quint64 sortSerial,
                                               const QCollator* collator)
{
    constexpr size_t kKeptTables = 8;
    const std::lock_guard<std::mutex> lock(g_rankTablesMutex);
    std::shared_ptr<TRankTable> table;
    // A found table is taken out so that it is put back at the end as the latest.
    for (auto it = g_rankTables.begin(); it != g_rankTables.end(); ++it) {
        if (it->first == list) {
            table = it->second;
            g_rankTables.erase(it);
            break;
        }
    }
    // A list at the address of a freed one passes only if it holds the same items under the same
    // names, and then the ranks are right for it too.
    if (!table || (table->checkedBySort != sortSerial && !table->Matches(list)))
        table = std::make_shared<TRankTable>(list, collator);
    table->checkedBySort = sortSerial;
    g_rankTables.emplace_back(list, table);
    // Past eight tables the least lately used is dropped; a sort still holding it through its
    // shared pointer keeps it alive until that sort ends.
    if (g_rankTables.size() > kKeptTables)
        g_rankTables.erase(g_rankTables.begin());
    return table;
}

} // namespace

// The ranks of lookup lists for one part of one sort, on one thread.
class TSortRanks
{
public:
    // One per column-filling pass and thread; the serial and collator go to RankTableFor when a
    // list's table is first needed.
    TSortRanks(quint64 sortSerial, const QCollator* collator)
        : m_serial(sortSerial)
        , m_collator(collator)
    {
    }
    const TLookupList* ListFor(const TDataItem* item, const TDataField* field);
    const TRankTable& Table(const TLookupList* list);

private:
    quint64 m_serial;
    const QCollator* m_collator;
    // Tables this object has fetched, searched linearly; the shared pointers keep them alive
    // however the shared cache changes meanwhile.
    std::vector<std::pair<const TLookupList*, std::shared_ptr<const TRankTable>>> m_tables;
    const TDataObject* m_lastOwner = nullptr;
    const TDataField* m_lastField = nullptr;
    const TLookupList* m_lastList = nullptr;
};

// Lookup list for the field in the item's root. A null owner never matches the memo, so such items
// ask their root every time.
const TLookupList* TSortRanks::ListFor(const TDataItem* item, const TDataField* field)
{
    // Items of one owner share a root: most rows are books of one collection.
    if (item->Owner() && item->Owner() == m_lastOwner && field == m_lastField)
        return m_lastList;
    const TRootItem* root = item->GetRoot();
    m_lastOwner = item->Owner();
    m_lastField = field;
    m_lastList = root ? root->LookupListForField(field) : nullptr;
    return m_lastList;
}

// Fetches each list's table from the shared cache once, then serves it from m_tables without
// taking the mutex.
const TRankTable& TSortRanks::Table(const TLookupList* list)
{
    for (const auto& [known, table] : m_tables) {
        if (known == list)
            return *table;
    }
    m_tables.emplace_back(list, RankTableFor(list, m_serial, m_collator));
    return *m_tables.back().second;
}


namespace {

// The keys of a field that has no column of its own, each made on its own: slow, for the rare
// sorts that need it (items of several collections, values missing from their lookup list).
void FillKeysColumn(const TDataField* field, const std::vector<TDataItem*>& items, TSortColumn& column)
{
    column.kind = TSortColumn::Keys;
    column.keys.reserve(items.size());
    for (const TDataItem* item : items)
        column.keys.push_back(field->MakeSortKey(item));
}

// The ranks of a lookup field's column, in the list of the rows' collection.
class TColumnRanks
{
public:
    TColumnRanks(TSortRanks& ranks, const TDataField* field, TSortColumn& column)
        : m_ranks(ranks)
        , m_field(field)
        , m_column(column)
    {
    }

    // False when the row is an item of another collection than the rows before: the ranks of
    // two lists are not comparable.
    bool Accept(const TDataItem* item)
    {
        // The first accepted row fixes the list, its rank table, the column's source and the
        // missing rank; Comparable checks source and missing later, when two parts meet.
        const TLookupList* list = m_ranks.ListFor(item, m_field);
        if (m_table)
            return list == m_list;
        m_list = list;
        m_table = &m_ranks.Table(list);
        m_column.source = list;
        m_column.missing = m_table->emptyRank;
        return true;
    }

    double Rank(const TLookupItem* item)
    {
        if (!item)
            return m_table->emptyRank;
        // A value outside the list leaves rank 0 here, a value with no meaning; SawStray then
        // makes the whole column fail.
        double rank = 0;
        if (!m_table->Find(item, rank))
            m_stray = true;
        return rank;
    }

    // Whether some value was not an entry of its list. Such names have no ranks among the list's
    // that order them right against each other, so the column cannot be made of ranks.
    bool SawStray() const { return m_stray; }

private:
    TSortRanks& m_ranks;
    const TDataField* m_field;
    TSortColumn& m_column;
    const TLookupList* m_list = nullptr;
    const TRankTable* m_table = nullptr;
    bool m_stray = false;
};

// The rows [begin, end) of a sort with their columns; a long sort has two, one per core, sorted
// each on its own and then merged.
struct TSortPart
{
    // Index of the part's first row in the whole sort, used to read its rows' IDs from the shared
    // ID vector.
    size_t begin = 0;
    std::vector<TDataItem*> rows;
    std::vector<TSortColumn> columns;
    std::vector<quint32> order; // the rows in sorted order, once sorted
    // The columns hold at least the keys needed to order this part's rows; false when a field
    // could not fill its column.
    bool filled = false;
    // Every column has the keys of every row (an ordered part may have only the keys it needed).
    bool complete = false;
    // The rows were found in order already: order then stays the identity and no collator keys are
    // made.
    bool ordered = false;
};

// One call of SortItemsByFields: the fields with their directions, which multiply each comparison,
// the rows' IDs as the last tie-break with idDirection, and a serial of its own for the rank
// tables. It refers to the caller's vectors, which must outlive it; the ID vector is filled after
// the run is made.
class TSortRun
{
public:
    TSortRun(const std::vector<std::pair<const TDataField*, int>>& keys, const std::vector<int>& ids,
             int idDirection)
        : m_keys(keys)
        , m_ids(ids)
        , m_idDirection(idDirection)
        , m_serial(++g_sortSerial)
    {
    }

    // Makes the part's columns; false when a field has no column of its own.
    // Makes the part's columns, at first only as far as needed to tell whether the rows are in
    // order already: a later key only for rows that equal a neighbour on the keys before it (and
    // for the first and last row, which meet the other part). When they are not in order, the
    // columns are completed. False when a field has no column of its own.
    bool FillAndCheck(TSortPart& part, const QCollator* collator) const
    {
        const size_t n = part.rows.size();
        const size_t k = m_keys.size();
        TSortRanks ranks(m_serial, collator);
        part.columns.assign(k, TSortColumn());
        // tied[i]: rows i - 1 and i are equal on the keys so far.
        std::vector<char> tied(n, 1);
        std::vector<TDataItem*> needed;
        bool ordered = true;
        size_t key = 0;
        for (; key < k && ordered; ++key) {
            if (key == 0) {
                needed = part.rows;
            } else {
                // For a later key a row is needed when it ties with a neighbour, or is the first
                // or last row; other rows are passed as null and get placeholder values. Both rows
                // of every tied pair are thus filled, so the comparisons below never read a
                // placeholder.
                needed.assign(n, nullptr);
                for (size_t i = 0; i < n; ++i) {
                    if (i == 0 || i == n - 1 || tied[i] || tied[i + 1])
                        needed[i] = part.rows[i];
                }
            }
            TSortColumn& column = part.columns[key];
            if (!m_keys[key].first->FillSortColumn(needed, column, ranks))
                return false;
            // Only pairs still tied are compared. Example: keys author then title, rows (Ann, B)
            // and (Ann, A): they tie on author, on title B against A gives 1, so the part is out
            // of order and the later keys are not filled here.
            for (size_t i = 1; i < n; ++i) {
                if (!tied[i])
                    continue;
                const int c = TSortColumn::Compare(column, i - 1, column, i, collator) * m_keys[key].second;
                if (c > 0) {
                    ordered = false;
                    break;
                }
                tied[i] = c == 0;
            }
        }
        // Rows equal on every key must already stand in strict ID order, the tie-break Less uses.
        for (size_t i = 1; i < n && ordered; ++i) {
            if (tied[i] && CompareInt(m_ids[part.begin + i - 1], m_ids[part.begin + i]) * m_idDirection >= 0)
                ordered = false;
        }
        part.ordered = ordered;
        // A part out of order gets complete columns for the full sort; a part in order is done
        // with the columns it has.
        part.filled = ordered || Complete(part, collator);
        return part.filled;
    }

    // Makes the columns after the first (which is complete) again for every row.
    bool Complete(TSortPart& part, const QCollator* collator) const
    {
        TSortRanks ranks(m_serial, collator);
        for (size_t key = 1; key < m_keys.size(); ++key) {
            // Each later column is made anew, because FillAndCheck may have left it partial or not
            // filled at all.
            part.columns[key] = TSortColumn();
            if (!m_keys[key].first->FillSortColumn(part.rows, part.columns[key], ranks))
                return false;
        }
        part.complete = true;
        return true;
    }

    // Fills with the general keys where a field has no column of its own; one core only.
    void FillAll(TSortPart& part) const
    {
        TSortRanks ranks(m_serial, nullptr);
        part.columns.assign(m_keys.size(), TSortColumn());
        for (size_t key = 0; key < m_keys.size(); ++key) {
            // A field with no column, or whose column fails (lookup rows of several collections,
            // values outside their list), gets a column of general sort keys instead, so every key
            // ends up with a column here.
            if (!m_keys[key].first->FillSortColumn(part.rows, part.columns[key], ranks)) {
                part.columns[key] = TSortColumn();
                FillKeysColumn(m_keys[key].first, part.rows, part.columns[key]);
            }
        }
        // Looks for the first pair out of strict order; reaching the end means the rows are sorted
        // already and Sort leaves them as they are.
        size_t row = 1;
        while (row < part.rows.size() && Less(part, row - 1, part, row, nullptr))
            ++row;
        part.ordered = row >= part.rows.size();
        part.filled = true;
        part.complete = true;
    }

    // Strict order of two rows, possibly of different parts: keys in turn, each multiplied by its
    // direction, then IDs by idDirection. The collator is used only for text columns that still
    // lack keys.
    bool Less(const TSortPart& x, size_t a, const TSortPart& y, size_t b, const QCollator* collator) const
    {
        for (size_t key = 0; key < m_keys.size(); ++key) {
            const int c = TSortColumn::Compare(x.columns[key], a, y.columns[key], b, collator) * m_keys[key].second;
            if (c != 0)
                return c < 0;
        }
        return CompareInt(m_ids[x.begin + a], m_ids[y.begin + b]) * m_idDirection < 0;
    }

    // Checks whether the part is in order already, and sorts it if not.
    // Sorts the part unless it is in order already.
    void Sort(TSortPart& part, const QCollator* collator, bool splitKeys) const
    {
        const size_t n = part.rows.size();
        part.order.resize(n);
        for (size_t i = 0; i < n; ++i)
            part.order[i] = quint32(i);
        if (part.ordered)
            return;
        // Keys are made first so that every text comparison inside std::sort reads keys and needs
        // no collator.
        MakeKeys(part, collator, splitKeys);
        std::sort(part.order.begin(), part.order.end(),
                  [&](quint32 a, quint32 b) { return Less(part, a, part, b, nullptr); });
    }

    // The first `count` rows of the merged order of two sorted parts, into items from the front.
    void MergeFront(const TSortPart& x, const TSortPart& y, std::vector<TDataItem*>& items, size_t count) const
    {
        size_t i = 0;
        size_t j = 0;
        for (size_t out = 0; out < count; ++out) {
            // y's row is taken only when strictly less, so of equal rows x's goes first. Example:
            // x ordering 1, 3 and y ordering 2, 4 give 1, 2 for count 2.
            if (j < y.order.size() && (i == x.order.size() || Less(y, y.order[j], x, x.order[i], nullptr)))
                items[out] = y.rows[y.order[j++]];
            else
                items[out] = x.rows[x.order[i++]];
        }
    }

    // The last `count` rows of the same order, from the back; equal rows keep x's first as above.
    void MergeBack(const TSortPart& x, const TSortPart& y, std::vector<TDataItem*>& items, size_t count) const
    {
        size_t i = x.order.size();
        size_t j = y.order.size();
        for (size_t out = items.size(); out > items.size() - count; --out) {
            // x's row is taken only when y's is strictly less, so on a tie y's row goes later, the
            // order MergeFront gives. Example: the same parts with count 2 write 4, then 3, at the
            // end; with the front half the result is 1, 2, 3, 4. Both read the parts' rows, not
            // items, so writing items is no problem.
            if (i > 0 && (j == 0 || Less(y, y.order[j - 1], x, x.order[i - 1], nullptr)))
                items[out - 1] = x.rows[x.order[--i]];
            else
                items[out - 1] = y.rows[y.order[--j]];
        }
    }

    static void MakeKeys(TSortPart& part, const QCollator* collator, bool split)
    {
        for (TSortColumn& column : part.columns) {
            if (column.kind == TSortColumn::Texts && column.textKeys.empty())
                MakeTextKeys(column.texts, column.textKeys, collator, split);
        }
    }

    // Whether rows of the two parts can be compared column by column.
    static bool Comparable(const TSortPart& x, const TSortPart& y)
    {
        // Rank columns of two parts compare only when both come from the same list with the same
        // missing rank; general key columns are never merged.
        for (size_t key = 0; key < x.columns.size(); ++key) {
            const TSortColumn& a = x.columns[key];
            const TSortColumn& b = y.columns[key];
            if (a.kind != b.kind || a.source != b.source || a.missing != b.missing || a.kind == TSortColumn::Keys)
                return false;
        }
        return true;
    }

private:
    const std::vector<std::pair<const TDataField*, int>>& m_keys;
    const std::vector<int>& m_ids;
    int m_idDirection;
    quint64 m_serial;
};

// Writes a sorted part back; used for the part of the whole list, whose rows start at index 0.
void Place(std::vector<TDataItem*>& items, const TSortPart& part)
{
    for (size_t i = 0; i < part.order.size(); ++i)
        items[i] = part.rows[part.order[i]];
}

} // namespace

// Stores one row's ranks. values holds each row's first rank, missing when it has none; counts,
// moreStart and more exist only once some row has two or more. Example: rows [4], [], [2, 6, 8]
// give values 4, missing, 2; at the third row counts and moreStart are backfilled to 1, 1 and 0,
// 0, then get 3 and 0, and more becomes 6, 8.
void TSortColumn::AddRanks(const double* ranks, quint32 count)
{
    const size_t row = values.size();
    values.push_back(count > 0 ? ranks[0] : missing);
    if (count > 1 && !severalValues) {
        // Rows so far had one value or none; past the first position both read as missing.
        severalValues = true;
        counts.assign(row, 1);
        moreStart.assign(row, 0);
    }
    if (severalValues) {
        counts.push_back(count);
        moreStart.push_back(quint32(more.size()));
        for (quint32 i = 1; i < count; ++i)
            more.push_back(ranks[i]);
    }
}

// Both columns are read as x's kind, so the caller keeps them of one kind. Ranks compare first
// values, then later positions, with each column's missing rank standing in for positions a row
// lacks.
int TSortColumn::Compare(const TSortColumn& x, size_t a, const TSortColumn& y, size_t b, const QCollator* collator)
{
    switch (x.kind) {
    case Numbers:
        return CompareDouble(x.values[a], y.values[b]);
    case Ranks: {
        if (x.values[a] != y.values[b])
            return x.values[a] < y.values[b] ? -1 : 1;
        const quint32 countA = x.severalValues ? x.counts[a] : 1;
        const quint32 countB = y.severalValues ? y.counts[b] : 1;
        const quint32 n = std::max(countA, countB);
        for (quint32 i = 1; i < n; ++i) {
            const double p = i < countA ? x.more[x.moreStart[a] + i - 1] : x.missing;
            const double q = i < countB ? y.more[y.moreStart[b] + i - 1] : y.missing;
            if (p != q)
                return p < q ? -1 : 1;
        }
        return 0;
    }
    case Texts:
        // Keys are used only when both columns have them; otherwise the texts are compared
        // directly or keyed on the spot with the calling thread's collator.
        if (!x.textKeys.empty() && !y.textKeys.empty())
            return Sign(x.textKeys[a].compare(y.textKeys[b]));
        return CompareTextsAsKeys(x.texts[a], y.texts[b], collator);
    case Keys:
        return x.keys[a].Compare(y.keys[b]);
    }
    return 0;
}

// Sorts items in place by the fields in turn, each with its direction, and by ID last. Long lists
// take the two-core path; when it cannot finish (a row without an ID, a field without a column,
// halves whose columns do not match), items are still in their first order and the one-core path
// below sorts them.
void SortItemsByFields(std::vector<TDataItem*>& items, const std::vector<std::pair<const TDataField*, int>>& keys,
                       int idDirection)
{
    const size_t n = items.size();
    if (n < 2)
        return;
    // Filled later: by the halves from RawID, or on the one-core path from GetID.
    std::vector<int> ids(n);
    const TSortRun run(keys, ids, idDirection);

    if (n >= kParallelSortMinimum) {
        const size_t half = n / 2;
        TSortPart first;
        TSortPart second;
        first.rows.assign(items.begin(), items.begin() + std::ptrdiff_t(half));
        second.begin = half;
        second.rows.assign(items.begin() + std::ptrdiff_t(half), items.end());
        // Items without an ID yet get one from their root, which is no work for two threads.
        const auto takeIDs = [&](const TSortPart& part) {
            // A half with any row of ID -1 reports false and is not filled, which sends the whole
            // sort to the one-core path.
            bool all = true;
            for (size_t i = 0; i < part.rows.size(); ++i) {
                ids[part.begin + i] = part.rows[i]->RawID();
                all = all && ids[part.begin + i] != -1;
            }
            return all;
        };
        // A list shown again is in order already: each half finds that before making collator
        // keys, comparing the texts of neighbours with equal keys before them directly.
        RunOnBoth(
            [&] {
                if (takeIDs(first) && run.FillAndCheck(first, nullptr))
                    run.Sort(first, nullptr, false);
            },
            [&] {
                // The second half runs with a collator of its own, the first with the shared one.
                const QCollator collator = NewLocaleCollator();
                if (takeIDs(second) && run.FillAndCheck(second, &collator))
                    run.Sort(second, &collator, false);
            });
        if (first.filled && second.filled && TSortRun::Comparable(first, second)) {
            // Both halves in order and the first's last row before the second's first: the list is
            // sorted as given. Those two rows have every key, since FillAndCheck fills the first
            // and last row of a part. The halves are freed on both cores and items stay untouched.
            if (first.ordered && second.ordered && run.Less(first, half - 1, second, 0, nullptr)) {
                RunOnBoth([&] { first = TSortPart(); }, [&] { second = TSortPart(); });
                return;
            }
            // Merging compares by keys (a half found in order has none yet): the front half of
            // the result is merged from the front, the back half from the back, at once.
            std::latch keyed(2);
            // keyed makes both threads finish their keys before either merges, since each merge
            // reads both parts' columns; merged keeps both parts alive until both merges end,
            // since each thread then frees its own part.
            std::latch merged(2);
            // The flags are read only after keyed, so both threads agree whether to merge.
            std::atomic<bool> keysFailed{false};
            std::atomic<bool> incomplete{false};
            const auto mergeHalf = [&](TSortPart& own, const QCollator* collator, bool front) {
                std::exception_ptr failure;
                try {
                    // A half in order on its own may lack keys it did not need then; the rows it
                    // skipped may even need the slow way (then both halves give up).
                    if (!own.complete && !run.Complete(own, collator))
                        incomplete = true;
                    else
                        TSortRun::MakeKeys(own, collator, false);
                } catch (...) {
                    // The exception is held, not thrown, so this thread still arrives at both
                    // latches and the other never waits forever; it is thrown again after the part
                    // is freed.
                    failure = std::current_exception();
                    keysFailed = true;
                }
                keyed.arrive_and_wait();
                if (!keysFailed && !incomplete) {
                    if (front)
                        run.MergeFront(first, second, items, half);
                    else
                        run.MergeBack(first, second, items, n - half);
                }
                merged.arrive_and_wait();
                own = TSortPart();
                if (failure)
                    std::rethrow_exception(failure);
            };
            RunOnBoth([&] { mergeHalf(first, nullptr, true); },
                      [&] {
                          const QCollator collator = NewLocaleCollator();
                          mergeHalf(second, &collator, false);
                      });
            // When a half could not complete its columns neither merge ran and items are
            // unchanged, so the sort starts over on one core.
            if (!incomplete)
                return;
        }
    }
    // Rows whose RawID was -1 are handled here: each ID comes from GetID.
    for (size_t row = 0; row < n; ++row)
        ids[row] = items[row]->GetID();
    TSortPart all;
    all.rows = items;
    run.FillAll(all);
    // One part: collator keys are made on two cores when there are many, but std::sort itself runs
    // on one.
    run.Sort(all, nullptr, true);
    if (!all.ordered)
        Place(items, all);
}

// The base field has no column of its own; FillAll then uses general keys and the two-core path
// gives up.
bool TDataField::FillSortColumn(const std::vector<TDataItem*>&, TSortColumn&, TSortRanks&) const
{
    return false;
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
    // Removes every '&', so the label reads as plain text.
    label.remove(QLatin1Char('&'));
    return label;
}

void TDataField::SetLabel(const QString& text)
{
    // Only a label that differs from both the name and the default label is kept; an empty label
    // means none, which SaveLabelToRegistry deletes and SaveToStream skips.
    m_label = text == m_name || text == DefaultLabel() ? QString() : text;
}

void TDataField::LoadLabelFromRegistry(TRegIniFile& settings)
{
    // Read directly, without SetLabel's filtering; a missing value gives an empty label.
    m_label = settings.ReadString(kFieldNamesSection, m_name, QString());
}

void TDataField::SaveLabelToRegistry(TRegIniFile& settings) const
{
    if (!m_label.isEmpty())
        settings.WriteString(kFieldNamesSection, m_name, m_label);
    else
        settings.DeleteKey(kFieldNamesSection, m_name);
}

// Fields that are not lookups hold one value; a lookup gives its own maximum, which its
// constructor turns into 2147483647 for zero or less.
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

// The text this field sorts by: the text of the field with m_sortByFieldID when one is set and its
// text for the item is not empty, else the field's own. That field is found through the first item
// with a root and then kept; until then each call tries again. The flag is stored with release
// after the pointer, so a thread that reads it as set with acquire also sees the pointer, since
// both threads of a sort read these fields.
QString TStringDataField::SortText(const TDataItem* item) const
{
    if (m_sortByFieldID != -1 && !m_sortByFieldResolved.load(std::memory_order_acquire)) {
        TRootItem* root = item->GetRoot();
        if (root) {
            m_sortByField.store(root->MetaInfo().FieldByID(m_sortByFieldID), std::memory_order_relaxed);
            m_sortByFieldResolved.store(true, std::memory_order_release);
        }
    }
    if (const TDataField* sortBy = m_sortByField.load(std::memory_order_relaxed)) {
        QString text = item->getValueAsText(sortBy);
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

bool TStringDataField::FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks&) const
{
    column.kind = TSortColumn::Texts;
    column.texts.reserve(items.size());
    // A null row is a placeholder from FillAndCheck and gets an empty text.
    for (const TDataItem* item : items)
        column.texts.push_back(item ? SortText(item) : QString());
    return true;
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

// Single-valued fields compare sort names by locale, with a missing value as the empty name;
// multi-valued ones compare the whole value lists with TLookupItemRefList::CompareLists.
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
    // With a cache the key holds ranks in the list of the item's own root, which compare as
    // numbers; without one it holds collator keys of the sort names.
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

// One value per row gives a Numbers column of ranks, several give a Ranks column. The column fails
// when a row's list differs from the first row's, or when some value is not an entry of its list.
bool TLookupDataField::FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column,
                                      TSortRanks& ranks) const
{
    TColumnRanks columnRanks(ranks, this, column);
    column.values.reserve(items.size());
    if (m_maxCount == 1) {
        column.kind = TSortColumn::Numbers;
        for (const TDataItem* item : items) {
            if (item && !columnRanks.Accept(item))
                return false;
            // Null placeholder rows store 0 without Accept, so they never fix the column's list.
            column.values.push_back(item ? columnRanks.Rank(item->getValueAsLookupItem(this, true)) : 0);
        }
        return !columnRanks.SawStray();
    }
    column.kind = TSortColumn::Ranks;
    QVarLengthArray<double, 8> row;
    for (const TDataItem* item : items) {
        if (item && !columnRanks.Accept(item))
            return false;
        row.clear();
        if (const TLookupItemRefList* values = item ? item->getValueAsLookupItemRefList(this, true) : nullptr) {
            for (int i = 0; i < values->Count(); ++i)
                row.push_back(columnRanks.Rank(values->Item(i)));
        }
        column.AddRanks(row.data(), quint32(row.size()));
    }
    return !columnRanks.SawStray();
}

const TColumnFieldRefList& TLookupDataField::GetLookupColumns() const
{
    // The columns are built on first use and again whenever the stored list is empty, as it is
    // after a build without a root.
    if (!m_lookupColumns || m_lookupColumns->Count() == 0)
        BuildLookupColumns();
    return *m_lookupColumns;
}

void TLookupDataField::BuildLookupColumns() const
{
    const TRootItem* root = GetRoot();
    // Made before the root check, so GetLookupColumns has a list to return even without a root;
    // IDs the root's field table does not know are left out below.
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
    // Pairs of field ID and column width; field 1 is the ID field that TMetaInfo::BuildFields
    // adds.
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

// A maximum of 0 makes the credit field unlimited, as TLookupDataField turns counts of zero or
// less into 2147483647.
TCreditDataField::TCreditDataField(int id, const QString& name, std::initializer_list<int> levels, int groupIndex,
                                   int defaultOrder, int defaultWidth, bool inherit, int creditGroup)
    : TPersonLookupDataField(id, name, levels, groupIndex, defaultOrder, defaultWidth, inherit, 0)
    , m_creditGroup(creditGroup)
{
}

// Compares the persons credited in this role, in credit order, as two lookup lists.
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
    // The cached key is built like RankListKey: ranks of the credited persons, with the empty rank
    // for positions one side lacks.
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

bool TCreditDataField::FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column,
                                      TSortRanks& ranks) const
{
    TColumnRanks columnRanks(ranks, this, column);
    column.kind = TSortColumn::Ranks;
    column.values.reserve(items.size());
    const int role = FieldID();
    QVarLengthArray<double, 8> row;
    // Rows go in small groups, step by step: a book, its credit list, the credits and their persons
    // are far apart in memory, and the steps of a group wait for memory together, not one by one.
    constexpr size_t kGroup = 16;
    // Credit lists of the current group; slot j is row start + j.
    const TCreditList* lists[kGroup];
    for (size_t start = 0; start < items.size(); start += kGroup) {
        const size_t count = std::min(kGroup, items.size() - start);
        for (size_t j = 0; j < count; ++j) {
            const TDataItem* item = items[start + j];
            if (item && !columnRanks.Accept(item))
                return false;
            lists[j] = item ? item->getValueAsCreditList(this, true) : nullptr;
        }
        for (size_t j = 0; j < count; ++j) {
            if (lists[j] && lists[j]->Count() > 0)
                Prefetch(lists[j]->Items(0));
        }
        // Reads the first credit, whose storage the pass before prefetched, to hint at its person.
        for (size_t j = 0; j < count; ++j) {
            if (lists[j] && lists[j]->Count() > 0)
                Prefetch(lists[j]->Credit(0)->Person());
        }
        // The last pass computes the ranks as MakeSortKey does with a cache.
        for (size_t j = 0; j < count; ++j) {
            row.clear();
            if (const TCreditList* credits = lists[j]) {
                for (int i = 0; i < credits->Count(); ++i) {
                    const TCreditItem* credit = credits->Credit(i);
                    if (credit->Role() == role && credit->Person())
                        row.push_back(columnRanks.Rank(credit->Person()));
                }
            }
            // Every row adds exactly one entry, empty when it has no credits in this role, so
            // column rows stay aligned with items.
            column.AddRanks(row.data(), quint32(row.size()));
        }
    }
    return !columnRanks.SawStray();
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

bool TIntegerDataField::FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks&) const
{
    column.values.reserve(items.size());
    // A null placeholder row gets 0.
    for (const TDataItem* item : items)
        column.values.push_back(item ? item->getValueAsInteger(this) : 0);
    return true;
}

int TDateDataField::Compare(const TDataItem* a, const TDataItem* b) const
{
    // Values on the same whole day compare equal whatever their time; otherwise the raw values are
    // compared, which order as the truncated days do, since truncation never reverses order.
    // Example: 45000.25 and 45000.9 compare equal; 45000.9 against 45001.1 gives -1.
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

bool TDateDataField::FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks&) const
{
    column.values.reserve(items.size());
    // Truncated here too, so columns agree with Compare and MakeSortKey.
    for (const TDataItem* item : items)
        column.values.push_back(item ? std::trunc(item->getValueAsDate(this)) : 0);
    return true;
}

int TFloatDataField::Compare(const TDataItem* a, const TDataItem* b) const
{
    return CompareDouble(a->getValueAsFloat(this), b->getValueAsFloat(this));
}

TSortKey TFloatDataField::MakeSortKey(const TDataItem* item, TSortCache*) const
{
    return NumberKey(item->getValueAsFloat(this));
}

bool TFloatDataField::FillSortColumn(const std::vector<TDataItem*>& items, TSortColumn& column, TSortRanks&) const
{
    column.values.reserve(items.size());
    for (const TDataItem* item : items)
        column.values.push_back(item ? item->getValueAsFloat(this) : 0);
    return true;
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
    // The copy points to the same field descriptor; only the pointer is copied.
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
    // The base Duplicate copies the field pointer; this adds the order.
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
    // An explicit field table wins; otherwise the root's, or null while the list has no root.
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
    // Clears the list first. A Count of zero or less, or above kMaxStoredFieldListCount, gives the
    // defaults instead. Each entry lives under the key, a backslash and its index; its field
    // defaults to ID 1, and IDs the field table does not know are skipped, so the list can end up
    // shorter than Count.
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
        // Lists with no extra value name store none and use 0.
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
        // A reference without a field is written as -1, which FieldByID does not find, so
        // LoadFromRegistry drops it.
        settings.WriteInteger(entry, QStringLiteral("Field"), ref->Field() ? ref->Field()->FieldID() : -1);
        if (!extraName.isEmpty())
            settings.WriteInteger(entry, extraName, ExtraValue(ref));
    }
    // Count is written last; entries past it left from a longer list stay in the settings but are
    // not read, since loading stops at Count.
    settings.WriteInteger(key, QStringLiteral("Count"), Count());
}

TSortField* TSortFieldRefList::AddSortField(TDataField* field, int order)
{
    // The list owns the new reference; the returned pointer stays valid while the list holds it.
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
    // Kinds 0 to 3 index DefaultColumns; any other kind gets no defaults.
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
    // Appends copies made without keeping their IDs after the entries already here; the list is
    // not cleared first.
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
    // Owner and container become the field list, which takes ownership. IDs 0 to 65535 are indexed
    // in m_byID, which grows as needed; the first field with an ID keeps the slot, so a later one
    // with the same ID stays in the list but FieldByID does not find it, nor a field with ID
    // 70000.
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
    // Fields 1 and 2 go to group 0, the lookup fields below to group -1.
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
    // Negative and unindexed IDs give null.
    if (id < 0 || size_t(id) >= m_byID.size())
        return nullptr;
    return m_byID[size_t(id)];
}

const std::vector<const TDataField*>& TMetaInfo::SearchFields() const
{
    // The table is complete once built, so the list is made on first use.
    if (m_searchFields.empty()) {
        // Walks IDs 0 to FieldCount() - 1 and keeps those FieldByID finds, in ID order.
        for (int id = 0; id < FieldCount(); ++id) {
            if (const TDataField* field = FieldByID(id))
                m_searchFields.push_back(field);
        }
    }
    return m_searchFields;
}

TDataField* TMetaInfo::FieldByName(const QString& name) const
{
    // Exact, case-sensitive match on the internal name; the first field found wins.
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
    // Only custom labels are written, as pairs of field ID and label inside one list.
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
    // Labels are cleared first, so fields missing from the stream end with no custom label.
    for (int i = 0; i < FieldCount(); ++i)
        FieldAt(i)->ClearLabel();
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        const int id = reader.ReadInteger();
        const QString label = reader.ReadStoredString();
        // Unknown IDs are skipped only after their label is read, so the reader stays in step;
        // SetLabel drops labels equal to the name or the default.
        if (TDataField* field = FieldByID(id))
            field->SetLabel(label);
    }
    reader.ReadListEnd();
}

void TFieldDefaults::Load(TRegIniFile&) {}

void TFieldDefaults::Save(TRegIniFile&) const {}
