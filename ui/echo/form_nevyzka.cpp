/*
 * Residual window: bins 0 .. 512 labelled every 50 with an automatic left axis. Each Reload draws
 * the model's residual array in decibels through ShowCurve.
 */
#include "ui/echo/form_nevyzka.h"

#include "device/tals352.h"

namespace tals {

namespace {

const TFormArray::TLayout kNevyzka{"FormNevyzka", "Невязка", 512,       50, 0,
                                   false,         "Невязка", {100, 150}};

} // namespace

TFormNevyzka::TFormNevyzka(const Ttals352 &model, TRepGraph &report, QWidget *parent)
    : TFormDecibelArray(kNevyzka, model, report, parent)
{
    Reload();
}

void TFormNevyzka::Reload()
{
    TEchoCurve curve = EchoCurveOf(Model(), Now());
    // Only the values are replaced; the rest of the curve that EchoCurveOf built is kept.
    curve.Values.assign(Model().ResidualArray.begin(), Model().ResidualArray.end());
    ShowCurve(std::move(curve));
}

} // namespace tals
