/*
 * Draws the band between this graph's values and the channel-fill graph's values as one rectangle
 * per point in the visible key range, filled with the graph's brush and no outline; nothing is
 * drawn without a fill graph, axes, brush or data.
 */
#include "ui/trend/envelope_band.h"

#include <algorithm>
#include <cmath>

namespace tals {

void TEnvelopeBand::draw(QCPPainter *painter)
{
    QCPGraph *low = channelFillGraph();
    QCPAxis *keys = keyAxis();
    QCPAxis *values = valueAxis();
    if (!low || !keys || !values || brush().style() == Qt::NoBrush)
        return;
    const auto high = data();
    const auto lows = low->data();
    // The two graphs are paired by index, so differing sizes draw nothing.
    if (high->isEmpty() || high->size() != lows->size())
        return;

    const QCPRange range = keys->range();
    auto begin = high->findBegin(range.lower);
    auto end = high->findEnd(range.upper);
    QVector<QRectF> rects;
    rects.reserve(end - begin);
    for (auto it = begin; it != end; ++it) {
        const double x = keys->coordToPixel(it->key);
        const auto next = it + 1;
        // Each column reaches the next key's pixel, at least 1 px wide; the last point of the data
        // gets 1 px.
        const double width =
            next == high->constEnd() ? 1.0 : std::max(1.0, keys->coordToPixel(next->key) - x);
        const double top = values->coordToPixel(it->value);
        const double bottom =
            values->coordToPixel((lows->constBegin() + (it - high->constBegin()))->value);
        if (std::abs(bottom - top) < 0.5)
            continue; // single readings: the line alone
        rects.append(QRectF(x, std::min(top, bottom), width, std::abs(bottom - top)));
    }
    if (rects.isEmpty())
        return;
    applyFillAntialiasingHint(painter);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush());
    painter->drawRects(rects.constData(), int(rects.size()));
}

} // namespace tals
