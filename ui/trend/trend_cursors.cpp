/*
 * Turns mouse moves and clicks over the trend chart into a read-out. Each move snaps a tracer to
 * the visible series point nearest on screen and announces it. Each click stores that snap as a
 * cursor. Up to two cursors get dashed vertical lines and a text box with the span, the value
 * change and the minimum, maximum and count-weighted mean of the first cursor's series between
 * them.
 */
#include "ui/trend/trend_cursors.h"

#include "ui/trend/trend_chart.h"
#include "ui/trend/trend_chart_view.h"
#include "ui/trend/trend_navigation.h"

#include <qcustomplot.h>

#include <cmath>

namespace tals {

namespace {

// "1 д 02:03:04" or "02:03:04".
QString SpanText(double seconds)
{
    // The absolute value makes a reversed span read the same. For example, 93784 s gives 1 day,
    // hours 93784/3600 % 24 = 2, minutes 1563 % 60 = 3 and seconds 4.
    const qint64 s = std::llround(std::abs(seconds));
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(s / 3600 % 24, 2, 10, QLatin1Char('0'))
                             .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 86400 ? QStringLiteral("%1 д ").arg(s / 86400) + time : time;
}

} // namespace

TTrendCursors::TTrendCursors(const TTrendFeed &feed, TTrendChartView &view)
    : QObject(&view), m_feed(feed), m_view(view), m_chart(view.Chart())
{
    // Both items start hidden. The text box uses axis-rect ratio coordinates, so it stays in the
    // top-left corner however the axes move.
    m_tracer = new QCPItemTracer(m_chart);
    m_tracer->setStyle(QCPItemTracer::tsCircle);
    m_tracer->setSize(9);
    m_tracer->setPen(QPen(QColor(200, 40, 40), 1.5));
    m_tracer->setVisible(false);
    m_cursorText = new QCPItemText(m_chart);
    m_cursorText->setObjectName(QStringLiteral("CursorText"));
    m_cursorText->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_cursorText->position->setCoords(0.005, 0.01);
    m_cursorText->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_cursorText->setTextAlignment(Qt::AlignLeft);
    m_cursorText->setPadding(QMargins(4, 2, 4, 2));
    m_cursorText->setBrush(QColor(255, 255, 235, 230));
    m_cursorText->setPen(QPen(Qt::gray));
    m_cursorText->setVisible(false);

    connect(m_chart, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent *event) { HoverAt(event->pos()); });
    connect(&view.Navigation(), &TTrendNavigation::clicked, this, &TTrendCursors::ClickAt);
}

bool TTrendCursors::HoverAt(const QPoint &pos)
{
    // Outside the plotting area the snap is reset and announced, but changed is not emitted.
    if (!m_chart->axisRect()->rect().contains(pos)) {
        m_tracer->setVisible(false);
        m_snap = {};
        emit snapped(m_snap);
        return false;
    }
    const double key = m_chart->xAxis->pixelToCoord(pos.x());
    // The series whose nearest point lies nearest to the mouse on the screen.
    TTrendSnap best;
    double bestDistance = 0;
    for (int i = 0; i < m_feed.Count(); ++i) {
        TTrendSnap snap;
        if (!m_view.SeriesVisible(i) || !m_feed.Nearest(i, key, snap))
            continue;
        // The distance is measured in pixels on both axes, so the pick matches what the eye sees
        // whatever the scales. The squared distance is enough for comparing.
        const double dx = m_chart->xAxis->coordToPixel(ChartKey(snap.time)) - pos.x();
        const double dy = m_chart->yAxis->coordToPixel(snap.value) - pos.y();
        const double distance = dx * dx + dy * dy;
        // best starts with a negative series, so the first snap found is always taken.
        if (best.series < 0 || distance < bestDistance) {
            best = snap;
            bestDistance = distance;
        }
    }
    m_snap = best;
    if (best.series >= 0) {
        m_tracer->position->setCoords(ChartKey(best.time), best.value);
        m_tracer->setVisible(true);
    } else {
        m_tracer->setVisible(false);
    }
    emit snapped(m_snap);
    emit changed();
    return true;
}

void TTrendCursors::ClickAt(const QPoint &pos)
{
    // Clearing comes before the hover, so a third click away from any point leaves no cursors at
    // all.
    if (m_cursors.size() >= 2)
        m_cursors.clear();
    if (HoverAt(pos) && m_snap.series >= 0)
        m_cursors.push_back(m_snap);
    UpdateCursorItems();
    emit changed();
}

QString TTrendCursors::CursorSpanText() const
{
    if (m_cursors.size() < 2)
        return {};
    TTrendSnap a = m_cursors[0];
    TTrendSnap b = m_cursors[1];
    const int series = a.series;
    // The second cursor's value on the first cursor's series.
    if (b.series != series)
        m_feed.Nearest(series, ChartKey(b.time), b);
    // Ordering by time gives the interval for the statistics and measures Δ from the earlier
    // cursor.
    if (b.time < a.time)
        std::swap(a, b);
    double min = 0, max = 0, sum = 0;
    qint64 count = 0;
    for (const TEnvelopePoint &p : m_feed.Shown(series)) {
        const double key = PointKey(p);
        // The small tolerance keeps points lying at the cursors' own keys despite rounding.
        if (key < ChartKey(a.time) - 1e-3 || key > ChartKey(b.time) + 1e-3)
            continue;
        min = count == 0 ? p.Min : std::min(min, p.Min);
        max = count == 0 ? p.Max : std::max(max, p.Max);
        // The mean is weighted by each point's Count: means 10 over 2 readings and 20 over 1 give
        // 40 / 3 ≈ 13.3.
        sum += p.Mean * double(p.Count);
        count += p.Count;
    }
    QString text = m_view.Title(series) + QStringLiteral(": Δt ") +
                   SpanText((b.time - a.time) * SecondsPerDay) + QStringLiteral("   Δ ") +
                   m_view.ValueText(series, b.value - a.value);
    if (count > 0)
        text += QStringLiteral("\nмин ") + m_view.ValueText(series, min) +
                QStringLiteral("   макс ") + m_view.ValueText(series, max) +
                QStringLiteral("   среднее ") + m_view.ValueText(series, sum / double(count));
    return text;
}

void TTrendCursors::UpdateCursorItems()
{
    // Keeps exactly one line item per cursor, removing surplus items from the chart.
    while (m_cursorLines.size() > int(m_cursors.size()))
        m_chart->removeItem(m_cursorLines.takeLast());
    while (m_cursorLines.size() < int(m_cursors.size())) {
        auto *line = new QCPItemStraightLine(m_chart);
        line->setPen(QPen(QColor(200, 40, 40), 1, Qt::DashLine));
        m_cursorLines << line;
    }
    for (int i = 0; i < m_cursorLines.size(); ++i) {
        const double key = ChartKey(m_cursors[std::size_t(i)].time);
        // Two points with the same key define a vertical line through the cursor's time.
        m_cursorLines[i]->point1->setCoords(key, 0);
        m_cursorLines[i]->point2->setCoords(key, 1);
    }
    const QString text = CursorSpanText();
    m_cursorText->setText(text);
    m_cursorText->setVisible(!text.isEmpty());
}

} // namespace tals
