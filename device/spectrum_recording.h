#pragma once

// The recording of successive echo curves while the periodic readout runs:
// kept in memory up to a bound (the oldest curve goes first), to be stepped
// and played through in the spectrum window. Widget-free.

#include "device/echo_curve.h"
#include "device/echo_markers.h"
#include "device/spectrum_peaks.h"
#include "platform/date_time.h"

#include <QObject>

#include <deque>
#include <optional>
#include <vector>

namespace tals {

class TSpectrumRecording : public QObject
{
    Q_OBJECT

public:
    // An hour of curves at the shortest signal period (1 s): about 15 MB.
    static constexpr int kDefaultCapacity = 3600;

    explicit TSpectrumRecording(int capacity = kDefaultCapacity, QObject *parent = nullptr);

    // Recording on: the curves so far are dropped and every curve added is kept.
    void Start();
    void Stop();
    bool Active() const { return m_active; }

    // Keeps the curve when recording is on; true when kept. The last curve
    // added is the present one either way.
    bool Add(TEchoCurve curve);
    // The last curve read, with its own reading; null before the first.
    const TEchoCurve *Latest() const { return m_latest ? &*m_latest : nullptr; }
    // Replaces the curves by a series loaded from elsewhere (recording stays as it is).
    void Assign(std::vector<TEchoCurve> curves);

    // The marks read from the device in this session (the first curve read
    // and "Обновить метки" read them).
    TMarksRead MarksRead() const { return m_marksRead; }
    void SetMarksRead(TMarksRead read);

    // The least margin of the surface echo (over the noise and over the
    // interference threshold) taken as enough, in dB; 10 unless set.
    double MarginLevelDb() const { return m_marginLevelDb; }
    void SetMarginLevel(double db);
    // Whether the strength's margin lies under the level.
    bool MarginLow(const TEchoStrength &strength) const;

    // When the periodic readout next starts; 0 while none is due (stopped,
    // or reading now).
    TDateTime NextReadout() const { return m_nextReadout; }
    void SetNextReadout(TDateTime at);

    int Count() const { return int(m_curves.size()); }
    int Capacity() const { return m_capacity; }
    // Curve i, 0 the oldest kept.
    const TEchoCurve &At(int index) const { return m_curves.at(std::size_t(index)); }

signals:
    // A curve was added at the end (the oldest may have gone).
    void Added();
    // The whole series changed (started, assigned).
    void Reset();
    // A curve was read, kept or not (Latest changed).
    void LatestChanged();
    // The marks were read from the device (or failed to be).
    void MarksChanged();
    void MarginLevelChanged();
    void NextReadoutChanged();

private:
    int m_capacity;
    bool m_active = false;
    std::deque<TEchoCurve> m_curves;
    std::optional<TEchoCurve> m_latest;
    TMarksRead m_marksRead;
    double m_marginLevelDb = 10;
    TDateTime m_nextReadout = 0;
};

// "Следующее считывание в 14:03:25".
QString NextReadoutText(TDateTime at);

// The surface echo's strength on the curve: the peak nearest its own
// reading (the strongest without one), against the threshold MUP.
TEchoStrength SurfaceEchoStrength(const TEchoCurve &curve, double mup);

} // namespace tals
