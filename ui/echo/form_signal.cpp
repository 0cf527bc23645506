/*
 * Signal window: it draws the model's kSignalSize raw signal samples against their index as they
 * are, with no decibel conversion. The bottom axis runs 0 .. 2060 labelled every 100 and the left
 * axis every 20.
 */
#include "ui/echo/form_signal.h"

#include "device/tals352.h"

namespace tals {

namespace {

const TFormArray::TLayout kSignal{"FormSignal", "Сигнал", 2060,     100,
                                  20,           false,    "Сигнал", {300, 50}};

} // namespace

TFormSignal::TFormSignal(const Ttals352 &model, TRepGraph &report, QWidget *parent)
    : TFormArray(kSignal, model, report, parent)
{
    Reload();
}

void TFormSignal::Reload()
{
    QVector<double> x, y;
    x.reserve(Ttals352::kSignalSize);
    y.reserve(Ttals352::kSignalSize);
    // The x value is the sample index 0 .. kSignalSize − 1, so the read-out shows the sample
    // number.
    for (int i = 0; i < Ttals352::kSignalSize; ++i) {
        x << i;
        y << Model().SignalArray[std::size_t(i)];
    }
    SetPoints(x, y);
}

QString TFormSignal::ReadoutText(double x, double y) const
{
    return SignalReadout(x, y);
}

} // namespace tals
