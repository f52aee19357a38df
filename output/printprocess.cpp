#include "output/printprocess.h"

#include "model/dataobject.h"
#include "util/helpers.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>

#include <exception>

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
        // A printer may refuse margins below what it can reach: the pages are laid out for
        // what it took.
        if (!Device->setPageLayout(Layout)) {
            Device->setPageOrientation(Layout.orientation());
            Device->setPageSize(Layout.pageSize());
            Device->setPageMargins(Layout.margins(), Layout.units());
        }
        TPrintDocument pages;
        pages.SetPageLayout(Device->pageLayout().isValid() ? Device->pageLayout() : Layout);
        pages.SetHtml(m_xsl.ResultString(), QFileInfo(XslPath).absolutePath());
        m_pageCount = pages.PageCount();

        SetPosition(3);
        SetSubMessage(QStringLiteral("Printing HTML ..."));
        SetSubPosition(0);
        const int printed = pages.Print(
            *Device,
            [this](int page) {
                SetMessage(QStringLiteral("Printing page %1...").arg(page));
                return !IsStopped();
            },
            &error);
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
        TPrintHtmlProcess process(&root);
        process.ShowWindow = false;
        process.Items = &items;
        process.XslPath = xslPath;
        process.Device = &writer;
        process.Layout = layout;
        const bool ran = process.Run();
        if (!ran || process.PagesPrinted() == 0) {
            if (error) {
                if (ran)
                    *error = CancelledPrintText(0, process.PageCount());
                else
                    *error = process.ErrorText().isEmpty() ? QStringLiteral("Nothing to print.") : process.ErrorText();
            }
            file.cancelWriting();
            return false;
        }
        printed = process.PagesPrinted();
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
