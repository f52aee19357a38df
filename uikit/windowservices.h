#pragma once

// What a feature may ask of the main window. Feature dialogs see only this interface, never the
// window class: the collection root, the settings, what is selected, the owner for dialogs, and
// the one call that makes a change of the collection stick.

#include "model/fields.h"

#include <QString>

#include <functional>

class QWidget;
class TCommandRegistry;
class TFilterFieldRefList;
class TDataItem;
class TDataRefList;
class TDataFieldRefList;
class TLookupItem;
class TRegIniFile;
class TRootItem;

// A folder of lookup items in the tree (the selected node) or in the list (the focused folder row).
struct TFolderSelection
{
    // The folder field of that place, or null: in the tree the field the selected node's level
    // groups by, in the list the field whose folders the list shows.
    const TDataField* Field = nullptr;
    // The folder's lookup item; null for "[None]", for no folder at all and for rows that are not folders.
    TLookupItem* Item = nullptr;
};

// Fills a new item after its defaults, before its dialog shows it.
using TItemPrefill = std::function<void(TDataItem& item)>;

class IMainWindowServices
{
public:
    virtual ~IMainWindowServices() = default;

    // The collection of the window (owned by the window), or null while there is none.
    virtual TRootItem* CollectionRoot() const = 0;
    virtual TRegIniFile& Settings() const = 0;
    // Books (lvMain) or their stories and articles (lvSection).
    virtual TLevel CurrentViewLevel() const = 0;
    // The object item commands act on: the focused book or story, never a folder; may be null.
    virtual TDataItem* CurrentItem() const = 0;
    // Appends the objects of the selected rows in row order.
    virtual void SelectedItems(TDataRefList& list) const = 0;
    // The parent of the feature's dialogs.
    virtual QWidget* DialogOwner() const = 0;
    // After a change of the collection: saves it (Save As when it has no file yet), rebuilds the
    // tree, brings back what was expanded, selects select (when given) and updates the commands.
    // False when the collection could not be saved.
    virtual bool CommitChange(TDataItem* select) = 0;
    // The window's commands follow a state a feature changed without changing the collection.
    virtual void UpdateCommands() = 0;
    // True while a node of the folder tree is selected (commands that add need a place).
    virtual bool HasSelectedNode() const = 0;
    // Before a book is added by any means: offers a new collection in place of the demo.
    virtual void CheckDemoCollection() = 0;
    // Objects the window shows are about to be freed: it lets go of them until CommitChange.
    virtual void BeginCollectionChange() = 0;
    // The lookup folder selected in the tree (inList false) or focused in the list (inList true).
    virtual TFolderSelection SelectedFolder(bool inList) const = 0;
    // The window's filter of a level (2 books, 3 stories), null for none. A feature may switch it
    // off for a while but gives it back as it found it.
    virtual TFilterFieldRefList* LevelFilter(int level) const = 0;
    // The field of the first folder level of the current view, null without folders.
    virtual const TDataField* FirstFolderField() const = 0;
    // A text of the feature's own in the status bar, in a pane named name; empty hides it.
    virtual void SetStatusText(const QString& name, const QString& text) = 0;
    // Selects the item in tree and list; a filter that hides it is switched off first.
    virtual void ShowItem(TDataItem* item) = 0;
    // The field selection dialog on a field list of a feature's own ("for printing" as title
    // suffix); true when OK changed the list.
    virtual bool SelectFields(TDataFieldRefList& list, const QString& titleSuffix) = 0;
    // After a feature changed the window's filter: the tree and the list follow it.
    virtual void FilterChanged() = 0;
    // The feature that adds items offers its Add here, so that other features can open it.
    virtual void SetItemAdder(std::function<bool(const TItemPrefill&)> adder) = 0;
    // Add on a new item that prefill fills first; true when the item was added, false also
    // when no feature adds items.
    virtual bool AddItem(const TItemPrefill& prefill) = 0;

    // Every CommitChange is a step that Edit > Undo takes back. The name the next one shows in
    // the menu ("Convert Currency"); without one the step is named from what it changed.
    virtual void NameNextChange(const QString& name) { (void)name; }
    // The commits between these two make one step, named name (a batch that saves each book
    // as it goes). Groups may nest; the outermost one names the step.
    virtual void BeginChangeGroup(const QString& name) { (void)name; }
    virtual void EndChangeGroup() { }
    // Whether a change that writes about this many books can still be undone; a feature asks
    // before a large import or update, so that the user hears it before confirming.
    virtual bool CanUndoChangeOf(int books) const { (void)books; return true; }
};

// Whether a change that writes about this many books may go ahead: it can be undone, or the
// user, told that it cannot (what: "An import of 214 books"), agrees (question: "Import the
// books anyway?").
bool MayChangeBooks(const IMainWindowServices& services, int books, const QString& what, const QString& question);
