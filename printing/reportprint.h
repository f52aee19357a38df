#pragma once

// A short report that is no book list (the missing volumes of the series, say) printed through a
// template of its own type onto a printer or into a PDF file. The report makes its HTML from the
// chosen stylesheet; the dialog keeps its choices in the settings section named after it.

#include "output/printdocument.h"

#include <QDialog>
#include <QPrinter>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TRegIniFile;
class TTemplateList;

struct TReportPrint
{
    QString Name; // the dialog's object name and settings section
    QString Caption;
    QString TemplateType; // of the ".cti" files listed
    QString DefaultTemplate; // the ".cti" chosen first
    QString Product = QStringLiteral("Book");
    QString TemplateFolder;
    // A check box that narrows the report; none when empty.
    QString NarrowCaption;
    // The HTML of the report through the stylesheet; false with *error set.
    std::function<bool(const QString& xslPath, bool narrow, QString* html, QString* error)> Render;
};

class TfmPrintReport final : public QDialog
{
    Q_OBJECT

public:
    TfmPrintReport(TReportPrint report, TRegIniFile& settings, QWidget* owner = nullptr);
    ~TfmPrintReport() override;

    QComboBox* cbTemplate;
    QCheckBox* chNarrow;
    QComboBox* cbPrinter;
    QLineEdit* edPdfFile;
    QPushButton* btBrowsePdf;
    QComboBox* cbOrientation;
    QPushButton* btPrint;
    QPushButton* btCancel;

    QString XslPath() const;
    QPageLayout PageLayout() const;
    // Prints the report; false when nothing was printed (the reason has been shown).
    bool Print();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool PrintsToPdf() const;
    void BrowsePdf();
    void UpdateButtons();

    TReportPrint m_report;
    TRegIniFile& m_settings;
    std::unique_ptr<TTemplateList> m_templates;
    QPrinter m_printer;
    bool m_placed = false;
};

// True when the report was printed.
bool ShowReportPrintDialog(TReportPrint report, TRegIniFile& settings, QWidget* owner);
