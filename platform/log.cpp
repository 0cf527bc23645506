#include "platform/log.h"

#include "platform/date_time.h"
#include "platform/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include <sys/statvfs.h>

namespace tals {

namespace {

constexpr qint64 kMB = 1024 * 1024;
constexpr double kHour = 1.0 / 24;
// Distinct texts a counting journal remembers per file; later ones are
// written each time (still within the size bound).
constexpr int kRememberedTexts = 256;

struct TRepeat
{
    int Count = 0;         // not yet written
    TDateTime Written = 0; // when the text or its count was last written
};

// What the process knows of one journal file.
struct TFileState
{
    bool Full = false;
    bool LowSpace = false;
    QMap<QString, TRepeat> Texts; // counting journals only; flushed in a fixed order
    // Stamped lines that could not be written (a full disk), oldest first,
    // and how many beyond the bound were lost.
    std::deque<QString> Held;
    qint64 HeldLost = 0;
    qint64 HeldWritten = 0; // held lines written so far while some still wait
};

struct TJournals;
TJournals &Journals();

struct TJournals
{
    std::mutex Lock;
    TJournalBounds Bounds;
    TJournalFreeSpace FreeSpace;
    TJournalHoldHandler HoldHandler;
    std::vector<TJournalHold> Events; // told to HoldHandler outside the lock
    std::map<QString, TFileState> Files;
    // The counting journal's file last written, by folder-independent name.
    std::map<QString, QString> CurrentDay;

    qint64 Free(const QString &path) const { return FreeIn(QFileInfo(path).absolutePath()); }

    qint64 FreeIn(QString folder) const
    {
        // The nearest folder that exists tells the file system.
        while (!QFileInfo::exists(folder) && folder.size() > 1)
            folder = QFileInfo(folder).absolutePath();
        if (FreeSpace)
            return FreeSpace(folder);
        struct statvfs vfs
        {
        };
        if (::statvfs(QFile::encodeName(folder).constData(), &vfs) != 0)
            return -1;
        return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    }

    // One line within the bounds; false when it was not written. A line the
    // disk cannot take now is held in memory and written before the next one.
    bool Write(const QString &path, TFileState &state, const QString &text)
    {
        if (state.Full)
            return false;
        QString line = text;
        if (line.size() > kJournalMaxText)
            line = line.left(kJournalMaxText) + QStringLiteral("… (обрезано)");
        const QString stamped = Stamped(line);
        if (!WriteHeld(path, state)) {
            Hold(path, state, stamped);
            return false;
        }
        if (QFileInfo(path).size() >= Bounds.DayLimitBytes) {
            state.Full = true;
            AppendTextLine(path, Stamped(JournalFullText(Bounds.DayLimitBytes)));
            return false;
        }
        if (AppendTextLine(path, stamped))
            return true;
        Hold(path, state, stamped);
        return false;
    }

    // Writes the held lines when there is room, then a line with their count;
    // false when the journal cannot be written now.
    bool WriteHeld(const QString &path, TFileState &state)
    {
        const qint64 free = Free(path);
        if (free >= 0 && free < Bounds.MinFreeBytes) {
            if (!state.LowSpace)
                AppendTextLine(path, Stamped(JournalLowSpaceText()));
            state.LowSpace = true;
            return false;
        }
        state.LowSpace = false;
        if (state.Held.empty())
            return true;
        while (!state.Held.empty() && AppendTextLine(path, state.Held.front())) {
            state.Held.pop_front();
            ++state.HeldWritten;
        }
        if (!state.Held.empty())
            return false;
        AppendTextLine(path, Stamped(JournalResumedText(state.HeldWritten, state.HeldLost)));
        Events.push_back({path, false, state.HeldWritten, state.HeldLost});
        state.HeldWritten = state.HeldLost = 0;
        return true;
    }

    void Hold(const QString &path, TFileState &state, const QString &stamped)
    {
        if (state.Held.empty() && state.HeldWritten == 0)
            Events.push_back({path, true, 0, 0});
        state.Held.push_back(stamped);
        if (state.Held.size() > std::size_t(kJournalHeldLines)) {
            state.Held.pop_front();
            ++state.HeldLost;
        }
    }

    // Tells the hold handler, after the lock.
    static void Tell(std::unique_lock<std::mutex> &lock)
    {
        TJournals &j = Journals();
        std::vector<TJournalHold> events;
        events.swap(j.Events);
        const TJournalHoldHandler handler = j.HoldHandler;
        lock.unlock();
        if (handler)
            for (const TJournalHold &e : events)
                handler(e);
    }

    static QString Stamped(const QString &text)
    {
        return JournalStamp(Now()) + QLatin1Char(' ') + text;
    }

    void Flush(const QString &path, TFileState &state, bool onlyOld, TDateTime now)
    {
        for (auto it = state.Texts.begin(); it != state.Texts.end(); ++it) {
            TRepeat &r = it.value();
            if (r.Count == 0 || (onlyOld && now - r.Written < kHour))
                continue;
            Write(path, state, JournalRepeatText(it.key(), r.Count));
            r.Count = 0;
            r.Written = now;
        }
    }

    void FlushAll()
    {
        for (auto &[path, state] : Files) {
            WriteHeld(path, state);
            Flush(path, state, false, Now());
        }
    }

    void Add(const QString &path, const QString &text, bool count)
    {
        // Names are kept short: a day's file replaces the day before's.
        if (Files.size() > 64)
            for (auto it = Files.begin(); it != Files.end();)
                it = it->second.Texts.isEmpty() && it->second.Held.empty() ? Files.erase(it)
                                                                           : std::next(it);
        TFileState &state = Files[path];
        if (!count) {
            Write(path, state, text);
            return;
        }
        const TDateTime now = Now();
        // A new day's file: the day before's counts are written there and
        // its memory goes.
        QString &current = CurrentDay[QFileInfo(path).fileName()];
        if (current != path) {
            if (auto old = Files.find(current); !current.isEmpty() && old != Files.end()) {
                Flush(current, old->second, false, now);
                Files.erase(old);
            }
            current = path;
        }
        Flush(path, state, true, now);
        if (auto it = state.Texts.find(text); it != state.Texts.end()) {
            ++it->Count;
            return;
        }
        if (state.Texts.size() < kRememberedTexts)
            state.Texts.insert(text, TRepeat{0, now});
        Write(path, state, text);
    }
};

TJournals &Journals()
{
    static TJournals journals;
    return journals;
}

} // namespace

void SetJournalHoldHandler(TJournalHoldHandler handler)
{
    TJournals &j = Journals();
    std::lock_guard lock(j.Lock);
    j.HoldHandler = std::move(handler);
}

void WriteHeldJournalLines()
{
    TJournals &j = Journals();
    std::unique_lock lock(j.Lock);
    for (auto &[path, state] : j.Files)
        if (!state.Held.empty())
            j.WriteHeld(path, state);
    TJournals::Tell(lock);
}

QString JournalResumedText(qint64 written, qint64 lost)
{
    return QStringLiteral("Место на диске есть: журнал снова записывается; записано отложенных "
                          "строк: %1, потеряно: %2")
        .arg(written)
        .arg(lost);
}

void SetJournalBounds(const TJournalBounds &bounds)
{
    TJournals &j = Journals();
    std::lock_guard lock(j.Lock);
    j.Bounds = bounds;
    // A new bound is said again when reached.
    for (auto &[path, state] : j.Files)
        state.Full = state.LowSpace = false;
}

TJournalBounds JournalBounds()
{
    TJournals &j = Journals();
    std::lock_guard lock(j.Lock);
    return j.Bounds;
}

void SetJournalFreeSpace(TJournalFreeSpace freeSpace)
{
    TJournals &j = Journals();
    std::lock_guard lock(j.Lock);
    j.FreeSpace = std::move(freeSpace);
}

qint64 JournalFreeBytes(const QString &folder)
{
    TJournals &j = Journals();
    std::lock_guard lock(j.Lock);
    return j.FreeIn(QFileInfo(folder).absoluteFilePath());
}

void FlushJournalRepeats()
{
    TJournals &j = Journals();
    std::unique_lock lock(j.Lock);
    j.FlushAll();
    TJournals::Tell(lock);
}

QString JournalFullText(qint64 limitBytes)
{
    return QStringLiteral("Журнал за этот день достиг %1 МБ: дальнейшие записи за день не ведутся")
        .arg((limitBytes + kMB - 1) / kMB);
}

QString JournalLowSpaceText()
{
    return QStringLiteral("Мало места на диске: записи журнала приостановлены");
}

QString JournalRepeatText(const QString &text, int repeats)
{
    return QStringLiteral("%1 (повторено %2 раз)").arg(text).arg(repeats);
}

TLog::TLog(const QString &fileName, TRepeats repeats) : m_fileName(fileName), m_repeats(repeats) {}

QString TLog::FileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileName;
}

void TLog::SetFileName(const QString &name)
{
    if (name.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_fileName = name;
}

void TLog::Assign(const TLog &other)
{
    SetFileName(other.FileName());
}

void TLog::Add(const QString &text)
{
    const QString file = FileName();
    TJournals &j = Journals();
    std::unique_lock lock(j.Lock);
    j.Add(file, text, m_repeats == TRepeats::Count); // failures are held or swallowed by design
    TJournals::Tell(lock);
}

} // namespace tals
