#pragma once

// The field names dialog: the user's own names for the collection's fields, shown wherever the
// program shows a field's name. The names change on OK only.

#include <QDialog>

#include <set>

class QTreeWidget;
class QTreeWidgetItem;
class TMetaInfo;
class TRegIniFile;

class TfmFieldNamesBase : public QDialog
{
    Q_OBJECT

public:
    TfmFieldNamesBase(TMetaInfo& meta, std::set<int> levels, TRegIniFile* settings, QWidget* owner);

    // The row whose original name is this, or null.
    QTreeWidgetItem* RowOf(const QString& fieldName) const;
    // Starts editing the current row's name (F2, "Rename (F2)").
    void RenameCurrent();
    // Sorts by the column; the sorting column again reverses the direction.
    void SortBy(int column);
    int SortColumn() const { return m_sortColumn; }
    int SortDirection() const { return m_sortDirection; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void Fill();
    void Sort();
    void NameEdited(QTreeWidgetItem* row, int column);
    void StoreNames();

    TMetaInfo& m_meta;
    std::set<int> m_levels;
    TRegIniFile* m_settings;
    int m_sortColumn = 0;
    int m_sortDirection = 1;
    bool m_filling = false;
    QTreeWidget* lvFields = nullptr;
};

// QDialog::Accepted when the names were changed.
int ExecuteFieldNames(QWidget* owner, TMetaInfo& meta, const std::set<int>& levels, TRegIniFile* settings);
