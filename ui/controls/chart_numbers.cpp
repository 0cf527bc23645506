#include "ui/controls/chart_numbers.h"

#include "platform/format_settings.h"

#include <QLocale>

#include <qcustomplot.h>

namespace tals {

QLocale ProgramNumberLocale()
{
    // A comma as the decimal mark is the Russian form (grouping by blanks);
    // otherwise the point with comma groups, as the settings give for C.
    QLocale locale = FormatSettings().DecimalSeparator == QLatin1Char(',')
                         ? QLocale(QLocale::Russian, QLocale::Russia)
                         : QLocale(QLocale::English, QLocale::UnitedStates);
    locale.setNumberOptions(FormatSettings().ThousandSeparator.isNull()
                                ? QLocale::OmitGroupSeparator
                                : QLocale::DefaultNumberOptions);
    return locale;
}

void UseProgramNumbers(QCustomPlot &chart)
{
    chart.setLocale(ProgramNumberLocale());
}

} // namespace tals
