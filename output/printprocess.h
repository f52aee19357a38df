#pragma once

// Printing the chosen books through a print template, with progress and Cancel: the collection
// document, the stylesheet, the HTML laid out into pages and every page sent to the device (a
// printer, or a PDF file). Cancel stops before the next page; pages already sent stay printed,
// and a Cancel before the first page leaves the device untouched.

#include "output/printdocument.h"
#include "output/xmlprocess.h"

class QPagedPaintDevice;

class TPrintHtmlProcess : public TXmlProcess
{
public:
    explicit TPrintHtmlProcess(TRootItem* root, QObject* ownerForm = nullptr);

    QString XslPath;
    // Where the pages go (not owned) and how they are laid out; the device takes the layout.
    QPagedPaintDevice* Device = nullptr;
    QPageLayout Layout = MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {});

    bool Prepare() override;
    // Prepare (Abort when it fails), then the four stages; false when it could not run or
    // failed (ErrorText tells why). A Cancel is no failure: Cancelled tells.
    bool Run();
    int PagesPrinted() const { return m_pages; }
    // The pages of the laid-out document; 0 when it was not laid out.
    int PageCount() const { return m_pageCount; }

private:
    int m_pages = 0;
    int m_pageCount = 0;
};

// What the user is told after a Cancel: nothing printed, or the pages 1 to printed.
QString CancelledPrintText(int printed, int pageCount);

// Prints the books to a PDF file: headless, without a progress view. The file appears only
// when printing ended with pages written; an existing file is replaced then. False with *error
// set, also when nothing was printed.
bool PrintToPdfFile(TRootItem& root, const TDataRefList& items, const QString& xslPath, const QPageLayout& layout,
    const QString& pdfFile, QString* error, int* pages = nullptr);

// Lays finished HTML out on the layout and prints every page onto the device (a printer); the
// pages printed, or -1 with *error set. For short reports that need no progress window.
int PrintHtmlPages(QPagedPaintDevice& device, const QString& html, const QString& baseFolder, const QPageLayout& layout,
    QString* error);
// The same into a PDF file, which appears (or replaces an existing one) only when every page was
// written; false with *error set.
bool PrintHtmlToPdfFile(const QString& html, const QString& baseFolder, const QPageLayout& layout,
    const QString& pdfFile, QString* error, int* pages = nullptr);
