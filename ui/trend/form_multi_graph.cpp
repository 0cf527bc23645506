/*
 * Runs a trend window of several quantities on a TTrendFrame, one series per item of m_items, with
 * a checkable menu entry per series, a legend under the chart and four status panels. Configure
 * works on the items already in m_items: it builds the entries and series, hooks each holder's
 * live callback, loads the archive range and sets one common Y axis. Live values arrive through
 * OnLivePoint with the item index in the sender's Tag. Each item's Visible flag drives the menu
 * check, the chart line and the report; closing unhooks and clears the items and saves view
 * settings to fMultiGraph.ini.
 */
#include "ui/trend/form_multi_graph.h"

#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "ui/application/user_guide.h"
#include "ui/application/window_position.h"
#include "ui/reports/rep_graph.h"
#include "ui/reports/reports.h"
#include "ui/trend/trend_chart.h"
#include "ui/trend/trend_chart_view.h"
#include "ui/trend/trend_cursors.h"
#include "ui/trend/trend_status.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace tals {

// Unpacks a TColor with red in the low byte and blue in the third: 0x0080FF gives red 255, green
// 128, blue 0; the top byte is ignored.
QColor SeriesQColor(TColor color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

QString TFormMultiGraph::IniPath(const QString &programDir)
{
    return IniFilePath(programDir, QStringLiteral("fMultiGraph.ini"));
}

TFormMultiGraph::TFormMultiGraph(TTrendContext context, QWidget *parent)
    : QMainWindow(parent), m_frame(*this, std::move(context))
{
    setObjectName(QStringLiteral("FormMultiGraph"));
    SetHelpChapter(this, QStringLiteral("60-archive-trends"));
    setWindowTitle(QStringLiteral("Графики"));
    resize(980, 600);

    // The legend under the chart, in the button-face colour.
    TTrendChartView &view = m_frame.View();
    QCustomPlot *chart = view.Chart();
    chart->legend->setVisible(true);
    chart->legend->setBrush(palette().color(QPalette::Button));
    chart->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    // The legend takes row 1 of the layout, under the plot; its tiny stretch factor leaves nearly
    // all the height to the plot row.
    chart->plotLayout()->addElement(1, 0, chart->legend);
    chart->plotLayout()->setRowStretchFactor(1, 0.001);
    // "Показать все по Y" starts from 100 and 0.
    view.SetShowAllYFrom(100, 0);

    // Kept hidden; per-series toggling goes through the entries Configure adds.
    m_frame
        .AddAction(QStringLiteral("actSeriesVisibleChange"),
                   QStringLiteral("Изменить видимость графика"),
                   QStringLiteral("Изменить видимость графика"), {})
        ->setVisible(false);
    m_frame.AddAction(QStringLiteral("actSeriesAllShow"), QStringLiteral("Показать все"),
                      QStringLiteral("Показать все графики"), [this] { SetAllVisible(true); });
    m_frame.AddAction(QStringLiteral("actSeriesAllHide"), QStringLiteral("Скрыть все"),
                      QStringLiteral("Скрыть все графики"), [this] { SetAllVisible(false); });
    // The series' entries follow when the items are configured.
    m_seriesMenu = new QMenu(QStringLiteral("Графики"), menuBar());
    m_seriesMenu->setObjectName(QStringLiteral("miGraphs"));
    m_frame.AddActions(m_seriesMenu, {"actSeriesAllShow", "actSeriesAllHide", "|"});
    m_frame.CreateMenusAndToolBar({.chartMenu = QStringLiteral("Параметры"), .menu = m_seriesMenu});
    // Four panels; index 2 is the point read-out used by ShowSnap.
    m_frame.CreatePanels(
        {{QStringLiteral("Диапазон с 88.88.8888 88:88:88 по: 88.88.8888 88:88:88"), 295},
         {QStringLiteral("Интервал"), 270},
         {QStringLiteral("Точка на графике"), 300},
         {QString(), 50}});

    connect(&m_frame.Feed(), &TTrendFeed::loaded, this, [this](bool cancelled) {
        if (cancelled)
            return;
        // Each empty series after an uncancelled load gets its own warning, headed by the item's
        // title.
        for (int i = 0; i < m_frame.Feed().Count() && i < m_items.Count(); ++i)
            if (m_frame.Feed().Empty(i))
                Dialogs().Message(m_items.Item(i).Holder().Description().Title +
                                      QStringLiteral("\rОтсутствуют данные"),
                                  TDialogIcon::Warning);
    });
    connect(&view.Cursors(), &TTrendCursors::snapped, this, &TFormMultiGraph::ShowSnap);
    // Reapplying each item's stored visibility also resets its markers to the new points setting.
    connect(&m_frame, &TTrendFrame::pointsChanged, this, [this] {
        for (int i = 0; i < m_frame.Feed().Count() && i < m_items.Count(); ++i)
            SetSeriesVisible(i, m_items.Item(i).Visible);
    });
    connect(&m_frame, &TTrendFrame::reportRequested, this, [this] {
        if (TRepMultiGraph *report = PrepareReport())
            report->Preview(this);
    });
    // DetachHolders also clears m_items, so after closing every loop bounded by the item count
    // does nothing.
    connect(&m_frame, &TTrendFrame::closing, this, [this] {
        DetachHolders();
        TIniFile ini(IniPath(m_frame.Context().programDir));
        m_frame.WriteViewSettings(ini);
        ini.UpdateFile();
    });
}

TFormMultiGraph::~TFormMultiGraph()
{
    // Repeats the unhooking; if closing already ran, m_items is empty and this loops over nothing.
    DetachHolders();
}

// ---- configuration ----

void TFormMultiGraph::Configure(const QString &caption, TDateTime start, TDateTime stop)
{
    RestoreWindowPlacement(*this);
    setWindowTitle(caption);
    m_frame.Feed().Range().SetRange(start, stop);

    // One "Графики" entry per item, checked.
    for (int i = 0; i < m_items.Count(); ++i) {
        auto *entry = new QAction(m_items.Item(i).Holder().Description().Title, this);
        entry->setObjectName(QStringLiteral("miGraph%1").arg(i));
        entry->setCheckable(true);
        entry->setChecked(true);
        entry->setData(i);
        connect(entry, &QAction::triggered, this, [this, i] { SeriesVisibleChange(i); });
        m_seriesMenu->addAction(entry);
        m_seriesEntries << entry;
    }
    CreateSeries();
    // Bound before the archive is read: the readings of the loading time are kept.
    for (int i = 0; i < m_items.Count(); ++i)
        m_items.Item(i).Holder().OnOutputSet = [this](TIOData *sender) { OnLivePoint(sender); };
    m_frame.LoadRange();
    SetupYAxis();

    m_frame.ShowBySettings(TIniFile(IniPath(m_frame.Context().programDir)));
}

void TFormMultiGraph::CreateSeries()
{
    // Each line is named by item order: item 0 gives Series1, item 1 Series2.
    m_frame.ClearSeries();
    for (int i = 0; i < m_items.Count(); ++i) {
        const TMGCollectionItem &item = m_items.Item(i);
        const TDescriptionOfDouble &d = item.Holder().Description();
        const int index = m_frame.AddSeries(
            item.ArchiveName, SeriesQColor(item.SeriesColor), d.Title,
            d.Dimension.trimmed().isEmpty() ? d.Title
                                            : d.Title + QStringLiteral(", ") + d.Dimension,
            TValueFormat::Of(d));
        m_frame.View().Line(index)->setObjectName(QStringLiteral("Series%1").arg(i + 1));
    }
}

void TFormMultiGraph::OnLivePoint(TIOData *sender)
{
    // The range mode shows the archive only.
    if (m_frame.Mode() != TTrendFrame::mLive)
        return;
    // Any exception from reading the value or adding the point is caught and the reading dropped;
    // m_items.Changed runs only for an accepted point.
    try {
        // The sender's Tag is taken as the item index; a null sender or a Tag outside the items or
        // the feed is ignored.
        const int i = sender ? sender->Tag : -1;
        if (i < 0 || i >= m_items.Count() || i >= m_frame.Feed().Count())
            return;
        // The time the device model received the value, not the time of drawing.
        if (m_frame.AddLivePoint(i, ChartKey(sender->TimeStamp()), sender->Output().ToDouble()))
            m_items.Changed(i);
    } catch (...) {
    }
}

void TFormMultiGraph::SetupYAxis()
{
    // Min and max start from 0, so the range always includes 0: items 10 .. 50 and -5 .. 20 give
    // -5 .. 50. Digits are the largest among items that have any.
    int digits = 0;
    m_yMin = 0;
    m_yMax = 0;
    QString title;
    for (int i = 0; i < m_items.Count(); ++i) {
        const TDescriptionOfDouble &d = m_items.Item(i).Holder().Description();
        if (d.Digits != TValueFormat::kNoDigits)
            digits = std::max<int>(digits, d.Digits);
        m_yMin = std::min(m_yMin, d.Min());
        m_yMax = std::max(m_yMax, d.Max());
        // A separator is added only after a non-blank title, so a blank first title leaves no
        // leading comma.
        if (!title.trimmed().isEmpty())
            title += QStringLiteral(", ");
        title += d.Title;
    }
    TTrendChartView &view = m_frame.View();
    view.Chart()->yAxis->setLabel(title);
    view.SetY(m_yMin, m_yMax);
    view.SetHomeY(m_yMin, m_yMax);
    if (auto ticker = view.Chart()->yAxis->ticker().dynamicCast<TValueTicker>())
        ticker->SetDigits(digits);
}

// ---- series visibility ----

void TFormMultiGraph::SetSeriesVisible(int index, bool visible)
{
    // Out-of-range indices are ignored; the flag, chart line, markers and menu check change
    // together, then a replot is requested.
    if (index < 0 || index >= m_frame.Feed().Count() || index >= m_items.Count())
        return;
    TTrendChartView &view = m_frame.View();
    QCPGraph *graph = view.Line(index);
    m_items.Item(index).Visible = visible;
    view.SetSeriesVisible(index, visible);
    const QColor color = SeriesQColor(m_items.Item(index).SeriesColor);
    // Markers appear only on a visible series while points are shown.
    graph->setScatterStyle(visible && m_frame.PointsShown()
                               ? QCPScatterStyle(QCPScatterStyle::ssSquare, color, color, 1)
                               : QCPScatterStyle());
    if (index < m_seriesEntries.size())
        m_seriesEntries[index]->setChecked(visible);
    view.RequestReplot();
}

void TFormMultiGraph::SeriesVisibleChange(int index)
{
    if (index < 0 || index >= m_items.Count())
        return;
    // The entry has toggled its own check mark.
    const bool visible =
        index < m_seriesEntries.size() ? m_seriesEntries[index]->isChecked() : true;
    SetSeriesVisible(index, visible);
}

void TFormMultiGraph::SetAllVisible(bool visible)
{
    for (int i = 0; i < m_frame.Feed().Count(); ++i)
        SetSeriesVisible(i, visible);
}

// ---- read-out, report ----

void TFormMultiGraph::ShowSnap(const TTrendSnap &snap)
{
    // Each series in the legend with its value at the mouse's time.
    const TTrendChartView &view = m_frame.View();
    for (int i = 0; i < m_frame.Feed().Count() && i < m_items.Count(); ++i) {
        const TDescriptionOfDouble &d = m_items.Item(i).Holder().Description();
        TTrendSnap at;
        // Each legend name gets the value of that series' point nearest the mouse's time, or falls
        // back to the bare title when there is no snap or no nearest point.
        if (snap.series >= 0 && m_frame.Feed().Nearest(i, ChartKey(snap.time), at))
            view.Line(i)->setName(d.Title + QStringLiteral(": ") + view.ValueText(i, at.value) +
                                  QLatin1Char(' ') + d.Dimension);
        else
            view.Line(i)->setName(d.Title);
    }
    QLabel *panel = m_frame.Status().Panel(2);
    if (!panel)
        return;
    // Panel 2 shows the snapped series only; no snap or an index beyond the items clears it.
    if (snap.series < 0 || snap.series >= m_items.Count()) {
        panel->clear();
        return;
    }
    const TDescriptionOfDouble &d = m_items.Item(snap.series).Holder().Description();
    panel->setText(ToQDateTime(snap.time).toString(QStringLiteral("dd.MM.yy HH:mm:ss")) +
                   QLatin1Char(' ') + d.Title + QLatin1Char(' ') +
                   view.ValueText(snap.series, snap.value) + QLatin1Char(' ') + d.Dimension);
}

TRepMultiGraph *TFormMultiGraph::PrepareReport()
{
    TReports *reports = m_frame.Context().reports;
    if (!reports)
        return nullptr;
    // The shared TRepMultiGraph is refilled from scratch on each call.
    TRepMultiGraph &report = reports->Get<TRepMultiGraph>();
    QCustomPlot *chart = report.Chart();
    // Series1 stays (the report owns it); series of an earlier filling go.
    for (int i = chart->graphCount() - 1; i >= 0; --i)
        if (chart->graph(i) != report.Series())
            chart->removeGraph(i);
    // Series1 is emptied, hidden and taken off the legend; it stays so when no item is visible.
    report.Series()->data()->clear();
    report.Series()->setVisible(false);
    report.Series()->removeFromLegend();

    const TTrendChartView &view = m_frame.View();
    bool first = true;
    for (int i = 0; i < m_frame.Feed().Count() && i < m_items.Count(); ++i) {
        if (!m_items.Item(i).Visible)
            continue;
        // The first visible item reuses Series1, the rest get new graphs, each in its screen
        // line's colour with markers of size 3 when points are shown.
        QCPGraph *series = first ? report.Series() : chart->addGraph();
        first = false;
        const QColor color = view.Line(i)->pen().color();
        series->setPen(QPen(color, 1));
        series->setScatterStyle(m_frame.PointsShown()
                                    ? QCPScatterStyle(QCPScatterStyle::ssSquare, color, color, 3)
                                    : QCPScatterStyle());
        series->setName(m_items.Item(i).Holder().Description().Title);
        series->setVisible(true);
        series->addToLegend();
        // Only the points visible on screen, passed as already sorted.
        series->data()->set(view.VisiblePoints(*view.Line(i)), true);
    }
    chart->legend->setVisible(true);
    view.FillReportFrame(report, windowTitle());
    return &report;
}

void TFormMultiGraph::DetachHolders()
{
    // Callbacks are cleared before the items are dropped.
    for (int i = 0; i < m_items.Count(); ++i)
        m_items.Item(i).Holder().OnOutputSet = nullptr;
    m_items.Clear();
}

} // namespace tals
