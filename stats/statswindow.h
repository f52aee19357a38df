#pragma once

// "Statistics on Collection": a bar chart of how many books (sections in the Contents View) have
// each value of a chosen lookup field, a page of bars at a time, beside a table of totals and
// averages. It follows the main window's filter and can switch it off for itself.

#include "stats/statistics.h"

#include <QDialog>

#include <vector>

class QAction;
class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QToolButton;
class QTreeWidget;
class QWidget;
class TDataField;
class TFilterFieldRefList;
class TRegIniFile;
class TRootItem;
class QValueAxis;

class TfmStats final : public QDialog
{
    Q_OBJECT

public:
    // The window's filters are the main window's (either may be null); their switches are as
    // they were when the window closes.
    TfmStats(QWidget* owner, TRootItem& root, TRegIniFile& settings, TFilterFieldRefList* bookFilter,
        TFilterFieldRefList* sectionFilter);
    ~TfmStats() override;

    // Modal, on field (none: the one charted last) at level 2 (books) or 3 (sections).
    static void Execute(QWidget* owner, TRootItem& root, TRegIniFile& settings, TFilterFieldRefList* bookFilter,
        TFilterFieldRefList* sectionFilter, const TDataField* field, int level);

    void SetStart(const TDataField* field, int level);

    QToolButton* btLookupList;
    QMenu* pmLookupLists;
    QAction* acSortCount;
    QAction* acSortName;
    QAction* acPrint;
    QAction* acSavePicture;
    QAction* acToggleFilter;
    QAction* acItemView;
    QAction* acDetailsView;
    QPushButton* btClose;
    QChartView* chLookup;
    QScrollBar* sbChart;
    QWidget* pnList;
    QTreeWidget* lvStats;
    QLabel* pnCount;
    QLabel* pnFilter;

    const TDataField* CurrentField() const { return m_field; }
    int Level() const { return m_level; }
    int SortMode() const { return m_sortMode; }
    const std::vector<TStatsBar>& Bars() const { return m_bars; }
    int PointsPerPage() const { return m_pointsPerPage; }
    int PageCount() const { return StatsPageCount(int(m_bars.size()), m_pointsPerPage); }
    int CurrentPage() const { return m_page; }
    // The labels and values of the bars on the page shown.
    QStringList ShownLabels() const;
    QString ChartTitle() const;
    // The values the count axis labels, bottom to top.
    QList<qreal> CountAxisTicks() const;
    // The value of a row of the table ("Avg Rating"), empty when there is none.
    QString StatisticValue(const QString& name) const;

    void ChooseField(const TDataField* field);
    void SetSortMode(int mode);
    void SetLevel(int level);
    void ToggleFilter(bool on);
    void ShowPage(int page);
    // Writes the chart as a PNG picture; false when it could not be written.
    bool SaveChartPicture(const QString& path);
    void SaveChartAs();
    void PrintChart();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFilterFieldRefList* Filter() const;
    // The first lookup field of the field table valid on the level.
    const TDataField* FirstLookupField(int level) const;
    const TDataField* StoredField(const QString& name, int level) const;
    bool IsChartable(const TDataField* field, int level) const;
    void Recount();
    void BuildFieldMenu();
    void ComputeSummary();
    void DrawChart();
    void LayoutPages();
    void UpdateFilterState();

    TRootItem& m_root;
    TRegIniFile& m_settings;
    TFilterFieldRefList* m_bookFilter;
    TFilterFieldRefList* m_sectionFilter;
    bool m_bookFilterWasOn = false;
    bool m_sectionFilterWasOn = false;
    const TDataField* m_field = nullptr;
    const TDataField* m_bookField = nullptr;
    const TDataField* m_sectionField = nullptr;
    int m_level = 2;
    int m_sortMode = smByCount;
    std::vector<TStatsBar> m_bars;
    int m_pointsPerPage = 1;
    int m_page = 1;
    bool m_shown = false;
    QChart* m_chart;
    QBarSeries* m_series;
    QBarSet* m_set;
    QBarCategoryAxis* m_axisX;
    QValueAxis* m_axisY;
};
