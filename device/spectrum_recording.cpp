/*
 * Holds the bounded series of recorded echo curves together with the session state that the
 * spectrum window shows beside it. Add always replaces the latest curve, but appends only between
 * Start and Stop. Add and Assign both trim from the front, so the deque never holds more than
 * m_capacity curves. The margin level and next readout setters signal only on a real change, while
 * SetMarksRead always signals.
 */
#include "device/spectrum_recording.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace tals {

// The capacity is clamped to at least 1, so a zero or negative value still keeps one curve.
TSpectrumRecording::TSpectrumRecording(int capacity, QObject *parent)
    : QObject(parent), m_capacity(std::max(1, capacity))
{}

void TSpectrumRecording::Start()
{
    // Start drops the curves before recording begins, and Reset tells views to rebuild from an
    // empty series.
    m_curves.clear();
    m_active = true;
    emit Reset();
}

void TSpectrumRecording::Stop()
{
    m_active = false;
}

bool TSpectrumRecording::Add(TEchoCurve curve)
{
    m_latest = curve;
    emit LatestChanged();
    if (!m_active)
        return false;
    m_curves.push_back(std::move(curve));
    // At capacity 3600, the 3601st curve added pushes out the oldest.
    while (int(m_curves.size()) > m_capacity)
        m_curves.pop_front();
    emit Added();
    return true;
}

void TSpectrumRecording::SetMarksRead(TMarksRead read)
{
    m_marksRead = read;
    emit MarksChanged();
}

void TSpectrumRecording::SetMarginLevel(double db)
{
    if (db == m_marginLevelDb)
        return;
    m_marginLevelDb = db;
    emit MarginLevelChanged();
}

bool TSpectrumRecording::MarginLow(const TEchoStrength &strength) const
{
    // A non-finite margin, as when no surface echo was found, is never reported as low.
    const double margin = std::min(strength.OverNoiseDb, strength.OverThresholdDb);
    return std::isfinite(margin) && margin < m_marginLevelDb;
}

void TSpectrumRecording::SetNextReadout(TDateTime at)
{
    if (at == m_nextReadout)
        return;
    m_nextReadout = at;
    emit NextReadoutChanged();
}

QString NextReadoutText(TDateTime at)
{
    return QStringLiteral("Следующее считывание в ") +
           ToQDateTime(at).toString(QStringLiteral("HH:mm:ss"));
}

TEchoStrength SurfaceEchoStrength(const TEchoCurve &curve, double mup)
{
    // Without a finite distance or a valid scale the reading bin is NaN, so the strongest peak is
    // taken.
    const double readingBin = std::isfinite(curve.Distance) && curve.Scale.Valid()
                                  ? curve.Scale.MmToBin(curve.Distance)
                                  : std::nan("");
    return EchoStrengthOf(curve.Values, readingBin, mup);
}

void TSpectrumRecording::Assign(std::vector<TEchoCurve> curves)
{
    m_curves.clear();
    // Only the newest curves are kept: from 5000 loaded curves at capacity 3600, the first 1400
    // are skipped.
    const std::size_t skip =
        curves.size() > std::size_t(m_capacity) ? curves.size() - std::size_t(m_capacity) : 0;
    for (std::size_t i = skip; i < curves.size(); ++i)
        m_curves.push_back(std::move(curves[i]));
    emit Reset();
}

} // namespace tals
