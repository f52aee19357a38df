#pragma once

// The field selection dialog: chooses and orders the fields of one field reference list (the
// list's columns, sort keys, custom folder fields or the index sort keys). The rows are edited on
// copies; the list itself changes only on OK.

#include <QDialog>

#include <vector>

class QButtonGroup;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TDataField;
class TDataFieldRefList;
class TRegIniFile;

class TfmSelectFieldsBase : public QDialog
{
    Q_OBJECT

public:
    enum TListKind { lkColumns, lkSort, lkFolders };

    TfmSelectFieldsBase(TDataFieldRefList& list, const QString& titleSuffix, TRegIniFile* settings, QWidget* owner);
    ~TfmSelectFieldsBase() override;

    TListKind ListKind() const { return m_kind; }
    // Appends the field (before is -1), or inserts it before that row; a field already chosen
    // moves there instead.
    void AddField(TDataField* field, int before = -1);
    // Moves the current row before that row, or to the end (-1).
    void MoveCurrentRow(int before);
    void RemoveCurrentRow();
    // Sort lists: turns the row's direction round.
    void ReverseRow(int row);
    int RowCount() const;
    TDataField* RowField(int row) const;
    int RowExtra(int row) const;
    // The field node of the available tree captioned so, or null.
    QTreeWidgetItem* FieldNode(const QString& caption) const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    struct TRow
    {
        TDataField* Field;
        int Extra; // column width or sort direction
    };
    friend class TSelectedFieldList;
    friend class TAvailableFieldTree;

    void FillAvailable();
    void FillSelected();
    void InsertRow(TRow row, int before);
    void UpdateRow(int row);
    void UpdateOrder();
    bool StoreList();
    QString Caption(const TDataField* field) const;

    TDataFieldRefList& m_list;
    TListKind m_kind;
    int m_level;
    QString m_suffix;
    TRegIniFile* m_settings;
    std::vector<TRow> m_rows;

    QSplitter* m_splitter = nullptr;
    QTreeWidget* tvFields = nullptr;
    QListWidget* lvFields = nullptr;
    QGroupBox* rgOrder = nullptr;
    QRadioButton* rbAscending = nullptr;
    QRadioButton* rbDescending = nullptr;
};

class TfmSelectFields final : public TfmSelectFieldsBase
{
    Q_OBJECT

public:
    using TfmSelectFieldsBase::TfmSelectFieldsBase;
};

// True when OK was pressed and the list was replaced. The sizes are kept under
// "SelectFieldsWindow" of settings (none: not kept).
bool ExecuteSelectFields(TDataFieldRefList& list, const QString& titleSuffix, QWidget* owner, TRegIniFile* settings);
