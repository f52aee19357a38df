/*
 * Lets the user choose and order the fields of a field reference list: the available fields sit in
 * a tree on the left and the chosen rows in a list in the middle. The chosen rows are kept in
 * m_rows, a vector held in step with the list widget row for row. Each row pairs a field with one
 * integer, which is a column width for column lists, +1 or -1 for sort lists and 0 for folder
 * lists. Double clicks and drag and drop between the two views call AddField, MoveCurrentRow and
 * RemoveCurrentRow, and each of these updates the vector and the widget at the same index. Only
 * StoreList, run by OK, empties and refills the referenced list, and done writes the window and
 * splitter sizes back when settings were given.
 */
#include "uikit/selectfields.h"

#include "uikit/dialogs.h"
#include "uikit/formplacement.h"

#include "model/fields.h"
#include "util/regini.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("SelectFieldsWindow");
constexpr int kDesignWidth = 560;
constexpr int kDesignHeight = 420;
constexpr int kDesignTreeWidth = 220;
constexpr int kFieldRole = Qt::UserRole + 1;

// A stored size outside what a screen can show (a damaged settings file) falls back to the design.
int StoredSize(TRegIniFile* settings, const QString& name, int design, int least, int most)
{
    // With null settings the design value is used. For example, a stored Width of 50 is below the
    // least of 300, so 560 is returned.
    const int value = settings ? settings->ReadInteger(kSection, name, design) : design;
    return value >= least && value <= most ? value : design;
}

TDataField* NodeField(const QTreeWidgetItem* node)
{
    // Category nodes carry no data under kFieldRole and give null here; only the field nodes made
    // in FillAvailable give a field.
    return node ? static_cast<TDataField*>(node->data(0, kFieldRole).value<void*>()) : nullptr;
}
} // namespace

// The selected list: takes field nodes from the tree and its own rows.
class TSelectedFieldList final : public QListWidget
{
public:
    TSelectedFieldList(TfmSelectFieldsBase* dialog, QWidget* parent)
        : QListWidget(parent)
        , m_dialog(dialog)
    {
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::CopyAction);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { Accept(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Accept(event); }
    void dropEvent(QDropEvent* event) override
    {
        // A drop below the last row hits no item, so before is -1 and the row is appended.
        QListWidgetItem* target = itemAt(event->position().toPoint());
        const int before = target ? row(target) : -1;
        // The field is taken from the tree's current item rather than from the drag data, so a
        // drop from the tree adds whatever node is current there.
        if (event->source() == this)
            m_dialog->MoveCurrentRow(before);
        else if (TDataField* field = NodeField(m_dialog->tvFields->currentItem()))
            m_dialog->AddField(field, before);
        // Copy, so that the source view does not take its own rows out as well.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    void Accept(QDragMoveEvent* event)
    {
        // Only drags from this list, or from the tree while a field node is current, are taken;
        // category nodes and any other source are refused.
        const bool ours = event->source() == this
            || (event->source() == m_dialog->tvFields && NodeField(m_dialog->tvFields->currentItem()));
        if (ours) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    TfmSelectFieldsBase* m_dialog;
};

// The available fields: a row dropped here leaves the selection.
class TAvailableFieldTree final : public QTreeWidget
{
public:
    TAvailableFieldTree(TfmSelectFieldsBase* dialog, QWidget* parent)
        : QTreeWidget(parent)
        , m_dialog(dialog)
    {
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::CopyAction);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { Accept(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Accept(event); }
    void dropEvent(QDropEvent* event) override
    {
        // Only a row dragged out of the selected list is handled: the list's current row is
        // removed, and the drop position in the tree plays no part.
        if (event->source() == m_dialog->lvFields)
            m_dialog->RemoveCurrentRow();
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    void Accept(QDragMoveEvent* event)
    {
        if (event->source() == m_dialog->lvFields) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    TfmSelectFieldsBase* m_dialog;
};

TfmSelectFieldsBase::TfmSelectFieldsBase(
    TDataFieldRefList& list, const QString& titleSuffix, TRegIniFile* settings, QWidget* owner)
    : QDialog(owner)
    , m_list(list)
    , m_kind(dynamic_cast<TSortFieldRefList*>(&list)     ? lkSort
              : dynamic_cast<TGroupFieldRefList*>(&list) ? lkFolders
                                                         : lkColumns)
    , m_level(list.Kind())
    , m_suffix(titleSuffix)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fmSelectFields"));
    setWindowTitle(QStringLiteral("Select Fields"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(body, 1);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter"));
    // Neither pane can be dragged down to zero width.
    m_splitter->setChildrenCollapsible(false);
    body->addWidget(m_splitter, 1);

    auto* left = new QWidget(m_splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* availableLabel = new QLabel(QStringLiteral("  Available Fields:"), left);
    leftLayout->addWidget(availableLabel);
    tvFields = new TAvailableFieldTree(this, left);
    availableLabel->setBuddy(tvFields);
    tvFields->setObjectName(QStringLiteral("tvFields"));
    tvFields->setHeaderHidden(true);
    leftLayout->addWidget(tvFields);

    auto* middle = new QWidget(m_splitter);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    auto* selectedLabel = new QLabel(QStringLiteral("  Selected Fields:"), middle);
    middleLayout->addWidget(selectedLabel);
    lvFields = new TSelectedFieldList(this, middle);
    selectedLabel->setBuddy(lvFields);
    lvFields->setObjectName(QStringLiteral("lvFields"));
    middleLayout->addWidget(lvFields);

    auto* right = new QVBoxLayout;
    auto* btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    auto* btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    right->addWidget(btOk);
    right->addWidget(btCancel);
    rgOrder = new QGroupBox(this);
    rgOrder->setObjectName(QStringLiteral("rgOrder"));
    auto* orderLayout = new QVBoxLayout(rgOrder);
    rbAscending = new QRadioButton(QStringLiteral("Ascending"), rgOrder);
    rbAscending->setObjectName(QStringLiteral("rbAscending"));
    rbDescending = new QRadioButton(QStringLiteral("Descending"), rgOrder);
    rbDescending->setObjectName(QStringLiteral("rbDescending"));
    orderLayout->addWidget(rbAscending);
    orderLayout->addWidget(rbDescending);
    right->addWidget(rgOrder);
    right->addStretch(1);
    body->addLayout(right);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->showMessage(QStringLiteral("Drag and drop to add fields, remove fields or change the field order"));
    layout->addWidget(status);

    // OK closes the dialog only when StoreList succeeds, so an empty column or sort selection
    // keeps it open.
    connect(btOk, &QPushButton::clicked, this, [this] {
        if (StoreList())
            accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click on a category node yields no field and does nothing.
    connect(tvFields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
        if (TDataField* field = NodeField(node))
            AddField(field);
    });
    // Only sort lists react to a double click on a row, by reversing its direction.
    connect(lvFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (m_kind == lkSort)
            ReverseRow(lvFields->row(item));
    });
    connect(lvFields, &QListWidget::currentRowChanged, this, [this] { UpdateOrder(); });
    // Clicks are ignored for other list kinds, when no row is current, or when the direction is
    // already the one clicked; otherwise UpdateRow redraws the row and, for the current row, the
    // radio buttons.
    auto setOrder = [this](int order) {
        const int row = lvFields->currentRow();
        if (m_kind != lkSort || row < 0 || row >= RowCount() || m_rows[size_t(row)].Extra == order)
            return;
        m_rows[size_t(row)].Extra = order;
        UpdateRow(row);
    };
    connect(rbAscending, &QRadioButton::clicked, this, [setOrder] { setOrder(1); });
    connect(rbDescending, &QRadioButton::clicked, this, [setOrder] { setOrder(-1); });

    // A stored value outside the range falls back to the design size; for example, a Height of
    // 20000 gives 420.
    resize(StoredSize(settings, QStringLiteral("Width"), kDesignWidth, 300, 10000),
        StoredSize(settings, QStringLiteral("Height"), kDesignHeight, 200, 10000));
    const int treeWidth = StoredSize(settings, QStringLiteral("TreeWidth"), kDesignTreeWidth, 50, 5000);
    // The right pane gets what is left after the tree and 120 pixels for the buttons, but at least
    // 100. For example, width 560 and tree 220 give sizes {220, 220}.
    m_splitter->setSizes({treeWidth, std::max(width() - treeWidth - 120, 100)});

    FillSelected();
    FillAvailable();
}

TfmSelectFieldsBase::~TfmSelectFieldsBase() = default;

QString TfmSelectFieldsBase::Caption(const TDataField* field) const
{
    // Rows are matched by this caption in AddField and FieldNode, so two fields with the same
    // label count as one.
    return field->GetDisplayLabel();
}

void TfmSelectFieldsBase::showEvent(QShowEvent* event)
{
    // The array is indexed by m_kind, so its order must match TListKind: columns, sort, folders.
    static const char* const captions[] = {"Column Field Selection", "Sort Field Selection", "Folder Field Selection"};
    QString caption = QString::fromLatin1(captions[m_kind]);
    if (!m_suffix.isEmpty())
        caption += QLatin1Char(' ') + m_suffix.trimmed();
    setWindowTitle(caption);
    // The direction box is shown only for sort lists; this is settled each time the dialog is
    // shown.
    rgOrder->setVisible(m_kind == lkSort);
    UpdateOrder();
    QDialog::showEvent(event);
}

void TfmSelectFieldsBase::FillSelected()
{
    lvFields->clear();
    m_rows.clear();
    for (int i = 0; i < m_list.Count(); ++i) {
        const TDataFieldRef* ref = m_list.Ref(i);
        // References without a field get no row, so they are gone from the list once OK rebuilds
        // it from m_rows.
        if (!ref || !ref->Field())
            continue;
        int extra = 0;
        // Sort references bring their order and column references their width; any other reference
        // gets 0.
        if (auto* sort = dynamic_cast<const TSortField*>(ref))
            extra = sort->Order();
        else if (auto* column = dynamic_cast<const TColumnField*>(ref))
            extra = column->Width();
        InsertRow({ref->Field(), extra}, -1);
    }
    // Making the first row current lets UpdateOrder show that row's direction.
    if (RowCount() > 0)
        lvFields->setCurrentRow(0);
}

void TfmSelectFieldsBase::FillAvailable()
{
    tvFields->clear();
    const TMetaInfo* meta = m_list.MetaInfo();
    if (!meta)
        return;
    // One category is made for each field group, and every field is checked against each group in
    // turn.
    for (int group = 0; group < meta->FieldGroups.size(); ++group) {
        const QString& name = meta->FieldGroups[group];
        auto* category = new QTreeWidgetItem(tvFields, {name});
        category->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
        for (int i = 0; i < meta->FieldCount(); ++i) {
            TDataField* field = meta->FieldAt(i);
            // Sections can also be arranged by the fields of their book.
            const bool offered = (field->GroupIndex() == group && field->HasLevel(m_level))
                || (name == QLatin1String("Book") && m_level == lvSection && field->HasOnlyLevel(lvMain));
            // Folder lists offer only lookup fields.
            if (!offered || (m_kind == lkFolders && !field->IsLookup()))
                continue;
            auto* node = new QTreeWidgetItem(category, {Caption(field)});
            node->setData(0, kFieldRole, QVariant::fromValue(static_cast<void*>(field)));
            node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        }
        // A group that offers no field is left out of the tree.
        if (category->childCount() == 0)
            delete category;
    }
    // The tree is sorted by caption, whatever order the meta info gives.
    tvFields->sortItems(0, Qt::AscendingOrder);
    tvFields->expandAll();
    // The first category becomes current; it carries no field, so a drag from the tree is refused
    // until a field node is made current.
    if (tvFields->topLevelItemCount() > 0)
        tvFields->setCurrentItem(tvFields->topLevelItem(0));
}

QTreeWidgetItem* TfmSelectFieldsBase::FieldNode(const QString& caption) const
{
    // Only the second level is searched, and the first node with that caption wins.
    for (int i = 0; i < tvFields->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = tvFields->topLevelItem(i);
        for (int j = 0; j < category->childCount(); ++j) {
            if (category->child(j)->text(0) == caption)
                return category->child(j);
        }
    }
    return nullptr;
}

int TfmSelectFieldsBase::RowCount() const
{
    return int(m_rows.size());
}

TDataField* TfmSelectFieldsBase::RowField(int row) const
{
    // Out of range rows give null here and 0 in RowExtra.
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)].Field : nullptr;
}

int TfmSelectFieldsBase::RowExtra(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)].Extra : 0;
}

void TfmSelectFieldsBase::InsertRow(TRow row, int before)
{
    // Any before out of range appends; for example, with 3 rows, a before of 7 or -1 becomes 3.
    if (before < 0 || before > RowCount())
        before = RowCount();
    // The vector and the widget are inserted at the same index, which keeps row i of one equal to
    // row i of the other.
    m_rows.insert(m_rows.begin() + before, row);
    lvFields->insertItem(before, Caption(row.Field));
    UpdateRow(before);
}

void TfmSelectFieldsBase::UpdateRow(int row)
{
    QListWidgetItem* item = lvFields->item(row);
    if (!item)
        return;
    // Text is set again so that a row moved or changed through UpdateRow always shows its field's
    // caption.
    item->setText(Caption(m_rows[size_t(row)].Field));
    // The direction shows in the row, so that a glance reads the whole order.
    if (m_kind == lkSort) {
        const bool descending = m_rows[size_t(row)].Extra < 0;
        item->setIcon(style()->standardIcon(descending ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp));
        item->setToolTip(descending ? QStringLiteral("Descending") : QStringLiteral("Ascending"));
    }
    // Only the current row drives the radio buttons, so other rows are redrawn without touching
    // them.
    if (row == lvFields->currentRow())
        UpdateOrder();
}

void TfmSelectFieldsBase::UpdateOrder()
{
    const int row = lvFields->currentRow();
    const bool has = row >= 0 && row < RowCount();
    // The box is disabled when the list is not a sort list or no row is current, such as after the
    // last row is removed.
    rgOrder->setEnabled(m_kind == lkSort && has);
    if (!has)
        return;
    const bool descending = m_rows[size_t(row)].Extra < 0;
    rbAscending->setChecked(!descending);
    rbDescending->setChecked(descending);
}

void TfmSelectFieldsBase::AddField(TDataField* field, int before)
{
    if (!field)
        return;
    const QString caption = Caption(field);
    // A field already chosen is moved to the drop place instead of being added twice; the match is
    // by caption.
    for (int i = 0; i < RowCount(); ++i) {
        if (lvFields->item(i)->text() == caption) {
            lvFields->setCurrentRow(i);
            MoveCurrentRow(before);
            return;
        }
    }
    // A new sort row is -1 when the field's default order is negative and 1 otherwise; a column
    // row takes the field's default width; a folder row gets 0.
    const int extra = m_kind == lkSort ? (field->DefaultOrder() < 0 ? -1 : 1)
        : m_kind == lkColumns          ? field->DefaultWidth()
                                       : 0;
    if (before < 0 || before > RowCount())
        before = RowCount();
    InsertRow({field, extra}, before);
    lvFields->setCurrentRow(before);
    lvFields->setFocus();
}

void TfmSelectFieldsBase::MoveCurrentRow(int before)
{
    const int from = lvFields->currentRow();
    if (from < 0 || from >= RowCount())
        return;
    // Here -1 becomes RowCount, which still counts the row being moved; the decrement below then
    // turns it into the end of the shortened list.
    if (before < 0 || before > RowCount())
        before = RowCount();
    const TRow row = m_rows[size_t(from)];
    m_rows.erase(m_rows.begin() + from);
    delete lvFields->takeItem(from);
    // Taking the row out shifted the rows behind it.
    if (before > from)
        --before;
    InsertRow(row, before);
    lvFields->setCurrentRow(before);
    lvFields->setFocus();
}

void TfmSelectFieldsBase::RemoveCurrentRow()
{
    const int row = lvFields->currentRow();
    if (row < 0 || row >= RowCount())
        return;
    m_rows.erase(m_rows.begin() + row);
    delete lvFields->takeItem(row);
    // The current row falls on the row that took the removed one's place, or on the last row; for
    // example, removing row 2 of three makes row 1 current.
    if (RowCount() > 0)
        lvFields->setCurrentRow(std::min(row, RowCount() - 1));
    // Called even with no rows left, so the direction box is disabled then.
    UpdateOrder();
}

void TfmSelectFieldsBase::ReverseRow(int row)
{
    if (m_kind != lkSort || row < 0 || row >= RowCount())
        return;
    // Any negative value becomes 1 and anything else becomes -1, so a row holding 0 turns
    // descending.
    m_rows[size_t(row)].Extra = m_rows[size_t(row)].Extra < 0 ? 1 : -1;
    UpdateRow(row);
}

bool TfmSelectFieldsBase::StoreList()
{
    // Without columns the list shows nothing, and without sort keys there is no order to apply.
    if (m_rows.empty() && m_kind != lkFolders) {
        ShowInfo(QStringLiteral("Please select at least one field."), this);
        return false;
    }
    // The list is emptied first and refilled in row order, so OK replaces its whole content.
    m_list.FreeAll();
    for (const TRow& row : m_rows) {
        if (auto* sort = dynamic_cast<TSortFieldRefList*>(&m_list))
            sort->AddSortField(row.Field, row.Extra);
        else if (auto* columns = dynamic_cast<TColumnFieldRefList*>(&m_list))
            columns->AddColumnField(row.Field, row.Extra > 0 ? row.Extra : row.Field->DefaultWidth());
        else if (auto* folders = dynamic_cast<TGroupFieldRefList*>(&m_list))
            folders->AddGroupField(row.Field);
    }
    return true;
}

void TfmSelectFieldsBase::done(int result)
{
    // done runs for OK and Cancel alike, so the sizes are kept however the dialog closes.
    if (m_settings) {
        m_settings->WriteInteger(kSection, QStringLiteral("Width"), width());
        m_settings->WriteInteger(kSection, QStringLiteral("Height"), height());
        // value(0) yields 0 if the splitter reports no sizes; StoredSize later turns such a value
        // back into the design width.
        m_settings->WriteInteger(kSection, QStringLiteral("TreeWidth"), m_splitter->sizes().value(0));
    }
    QDialog::done(result);
}

bool ExecuteSelectFields(TDataFieldRefList& list, const QString& titleSuffix, QWidget* owner, TRegIniFile* settings)
{
    TfmSelectFields dialog(list, titleSuffix, settings, owner);
    TFormPlacement::CenterOverOwner(&dialog, owner);
    return ExecModal(dialog) == QDialog::Accepted;
}
