/*
 * Runs archive reads one at a time on a std::thread. Start first stops and joins any earlier
 * worker, then takes the next id and starts a thread that reads one envelope per name. Progress
 * and the final result are posted back through queued calls, so m_busy and m_id are only touched
 * on the loader's own thread. m_cancel is the one flag shared with the worker: ReadEnvelope polls
 * it, and Stop and Cancel set it.
 */
#include "ui/trend/trend_loader.h"

#include <QMetaObject>

namespace tals {

TTrendLoader::TTrendLoader(const TArchive *archive, QObject *parent)
    : QObject(parent), m_archive(archive)
{
    qRegisterMetaType<std::shared_ptr<const TTrendResult>>();
}

TTrendLoader::~TTrendLoader()
{
    Stop();
}

void TTrendLoader::Stop()
{
    // Set before the join so that a running read returns early; cleared afterwards so that the
    // next request does not start already cancelled.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    m_cancel = false;
}

void TTrendLoader::Cancel()
{
    m_cancel = true;
}

quint64 TTrendLoader::Start(const TTrendRequest &request)
{
    Stop();
    const quint64 id = ++m_id;
    m_busy = true;
    m_worker = std::thread([this, id, request] {
        auto result = std::make_shared<TTrendResult>();
        result->id = id;
        result->request = request;
        const int names = int(request.names.size());
        const int columns = std::max(1, request.columns);
        // For one day at 1000 columns the step is 1/1000 of a day, 86.4 seconds; a zero or
        // reversed range falls back to one second.
        const double step = (request.to - request.from) / columns;
        for (int i = 0; i < names; ++i) {
            TEnvelopeRequest r;
            r.Name = request.names[i];
            r.From = request.from;
            r.To = request.to;
            r.Step = step > 0 ? step : 1.0 / SecondsPerDay;
            r.Now = request.now;
            r.RawLimit = qint64(columns) * kRawPerColumn;
            TEnvelope e;
            if (m_archive && !m_cancel) {
                e = ReadEnvelope(*m_archive, r, &m_cancel, [&](int done, int total) {
                    // Progress across all names: with 3 names of 10 days each, day 4 of the second
                    // name reports 14 of 30.
                    const int all = total * names;
                    const int now = i * total + done;
                    QMetaObject::invokeMethod(
                        this, [this, id, now, all] { emit progress(id, now, all); },
                        Qt::QueuedConnection);
                    if (afterDay && (done < total || i + 1 < names))
                        afterDay();
                });
            }
            // A name left unread because of cancelling is still pushed, so series keeps one entry
            // per name.
            if (m_cancel)
                e.Cancelled = true;
            result->cancelled = result->cancelled || e.Cancelled;
            result->daysRead += e.DaysRead;
            result->days += e.Days;
            result->series.push_back(std::move(e));
        }
        std::shared_ptr<const TTrendResult> done = std::move(result);
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                // Only the newest request clears m_busy; an older result is still emitted with its
                // own id for receivers to compare with CurrentId.
                if (done->id == m_id)
                    m_busy = false;
                emit finished(done);
            },
            Qt::QueuedConnection);
    });
    return id;
}

} // namespace tals
