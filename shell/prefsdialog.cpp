/*
 * Builds a tabbed preferences dialog in code and moves values between its controls and a
 * TBookPrefs object. TfmPrefsBase creates the General, Check for Update and Backup pages. TfmPrefs
 * adds a double-click choice to the General page, plus Folders and Online Query pages, and extends
 * FillFromPrefs and CopyToPrefs by calling the base versions first. ExecutePrefsDialog builds the
 * dialog, fixes its size, fills it, runs it modally and copies values back only on OK. The root
 * item may be null: the Next Index box then shows 0 and nothing is written back to a root.
 */
#include "prefsdialog.h"

#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/prefs.h"
#include "uikit/proxydialog.h"

#include "model/rootitem.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Trims the text and appends '/' unless it is empty or already ends in one. " C:/Backups " gives
// "C:/Backups/", while a blank string stays empty.
QString WithSlash(QString folder)
{
    folder = folder.trimmed();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QCheckBox* Check(QWidget* parent, const QString& caption, const QString& name)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

TfmPrefsBase::TfmPrefsBase(TBookPrefs& prefs, TRootItem* root, QWidget* owner)
    : QDialog(owner)
    , m_prefs(prefs)
    , m_root(root)
{
    setObjectName(QStringLiteral("fmPrefs"));
    setWindowTitle(QStringLiteral("Preferences"));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcPrefs"));
    layout->addWidget(m_pages);
    // OK is the default button, so Enter accepts. accepted and rejected are wired to QDialog, so
    // ExecModal's result distinguishes OK from Cancel.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btCancel"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_general = AddPage(QStringLiteral("&General"), QStringLiteral("tsGeneral"));
    auto* confirm = new QGroupBox(QStringLiteral("Ask for confirmation ..."), m_general);
    auto* confirmLayout = new QVBoxLayout(confirm);
    ckConfirmRemoval = Check(confirm, QStringLiteral("when removing items."), QStringLiteral("ckConfirmRemoval"));
    ckConfirmCancel
        = Check(confirm, QStringLiteral("when cancelling in data entry screens."), QStringLiteral("ckConfirmCancel"));
    confirmLayout->addWidget(ckConfirmRemoval);
    confirmLayout->addWidget(ckConfirmCancel);
    // m_general's layout is the QVBoxLayout made by AddPage; the static_casts below rely on that.
    m_general->layout()->addWidget(confirm);
    ckSortNames = Check(m_general, QStringLiteral("Show &Sort Names for Lookup Items"), QStringLiteral("ckSortNames"));
    m_general->layout()->addWidget(ckSortNames);
    ckAutoIncrement = Check(m_general, QStringLiteral("&Auto Increment Index"), QStringLiteral("ckAutoIncrement"));
    m_general->layout()->addWidget(ckAutoIncrement);
    auto* indexRow = new QHBoxLayout;
    laNextIndex = new QLabel(QStringLiteral("Next Index:"), m_general);
    edNextIndex = new QSpinBox(m_general);
    edNextIndex->setObjectName(QStringLiteral("edNextIndex"));
    // This range bounds the number CopyToPrefs can hand to the root as the next index.
    edNextIndex->setRange(0, 999999999);
    laNextIndex->setBuddy(edNextIndex);
    indexRow->addSpacing(20);
    indexRow->addWidget(laNextIndex);
    indexRow->addWidget(edNextIndex);
    indexRow->addStretch();
    static_cast<QVBoxLayout*>(m_general->layout())->addLayout(indexRow);
    // The window's look: the desktop's, or light or dark whatever the desktop uses.
    auto* appearanceRow = new QHBoxLayout;
    auto* laAppearance = new QLabel(QStringLiteral("A&ppearance:"), m_general);
    cbAppearance = new QComboBox(m_general);
    cbAppearance->setObjectName(QStringLiteral("cbAppearance"));
    // The combo index is converted straight to and from TAppearance, so the order of these items
    // must match that enum's values.
    cbAppearance->addItems({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")});
    laAppearance->setBuddy(cbAppearance);
    appearanceRow->addWidget(laAppearance);
    appearanceRow->addWidget(cbAppearance);
    appearanceRow->addStretch();
    static_cast<QVBoxLayout*>(m_general->layout())->addLayout(appearanceRow);
    // Later toggles update the row's enabled state here. FillFromPrefs also sets it directly,
    // because setChecked emits toggled only when the value actually changes.
    connect(ckAutoIncrement, &QCheckBox::toggled, this, [this](bool on) {
        laNextIndex->setEnabled(on);
        edNextIndex->setEnabled(on);
    });

    QWidget* update = AddPage(QStringLiteral("&Check for Update"), QStringLiteral("tsUpdate"));
    auto* interval = new QGroupBox(QStringLiteral("Automatically Check for Update"), update);
    interval->setObjectName(QStringLiteral("rgUpdateCheck"));
    auto* intervalLayout = new QVBoxLayout(interval);
    rgUpdateCheck = new QButtonGroup(this);
    // Each radio button's id is its day count, with -1 for Never, so checkedId() yields the value
    // stored in NrDaysBetweenUpdateChecks without any mapping.
    const std::pair<const char*, int> choices[]
        = {{"&Always", 0}, {"Once a &week", 7}, {"Once a &month", 30}, {"&Never", -1}};
    for (const auto& [caption, days] : choices) {
        auto* button = new QRadioButton(QString::fromLatin1(caption), interval);
        button->setObjectName(
            QStringLiteral("rbUpdate%1").arg(days < 0 ? QStringLiteral("Never") : QString::number(days)));
        rgUpdateCheck->addButton(button, days);
        intervalLayout->addWidget(button);
    }
    update->layout()->addWidget(interval);
    auto* updateNote = new QLabel(QStringLiteral("The automatic update check is performed when the program starts and "
                                                 "only when you are online at that time."),
        update);
    updateNote->setWordWrap(true);
    update->layout()->addWidget(updateNote);
    auto* proxy = new QPushButton(QStringLiteral("&Proxy Info"), update);
    proxy->setObjectName(QStringLiteral("btProxy"));
    connect(proxy, &QPushButton::clicked, this,
        [this] { ExecuteProxySettings(m_prefs.ProxySettings(), m_prefs.RegIniFile(), this); });
    auto* proxyRow = new QHBoxLayout;
    proxyRow->addWidget(proxy);
    proxyRow->addStretch();
    static_cast<QVBoxLayout*>(update->layout())->addLayout(proxyRow);

    QWidget* backup = AddPage(QStringLiteral("&Backup"), QStringLiteral("tsBackup"));
    ckAutoBackup = Check(backup, QStringLiteral("Automatically backup collection"), QStringLiteral("ckAutoBackup"));
    backup->layout()->addWidget(ckAutoBackup);
    edBackupFolder = AddFolderRow(backup, QStringLiteral("Backup Folder"), QStringLiteral("&Browse..."),
        QStringLiteral("Select a folder for backups"), QStringLiteral("edBackupFolder"));
    auto* backupNote
        = new QLabel(QStringLiteral("Note: external files like cover images are not included in the backup!"), backup);
    backupNote->setWordWrap(true);
    backup->layout()->addWidget(backupNote);
}

// Every page gets a top-aligned QVBoxLayout. Callers cast page->layout() to QVBoxLayout to add
// rows, which holds only for pages made here.
QWidget* TfmPrefsBase::AddPage(const QString& caption, const QString& name)
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignTop);
    m_pages->addTab(page, caption);
    return page;
}

QLineEdit* TfmPrefsBase::AddFolderRow(QWidget* page, const QString& caption, const QString& buttonCaption,
    const QString& browseTitle, const QString& name)
{
    auto* label = new QLabel(caption, page);
    page->layout()->addWidget(label);
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    label->setBuddy(edit);
    auto* browse = new QPushButton(buttonCaption, page);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    // Browsing starts in the typed folder when it is an existing directory, otherwise in
    // AppFolder(). A cancelled choice returns an empty string and leaves the text as it was. The
    // edit is a child of the page, so it outlives the button's lambda.
    connect(browse, &QPushButton::clicked, this, [this, edit, browseTitle] {
        const QString typed = edit->text().trimmed();
        const QString start = QFileInfo(typed).isDir() ? typed : AppFolder();
        const QString chosen = GetExistingFolder(browseTitle, start, this);
        if (!chosen.isEmpty())
            edit->setText(chosen);
    });
    return edit;
}

void TfmPrefsBase::FillFromPrefs()
{
    ckConfirmRemoval->setChecked(m_prefs.ConfirmItemRemoval);
    ckConfirmCancel->setChecked(m_prefs.ConfirmItemCancel);
    ckSortNames->setChecked(m_prefs.ShowLookupSortNames);
    ckAutoIncrement->setChecked(m_prefs.AutoIncrementIndex);
    // The enabled state is set here because setChecked fires toggled only on a change. For
    // example, with the box already unchecked and the preference false, no signal would run.
    laNextIndex->setEnabled(m_prefs.AutoIncrementIndex);
    edNextIndex->setEnabled(m_prefs.AutoIncrementIndex);
    // Without a root the box shows 0.
    edNextIndex->setValue(m_root ? m_root->NextIndex() : 0);
    const int days = m_prefs.NrDaysBetweenUpdateChecks;
    // Only 0, 30 and -1 select their own button; any other count, e.g. 14, selects the weekly one.
    // The chosen id is therefore always one of the four buttons' ids, and button(choice) is never
    // null.
    const int choice = days == 0 || days == 30 || days == -1 ? days : 7;
    rgUpdateCheck->button(choice)->setChecked(true);
    ckAutoBackup->setChecked(m_prefs.AutoBackup);
    edBackupFolder->setText(m_prefs.BackupFolder);
    cbAppearance->setCurrentIndex(int(m_prefs.Appearance));
    // The General page is always the one shown when the dialog opens.
    m_pages->setCurrentWidget(m_general);
}

void TfmPrefsBase::CopyToPrefs()
{
    m_prefs.ConfirmItemRemoval = ckConfirmRemoval->isChecked();
    m_prefs.ConfirmItemCancel = ckConfirmCancel->isChecked();
    m_prefs.ShowLookupSortNames = ckSortNames->isChecked();
    m_prefs.AutoBackup = ckAutoBackup->isChecked();
    m_prefs.AutoIncrementIndex = ckAutoIncrement->isChecked();
    // The checked button's id is its day count, so it is stored as is.
    m_prefs.NrDaysBetweenUpdateChecks = rgUpdateCheck->checkedId();
    m_prefs.Appearance = TAppearance(cbAppearance->currentIndex());
    // The next index reaches the root only when auto increment is checked and a root exists;
    // otherwise the number in the box is dropped.
    if (m_prefs.AutoIncrementIndex && m_root)
        m_root->SetNextIndex(edNextIndex->value());
    // A blank field leaves the stored BackupFolder unchanged rather than clearing it. Any other
    // text is stored trimmed and with a trailing '/'.
    if (!edBackupFolder->text().trimmed().isEmpty())
        m_prefs.BackupFolder = WithSlash(edBackupFolder->text());
}

// Runs after the base has built its pages, so the double-click group comes below the General
// page's existing rows, and the new pages follow Backup.
TfmPrefs::TfmPrefs(TBookPrefs& prefs, TRootItem* root, QWidget* owner)
    : TfmPrefsBase(prefs, root, owner)
{
    auto* doubleClick = new QGroupBox(QStringLiteral("When double-clicking a book in the list..."), m_general);
    doubleClick->setObjectName(QStringLiteral("rgDoubleClick"));
    auto* doubleClickLayout = new QVBoxLayout(doubleClick);
    rgDoubleClick = new QButtonGroup(this);
    auto* edit = new QRadioButton(QStringLiteral("&Edit it"), doubleClick);
    auto* stories = new QRadioButton(QStringLiteral("&Show its stories"), doubleClick);
    // Ids 0 and 1 are the values stored in Doubleclick.
    rgDoubleClick->addButton(edit, 0);
    rgDoubleClick->addButton(stories, 1);
    doubleClickLayout->addWidget(edit);
    doubleClickLayout->addWidget(stories);
    m_general->layout()->addWidget(doubleClick);

    QWidget* folders = AddPage(QStringLiteral("&Folders"), QStringLiteral("tsFolders"));
    edImageFolder
        = AddFolderRow(folders, QStringLiteral("Default Folder for &Image Files"), QStringLiteral("Browse..."),
            QStringLiteral("Select a base Folder for images"), QStringLiteral("edImageFolder"));

    QWidget* online = AddPage(QStringLiteral("Online &Query"), QStringLiteral("tsOnline"));
    ckAutoUpdateScripts = Check(online,
        QStringLiteral("Automatically update scripts (only change this if you want to edit "
                       "scripts yourself)"),
        QStringLiteral("ckAutoUpdateScripts"));
    online->layout()->addWidget(ckAutoUpdateScripts);
}

void TfmPrefs::FillFromPrefs()
{
    TfmPrefsBase::FillFromPrefs();
    // Any stored value other than 1 is shown as "Edit it".
    rgDoubleClick->button(m_prefs.Doubleclick == 1 ? 1 : 0)->setChecked(true);
    edImageFolder->setText(m_prefs.ImageBaseFolder);
    ckAutoUpdateScripts->setChecked(m_prefs.AutoUpdateScripts);
}

void TfmPrefs::CopyToPrefs()
{
    TfmPrefsBase::CopyToPrefs();
    if (!edImageFolder->text().trimmed().isEmpty())
        m_prefs.ImageBaseFolder = WithSlash(edImageFolder->text());
    // Only 1 or 0 is stored. With no button checked, checkedId() is -1, which becomes 0.
    m_prefs.Doubleclick = rgDoubleClick->checkedId() == 1 ? 1 : 0;
    m_prefs.AutoUpdateScripts = ckAutoUpdateScripts->isChecked();
}

bool ExecutePrefsDialog(QWidget* owner, TRootItem* root)
{
    // Prefs() is the preferences object the dialog edits in place.
    TfmPrefs dialog(Prefs(), root, owner);
    dialog.adjustSize();
    // The dialog is fixed at the size its laid-out contents ask for, so it cannot be resized.
    dialog.setFixedSize(dialog.sizeHint());
    TFormPlacement::CenterOverOwner(&dialog, owner);
    dialog.FillFromPrefs();
    // Cancel returns false with the preferences untouched, since values are copied only after
    // acceptance.
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    dialog.CopyToPrefs();
    return true;
}
