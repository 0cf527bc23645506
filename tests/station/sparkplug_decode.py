"""Decodes Sparkplug B payloads with Python's protobuf, independently of the station.

Usage: python3 sparkplug_decode.py MODULE_DIR < messages
MODULE_DIR holds station/sparkplug_b_pb2.py, made by protoc --python_out from
the schema. Each input line is "TOPIC<TAB>BASE64 PAYLOAD"; each output line is
a JSON object with the topic, seq (null when absent), timestamp and metrics
(name, datatype, value, is_null, unit, timestamp). A payload that does not
parse gives {"topic": ..., "error": ...}.
"""

import base64
import json
import sys

sys.path.insert(0, sys.argv[1])
from station import sparkplug_b_pb2  # noqa: E402


def metric_value(metric):
    kind = metric.WhichOneof("value")
    if kind is None:
        return None
    value = getattr(metric, kind)
    # Signed integers travel as their two's complement.
    if kind == "int_value" and metric.datatype in (1, 2, 3) and value >= 2**31:
        value -= 2**32
    if kind == "long_value" and metric.datatype == 4 and value >= 2**63:
        value -= 2**64
    return value


def unit_of(metric):
    properties = metric.properties
    for key, value in zip(properties.keys, properties.values):
        if key == "engUnit":
            return value.string_value
    return None


for line in sys.stdin:
    topic, _, encoded = line.rstrip("\n").partition("\t")
    payload = sparkplug_b_pb2.Payload()
    try:
        payload.ParseFromString(base64.b64decode(encoded))
    except Exception as error:  # a payload that is not Sparkplug B
        print(json.dumps({"topic": topic, "error": str(error)}))
        continue
    print(json.dumps({
        "topic": topic,
        "seq": payload.seq if payload.HasField("seq") else None,
        "timestamp": payload.timestamp,
        "metrics": [{
            "name": m.name,
            "datatype": m.datatype,
            "value": metric_value(m),
            "is_null": m.is_null,
            "unit": unit_of(m),
            "timestamp": m.timestamp,
        } for m in payload.metrics],
    }, ensure_ascii=False))
