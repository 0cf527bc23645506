#pragma once

// The status bar of a trend window: its panels in two rows (the range and
// the visible interval above, the window's own read-outs below), and the
// progress of the archive's load with its "Отмена" and what a cancelled load
// read. The interval follows the chart view, the load follows the feed.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <vector>

class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;

namespace tals {

struct TDamagedDay;
class TRangeDT;
class TTrendChartView;
class TTrendFeed;

class TTrendStatus : public QObject
{
    Q_OBJECT

public:
    // panels: design-time text and width of each; panel 0 shows the range,
    // panel 1 the visible interval.
    TTrendStatus(QMainWindow &window, const QList<QPair<QString, int>> &panels, TTrendFeed &feed,
                 const TTrendChartView &view);

    QLabel *Panel(int index) const { return m_panels.value(index); }
    QLabel *LoadState() const { return m_loadState; }
    QLabel *DamagedDays() const { return m_damaged; }
    // Panel 0: the start of the range, with its stop in range mode.
    void ShowRange(const TRangeDT &range, bool withStop);

private:
    QList<QLabel *> m_panels;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_loadState = nullptr;
    QLabel *m_damaged = nullptr;
};

// The status bar's text for the days a load could not read: the first day
// with its reason, and how many more (empty when none); the hint lists all.
QString DamagedDaysText(const std::vector<TDamagedDay> &days);
QString DamagedDaysHint(const std::vector<TDamagedDay> &days);

} // namespace tals
