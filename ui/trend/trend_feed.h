#pragma once

// The data feed of a trend window: for each quantity what the chart shows,
// an overview of the whole range read from the archive on a worker thread
// (TTrendLoader), the finer data of the view asked for when the overview is
// too coarse for it, and the live points appended after them. Over a wide
// range each point is a bucket with its minimum .. maximum envelope; a narrow
// range holds the readings themselves. It knows no chart: whoever draws the
// data subscribes to its signals.

#include "storage/archive_envelope.h"
#include "ui/trend/range_dt.h"

#include <qcustomplot.h>

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QEventLoop;

namespace tals {

class TTrendLoader;
struct TTrendResult;

// A shown point picked out of a series: its series, time and value.
struct TTrendSnap
{
    int series = -1;
    TDateTime time = 0;
    double value = 0;
};

// The chart key of a shown point: a reading's own time, a bucket's middle.
double PointKey(const TEnvelopePoint &p);

class TTrendFeed : public QObject
{
    Q_OBJECT

public:
    // afterDay: called on the loading thread after each day read (may be empty).
    TTrendFeed(const TArchive *archive, TRangeDT::TClock clock, std::function<void()> afterDay);
    ~TTrendFeed() override;

    TRangeDT &Range() { return m_range; }
    const TRangeDT &Range() const { return m_range; }

    // ---- series ----
    // A quantity by its archive table; csvTitle heads its column in the
    // exports. Returns its index.
    int AddSeries(const QString &archiveName, const QString &csvTitle);
    void SetSeries(int series, const QString &archiveName, const QString &csvTitle);
    void ClearSeries();
    int Count() const { return int(m_series.size()); }
    const QString &CsvTitle(int series) const;
    // The shown points of series, ascending keys (empty for an unknown index).
    const std::vector<TEnvelopePoint> &Shown(int series) const;
    bool Empty(int series) const { return Shown(series).empty(); }
    // The first and last key over all series; false without points.
    bool Extent(double &minKey, double &maxKey) const;
    // The shown point of series nearest to key; false without points.
    bool Nearest(int series, double key, TTrendSnap &snap) const;
    // The lowest and highest value of series within keys; false without points.
    bool ValueRange(int series, const QCPRange &keys, QCPRange &range) const;
    // Whether the points of series within keys are single readings.
    bool Raw(int series, const QCPRange &keys) const;
    // The days of the loaded range whose tables of series could not be read,
    // in date order.
    const std::vector<TDamagedDay> &DamagedDays(int series) const;
    // A live point of series; one that comes while the range loads is kept
    // and added after the archive's.
    void AddLivePoint(int series, double key, double value);

    // ---- loading ----
    // Reads the whole range at columns buckets, then adds the live points
    // that came meanwhile. Events go on being processed until it is read.
    void Load(int columns);
    // Stops a load; what was read stays.
    void Cancel();
    bool Loading() const { return m_loading; }
    // Whether data for a view are being read.
    bool Busy() const;
    // Asks for the data of the view (keys, columns wide) unless those shown fit it.
    void Fetch(const QCPRange &view, int columns);

signals:
    void loadingChanged(bool loading);
    // Days read of the load of the whole range.
    void loadProgress(int done, int total);
    void loadCancelled(int daysRead, int days);
    // Days of the range whose tables could not be read (the rest is drawn);
    // empty after a load that found none.
    void daysDamaged(const std::vector<TDamagedDay> &days);
    // The whole range is read (or its load cancelled).
    void loaded(bool cancelled);
    // The shown points of series were replaced.
    void seriesChanged(int series);
    void pointAdded(int series, double key, double value);
    // The finer data of a view came in.
    void viewDataArrived();

private:
    struct TSeries;

    void OnLoaded(const std::shared_ptr<const TTrendResult> &result);
    // Overview, view data and live points of series into its shown points.
    void Rebuild(int series);
    bool Valid(int series) const { return series >= 0 && series < Count(); }

    const TArchive *m_archive;
    TRangeDT m_range;
    std::vector<std::unique_ptr<TSeries>> m_series;
    bool m_loading = false;
    TDateTime m_loadStop = 0; // the archive is read up to here; live points follow
    quint64 m_overviewId = 0;
    std::shared_ptr<const TTrendResult> m_overview; // the last load of the whole range
    QEventLoop *m_loadLoop = nullptr;
    double m_overviewStep = 0;
    std::unique_ptr<TTrendLoader> m_loader;
};

} // namespace tals
