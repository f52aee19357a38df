#pragma once

// What the folder tree and the item list looked like before a rebuild, so that the rebuilt
// tree can be brought back to where the user was: expanded and selected nodes by the IDs of
// their objects, and the list's focused row.

#include <QString>

#include <memory>
#include <vector>

class TStateNode
{
public:
    void Clear();

    int Index = -1;
    int ItemID = -1;
    QString Text;
    bool ContainsSelection = false;
    bool Selected = false;
    bool Expanded = false;
    std::vector<std::unique_ptr<TStateNode>> Children;
};

class TState
{
public:
    TState() { Clear(); }
    // A cleared state restores to the top node, expanded and selected.
    void Clear();

    TStateNode RootState;
    int SelectedRow = -1;
    int SelectedItemID = -1;
    int TopRow = -1;
    int SelectedNodeID = -1;
};
