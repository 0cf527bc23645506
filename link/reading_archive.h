#pragma once

// Where polled readings go: one record per value under its archive name, with
// the time stamp and the number of decimals its text line shows. The
// measurement archive (TArchive) implements it; the scheduler only calls
// Append, on the thread that archives (the worker during polling). Append
// says whether the value was stored.

#include "device/reading_table.h"
#include "platform/date_time.h"

#include <QString>

namespace tals {

class TReadingArchive
{
public:
    virtual ~TReadingArchive() = default;
    virtual bool Append(const QString &name, double value, TDateTime time, int decimals) = 0;
};

// Appends the readings that the answer to command code carries (the reading
// table's rows of that command); a failing record leaves the others to go on.
void AppendReadings(TReadingArchive &archive, int code, const TReadings &readings);

} // namespace tals
