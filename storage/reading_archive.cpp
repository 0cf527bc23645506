/*
 * Stores each present reading in the reading table's order; absent readings are skipped, and an
 * Append that throws is ignored so the rest still go in.
 */
#include "storage/reading_archive.h"

namespace tals {

void AppendReadings(TReadingArchive &archive, const TReadings &readings)
{
    for (const TReadingInfo &r : ReadingTable()) {
        const std::optional<double> &value = readings.Value(r.Id);
        if (!value)
            continue;
        try {
            archive.Append(QLatin1String(r.Name), *value, readings.Time, r.Decimals);
        } catch (...) {
        }
    }
}

} // namespace tals
