/*
 * Copies the tube test's title, axis ranges and error points into the report's title and chart.
 */
#include "ui/procedures/acceptance/acceptance_reports.h"

#include "ui/procedures/acceptance/form_test_tube.h"
#include "ui/procedures/acceptance/rep_test_tube.h"

#include <qcustomplot.h>

namespace tals {

void FillTubeReport(TRepTestTube &report, const TTubeReport &data)
{
    report.qrlTitle.SetText(data.Title);
    QCustomPlot *chart = report.Chart();
    chart->xAxis->setRange(data.XMin, data.XMax);
    chart->yAxis->setRange(data.YMin, data.YMax);
    QVector<QCPGraphData> points;
    for (const TTubePoint &p : data.Errors)
        points.push_back(QCPGraphData(p.X, p.Y));
    // set replaces the series' old points, so a report filled again keeps none of them.
    report.Series()->data()->set(points);
}

} // namespace tals
