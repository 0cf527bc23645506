#pragma once

// The Sparkplug B payloads of the station (station/sparkplug_b.proto, encoded
// with protobuf): metrics with their data type, unit and time, the command a
// Sparkplug host sends to ask for the births again, and the metrics of one
// reading of a transducer.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class QJsonObject;

namespace tals {

// The data types the station uses, numbered as Sparkplug B numbers them.
enum class TSparkplugType {
    Int32 = 3,
    Int64 = 4,
    UInt32 = 7,
    Float = 9,
    Boolean = 11,
    String = 12
};

struct TSparkplugMetric
{
    QString Name;
    TSparkplugType Type = TSparkplugType::Float;
    QVariant Value;    // null: the metric has no value now (is_null)
    QString Unit;      // the "engUnit" property; empty: none
    qint64 TimeMs = 0; // ms since the epoch, UTC; 0: the payload's
};

// A payload made at timeMs; NDEATH has no seq.
QByteArray EncodeSparkplugPayload(qint64 timeMs, std::optional<int> seq,
                                  const std::vector<TSparkplugMetric> &metrics);

// Whether an NCMD payload sets "Node Control/Rebirth" to true.
bool IsSparkplugRebirth(const QByteArray &payload);

// The metrics of a reading as the station publishes it in JSON (distance,
// level, free_space, temperature, current when measured, status, quality,
// quality_code, status_text), at the reading's own time; the metrics a
// reading lacks are null, so every reading has the same set.
std::vector<TSparkplugMetric> SparkplugReadingMetrics(const QJsonObject &reading);

} // namespace tals
