#pragma once

// What one finished poll of a device came to, as a plain value that may
// cross threads: which transducer, when, the readings its answers carried and
// how its exchanges went. The line publishes each such value once; the
// archive, the broker, the windows and the journals take what they need.

#include "device/exchange_outcome.h"
#include "device/reading_table.h"
#include "platform/date_time.h"

#include <QMetaType>

#include <optional>

namespace tals {

struct TPolledValue
{
    quint8 Address = 0;      // the transducer's system address
    quint16 PlantNumber = 0; // its plant number, 0 while not known
    TDateTime Time = 0;      // when the poll ended
    TReadings Readings;      // every reading the answers carried (finite values only)
    // The transducer's exchanges: the first that failed, else the last one
    // (none when only the current meter was read).
    std::optional<TExchangeOutcome> Outcome;
    // The current meter's exchange, when it was read.
    std::optional<TExchangeOutcome> MeterOutcome;
};

} // namespace tals

Q_DECLARE_METATYPE(tals::TPolledValue)
