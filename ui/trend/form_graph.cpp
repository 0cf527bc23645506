/*
 * Runs a single-quantity trend window on a TTrendFrame, which holds the feed, chart view, cursors,
 * status panels and actions. The window keeps its own TIODouble holder: Open assigns the device
 * holder to it, links it as source and loads the archive range, and each output set on the holder
 * reaches OnLivePoint to add a live point. A second graph, Series2, mirrors Series1's data while
 * points are shown. Closing unhooks the holder and writes the view settings and YRange to
 * fGraph.ini; PrepareReport fills the shared TRepGraph from what is visible.
 */
#include "ui/trend/form_graph.h"

#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "ui/application/main_services.h"
#include "ui/application/user_guide.h"
#include "ui/application/window_position.h"
#include "ui/reports/rep_graph.h"
#include "ui/reports/reports.h"
#include "ui/trend/trend_chart.h"
#include "ui/trend/trend_chart_view.h"
#include "ui/trend/trend_cursors.h"
#include "ui/trend/trend_status.h"

#include <QLabel>

namespace tals {

// All trend windows share one settings file, fGraph.ini, whatever their slot.
QString TFormGraph::IniPath(const QString &programDir)
{
    return IniFilePath(programDir, QStringLiteral("fGraph.ini"));
}

TFormGraph::TFormGraph(TTrendContext context, QWidget *parent)
    : QMainWindow(parent), m_frame(*this, std::move(context)),
      m_holder(std::make_unique<TIODouble>())
{
    setObjectName(QStringLiteral("FormGraph"));
    SetHelpChapter(this, QStringLiteral("60-archive-trends"));
    setWindowTitle(QStringLiteral("График"));

    // Default description for the series added below, until Open assigns the device holder's.
    TDescriptionOfDouble &d = m_holder->Description();
    d.Title = QStringLiteral("Значение");
    d.Hint = QStringLiteral("Значение параметра");
    d.Dimension.clear();
    d.SetRange(0, 100);
    d.Precision = 10;
    d.Digits = TValueFormat::kNoDigits;

    TTrendChartView &view = m_frame.View();
    m_frame.AddSeries(QString(), QColor(0, 0, 255), d.Title, d.Title, TValueFormat::Of(d));
    // Series1 is the frame's first line; Series2 is a bare graph of the same chart outside the
    // frame's series, hidden and off the legend, with blue square markers on a red pen.
    m_series1 = view.Line(0);
    m_series1->setObjectName(QStringLiteral("Series1"));
    m_series2 = view.Chart()->addGraph();
    m_series2->setObjectName(QStringLiteral("Series2"));
    m_series2->setPen(QPen(QColor(255, 0, 0), 1));
    m_series2->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssSquare, QColor(0, 0, 255), QColor(0, 0, 255), 1));
    m_series2->setAdaptiveSampling(true);
    m_series2->setVisible(false);
    m_series2->removeFromLegend();

    m_frame.AddAction(QStringLiteral("actYRangeChange"), QStringLiteral("Изменить диапазон Y"),
                      QStringLiteral("Изменить диапазон Y"), [this] { ChangeYRange(); });
    m_frame.AddAction(QStringLiteral("actYRangeSet"), QStringLiteral("Установить диапазон Y"),
                      QStringLiteral("Установить диапазон Y"), [this] { SetYRange(); });
    m_frame.AddAction(QStringLiteral("actSet4Milimeters"), QStringLiteral("Размах 4 мм"),
                      QStringLiteral("Размах 4 мм"), [this] { Set4Milimeters(); });
    m_frame.CreateMenusAndToolBar({.interval = {"actYRangeChange", "actYRangeSet", "|"},
                                   .chartMenu = QStringLiteral("График"),
                                   .toolBar = {"actYRangeSet", "|"}});
    // Panels are addressed by index later: 2 is the Y span, 3 the current value, 4 the point under
    // the cursor.
    m_frame.CreatePanels(
        {{QStringLiteral("Диапазон с 88.88.88 88:88:88 по: 88.88.88 88:88:88"), 300},
         {QStringLiteral("Интервал"), 300},
         {QStringLiteral("Размах"), 100},
         {QStringLiteral("Текущее значение"), 100},
         {QStringLiteral("Точка на графике"), 300},
         {QString(), 50}});

    TTrendFeed &feed = m_frame.Feed();
    // Whenever the feed changes Series1, a shown Series2 gets a full fresh copy of it.
    connect(&feed, &TTrendFeed::seriesChanged, this, [this] {
        if (m_frame.PointsShown())
            m_series2->data()->set(*m_series1->data());
    });
    connect(&feed, &TTrendFeed::loaded, this, [this](bool cancelled) {
        // A finished, not cancelled load with no data for series 0 warns the user.
        if (!cancelled && m_frame.Feed().Empty(0))
            Dialogs().Message(QStringLiteral("Отсутствуют данные"), TDialogIcon::Warning);
    });
    connect(&view, &TTrendChartView::viewChanged, this, &TFormGraph::ShowYSpan);
    connect(&view.Cursors(), &TTrendCursors::snapped, this, &TFormGraph::ShowSnap);
    connect(&m_frame, &TTrendFrame::pointsChanged, this, &TFormGraph::ApplyPoints);
    connect(&m_frame, &TTrendFrame::followStarted, this, &TFormGraph::Set4Milimeters);
    connect(&m_frame, &TTrendFrame::reportRequested, this, [this] {
        if (TRepGraph *report = PrepareReport())
            report->Preview(this);
    });
    connect(&m_frame, &TTrendFrame::closing, this, [this] {
        DetachHolder();
        SaveSettings();
    });
    m_holder->OnOutputSet = [this](TIOData *) { OnLivePoint(); };
}

TFormGraph::~TFormGraph()
{
    DetachHolder();
}

// ---- opening and live points ----

void TFormGraph::Open(int slot, const QString &archiveName, TIODouble &deviceHolder,
                      const QString &caption, TDateTime start, TDateTime stop)
{
    m_slot = slot;
    // The slot becomes part of the object name, e.g. slot 3 gives FormGraph3, set before the
    // window placement is restored.
    setObjectName(QStringLiteral("FormGraph%1").arg(slot));
    RestoreWindowPlacement(*this);
    setWindowTitle(caption);
    m_archiveName = archiveName;
    m_yRange = 0;
    m_frame.Feed().Range().SetRange(start, stop);
    // The holder follows the device before the archive is read, so that no
    // reading of the loading time is lost.
    m_holder->Assign(deviceHolder);
    m_holder->SetSource(&deviceHolder, false);
    const TDescriptionOfDouble &d = m_holder->Description();
    // The series label gets the dimension only when it is not blank: title T and dimension mm give
    // "T, mm", a blank dimension gives just "T".
    m_frame.SetSeries(
        0, archiveName, d.Title,
        d.Dimension.trimmed().isEmpty() ? d.Title : d.Title + QStringLiteral(", ") + d.Dimension,
        TValueFormat::Of(d));
    m_frame.LoadRange();

    TTrendChartView &view = m_frame.View();
    view.Chart()->yAxis->setLabel(d.Title + QStringLiteral(", ") + d.Dimension);
    // The current Y is set only when Min is not above Max; the home Y is always taken from the
    // description.
    if (d.Min() <= d.Max())
        view.SetY(d.Min(), d.Max());
    view.SetHomeY(d.Min(), d.Max());
    // A description without digits shows the Y ticks with 0 decimals.
    if (auto ticker = view.Chart()->yAxis->ticker().dynamicCast<TValueTicker>())
        ticker->SetDigits(d.Digits == TValueFormat::kNoDigits ? 0 : d.Digits);

    const TIniFile ini(IniPath(m_frame.Context().programDir));
    m_yRange = ini.ReadFloat(TTrendFrame::kSettingsSection, QStringLiteral("YRange"), 0);
    m_frame.ShowBySettings(ini);
}

void TFormGraph::OnLivePoint()
{
    // The range mode shows the archive only.
    if (m_frame.Mode() != TTrendFrame::mLive)
        return;
    // Exceptions from reading or adding the value are caught and dropped, so that reading is
    // simply skipped.
    try {
        const double value = m_holder->Output().ToDouble();
        // Panel 3 shows the value formatted with the description's precision and digits, or
        // nothing when it has no digits.
        if (QLabel *panel = m_frame.Status().Panel(3)) {
            const TDescriptionOfDouble &d = m_holder->Description();
            panel->setText(d.Digits == TValueFormat::kNoDigits
                               ? QString()
                               : FloatToStrF(value, ffNumber, d.Precision, d.Digits));
        }
        // The key is the feed range's current time, not a device timestamp.
        const double key = ChartKey(m_frame.Feed().Range().Now());
        // When the frame rejects the point, Series2 and the follow step are skipped too.
        if (!m_frame.AddLivePoint(0, key, value))
            return;
        if (m_frame.PointsShown())
            m_series2->addData(key, value);
        if (m_frame.Follow())
            Set4Milimeters();
    } catch (...) {
    }
}

// ---- Y tools ----

void TFormGraph::Set4Milimeters()
{
    // Recentres Y on the holder's value only when it has left the visible range, keeping the span:
    // range 0 .. 10 and value 15 give 10 .. 20.
    const double value = m_holder->Output().ToDouble();
    TTrendChartView &view = m_frame.View();
    const QCPRange r = view.Chart()->yAxis->range();
    if (value >= r.lower && value <= r.upper)
        return;
    const double half = r.size() / 2;
    view.SetY(value - half, value + half);
    view.ClearWidth();
}

void TFormGraph::ChangeYRange()
{
    TUserInput *input = m_frame.Context().input;
    if (!input)
        return;
    const TDescriptionOfDouble &d = m_holder->Description();
    double value = m_yRange;
    // Decimals for the prompt: 3 without digits, else the description's digits capped at 10.
    const int decimals = d.Digits == TValueFormat::kNoDigits ? 3 : std::min<int>(d.Digits, 10);
    if (!input->TryInputDouble(QStringLiteral("Введите"), QStringLiteral("Диапазон Y"), decimals,
                               value, 0, 3))
        return;
    // The entered span is kept only when positive and no wider than the description's range; for 0
    // .. 100, an entry of 150 or 0 leaves YRange unchanged.
    if (value > 0 && value <= d.Max() - d.Min())
        m_yRange = value;
}

void TFormGraph::SetYRange()
{
    // YRange 0 means none was set and the command does nothing; otherwise Y is centred on the
    // current value, e.g. value 40 and YRange 10 give 35 .. 45.
    if (m_yRange == 0)
        return;
    const double value = m_holder->Output().ToDouble();
    m_frame.View().SetY(value - m_yRange / 2, value + m_yRange / 2);
    m_frame.View().ClearWidth();
}

// Showing copies Series1's whole data into Series2; hiding clears it so the hidden graph holds no
// points.
void TFormGraph::ApplyPoints(bool shown)
{
    if (shown) {
        m_series2->data()->set(*m_series1->data());
        m_series2->setVisible(true);
    } else {
        m_series2->data()->clear();
        m_series2->setVisible(false);
    }
}

// ---- panels ----

QString TFormGraph::ValueText(double value) const
{
    return TValueFormat::Of(m_holder->Description()).Text(value);
}

void TFormGraph::ShowYSpan()
{
    // The span is the Y range's size, formatted like values, with the dimension appended directly:
    // 20 .. 70 gives 50 followed by the dimension.
    if (QLabel *panel = m_frame.Status().Panel(2))
        panel->setText(ValueText(m_frame.View().Chart()->yAxis->range().size()) +
                       m_holder->Description().Dimension);
}

void TFormGraph::ShowSnap(const TTrendSnap &snap)
{
    QLabel *panel = m_frame.Status().Panel(4);
    if (!panel)
        return;
    if (snap.series < 0) {
        panel->clear();
        return;
    }
    const TDescriptionOfDouble &d = m_holder->Description();
    QString text = ToQDateTime(snap.time).toString(QStringLiteral("dd.MM.yy HH:mm:ss")) +
                   QLatin1Char(' ') + d.Title + QLatin1Char(' ') + ValueText(snap.value);
    if (d.Digits != TValueFormat::kNoDigits)
        text += QStringLiteral(", ") + d.Dimension;
    panel->setText(text);
}

// ---- report, settings ----

TRepGraph *TFormGraph::PrepareReport()
{
    // The report is the one shared TRepGraph; each call overwrites what an earlier window put into
    // it.
    TReports *reports = m_frame.Context().reports;
    if (!reports)
        return nullptr;
    TRepGraph &report = reports->Get<TRepGraph>();
    m_frame.View().FillReportFrame(report, windowTitle());
    QCPGraph *series = report.Series();
    // Only points visible on screen go to the report, marked as sorted; markers there are size 3,
    // against size 1 for Series2 on screen.
    series->data()->set(m_frame.View().VisiblePoints(*m_series1), true);
    series->setPen(QPen(QColor(0, 0, 255), 1));
    series->setScatterStyle(
        m_frame.PointsShown()
            ? QCPScatterStyle(QCPScatterStyle::ssSquare, QColor(0, 0, 255), QColor(0, 0, 255), 3)
            : QCPScatterStyle());
    series->setVisible(true);
    return &report;
}

void TFormGraph::SaveSettings()
{
    TIniFile ini(IniPath(m_frame.Context().programDir));
    m_frame.WriteViewSettings(ini);
    ini.WriteFloat(TTrendFrame::kSettingsSection, QStringLiteral("YRange"), m_yRange);
    ini.UpdateFile();
}

void TFormGraph::DetachHolder()
{
    // Clears the live callback and drops the source link; a missing holder is skipped.
    if (m_holder) {
        m_holder->OnOutputSet = nullptr;
        m_holder->SetSource(nullptr, false);
    }
}

TFormGraph *CreateTrendWindow(const TTrendContext &context, int slot, const QString &archiveName,
                              TIODouble &deviceHolder, const QString &caption, TDateTime start,
                              TDateTime stop)
{
    // Only slots 1 .. 7 open a window; the window has no parent and is not shown here.
    if (slot < 1 || slot > 7)
        return nullptr;
    auto *window = new TFormGraph(context);
    window->Open(slot, archiveName, deviceHolder, caption, start, stop);
    return window;
}

} // namespace tals
