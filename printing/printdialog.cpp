/*
 * Lets the user print the whole collection or the current selection, sorted by chosen fields,
 * through a custom or listed XSLT template, to a printer or a PDF file. The constructor builds the
 * controls, reads the remembered choices and only then connects the signals, and done writes the
 * choices back on any close. Print collects item references and aims m_printer at the destination.
 * It then hands items, stylesheet path, device and page layout to TPrintHtmlProcess. PDF pages go
 * to a temporary part file that replaces the target only when at least one page was printed.
 * Preview shows sample pages and can start the same Print.
 */
#include "printing/printdialog.h"

#include "printing/printpreview.h"

#include "model/book.h"
#include "model/fields.h"
#include "model/rootitem.h"
#include "output/exportdialogs.h"
#include "output/printprocess.h"
#include "output/templates.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/templatemenus.h"
#include "util/helpers.h"
#include "util/projectsite.h"
#include "util/regini.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Used as both the dialog's object name and the settings section for everything the dialog
// remembers.
const QString kSection = QStringLiteral("fmPrintHTML");
const QString kTemplateType = QStringLiteral("print");

// One key per item type: type 3 reads "Print Template3". Only the lvMain key is read and written
// below.
QString TemplateValueName(int itemType)
{
    return QStringLiteral("Print Template%1").arg(itemType);
}

} // namespace

TfmPrintHTML::TfmPrintHTML(TRootItem& root, const TDataRefList* selection, int level, TRegIniFile& settings,
    const QString& templateFolder, TSortFieldEditor sortEditor, QWidget* owner)
    : QDialog(owner)
    , m_root(root)
    , m_selection(selection)
    , m_level(level)
    , m_settings(settings)
    , m_sortEditor(std::move(sortEditor))
    , m_templates(std::make_unique<TTemplateList>(&settings, &root))
    , m_sortFields(std::make_unique<TSortFieldRefList>(nullptr, lvMain, &root.MetaInfo()))
    , m_printer(QPrinter::HighResolution)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Print"));
    // Filled with the templates for this collection's file type before the combo needs them.
    m_templates->LoadFromFolder(root.GetFileTypeName(), templateFolder);

    // Which books.
    const QString itemName = QStringLiteral("Book");
    gbSelection = new QGroupBox(QStringLiteral("%1 to print").arg(Plural(itemName, 2)), this);
    gbSelection->setObjectName(QStringLiteral("gbSelection"));
    const int all = root.Items().Count();
    const int selected = selection ? selection->Count() : 0;
    rbAll = new QRadioButton(QStringLiteral("All %1 (%2)").arg(Plural(itemName, all)).arg(all), gbSelection);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbSelection = new QRadioButton(
        QStringLiteral("Selected %1 (%2)").arg(Plural(itemName, selected)).arg(selected), gbSelection);
    rbSelection->setObjectName(QStringLiteral("rbSelection"));
    // Printing the selection needs at least one selected item at the main level; otherwise only
    // All can be checked.
    rbSelection->setEnabled(selection && level == lvMain && selected > 0);
    btSortOrder = new QPushButton(QStringLiteral("&Sort Order..."), gbSelection);
    btSortOrder->setObjectName(QStringLiteral("btSortOrder"));
    auto* selectionBox = new QGridLayout(gbSelection);
    selectionBox->addWidget(rbAll, 0, 0);
    selectionBox->addWidget(rbSelection, 1, 0);
    selectionBox->addWidget(btSortOrder, 0, 1, Qt::AlignRight);

    // Which template.
    auto* gbTemplate = new QGroupBox(QStringLiteral("Template"), this);
    gbTemplate->setObjectName(QStringLiteral("gbTemplate"));
    rbCustomTemplate = new QRadioButton(QStringLiteral("Custom List Template:"), gbTemplate);
    rbCustomTemplate->setObjectName(QStringLiteral("rbCustomTemplate"));
    btEditTemplate = new QPushButton(QStringLiteral("Edit ..."), gbTemplate);
    btEditTemplate->setObjectName(QStringLiteral("btEditTemplate"));
    rbSelectTemplate = new QRadioButton(QStringLiteral("Select Template:"), gbTemplate);
    rbSelectTemplate->setObjectName(QStringLiteral("rbSelectTemplate"));
    cbStylesheet = new QComboBox(gbTemplate);
    cbStylesheet->setObjectName(QStringLiteral("cbStylesheet"));
    cbStylesheet->setMinimumWidth(220);
    // The gallery lives on the project's site; without one there is no link.
    const QUrl gallery = ProjectPageUrl(settings, QStringLiteral("templates/"));
    // The address is HTML-escaped inside the href. A click opens it through the linkActivated
    // connection below.
    laGallery = new QLabel(QStringLiteral("<a href=\"%1\">Online Template Gallery</a>")
                               .arg(QString::fromUtf8(gallery.toEncoded()).toHtmlEscaped()),
        gbTemplate);
    laGallery->setObjectName(QStringLiteral("laGallery"));
    laGallery->setVisible(!gallery.isEmpty());
    auto* templateBox = new QGridLayout(gbTemplate);
    templateBox->addWidget(rbCustomTemplate, 0, 0);
    templateBox->addWidget(btEditTemplate, 0, 1);
    templateBox->addWidget(rbSelectTemplate, 1, 0);
    templateBox->addWidget(cbStylesheet, 1, 1);
    templateBox->addWidget(laGallery, 2, 1, Qt::AlignRight);

    // Where to and how the pages look.
    auto* gbLayout = new QGroupBox(QStringLiteral("Layout"), this);
    gbLayout->setObjectName(QStringLiteral("gbLayout"));
    cbPrinter = new QComboBox(gbLayout);
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));
    edPdfFile = new QLineEdit(gbLayout);
    edPdfFile->setObjectName(QStringLiteral("edPdfFile"));
    btBrowsePdf = new QPushButton(QStringLiteral("Browse..."), gbLayout);
    btBrowsePdf->setObjectName(QStringLiteral("btBrowsePdf"));
    cbOrientation = new QComboBox(gbLayout);
    cbOrientation->setObjectName(QStringLiteral("cbOrientation"));
    cbOrientation->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    laLayout = new QLabel(gbLayout);
    laLayout->setObjectName(QStringLiteral("laLayout"));
    btPrinterSetup = new QPushButton(QStringLiteral("Printer Set&up..."), gbLayout);
    btPrinterSetup->setObjectName(QStringLiteral("btPrinterSetup"));
    auto* note = new QLabel(QStringLiteral("Note: Print Preview shows a couple of pages as they will be printed. It "
                                           "may not show the entire document."),
        this);
    note->setObjectName(QStringLiteral("laNote"));
    note->setWordWrap(true);
    auto* layoutBox = new QGridLayout(gbLayout);
    layoutBox->addWidget(new QLabel(QStringLiteral("Printer:"), gbLayout), 0, 0);
    layoutBox->addWidget(cbPrinter, 0, 1, 1, 2);
    layoutBox->addWidget(new QLabel(QStringLiteral("PDF file:"), gbLayout), 1, 0);
    layoutBox->addWidget(edPdfFile, 1, 1);
    layoutBox->addWidget(btBrowsePdf, 1, 2);
    layoutBox->addWidget(new QLabel(QStringLiteral("Orientation:"), gbLayout), 2, 0);
    layoutBox->addWidget(cbOrientation, 2, 1);
    layoutBox->addWidget(btPrinterSetup, 2, 2);
    layoutBox->addWidget(laLayout, 3, 0, 1, 3);

    btPrint = new QPushButton(QStringLiteral("&Print"), this);
    btPrint->setObjectName(QStringLiteral("btPrint"));
    btPrint->setDefault(true);
    btPreview = new QPushButton(QStringLiteral("Print Pre&view"), this);
    btPreview->setObjectName(QStringLiteral("btPreview"));
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btPrint);
    buttons->addWidget(btPreview);
    buttons->addWidget(btCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(gbSelection);
    main->addWidget(gbTemplate);
    main->addWidget(gbLayout);
    main->addWidget(note);
    main->addLayout(buttons);
    // The dialog takes the size its contents ask for and cannot be resized.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Read before any signal is connected, so restoring radios and combos runs no handler. The
    // calls after the connections then bring the template list, buttons and layout text in line
    // once.
    ReadSettings();

    // Runs on every switch between All and Selection, since rbAll changes state either way. The
    // item type, and with it the templates offered, may change.
    connect(rbAll, &QRadioButton::toggled, this, [this] {
        FillTemplates();
        UpdateButtons();
    });
    for (QRadioButton* radio : {rbCustomTemplate, rbSelectTemplate}) {
        // A switch makes one radio turn off and the other turn on. Acting only on the one turning
        // on refills the list once.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (!on)
                return;
            FillTemplates();
            UpdateButtons();
        });
    }
    // Only a choice made by the user is remembered, so it survives refills and is saved on close.
    connect(cbStylesheet, &QComboBox::activated, this, [this] {
        if (TTemplate* chosen = m_templates->TemplateOfEntry(cbStylesheet->currentData()))
            m_templateName = chosen->InfoFileName;
        UpdateButtons();
    });
    connect(cbPrinter, &QComboBox::currentIndexChanged, this, [this] {
        UpdateButtons();
        UpdateLayoutText();
    });
    connect(cbOrientation, &QComboBox::currentIndexChanged, this, [this] { UpdateLayoutText(); });
    connect(laGallery, &QLabel::linkActivated, this, [gallery] { QDesktopServices::openUrl(gallery); });
    connect(btSortOrder, &QPushButton::clicked, this, &TfmPrintHTML::EditSortOrder);
    connect(btEditTemplate, &QPushButton::clicked, this, &TfmPrintHTML::EditTemplate);
    connect(btPrinterSetup, &QPushButton::clicked, this, &TfmPrintHTML::PrinterSetup);
    connect(btBrowsePdf, &QPushButton::clicked, this, &TfmPrintHTML::BrowsePdf);
    // The dialog closes only after a successful print; after a failure it stays open.
    connect(btPrint, &QPushButton::clicked, this, [this] {
        if (Print())
            accept();
    });
    connect(btPreview, &QPushButton::clicked, this, &TfmPrintHTML::Preview);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    FillTemplates();
    UpdateButtons();
    UpdateLayoutText();
    TFormPlacement::RestoreWindowPlacement(this, m_settings);
}

TfmPrintHTML::~TfmPrintHTML() = default;

void TfmPrintHTML::ReadSettings()
{
    TRegIniFile& s = m_settings;
    // A remembered template whose file is gone is cleared, so FillTemplateCombo then gets an empty
    // name.
    m_templateName = s.ReadString(kSection, TemplateValueName(lvMain), QStringLiteral("print_item_details.cti"));
    // A remembered template whose file went away is forgotten.
    if (!QFileInfo(QDir(m_templates->TemplateFolder()).filePath(m_templateName)).isFile())
        m_templateName.clear();
    const bool custom = s.ReadBool(kSection, QStringLiteral("UseCustomTemplate"), true);
    (custom ? rbCustomTemplate : rbSelectTemplate)->setChecked(true);
    // Only a stored 1 means landscape; any other value gives portrait.
    cbOrientation->setCurrentIndex(s.ReadInteger(kSection, QStringLiteral("Orientation"), 0) == 1 ? 1 : 0);
    // Margins are kept in hundredths of a millimetre. The default 2000 is 20 mm, and stored values
    // are clamped to 0..100000.
    auto margin = [&s](const char* name) {
        return std::clamp(s.ReadInteger(kSection, QString::fromLatin1(name), 2000), 0, 100000);
    };
    m_margins = {margin("Margin Top"), margin("Margin Left"), margin("Margin Right"), margin("Margin Bottom")};
    // Selection is preferred when it was used last or more than one item is selected now. It is
    // checked only when its radio is enabled; otherwise All is.
    const bool wantSelection = s.ReadInteger(kSection, QStringLiteral("Selection Type"), 0) == 1
        || (m_selection && m_selection->Count() > 1);
    (wantSelection && rbSelection->isEnabled() ? rbSelection : rbAll)->setChecked(true);
    m_sortFields->LoadFromRegistry(s, QStringLiteral("fmPrintHTML\\SortFields2"));

    // Must run before PrintsToPdf is used, since the PDF entry is recognized by being last.
    FillDestinations(*cbPrinter, s.ReadString(kSection, QStringLiteral("Destination"), QString()));
    edPdfFile->setText(s.ReadString(kSection, QStringLiteral("PDF File"), QString()));
}

void TfmPrintHTML::WriteSettings()
{
    TRegIniFile& s = m_settings;
    // Stored under the lvMain key whatever item type is printed.
    s.WriteString(kSection, TemplateValueName(lvMain), m_templateName);
    s.WriteBool(kSection, QStringLiteral("UseCustomTemplate"), rbCustomTemplate->isChecked());
    m_sortFields->SaveToRegistry(s, QStringLiteral("fmPrintHTML\\SortFields2"));
    s.WriteInteger(kSection, QStringLiteral("Orientation"), cbOrientation->currentIndex());
    s.WriteInteger(kSection, QStringLiteral("Margin Top"), m_margins.Top);
    s.WriteInteger(kSection, QStringLiteral("Margin Left"), m_margins.Left);
    s.WriteInteger(kSection, QStringLiteral("Margin Right"), m_margins.Right);
    s.WriteInteger(kSection, QStringLiteral("Margin Bottom"), m_margins.Bottom);
    s.WriteInteger(kSection, QStringLiteral("Selection Type"), rbSelection->isChecked() ? 1 : 0);
    // Stored by its shown text, which FillDestinations matches on the next open.
    s.WriteString(kSection, QStringLiteral("Destination"), cbPrinter->currentText());
    s.WriteString(kSection, QStringLiteral("PDF File"), edPdfFile->text());
}

// Overridden so settings and window placement are saved on every close: Print, Cancel, Escape or
// the title bar.
void TfmPrintHTML::done(int result)
{
    WriteSettings();
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    QDialog::done(result);
}

int TfmPrintHTML::ItemType() const
{
    // The selection's level applies only while Selection is checked; printing all items always
    // uses lvMain templates.
    return rbSelection->isChecked() ? m_level : lvMain;
}

bool TfmPrintHTML::PrintsToPdf() const
{
    // FillDestinations adds the PDF entry last; with no printers it is the only entry.
    return cbPrinter->currentIndex() == cbPrinter->count() - 1;
}

void TfmPrintHTML::FillTemplates()
{
    // m_templateName is passed so the remembered or last chosen template stays selected after a
    // refill.
    FillTemplateCombo(*m_templates, cbStylesheet, m_templateName, ItemType(), kTemplateType, m_root.GetFileTypeName());
}

TTemplate* TfmPrintHTML::CurrentTemplate()
{
    if (rbCustomTemplate->isChecked()) {
        QString error;
        TTemplate* custom = m_templates->GetCustomTemplate(ItemType(), kTemplateType, &error);
        // An error is shown only when one was reported. A null result with an empty error returns
        // quietly, and the caller stops.
        if (!custom && !error.isEmpty())
            ShowError(error, this);
        return custom;
    }
    return m_templates->TemplateOfEntry(cbStylesheet->currentData());
}

QString TfmPrintHTML::XslPath()
{
    TTemplate* chosen = CurrentTemplate();
    // Empty when there is no template; Print and Preview then do nothing.
    return chosen ? QDir(m_templates->TemplateFolder()).filePath(chosen->XslFileName) : QString();
}

void TfmPrintHTML::UpdateButtons()
{
    // The custom template is there once generated; a missing base file shows when printing.
    const bool hasTemplate = rbCustomTemplate->isChecked() || cbStylesheet->currentIndex() >= 0;
    btPrint->setEnabled(hasTemplate);
    btPreview->setEnabled(hasTemplate);
    btEditTemplate->setEnabled(rbCustomTemplate->isChecked());
    cbStylesheet->setEnabled(rbSelectTemplate->isChecked());
    edPdfFile->setEnabled(PrintsToPdf());
    btBrowsePdf->setEnabled(PrintsToPdf());
}

QPageLayout TfmPrintHTML::PageLayout() const
{
    const QPageLayout::Orientation orientation
        = cbOrientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Page size comes from m_printer, so only Printer Setup changes it; orientation and margins
    // come from the dialog.
    return MakePageLayout(m_printer.pageLayout().pageSize(), orientation, m_margins);
}

void TfmPrintHTML::UpdateLayoutText()
{
    const QPageLayout layout = PageLayout();
    // Margins are shown in mm: a stored 2000 reads as 20.
    laLayout->setText(QStringLiteral("%1, margins %2 / %3 / %4 / %5 mm (top, left, right, bottom)")
                          .arg(layout.pageSize().name())
                          .arg(m_margins.Top / 100.0)
                          .arg(m_margins.Left / 100.0)
                          .arg(m_margins.Right / 100.0)
                          .arg(m_margins.Bottom / 100.0));
}

void TfmPrintHTML::PrinterSetup()
{
    // The printer is aimed at the chosen destination first, so the setup dialog offers that
    // destination's page sizes. It starts from the dialog's current layout.
    if (PrintsToPdf())
        m_printer.setOutputFormat(QPrinter::PdfFormat);
    else
        AimAtPrinter(m_printer, cbPrinter->currentText());
    m_printer.setPageLayout(PageLayout());
    QPageSetupDialog dialog(&m_printer, this);
    dialog.setObjectName(QStringLiteral("dlgPageSetup"));
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    // After OK, margins and orientation are read back into the dialog. The chosen page size stays
    // in m_printer for PageLayout.
    const QPageLayout chosen = m_printer.pageLayout();
    m_margins = MarginsOf(chosen);
    cbOrientation->setCurrentIndex(chosen.orientation() == QPageLayout::Landscape ? 1 : 0);
    UpdateLayoutText();
}

void TfmPrintHTML::EditSortOrder()
{
    // Without an editor the button does nothing.
    if (m_sortEditor)
        m_sortEditor(*m_sortFields);
}

void TfmPrintHTML::EditTemplate()
{
    QString infoFile;
    if (!ShowTemplateEditor(*m_templates, m_settings, ItemType(), kTemplateType, this, &infoFile))
        return;
    // The editor may add or change template files, so the folder is read again before the combo is
    // refilled.
    m_templates->LoadFromFolder(m_root.GetFileTypeName(), m_templates->TemplateFolder());
    if (!infoFile.isEmpty())
        m_templateName = infoFile;
    FillTemplates();
    UpdateButtons();
}

void ChoosePdfFile(QLineEdit& edit, QWidget* owner)
{
    TFileDialogOptions options;
    options.Title = QStringLiteral("Print to PDF");
    options.Filter = QStringLiteral("PDF files (*.pdf);;All files (*)");
    options.DefaultSuffix = QStringLiteral("pdf");
    const QFileInfo current(edit.text());
    // Starts in the folder of the current name, or the home folder when the field is empty.
    options.Folder = edit.text().isEmpty() ? QDir::homePath() : current.absolutePath();
    options.FileName = current.fileName();
    const QString chosen = GetSaveFileName(options, owner);
    // Shown with native separators; PdfTarget converts them back.
    if (!chosen.isEmpty())
        edit.setText(QDir::toNativeSeparators(chosen));
}

QString PdfTarget(QLineEdit& edit, QWidget* owner)
{
    // An empty field opens the file dialog first. If that is cancelled, the result stays empty and
    // Print stops.
    if (edit.text().trimmed().isEmpty())
        ChoosePdfFile(edit, owner);
    QString target = QDir::fromNativeSeparators(edit.text().trimmed());
    // A name without a suffix gets ".pdf", so "out/list" becomes "out/list.pdf". "list.v2" keeps
    // its name, since "v2" counts as a suffix.
    if (!target.isEmpty() && QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".pdf");
    return target;
}

void FillDestinations(QComboBox& combo, const QString& remembered)
{
    // Printers come first and the PDF entry last, which PrintsToPdf relies on.
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        combo.addItem(name);
    combo.addItem(TfmPrintHTML::PdfDestination());
    // The remembered name wins, then the system default printer, then the PDF entry.
    int index = combo.findText(remembered);
    if (index < 0) {
        const QString fallback = QPrinterInfo::defaultPrinterName();
        index = fallback.isEmpty() ? -1 : combo.findText(fallback);
    }
    combo.setCurrentIndex(index >= 0 ? index : combo.count() - 1);
}

void AimAtPrinter(QPrinter& printer, const QString& name)
{
    // The printer keeps the file name of an earlier print to PDF, and would print into it.
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(name);
}

void TfmPrintHTML::BrowsePdf()
{
    ChoosePdfFile(*edPdfFile, this);
}

void TfmPrintHTML::CollectItems(TDataRefList& items) const
{
    items.Clear();
    if (rbSelection->isChecked() && m_selection)
        items.CopyReferencesFrom(*m_selection);
    else
        items.CopyReferencesFrom(m_root.Items());
    // Sorting reorders only this list of references, by the dialog's sort fields.
    items.SortByFields(*m_sortFields);
}

bool TfmPrintHTML::Print()
{
    // The progress window lets clicks through; a second Print while one runs is ignored.
    if (m_busy)
        return false;
    // Puts m_busy back to false on every return below.
    const QScopedValueRollback busy(m_busy, true);
    const QString xsl = XslPath();
    if (xsl.isEmpty())
        return false;
    TDataRefList items;
    CollectItems(items);

    QString target;
    std::unique_ptr<QTemporaryFile> part;
    if (PrintsToPdf()) {
        target = PdfTarget(*edPdfFile, this);
        if (target.isEmpty())
            return false;
        // A folder name is refused before any part file is made beside it.
        if (QFileInfo(target).isDir()) {
            ShowError(QStringLiteral("Cannot write to file %1: it is a folder.").arg(target), this);
            return false;
        }
        // The pages go to a file beside the target, which takes its name only when printing
        // ended, so that a failed run leaves the earlier file as it was.
        part = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX.part"));
        // Opening creates the part under a unique name in the target's folder. It is closed again
        // so the printer can write to it by name, and it is deleted when the object is destroyed
        // unless auto-removal is turned off.
        if (!part->open()) {
            ShowError(QStringLiteral("Cannot write to file %1: %2").arg(target, part->errorString()), this);
            return false;
        }
        part->close();
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_printer.setOutputFileName(part->fileName());
        // The PDF's document name is the target's name without its last suffix: "list" for
        // "list.pdf".
        m_printer.setDocName(QFileInfo(target).completeBaseName());
    } else {
        AimAtPrinter(m_printer, cbPrinter->currentText());
        m_printer.setDocName(QStringLiteral("Book Catalogue"));
    }

    TPrintHtmlProcess process(&m_root, this);
    process.Items = &items;
    process.XslPath = xsl;
    process.Device = &m_printer;
    process.Layout = PageLayout();
    process.ShowMessage = [this](const QString& text) { ShowError(text, this); };
    const bool ok = process.Run();
    // The pages printed, with Cancelled, tell apart a full run, a cancelled run with some pages
    // and a run with none.
    const int printed = process.PagesPrinted();
    const auto tellCancel = [&] {
        // The cancel notice follows only a run that returned true.
        if (ok && process.Cancelled)
            ShowInfo(CancelledPrintText(printed, process.PageCount()), this);
    };
    // Nothing printed: an earlier file stays as it was, and the part is gone before the user
    // is told.
    if (printed == 0) {
        part.reset();
        tellCancel();
        return false;
    }
    if (part) {
        // Cancelled pages stay printed: the pages before the Cancel make the file. It takes the
        // earlier file's permissions; a new one may be read by others, as any new file (the part
        // was made for the owner alone).
        const QFileDevice::Permissions permissions = QFileInfo::exists(target)
            ? QFile::permissions(target)
            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        part->setPermissions(permissions);
        QString error;
        // On failure the part is still removed when it goes out of scope, and the earlier file
        // stays.
        if (!SafeReplaceFile(part->fileName(), target, &error)) {
            ShowError(error, this);
            return false;
        }
        // After the replace the part's name no longer exists, so auto-removal is turned off.
        part->setAutoRemove(false);
    }
    tellCancel();
    // Can be false even after pages were written and the file replaced; the dialog then stays
    // open.
    return ok;
}

void TfmPrintHTML::Preview()
{
    const QString xsl = XslPath();
    if (xsl.isEmpty())
        return;
    TDataRefList items;
    CollectItems(items);
    bool printRequested = false;
    // The preview gets the same items, stylesheet and page layout that Print would use.
    ShowPrintPreview(m_root, items, xsl, PageLayout(), m_settings, this, &printRequested);
    // The preview's print button prints the whole choice, not only the sample.
    if (printRequested && Print())
        accept();
}

bool ShowPrintDialog(TRootItem& root, const TDataRefList* selection, int level, TRegIniFile& settings,
    const QString& templateFolder, TSortFieldEditor sortEditor, QWidget* owner)
{
    // True only when the dialog was accepted, which happens after a successful print from the
    // dialog or from the preview.
    TfmPrintHTML dialog(root, selection, level, settings, templateFolder, std::move(sortEditor), owner);
    return ExecModal(dialog) == QDialog::Accepted;
}
