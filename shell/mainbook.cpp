/*
 * Extends the main window for books with a second view level for the sections inside books. Five
 * section-level field lists (columns, sort, folders, custom folders and filter) are created in
 * FormCreate, read and written with the layout, and handed out by the field getters when the mode
 * or level is 3; any other value goes to the base window. Each level keeps its own folder preset,
 * while the shared GroupFieldPreset holds the preset of the level being shown. SwitchViewLevel,
 * FolderPresetChanged and SaveLayout copy the preset between the shared slot and the per-level
 * ones.
 */
#include "mainbook.h"

#include "detailspanel.h"
#include "uikit/dialogs.h"
#include "uikit/commands.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "model/filters.h"
#include "util/regini.h"

#include <QAction>
#include <QActionGroup>

namespace {
const QString kMain = QStringLiteral("fmMain");
}

TfmMainBaseBook::~TfmMainBaseBook() = default;

void TfmMainBaseBook::FormCreate(const QString& fileToOpen)
{
    TfmMainBase::FormCreate(fileToOpen);
    const TMetaInfo* meta = &Root().MetaInfo();
    m_sectionColumnFields = std::make_unique<TColumnFieldRefList>(nullptr, lvSection, meta);
    m_sectionSortFields = std::make_unique<TSortFieldRefList>(nullptr, lvSection, meta);
    m_sectionGroupFields = std::make_unique<TGroupFieldRefList>(nullptr, lvSection, meta);
    m_sectionCustomGroupFields = std::make_unique<TGroupFieldRefList>(nullptr, lvSection, meta);
    // Only the filter list gets the collection root as its first argument; the other four get
    // null.
    m_sectionFilterFields = std::make_unique<TFilterFieldRefList>(&Root(), lvSection, meta);
    // Until the layout is read the section list shows the level's default columns.
    m_sectionColumnFields->LoadFromRegistry(Settings(), QStringLiteral("SectionColumnFields"));
}

void TfmMainBaseBook::FormDestroy()
{
    TfmMainBase::FormDestroy();
}

int TfmMainBaseBook::ValidPreset(int preset, int level, int fallback) const
{
    const int count = int(Root().MetaInfo().DefaultFolders[size_t(level)].size());
    // The range check admits -2 and -1 as well as every index of the level's default folder table.
    // For example, with 4 defaults, presets -2 to 3 are kept, while 4 or -3 become the fallback.
    return preset >= -2 && preset < count ? preset : fallback;
}

void TfmMainBaseBook::LoadLayout()
{
    TfmMainBase::LoadLayout();
    TRegIniFile& s = Settings();
    m_sectionColumnFields->LoadFromRegistry(s, QStringLiteral("SectionColumnFields"));
    m_sectionSortFields->LoadFromRegistry(s, QStringLiteral("SectionSortFields"));
    m_sectionGroupFields->LoadFromRegistry(s, QStringLiteral("SectionGroupFields"));
    m_sectionCustomGroupFields->LoadFromRegistry(s, QStringLiteral("SectionCustomGroupFields"));
    // Unlike the other four lists, the filter list is emptied before it is read.
    m_sectionFilterFields->FreeAll();
    m_sectionFilterFields->LoadFromIni(s, QStringLiteral("SectionFilterFields"));
    // Until the user chooses, the books stand in folders by author.
    BookGroupFieldPreset = ValidPreset(s.ReadInteger(kMain, QStringLiteral("BookGroupFieldPreset"), 0), lvMain, -1);
    // A stored preset that no longer exists means no folders, at either level.
    SectionGroupFieldPreset
        = ValidPreset(s.ReadInteger(kMain, QStringLiteral("SectionGroupFieldPreset"), 0), lvSection, -1);
    // The shared preset starts from the book level's value.
    GroupFieldPreset = BookGroupFieldPreset;
}

void TfmMainBaseBook::SaveLayout()
{
    // The shared preset is written back into the slot of the level being shown before both slots
    // are saved, so a change made at that level is not lost.
    if (ViewLevel == 2)
        BookGroupFieldPreset = GroupFieldPreset;
    else
        SectionGroupFieldPreset = GroupFieldPreset;
    TfmMainBase::SaveLayout();
    TRegIniFile& s = Settings();
    m_sectionColumnFields->SaveToRegistry(s, QStringLiteral("SectionColumnFields"));
    m_sectionSortFields->SaveToRegistry(s, QStringLiteral("SectionSortFields"));
    m_sectionGroupFields->SaveToRegistry(s, QStringLiteral("SectionGroupFields"));
    m_sectionCustomGroupFields->SaveToRegistry(s, QStringLiteral("SectionCustomGroupFields"));
    m_sectionFilterFields->SaveToIni(s, QStringLiteral("SectionFilterFields"));
    s.WriteInteger(kMain, QStringLiteral("SectionGroupFieldPreset"), SectionGroupFieldPreset);
    s.WriteInteger(kMain, QStringLiteral("BookGroupFieldPreset"), BookGroupFieldPreset);
}

TDataItem* TfmMainBaseBook::GetCurrentItem() const
{
    TDataItem* item = TfmMainBase::GetCurrentItem();
    // The owner chain is walked up to the first book. If no owner is a book, the section itself is
    // returned.
    if (ViewLevel == 2 && dynamic_cast<TSection*>(item)) {
        for (TDataObject* owner = item->Owner(); owner; owner = owner->Owner()) {
            if (auto* book = dynamic_cast<TBookItem*>(owner))
                return book;
        }
    }
    return item;
}

TColumnFieldRefList* TfmMainBaseBook::GetColumnFields(int mode) const
{
    // Mode 3 is the section list. The same test on 3 selects the section lists in the four getters
    // below.
    return mode == 3 ? m_sectionColumnFields.get() : TfmMainBase::GetColumnFields(mode);
}

TSortFieldRefList* TfmMainBaseBook::GetSortFields(int mode) const
{
    return mode == 3 ? m_sectionSortFields.get() : TfmMainBase::GetSortFields(mode);
}

TGroupFieldRefList* TfmMainBaseBook::GetFolderFields(int level) const
{
    return level == 3 ? m_sectionGroupFields.get() : TfmMainBase::GetFolderFields(level);
}

TGroupFieldRefList* TfmMainBaseBook::GetCustomFolderFields(int level) const
{
    return level == 3 ? m_sectionCustomGroupFields.get() : TfmMainBase::GetCustomFolderFields(level);
}

TFilterFieldRefList* TfmMainBaseBook::GetFilter(int level) const
{
    return level == 3 ? m_sectionFilterFields.get() : TfmMainBase::GetFilter(level);
}

void TfmMainBaseBook::RegisterCommands(TCommandRegistry& r)
{
    TfmMainBase::RegisterCommands(r);
    // Both view commands are in one exclusive group, so only one can be checked. UpdateActions
    // sets which one from ViewLevel.
    r.AddCommand({.Name = "acItemView", .Caption = "&Book View", .Hint = "Book View", .Icon = "vellumbrix-book",
        .Places = {{"miView", 500}, {"tbView", 200}}, .Checkable = true, .ExclusiveGroup = "ViewLevel",
        .Run = [this](bool) { SwitchViewLevel(lvMain); }});
    r.AddCommand({.Name = "acSectionView", .Caption = "Con&tents View", .Hint = "Contents View",
        .Icon = "view-table-of-contents-ltr",
        .Places = {{"miView", 510}, {"tbView", 210}}, .Checkable = true, .ExclusiveGroup = "ViewLevel",
        .Run = [this](bool) { SwitchViewLevel(lvSection); }});
    r.AddCommand({.Name = "acRepairThumbnails", .Caption = "Repair &Thumbnails...", .Hint = "Repair Thumbnails",
        .Places = {{"miMaintenance", 130}}, .Run = [this](bool) { RepairThumbnails(); }});
}

void TfmMainBaseBook::UpdateActions()
{
    Action(QStringLiteral("acItemView"))->setChecked(ViewLevel == lvMain);
    Action(QStringLiteral("acSectionView"))->setChecked(ViewLevel == lvSection);
    TfmMainBase::UpdateActions();
}

void TfmMainBaseBook::FolderPresetChanged()
{
    // This test uses lvMain, while SaveLayout tests against 2.
    if (ViewLevel == lvMain)
        BookGroupFieldPreset = GroupFieldPreset;
    else
        SectionGroupFieldPreset = GroupFieldPreset;
}

void TfmMainBaseBook::SwitchViewLevel(int level)
{
    // Choosing the level already shown only refreshes the check marks.
    if (level == ViewLevel) {
        UpdateActions();
        return;
    }
    // The outgoing level's preset must be stored before ViewLevel changes; afterwards it would
    // land in the new level's slot.
    FolderPresetChanged();
    ViewLevel = TLevel(level);
    // The new level's own preset replaces the shared one and is applied before the menus and tree
    // are rebuilt.
    GroupFieldPreset = level == lvMain ? BookGroupFieldPreset : SectionGroupFieldPreset;
    ApplyFolderPreset(GroupFieldPreset);
    m_details->SetViewLevel(level);
    BuildFolderMenus();
    RestartTree();
}

void TfmMainBaseBook::RepairThumbnails()
{
    if (!AskYesNo(QStringLiteral("Repair thumbnail images now?"), this))
        return;
    {
        TBusyScope busy;
        Root().RefreshThumbnails();
    }
    CommitChange(nullptr);
}
