/*
 * Shows a modal window with a bar chart of how many books or sections use each value of a lookup
 * field, and a list of collection totals beside it. Execute builds the window and SetStart picks a
 * starting field and level. The first showEvent then fills in the other fields from settings or
 * defaults, counts the bars, builds the field menu and the summary, and draws the chart. Each
 * change of field, order, level or filter recounts into m_bars, and DrawChart, LayoutPages and
 * ShowPage put one page of those bars on the axes, with the scroll bar moving between pages. The
 * window keeps a field per level, switches the main window's filters while it is open, and in done
 * restores their on/off states and stores its choices.
 */
#include "stats/statswindow.h"

#include "model/book.h"
#include "model/fields.h"
#include "model/filters.h"
#include "model/rootitem.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/mainimages.h"
#include "util/regini.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

// Settings section holding every value this window stores.
const QString kSection = QStringLiteral("fmStats");

QString FieldCaption(const TDataField* field)
{
    // Menu accelerator ampersands are dropped, so "&Author" reads "Author" in titles and menu
    // entries.
    return field ? field->GetDisplayLabel().remove(QLatin1Char('&')) : QString();
}

// Hourglass while counting and sorting.
class TBusyCursor
{
public:
    // The cursor is restored when the object leaves scope, however the enclosing function ends.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TfmStats::TfmStats(QWidget* owner, TRootItem& root, TRegIniFile& settings, TFilterFieldRefList* bookFilter,
    TFilterFieldRefList* sectionFilter)
    : QDialog(owner, Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
    , m_root(root)
    , m_settings(settings)
    , m_bookFilter(bookFilter)
    , m_sectionFilter(sectionFilter)
{
    setObjectName(QStringLiteral("fmStats"));
    setWindowTitle(QStringLiteral("Statistics on Collection"));
    setSizeGripEnabled(true);
    setMinimumSize(350, 214);

    // Helper that gives each toolbar action its object name, tooltip and themed icon; the dialog
    // owns the action.
    auto action = [this](const char* name, const char* caption, const char* image) {
        auto* a = new QAction(QString::fromLatin1(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(QString::fromLatin1(caption));
        a->setIcon(ThemeIcon(QString::fromLatin1(image)));
        return a;
    };
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbStats"));
    bar->setIconSize(QSize(22, 22));
    btLookupList = new QToolButton(bar);
    btLookupList->setObjectName(QStringLiteral("btLookupList"));
    btLookupList->setToolTip(QStringLiteral("Select Field"));
    btLookupList->setAccessibleName(btLookupList->toolTip());
    btLookupList->setIcon(ThemeIcon(QStringLiteral("folder")));
    // InstantPopup opens the field menu on any click, since the button has no action of its own.
    btLookupList->setPopupMode(QToolButton::InstantPopup);
    pmLookupLists = new QMenu(btLookupList);
    pmLookupLists->setObjectName(QStringLiteral("pmLookupLists"));
    btLookupList->setMenu(pmLookupLists);
    bar->addWidget(btLookupList);
    bar->addSeparator();

    acSortCount = action("acSortCount", "Order by Count", "view-sort-descending");
    acSortName = action("acSortName", "Order by Name", "view-sort-ascending-name");
    // The group makes the two sort actions exclusive; SetSortMode also sets their checks directly.
    auto* order = new QActionGroup(this);
    for (QAction* a : {acSortCount, acSortName}) {
        a->setCheckable(true);
        order->addAction(a);
        bar->addAction(a);
    }
    connect(acSortCount, &QAction::triggered, this, [this] { SetSortMode(smByCount); });
    connect(acSortName, &QAction::triggered, this, [this] { SetSortMode(smByName); });
    bar->addSeparator();
    acPrint = action("acPrint", "Print", "document-print");
    connect(acPrint, &QAction::triggered, this, &TfmStats::PrintChart);
    bar->addAction(acPrint);
    acSavePicture = action("acSavePicture", "Save Chart as Picture...", "document-save-as");
    connect(acSavePicture, &QAction::triggered, this, &TfmStats::SaveChartAs);
    bar->addAction(acSavePicture);
    bar->addSeparator();
    acToggleFilter = action("acToggleFilter", "Filter On/Off", "vellumbrix-filter-on");
    acToggleFilter->setCheckable(true);
    acToggleFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
    // Also added to the dialog itself, so its shortcut works within the window and not only
    // through the toolbar.
    addAction(acToggleFilter);
    connect(acToggleFilter, &QAction::triggered, this, &TfmStats::ToggleFilter);
    bar->addAction(acToggleFilter);
    bar->addSeparator();
    acItemView = action("acItemView", "Book View", "vellumbrix-book");
    acDetailsView = action("acDetailsView", "Contents View", "view-table-of-contents-ltr");
    auto* views = new QActionGroup(this);
    for (QAction* a : {acItemView, acDetailsView}) {
        a->setCheckable(true);
        views->addAction(a);
        bar->addAction(a);
    }
    connect(acItemView, &QAction::triggered, this, [this] { SetLevel(lvMain); });
    connect(acDetailsView, &QAction::triggered, this, [this] { SetLevel(lvSection); });
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    btClose = new QPushButton(QStringLiteral("Close"), bar);
    btClose->setObjectName(QStringLiteral("btClose"));
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(btClose);

    // One series with one bar set: ShowPage replaces the set's values and the category axis labels
    // for each page.
    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_series = new QBarSeries;
    // Width 1.0 lets the bars of neighbouring categories touch.
    m_series->setBarWidth(1.0);
    m_series->setLabelsVisible(true);
    m_series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    m_series->setLabelsFormat(QStringLiteral("@value"));
    m_set = new QBarSet(QStringLiteral("Number of items"));
    // The gradient runs across each bar's own width, from the lighter colour at the left edge to
    // the darker one at the right.
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, QColor(255, 120, 110));
    gradient.setColorAt(1, QColor(175, 20, 20));
    m_set->setBrush(gradient);
    m_set->setPen(QPen(QColor(120, 10, 10)));
    m_set->setLabelColor(Qt::black);
    m_series->append(m_set);
    m_chart->addSeries(m_series);
    m_axisX = new QBarCategoryAxis;
    // Vertical labels let names of up to 33 characters fit under narrow bars.
    m_axisX->setLabelsAngle(-90);
    m_axisX->setGridLineVisible(false);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_series->attachAxis(m_axisX);
    m_axisY = new QValueAxis;
    m_axisY->setGridLineVisible(false);
    m_axisY->setMinorGridLineVisible(false);
    m_axisY->setMinorTickCount(0);
    // Whole-number labels, as the counts are integers.
    m_axisY->setLabelFormat(QStringLiteral("%d"));
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    m_series->attachAxis(m_axisY);

    auto* chartPanel = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartPanel);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chLookup = new QChartView(m_chart, chartPanel);
    chLookup->setObjectName(QStringLiteral("chLookup"));
    chLookup->setAccessibleName(QStringLiteral("Chart"));
    chLookup->setRenderHint(QPainter::Antialiasing);
    chLookup->setMinimumWidth(120);
    // The filter sees the chart view's resizes, after which LayoutPages fits the bars to the new
    // width.
    chLookup->installEventFilter(this);
    // Shown only when the bars need more than one page; its value is the 1-based page number.
    sbChart = new QScrollBar(Qt::Horizontal, chartPanel);
    sbChart->setObjectName(QStringLiteral("sbChart"));
    sbChart->hide();
    connect(sbChart, &QScrollBar::valueChanged, this, &TfmStats::ShowPage);
    chartLayout->addWidget(chLookup, 1);
    chartLayout->addWidget(sbChart);

    pnList = new QWidget(this);
    pnList->setObjectName(QStringLiteral("pnList"));
    auto* listLayout = new QVBoxLayout(pnList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    lvStats = new QTreeWidget(pnList);
    lvStats->setObjectName(QStringLiteral("lvStats"));
    lvStats->setAccessibleName(QStringLiteral("Statistics"));
    lvStats->setRootIsDecorated(false);
    lvStats->setHeaderLabels({QStringLiteral("Statistic"), QStringLiteral("Value")});
    lvStats->header()->setStretchLastSection(true);
    lvStats->setSelectionMode(QAbstractItemView::NoSelection);
    listLayout->addWidget(lvStats);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("spStats"));
    split->addWidget(chartPanel);
    split->addWidget(pnList);
    // Extra width goes to the chart, while the list keeps its size.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setChildrenCollapsible(false);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sbStats"));
    status->setSizeGripEnabled(false);
    pnCount = new QLabel(status);
    pnCount->setObjectName(QStringLiteral("pnCount"));
    pnCount->setMinimumWidth(150);
    pnFilter = new QLabel(status);
    pnFilter->setObjectName(QStringLiteral("pnFilter"));
    status->addWidget(pnCount);
    status->addWidget(pnFilter, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(2);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    layout->addWidget(status);
    // Starting size; showEvent may replace it with the stored placement.
    resize(820, 500);
}

TfmStats::~TfmStats() = default;

void TfmStats::Execute(QWidget* owner, TRootItem& root, TRegIniFile& settings, TFilterFieldRefList* bookFilter,
    TFilterFieldRefList* sectionFilter, const TDataField* field, int level)
{
    // The window lives on the stack: ExecModal blocks until it closes, and done has stored the
    // settings by then.
    TfmStats window(owner, root, settings, bookFilter, sectionFilter);
    window.SetStart(field, level);
    ExecModal(window);
}

void TfmStats::SetStart(const TDataField* field, int level)
{
    // Any level other than the section level is treated as the book level.
    m_level = level == lvSection ? lvSection : lvMain;
    // A field that cannot be charted at this level is dropped, and showEvent then chooses one.
    m_field = IsChartable(field, m_level) ? field : nullptr;
}

TFilterFieldRefList* TfmStats::Filter() const
{
    return m_level == lvSection ? m_sectionFilter : m_bookFilter;
}

bool TfmStats::IsChartable(const TDataField* field, int level) const
{
    // Only a lookup field that has a lookup list in this collection can be charted.
    if (!field || !field->IsLookup() || !m_root.LookupListForField(field))
        return false;
    // At the section level, a field held only at the book level also qualifies.
    return field->HasLevel(level) || (level == lvSection && field->HasOnlyLevel(lvMain));
}

const TDataField* TfmStats::FirstLookupField(int level) const
{
    const TMetaInfo& meta = m_root.MetaInfo();
    // Without a folder field to start from, the authors say most about a collection.
    const TDataField* author = meta.FieldByID(fidAuthor);
    if (author && author->HasLevel(level) && m_root.LookupListForField(author))
        return author;
    for (int i = 0; i < meta.FieldCount(); ++i) {
        const TDataField* field = meta.FieldAt(i);
        if (field->IsLookup() && field->HasLevel(level) && m_root.LookupListForField(field))
            return field;
    }
    return nullptr;
}

const TDataField* TfmStats::StoredField(const QString& name, int level) const
{
    // An unknown or unchartable stored ID, or the -1 default, gives nullptr so the caller falls
    // back.
    const TDataField* field = m_root.MetaInfo().FieldByID(m_settings.ReadInteger(kSection, name, -1));
    return IsChartable(field, level) ? field : nullptr;
}

void TfmStats::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show after opening runs the setup; done clears the flag again.
    if (m_shown)
        return;
    m_shown = true;
    // The filters' on/off states at opening, which done puts back.
    m_bookFilterWasOn = m_bookFilter && m_bookFilter->Enabled();
    m_sectionFilterWasOn = m_sectionFilter && m_sectionFilter->Enabled();
    TFormPlacement::CenterOverOwner(this, parentWidget());
    TFormPlacement::RestoreWindowPlacement(this, m_settings);
    // The field is chosen in this order: the one passed to SetStart, then the one stored for the
    // window, then the first suitable lookup field.
    if (!m_field)
        m_field = StoredField(QStringLiteral("ItemGroupField"), m_level);
    if (!m_field)
        m_field = FirstLookupField(m_level);
    // The field of the other level is chosen now too, so a later level switch has a field ready.
    if (m_level == lvMain) {
        m_bookField = m_field;
        m_sectionField = StoredField(QStringLiteral("SectionGroupField"), lvSection);
        if (!m_sectionField)
            m_sectionField = FirstLookupField(lvSection);
    } else {
        m_sectionField = m_field;
        m_bookField = StoredField(QStringLiteral("BookGroupField"), lvMain);
        if (!m_bookField)
            m_bookField = FirstLookupField(lvMain);
    }
    // Any stored value other than smByName means ordering by count.
    m_sortMode = m_settings.ReadInteger(kSection, QStringLiteral("SortMode"), 0) == smByName ? smByName : smByCount;
    Recount();
    BuildFieldMenu();
    // The list must be filled before its texts are measured below, and before UpdateFilterState
    // reads the book and section totals stored on it.
    ComputeSummary();
    // Without stored widths the captions and values of this font decide, the design widths
    // being the least.
    int captionWidth = 100;
    int valueWidth = 60;
    const QFontMetrics metrics(lvStats->font());
    for (int i = 0; i < lvStats->topLevelItemCount(); ++i) {
        // 16 pixels of padding per cell: a caption 130 pixels wide makes column 0 at least 146.
        captionWidth = std::max(captionWidth, metrics.horizontalAdvance(lvStats->topLevelItem(i)->text(0)) + 16);
        valueWidth = std::max(valueWidth, metrics.horizontalAdvance(lvStats->topLevelItem(i)->text(1)) + 16);
    }
    lvStats->setColumnWidth(0, m_settings.ReadInteger(kSection, QStringLiteral("Col0Width"), captionWidth));
    // The default list width adds column 0, the value width, both frames and 4 pixels, with 185 as
    // the least: 146 + 60 + 2 × 1 + 4 = 212. A stored width is used instead, but never below 80.
    const int listWidth = std::max(80,
        m_settings.ReadInteger(kSection, QStringLiteral("ListWidth"),
            std::max(185, lvStats->columnWidth(0) + valueWidth + 2 * lvStats->frameWidth() + 4)));
    if (auto* split = findChild<QSplitter*>(QStringLiteral("spStats")))
        split->setSizes({std::max(1, split->width() - listWidth), listWidth});
    // m_shown is already set here, so the chart view's resize when these splitter sizes apply lays
    // the pages out again for the real width.
    DrawChart();
    acSortCount->setChecked(m_sortMode == smByCount);
    acSortName->setChecked(m_sortMode == smByName);
    acItemView->setChecked(m_level == lvMain);
    acDetailsView->setChecked(m_level == lvSection);
    UpdateFilterState();
}

// Every way of closing the dialog passes through here, so the filters are put back and the choices
// stored however the window ends.
void TfmStats::done(int result)
{
    // The main window's filters are as they were before the window opened.
    if (m_bookFilter)
        m_bookFilter->SetEnabled(m_bookFilterWasOn);
    if (m_sectionFilter)
        m_sectionFilter->SetEnabled(m_sectionFilterWasOn);
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    // A missing field is stored as -1, which StoredField reads back as none.
    auto id = [](const TDataField* field) { return field ? field->FieldID() : -1; };
    m_settings.WriteInteger(kSection, QStringLiteral("ItemGroupField"), id(m_field));
    m_settings.WriteInteger(kSection, QStringLiteral("BookGroupField"), id(m_bookField));
    m_settings.WriteInteger(kSection, QStringLiteral("SectionGroupField"), id(m_sectionField));
    m_settings.WriteInteger(kSection, QStringLiteral("SortMode"), m_sortMode);
    // Read back by showEvent as the list's starting width.
    m_settings.WriteInteger(kSection, QStringLiteral("ListWidth"), pnList->width());
    m_settings.WriteInteger(kSection, QStringLiteral("Col0Width"), lvStats->columnWidth(0));
    m_settings.WriteInteger(kSection, QStringLiteral("Col1Width"), lvStats->columnWidth(1));
    // Cleared so a later show of the same window runs the setup again.
    m_shown = false;
    QDialog::done(result);
}

bool TfmStats::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes before the first show are ignored, as the fields and bars are not set up yet.
    if (watched == chLookup && event->type() == QEvent::Resize && m_shown)
        LayoutPages();
    return QDialog::eventFilter(watched, event);
}

void TfmStats::Recount()
{
    TBusyCursor busy;
    // Uses the filter of the current level, so book and section filters apply separately.
    m_bars = CountStatsBars(m_root, m_field, m_level, Filter(), m_sortMode);
}

void TfmStats::BuildFieldMenu()
{
    pmLookupLists->clear();
    // clear does not remove the action group, a child of the menu, so the old group is deleted
    // here before a new one is made.
    for (QActionGroup* group : pmLookupLists->findChildren<QActionGroup*>())
        delete group;
    auto* choices = new QActionGroup(pmLookupLists);
    const TMetaInfo& meta = m_root.MetaInfo();
    // One submenu per field group, with entries sorted by caption; a group with no fitting field
    // gets no submenu.
    for (int g = 0; g < meta.FieldGroups.size(); ++g) {
        const QString& groupName = meta.FieldGroups[g];
        std::multimap<QString, const TDataField*> entries;
        for (int i = 0; i < meta.FieldCount(); ++i) {
            const TDataField* field = meta.FieldAt(i);
            if (!field->IsLookup() || !m_root.LookupListForField(field))
                continue;
            const bool inGroup = field->GroupIndex() == g && field->HasLevel(m_level);
            // At the section level the "Book" group also lists fields held only on books, matching
            // IsChartable.
            const bool bookOnly
                = m_level == lvSection && groupName == QLatin1String("Book") && field->HasOnlyLevel(lvMain);
            if (inGroup || bookOnly)
                entries.emplace(FieldCaption(field), field);
        }
        if (entries.empty())
            continue;
        QMenu* submenu = pmLookupLists->addMenu(groupName);
        for (const auto& [caption, field] : entries) {
            QAction* entry = submenu->addAction(ThemeIcon(QStringLiteral("folder")), caption);
            entry->setStatusTip(caption);
            entry->setCheckable(true);
            entry->setChecked(field == m_field);
            // The field ID on the action lets ChooseField find the entry and check it.
            entry->setData(field->FieldID());
            choices->addAction(entry);
            connect(entry, &QAction::triggered, this, [this, field] { ChooseField(field); });
        }
    }
}

void TfmStats::ChooseField(const TDataField* field)
{
    // No field, or the current one: there is nothing to recount.
    if (!field || field == m_field)
        return;
    m_field = field;
    (m_level == lvSection ? m_sectionField : m_bookField) = field;
    Recount();
    DrawChart();
    // findChildren searches recursively, so the entries in every submenu are reached; the
    // checkable test skips the submenus' own actions.
    for (QAction* entry : pmLookupLists->findChildren<QAction*>())
        if (entry->isCheckable())
            entry->setChecked(entry->data().toInt() == field->FieldID());
}

void TfmStats::SetSortMode(int mode)
{
    // Unknown modes become ordering by count, as in showEvent.
    mode = mode == smByName ? smByName : smByCount;
    // Checks are set before the early return, so the buttons match the mode even when a click
    // repeats it.
    acSortCount->setChecked(mode == smByCount);
    acSortName->setChecked(mode == smByName);
    if (mode == m_sortMode)
        return;
    m_sortMode = mode;
    Recount();
    DrawChart();
}

void TfmStats::SetLevel(int level)
{
    level = level == lvSection ? lvSection : lvMain;
    acItemView->setChecked(level == lvMain);
    acDetailsView->setChecked(level == lvSection);
    if (level == m_level)
        return;
    m_level = level;
    // The field kept for the new level becomes the current one.
    m_field = level == lvSection ? m_sectionField : m_bookField;
    Recount();
    // The menu is rebuilt because the level decides which fields it offers.
    BuildFieldMenu();
    DrawChart();
    UpdateFilterState();
}

void TfmStats::ToggleFilter(bool on)
{
    // Switches the main window's filter for this level; done restores its old state.
    if (TFilterFieldRefList* filter = Filter())
        filter->SetEnabled(on);
    Recount();
    // The summary is computed again as well, since it reads the book filter.
    ComputeSummary();
    DrawChart();
    UpdateFilterState();
}

void TfmStats::ComputeSummary()
{
    const TStatsSummary summary = ComputeStatsSummary(m_root, m_bookFilter);
    lvStats->clear();
    for (const auto& [name, value] : summary.Rows())
        new QTreeWidgetItem(lvStats, {name, value});
    // Totals kept on the list widget for the status text of UpdateFilterState.
    lvStats->setProperty("books", summary.Books);
    lvStats->setProperty("sections", summary.Sections);
}

// Finds a row by its caption; gives an empty string when there is no such row.
QString TfmStats::StatisticValue(const QString& name) const
{
    for (int i = 0; i < lvStats->topLevelItemCount(); ++i) {
        if (lvStats->topLevelItem(i)->text(0) == name)
            return lvStats->topLevelItem(i)->text(1);
    }
    return {};
}

void TfmStats::UpdateFilterState()
{
    const TFilterFieldRefList* filter = Filter();
    // The toggle is enabled only when this level's filter has at least one entry, and its check
    // follows IsActive rather than Enabled alone.
    acToggleFilter->setEnabled(filter && filter->Count() > 0);
    acToggleFilter->setChecked(filter && filter->IsActive());
    if (m_level == lvSection)
        pnCount->setText(QStringLiteral("Total: %1 Sections").arg(lvStats->property("sections").toInt()));
    else
        pnCount->setText(QStringLiteral("Total: %1 Books").arg(lvStats->property("books").toInt()));
    pnFilter->setText(filter && filter->IsActive() ? QStringLiteral("Filter: ") + filter->Description() : QString());
}

QString TfmStats::ChartTitle() const
{
    return m_chart->title();
}

void TfmStats::DrawChart()
{
    m_chart->setTitle(QStringLiteral("Number of items per ") + FieldCaption(m_field));
    // A new field or order starts again at the first page.
    m_page = 1;
    LayoutPages();
}

void TfmStats::LayoutPages()
{
    // The page size follows the chart view's current width.
    m_pointsPerPage = StatsPointsPerPage(chLookup->width());
    const int pages = PageCount();
    // Signals are blocked so that setting the range and value does not call ShowPage a second
    // time.
    const QSignalBlocker block(sbChart);
    sbChart->setRange(1, std::max(1, pages));
    // The page step is a fifth of the pages plus 1: 12 pages give a step of 3.
    sbChart->setPageStep(pages / 5 + 1);
    sbChart->setSingleStep(1);
    sbChart->setVisible(pages > 1);
    // The current page is kept while it still exists: page 4 of 4 becomes page 3 when the chart
    // narrows to 3 pages.
    ShowPage(std::clamp(m_page, 1, std::max(1, pages)));
    sbChart->setValue(m_page);
}

void TfmStats::ShowPage(int page)
{
    m_page = std::max(1, page);
    // Page p shows bars (p-1)×n up to p×n-1, and the last page may show fewer: 27 bars at 13 per
    // page give 13, 13 and 1.
    const size_t first = size_t(m_page - 1) * size_t(m_pointsPerPage);
    const size_t last = std::min(m_bars.size(), first + size_t(m_pointsPerPage));
    QStringList labels;
    QList<qreal> values;
    int highest = 0;
    for (size_t i = first; i < last; ++i) {
        QString label = m_bars[i].Label;
        // The category axis needs distinct labels; two names cut alike get an invisible mark.
        while (labels.contains(label))
            label += QChar(0x200B);
        labels << label;
        values << m_bars[i].Count;
        highest = std::max(highest, m_bars[i].Count);
    }
    // The set and axis are emptied and refilled rather than replaced, so the series keeps its
    // links to both axes.
    m_set->remove(0, m_set->count());
    m_axisX->clear();
    m_axisX->append(labels);
    m_set->append(values);
    // Room above the highest bar for its value; the ticks fall on whole numbers (1, 2 or 5 times
    // a power of ten apart), so that small counts never repeat a rounded label.
    const int top = std::max(1, highest + std::max(1, highest / 8));
    // Picks the smallest step from 1, 2, 5, 10, 20, 50 and so on that reaches top in five steps. A
    // highest bar of 40 gives top 45, step 10 and five intervals up to 50; a highest of 0 gives
    // top 1 and the range 0 to 1.
    int step = 1;
    for (int scale = 1; step * 5 < top; scale *= 10) {
        for (int factor : {1, 2, 5}) {
            step = factor * scale;
            if (step * 5 >= top)
                break;
        }
    }
    const int ticks = (top + step - 1) / step;
    m_axisY->setRange(0, ticks * step);
    // One more tick than intervals, so each tick falls on a multiple of step.
    m_axisY->setTickCount(ticks + 1);
}

QList<qreal> TfmStats::CountAxisTicks() const
{
    QList<qreal> ticks;
    const int count = m_axisY->tickCount();
    // Fewer than two ticks give an empty list, which avoids dividing by zero.
    for (int i = 0; i < count && count > 1; ++i)
        ticks << m_axisY->min() + (m_axisY->max() - m_axisY->min()) * i / (count - 1);
    return ticks;
}

QStringList TfmStats::ShownLabels() const
{
    // Removes the invisible marks ShowPage added, giving the names as the bars were labelled.
    QStringList labels = m_axisX->categories();
    for (QString& label : labels)
        label.remove(QChar(0x200B));
    return labels;
}

bool TfmStats::SaveChartPicture(const QString& path)
{
    // Saves the chart view as shown on screen, always as PNG whatever the file's extension.
    return chLookup->grab().save(path, "PNG");
}

void TfmStats::SaveChartAs()
{
    TFileDialogOptions options;
    options.Title = QStringLiteral("Save Chart as Picture");
    // The suggested file name comes from the field caption, e.g. "Author.png".
    options.FileName = FieldCaption(m_field) + QStringLiteral(".png");
    options.Filter = QStringLiteral("PNG Picture (*.png)");
    options.DefaultSuffix = QStringLiteral("png");
    const QString path = GetSaveFileName(options, this);
    if (path.isEmpty())
        return;
    if (!SaveChartPicture(path))
        ShowError(QStringLiteral("The picture could not be saved as %1.").arg(path), this);
}

void TfmStats::PrintChart()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    // If printing is cancelled, nothing is printed.
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowError(QStringLiteral("The chart could not be printed."), this);
        return;
    }
    const QRect page = painter.viewport();
    QSize size = chLookup->size();
    // The view's aspect ratio is kept while it is scaled to the printable area, anchored at the
    // area's top left.
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    // The window is set to the widget's own pixel rectangle, so render scales the on-screen
    // drawing up to the viewport.
    painter.setWindow(chLookup->rect());
    chLookup->render(&painter);
    painter.end();
}
