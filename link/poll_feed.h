#pragma once

// Where the finished polls of the line come out: one Polled signal per poll,
// each value emitted once. Subscribers on another thread than the emitting
// one get the value by Qt's queued connection, so windows receive it on the
// user-interface thread; a subscriber connected directly runs on the
// emitting thread.

#include "device/polled_value.h"

#include <QObject>

namespace tals {

class TPollFeed : public QObject
{
    Q_OBJECT

public:
    explicit TPollFeed(QObject *parent = nullptr);

    // Emits Polled once with the value.
    void Publish(const tals::TPolledValue &value);

signals:
    void Polled(const tals::TPolledValue &value);
};

} // namespace tals
