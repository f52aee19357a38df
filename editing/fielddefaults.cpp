/*
 * The Field Defaults dialog edits the defaults object of the collection root. It shows eight
 * lookup combos two to a row, a rating slider with a No Rating box, yes/no groups for In
 * Collection and Read It, and two "set today" check boxes. The constructor only builds the
 * widgets. The base class's first showEvent then runs FillLookupLists, ApplyFieldNames and
 * LoadValues in that order, fixes the size and restores the placement. OK runs StoreValues before
 * accepting, and Execute writes the defaults to the settings after an accepted run. The feature
 * class adds the menu command that opens the dialog for the current root.
 */
#include "editing/fielddefaults.h"

#include "editing/editwidgets.h"

#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/windowservices.h"

#include "model/book.h"
#include "model/fields.h"
#include "model/lookup.h"
#include "model/rootitem.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

// settings may be null; the dialog then neither restores nor stores its placement, and Execute
// skips writing the defaults.
TfmFieldDefaultsBase::TfmFieldDefaultsBase(TRootItem& root, TRegIniFile* settings, QWidget* owner)
    : QDialog(owner)
    , m_root(root)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fmFieldDefaults"));
    setWindowTitle(QStringLiteral("Field Defaults"));
}

TfmFieldDefaultsBase::~TfmFieldDefaultsBase() = default;

void TfmFieldDefaultsBase::showEvent(QShowEvent* event)
{
    // The hooks run only on the first show, so hiding and showing the dialog again keeps what the
    // user typed. The base hooks do nothing; TfmFieldDefaults overrides all four.
    if (!m_shown) {
        m_shown = true;
        FillLookupLists();
        ApplyFieldNames();
        LoadValues();
        // A fixed border, sized once the labels carry the field names.
        if (layout())
            layout()->activate();
        setFixedSize(sizeHint());
        // Placed at the size it has, or it would sit off centre.
        if (m_settings)
            TFormPlacement::RestoreWindowPlacement(this, *m_settings);
    }
    QDialog::showEvent(event);
}

// The placement is stored on every close, whether the user chose OK or Cancel.
void TfmFieldDefaultsBase::done(int result)
{
    if (m_settings)
        TFormPlacement::StoreWindowPlacement(this, *m_settings);
    QDialog::done(result);
}

TfmFieldDefaults::TfmFieldDefaults(TRootItem& root, TRegIniFile* settings, QWidget* owner)
    : TfmFieldDefaultsBase(root, settings, owner)
{
    auto* layout = new QHBoxLayout(this);
    auto* values = new QVBoxLayout;
    layout->addLayout(values, 1);

    auto* grid = new QGridLayout;
    values->addLayout(grid);
    // Each entry names a combo and ties it to a field ID and a member pointer into
    // TBookItemDefaults. LoadValues and StoreValues go through the member pointer, so a new lookup
    // default needs only a new line here.
    const struct
    {
        const char* Name;
        int FieldID;
        QString TBookItemDefaults::*Value;
    } combos[] = {{"cbGenre", fidGenre, &TBookItemDefaults::Genre}, {"cbFormat", fidFormat, &TBookItemDefaults::Format},
        {"cbCountry", fidCountry, &TBookItemDefaults::Country},
        {"cbLanguage", fidLanguage, &TBookItemDefaults::Language}, {"cbStore", fidStore, &TBookItemDefaults::Store},
        {"cbOwner", fidOwner, &TBookItemDefaults::Owner},
        {"cbUserLookup1", fidUserLookup1, &TBookItemDefaults::UserLookup1},
        {"cbUserLookup2", fidUserLookup2, &TBookItemDefaults::UserLookup2}};
    int row = 0;
    for (const auto& entry : combos) {
        auto* label = new QLabel(this);
        auto* combo = new TLookupCombo(this);
        combo->setObjectName(QString::fromLatin1(entry.Name));
        combo->setMinimumWidth(200);
        label->setBuddy(combo);
        // Two combos share a grid row. For example, cbLanguage is the fourth entry (row 3), so it
        // lands in grid row 1, with its label in column 2 and the combo in column 3.
        grid->addWidget(label, row / 2, (row % 2) * 2);
        grid->addWidget(combo, row / 2, (row % 2) * 2 + 1);
        m_combos.push_back({combo, label, entry.FieldID, entry.Value});
        ++row;
    }

    auto* flags = new QHBoxLayout;
    values->addLayout(flags);
    gbMyRating = new QGroupBox(this);
    gbMyRating->setObjectName(QStringLiteral("gbMyRating"));
    auto* ratingLayout = new QVBoxLayout(gbMyRating);
    tbMyRating = new QSlider(Qt::Horizontal, gbMyRating);
    tbMyRating->setObjectName(QStringLiteral("tbMyRating"));
    // The slider cannot hold 0. "No rating" is expressed by cbNoRating instead, and StoreValues
    // turns it into 0.
    tbMyRating->setRange(1, 10);
    tbMyRating->setValue(3);
    tbMyRating->setTickPosition(QSlider::TicksBelow);
    cbNoRating = new QCheckBox(QStringLiteral("No Rating"), gbMyRating);
    cbNoRating->setObjectName(QStringLiteral("cbNoRating"));
    ratingLayout->addWidget(tbMyRating);
    ratingLayout->addWidget(cbNoRating);
    connect(cbNoRating, &QCheckBox::toggled, tbMyRating, [this](bool none) { tbMyRating->setEnabled(!none); });
    flags->addWidget(gbMyRating);

    // Builds one group box holding Yes and No radio buttons and hands the buttons back through the
    // references. Radio buttons that share a parent are mutually exclusive, so each group keeps
    // its own choice.
    auto yesNo = [this, flags](const char* name, QRadioButton*& yes, QRadioButton*& no) {
        auto* group = new QGroupBox(this);
        group->setObjectName(QString::fromLatin1(name));
        auto* box = new QVBoxLayout(group);
        yes = new QRadioButton(QStringLiteral("Yes"), group);
        no = new QRadioButton(QStringLiteral("No"), group);
        box->addWidget(yes);
        box->addWidget(no);
        flags->addWidget(group);
        return group;
    };
    rgInCollection = yesNo("rgInCollection", rbInCollectionYes, rbInCollectionNo);
    rgReadIt = yesNo("rgReadIt", rbReadItYes, rbReadItNo);

    ckTodayReadingDate = new QCheckBox(this);
    ckTodayReadingDate->setObjectName(QStringLiteral("ckTodayReadingDate"));
    ckTodayPurchaseDate = new QCheckBox(this);
    ckTodayPurchaseDate->setObjectName(QStringLiteral("ckTodayPurchaseDate"));
    values->addWidget(ckTodayReadingDate);
    values->addWidget(ckTodayPurchaseDate);
    values->addStretch(1);

    auto* buttons = new QVBoxLayout;
    auto* btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    auto* btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The values reach the defaults object only on OK; Cancel leaves the root's defaults as they
    // were.
    connect(btOk, &QPushButton::clicked, this, [this] {
        StoreValues();
        accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfmFieldDefaults::~TfmFieldDefaults() = default;

TBookItemDefaults* TfmFieldDefaults::Defaults() const
{
    // The result is null when the root's defaults object is not a TBookItemDefaults. LoadValues
    // and StoreValues then do nothing.
    return dynamic_cast<TBookItemDefaults*>(&m_root.Defaults());
}

void TfmFieldDefaults::FillLookupLists()
{
    // The models are children of the dialog made after the combos, so they outlive them.
    for (const TComboRow& row : m_combos)
        row.Combo->SetListModel(new TLookupListModel(m_root.LookupListForFieldID(row.FieldID), this));
}

void TfmFieldDefaults::ApplyFieldNames()
{
    const TMetaInfo& meta = m_root.MetaInfo();
    // An unknown field ID gives an empty caption, so the label shows only the colon.
    auto caption = [&meta](int id) {
        const TDataField* field = meta.FieldByID(id);
        return field ? field->GetLabel() : QString();
    };
    for (const TComboRow& row : m_combos)
        row.Label->setText(caption(row.FieldID) + QLatin1Char(':'));
    gbMyRating->setTitle(caption(fidRating));
    rgInCollection->setTitle(caption(fidInCollection));
    rgReadIt->setTitle(caption(fidReadIt));
    const QString today = QStringLiteral("Set today as the %1");
    ckTodayReadingDate->setText(today.arg(meta.FieldByID(fidReadingDate)->GetDisplayLabel()));
    ckTodayPurchaseDate->setText(today.arg(meta.FieldByID(fidPurchaseDate)->GetDisplayLabel()));
}

void TfmFieldDefaults::LoadValues()
{
    const TBookItemDefaults* defaults = Defaults();
    if (!defaults)
        return;
    // Both buttons of each pair are set explicitly, so exactly one of them is checked even on the
    // first load.
    rbInCollectionYes->setChecked(defaults->InCollection);
    rbInCollectionNo->setChecked(!defaults->InCollection);
    rbReadItYes->setChecked(defaults->ReadIt);
    rbReadItNo->setChecked(!defaults->ReadIt);
    for (const TComboRow& row : m_combos)
        row.Combo->setCurrentText(defaults->*row.Value);
    // A rating of 0 or less counts as none. For example, MyRating 0 checks No Rating and disables
    // the slider, which keeps its value (3 on the first load).
    const bool none = defaults->MyRating <= 0;
    cbNoRating->setChecked(none);
    tbMyRating->setEnabled(!none);
    if (!none)
        tbMyRating->setValue(defaults->MyRating);
    ckTodayReadingDate->setChecked(defaults->TodayReadingDate);
    ckTodayPurchaseDate->setChecked(defaults->TodayPurchaseDate);
}

void TfmFieldDefaults::StoreValues()
{
    TBookItemDefaults* defaults = Defaults();
    if (!defaults)
        return;
    defaults->InCollection = rbInCollectionYes->isChecked();
    defaults->ReadIt = rbReadItYes->isChecked();
    for (const TComboRow& row : m_combos) {
        // A picked entry may show "name (full name)" to tell items with one sort name apart; the
        // default must name the item itself, or the next book would create a new one.
        const TLookupItem* item = row.Combo->FindItem();
        defaults->*row.Value = item ? item->Name() : row.Combo->currentText().trimmed();
    }
    // When No Rating is checked, 0 is stored whatever position the slider has.
    defaults->MyRating = cbNoRating->isChecked() ? 0 : tbMyRating->value();
    defaults->TodayReadingDate = ckTodayReadingDate->isChecked();
    defaults->TodayPurchaseDate = ckTodayPurchaseDate->isChecked();
}

bool TfmFieldDefaults::Execute(TRootItem& root, TRegIniFile* settings, QWidget* owner)
{
    TfmFieldDefaults dialog(root, settings, owner);
    // The dialog is centred before it is shown; on the first show a stored placement then
    // overrides this position.
    TFormPlacement::CenterOverOwner(&dialog, owner);
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    // Written at once, so that a crash does not lose them.
    if (settings)
        root.Defaults().Save(*settings);
    return true;
}

void TFieldDefaultsFeature::RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services)
{
    m_services = &services;
    registry.AddCommand({.Name = "acFieldDefaults",
        .Caption = "&Field Defaults...",
        .Hint = "Change Default Field Values",
        .Icon = "document-properties",
        .Places = {{"miSettings", 10}},
        .Run = [this](bool) {
            // The root is looked up each time the command runs; when no collection is open, the
            // command does nothing.
            if (TRootItem* root = m_services->CollectionRoot())
                TfmFieldDefaults::Execute(*root, &m_services->Settings(), m_services->DialogOwner());
        }});
}
