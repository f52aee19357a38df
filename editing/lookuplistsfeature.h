#pragma once

// The main window's commands on lookup lists: "Edit &Lists..." and the "&Lists" menu (one entry
// per lookup list) open the lookup list manager; the tree's and the list's popup menus edit the
// lookup item of a folder or manage its list.

#include "uikit/commands.h"

class TLookupListInfo;

class TLookupListsFeature final : public ICommandFeature
{
public:
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;

private:
    // Opens the manager on the descriptor with that ID (-1: the stored one) and commits a change.
    void ManageList(int descriptorID);
    TLookupListInfo* InfoOfID(int descriptorID) const;
    void ManageFolderList(bool inList);
    void EditFolderItem(bool inList);
    QString FolderCaption(bool inList, const char* pattern, const char* none) const;

    IMainWindowServices* m_services = nullptr;
};
