/*
 * These dialogs edit one lookup item, and the kind of dialog follows the class of its field. A
 * plain item has a display name only; the other kinds add sort name parts, a URL with Go, a
 * person's first name, or a series' issue count, frequency, completeness and ISSN. Each
 * CreateDialog calls its parent's version first, then adds rows to the shared grid and renames the
 * dialog. LoadFromItem and LoadNames fill the fields on the first show. On OK, the inputs are
 * first saved into a scratch item of the same class to look for a duplicate in the list, and only
 * then into the real item. ExecuteLookupItemDialog picks the kind, builds the dialog, binds the
 * item and runs it modally.
 */
#include "lookupitemdialogs.h"

#include "tipwindow.h"

#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "model/errors.h"
#include "model/fields.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "util/regini.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Every line edit made by AddEdit is limited to this many characters.
constexpr int kMaxNameLength = 255;

QLabel* MakeLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// The entry of the combo whose text is the combo's text (without regard to case), or null.
TLookupItem* FindComboItem(const QComboBox* combo)
{
    // MatchFixedString without MatchCaseSensitive ignores case. The item pointer lives in the
    // entry's data as a quintptr, the same form FillFrequencies stores.
    const int index = combo->findText(combo->currentText(), Qt::MatchFixedString);
    return index >= 0 ? reinterpret_cast<TLookupItem*>(combo->itemData(index).value<quintptr>()) : nullptr;
}

// The entry's item, or the list's item of that name, added when there is none; null for no text.
TLookupItem* LookupItemFromCombo(const QComboBox* combo, TLookupList* list)
{
    if (TLookupItem* item = FindComboItem(combo))
        return item;
    return list ? list->FindOrAdd(combo->currentText()) : nullptr;
}

} // namespace

TLookupItemDialogKind LookupItemDialogClass(const TDataField* field)
{
    // The first cast that succeeds decides the kind, so a field class that matches several tests
    // gets the earliest one. Any other class, and a null field, gets Plain.
    if (dynamic_cast<const TSeriesLookupDataField*>(field))
        return TLookupItemDialogKind::Series;
    if (dynamic_cast<const TPersonLookupDataField*>(field))
        return TLookupItemDialogKind::Person;
    if (dynamic_cast<const TURLLookupDataField*>(field))
        return TLookupItemDialogKind::URL;
    if (dynamic_cast<const TSortLookupDataField*>(field))
        return TLookupItemDialogKind::Sort;
    return TLookupItemDialogKind::Plain;
}

// ---------------------------------------------------------------------------------------------
// TfmLookupItemBase

TfmLookupItemBase::TfmLookupItemBase(QWidget* owner, TRegIniFile& settings)
    : QDialog(owner)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fmLookupItem"));
}

TfmLookupItemBase::~TfmLookupItemBase() = default;

// This must run after construction, as CreateLookupItemDialog does, so that subclass overrides
// take part. The name row is added last and is therefore row 0; a subclass's m_rows - 1 right
// after the base call refers to it.
void TfmLookupItemBase::CreateDialog()
{
    auto* layout = new QVBoxLayout(this);
    // The single page of the dialog; its tab is not shown.
    m_page = new QWidget(this);
    m_page->setObjectName(QStringLiteral("tsItem"));
    m_grid = new QGridLayout(m_page);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnMinimumWidth(1, 240);
    layout->addWidget(m_page);
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btOK = buttons->button(QDialogButtonBox::Ok);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = buttons->button(QDialogButtonBox::Cancel);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    edName = AddEdit(QStringLiteral("&Display Name"), QStringLiteral("edName"), &laName);
    connect(edName, &QLineEdit::textChanged, this, &TfmLookupItemBase::UpdateOK);
}

// m_rows counts the grid rows. Code that adds a widget straight into m_grid must bump it as well,
// as ckComplete does, or the next AddRow would overlap that row.
int TfmLookupItemBase::AddRow(const QString& caption, QWidget* editor, QWidget* button, QLabel** label)
{
    const int row = m_rows++;
    QLabel* rowLabel = MakeLabel(caption, m_page);
    rowLabel->setBuddy(editor);
    m_grid->addWidget(rowLabel, row, 0);
    m_grid->addWidget(editor, row, 1);
    if (button)
        m_grid->addWidget(button, row, 2, Qt::AlignLeft);
    if (label)
        *label = rowLabel;
    return row;
}

QLineEdit* TfmLookupItemBase::AddEdit(const QString& caption, const QString& name, QLabel** label)
{
    auto* edit = new QLineEdit(m_page);
    edit->setObjectName(name);
    edit->setMaxLength(kMaxNameLength);
    AddRow(caption, edit, nullptr, label);
    return edit;
}

void TfmLookupItemBase::SetItem(TLookupItem* item, TLookupList* list)
{
    m_item = item;
    m_list = list;
}

void TfmLookupItemBase::LoadNames(const TLookupItem* item)
{
    edName->setText(item->Name());
}

void TfmLookupItemBase::SaveNames(TLookupItem* item)
{
    item->SetName(edName->text());
}

void TfmLookupItemBase::LoadFromItem(TLookupItem* item)
{
    LoadNames(item);
}

void TfmLookupItemBase::SaveToItem(TLookupItem* item)
{
    SaveNames(item);
}

// The scratch item has the class of m_item but belongs to no list, and it is freed when the
// pointer goes. m_item must be set, and the static_cast relies on an item of its class being a
// TLookupItem.
std::unique_ptr<TLookupItem> TfmLookupItemBase::MakeScratch() const
{
    std::unique_ptr<TDataItem> scratch = m_item->CreateSameClass(nullptr, nullptr);
    return std::unique_ptr<TLookupItem>(static_cast<TLookupItem*>(scratch.release()));
}

void TfmLookupItemBase::UpdateOK()
{
    // A name of blanks only is as good as none.
    if (btOK)
        btOK->setEnabled(!edName->text().trimmed().isEmpty());
}

void TfmLookupItemBase::showEvent(QShowEvent* event)
{
    // The fields load only on the first show. UpdateOK runs after LoadFromItem, so the OK button
    // reflects the loaded name.
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Centred over the owner by the caller; a stored placement wins.
    if (m_settings.ValueExists(QStringLiteral("WindowPlacement"), objectName()))
        TFormPlacement::RestoreWindowPlacement(this, m_settings);
    if (m_item)
        LoadFromItem(m_item);
    UpdateOK();
    edName->setFocus();
}

void TfmLookupItemBase::accept()
{
    // The disabled-OK check also stops accepts that do not come from the button.
    if (!m_item || !btOK->isEnabled())
        return;
    // The inputs go into a scratch item first so the duplicate check can run before the real item
    // changes. For example, renaming an item to the name of another item in the list shows the
    // message, keeps the dialog open and leaves the item as it was. The item matching itself does
    // not count as a duplicate.
    const std::unique_ptr<TLookupItem> scratch = MakeScratch();
    SaveToItem(scratch.get());
    const TDataItem* same = m_list ? m_list->FindSameItem(scratch.get()) : nullptr;
    if (same && same != m_item) {
        ShowInfo(QStringLiteral("%1 is already in the list.").arg(scratch->GetCaption()), this);
        edName->setFocus();
        return;
    }
    SaveToItem(m_item);
    if (m_list) {
        try {
            // Tells the list the item changed, for example so that it can sort the item again.
            m_list->ItemChanged(m_item);
        } catch (const EData&) {
            // An item outside the list simply stays unsorted.
        }
    }
    QDialog::accept();
}

void TfmLookupItemBase::done(int result)
{
    // The placement is stored on every close. The lookup in showEvent is keyed by objectName(),
    // and each subclass renames the dialog in CreateDialog, so each dialog kind keeps its own
    // placement.
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
// TfmSortLookupItem

void TfmSortLookupItem::CreateDialog()
{
    TfmLookupItemBase::CreateDialog();
    setObjectName(QStringLiteral("fmSortLookupItem"));
    btGenerateNamePartsFromName = new QPushButton(QStringLiteral("Generate \u2193"), m_page);
    btGenerateNamePartsFromName->setObjectName(QStringLiteral("btGenerateNamePartsFromName"));
    btGenerateNamePartsFromName->setToolTip(QStringLiteral("Fill the name parts from the display name"));
    btGenerateNamePartsFromName->setAutoDefault(false);
    // Placed in the row of the display name, which AddRow filled last in the base version.
    m_grid->addWidget(btGenerateNamePartsFromName, m_rows - 1, 2);

    // A virtual hook for extra name parts placed above the Name row; TfmPersonLookupItem adds
    // First Name here. The call works because CreateDialog runs on a fully built object.
    AddNamePartRows();
    edLastName = AddEdit(QStringLiteral("&Name"), QStringLiteral("edLastName"), &laLastName);
    btGenerateNameFromNameParts = new QPushButton(QStringLiteral("Generate \u2191"), m_page);
    btGenerateNameFromNameParts->setObjectName(QStringLiteral("btGenerateNameFromNameParts"));
    btGenerateNameFromNameParts->setToolTip(QStringLiteral("Build the display name from the name parts"));
    btGenerateNameFromNameParts->setAutoDefault(false);
    m_grid->addWidget(btGenerateNameFromNameParts, m_rows - 1, 2);
    edThe = AddEdit(QStringLiteral("&The"), QStringLiteral("edThe"));
    edSortName = AddEdit(QStringLiteral("Sort Name"), QStringLiteral("edSortName"));
    // The sort name is a read-only preview with the window's background colour; it is never
    // written back to the item.
    edSortName->setReadOnly(true);
    edSortName->setFocusPolicy(Qt::NoFocus);
    QPalette grey = edSortName->palette();
    grey.setColor(QPalette::Base, palette().color(QPalette::Window));
    edSortName->setPalette(grey);

    // The preview follows every change to the name parts; TfmPersonLookupItem also connects First
    // Name.
    for (QLineEdit* edit : {edName, edLastName, edThe})
        connect(edit, &QLineEdit::textChanged, this, &TfmSortLookupItem::RefreshSortName);
    connect(btGenerateNamePartsFromName, &QPushButton::clicked, this, &TfmSortLookupItem::GenerateNameParts);
    connect(btGenerateNameFromNameParts, &QPushButton::clicked, this, &TfmSortLookupItem::GenerateDisplayName);
}

void TfmSortLookupItem::LoadNames(const TLookupItem* item)
{
    TfmLookupItemBase::LoadNames(item);
    if (auto* sort = dynamic_cast<const TSortLookupItem*>(item)) {
        edLastName->setText(sort->SortName());
        edThe->setText(sort->The());
    }
    // Each setText above has already triggered a refresh; this call covers an item that is not a
    // sort item.
    RefreshSortName();
}

void TfmSortLookupItem::SaveNames(TLookupItem* item)
{
    TfmLookupItemBase::SaveNames(item);
    if (auto* sort = dynamic_cast<TSortLookupItem*>(item)) {
        sort->SetSortName(edLastName->text());
        sort->SetThe(edThe->text());
    }
}

void TfmSortLookupItem::RefreshSortName()
{
    // edName is connected in the base CreateDialog before edSortName exists, and Item() stays null
    // until SetItem, so either check stops early.
    if (!Item() || !edSortName)
        return;
    const std::unique_ptr<TLookupItem> scratch = MakeScratch();
    SaveNames(scratch.get());
    edSortName->setText(scratch->GetSortName());
}

void TfmSortLookupItem::GenerateNameParts()
{
    if (!Item())
        return;
    // The current fields go into a scratch item, which is split and loaded back into the fields.
    // The real item changes only on OK.
    const std::unique_ptr<TLookupItem> scratch = MakeScratch();
    SaveNames(scratch.get());
    scratch->SplitDisplayName();
    LoadNames(scratch.get());
}

void TfmSortLookupItem::GenerateDisplayName()
{
    if (!Item())
        return;
    const std::unique_ptr<TLookupItem> scratch = MakeScratch();
    SaveNames(scratch.get());
    scratch->BuildDisplayName();
    LoadNames(scratch.get());
}

// ---------------------------------------------------------------------------------------------
// TfmURLLookupItem

void TfmURLLookupItem::CreateDialog()
{
    TfmSortLookupItem::CreateDialog();
    setObjectName(QStringLiteral("fmURLLookupItem"));
    edURL = new QLineEdit(m_page);
    edURL->setObjectName(QStringLiteral("edURL"));
    btGo = new QPushButton(QStringLiteral("Go"), m_page);
    btGo->setObjectName(QStringLiteral("btGo"));
    btGo->setAutoDefault(false);
    AddRow(QStringLiteral("URL"), edURL, btGo);
    connect(btGo, &QPushButton::clicked, this, [this] {
        // Only web addresses go to the desktop: a stored text must not start programs or open files.
        const QUrl url = QUrl::fromUserInput(edURL->text().trimmed());
        // A bare host name gets the http scheme from fromUserInput and passes. A local path
        // becomes a file URL and is refused.
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            ShowError(QStringLiteral("\"%1\" is not a web address.").arg(edURL->text()), this);
            return;
        }
        QDesktopServices::openUrl(url);
    });
}

void TfmURLLookupItem::LoadFromItem(TLookupItem* item)
{
    // The URL field loads after the names, and the URL is saved the same way after them.
    TfmSortLookupItem::LoadFromItem(item);
    if (auto* url = dynamic_cast<TURLLookupItem*>(item))
        edURL->setText(url->URL());
}

void TfmURLLookupItem::SaveToItem(TLookupItem* item)
{
    TfmSortLookupItem::SaveToItem(item);
    if (auto* url = dynamic_cast<TURLLookupItem*>(item))
        url->SetURL(edURL->text());
}

// ---------------------------------------------------------------------------------------------
// TfmPersonLookupItem

void TfmPersonLookupItem::CreateDialog()
{
    // The parent chain calls this class's AddNamePartRows, so edFirstName exists by the time it is
    // connected below.
    TfmURLLookupItem::CreateDialog();
    setObjectName(QStringLiteral("fmPersonLookupItem"));
    laLastName->setText(QStringLiteral("Last &Name"));
    connect(edFirstName, &QLineEdit::textChanged, this, &TfmPersonLookupItem::RefreshSortName);
}

void TfmPersonLookupItem::AddNamePartRows()
{
    edFirstName = AddEdit(QStringLiteral("&First Name"), QStringLiteral("edFirstName"));
}

void TfmPersonLookupItem::LoadNames(const TLookupItem* item)
{
    if (auto* person = dynamic_cast<const TPersonLookupItem*>(item)) {
        // First Name is set quietly, before the base load, so its change does not refresh the
        // preview with the old last name. The base LoadNames refreshes at the end anyway.
        const QSignalBlocker quiet(edFirstName);
        edFirstName->setText(person->FirstName());
    }
    TfmURLLookupItem::LoadNames(item);
}

void TfmPersonLookupItem::SaveNames(TLookupItem* item)
{
    TfmURLLookupItem::SaveNames(item);
    if (auto* person = dynamic_cast<TPersonLookupItem*>(item))
        person->SetFirstName(edFirstName->text());
}

// ---------------------------------------------------------------------------------------------
// TfmSeriesLookupItem

void TfmSeriesLookupItem::CreateDialog()
{
    TfmSortLookupItem::CreateDialog();
    setObjectName(QStringLiteral("fmSeriesLookupItem"));
    setWindowTitle(QStringLiteral("Series"));
    seIssueCount = new QSpinBox(m_page);
    seIssueCount->setObjectName(QStringLiteral("seIssueCount"));
    // The spin box allows 0 to 10000 issues.
    seIssueCount->setRange(0, 10000);
    AddRow(QStringLiteral("Number of Issues"), seIssueCount);
    cbFrequency = new QComboBox(m_page);
    cbFrequency->setObjectName(QStringLiteral("cbFrequency"));
    cbFrequency->setEditable(true);
    cbFrequency->setInsertPolicy(QComboBox::NoInsert);
    btFrequency = new QPushButton(QStringLiteral("..."), m_page);
    btFrequency->setObjectName(QStringLiteral("btFrequency"));
    btFrequency->setAutoDefault(false);
    btFrequency->setToolTip(QStringLiteral("Edit or add the frequency"));
    btFrequency->setFixedWidth(btFrequency->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    AddRow(QStringLiteral("Frequency"), cbFrequency, btFrequency);
    ckComplete = new QCheckBox(QStringLiteral("Complete"), m_page);
    ckComplete->setObjectName(QStringLiteral("ckComplete"));
    // Placed straight into the grid in column 1 with no label; m_rows is advanced by hand.
    m_grid->addWidget(ckComplete, m_rows++, 1);
    edISSN = new QLineEdit(m_page);
    edISSN->setObjectName(QStringLiteral("edISSN"));
    // The mask allows four digits, a hyphen, three digits, and one letter or digit shown in upper
    // case; "_" marks the blanks.
    edISSN->setInputMask(QStringLiteral("0000-000>N;_"));
    AddRow(QStringLiteral("ISSN"), edISSN);
    connect(btFrequency, &QPushButton::clicked, this, &TfmSeriesLookupItem::EditFrequency);
}

namespace {

TRootItem* RootOf(const TLookupItem* item, const TLookupList* list)
{
    // The list's root is preferred; the item's root is used when there is no list or the list has
    // no root.
    if (list && list->GetRoot())
        return list->GetRoot();
    return item ? item->GetRoot() : nullptr;
}

} // namespace

void TfmSeriesLookupItem::FillFrequencies(const TLookupItem* select)
{
    TRootItem* root = RootOf(Item(), List());
    TLookupList* list = root ? root->LookupListForFieldID(fidFrequency) : nullptr;
    // The typed text is saved first because clear() removes it; it is put back when no item is
    // given.
    const QString typed = cbFrequency->currentText();
    cbFrequency->clear();
    if (list) {
        std::vector<TLookupList::TStringEntry> entries;
        list->FillStrings(entries, false);
        for (const TLookupList::TStringEntry& entry : entries)
            cbFrequency->addItem(entry.Text, QVariant::fromValue(reinterpret_cast<quintptr>(entry.Item)));
    }
    const int index = select ? cbFrequency->findData(QVariant::fromValue(reinterpret_cast<quintptr>(select))) : -1;
    // An index of -1 selects no entry. The edit text is then the caption of an item that is not in
    // the list, or the restored typed text.
    cbFrequency->setCurrentIndex(index);
    if (index < 0)
        cbFrequency->setEditText(select ? select->GetCaption() : typed);
}

void TfmSeriesLookupItem::LoadFromItem(TLookupItem* item)
{
    TfmSortLookupItem::LoadFromItem(item);
    auto* series = dynamic_cast<TSeriesLookupItem*>(item);
    if (!series)
        return;
    seIssueCount->setValue(series->IssueCount);
    // Cleared first so that a series with no frequency shows an empty combo rather than the text
    // left from before.
    cbFrequency->setEditText(QString());
    FillFrequencies(series->Frequency);
    ckComplete->setChecked(series->Complete);
    edISSN->setText(series->ISSN);
}

void TfmSeriesLookupItem::SaveToItem(TLookupItem* item)
{
    TfmSortLookupItem::SaveToItem(item);
    auto* series = dynamic_cast<TSeriesLookupItem*>(item);
    if (!series)
        return;
    series->IssueCount = seIssueCount->value();
    TRootItem* root = RootOf(Item(), List());
    // A typed frequency with no entry is found or added in the frequency list. This also happens
    // for the scratch item that accept saves first.
    series->Frequency = LookupItemFromCombo(cbFrequency, root ? root->LookupListForFieldID(fidFrequency) : nullptr);
    series->Complete = ckComplete->isChecked();
    // The mask's hyphen alone means nothing was entered.
    QString issn = edISSN->text();
    // For example, a field showing only "-" counts as empty and stores an empty ISSN.
    if (QString(issn).remove(QLatin1Char('-')).trimmed().isEmpty())
        issn.clear();
    series->ISSN = issn;
}

void TfmSeriesLookupItem::EditFrequency()
{
    TRootItem* root = RootOf(Item(), List());
    const TDataField* field = root ? root->MetaInfo().FieldByID(fidFrequency) : nullptr;
    TLookupList* list = root ? root->LookupListForField(field) : nullptr;
    if (!field || !list)
        return;
    // Text that matches an entry edits that item. Any other text becomes a new frequency, and the
    // tip about lookups comes first unless it was hidden.
    TLookupItem* item = FindComboItem(cbFrequency);
    if (!item && HasPrefs() && !Prefs().LookupHintShown) {
        bool dontShowAgain = false;
        if (ShowTipWindow(this, LookupTipText(), &dontShowAgain))
            Prefs().LookupHintShown = dontShowAgain;
    }
    const QString caption = field->GetDisplayLabel();
    if (item) {
        if (ExecuteLookupItemDialog(this, field, item, list, QStringLiteral("Edit ") + caption, m_settings))
            FillFrequencies(item);
        return;
    }
    // The new item goes into the list before the dialog opens, so the duplicate check and
    // ItemChanged see it. It is freed when the dialog is cancelled.
    auto* added = static_cast<TLookupItem*>(list->AddNew());
    added->SetName(cbFrequency->currentText());
    if (ExecuteLookupItemDialog(this, field, added, list, QStringLiteral("Add ") + caption, m_settings))
        FillFrequencies(added);
    else
        list->FreeItem(added);
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TfmLookupItemBase> CreateLookupItemDialog(
    TLookupItemDialogKind kind, QWidget* owner, TRegIniFile& settings)
{
    std::unique_ptr<TfmLookupItemBase> dialog;
    switch (kind) {
    case TLookupItemDialogKind::Series:
        dialog = std::make_unique<TfmSeriesLookupItem>(owner, settings);
        break;
    case TLookupItemDialogKind::Person:
        dialog = std::make_unique<TfmPersonLookupItem>(owner, settings);
        break;
    case TLookupItemDialogKind::URL:
        dialog = std::make_unique<TfmURLLookupItem>(owner, settings);
        break;
    case TLookupItemDialogKind::Sort:
        dialog = std::make_unique<TfmSortLookupItem>(owner, settings);
        break;
    case TLookupItemDialogKind::Plain:
        dialog = std::make_unique<TfmLookupItemBase>(owner, settings);
        break;
    }
    // Called here, after construction, so each subclass's CreateDialog and its virtual hooks run.
    dialog->CreateDialog();
    return dialog;
}

bool ExecuteLookupItemDialog(QWidget* owner, const TDataField* field, TLookupItem* item, TLookupList* list,
    const QString& caption, TRegIniFile& settings)
{
    // A null item returns false without building a dialog.
    if (!item)
        return false;
    const std::unique_ptr<TfmLookupItemBase> dialog
        = CreateLookupItemDialog(LookupItemDialogClass(field), owner, settings);
    dialog->SetItem(item, list);
    dialog->setWindowTitle(caption);
    // Sized before centring so that CenterOverOwner works with the finished form; the dialog is
    // destroyed when this returns.
    dialog->adjustSize();
    TFormPlacement::CenterOverOwner(dialog.get(), owner);
    return ExecModal(*dialog) == QDialog::Accepted;
}
