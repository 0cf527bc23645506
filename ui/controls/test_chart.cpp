/*
 * Wraps a QCustomPlot chart with a toolbar of zoom and copy actions and a horizontal scroll bar.
 * The scroll bar runs from 0 to 100 and stands for where the x axis's upper end lies within the
 * key span of all graphs. ScrollBarMoved turns a position into an x range, UpdateScrollBar turns
 * the x range back into a position, and m_settingScroll stops each from re-triggering the other.
 * SetHomeRanges stores the ranges that UndoZoom and the Space key restore. HandleKey returns
 * whether it used a key, so keys reach it only through a caller.
 */
#include "ui/controls/test_chart.h"
#include "ui/controls/chart_numbers.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tals {

namespace {

// Smallest and largest key and value of a graph's points, optionally only of
// the points whose key lies in [keyMin, keyMax].
bool GraphBounds(const QCPGraph *graph, double &kMin, double &kMax, double &vMin, double &vMax,
                 const QCPRange *keyWindow = nullptr)
{
    // The first point in the window seeds all four bounds; later points widen them. With no point
    // in the window the outputs are left untouched and false is returned.
    bool any = false;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        if (keyWindow && !keyWindow->contains(it->key))
            continue;
        if (!any) {
            kMin = kMax = it->key;
            vMin = vMax = it->value;
            any = true;
            continue;
        }
        kMin = std::min(kMin, it->key);
        kMax = std::max(kMax, it->key);
        vMin = std::min(vMin, it->value);
        vMax = std::max(vMax, it->value);
    }
    return any;
}

// A range that can be shown: equal ends get a little room.
QCPRange Shown(double lo, double hi)
{
    // Example: lo = hi = 200 gives 190 ... 210 (5% of 200); lo = hi = 0 gives -1 ... 1, the
    // one-unit floor.
    if (hi - lo < 1e-9) {
        const double pad = std::max(1.0, std::fabs(lo) * 0.05);
        return {lo - pad, hi + pad};
    }
    return {lo, hi};
}

} // namespace

TTestChart::TTestChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlChart"));
    m_plot = new QCustomPlot(this);
    UseProgramNumbers(*m_plot);
    m_plot->setObjectName(QStringLiteral("Chart"));
    m_plot->setFocusPolicy(Qt::StrongFocus);
    m_plot->legend->setVisible(false);
    // The window colour is kept so that CopyToClipboard can restore it after copying on white.
    m_background = palette().color(QPalette::Window);
    m_plot->setBackground(QBrush(m_background));
    m_plot->axisRect()->setBackground(QBrush(Qt::white));
    m_plot->xAxis->grid()->setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0, Qt::DotLine));
    m_plot->yAxis->grid()->setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0, Qt::DotLine));
    m_plot->setMinimumSize(300, 200);
    // A new first row of the plot layout holds the title element above the axis rect.
    m_plot->plotLayout()->insertRow(0);
    auto *title = new QCPTextElement(m_plot, QString(), QFont(font().family(), 9, QFont::Bold));
    title->setObjectName(QStringLiteral("ChartTitle"));
    m_plot->plotLayout()->addElement(0, 0, title);
    // Every x range change moves the scroll bar to match.
    connect(m_plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this] { UpdateScrollBar(); });

    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("sbChart"));
    // Positions are percent of the data's key span.
    m_scroll->setRange(0, 100);
    connect(m_scroll, &QScrollBar::valueChanged, this, &TTestChart::ScrollBarMoved);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tbChart"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    struct
    {
        const char *name;
        const char *text;
        const char *shortText; // on the button; the full text is its hint
        void (TTestChart::*slot)();
    } const tools[] = {
        {"actChartCopy", "Скопировать изображение графика в буфер обмена", "Копировать",
         &TTestChart::CopyToClipboard},
        {"actChartZoomOut", "Уменьшить", "Уменьшить", &TTestChart::ZoomOut},
        {"actChartZoomIn", "Увеличить", "Увеличить", &TTestChart::ZoomIn},
        {"actChartShowAllX", "Показать все по X", "Все по X", &TTestChart::ShowAllX},
        {"actChartShowAllY", "Показать все по Y", "Все по Y", &TTestChart::ShowAllY},
        {"actChartShowAllXY", "Показать все по XY", "Все по XY", &TTestChart::ShowAllXY},
        {"actChartUndoZoom", "Отменить увеличение", "Отменить", &TTestChart::UndoZoom},
    };
    // With text-only buttons each button shows the short icon text, and the full text becomes its
    // hint.
    for (const auto &t : tools) {
        QAction *a = m_toolBar->addAction(QString::fromUtf8(t.text));
        a->setObjectName(QLatin1String(t.name));
        a->setIconText(QString::fromUtf8(t.shortText));
        a->setToolTip(QString::fromUtf8(t.text));
        connect(a, &QAction::triggered, this, t.slot);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_scroll);
}

QCPGraph *TTestChart::AddGraph(const QColor &color, bool withMarks)
{
    QCPGraph *g = m_plot->addGraph();
    g->setPen(QPen(color, 1.5));
    if (withMarks)
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, color, color, 5));
    return g;
}

void TTestChart::SetHomeRanges(double xMin, double xMax, double yMin, double yMax)
{
    m_home[0] = xMin;
    m_home[1] = xMax;
    m_home[2] = yMin;
    m_home[3] = yMax;
    UndoZoom();
}

void TTestChart::UndoZoom()
{
    m_plot->xAxis->setRange(Shown(m_home[0], m_home[1]));
    m_plot->yAxis->setRange(Shown(m_home[2], m_home[3]));
    Replot();
}

// Scales both axes about their centres; a factor above 1 widens the view, below 1 narrows it.
void TTestChart::Zoom(double factor)
{
    m_plot->xAxis->scaleRange(factor);
    m_plot->yAxis->scaleRange(factor);
    Replot();
}

void TTestChart::ShowAllX()
{
    double minX = 0;
    double maxX = 0;
    if (!DataXRange(minX, maxX))
        return;
    m_plot->xAxis->setRange(Shown(minX, maxX));
    Replot();
}

// Fits y to m_ySeries alone, using only its points inside the current x window. Nothing changes
// without that series or without such points.
void TTestChart::ShowAllY()
{
    if (!m_ySeries)
        return;
    double kMin = 0, kMax = 0, vMin = 0, vMax = 0;
    const QCPRange window = m_plot->xAxis->range();
    if (!GraphBounds(m_ySeries, kMin, kMax, vMin, vMax, &window))
        return;
    m_plot->yAxis->setRange(Shown(vMin, vMax));
    Replot();
}

// The y span covers visible graphs only, while ShowAllX takes the keys of all graphs through
// DataXRange.
void TTestChart::ShowAllXY()
{
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    bool any = false;
    for (int i = 0; i < m_plot->graphCount(); ++i) {
        double kMin = 0, kMax = 0, vMin = 0, vMax = 0;
        if (!m_plot->graph(i)->visible() || !GraphBounds(m_plot->graph(i), kMin, kMax, vMin, vMax))
            continue;
        lo = std::min(lo, vMin);
        hi = std::max(hi, vMax);
        any = true;
    }
    ShowAllX();
    if (any)
        m_plot->yAxis->setRange(Shown(lo, hi));
    Replot();
}

void TTestChart::CopyToClipboard()
{
    // The image is taken on a white background; then the window colour is put back and the chart
    // redrawn.
    m_plot->setBackground(QBrush(Qt::white));
    const QPixmap image = m_plot->toPixmap();
    m_plot->setBackground(QBrush(m_background));
    m_plot->replot();
    QApplication::clipboard()->setPixmap(image);
}

QByteArray TTestChart::BmpBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Returns an empty array when the buffer cannot open or the image cannot be encoded.
    if (!buffer.open(QIODevice::WriteOnly) || !m_plot->toPixmap().save(&buffer, "BMP"))
        return {};
    return bytes;
}

void TTestChart::Replot()
{
    m_plot->replot();
    UpdateScrollBar();
}

bool TTestChart::HandleKey(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Space:
        UndoZoom();
        return true;
    case Qt::Key_PageUp:
        // Page keys move y by a tenth of its span and arrow keys by a hundredth; Home and End jump
        // to the scroll bar's ends.
        ScrollVertical(0.1);
        return true;
    case Qt::Key_PageDown:
        ScrollVertical(-0.1);
        return true;
    case Qt::Key_Left:
        ScrollHorizontal(-0.01);
        return true;
    case Qt::Key_Right:
        ScrollHorizontal(0.01);
        return true;
    case Qt::Key_Up:
        ScrollVertical(0.01);
        return true;
    case Qt::Key_Down:
        ScrollVertical(-0.01);
        return true;
    case Qt::Key_Home:
        SetScrollPosition(0);
        m_plot->setFocus();
        return true;
    case Qt::Key_End:
        SetScrollPosition(100);
        m_plot->setFocus();
        return true;
    case Qt::Key_Plus:
        ZoomIn();
        return true;
    case Qt::Key_Minus:
        ZoomOut();
        return true;
    default:
        return false;
    }
}

void TTestChart::ScrollHorizontal(double fraction)
{
    m_plot->xAxis->moveRange(m_plot->xAxis->range().size() * fraction);
    Replot();
    m_plot->setFocus();
}

void TTestChart::ScrollVertical(double fraction)
{
    m_plot->yAxis->moveRange(m_plot->yAxis->range().size() * fraction);
    Replot();
    m_plot->setFocus();
}

void TTestChart::SetScrollPosition(int position)
{
    // setValue emits valueChanged only when the value changes, so the move is also applied
    // directly, for example after the view was zoomed at the same position.
    m_scroll->setValue(position);
    ScrollBarMoved(m_scroll->value());
}

void TTestChart::ScrollBarMoved(int position)
{
    double minX = 0;
    double maxX = 0;
    if (m_settingScroll || !DataXRange(minX, maxX) || maxX <= minX)
        return;
    // The current width is kept and the window's upper end is placed by position. Keys 0 ... 1000
    // at position 60 give top 600, and a width of 200 shows 400 ... 600.
    const double width = m_plot->xAxis->range().size();
    const double top = maxX - (maxX - minX) * (100 - position) / 100.0;
    m_settingScroll = true;
    m_plot->xAxis->setRange(top - width, top);
    // setRange fires rangeChanged, which UpdateScrollBar ignores while m_settingScroll is set.
    // replot is used instead of Replot because the scroll bar already shows this position.
    m_plot->replot();
    m_settingScroll = false;
}

void TTestChart::UpdateScrollBar()
{
    double minX = 0;
    double maxX = 0;
    if (m_settingScroll || !DataXRange(minX, maxX) || maxX <= minX)
        return;
    // The reverse of ScrollBarMoved: an upper end of 600 on keys 0 ... 1000 gives 100 - 40 = 60.
    // Views past either end clamp to 0 or 100.
    const double p = 100 - std::round((maxX - m_plot->xAxis->range().upper) * 100 / (maxX - minX));
    m_settingScroll = true;
    m_scroll->setValue(int(std::clamp(p, 0.0, 100.0)));
    m_settingScroll = false;
}

bool TTestChart::DataXRange(double &minX, double &maxX) const
{
    bool any = false;
    // Counts every graph, hidden ones too; returns false when no graph has a point.
    for (int i = 0; i < m_plot->graphCount(); ++i) {
        double kMin = 0, kMax = 0, vMin = 0, vMax = 0;
        if (!GraphBounds(m_plot->graph(i), kMin, kMax, vMin, vMax))
            continue;
        minX = any ? std::min(minX, kMin) : kMin;
        maxX = any ? std::max(maxX, kMax) : kMax;
        any = true;
    }
    return any;
}

} // namespace tals
