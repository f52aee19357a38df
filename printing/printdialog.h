#pragma once

// The print dialog: which books, in which order, through which print template, onto which
// printer (or into a PDF file), with which margins and orientation; its choices are kept in the
// "fmPrintHTML" settings.

#include "output/printdocument.h"

#include <QDialog>
#include <QPrinter>

#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDataRefList;
class TRegIniFile;
class TRootItem;
class TSortFieldRefList;
class TTemplate;
class TTemplateList;

// Opens the field selection dialog on the sort list; true when OK changed it.
using TSortFieldEditor = std::function<bool(TSortFieldRefList& list)>;

class TfmPrintHTML final : public QDialog
{
    Q_OBJECT

public:
    // selection: the rows chosen in the window (may be null), level its level; templateFolder
    // holds the ".cti" files.
    TfmPrintHTML(TRootItem& root, const TDataRefList* selection, int level, TRegIniFile& settings,
        const QString& templateFolder, TSortFieldEditor sortEditor, QWidget* owner = nullptr);
    ~TfmPrintHTML() override;

    QGroupBox* gbSelection;
    QRadioButton* rbAll;
    QRadioButton* rbSelection;
    QRadioButton* rbCustomTemplate;
    QPushButton* btEditTemplate;
    QRadioButton* rbSelectTemplate;
    QComboBox* cbStylesheet;
    QComboBox* cbPrinter;
    QLineEdit* edPdfFile;
    QPushButton* btBrowsePdf;
    QComboBox* cbOrientation;
    QLabel* laLayout;
    QPushButton* btPrinterSetup;
    QPushButton* btSortOrder;
    QLabel* laGallery;
    QPushButton* btPrint;
    QPushButton* btPreview;
    QPushButton* btCancel;

    // The entry of cbPrinter that prints into a PDF file.
    static QString PdfDestination() { return QStringLiteral("Print to PDF"); }

    // The template printing uses now, or null.
    TTemplate* CurrentTemplate();
    QString XslPath();
    // The books to print, sorted by the sort list.
    void CollectItems(TDataRefList& items) const;
    TPrintMargins Margins() const { return m_margins; }
    QPageLayout PageLayout() const;
    QPrinter& Printer() { return m_printer; }

    // Prints the chosen books; false when nothing was printed (no template, no file chosen, an
    // error, a Cancel before the first page; the last two have been shown).
    bool Print();
    void Preview();

protected:
    void done(int result) override;

private:
    void ReadSettings();
    void WriteSettings();
    void FillTemplates();
    void UpdateButtons();
    void UpdateLayoutText();
    void PrinterSetup();
    void EditTemplate();
    void EditSortOrder();
    void BrowsePdf();
    int ItemType() const;
    bool PrintsToPdf() const;

    TRootItem& m_root;
    const TDataRefList* m_selection;
    int m_level;
    TRegIniFile& m_settings;
    TSortFieldEditor m_sortEditor;
    std::unique_ptr<TTemplateList> m_templates;
    std::unique_ptr<TSortFieldRefList> m_sortFields;
    QString m_templateName; // InfoFileName of the chosen named template
    TPrintMargins m_margins;
    bool m_busy = false;
    QPrinter m_printer;
};

// The print command of the window: true when the dialog closed with OK.
bool ShowPrintDialog(TRootItem& root, const TDataRefList* selection, int level, TRegIniFile& settings,
    const QString& templateFolder, TSortFieldEditor sortEditor, QWidget* owner);

// The save dialog of a PDF file, starting from the name in edit; a chosen name replaces it.
void ChoosePdfFile(QLineEdit& edit, QWidget* owner);
// The PDF file edit names (asked for when it names none), ".pdf" added to a name without a
// suffix; empty when no file was chosen.
QString PdfTarget(QLineEdit& edit, QWidget* owner);
// The printers and, last, the PDF file, with remembered chosen, else the system's default
// printer, else the PDF file.
void FillDestinations(QComboBox& combo, const QString& remembered);
// Points printer at the named printer.
void AimAtPrinter(QPrinter& printer, const QString& name);
