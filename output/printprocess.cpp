#include "output/printprocess.h"

#include "model/dataobject.h"
#include "util/helpers.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>

namespace {

// A printer may refuse margins below what it can reach: it gets the parts it takes, and the pages
// are laid out for what it took.
QPageLayout FitPageLayout(QPagedPaintDevice& device, const QPageLayout& wanted)
{
    if (!device.setPageLayout(wanted)) {
        device.setPageOrientation(wanted.orientation());
        device.setPageSize(wanted.pageSize());
        device.setPageMargins(wanted.margins(), wanted.units());
    }
    return device.pageLayout().isValid() ? device.pageLayout() : wanted;
}

// Writes a PDF file through print (the pages printed; 0 or less with its error said), replacing
// the file only when every page is written.
bool WritePdf(const QString& pdfFile, QString* error, int* pages,
    const std::function<int(QPdfWriter& writer, QString* error)>& print)
{
    if (QFileInfo(pdfFile).isDir()) {
        if (error)
            *error = QStringLiteral("Cannot write to file %1: it is a folder.").arg(pdfFile);
        return false;
    }
    QSaveFile file(pdfFile);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write to file %1: %2").arg(pdfFile, file.errorString());
        return false;
    }
    int printed = 0;
    {
        QPdfWriter writer(&file);
        writer.setCreator(GetApplicationTitle());
        writer.setTitle(QFileInfo(pdfFile).completeBaseName());
        printed = print(writer, error);
    }
    if (printed <= 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write to file %1: %2").arg(pdfFile, file.errorString());
        return false;
    }
    if (pages)
        *pages = printed;
    return true;
}

} // namespace

TPrintHtmlProcess::TPrintHtmlProcess(TRootItem* root, QObject* ownerForm)
    : TXmlProcess(root, ownerForm)
{ }

bool TPrintHtmlProcess::Prepare()
{
    if (!TXmlProcess::Prepare() || XslPath.isEmpty() || !Device)
        return false;
    SetCaption(QStringLiteral("Printing"));
    ShowSubProgress(true);
    Max = 4;
    SubMax = Items->Count();
    return true;
}

bool TPrintHtmlProcess::Run()
{
    m_pages = 0;
    m_pageCount = 0;
    if (!Prepare()) {
        Abort();
        return false;
    }
    QString error;
    try {
        Start();
        SetPosition(0);
        SetMessage(QStringLiteral("Printing ..."));
        BuildDocument(true);
        // A Cancel before the pages leaves nothing printed; it is no failure.
        if (IsStopped()) {
            Finish();
            return true;
        }

        SetPosition(1);
        SetSubMessage(QStringLiteral("Generating HTML ..."));
        SetSubPosition(0);
        if (!m_xsl.SetStylesheet(XslPath, &error))
            throw std::runtime_error(error.toStdString());
        m_xsl.ClearParameters();
        if (!ApplyResponsive(&error)) {
            if (m_xsl.LastStop() == TXslTransform::TStop::Cancelled) {
                Finish();
                return true;
            }
            throw std::runtime_error(error.toStdString());
        }

        SetPosition(2);
        SetSubMessage(QStringLiteral("Rendering HTML ..."));
        SetSubPosition(0);
        const QPageLayout pageLayout = FitPageLayout(*Device, Layout);
        const QString html = m_xsl.ResultString();
        const QString base = QFileInfo(XslPath).absolutePath();

        // Laying out the pages of a large list takes as long as its stylesheet, so the pages are
        // laid out and drawn aside too. Both in one thread: the fonts a layout uses belong to the
        // thread that made it. Each page waits until this thread has shown its number and let a
        // Cancel in, so that Cancel still stops right before the next page.
        const bool aside = RunsAside();
        std::atomic<bool> laidOut {false};
        std::atomic<int> pageInHand {0};
        std::atomic<int> pageShown {0};
        std::atomic<bool> stop {false};
        int printed = 0;
        const auto onPage = [&](int page) {
            if (!aside) {
                SetMessage(QStringLiteral("Printing page %1...").arg(page));
                return !IsStopped();
            }
            pageInHand = page;
            while (pageShown < page && !stop)
                QThread::msleep(1);
            return !stop;
        };
        const auto showStage = [&] {
            SetPosition(3);
            SetSubMessage(QStringLiteral("Printing HTML ..."));
            SetSubPosition(0);
        };
        bool stageShown = false;
        RunAside(
            [&] {
                TPrintDocument pages;
                pages.SetPageLayout(pageLayout);
                pages.SetHtml(html, base);
                m_pageCount = pages.PageCount();
                laidOut = true;
                if (!aside)
                    showStage();
                printed = pages.Print(*Device, onPage, &error);
            },
            [&] {
                stop = true;
                // The layout in hand is finished first: the user sees that the Cancel was taken.
                if (!laidOut)
                    SetSubMessage(QStringLiteral("Cancelling ..."));
            },
            [&] {
                if (laidOut && !stageShown) {
                    stageShown = true;
                    showStage();
                }
                const int page = pageInHand;
                if (page > pageShown) {
                    SetMessage(QStringLiteral("Printing page %1...").arg(page));
                    if (IsStopped())
                        stop = true;
                    pageShown = page;
                }
            });
        if (printed < 0)
            throw std::runtime_error(error.toStdString());
        m_pages = printed;

        SetPosition(4);
        Finish();
        return true;
    } catch (const std::exception& e) {
        // The progress window stays on top; it goes before the message shows.
        Finish();
        Report(QString::fromStdString(e.what()));
        return false;
    }
}

QString CancelledPrintText(int printed, int pageCount)
{
    if (printed <= 0)
        return QStringLiteral("Printing was cancelled before the first page; nothing was printed.");
    if (printed == 1)
        return QStringLiteral("Printing was cancelled after page 1 of %1; only page 1 was printed.").arg(pageCount);
    return QStringLiteral("Printing was cancelled after page %1 of %2; pages 1 to %1 were printed.")
        .arg(printed)
        .arg(pageCount);
}

bool PrintToPdfFile(TRootItem& root, const TDataRefList& items, const QString& xslPath, const QPageLayout& layout,
    const QString& pdfFile, QString* error, int* pages)
{
    return WritePdf(pdfFile, error, pages, [&](QPdfWriter& writer, QString* failure) {
        TPrintHtmlProcess process(&root);
        process.ShowWindow = false;
        process.Items = &items;
        process.XslPath = xslPath;
        process.Device = &writer;
        process.Layout = layout;
        const bool ran = process.Run();
        if (ran && process.PagesPrinted() > 0)
            return process.PagesPrinted();
        if (failure) {
            if (ran)
                *failure = CancelledPrintText(0, process.PageCount());
            else
                *failure = process.ErrorText().isEmpty() ? QStringLiteral("Nothing to print.") : process.ErrorText();
        }
        return 0;
    });
}

int PrintHtmlPages(QPagedPaintDevice& device, const QString& html, const QString& baseFolder, const QPageLayout& layout,
    QString* error)
{
    TPrintDocument pages;
    pages.SetPageLayout(FitPageLayout(device, layout));
    pages.SetHtml(html, baseFolder);
    return pages.Print(device, {}, error);
}

bool PrintHtmlToPdfFile(const QString& html, const QString& baseFolder, const QPageLayout& layout,
    const QString& pdfFile, QString* error, int* pages)
{
    return WritePdf(pdfFile, error, pages, [&](QPdfWriter& writer, QString* failure) {
        return PrintHtmlPages(writer, html, baseFolder, layout, failure);
    });
}
