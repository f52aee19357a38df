/*
 * A dialog for managing lookup lists. It shows one list at a time, lets the user add, edit and
 * remove its items, and merges a list of items into one target item. The first showEvent restores
 * the saved settings, picks the list and fills both views; ChooseList switches lists later.
 * Removed and merged items are taken out of their list into m_released rather than freed, and
 * m_lookupChanges maps each one to where it went (null when removed). ExecuteLookupListManager
 * hands both to the caller along with the changed flag, and done() writes column widths, the
 * chosen list, the merge pane height and the window placement back to the settings.
 */
#include "lookuplistmanager.h"

#include "lookupitemdialogs.h"

#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "uikit/formplacement.h"
#include "uikit/listview.h"

#include "model/loan.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "util/regini.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace {

// The settings section for this dialog. ColumnSection also uses it as the prefix for each list's
// column widths.
const QString kSection = QStringLiteral("fmLookupList");
// The merge pane height in pixels used when the settings hold none.
constexpr int kDesignMergeHeight = 120;

// Builds an action owned by and added to owner, so its shortcut works even when no toolbar shows
// it. With no hint, the tooltip is the caption without its '&'. WidgetWithChildrenShortcut limits
// keys such as Delete and Return to times when focus is inside this dialog.
QAction* MakeAction(
    QWidget* owner, const QString& name, const QString& caption, const QString& hint, const QKeySequence& key = {})
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    action->setToolTip(hint.isEmpty() ? QString(caption).remove(QLatin1Char('&')) : hint);
    action->setStatusTip(hint);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    owner->addAction(action);
    return action;
}

QList<QIcon> SmallImages()
{
    // A function-local static, built on the first call only; both views get icons from the same
    // instance.
    static const TdmGlobal images;
    return images.ilSmall().Icons();
}

} // namespace

// The column and sort lists stay empty of columns until BuildColumns runs in the first showEvent.
// The sort starts on Sort Name with order 1, which SortDirection reads as ascending.
TfmLookupListBase::TfmLookupListBase(QWidget* owner, TRootItem& root, TRegIniFile& settings)
    : QDialog(owner)
    , m_root(root)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fmLookupList"));
    setWindowTitle(QStringLiteral("Manage Lookup Lists"));
    setSizeGripEnabled(true);
    resize(720, 520);
    const TMetaInfo* meta = &root.MetaInfo();
    m_columns = std::make_unique<TColumnFieldRefList>(nullptr, lvLookup, meta);
    m_mergeColumns = std::make_unique<TColumnFieldRefList>(nullptr, lvLookup, meta);
    m_sortFields = std::make_unique<TSortFieldRefList>(nullptr, lvLookup, meta);
    m_sortFields->AddSortField(meta->FieldByID(fidSortName), 1);
    m_mergeItems = std::make_unique<TDataRefList>();

    acAdd = MakeAction(this, QStringLiteral("acAdd"), QStringLiteral("Add Item"), {}, QKeySequence(Qt::Key_Insert));
    acEdit = MakeAction(this, QStringLiteral("acEdit"), QStringLiteral("Edit Item"), {}, QKeySequence(Qt::Key_Return));
    acRemove = MakeAction(
        this, QStringLiteral("acRemove"), QStringLiteral("Remove Selected Items"), {}, QKeySequence(Qt::Key_Delete));
    acSelectUnused = MakeAction(this, QStringLiteral("acSelectUnused"), QStringLiteral("Select Unused"), {});
    acRefresh = MakeAction(this, QStringLiteral("acRefresh"), QStringLiteral("&Refresh"), QStringLiteral("Refresh"),
        QKeySequence(Qt::Key_F5));
    acMergeFrom = MakeAction(this, QStringLiteral("acMergeFrom"), QStringLiteral("Add to Merge List"),
        QStringLiteral("Add Select Item(s) to Merge List"));
    acMergeTo = MakeAction(this, QStringLiteral("acMergeTo"), QStringLiteral("Merge To"),
        QStringLiteral("Merge All Merge List Items to Select Item"));
    acClearMergeList = MakeAction(this, QStringLiteral("acClearMergeList"), QStringLiteral("Clear Merge List"), {});
    // Enter on the keypad edits too.
    auto* enter = new QAction(this);
    enter->setShortcut(QKeySequence(Qt::Key_Enter));
    enter->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(enter);
    connect(enter, &QAction::triggered, acEdit, &QAction::trigger);

    connect(acAdd, &QAction::triggered, this, &TfmLookupListBase::AddItem);
    connect(acEdit, &QAction::triggered, this, &TfmLookupListBase::EditItem);
    connect(acRemove, &QAction::triggered, this, &TfmLookupListBase::RemoveSelected);
    connect(acSelectUnused, &QAction::triggered, this, &TfmLookupListBase::SelectUnused);
    connect(acRefresh, &QAction::triggered, this, &TfmLookupListBase::Refresh);
    connect(acMergeFrom, &QAction::triggered, this, &TfmLookupListBase::AddToMergeList);
    connect(acMergeTo, &QAction::triggered, this, &TfmLookupListBase::MergeTo);
    connect(acClearMergeList, &QAction::triggered, this, &TfmLookupListBase::ClearMergeList);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tbTools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btLookupLists = new QToolButton(tools);
    btLookupLists->setObjectName(QStringLiteral("btLookupLists"));
    btLookupLists->setText(QStringLiteral("Lookup Lists"));
    btLookupLists->setToolTip(QStringLiteral("Choose the lookup list"));
    btLookupLists->setPopupMode(QToolButton::InstantPopup);
    pmLists = new QMenu(btLookupLists);
    pmLists->setObjectName(QStringLiteral("pmLists"));
    btLookupLists->setMenu(pmLists);
    tools->addWidget(btLookupLists);
    tools->addSeparator();
    tools->addAction(acAdd);
    tools->addAction(acEdit);
    tools->addAction(acRemove);
    tools->addSeparator();
    tools->addAction(acSelectUnused);
    tools->addAction(acRefresh);
    auto* spacer = new QWidget(tools);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tools->addWidget(spacer);
    auto* close = new QPushButton(QStringLiteral("Close"), tools);
    close->setObjectName(QStringLiteral("btClose"));
    // Without auto-default the button does not become the dialog's default, so Return reaches the
    // Edit action instead of closing.
    close->setAutoDefault(false);
    // accept ends in done(), where the settings are written.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    tools->addWidget(close);
    layout->addWidget(tools);

    pnCaption = new QLabel(this);
    pnCaption->setObjectName(QStringLiteral("pnCaption"));
    QFont bold = pnCaption->font();
    bold.setBold(true);
    pnCaption->setFont(bold);
    pnCaption->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(pnCaption);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("spMerge"));
    // Neither pane can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);
    lvList = new TVellumbrixListView(m_splitter);
    lvList->setObjectName(QStringLiteral("lvList"));
    lvList->SetSmallImages(SmallImages());
    lvList->ReportView()->setAlternatingRowColors(false);
    lvList->ReportView()->setFocusPolicy(Qt::StrongFocus);
    lvList->ReportView()->setAccessibleName(QStringLiteral("List Entries"));
    m_splitter->addWidget(lvList);

    pnBottom = new QWidget(m_splitter);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto* bottomLayout = new QVBoxLayout(pnBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    auto* mergeTools = new QToolBar(pnBottom);
    mergeTools->setObjectName(QStringLiteral("tbMerge"));
    mergeTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* mergeLabel = new QLabel(QStringLiteral("Merge List"), mergeTools);
    mergeLabel->setFont(bold);
    mergeLabel->setContentsMargins(4, 0, 8, 0);
    mergeTools->addWidget(mergeLabel);
    mergeTools->addAction(acMergeFrom);
    mergeTools->addAction(acMergeTo);
    mergeTools->addAction(acClearMergeList);
    bottomLayout->addWidget(mergeTools);
    lvMerge = new TVellumbrixListView(pnBottom);
    lvMerge->setObjectName(QStringLiteral("lvMerge"));
    lvMerge->ReportView()->setAccessibleName(QStringLiteral("Merge List"));
    lvMerge->SetSmallImages(SmallImages());
    // The merge list keeps the order in which items were added.
    lvMerge->ReportView()->header()->setSectionsClickable(false);
    bottomLayout->addWidget(lvMerge);
    m_splitter->addWidget(pnBottom);
    // Extra height on resize goes to the item list; the merge pane keeps its size.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    layout->addWidget(m_splitter, 1);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    pnCount = new QLabel(status);
    pnCount->setObjectName(QStringLiteral("pnCount"));
    pnCount->setMinimumWidth(120);
    pnSearch = new QLabel(status);
    pnSearch->setObjectName(QStringLiteral("pnSearch"));
    status->addWidget(pnCount);
    status->addWidget(pnSearch, 1);
    layout->addWidget(status);

    lvList->SetListMode(lmItems, m_columns.get(), m_sortFields.get());
    // The merge view gets no sort fields, which matches its header not being clickable.
    lvMerge->SetListMode(lmItems, m_mergeColumns.get(), nullptr);
    connect(lvList, &TVellumbrixListView::selectionChanged, this, &TfmLookupListBase::UpdateActions);
    connect(lvList, &TVellumbrixListView::itemDoubleClicked, this, [this](TDataItem*) { EditItem(); });
    connect(lvList, &TVellumbrixListView::searchTextChanged, pnSearch, &QLabel::setText);
    // The list view has re-sorted by its own rules (reverse, or ascending by the clicked column).
    connect(lvList, &TVellumbrixListView::headerSortChanged, this, [this] {
        // Null selection with -1 keeps whatever the view already has selected after its own
        // re-sort.
        lvList->RefreshList(nullptr, -1);
        UpdateActions();
    });
}

TfmLookupListBase::~TfmLookupListBase()
{
    // The views hold references to items; let them go before anything else.
    lvList->Clear();
    lvMerge->Clear();
}

// The field ID of the first sort field. It falls back to Sort Name when there is no sort field or
// the field is missing.
int TfmLookupListBase::SortFieldID() const
{
    const TSortField* key = m_sortFields->Count() > 0 ? m_sortFields->SortField(0) : nullptr;
    return key && key->Field() ? key->Field()->FieldID() : fidSortName;
}

// Returns -1 only when the first sort field has a negative order. Otherwise, including when there
// are no sort fields, it returns 1.
int TfmLookupListBase::SortDirection() const
{
    return m_sortFields->Count() > 0 && m_sortFields->SortField(0)->Order() < 0 ? -1 : 1;
}

// The current list's first field. It decides the item dialog's kind and the columns; it is null
// when no list is chosen or the list has no fields.
const TDataField* TfmLookupListBase::FirstField() const
{
    if (!m_info || m_info->FieldIDs().isEmpty())
        return nullptr;
    return m_root.MetaInfo().FieldByID(m_info->FieldIDs().first());
}

QString TfmLookupListBase::ColumnSection() const
{
    // A per-list subsection. For example, a list captioned "Publisher" gives
    // fmLookupList\Columns\Publisher.
    return kSection + QStringLiteral("\\Columns\\") + (m_info ? m_info->GetFieldsCaption() : QString());
}

void TfmLookupListBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The setup below runs on the first show only; later shows, such as after being minimized,
    // keep the current state.
    if (m_shown)
        return;
    m_shown = true;
    TFormPlacement::RestoreWindowPlacement(this, m_settings);
    // The stored height is never below 40, and the list pane gets at least 80. For example, a
    // stored 120 with the splitter still 0 tall gives total 200 and sizes {80, 120}. A stored 30
    // in a 300-pixel splitter becomes 40, giving {260, 40}.
    const int mergeHeight
        = std::max(40, m_settings.ReadInteger(kSection, QStringLiteral("MergeListHeight"), kDesignMergeHeight));
    const int total = std::max(m_splitter->height(), mergeHeight + 80);
    m_splitter->setSizes({total - mergeHeight, mergeHeight});
    const TLookupListInfoList& infos = m_root.MetaInfo().LookupLists();
    // A list set before showing is kept. Otherwise the stored ListID is tried, then the first
    // list. With no lists at all, only the menu is built.
    if (!m_info) {
        const int id = m_settings.ReadInteger(kSection, QStringLiteral("ListID"), -1);
        for (int i = 0; i < infos.Count() && !m_info; ++i) {
            if (infos.Info(i)->GetID() == id)
                m_info = infos.Info(i);
        }
        if (!m_info && infos.Count() > 0)
            m_info = infos.Info(0);
    }
    BuildListsMenu();
    if (!m_info)
        return;
    // Counts usage before the rows are shown, so UsageCount is current for Remove and Select
    // Unused.
    m_root.CountListUsage(m_info);
    BuildColumns();
    ShowList(nullptr);
    ClearMergeList();
    lvList->ReportView()->setFocus();
}

// One submenu per group, in LookupListGroups order. Each submenu's entries are sorted by caption
// with '&' ignored; the stable sort keeps equal captions in list order. Rebuilding replaces the
// action group, which keeps exactly one entry checked.
void TfmLookupListBase::BuildListsMenu()
{
    pmLists->clear();
    delete m_listGroup;
    m_listGroup = new QActionGroup(this);
    const TMetaInfo& meta = m_root.MetaInfo();
    const TLookupListInfoList& infos = meta.LookupLists();
    for (int group = 0; group < meta.LookupListGroups.size(); ++group) {
        std::vector<std::pair<QString, TLookupListInfo*>> entries;
        for (int i = 0; i < infos.Count(); ++i) {
            if (infos.Info(i)->GroupIndex() == group)
                entries.emplace_back(infos.Info(i)->GetFieldsCaption(), infos.Info(i));
        }
        // A group without lists gets no submenu.
        if (entries.empty())
            continue;
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return QString(a.first).remove(QLatin1Char('&')).compare(QString(b.first).remove(QLatin1Char('&'))) < 0;
        });
        QMenu* sub = pmLists->addMenu(meta.LookupListGroups.at(group));
        sub->setObjectName(QStringLiteral("miListGroup%1").arg(group));
        for (const auto& [caption, info] : entries) {
            QAction* entry = sub->addAction(QStringLiteral("%1 List...").arg(caption));
            // ChooseList finds the entry to check by this name.
            entry->setObjectName(QStringLiteral("miList%1").arg(info->GetID()));
            entry->setStatusTip(caption);
            entry->setToolTip(caption);
            entry->setCheckable(true);
            entry->setChecked(info == m_info);
            m_listGroup->addAction(entry);
            // A structured binding cannot be captured by name before C++20, hence the
            // init-capture.
            connect(entry, &QAction::triggered, this, [this, info = info] { ChooseList(info); });
        }
    }
}

void TfmLookupListBase::BuildColumns()
{
    // Both views are cleared first because the column objects they show are about to be freed.
    lvList->Clear();
    lvMerge->Clear();
    m_columns->FreeAll();
    m_mergeColumns->FreeAll();
    m_fitColumns.clear();
    m_fittedWidths.clear();
    // Only a TLookupDataField supplies lookup columns; with any other field, or none, both views
    // get no columns.
    const auto* field = dynamic_cast<const TLookupDataField*>(FirstField());
    if (field) {
        const TColumnFieldRefList& defaults = field->GetLookupColumns();
        const QString section = ColumnSection();
        for (int i = 0; i < defaults.Count(); ++i) {
            TColumnField* column = defaults.ColumnField(i);
            if (!column->Field())
                continue;
            const QString ident = column->Field()->GetDisplayLabel();
            // A width the user never set follows the list's contents (see ShowList).
            if (!m_settings.ValueExists(section, ident))
                m_fitColumns.push_back(m_columns->Count());
            // Widths are keyed by the field's display label. The merge view always uses the
            // default width, and its widths are never stored.
            const int width = m_settings.ReadInteger(section, ident, column->Width());
            m_columns->AddColumnField(column->Field(), width);
            m_mergeColumns->AddColumnField(column->Field(), column->Width());
        }
    }
    lvList->BuildColumns();
    lvMerge->BuildColumns();
    // Clearing m_fittedWidths above makes the next ShowList fit the columns again for this list.
    pnCaption->setText(QStringLiteral(" List: ") + (m_info ? m_info->GetFieldsCaption(true) : QString()));
}

void TfmLookupListBase::StoreColumnWidths()
{
    if (!m_info)
        return;
    // The view stores its widths into the columns first, so Width() below reads what the user
    // left.
    lvList->StoreColumnWidths();
    const QString section = ColumnSection();
    for (int i = 0; i < m_columns->Count(); ++i) {
        const TColumnField* column = m_columns->ColumnField(i);
        // A fitted width is kept only when the user changed it; otherwise the next opening fits
        // the list's contents of then.
        const auto fitted = m_fittedWidths.find(column->Field());
        // For example, a column fitted to 140 and still 140 is not written, so it is fitted afresh
        // next time; dragged to 180, it is written as 180. Columns that were not fitted are always
        // written.
        if (column->Field() && (fitted == m_fittedWidths.end() || fitted->second != column->Width()))
            m_settings.WriteInteger(section, column->Field()->GetDisplayLabel(), column->Width());
    }
}

// Must run after BuildColumns for the current list, because the fit step indexes m_columns by
// m_fitColumns.
void TfmLookupListBase::ShowList(TLookupItem* select)
{
    if (!m_info)
        return;
    // The view sorts its own copy of the references: the collection's list keeps its order.
    lvList->SetItems(m_info->List()->ItemVector());
    // Once per list: an empty column takes no more room than its caption, a full one what its
    // longest entry needs.
    if (m_fittedWidths.empty() && !m_fitColumns.empty()) {
        const std::vector<int> widths = lvList->FitColumnsToContents(m_fitColumns);
        // widths[i] belongs to the column at m_fitColumns[i]. A width of zero or less records
        // nothing, so that column counts as user-set and is written on close.
        for (size_t i = 0; i < widths.size(); ++i) {
            const TColumnField* column = m_columns->ColumnField(m_fitColumns[i]);
            if (widths[i] > 0 && column && column->Field())
                m_fittedWidths[column->Field()] = widths[i];
        }
    }
    // Selects select when it is in the list; null leaves the selection to the view.
    lvList->RefreshList(select, -1);
    UpdateActions();
}

void TfmLookupListBase::ShowMergeList()
{
    lvMerge->SetItems(*m_mergeItems);
    lvMerge->RefreshList(nullptr, -1);
    // Nothing starts selected in the merge view; only the main list's selection drives the
    // actions.
    lvMerge->ReportView()->selectionModel()->clearSelection();
    UpdateActions();
}

void TfmLookupListBase::UpdateActions()
{
    const int selected = lvList->SelectedCount();
    acEdit->setEnabled(selected > 0);
    acRemove->setEnabled(selected > 0);
    acMergeFrom->setEnabled(selected > 0);
    TDataItem* current = lvList->CurrentItem();
    // Merge To needs exactly one selected item, a non-empty merge list, and a target that is not
    // itself in the merge list. For example, with merge list {A, B}, selecting only B leaves it
    // disabled.
    acMergeTo->setEnabled(selected == 1 && m_mergeItems->Count() > 0 && current && m_mergeItems->IndexOf(current) < 0);
    acClearMergeList->setEnabled(m_mergeItems->Count() > 0);
    acAdd->setEnabled(m_info != nullptr);
    // The count is of the whole list, not of the selection.
    pnCount->setText(QStringLiteral("%1 items").arg(m_info ? m_info->List()->Count() : 0));
    pnCaption->setText(QStringLiteral(" List: ") + (m_info ? m_info->GetFieldsCaption(true) : QString()));
}

void TfmLookupListBase::ChooseList(TLookupListInfo* info)
{
    if (!info || info == m_info)
        return;
    // Must run before m_info changes, because ColumnSection is built from the current list's
    // caption.
    StoreColumnWidths();
    m_info = info;
    for (QAction* entry : m_listGroup->actions())
        entry->setChecked(entry->objectName() == QStringLiteral("miList%1").arg(info->GetID()));
    BuildColumns();
    m_root.CountListUsage(m_info);
    // The sort field stays when the new list shows it; else Sort Name, in the same direction.
    const int sortID = SortFieldID();
    const bool shown = std::any_of(m_columns->begin(), m_columns->end(), [sortID](const TDataItem* column) {
        const TDataField* field = static_cast<const TColumnField*>(column)->Field();
        return field && field->FieldID() == sortID;
    });
    if (!shown) {
        const int direction = SortDirection();
        m_sortFields->FreeAll();
        m_sortFields->AddSortField(m_root.MetaInfo().FieldByID(fidSortName), direction);
    }
    lvList->ShowSortIndicator();
    ShowList(nullptr);
    ClearMergeList();
}

// Looks up the column whose tag is fieldID; when there is no such column, nothing happens.
void TfmLookupListBase::SortByColumn(int fieldID)
{
    const auto& columns = lvList->Model()->Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].tag == fieldID) {
            // The view's header click: it re-sorts and reports back (headerSortChanged).
            lvList->ColumnClicked(int(i));
            return;
        }
    }
}

void TfmLookupListBase::AddItem()
{
    if (!m_info)
        return;
    TLookupList* list = m_info->List();
    // The new item is created in the list first, so the dialog edits it in place and can check it
    // against its neighbours for duplicates. On cancel it is freed again.
    auto* item = static_cast<TLookupItem*>(list->AddNew());
    const QString caption = QStringLiteral("Add ") + m_info->GetFieldsCaption(true);
    // On OK the item dialog has already stored the item and re-sorted the list, so ShowList only
    // has to show and select it.
    if (ExecuteLookupItemDialog(this, FirstField(), item, list, caption, m_settings)) {
        m_changed = true;
        ShowList(item);
    } else {
        list->FreeItem(item);
        UpdateActions();
    }
}

void TfmLookupListBase::EditItem()
{
    auto* item = dynamic_cast<TLookupItem*>(lvList->CurrentItem());
    // Return and Enter also reach here, so an empty selection must do nothing.
    if (!m_info || !item || lvList->SelectedCount() == 0)
        return;
    const QString caption = QStringLiteral("Edit ") + m_info->GetFieldsCaption(true);
    if (ExecuteLookupItemDialog(this, FirstField(), item, m_info->List(), caption, m_settings)) {
        m_changed = true;
        ShowList(item);
    }
}

// Gathers the lookup items that loans or any lookup list item point to through the current list's
// single-valued lookup fields; multi-valued and non-lookup fields are skipped, and book items are
// not looked at here. RemoveSelected combines this with UsageCount. Requires m_info to be set.
std::unordered_set<const TLookupItem*> TfmLookupListBase::ReferencedElsewhere() const
{
    std::unordered_set<const TLookupItem*> named;
    const TMetaInfo& meta = m_root.MetaInfo();
    const TLookupListInfoList& infos = meta.LookupLists();
    for (int id : m_info->FieldIDs()) {
        const TDataField* field = meta.FieldByID(id);
        if (!field || !field->IsLookup() || field->IsMultiValued())
            continue;
        for (const TDataItem* loan : m_root.Loans()) {
            if (const TLookupItem* item = loan->getValueAsLookupItem(field, false))
                named.insert(item);
        }
        for (int i = 0; i < infos.Count(); ++i) {
            for (const TDataItem* other : *infos.Info(i)->List()) {
                if (const TLookupItem* item = other->getValueAsLookupItem(field, false))
                    named.insert(item);
            }
        }
    }
    return named;
}

// Rewrites every reference to oldItem through the current list's fields: in books, in loans, and,
// for non-credit fields, in the items of every lookup list. Requires m_info to be set.
void TfmLookupListBase::ReplaceEverywhere(TLookupItem* oldItem, TLookupItem* newItem)
{
    const TMetaInfo& meta = m_root.MetaInfo();
    const TLookupListInfoList& infos = meta.LookupLists();
    for (int id : m_info->FieldIDs()) {
        const TDataField* field = meta.FieldByID(id);
        if (!field)
            continue;
        for (TDataItem* book : m_root.Items())
            book->ReplaceLookupItem(field, oldItem, newItem);
        // Loan records and other lookup items (a series' frequency) refer to items too.
        for (TDataItem* loan : m_root.Loans())
            loan->ReplaceLookupItem(field, oldItem, newItem);
        if (field->IsCredit())
            continue;
        for (int i = 0; i < infos.Count(); ++i) {
            for (TDataItem* other : *infos.Info(i)->List())
                other->ReplaceLookupItem(field, oldItem, newItem);
        }
    }
}

// Keeps m_lookupChanges pointing at each item's final destination. Worked example: merging A into
// B records A→B. Later merging B into C rewrites A→C and adds B→C. Removing C afterwards turns A,
// B and C all to null.
void TfmLookupListBase::RecordChange(TLookupItem* item, TLookupItem* target)
{
    // An item merged into one that later goes further follows it to the end.
    for (auto& [from, to] : m_lookupChanges) {
        if (to == item)
            to = target;
    }
    m_lookupChanges[item] = target;
}

void TfmLookupListBase::FreeItems(const std::vector<TLookupItem*>& items, TLookupItem* select)
{
    // The views drop their references before the items leave the list.
    lvList->Clear();
    lvMerge->Clear();
    for (TLookupItem* item : items) {
        m_mergeItems->Remove(item);
        RecordChange(item, nullptr);
        // Take hands over ownership; the items live on in m_released until the caller takes them,
        // so old references stay valid in the meantime.
        m_released.push_back(m_info->List()->Take(item));
    }
    ShowList(select);
    ShowMergeList();
}

void TfmLookupListBase::RemoveSelected()
{
    if (!m_info)
        return;
    TDataRefList selected;
    lvList->GetSelectedItems(selected);
    if (selected.Count() == 0)
        return;
    const TItemListModel* model = lvList->Model();
    // The question names the item by the first column's text, or by its caption when there are no
    // columns.
    const TDataField* captionField = model->Columns().empty() ? nullptr : model->Columns().front().field;
    const QString question = selected.Count() == 1
        ? QStringLiteral("Are you sure you want to remove item \"%1\"?")
              .arg(captionField ? selected.Items(0)->getValueAsText(captionField) : selected.Items(0)->GetCaption())
        : QStringLiteral("Are you sure you want to remove the %1 selected items?").arg(selected.Count());
    m_changed = true;
    if (!AskYesNo(question, this))
        return;
    // Computed once for the whole selection; Remove only runs for the current list, so m_info is
    // set.
    const std::unordered_set<const TLookupItem*> named = ReferencedElsewhere();
    // Maps each item to its row in the view's current sorted order. lastRow becomes the lowest
    // visible row among all selected items, including the refused ones.
    QHash<const TDataItem*, int> rowOf;
    for (int row = 0; row < model->rowCount(); ++row)
        rowOf.insert(model->ItemAt(row), row);
    std::vector<TLookupItem*> removed;
    int lastRow = -1;
    for (TDataItem* entry : selected) {
        auto* item = static_cast<TLookupItem*>(entry);
        lastRow = std::max(lastRow, rowOf.value(item, -1));
        // An item goes only when no count shows a use and nothing else refers to it. Each refused
        // item gets its own message, and the others are still removed.
        if (item->UsageCount() < 1 && !named.count(item)) {
            removed.push_back(item);
            continue;
        }
        ShowError(QStringLiteral("The item\n\"%1\"\ncannot be removed because it is still in use. Use the Merge "
                                 "function to merge this item with another item.")
                      .arg(item->Name()),
            this);
    }
    // The item just after the last one processed, else the last one left.
    const std::unordered_set<const TDataItem*> gone(removed.begin(), removed.end());
    TLookupItem* select = nullptr;
    // Worked example: rows A, B, C, D with B and C selected and only B removable gives lastRow 2,
    // so D is selected. With C and D selected and both removable, nothing follows row 3, so the
    // backward scan skips D and C and picks B.
    for (int row = lastRow + 1; row < model->rowCount() && !select; ++row) {
        if (!gone.count(model->ItemAt(row)))
            select = static_cast<TLookupItem*>(model->ItemAt(row));
    }
    for (int row = model->rowCount() - 1; row >= 0 && !select; --row) {
        if (!gone.count(model->ItemAt(row)))
            select = static_cast<TLookupItem*>(model->ItemAt(row));
    }
    // Even with nothing removed, this rebuilds both views.
    FreeItems(removed, select);
}

// Selects every item whose UsageCount is 0, in view order, and makes the first one current.
// RemoveSelected still checks other references, so some selected items may be refused.
void TfmLookupListBase::SelectUnused()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TItemListModel* model = lvList->Model();
    QItemSelection selection;
    int first = -1;
    int count = 0;
    int rangeStart = -1;
    const int rows = model->rowCount();
    // The extra pass at row == rows has no item, which closes a run that reaches the last row. For
    // example, usages 0, 0, 3, 0, 1 give the ranges 0–1 and 3–3, a count of 3, and row 0 as
    // current.
    for (int row = 0; row <= rows; ++row) {
        const auto* item = row < rows ? static_cast<const TLookupItem*>(model->ItemAt(row)) : nullptr;
        const bool unused = item && item->UsageCount() == 0;
        if (unused) {
            ++count;
            if (first < 0)
                first = row;
            if (rangeStart < 0)
                rangeStart = row;
        } else if (rangeStart >= 0) {
            selection.select(model->index(rangeStart, 0), model->index(row - 1, model->columnCount() - 1));
            rangeStart = -1;
        }
    }
    QItemSelectionModel* selectionModel = lvList->ReportView()->selectionModel();
    // ClearAndSelect drops the previous selection. With nothing unused the selection ends empty
    // and no message appears.
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (first >= 0) {
        // NoUpdate moves the current row without changing the selection just made.
        selectionModel->setCurrentIndex(model->index(first, 0), QItemSelectionModel::NoUpdate);
        lvList->ReportView()->scrollTo(model->index(first, 0));
    }
    QApplication::restoreOverrideCursor();
    UpdateActions();
    if (count > 0) {
        ShowInfo(QStringLiteral("Found and selected %1 unused items. Use \"Remove Selected Items (Del)\" to remove "
                                "them from the list.")
                     .arg(count),
            this);
    }
}

void TfmLookupListBase::Refresh()
{
    // Keeps the current item selected. Usage counts are not recounted here.
    ShowList(dynamic_cast<TLookupItem*>(lvList->CurrentItem()));
}

void TfmLookupListBase::AddToMergeList()
{
    TDataRefList selected;
    lvList->GetSelectedItems(selected);
    // An item already in the merge list is skipped. The list keeps the order in which items were
    // first added.
    for (TDataItem* item : selected) {
        if (m_mergeItems->IndexOf(item) < 0)
            m_mergeItems->Add(item);
    }
    ShowMergeList();
}

void TfmLookupListBase::MergeTo()
{
    auto* target = dynamic_cast<TLookupItem*>(lvList->CurrentItem());
    // These are the same conditions that enable Merge To in UpdateActions, checked again because
    // the action may fire from its shortcut.
    if (!m_info || !target || lvList->SelectedCount() != 1 || m_mergeItems->Count() == 0
        || m_mergeItems->IndexOf(target) >= 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<TLookupItem*> merged;
    for (TDataItem* entry : *m_mergeItems) {
        auto* item = static_cast<TLookupItem*>(entry);
        if (item == target)
            continue;
        // Every reference moves, whatever the last count said: nothing may point at a freed item.
        ReplaceEverywhere(item, target);
        RecordChange(item, target);
        merged.push_back(item);
    }
    // As in FreeItems, the views drop their references before the merged items are taken out of
    // the list.
    m_mergeItems->Clear();
    lvList->Clear();
    lvMerge->Clear();
    for (TLookupItem* item : merged)
        m_released.push_back(m_info->List()->Take(item));
    // Recounts usage because the target now holds the merged items' uses.
    m_root.CountListUsage(m_info);
    m_changed = true;
    ShowList(target);
    ShowMergeList();
    QApplication::restoreOverrideCursor();
}

void TfmLookupListBase::ClearMergeList()
{
    lvMerge->Clear();
    m_mergeItems->Clear();
    ShowMergeList();
}

// Both accept and reject end here, so the settings are written however the dialog closes. Without
// a chosen list, no ListID is written.
void TfmLookupListBase::done(int result)
{
    StoreColumnWidths();
    if (m_info)
        m_settings.WriteInteger(kSection, QStringLiteral("ListID"), m_info->GetID());
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() == 2)
        m_settings.WriteInteger(kSection, QStringLiteral("MergeListHeight"), sizes.at(1));
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    QDialog::done(result);
}

// Runs the dialog modally. Lookup changes are copied out only when changes is given. The released
// items are always taken from the dialog; without a released vector they are destroyed when gone
// goes out of scope at return. The result is the dialog's changed flag.
bool ExecuteLookupListManager(QWidget* owner, TRootItem& root, TRegIniFile& settings, TLookupListInfo* info,
    std::vector<std::unique_ptr<TDataItem>>* released, TLookupChanges* changes)
{
    TfmLookupListBase dialog(owner, root, settings);
    dialog.SetStartList(info);
    ExecModal(dialog);
    if (changes)
        *changes = dialog.LookupChanges();
    std::vector<std::unique_ptr<TDataItem>> gone = dialog.TakeReleased();
    if (released) {
        for (auto& item : gone)
            released->push_back(std::move(item));
    }
    return dialog.Changed();
}
