/*
 * Hands each published poll value to the Polled signal once.
 */
#include "link/poll_feed.h"

namespace tals {

TPollFeed::TPollFeed(QObject *parent) : QObject(parent) {}

void TPollFeed::Publish(const TPolledValue &value)
{
    emit Polled(value);
}

} // namespace tals
