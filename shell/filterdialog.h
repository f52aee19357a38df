#pragma once

// The filter dialog: edits duplicates of a level's criteria in a grid and writes them back on OK.

#include <QDialog>

#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QTableWidget;
class QToolButton;
class TDataField;
class TFilterField;
class TFilterFieldRefList;
class TRegIniFile;

class TfmFilterBaseNew : public QDialog
{
    Q_OBJECT

public:
    // Grid columns: the field, then the value (a range shows its bounds in the second and third).
    enum { ColField = 0, ColLow = 1, ColHigh = 2 };

    // The settings, when given, keep the dialog's placement.
    TfmFilterBaseNew(QWidget* owner, const TFilterFieldRefList& filter, int level, TRegIniFile* settings = nullptr);
    ~TfmFilterBaseNew() override;

    // Opens the dialog; on OK the filter receives the edited criteria. True for OK.
    static bool Execute(QWidget* owner, TFilterFieldRefList& filter, int level, TRegIniFile* settings = nullptr);

    // Writes combination, case sensitivity and the rows' criteria (empty rows skipped) into the filter.
    void ApplyTo(TFilterFieldRefList& filter) const;

    // For tests and the window: the add-field menu and its actions, the rows, the status text.
    QMenu* FieldsMenu() const { return m_fieldsMenu; }
    QTableWidget* Grid() const { return m_grid; }
    TFilterField* RowFilter(int row) const;
    int CriterionCount() const;
    QString StatusText() const;
    // Adds a row for a new criterion on the field and starts editing its value; null when the
    // field has no criterion kind.
    TFilterField* AddField(TDataField* field);
    void RemoveRow(int row);
    void ClearFilter();
    // Starts editing the value of the current row (F2).
    void EditCurrent();
    // Rewrites a row's cells from its criterion and refreshes the status pane.
    void RefreshRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void BuildFieldsMenu();
    void EnsureTrailingEmptyRow();
    void UpdateStatus();
    void UpdateActions();
    void ShowFieldsMenuAtCell();

    const TFilterFieldRefList& m_source;
    int m_level;
    TRegIniFile* m_settings;
    QString m_previousDateFormat;
    // One entry per grid row; the last row is empty.
    std::vector<std::unique_ptr<TFilterField>> m_rows;
    // Owns the duplicates while they are edited, so that they know their root.
    std::unique_ptr<TFilterFieldRefList> m_scratch;

    QTableWidget* m_grid = nullptr;
    QMenu* m_fieldsMenu = nullptr;
    QButtonGroup* m_combination = nullptr;
    QCheckBox* m_caseSensitive = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_editAction = nullptr;
    QAction* m_removeAction = nullptr;
};
