#pragma once

// Printed pages of an HTML report: the page layout (paper, orientation, margins), the HTML laid
// out into pages with QTextDocument, pages drawn onto any paged device (a printer, a PDF file) or
// into pictures for the preview, and the arithmetic of the preview (sample size, zoom). QtGui
// only, so that the command-line tool prints to PDF without widgets.

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QImage;
class QPagedPaintDevice;
class QPainter;
class QTextDocument;
class TDataRefList;
struct _xmlDoc;
class TRootItem;

// Page margins in hundredths of a millimetre, as the print settings keep them.
struct TPrintMargins
{
    int Top = 2000;
    int Left = 2000;
    int Right = 2000;
    int Bottom = 2000;
};

// A layout of the paper size with the margins (clamped to what the paper leaves) and orientation.
QPageLayout MakePageLayout(const QPageSize& paper, QPageLayout::Orientation orientation, const TPrintMargins& margins);
TPrintMargins MarginsOf(const QPageLayout& layout);

class TPrintDocument
{
public:
    // Layout units: pixels at 96 per inch, whatever the device, so that the preview shows the
    // same page breaks as the printout.
    static constexpr double kLayoutDpi = 96.0;

    TPrintDocument();
    ~TPrintDocument();
    TPrintDocument(const TPrintDocument&) = delete;
    TPrintDocument& operator=(const TPrintDocument&) = delete;

    // baseFolder resolves relative links of the page (the template's style sheet).
    void SetHtml(const QString& html, const QString& baseFolder);
    void SetPageLayout(const QPageLayout& layout);
    const QPageLayout& PageLayout() const { return m_layout; }

    // At least 1: an empty document is one blank page.
    int PageCount() const;
    // The paper and the printable area in layout units; the area's origin is the paper's corner.
    QSizeF PaperSize() const;
    QRectF BodyRect() const;
    // Draws the page (from 0) with the painter's origin at the paper's top-left corner, in
    // layout units; nothing for a page that does not exist.
    void DrawPage(QPainter& painter, int page) const;
    // The whole sheet, white, at the given resolution.
    QImage PageImage(int page, double dpi) const;

    // Prints every page onto the device, which takes the document's page layout. Before each
    // page (from 1) onPage may answer false to stop; a stop before page 1 leaves the device
    // untouched (no job, no file). Answers the pages printed, or -1 with *error set when the
    // device cannot be painted on.
    int Print(QPagedPaintDevice& device, const std::function<bool(int page)>& onPage, QString* error) const;

    QTextDocument& TextDocument() const { return *m_doc; }

private:
    void DrawBody(QPainter& painter, int page) const;

    std::unique_ptr<QTextDocument> m_doc;
    std::unique_ptr<QImage> m_metrics; // the 96-dpi device the text is measured on
    QPageLayout m_layout;
};

// The HTML of the books through a print stylesheet; false with *error set when it fails.
bool RenderPrintHtml(TRootItem& root, const TDataRefList& items, const QString& xslPath, QString* html, QString* error);
// The HTML of any document (the books', a report's) through a print stylesheet, within the limits
// of a list; false with *error set when it fails.
bool RenderXmlHtml(_xmlDoc* doc, const QString& xslPath, QString* html, QString* error);

// ----- Preview

// Books the preview starts with: at most 5.
int FirstPreviewSampleSize(int bookCount);
// The sample size after a rendering of the sample gave pages pages (0 counts as 1): grown while
// fewer than 5 pages came out and books are left, to n times the larger of 5 / pages and 2,
// rounded half to even, at most the number of books. The same n means the sample is final.
int NextPreviewSampleSize(int n, int pages, int bookCount);
// Renders the first books of items into doc (its page layout set) by the growth rule; answers
// the sample size, or -1 with *error set.
int BuildPreviewDocument(
    TRootItem& root, const TDataRefList& items, const QString& xslPath, TPrintDocument& doc, QString* error);

namespace previewzoom {

enum TZoomPosition { zpFitToPage = 0, zpFitToWidth = 1, zpCustom = 2 };
// "Fit To Page", "Fit To Width", "Custom", "25%" ... "400%".
QStringList ZoomListTexts();
// The factor of a fixed position (3 and on); any other position counts as 100 %.
double FactorOfPosition(int position);
// The zoom tool: in by 1.5 unless already at 20 or more, out by 1.5 unless at 0.1 or less.
double ZoomIn(double zoom);
double ZoomOut(double zoom);
// A whole percentage: 3.375 shows as "338%".
QString PercentText(double zoom);
// The zoom that fits the paper into a view extent (pixels), leaving 20 pixels.
double FitZoom(int viewExtent, double screenDpi, double paperInches);
// The page panel extent in screen pixels.
int PanelExtent(double screenDpi, double zoom, double paperInches);

} // namespace previewzoom
