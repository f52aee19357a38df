/*
 * Draws a marked hot spot in the middle of each splitter bar and turns a left click on it into
 * TogglePanel, while presses elsewhere on the bar go to QSplitterHandle for ordinary dragging. The
 * handle tracks the mouse to change highlight and cursor as the pointer crosses the spot edge.
 * m_clicked keeps a press that began on the spot from dragging the bar. TogglePanel sets one pane
 * of a two-pane splitter to zero and keeps its size in m_openSize, so the next toggle restores it.
 */
#include "sizepanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSplitterHandle>
#include <QStyle>

namespace {

class THotSpotHandle final : public QSplitterHandle
{
public:
    THotSpotHandle(Qt::Orientation orientation, TSizePanelSplitter* parent)
        : QSplitterHandle(orientation, parent)
        , m_owner(parent)
    {
        setMouseTracking(true);
    }

    // A tenth of the bar, in its middle; never too short to hit.
    QRect HotSpot() const
    {
        const bool across = orientation() == Qt::Horizontal; // a vertical bar between side-by-side panels
        const int length = across ? height() : width();
        // For example, a bar 500 high gets a spot of 50 starting at 225; a bar 100 high gets the
        // least spot, 24, starting at 38.
        const int spot = std::max(length / 10, 24);
        const int start = (length - spot) / 2;
        return across ? QRect(0, start, width(), spot) : QRect(start, 0, spot, height());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QSplitterHandle::paintEvent(event);
        QPainter painter(this);
        const QRect spot = HotSpot().adjusted(1, 1, -1, -1);
        painter.fillRect(spot, palette().color(m_hover ? QPalette::Highlight : QPalette::Mid));
        // Dots that say "click me" rather than "drag me".
        painter.setPen(palette().color(QPalette::Light));
        const bool across = orientation() == Qt::Horizontal;
        for (int i = 4; i < (across ? spot.height() : spot.width()) - 2; i += 4) {
            const QPoint dot
                = across ? QPoint(spot.center().x(), spot.top() + i) : QPoint(spot.left() + i, spot.center().y());
            painter.drawPoint(dot);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const bool hover = HotSpot().contains(event->position().toPoint());
        if (hover != m_hover) {
            m_hover = hover;
            setCursor(hover ? Qt::PointingHandCursor
                            : (orientation() == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor));
            update();
        }
        // While a press that began on the spot is held, moves do not reach the splitter, so the
        // bar does not drag.
        if (!m_clicked)
            QSplitterHandle::mouseMoveEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        m_clicked = event->button() == Qt::LeftButton && HotSpot().contains(event->position().toPoint());
        if (!m_clicked)
            QSplitterHandle::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_clicked) {
            m_clicked = false;
            // The panel toggles only when the button is released inside the spot, so sliding off
            // first cancels the click.
            if (HotSpot().contains(event->position().toPoint()))
                m_owner->TogglePanel();
            return;
        }
        QSplitterHandle::mouseReleaseEvent(event);
    }

    void leaveEvent(QEvent* event) override
    {
        m_hover = false;
        update();
        QSplitterHandle::leaveEvent(event);
    }

private:
    TSizePanelSplitter* m_owner;
    bool m_hover = false;
    bool m_clicked = false;
};

} // namespace

TSizePanelSplitter::TSizePanelSplitter(Qt::Orientation orientation, int panel, QWidget* parent)
    : QSplitter(orientation, parent)
    , m_panel(panel)
{ }

// Every bar this splitter makes is a hot spot handle.
QSplitterHandle* TSizePanelSplitter::createHandle()
{
    return new THotSpotHandle(orientation(), this);
}

void TSizePanelSplitter::TogglePanel()
{
    QList<int> current = sizes();
    // Only splitters with exactly two panes are toggled.
    if (current.size() != 2)
        return;
    const int total = current[0] + current[1];
    const int other = 1 - m_panel;
    // For example, with sizes {300, 600} and panel 0, the toggle stores 300 and sets {0, 900}; the
    // next gives back min(300, 900), so {300, 600}. The other pane is held to at least 1.
    if (current[m_panel] > 0) {
        m_openSize = current[m_panel];
        current[m_panel] = 0;
    } else {
        // Back at the size it had, or a third of the room when it never had one.
        const int size = m_openSize > 0 ? std::min(m_openSize, total) : total / 3;
        current[m_panel] = size;
    }
    current[other] = std::max(total - current[m_panel], 1);
    setSizes(current);
    // Listeners keep the remembered size and redraw what depends on the panel's size.
    emit splitterMoved(current[0], 1);
}
