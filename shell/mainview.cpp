// How the main window shows the collection: panel and toolbar layout, the field lists of columns,
// sort keys, folders and filter, folder presets and the view commands.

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
#include <QDialog>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QUrl>

namespace {

// Section under which every main-window setting is stored. Panel and toolbar subsections are
// formed as kMain plus a backslash plus the name, e.g. "fmMain\pnTree".
const QString kMain = QStringLiteral("fmMain");

// A stored size, or the default when it is absurd (negative, or larger than any screen).
int ReadPanelSize(TRegIniFile& s, const QString& panel, const QString& ident, int fallback)
{
    const int value = s.ReadInteger(kMain + QLatin1Char('\\') + panel, ident, fallback);
    // Both bounds are inclusive, so a stored 0 or 20000 is kept, while -5 or 25000 gives the
    // fallback.
    return value >= 0 && value <= 20000 ? value : fallback;
}

// Column widths read from the settings are kept to sensible values.
void SanitizeWidths(TColumnFieldRefList& columns)
{
    for (int i = 0; i < columns.Count(); ++i) {
        TColumnField* column = columns.ColumnField(i);
        // A width outside 8..4000 is replaced by the field's DefaultWidth(), or by 100 when the
        // column has no field. For example, a stored width of 3 is reset this way.
        if (column->Width() < 8 || column->Width() > 4000)
            column->SetWidth(column->Field() ? column->Field()->DefaultWidth() : 100);
    }
}

} // namespace

// Reads the window placement, the panel sizes, the view options, the field lists and the toolbar
// layout from the settings. m_firstLook is true only when the settings have no fmMain section at
// all.
void TfmMainBase::LoadLayout()
{
    TRegIniFile& s = Settings();
    // Settings without the window's own section: its first look.
    m_firstLook = !s.SectionExists(kMain);
    TFormPlacement::RestoreWindowPlacement(this, s);
    // Each panel size pairs a pixel size with a Closed flag, so a closed panel still remembers the
    // size it reopens at.
    m_treeSize = {ReadPanelSize(s, QStringLiteral("pnTree"), QStringLiteral("Width"), 190),
        s.ReadBool(kMain + QStringLiteral("\\pnTree"), QStringLiteral("Closed"), false)};
    m_infoSize = {ReadPanelSize(s, QStringLiteral("pnInfo"), QStringLiteral("Height"), 200),
        s.ReadBool(kMain + QStringLiteral("\\pnInfo"), QStringLiteral("Closed"), false)};
    // The open sizes start equal to the stored sizes. SaveLayout falls back to them when a
    // splitter reports a collapsed pane, so a closed panel keeps its last open size across runs.
    m_treeOpenSize = m_treeSize.Size;
    m_infoOpenSize = m_infoSize.Size;
    const int style = s.ReadInteger(kMain, QStringLiteral("ListViewStyle"), 3);
    // Any stored style other than lvsIcon, including a damaged value, becomes lvsReport.
    ListViewStyle = style == lvsIcon ? lvsIcon : lvsReport;
    const int order = s.ReadInteger(kMain, QStringLiteral("GroupSortOrder"), 1);
    // Only -1 is kept as stored. Any other number, e.g. 0 or 5, becomes 1, so the order is always
    // one of two values.
    GroupSortOrder = order == -1 ? -1 : 1;
    m_itemColumnFields->LoadFromRegistry(s, QStringLiteral("ItemColumnFields"));
    SanitizeWidths(*m_itemColumnFields);
    m_itemSortFields->LoadFromRegistry(s, QStringLiteral("ItemSortFields"));
    m_itemIndexSortFields->LoadFromRegistry(s, QStringLiteral("ItemIndexSortFields"));
    // The filter list is emptied before it is read, so entries it already held are not kept beside
    // the stored ones.
    m_itemFilterFields->FreeAll();
    m_itemFilterFields->LoadFromIni(s, QStringLiteral("ItemFilterFields"));
    m_customGroupFields->LoadFromRegistry(s, QStringLiteral("CustomGroupFields"));
    // When the settings hold no preset, GetDefaultFolderPreset() is used; the stored number is not
    // checked against the available presets here.
    GroupFieldPreset = s.ReadInteger(kMain, QStringLiteral("GroupFieldPreset"), GetDefaultFolderPreset());
    // Where the toolbars stand (area, row, order) as the window left them; a damaged value is ignored.
    const QByteArray bars = QByteArray::fromBase64(s.ReadString(kMain, QStringLiteral("Toolbar State"), QString()).toLatin1());
    // An empty array (no setting, or text that decodes to nothing) skips restoreState and leaves
    // the toolbars as they were created.
    if (!bars.isEmpty())
        restoreState(bars);
    // Visibility is read after restoreState, so each bar's own Visible flag overrides what the
    // state blob held. The check mark is synced from isHidden rather than isVisible, because
    // isVisible is false for every bar while the window itself is not yet shown.
    for (const TToolbarEntry& entry : Toolbars()) {
        entry.Bar->setVisible(
            s.ReadBool(kMain + QLatin1Char('\\') + entry.Bar->objectName(), QStringLiteral("Visible"), entry.Default));
        Action(entry.ShowAction)->setChecked(!entry.Bar->isHidden());
    }
    ShowEmptyFolders = s.ReadBool(kMain, QStringLiteral("Show Empty Folders"), false);
    ShowFolderCounts = s.ReadBool(kMain, QStringLiteral("Show Folder Counts"), true);
    XmlExportFile = s.ReadString(kMain, QStringLiteral("XML Export File"), QString());
}

// A pane whose size is 0 is reported as closed, as is an index the splitter lacks, since value()
// returns 0 for it. The remembered open size is returned with it, so reopening restores that size
// instead of 0.
TfmMainBase::TPanelSize TfmMainBase::CurrentPanelSize(QSplitter* splitter, int index, int remembered) const
{
    const int size = splitter->sizes().value(index);
    if (size <= 0)
        return {remembered, true};
    return {size, false};
}

void TfmMainBase::SaveLayout()
{
    TRegIniFile& s = Settings();
    // Only when m_shown is set are the splitters' sizes read. Otherwise the values LoadLayout read
    // are written back unchanged.
    if (m_shown) {
        // The tree is the first pane of pnExplorer and the info panel is the second pane of
        // pnRight, matching ApplyPanelSizes.
        m_treeSize = CurrentPanelSize(pnExplorer, 0, m_treeOpenSize);
        m_infoSize = CurrentPanelSize(pnRight, 1, m_infoOpenSize);
    }
    s.WriteInteger(kMain + QStringLiteral("\\pnTree"), QStringLiteral("Width"), m_treeSize.Size);
    s.WriteBool(kMain + QStringLiteral("\\pnTree"), QStringLiteral("Closed"), m_treeSize.Closed);
    s.WriteInteger(kMain + QStringLiteral("\\pnInfo"), QStringLiteral("Height"), m_infoSize.Size);
    s.WriteBool(kMain + QStringLiteral("\\pnInfo"), QStringLiteral("Closed"), m_infoSize.Closed);
    s.WriteInteger(kMain, QStringLiteral("ListViewStyle"), ListViewStyle);
    s.WriteInteger(kMain, QStringLiteral("GroupSortOrder"), GroupSortOrder);
    m_itemColumnFields->SaveToRegistry(s, QStringLiteral("ItemColumnFields"));
    m_itemSortFields->SaveToRegistry(s, QStringLiteral("ItemSortFields"));
    m_itemIndexSortFields->SaveToRegistry(s, QStringLiteral("ItemIndexSortFields"));
    m_itemFilterFields->SaveToIni(s, QStringLiteral("ItemFilterFields"));
    m_customGroupFields->SaveToRegistry(s, QStringLiteral("CustomGroupFields"));
    s.WriteInteger(kMain, QStringLiteral("GroupFieldPreset"), GroupFieldPreset);
    for (const TToolbarEntry& entry : Toolbars()) {
        const QString section = kMain + QLatin1Char('\\') + entry.Bar->objectName();
        s.WriteBool(section, QStringLiteral("Visible"), !entry.Bar->isHidden());
        const QRect bounds = entry.Bar->geometry();
        s.WriteInteger(section, QStringLiteral("Top"), bounds.top());
        s.WriteInteger(section, QStringLiteral("Left"), bounds.left());
        // Right and Bottom are derived from the geometry, e.g. left 10 and width 200 give Right
        // 210.
        s.WriteInteger(section, QStringLiteral("Right"), bounds.left() + bounds.width());
        s.WriteInteger(section, QStringLiteral("Bottom"), bounds.top() + bounds.height());
    }
    // The toolbar state is binary, so it is stored as base64 text; LoadLayout decodes it the same
    // way.
    s.WriteString(kMain, QStringLiteral("Toolbar State"), QString::fromLatin1(saveState().toBase64()));
    s.WriteBool(kMain, QStringLiteral("Show Empty Folders"), ShowEmptyFolders);
    s.WriteBool(kMain, QStringLiteral("Show Folder Counts"), ShowFolderCounts);
    s.WriteString(kMain, QStringLiteral("XML Export File"), XmlExportFile);
    TFormPlacement::StoreWindowPlacement(this, s);
}

// Pushes the remembered sizes into both splitters. A closed panel gets 0; an open one is capped to
// the splitter's extent, and the other pane always keeps at least 1 pixel. Example: splitter width
// 150 and stored tree width 190 give tree 150 and list max(0, 1) = 1. A splitter of width 0 is
// treated as 1.
void TfmMainBase::ApplyPanelSizes()
{
    const int width = std::max(pnExplorer->width(), 1);
    const int tree = m_treeSize.Closed ? 0 : std::min(m_treeSize.Size, width);
    pnExplorer->setSizes({tree, std::max(width - tree, 1)});
    const int height = std::max(pnRight->height(), 1);
    const int info = m_infoSize.Closed ? 0 : std::min(m_infoSize.Size, height);
    pnRight->setSizes({std::max(height - info, 1), info});
    // The remembered open sizes are capped the same way, so a panel reopened later never claims
    // more than the splitter had at this point.
    m_treeOpenSize = std::min(m_treeSize.Size, width);
    m_infoOpenSize = std::min(m_infoSize.Size, height);
}

void TfmMainBase::ToolbarVisibilityChanged()
{
    // This is the reverse of the sync done in LoadLayout: the bars follow their show actions'
    // check marks.
    for (const TToolbarEntry& entry : Toolbars())
        entry.Bar->setVisible(Action(entry.ShowAction)->isChecked());
}

void TfmMainBase::ResetToolbars()
{
    // Added again in their first order, each on the top row where it started.
    for (const TToolbarEntry& entry : Toolbars()) {
        removeToolBar(entry.Bar);
        addToolBar(Qt::TopToolBarArea, entry.Bar);
        // Visibility and check mark are both taken from Default, so the bar and its menu entry
        // agree after a reset.
        entry.Bar->setVisible(entry.Default);
        Action(entry.ShowAction)->setChecked(entry.Default);
    }
}

void TfmMainBase::BuildColumns()
{
    m_browser->BuildColumns();
}

void TfmMainBase::ApplyFolderPreset(int preset)
{
    // Only when the current level has a folder list is it rebuilt by TFolderLogic from the preset,
    // the metadata and the custom folder list.
    if (TGroupFieldRefList* folders = GetFolderFields(ViewLevel))
        TFolderLogic::ApplyFolderPreset(
            *folders, m_root->MetaInfo(), ViewLevel, preset, GetCustomFolderFields(ViewLevel));
    // A wish-list preset shows the books not in the collection, also after a start.
    TFilterFieldRefList* filter = GetFilter(ViewLevel);
    // The IsWishList test keeps a filter that is already the wish list from being replaced again,
    // so applying the same preset twice does no harm.
    if (filter && IsWishListPreset(preset) && !IsWishList(*filter))
        ShowWishList(*filter, m_root->MetaInfo());
}

bool TfmMainBase::IsWishListPreset(int preset) const
{
    // A preset counts as a wish-list preset when its number is in the metadata's WishListFolders
    // entry for the current ViewLevel. ViewLevel is used directly as the index, so it must lie
    // within that array.
    return m_root->MetaInfo().WishListFolders[size_t(ViewLevel)].contains(preset);
}

QString TfmMainBase::PresetTitle(int preset, const QString& folders) const
{
    // With folder text "Author", a wish-list preset gives "Wish List by Author"; any other preset
    // returns the folder text unchanged.
    return IsWishListPreset(preset) ? QStringLiteral("Wish List by %1").arg(folders) : folders;
}

// ---------------------------------------------------------------------------------------------
// Field list accessors

TColumnFieldRefList* TfmMainBase::GetColumnFields(int mode) const
{
    // Only mode 2 has column and sort fields. Any other mode, such as 3, which the browser sets
    // for a node's sub-items, gets null, and every caller checks for it.
    return mode == 2 ? m_itemColumnFields.get() : nullptr;
}

TSortFieldRefList* TfmMainBase::GetSortFields(int mode) const
{
    return mode == 2 ? m_itemSortFields.get() : nullptr;
}

TFilterFieldRefList* TfmMainBase::GetFilter(int level) const
{
    // Only level 2 has a filter, folder fields and custom folder fields; any other level gets
    // null.
    return level == 2 ? m_itemFilterFields.get() : nullptr;
}

TGroupFieldRefList* TfmMainBase::GetFolderFields(int level) const
{
    return level == 2 ? m_itemGroupFields.get() : nullptr;
}

TGroupFieldRefList* TfmMainBase::GetCustomFolderFields(int level) const
{
    return level == 2 ? m_customGroupFields.get() : nullptr;
}

void TfmMainBase::SetListMode(int mode)
{
    // The int is cast without a range check, so callers must pass a valid TListMode value.
    ListMode = TListMode(mode);
}

// ---------------------------------------------------------------------------------------------
// Folders, filter, view

void TfmMainBase::QuickSearch(const QString& text)
{
    // Empty text ends the quick search. The filter, when the level has one, receives the text
    // either way, and the tree restarts even when there is no filter.
    m_quickSearchActive = !text.isEmpty();
    if (TFilterFieldRefList* filter = GetFilter(ViewLevel))
        filter->ApplyQuickSearch(text);
    RestartTree();
}

void TfmMainBase::EditFilter()
{
    TFilterFieldRefList* filter = GetFilter(ViewLevel);
    // Nothing changes when the level has no filter or the dialog is cancelled.
    if (!filter || !TfmFilterBaseNew::Execute(this, *filter, ViewLevel, &Settings()))
        return;
    // After an accepted edit the filter is on exactly when it has entries, so removing every
    // condition also switches it off.
    filter->SetEnabled(filter->Count() > 0);
    RestartTree();
}

void TfmMainBase::EnableFilter(bool on)
{
    if (TFilterFieldRefList* filter = GetFilter(ViewLevel))
        filter->SetEnabled(on);
    RestartTree();
}

void TfmMainBase::ChooseFolderPreset(int preset)
{
    // The new preset is applied while GroupFieldPreset still holds the old one, so the test below
    // can compare the two.
    ApplyFolderPreset(preset);
    // Another preset takes the wish list of a wish-list preset away again, unless it was changed
    // meanwhile.
    TFilterFieldRefList* filter = GetFilter(ViewLevel);
    // For example, leaving a wish-list preset while the filter is still the wish list switches the
    // filter off. If the filter was edited so that it no longer is the wish list, it is left
    // alone.
    if (filter && !IsWishListPreset(preset) && IsWishListPreset(GroupFieldPreset) && IsWishList(*filter))
        filter->SetEnabled(false);
    ClearEndedQuickSearch();
    GroupFieldPreset = preset;
    FolderPresetChanged();
    BuildFolderMenus();
    // The saved tree state belongs to the old folders, so it is cleared before the rebuild.
    // RestoreState then runs inside a TFlagScope on Updating, a flag the browser's selection
    // handlers check so that they ignore the selection it makes.
    m_state.Clear();
    RebuildTree();
    {
        TFlagScope updating(Updating);
        RestoreState(nullptr, true);
    }
    // Actions are updated last, once the tree and selection reflect the new preset.
    UpdateActions();
}

void TfmMainBase::ToggleShowEmptyFolders(bool show)
{
    ShowEmptyFolders = show;
    RestartTree();
}

void TfmMainBase::SetViewStyle(int style)
{
    // Same fallback as in LoadLayout: anything other than lvsIcon becomes lvsReport.
    ListViewStyle = style == lvsIcon ? lvsIcon : lvsReport;
    m_browser->SetViewStyle(ListViewStyle);
    UpdateActions();
}

void TfmMainBase::EditColumnFields()
{
    TColumnFieldRefList* columns = GetColumnFields(ListMode);
    if (!columns)
        return;
    // The current widths are copied into the column list before the dialog opens, so columns the
    // user keeps retain their dragged widths when BuildColumns runs.
    m_browser->StoreColumnWidths();
    if (ExecuteSelectFields(*columns, QString(), this, &Settings()))
        BuildColumns();
}

void TfmMainBase::EditSortFields()
{
    TSortFieldRefList* order = GetSortFields(ListMode);
    if (!order || !ExecuteSelectFields(*order, QString(), this, &Settings()))
        return;
    // Only the list is resorted; the tree is not rebuilt.
    m_browser->ResortList();
    UpdateActions();
}

void TfmMainBase::EditFolderFields()
{
    TGroupFieldRefList* custom = GetCustomFolderFields(ViewLevel);
    // On OK the edited custom fields are applied through ChooseFolderPreset(-2), which also stores
    // -2 as GroupFieldPreset.
    if (custom && ExecuteSelectFields(*custom, QString(), this, &Settings()))
        ChooseFolderPreset(-2);
    else
        BuildFolderMenus(); // the menus' checked entry goes back to the preset in force
}

void TfmMainBase::EditFieldNames()
{
    // Widths are stored first so that BuildColumns, called through FieldNamesChanged, keeps the
    // user's column widths.
    m_browser->StoreColumnWidths();
    if (ExecuteFieldNames(this, m_root->MetaInfo(), GetFieldLevels(), &Settings()) != QDialog::Accepted)
        return;
    // The names are part of the collection's field table.
    FieldNamesChanged();
    // Unlike AssignIndex, this change is recorded and the collection is saved at once.
    NameNextChange(QStringLiteral("Field Names"));
    RecordChange();
    SaveCollection();
    RefreshAll();
}

void TfmMainBase::FieldNamesChanged()
{
    // The columns and folder menus show the names, and new collections take them from the settings.
    BuildColumns();
    BuildFolderMenus();
    m_root->MetaInfo().SaveLabelsToRegistry(Settings());
}

void TfmMainBase::AssignIndex()
{
    // A cancelled dialog leaves every index number untouched.
    if (!ExecuteSelectFields(*m_itemIndexSortFields, QStringLiteral(" for Index sequence"), this, &Settings()))
        return;
    // The books are numbered in the order of the index sort fields; the renumbering is written
    // with the next save.
    TMainDataList& books = m_root->Items();
    {
        // TBusyScope covers only the sort and the renumbering.
        TBusyScope busy;
        // Items() is a reference to the root's own list, so this sort changes the collection's
        // item order itself, not a copy.
        books.SortByFields(*m_itemIndexSortFields);
        // Numbers run from 1 to Count: three books get 1, 2 and 3, and the next index becomes 4.
        // With no books the next index is 1.
        for (int i = 0; i < books.Count(); ++i)
            books.Items(i)->SetIndex(i + 1);
        m_root->SetNextIndex(books.Count() + 1);
    }
    // A step of its own, though saved only with the next save.
    NameNextChange(QStringLiteral("Re-Assign Index"));
    RecordChange();
    RefreshAll();
}

void TfmMainBase::OpenCurrent()
{
    // Nothing happens without a focused row. That includes a refill in progress, because
    // FocusedListItem returns null while ListReady is false.
    if (!m_browser->FocusedListItem())
        return;
    // In list mode 1, opening always goes into the row's folder. Otherwise the double-click
    // preference decides, and 0 is the dialog's "Edit it" choice.
    if (ListMode == 1) {
        m_browser->OpenListFolder();
        return;
    }
    if (GetDoubleClickAction() == 0)
        EditCurrent();
    else
        m_browser->OpenListFolder();
}

void TfmMainBase::EditCurrent()
{
    // Until the window has an edit command, opening a book shows its contents.
    if (QAction* edit = Action(QStringLiteral("acEditItem")))
        edit->trigger();
    else
        m_browser->OpenListFolder();
}

void TfmMainBase::OpenWebPage(const QString& pathPattern)
{
    // The lower-cased type name fills both %1 and %2 of the pattern. For example, type "Book" with
    // pattern "%1s/%2.html" gives "books/book.html".
    const QString type = m_root->GetItemTypeName().toLower();
    const QUrl page = ProjectPageUrl(Settings(), pathPattern.arg(type, type));
    // An empty URL from ProjectPageUrl opens nothing.
    if (!page.isEmpty())
        OpenAddress(page);
}
