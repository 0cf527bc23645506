/*
 * Registers the two calibration windows with the application and fills their shared report.
 * RegisterCalibrationWindows sets one factory per window name. Each factory builds an FFT or MMP
 * window on the application's model, or returns null when there is no model, and connects the
 * window's report request to FillKalibrReport followed by a preview. FillKalibrReport copies the
 * device data, the table rows derived from the window's chart points, and the chart's data, pen,
 * style and axis setup onto the report object the application's report set returns.
 */
#include "ui/procedures/calibration/calibration_windows.h"

#include "device/fft_calibration.h"
#include "device/tals352.h"
#include "platform/number_format.h"
#include "ui/application/application.h"
#include "ui/application/main_window.h"
#include "ui/procedures/calibration/form_kalibr.h"
#include "ui/procedures/calibration/rep_kalibr.h"
#include "ui/reports/reports.h"

#include <qcustomplot.h>

namespace tals {

namespace {

QString Fixed(double value, int digits)
{
    return FloatToStrF(value, ffFixed, 15, digits);
}

} // namespace

void FillKalibrReport(TRepKalibr &report, TFormKalibrBase &window)
{
    Ttals352 &model = window.Model();
    report.Title.SetText(window.ReportTitle());
    report.qrlPlantNumber.SetText(QString::number(model.PlantNumber()));
    report.qrlHardVersion.SetText(QString::number(model.HardVersionNumber()));
    report.qrlSoftVersion.SetText(QString::number(model.SoftVersionNumber()));
    report.qrlBaza.SetText(Fixed(model.SmPer(), 2));
    report.qrlKkrutZav.SetText(Fixed(model.KrPer(), 5));

    // The rows from the window's chart points.
    std::vector<TCalibrResidual> points;
    // The points are read in the graph's key order. CalibrReportRows turns them into rows, and a
    // row that is not Valid leaves its three cells blank.
    for (auto it = window.Series()->data()->constBegin(); it != window.Series()->data()->constEnd();
         ++it)
        points.push_back({it->key, it->value});
    const std::vector<TCalibrReportRow> rows = CalibrReportRows(points);
    // Row k fills cell k of each of the three arrays, so the report needs at least as many cells
    // as CalibrReportRows returns rows.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const TCalibrReportRow &row = rows[k];
        report.qrlKalibrSample[k]->SetText(row.Valid ? Fixed(row.Set, 1) : QString());
        report.qrlKalibr[k]->SetText(row.Valid ? Fixed(row.Measured, 1) : QString());
        report.qrlKalibrDelta[k]->SetText(row.Valid ? Fixed(row.Error, 1) : QString());
    }

    QCustomPlot *source = window.Chart();
    QCustomPlot *chart = report.Chart();
    report.Series()->data()->set(*window.Series()->data());
    report.Series()->setPen(window.Series()->pen());
    report.Series()->setScatterStyle(window.Series()->scatterStyle());
    // The axes take the window's ranges, labels, ticker and number format, so the printed chart
    // matches the one on screen.
    chart->yAxis->setRange(source->yAxis->range());
    chart->yAxis->setLabel(source->yAxis->label());
    chart->xAxis->setRange(source->xAxis->range());
    chart->xAxis->setLabel(source->xAxis->label());
    chart->xAxis->setTicker(source->xAxis->ticker());
    chart->xAxis->setNumberFormat(source->xAxis->numberFormat());
    chart->xAxis->setNumberPrecision(source->xAxis->numberPrecision());
}

void RegisterCalibrationWindows(TApplication &app)
{
    // factory returns a factory: the outer lambda fixes the kind, and the inner one captures app
    // by reference, so app must outlive every registered factory.
    auto factory = [&app](TFormKalibrBase::TKind kind) {
        return [&app, kind](TMainWindow &main) -> QWidget * {
            // Without a model no window is made, and null goes back to the caller.
            if (!app.Model())
                return nullptr;
            TFormKalibrBase *window = nullptr;
            if (kind == TFormKalibrBase::TKind::Mmp)
                window = new TFormKalibrMMP(*app.Model(), main);
            else
                window = new TFormKalibr(*app.Model(), main);
            // The window is the connection's context, so the connection ends with the window. Each
            // request refills the report from the window as it stands.
            QObject::connect(window, &TFormKalibrBase::ReportRequested, window, [&app, window] {
                TRepKalibr &report = app.Reports().Get<TRepKalibr>();
                FillKalibrReport(report, *window);
                report.Preview(window);
            });
            return window;
        };
    };
    app.SetWindowFactory(QStringLiteral("FormKalibr"), factory(TFormKalibrBase::TKind::Fft));
    app.SetWindowFactory(QStringLiteral("FormKalibrMMP"), factory(TFormKalibrBase::TKind::Mmp));
}

} // namespace tals
