#pragma once

// Chart tick labels in the program's number format: the decimal mark and the
// digit grouping of the settings in force, as every label of a window shows
// them (QCustomPlot's own default is a fixed English form without grouping).

class QCustomPlot;
class QLocale;

namespace tals {

// The locale whose numbers read as the program's settings in force.
QLocale ProgramNumberLocale();
void UseProgramNumbers(QCustomPlot &chart);

} // namespace tals
