/*
 * Runs the window that repairs broken cover links with the filerepair functions: one row per
 * match, a search folder to choose, a search, and Update to apply the found folders. Search and
 * Update both rebuild m_matches from the collection, so the list shows the links as they are now.
 * The search folder, the column widths and the window placement are read from one settings section
 * on opening and written back in done, however the window closes.
 */
#include "utilities/repairwindow.h"

#include "model/fields.h"
#include "model/rootitem.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "util/helpers.h"
#include "util/regini.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("fmRepairFiles");
// The type column holds "Front Cover" and "Back Cover" in full.
constexpr int kColumnWidths[] = {90, 150, 200, 200};

QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

TfmRepairFiles::TfmRepairFiles(QWidget* owner, TRootItem& root, TRegIniFile& settings, QString imageFolder,
    std::vector<const TDataField*> fields, std::function<void()> changed)
    : QDialog(owner)
    , m_root(root)
    , m_settings(settings)
    , m_imageFolder(WithSlash(std::move(imageFolder)))
    , m_fields(std::move(fields))
    , m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("fmRepairFiles"));
    setWindowTitle(QStringLiteral("Update image links"));
    resize(680, 420);
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Folder to search for missing files:"), this);
    layout->addWidget(prompt);
    auto* folderRow = new QHBoxLayout;
    edSearchFolder = new QLineEdit(this);
    edSearchFolder->setObjectName(QStringLiteral("edSearchFolder"));
    prompt->setBuddy(edSearchFolder);
    btBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    btBrowse->setObjectName(QStringLiteral("btBrowse"));
    folderRow->addWidget(edSearchFolder, 1);
    folderRow->addWidget(btBrowse);
    layout->addLayout(folderRow);

    auto* missingLabel = new QLabel(QStringLiteral("Missing files:"), this);
    layout->addWidget(missingLabel);
    auto* listRow = new QHBoxLayout;
    lvFilerefs = new QTreeWidget(this);
    missingLabel->setBuddy(lvFilerefs);
    lvFilerefs->setObjectName(QStringLiteral("lvFilerefs"));
    lvFilerefs->setRootIsDecorated(false);
    lvFilerefs->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFilerefs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFilerefs->setUniformRowHeights(true);
    lvFilerefs->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Filename"), QStringLiteral("Old Folder"),
        QStringLiteral("New Folder")});
    // Each width has its own key, Col0Width to Col3Width, with the defaults above.
    for (int i = 0; i < 4; ++i)
        lvFilerefs->setColumnWidth(
            i, m_settings.ReadInteger(kSection, QStringLiteral("Col%1Width").arg(i), kColumnWidths[i]));
    listRow->addWidget(lvFilerefs, 1);

    auto* buttons = new QVBoxLayout;
    btClose = new QPushButton(QStringLiteral("Close"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setDefault(true);
    btSearch = new QPushButton(QStringLiteral("&Search..."), this);
    btSearch->setObjectName(QStringLiteral("btSearch"));
    btRepair = new QPushButton(QStringLiteral("&Update"), this);
    btRepair->setObjectName(QStringLiteral("btRepair"));
    buttons->addWidget(btClose);
    buttons->addWidget(btSearch);
    buttons->addWidget(btRepair);
    buttons->addStretch();
    listRow->addLayout(buttons);
    layout->addLayout(listRow, 1);

    laStatus = new QLabel(this);
    laStatus->setObjectName(QStringLiteral("laStatus"));
    layout->addWidget(laStatus);

    connect(btBrowse, &QPushButton::clicked, this, &TfmRepairFiles::Browse);
    connect(btSearch, &QPushButton::clicked, this, &TfmRepairFiles::Search);
    connect(btRepair, &QPushButton::clicked, this, &TfmRepairFiles::Repair);
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(edSearchFolder, &QLineEdit::textChanged, this, &TfmRepairFiles::UpdateButtons);

    // setText fires textChanged, which is already connected, so the Search button follows the
    // stored folder, or the image folder on first use.
    edSearchFolder->setText(m_settings.ReadString(kSection, QStringLiteral("Search Path"), m_imageFolder));
    CollectMatches();
    ShowMatches();
}

void TfmRepairFiles::CollectMatches()
{
    // Collecting may check many files, so the wait cursor shows until it ends.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_matches = CollectBrokenLinks(m_root, m_fields, m_imageFolder);
    QGuiApplication::restoreOverrideCursor();
}

void TfmRepairFiles::ShowMatches()
{
    lvFilerefs->clear();
    QList<QTreeWidgetItem*> rows;
    // With no matches, a single placeholder row is shown that stands for no match.
    if (m_matches.empty()) {
        rows << new QTreeWidgetItem(QStringList {QStringLiteral("No files missing...")});
    } else {
        rows.reserve(qsizetype(m_matches.size()));
        for (const TFileMatch& match : m_matches)
            rows << new QTreeWidgetItem(
                QStringList {match.Field->GetDisplayLabel(), match.FileName, match.OldFolder, match.NewFolder});
    }
    lvFilerefs->addTopLevelItems(rows);
    // clear leaves no current item, so the first row becomes current.
    if (!lvFilerefs->currentItem())
        lvFilerefs->setCurrentItem(lvFilerefs->topLevelItem(0));
    const int count = int(m_matches.size());
    // The count is of matches, so it reads 0 while the placeholder row is shown.
    laStatus->setText(QStringLiteral("%1 %2").arg(count).arg(Plural(QStringLiteral("file"), count)));
    UpdateButtons();
}

void TfmRepairFiles::UpdateButtons()
{
    const QString folder = edSearchFolder->text();
    // Search needs a folder that exists; Update needs at least one match with a found folder.
    btSearch->setEnabled(!folder.isEmpty() && QFileInfo(folder).isDir());
    const bool anyFound
        = std::any_of(m_matches.begin(), m_matches.end(), [](const TFileMatch& m) { return !m.NewFolder.isEmpty(); });
    btRepair->setEnabled(anyFound);
}

void TfmRepairFiles::Browse()
{
    QString folder = edSearchFolder->text();
    // Trailing slashes are cut before the folder picker gets the path; a lone "/" stays.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QString chosen = GetExistingFolder(QStringLiteral("Select folder to search for files"), folder, this);
    if (!chosen.isEmpty())
        edSearchFolder->setText(WithSlash(chosen));
}

void TfmRepairFiles::Search()
{
    // Rebuilt first, so folders found by an earlier search are dropped and the search starts from
    // the current links; names found in the image folder get their folder again.
    CollectMatches();
    TRepairFileProcess search(this);
    // The window is disabled for the search, so its buttons cannot start another search or an
    // update meanwhile.
    setEnabled(false);
    search.Run(edSearchFolder->text(), m_matches);
    setEnabled(true);
    ShowMatches();
}

void TfmRepairFiles::Repair()
{
    // The callback runs only when at least one link changed.
    if (ApplyFileMatches(m_matches) > 0 && m_changed)
        m_changed();
    // Links that now resolve drop out; the ones still broken are listed again without a folder,
    // unless the image folder holds them.
    CollectMatches();
    ShowMatches();
}

void TfmRepairFiles::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Placement is restored only on the first show, so hiding and showing the window again keeps
    // where the user moved it.
    if (m_shown)
        return;
    m_shown = true;
    TFormPlacement::RestoreWindowPlacement(this, m_settings);
}

void TfmRepairFiles::done(int result)
{
    // done runs for every close through accept or reject, Close and Escape alike, so the settings
    // are saved either way.
    m_settings.WriteString(kSection, QStringLiteral("Search Path"), edSearchFolder->text());
    for (int i = 0; i < 4; ++i)
        m_settings.WriteInteger(kSection, QStringLiteral("Col%1Width").arg(i), lvFilerefs->columnWidth(i));
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    QDialog::done(result);
}

bool ShowRepairFiles(QWidget* owner, TRootItem& root, TRegIniFile& settings, const QString& imageFolder, int firstField,
    int secondField, std::function<void()> changed)
{
    std::vector<const TDataField*> fields;
    // Ids the collection does not know are dropped, so such a field is never searched.
    for (int id : {firstField, secondField}) {
        if (const TDataField* field = root.MetaInfo().FieldByID(id))
            fields.push_back(field);
    }
    TfmRepairFiles window(owner, root, settings, imageFolder, std::move(fields), std::move(changed));
    // Close accepts, so this is true unless the window was rejected, for example with Escape.
    return ExecModal(window) == QDialog::Accepted;
}
