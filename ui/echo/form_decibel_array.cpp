/*
 * Shared behaviour of the decibel windows: two exclusive actions switch the bottom axis between
 * bins and millimetres, and every chart key passes through KeyOfBin and BinOfKey. ShowCurve stores
 * the curve, Redraw turns it into decibel points in the present unit for SetPoints, and
 * CurveChanged then lets a subclass redraw its own layers. The millimetre axis needs a valid sweep
 * scale, and wherever that is missing the window falls back to bins.
 */
#include "ui/echo/form_decibel_array.h"

#include "device/tals352.h"
#include "platform/number_format.h"
#include "storage/echo_curve_csv.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include <qcustomplot.h>

#include <cmath>

namespace tals {

// The two actions share a QActionGroup, so only one of them is checked at a time. Bins are checked
// at the start because m_distanceAxis starts false.
TFormDecibelArray::TFormDecibelArray(const TLayout &layout, const Ttals352 &model,
                                     TRepGraph &report, QWidget *parent)
    : TFormArray(layout, model, report, parent)
{
    m_axisBins = MakeAction("actAxisBins", "Ось: точки", "Нижняя ось в точках спектра");
    m_axisMm = MakeAction("actAxisMm", "Ось: мм", "Нижняя ось в миллиметрах расстояния");
    auto *group = new QActionGroup(this);
    for (QAction *a : {m_axisBins, m_axisMm}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    m_axisBins->setChecked(true);
    connect(m_axisBins, &QAction::triggered, this, [this] { SetDistanceAxis(false); });
    connect(m_axisMm, &QAction::triggered, this, [this] { SetDistanceAxis(true); });
    ViewMenu()->addSeparator();
    ViewMenu()->addAction(m_axisBins);
    ViewMenu()->addAction(m_axisMm);
    ToolBar()->addSeparator();
    ToolBar()->addAction(m_axisBins);
    ToolBar()->addAction(m_axisMm);
}

QString TFormDecibelArray::ReadoutText(double bin, double y) const
{
    return SpectrumReadout(bin, y, Model().KrPer());
}

QString TFormDecibelArray::DistanceText(double bin) const
{
    // Until a curve arrives, the scale comes from the model; after that it comes from the curve,
    // so the read-out matches the points drawn.
    const TSweepScale scale = m_curve.Values.empty() ? SweepScaleOf(Model()) : m_curve.Scale;
    if (!scale.Valid())
        return {};
    return QStringLiteral("L = ") + FloatToStrF(scale.BinToMm(bin), ffNumber, 10, 1) +
           QStringLiteral(" мм");
}

void TFormDecibelArray::SetDistanceAxis(bool millimetres)
{
    // Same choice of scale as DistanceText, so the axis can switch to millimetres before the first
    // curve.
    const TSweepScale scale = m_curve.Values.empty() ? SweepScaleOf(Model()) : m_curve.Scale;
    // Without a usable deviation there are no millimetres to show.
    millimetres = millimetres && scale.Valid();
    // The checks are set even when the unit stays the same, so a refused millimetre request
    // unchecks the mm action again.
    m_axisMm->setChecked(millimetres);
    m_axisBins->setChecked(!millimetres);
    if (millimetres == m_distanceAxis)
        return;
    m_distanceAxis = millimetres;
    // Only the millimetre axis gets a label; the bin axis has none.
    Chart()->xAxis->setLabel(millimetres ? QStringLiteral("Расстояние, мм") : QString());
    // Redraw comes first, so the points already carry the new unit when ResetBottomAxis sets the
    // full range through FullBottomRange.
    Redraw();
    ResetBottomAxis();
}

double TFormDecibelArray::KeyOfBin(double bin) const
{
    // The millimetre branch runs only with a valid curve scale, because SetDistanceAxis and
    // ShowCurve turn the distance axis off otherwise.
    return m_distanceAxis ? m_curve.Scale.BinToMm(bin) : bin;
}

double TFormDecibelArray::BinOfKey(double key) const
{
    return m_distanceAxis ? m_curve.Scale.MmToBin(key) : key;
}

QCPRange TFormDecibelArray::FullBottomRange() const
{
    // For example, a bin range of 0 .. 512 becomes BinToMm(-0.5) .. BinToMm(511.5).
    const QCPRange bins = TFormArray::FullBottomRange();
    if (!m_distanceAxis)
        return bins;
    // Bin edges: the first bin starts at 0 mm.
    return QCPRange(m_curve.Scale.BinToMm(bins.lower - 0.5),
                    m_curve.Scale.BinToMm(bins.upper - 0.5));
}

void TFormDecibelArray::ShowCurve(TEchoCurve curve)
{
    // The scale counts as changed when KrPer, FreqDev or DPG differ. Only the millimetre axis
    // depends on them, because bin keys stay the same.
    const bool scaleChanged =
        !(curve.Scale.KrPer == m_curve.Scale.KrPer &&
          curve.Scale.FreqDev == m_curve.Scale.FreqDev && curve.Scale.DPG == m_curve.Scale.DPG);
    m_curve = std::move(curve);
    // SetDistanceAxis(false) already redraws and resets the axis, so returning here avoids drawing
    // twice.
    if (m_distanceAxis && !m_curve.Scale.Valid()) {
        SetDistanceAxis(false);
        return;
    }
    Redraw();
    if (m_distanceAxis && scaleChanged)
        ResetBottomAxis();
}

void TFormDecibelArray::Redraw()
{
    QVector<double> x, y;
    // DecibelPoints drops values at or below 0, so x may hold fewer points than the curve has
    // bins.
    DecibelPoints(m_curve.Values.data(), int(m_curve.Values.size()), x, y);
    if (m_distanceAxis)
        for (double &key : x)
            key = m_curve.Scale.BinToMm(key);
    SetPoints(x, y);
    CurveChanged();
}

void TFormDecibelArray::ShowReadout(double key, double value)
{
    // The key comes in the present unit; the base read-out and the distance panel both need the
    // bin.
    const double bin = BinOfKey(key);
    TFormArray::ShowReadout(bin, value);
    if (QLabel *panel = StatusPanel(1))
        panel->setText(DistanceText(bin));
}

QByteArray TFormDecibelArray::CurvesCsv() const
{
    // The drawn curve comes first in the CSV, followed by any further curves from the subclass.
    std::vector<TCsvCurve> curves{{CurveTitle(), &m_curve}};
    for (const auto &[title, curve] : FurtherCurves())
        curves.push_back({title, curve});
    return EchoCurvesCsv(curves);
}

} // namespace tals
