/*
 * Lists the fields of the metadata that have a group and belong to at least one of the given
 * levels, and lets the user rename their labels. Fill builds the rows and sorts them, and header
 * clicks re-sort them. F2 or the Rename button opens the first column for editing. Each edit is
 * checked in NameEdited through the itemChanged signal, and a refused edit is reverted. Only OK
 * writes the labels back to the fields, matched by the field name kept in each row. The window's
 * placement is restored from the settings on show and stored again on close.
 */
#include "fieldnames.h"

#include "uikit/dialogs.h"
#include "uikit/formplacement.h"

#include "model/fields.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The row's last accepted caption, kept so that a refused edit can be put back and the edit check
// can test whether the text really changed.
constexpr int kPreviousRole = Qt::UserRole + 1;
// The field's name as files and settings know it; the column shows its default label.
constexpr int kNameRole = Qt::UserRole + 2;
// Longer names would only crowd the labels of the edit dialogs and the column headers.
constexpr int kMaxNameLength = 100;
} // namespace

TfmFieldNamesBase::TfmFieldNamesBase(TMetaInfo& meta, std::set<int> levels, TRegIniFile* settings, QWidget* owner)
    : QDialog(owner)
    , m_meta(meta)
    , m_levels(std::move(levels))
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fmFieldNames"));
    setWindowTitle(QStringLiteral("Field Names"));
    resize(560, 440);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(body, 1);

    lvFields = new QTreeWidget(this);
    lvFields->setObjectName(QStringLiteral("lvFields"));
    lvFields->setAccessibleName(QStringLiteral("Field Names"));
    lvFields->setRootIsDecorated(false);
    lvFields->setColumnCount(2);
    lvFields->setHeaderLabels({QStringLiteral("Your name"), QStringLiteral("Original name")});
    lvFields->setColumnWidth(0, 150);
    lvFields->setColumnWidth(1, 164);
    lvFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFields->header()->setSectionsClickable(true);
    lvFields->header()->setSortIndicatorShown(true);
    body->addWidget(lvFields, 1);

    auto* buttons = new QVBoxLayout;
    auto* btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    auto* btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* btRename = new QPushButton(QStringLiteral("Rename (F2)"), this);
    btRename->setObjectName(QStringLiteral("btRename"));
    btRename->setAutoDefault(false);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    buttons->addSpacing(12);
    buttons->addWidget(btRename);
    buttons->addStretch(1);
    body->addLayout(buttons);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->showMessage(QStringLiteral("Use ampersands (&) in the names to define shortcut keys for the Edit screens"));
    layout->addWidget(status);

    connect(btOk, &QPushButton::clicked, this, [this] {
        StoreNames();
        accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btRename, &QPushButton::clicked, this, &TfmFieldNamesBase::RenameCurrent);
    connect(lvFields->header(), &QHeaderView::sectionClicked, this, &TfmFieldNamesBase::SortBy);
    connect(lvFields, &QTreeWidget::itemChanged, this, &TfmFieldNamesBase::NameEdited);

    // Fill runs after itemChanged is connected, so Fill sets m_filling to keep its own row setup
    // from reaching NameEdited.
    Fill();
}

void TfmFieldNamesBase::showEvent(QShowEvent* event)
{
    // This runs after the centring in ExecuteFieldNames, so a stored placement overrides the
    // centred one.
    if (m_settings)
        TFormPlacement::RestoreWindowPlacement(this, *m_settings);
    QDialog::showEvent(event);
}

void TfmFieldNamesBase::done(int result)
{
    // done is reached by both OK and Cancel, so the placement is stored either way.
    if (m_settings)
        TFormPlacement::StoreWindowPlacement(this, *m_settings);
    QDialog::done(result);
}

void TfmFieldNamesBase::keyPressEvent(QKeyEvent* event)
{
    // The form sees F2 before the list does.
    if (event->key() == Qt::Key_F2) {
        RenameCurrent();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmFieldNamesBase::Fill()
{
    m_filling = true;
    lvFields->clear();
    for (int i = 0; i < m_meta.FieldCount(); ++i) {
        const TDataField* field = m_meta.FieldAt(i);
        // Fields without a group, and fields in none of the levels, get no row; with an empty
        // level set none_of is true for every field, so the list stays empty.
        if (field->GroupIndex() == -1)
            continue;
        if (std::none_of(m_levels.begin(), m_levels.end(), [field](int level) { return field->HasLevel(level); }))
            continue;
        auto* row = new QTreeWidgetItem(lvFields, {field->GetLabel(), field->DefaultLabel()});
        row->setData(0, kPreviousRole, field->GetLabel());
        row->setData(1, kNameRole, field->Name());
        // The editable flag is needed for editItem, but with no edit triggers, editing starts only
        // through RenameCurrent.
        row->setFlags(row->flags() | Qt::ItemIsEditable);
    }
    m_filling = false;
    Sort();
    if (lvFields->topLevelItemCount() > 0)
        lvFields->setCurrentItem(lvFields->topLevelItem(0));
}

void TfmFieldNamesBase::Sort()
{
    QList<QTreeWidgetItem*> rows;
    // The rows are taken out, sorted and put back in one step, instead of being sorted inside the
    // widget.
    while (lvFields->topLevelItemCount() > 0)
        rows << lvFields->takeTopLevelItem(0);
    const int column = m_sortColumn;
    const int direction = m_sortDirection;
    // The direction of 1 or -1 flips the sign of the comparison: for "Author" against "title" the
    // compare is negative, so with -1 it becomes positive and "title" comes first. The stable sort
    // keeps captions that compare equal in their current order.
    std::stable_sort(rows.begin(), rows.end(), [column, direction](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return a->text(column).compare(b->text(column), Qt::CaseInsensitive) * direction < 0;
    });
    lvFields->addTopLevelItems(rows);
    lvFields->header()->setSortIndicator(column, direction > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TfmFieldNamesBase::SortBy(int column)
{
    QTreeWidgetItem* current = lvFields->currentItem();
    if (column == m_sortColumn) {
        m_sortDirection = -m_sortDirection;
    } else {
        // A click on any column other than 1 sorts by column 0; a new column always starts
        // ascending.
        m_sortColumn = column == 1 ? 1 : 0;
        m_sortDirection = 1;
    }
    Sort();
    // Taking the rows out and putting them back loses the current row, so it is set again.
    if (current)
        lvFields->setCurrentItem(current);
}

QTreeWidgetItem* TfmFieldNamesBase::RowOf(const QString& fieldName) const
{
    // This is a linear search by the field name stored in column 1; it returns null when no row
    // has that name.
    for (int i = 0; i < lvFields->topLevelItemCount(); ++i) {
        if (lvFields->topLevelItem(i)->data(1, kNameRole).toString() == fieldName)
            return lvFields->topLevelItem(i);
    }
    return nullptr;
}

void TfmFieldNamesBase::RenameCurrent()
{
    if (QTreeWidgetItem* row = lvFields->currentItem())
        lvFields->editItem(row, 0);
}

void TfmFieldNamesBase::NameEdited(QTreeWidgetItem* row, int column)
{
    // Edits made while m_filling is set (by Fill and by the revert below) and edits to other
    // columns are ignored.
    if (m_filling || column != 0)
        return;
    const QString previous = row->data(0, kPreviousRole).toString();
    const QString name = row->text(0);
    if (name == previous)
        return;
    QString refusal;
    if (name.trimmed().isEmpty()) {
        refusal = QStringLiteral("Please enter a name for the field.");
    } else if (name.size() > kMaxNameLength) {
        refusal = QStringLiteral("A field name may have at most %1 characters.").arg(kMaxNameLength);
    } else {
        for (int i = 0; i < lvFields->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* other = lvFields->topLevelItem(i);
            // The comparison is case-insensitive against every other row's caption, and against
            // the previous caption for the edited row itself.
            const QString caption = other == row ? previous : other->text(0);
            if (caption.compare(name, Qt::CaseInsensitive) == 0) {
                refusal = QStringLiteral("Fieldname \"%1\" already exists").arg(name);
                break;
            }
        }
    }
    // setData and setText emit itemChanged again, so m_filling keeps that second signal from
    // re-entering this check.
    m_filling = true;
    if (refusal.isEmpty())
        row->setData(0, kPreviousRole, name);
    else
        row->setText(0, previous);
    m_filling = false;
    if (!refusal.isEmpty())
        ShowInfo(refusal, this);
}

void TfmFieldNamesBase::StoreNames()
{
    for (int i = 0; i < lvFields->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lvFields->topLevelItem(i);
        // Rows are matched to fields by name and not by position, so the sort order does not
        // matter; a name with no field is skipped.
        TDataField* field = m_meta.FieldByName(row->data(1, kNameRole).toString());
        // A name or default typed back clears the label (SetLabel sees to that).
        if (field)
            field->SetLabel(row->text(0));
    }
}

int ExecuteFieldNames(QWidget* owner, TMetaInfo& meta, const std::set<int>& levels, TRegIniFile* settings)
{
    // The dialog lives on the stack for the modal run, and its result is what ExecModal returns.
    TfmFieldNamesBase dialog(meta, levels, settings, owner);
    TFormPlacement::CenterOverOwner(&dialog, owner);
    return ExecModal(dialog);
}
