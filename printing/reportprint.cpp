/*
 * Builds the report dialog from a TReportPrint: a template list loaded from the report's folder,
 * the narrow check box, a destination list with a PDF file row, and the orientation. The settings
 * section named after the report fills each control at construction, and done() writes them back
 * on every close, accepted or not. Print asks the report's Render callback for HTML through the
 * chosen template's stylesheet, then sends it either into the PDF file or to the printer. The
 * Print button closes the dialog only when Print succeeds, so a failure leaves it open with the
 * reason shown.
 */
#include "printing/reportprint.h"

#include "printing/printdialog.h"

#include "model/fields.h"
#include "output/printprocess.h"
#include "output/templates.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/templatemenus.h"
#include "util/regini.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmPrintReport::TfmPrintReport(TReportPrint report, TRegIniFile& settings, QWidget* owner)
    : QDialog(owner)
    , m_report(std::move(report))
    , m_settings(settings)
    , m_templates(std::make_unique<TTemplateList>(&settings, nullptr))
    , m_printer(QPrinter::HighResolution)
{
    setObjectName(m_report.Name);
    setWindowTitle(m_report.Caption);
    // The templates must be loaded before FillTemplateCombo below, which is given the saved
    // "Template" entry, or the report's default template when none is stored.
    m_templates->LoadFromFolder(m_report.Product, m_report.TemplateFolder);
    const QString section = m_report.Name;

    cbTemplate = new QComboBox(this);
    cbTemplate->setObjectName(QStringLiteral("cbTemplate"));
    cbTemplate->setMinimumWidth(220);
    FillTemplateCombo(*m_templates, cbTemplate,
        settings.ReadString(section, QStringLiteral("Template"), m_report.DefaultTemplate), lvMain,
        m_report.TemplateType, m_report.Product);
    chNarrow = new QCheckBox(m_report.NarrowCaption, this);
    chNarrow->setObjectName(QStringLiteral("chNarrow"));
    // Hidden when the report has no narrowing caption; its setting is still read here and written
    // back in done().
    chNarrow->setVisible(!m_report.NarrowCaption.isEmpty());
    chNarrow->setChecked(settings.ReadBool(section, QStringLiteral("Narrow"), false));

    cbPrinter = new QComboBox(this);
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));
    // The destination of the last report, else the default printer.
    FillDestinations(*cbPrinter, settings.ReadString(section, QStringLiteral("Destination"), QString()));

    edPdfFile = new QLineEdit(settings.ReadString(section, QStringLiteral("PDF File"), QString()), this);
    edPdfFile->setObjectName(QStringLiteral("edPdfFile"));
    btBrowsePdf = new QPushButton(QStringLiteral("&Browse..."), this);
    btBrowsePdf->setObjectName(QStringLiteral("btBrowsePdf"));
    auto* pdfRow = new QHBoxLayout;
    pdfRow->addWidget(edPdfFile, 1);
    pdfRow->addWidget(btBrowsePdf);

    cbOrientation = new QComboBox(this);
    cbOrientation->setObjectName(QStringLiteral("cbOrientation"));
    cbOrientation->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    // Any stored value other than 1 falls back to Portrait (index 0), so a stray value in the
    // settings cannot select an item that does not exist.
    cbOrientation->setCurrentIndex(settings.ReadInteger(section, QStringLiteral("Orientation"), 0) == 1 ? 1 : 0);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Template:"), cbTemplate);
    form->addRow(QString(), chNarrow);
    form->addRow(QStringLiteral("P&rinter:"), cbPrinter);
    // A row of two controls gets no buddy from the form: the label names the edit itself.
    auto* laPdfFile = new QLabel(QStringLiteral("PDF &file:"), this);
    laPdfFile->setBuddy(edPdfFile);
    form->addRow(laPdfFile, pdfRow);
    form->addRow(QStringLiteral("&Orientation:"), cbOrientation);

    btPrint = new QPushButton(QStringLiteral("&Print"), this);
    btPrint->setObjectName(QStringLiteral("btPrint"));
    // As the default button, Enter in the dialog runs Print.
    btPrint->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(btPrint, QDialogButtonBox::AcceptRole);
    buttons->addButton(btCancel, QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(buttons);

    connect(cbPrinter, &QComboBox::currentIndexChanged, this, &TfmPrintReport::UpdateButtons);
    connect(cbTemplate, &QComboBox::currentIndexChanged, this, &TfmPrintReport::UpdateButtons);
    connect(btBrowsePdf, &QPushButton::clicked, this, &TfmPrintReport::BrowsePdf);
    // Print returns false after showing its error, or when no PDF target was given, so the dialog
    // stays open for another try.
    connect(btPrint, &QPushButton::clicked, this, [this] {
        if (Print())
            accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The restored selections above were made before these connections existed, so the first
    // enabled state is set by hand.
    UpdateButtons();
}

void TfmPrintReport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent runs on every showing; the flag restores the stored placement only on the first
    // one, so a later re-show keeps the window where it is.
    if (m_placed)
        return;
    m_placed = true;
    // Over the window it prints from, unless the user placed it elsewhere before.
    TFormPlacement::RestoreWindowPlacement(this, m_settings);
}

TfmPrintReport::~TfmPrintReport() = default;

void TfmPrintReport::done(int result)
{
    const QString section = m_report.Name;
    // The template is stored only when the current entry maps to one; its info file name is what
    // the constructor reads back as "Template".
    if (const TTemplate* chosen = m_templates->TemplateOfEntry(cbTemplate->currentData()))
        m_settings.WriteString(section, QStringLiteral("Template"), chosen->InfoFileName);
    m_settings.WriteBool(section, QStringLiteral("Narrow"), chNarrow->isChecked());
    // The destination is stored as its visible text, which the constructor passes to
    // FillDestinations next time.
    m_settings.WriteString(section, QStringLiteral("Destination"), cbPrinter->currentText());
    m_settings.WriteString(section, QStringLiteral("PDF File"), edPdfFile->text());
    m_settings.WriteInteger(section, QStringLiteral("Orientation"), cbOrientation->currentIndex());
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    QDialog::done(result);
}

bool TfmPrintReport::PrintsToPdf() const
{
    // The PDF entry is taken to be the last item of the destination list: with two printers and
    // PDF, index 2 of count 3 means PDF.
    return cbPrinter->currentIndex() == cbPrinter->count() - 1;
}

void TfmPrintReport::UpdateButtons()
{
    btPrint->setEnabled(cbTemplate->currentIndex() >= 0);
    edPdfFile->setEnabled(PrintsToPdf());
    btBrowsePdf->setEnabled(PrintsToPdf());
}

QString TfmPrintReport::XslPath() const
{
    const TTemplate* chosen = m_templates->TemplateOfEntry(cbTemplate->currentData());
    // The stylesheet is named relative to the template folder; with no template chosen the path is
    // empty, which Print treats as nothing to print.
    return chosen ? QDir(m_templates->TemplateFolder()).filePath(chosen->XslFileName) : QString();
}

QPageLayout TfmPrintReport::PageLayout() const
{
    const auto orientation = cbOrientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Only the printer's page size is taken; the orientation comes from the combo box.
    return MakePageLayout(m_printer.pageLayout().pageSize(), orientation, {});
}

void TfmPrintReport::BrowsePdf()
{
    ChoosePdfFile(*edPdfFile, this);
}

bool TfmPrintReport::Print()
{
    const QString xsl = XslPath();
    if (xsl.isEmpty() || !m_report.Render)
        return false;
    QString target;
    // The PDF target is asked for before rendering, so an abandoned file choice (empty target)
    // costs no rendering.
    if (PrintsToPdf()) {
        target = PdfTarget(*edPdfFile, this);
        if (target.isEmpty())
            return false;
    }
    QString html;
    QString error;
    if (!m_report.Render(xsl, chNarrow->isChecked(), &html, &error)) {
        ShowError(error, this);
        return false;
    }
    // The stylesheet's folder is passed as the base for the HTML, whether it goes to the PDF file
    // or to the printer.
    const QString base = QFileInfo(xsl).absolutePath();
    if (!target.isEmpty()) {
        if (!PrintHtmlToPdfFile(html, base, PageLayout(), target, &error)) {
            ShowError(error, this);
            return false;
        }
        return true;
    }
    // The printer object is aimed at the chosen destination by its name on each print and named
    // after the report's caption.
    AimAtPrinter(m_printer, cbPrinter->currentText());
    m_printer.setDocName(m_report.Caption);
    // A page count of zero or below counts as a failure.
    if (PrintHtmlPages(m_printer, html, base, PageLayout(), &error) <= 0) {
        ShowError(error, this);
        return false;
    }
    return true;
}

bool ShowReportPrintDialog(TReportPrint report, TRegIniFile& settings, QWidget* owner)
{
    // ExecModal runs the dialog; only an accepted close, which follows a successful Print, returns
    // true.
    TfmPrintReport dialog(std::move(report), settings, owner);
    return ExecModal(dialog) == QDialog::Accepted;
}
