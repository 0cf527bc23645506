#pragma once

// The trend windows' exports: the shown range at the shown resolution as a
// CSV file (ISO or for a Russian spreadsheet), the chart as a PNG picture,
// and both to the clipboard (picture and text). The save dialogs open in the
// user's documents folder with a name made of the quantities, the device and
// the range.

#include "storage/trend_csv.h"

#include <QString>

#include <functional>
#include <vector>

class QCustomPlot;

namespace tals {

class TTrendExport
{
public:
    using TSeriesSource = std::function<std::vector<TCsvSeries>()>;

    // `device` is the plant number shown in the caption (may be empty).
    TTrendExport(QCustomPlot *chart, TSeriesSource series, QString folder, QString device);

    // Asks for the file; false when cancelled or not written (with a message).
    bool SaveCsv(TCsvFormat format) const;
    bool SavePng() const;
    void CopyToClipboard() const;

private:
    QString AskPath(const QString &caption, const QString &filter, const QString &suffix) const;

    QCustomPlot *m_chart;
    TSeriesSource m_series;
    QString m_folder;
    QString m_device;
};

// The proposed file name without suffix: the series' quantities (their titles
// before any unit), "PN" and the device, the first and last time shown, e.g.
// "Расстояние_PN01234_2026-12-12_10-00_2026-12-13_10-00".
QString TrendFileName(const std::vector<TCsvSeries> &series, const QString &device);

} // namespace tals
