#pragma once

// Where polled readings go: one record per value under its archive name, with
// the time stamp and the number of decimals its text line shows. The
// measurement archive (TArchive) implements it; Append says whether the value
// was stored.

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

// Appends every reading the value holds, in the reading table's order, at
// the readings' time; a failing record leaves the others to go on.
void AppendReadings(TReadingArchive &archive, const TReadings &readings);

} // namespace tals
