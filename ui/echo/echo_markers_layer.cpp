/*
 * Draws the echo curve's marks as QCustomPlot items and collects their legend entries. Update
 * first clears everything drawn before. Then, for each mark switched on, it creates the mark's
 * items, records them in m_items for later removal, keeps each line in m_lines by mark index,
 * keeps the zones in m_zoneRects and m_zoneLabels, and appends a legend entry. Distances become
 * bottom-axis keys through the caller's keyOfMm and bins through keyOfBin, so the layer does not
 * depend on the axis unit.
 */
#include "ui/echo/echo_markers_layer.h"

#include "platform/number_format.h"

#include <qcustomplot.h>

#include <cmath>

namespace tals {

// These are the base colours and styles. Update replaces the style of every mark except Distance:
// solid when the value was read from the device, dashed otherwise.
QPen EchoMarkPen(TEchoMark mark)
{
    switch (mark) {
    case TEchoMark::Distance:
        return QPen(QColor(200, 0, 0), 2);
    case TEchoMark::Hmax:
        return QPen(QColor(0, 110, 0), 1.5, Qt::DashLine);
    case TEchoMark::Lmax:
        return QPen(QColor(0, 160, 160), 1.5, Qt::DashDotLine);
    case TEchoMark::BadZones:
        return QPen(QColor(230, 120, 0), 1);
    case TEchoMark::Threshold:
        return QPen(QColor(170, 0, 170), 1.5, Qt::DashLine);
    case TEchoMark::FirstBin:
        return QPen(QColor(90, 90, 90), 1.5, Qt::DotLine);
    }
    // Reached only for a value outside the enumeration.
    return QPen();
}

QBrush BadZoneBrush()
{
    // An alpha of 70 out of 255 keeps the curve visible through the shading.
    return QBrush(QColor(255, 150, 0, 70));
}

TEchoMarkersLayer::TEchoMarkersLayer(QCustomPlot &chart) : m_chart(chart) {}

TEchoMarkersLayer::~TEchoMarkersLayer()
{
    Clear();
}

void TEchoMarkersLayer::SetShown(TEchoMark mark, bool shown)
{
    m_shown[int(mark)] = shown;
}

QCPItemStraightLine *TEchoMarkersLayer::Line(TEchoMark mark) const
{
    return m_lines[int(mark)];
}

void TEchoMarkersLayer::Clear()
{
    // removeItem deletes the item, so all the pointer lists are emptied right after to leave none
    // pointing at freed items.
    for (QCPAbstractItem *item : m_items)
        m_chart.removeItem(item);
    m_items.clear();
    m_zoneRects.clear();
    m_zoneLabels.clear();
    for (auto &line : m_lines)
        line = nullptr;
    m_legend.clear();
}

QCPItemStraightLine *TEchoMarkersLayer::VerticalLine(double key, const QPen &pen)
{
    auto *line = new QCPItemStraightLine(&m_chart);
    // The y coordinates 0 and 1 only give the direction. A straight line runs across the whole
    // axis rect at this key.
    line->point1->setCoords(key, 0);
    line->point2->setCoords(key, 1);
    line->setPen(pen);
    line->setSelectable(false);
    m_items << line;
    return line;
}

void TEchoMarkersLayer::Update(const TEchoMarkers &markers,
                               const std::function<double(double mm)> &keyOfMm,
                               const std::function<double(double bin)> &keyOfBin)
{
    Clear();
    // Millimetres are shown with no decimals.
    auto mm = [](double v) { return FloatToStrF(v, ffNumber, 10, 0) + QStringLiteral(" мм"); };
    auto shown = [this](TEchoMark m) { return m_shown[int(m)]; };
    // A mark read from the device is drawn solid, the program's own value
    // dashed and named so.
    auto pen = [](TEchoMark m, bool read) {
        QPen p = EchoMarkPen(m);
        p.setStyle(read ? Qt::SolidLine : Qt::DashLine);
        return p;
    };
    auto named = [](const QString &text, bool read) {
        return read ? text : text + QStringLiteral(" (не из прибора)");
    };

    // An empty zone list draws nothing and adds no legend entry, even when the mark is switched
    // on.
    if (shown(TEchoMark::BadZones) && !markers.BadZones.empty()) {
        for (const TBadZoneSpan &zone : markers.BadZones) {
            auto *rect = new QCPItemRect(&m_chart);
            rect->setLayer(QStringLiteral("grid")); // under the curves
            // The y positions are ratios of the axis rect (0 is the top, 1 the bottom), so each
            // zone fills the full height whatever the value range.
            rect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
            rect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
            rect->topLeft->setCoords(keyOfMm(zone.NearMm), 0);
            rect->bottomRight->setCoords(keyOfMm(zone.FarMm), 1);
            rect->setPen(pen(TEchoMark::BadZones, markers.ZonesRead && !markers.ZonesDraft));
            rect->setBrush(BadZoneBrush());
            rect->setSelectable(false);
            m_items << rect;
            m_zoneRects << rect;

            auto *label = new QCPItemText(&m_chart);
            label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
            // The number sits at the middle of the zone, 1% below the top. For example, a zone
            // from 1000 to 3000 mm is labelled at keyOfMm(2000).
            label->position->setCoords(keyOfMm((zone.NearMm + zone.FarMm) / 2), 0.01);
            label->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
            label->setText(QString::number(zone.Number));
            label->setColor(QColor(160, 70, 0));
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
            label->setSelectable(false);
            m_items << label;
            m_zoneLabels << label;
        }
        // A zone draft that has not been written is drawn dashed even when zones were read. Its
        // legend gives its own wording instead of the "not from the device" suffix.
        const bool read = markers.ZonesRead && !markers.ZonesDraft;
        m_legend << TLegendEntry{pen(TEchoMark::BadZones, read), BadZoneBrush(),
                                 markers.ZonesDraft ? QStringLiteral("Плохие зоны (не записаны)")
                                                    : named(QStringLiteral("Плохие зоны"), read)};
    }
    // A distance that is not finite (NaN or infinity) means no line and no legend entry. When it
    // is drawn, its pen is always solid red.
    if (shown(TEchoMark::Distance) && std::isfinite(markers.DistanceMm)) {
        m_lines[int(TEchoMark::Distance)] =
            VerticalLine(keyOfMm(markers.DistanceMm), EchoMarkPen(TEchoMark::Distance));
        m_legend << TLegendEntry{EchoMarkPen(TEchoMark::Distance), Qt::NoBrush,
                                 QStringLiteral("Расстояние ") + mm(markers.DistanceMm)};
    }
    // Hmax and Lmax share the LimitsRead flag, so both are solid or both dashed.
    if (shown(TEchoMark::Hmax)) {
        const QPen p = pen(TEchoMark::Hmax, markers.LimitsRead);
        m_lines[int(TEchoMark::Hmax)] = VerticalLine(keyOfMm(markers.HmaxMm), p);
        m_legend << TLegendEntry{
            p, Qt::NoBrush,
            named(QStringLiteral("Hmax ") + mm(markers.HmaxMm), markers.LimitsRead)};
    }
    if (shown(TEchoMark::Lmax)) {
        const QPen p = pen(TEchoMark::Lmax, markers.LimitsRead);
        m_lines[int(TEchoMark::Lmax)] = VerticalLine(keyOfMm(markers.LmaxDistanceMm), p);
        m_legend << TLegendEntry{
            p, Qt::NoBrush,
            named(QStringLiteral("Lmax (Hmax − Lmax) ") + mm(markers.LmaxDistanceMm),
                  markers.LimitsRead)};
    }
    // A horizontal line at ThresholdDb on the value axis; here x 0 and 1 only give the direction.
    // It is built inline rather than by VerticalLine but is registered the same way.
    if (shown(TEchoMark::Threshold)) {
        auto *line = new QCPItemStraightLine(&m_chart);
        line->point1->setCoords(0, markers.ThresholdDb);
        line->point2->setCoords(1, markers.ThresholdDb);
        line->setPen(pen(TEchoMark::Threshold, markers.ThresholdRead));
        line->setSelectable(false);
        m_items << line;
        m_lines[int(TEchoMark::Threshold)] = line;
        m_legend << TLegendEntry{line->pen(), Qt::NoBrush,
                                 named(QStringLiteral("Порог помехи ") +
                                           FloatToStrF(markers.ThresholdDb, ffNumber, 10, 0) +
                                           QStringLiteral(" дБ"),
                                       markers.ThresholdRead)};
    }
    if (shown(TEchoMark::FirstBin)) {
        const QPen p = pen(TEchoMark::FirstBin, markers.FirstBinRead);
        // FirstBin is a bin number, so its key comes from keyOfBin instead of keyOfMm.
        m_lines[int(TEchoMark::FirstBin)] = VerticalLine(keyOfBin(markers.FirstBin), p);
        m_legend << TLegendEntry{
            p, Qt::NoBrush,
            named(QStringLiteral("FreqBeg ") + FloatToStrF(markers.FirstBin, ffNumber, 10, 0),
                  markers.FirstBinRead)};
    }
}

} // namespace tals
