/*
 * Keeps, for each series, the points a trend chart draws, spliced from three sources: an overview
 * of the whole range, finer detail for the current view, and live points. Load empties every
 * series and starts the loader for the whole range. It then runs a local event loop until OnLoaded
 * stores that result, rebuilds each series and replays the live points queued in pending
 * meanwhile. Fetch later asks the same loader for a window wider than the view whenever neither
 * the overview nor the held detail fits the view's bucket width, and OnLoaded stores that answer
 * as detail. Rebuild merges the three sources into shown, which every query reads.
 */
#include "ui/trend/trend_feed.h"

#include "ui/trend/trend_chart.h"
#include "ui/trend/trend_loader.h"

#include <QEventLoop>

#include <algorithm>
#include <cmath>

namespace tals {

double PointKey(const TEnvelopePoint &p)
{
    // A single reading (Count 0 or 1) sits at First, and a bucket at the middle of First and Last;
    // e.g. First 10.0 and Last 10.5 give 10.25 before ChartKey converts it.
    return ChartKey(p.Count <= 1 ? p.First : (p.First + p.Last) / 2);
}

// The Raw flags record whether overview or detail are single readings, which lets Fetch accept
// them at any bucket width. detailFrom, detailTo and detailStep describe the request the detail
// came from and matter only while hasDetail is set. live keeps live points so Rebuild can put them
// back.
struct TTrendFeed::TSeries
{
    QString archiveName;
    QString csvTitle;
    std::vector<TEnvelopePoint> overview;
    bool overviewRaw = true;
    std::vector<TEnvelopePoint> detail;
    bool hasDetail = false;
    bool detailRaw = true;
    TDateTime detailFrom = 0;
    TDateTime detailTo = 0;
    double detailStep = 0;
    std::vector<TEnvelopePoint> live;
    std::vector<std::pair<double, double>> pending; // live points that came while loading
    std::vector<TEnvelopePoint> shown;              // ascending keys
    std::vector<TDamagedDay> damaged;               // of the last load
};

TTrendFeed::TTrendFeed(const TArchive *archive, TRangeDT::TClock clock,
                       std::function<void()> afterDay)
    : m_archive(archive), m_range(std::move(clock)),
      m_loader(std::make_unique<TTrendLoader>(archive))
{
    m_loader->afterDay = std::move(afterDay);
    // Progress is forwarded only for the whole-range load while it runs, so view fetches, which
    // have other ids, never reach loadProgress.
    connect(m_loader.get(), &TTrendLoader::progress, this, [this](quint64 id, int done, int all) {
        if (id == m_overviewId && m_loading)
            emit loadProgress(done, all);
    });
    // Whole-range and view results both come through OnLoaded, which tells them apart by id.
    connect(m_loader.get(), &TTrendLoader::finished, this, &TTrendFeed::OnLoaded);
}

TTrendFeed::~TTrendFeed() = default;

// ---- series ----

int TTrendFeed::AddSeries(const QString &archiveName, const QString &csvTitle)
{
    auto s = std::make_unique<TSeries>();
    s->archiveName = archiveName;
    s->csvTitle = csvTitle;
    m_series.push_back(std::move(s));
    // The index is the position in m_series, so indices stay dense until ClearSeries drops them
    // all.
    return Count() - 1;
}

void TTrendFeed::SetSeries(int series, const QString &archiveName, const QString &csvTitle)
{
    // Only the names change; the points already held stay until the next Load.
    if (!Valid(series))
        return;
    m_series[std::size_t(series)]->archiveName = archiveName;
    m_series[std::size_t(series)]->csvTitle = csvTitle;
}

void TTrendFeed::ClearSeries()
{
    m_series.clear();
}

const QString &TTrendFeed::CsvTitle(int series) const
{
    // Unlike Shown, an unknown index is not guarded here: at() throws std::out_of_range.
    return m_series.at(std::size_t(series))->csvTitle;
}

const std::vector<TEnvelopePoint> &TTrendFeed::Shown(int series) const
{
    // A static empty vector lets a reference be returned for an unknown index.
    static const std::vector<TEnvelopePoint> none;
    return Valid(series) ? m_series[std::size_t(series)]->shown : none;
}

const std::vector<TDamagedDay> &TTrendFeed::DamagedDays(int series) const
{
    static const std::vector<TDamagedDay> none;
    return Valid(series) ? m_series[std::size_t(series)]->damaged : none;
}

bool TTrendFeed::Extent(double &minKey, double &maxKey) const
{
    bool found = false;
    // Since shown is kept in ascending keys, only the front and back of each series are read;
    // minKey and maxKey stay untouched when no series has points.
    for (const auto &s : m_series) {
        if (s->shown.empty())
            continue;
        const double first = PointKey(s->shown.front());
        const double last = PointKey(s->shown.back());
        minKey = found ? std::min(minKey, first) : first;
        maxKey = found ? std::max(maxKey, last) : last;
        found = true;
    }
    return found;
}

bool TTrendFeed::Nearest(int series, double key, TTrendSnap &snap) const
{
    const std::vector<TEnvelopePoint> &shown = Shown(series);
    if (shown.empty())
        return false;
    // lower_bound finds the first point whose key is not below key. The step back picks the
    // predecessor when key lies past the end or is strictly closer to it; e.g. with points at 1
    // and 3 and key 2, 2-1 < 3-2 is false, so a tie goes to 3.
    auto it = std::lower_bound(shown.begin(), shown.end(), key,
                               [](const TEnvelopePoint &p, double k) { return PointKey(p) < k; });
    if (it == shown.end() ||
        (it != shown.begin() && key - PointKey(*(it - 1)) < PointKey(*it) - key))
        --it;
    snap.series = series;
    snap.time = ChartDateTime(PointKey(*it));
    snap.value = it->Mean;
    return true;
}

bool TTrendFeed::ValueRange(int series, const QCPRange &keys, QCPRange &range) const
{
    bool found = false;
    // A linear scan over every shown point, widening range by the Min and Max of each point whose
    // key lies within keys, bounds included.
    for (const TEnvelopePoint &p : Shown(series)) {
        const double key = PointKey(p);
        if (key < keys.lower || key > keys.upper)
            continue;
        range = found ? QCPRange(std::min(range.lower, p.Min), std::max(range.upper, p.Max))
                      : QCPRange(p.Min, p.Max);
        found = true;
    }
    return found;
}

bool TTrendFeed::Raw(int series, const QCPRange &keys) const
{
    // True when no point within keys is a bucket (Count > 1), which includes keys holding no point
    // at all.
    if (!Valid(series))
        return false;
    for (const TEnvelopePoint &p : Shown(series)) {
        const double key = PointKey(p);
        if (key >= keys.lower && key <= keys.upper && p.Count > 1)
            return false;
    }
    return true;
}

void TTrendFeed::AddLivePoint(int series, double key, double value)
{
    if (!Valid(series))
        return;
    TSeries &s = *m_series[std::size_t(series)];
    // While Load runs, points are only queued, so Load's clearing cannot wipe them and they land
    // after the archive's points.
    if (m_loading) {
        s.pending.emplace_back(key, value);
        return;
    }
    const TDateTime dt = ChartDateTime(key);
    // A live reading becomes a one-reading envelope: all three times are its key's date-time, all
    // three values are value, and the count is 1.
    const TEnvelopePoint p{dt, dt, dt, value, value, value, 1};
    s.live.push_back(p);
    // The common case appends. An out-of-order key goes after every point with an equal or lower
    // key, so shown stays ascending.
    if (s.shown.empty() || PointKey(s.shown.back()) <= key)
        s.shown.push_back(p);
    else
        s.shown.insert(
            std::upper_bound(s.shown.begin(), s.shown.end(), key,
                             [](double k, const TEnvelopePoint &q) { return k < PointKey(q); }),
            p);
    emit pointAdded(series, key, value);
}

// Overview points whose keys fall inside the detail window give way to the detail. Those before it
// are copied first, then the whole detail, then the remaining overview points outside it, then the
// live points. Without detail, outside is always true, so the two loops together copy the whole
// overview.
void TTrendFeed::Rebuild(int series)
{
    TSeries &s = *m_series[std::size_t(series)];
    s.shown.clear();
    const double detailFrom = ChartKey(s.detailFrom);
    const double detailTo = ChartKey(s.detailTo);
    auto outside = [&](const TEnvelopePoint &p) {
        if (!s.hasDetail)
            return true;
        const double key = PointKey(p);
        return key < detailFrom || key > detailTo;
    };
    std::size_t i = 0;
    for (; i < s.overview.size() && outside(s.overview[i]) && PointKey(s.overview[i]) < detailFrom;
         ++i)
        s.shown.push_back(s.overview[i]);
    if (s.hasDetail)
        s.shown.insert(s.shown.end(), s.detail.begin(), s.detail.end());
    for (; i < s.overview.size(); ++i)
        if (outside(s.overview[i]))
            s.shown.push_back(s.overview[i]);
    s.shown.insert(s.shown.end(), s.live.begin(), s.live.end());
    auto byKey = [](const TEnvelopePoint &a, const TEnvelopePoint &b) {
        return PointKey(a) < PointKey(b);
    };
    // The splice is usually already in order, so a sort runs only when it is not; a stable sort
    // keeps equal keys in splice order.
    if (!std::is_sorted(s.shown.begin(), s.shown.end(), byKey))
        std::stable_sort(s.shown.begin(), s.shown.end(), byKey);
    emit seriesChanged(series);
}

// ---- loading ----

void TTrendFeed::Load(int columns)
{
    // Every series is emptied and redrawn first, so nothing stale is drawn while the range loads.
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        TSeries &s = *m_series[i];
        s.overview.clear();
        s.detail.clear();
        s.hasDetail = false;
        s.live.clear();
        s.pending.clear();
        s.damaged.clear();
        Rebuild(int(i));
    }
    // m_loadStop marks where archive data end; Fetch never asks beyond it, leaving later times to
    // live points.
    m_loadStop = m_range.Stop();
    m_overview.reset();
    // The overview bucket width that Fetch compares with a view's step; e.g. Start 0, Stop 1 and
    // 1000 columns give 0.001.
    m_overviewStep = (m_range.Stop() - m_range.Start()) / columns;
    // With no archive or no series there is nothing to read: loaded(false) is emitted at once and
    // m_loading never becomes true.
    if (!m_archive || m_series.empty()) {
        emit loaded(false);
        return;
    }

    TTrendRequest request;
    for (const auto &s : m_series)
        request.names << s->archiveName;
    request.from = m_range.Start();
    request.to = m_range.Stop();
    request.columns = columns;
    request.now = m_range.Now();

    m_loading = true;
    emit loadingChanged(true);
    // The id lets the progress handler and OnLoaded recognise this load among view fetches.
    m_overviewId = m_loader->Start(request);
    // The window stays live: paint, timers, polling and "Отмена" go on.
    QEventLoop loop;
    m_loadLoop = &loop;
    // When m_overview is already set, the result came before the loop, so exec is skipped rather
    // than waiting for a quit that has already happened.
    if (!m_overview)
        loop.exec();
    m_loadLoop = nullptr;
    // m_loading is cleared only after the loop. Until then, OnLoaded drops every result but this
    // load's, so a view fetch cannot bring in detail for the range being replaced.
    m_loading = false;
    emit loadingChanged(false);

    const bool cancelled = m_overview && m_overview->cancelled;
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        TSeries &s = *m_series[i];
        // A series beyond the result's series count keeps the empty overview it was given above.
        if (m_overview && i < m_overview->series.size()) {
            s.damaged = m_overview->series[i].Damaged;
            s.overview = m_overview->series[i].Points;
            // A cancelled overview never counts as raw, so Fetch will not take the partial data as
            // fine enough at every width.
            s.overviewRaw = m_overview->series[i].Raw && !cancelled;
        }
        Rebuild(int(i));
    }
    if (cancelled)
        emit loadCancelled(m_overview->daysRead, m_overview->days);
    // Every series' damaged days, once each and in date order.
    std::vector<TDamagedDay> damaged;
    for (const auto &s : m_series)
        for (const TDamagedDay &d : s->damaged)
            if (std::none_of(damaged.begin(), damaged.end(),
                             [&](const TDamagedDay &k) { return k.Day == d.Day; }))
                damaged.push_back(d);
    std::sort(damaged.begin(), damaged.end(),
              [](const TDamagedDay &a, const TDamagedDay &b) { return a.Day < b.Day; });
    emit daysDamaged(damaged);
    // Live points of the loading time follow the archive's.
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        // pending is moved out and cleared before the replay. With m_loading now false,
        // AddLivePoint adds each point instead of queueing it again.
        const auto pending = std::move(m_series[i]->pending);
        m_series[i]->pending.clear();
        for (const auto &[key, value] : pending)
            AddLivePoint(int(i), key, value);
    }
    emit loaded(cancelled);
}

void TTrendFeed::Cancel()
{
    m_loader->Cancel();
}

bool TTrendFeed::Busy() const
{
    return m_loader->Busy();
}

// The whole-range result is stored and the loop waiting in Load is quit. Any other result becomes
// view detail only if it answers the loader's latest request, no whole-range load runs and it was
// not cancelled, so a superseded fetch cannot overwrite newer detail.
void TTrendFeed::OnLoaded(const std::shared_ptr<const TTrendResult> &result)
{
    if (result->id == m_overviewId && m_loading) {
        m_overview = result;
        if (m_loadLoop)
            m_loadLoop->quit();
        return;
    }
    if (result->id != m_loader->CurrentId() || m_loading || result->cancelled)
        return;
    const TTrendRequest &r = result->request;
    for (std::size_t i = 0; i < m_series.size() && i < result->series.size(); ++i) {
        TSeries &s = *m_series[i];
        s.detail = result->series[i].Points;
        s.detailRaw = result->series[i].Raw;
        s.hasDetail = true;
        s.detailFrom = r.from;
        s.detailTo = r.to;
        // The detail bucket width; e.g. 0 to 0.5 at 500 columns gives 0.001. max keeps a zero
        // column count from dividing by zero.
        s.detailStep = (r.to - r.from) / std::max(1, r.columns);
        Rebuild(int(i));
    }
    emit viewDataArrived();
}

void TTrendFeed::Fetch(const QCPRange &view, int columns)
{
    if (m_loading || m_series.empty() || !m_archive)
        return;
    const TDateTime lo = ChartDateTime(view.lower);
    const TDateTime hi = ChartDateTime(view.upper);
    const double span = hi - lo;
    if (span <= 0)
        return;
    const double step = span / columns;
    // Only the part of the view inside archive data needs reading: from the range's start to
    // m_loadStop.
    const TDateTime needFrom = std::max(lo, m_range.Start());
    const TDateTime needTo = std::min(hi, m_loadStop);
    if (needTo <= needFrom)
        return; // only live points in view
    constexpr double kSlack = 1e-9;
    // Data fit when they cover the needed span, allowing 1e-9 for rounding, and are either single
    // readings or have a bucket width between step/2.5 and 1.6·step. E.g. step 0.001 accepts
    // widths from 0.0004 to 0.0016.
    auto fits = [&](bool raw, TDateTime from, TDateTime to, double have) {
        return from <= needFrom + kSlack && to >= needTo - kSlack &&
               (raw || (have <= step * 1.6 && have >= step / 2.5));
    };
    bool overviewRaw = true;
    // The overview counts as raw only when every series' overview is.
    for (const auto &s : m_series)
        overviewRaw = overviewRaw && s->overviewRaw;
    if (fits(overviewRaw, m_range.Start(), m_loadStop, m_overviewStep)) {
        // The whole range's data are fine enough: the finer ones go.
        bool had = false;
        for (std::size_t i = 0; i < m_series.size(); ++i)
            if (m_series[i]->hasDetail) {
                m_series[i]->hasDetail = false;
                m_series[i]->detail.clear();
                Rebuild(int(i));
                had = true;
            }
        if (had)
            emit viewDataArrived();
        return;
    }
    // Checking the first series stands for all of them, since OnLoaded applies one request's
    // bounds to each series it fills.
    const TSeries &first = *m_series.front();
    if (first.hasDetail &&
        fits(first.detailRaw, first.detailFrom, first.detailTo, first.detailStep))
        return;
    // Half a view on each side, so that a pan needs nothing new at once.
    TTrendRequest request;
    for (const auto &s : m_series)
        request.names << s->archiveName;
    request.from = std::max(lo - span / 2, m_range.Start());
    request.to = std::min(hi + span / 2, m_loadStop);
    // The widened window keeps the view's bucket width; e.g. span 1 and step 0.001, widened by
    // half a span on each side and not clamped, give a window 2 wide and 2000 columns.
    request.columns = std::max(1, int(std::lround((request.to - request.from) / step)));
    request.now = m_range.Now();
    // The id is not kept: OnLoaded accepts the answer only while it is still the loader's current
    // request.
    m_loader->Start(request);
}

} // namespace tals
