// What happens after a change: the tree is rebuilt and what was open and selected comes back, the
// commands, title, status bar and details follow the selection.

#include "mainbase.h"

#include "fieldnames.h"
#include "uikit/selectfields.h"

#include "detailspanel.h"
#include "filterdialog.h"
#include "folderbrowser.h"
#include "prefsdialog.h"

#include "browse/folderlogic.h"
#include "uikit/accesskeys.h"
#include "uikit/appfolders.h"
#include "uikit/commands.h"
#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "uikit/formplacement.h"
#include "uikit/appearance.h"
#include "uikit/mainimages.h"
#include "uikit/prefs.h"
#include "uikit/processwindow.h"
#include "uikit/sizepanel.h"

#include "model/errors.h"
#include "model/fields.h"
#include "model/filters.h"
#include "model/loan.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "model/undohistory.h"
#include "output/templates.h"
#include "util/collectionlock.h"
#include "util/flagscope.h"
#include "util/helpers.h"
#include "util/projectsite.h"
#include "util/regini.h"

#include "util/fileidentity.h"
#include "util/savefile.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

void TfmMainBase::SaveState()
{
    // m_state holds a single saved browser state, and each call overwrites it.
    m_browser->SaveState(m_state);
}

void TfmMainBase::RebuildTree()
{
    TBusyScope busy;
    m_browser->RebuildTree();
}

void TfmMainBase::RestoreState(TDataItem* item, bool select)
{
    TBusyScope busy;
    {
        // Updating is held through TFlagScope only while the browser restores.
        // CheckCollectionOnDisk postpones itself while Updating is set.
        TFlagScope updating(Updating);
        m_browser->RestoreState(m_state, item, select);
    }
    UpdateStatusBar();
}

bool TfmMainBase::CommitChange(TDataItem* select)
{
    // A feature that freed shown objects asked for the list to let go first; the state it
    // restores then is the one saved before that.
    if (ListReady)
        SaveState();
    // The change is recorded before the save, so the history gets the step even when
    // SaveCollection fails.
    RecordChange();
    // The generation and ID are taken before the save. If book 7 became book 12 in the merged
    // file, m_takenOverIDs maps 7 to 12. An ID missing from the map is looked up unchanged.
    const int generation = m_collectionGeneration;
    const int selectID = select ? select->GetID() : -1;
    const bool saved = SaveCollection();
    // Taking the change over into a file changed elsewhere reads the collection anew: the
    // object to select is found again by its ID.
    if (generation != m_collectionGeneration)
        select = selectID >= 0 ? m_root->Items().FindByID(m_takenOverIDs.value(selectID, selectID)) : nullptr;
    // ListReady is set whatever the save returned, because the tree is rebuilt from m_root either
    // way.
    ListReady = true;
    RebuildTree();
    RestoreState(select, true);
    UpdateTitle();
    UpdateActions();
    return saved;
}

void TfmMainBase::ShowItem(TDataItem* item)
{
    TFilterFieldRefList* filter = GetFilter(ViewLevel);
    // A filter that would hide the item is switched off so the item can be shown.
    if (item && filter && filter->IsActive() && !filter->Matches(item))
        EnableFilter(false);
    SaveState();
    RestoreState(item, true);
    UpdateActions();
}

bool TfmMainBase::SelectFields(TDataFieldRefList& list, const QString& titleSuffix)
{
    return ExecuteSelectFields(list, titleSuffix, this, &Settings());
}

void TfmMainBase::BeginCollectionChange()
{
    // A second change before CommitChange keeps the state saved by the first: the list is
    // cleared by then, and its state is no state to come back to.
    if (ListReady)
        SaveState();
    BeginListChange();
}

const TDataField* TfmMainBase::FirstFolderField() const
{
    const TGroupFieldRefList* folders = GetFolderFields(ViewLevel);
    // This returns nullptr when the view level has no folder fields or the list is empty.
    return folders && folders->Count() > 0 ? folders->GroupField(0)->Field() : nullptr;
}

void TfmMainBase::SetStatusText(const QString& name, const QString& text)
{
    // Panes are found by object name. The first call creates a permanent pane, and empty text
    // hides the pane without removing it.
    auto* pane = statusBar()->findChild<QLabel*>(name);
    if (!pane) {
        pane = new QLabel(statusBar());
        pane->setObjectName(name);
        statusBar()->addPermanentWidget(pane);
    }
    pane->setText(text);
    pane->setVisible(!text.isEmpty());
}

bool TfmMainBase::HasSelectedNode() const
{
    // Returns false while no browser exists yet.
    return m_browser && m_browser->HasSelectedNode();
}

void TfmMainBase::RefreshAll()
{
    // Unlike RestartTree, this keeps the saved state, so open and selected nodes come back after
    // the rebuild.
    SaveState();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateActions();
}

void TfmMainBase::RestartTree()
{
    // The quick search and preset are brought into line before m_state is cleared, so the fresh
    // tree is built with the current filter and preset.
    ClearEndedQuickSearch();
    FollowFilterInPreset();
    m_state.Clear();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateActions();
}

void TfmMainBase::FollowFilterInPreset()
{
    const TFilterFieldRefList* filter = GetFilter(ViewLevel);
    const auto& presets = m_root->MetaInfo().DefaultFolders[size_t(ViewLevel)];
    // This works only when a preset is chosen and its index is within range for the view level.
    if (!filter || GroupFieldPreset < 0 || GroupFieldPreset >= presets.size())
        return;
    // When the chosen preset's wish-list kind differs from the filter's, another preset with equal
    // folder fields and the right kind is chosen. If there is none, the preset stays as it is.
    const bool shown = IsWishList(*filter);
    if (IsWishListPreset(GroupFieldPreset) == shown)
        return;
    for (int i = 0; i < presets.size(); ++i) {
        if (IsWishListPreset(i) == shown && presets[i] == presets[GroupFieldPreset]) {
            GroupFieldPreset = i;
            FolderPresetChanged();
            BuildFolderMenus();
            return;
        }
    }
}

void TfmMainBase::ClearEndedQuickSearch()
{
    if (!m_quickSearchActive)
        return;
    const TFilterFieldRefList* filter = GetFilter(ViewLevel);
    const auto* search = filter && filter->IsActive() && filter->Count() == 1
        ? dynamic_cast<const TAnywhereFilterField*>(filter->Filter(0))
        : nullptr;
    // The search stays active while the filter is still a single active anywhere field holding the
    // box's text.
    if (search && search->Value() == edSearch->text())
        return;
    // Ended first, so that the emptied box does not search again.
    m_quickSearchActive = false;
    m_searchTimer->stop();
    edSearch->clear();
}

void TfmMainBase::BeginListChange()
{
    // The list is emptied and marked not ready, so nothing reads list entries while root items are
    // freed or replaced.
    ListReady = false;
    m_browser->Clear();
}

void TfmMainBase::OnSelectionChanged()
{
    UpdateActions();
    UpdateStatusBar();
}

void TfmMainBase::OnItemsMoved(int changed)
{
    // The browser saved the state before it moved the items.
    if (changed <= 0)
        return;
    SaveCollection();
    RebuildTree();
    RestoreState(nullptr, true);
    UpdateActions();
}

void TfmMainBase::UpdateActions()
{
    auto act = [this](const char* name) { return Action(QString::fromLatin1(name)); };
    // The tree panel is hidden only when that option is on and the root has nothing to expand.
    pnTree->setVisible(!HideTreeWithoutFolders() || m_browser->IsRootExpandable());
    const TGroupFieldRefList* folders = GetFolderFields(ViewLevel);
    const int folderCount = folders ? folders->Count() : 0;
    act("acShowEmptyFolders")->setEnabled(folderCount > 0);
    act("acShowEmptyFolders")->setChecked(ShowEmptyFolders);
    act("acShowFolderCounts")->setEnabled(folderCount > 0);
    act("acShowFolderCounts")->setChecked(ShowFolderCounts);
    const bool hasNode = m_browser->HasSelectedNode();
    // acUp needs a selected node at level 1 or deeper.
    act("acUp")->setEnabled(hasNode && m_browser->SelectedNodeLevel() >= 1);
    const bool hasItem = GetSelectedItem() != nullptr;
    act("acDuplicateItem")->setEnabled(hasItem);
    act("acRemoveItem")->setEnabled(hasItem);
    const TFilterFieldRefList* filter = GetFilter(ViewLevel);
    act("acEditFilter")->setEnabled(hasNode && filter);
    act("acEnableFilter")->setEnabled(hasNode && filter && filter->Count() > 0);
    act("acEnableFilter")->setChecked(filter && filter->IsActive());
    act("acIconView")->setChecked(ListViewStyle == lvsIcon);
    act("acListView")->setChecked(ListViewStyle != lvsIcon);
    // The remaining registered commands get their state through UpdateCommandStates, which looks
    // up each action by name.
    UpdateCommandStates(*m_commands, [this](const QString& name) { return Action(name); });
    // On a lookup folder the popup menus offer the folder's commands instead of the item commands.
    const std::pair<QMenu*, bool> popups[]
        = {{pmTree, SelectedFolder(false).Item != nullptr}, {pmList, SelectedFolder(true).Item != nullptr}};
    for (const auto& [menu, onFolder] : popups) {
        if (!menu)
            continue;
        for (QAction* entry : menu->actions()) {
            if (entry->objectName() == QLatin1String("acEditItemProxy")
                || entry->objectName() == QLatin1String("acRemoveItemProxy"))
                entry->setVisible(!onFolder);
        }
    }
    // Features are told after all states are set, and the details follow as the last step.
    for (const std::unique_ptr<ICommandFeature>& feature : m_features)
        feature->CommandsUpdated();
    ShowDetails();
}

TFolderSelection TfmMainBase::SelectedFolder(bool inList) const
{
    TFolderSelection folder;
    if (!m_browser || !m_browser->HasSelectedNode())
        return folder;
    const TGroupFieldRefList* folders = GetFolderFields(ViewLevel);
    const int count = folders ? folders->Count() : 0;
    // Tree nodes of level n are folders of the field at n - 1; the list's rows show level n's field.
    const int level = m_browser->SelectedNodeLevel();
    const int fieldLevel = inList ? level : level - 1;
    if (fieldLevel < 0 || fieldLevel >= count)
        return folder;
    folder.Field = folders->GroupField(fieldLevel)->Field();
    TDataObject* object = nullptr;
    if (!inList)
        object = m_browser->SelectedNodeObject();
    else if (ListMode == lmFolders && ListReady)
        object = m_browser->FocusedListItem();
    auto* item = dynamic_cast<TLookupItem*>(object);
    // The none item, whether it is m_noneItem or any TLookupItemNone, is not treated as a folder.
    if (item && item != m_noneItem.get() && !dynamic_cast<TLookupItemNone*>(item))
        folder.Item = item;
    return folder;
}

void TfmMainBase::UpdateTitle()
{
    setWindowTitle(GetApplicationTitle() + QStringLiteral(" - ") + m_root->GetCaption());
}

void TfmMainBase::UpdateStatusBar()
{
    // The count is 0 while the list is not ready, so it is never read mid-change.
    pnCount->setText(GetCountText(ListMode, ListReady ? ListItems().Count() : 0));
    UpdateSelectionPane();
    const TFilterFieldRefList* filter = GetFilter(ViewLevel);
    pnFilter->setText(
        QStringLiteral("Filter: ") + (filter && filter->IsActive() ? filter->Description() : QStringLiteral("[None]")));
}

void TfmMainBase::UpdateSelectionPane()
{
    pnSelection->setText(QStringLiteral("Selected: ") + GetSelectionText(ListMode, m_browser->SelectedCount()));
}

QString TfmMainBase::GetCountText(int mode, int count) const
{
    switch (mode) {
    case 0:
        return QStringLiteral("%1 %2").arg(count).arg(Plural(QStringLiteral("Object"), count));
    case 1: {
        // Folder rows are named after the folder field of the selected node's level.
        QString name = QStringLiteral("Group");
        const TGroupFieldRefList* folders = GetFolderFields(ViewLevel);
        const int level = m_browser->SelectedNodeLevel();
        // The level must index an existing folder field that has a field. Otherwise rows are
        // called "Group".
        if (folders && level >= 0 && level < folders->Count() && folders->GroupField(level)->Field())
            name = folders->GroupField(level)->Field()->GetDisplayLabel();
        // "12 Authors", "1 Publisher": the folder field's name, in the plural where it needs one.
        return QStringLiteral("%1 %2").arg(count).arg(Plural(name, count));
    }
    case 3:
        return QStringLiteral("%1 %2")
            .arg(count)
            .arg(count == 1 ? QStringLiteral("Story/Article") : QStringLiteral("Stories/Articles"));
    // Mode 2 comes here in this class. TfmMain overrides it to show books.
    default:
        return QStringLiteral("%1 %2").arg(count).arg(Plural(QStringLiteral("Item"), count));
    }
}

void TfmMainBase::ShowDetails()
{
    if (!DetailsEnabled()) {
        pnInfo->hide();
        return;
    }
    m_details->ShowDetails();
}

TDataItem* TfmMainBase::GetCurrentItem() const
{
    if (!m_browser || !m_browser->HasSelectedNode())
        return nullptr;
    // A focused list entry comes first. Otherwise the selected node is used, but not when it is
    // the root or a lookup folder.
    if (ListShowsItems() && ListReady) {
        if (TDataItem* focused = m_browser->FocusedListItem())
            return focused;
    }
    TDataObject* object = m_browser->SelectedNodeObject();
    if (!object || object == m_root.get() || dynamic_cast<TLookupItem*>(object))
        return nullptr;
    return dynamic_cast<TDataItem*>(object);
}

TDataItem* TfmMainBase::DetailsItem() const
{
    // When the list shows items but none is selected, no details item is returned, even though the
    // node may hold one.
    if (ListShowsItems() && ListReady && m_browser && m_browser->SelectedCount() == 0)
        return nullptr;
    return GetCurrentItem();
}

TDataItem* TfmMainBase::GetSelectedItem() const
{
    return m_browser && m_browser->HasSelectedNode() ? GetCurrentItem() : nullptr;
}

void TfmMainBase::GetSelectedItems(TDataRefList& list) const
{
    m_browser->GetSelectedItems(list);
}
