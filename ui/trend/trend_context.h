#pragma once

// What a trend window needs from the program: the archive, value entry, the
// program folder of its settings, the clock, the range dialog and the reports.

#include "ui/trend/range_dt.h"

#include <QString>

#include <functional>

namespace tals {

class TArchive;
class TReports;
class TUserInput;

struct TTrendContext
{
    const TArchive *archive = nullptr; // the measurement archive; no points when null
    TUserInput *input = nullptr;       // value entry
    QString programDir;                // INI/fGraph.ini, INI/fMultiGraph.ini below it
    TRangeDT::TClock clock;            // now; the system clock when empty
    // The range dialog: true on OK with the new bounds (TFormRangeDT when empty).
    std::function<bool(TDateTime &start, TDateTime &stop)> rangeDialog;
    TReports *reports = nullptr; // the printed reports; no preview when null
    QString device;              // the device's plant number for the caption; may be empty
    // Called on the loading thread after each day read (tests slow the load down).
    std::function<void()> afterDay;
};

} // namespace tals
