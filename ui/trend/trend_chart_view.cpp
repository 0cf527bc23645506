/*
 * Draws a trend feed's series in a QCustomPlot with a horizontal scroll bar beneath it. Each
 * series is a mean line plus a shaded minimum–maximum band on a layer under the main one. Data
 * come in through TTrendFeed signals. Every axis change, by the mouse or by code, passes through
 * OnRangeChanged, which syncs the scroll bar, rebuilds marks, schedules a fetch of view data sized
 * to the plot width and asks for a throttled replot. TCodeChange marks changes made by code, so
 * only the operator's zoom or scroll clears the chosen width.
 */
#include "ui/trend/trend_chart_view.h"

#include "platform/date_time.h"
#include "platform/number_format.h"
#include "ui/controls/chart_numbers.h"
#include "ui/reports/rep_graph.h"
#include "ui/trend/envelope_band.h"
#include "ui/trend/trend_cursors.h"
#include "ui/trend/trend_navigation.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tals {

namespace {

// Minimum gap between replots, about one frame at 60 Hz.
constexpr int kReplotIntervalMs = 16;
const QString kEnvelopeLayer = QStringLiteral("envelope");

// The report's copy of a window axis: range, title, visibility and grid.
void CopyAxis(const QCPAxis &from, QCPAxis &to)
{
    to.setRange(from.range());
    to.setLabel(from.label());
    to.setVisible(from.visible());
    to.setRangeReversed(from.rangeReversed());
    to.setScaleType(from.scaleType());
    to.grid()->setVisible(from.grid()->visible());
    to.grid()->setSubGridVisible(from.grid()->subGridVisible());
}

} // namespace

// Axis changes made by the view itself (not by the mouse).
class TTrendChartView::TCodeChange
{
public:
    // Counts nesting: an inner guard leaves m_codeDepth above zero until the outermost one ends,
    // and OnRangeChanged reads it synchronously from inside setRange.
    explicit TCodeChange(TTrendChartView &view) : m_depth(view.m_codeDepth) { ++m_depth; }
    ~TCodeChange() { --m_depth; }
    TCodeChange(const TCodeChange &) = delete;
    TCodeChange &operator=(const TCodeChange &) = delete;

private:
    int &m_depth;
};

// One series: line holds the means, low and high the minima and maxima with the band filled
// between them; visible mirrors the three graphs' visibility.
struct TTrendChartView::TGraphs
{
    QCPGraph *line = nullptr;
    QCPGraph *low = nullptr;
    QCPGraph *high = nullptr;
    QString title;
    TValueFormat format;
    bool visible = true;
};

TTrendChartView::TTrendChartView(TTrendFeed &feed, QWidget *parent) : QWidget(parent), m_feed(feed)
{
    m_chart = new QCustomPlot;
    UseProgramNumbers(*m_chart);
    m_chart->setObjectName(QStringLiteral("Chart"));
    m_chart->setFocusPolicy(Qt::StrongFocus);
    SetupTrendChart(*m_chart, QStringLiteral("dd.MM.yy\nHH:mm:ss"));
    // The envelope layer sits under "main", so every band is drawn behind every line, whatever
    // order the series are added in.
    m_chart->addLayer(kEnvelopeLayer, m_chart->layer(QStringLiteral("main")),
                      QCustomPlot::limBelow);
    m_navigation = new TTrendNavigation(m_chart);

    m_scroll = new QScrollBar(Qt::Horizontal);
    m_scroll->setObjectName(QStringLiteral("ScrollBar"));
    // Positions are percentages of the data extent; 100 puts the view's right edge at the newest
    // key.
    m_scroll->setRange(0, 100);
    m_scroll->setPageStep(10);
    m_scroll->setEnabled(false);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int position) {
        // Set while code moves the bar, so those moves are not fed back into the axis as operator
        // scrolls.
        if (m_scrollUpdating)
            return;
        // Clicks and keys on the bar push one history step each; a drag pushes once on
        // sliderPressed and not on every move.
        if (!m_scroll->isSliderDown())
            m_navigation->Push();
        OnScrollBarMoved(position);
    });
    connect(m_scroll, &QScrollBar::sliderPressed, this, [this] { m_navigation->Push(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_scroll);

    // The one place where the scroll bar, the marks, the view's data and
    // whoever shows the view follow the axes.
    for (QCPAxis *axis : {m_chart->xAxis, m_chart->yAxis})
        connect(axis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
                &TTrendChartView::OnRangeChanged);

    connect(&m_feed, &TTrendFeed::seriesChanged, this, &TTrendChartView::OnSeriesChanged);
    connect(&m_feed, &TTrendFeed::pointAdded, this, &TTrendChartView::OnPointAdded);
    connect(&m_feed, &TTrendFeed::viewDataArrived, this, [this] {
        UpdateMarks();
        RequestReplot();
    });
    connect(&m_feed, &TTrendFeed::loadingChanged, this, [this](bool loading) {
        // While the whole range loads, navigation, wheel zoom and rectangle zoom are off.
        m_navigation->SetEnabled(!loading);
        m_chart->setInteraction(QCP::iRangeZoom, !loading);
        m_chart->setSelectionRectMode(loading ? QCP::srmNone : QCP::srmZoom);
    });
    connect(&m_feed, &TTrendFeed::loaded, this, &TTrendChartView::ScheduleFetch);

    m_cursors = new TTrendCursors(m_feed, *this);
    connect(m_cursors, &TTrendCursors::changed, this, &TTrendChartView::RequestReplot);

    m_replotTimer.setSingleShot(true);
    connect(&m_replotTimer, &QTimer::timeout, this, &TTrendChartView::ReplotNow);
    m_fetchTimer.setSingleShot(true);
    // The zero-delay single shot merges several range changes in one pass of the event loop into
    // one fetch for the final range.
    connect(&m_fetchTimer, &QTimer::timeout, this,
            [this] { m_feed.Fetch(m_chart->xAxis->range(), Columns()); });
}

TTrendChartView::~TTrendChartView() = default;

void TTrendChartView::OnRangeChanged()
{
    // Zoom and scroll by mouse leave the chosen width.
    if (m_codeDepth == 0)
        ClearWidth();
    SyncScrollBar();
    // With marks off but some still drawn, UpdateMarks removes them; with none drawn, it is
    // skipped.
    if (m_marksShown || !m_marks.isEmpty())
        UpdateMarks();
    ScheduleFetch();
    RequestReplot();
    emit viewChanged();
}

// ---- series ----

void TTrendChartView::AddSeries(const QColor &color, const QString &title, TValueFormat format)
{
    TGraphs g;
    g.title = title;
    g.format = format;
    // The envelope lies behind every line.
    g.low = m_chart->addGraph();
    // High is channel-filled down to low, which paints the band; neither has a pen, so only the
    // fill shows.
    g.high = new TEnvelopeBand(m_chart->xAxis, m_chart->yAxis);
    for (QCPGraph *graph : {g.low, g.high}) {
        graph->setLayer(kEnvelopeLayer);
        graph->setPen(Qt::NoPen);
        graph->removeFromLegend();
        graph->setSelectable(QCP::stNone);
    }
    QColor fill = color;
    // Alpha 55 of 255 keeps the band faint, so the line stays readable over it.
    fill.setAlpha(55);
    g.high->setBrush(fill);
    g.high->setChannelFillGraph(g.low);
    g.line = m_chart->addGraph();
    g.line->setPen(QPen(color, 1));
    g.line->setName(title);
    g.line->setAdaptiveSampling(true);
    m_graphs.push_back(g);
}

void TTrendChartView::ClearSeries()
{
    // Removes all three graphs of every series; new series are indexed from 0 again.
    for (const TGraphs &g : m_graphs)
        for (QCPGraph *graph : {g.line, g.low, g.high})
            m_chart->removeGraph(graph);
    m_graphs.clear();
}

void TTrendChartView::SetSeries(int series, const QString &title, TValueFormat format)
{
    if (series < 0 || series >= int(m_graphs.size()))
        return;
    TGraphs &g = m_graphs[std::size_t(series)];
    g.title = title;
    g.format = format;
    g.line->setName(title);
}

QCPGraph *TTrendChartView::Line(int series) const
{
    return series >= 0 && series < int(m_graphs.size()) ? m_graphs[std::size_t(series)].line
                                                        : nullptr;
}

const QString &TTrendChartView::Title(int series) const
{
    // at throws on a bad index, unlike the other accessors, which return a default.
    return m_graphs.at(std::size_t(series)).title;
}

void TTrendChartView::SetSeriesVisible(int series, bool visible)
{
    if (series < 0 || series >= int(m_graphs.size()))
        return;
    TGraphs &g = m_graphs[std::size_t(series)];
    g.visible = visible;
    for (QCPGraph *graph : {g.line, g.low, g.high})
        graph->setVisible(visible);
}

bool TTrendChartView::SeriesVisible(int series) const
{
    return series >= 0 && series < int(m_graphs.size()) && m_graphs[std::size_t(series)].visible;
}

QString TTrendChartView::ValueText(int series, double value) const
{
    if (series < 0 || series >= int(m_graphs.size()))
        return FloatToStr(value);
    return m_graphs[std::size_t(series)].format.Text(value);
}

void TTrendChartView::OnSeriesChanged(int series)
{
    if (series < 0 || series >= int(m_graphs.size()))
        return;
    // set(…, true) skips sorting, so the feed's shown points must already be in key order; the
    // three vectors share the same index for each point.
    const std::vector<TEnvelopePoint> &shown = m_feed.Shown(series);
    QVector<QCPGraphData> mean(qsizetype(shown.size()));
    QVector<QCPGraphData> low(mean.size());
    QVector<QCPGraphData> high(mean.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const TEnvelopePoint &p = shown[k];
        const double key = PointKey(p);
        mean[qsizetype(k)] = QCPGraphData(key, p.Mean);
        low[qsizetype(k)] = QCPGraphData(key, p.Min);
        high[qsizetype(k)] = QCPGraphData(key, p.Max);
    }
    // A day that could not be read breaks the line: no reading is drawn
    // across it.
    for (const TDamagedDay &day : m_feed.DamagedDays(series)) {
        // A NaN at noon of the damaged day breaks the line and the band there; example: day 45000
        // gives key ChartKey(45000.5).
        const QCPGraphData gap(ChartKey(day.Day + 0.5), qQNaN());
        auto at = std::upper_bound(mean.begin(), mean.end(), gap, qcpLessThanSortKey<QCPGraphData>);
        // No gap goes before the first point or after the last, as there is no line to break; the
        // same index goes into all three vectors, so they stay aligned.
        if (at == mean.begin() || at == mean.end())
            continue;
        const qsizetype i = at - mean.begin();
        mean.insert(i, gap);
        low.insert(i, gap);
        high.insert(i, gap);
    }
    const TGraphs &g = m_graphs[std::size_t(series)];
    g.line->data()->set(mean, true);
    g.low->data()->set(low, true);
    g.high->data()->set(high, true);
    // A new extent can move the scroll position.
    SyncScrollBar();
}

void TTrendChartView::OnPointAdded(int series, double key, double value)
{
    if (series < 0 || series >= int(m_graphs.size()))
        return;
    const TGraphs &g = m_graphs[std::size_t(series)];
    // A live point has no spread, so the band is flat at its value.
    for (QCPGraph *graph : {g.line, g.low, g.high})
        graph->addData(key, value);
    SyncScrollBar();
    if (m_marksShown || !m_marks.isEmpty())
        UpdateMarks();
    RequestReplot();
}

// ---- the axes ----

void TTrendChartView::ApplyWidth(int index)
{
    // Out-of-range indexes fall back to 1 day (index 8); example: index 5 gives 1/24 day, so the
    // axis becomes [upper - 3600, upper].
    if (index < 1 || index > kTrendWidthCount)
        index = kOneDayIndex;
    m_stepIndex = index;
    m_lastWidth = kTrendWidths[index - 1].days;
    {
        // The guard is closed before widthChosen, so listeners see the width set by code and not
        // cleared.
        TCodeChange code(*this);
        const double upper = m_chart->xAxis->range().upper;
        m_chart->xAxis->setRange(upper - m_lastWidth * SecondsPerDay, upper);
    }
    emit widthChosen(index);
}

void TTrendChartView::SyncScrollBar()
{
    double minKey = 0, maxKey = 0;
    m_scrollUpdating = true;
    if (!m_feed.Extent(minKey, maxKey) || maxKey <= minKey) {
        m_scroll->setEnabled(false);
    } else {
        m_scroll->setEnabled(true);
        const double upper = m_chart->xAxis->range().upper;
        // Example: extent 0..1000, view upper edge 750: 100 - round(250 * 100 / 1000) = 75.
        const long position = 100 - std::lround((maxKey - upper) * 100.0 / (maxKey - minKey));
        m_scroll->setValue(int(std::clamp(position, 0L, 100L)));
    }
    m_scrollUpdating = false;
}

void TTrendChartView::ScrollTo(int position)
{
    position = std::clamp(position, 0, 100);
    m_scrollUpdating = true;
    m_scroll->setValue(position);
    m_scrollUpdating = false;
    OnScrollBarMoved(position);
}

void TTrendChartView::OnScrollBarMoved(int position)
{
    double minKey = 0, maxKey = 0;
    if (!m_feed.Extent(minKey, maxKey))
        return;
    // Inverse of SyncScrollBar: position 75 over 0..1000 puts the right edge at 750 and keeps the
    // width.
    const double a = maxKey - (maxKey - minKey) * (100 - position) / 100.0;
    const double width = m_chart->xAxis->range().size();
    TCodeChange code(*this);
    m_chart->xAxis->setRange(a - width, a);
}

void TTrendChartView::CentreOn(TDateTime dt)
{
    const double key = ChartKey(dt);
    const double half = m_chart->xAxis->range().size() / 2;
    {
        TCodeChange code(*this);
        m_chart->xAxis->setRange(key - half, key + half);
    }
    // ClearWidth runs after the guard, so centring drops the chosen width even though the width is
    // unchanged.
    ClearWidth();
}

void TTrendChartView::ShowAllX()
{
    double minKey = 0, maxKey = 0;
    if (!m_feed.Extent(minKey, maxKey)) {
        // Nothing yet: the range's last day, where live points will appear.
        maxKey = ChartKey(m_feed.Range().Stop());
        minKey = maxKey - SecondsPerDay;
    }
    // A single-key extent gets one second, so the range is never empty.
    if (maxKey <= minKey)
        maxKey = minKey + 1;
    TCodeChange code(*this);
    m_chart->xAxis->setRange(minKey, maxKey);
}

void TTrendChartView::SetShowAllYFrom(double lowest, double highest)
{
    // From now on ShowAllY starts from these bounds, so the axis always includes them, even when
    // no series has data.
    m_allYFrom = true;
    m_allYLowest = lowest;
    m_allYHighest = highest;
}

void TTrendChartView::ShowAllY()
{
    bool any = m_allYFrom;
    double lowest = m_allYLowest;
    double highest = m_allYHighest;
    const QCPRange keys = m_chart->xAxis->range();
    for (int i = 0; i < m_feed.Count(); ++i) {
        QCPRange r;
        if (!m_feed.ValueRange(i, keys, r))
            continue;
        lowest = any ? std::min(lowest, r.lower) : r.lower;
        highest = any ? std::max(highest, r.upper) : r.upper;
        any = true;
    }
    if (!any)
        return;
    // A flat range without seeded bounds gets one unit on each side; example: all values 5 give
    // 4..6.
    if (!m_allYFrom && highest <= lowest) {
        lowest -= 1;
        highest += 1;
    }
    SetY(lowest, highest);
}

void TTrendChartView::ShowAllXY()
{
    ShowAllX();
    bool any = false;
    QCPRange all;
    // The values of each series over all its keys, not just the view; unlike FitY, hidden series
    // count too.
    const QCPRange everything(-1e300, 1e300);
    for (int i = 0; i < m_feed.Count(); ++i) {
        QCPRange r;
        if (!m_feed.ValueRange(i, everything, r))
            continue;
        all = any ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
        any = true;
    }
    if (any) {
        if (all.size() <= 0)
            all = QCPRange(all.lower - 1, all.upper + 1);
        SetY(all.lower, all.upper);
    }
    ClearWidth();
}

void TTrendChartView::FitY()
{
    bool any = false;
    QCPRange all;
    for (int i = 0; i < m_feed.Count(); ++i) {
        QCPRange r;
        if (!SeriesVisible(i) || !m_feed.ValueRange(i, m_chart->xAxis->range(), r))
            continue;
        all = any ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
        any = true;
    }
    if (!any)
        return;
    // Adds a 5% margin on each side; example: 10..20 gives 9.5..20.5; a flat range gets ±1.
    const double margin = all.size() > 0 ? all.size() * 0.05 : 1;
    SetY(all.lower - margin, all.upper + margin);
}

void TTrendChartView::SetY(double lower, double upper)
{
    TCodeChange code(*this);
    m_chart->yAxis->setRange(lower, upper);
}

void TTrendChartView::Zoom(double percent)
{
    // The view is pushed before the change, so UndoZoom can return to it.
    m_navigation->Push();
    {
        TCodeChange code(*this);
        // percent is the new span as a share of the old: 200 halves both axes about their centres,
        // and 50 doubles them.
        const double factor = 100.0 / percent;
        m_chart->xAxis->scaleRange(factor, m_chart->xAxis->range().center());
        m_chart->yAxis->scaleRange(factor, m_chart->yAxis->range().center());
    }
    ClearWidth();
}

void TTrendChartView::UndoZoom()
{
    {
        TCodeChange code(*this);
        // Without history, falls back to the whole X extent and m_homeY on the left axis.
        if (!m_navigation->Back()) {
            ShowAllX();
            SetY(m_homeY.lower, m_homeY.upper);
        }
    }
    ClearWidth();
}

void TTrendChartView::ShiftX(double fraction)
{
    m_navigation->Push();
    {
        TCodeChange code(*this);
        m_chart->xAxis->moveRange(m_chart->xAxis->range().size() * fraction);
    }
    m_chart->setFocus();
}

void TTrendChartView::ShiftY(double fraction)
{
    m_navigation->Push();
    {
        TCodeChange code(*this);
        m_chart->yAxis->moveRange(m_chart->yAxis->range().size() * fraction);
    }
    m_chart->setFocus();
}

// ---- data in view ----

QVector<QCPGraphData> TTrendChartView::VisiblePoints(const QCPGraph &graph) const
{
    const QCPRange r = m_chart->xAxis->range();
    const auto data = graph.data();
    QVector<QCPGraphData> points;
    // With expandedRange true, findBegin and findEnd take one point beyond each edge.
    for (auto it = data->findBegin(r.lower, true); it != data->findEnd(r.upper, true); ++it)
        points.push_back(*it);
    return points;
}

std::vector<TCsvSeries> TTrendChartView::VisibleSeries() const
{
    std::vector<TCsvSeries> result;
    const QCPRange r = m_chart->xAxis->range();
    for (int i = 0; i < m_feed.Count(); ++i) {
        if (!SeriesVisible(i))
            continue;
        const QString &title = m_feed.CsvTitle(i);
        TCsvSeries mean{title, {}};
        TCsvSeries low{title + QStringLiteral(" (мин)"), {}};
        TCsvSeries high{title + QStringLiteral(" (макс)"), {}};
        bool buckets = false;
        for (const TEnvelopePoint &p : m_feed.Shown(i)) {
            const double key = PointKey(p);
            // Unlike VisiblePoints, no point beyond the edges is taken.
            if (key < r.lower || key > r.upper)
                continue;
            const TDateTime dt = ChartDateTime(key);
            mean.rows.push_back({dt, p.Mean});
            low.rows.push_back({dt, p.Min});
            high.rows.push_back({dt, p.Max});
            // buckets turns true once any point stands for more than one reading.
            buckets = buckets || p.Count > 1;
        }
        result.push_back(std::move(mean));
        // Over a wide range each row is a bucket: its extremes go along.
        if (buckets) {
            result.push_back(std::move(low));
            result.push_back(std::move(high));
        }
    }
    return result;
}

bool TTrendChartView::ShowsRaw(int series) const
{
    return m_feed.Raw(series, m_chart->xAxis->range());
}

int TTrendChartView::Columns() const
{
    // At least 800 columns, so a narrow window still asks for fine data.
    return std::max(800, m_chart->axisRect()->width());
}

void TTrendChartView::ScheduleFetch()
{
    // No fetch during a whole-range load or without series; an active timer already covers this
    // request.
    if (!m_feed.Loading() && m_feed.Count() > 0 && !m_fetchTimer.isActive())
        m_fetchTimer.start(0);
}

bool TTrendChartView::Fetching() const
{
    return m_fetchTimer.isActive() || m_feed.Busy();
}

bool TTrendChartView::WaitForView(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Events are processed, so the fetch timer and the feed's results can arrive; returns false if
    // still busy at the deadline.
    while ((Fetching() || m_feed.Loading()) && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !Fetching() && !m_feed.Loading();
}

void TTrendChartView::FillReportFrame(TRepGraph &report, const QString &title) const
{
    QCustomPlot *chart = report.Chart();
    CopyAxis(*m_chart->yAxis, *chart->yAxis);
    int digits = 1;
    // Digits come from the window's ticker when it is a TValueTicker, otherwise 1.
    if (auto ticker = m_chart->yAxis->ticker().dynamicCast<TValueTicker>())
        digits = ticker->Digits();
    chart->yAxis->setTicker(QSharedPointer<TValueTicker>::create(digits));

    CopyAxis(*m_chart->xAxis, *chart->xAxis);
    // The keys are local wall time drawn as UTC: the report's ticker must not
    // shift them by the time-zone offset.
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::UTC);
    ticker->setDateTimeFormat(QStringLiteral("dd.MM.yy hh:mm:ss"));
    ticker->setTickCount(m_chart->xAxis->ticker()->tickCount());
    chart->xAxis->setTicker(ticker);

    report.Title.SetText(title);
    const QCPRange r = m_chart->xAxis->range();
    report.FilterDescribe.SetText(QStringLiteral("с ") + ShortDateLongTime(ChartDateTime(r.lower)) +
                                  QStringLiteral(" по ") +
                                  ShortDateLongTime(ChartDateTime(r.upper)));
}

// ---- marks and cursors ----

void TTrendChartView::ShowMarks(bool shown)
{
    m_marksShown = shown;
    UpdateMarks();
    RequestReplot();
}

void TTrendChartView::UpdateMarks()
{
    for (QCPItemText *mark : m_marks)
        m_chart->removeItem(mark);
    m_marks.clear();
    if (!m_marksShown || m_graphs.empty())
        return;
    // At most about forty marks, so a month of points stays readable and fast.
    constexpr int kMaxMarks = 40;
    const QCPRange r = m_chart->xAxis->range();
    const auto data = m_graphs.front().line->data();
    // expandedRange false: only points inside the view get marks.
    const auto begin = data->findBegin(r.lower, false);
    const int count = int(data->findEnd(r.upper, false) - begin);
    const int step = std::max(1, count / kMaxMarks);
    for (int i = 0; i < count; i += step) {
        const QCPGraphData &p = *(begin + i);
        auto *mark = new QCPItemText(m_chart);
        mark->setClipToAxisRect(true);
        mark->position->setCoords(p.key, p.value);
        mark->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        // Marks show the first series' values in that series' format.
        mark->setText(ValueText(0, p.value));
        mark->setPen(QPen(Qt::gray));
        mark->setBrush(QBrush(QColor(255, 255, 225)));
        m_marks << mark;
    }
}

// ---- replots ----

void TTrendChartView::ReplotNow()
{
    m_replotTimer.stop();
    m_chart->replot();
    // The restart starts the interval that RequestReplot measures.
    m_sinceReplot.restart();
    ++m_replots;
}

void TTrendChartView::RequestReplot()
{
    if (m_replotTimer.isActive())
        return;
    // Example: last replot 6 ms ago gives a 10 ms timer; 20 ms ago, or none yet, gives 0. While
    // the timer runs, further requests are absorbed.
    const qint64 since = m_sinceReplot.isValid() ? m_sinceReplot.elapsed() : kReplotIntervalMs;
    m_replotTimer.start(int(std::max<qint64>(0, kReplotIntervalMs - since)));
}

void TTrendChartView::Stop()
{
    // Stops both pending timers, so no replot or fetch fires after this.
    m_replotTimer.stop();
    m_fetchTimer.stop();
}

} // namespace tals
