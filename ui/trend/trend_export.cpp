/*
 * Builds a trend window's exports around a series source that is called anew for each export, so
 * each file or copy reflects the view at that moment. SaveCsv and SavePng ask for a path through
 * AskPath, which proposes a TrendFileName in the folder. They return false silently on cancel and
 * with a warning when writing fails.
 */
#include "ui/trend/trend_export.h"

#include "platform/date_time.h"
#include "platform/dialogs.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>

namespace tals {

TTrendExport::TTrendExport(QCustomPlot *chart, TSeriesSource series, QString folder, QString device)
    : m_chart(chart), m_series(std::move(series)), m_folder(std::move(folder)),
      m_device(std::move(device))
{}

QString TrendFileName(const std::vector<TCsvSeries> &series, const QString &device)
{
    QStringList parts;
    TDateTime first = 0, last = 0;
    bool any = false;
    for (const TCsvSeries &s : series) {
        // Only the text before the first comma counts, e.g. "Давление, кПа" gives "Давление";
        // empty results are skipped.
        const QString quantity = s.title.section(QLatin1Char(','), 0, 0).trimmed();
        if (!quantity.isEmpty())
            parts << quantity;
        for (const TArchiveRow &r : s.rows) {
            // The first row seeds both bounds; after that they widen over every row of every
            // series.
            first = any ? std::min(first, r.DT) : r.DT;
            last = any ? std::max(last, r.DT) : r.DT;
            any = true;
        }
    }
    if (!device.isEmpty())
        parts << QStringLiteral("PN") + device;
    if (any) {
        const QString format = QStringLiteral("yyyy-MM-dd_HH-mm");
        parts << ToQDateTime(first).toString(format) << ToQDateTime(last).toString(format);
    }
    QString name = parts.join(QLatin1Char('_'));
    // What a file name cannot hold, and spaces, become underscores.
    static const QRegularExpression unsafe(QStringLiteral("[\\s/\\\\:*?\"<>|]+"));
    name.replace(unsafe, QStringLiteral("_"));
    // Without quantities, device or rows the name would be empty, so a fixed name is used.
    return name.isEmpty() ? QStringLiteral("График") : name;
}

QString TTrendExport::AskPath(const QString &caption, const QString &filter,
                              const QString &suffix) const
{
    const QString proposed = QDir(m_folder).filePath(TrendFileName(m_series(), m_device) + suffix);
    QString path = Dialogs().SaveFileName(caption, proposed, filter);
    // The suffix is added only when the chosen name has none: "report" becomes "report.csv", while
    // "report.txt" stays.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += suffix;
    return path;
}

bool TTrendExport::SaveCsv(TCsvFormat format) const
{
    const QString path = AskPath(QStringLiteral("Экспорт CSV"), QStringLiteral("Файлы CSV (*.csv)"),
                                 QStringLiteral(".csv"));
    // An empty path means the dialog was cancelled, so no message is shown.
    if (path.isEmpty())
        return false;
    if (WriteTrendCsv(path, m_series(), format))
        return true;
    Dialogs().Message(QStringLiteral("Не удалось записать файл ") + path, TDialogIcon::Warning);
    return false;
}

bool TTrendExport::SavePng() const
{
    const QString path = AskPath(QStringLiteral("Сохранить рисунок"),
                                 QStringLiteral("Рисунки PNG (*.png)"), QStringLiteral(".png"));
    if (path.isEmpty())
        return false;
    if (m_chart->savePng(path))
        return true;
    Dialogs().Message(QStringLiteral("Не удалось записать файл ") + path, TDialogIcon::Warning);
    return false;
}

void TTrendExport::CopyToClipboard() const
{
    auto *data = new QMimeData;
    data->setImageData(m_chart->toPixmap().toImage());
    // The text in the spreadsheet's own format, without the byte-order mark.
    data->setText(QString::fromUtf8(TrendCsv(m_series(), LocaleCsvFormat()).mid(3)));
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

} // namespace tals
