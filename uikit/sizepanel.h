#pragma once

// A splitter whose bar carries a hot spot: a click on it collapses one panel, the next click
// brings it back at the size it had. Dragging the rest of the bar works as in any splitter.

#include <QSplitter>

class TSizePanelSplitter final : public QSplitter
{
    Q_OBJECT

public:
    // panel: the index of the child that the hot spot collapses (0 or 1).
    TSizePanelSplitter(Qt::Orientation orientation, int panel, QWidget* parent = nullptr);

    int Panel() const { return m_panel; }
    bool IsPanelCollapsed() const { return sizes().value(m_panel) <= 0; }
    void TogglePanel();

protected:
    QSplitterHandle* createHandle() override;

private:
    int m_panel;
    int m_openSize = 0;
};
