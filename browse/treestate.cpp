/*
 * Resets a state node to empty with its children dropped, and a whole state to the top node
 * expanded and selected.
 */
#include "treestate.h"

void TStateNode::Clear()
{
    Children.clear();
    ContainsSelection = false;
    Selected = false;
    Expanded = false;
    Index = -1;
    ItemID = -1;
    Text.clear();
}

void TState::Clear()
{
    RootState.Clear();
    RootState.Selected = true;
    RootState.Expanded = true;
    SelectedRow = -1;
    SelectedItemID = -1;
    TopRow = -1;
    SelectedNodeID = -1;
}
