#pragma once

// The chart view of a trend window: the date-time chart over the series of
// a data feed (each pixel column of a wide range the mean line with the
// minimum .. maximum envelope shaded behind it), the scroll bar under it and
// the value marks. The axes' range changes keep the scroll bar, the marks and
// the view's data in step and are announced once (viewChanged) to whoever
// shows them. Widths, zoom, scroll and fitting of the axes; mouse and view
// history: TTrendNavigation; the mouse's read-out and the cursors:
// TTrendCursors.

#include "storage/trend_csv.h"
#include "ui/trend/trend_chart.h"
#include "ui/trend/trend_feed.h"

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <vector>

class QScrollBar;

namespace tals {

class TRepGraph;
class TTrendCursors;
class TTrendNavigation;

class TTrendChartView : public QWidget
{
    Q_OBJECT

public:
    explicit TTrendChartView(TTrendFeed &feed, QWidget *parent = nullptr);
    ~TTrendChartView() override;

    QCustomPlot *Chart() const { return m_chart; }
    QScrollBar *ScrollBar() const { return m_scroll; }
    TTrendNavigation &Navigation() const { return *m_navigation; }

    // ---- series ----
    // The graphs of the feed's next series: its line in color with the
    // envelope behind it; title names it in the legend and the read-outs.
    void AddSeries(const QColor &color, const QString &title, TValueFormat format);
    void ClearSeries();
    void SetSeries(int series, const QString &title, TValueFormat format);
    QCPGraph *Line(int series) const;
    const QString &Title(int series) const;
    void SetSeriesVisible(int series, bool visible);
    bool SeriesVisible(int series) const;
    QString ValueText(int series, double value) const;

    // ---- the axes ----
    // The visible width of time-scale index 1 .. 12 (others: "1 день").
    void ApplyWidth(int index);
    int StepIndex() const { return m_stepIndex; }
    double LastWidth() const { return m_lastWidth; }
    // No width is chosen any more.
    void ClearWidth() { emit widthChosen(0); }
    // Moves the scroll bar as the operator would and applies the position.
    void ScrollTo(int position);
    void ScrollToEnd() { ScrollTo(100); }
    // Centres the view on dt keeping its width.
    void CentreOn(TDateTime dt);
    void ShowAllX();
    // The left axis to the values in view of every series, starting from
    // the lowest and highest of SetShowAllYFrom when set.
    void ShowAllY();
    void ShowAllXY();
    // The left axis fitted to the shown values in view with a margin.
    void FitY();
    // The left axis set by the window (not counted as the operator's zoom).
    void SetY(double lower, double upper);
    // The left axis of "undo zoom" without history.
    void SetHomeY(double lower, double upper) { m_homeY = {lower, upper}; }
    void SetShowAllYFrom(double lowest, double highest);
    void Zoom(double percent);
    // One step back; without history the whole time axis and the home left axis.
    void UndoZoom();
    // The axis moved by a fraction of its span.
    void ShiftX(double fraction);
    void ShiftY(double fraction);

    // ---- data in view ----
    // The shown series within the visible X range at the shown resolution
    // (buckets add their minimum and maximum as columns of their own).
    std::vector<TCsvSeries> VisibleSeries() const;
    // The points of a graph within the visible X range (with one point beyond
    // each edge so that the line reaches the frame).
    QVector<QCPGraphData> VisiblePoints(const QCPGraph &graph) const;
    // Whether the data of series index are single readings in the visible range.
    bool ShowsRaw(int series) const;
    // The buckets the width of the plotting area asks for.
    int Columns() const;
    bool Fetching() const;
    // Waits (processing events) until the view's data are in; false on time-out.
    bool WaitForView(int timeoutMs = 10000);
    // Title, the "Отчет за" line and both axes of a chart report as shown.
    void FillReportFrame(TRepGraph &report, const QString &title) const;

    // ---- marks and cursors ----
    // Value marks of the first series at (a sample of) its visible points.
    void ShowMarks(bool shown);
    TTrendCursors &Cursors() const { return *m_cursors; }

    // ---- replots ----
    // Replots now (pending coalesced replots included).
    void ReplotNow();
    // Replots at the screen's rate: at most once per 16 ms however often asked.
    void RequestReplot();
    int ReplotCount() const { return m_replots; }
    // No more replots or reads for the view (the window closes).
    void Stop();

signals:
    // Either axis changed its range.
    void viewChanged();
    // Time-scale index 1 .. 12 chosen, 0 none.
    void widthChosen(int index);

private:
    class TCodeChange;
    struct TGraphs;

    void OnRangeChanged();
    void OnSeriesChanged(int series);
    void OnPointAdded(int series, double key, double value);
    void OnScrollBarMoved(int position);
    void SyncScrollBar();
    void UpdateMarks();
    // The data for the view are asked for when the shown ones do not fit it.
    void ScheduleFetch();

    TTrendFeed &m_feed;
    QCustomPlot *m_chart = nullptr;
    QScrollBar *m_scroll = nullptr;
    TTrendNavigation *m_navigation = nullptr;
    std::vector<TGraphs> m_graphs;

    int m_codeDepth = 0; // axis changes made by the view itself, not by the mouse
    bool m_scrollUpdating = false;
    int m_stepIndex = 4;
    double m_lastWidth = 45.0 / 1440;
    QCPRange m_homeY{0, 100};
    bool m_allYFrom = false;
    double m_allYLowest = 0;
    double m_allYHighest = 0;

    QTimer m_replotTimer;
    QTimer m_fetchTimer;
    QElapsedTimer m_sinceReplot;
    int m_replots = 0;

    bool m_marksShown = false;
    QList<QCPItemText *> m_marks;
    TTrendCursors *m_cursors = nullptr;
};

} // namespace tals
