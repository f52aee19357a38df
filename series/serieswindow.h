#pragma once

// "Series": every series of the collection (of the filtered books while the main window's filter
// is on) with the volumes held and missing, and below it the volumes of the selected series,
// missing ones included. A double-click on a missing volume opens Add Book for it; on a book it
// closes the window and shows the book in the main window.

#include "series/seriesoverview.h"

#include <QDialog>

class IMainWindowServices;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBook;
class TLookupItem;

// The rows of the series window: the series of the filtered books while the filter is on.
std::vector<TSeriesRow> WindowSeriesRows(IMainWindowServices& services);
// "Print Missing Volumes": the rows through a series print template, onto a printer or into a
// PDF file; true when printed.
bool PrintMissingVolumes(IMainWindowServices& services, const std::vector<TSeriesRow>& rows, QWidget* owner);

class TfmSeries final : public QDialog
{
    Q_OBJECT

public:
    TfmSeries(QWidget* owner, IMainWindowServices& services);

    // Modal; select (when given) is the series selected first.
    static void Execute(IMainWindowServices& services, TLookupItem* select);

    QTreeWidget* lvSeries;
    QTreeWidget* lvVolumes;
    QLabel* laSummary;
    QPushButton* btCopyMissing;
    QPushButton* btExport;
    QPushButton* btPrint;
    QPushButton* btClose;

    const std::vector<TSeriesRow>& Rows() const { return m_rows; }
    // The row of the selected series, null when none is selected.
    const TSeriesRow* CurrentRow() const;
    void SelectSeries(const QString& name);
    // "Discworld: 6, 8" lines of every series with missing numbers, onto the clipboard.
    void CopyMissingList();
    // The table as tab-separated UTF-8 text under a header line, as the command-line tool
    // prints it; false when the file could not be written.
    bool ExportTable(const QString& path) const;
    void ExportTableAs();
    // Add Book on the missing volume of the selected series; true when a book was added.
    bool AddMissingVolume(double number);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Rebuild();
    void ShowVolumes();
    void VolumeActivated(QTreeWidgetItem* item);

    IMainWindowServices& m_services;
    TLookupItem* m_select = nullptr;
    TBook* m_shownBook = nullptr;
    std::vector<TSeriesRow> m_rows;
    bool m_shown = false;
};
