#pragma once

// The read-out of a trend chart: a tracer on the shown point nearest the
// mouse, and two cursors placed by clicks with the time, the change and the
// minimum, maximum and mean between them.

#include "ui/trend/trend_feed.h"

#include <QList>
#include <QObject>
#include <QPoint>

#include <vector>

class QCPItemStraightLine;
class QCPItemText;
class QCPItemTracer;
class QCustomPlot;

namespace tals {

class TTrendChartView;

class TTrendCursors : public QObject
{
    Q_OBJECT

public:
    // Follows the mouse over view's chart and its clicks.
    TTrendCursors(const TTrendFeed &feed, TTrendChartView &view);

    // The read-out of the mouse at pos (chart coordinates): snaps to the
    // nearest shown point; false when pos is outside the plotting area.
    bool HoverAt(const QPoint &pos);
    // A click places the first cursor, the next the second, the one after
    // starts again.
    void ClickAt(const QPoint &pos);
    // The cursors' read-out ("Δt ..."), empty without two cursors.
    QString CursorSpanText() const;
    // The snapped point of the last hover.
    const TTrendSnap &LastSnap() const { return m_snap; }

signals:
    // The mouse's read-out (series -1 outside the plotting area or without points).
    void snapped(const TTrendSnap &snap);
    // The items on the chart changed.
    void changed();

private:
    void UpdateCursorItems();

    const TTrendFeed &m_feed;
    const TTrendChartView &m_view;
    QCustomPlot *m_chart;
    TTrendSnap m_snap;
    QCPItemTracer *m_tracer = nullptr;
    std::vector<TTrendSnap> m_cursors; // 0 .. 2
    QList<QCPItemStraightLine *> m_cursorLines;
    QCPItemText *m_cursorText = nullptr;
};

} // namespace tals
