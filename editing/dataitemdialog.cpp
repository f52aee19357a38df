/*
 * Implements the shared edit dialog for data items plus the parts common to book-like and section
 * dialogs. TfmDataItemBase builds the tab control, the OK/Cancel column and the status bar;
 * Execute takes a snapshot copy of the item, and on the first show the dialog restores placement,
 * applies field names, fills lookups and loads the item through virtual hooks. OK and Cancel store
 * the controls into the item and compare it with the snapshot to decide whether anything changed.
 * Lookup combos share one model per lookup list and can edit or add list values in place.
 * TfmBookItemBase adds a sections tab whose rows own the sections while the dialog is open, and
 * TfmSectionItemBase adds Next/Previous stepping.
 */
#include "editing/dataitemdialog.h"

#include "editing/lookupitemdialogs.h"
#include "editing/lookuplistmanager.h"
#include "editing/tipwindow.h"

#include "model/book.h"
#include "model/dataobject.h"
#include "model/fields.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/prefs.h"
#include "util/regini.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data role under which each sections row keeps a raw pointer to its section.
constexpr int kSectionRole = Qt::UserRole + 1;

const char* const kCancelQuestion = "Are you sure you want to cancel changes made to this item?";

} // namespace

// One folder for all dialogs for the life of the program; a function-local static, created on
// first call.
QString& TfmDataItemBase::LastPictureFolder()
{
    static QString folder;
    return folder;
}

TfmDataItemBase::TfmDataItemBase(QWidget* owner, TRootItem& root, TRegIniFile& settings)
    : QDialog(owner,
        Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint
            | Qt::WindowTitleHint)
    , m_root(root)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fmDataItemBase"));
    setWindowTitle(QStringLiteral("Edit Data Item"));
    setSizeGripEnabled(true);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    tsMain = new QWidget(pcMain);
    tsMain->setObjectName(QStringLiteral("tsMain"));
    pcMain->addTab(tsMain, QStringLiteral("Main"));

    pnRight = new QWidget(this);
    pnRight->setObjectName(QStringLiteral("pnRight"));
    auto* buttons = new QVBoxLayout(pnRight);
    buttons->setContentsMargins(0, 0, 0, 0);
    btOk = new QPushButton(QStringLiteral("OK"), pnRight);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), pnRight);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    buttons->addStretch();
    connect(btOk, &QPushButton::clicked, this, &TfmDataItemBase::OkClicked);
    connect(btCancel, &QPushButton::clicked, this, &TfmDataItemBase::CancelClicked);

    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setSizeGripEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(pcMain, 1);
    top->addWidget(pnRight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addLayout(top, 1);
    layout->addWidget(sbMain);
    // Only a dialog built while the folder is still empty and prefs exist seeds it; later dialogs
    // keep its current value.
    if (LastPictureFolder().isEmpty() && HasPrefs())
        LastPictureFolder() = Prefs().ImageBaseFolder;
}

TfmDataItemBase::~TfmDataItemBase() = default;

bool TfmDataItemBase::Execute(TfmDataItemBase& dialog, TDataItem* item, TEditMode mode)
{
    // Everything is set before ExecModal, because showEvent loads the controls from m_item.
    dialog.m_item = item;
    // A null item gets no snapshot, so OkClicked never takes its unchanged path and IsUnchanged
    // reports a change.
    dialog.m_snapshot = item ? dialog.MakeSnapshot(item) : nullptr;
    dialog.m_mode = mode;
    // The total of all lookup list items at open is kept for later comparison.
    dialog.m_lookupCountAtOpen = dialog.LookupItemCount();
    return ExecModal(dialog) == QDialog::Accepted;
}

std::unique_ptr<TDataItem> TfmDataItemBase::MakeSnapshot(const TDataItem* item) const
{
    // The snapshot is a duplicate with the same owner and container; subclasses may build it
    // differently.
    return item->Duplicate(item->Owner(), item->Container(), false);
}

void TfmDataItemBase::LoadFromItem(TDataItem*) { }

void TfmDataItemBase::SaveToItem(TDataItem*) { }

void TfmDataItemBase::RestorePlacement()
{
    TFormPlacement::CenterOverOwner(this, parentWidget());
    TFormPlacement::RestoreWindowPlacement(this, m_settings);
}

void TfmDataItemBase::SavePlacement()
{
    TFormPlacement::StoreWindowPlacement(this, m_settings);
}

void TfmDataItemBase::FillLookupLists() { }

void TfmDataItemBase::UpdateCaption()
{
    setWindowTitle(m_mode == TEditMode::Edit ? QStringLiteral("Edit Item") : QStringLiteral("Add Item"));
}

void TfmDataItemBase::AfterShow() { }

void TfmDataItemBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog becomes visible; m_shown limits the setup to the
    // first one, and done clears it so the next Execute of the same object sets up again.
    if (m_shown)
        return;
    m_shown = true;
    RestorePlacement();
    ApplyFieldNames();
    // The lookup lists are filled before the item is loaded, so the combos have their lists when
    // the item's values go into them.
    FillLookupLists();
    LoadFromItem(m_item);
    UpdateCaption();
    // Every opening starts on the Main tab, whatever tab was left last time.
    pcMain->setCurrentWidget(tsMain);
    AfterShow();
}

void TfmDataItemBase::done(int result)
{
    // OK, Cancel, Escape and the window frame all end in done, so the placement is saved on each
    // of them.
    SavePlacement();
    m_shown = false;
    QDialog::done(result);
}

bool TfmDataItemBase::IsUnchanged()
{
    // Storing writes the controls into m_item itself, so the item holds the edited values even
    // when the caller then rejects; callers that must keep the original pass in a copy.
    SaveToItem(m_item);
    // Without an item or a snapshot the result is false, which makes Cancel ask whenever
    // confirmation is on.
    return m_item && m_snapshot && m_item->IsSameContent(m_snapshot.get());
}

void TfmDataItemBase::OkClicked()
{
    SaveToItem(m_item);
    // An edit that changed nothing counts as cancelled: nothing is saved or rebuilt.
    if ((m_mode == TEditMode::Edit || UnchangedAddCancels()) && m_item && m_snapshot
        && m_item->IsSameContent(m_snapshot.get())) {
        QDialog::reject();
        return;
    }
    // A refusal keeps the dialog open, with the controls' values already stored in the item.
    if (!ConfirmOk(m_item))
        return;
    ApplyOnOk(m_item);
    accept();
}

void TfmDataItemBase::CancelClicked()
{
    // Storing comes first whatever the setting: typed values join their lists on Cancel too.
    if (IsUnchanged() || !HasPrefs() || !Prefs().ConfirmItemCancel) {
        QDialog::reject();
        return;
    }
    // Answering No keeps the dialog open.
    if (AskYesNo(QString::fromLatin1(kCancelQuestion), this))
        QDialog::reject();
}

void TfmDataItemBase::keyPressEvent(QKeyEvent* event)
{
    // Escape is the Cancel button (with its question); the window frame closes without one.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CancelClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString TfmDataItemBase::FieldCaption(int fieldID) const
{
    // An unknown field ID gives an empty caption, which callers treat as leaving the widget's text
    // as built.
    const TDataField* field = m_root.MetaInfo().FieldByID(fieldID);
    return field ? field->GetLabel() : QString();
}

void TfmDataItemBase::SetFieldLabel(QWidget* widget, int fieldID)
{
    const QString caption = FieldCaption(fieldID);
    if (caption.isEmpty() || !widget)
        return;
    // Labels and buttons get the caption as text; any other widget only as its window title.
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(caption);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(caption);
    else
        widget->setWindowTitle(caption);
}

// One model per lookup list, created on the first request and owned through m_models; fields that
// share a list share its model.
TLookupListModel* TfmDataItemBase::ModelFor(int fieldID)
{
    TLookupList* list = m_root.LookupListForFieldID(fieldID);
    // A field without a lookup list gives null, leaving its combo without a model.
    if (!list)
        return nullptr;
    // QHash::value answers null for a list not seen yet, so a model is then created.
    if (TLookupListModel* model = m_modelByList.value(list))
        return model;
    auto model = std::make_unique<TLookupListModel>(list, this);
    TLookupListModel* raw = model.get();
    m_models.push_back(std::move(model));
    m_modelByList.insert(list, raw);
    return raw;
}

void TfmDataItemBase::RefillLookupModels(const TLookupChanges& changes)
{
    // Combos follow the item they show, not its text: an item renamed meanwhile keeps its place in
    // every combo of its list, a merged one gives way to its target and a removed one leaves its
    // combo empty. A text that matched no item stays as typed. The models still hold the texts
    // they were filled with, so the items are found before the refill.
    struct TShown {
        TLookupCombo* combo;
        TLookupItem* item;
        QString text;
    };
    std::vector<TShown> shown;
    // Every TLookupCombo child is covered, including the hidden temporary ones made for grid
    // edits.
    for (TLookupCombo* combo : findChildren<TLookupCombo*>()) {
        TShown entry {combo, combo->FindItem(), combo->currentText()};
        // Example: a combo on item A with changes mapping A to B ends on B; with A mapped to null,
        // item and text are both cleared and the combo is left empty.
        if (const auto change = entry.item ? changes.find(entry.item) : changes.end(); change != changes.end()) {
            entry.item = change->second;
            if (!entry.item)
                entry.text.clear();
        }
        shown.push_back(entry);
    }
    for (const auto& model : m_models)
        model->Refill();
    for (const TShown& entry : shown) {
        // Reset first, so that when SelectItem finds nothing the index stays -1 and the saved text
        // is put back.
        entry.combo->setCurrentIndex(-1);
        if (entry.item)
            entry.combo->SelectItem(entry.item);
        if (entry.combo->currentIndex() < 0)
            entry.combo->setEditText(entry.text);
    }
}

void TfmDataItemBase::FollowLookupChanges(const TLookupChanges& changes)
{
    RefillLookupModels(changes);
}

// Sums the item counts of all lookup lists; a list info without a list adds nothing.
int TfmDataItemBase::LookupItemCount() const
{
    int count = 0;
    const TLookupListInfoList& infos = m_root.MetaInfo().LookupLists();
    for (int i = 0; i < infos.Count(); ++i) {
        if (const TLookupList* list = infos.Info(i)->List())
            count += list->Count();
    }
    return count;
}

// Builds a combo with a "..." button in one row; the combo is handed back through the reference,
// so the caller's member points at it.
QWidget* TfmDataItemBase::LookupRow(
    TLookupCombo*& combo, const QString& comboName, int fieldID, const QString& buttonName)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    combo = new TLookupCombo(row);
    combo->setObjectName(comboName);
    combo->SetListModel(ModelFor(fieldID));
    auto* button = new QToolButton(row);
    button->setObjectName(buttonName);
    button->setText(QStringLiteral("..."));
    button->setToolTip(QStringLiteral("Edit or add this value in its list"));
    // The button takes no focus, so Tab goes from the combo straight to the next field.
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(combo, 1);
    layout->addWidget(button);
    // The lambda captures this pointer copy and not the reference parameter.
    TLookupCombo* target = combo;
    connect(button, &QToolButton::clicked, this, [this, target, fieldID] { EditLookupValue(target, fieldID); });
    return row;
}

void TfmDataItemBase::EditLookupValue(TLookupCombo* combo, int fieldID)
{
    const TDataField* field = m_root.MetaInfo().FieldByID(fieldID);
    TLookupList* list = m_root.LookupListForFieldID(fieldID);
    if (!field || !list)
        return;
    const QString caption = field->GetLabel().remove(QLatin1Char('&'));
    TLookupItem* item = combo->FindItem();
    // The tip shows only when adding a value, and keeps showing until the user leaves its "don't
    // show again" box ticked; the box starts ticked.
    if (!item && HasPrefs() && !Prefs().LookupHintShown) {
        bool dontShowAgain = true;
        ShowTipWindow(this,
            QStringLiteral("Tip: Adding a new value is also possible by typing it directly into the field. It will be "
                           "added automatically to  the lookup list."),
            &dontShowAgain);
        Prefs().LookupHintShown = dontShowAgain;
    }
    if (item) {
        // Edit path: the combo's current item is renamed or changed in its list, then every combo
        // is refilled and this one reselects it.
        if (ExecuteLookupItemDialog(this, field, item, list, QStringLiteral("Edit ") + caption, m_settings)) {
            // The item's new name is a change of the collection even when the book stays as it was.
            m_listsChanged = true;
            RefillLookupModels();
            combo->SelectItem(item);
        }
        return;
    }
    // Add path: a new list item is created with the typed text as its name before the dialog
    // opens, and freed again on cancel so the list is as before.
    auto* added = static_cast<TLookupItem*>(list->AddNew());
    added->SetName(combo->currentText());
    if (ExecuteLookupItemDialog(this, field, added, list, QStringLiteral("Add ") + caption, m_settings)) {
        RefillLookupModels();
        combo->SelectItem(added);
    } else {
        list->FreeItem(added);
    }
}

// Opens the list manager on the first lookup list whose field IDs include fieldID; a field in no
// list does nothing.
void TfmDataItemBase::ManageCheckList(int fieldID)
{
    TLookupListInfo* info = nullptr;
    TLookupListInfoList& infos = m_root.MetaInfo().LookupLists();
    for (int i = 0; i < infos.Count() && !info; ++i) {
        TLookupListInfo* candidate = infos.Info(i);
        if (candidate->FieldIDs().contains(fieldID))
            info = candidate;
    }
    if (!info)
        return;
    TLookupChanges changes;
    if (ExecuteLookupListManager(
            this, m_root, m_settings, info, ReleasedItems ? ReleasedItems : &m_released, &changes)) {
        m_listsChanged = true;
        // The virtual hook lets a subclass react to the changes beyond the combo refill.
        FollowLookupChanges(changes);
    }
}

void TfmDataItemBase::AddFieldCaption(QWidget* widget, int fieldID)
{
    m_fieldLabels.emplace_back(widget, fieldID);
}

// The label starts without text; ApplyFieldNames gives it the field's caption on the first show.
QLabel* TfmDataItemBase::FieldLabel(const QString& name, int fieldID, QWidget* buddy)
{
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setBuddy(buddy);
    AddFieldCaption(label, fieldID);
    return label;
}

// Builds a titled toolbar over a grid; an empty callback leaves its button out. Only with fieldID
// >= 0 are the title and actions recorded for ApplyFieldNames to rename later.
QWidget* TfmDataItemBase::GridPanel(const QString& caption, QWidget* grid, const QString& noun, const QString& prefix,
    const std::function<void()>& add, const std::function<void()>& change, const std::function<void()>& edit,
    const std::function<void()>& remove, int fieldID)
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* bar = new QToolBar(panel);
    bar->setObjectName(QStringLiteral("tb%1").arg(prefix));
    bar->setIconSize(QSize(16, 16));
    auto* title = new QLabel(caption, bar);
    title->setObjectName(QStringLiteral("la%1s").arg(prefix));
    title->setContentsMargins(0, 0, 8, 0);
    title->setBuddy(grid);
    // The title sits in a bar that hides it until laid out: the grid is named here as well.
    grid->setAccessibleName(caption);
    bar->addWidget(title);
    TGridTitle* named = fieldID >= 0 ? &m_gridTitles.emplace_back(TGridTitle {title, fieldID, caption, noun, {}}) : nullptr;
    // Captures by reference, which holds because the lambda is only called within this function.
    auto action = [&](const QString& name, const QString& text, const QString& hint, const std::function<void()>& run) {
        if (!run)
            return;
        auto* entry = new QAction(text, panel);
        entry->setObjectName(name);
        entry->setToolTip(hint);
        entry->setStatusTip(hint);
        connect(entry, &QAction::triggered, this, run);
        bar->addAction(entry);
        if (named)
            named->actions.push_back(entry);
    };
    // Tool buttons drop a trailing "...", so the change command says what it does.
    action(QStringLiteral("acAdd%1").arg(prefix), QStringLiteral("Add"), QStringLiteral("Add %1 (Ins)").arg(noun), add);
    action(QStringLiteral("acChange%1").arg(prefix), QStringLiteral("Change"),
        QStringLiteral("Change %1 (F2)").arg(noun), change);
    action(QStringLiteral("acEdit%1").arg(prefix), QStringLiteral("Edit"), QStringLiteral("Edit %1").arg(noun), edit);
    action(QStringLiteral("acRemove%1").arg(prefix), QStringLiteral("Remove"),
        QStringLiteral("Remove %1 (Del)").arg(noun), remove);
    layout->addWidget(bar);
    layout->addWidget(grid, 1);
    // Every button of the bar in sight, never behind a chevron.
    panel->setMinimumWidth(bar->sizeHint().width());
    return panel;
}

// Unlike FieldCaption it takes Label() with the '&' accelerators removed; empty when the field is
// unknown or its label is empty.
QString TfmDataItemBase::FieldUserName(int fieldID) const
{
    const TDataField* field = m_root.MetaInfo().FieldByID(fieldID);
    return field ? QString(field->Label()).remove(QLatin1Char('&')) : QString();
}

void TfmDataItemBase::ApplyFieldNames()
{
    // A grid's title and hints speak of its field by the user's name when there is one.
    for (const TGridTitle& grid : m_gridTitles) {
        const QString name = FieldUserName(grid.fieldID);
        grid.title->setText(name.isEmpty() ? grid.caption : name);
        for (QAction* action : grid.actions) {
            // The first pass keeps the original hint in the vbHint property, so later passes
            // replace the noun in the original and not in an already renamed text. Example: "Add
            // Character (Ins)" with user name "Hero" becomes "Add Hero (Ins)" each time.
            QString hint = action->property("vbHint").toString();
            if (hint.isEmpty()) {
                hint = action->toolTip();
                action->setProperty("vbHint", hint);
            }
            if (!name.isEmpty())
                hint.replace(grid.noun, name);
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
    }
    for (const auto& [widget, fieldID] : m_fieldLabels) {
        const QString caption = FieldCaption(fieldID);
        if (caption.isEmpty() || !widget)
            continue;
        // Tab pages get the caption as tab text and group boxes as title; other widgets go through
        // SetFieldLabel.
        if (pcMain->indexOf(widget) >= 0)
            pcMain->setTabText(pcMain->indexOf(widget), caption);
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            group->setTitle(caption);
        else
            SetFieldLabel(widget, fieldID);
    }
}

// A hidden throwaway combo is the target of EditLookupValue; the row changes only when the combo
// ends on a list item, so a cancelled add leaves it as it was.
void TfmDataItemBase::EditGridValue(TLookupGrid* grid, int fieldID)
{
    // Cell editing ends first, so that text typed into the cell is in the row before it is read.
    grid->EndEditing();
    // With no current row (-1), row 0 is used.
    const int row = qMax(0, grid->currentRow());
    // The person dialog opens for the person of the cell, or adds one with the typed name.
    auto* combo = new TLookupCombo(this);
    combo->hide();
    combo->SetListModel(ModelFor(fieldID));
    combo->setEditText(grid->TextOfRow(row));
    if (TLookupItem* item = grid->ItemOfRow(row))
        combo->SelectItem(item);
    EditLookupValue(combo, fieldID);
    if (TLookupItem* item = combo->FindItem())
        grid->SetRow(row, item->GetSortName(), item);
    delete combo;
}

void TfmDataItemBase::EditCreditOf(TCreditGrid* grid)
{
    grid->EndEditing();
    const int row = qMax(0, grid->currentRow());
    // A row without a credit does nothing.
    TCreditItem* credit = grid->CreditOfRow(row);
    if (!credit)
        return;
    auto* combo = new TLookupCombo(this);
    combo->hide();
    // The credit's role is used as the field ID that finds its lookup list.
    combo->SetListModel(ModelFor(credit->Role()));
    // Column 1 holds the person's name; a missing cell starts the combo empty.
    QTableWidgetItem* cell = grid->item(row, 1);
    combo->setEditText(cell ? cell->text() : QString());
    EditLookupValue(combo, credit->Role());
    if (TLookupItem* person = combo->FindItem()) {
        credit->SetPerson(person);
        if (cell)
            cell->setText(person->GetSortName());
    }
    delete combo;
}

// Builds the User Defined group; its four controls are handed back through the reference
// parameters.
QGroupBox* TfmDataItemBase::UserDefinedGroup(
    QWidget* parent, QLineEdit*& text1, QLineEdit*& text2, TLookupCombo*& lookup1, TLookupCombo*& lookup2)
{
    auto* user = new QGroupBox(QStringLiteral("User Defined"), parent);
    user->setObjectName(QStringLiteral("gbUserDefined"));
    auto* form = new QFormLayout(user);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    text1 = new QLineEdit(user);
    text1->setObjectName(QStringLiteral("edUserText1"));
    form->addRow(FieldLabel(QStringLiteral("laUserText1"), fidUserText1, text1), text1);
    text2 = new QLineEdit(user);
    text2->setObjectName(QStringLiteral("edUserText2"));
    form->addRow(FieldLabel(QStringLiteral("laUserText2"), fidUserText2, text2), text2);
    QWidget* row1
        = LookupRow(lookup1, QStringLiteral("cbUserLookup1"), fidUserLookup1, QStringLiteral("btUserLookup1"));
    form->addRow(FieldLabel(QStringLiteral("laUserLookup1"), fidUserLookup1, lookup1), row1);
    QWidget* row2
        = LookupRow(lookup2, QStringLiteral("cbUserLookup2"), fidUserLookup2, QStringLiteral("btUserLookup2"));
    form->addRow(FieldLabel(QStringLiteral("laUserLookup2"), fidUserLookup2, lookup2), row2);
    return user;
}

QWidget* TfmDataItemBase::OriginalPage(QLineEdit*& title, QLineEdit*& subtitle, TLookupCombo*& publisher,
    TfrPartialDate*& date, TLookupCombo*& country, TLookupCombo*& language)
{
    auto* page = new QWidget(pcMain);
    page->setObjectName(QStringLiteral("tsOriginal"));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    title = new QLineEdit(page);
    title->setObjectName(QStringLiteral("edOrigTitle"));
    form->addRow(FieldLabel(QStringLiteral("laOrigTitle"), fidOrigTitle, title), title);
    subtitle = new QLineEdit(page);
    subtitle->setObjectName(QStringLiteral("edOrigSubtitle"));
    form->addRow(FieldLabel(QStringLiteral("laOrigSubtitle"), fidOrigSubtitle, subtitle), subtitle);
    QWidget* publisherRow
        = LookupRow(publisher, QStringLiteral("cbOrigPublisher"), fidOrigPublisher, QStringLiteral("btOrigPublisher"));
    form->addRow(FieldLabel(QStringLiteral("laOrigPublisher"), fidOrigPublisher, publisher), publisherRow);
    date = new TfrPartialDate(page);
    date->setObjectName(QStringLiteral("frOriginalPublicationDate"));
    // The partial date's own label is hidden; the form row's label, with the year combo as buddy,
    // takes its place.
    date->laPartialDate->hide();
    form->addRow(FieldLabel(QStringLiteral("laOrigPublicationDate"), fidOrigPublicationDate, date->cbYear), date);
    QWidget* countryRow
        = LookupRow(country, QStringLiteral("cbOrigCountry"), fidOrigCountry, QStringLiteral("btOrigCountry"));
    form->addRow(FieldLabel(QStringLiteral("laOrigCountry"), fidOrigCountry, country), countryRow);
    QWidget* languageRow
        = LookupRow(language, QStringLiteral("cbOrigLanguage"), fidOrigLanguage, QStringLiteral("btOrigLanguage"));
    form->addRow(FieldLabel(QStringLiteral("laOrigLanguage"), fidOrigLanguage, language), languageRow);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addStretch();
    pcMain->addTab(page, QStringLiteral("Original"));
    return page;
}

QWidget* TfmDataItemBase::CreditsPage(TCreditGrid*& credits, TLookupGrid*& characters)
{
    auto* page = new QWidget(pcMain);
    page->setObjectName(QStringLiteral("tsCredits"));
    credits = new TCreditGrid(&m_root.MetaInfo(), page);
    credits->setObjectName(QStringLiteral("pgCredits"));
    // Each role's combo gets the lookup model of the field with that role's ID.
    credits->ModelOfRole = [this](int role) { return ModelFor(role); };
    credits->BuildRoleMenu(1);
    TCreditGrid* creditGrid = credits;
    // Add is passed empty, so GridPanel makes no Add action, and no fieldID, so this title is
    // never renamed.
    QWidget* creditPanel = GridPanel(
        QStringLiteral("Credits"), credits, QStringLiteral("Credit"), QStringLiteral("Credit"), {},
        [creditGrid] { creditGrid->EditCurrent(); }, [this, creditGrid] { EditCreditOf(creditGrid); },
        [creditGrid] { creditGrid->RemoveRow(); });
    // Adding a credit first asks for its role.
    auto* btAddCredit = new QToolButton(creditPanel);
    btAddCredit->setObjectName(QStringLiteral("btAddCredit"));
    btAddCredit->setText(QStringLiteral("Add"));
    btAddCredit->setToolTip(QStringLiteral("Add Credit (Ins)"));
    btAddCredit->setMenu(credits->RoleMenu());
    btAddCredit->setPopupMode(QToolButton::InstantPopup);
    // Like the bar's other buttons, out of the Tab chain: Ins adds a credit from the grid.
    btAddCredit->setFocusPolicy(Qt::NoFocus);
    auto* bar = creditPanel->findChild<QToolBar*>(QStringLiteral("tbCredit"));
    // Action 0 is the title, so the button goes before the action at 1 (Change); value() gives
    // null past the end, and insertWidget then appends.
    bar->insertWidget(bar->actions().value(1), btAddCredit);
    // Every button of the bar in sight, never behind a chevron.
    creditPanel->setMinimumWidth(bar->sizeHint().width());

    characters = new TLookupGrid(page);
    characters->setObjectName(QStringLiteral("pgCharacter"));
    TLookupGrid* characterGrid = characters;
    QWidget* characterPanel = GridPanel(
        QStringLiteral("Characters"), characters, QStringLiteral("Character"), QStringLiteral("Character"),
        [characterGrid] { characterGrid->AddRow(); }, [characterGrid] { characterGrid->EditCurrent(); },
        [this, characterGrid] { EditGridValue(characterGrid, fidCharacter); },
        [characterGrid] { characterGrid->RemoveRow(); }, fidCharacter);
    auto* layout = new QHBoxLayout(page);
    // Credits take three parts of the width, characters two.
    layout->addWidget(creditPanel, 3);
    layout->addWidget(characterPanel, 2);
    pcMain->addTab(page, QStringLiteral("Credits"));
    return page;
}

// ---------------------------------------------------------------------------------------------

void TfmBookItemBase::BuildSectionsTab(const QString& caption, const QString& creditsCaption, const QString& noun)
{
    tsSection = new QWidget(pcMain);
    tsSection->setObjectName(QStringLiteral("tsSection"));
    auto* layout = new QVBoxLayout(tsSection);
    tbSection = new QToolBar(tsSection);
    tbSection->setObjectName(QStringLiteral("tbSection"));
    tbSection->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action is also added to the tab page with a widget-with-children context, so Ins, F2,
    // Del and Ctrl+Up/Down act only while focus is inside the sections tab.
    auto add = [this](const char* name, const QString& text, const QString& hint, const QKeySequence& keys, auto slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        tbSection->addAction(action);
        tsSection->addAction(action);
        return action;
    };
    add("acAddSection", QStringLiteral("Add"), QStringLiteral("Add ") + noun, QKeySequence(Qt::Key_Insert),
        &TfmBookItemBase::AddSection);
    add("acEditSection", QStringLiteral("Edit"), QStringLiteral("Edit ") + noun, QKeySequence(Qt::Key_F2),
        &TfmBookItemBase::EditSection);
    add("acRemoveSection", QStringLiteral("Remove"), QStringLiteral("Remove ") + noun, QKeySequence(Qt::Key_Delete),
        &TfmBookItemBase::RemoveSection);
    add("acSectionUp", QStringLiteral("Move Up"), QStringLiteral("Move Up"), QKeySequence(Qt::CTRL | Qt::Key_Up),
        [this] { MoveSection(-1); });
    add("acSectionDown", QStringLiteral("Move Down"), QStringLiteral("Move Down"),
        QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { MoveSection(1); });

    lvSections = new QTreeWidget(tsSection);
    lvSections->setObjectName(QStringLiteral("lvSections"));
    lvSections->setAccessibleName(caption);
    lvSections->setRootIsDecorated(false);
    lvSections->setUniformRowHeights(true);
    lvSections->setSelectionMode(QAbstractItemView::SingleSelection);
    // The default captions are kept so AfterShow can fall back to them where a field has no user
    // name.
    m_sectionColumns = {QStringLiteral("Title"), QStringLiteral("Start Page"), creditsCaption, QStringLiteral("Characters")};
    lvSections->setHeaderLabels(m_sectionColumns);
    lvSections->header()->setStretchLastSection(false);
    lvSections->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvSections->header()->resizeSection(1, 90);
    lvSections->header()->resizeSection(2, 180);
    lvSections->header()->resizeSection(3, 180);
    connect(lvSections, &QTreeWidget::itemSelectionChanged, this, &TfmBookItemBase::UpdateSectionActions);
    connect(lvSections, &QTreeWidget::itemDoubleClicked, this, [this] { EditSection(); });
    layout->addWidget(tbSection);
    layout->addWidget(lvSections, 1);
    pcMain->addTab(tsSection, caption);
}

// Null means there is no section dialog: AddSection and EditSection then return at once.
std::unique_ptr<TfmSectionItemBase> TfmBookItemBase::CreateSectionDialog()
{
    return nullptr;
}

TDataItem* TfmBookItemBase::SectionOfRow(int row) const
{
    QTreeWidgetItem* entry = lvSections->topLevelItem(row);
    // A row out of range gives null.
    return entry ? static_cast<TDataItem*>(entry->data(0, kSectionRole).value<void*>()) : nullptr;
}

int TfmBookItemBase::SectionRowCount() const
{
    return lvSections->topLevelItemCount();
}

void TfmBookItemBase::LoadFromItem(TDataItem* item)
{
    TfmDataItemBase::LoadFromItem(item);
    lvSections->clear();
    m_sections.clear();
    TDataList* list = item ? SectionList(item) : nullptr;
    if (!list)
        return;
    // The rows hold the sections from now on; SaveToItem hands them back in row order.
    while (list->Count() > 0) {
        // Each pass takes the first item out of the list, so the loop ends when the list is empty
        // and row order is list order.
        TDataItem* section = list->Items(0);
        auto* row = new QTreeWidgetItem(lvSections);
        row->setData(0, kSectionRole, QVariant::fromValue<void*>(section));
        m_sections.push_back(list->Take(section));
        UpdateSectionRow(lvSections->indexOfTopLevelItem(row));
    }
}

void TfmBookItemBase::SaveToItem(TDataItem* item)
{
    TfmDataItemBase::SaveToItem(item);
    // Only the dialog's own item gets the sections back; any other item passed in, such as a
    // scratch copy, is left without them, since each section can be in one place only.
    TDataList* list = item && item == m_item ? SectionList(item) : nullptr;
    if (!list)
        return;
    // Sections stored before come back first, so that every store starts from the rows.
    while (list->Count() > 0)
        m_sections.push_back(list->Take(list->Items(0)));
    // Sections go back in row order, so moves in the tab count. Example: rows B, A with held
    // sections A, B give the list B, A.
    for (int row = 0; row < SectionRowCount(); ++row) {
        TDataItem* section = SectionOfRow(row);
        auto held = std::find_if(m_sections.begin(), m_sections.end(),
            [section](const std::unique_ptr<TDataItem>& s) { return s.get() == section; });
        if (held != m_sections.end()) {
            list->AddOwned(std::move(*held));
            m_sections.erase(held);
        }
    }
    // Whatever is left was removed from the rows.
    m_sections.clear();
}

void TfmBookItemBase::AfterShow()
{
    TfmDataItemBase::AfterShow();
    // Columns 2 and 3 take the user names of the Author and Character fields, else their default
    // captions.
    for (auto [column, fieldID] : {std::pair {2, int(fidAuthor)}, std::pair {3, int(fidCharacter)}}) {
        const QString name = FieldUserName(fieldID);
        lvSections->headerItem()->setText(column, name.isEmpty() ? m_sectionColumns.value(column) : name);
    }
    UpdateSectionActions();
}

void TfmBookItemBase::UpdateSectionActions()
{
    const bool canEdit = HasSectionDialog();
    // A current item that is not selected counts as no row (-1).
    const int row = lvSections->currentItem() && lvSections->currentItem()->isSelected()
        ? lvSections->indexOfTopLevelItem(lvSections->currentItem())
        : -1;
    auto act = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    // Without a section dialog Add and Edit are hidden; Remove and the moves still work on the
    // rows.
    act("acAddSection")->setVisible(canEdit);
    act("acEditSection")->setVisible(canEdit);
    act("acEditSection")->setEnabled(row >= 0);
    act("acRemoveSection")->setEnabled(row >= 0);
    act("acSectionUp")->setEnabled(row > 0);
    // Down is off on the last row: with 3 rows, row 2 disables it.
    act("acSectionDown")->setEnabled(row >= 0 && row < SectionRowCount() - 1);
    OnSectionActionsUpdated();
}

void TfmBookItemBase::AddSection()
{
    std::unique_ptr<TfmSectionItemBase> dialog = CreateSectionDialog();
    if (!dialog)
        return;
    // One dialog serves a run of additions: Next keeps the new section and opens a fresh one, Done
    // keeps it and stops, Cancel drops the section not yet kept.
    for (;;) {
        std::unique_ptr<TDataItem> section = NewSection();
        // A new section has nothing before it, so Previous is off and Next on.
        const int result = dialog->ShowForItem(section.get(), TEditMode::Add, false, true);
        if (result == QDialog::Rejected)
            break;
        auto* row = new QTreeWidgetItem(lvSections);
        row->setData(0, kSectionRole, QVariant::fromValue<void*>(section.get()));
        m_sections.push_back(std::move(section));
        const int index = lvSections->indexOfTopLevelItem(row);
        lvSections->setCurrentItem(row);
        UpdateSectionRow(index);
        UpdateSectionActions();
        if (result != TfmSectionItemBase::mrNext)
            break;
    }
}

void TfmBookItemBase::EditSection()
{
    // With no current row, editing starts at the first row.
    if (!lvSections->currentItem() && SectionRowCount() > 0)
        lvSections->setCurrentItem(lvSections->topLevelItem(0));
    if (!lvSections->currentItem())
        return;
    std::unique_ptr<TfmSectionItemBase> dialog = CreateSectionDialog();
    if (!dialog)
        return;
    for (;;) {
        const int index = lvSections->indexOfTopLevelItem(lvSections->currentItem());
        const int count = SectionRowCount();
        // Previous is on only past the first row and Next only before the last. Example: index 0
        // of 3 rows gives Previous off and Next on.
        const int result = dialog->ShowForItem(SectionOfRow(index), TEditMode::Edit, index > 0, index < count - 1);
        if (result == QDialog::Rejected)
            break;
        // Next and Previous have already stored the section through Step, so its row is refreshed
        // before moving on.
        UpdateSectionRow(index);
        if (result == TfmSectionItemBase::mrNext)
            lvSections->setCurrentItem(lvSections->topLevelItem(index + 1));
        else if (result == TfmSectionItemBase::mrPrevious)
            lvSections->setCurrentItem(lvSections->topLevelItem(index - 1));
        else
            break;
    }
    UpdateSectionActions();
}

void TfmBookItemBase::RemoveSection()
{
    QTreeWidgetItem* current = lvSections->currentItem();
    if (!current)
        return;
    const int index = lvSections->indexOfTopLevelItem(current);
    TDataItem* section = SectionOfRow(index);
    // Deleting the tree item removes the row from the list view.
    delete current;
    // A section stored in the book is dropped at the next store; one only held here goes now.
    std::erase_if(m_sections, [section](const std::unique_ptr<TDataItem>& s) { return s.get() == section; });
    const int count = SectionRowCount();
    // The selection stays at the same index, or moves to the new last row when the last one was
    // removed.
    if (count > 0)
        lvSections->setCurrentItem(lvSections->topLevelItem(qMin(index, count - 1)));
    UpdateSectionActions();
}

void TfmBookItemBase::MoveSection(int delta)
{
    QTreeWidgetItem* current = lvSections->currentItem();
    if (!current)
        return;
    const int index = lvSections->indexOfTopLevelItem(current);
    const int target = index + delta;
    // Moving past either end does nothing.
    if (target < 0 || target >= SectionRowCount())
        return;
    QTreeWidgetItem* row = lvSections->takeTopLevelItem(index);
    lvSections->insertTopLevelItem(target, row);
    lvSections->setCurrentItem(row);
    UpdateSectionActions();
}

// ---------------------------------------------------------------------------------------------

TfmSectionItemBase::TfmSectionItemBase(QWidget* owner, TRootItem& root, TRegIniFile& settings)
    : TfmDataItemBase(owner, root, settings)
{
    // Done keeps the OK handling, but Next becomes the default button, so Enter steps to the next
    // section.
    btOk->setText(QStringLiteral("&Done"));
    btOk->setDefault(false);
    auto* layout = static_cast<QVBoxLayout*>(pnRight->layout());
    btNext = new QPushButton(QStringLiteral("&Next"), pnRight);
    btNext->setObjectName(QStringLiteral("btNext"));
    btNext->setDefault(true);
    btPrevious = new QPushButton(QStringLiteral("&Previous"), pnRight);
    btPrevious->setObjectName(QStringLiteral("btPrevious"));
    // Both are inserted at 0, so the column reads Next, Previous, Done, Cancel.
    layout->insertWidget(0, btPrevious);
    layout->insertWidget(0, btNext);
    connect(btNext, &QPushButton::clicked, this, [this] { Step(mrNext); });
    connect(btPrevious, &QPushButton::clicked, this, [this] { Step(mrPrevious); });
}

// A section dialog object is shown again and again; each call resets item, snapshot and mode as
// Execute does, and gives back the raw result, which can be mrNext or mrPrevious besides Accepted
// and Rejected.
int TfmSectionItemBase::ShowForItem(TDataItem* item, TEditMode mode, bool previousEnabled, bool nextEnabled)
{
    m_item = item;
    m_snapshot = item ? MakeSnapshot(item) : nullptr;
    m_mode = mode;
    m_previousEnabled = previousEnabled;
    m_nextEnabled = nextEnabled;
    // Recorded on every showing, as Execute does for the first.
    m_lookupCountAtOpen = LookupItemCount();
    return ExecModal(*this);
}

void TfmSectionItemBase::AfterShow()
{
    TfmDataItemBase::AfterShow();
    // Set after the base setup on each first show, from the flags ShowForItem was given.
    btNext->setEnabled(m_nextEnabled);
    btPrevious->setEnabled(m_previousEnabled);
}

void TfmSectionItemBase::Step(int result)
{
    // Stepping stores and closes without ConfirmOk or ApplyOnOk, and even when nothing changed.
    SaveToItem(m_item);
    done(result);
}

bool TfmSectionItemBase::IsUnchanged()
{
    // A section is edited in place: Cancel compares a scratch copy and leaves the section alone.
    if (!m_item || !m_snapshot)
        return true;
    // Same class, owner and container as the section, so SaveToItem fills the same fields and the
    // comparison is like with like; the scratch is destroyed on return.
    std::unique_ptr<TDataItem> scratch = m_item->CreateSameClass(m_item->Owner(), m_item->Container());
    SaveToItem(scratch.get());
    return scratch->IsSameContent(m_snapshot.get());
}
