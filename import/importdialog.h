#pragma once

// The import dialog: the file's type (found from its content, or chosen by hand), the column
// mapping of plain delimited text, "skip books already in the collection" and a preview of the
// first 25 books as they will be stored. The import itself runs in TImportFeature.

#include "import/importreader.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class TBookRoot;
class TRegIniFile;

class TfmImport final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPreviewCount = 25;

    TfmImport(QWidget* owner, TBookRoot& root, TRegIniFile& settings, const QString& path, TImportFormat format);
    ~TfmImport() override;

    QLabel* laFile;
    QComboBox* cbFormat;
    QTableWidget* tbMapping;
    QCheckBox* ckSkipDuplicates;
    QTreeWidget* lvPreview;
    QLabel* laStatus;
    QPushButton* btOk;
    QPushButton* btCancel;

    TImportFormat Format() const;
    TColumnMap Columns() const;
    bool SkipDuplicates() const;
    // Set when the file cannot be read with the current choices.
    const QString& ReadError() const { return m_readError; }

private:
    void FillMapping();
    void Reread();
    void FillPreview();
    void OkClicked();

    TBookRoot& m_root;
    TRegIniFile& m_settings;
    QString m_path;
    QStringList m_header;
    std::vector<TImportRecord> m_preview; // the first records, as many as the preview shows
    int m_readable = 0;
    QString m_readError;
    bool m_filling = false;
};
