#pragma once

// The print preview: the first pages of a sample of the books as they will be printed, one or
// two pages at a time, with zoom (list, fit buttons, zoom tool), a hand tool, paging and a grid
// in inches or centimetres; its zoom and units are kept in the "fmPrintPreview" settings.

#include "output/printdocument.h"

#include <QDialog>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolBar;
class TDataRefList;
class TRegIniFile;
class TRootItem;
class TfmPrintPreview;

// One sheet of paper on the screen.
class TPreviewPage final : public QWidget
{
    Q_OBJECT

public:
    TPreviewPage(TfmPrintPreview* form, int offset, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TfmPrintPreview* m_form;
    int m_offset; // 0 the current page, 1 the one after it
    QPoint m_dragStart;
    bool m_dragging = false;
};

class TfmPrintPreview final : public QDialog
{
    Q_OBJECT

public:
    enum TUnits { unInches = 0, unCentimetres = 1 };

    TfmPrintPreview(TRootItem& root, const TDataRefList& items, const QString& xslPath, const QPageLayout& layout,
        TRegIniFile& settings, QWidget* owner = nullptr);
    ~TfmPrintPreview() override;

    QToolBar* tbPreview;
    QAction* acPrint;
    QAction* acFirstPage;
    QAction* acPriorPage;
    QAction* acNextPage;
    QAction* acLastPage;
    QAction* acOnePage;
    QAction* acTwoPages;
    QAction* acZoomTool;
    QAction* acHandTool;
    QAction* acGrid;
    QComboBox* cbZoom;
    QComboBox* cbUnits;
    QPushButton* btClose;
    QScrollArea* sbPages;
    TPreviewPage* pnPage1;
    TPreviewPage* pnPage2;
    QLabel* laPage;
    QLabel* laZoom;
    QLabel* laHint;

    // Builds the pages by the sample growth rule; false when the template failed (shown).
    bool BuildPages();
    int SampleSize() const { return m_sampleSize; }
    int PageCount() const { return m_doc.PageCount(); }
    int CurrentPage() const { return m_page; } // from 0
    void GoToPage(int page);
    double Zoom() const { return m_zoom; }
    const TPrintDocument& Document() const { return m_doc; }
    bool PrintRequested() const { return m_printRequested; }
    bool ShowsGrid() const;
    TUnits Units() const;
    bool TwoPages() const;

    // The zoom tool's click (in = left button) at a point of a page panel.
    void ZoomAt(TPreviewPage* page, const QPoint& pos, bool in);
    void ScrollBy(const QPoint& delta);
    bool HandTool() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void done(int result) override;

private:
    void Relayout();
    void UpdateNavigation();
    void ZoomChosen(int position);

    TRootItem& m_root;
    const TDataRefList& m_items;
    QString m_xslPath;
    TRegIniFile& m_settings;
    TPrintDocument m_doc;
    int m_sampleSize = 0;
    int m_page = 0;
    double m_zoom = 1.0;
    bool m_printRequested = false;
    bool m_built = false;
};

// Shows the preview of the books (the first of them, by the growth rule); true when it closed
// with "&Close" or its print button, *printRequested true only for the print button.
bool ShowPrintPreview(TRootItem& root, const TDataRefList& items, const QString& xslPath, const QPageLayout& layout,
    TRegIniFile& settings, QWidget* owner, bool* printRequested);
