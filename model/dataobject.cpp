/*
 * Implements the base model objects: objects that reach a root through their owner chain, items
 * with a lazily assigned ID, an index, a current loan and a slot in the root's thumbnail list,
 * reference lists and owning lists of items, and partial dates whose year is an entry of a lookup
 * list. An item gets its ID from the root the first time GetID is asked, and reading a stored
 * header passes the next free ID back to the root. A list is saved in one pass, or, when large, by
 * TParallelItemWriter. That writer serialises runs on two threads with ID assignment frozen, and
 * the calling thread writes again, in list order, any run that needed a new ID. Save thresholds,
 * buffer size and the shared TModelSettings are process-wide settings read by this code.
 */
#include "dataobject.h"

#include "bitmap.h"
#include "errors.h"
#include "fields.h"
#include "filer.h"
#include "loan.h"
#include "lookup.h"
#include "modelsettings.h"
#include "rootitem.h"
#include "textutil.h"
#include "thumbnailmaker.h"

#include "util/helpers.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

namespace {

// Lists with fewer items than this are saved in one pass by TDataRefList::SaveToStream. It is
// atomic, so it can be changed while saves on other threads read it.
std::atomic<int> g_parallelSaveMinimum {20000};

// Set on a thread that serialises a run of a list beside another thread: handing out a new ID
// there would number items out of the one-pass order (and race with the other thread), so the
// run is given up and written again in its turn.
thread_local bool t_idsFrozen = false;

// Carries nothing: GetID throws it on a frozen thread, and RunWithIDsFrozen catches it only to
// turn it into a false result.
struct TIDsFrozen
{
};

} // namespace

void SetParallelSaveMinimum(int items)
{
    // Clamped to at least 2: SetParallelSaveMinimum(0) stores 2, so a list of zero or one item
    // always takes the one-pass path.
    g_parallelSaveMinimum = std::max(2, items);
}

int ParallelSaveMinimum()
{
    return g_parallelSaveMinimum;
}

bool RunWithIDsFrozen(const std::function<void()>& work)
{
    // The previous flag is kept and restored by the scope guard on every exit, normal or by
    // exception, so a nested call leaves the outer call still frozen.
    const bool was = t_idsFrozen;
    t_idsFrozen = true;
    const auto thaw = qScopeGuard([was] { t_idsFrozen = was; });
    try {
        // Only TIDsFrozen is caught here; any other exception leaves through the caller. Output
        // that work produced before the throw is not undone here; the parallel writer drops such a
        // run's buffer.
        work();
    } catch (const TIDsFrozen&) {
        return false;
    }
    return true;
}

namespace {
// Default is 1 << 20 = 1048576 bytes.
qsizetype g_saveBufferSize = qsizetype(1) << 20;
}

void SetSaveBufferSize(qsizetype bytes)
{
    // Clamped to at least 64 bytes, so SetSaveBufferSize(0) stores 64.
    g_saveBufferSize = std::max<qsizetype>(64, bytes);
}

qsizetype SaveBufferSize()
{
    return g_saveBufferSize;
}

TModelSettings& ModelSettings()
{
    // A function-local static: one settings object for the whole program, constructed on the first
    // call.
    static TModelSettings settings;
    return settings;
}

// ---------------------------------------------------------------------------------------------
// TDataObject

TDataObject::TDataObject(TDataObject* owner, TDataObject* container)
    : m_owner(owner)
    , m_container(container)
{
}

TDataObject::~TDataObject() = default;

TRootItem* TDataObject::GetRoot() const
{
    // An object with no owner has no root, so the calls that need one (IDs, field meta info,
    // thumbnails) find nothing for it.
    return m_owner ? m_owner->GetRoot() : nullptr;
}

QString TDataObject::GetCaption() const
{
    return QStringLiteral("-");
}

int TDataObject::GetImageIndex() const
{
    return 2;
}

int TDataObject::GetSelectedIndex() const
{
    return 3;
}

int TDataObject::GetLargeImageIndex() const
{
    // Derived from the small image index by integer division: the base index 2 gives 2 / 2 - 1 =
    // 0, and an index of 8 would give 3.
    return GetImageIndex() / 2 - 1;
}

ITreeSink::Node TDataObject::AddTreeNode(ITreeSink& tree, ITreeSink::Node parent)
{
    // The caption is only built when the sink wants captions; otherwise an empty string goes in.
    return tree.AddNode(
        parent, tree.WantsCaptions() ? GetShortCaption() : QString(), this, GetImageIndex(), GetSelectedIndex());
}

void TDataObject::AddChildTreeNodes(ITreeSink&, ITreeSink::Node) {}

void TDataObject::AddSubItemsTo(TDataRefList&) {}

QString TDataObject::GetShortCaption() const
{
    QString caption = GetCaption();
    // A caption over 253 characters is cut to 250 plus "...", so the result never exceeds 253: 300
    // characters become 253, while exactly 253 stay as they are.
    if (caption.size() > 253)
        caption = caption.left(250) + QStringLiteral("...");
    return caption;
}

// ---------------------------------------------------------------------------------------------
// TDataItem

TDataItem::TDataItem(TDataObject* owner, TDataObject* container)
    : TDataObject(owner, container)
{
    // Not virtual here on purpose: the constructor always starts from the base state.
    TDataItem::Initialize();
}

void TDataItem::Initialize()
{
    // An ID of -1 means "none yet": GetID hands out an ID from the root when first asked.
    m_id = -1;
    m_index = 0;
    m_currentLoan = nullptr;
}

QString TDataItem::GetTitle() const
{
    return GetCaption();
}

QString TDataItem::GetFrontImageFile() const
{
    return {};
}

void TDataItem::SetFrontImageFile(const QString&) {}

QString TDataItem::GetBackImageFile() const
{
    return {};
}

void TDataItem::SetBackImageFile(const QString&) {}

std::unique_ptr<TDataItem> TDataItem::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    // CreateSameClass gives an empty object of the same class; without keepID it keeps the -1 from
    // its constructor and gets a fresh ID on its first GetID.
    auto copy = CreateSameClass(owner, container);
    CopyBaseTo(copy.get(), keepID);
    return copy;
}

void TDataItem::CopyBaseTo(TDataItem* target, bool keepID) const
{
    if (keepID)
        target->m_id = m_id;
    target->m_index = m_index;
    // The thumbnail index is copied as a number, so both items name the same slot of the root's
    // list: a later SetThumbnail on either overwrites the picture both show. CopyThumbnailTo
    // instead gives the target its own slot.
    target->m_thumbnailIndex = m_thumbnailIndex;
}

int TDataItem::GetID() const
{
    if (m_id == -1) {
        // On a thread inside RunWithIDsFrozen no ID may be handed out, so the throw unwinds to
        // that call; with no root the ID stays -1 and -1 is returned.
        if (t_idsFrozen)
            throw TIDsFrozen();
        if (TRootItem* root = GetRoot())
            m_id = root->NewID();
    }
    return m_id;
}

const TDataField* TDataItem::FieldByID(int fieldID) const
{
    TRootItem* root = GetRoot();
    // Null when there is no root or no field with that ID; the ByID wrappers then give empty text
    // or null.
    return root ? root->MetaInfo().FieldByID(fieldID) : nullptr;
}

QString TDataItem::getValueAsTextByID(int fieldID) const
{
    const TDataField* field = FieldByID(fieldID);
    return field ? getValueAsText(field) : QString();
}

TLookupItem* TDataItem::getValueAsLookupItemByID(int fieldID, bool inherit) const
{
    const TDataField* field = FieldByID(fieldID);
    return field ? getValueAsLookupItem(field, inherit) : nullptr;
}

QString TDataItem::getValueAsText(const TDataField* field) const
{
    if (!field)
        return {};
    // Field 1 reads as the ID and field 2 as the index. The loan fields are answered by the
    // current loan, or give empty text when the item is not loaned.
    switch (field->FieldID()) {
    case 1:
        // Reading this text can assign an ID, which advances the root's counter, or throw on a
        // frozen thread.
        return QString::number(GetID());
    case 2:
        return QString::number(m_index);
    case fidLoanedTo:
    case fidLoanDate:
    case fidDueDate:
    case fidOverdue:
    case fidLoanNotes:
    case fidReturnDate:
        return m_currentLoan ? m_currentLoan->getValueAsText(field) : QString();
    default:
        return {};
    }
}

int TDataItem::getValueAsInteger(const TDataField* field) const
{
    // -1 for a null field and for any field this level does not hold.
    if (!field)
        return -1;
    switch (field->FieldID()) {
    case 1:
        return GetID();
    case 2:
        return m_index;
    default:
        return -1;
    }
}

TLookupItem* TDataItem::getValueAsLookupItem(const TDataField* field, bool) const
{
    // Only the loaned-to field of a loaned item answers, with the loan's borrower; the inherit
    // flag is not used at this level.
    if (field && field->FieldID() == fidLoanedTo && m_currentLoan)
        return m_currentLoan->Borrower();
    return nullptr;
}

TCreditList* TDataItem::getValueAsCreditList(const TDataField*, bool) const
{
    return nullptr;
}

TCreditList* TDataItem::getValueAsCreditListByID(int fieldID, bool inherit) const
{
    const TDataField* field = FieldByID(fieldID);
    return field ? getValueAsCreditList(field, inherit) : nullptr;
}

TLookupItemRefList* TDataItem::getValueAsLookupItemRefList(const TDataField*, bool) const
{
    return nullptr;
}

TDateTime TDataItem::getValueAsDate(const TDataField* field) const
{
    if (field && m_currentLoan) {
        switch (field->FieldID()) {
        case fidLoanDate:
        case fidDueDate:
        case fidReturnDate:
            return m_currentLoan->getValueAsDate(field);
        default:
            break;
        }
    }
    // -1.0 is what this level returns for any field or item the loan does not answer.
    return -1.0;
}

double TDataItem::getValueAsFloat(const TDataField*) const
{
    return -1.0;
}

int TDataItem::getValueAsBoolean(const TDataField* field) const
{
    if (field && field->FieldID() == fidOverdue && m_currentLoan)
        return m_currentLoan->getValueAsBoolean(field);
    // The result is an int, not a bool; this level returns 2 for anything but the overdue field of
    // a loaned item.
    return 2;
}

void TDataItem::setValueAsLookupItem(const TDataField* field, TLookupItem* item, int, TLookupItem*)
{
    // For the loaned-to field, a missing loan or a null item makes the call do nothing. Any other
    // field throws EData with the field's label, which is empty for a null field.
    if (field && field->FieldID() == fidLoanedTo) {
        if (m_currentLoan && item)
            m_currentLoan->SetBorrower(item);
        return;
    }
    throw EData(QStringLiteral("Invalid field \"%1\" in setValueAsLookupItem")
                    .arg(field ? field->GetDisplayLabel() : QString()));
}

void TDataItem::setValueAsText(const TDataField* field, const QString&)
{
    // At this level every field is rejected: the call always throws EData.
    throw EData(QStringLiteral("Invalid field \"%1\" in setValueAsText")
                    .arg(field ? field->GetDisplayLabel() : QString()));
}

// For credit and multi-valued fields, an empty own value defers to the owner item when inherit is
// set. When no value exists anywhere, a null item counts as found. So with no credits in the role
// and no owner, HasLookupValue(field, nullptr) is true and any real item gives false.
// Single-valued fields just compare the (possibly inherited) value with item.
bool TDataItem::HasLookupValue(const TDataField* field, TLookupItem* item, bool inherit, bool) const
{
    if (!field || !field->IsLookup())
        return false;
    if (field->IsCredit()) {
        TCreditList* credits = getValueAsCreditList(field, false);
        if (credits && !credits->HasNoRole(field->FieldID()))
            return item ? credits->FindCredit(field->FieldID(), item) != nullptr : false;
        TDataItem* ownerItem = OwnerItem();
        if (inherit && ownerItem)
            return ownerItem->HasLookupValue(field, item, inherit, false);
        return item == nullptr;
    }
    if (field->IsMultiValued()) {
        TLookupItemRefList* list = getValueAsLookupItemRefList(field, false);
        if (list && list->Count() > 0)
            return item ? list->IndexOf(item) >= 0 : false;
        TDataItem* ownerItem = OwnerItem();
        if (inherit && ownerItem)
            return ownerItem->HasLookupValue(field, item, inherit, false);
        return item == nullptr;
    }
    return getValueAsLookupItem(field, inherit) == item;
}

void TDataItem::ReplaceLookupItem(const TDataField* field, TLookupItem* oldItem, TLookupItem* newItem)
{
    if (!field || !field->IsLookup())
        return;
    // An item replaced by one the value already holds is held once; a removed one leaves no entry.
    if (field->IsCredit()) {
        if (TCreditList* credits = getValueAsCreditList(field, false)) {
            // Walks backwards because FreeItem removes entries, which keeps the indices still to
            // visit valid. Replacing A by B in [A, B, A]: i=2 is A, B is present, so it is freed,
            // giving [A, B]; i=1 is B and is skipped; i=0 is A, B is present, so it is freed,
            // giving [B].
            for (int i = credits->Count() - 1; i >= 0; --i) {
                TCreditItem* credit = credits->Credit(i);
                if (credit->Role() != field->FieldID() || credit->Person() != oldItem)
                    continue;
                // FindCredit looks for newItem in the same role only, so the same person in
                // another role does not count as a duplicate.
                if (!newItem || credits->FindCredit(field->FieldID(), newItem))
                    credits->FreeItem(credit);
                else
                    credit->SetPerson(newItem);
            }
        }
        return;
    }
    if (field->IsMultiValued()) {
        if (TLookupItemRefList* list = getValueAsLookupItemRefList(field, false)) {
            // Backwards for the same reason as above: Delete shifts the later entries down.
            for (int i = list->Count() - 1; i >= 0; --i) {
                if (list->Item(i) != oldItem)
                    continue;
                if (!newItem || list->IndexOf(newItem) >= 0)
                    list->Delete(i);
                else
                    list->SetItem(i, newItem);
            }
        }
        return;
    }
    if (getValueAsLookupItem(field, false) == oldItem)
        setValueAsLookupItem(field, newItem, 1, oldItem);
}

// Renames entries in one pass through the map. Unlike ReplaceLookupItem nothing is removed, so two
// entries that end up naming the same item both stay.
void TDataItem::ReplaceLookupItems(const TDataField* field, const std::unordered_map<TLookupItem*, TLookupItem*>& map)
{
    if (!field || !field->IsLookup() || map.empty())
        return;
    // Items missing from the map and items mapped to null both give null, and either way the entry
    // is left unchanged.
    const auto mapped = [&map](TLookupItem* item) -> TLookupItem* {
        const auto it = map.find(item);
        return it == map.end() ? nullptr : it->second;
    };
    if (field->IsCredit()) {
        if (TCreditList* credits = getValueAsCreditList(field, false)) {
            for (int i = 0; i < credits->Count(); ++i) {
                TCreditItem* credit = credits->Credit(i);
                if (credit->Role() != field->FieldID())
                    continue;
                if (TLookupItem* replacement = mapped(credit->Person()))
                    credit->SetPerson(replacement);
            }
        }
        return;
    }
    if (field->IsMultiValued()) {
        if (TLookupItemRefList* list = getValueAsLookupItemRefList(field, false)) {
            for (int i = 0; i < list->Count(); ++i) {
                if (TLookupItem* replacement = mapped(list->Item(i)))
                    list->SetItem(i, replacement);
            }
        }
        return;
    }
    TLookupItem* current = getValueAsLookupItem(field, false);
    if (TLookupItem* replacement = mapped(current))
        setValueAsLookupItem(field, replacement, 1, current);
}

bool TDataItem::IsCreditLimitReached(const TDataField* field) const
{
    // Always throws at this level.
    throw EData(QStringLiteral("Invalid field \"%1\" in IsCreditLimitReached")
                    .arg(field ? field->GetDisplayLabel() : QString()));
}

// Items with a value raise usage counts through the credit list, the ref list or IncUsage, while
// counter gains 1 for an item with no value. For credits an empty role defers to the owner item
// when inherit is set. Multi-valued fields pass inherit to the getter instead of walking to the
// owner.
void TDataItem::CountUsage(const TDataField* field, bool, int& counter, bool inherit) const
{
    if (!field || !field->IsLookup())
        return;
    TDataItem* ownerItem = OwnerItem();
    if (field->IsCredit()) {
        TCreditList* credits = getValueAsCreditList(field, false);
        if (credits && !credits->HasNoRole(field->FieldID()))
            credits->CountRoleUsage(field->FieldID(), counter);
        else if (inherit && ownerItem)
            ownerItem->CountUsage(field, false, counter, inherit);
        else
            ++counter;
        return;
    }
    if (field->IsMultiValued()) {
        TLookupItemRefList* list = getValueAsLookupItemRefList(field, inherit);
        if (list)
            list->CountUsage(counter);
        else
            ++counter;
        return;
    }
    if (TLookupItem* item = getValueAsLookupItem(field, inherit))
        item->IncUsage();
    else
        ++counter;
}

bool TDataItem::IsSameItem(const TDataItem*) const
{
    // With this base answer, FindSameItem on a list of plain items returns null.
    return false;
}

bool TDataItem::IsSameContent(const TDataItem* other) const
{
    // Only the index is compared at this level; a null other is never the same.
    return other && other->m_index == m_index;
}

void TDataItem::ApplyDefaults() {}

void TDataItem::ConvertPrices(double) {}

bool TDataItem::OwnValueText(const TDataField* field, QString& text) const
{
    // Always succeeds at this level, handing back the field's text.
    text = getValueAsText(field);
    return true;
}

bool TDataItem::MatchesText(const QString& text, bool caseSensitive) const
{
    TRootItem* root = GetRoot();
    if (!root)
        return false;
    // A search asks every book with the same phrase: prepare the pattern once, not per item.
    thread_local std::optional<TTextMatcher> matcher;
    // Both are thread_local, so searches on different threads each keep their own pattern. The
    // pattern is rebuilt only when the phrase or the case setting changes; the phrase is prefixed
    // with '*'.
    thread_local QString phrase;
    if (!matcher || phrase != text || matcher->CaseSensitive() != caseSensitive) {
        phrase = text;
        matcher.emplace(QLatin1Char('*') + text, caseSensitive);
    }
    // The text of an integer field is a decimal number: a phrase with other characters cannot
    // be found there, so those fields are not even asked.
    const bool skipNumbers = matcher->CannotMatchNumbers();
    // Fields are tried in SearchFields order and the first match ends the search.
    for (const TDataField* field : root->MetaInfo().SearchFields()) {
        if (skipNumbers && field->IsIntegerField())
            continue;
        // The ID field's text comes from GetID, so a search can hand out IDs.
        if (matcher->Matches(getValueAsText(field)))
            return true;
    }
    return false;
}

void TDataItem::WriteItemHeader(TCryptWriter& writer)
{
    // The ID comes first, then the index; ReadItemHeader reads them in that order. GetID here is
    // where a frozen thread throws, so a run containing an item without an ID is abandoned.
    writer.WriteInteger(GetID());
    writer.WriteInteger(m_index);
}

void TDataItem::ReadItemHeader(TCryptReader& reader, bool withIndex)
{
    // The stored ID is taken as is. A stored -1 leaves the item to get a fresh ID when next asked,
    // and without withIndex the index keeps its current value.
    m_id = reader.ReadInteger();
    if (withIndex)
        m_index = reader.ReadInteger();
    // The largest ID has no successor; a file holding it simply raises the counter no further.
    if (m_id != -1 && m_id != std::numeric_limits<int>::max()) {
        // For a stored 41 the root is given 42; skipping int's maximum keeps m_id + 1 from
        // overflowing.
        if (TRootItem* root = GetRoot())
            root->RaiseNextID(m_id + 1);
    }
}

void TDataItem::SaveToStream(TCryptWriter& writer)
{
    WriteItemHeader(writer);
}

void TDataItem::LoadFromStream(TCryptReader& reader)
{
    ReadItemHeader(reader, true);
}

// Thumbnails

bool TDataItem::SetThumbnail(const TThumbnail* picture)
{
    // Index 0 means "no thumbnail". A null picture or a missing root resets the index to 0 and
    // leaves the root's list as it is.
    TRootItem* root = GetRoot();
    if (!picture || !root) {
        m_thumbnailIndex = 0;
        return false;
    }
    std::vector<TThumbnail>& list = root->Thumbnails();
    // An item without a thumbnail appends a copy and takes the last slot.
    if (m_thumbnailIndex == 0) {
        list.push_back(*picture);
        m_thumbnailIndex = int(list.size()) - 1;
        return true;
    }
    // A valid index overwrites its slot in place; an index outside the list is reset to 0 and
    // false returned.
    if (m_thumbnailIndex > 0 && m_thumbnailIndex < int(list.size())) {
        list[size_t(m_thumbnailIndex)] = *picture;
        return true;
    }
    m_thumbnailIndex = 0;
    return false;
}

bool TDataItem::HasThumbnail() const
{
    TRootItem* root = GetRoot();
    // Valid only for an index above 0 that still lies within the root's list.
    return root && m_thumbnailIndex > 0 && m_thumbnailIndex < int(root->Thumbnails().size());
}

bool TDataItem::GetThumbnail(TThumbnail& picture) const
{
    if (!HasThumbnail())
        return false;
    picture = GetRoot()->Thumbnails()[size_t(m_thumbnailIndex)];
    return true;
}

void TDataItem::CopyThumbnailTo(TDataItem* other) const
{
    TThumbnail picture;
    if (!other || !GetThumbnail(picture))
        return;
    // Resetting first makes SetThumbnail append a new slot, so other never overwrites a slot it
    // may share with another item.
    other->m_thumbnailIndex = 0;
    other->SetThumbnail(&picture);
}

void TDataItem::LoadThumbnailFromFrontImage()
{
    const QString file = GetFrontImageFile();
    bool exists = false;
    // The file is resolved against the image folder. A missing file, an empty name or a failed
    // decode all end in ClearThumbnail.
    const QString path = file.isEmpty() ? QString() : ResolvePath(file, ModelSettings().ImageFolder, &exists);
    std::optional<TThumbnail> picture;
    if (exists)
        picture = MakeThumbnailFromFile(path);
    if (picture)
        SetThumbnail(&*picture);
    else
        ClearThumbnail();
}

void TDataItem::ReadThumbnail(TCryptReader& reader)
{
    // Old files keep a bitmap file per book; anything unreadable just means "no thumbnail".
    if (!reader.ReadBoolean())
        return;
    // The bitmap is decoded straight from the reader's buffer at the current position, and
    // consumed reports how many bytes it took.
    const qsizetype start = reader.Position();
    TBitmap bitmap;
    qsizetype consumed = 0;
    QString error;
    const char* data = reader.Data().constData() + start;
    if (DecodeBmp(data, reader.Remaining(), bitmap, &consumed, &error) && !bitmap.IsEmpty()) {
        // The decoded bytes are skipped even when the size is wrong, so the fields that follow are
        // read from the right place.
        reader.Seek(start + consumed);
        // Only an exactly TThumbnail::Size square bitmap is kept; any other size clears the
        // thumbnail.
        if (bitmap.Width() == TThumbnail::Size && bitmap.Height() == TThumbnail::Size) {
            TThumbnail picture = bitmap.Tile(0, 0);
            SetThumbnail(&picture);
        } else {
            ClearThumbnail();
        }
        return;
    }
    ClearThumbnail();
    // On a decode failure the reader goes back to just after the flag.
    reader.Seek(start);
}

// ---------------------------------------------------------------------------------------------
// TDataRefList

// IDs are handed out in turn, so a list's IDs mostly fill a range: then a table indexed by ID
// finds an item with one memory read. Scattered IDs go into a hash map.
struct TDataRefList::TIDIndex
{
    // The ID held by table[0] when the table form is used.
    qint64 first = 0;
    std::vector<TDataItem*> table;
    // Used only when table is empty.
    std::unordered_map<int, TDataItem*> scattered;

    void Build(const std::vector<TDataItem*>& items)
    {
        table.clear();
        scattered.clear();
        std::vector<int> ids;
        ids.reserve(items.size());
        // qint64 limits keep high - low from overflowing even for IDs at both ends of int.
        qint64 low = std::numeric_limits<int>::max();
        qint64 high = std::numeric_limits<int>::min();
        for (TDataItem* item : items) {
            // GetID can hand out IDs here, so building the index numbers any item that had none.
            const int id = item->GetID();
            ids.push_back(id);
            low = std::min<qint64>(low, id);
            high = std::max<qint64>(high, id);
        }
        // The table is chosen when its span stays under 4 per item plus 64. For 1000 items with
        // IDs 1..1000, a span of 999 is under 4064, so the table has 1000 slots. Ten items with
        // IDs 5 and 1000000 go into the hash map instead.
        if (!items.empty() && high - low < 4 * qint64(items.size()) + 64) {
            first = low;
            table.assign(size_t(high - low + 1), nullptr);
            for (size_t i = 0; i < items.size(); ++i) {
                TDataItem*& slot = table[size_t(ids[i] - first)];
                if (!slot)
                    slot = items[i]; // keeps the first of equal IDs
            }
            return;
        }
        scattered.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            scattered.emplace(ids[i], items[i]);
    }

    TDataItem* Find(int id) const
    {
        if (!table.empty()) {
            const qint64 at = qint64(id) - first;
            // IDs below first or past the table's end are not in the list.
            return at >= 0 && at < qint64(table.size()) ? table[size_t(at)] : nullptr;
        }
        const auto it = scattered.find(id);
        return it == scattered.end() ? nullptr : it->second;
    }
};

TDataRefList::TDataRefList(TDataObject* owner, TDataObject* container)
    : TDataObject(owner, container)
{
}

TDataRefList::~TDataRefList() = default;

ITreeSink::Node TDataRefList::AddTreeNode(ITreeSink&, ITreeSink::Node)
{
    // A reference list adds no node of its own; its items are placed directly under the parent.
    return nullptr;
}

void TDataRefList::AddChildTreeNodes(ITreeSink& tree, ITreeSink::Node parent)
{
    for (TDataItem* item : m_items)
        item->AddTreeNode(tree, parent);
    // The flag is set on the parent only when there is one; an empty list marks it as having no
    // children.
    if (parent)
        tree.SetHasChildren(parent, !m_items.empty());
}

void TDataRefList::AddSubItemsTo(TDataRefList& target)
{
    // Adds the pointers only; ownership stays with whoever owns the items.
    for (TDataItem* item : m_items)
        target.Add(item);
}

namespace {

void SaveItems(const std::vector<TDataItem*>& items, size_t begin, size_t end, TCryptWriter& writer)
{
    VisitAhead(items, begin, end, [&writer](TDataItem* item) { item->SaveToStream(writer); });
}

} // namespace

namespace {

// The items of a large list are written in runs that this thread and another take in turn; the
// runs' bytes go to the writer in list order as soon as they are ready, so the file is written
// while both cores still serialise, through a few buffers used again and again. Neither thread
// hands out an ID while serialising a run: a run that needs one is written again by this thread
// when its turn comes, in list order, which numbers the items as the one-pass writer does.
class TParallelItemWriter
{
public:
    TParallelItemWriter(const std::vector<TDataItem*>& items, TCryptWriter& writer)
        : m_items(items)
        , m_writer(writer)
        , m_runSize(std::clamp<size_t>(items.size() / 32, 1, 1024))
        , m_runs((items.size() + m_runSize - 1) / m_runSize)
    {
    }

    void Run()
    {
        // The worker only serialises. All writing to m_writer is done on the calling thread, in
        // run order.
        std::thread worker([this] {
            while (SerialiseNext()) {
            }
        });
        try {
            while (true) {
                WriteReady();
                if (m_written == m_runs.size())
                    break;
                // While runs remain untaken this thread serialises one itself rather than waiting.
                if (SerialiseNext())
                    continue;
                // Every run is taken: wait for the other thread's run that comes next.
                std::unique_lock lock(m_mutex);
                // The state changes under the same mutex before notify_all, so a change between
                // the check and the wait is not missed.
                m_changed.wait(lock, [this] { return m_runs[m_written].state != TRunState::Open; });
            }
        } catch (...) {
            // The worker must be joined before the exception leaves: destroying a joinable
            // std::thread ends the program, and the worker still uses m_items and this object.
            // m_stop only prevents new runs; a run already under way finishes.
            m_stop = true;
            worker.join();
            throw;
        }
        // Reached once every run is written, so the worker has no run left and returns from its
        // loop.
        worker.join();
    }

private:
    enum class TRunState : quint8 { Open, Ready, NeedsID, Failed };
    struct TItemRun
    {
        TRunState state = TRunState::Open;
        QByteArray bytes;
    };

    std::pair<size_t, size_t> Range(size_t run) const
    {
        return {run * m_runSize, std::min(m_items.size(), (run + 1) * m_runSize)};
    }

    // Takes the next run nobody has taken and serialises it; false when none is left.
    bool SerialiseNext()
    {
        // Checked only before taking a run.
        if (m_stop)
            return false;
        // fetch_add hands each run number to exactly one thread; numbers past the end just mean
        // nothing is left.
        const size_t run = m_next.fetch_add(1);
        if (run >= m_runs.size())
            return false;
        QByteArray buffer;
        {
            std::lock_guard lock(m_mutex);
            // Reuses a buffer already written out, so runs do not allocate afresh each time.
            if (!m_spare.empty()) {
                buffer = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        TCryptWriter out(std::move(buffer), qsizetype(m_runSize) * 512);
        TRunState state = TRunState::Ready;
        std::exception_ptr failure;
        try {
            const auto [begin, end] = Range(run);
            if (!RunWithIDsFrozen([&] { SaveItems(m_items, begin, end, out); }))
                state = TRunState::NeedsID;
        } catch (...) {
            state = TRunState::Failed;
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            m_runs[run].state = state;
            if (state == TRunState::Ready)
                m_runs[run].bytes = out.TakeBuffer();
            // Only the first failure is kept.
            if (failure && !m_failure)
                m_failure = failure;
        }
        // Notified after the lock is released, so a woken thread does not block on the mutex
        // straight away.
        m_changed.notify_all();
        return true;
    }

    // Writes the runs that are ready, in order, up to the first that is not.
    void WriteReady()
    {
        while (m_written < m_runs.size()) {
            TRunState state;
            QByteArray bytes;
            {
                std::lock_guard lock(m_mutex);
                state = m_runs[m_written].state;
                if (state == TRunState::Open)
                    return;
                // The exception is rethrown while the lock_guard is held; unwinding releases it.
                if (state == TRunState::Failed)
                    std::rethrow_exception(m_failure);
                bytes = std::move(m_runs[m_written].bytes);
            }
            // Serialised now on this thread, not frozen, directly into the writer. All runs before
            // it are already written, so new IDs are handed out in the same order as in a one-pass
            // save. Runs that were Ready held only items that already had IDs.
            if (state == TRunState::NeedsID) {
                const auto [begin, end] = Range(m_written);
                SaveItems(m_items, begin, end, m_writer);
            } else {
                m_writer.WriteRawBytes(bytes);
                std::lock_guard lock(m_mutex);
                // Returns the buffer to the spare pool for the next run that is serialised.
                m_spare.push_back(std::move(bytes));
            }
            ++m_written;
        }
    }

    const std::vector<TDataItem*>& m_items;
    TCryptWriter& m_writer;
    const size_t m_runSize;
    std::vector<TItemRun> m_runs;
    std::atomic<size_t> m_next {0};
    std::atomic<bool> m_stop {false};
    // Only the calling thread changes it; the wait predicate reads it under the lock.
    size_t m_written = 0; // this thread's only
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QByteArray> m_spare;
    std::exception_ptr m_failure;
};

} // namespace

void TDataRefList::SaveToStream(TCryptWriter& writer)
{
    writer.WriteListBegin();
    const size_t count = m_items.size();
    // hardware_concurrency may report 0 when unknown, which also takes the one-pass path.
    if (count < size_t(ParallelSaveMinimum()) || std::thread::hardware_concurrency() < 2)
        SaveItems(m_items, 0, count, writer);
    else
        TParallelItemWriter(m_items, writer).Run();
    writer.WriteListEnd();
}

void TDataRefList::LoadFromStream(TCryptReader&)
{
    // A plain reference list has no records of its own; the subclasses that are stored say how.
}

void TDataRefList::SortByFields(const TSortFieldRefList& sortFields)
{
    // Sort keys with no field are dropped; any negative order becomes -1 and anything else 1.
    std::vector<std::pair<const TDataField*, int>> keys;
    for (int i = 0; i < sortFields.Count(); ++i) {
        const TSortField* sortField = sortFields.SortField(i);
        if (sortField->Field())
            keys.emplace_back(sortField->Field(), sortField->Order() < 0 ? -1 : 1);
    }
    // Changed comes before the reorder, as in every method here that changes m_items.
    Changed();
    SortItemsByFields(m_items, keys, 1);
}

void TDataRefList::SortByField(const TDataField* field, int direction)
{
    if (!field)
        return;
    const int sign = direction < 0 ? -1 : 1;
    Changed();
    SortItemsByFields(m_items, {{field, sign}}, sign);
}

int TDataRefList::Add(TDataItem* item)
{
    Changed();
    m_items.push_back(item);
    return int(m_items.size()) - 1;
}

int TDataRefList::InsertBefore(TDataItem* item, TDataItem* before)
{
    const int position = IndexOf(before);
    // When before is not in the list nothing is inserted and -1 is returned.
    if (position < 0)
        return -1;
    Changed();
    m_items.insert(m_items.begin() + position, item);
    return position;
}

int TDataRefList::Remove(TDataItem* item)
{
    // Only the first occurrence is removed; -1 if the item is absent.
    const int position = IndexOf(item);
    if (position >= 0)
        Delete(position);
    return position;
}

int TDataRefList::IndexOf(const TDataItem* item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

// The position is not checked; callers pass one from IndexOf or Count.
void TDataRefList::Delete(int position)
{
    Changed();
    m_items.erase(m_items.begin() + position);
}

void TDataRefList::Clear()
{
    Changed();
    m_items.clear();
}

void TDataRefList::SetCapacity(int n)
{
    // A count at or below the current size only releases spare capacity and never drops items.
    if (n <= int(m_items.size()))
        m_items.shrink_to_fit();
    else
        m_items.reserve(size_t(n));
}

TDataItem* TDataRefList::FindSameItem(const TDataItem* item) const
{
    for (TDataItem* candidate : m_items) {
        if (candidate->IsSameItem(item))
            return candidate;
    }
    return nullptr;
}

TDataItem* TDataRefList::FindByID(int id) const
{
    if (id == -1)
        return nullptr;
    // Lists under 16 items are scanned directly and build no index.
    if (m_items.size() < 16) {
        for (TDataItem* item : m_items) {
            if (item->GetID() == id)
                return item;
        }
        return nullptr;
    }
    // The index is built on the first lookup after m_idIndexValid is cleared and then reused; this
    // file only sets the flag.
    if (!m_idIndexValid) {
        if (!m_idIndex)
            m_idIndex = std::make_unique<TIDIndex>();
        m_idIndex->Build(m_items);
        m_idIndexValid = true;
    }
    return m_idIndex->Find(id);
}


void TDataRefList::CopyReferencesFrom(const TDataRefList& other)
{
    // Goes through Add, so the change is recorded; the pointers stay owned elsewhere.
    for (TDataItem* item : other.m_items)
        Add(item);
}

bool TDataRefList::IsSameContentList(const TDataRefList& other) const
{
    // Items are compared pairwise in order, so the same items in a different order differ.
    if (other.Count() != Count())
        return false;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->IsSameContent(other.m_items[i]))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TDataList

TDataList::TDataList(TDataObject* owner, TDataObject* container)
    : TDataRefList(owner, container)
{
}

TDataList::~TDataList()
{
    // A TDataList owns its items, so destroying it deletes them all.
    FreeAll();
}

void TDataList::SaveToStream(TCryptWriter& writer)
{
    TDataRefList::SaveToStream(writer);
}

void TDataList::LoadFromStream(TCryptReader& reader)
{
    reader.ReadListBegin();
    while (!reader.EndOfList())
        LoadItem(reader);
    reader.ReadListEnd();
    // Releases the spare capacity that growth during loading may have left.
    m_items.shrink_to_fit();
}

TDataItem* TDataList::LoadItem(TCryptReader& reader)
{
    // AddNew returns null at this level, so only lists that supply items can load.
    TDataItem* item = AddNew();
    if (!item)
        throw EDataRead(QStringLiteral("list cannot hold items"));
    try {
        item->LoadFromStream(reader);
    } catch (...) {
        // A record cut off halfway is not kept: what stays loaded are whole items.
        FreeItem(item);
        throw;
    }
    return item;
}

TDataItem* TDataList::AddNew()
{
    return nullptr;
}

int TDataList::AddOwned(std::unique_ptr<TDataItem> item)
{
    TDataItem* raw = item.get();
    const int position = Add(raw);
    // Ownership passes to the list only if Add returned a position; otherwise item still deletes
    // it on return.
    if (position >= 0)
        item.release(); // the list frees it from now on
    return position;
}

std::unique_ptr<TDataItem> TDataList::Take(TDataItem* item)
{
    const int position = IndexOf(item);
    if (position < 0)
        return nullptr;
    Delete(position);
    // Ownership passes to the caller, and the list no longer refers to the item.
    return std::unique_ptr<TDataItem>(item);
}

std::vector<std::unique_ptr<TDataItem>> TDataList::TakeItems(const std::vector<TDataItem*>& items)
{
    std::vector<std::unique_ptr<TDataItem>> taken;
    if (items.empty())
        return taken;
    // A hash set makes this one pass over the list rather than one search per item; pointers not
    // in the list are ignored.
    const std::unordered_set<const TDataItem*> wanted(items.begin(), items.end());
    Changed();
    std::vector<TDataItem*> kept;
    kept.reserve(m_items.size());
    taken.reserve(items.size());
    for (TDataItem* item : m_items) {
        if (wanted.count(item))
            taken.emplace_back(item);
        else
            kept.push_back(item);
    }
    // Kept items and taken items both keep their list order.
    m_items.swap(kept);
    return taken;
}

void TDataList::FreeItem(TDataItem* item)
{
    // Take returns null for an item not in the list, so nothing is deleted then.
    Take(item).reset();
}

void TDataList::FreeAll()
{
    // Items may look at the list while they go, so empty it first.
    Changed();
    std::vector<TDataItem*> items;
    items.swap(m_items);
    // The list is already empty while the items are deleted.
    for (TDataItem* item : items)
        delete item;
}

void TDataList::SortByIDAndRepair()
{
    Changed();
    const auto byID = [](const TDataItem* a, const TDataItem* b) { return a->RawID() < b->RawID(); };
    // A file stores its items in ID order: usually one look along the list. Equal IDs keep
    // their file order, so which of them keeps the ID does not depend on the sort.
    if (!std::is_sorted(m_items.begin(), m_items.end(), byID))
        std::stable_sort(m_items.begin(), m_items.end(), byID);
    // Items whose stored ID repeats the one before get a fresh ID when next asked.
    int previous = 0;
    bool first = true;
    for (TDataItem* item : m_items) {
        const int stored = item->RawID();
        // The first flag keeps the first item from being compared with the starting 0. Sorted IDs
        // [3, 5, 5, 5, 7] leave the first 5 and set the second and third to -1.
        if (!first && stored == previous)
            item->SetID(-1);
        previous = stored;
        first = false;
    }
}

void TDataList::DuplicateInto(TDataList& target, TDataObject* owner, TDataObject* container, bool keepID) const
{
    for (TDataItem* item : m_items)
        target.AddOwned(item->Duplicate(owner, container, keepID));
}

// ---------------------------------------------------------------------------------------------
// TMainDataList

int TMainDataList::InsertBefore(TDataItem* item, TDataItem* before)
{
    AssignNextIndex(item);
    return TDataList::InsertBefore(item, before);
}

void TMainDataList::AssignNextIndex(TDataItem* item)
{
    // Only when the AutoIncrementIndex setting is on; with it off, or for a null item, the index
    // stays as is.
    if (!ModelSettings().AutoIncrementIndex || !item)
        return;
    if (TRootItem* root = GetRoot())
        item->SetIndex(root->NextIndex());
}

// ---------------------------------------------------------------------------------------------
// TPartialDate

TPartialDate::TPartialDate(TLookupList* yearList)
    : m_yearList(yearList)
{
}

// Without a fixed list, the year list is looked up through the owner's root on each YearList call.
TPartialDate::TPartialDate(const TDataObject* owner, int yearFieldID)
    : m_owner(owner)
    , m_yearFieldID(yearFieldID)
{
}

TLookupList* TPartialDate::YearList() const
{
    if (m_yearList)
        return m_yearList;
    TRootItem* root = m_owner ? m_owner->GetRoot() : nullptr;
    return root ? root->LookupListForFieldID(m_yearFieldID) : nullptr;
}

void TPartialDate::CopyTo(TPartialDate& other) const
{
    other.m_year = m_year;
    other.m_month = m_month;
    other.m_day = m_day;
}

bool TPartialDate::Equals(const TPartialDate& other) const
{
    return m_year == other.m_year && m_month == other.m_month && m_day == other.m_day;
}

void TPartialDate::LoadFromStream(TCryptReader& reader)
{
    const int yearID = reader.ReadInteger();
    // A stored -1 means "no year"; an ID missing from the year list also leaves the year null.
    TLookupList* years = yearID == -1 ? nullptr : YearList();
    m_year = years ? years->FindLookupByID(yearID) : nullptr;
    m_month = reader.ReadInteger();
    m_day = reader.ReadInteger();
}

void TPartialDate::SaveToStream(TCryptWriter& writer) const
{
    // Written in the order LoadFromStream reads: year entry ID (-1 for none), month, day.
    writer.WriteInteger(m_year ? m_year->GetID() : -1);
    writer.WriteInteger(m_month);
    writer.WriteInteger(m_day);
}

namespace {

// The year's caption is trimmed and read as an integer: " 1984 " gives 1984, while "circa 1984" or
// no entry gives the fallback.
int YearNumber(const TLookupItem* year, int fallback)
{
    if (!year)
        return fallback;
    bool ok = false;
    const int value = year->GetCaption().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

bool TPartialDate::IsEmpty() const
{
    return !m_year && m_month == 0 && m_day == 0;
}

bool TPartialDate::IsComplete() const
{
    // Checks ranges only: 31 February is complete but not valid, and GetText shows it as
    // "[Invalid]".
    return m_year && m_month >= 1 && m_month <= 12 && m_day >= 1 && m_day <= 31;
}

bool TPartialDate::IsValid() const
{
    // Without a year the year is 0, which QDate never accepts, so such a date is never valid.
    return QDate::isValid(YearNumber(m_year, 0), m_month, m_day);
}

QString TPartialDate::GetText() const
{
    if (IsEmpty())
        return {};
    // Without a year there is no text, even when a month and day are set.
    if (!m_year)
        return {};
    // An incomplete date with a month outside 1..12 shows only the year; one with a proper month
    // shows "month year" and ignores the day.
    if (!IsComplete() && (m_month < 1 || m_month > 12))
        return m_year->GetCaption();
    // Making a date text is slow, and lists and searches ask for the same dates again and again:
    // remember texts by year entry, month and day. The year's caption is kept with the text, so
    // an entry renamed (or a freed entry's address reused) is never answered from memory.
    struct TRemembered
    {
        QString caption;
        QString text;
    };
    thread_local QHash<std::pair<quintptr, int>, TRemembered> recent;
    const QString caption = m_year->GetCaption();
    // month * 32 + day is unique for days 0..31; March 5 gives 3 * 32 + 5 = 101. An incomplete
    // date uses day 0, since its text holds no day.
    const std::pair<quintptr, int> key{quintptr(m_year), m_month * 32 + (IsComplete() ? m_day : 0)};
    const auto found = recent.constFind(key);
    if (found != recent.constEnd() && found->caption == caption)
        return found->text;
    QString text;
    if (IsComplete()) {
        text = IsValid() ? FormatShortDate(QDate(YearNumber(m_year, 0), m_month, m_day)) : QStringLiteral("[Invalid]");
    } else {
        // Month 3, no day and year "1984" give the locale's long name for March followed by
        // "1984".
        text = DisplayLocale().monthName(m_month, QLocale::LongFormat) + QLatin1Char(' ') + caption;
    }
    // The memory is capped at 65536 entries and then emptied all at once.
    if (recent.size() >= 65536)
        recent.clear();
    recent.insert(key, {caption, text});
    return text;
}

TDateTime TPartialDate::ToDateTime() const
{
    const int year = YearNumber(m_year, 1);
    // A missing year becomes 1 and a month or day of 0 becomes 1: year "1984" with month 0 gives 1
    // January 1984. A date that is still invalid becomes today's.
    const QDate date(year, m_month == 0 ? 1 : m_month, m_day == 0 ? 1 : m_day);
    return DateToDays(date.isValid() ? date : QDate::currentDate());
}

void TPartialDate::SetFromDateTime(TDateTime value)
{
    // A value of 0 stands for no date and clears all three parts.
    if (value == 0) {
        Clear();
        return;
    }
    const QDate date = DaysToDate(value);
    TLookupList* years = YearList();
    // The year entry is found or added by its decimal text, so setting a date can add an entry to
    // the year list; without a list the year stays null.
    m_year = years ? years->FindOrAdd(QString::number(date.year())) : nullptr;
    m_month = date.month();
    m_day = date.day();
}

void TPartialDate::Clear()
{
    m_year = nullptr;
    m_month = 0;
    m_day = 0;
}
