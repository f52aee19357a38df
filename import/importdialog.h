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
    // The records read with the current choices; empty with ReadError() set when unreadable.
    const std::vector<TImportRecord>& Records() const { return m_records; }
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
    std::vector<TImportRecord> m_records;
    QString m_readError;
    bool m_filling = false;
};
