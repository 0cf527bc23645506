/*
 * Copies a run window's state into a TRepProgon. The function takes identity and coefficients from
 * the window's model, one line of values per run-table row, and verdicts from the run helpers. It
 * then copies the chart's points, axis ranges and labels, so the printed chart matches the screen.
 */
#include "ui/procedures/run/run_report.h"

#include "device/progon.h"
#include "device/tals352.h"
#include "platform/number_format.h"
#include "ui/procedures/run/form_progon.h"
#include "ui/procedures/run/rep_progon.h"

#include <qcustomplot.h>

namespace tals {

namespace {

QString Fixed(double value, int digits)
{
    // Fixed notation with up to 15 significant digits and the given decimals.
    return FloatToStrF(value, ffFixed, 15, digits);
}

void SetText(TReportLabel *label, const QString &text)
{
    // Null entries in the report's label arrays are skipped.
    if (label)
        label->SetText(text);
}

} // namespace

void FillProgonReport(TRepProgon &report, TFormProgon &window)
{
    Ttals352 &model = window.Model();
    report.Title.SetText(QStringLiteral("Прогон ") + model.DeviceTypeName());
    report.qrlPlantNumber.SetText(QString::number(model.PlantNumber()));
    report.qrlHardVersion.SetText(QString::number(model.HardVersionNumber()));
    report.qrlSoftVersion.SetText(QString::number(model.SoftVersionNumber()));
    report.qrlPPM.SetText(model.PPMNumberText);
    report.qrlNNZ.SetText(model.OrderNumber);
    report.qrlBaza.SetText(Fixed(model.SmPer(), 2));
    report.qrlKkrutZav.SetText(Fixed(model.KrPer(), 5));
    report.qrlAlgoritm.SetText(model.AlgorithmName());
    for (std::size_t k = 0; k < model.ProgonTable.size(); ++k) {
        const TProgonRow &row = model.ProgonTable[k];
        SetText(report.qrlRuletka[k], Fixed(row.Ruletka, 0));
        SetText(report.qrlValue[k], Fixed(row.Value, 3));
        SetText(report.qrlDValue[k], Fixed(row.DValue, 3));
        SetText(report.qrlCurrentValue[k], Fixed(row.CurrentValue, 2));
        // Three decimals, so that 0.0255 and 0.0265 read apart at the 0.026 mA mark.
        SetText(report.qrlDCurrentValue[k], Fixed(row.DCurrentValue, 3));
        // Rows beyond ProgonRowCount still print their values but get an empty verdict.
        const bool inUse = int(k) < ProgonRowCount(model);
        SetText(report.qrlVerdict[k], inUse ? ProgonVerdictText(ProgonRowPasses(row)) : QString());
    }
    // The run verdict comes from the whole model, not from the rows printed above.
    report.qrlRunVerdict.SetText(ProgonVerdictText(ProgonRunPasses(model)));

    QCustomPlot *source = window.Chart();
    QCustomPlot *chart = report.Chart();
    // Only the first graph is copied, as the run window draws a single series; the report marks it
    // with smaller squares.
    if (source->graphCount() > 0) {
        const QCPGraph *series = source->graph(0);
        report.Series()->data()->set(*series->data());
        report.Series()->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssSquare, Qt::red, Qt::red, 3));
    }
    // The y range is copied whether it was fixed at ±3.5 or automatic, so the report keeps the
    // window's choice.
    chart->yAxis->setRange(source->yAxis->range());
    chart->yAxis->setLabel(source->yAxis->label());
    chart->xAxis->setRange(source->xAxis->range());
    chart->xAxis->setLabel(source->xAxis->label());
}

} // namespace tals
