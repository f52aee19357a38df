/*
 * Lays HTML out into printed pages with a QTextDocument measured on a 96-dpi image, so the page
 * breaks are the same for the preview, a printer or a PDF file. The document is paginated to the
 * body size of the page layout. Both SetPageLayout and SetHtml reset that size, so a layout change
 * moves the breaks. Each page is one body-high slice of a single long layout, reached by shifting
 * the painter up. The file also runs print stylesheets, grows the preview's sample of books, and
 * holds the preview's zoom arithmetic.
 */
#include "output/printdocument.h"

#include "model/dataobject.h"
#include "model/rootitem.h"
#include "model/xmldocument.h"
#include "output/xsltransform.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// What is left of the paper between two margins, at the least.
constexpr double kMinBodyMm = 10.0;

// Shrinks two opposite margins in proportion when they leave less than kMinBodyMm.
void FitMargins(double& a, double& b, double extent)
{
    a = std::max(0.0, a);
    b = std::max(0.0, b);
    // Example: A4's 210 mm width leaves room 200. Margins of 150 and 100 sum to 250, so both scale
    // by 0.8 to 120 and 80. The sum > 0 test keeps the division off zero.
    const double room = std::max(0.0, extent - kMinBodyMm);
    if (a + b > room && a + b > 0) {
        const double factor = room / (a + b);
        a *= factor;
        b *= factor;
    }
}

} // namespace

QPageLayout MakePageLayout(const QPageSize& paper, QPageLayout::Orientation orientation, const TPrintMargins& margins)
{
    QSizeF size = paper.size(QPageSize::Millimeter);
    // Margins are fitted against the paper as it will lie. In landscape, left and right share the
    // long side, and the stored values in hundredths become millimetres (2000 is 20 mm).
    if (orientation == QPageLayout::Landscape)
        size.transpose();
    double left = margins.Left / 100.0, right = margins.Right / 100.0;
    double top = margins.Top / 100.0, bottom = margins.Bottom / 100.0;
    FitMargins(left, right, size.width());
    FitMargins(top, bottom, size.height());
    return QPageLayout(paper, orientation, QMarginsF(left, top, right, bottom), QPageLayout::Millimeter);
}

TPrintMargins MarginsOf(const QPageLayout& layout)
{
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    // The order follows TPrintMargins' fields (Top, Left, Right, Bottom), not QMarginsF's.
    return {qRound(m.top() * 100), qRound(m.left() * 100), qRound(m.right() * 100), qRound(m.bottom() * 100)};
}

TPrintDocument::TPrintDocument()
    : m_doc(std::make_unique<QTextDocument>())
    , m_metrics(std::make_unique<QImage>(1, 1, QImage::Format_RGB32))
    , m_layout(MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}))
{
    // 96 dpi over 0.0254 m per inch is 3779.5, rounded to 3780 dots per metre.
    const int dotsPerMeter = qRound(kLayoutDpi / 0.0254);
    m_metrics->setDotsPerMeterX(dotsPerMeter);
    m_metrics->setDotsPerMeterY(dotsPerMeter);
    // Fonts are measured on this image, so text sizes and breaks do not depend on the screen.
    m_doc->documentLayout()->setPaintDevice(m_metrics.get());
    m_doc->setDocumentMargin(0);
    SetPageLayout(m_layout);
}

TPrintDocument::~TPrintDocument() = default;

void TPrintDocument::SetHtml(const QString& html, const QString& baseFolder)
{
    if (!baseFolder.isEmpty())
        m_doc->setBaseUrl(QUrl::fromLocalFile(QDir(baseFolder).absolutePath() + QLatin1Char('/')));
    m_doc->setHtml(html);
    m_doc->setPageSize(BodyRect().size());
}

void TPrintDocument::SetPageLayout(const QPageLayout& layout)
{
    m_layout = layout;
    m_doc->setPageSize(BodyRect().size());
}

int TPrintDocument::PageCount() const
{
    return std::max(1, m_doc->pageCount());
}

QSizeF TPrintDocument::PaperSize() const
{
    // Inches times 96 give layout units: A4 is about 8.27 by 11.69 inches, so about 794 by 1123.
    return m_layout.fullRect(QPageLayout::Inch).size() * kLayoutDpi;
}

QRectF TPrintDocument::BodyRect() const
{
    const QRectF inches = m_layout.paintRect(QPageLayout::Inch);
    return QRectF(inches.topLeft() * kLayoutDpi, inches.size() * kLayoutDpi);
}

void TPrintDocument::DrawBody(QPainter& painter, int page) const
{
    const QSizeF body = BodyRect().size();
    // Example: page 2 with a 900-unit body is the slice from 1800 to 2700 of the whole layout.
    const QRectF clip(0, page * body.height(), body.width(), body.height());
    painter.save();
    // The clip is set at the origin before the shift, so lines reaching past the body into the
    // margin are cut off.
    painter.setClipRect(QRectF(QPointF(0, 0), body), Qt::IntersectClip);
    painter.translate(0, -clip.top());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    m_doc->documentLayout()->draw(&painter, context);
    painter.restore();
}

void TPrintDocument::DrawPage(QPainter& painter, int page) const
{
    if (page < 0 || page >= PageCount())
        return;
    painter.save();
    // DrawBody expects its origin at the body's corner, which is the paper corner plus the
    // margins.
    painter.translate(BodyRect().topLeft());
    DrawBody(painter, page);
    painter.restore();
}

QImage TPrintDocument::PageImage(int page, double dpi) const
{
    // Example: at 300 dpi the scale is 3.125, so an A4 sheet becomes about 2480 by 3508 pixels.
    const double scale = dpi / kLayoutDpi;
    const QSizeF paper = PaperSize() * scale;
    QImage image(qMax(1, qRound(paper.width())), qMax(1, qRound(paper.height())), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    DrawPage(painter, page);
    return image;
}

int TPrintDocument::Print(QPagedPaintDevice& device, const std::function<bool(int)>& onPage, QString* error) const
{
    // Opening the device starts the first sheet (and a printer job, or the PDF file): a stop
    // before the first page is asked for before, so that it leaves no blank sheet behind.
    if (onPage && !onPage(1))
        return 0;
    device.setPageLayout(m_layout);
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("The printer or the PDF file cannot be written.");
        return -1;
    }
    // A printer's painter starts at the corner of its printable area, which it keeps within the
    // margins asked for; the body is drawn there at the device's resolution.
    const double scale = device.logicalDpiX() / kLayoutDpi;
    const double scaleY = device.logicalDpiY() / kLayoutDpi;
    const int pages = PageCount();
    int printed = 0;
    for (int page = 0; page < pages; ++page) {
        // Page 1 was asked for before the device opened. Later pages are asked for before newPage,
        // so a stop adds no empty sheet.
        if (page > 0 && onPage && !onPage(page + 1))
            break;
        if (page > 0 && !device.newPage()) {
            if (error)
                *error = QStringLiteral("The printer did not take page %1.").arg(page + 1);
            painter.end();
            return -1;
        }
        painter.save();
        painter.scale(scale, scaleY);
        DrawBody(painter, page);
        painter.restore();
        ++printed;
    }
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("The printer or the PDF file cannot be written.");
        return -1;
    }
    return printed;
}

bool RenderPrintHtml(TRootItem& root, const TDataRefList& items, const QString& xslPath, QString* html, QString* error)
{
    TXmlDocPtr doc = NewXmlDocument();
    BuildXMLDocument(doc.get(), root, items, QDir::fromNativeSeparators(xslPath));
    return RenderXmlHtml(doc.get(), xslPath, html, error);
}

bool RenderXmlHtml(_xmlDoc* doc, const QString& xslPath, QString* html, QString* error)
{
    TXslTransform xsl;
    xsl.SetLimits(TXslTransform::kListTimeLimitMs, TXslTransform::kListMemoryLimit);
    if (!xsl.SetStylesheet(xslPath, error))
        return false;
    if (!xsl.Apply(doc, error))
        return false;
    *html = xsl.ResultString();
    return true;
}

int FirstPreviewSampleSize(int bookCount)
{
    return std::clamp(bookCount, 0, 5);
}

int NextPreviewSampleSize(int n, int pages, int bookCount)
{
    pages = std::max(1, pages);
    // Example: 5 books giving 2 pages out of 100 books gives factor 2.5, and 12.5 rounds to 12.
    // Once 5 pages come out or every book is in, n stays the same, which ends
    // BuildPreviewDocument's loop.
    if (pages >= 5 || n >= bookCount)
        return n;
    const double factor = std::max(5.0 / pages, 2.0);
    // nearbyint rounds halves to the even neighbour (the default rounding mode).
    const double grown = std::nearbyint(n * factor);
    return int(std::min<double>(bookCount, grown));
}

int BuildPreviewDocument(
    TRootItem& root, const TDataRefList& items, const QString& xslPath, TPrintDocument& doc, QString* error)
{
    const QString base = QFileInfo(xslPath).absolutePath();
    int n = FirstPreviewSampleSize(items.Count());
    for (;;) {
        TDataRefList sample;
        sample.SetCapacity(n);
        for (int i = 0; i < n; ++i)
            sample.Add(items.Items(i));
        QString html;
        if (!RenderPrintHtml(root, sample, xslPath, &html, error))
            return -1;
        doc.SetHtml(html, base);
        const int next = NextPreviewSampleSize(n, doc.TextDocument().pageCount(), items.Count());
        if (next == n)
            return n;
        n = next;
    }
}

namespace previewzoom {

QStringList ZoomListTexts()
{
    return {QStringLiteral("Fit To Page"), QStringLiteral("Fit To Width"), QStringLiteral("Custom"),
        QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
        QStringLiteral("125%"), QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("300%"),
        QStringLiteral("400%")};
}

double FactorOfPosition(int position)
{
    static const double factors[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
    // Positions 0 to 2 are Fit To Page, Fit To Width and Custom, so factors start at position 3;
    // position 6 is 100%.
    const int index = position - 3;
    if (index < 0 || index >= int(std::size(factors)))
        return 1.0;
    return factors[index];
}

double ZoomIn(double zoom)
{
    // Example: zooming in from 1.0 gives 1.5, then 2.25; zooming out from 1.0 gives about 0.667.
    return zoom >= 20 ? zoom : zoom * 1.5;
}

double ZoomOut(double zoom)
{
    return zoom <= 0.1 ? zoom : zoom / 1.5;
}

QString PercentText(double zoom)
{
    return QStringLiteral("%1%").arg(qRound(zoom * 100));
}

double FitZoom(int viewExtent, double screenDpi, double paperInches)
{
    if (screenDpi <= 0 || paperInches <= 0)
        return 1.0;
    // Example: 1000 pixels at 96 dpi for 11.69 inches gives 980 / 96 / 11.69 ≈ 0.873. The result
    // is never below 0.05.
    return std::max(0.05, (viewExtent - 20) / screenDpi / paperInches);
}

int PanelExtent(double screenDpi, double zoom, double paperInches)
{
    // Example: at 96 dpi, zoom 0.5 and 8.27 inches of paper, the panel is 397 pixels.
    return qRound(screenDpi * zoom * paperInches);
}

} // namespace previewzoom
