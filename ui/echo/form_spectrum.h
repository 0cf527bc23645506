#pragma once

// The spectrum window "Спектр": the echo curve in decibels relative to its
// largest value, over bins or millimetres; the marks of the measured
// distance, the range limits, the bad zones, the interference threshold and
// the first processed bin; the list of the strongest peaks; the reference
// curve of the transducer laid over it; the player of the recorded curves.

#include "device/bad_zone_draft.h"
#include "device/echo_markers.h"
#include "device/spectrum_peaks.h"
#include "ui/application/window_registry.h"
#include "ui/echo/form_decibel_array.h"

#include <functional>
#include <memory>
#include <optional>

class QCPGraph;
class QCustomPlot;
class QLabel;
class QMenu;
class QCPItemStraightLine;

namespace tals {

class TEchoMarkersLayer;
class TSpectrumPeaksList;
class TSpectrumPlayer;
class TSpectrumRecording;
enum class TEchoMark;

// What the window asks of the device, given by its registration; a window
// on its own has none.
struct TEchoDeviceCommands
{
    // "Обновить метки": the bad zones, Hmax, Lmax, MUP and FreqBeg read anew.
    std::function<void()> ReadMarks;
    // Puts the zones into the device; true when written.
    std::function<bool(const TBadZoneDraft &)> WriteZones;
};

class TFormSpectrum : public TFormDecibelArray, public TRefreshable
{
    Q_OBJECT

public:
    // The recording is the program's (a window of its own when none is
    // given); dayFolder gives the folder of today's dumps.
    TFormSpectrum(const Ttals352 &model, TRepGraph &report, TSpectrumRecording *recording = nullptr,
                  std::function<QString()> dayFolder = {}, QWidget *parent = nullptr);
    ~TFormSpectrum() override;

    void Reload() override;
    // The poll tick: the marks follow the registers and the last reading.
    void Refresh() override;

    TEchoMarkersLayer &Markers() const { return *m_markers; }
    void SetMarkShown(TEchoMark mark, bool shown);
    TSpectrumPeaksList &PeaksList() const { return *m_peaks; }
    TSpectrumPlayer &Player() const { return *m_player; }
    QCPGraph *ReferenceSeries() const { return m_referenceSeries; }
    QCPItemStraightLine *Cursor() const { return m_cursor; }
    // The bin under the cursor, NaN when it is not set.
    double CursorBin() const { return m_cursorBin; }
    void MoveCursorToBin(double bin);

    // "Сохранить как опорную": the curve shown, in the device folder.
    void SaveReference();
    // "Опорная кривая": on reads this plant number's reference and lays it
    // over; a missing or damaged file is reported and changes nothing.
    void ShowReference(bool on);
    bool ReferenceShown() const { return m_reference.has_value(); }
    // "Загрузить запись за день": the day's spectrum dumps into the recording.
    void LoadDaySeries();

    // The surface echo's strength on the curve shown, and the least margin
    // (over the noise and over the threshold) taken as enough.
    const TEchoStrength &Strength() const { return m_strength; }
    // The level is the recording's, shared with the readings window.
    double MarginLevel() const;
    void SetMarginLevel(double db);
    void AskMarginLevel();
    bool MarginLow() const;
    QLabel *MarginLabel() const { return m_margin; }
    // "Следующее считывание в 14:03:25" while the periodic readout waits.
    QLabel *NextReadoutLabel() const { return m_nextReadout; }
    QCustomPlot *MarginTrend() const { return m_marginTrend; }

    // "Записать карту пустого резервуара": the curve shown, or the mean of
    // the recording, as this plant number's map beside the reference.
    void SaveEmptyTankMap();
    // "Карта пустого резервуара": on reads the map and draws it.
    void ShowEmptyTankMap(bool on);
    bool MapShown() const { return m_map.has_value(); }
    QCPGraph *MapSeries() const { return m_mapSeries; }
    // "Разность с картой": the curve minus the map, in dB on the right axis.
    void ShowDifference(bool on);
    QCPGraph *DifferenceSeries() const { return m_differenceSeries; }
    // "Предложить плохие зоны": a zone around each echo of the map above the
    // threshold, into the zones edited here.
    void ProposeZones();

    // Two curves compared: a drawn as the curve, b laid over it, a − b in dB
    // on the right axis. "Сравнить две кривые записи..." takes two curves of
    // the recording by number, "Сравнить два файла спектра..." two files.
    void Compare(const TEchoCurve &a, const TEchoCurve &b);
    void CompareRecordedCurves(int first, int second); // 0-based
    void AskCompareRecorded();
    void AskCompareFiles();
    bool Comparing() const { return m_compared.has_value(); }
    void EndComparison();
    // The surface peak's distance from the parabola through its top bins.
    double InterpolatedSurfaceMm() const;

    void SetDeviceCommands(TEchoDeviceCommands commands) { m_device = std::move(commands); }
    // "Обновить метки".
    void RefreshMarks();

    // The bad zones as edited on the curve: a drag on the distance axis
    // makes one, a drag of an edge or the body changes it, the context menu
    // deletes it; all stays here until written.
    TBadZoneDraft &ZoneDraft() { return m_draft; }
    // The zone at a point of the chart and the part of it there.
    enum class TZonePart { None, Near, Far, Body };
    std::pair<int, TZonePart> ZoneAt(const QPoint &pos) const;
    // The context menu of the zone at pos (null when there is none); it
    // deletes itself when closed.
    QMenu *ZoneMenu(const QPoint &pos);
    void RemoveZone(int index);
    void UndoZoneChange();
    // "Записать информацию о плохих зонах": one question naming the
    // changes, then the zones to the device.
    void WriteZones();
    // The pixel of a distance on the bottom axis, and back.
    double PixelOfMm(double mm) const;
    double MmOfPixel(double x) const;

protected:
    void AdjustReport(TRepGraph &report) override;
    void CurveChanged() override;
    std::vector<std::pair<QString, const TEchoCurve *>> FurtherCurves() const override;
    QString CurveTitle() const override;

private:
    void CreateEchoActions();
    void FrameChosen(int index);
    // The curve last read with its reading, or the model's spectrum.
    TEchoCurve PresentCurve() const;
    void UpdateLayers();
    void UpdateLegend();
    void UpdateStrength();
    // A stored curve's dB at the distances of the curve shown, in the unit of the axis.
    void DrawAligned(QCPGraph *series, const TEchoCurve &stored);
    void UpdateMarginTrend();
    void UpdateNextReadout();
    TEchoStrength StrengthOf(const TEchoCurve &curve) const;
    void ZonePress(QMouseEvent *event);
    void ZoneMove(QMouseEvent *event);
    void ZoneRelease();
    TEchoMarkers CurrentMarkers();
    TSpectrumRecording &Recording() const { return *m_recording; }

    TSpectrumRecording *m_recording = nullptr;
    std::unique_ptr<TSpectrumRecording> m_ownRecording;
    std::function<QString()> m_dayFolder;
    std::unique_ptr<TEchoMarkersLayer> m_markers;
    TSpectrumPeaksList *m_peaks = nullptr;
    TSpectrumPlayer *m_player = nullptr;
    QCPGraph *m_referenceSeries = nullptr;
    QCPItemStraightLine *m_cursor = nullptr;
    double m_cursorBin = qQNaN();
    std::optional<TEchoCurve> m_reference;
    QAction *m_referenceAction = nullptr;
    std::optional<TEchoCurve> m_map;
    std::optional<TEchoCurve> m_compared;
    QCPGraph *m_comparedSeries = nullptr;
    QCPGraph *m_mapSeries = nullptr;
    QCPGraph *m_differenceSeries = nullptr;
    QAction *m_mapAction = nullptr;
    QAction *m_differenceAction = nullptr;

    TEchoDeviceCommands m_device;
    TEchoStrength m_strength;
    QLabel *m_margin = nullptr;
    QLabel *m_nextReadout = nullptr;
    QCustomPlot *m_marginTrend = nullptr;
    QCPItemStraightLine *m_trendFrame = nullptr;
    TBadZoneDraft m_draft;
    struct TZoneDrag
    {
        TZonePart Part = TZonePart::None; // None and index -1: a new zone
        bool Active = false;
        int Index = -1;
        double AnchorMm = 0; // where the drag began
        double NearMm = 0, FarMm = 0;
        bool Moved = false;
    } m_drag;
    QAction *m_zoneUndo = nullptr;
    QAction *m_zonesWrite = nullptr;
};

} // namespace tals
