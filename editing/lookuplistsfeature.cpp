/*
 * Registers the main window's lookup-list commands and carries them out. RegisterCommands stores
 * the services pointer that every handler, enabled test and caption callback reads later, so it
 * must run before any of them is called. Each manager command ends in ManageList: it finds a
 * descriptor by ID, runs the manager with vectors for released items and changes, names the undo
 * step when every change went into one item, and commits. Editing a folder's item goes through the
 * item dialog and commits only when that dialog reports a change. Dynamic captions are recomputed
 * from the current selection or descriptor each time they are asked for.
 */
#include "lookuplistsfeature.h"

#include "lookupitemdialogs.h"
#include "lookuplistmanager.h"

#include "uikit/windowservices.h"

#include "model/lookup.h"
#include "model/rootitem.h"

#include <algorithm>

void TLookupListsFeature::RegisterCommands(TCommandRegistry& r, IMainWindowServices& services)
{
    // Set before any callback is built: every lambda below captures this and reads m_services only
    // when it is called.
    m_services = &services;
    auto hasRoot = [this] { return m_services->CollectionRoot() != nullptr; };

    r.AddCommand({.Name = "acEditLookupLists",
        .Caption = "Edit &Lists...",
        .Hint = "Edit Lists",
        .Icon = "format-list-unordered",
        .Places = {{"tbEdit", 200}},
        .Run = [this](bool) { ManageList(-1); },
        .Enabled = hasRoot});

    // A factory of predicates: folderGiven(false) tests the tree's selection and folderGiven(true)
    // the list's. Each result is evaluated whenever enabled or visible state is queried, and is
    // true only while that folder has an item.
    auto folderGiven
        = [this](bool inList) { return [this, inList] { return m_services->SelectedFolder(inList).Item != nullptr; }; };
    r.AddCommand({.Name = "acEditLookupItemFromTree",
        .Caption = "Edit &Lookup Item...",
        .Hint = "Edit Lookup Item",
        .Icon = "edit-rename",
        .Places = {{"pmTree", 170}},
        .Run = [this](bool) { EditFolderItem(false); },
        .Enabled = folderGiven(false),
        .Visible = folderGiven(false),
        .DynamicCaption = [this] { return FolderCaption(false, "Edit %1...", "Edit Lookup Item"); }});
    r.AddCommand({.Name = "acManageLookupListFromTree",
        .Caption = "&Manage Lookup List...",
        .Icon = "format-list-unordered",
        .Places = {{"pmTree", 180}},
        .Run = [this](bool) { ManageFolderList(false); },
        .Enabled = folderGiven(false),
        .Visible = folderGiven(false),
        .DynamicCaption = [this] { return FolderCaption(false, "Manage %1 List...", "Manage Lookup List"); }});
    r.AddCommand({.Name = "acEditLookupItemFromList",
        .Caption = "Edit &Lookup Item...",
        .Hint = "Edit Lookup Item",
        .Icon = "edit-rename",
        .Places = {{"pmList", 200}},
        .Run = [this](bool) { EditFolderItem(true); },
        .Enabled = folderGiven(true),
        .Visible = folderGiven(true),
        .DynamicCaption = [this] { return FolderCaption(true, "Edit %1...", "Edit Lookup Item"); }});
    r.AddCommand({.Name = "acManageLookupListFromList",
        .Caption = "&Manage Lookup List...",
        .Icon = "format-list-unordered",
        .Places = {{"pmList", 210}},
        .Run = [this](bool) { ManageFolderList(true); },
        .Enabled = folderGiven(true),
        .Visible = folderGiven(true),
        .DynamicCaption = [this] { return FolderCaption(true, "Manage %1 List", "Manage Lookup List"); }});

    // The "&Lists" menu: a submenu per group of lookup lists, an entry per list in the order of
    // their captions. The window keeps its collection object, so the lists are known now.
    r.AddMenu({.Name = "miLists", .Caption = "&Lists", .Order = 600});
    // With no collection open at registration, the Lists menu stays empty, because its entries are
    // built only from the collection present now.
    const TRootItem* root = services.CollectionRoot();
    if (!root)
        return;
    const TMetaInfo& meta = root->MetaInfo();
    const TLookupListInfoList& infos = meta.LookupLists();
    // Groups go by their index in LookupListGroups. A list whose GroupIndex matches no group gets
    // no entry, and a group without lists gets no submenu.
    for (int group = 0; group < meta.LookupListGroups.size(); ++group) {
        std::vector<std::pair<QString, int>> entries;
        for (int i = 0; i < infos.Count(); ++i) {
            if (infos.Info(i)->GroupIndex() == group)
                entries.emplace_back(infos.Info(i)->GetFieldsCaption(), infos.Info(i)->GetID());
        }
        if (entries.empty())
            continue;
        // Compared with ampersands removed so that mnemonics do not change the order; for example,
        // "&Title" sorts as "Title". The sort is stable, so equal captions keep the descriptors'
        // order.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return QString(a.first).remove(QLatin1Char('&')).compare(QString(b.first).remove(QLatin1Char('&'))) < 0;
        });
        const QString menu = QStringLiteral("miListsGroup%1").arg(group);
        // All in one group of the Lists menu: no separators between the submenus.
        r.AddMenu({.Name = menu,
            .Caption = meta.LookupListGroups.at(group),
            .Container = "miLists",
            .Order = std::min(group, 99)});
        for (size_t i = 0; i < entries.size(); ++i) {
            const int id = entries[i].second;
            r.AddCommand({.Name = QStringLiteral("miLookupList%1").arg(id),
                .Caption = QStringLiteral("%1 List...").arg(entries[i].first),
                .Hint = entries[i].first,
                .Icon = "format-list-unordered",
                .Places = {{menu, int(std::min<size_t>(i, 99))}},
                .Run = [this, id](bool) { ManageList(id); },
                // Field names the user changes later show at once.
                .DynamicCaption =
                    [this, id, caption = entries[i].first] {
                        // The descriptor is looked up by ID each time the caption is shown. When
                        // it is gone, the caption captured at registration is used.
                        const TLookupListInfo* info = InfoOfID(id);
                        return QStringLiteral("%1 List...").arg(info ? info->GetFieldsCaption() : caption);
                    }});
        }
    }
}

QString TLookupListsFeature::FolderCaption(bool inList, const char* pattern, const char* none) const
{
    const TFolderSelection folder = m_services->SelectedFolder(inList);
    // A selection without a field gets the fixed fallback, e.g. "Edit Lookup Item". Otherwise the
    // field's label fills %1 in the pattern.
    if (!folder.Field)
        return QString::fromLatin1(none);
    return QString::fromLatin1(pattern).arg(folder.Field->GetLabel());
}

TLookupListInfo* TLookupListsFeature::InfoOfID(int descriptorID) const
{
    TRootItem* root = m_services->CollectionRoot();
    const TLookupListInfoList* infos = root ? &root->MetaInfo().LookupLists() : nullptr;
    // A negative ID (the -1 from "Edit &Lists...") or a missing collection ends the loop at once
    // and yields null. The manager then opens the stored list, or else the first one.
    for (int i = 0; infos && i < infos->Count() && descriptorID >= 0; ++i) {
        if (infos->Info(i)->GetID() == descriptorID)
            return infos->Info(i);
    }
    return nullptr;
}

void TLookupListsFeature::ManageList(int descriptorID)
{
    TRootItem* root = m_services->CollectionRoot();
    if (!root)
        return;
    TLookupListInfo* info = InfoOfID(descriptorID);
    // Items merged away stay alive until the window has rebuilt without them.
    std::vector<std::unique_ptr<TDataItem>> released;
    TLookupChanges changes;
    // False means nothing changed, so no undo step is named or committed.
    if (!ExecuteLookupListManager(m_services->DialogOwner(), *root, m_services->Settings(), info, &released, &changes))
        return;
    // Entries merged into one are named so in Edit > Undo; anything else is named from what changed.
    TLookupItem* into = changes.empty() ? nullptr : changes.begin()->second;
    const bool oneMerge = into && std::all_of(changes.begin(), changes.end(), [into](const auto& change) {
        return change.second == into;
    });
    const TLookupListInfoList& infos = root->MetaInfo().LookupLists();
    // The list that holds the target supplies the noun for the name. If no list contains it, no
    // name is set.
    for (int i = 0; oneMerge && i < infos.Count(); ++i) {
        if (infos.Info(i)->List()->IndexOf(into) >= 0) {
            // n counts the items merged away; the "s" is added only when n is above 1.
            const int n = int(changes.size());
            m_services->NameNextChange(QStringLiteral("Merge %1 %2%3 into \"%4\"")
                                           .arg(n)
                                           .arg(infos.Info(i)->Name(), n == 1 ? QString() : QStringLiteral("s"),
                                               into->GetShortCaption()));
            break;
        }
    }
    // released is destroyed only when this function returns, so the items it took over stay alive
    // through this commit.
    m_services->CommitChange(nullptr);
}

void TLookupListsFeature::ManageFolderList(bool inList)
{
    TRootItem* root = m_services->CollectionRoot();
    const TFolderSelection folder = m_services->SelectedFolder(inList);
    // Needs a collection and a selected folder with both an item and a field; otherwise the
    // command does nothing.
    if (!root || !folder.Item || !folder.Field)
        return;
    // A field with no lookup list descriptor stops here. It does not fall back to the stored list,
    // which passing a null descriptor on would do.
    TLookupListInfo* info = root->MetaInfo().LookupLists().FindByField(folder.Field);
    if (!info)
        return;
    ManageList(info->GetID());
}

void TLookupListsFeature::EditFolderItem(bool inList)
{
    TRootItem* root = m_services->CollectionRoot();
    const TFolderSelection folder = m_services->SelectedFolder(inList);
    if (!root || !folder.Item || !folder.Field)
        return;
    TLookupList* list = root->LookupListForField(folder.Field);
    const QString caption = QStringLiteral("Edit ") + folder.Field->GetDisplayLabel();
    // Commits only when the item dialog returns true.
    if (ExecuteLookupItemDialog(
            m_services->DialogOwner(), folder.Field, folder.Item, list, caption, m_services->Settings()))
        m_services->CommitChange(nullptr);
}
