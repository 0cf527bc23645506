/*
 * Shows how far the calibration table's points miss under the present coefficients, lets the user
 * nudge the zero offset and the slope, and writes both to the device through the main window's
 * actions. One base class serves the FFT and the MMP procedure: m_kind picks the table, the model
 * accessors, the texts and the action names. Every change runs AfterStep, which redraws this chart
 * through Update and refreshes the main parameter window. A held step button stores its step in
 * m_repeatStep and starts the shared timer, whose ticks repeat that step until the release.
 */
#include "ui/procedures/calibration/form_kalibr.h"

#include "device/fft_calibration.h"
#include "device/mmp_calibration.h"
#include "device/tals352.h"
#include "platform/number_format.h"
#include "ui/application/main_window.h"
#include "ui/application/user_guide.h"
#include "ui/application/window_position.h"
#include "ui/controls/chart_numbers.h"
#include "ui/controls/residual_axis_menu.h"
#include "ui/controls/value_text.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace tals {

namespace {

// Interval of the repeat timer while a step button is held, so after the first step about ten
// follow each second.
constexpr int kRepeatMs = 100;
// Fixed tick spacing of the bottom axis; Update also rounds both axis ends outward to multiples of
// it.
constexpr double kBottomStep = 2000;

} // namespace

TFormKalibrBase::TFormKalibrBase(TKind kind, Ttals352 &model, TMainWindow &main, QWidget *parent)
    : QMainWindow(parent), m_kind(kind), m_model(model), m_main(main)
{
    // This one flag picks every kind-dependent text and object name below, so both windows share a
    // single layout.
    const bool mmp = kind == TKind::Mmp;
    setObjectName(mmp ? QStringLiteral("FormKalibrMMP") : QStringLiteral("FormKalibr"));
    SetHelpChapter(this, QStringLiteral("50-procedures"));
    setWindowTitle(mmp ? QStringLiteral("Калибровка ММП") : QStringLiteral("Калибровка"));
    // The window deletes itself once closed, so closing through Escape, the close action or the
    // frame always ends in the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 520);

    m_pointsHide = AddAction("actPointsHide", QStringLiteral("Точки скрыть"));
    m_pointsShow = AddAction("actPointsShow", QStringLiteral("Точки показать"));
    m_pointsHide->setCheckable(true);
    m_pointsShow->setCheckable(true);
    // The group makes the two point actions exclusive; Show starts checked to match the square
    // markers the series gets below.
    auto *pointsGroup = new QActionGroup(this);
    pointsGroup->addAction(m_pointsHide);
    pointsGroup->addAction(m_pointsShow);
    m_pointsShow->setChecked(true);
    connect(m_pointsShow, &QAction::triggered, this, [this] { ShowPoints(true); });
    connect(m_pointsHide, &QAction::triggered, this, [this] { ShowPoints(false); });
    QAction *refresh = AddAction("actUpdate", QStringLiteral("Обновить"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 and the menu entry both redraw through Update, which rereads every value from the model.
    connect(refresh, &QAction::triggered, this, &TFormKalibrBase::Update);
    QAction *report = AddAction("actReport", QStringLiteral("График"));
    report->setToolTip(QStringLiteral("Отчет"));
    report->setStatusTip(QStringLiteral("Отчет"));
    // No report is built here: the signal leaves that to whatever is connected to ReportRequested.
    connect(report, &QAction::triggered, this, &TFormKalibrBase::ReportRequested);
    QAction *close = AddAction("actCloseWindow", QStringLiteral("Закрыть окно"));
    connect(close, &QAction::triggered, this, &QWidget::close);

    QMenu *points = menuBar()->addMenu(QStringLiteral("Точки"));
    points->addActions({m_pointsHide, m_pointsShow});
    menuBar()->addMenu(QStringLiteral("Отчеты"))->addAction(report);
    QMenu *window = menuBar()->addMenu(QStringLiteral("Окно"));
    window->addAction(refresh);
    window->addAction(close);
    QToolBar *tools = addToolBar(QStringLiteral("Калибровка"));
    tools->setObjectName(QStringLiteral("tbKalibr"));
    tools->setMovable(false);
    tools->addActions({m_pointsHide, m_pointsShow, refresh, report, close});

    // The chart of the residuals.
    m_chart = new QCustomPlot;
    UseProgramNumbers(*m_chart);
    m_chart->setObjectName(QStringLiteral("Chart"));
    m_chart->setMinimumHeight(250);
    m_series = m_chart->addGraph();
    m_series->setName(QStringLiteral("Series1"));
    m_series->setPen(QPen(QColor(0xFF, 0x00, 0x00), 2));
    m_series->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, Qt::red, Qt::red, 3));
    // A fixed ticker with no scale strategy keeps the spacing at kBottomStep at any zoom, so ticks
    // stay on round set values.
    auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
    ticker->setTickStep(kBottomStep);
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    m_chart->xAxis->setTicker(ticker);
    m_chart->xAxis->setLabel(QStringLiteral("Установленное значение, мм"));
    m_chart->xAxis->setNumberFormat(QStringLiteral("f"));
    m_chart->xAxis->setNumberPrecision(0);
    m_chart->yAxis->setLabel(QStringLiteral("Разброс"));
    // The left axis starts on the fixed residual range; Update replaces it when the automatic mode
    // is on.
    m_chart->yAxis->setRange(-kResidualFixedRange, kResidualFixedRange);
    // The left-axis pop-up menu hands the chosen mode to SetAxisAutomatic, which stores it and
    // redraws.
    AddResidualAxisMenu(m_chart, [this](bool automatic) { SetAxisAutomatic(automatic); });
    // Mouse tracking makes mouseMove arrive with no button pressed, so the status text follows the
    // cursor.
    m_chart->setMouseTracking(true);
    connect(m_chart, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent *e) { ShowCursor(e->position()); });

    // The two coefficients with their steps.
    auto panel = [this](const char *name, const QString &caption, TValueText *&label,
                        QToolButton *&up, QToolButton *&down, const char *upName,
                        const char *downName) {
        auto *box = new QGroupBox(caption);
        box->setObjectName(QLatin1String(name));
        auto *row = new QHBoxLayout(box);
        // The label's object name is the box name with its first three letters dropped, so
        // pnlSmPer gives lblSmPer; the reference parameters hand the new widgets back to the
        // members.
        label = new TValueText(QStringLiteral("lbl") + QLatin1String(name).mid(3));
        label->setMinimumWidth(140);
        label->setToolTip(QStringLiteral("Изменить"));
        up = StepButton(upName, QStringLiteral("Увеличить"), QStringLiteral("▲"));
        down = StepButton(downName, QStringLiteral("Уменьшить"), QStringLiteral("▼"));
        row->addWidget(label, 1);
        row->addWidget(up);
        row->addWidget(down);
        return box;
    };
    QGroupBox *offsetBox =
        panel(mmp ? "pnlSmFChH" : "pnlSmPer",
              mmp ? QStringLiteral("Смещение нуля ФЧХ") : QStringLiteral("Смещение нуля"),
              m_lblOffset, m_offsetUp, m_offsetDown, "sbOffsetUp", "sbOffsetDown");
    QGroupBox *slopeBox = panel(mmp ? "pnlKrFChH" : "pnlKrPer",
                                mmp ? QStringLiteral("Крутизна ФЧХ")
                                    : QStringLiteral("Крутизна характеристики преобразования"),
                                m_lblSlope, m_slopeUp, m_slopeDown, "sbSlopeUp", "sbSlopeDown");
    // One timer serves all four step buttons; m_repeatStep decides which step its ticks repeat.
    m_repeat = new QTimer(this);
    m_repeat->setObjectName(QStringLiteral("tmRepeat"));
    m_repeat->setInterval(kRepeatMs);
    connect(m_repeat, &QTimer::timeout, this, &TFormKalibrBase::RepeatTick);
    HoldToRepeat(m_offsetUp, [this] { StepOffset(+1); });
    HoldToRepeat(m_offsetDown, [this] { StepOffset(-1); });
    HoldToRepeat(m_slopeUp, [this] { StepSlope(+1); });
    HoldToRepeat(m_slopeDown, [this] { StepSlope(-1); });
    // Clicking a value opens the main window's own change dialog rather than editing the value in
    // place.
    connect(m_lblOffset, &TValueText::Clicked, this, &TFormKalibrBase::ChangeOffset);
    connect(m_lblSlope, &TValueText::Clicked, this, &TFormKalibrBase::ChangeSlope);

    m_write = new QPushButton(mmp ? QStringLiteral("Записать Смещение нуля ФЧХ и Крутизну ФЧХ")
                                  : QStringLiteral("Записать Смещение нуля и Крутизну"));
    m_write->setObjectName(QStringLiteral("bbtnWrite"));
    m_write->setMinimumHeight(30);
    connect(m_write, &QPushButton::clicked, this, &TFormKalibrBase::WriteCoefficients);

    auto *coefficients = new QHBoxLayout;
    coefficients->addWidget(offsetBox, 1);
    coefficients->addWidget(slopeBox, 1);
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_chart, 1);
    layout->addLayout(coefficients);
    layout->addWidget(m_write);
    setCentralWidget(central);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("stbPanel0"));
    m_status->setMinimumWidth(220);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(m_status);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // Update runs last because it fills the labels and the chart built above.
    RestoreWindowPlacement(*this);
    Update();
}

TFormKalibrBase::~TFormKalibrBase()
{
    // A button held while the window goes is released by its own destruction,
    // after this part of the window is gone: its handlers must not run then.
    m_repeat->stop();
    for (QToolButton *b : {m_offsetUp, m_offsetDown, m_slopeUp, m_slopeDown})
        disconnect(b, nullptr, this, nullptr);
    disconnect(m_chart, nullptr, this, nullptr);
}

// Each action is also added to the window itself, so its shortcut works anywhere in it, not only
// through a menu or the toolbar.
QAction *TFormKalibrBase::AddAction(const char *name, const QString &text)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    addAction(a);
    return a;
}

QToolButton *TFormKalibrBase::StepButton(const char *name, const QString &hint,
                                         const QString &arrow)
{
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setText(arrow);
    b->setMinimumSize(32, 26);
    return b;
}

// The press copies its step into m_repeatStep, so a later press on another button replaces it; the
// release clears it, after which RepeatTick does nothing.
void TFormKalibrBase::HoldToRepeat(QToolButton *button, std::function<void()> step)
{
    // One step at the press, then one per tick until the release.
    connect(button, &QToolButton::pressed, this, [this, step] {
        m_repeatStep = step;
        step();
        m_repeat->start();
    });
    connect(button, &QToolButton::released, this, [this] {
        m_repeat->stop();
        m_repeatStep = nullptr;
    });
}

const TCalibrTable &TFormKalibrBase::Table() const
{
    // MMP uses CalibrTableMMP and CalibrModeMMP, FFT the plain table and mode; PointCount follows
    // the same switch.
    return m_kind == TKind::Mmp ? m_model.CalibrTableMMP : m_model.CalibrTable;
}

int TFormKalibrBase::PointCount() const
{
    return m_kind == TKind::Mmp ? m_model.CalibrModeMMP() : m_model.CalibrMode();
}

QString TFormKalibrBase::ReportTitle() const
{
    return m_kind == TKind::Mmp ? QStringLiteral("Калибровка ТАЛС35xИ (ММП)")
                                : QStringLiteral("Калибровка ТАЛС35xИ (БПФ)");
}

bool TFormKalibrBase::PointsShown() const
{
    // Points count as shown whenever the series has any scatter shape; ShowPoints only ever sets
    // squares or none.
    return m_series->scatterStyle().shape() != QCPScatterStyle::ssNone;
}

void TFormKalibrBase::Update()
{
    // The MMP points are shown under the present phase coefficients, so a
    // good fit shows small errors at once.
    const std::vector<TCalibrResidual> points =
        m_kind == TKind::Mmp
            ? MmpResiduals(m_model)
            : CalibrResiduals(Table(), PointCount(), m_model.KrPer(), m_model.SmPer(),
                              m_model.PrevKrPer, m_model.PrevSmPer);
    // The series is rebuilt from nothing on each update, one point per residual: set value on x,
    // error on y.
    m_series->data()->clear();
    for (const TCalibrResidual &p : points)
        m_series->addData(p.Set, p.Error);
    // MMP values get eight decimals and FFT values five; the offset uses the grouped number
    // format, the slope plain fixed.
    if (m_kind == TKind::Mmp) {
        m_lblOffset->setText(FloatToStrF(m_model.SmFChH(), ffNumber, 15, 8));
        m_lblSlope->setText(FloatToStrF(m_model.KrFChH(), ffFixed, 15, 8));
    } else {
        m_lblOffset->setText(FloatToStrF(m_model.SmPer(), ffNumber, 15, 5));
        m_lblSlope->setText(FloatToStrF(m_model.KrPer(), ffFixed, 15, 5));
    }
    // The axis state learns whether any residual leaves the fixed range before Automatic() is read
    // below.
    m_axis.Follow(ResidualsBeyondFixedRange(points));

    // The bottom axis spans the set values with a step's margin.
    double low = 0;
    // With no points the bottom axis stays at 0 to 12000.
    double high = 12000;
    if (PointCount() > 0) {
        // Both ends start at the first point, so the range covers the table's own values only, not
        // the default span.
        low = high = Table().Points[0].SetValue;
        for (int i = 0; i < CalibrPointCount(PointCount()); ++i) {
            low = std::min(low, Table().Points[std::size_t(i)].SetValue);
            high = std::max(high, Table().Points[std::size_t(i)].SetValue);
        }
        // The ends move outward to whole steps, one unit beyond the extremes: set values from 2000
        // to 10000 give floor(1999/2000) = 0 and ceil(10001/2000) = 6, so the axis runs 0 to 12000
        // with a margin at each side.
        low = std::floor((low - 1) / kBottomStep) * kBottomStep;
        high = std::ceil((high + 1) / kBottomStep) * kBottomStep;
    }
    m_chart->xAxis->setRange(low, high);
    if (m_axis.Automatic()) {
        bool found = false;
        // found is false when the series holds no data; the fixed range then serves as the base
        // for the margin.
        QCPRange y = m_series->getValueRange(found);
        if (!found)
            y = QCPRange(-kResidualFixedRange, kResidualFixedRange);
        // The margin is a tenth of the span but never below 0.5: errors from -3 to 2 give -3.5 to
        // 2.5, errors from -20 to 20 give -24 to 24.
        const double pad = std::max(0.5, y.size() * 0.1);
        m_chart->yAxis->setRange(y.lower - pad, y.upper + pad);
    } else {
        m_chart->yAxis->setRange(-kResidualFixedRange, kResidualFixedRange);
    }
    m_chart->replot();
}

void TFormKalibrBase::RepeatTick()
{
    // A tick arriving after the release finds m_repeatStep empty and does nothing.
    if (m_repeatStep)
        m_repeatStep();
}

void TFormKalibrBase::AfterStep()
{
    Update();
    // The main parameter window is redrawn as well, since the step changed the same model values
    // it shows.
    m_main.RefreshWindow(QStringLiteral("FormTalsPar"));
}

void TFormKalibrBase::StepOffset(int direction)
{
    // Each call adds one fixed increment of the procedure's own coefficient, signed by direction
    // (+1 or -1).
    if (m_kind == TKind::Mmp)
        m_model.SetSmFChH(m_model.SmFChH() + direction * kSmFChHStep);
    else
        m_model.SetSmPer(m_model.SmPer() + direction * kSmPerStep);
    AfterStep();
}

void TFormKalibrBase::StepSlope(int direction)
{
    if (m_kind == TKind::Mmp)
        m_model.SetKrFChH(m_model.KrFChH() + direction * kKrFChHStep);
    else
        m_model.SetKrPer(m_model.KrPer() + direction * kKrPerStep);
    AfterStep();
}

void TFormKalibrBase::ChangeOffset()
{
    // The main window's action does the editing; AfterStep then shows whatever the dialog left in
    // the model.
    m_main.ExecuteAction(m_kind == TKind::Mmp ? QStringLiteral("actSmFChHChange")
                                              : QStringLiteral("actSmPerChange"));
    AfterStep();
}

void TFormKalibrBase::ChangeSlope()
{
    m_main.ExecuteAction(m_kind == TKind::Mmp ? QStringLiteral("actKrFChHChange")
                                              : QStringLiteral("actKrPerChange"));
    AfterStep();
}

void TFormKalibrBase::WriteCoefficients()
{
    try {
        // Polling is stopped for the writes and started again only if it was running before; the
        // slope is written before the offset.
        const bool polling = m_main.IsPolling();
        m_main.ExecuteAction(QStringLiteral("actOprosStop"));
        if (m_kind == TKind::Mmp) {
            m_main.ExecuteAction(QStringLiteral("actKrFChHWrite"));
            m_main.ExecuteAction(QStringLiteral("actSmFChHWrite"));
        } else {
            m_main.ExecuteAction(QStringLiteral("actKrPerWrite"));
            m_main.ExecuteAction(QStringLiteral("actSmPerWrite"));
        }
        if (polling)
            m_main.ExecuteAction(QStringLiteral("actOprosStart"));
    } catch (...) {
        // Any failure on the way ends the sequence silently.
    }
}

void TFormKalibrBase::ShowPoints(bool shown)
{
    // The matching action is checked here too, so a direct call keeps the menu and toolbar in line
    // with the chart.
    m_series->setScatterStyle(shown
                                  ? QCPScatterStyle(QCPScatterStyle::ssSquare, Qt::red, Qt::red, 3)
                                  : QCPScatterStyle(QCPScatterStyle::ssNone));
    (shown ? m_pointsShow : m_pointsHide)->setChecked(true);
    m_chart->replot();
}

void TFormKalibrBase::SetAxisAutomatic(bool automatic)
{
    m_axis.Choose(automatic);
    Update();
}

void TFormKalibrBase::ShowCursor(const QPointF &pixel)
{
    // Outside the plot area the status text is cleared, so it never shows coordinates of the
    // margins.
    if (!m_chart->axisRect()->rect().contains(pixel.toPoint())) {
        m_status->clear();
        return;
    }
    const double x = m_chart->xAxis->pixelToCoord(pixel.x());
    const double y = m_chart->yAxis->pixelToCoord(pixel.y());
    // Both coordinates are shown rounded to whole units.
    m_status->setText(QStringLiteral("Сигнал[") + FloatToStrF(x, ffNumber, 15, 0) +
                      QStringLiteral("] = ") + FloatToStrF(y, ffNumber, 15, 0));
}

void TFormKalibrBase::closeEvent(QCloseEvent *event)
{
    // The timer stops before the placement is saved, so no step repeats while the window closes.
    m_repeat->stop();
    SaveWindowPlacement(*this);
    QMainWindow::closeEvent(event);
}

bool TFormKalibrBase::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}

// Both concrete windows only choose the kind; all behaviour lives in the base.
TFormKalibr::TFormKalibr(Ttals352 &model, TMainWindow &main, QWidget *parent)
    : TFormKalibrBase(TKind::Fft, model, main, parent)
{}

TFormKalibrMMP::TFormKalibrMMP(Ttals352 &model, TMainWindow &main, QWidget *parent)
    : TFormKalibrBase(TKind::Mmp, model, main, parent)
{}

} // namespace tals
