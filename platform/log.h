#pragma once

// A text journal: each line is the time stamp "dd.mm.yyyy hh:nn:ss,zzz", a
// blank and the text, appended by opening, writing and closing the file
// (Windows-1251, CR LF). Missing folders are created; a line that cannot be
// written waits in memory (see below). Safe to use from several threads.
//
// No journal can fill a disk: every file (one per day) stops at a size bound,
// lines wait in memory while the disk has less free space than a floor, and a
// text too long for a line is cut. Each bound reached is said once in the
// file. A journal that counts repeats writes a text it already wrote today
// only as a count: "<text> (повторено N раз)", at most once an hour per text,
// when the day's file changes and by FlushJournalRepeats() (at the end of a
// run).

#include <QMutex>
#include <QString>

#include <functional>

namespace tals {

struct TJournalBounds
{
    qint64 DayLimitBytes = 50LL * 1024 * 1024; // one file's size
    qint64 MinFreeBytes = 64LL * 1024 * 1024;  // free space the journals leave
    int KeepDays = 0;                          // days of files kept, 0 all
};

// The bounds of every journal of the process.
void SetJournalBounds(const TJournalBounds &bounds);
TJournalBounds JournalBounds();
// Free bytes on the file system of a folder (-1 unknown); tests fill the disk.
using TJournalFreeSpace = std::function<qint64(const QString &folder)>;
void SetJournalFreeSpace(TJournalFreeSpace freeSpace);
// Free bytes on the file system of a folder (or of its nearest existing
// parent), as the journals see it; -1 unknown.
qint64 JournalFreeBytes(const QString &folder);
// Writes the pending repeat counts of every journal (at the end of a run).
void FlushJournalRepeats();

// A line that the disk cannot take (full, or below the free-space floor) is
// held in memory, the newest kJournalHeldLines per file, and written with its
// own time stamp before the next line once there is room again, followed by
// a line with the count written and lost (JournalResumedText).
constexpr int kJournalHeldLines = 1000;
// A journal file began to hold its lines (Holding) or wrote them (not Holding).
struct TJournalHold
{
    QString Path;
    bool Holding = true;
    qint64 Written = 0;
    qint64 Lost = 0;
};
// Who is told (once per start and end of holding, outside the journals' lock).
using TJournalHoldHandler = std::function<void(const TJournalHold &)>;
void SetJournalHoldHandler(TJournalHoldHandler handler);
// Tries the held lines of every journal now (when no new line comes to do it).
void WriteHeldJournalLines();

// The texts of the bounds, as they stand in a journal.
QString JournalFullText(qint64 limitBytes);
QString JournalLowSpaceText();
QString JournalResumedText(qint64 written, qint64 lost);
QString JournalRepeatText(const QString &text, int repeats);
// Characters of a line's text beyond which it is cut.
constexpr int kJournalMaxText = 2000;

class TLog
{
public:
    enum class TRepeats { Write, Count };

    explicit TLog(const QString &fileName = QStringLiteral("log.txt"),
                  TRepeats repeats = TRepeats::Write);

    QString FileName() const;
    // Sets the file unless name is empty.
    void SetFileName(const QString &name);
    // Copies the file name of another journal.
    void Assign(const TLog &other);
    // Appends one stamped line with the current time.
    void Add(const QString &text);
    void WriteLine(const QString &text) { Add(text); }

private:
    mutable QMutex m_mutex;
    QString m_fileName;
    TRepeats m_repeats;
};

} // namespace tals
