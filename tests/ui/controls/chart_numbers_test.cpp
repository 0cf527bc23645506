// Chart tick labels read as the window's other numbers under either locale.

#include "ui/controls/chart_numbers.h"

#include "platform/format_settings.h"

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace tals {
namespace {

QStringList TickLabels(const QString &localeName, double lower, double upper)
{
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(LocaleFormatSettings(localeName));
    QCustomPlot chart;
    chart.resize(600, 400);
    UseProgramNumbers(chart);
    SetFormatSettings(saved);
    // The labels the axis makes for the range, as it makes them when drawn.
    QVector<double> ticks;
    QVector<QString> labels;
    chart.xAxis->ticker()->generate(QCPRange(lower, upper), chart.locale(),
                                    chart.xAxis->numberFormat().at(0),
                                    chart.xAxis->numberPrecision(), ticks, nullptr, &labels);
    return QStringList(labels.begin(), labels.end());
}

TEST(ChartNumbers, TickLabelsFollowTheProgramsNumberFormat)
{
    struct
    {
        const char *locale;
        double lower, upper;
        const char *label;
    } const cases[] = {
        {"ru_RU", 0, 1, "0,4"},
        {"C", 0, 1, "0.4"},
        {"ru_RU", 0, 30000, "20\u00A0000"},
        {"C", 0, 30000, "20,000"},
    };
    for (const auto &c : cases) {
        const QStringList labels = TickLabels(QLatin1String(c.locale), c.lower, c.upper);
        EXPECT_TRUE(labels.contains(QString::fromUtf8(c.label)))
            << c.locale << ": " << labels.join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
} // namespace tals
