/*
 * Keeps the lookup entries that books point to: plain names, names with a sort form and leading
 * article, names with a web address, and person names with a first name. It also holds the lists
 * that own these entries, the credit lists that pair a role with a person, and the non-owning
 * reference lists that books keep per field. Each item class extends the one before it, and its
 * Duplicate, SaveToStream and LoadFromStream run the parent's step first and then add their own
 * fields, so the stream holds parent fields first. Loading reads a header, then either the current
 * layout or an older string layout chosen by flags on the reader's version. Credits and reference
 * lists store only entry IDs and resolve them through the root's lookup list for their field, so
 * that list has to be loaded first.
 */
#include "lookup.h"

#include "errors.h"
#include "fields.h"
#include "filer.h"
#include "modelsettings.h"
#include "personname.h"
#include "rootitem.h"
#include "textutil.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

// ---------------------------------------------------------------------------------------------
// TLookupItem

QString TLookupItem::GetCaption() const
{
    // The caption follows a model setting: the sort form (for example "Beatles, The") when it is
    // on, the stored display name otherwise.
    return ModelSettings().ShowLookupSortNames ? GetSortName() : m_name;
}

ITreeSink::Node TLookupItem::AddTreeNode(ITreeSink& tree, ITreeSink::Node parent)
{
    ITreeSink::Node node = TDataItem::AddTreeNode(tree, parent);
    // Marks the node as expandable whatever the entry holds, so the tree always shows it as having
    // children.
    tree.SetHasChildren(node, true);
    return node;
}

std::unique_ptr<TDataItem> TLookupItem::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TLookupItem>(owner, container);
}

void TLookupItem::CopyLookupTo(TLookupItem* target) const
{
    target->m_name = m_name;
}

std::unique_ptr<TDataItem> TLookupItem::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    // The copy from the base holds only the common item data; the cast relies on it being a
    // TLookupItem, and the name is then copied over.
    CopyLookupTo(static_cast<TLookupItem*>(copy.get()));
    return copy;
}

QString TLookupItem::getValueAsText(const TDataField* field) const
{
    if (field) {
        switch (field->FieldID()) {
        case fidUsed:
            // fidUsed reports, as text, the usage count kept through ResetUsage, IncUsage and
            // SetUsageCount.
            return QString::number(m_usageCount);
        case fidDisplayName:
            return m_name;
        case fidSortName:
            return GetSortName();
        default:
            break;
        }
    }
    return TDataItem::getValueAsText(field);
}

int TLookupItem::getValueAsInteger(const TDataField* field) const
{
    if (field && field->FieldID() == fidUsed)
        return m_usageCount;
    return TDataItem::getValueAsInteger(field);
}

bool TLookupItem::IsSameItem(const TDataItem* other) const
{
    auto* item = dynamic_cast<const TLookupItem*>(other);
    // Two entries are the same when both are lookup items whose names match with ASCII case
    // ignored, so "Jazz" and "JAZZ" count as one; other classes never match.
    return item && SameTextAscii(item->m_name, m_name);
}

std::optional<QString> TLookupItem::SameItemKey() const
{
    // The key is the lowercased name, the same rule IsSameItem uses, so equal keys go with equal
    // items.
    return LowerAscii(m_name);
}

void TLookupItem::SaveToStream(TCryptWriter& writer)
{
    TDataItem::SaveToStream(writer);
    // Written after the common item data; subclasses append their own strings after this one, so
    // the order must match LoadFromStream.
    writer.WriteStoredString(m_name);
}

void TLookupItem::LoadFromStream(TCryptReader& reader)
{
    // The version decides whether the header carries the stored index; a file in the old string
    // layout then hands over to the virtual LoadOldStrings, which each subclass reads in its own
    // way.
    ReadItemHeader(reader, reader.Version().lookupIndexStored);
    if (reader.Version().oldLookupStrings) {
        LoadOldStrings(reader);
        return;
    }
    m_name = reader.ReadStoredString();
}

void TLookupItem::LoadOldStrings(TCryptReader& reader)
{
    // Files with a separate text and display name give two plain strings, which SetNames resolves;
    // otherwise the name comes first and three more stored strings are read only to keep the
    // reader in step.
    if (reader.Version().textAndDisplayName) {
        const QString text = reader.ReadString();
        const QString displayName = reader.ReadString();
        SetNames(text, displayName);
        return;
    }
    m_name = reader.ReadStoredString();
    for (int i = 0; i < 3; ++i)
        reader.ReadStoredString();
}

QString TLookupItem::GetSortName() const
{
    return m_name;
}

void TLookupItem::BuildDisplayName() {}

void TLookupItem::SplitDisplayName() {}

void TLookupItem::SetNames(const QString& name, const QString& displayName)
{
    // The display name wins, then the plain name; when both are empty the current name stays as it
    // is.
    if (!displayName.isEmpty())
        m_name = displayName;
    else if (!name.isEmpty())
        m_name = name;
}

std::unique_ptr<TDataItem> TLookupItemNone::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TLookupItemNone>(owner, container);
}

// ---------------------------------------------------------------------------------------------
// TSortLookupItem

namespace {

bool IsArticle(const QString& text)
{
    // Only "the", with ASCII case ignored, counts as an article, so "The" and "THE" qualify while
    // "A" does not.
    return LowerAscii(text) == QLatin1String("the");
}

// How a name splits at its first comma or, without one, its first space.
struct TNameSplit
{
    enum Kind { Single, Space, Comma };
    Kind kind = Single;
    QString before;
    QString after;
};

TNameSplit SplitName(const QString& name)
{
    TNameSplit split;
    // A comma anywhere wins over spaces: "Smith, John Paul" splits at the comma into "Smith" and
    // "John Paul"; "John Smith" splits at the space; "Cher" stays Single with both parts empty.
    int at = name.indexOf(QLatin1Char(','));
    if (at >= 0) {
        split.kind = TNameSplit::Comma;
    } else {
        at = name.indexOf(QLatin1Char(' '));
        if (at < 0)
            return split;
        split.kind = TNameSplit::Space;
    }
    split.before = TrimText(name.left(at));
    split.after = TrimText(name.mid(at + 1));
    return split;
}

} // namespace

std::unique_ptr<TDataItem> TSortLookupItem::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TSortLookupItem>(owner, container);
}

void TSortLookupItem::CopySortTo(TSortLookupItem* target) const
{
    CopyLookupTo(target);
    // Copies the lookup name first, then the sort form and its article, so Duplicate on this class
    // and its subclasses carries all three.
    target->m_sortName = m_sortName;
    target->m_the = m_the;
}

std::unique_ptr<TDataItem> TSortLookupItem::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    CopySortTo(static_cast<TSortLookupItem*>(copy.get()));
    return copy;
}

QString TSortLookupItem::getValueAsText(const TDataField* field) const
{
    if (field) {
        switch (field->FieldID()) {
        case fidName:
            return m_sortName;
        case fidThe:
            return m_the;
        default:
            break;
        }
    }
    return TLookupItem::getValueAsText(field);
}

void TSortLookupItem::SaveToStream(TCryptWriter& writer)
{
    TLookupItem::SaveToStream(writer);
    // The sort form and the article follow the name written by the base; the URL and person
    // subclasses write after these.
    writer.WriteStoredString(m_sortName);
    writer.WriteStoredString(m_the);
}

void TSortLookupItem::LoadFromStream(TCryptReader& reader)
{
    TLookupItem::LoadFromStream(reader);
    // LoadOldStrings already read the old layout during the base load, so nothing more is read
    // here.
    if (reader.Version().oldLookupStrings)
        return;
    m_sortName = reader.ReadStoredString();
    m_the = reader.ReadStoredString();
}

void TSortLookupItem::LoadOldStrings(TCryptReader& reader)
{
    if (reader.Version().textAndDisplayName) {
        TLookupItem::LoadOldStrings(reader);
        return;
    }
    if (!reader.Version().oldSortStrings)
        return; // versions 111 to 119 store no strings for these items
    SetName(reader.ReadStoredString());
    // The old layout holds four strings: name, an alternative sort form, the sort form and the
    // article; the alternative stands in when the sort form is empty.
    const QString alternative = reader.ReadStoredString();
    m_sortName = reader.ReadStoredString();
    m_the = reader.ReadStoredString();
    if (m_sortName.isEmpty())
        m_sortName = alternative;
}

QString TSortLookupItem::GetSortName() const
{
    // Example: sort form "Beatles" with article "The" gives "Beatles, The"; without an article it
    // gives just "Beatles"; with no sort form the display name is used.
    if (m_sortName.isEmpty())
        return Name();
    if (!m_the.isEmpty())
        return QStringLiteral("%1, %2").arg(m_sortName, m_the);
    return m_sortName;
}

void TSortLookupItem::BuildDisplayName()
{
    // Rebuilds the shown name with the article in front: "The" and "Beatles" give "The Beatles".
    SetName(m_the.isEmpty() ? m_sortName : QStringLiteral("%1 %2").arg(m_the, m_sortName));
}

void TSortLookupItem::SplitDisplayName()
{
    // Reads the sort form and the article back out of the shown name. "The Beatles" and "Beatles,
    // The" both give sort form "Beatles" and article "The"; any other name becomes its own sort
    // form and leaves the article as it was.
    const TNameSplit split = SplitName(Name());
    switch (split.kind) {
    case TNameSplit::Single:
        m_sortName = Name();
        break;
    case TNameSplit::Space:
        if (IsArticle(split.before)) {
            m_sortName = split.after;
            m_the = split.before;
        } else {
            m_sortName = Name();
        }
        break;
    case TNameSplit::Comma:
        if (IsArticle(split.after)) {
            m_sortName = split.before;
            m_the = split.after;
        } else {
            m_sortName = Name();
        }
        break;
    }
}

void TSortLookupItem::SetNames(const QString& name, const QString& displayName)
{
    // Examples: "The Beatles" and "Beatles, The" both set sort form "Beatles", article "The" and
    // shown name "The Beatles"; "Smith, Jo" with no article held becomes both sort form and shown
    // name; "Miles Davis" sets only the shown name and leaves the sort form and article untouched.
    // A given display name then overrides, and an empty shown name falls back to the input.
    const TNameSplit split = SplitName(name);
    switch (split.kind) {
    case TNameSplit::Single:
        SetName(name);
        m_sortName = name;
        break;
    case TNameSplit::Space:
        if (IsArticle(split.before)) {
            m_sortName = split.after;
            m_the = split.before;
            BuildDisplayName();
        } else {
            SetName(name);
        }
        break;
    case TNameSplit::Comma:
        if (IsArticle(split.after)) {
            m_sortName = split.before;
            m_the = split.after;
        } else {
            m_sortName = name;
        }
        BuildDisplayName();
        break;
    }
    if (!displayName.isEmpty())
        SetName(displayName);
    else if (Name().isEmpty())
        SetName(name);
}

// ---------------------------------------------------------------------------------------------
// TURLLookupItem

std::unique_ptr<TDataItem> TURLLookupItem::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TURLLookupItem>(owner, container);
}

void TURLLookupItem::CopyURLTo(TURLLookupItem* target) const
{
    // Chains the copies, sort data first and then the address, so the person class can reuse this
    // step.
    CopySortTo(target);
    target->m_url = m_url;
}

std::unique_ptr<TDataItem> TURLLookupItem::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    CopyURLTo(static_cast<TURLLookupItem*>(copy.get()));
    return copy;
}

QString TURLLookupItem::getValueAsText(const TDataField* field) const
{
    if (field && field->FieldID() == fidURL)
        return m_url;
    return TSortLookupItem::getValueAsText(field);
}

void TURLLookupItem::SaveToStream(TCryptWriter& writer)
{
    TSortLookupItem::SaveToStream(writer);
    writer.WriteStoredString(m_url);
}

void TURLLookupItem::LoadFromStream(TCryptReader& reader)
{
    TSortLookupItem::LoadFromStream(reader);
    // The address is read only from versions that store it; otherwise m_url is not read from the
    // stream.
    if (reader.Version().lookupURLStored)
        m_url = reader.ReadStoredString();
}

// ---------------------------------------------------------------------------------------------
// TPersonLookupItem

std::unique_ptr<TDataItem> TPersonLookupItem::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TPersonLookupItem>(owner, container);
}

std::unique_ptr<TDataItem> TPersonLookupItem::Duplicate(TDataObject* owner, TDataObject* container,
                                                        bool keepID) const
{
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    auto* person = static_cast<TPersonLookupItem*>(copy.get());
    // Copies the name, sort form, article and address through the chain, then adds the first name.
    CopyURLTo(person);
    person->m_firstName = m_firstName;
    return copy;
}

QString TPersonLookupItem::getValueAsText(const TDataField* field) const
{
    if (field && field->FieldID() == fidFirstName)
        return m_firstName;
    return TURLLookupItem::getValueAsText(field);
}

void TPersonLookupItem::SaveToStream(TCryptWriter& writer)
{
    TURLLookupItem::SaveToStream(writer);
    writer.WriteStoredString(m_firstName);
}

void TPersonLookupItem::LoadFromStream(TCryptReader& reader)
{
    TURLLookupItem::LoadFromStream(reader);
    // Read only when the version stores it; it comes after the address, matching SaveToStream.
    if (reader.Version().firstNameStored)
        m_firstName = reader.ReadStoredString();
}

void TPersonLookupItem::LoadOldStrings(TCryptReader& reader)
{
    if (reader.Version().textAndDisplayName) {
        TLookupItem::LoadOldStrings(reader);
        return;
    }
    if (!reader.Version().oldSortStrings)
        return;
    // The old person layout holds four strings in this order: name, first name, sort form (the
    // last name) and article.
    SetName(reader.ReadStoredString());
    m_firstName = reader.ReadStoredString();
    SetSortName(reader.ReadStoredString());
    SetThe(reader.ReadStoredString());
}

QString TPersonLookupItem::GetSortName() const
{
    // Examples: last name "Doe" with first name "Jane" gives "Doe, Jane"; last name "Doe" alone
    // with article "The" gives "Doe, The"; with neither name part it falls back to the shown name.
    const QString& last = SortName();
    if (!last.isEmpty() && !m_firstName.isEmpty())
        return QStringLiteral("%1, %2").arg(last, m_firstName);
    const QString& single = !last.isEmpty() ? last : m_firstName;
    if (single.isEmpty())
        return Name();
    return The().isEmpty() ? single : QStringLiteral("%1, %2").arg(single, The());
}

void TPersonLookupItem::BuildDisplayName()
{
    // Builds article, first name and last name in that order, leaving out empty article and first
    // name: "Jane" and "Doe" give "Jane Doe".
    const QString& last = SortName();
    if (!The().isEmpty() && !m_firstName.isEmpty())
        SetName(QStringLiteral("%1 %2 %3").arg(The(), m_firstName, last));
    else if (!The().isEmpty())
        SetName(QStringLiteral("%1 %2").arg(The(), last));
    else if (!m_firstName.isEmpty())
        SetName(QStringLiteral("%1 %2").arg(m_firstName, last));
    else
        SetName(last);
}

void TPersonLookupItem::SplitDisplayName()
{
    // The person-name parser decides the first name, the last name with its suffix and the
    // article; ApplyParts overwrites all three, empty ones included.
    ApplyParts(SplitPersonName(Name()));
}

void TPersonLookupItem::ApplyParts(const TPersonNameParts& parts)
{
    m_firstName = parts.First;
    SetSortName(parts.LastWithSuffix());
    SetThe(parts.The);
}

void TPersonLookupItem::SetNames(const QString& name, const QString& displayName)
{
    // A single word such as "Cher" becomes the shown name and last name, then BuildDisplayName
    // combines it with any first name and article already held. A leading "The" splits off as the
    // article, a comma form such as "Doe, Jane" goes through the person-name parser, and any other
    // spaced name sets only the shown name. A given display name then overrides.
    const TNameSplit split = SplitName(name);
    switch (split.kind) {
    case TNameSplit::Single:
        SetName(name);
        SetSortName(name);
        BuildDisplayName();
        break;
    case TNameSplit::Space:
        if (IsArticle(split.before)) {
            SetSortName(split.after);
            SetThe(split.before);
            BuildDisplayName();
        } else {
            SetName(name);
        }
        break;
    case TNameSplit::Comma:
        ApplyParts(SplitPersonName(name));
        BuildDisplayName();
        break;
    }
    if (!displayName.isEmpty())
        SetName(displayName);
    else if (Name().isEmpty())
        SetName(name);
}

// ---------------------------------------------------------------------------------------------
// TCreditItem

QString TCreditItem::GetCaption() const
{
    // A credit without a person shows an empty caption.
    return m_person ? m_person->GetCaption() : QString();
}

std::unique_ptr<TDataItem> TCreditItem::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TCreditItem>(owner, container);
}

std::unique_ptr<TDataItem> TCreditItem::Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TDataItem::Duplicate(owner, container, keepID);
    auto* credit = static_cast<TCreditItem*>(copy.get());
    credit->m_role = m_role;
    // The person pointer is shared, not copied: the copy names the same lookup entry.
    credit->m_person = m_person;
    return copy;
}

bool TCreditItem::IsSameItem(const TDataItem* other) const
{
    auto* credit = dynamic_cast<const TCreditItem*>(other);
    // The same role and the very same person object are needed, not just equal names.
    return credit && credit->m_role == m_role && credit->m_person == m_person;
}

std::optional<QString> TCreditItem::SameItemKey() const
{
    // Built from the role and the person's address, so two keys are equal exactly when IsSameItem
    // holds.
    return QStringLiteral("%1:%2").arg(m_role).arg(quintptr(m_person));
}

void TCreditItem::SaveToStream(TCryptWriter& writer)
{
    // A credit with no person writes nothing at all, not even the common item data.
    if (!m_person)
        return;
    TDataItem::SaveToStream(writer);
    writer.WriteInteger(m_role);
    // Only the person's ID is stored; LoadFromStream finds the entry again through the root.
    writer.WriteInteger(m_person->GetID());
}

void TCreditItem::LoadFromStream(TCryptReader& reader)
{
    TDataItem::LoadFromStream(reader);
    m_role = reader.ReadInteger();
    const int personID = reader.ReadInteger();
    TRootItem* root = GetRoot();
    // The role doubles as the field ID that picks the lookup list. With no root, no list or no
    // matching ID the person stays null, and TCreditList::LoadItem then drops the credit.
    TLookupList* list = root ? root->LookupListForFieldID(m_role) : nullptr;
    m_person = list ? list->FindLookupByID(personID) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TLookupList

std::unique_ptr<TLookupItem> TLookupList::CreateItem()
{
    // Base lists make plain entries; the subclasses below override this so that AddNew yields
    // their own item class.
    return std::make_unique<TLookupItem>(this, this);
}

TDataItem* TLookupList::AddNew()
{
    std::unique_ptr<TLookupItem> item = CreateItem();
    // The pointer is taken before ownership moves into the list.
    TLookupItem* raw = item.get();
    AddOwned(std::move(item));
    return raw;
}

void TLookupList::LoadFromStream(TCryptReader& reader)
{
    // Loading replaces the contents; afterwards SortByIDAndRepair puts the entries in ID order and
    // repairs them.
    FreeAll();
    TDataList::LoadFromStream(reader);
    SortByIDAndRepair();
}

void TLookupList::FillDefaults() {}

void TLookupList::AddDefaults(const QStringList& names)
{
    for (const QString& name : names)
        AddByName(name);
}

void TLookupList::SortBySortName()
{
    TRootItem* root = GetRoot();
    // Sorting needs a root whose meta information defines fidSortName; without one the order stays
    // unchanged.
    const TDataField* field = root ? root->MetaInfo().FieldByID(fidSortName) : nullptr;
    if (field)
        SortByField(field, SortNameOrder());
}

TLookupItem* TLookupList::AddByName(const QString& name)
{
    // Empty names are refused with nullptr. Every added entry re-sorts the whole list, so
    // AddDefaults with n names sorts n times.
    if (name.isEmpty())
        return nullptr;
    auto* item = static_cast<TLookupItem*>(AddNew());
    item->SetName(name);
    SortBySortName();
    return item;
}

void TLookupList::ItemChanged(TLookupItem* item)
{
    if (!item)
        return;
    // Only entries of this list may be reported; a foreign one raises EData. The re-sort moves an
    // entry whose name changed to its new place.
    if (IndexOf(item) < 0)
        throw EData(QStringLiteral("TLookupList.ItemChanged : item not found in list"));
    SortBySortName();
}

TLookupItem* TLookupList::FindByName(const QString& text) const
{
    // A linear search with ASCII case ignored, matching either the shown name or the sort form, so
    // "beatles, the" finds the entry shown as "The Beatles"; the first match in the current order
    // wins.
    const QString wanted = LowerAscii(text);
    for (TDataItem* entry : m_items) {
        auto* item = static_cast<TLookupItem*>(entry);
        if (LowerAscii(item->Name()) == wanted || LowerAscii(item->GetSortName()) == wanted)
            return item;
    }
    return nullptr;
}

TLookupItem* TLookupList::FindOrAdd(const QString& text)
{
    // The input is trimmed first, so " Jazz " looks for and adds "Jazz"; blank input returns
    // nullptr.
    const QString trimmed = TrimText(text);
    if (trimmed.isEmpty())
        return nullptr;
    if (TLookupItem* found = FindByName(trimmed))
        return found;
    return AddByName(trimmed);
}

TLookupItem* TLookupList::FindLookupByID(int id) const
{
    return static_cast<TLookupItem*>(FindByID(id));
}

void TLookupList::FillStrings(std::vector<TStringEntry>& strings, bool namesOnly)
{
    // Sorting first puts equal sort forms next to each other, which the duplicate check below
    // relies on.
    SortBySortName();
    strings.clear();
    strings.reserve(m_items.size());
    QString previousSortName;
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto* item = static_cast<TLookupItem*>(m_items[i]);
        // namesOnly lists the shown names in sort order, without telling equal ones apart.
        if (namesOnly) {
            strings.push_back({item->Name(), item});
            continue;
        }
        const QString sortName = item->GetSortName();
        // Equal sort forms get the shown name appended on both the earlier and the new entry: two
        // entries sorting as "Doe, Jane" and shown as "Jane Doe" and "Doe, Jane" become "Doe, Jane
        // (Jane Doe)" and "Doe, Jane (Doe, Jane)". A third match rewrites the previous text to the
        // same value.
        if (i > 0 && sortName == previousSortName) {
            TStringEntry& before = strings.back();
            before.Text = QStringLiteral("%1 (%2)").arg(previousSortName, before.Item->Name());
            strings.push_back({QStringLiteral("%1 (%2)").arg(sortName, item->Name()), item});
        } else {
            strings.push_back({sortName, item});
        }
        previousSortName = sortName;
    }
}

void TLookupList::ResetUsage()
{
    for (TDataItem* item : m_items)
        static_cast<TLookupItem*>(item)->SetUsageCount(0);
}

void TLookupList::CountUsageInList(const TDataField* field)
{
    // Each item counts its own use for the field; the counter is local and its result is
    // discarded.
    int counter = 0;
    for (TDataItem* item : m_items)
        item->CountUsage(field, true, counter, false);
}

void TLookupList::MergeFrom(TLookupListInfo* otherInfo, TRootItem* otherRoot)
{
    // Without the other descriptor or the other root nothing is merged.
    if (!otherInfo || !otherRoot)
        return;
    TLookupList* otherList = otherInfo->List();
    // FindByName by hash: the first entry whose name or sort name matches. Entries taken over
    // join it, so a name that repeats in the other list meets the entry taken over first.
    std::unordered_map<QString, TLookupItem*> byName;
    const auto remember = [&byName](TLookupItem* item) {
        byName.emplace(LowerAscii(item->Name()), item);
        byName.emplace(LowerAscii(item->GetSortName()), item);
    };
    for (TDataItem* entry : m_items)
        remember(static_cast<TLookupItem*>(entry));
    std::vector<TDataItem*> adopted;
    std::unordered_map<TLookupItem*, TLookupItem*> replacements;
    for (TDataItem* entry : *otherList) {
        auto* otherItem = static_cast<TLookupItem*>(entry);
        // Only the other entry's shown name is looked up, against both the shown names and the
        // sort forms held here. Example: with "jazz" here and "Jazz" and "Blues" there, "Jazz"
        // maps to the local entry and "Blues" is taken over.
        const auto found = byName.find(LowerAscii(otherItem->Name()));
        if (found == byName.end()) {
            adopted.push_back(otherItem);
            remember(otherItem);
        } else if (found->second != otherItem) {
            // The other entry stays in its own list; below, books that point at it are switched to
            // the local match.
            replacements.emplace(otherItem, found->second);
        }
    }
    for (std::unique_ptr<TDataItem>& moved : otherList->TakeItems(adopted)) {
        // Moved entries drop their old ID and are re-homed here before this list takes ownership.
        moved->SetID(-1);
        moved->SetOwner(this);
        moved->SetContainer(this);
        AddOwned(std::move(moved));
    }
    // The other books let go of the entries that stay behind, in one walk: the same levels as
    // the books' own ReplaceLookupItem (the book itself, then its sections).
    if (!replacements.empty()) {
        for (int fieldID : otherInfo->FieldIDs()) {
            const TDataField* field = otherRoot->MetaInfo().FieldByID(fieldID);
            if (!field)
                continue;
            // One scratch list serves each field and is cleared for each book.
            TDataRefList sections;
            for (TDataItem* book : otherRoot->Items()) {
                if (field->HasLevel(lvMain))
                    book->ReplaceLookupItems(field, replacements);
                if (field->HasLevel(lvSection)) {
                    sections.Clear();
                    book->AddSubItemsTo(sections);
                    for (TDataItem* section : sections)
                        section->ReplaceLookupItems(field, replacements);
                }
            }
        }
    }
    // Entries taken over were appended at the end, so the list is re-sorted.
    SortBySortName();
}

// ---------------------------------------------------------------------------------------------
// Concrete lists

std::unique_ptr<TLookupItem> TSortLookupList::CreateItem()
{
    return std::make_unique<TSortLookupItem>(this, this);
}

std::unique_ptr<TLookupItem> TURLLookupList::CreateItem()
{
    return std::make_unique<TURLLookupItem>(this, this);
}

std::unique_ptr<TLookupItem> TPersonLookupList::CreateItem()
{
    return std::make_unique<TPersonLookupItem>(this, this);
}

void TYearLookupList::FillDefaults()
{
    // Adds 56 entries, one for each year from 1950 to 2005, each through AddByName.
    for (int year = 1950; year <= 2005; ++year)
        AddByName(QString::number(year));
}

// ---------------------------------------------------------------------------------------------
// TCreditList

TCreditList::TCreditList(TDataObject* owner, TDataObject* container, int maxCount)
    : TDataList(owner, container)
    , m_maxCount(maxCount <= 0 ? 2147483647 : maxCount)
{
}

int TCreditList::Add(TDataItem* item)
{
    // When the count reaches the limit, ECreditlistLimit is raised; a non-positive limit given to
    // the constructor became the largest int.
    if (Count() >= m_maxCount)
        throw ECreditlistLimit();
    return TDataList::Add(item);
}

std::unique_ptr<TCreditItem> TCreditList::CreateItem()
{
    return std::make_unique<TCreditItem>(this, this);
}

TDataItem* TCreditList::AddNew()
{
    if (IsFull())
        return nullptr; // the new credit would be refused; nothing is made
    std::unique_ptr<TCreditItem> credit = CreateItem();
    TCreditItem* raw = credit.get();
    AddOwned(std::move(credit));
    return raw;
}

TDataItem* TCreditList::LoadItem(TCryptReader& reader)
{
    std::unique_ptr<TCreditItem> credit = CreateItem();
    credit->LoadFromStream(reader);
    // The credit is read in full so the stream stays in step, then dropped when its person could
    // not be found or the list is full; the unique_ptr frees it.
    if (!credit->Person() || IsFull())
        return nullptr;
    TCreditItem* raw = credit.get();
    AddOwned(std::move(credit));
    return raw;
}

void TCreditList::CopyTo(TCreditList& target) const
{
    // The target is cleared and takes this list's owner and container; each credit is duplicated
    // without keeping IDs and shares the same person entries.
    target.FreeAll();
    target.SetOwner(Owner());
    target.SetContainer(Container());
    for (TDataItem* credit : m_items) {
        auto copy = credit->Duplicate(&target, &target, false);
        target.AddOwned(std::move(copy));
    }
}

QString TCreditList::GetRoleText(int role) const
{
    QString text;
    for (TDataItem* entry : m_items) {
        auto* credit = static_cast<TCreditItem*>(entry);
        if (credit->Role() != role)
            continue;
        if (!text.isEmpty())
            text += QLatin1String("; ");
        // Example: the persons "Doe, Jane" and "Roe, Ann" in the role give "Doe, Jane; Roe, Ann".
        text += credit->GetCaption();
    }
    return text;
}

void TCreditList::MergeDuplicate(TCreditItem*, TCreditItem*) {}

void TCreditList::CountRoleUsage(int role, int& counter) const
{
    // Each person in the role gains one use; the counter rises once per list that has none, so it
    // counts the lists lacking the role.
    bool anyPerson = false;
    for (TDataItem* entry : m_items) {
        auto* credit = static_cast<TCreditItem*>(entry);
        if (credit->Role() == role && credit->Person()) {
            credit->Person()->IncUsage();
            anyPerson = true;
        }
    }
    if (!anyPerson)
        ++counter;
}

TCreditItem* TCreditList::AddCredit(int role, TLookupItem* person)
{
    if (!person)
        return nullptr;
    // An existing pair is returned instead of a duplicate. AddNew yields nullptr when the list is
    // full, and that null is returned.
    if (TCreditItem* existing = FindCredit(role, person))
        return existing;
    auto* credit = static_cast<TCreditItem*>(AddNew());
    if (credit) {
        credit->SetRole(role);
        credit->SetPerson(person);
    }
    return credit;
}

TCreditItem* TCreditList::FindCredit(int role, const TLookupItem* person) const
{
    for (TDataItem* entry : m_items) {
        auto* credit = static_cast<TCreditItem*>(entry);
        if (credit->Role() == role && credit->Person() == person)
            return credit;
    }
    return nullptr;
}

TLookupItem* TCreditList::FirstPersonOfRole(int role) const
{
    for (TDataItem* entry : m_items) {
        auto* credit = static_cast<TCreditItem*>(entry);
        if (credit->Role() == role)
            return credit->Person();
    }
    return nullptr;
}

bool TCreditList::HasNoRole(int role) const
{
    return CountRole(role) == 0;
}

bool TCreditList::HasCredit(int role, const TLookupItem* person) const
{
    // With a null person this asks whether the role is empty.
    return person ? FindCredit(role, person) != nullptr : HasNoRole(role);
}

int TCreditList::CountRole(int role) const
{
    return int(std::count_if(m_items.begin(), m_items.end(),
                             [role](TDataItem* entry) { return static_cast<TCreditItem*>(entry)->Role() == role; }));
}

void TCreditList::SetCredit(int role, TLookupItem* person, int mode, TLookupItem* oldPerson)
{
    // Mode 0 adds. Mode 1 repoints oldPerson's credit to person, or adds one when there is none.
    // Mode 2 removes every credit of the role. Other modes do nothing.
    switch (mode) {
    case 0:
        AddCredit(role, person);
        break;
    case 1:
        if (TCreditItem* credit = FindCredit(role, oldPerson))
            credit->SetPerson(person);
        else
            AddCredit(role, person);
        break;
    case 2:
        // Walking backwards keeps the indexes valid while credits are freed.
        for (int i = Count() - 1; i >= 0; --i) {
            if (Credit(i)->Role() == role)
                FreeItem(Credit(i));
        }
        break;
    default:
        break;
    }
}

bool TCreditList::IsSameList(const TCreditList& other) const
{
    // Order counts: the same credits in another order are not the same list.
    if (other.Count() != Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        if (!Credit(i)->IsSameItem(other.Credit(i)))
            return false;
    }
    return true;
}

void TCreditList::MoveRoleToRefList(TLookupItemRefList& refList)
{
    // The index moves on only when a credit is kept, so the credit that takes a freed one's slot
    // is checked next.
    for (int i = 0; i < Count();) {
        TCreditItem* credit = Credit(i);
        if (credit->Role() == refList.FieldID()) {
            refList.Add(credit->Person());
            FreeItem(credit);
        } else {
            ++i;
        }
    }
}

void TCreditList::AddRefListAsRole(const TLookupItemRefList& refList)
{
    // The role is the ref list's field ID; AddCredit does not duplicate pairs that already exist.
    for (int i = 0; i < refList.Count(); ++i)
        AddCredit(refList.FieldID(), refList.Item(i));
}

// ---------------------------------------------------------------------------------------------
// TLookupItemRefList

TLookupItemRefList::TLookupItemRefList(TDataObject* owner, TDataObject* container, int fieldID)
    : TDataRefList(owner, container)
    , m_fieldID(fieldID)
{
}

int TLookupItemRefList::Add(TDataItem* item)
{
    // Null entries are ignored and reported as -1.
    if (!item)
        return -1;
    return TDataRefList::Add(item);
}

TLookupList* TLookupItemRefList::ServingList() const
{
    TRootItem* root = GetRoot();
    // The lookup list that resolves IDs for this field, or null without a root.
    return root ? root->LookupListForFieldID(m_fieldID) : nullptr;
}

void TLookupItemRefList::SaveToStream(TCryptWriter& writer)
{
    writer.WriteListBegin();
    // Only IDs are written between the list markers.
    for (TDataItem* item : m_items)
        writer.WriteInteger(item->GetID());
    writer.WriteListEnd();
}

void TLookupItemRefList::LoadFromStream(TCryptReader& reader)
{
    TLookupList* list = ServingList();
    // An entry named twice says nothing more; a damaged or hostile file naming one genre two
    // million times would otherwise make every later step (showing, exporting) that much work.
    std::unordered_set<TLookupItem*> seen;
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        const int id = reader.ReadInteger();
        // IDs with no matching entry are skipped; without a serving list every ID is read and
        // dropped, so the stream still stays in step.
        TLookupItem* item = list ? list->FindLookupByID(id) : nullptr;
        if (item && seen.insert(item).second)
            Add(item);
    }
    reader.ReadListEnd();
}

QString TLookupItemRefList::GetText() const
{
    QString text;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            text += QLatin1String("; ");
        text += m_items[i]->GetCaption();
    }
    return text;
}

TLookupItem* TLookupItemRefList::First() const
{
    return m_items.empty() ? nullptr : static_cast<TLookupItem*>(m_items.front());
}

void TLookupItemRefList::SetItem(int position, TLookupItem* item)
{
    // The change is signalled before the slot is overwritten; the caller must pass a position from
    // 0 to Count()-1.
    Changed();
    m_items[size_t(position)] = item;
}

bool TLookupItemRefList::IsSameList(const TLookupItemRefList& other) const
{
    if (other.Count() != Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        if (!m_items[size_t(i)]->IsSameItem(other.m_items[size_t(i)]))
            return false;
    }
    return true;
}

bool TLookupItemRefList::IsFull() const
{
    TRootItem* root = GetRoot();
    const TDataField* field = root ? root->MetaInfo().FieldByID(m_fieldID) : nullptr;
    // The list is full once its count reaches the field's MaxCount; with no root or no field it is
    // never full.
    return field && Count() >= field->MaxCount();
}

void TLookupItemRefList::SetValue(TLookupItem* item, TLookupItem* oldItem, int mode)
{
    // Mode 0 adds. Mode 1 removes oldItem when one is given and adds item, but a null item clears
    // the whole list. Mode 2 clears. Other modes do nothing.
    switch (mode) {
    case 0:
        Add(item);
        break;
    case 1:
        if (oldItem)
            Remove(oldItem);
        if (item)
            Add(item);
        else
            Clear();
        break;
    case 2:
        Clear();
        break;
    default:
        break;
    }
}

void TLookupItemRefList::CountUsage(int& counter) const
{
    // Each referenced entry gains one use; the counter counts the lists that reference nothing.
    for (TDataItem* item : m_items)
        static_cast<TLookupItem*>(item)->IncUsage();
    if (m_items.empty())
        ++counter;
}

int TLookupItemRefList::CompareLists(const TLookupItemRefList* first, const TLookupItemRefList* second)
{
    // Compares position by position on sort forms, treating a null list or a missing position as
    // empty text. Example: [Doe, Roe] against [Doe] ties at the first position, and "Roe" against
    // empty text decides.
    const int a = first ? first->Count() : 0;
    const int b = second ? second->Count() : 0;
    for (int i = 0; i < std::max(a, b); ++i) {
        const QString left = i < a ? first->Item(i)->GetSortName() : QString();
        const QString right = i < b ? second->Item(i)->GetSortName() : QString();
        const int c = CompareLocaleText(left, right);
        if (c != 0)
            return c;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Descriptors

TLookupListInfo::TLookupListInfo(TDataObject* owner, int id, const QString& name, TLookupList* list, int fieldID,
                                 int groupIndex)
    : TDataItem(owner, owner)
    , m_name(name)
    , m_list(list)
    , m_fieldIDs{fieldID}
    , m_groupIndex(groupIndex)
{
    // The owner is also the container. The given ID is applied after construction, and m_fieldIDs
    // starts with the one field; AddFieldID adds more.
    SetID(id);
}

std::unique_ptr<TDataItem> TLookupListInfo::CreateSameClass(TDataObject* owner, TDataObject*) const
{
    // The blank copy has no list, no name and field ID 0.
    return std::make_unique<TLookupListInfo>(owner, -1, QString(), nullptr, 0, 0);
}

QString TLookupListInfo::GetFieldsCaption(bool removeAmpersands) const
{
    TRootItem* root = GetRoot();
    QStringList labels;
    for (int id : m_fieldIDs) {
        const TDataField* field = root ? root->MetaInfo().FieldByID(id) : nullptr;
        if (field)
            labels.append(field->GetLabel());
    }
    // Joins the labels of the served fields with a backslash: "&Author" and "&Editor" become
    // "Author\Editor" when ampersands are removed. Field IDs without a field are left out.
    QString caption = labels.join(QLatin1Char('\\'));
    if (removeAmpersands)
        caption.remove(QLatin1Char('&'));
    return caption;
}

TLookupListInfo* TLookupListInfoList::FindByFieldID(int id) const
{
    for (TDataItem* entry : m_items) {
        auto* info = static_cast<TLookupListInfo*>(entry);
        // The first descriptor that lists the field wins.
        if (info->FieldIDs().contains(id))
            return info;
    }
    return nullptr;
}

TLookupListInfo* TLookupListInfoList::FindByField(const TDataField* field) const
{
    return field ? FindByFieldID(field->FieldID()) : nullptr;
}

bool TLookupListInfoList::AddFieldToInfo(int id, int newID)
{
    TLookupListInfo* info = FindByFieldID(id);
    if (!info)
        return false;
    // Returns false when no descriptor serves id; otherwise newID joins that descriptor, so both
    // fields share its list.
    info->AddFieldID(newID);
    return true;
}
