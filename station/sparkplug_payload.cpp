/*
 * Converts between TSparkplugMetric and the protobuf Sparkplug payload. EncodeSparkplugPayload
 * stamps the payload time and optional seq, then fills each metric's name, time, datatype, engUnit
 * property and value through SetValue. IsSparkplugRebirth parses an NCMD payload looking for the
 * rebirth metric, and SparkplugReadingMetrics turns a station JSON reading into a fixed list of
 * metrics.
 */
#include "station/sparkplug_payload.h"

#include "station/sparkplug_b.pb.h"

#include <QDateTime>
#include <QJsonObject>

namespace tals {

namespace spb = com::cirruslink::sparkplug::protobuf;

namespace {

const QString kRebirth = QStringLiteral("Node Control/Rebirth");

void SetValue(spb::Payload_Metric &m, const TSparkplugMetric &metric)
{
    // A null value sets is_null and leaves every value field unset.
    if (metric.Value.isNull()) {
        m.set_is_null(true);
        return;
    }
    switch (metric.Type) {
    // E.g. -1 travels as 4294967295 in int_value.
    case TSparkplugType::Int32:
        // Signed values travel as their two's complement.
        m.set_int_value(quint32(qint32(metric.Value.toInt())));
        break;
    case TSparkplugType::UInt32:
        m.set_int_value(metric.Value.toUInt());
        break;
    case TSparkplugType::Int64:
        // Int64 goes the same way in long_value: -1 becomes 18446744073709551615.
        m.set_long_value(quint64(metric.Value.toLongLong()));
        break;
    case TSparkplugType::Float:
        m.set_float_value(metric.Value.toFloat());
        break;
    case TSparkplugType::Boolean:
        m.set_boolean_value(metric.Value.toBool());
        break;
    case TSparkplugType::String:
        m.set_string_value(metric.Value.toString().toStdString());
        break;
    }
}

} // namespace

QByteArray EncodeSparkplugPayload(qint64 timeMs, std::optional<int> seq,
                                  const std::vector<TSparkplugMetric> &metrics)
{
    spb::Payload payload;
    payload.set_timestamp(quint64(timeMs));
    // Without seq the field is left out of the payload.
    if (seq)
        payload.set_seq(quint64(*seq));
    for (const TSparkplugMetric &metric : metrics) {
        spb::Payload_Metric *m = payload.add_metrics();
        m->set_name(metric.Name.toStdString());
        // A metric time of 0 or less takes the payload's time.
        m->set_timestamp(quint64(metric.TimeMs > 0 ? metric.TimeMs : timeMs));
        m->set_datatype(quint32(metric.Type));
        // The unit travels as a property set with the single key engUnit and a String-typed value.
        if (!metric.Unit.isEmpty()) {
            spb::Payload_PropertySet *properties = m->mutable_properties();
            properties->add_keys("engUnit");
            spb::Payload_PropertyValue *unit = properties->add_values();
            unit->set_type(quint32(TSparkplugType::String));
            unit->set_string_value(metric.Unit.toStdString());
        }
        SetValue(*m, metric);
    }
    const std::string bytes = payload.SerializeAsString();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

bool IsSparkplugRebirth(const QByteArray &bytes)
{
    spb::Payload payload;
    // A payload that does not parse is not a rebirth.
    if (!payload.ParseFromArray(bytes.constData(), int(bytes.size())))
        return false;
    for (const spb::Payload_Metric &m : payload.metrics())
        if (QString::fromStdString(m.name()) == kRebirth && m.has_boolean_value() &&
            m.boolean_value())
            return true;
    return false;
}

std::vector<TSparkplugMetric> SparkplugReadingMetrics(const QJsonObject &reading)
{
    const qint64 timeMs =
        QDateTime::fromString(reading.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs)
            .toMSecsSinceEpoch();
    const QJsonObject units = reading.value(QStringLiteral("units")).toObject();
    std::vector<TSparkplugMetric> metrics;
    auto add = [&](const QString &name, TSparkplugType type) {
        const QJsonValue v = reading.value(name);
        // A missing or null JSON value becomes a null QVariant, which SetValue sends as is_null.
        metrics.push_back({name, type, v.isNull() || v.isUndefined() ? QVariant() : v.toVariant(),
                           units.value(name).toString(), timeMs});
    };
    // Every name but current is added even when the reading lacks it, as a null metric.
    for (const char *name : {"distance", "level", "free_space", "temperature", "current"}) {
        const QString key = QLatin1String(name);
        // Only the transducer whose current output is measured has a current.
        if (key != QLatin1String("current") || reading.contains(key))
            add(key, TSparkplugType::Float);
    }
    add(QStringLiteral("status"), TSparkplugType::Int32);
    add(QStringLiteral("quality"), TSparkplugType::String);
    add(QStringLiteral("quality_code"), TSparkplugType::UInt32);
    add(QStringLiteral("status_text"), TSparkplugType::String);
    return metrics;
}

} // namespace tals
