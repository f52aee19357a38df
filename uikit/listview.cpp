/*
 * Shows a list of data items either as a report of columns or as a grid of pictures, switching
 * between the two with a stacked layout over one table model and one shared selection model.
 * TItemListModel answers only while m_ready is set and builds each cell as it is painted: a
 * caption, a field's text, a small icon or a large picture. TVellumbrixListView owns the model and
 * both views, turns the item list and the column and sort field lists into rows, columns and the
 * header's sort arrow, and reorders rows in place when a header is clicked. SetListMode picks
 * which of those field lists apply and must come before SetItems, whose rows are sorted and
 * published by the current mode. Column widths are written back into the column field list
 * whenever the mode or the view style changes, in the order the user dragged them into.
 */
#include "listview.h"

#include "model/book.h"
#include "model/fields.h"
#include "model/lookup.h"
#include "model/rootitem.h"
#include "model/textutil.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QListView>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>

namespace {

// The list controls hand typed keys to the owner instead of searching their own texts.
class TReportView final : public QTreeView
{
public:
    explicit TReportView(TVellumbrixListView* owner)
        : QTreeView(owner)
        , m_owner(owner)
    {
    }
    // The view calls this with each typed text; the owner matches it against its sort key rather
    // than the view's display text.
    void keyboardSearch(const QString& search) override { m_owner->KeyboardSearch(search); }

private:
    // Not owned: the owner is also the Qt parent, so it outlives this view.
    TVellumbrixListView* m_owner;
};

class TIconView final : public QListView
{
public:
    explicit TIconView(TVellumbrixListView* owner)
        : QListView(owner)
        , m_owner(owner)
    {
    }
    void keyboardSearch(const QString& search) override { m_owner->KeyboardSearch(search); }

private:
    TVellumbrixListView* m_owner;
};

// Every icon cell takes the whole grid cell, so that captions wrap and elide at the cell's width
// rather than at the width of whichever caption the view happened to measure first.
class TIconCellDelegate final : public QStyledItemDelegate
{
public:
    explicit TIconCellDelegate(QListView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    { }

    // Every cell asks for the same size; with spacing 0 and a 110-pixel grid width this gives
    // cells 106 pixels wide.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return m_view->gridSize() - QSize(2 * m_view->spacing() + 4, 2 * m_view->spacing() + 2);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base options come first so that wrapping and right eliding override what the index
        // itself would ask for.
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::WrapText;
        option->textElideMode = Qt::ElideRight;
    }

private:
    // Not owned: the view is also this delegate's Qt parent.
    QListView* m_view;
};

// Default widths are given in pixels for an 8-point dialog font whose digits are 6 pixels wide;
// the current font's digits say how much room the same text needs now.
int ScaledDefaultWidth(int width, const QFontMetrics& metrics)
{
    constexpr int kDesignDigitWidth = 6;
    // The average digit width, in whole pixels, of the font the columns will be drawn in.
    const int digit = metrics.horizontalAdvance(QStringLiteral("0123456789")) / 10;
    // Worked example: with 9-pixel digits a default of 100 becomes (900 + 3) / 6 = 150, and with
    // 7-pixel digits (700 + 3) / 6 = 117; adding half the design width rounds to the nearest
    // pixel. Fonts no wider than the design font never shrink a default.
    return digit <= kDesignDigitWidth ? width : (width * digit + kDesignDigitWidth / 2) / kDesignDigitWidth;
}

// The widest texts a column of the field is expected to show, for the fields whose values have a
// known longest form; none for names and titles, which are elided.
QStringList WidestValues(const TDataField& field)
{
    // Tested before the field classes, so an ISBN field gets the 13-digit sample whatever class it
    // has.
    if (field.FieldID() == fidISBN)
        return {QStringLiteral("9999999999999")};
    if (dynamic_cast<const TIntegerDataField*>(&field))
        return {QStringLiteral("999999")};
    if (dynamic_cast<const TFloatDataField*>(&field))
        return {FormatMoney(99999990000)};
    if (dynamic_cast<const TBooleanDataField*>(&field))
        return {QStringLiteral("Yes"), QStringLiteral("No")};
    if (dynamic_cast<const TDateDataField*>(&field)) {
        // Complete dates, and a month with its year when the day is unknown.
        QStringList texts {FormatShortDate(QDate(2028, 12, 28)), FormatShortDate(QDate(2028, 9, 28))};
        // Each long month name with a four-digit year, since which month is widest depends on the
        // display locale.
        for (int month = 1; month <= 12; ++month)
            texts << DisplayLocale().monthName(month, QLocale::LongFormat) + QStringLiteral(" 2028");
        return texts;
    }
    return {};
}

// Whether text starts with a prefix whose ASCII letters are lowered already; the text's
// ASCII letters are lowered as they are compared.
bool StartsWithFolded(const QString& text, const QString& loweredPrefix)
{
    // A text shorter than the prefix cannot match, and this check also keeps at() within range. An
    // empty prefix matches any text.
    if (text.size() < loweredPrefix.size())
        return false;
    for (qsizetype i = 0; i < loweredPrefix.size(); ++i) {
        // Only A to Z are folded; any other character, including non-ASCII capitals, must match
        // the prefix exactly.
        char16_t c = text.at(i).unicode();
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c + ('a' - 'A'));
        if (c != loweredPrefix.at(i).unicode())
            return false;
    }
    return true;
}

QImage ThumbnailImage(const TThumbnail& picture)
{
    // Alpha is taken from the top byte of each pixel; one non-zero alpha anywhere makes the whole
    // picture use alpha.
    const bool anyAlpha = std::any_of(picture.Pixels.begin(), picture.Pixels.end(),
                                      [](quint32 pixel) { return (pixel >> 24) != 0; });
    // Pictures read from bitmaps without alpha carry 0 there; they are opaque all the same.
    QImage image(TThumbnail::Size, TThumbnail::Size, anyAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < TThumbnail::Size; ++y) {
        // Both formats store one 32-bit value per pixel, so each row is written directly as
        // quint32s.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < TThumbnail::Size; ++x)
            line[x] = anyAlpha ? picture.Pixel(x, y) : (picture.Pixel(x, y) | 0xff000000u);
    }
    return image;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TItemListModel

TItemListModel::TItemListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int TItemListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so no index has children; rows stay hidden until SetItems marks the list
    // ready.
    if (parent.isValid() || !m_ready || m_mode == lmNothing)
        return 0;
    return m_items.Count();
}

// Column count does not depend on m_ready, so the header keeps its sections while the rows are
// cleared.
int TItemListModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_mode == lmNothing)
        return 0;
    // The icon view shows column 0, which must exist even without column fields.
    return m_iconStyle ? std::max<int>(1, int(m_columns.size())) : int(m_columns.size());
}

TDataItem* TItemListModel::ItemAt(int row) const
{
    // Null for any row outside the list or while it is not ready; callers holding stale indexes
    // rely on this.
    return m_ready && row >= 0 && row < m_items.Count() ? m_items.Items(row) : nullptr;
}

int TItemListModel::RowOf(const TDataItem* item) const
{
    // Gives -1 for a null item or while the list is not ready.
    return item && m_ready ? m_items.IndexOf(item) : -1;
}

QVariant TItemListModel::data(const QModelIndex& index, int role) const
{
    // Rows are answered one at a time as the view paints them; nothing is prepared up front.
    const TDataItem* item = index.isValid() ? ItemAt(index.row()) : nullptr;
    if (!item)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Folders, the icon grid and a report without column fields show the item's caption, in
        // column 0 only.
        if (m_mode == lmFolders || m_iconStyle || m_columns.empty())
            return column == 0 ? item->GetCaption() : QVariant();
        // A column whose field is null shows an empty cell.
        if (column < int(m_columns.size()) && m_columns[size_t(column)].field)
            return item->getValueAsText(m_columns[size_t(column)].field);
        return {};
    case Qt::DecorationRole:
        if (column != 0)
            return {};
        // The icon grid asks for the large picture, the report for the small icon; both are given
        // only in column 0.
        if (m_iconStyle) {
            const QVariant picture = LargeImage(item);
            return picture.isNull() ? QVariant() : picture;
        }
        {
            const QIcon icon = SmallImage(item);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
    case ItemRole:
        // The item's address as an integer, for code that reads an item back from an index; it
        // stays valid only as long as the item itself.
        return QVariant::fromValue(reinterpret_cast<quintptr>(item));
    default:
        return {};
    }
}

QVariant TItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the column list fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const TColumn& column = m_columns[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return column.caption;
    case TagRole:
        return column.tag;
    case Qt::DecorationRole:
        // The arrow is drawn beside the one column whose tag equals the sort tag;
        // ShowSortIndicator sets -1 when the first sort key has no column.
        if (column.tag == m_sortTag)
            return m_sortAscending ? m_ascendingImage : m_descendingImage;
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags TItemListModel::flags(const QModelIndex& index) const
{
    // Rows can be selected but never edited, and the view need not ask for children.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

QVariant TItemListModel::LargeImage(const TDataItem* item) const
{
    const int index = item->GetLargeImageIndex();
    const TRootItem* root = item->GetRoot();
    // Any index outside the collection's thumbnail list, or an item without a collection, gets no
    // picture.
    if (!root || index < 0 || size_t(index) >= root->Thumbnails().size())
        return {};
    // A built-in picture is drawn from its SVG: sharp at any scale and in the palette's colours.
    if (index < root->BuiltInImageCount() && index < m_largeImages.size())
        return m_largeImages[index];
    // Example: with five built-in pictures, index 3 takes m_largeImages[3] as an icon, while index
    // 7 is decoded once into a pixmap and then served from this cache. SetItems empties the cache.
    auto cached = m_thumbnailCache.constFind(index);
    if (cached != m_thumbnailCache.constEnd())
        return *cached;
    const QPixmap picture = QPixmap::fromImage(ThumbnailImage(root->Thumbnails()[size_t(index)]));
    m_thumbnailCache.insert(index, picture);
    return picture;
}

QIcon TItemListModel::SmallImage(const TDataItem* item) const
{
    // QList::value gives a null icon for an index out of range, which data() turns into no
    // decoration.
    return m_smallImages.value(item->GetImageIndex());
}

// ---------------------------------------------------------------------------------------------
// TVellumbrixListView

TVellumbrixListView::TVellumbrixListView(QWidget* parent)
    : QWidget(parent)
    , m_model(new TItemListModel(this))
    , m_report(new TReportView(this))
    , m_icons(new TIconView(this))
    , m_stack(new QStackedLayout(this))
{
    // The stack fills the widget, with no border around the visible view.
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_report->setObjectName(QStringLiteral("lvReport"));
    m_icons->setObjectName(QStringLiteral("lvIcons"));

    // A flat list with whole-row selection; rows are ordered by SortList, never by the view's own
    // sorting.
    m_report->setModel(m_model);
    m_report->setRootIsDecorated(false);
    m_report->setItemsExpandable(false);
    m_report->setUniformRowHeights(true);
    m_report->setAllColumnsShowFocus(true);
    m_report->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_report->setSortingEnabled(false);
    QHeaderView* header = m_report->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setStretchLastSection(true);
    // The view's own sort indicator stays hidden; the arrow comes from the model's header
    // decoration.
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &TVellumbrixListView::ColumnClicked);
    // The width a column has without the stretch of the last one: set by the program or dragged by
    // the user. The stretched last column follows the window and is not remembered so.
    connect(header, &QHeaderView::sectionResized, this, [this, header](int logical, int, int size) {
        // Widths set by code are recorded by the code that sets them, and the last visual section
        // is skipped because its size includes the stretch.
        if (m_applyingWidths || logical < 0 || header->visualIndex(logical) == header->count() - 1)
            return;
        // Widths are kept by logical index and padded with -1 for sections not yet measured.
        if (size_t(logical) >= m_naturalWidths.size())
            m_naturalWidths.resize(size_t(logical) + 1, -1);
        m_naturalWidths[size_t(logical)] = size;
    });

    m_icons->setModel(m_model);
    // Sharing the report's selection model keeps the current row and selection when the style
    // switches; every selection query in this class goes through it.
    m_icons->setSelectionModel(m_report->selectionModel());
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setUniformItemSizes(true);
    m_icons->setWordWrap(true);
    m_icons->setIconSize(QSize(TThumbnail::Size, TThumbnail::Size));
    m_icons->setItemDelegate(new TIconCellDelegate(m_icons));
    {
        // Room for a thumbnail and two lines of a caption about fifteen characters wide.
        const QFontMetrics metrics = m_icons->fontMetrics();
        // Example: an average character width of 7 gives 105, so the 110-pixel floor applies; at 8
        // the grid is 120 wide.
        m_icons->setGridSize(QSize(std::max(110, metrics.averageCharWidth() * 15),
            TThumbnail::Size + 2 * metrics.lineSpacing() + 12));
    }
    m_icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_stack->addWidget(m_report);
    m_stack->addWidget(m_icons);
    m_stack->setCurrentWidget(m_report);

    // Set before KeepHeaderHeight, which measures a header section holding the ascending arrow.
    m_model->m_ascendingImage = style()->standardIcon(QStyle::SP_ArrowUp);
    m_model->m_descendingImage = style()->standardIcon(QStyle::SP_ArrowDown);
    KeepHeaderHeight();

    QItemSelectionModel* selection = m_report->selectionModel();
    connect(selection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // An index the selection handler has just announced is not announced again; the marker is
        // cleared on every change either way.
        const bool announced = current.isValid() && QModelIndex(m_announced) == current;
        m_announced = QPersistentModelIndex();
        if (!announced)
            OnCurrentChanged(current);
    });
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& selected) {
        // Emitted before the current-row check, for every change of selection.
        emit selectionChanged();
        // A focused row that becomes selected counts as a new current row too.
        const QModelIndex current = m_report->selectionModel()->currentIndex();
        // Selection is by whole rows, so testing column 0 of the focused row tells whether that
        // row was just selected.
        if (current.isValid() && selected.contains(m_model->index(current.row(), 0))) {
            m_announced = current;
            OnCurrentChanged(current);
        }
    });
    const auto doubleClick = [this](const QModelIndex& index) {
        // A double-click on a position without a row does nothing.
        if (TDataItem* item = m_model->ItemAt(index.row()))
            emit itemDoubleClicked(item);
    };
    connect(m_report, &QAbstractItemView::doubleClicked, this, doubleClick);
    connect(m_icons, &QAbstractItemView::doubleClicked, this, doubleClick);
}

TVellumbrixListView::~TVellumbrixListView()
{
    // The header outlives this object's members by a moment and reports its sections going.
    m_report->header()->disconnect(this);
}

QAbstractItemView* TVellumbrixListView::ActiveView() const
{
    // Selection always lives in the report's selection model; this view is used only for
    // scrolling, hit testing and repainting.
    return m_model->m_iconStyle ? static_cast<QAbstractItemView*>(m_icons) : m_report;
}

void TVellumbrixListView::OnCurrentChanged(const QModelIndex& current)
{
    // Moving focus without selecting, as Ctrl with the arrow keys does, announces nothing.
    if (!current.isValid() || !m_report->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return;
    if (TDataItem* item = m_model->ItemAt(current.row()))
        emit currentItemChanged(item);
}

void TVellumbrixListView::ClearTyped()
{
    // The status pane shows what was typed; it goes with the rows it searched.
    if (m_typed.isEmpty())
        return;
    // The signal carries an empty text so the display of typed keys is cleared too.
    m_typed.clear();
    emit searchTextChanged(QString());
}

void TVellumbrixListView::Clear()
{
    ClearTyped();
    const int rows = m_model->rowCount();
    // Removal is signalled only if rows were visible, and the list is emptied between begin and
    // end while rowCount already reports 0.
    if (rows > 0)
        m_model->beginRemoveRows(QModelIndex(), 0, rows - 1);
    // The list stays not ready after this; only SetItems makes rows visible again.
    m_model->m_ready = false;
    m_model->m_items.Clear();
    if (rows > 0)
        m_model->endRemoveRows();
}

void TVellumbrixListView::SetListMode(int mode, TColumnFieldRefList* columnFields, TSortFieldRefList* sortFields,
                                      const QString& folderCaption)
{
    // The widths belong to the old mode's columns, so they are stored before anything changes.
    const bool changed = mode != m_model->m_mode;
    if (changed)
        StoreColumnWidths();
    // Column and sort fields apply only to item and section lists; other modes forget them.
    m_columnFields = mode == lmItems || mode == lmSections ? columnFields : nullptr;
    m_sortFields = mode == lmItems || mode == lmSections ? sortFields : nullptr;
    m_folderCaption = folderCaption;
    if (changed) {
        // The rows belong to the old mode; they are dropped before the mode changes under them.
        Clear();
        m_model->beginResetModel();
        m_model->m_mode = mode;
        m_model->endResetModel();
    }
    // The folder column is rebuilt even without a change of mode, because its caption and its
    // width from the widget's width may differ.
    if (changed || mode == lmFolders)
        BuildColumns();
}

void TVellumbrixListView::SetItems(const std::vector<TDataItem*>& items)
{
    // Clear leaves the list not ready, so sorting below sees no visible rows and emits no layout
    // change.
    Clear();
    TDataRefList& list = m_model->m_items;
    list.SetCapacity(int(items.size()));
    for (TDataItem* item : items)
        list.Add(item);
    // Cached pictures are keyed by thumbnail index alone, which may mean another picture for the
    // new items.
    m_model->m_thumbnailCache.clear();
    SortList();
    // Without items, or in lmNothing mode, no rows are inserted, but the list is still marked
    // ready.
    if (list.Count() > 0 && m_model->m_mode != lmNothing) {
        m_model->beginInsertRows(QModelIndex(), 0, list.Count() - 1);
        m_model->m_ready = true;
        m_model->endInsertRows();
    } else {
        m_model->m_ready = true;
    }
}

void TVellumbrixListView::SetItems(const TDataRefList& items)
{
    SetItems(items.ItemVector());
}

void TVellumbrixListView::RefreshList(TDataItem* item, int topRow)
{
    // An item not in the list, or null, gives -1, and SelectRow falls back to the top row or the
    // first row.
    SelectRow(item ? m_model->RowOf(item) : -1, topRow);
    ActiveView()->viewport()->update();
    emit selectionChanged();
}

void TVellumbrixListView::SelectRow(int index, int topRow)
{
    QItemSelectionModel* selection = m_report->selectionModel();
    QAbstractItemView* view = ActiveView();
    ClearTyped();
    selection->clearSelection();
    const int rows = RowCount();
    // A top row of 0 is already at the top, and one past the end is ignored. Example: with 10
    // rows, index -1 and topRow 4 scroll row 4 to the top and select it; with topRow 0 the view
    // stays put and row 0 is selected.
    const bool topInside = topRow >= 1 && topRow <= rows - 1;
    if (topInside)
        view->scrollTo(m_model->index(topRow, 0), QAbstractItemView::PositionAtTop);
    int row = -1;
    if (index >= 0 && index < rows)
        row = index;
    else if (topInside)
        row = topRow;
    else if (rows > 0)
        row = 0;
    if (row < 0) {
        // An empty list leaves no current row, so CurrentItem gives null.
        selection->clearCurrentIndex();
        return;
    }
    const QModelIndex target = m_model->index(row, 0);
    // Making the row current also selects it, which the handlers above turn into
    // currentItemChanged.
    selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(target, QAbstractItemView::EnsureVisible);
}

void TVellumbrixListView::BuildColumns()
{
    std::vector<TItemListModel::TColumn> columns;
    std::vector<int> widths;
    const int mode = m_model->m_mode;
    if (mode == lmFolders) {
        // The folder column has tag 0 and fills the widget's width less 30 pixels, never below 0.
        columns.push_back({0, m_folderCaption, nullptr});
        widths.push_back(std::max(0, width() - 30));
    } else if ((mode == lmItems || mode == lmSections) && m_columnFields) {
        for (int i = 0; i < m_columnFields->Count(); ++i) {
            const TColumnField* ref = m_columnFields->ColumnField(i);
            // Column fields without a field get no column, so the logical index is the count of
            // widths so far, not i.
            if (!ref->Field())
                continue;
            columns.push_back({ref->Field()->FieldID(), ref->Field()->GetDisplayLabel(), ref->Field()});
            widths.push_back(ColumnWidth(*ref, int(widths.size())));
        }
    }
    // The reset gives the header its new sections; widths can only be applied after it.
    m_model->beginResetModel();
    m_model->m_columns = std::move(columns);
    m_model->endResetModel();
    ApplyColumnWidths(widths);
    ShowSortIndicator();
}

int TVellumbrixListView::ColumnWidth(const TColumnField& column, int logical) const
{
    // A negative stored width means none was chosen, and 100 stands in for it.
    const int width = column.Width() < 0 ? 100 : column.Width();
    // A width still at the field's default was never chosen by the user: fit it to the font, the
    // caption with the sort image, and the longest value the field is expected to show.
    if (column.Field() && width == column.Field()->DefaultWidth())
        return std::max(ScaledDefaultWidth(width, m_report->fontMetrics()), FittingWidth(*column.Field(), logical));
    return width;
}

void TVellumbrixListView::KeepHeaderHeight()
{
    // As high with the sort image as without, so that sorting does not move the rows.
    QHeaderView* header = m_report->header();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    // "Xg" has both a capital and a descender, so the measured height covers the tallest caption
    // line.
    option.text = QStringLiteral("Xg");
    option.icon = m_model->m_ascendingImage;
    const int height = m_report->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).height();
    // Never lower than the header would size itself.
    header->setMinimumHeight(std::max(height, header->sizeHint().height()));
}

int TVellumbrixListView::HeaderWidth(const QString& caption, int logical) const
{
    QHeaderView* header = m_report->header();
    // The header as QHeaderView measures a section: bold caption, the sort image beside it.
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = logical;
    option.orientation = Qt::Horizontal;
    QFont bold = header->font();
    // Measured in bold, as the header measures a section, so a caption shown in bold is not cut.
    bold.setBold(true);
    option.fontMetrics = QFontMetrics(bold);
    option.text = caption;
    option.icon = m_model->m_ascendingImage;
    return m_report->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
}

int TVellumbrixListView::CellWidth(const QString& text, int logical) const
{
    // A cell as the view's delegate measures it; the first column carries the row's picture.
    QStyle* style = m_report->style();
    QStyleOptionViewItem cell;
    cell.initFrom(m_report);
    cell.font = m_report->font();
    cell.fontMetrics = m_report->fontMetrics();
    cell.features = QStyleOptionViewItem::HasDisplay;
    cell.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    cell.textElideMode = Qt::ElideNone;
    cell.text = text;
    // Column 0 shows each row's small picture, so its width includes the decoration measured with
    // the first small image.
    if (logical == 0 && !m_model->m_smallImages.isEmpty()) {
        const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_report);
        cell.features |= QStyleOptionViewItem::HasDecoration;
        cell.decorationSize = m_report->iconSize().isValid() ? m_report->iconSize() : QSize(icon, icon);
        cell.icon = m_model->m_smallImages.first();
    }
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), m_report).width();
}

int TVellumbrixListView::FittingWidth(const TDataField& field, int logical) const
{
    int width = HeaderWidth(field.GetDisplayLabel(), logical);
    const QStringList values = WidestValues(field);
    // Names and titles have no sample values, but column 0 still gets room for the picture.
    if (values.isEmpty() && logical == 0)
        width = std::max(width, CellWidth(QString(), logical));
    for (const QString& value : values)
        width = std::max(width, CellWidth(value, logical));
    return width;
}

std::vector<int> TVellumbrixListView::FitColumnsToContents(const std::vector<int>& logicals)
{
    std::vector<int> widths;
    const TDataRefList& items = m_model->m_items;
    const QFontMetrics metrics = m_report->fontMetrics();
    // Enough rows to meet the long values of a big list without measuring every one.
    constexpr int kMeasured = 5000;
    // Only the first 5000 rows are looked at, and none while the list is not ready.
    const int rows = m_model->m_ready ? std::min(items.Count(), kMeasured) : 0;
    QHeaderView* header = m_report->header();
    m_applyingWidths = true;
    for (int logical : logicals) {
        if (logical < 0 || logical >= int(m_model->m_columns.size())) {
            widths.push_back(-1);
            continue;
        }
        const TItemListModel::TColumn& column = m_model->m_columns[size_t(logical)];
        QString widest;
        int widestAdvance = -1;
        for (int row = 0; row < rows && column.field; ++row) {
            const QString text = items.Items(row)->getValueAsText(column.field);
            const int advance = metrics.horizontalAdvance(text);
            // The widest text is chosen by its advance in the view's font, then measured once as a
            // full cell below.
            if (advance > widestAdvance) {
                widest = text;
                widestAdvance = advance;
            }
        }
        // The wider of caption and widest value; an empty column gets the width of an empty cell.
        const int width = std::max(HeaderWidth(column.caption, logical), CellWidth(widest, logical));
        // Resizes run under the flag, so the handler does not record them; the natural width is
        // recorded directly, the last column included.
        header->resizeSection(logical, width);
        if (size_t(logical) >= m_naturalWidths.size())
            m_naturalWidths.resize(size_t(logical) + 1, -1);
        m_naturalWidths[size_t(logical)] = width;
        widths.push_back(width);
    }
    m_applyingWidths = false;
    return widths;
}

void TVellumbrixListView::ApplyColumnWidths(const std::vector<int>& widths)
{
    QHeaderView* header = m_report->header();
    m_applyingWidths = true;
    // The natural widths are replaced wholesale, indexed by logical column.
    m_naturalWidths.assign(widths.begin(), widths.end());
    // Widths beyond the header's section count are dropped, which happens if this runs before the
    // model reset that adds the sections.
    for (size_t i = 0; i < widths.size() && int(i) < header->count(); ++i)
        header->resizeSection(int(i), widths[i]);
    m_applyingWidths = false;
}

void TVellumbrixListView::StoreColumnWidths()
{
    const int mode = m_model->m_mode;
    if ((mode != lmItems && mode != lmSections) || !m_columnFields)
        return;
    const auto& columns = m_model->m_columns;
    QHeaderView* header = m_report->header();
    // A header whose section count differs from the columns would pair sizes with the wrong
    // fields, so nothing is stored.
    if (header->count() != int(columns.size()))
        return;
    // Emptying the list frees its references, not the fields the columns point at.
    std::vector<std::pair<TDataField*, int>> entries;
    // Walked in visual order, so columns the user moved are stored, and later rebuilt, in their
    // new order.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const TDataField* field = columns[size_t(logical)].field;
        int width = header->sectionSize(logical);
        // The last column gives back the room it was stretched by, so that a column added after it
        // is seen without scrolling.
        if (visual == header->count() - 1 && header->stretchLastSection() && size_t(logical) < m_naturalWidths.size()
            && m_naturalWidths[size_t(logical)] > 0)
            width = std::min(width, m_naturalWidths[size_t(logical)]);
        if (field)
            entries.emplace_back(const_cast<TDataField*>(field), width);
    }
    // The list is emptied and refilled only after every entry is collected from the old columns.
    m_columnFields->FreeAll();
    for (const auto& [field, width] : entries)
        m_columnFields->AddColumnField(field, width);
}

void TVellumbrixListView::ShowSortColumn(int tag, bool ascending)
{
    m_model->m_sortTag = tag;
    m_model->m_sortAscending = ascending;
    const int columns = int(m_model->m_columns.size());
    // Repaints every section's arrow, since the column that loses the arrow must change too.
    if (columns > 0)
        emit m_model->headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

void TVellumbrixListView::ShowSortIndicator()
{
    const int mode = m_model->m_mode;
    if (mode == lmFolders) {
        // The folder column's arrow points up when the group order is 1.
        ShowSortColumn(0, m_groupSortOrder == 1);
        return;
    }
    if ((mode == lmItems || mode == lmSections) && m_sortFields && m_sortFields->Count() > 0) {
        const TSortField* first = m_sortFields->SortField(0);
        const auto& columns = m_model->m_columns;
        // The first sort key gets an arrow only when one of the columns shows its field.
        const bool shown = first->Field()
            && std::any_of(columns.begin(), columns.end(),
                           [&](const TItemListModel::TColumn& column) { return column.field == first->Field(); });
        if (shown) {
            ShowSortColumn(first->Field()->FieldID(), first->Order() == 1);
            return;
        }
    }
    ShowSortColumn(-1, true);
}

void TVellumbrixListView::SortList()
{
    TDataRefList& items = m_model->m_items;
    const int mode = m_model->m_mode;
    // Fewer than two items need no ordering.
    if (items.Count() < 2 || mode == lmNothing)
        return;
    // Layout signals are sent only for rows the views already show.
    const bool published = m_model->rowCount() > 0;
    if (published)
        emit m_model->layoutAboutToBeChanged();
    if (mode == lmFolders) {
        // The "[None]" folder belongs to no collection: ask the others.
        const TRootItem* root = nullptr;
        // The first item that has a collection supplies the sort name field for all the folders.
        for (int i = 0; i < items.Count() && !root; ++i)
            root = items.Items(i)->GetRoot();
        if (const TDataField* sortName = root ? root->MetaInfo().FieldByID(fidSortName) : nullptr)
            items.SortByField(sortName, m_groupSortOrder);
    } else if (m_sortFields) {
        items.SortByFields(*m_sortFields);
    }
    if (published)
        emit m_model->layoutChanged();
}

void TVellumbrixListView::ColumnClicked(int column)
{
    const int mode = m_model->m_mode;
    TDataItem* remembered = nullptr;
    if (mode == lmFolders) {
        // Folder order flips between 1 and -1 on each click, whatever column was clicked.
        m_groupSortOrder = -m_groupSortOrder;
        emit groupSortOrderChanged(m_groupSortOrder);
    } else if (mode == lmItems || mode == lmSections) {
        if (!m_sortFields || column < 0 || column >= int(m_model->m_columns.size()))
            return;
        TDataField* field = const_cast<TDataField*>(m_model->m_columns[size_t(column)].field);
        if (!field)
            return;
        remembered = CurrentItem();
        // Clicking the sole sort column again reverses its order; clicking any other column makes
        // it the only key, ascending.
        if (m_sortFields->Count() == 1 && m_sortFields->SortField(0)->Field() == field) {
            TSortField* key = m_sortFields->SortField(0);
            key->SetOrder(key->Order() == 1 ? -1 : 1);
        } else {
            // A click discards a multi-key order set in the sort dialog.
            m_sortFields->FreeAll();
            m_sortFields->AddSortField(field, 1);
        }
    } else {
        return;
    }
    ShowSortIndicator();
    SortList();
    // The item current before the click is reselected in its new row; folder clicks remember none,
    // so the first row is selected.
    RefreshList(remembered, -1);
    emit headerSortChanged();
}

void TVellumbrixListView::SetSortImages(const QIcon& ascending, const QIcon& descending)
{
    m_model->m_ascendingImage = ascending;
    m_model->m_descendingImage = descending;
    // A new arrow can change the section height, so the height floor is measured again before the
    // arrows are repainted.
    KeepHeaderHeight();
    ShowSortColumn(m_model->m_sortTag, m_model->m_sortAscending);
}

void TVellumbrixListView::SetSmallImages(const QList<QIcon>& images)
{
    // Existing rows pick up the new icons when they are next painted.
    m_model->m_smallImages = images;
}

void TVellumbrixListView::SetLargeImages(const QList<QIcon>& images)
{
    m_model->m_largeImages = images;
}

void TVellumbrixListView::SetViewStyle(int style)
{
    const bool icons = style == lvsIcon;
    if (icons == m_model->m_iconStyle)
        return;
    // The current item and top row are taken before the reset, which drops the views' current
    // index and selection.
    TDataItem* current = CurrentItem();
    const int top = TopRow();
    // Widths go into the column field list first, so the widths below are rebuilt from what the
    // user left.
    StoreColumnWidths();
    m_model->beginResetModel();
    m_model->m_iconStyle = icons;
    m_model->endResetModel();
    std::vector<int> widths;
    if (m_columnFields && (m_model->m_mode == lmItems || m_model->m_mode == lmSections)) {
        for (int i = 0; i < m_columnFields->Count(); ++i) {
            if (m_columnFields->ColumnField(i)->Field())
                widths.push_back(ColumnWidth(*m_columnFields->ColumnField(i), int(widths.size())));
        }
    } else if (m_model->m_mode == lmFolders) {
        widths.push_back(std::max(0, width() - 30));
    }
    ApplyColumnWidths(widths);
    // The visible widget changes only after the widths are set, then the remembered item is
    // reselected and scrolled to.
    m_stack->setCurrentWidget(icons ? static_cast<QWidget*>(m_icons) : m_report);
    SelectRow(m_model->RowOf(current), top);
}

TDataItem* TVellumbrixListView::CurrentItem() const
{
    return m_model->ItemAt(CurrentRow());
}

int TVellumbrixListView::CurrentRow() const
{
    const QModelIndex current = m_report->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int TVellumbrixListView::TopRow() const
{
    if (RowCount() == 0)
        return -1;
    // The row at the viewport's top-left corner in whichever view is showing.
    const QModelIndex top = ActiveView()->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : -1;
}

void TVellumbrixListView::GetSelectedItems(TDataRefList& list) const
{
    QModelIndexList rows = m_report->selectionModel()->selectedRows(0);
    // selectedRows has no fixed order; sorting by row hands items over in display order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) {
        // Items are appended; the caller's list is not emptied first.
        if (TDataItem* item = m_model->ItemAt(index.row()))
            list.Add(item);
    }
}

int TVellumbrixListView::SelectedCount() const
{
    // Counts whole selected rows in the shared selection model, in either view.
    return int(m_report->selectionModel()->selectedRows(0).size());
}

int TVellumbrixListView::FindRow(const QString& text) const
{
    if (!m_model->m_ready)
        return -1;
    // The typed text is lowered once here; StartsWithFolded folds each row's text as it compares.
    const QString prefix = LowerAscii(text);
    const TDataRefList& items = m_model->m_items;
    if (m_model->m_mode == lmFolders) {
        for (int row = 0; row < items.Count(); ++row) {
            const auto* lookup = dynamic_cast<const TLookupItem*>(items.Items(row));
            // Folders match on their sort name, and only items that are lookup items can match.
            if (lookup && StartsWithFolded(lookup->GetSortName(), prefix))
                return row;
        }
        return -1;
    }
    if (!m_sortFields || m_sortFields->Count() == 0 || !m_sortFields->SortField(0)->Field())
        return -1;
    const TDataField* field = m_sortFields->SortField(0)->Field();
    // Other lists match on the text of the first sort key, so typing follows the current ordering;
    // the first match from the top wins.
    for (int row = 0; row < items.Count(); ++row) {
        if (StartsWithFolded(items.Items(row)->getValueAsText(field), prefix))
            return row;
    }
    return -1;
}

void TVellumbrixListView::KeyboardSearch(const QString& keys)
{
    if (keys.isEmpty())
        return;
    // A pause longer than the platform's keyboard interval starts a new search. Example: with 400
    // ms, "d" then "u" 300 ms later searches "du"; 500 ms later it searches "u" alone.
    if (!m_typedTimer.isValid() || m_typedTimer.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_typedTimer.start();
    m_typed += keys;
    // The typed text is shown even when no row matches it.
    emit searchTextChanged(m_typed);
    const int row = FindRow(m_typed);
    if (row < 0)
        return;
    const QModelIndex target = m_model->index(row, 0);
    // The shared selection model moves both views, while only the visible one is scrolled.
    m_report->selectionModel()->setCurrentIndex(target,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ActiveView()->scrollTo(target, QAbstractItemView::EnsureVisible);
}
