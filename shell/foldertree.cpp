/*
 * Shows the folder model as a Qt tree view. A delegate draws each row's image, composed with its
 * state image, and elides a long name while keeping its count. The model decides expansion and
 * selection: the view mirrors its requests while m_syncing is set, and passes the user's
 * expansions, collapses and current-row changes back only when not syncing, so neither side echoes
 * the other. A drag carries only a source marker. On drop, the objects come from the model's
 * selected node or the host list's selection; the folder logic's CanDrop vets them, and the
 * model's DropOnNode moves them, with signals before and after.
 */
#include "foldertree.h"

#include "uikit/dmglobal.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHash>
#include <QIconEngine>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int kImageSize = 16;

// Draws the node's image (its selected image when selected), with the state image in front of it
// when the node has one.
// The state picture and the object's picture side by side, both drawn at each painting, so that
// they stay sharp at any scale and follow the palette and icon set of the moment.
class TRowPictureEngine final : public QIconEngine
{
public:
    TRowPictureEngine(QIcon state, QIcon object)
        : m_state(std::move(state))
        , m_object(std::move(object))
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Each part is a square whose side is the height or half the width, whichever is smaller,
        // centred vertically. For example, a 32x16 rectangle puts the state picture at x 0 and the
        // object at x 16. The state picture is always drawn in Normal mode.
        const int side = std::min(rect.height(), rect.width() / 2);
        const int top = rect.top() + (rect.height() - side) / 2;
        m_state.paint(painter, QRect(rect.left(), top, side, side), Qt::AlignCenter, QIcon::Normal, state);
        if (!m_object.isNull())
            m_object.paint(painter, QRect(rect.left() + side, top, side, side), Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap is sized in device pixels but painted in logical units. For example, 64x32 at
        // scale 2 paints a 32x16 rectangle.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        pixmap.setDevicePixelRatio(scale);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size / scale), mode, state);
        return pixmap;
    }

    // Any size is accepted, since paint fits its parts into whatever rectangle it is given.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QString key() const override { return QStringLiteral("TRowPictureEngine"); }
    QIconEngine* clone() const override { return new TRowPictureEngine(m_state, m_object); }

private:
    QIcon m_state;
    QIcon m_object;
};

class TFolderItemDelegate : public QStyledItemDelegate
{
    friend class ::TFolderTreeView;

public:
    explicit TFolderItemDelegate(TFolderTreeView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    { }

    // The caption as drawn in the option's rectangle: a name too long for it is elided, never the
    // count after it ("Daniel B. Bak… (12)").
    QString FittedCaption(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        // Rows without a count keep their text for the style to elide as usual.
        const QVariant count = index.data(TFolderTreeModel::CountRole);
        if (!count.isValid())
            return option.text;
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        // The style keeps this much from either side of the text rectangle.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // The room is the text rectangle's width less the style's margin on both sides.
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget).width() - 2 * margin;
        const QFontMetrics& metrics = option.fontMetrics;
        if (metrics.horizontalAdvance(option.text) <= room)
            return option.text;
        const QString suffix = QStringLiteral(" (%1)").arg(count.toInt());
        // Text that does not end in the exact " (n)" suffix is left to the style.
        if (!option.text.endsWith(suffix))
            return option.text;
        const QString name = option.text.chopped(suffix.size());
        // The name gets whatever room the suffix leaves. For example, 100 pixels of room and a
        // 25-pixel suffix elide the name to 75; the room never goes below zero.
        return metrics.elidedText(name, Qt::ElideRight, std::max(0, room - metrics.horizontalAdvance(suffix))) + suffix;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        // initStyleOption must run first, because it fills the text and decoration that fitting
        // measures.
        shown.text = FittedCaption(shown, index);
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const TImageList* small = m_view->SmallImages();
        // Without a small image list, rows keep the decoration the base class gave them.
        if (!small)
            return;
        const bool selected = option->state & QStyle::State_Selected;
        const int image
            = index.data(selected ? TFolderTreeModel::SelectedIndexRole : TFolderTreeModel::ImageIndexRole).toInt();
        const int state = index.data(TFolderTreeModel::StateIndexRole).toInt();
        // Rows with no image and no state image get no picture.
        if (image < 0 && state <= 0)
            return;
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = Compose(*small, m_view->StateImages(), image, state);
        // When both parts are drawn, the decoration is twice as wide, matching how the engine
        // splits its rectangle in half.
        option->decorationSize = QSize(state > 0 && m_view->StateImages() ? 2 * kImageSize : kImageSize, kImageSize);
    }

private:
    QIcon Compose(const TImageList& small, const TImageList* states, int image, int state) const
    {
        // Plain images are not cached; only state-plus-image combinations are composed and kept.
        if (state <= 0 || !states)
            return image >= 0 ? small.Icon(image) : QIcon();
        // The image fills the high 32 bits and the state the low 32. An image of -1 becomes all
        // ones, so it never collides with a real image index.
        const quint64 key = (quint64(quint32(image)) << 32) | quint32(state);
        auto it = m_composed.find(key);
        if (it != m_composed.end())
            return *it;
        return *m_composed.insert(
            key, QIcon(new TRowPictureEngine(states->Icon(state), image >= 0 ? small.Icon(image) : QIcon())));
    }

    TFolderTreeView* m_view;
    // Composed pictures by object and state image; they draw their parts anew each time.
    mutable QHash<quint64, QIcon> m_composed;
};

} // namespace

QString TFolderTreeView::ShownCaption(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    // Rebuilds the delegate's option for the row's current rectangle, so the result matches the
    // caption as drawn, elision included. The cast holds because the constructor installs this
    // delegate.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const auto* delegate = static_cast<const TFolderItemDelegate*>(itemDelegate());
    delegate->initStyleOption(&option, index);
    return delegate->FittedCaption(option, index);
}

TFolderTreeView::TFolderTreeView(QWidget* parent)
    : QTreeView(parent)
    , m_model(new TFolderTreeModel(this))
{
    setObjectName(QStringLiteral("tvMain"));
    setModel(m_model);
    setItemDelegate(new TFolderItemDelegate(this));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(19);
    setUniformRowHeights(true);
    setIconSize(QSize(kImageSize, kImageSize));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Drops land on a row rather than between rows, and are always copies.
    setDragDropOverwriteMode(true);
    setDefaultDropAction(Qt::CopyAction);

    // The selected folder stays marked while the list has the focus.
    QPalette colours = palette();
    colours.setBrush(QPalette::Inactive, QPalette::Highlight, colours.brush(QPalette::Active, QPalette::Highlight));
    colours.setBrush(
        QPalette::Inactive, QPalette::HighlightedText, colours.brush(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    connect(m_model, &TFolderTreeModel::expansionRequested, this, &TFolderTreeView::OnExpansionRequested);
    connect(m_model, &TFolderTreeModel::selectionRequested, this, &TFolderTreeView::OnSelectionRequested);
    // The model drives expansion, selection and scrolling through these signals; the view's own
    // changes go back through the slots below.
    connect(m_model, &TFolderTreeModel::scrollRequested, this, [this](const QModelIndex& index) { scrollTo(index); });
    connect(this, &QTreeView::expanded, this, &TFolderTreeView::OnViewExpanded);
    connect(this, &QTreeView::collapsed, this, &TFolderTreeView::OnViewCollapsed);
}

TFolderTreeView::~TFolderTreeView() = default;

void TFolderTreeView::SetImageLists(const TImageList* small, const TImageList* state)
{
    m_small = small;
    m_stateImages = state;
    viewport()->update();
}

TFolderNode* TFolderTreeView::NodeAt(const QPoint& point) const
{
    return m_model->NodeOf(indexAt(point));
}

// ---------------------------------------------------------------------------------------------
// Mirroring the model

void TFolderTreeView::OnExpansionRequested(const QModelIndex& index, bool expanded)
{
    // The flag is saved and restored, not simply cleared, so a nested request keeps an outer sync
    // in force.
    const bool old = m_syncing;
    m_syncing = true;
    setExpanded(index, expanded);
    m_syncing = old;
}

void TFolderTreeView::OnSelectionRequested(const QModelIndex& index)
{
    const bool old = m_syncing;
    m_syncing = true;
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
    m_syncing = old;
}

void TFolderTreeView::OnViewExpanded(const QModelIndex& index)
{
    if (m_syncing)
        return;
    // When the model has nothing to show below the node, it is collapsed again under the sync
    // flag, so the model is not told of a collapse.
    if (!m_model->Expand(m_model->NodeOf(index))) {
        // Nothing below it after all: the button goes and the node stays closed.
        const bool old = m_syncing;
        m_syncing = true;
        collapse(index);
        m_syncing = old;
    }
}

void TFolderTreeView::OnViewCollapsed(const QModelIndex& index)
{
    if (!m_syncing)
        m_model->Collapse(m_model->NodeOf(index));
}

void TFolderTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // Mirrored selections are not echoed back to the model.
    if (!m_syncing)
        m_model->SelectNode(m_model->NodeOf(current));
}

// ---------------------------------------------------------------------------------------------
// Keyboard and mouse

void TFolderTreeView::keyPressEvent(QKeyEvent* event)
{
    // Plain Delete only emits deleteRequested and is not passed on. Delete with modifiers goes to
    // QTreeView.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        emit deleteRequested();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TFolderTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    // A double click on empty space emits nothing.
    if (TFolderNode* node = NodeAt(event->position().toPoint()))
        emit nodeDoubleClicked(node);
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

void TFolderTreeView::startDrag(Qt::DropActions)
{
    QTreeView::startDrag(Qt::CopyAction);
}

TDataItem* TFolderTreeView::DraggedObject(TFolderTreeModel::DragSource source) const
{
    // A tree drag uses the model's selected node. A list drag uses the host's focused row, or null
    // when that row is out of range.
    if (source == TFolderTreeModel::FromTree) {
        TFolderNode* selected = m_model->SelectedNode();
        return selected ? selected->Item() : nullptr;
    }
    IFolderListHost* host = m_model->Host();
    if (!host)
        return nullptr;
    const int row = host->FocusedRow();
    return row >= 0 && row < host->ListItems().Count() ? host->ListItems().Items(row) : nullptr;
}

bool TFolderTreeView::AcceptsDrop(const QMimeData* data, const QPoint& position) const
{
    TFolderTreeModel::DragSource source;
    if (!TFolderTreeModel::ReadDragSource(data, source))
        return false;
    TFolderNode* node = NodeAt(position);
    // While hovering, only the focused list row is checked; the drop itself checks the first
    // selected object.
    return node && node->Object && m_model->Logic().CanDrop(DraggedObject(source), node->Object);
}

void TFolderTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    // The objects come from this program's own selection, never from the payload.
    if (event->mimeData()->hasFormat(TFolderTreeModel::kMimeType)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void TFolderTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class runs first so it can scroll and place the indicator; the acceptance it
    // decides is then replaced.
    QTreeView::dragMoveEvent(event);
    if (AcceptsDrop(event->mimeData(), event->position().toPoint())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TFolderTreeView::dropEvent(QDropEvent* event)
{
    // Resets the drag state and repaints, which the base dropEvent would otherwise do.
    setState(QAbstractItemView::NoState);
    viewport()->update();
    TFolderTreeModel::DragSource source;
    TFolderNode* node = NodeAt(event->position().toPoint());
    if (!TFolderTreeModel::ReadDragSource(event->mimeData(), source) || !node || !node->Object) {
        event->ignore();
        return;
    }
    std::vector<TDataItem*> objects;
    if (source == TFolderTreeModel::FromTree) {
        if (TDataItem* item = DraggedObject(source))
            objects.push_back(item);
    } else if (IFolderListHost* host = m_model->Host()) {
        TDataRefList selected;
        host->GetSelectedItems(selected);
        objects.assign(selected.begin(), selected.end());
    }
    // Only the first object is vetted by CanDrop.
    if (objects.empty() || !m_model->Logic().CanDrop(objects.front(), node->Object)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // A drop on a node that is not a folder is accepted but moves nothing.
    if (!node->LookupItem())
        return; // dropping on anything but a folder does nothing
    // aboutToMoveItems comes before any value changes; itemsMoved carries DropOnNode's result.
    emit aboutToMoveItems();
    emit itemsMoved(m_model->DropOnNode(node, objects));
}
