/*
 * Shows the chosen books as paged print output in a modal preview and reports whether the user
 * asked to print them. TfmPrintPreview owns the document and builds it only on its first show. It
 * keeps the current page, the zoom and the view mode. Two TPreviewPage panels on a scrolled canvas
 * each paint the form's current page plus their own offset, scaled to the panel's size. Toolbar
 * actions, the zoom combo and mouse clicks on the panels all end in Relayout, which sizes the
 * canvas and the panels from the zoom. Zoom index, grid units and window placement are read from
 * settings in the constructor and written back in done.
 */
#include "printing/printpreview.h"

#include "model/dataobject.h"
#include "model/reporter.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "util/regini.h"

#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Serves both as the dialog's object name and as the settings section for the zoom index and the
// grid units.
const QString kSection = QStringLiteral("fmPrintPreview");
// Space between the two pages of the two-page view and around the pages.
constexpr int kPageGap = 20;
// The least margin between the pages and the canvas border once the pages are larger than the
// view.
constexpr int kEdge = 10;

} // namespace

// offset is 0 for the first panel and 1 for the second; paintEvent adds it to the form's current
// page, so the second panel shows the following page.
TPreviewPage::TPreviewPage(TfmPrintPreview* form, int offset, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
    , m_offset(offset)
{
    setObjectName(offset == 0 ? QStringLiteral("pnPage1") : QStringLiteral("pnPage2"));
    // paintEvent fills its whole rectangle white first, so Qt need not clear the background before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const TPrintDocument& doc = m_form->Document();
    const QSizeF paper = doc.PaperSize();
    // An empty paper size leaves only the white frame, which also keeps the scale below from
    // dividing by zero.
    if (paper.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The paper is mapped onto the panel on each axis on its own.
    painter.scale(width() / paper.width(), height() / paper.height());
    // After the scale the page is drawn in layout units: a panel 400 pixels wide on paper 800
    // units wide draws at 0.5 pixel per unit.
    doc.DrawPage(painter, m_form->CurrentPage() + m_offset);
    if (!m_form->ShowsGrid())
        return;
    // The grid step is one inch or one centimetre in layout units, kLayoutDpi being units per
    // inch; lines start one step in from the top-left corner and stop before the paper's far
    // edges.
    const double step = m_form->Units() == TfmPrintPreview::unCentimetres ? TPrintDocument::kLayoutDpi / 2.54
                                                                          : TPrintDocument::kLayoutDpi;
    QPen pen(QColor(192, 192, 192));
    // Cosmetic, so the grid lines stay one pixel wide whatever scale the painter has.
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (double x = step; x < paper.width(); x += step)
        painter.drawLine(QPointF(x, 0), QPointF(x, paper.height()));
    for (double y = step; y < paper.height(); y += step)
        painter.drawLine(QPointF(0, y), QPointF(paper.width(), y));
}

void TPreviewPage::mousePressEvent(QMouseEvent* event)
{
    // With the hand tool only the left button starts a drag and other buttons do nothing. The
    // start is kept in global coordinates because scrolling moves the panel under the mouse, which
    // would shift local ones.
    if (m_form->HandTool()) {
        if (event->button() == Qt::LeftButton) {
            m_dragging = true;
            m_dragStart = event->globalPosition().toPoint();
            setCursor(Qt::ClosedHandCursor);
        }
        return;
    }
    // With the zoom tool, left zooms in and right zooms out around the clicked point; other
    // buttons are ignored.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        m_form->ZoomAt(this, event->position().toPoint(), event->button() == Qt::LeftButton);
}

void TPreviewPage::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint now = event->globalPosition().toPoint();
    // Start minus now moves the view against the mouse, so the page follows it: dragging 15 pixels
    // right gives a delta of -15 and scrolls 15 left. Resetting the start makes each move scroll
    // only by the step since the last event.
    m_form->ScrollBy(m_dragStart - now);
    m_dragStart = now;
}

void TPreviewPage::mouseReleaseEvent(QMouseEvent*)
{
    // Any button's release ends a drag; the cursor goes back to the open hand because drags start
    // only under the hand tool.
    if (m_dragging) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
}

TfmPrintPreview::TfmPrintPreview(TRootItem& root, const TDataRefList& items, const QString& xslPath,
    const QPageLayout& layout, TRegIniFile& settings, QWidget* owner)
    : QDialog(owner)
    , m_root(root)
    , m_items(items)
    , m_xslPath(xslPath)
    , m_settings(settings)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Print Preview"));
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(820, 700);
    m_doc.SetPageLayout(layout);

    tbPreview = new QToolBar(this);
    tbPreview->setObjectName(QStringLiteral("tbPreview"));
    // Each action gets its hint as both tooltip and status tip; status tips reach laHint through
    // event().
    auto action = [this](const char* name, const QString& text, const QString& hint) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        tbPreview->addAction(a);
        return a;
    };
    acPrint = action("acPrint", QStringLiteral("&Print"), QStringLiteral("Print all chosen books"));
    tbPreview->addSeparator();
    acFirstPage = action("acFirstPage", QStringLiteral("|<"), QStringLiteral("First Page"));
    acPriorPage = action("acPriorPage", QStringLiteral("<"), QStringLiteral("Previous Page"));
    acNextPage = action("acNextPage", QStringLiteral(">"), QStringLiteral("Next Page"));
    acLastPage = action("acLastPage", QStringLiteral(">|"), QStringLiteral("Last Page"));
    tbPreview->addSeparator();
    acOnePage = action("acOnePage", QStringLiteral("One Page"), QStringLiteral("Show one page"));
    acTwoPages = action("acTwoPages", QStringLiteral("Two Pages"), QStringLiteral("Show two pages"));
    // The group makes the two view actions exclusive, so checking one unchecks the other.
    auto* pageGroup = new QActionGroup(this);
    for (QAction* a : {acOnePage, acTwoPages}) {
        a->setCheckable(true);
        pageGroup->addAction(a);
    }
    acOnePage->setChecked(true);
    tbPreview->addSeparator();
    acZoomTool = action(
        "acZoomTool", QStringLiteral("Zoom"), QStringLiteral("Zoom tool: left click zooms in, right click zooms out"));
    acHandTool = action("acHandTool", QStringLiteral("Hand"), QStringLiteral("Hand tool: drag to scroll"));
    auto* toolGroup = new QActionGroup(this);
    for (QAction* a : {acZoomTool, acHandTool}) {
        a->setCheckable(true);
        toolGroup->addAction(a);
    }
    acZoomTool->setChecked(true);
    cbZoom = new QComboBox(this);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->addItems(previewzoom::ZoomListTexts());
    cbZoom->setToolTip(QStringLiteral("Zoom"));
    cbZoom->setStatusTip(QStringLiteral("Zoom"));
    tbPreview->addWidget(cbZoom);
    tbPreview->addSeparator();
    acGrid = action("acGrid", QStringLiteral("Grid"), QStringLiteral("Show a grid"));
    acGrid->setCheckable(true);
    cbUnits = new QComboBox(this);
    cbUnits->setObjectName(QStringLiteral("cbUnits"));
    cbUnits->addItems({QStringLiteral("Inches"), QStringLiteral("Centimetres")});
    cbUnits->setToolTip(QStringLiteral("Units of the grid"));
    cbUnits->setStatusTip(QStringLiteral("Units of the grid"));
    tbPreview->addWidget(cbUnits);
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tbPreview->addWidget(spacer);
    btClose = new QPushButton(QStringLiteral("&Close"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    tbPreview->addWidget(btClose);

    sbPages = new QScrollArea(this);
    sbPages->setObjectName(QStringLiteral("sbPages"));
    sbPages->setAccessibleName(QStringLiteral("Pages"));
    // The canvas has no layout: Relayout sizes it and places both panels itself, so the scroll
    // area must not resize it.
    sbPages->setWidgetResizable(false);
    sbPages->setBackgroundRole(QPalette::Dark);
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("pnCanvas"));
    pnPage1 = new TPreviewPage(this, 0, canvas);
    pnPage2 = new TPreviewPage(this, 1, canvas);
    sbPages->setWidget(canvas);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sbStatus"));
    status->setSizeGripEnabled(false);
    laPage = new QLabel(status);
    laPage->setObjectName(QStringLiteral("laPage"));
    laPage->setMinimumWidth(120);
    laZoom = new QLabel(status);
    laZoom->setObjectName(QStringLiteral("laZoom"));
    laZoom->setMinimumWidth(60);
    laHint = new QLabel(status);
    laHint->setObjectName(QStringLiteral("laHint"));
    status->addWidget(laPage);
    status->addWidget(laZoom);
    status->addWidget(laHint, 1);

    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(0, 0, 0, 0);
    layoutBox->setSpacing(0);
    layoutBox->addWidget(tbPreview);
    layoutBox->addWidget(sbPages, 1);
    layoutBox->addWidget(status);

    // Print and Close both accept the dialog; only this flag tells them apart in ShowPrintPreview.
    connect(acPrint, &QAction::triggered, this, [this] {
        m_printRequested = true;
        accept();
    });
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(acFirstPage, &QAction::triggered, this, [this] { GoToPage(0); });
    connect(acPriorPage, &QAction::triggered, this, [this] { GoToPage(m_page - 1); });
    connect(acNextPage, &QAction::triggered, this, [this] { GoToPage(m_page + 1); });
    connect(acLastPage, &QAction::triggered, this, [this] { GoToPage(PageCount() - 1); });
    // The page buttons go back to a whole page.
    auto wholePage = [this] {
        // Choosing the index already current emits no currentIndexChanged, so Relayout is called
        // directly then; otherwise the change reaches ZoomChosen, which relays out.
        if (cbZoom->currentIndex() == previewzoom::zpFitToPage)
            Relayout();
        else
            cbZoom->setCurrentIndex(previewzoom::zpFitToPage);
    };
    connect(acOnePage, &QAction::triggered, this, wholePage);
    connect(acTwoPages, &QAction::triggered, this, wholePage);
    connect(cbZoom, &QComboBox::currentIndexChanged, this, &TfmPrintPreview::ZoomChosen);
    connect(acGrid, &QAction::toggled, this, [this] {
        pnPage1->update();
        pnPage2->update();
    });
    connect(cbUnits, &QComboBox::currentIndexChanged, this, [this] {
        pnPage1->update();
        pnPage2->update();
    });
    // The tool group is exclusive, so this one toggle covers both tools: off means the hand tool
    // is on.
    connect(acZoomTool, &QAction::toggled, this, [this](bool on) {
        const QCursor cursor = on ? QCursor(Qt::CrossCursor) : QCursor(Qt::OpenHandCursor);
        pnPage1->setCursor(cursor);
        pnPage2->setCursor(cursor);
    });
    pnPage1->setCursor(Qt::CrossCursor);
    pnPage2->setCursor(Qt::CrossCursor);

    TFormPlacement::RestoreWindowPlacement(this, m_settings);
    // Keeps ZoomChosen from running while the stored zoom is restored, up to the end of the
    // constructor, so no layout happens before the dialog is shown.
    const QSignalBlocker block(cbZoom);
    int zoom = m_settings.ReadInteger(kSection, QStringLiteral("Zoom Factor"), 0);
    // A stored index that is negative or past the end of the list falls back to the first entry.
    cbZoom->setCurrentIndex(zoom >= 0 && zoom < cbZoom->count() ? zoom : 0);
    const int units = m_settings.ReadInteger(kSection, QStringLiteral("Units"), 0);
    // Only 1 means centimetres; any other stored value gives inches.
    cbUnits->setCurrentIndex(units == 1 ? 1 : 0);
}

TfmPrintPreview::~TfmPrintPreview() = default;

bool TfmPrintPreview::BuildPages()
{
    TBusyScope busy;
    QString error;
    m_sampleSize = BuildPreviewDocument(m_root, m_items, m_xslPath, m_doc, &error);
    // Set even when the build fails, so a later show does not try again.
    m_built = true;
    if (m_sampleSize < 0) {
        // On failure the document's content is cleared before the error is shown.
        m_doc.SetHtml(QString(), QString());
        ShowError(error, this);
        return false;
    }
    // Going to the first page also sets the page label, the navigation buttons and the layout.
    GoToPage(0);
    return true;
}

void TfmPrintPreview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Building waits for the first show; Relayout runs on every show because it depends on the
    // viewport's size.
    if (!m_built)
        BuildPages();
    Relayout();
}

void TfmPrintPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Relayout();
}

bool TfmPrintPreview::event(QEvent* event)
{
    // Status tips of the actions and combos are shown in laHint and consumed here.
    if (event->type() == QEvent::StatusTip) {
        laHint->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void TfmPrintPreview::done(int result)
{
    // Runs for every way of closing, accepted or not, so the zoom index, units and placement are
    // kept either way.
    m_settings.WriteInteger(kSection, QStringLiteral("Zoom Factor"), cbZoom->currentIndex());
    m_settings.WriteInteger(kSection, QStringLiteral("Units"), cbUnits->currentIndex());
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    QDialog::done(result);
}

bool TfmPrintPreview::ShowsGrid() const
{
    return acGrid->isChecked();
}

TfmPrintPreview::TUnits TfmPrintPreview::Units() const
{
    return cbUnits->currentIndex() == 1 ? unCentimetres : unInches;
}

bool TfmPrintPreview::TwoPages() const
{
    return acTwoPages->isChecked();
}

bool TfmPrintPreview::HandTool() const
{
    return acHandTool->isChecked();
}

void TfmPrintPreview::GoToPage(int page)
{
    // Clamped into the page range: on page 0 the previous-page action asks for -1 and stays at 0.
    m_page = std::clamp(page, 0, PageCount() - 1);
    UpdateNavigation();
    // The last page may stand alone in the two-page view.
    Relayout();
}

void TfmPrintPreview::UpdateNavigation()
{
    laPage->setText(QStringLiteral("Page %1 of %2").arg(m_page + 1).arg(PageCount()));
    // On a one-page document every navigation action is disabled.
    acFirstPage->setEnabled(m_page > 0);
    acPriorPage->setEnabled(m_page > 0);
    acNextPage->setEnabled(m_page < PageCount() - 1);
    acLastPage->setEnabled(m_page < PageCount() - 1);
}

void TfmPrintPreview::ZoomChosen(int position)
{
    // Any zoom but a whole page shows one page.
    if (position != previewzoom::zpFitToPage)
        acOnePage->setChecked(true);
    Relayout();
}

void TfmPrintPreview::Relayout()
{
    using namespace previewzoom;
    // The horizontal logical DPI converts paper inches to screen pixels on both axes.
    const double dpi = logicalDpiX();
    const QSizeF paperInches = m_doc.PaperSize() / TPrintDocument::kLayoutDpi;
    const QSize view = sbPages->viewport()->size();
    // A one-page document has no second page to show; beside the last page of a longer one the
    // place stays, so that the zoom does not change while paging.
    const bool two = TwoPages() && PageCount() > 1;
    // Fit to page takes the smaller of the height and width fits, so the whole page shows. Fit to
    // width may overflow the height. Custom keeps the m_zoom that ZoomAt set, and any other entry
    // is a fixed factor.
    switch (cbZoom->currentIndex()) {
    case zpFitToPage:
        m_zoom = std::min(FitZoom(view.height(), dpi, paperInches.height()),
            // Two pages share the width: each gets half, the gap and the edges included.
            FitZoom(two ? view.width() / 2 : view.width(), dpi, paperInches.width()));
        break;
    case zpFitToWidth:
        m_zoom = FitZoom(view.width(), dpi, paperInches.width());
        break;
    case zpCustom:
        break;
    default:
        m_zoom = FactorOfPosition(cbZoom->currentIndex());
    }
    const int w = PanelExtent(dpi, m_zoom, paperInches.width());
    const int h = PanelExtent(dpi, m_zoom, paperInches.height());
    const int contentWidth = two ? 2 * w + kPageGap : w;
    // Centred when smaller than the view, else 10 pixels from the edges.
    const int canvasWidth = std::max(view.width(), contentWidth + 2 * kEdge);
    const int canvasHeight = std::max(view.height(), h + 2 * kEdge);
    // For a view 800 wide and one page 500 wide, the canvas is 800 wide with the page at left 150;
    // a page 900 wide gives a canvas 920 wide with left 10.
    const int left = (canvasWidth - contentWidth) / 2;
    const int top = (canvasHeight - h) / 2;
    sbPages->widget()->resize(canvasWidth, canvasHeight);
    pnPage1->setGeometry(left, top, w, h);
    pnPage2->setGeometry(left + w + kPageGap, top, w, h);
    // Beside the last page the second panel is hidden but its place stays: with five pages and two
    // shown, page index 4 stands alone.
    pnPage2->setVisible(two && m_page + 1 < PageCount());
    laZoom->setText(PercentText(m_zoom));
    pnPage1->update();
    pnPage2->update();
}

void TfmPrintPreview::ZoomAt(TPreviewPage* page, const QPoint& pos, bool in)
{
    // The clicked spot as a share of the paper, to find it again after the new layout.
    const QPointF share(double(pos.x()) / std::max(1, page->width()), double(pos.y()) / std::max(1, page->height()));
    // ZoomIn and ZoomOut step from the current factor, whatever entry the combo showed.
    m_zoom = in ? previewzoom::ZoomIn(m_zoom) : previewzoom::ZoomOut(m_zoom);
    {
        // Blocked so ZoomChosen does not run: the two-page view stays as it is, and Relayout runs
        // once, below.
        const QSignalBlocker block(cbZoom);
        cbZoom->setCurrentIndex(previewzoom::zpCustom);
    }
    Relayout();
    // The panel's new place on the canvas plus the same share of its new size finds the clicked
    // spot again; the scroll bars then centre it, clamping at their ends. Share (0.5, 0.25) on a
    // panel at (10, 10) sized 1000 by 1400 gives (510, 360), and a view of 800 by 600 scrolls to
    // (110, 60).
    const QPoint spot
        = page->geometry().topLeft() + QPoint(qRound(share.x() * page->width()), qRound(share.y() * page->height()));
    const QSize view = sbPages->viewport()->size();
    sbPages->horizontalScrollBar()->setValue(spot.x() - view.width() / 2);
    sbPages->verticalScrollBar()->setValue(spot.y() - view.height() / 2);
}

void TfmPrintPreview::ScrollBy(const QPoint& delta)
{
    // The scroll bars clamp values past their range, so a drag beyond the canvas edge stops there.
    sbPages->horizontalScrollBar()->setValue(sbPages->horizontalScrollBar()->value() + delta.x());
    sbPages->verticalScrollBar()->setValue(sbPages->verticalScrollBar()->value() + delta.y());
}

bool ShowPrintPreview(TRootItem& root, const TDataRefList& items, const QString& xslPath, const QPageLayout& layout,
    TRegIniFile& settings, QWidget* owner, bool* printRequested)
{
    TfmPrintPreview preview(root, items, xslPath, layout, settings, owner);
    // Close and Print both accept the dialog, so ok is true for either.
    const bool ok = ExecModal(preview) == QDialog::Accepted;
    // printRequested may be null; when it is given, it is set true only when Print closed the
    // dialog.
    if (printRequested)
        *printRequested = ok && preview.PrintRequested();
    return ok;
}
