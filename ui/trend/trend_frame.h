#pragma once

// What the trend window and the multi-trend window are both made of, put
// together for one QMainWindow: the data feed, the chart view as the central
// widget, the status panels, the actions with the menus and the tool bar
// they share, and the commands behind them: live and range modes, the
// twelve visible widths, zoom and view, point markers, following the newest
// point, exports, keys and the view settings of the window's INI file. The
// window adds its own actions and read-outs and answers the frame's signals.

#include "ui/trend/trend_context.h"
#include "ui/trend/trend_feed.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;

namespace tals {

class TIniFile;
class TTrendChartView;
class TTrendExport;
class TTrendStatus;
struct TValueFormat;

class TTrendFrame : public QObject
{
    Q_OBJECT

public:
    enum TMode { mLive = 0, mRange = 1 };

    // The section of the window's INI file.
    static inline const QString kSettingsSection = QStringLiteral("Parameters");

    // Puts the chart view into window and makes the shared actions.
    TTrendFrame(QMainWindow &window, TTrendContext context);
    ~TTrendFrame() override;

    const TTrendContext &Context() const { return m_context; }
    TTrendFeed &Feed() { return m_feed; }
    TTrendChartView &View() const { return *m_view; }
    // Made by CreatePanels.
    TTrendStatus &Status() const { return *m_status; }
    QToolBar *ToolBar() const { return m_toolBar; }

    // ---- actions, menus, tool bar, panels ----
    // An action of the window; its handler does not run while the archive loads.
    QAction *AddAction(const QString &name, const QString &caption, const QString &hint,
                       std::function<void()> handler, bool checkable = false);
    QAction *Action(const QString &name) const { return m_actions.value(name); }
    // Runs an action by its object name (false when unknown or disabled).
    bool ExecuteAction(const QString &name);
    // The named actions into a menu or a tool bar; "|" is a separator.
    void AddActions(QWidget *to, const QStringList &names);
    // What a window adds to the menus and the tool bar of every trend window.
    struct TOwnEntries
    {
        QStringList interval = {}; // "Интервал" entries above the widths
        QString chartMenu = {};    // caption of the menu of points, following, report and export
        QMenu *menu = nullptr;     // the window's own menu, before "Окно"
        QStringList toolBar = {};  // tool-bar entries after the mode buttons
    };
    // The menu bar and the tool bar of the actions made so far.
    void CreateMenusAndToolBar(const TOwnEntries &own);
    // The status panels: design-time text and width of each.
    void CreatePanels(const QList<QPair<QString, int>> &panels);

    // ---- series ----
    // A quantity in the feed and on the chart; returns its index.
    int AddSeries(const QString &archiveName, const QColor &color, const QString &title,
                  const QString &csvTitle, TValueFormat format);
    void SetSeries(int series, const QString &archiveName, const QString &title,
                   const QString &csvTitle, TValueFormat format);
    void ClearSeries();

    // ---- modes and view settings ----
    TMode Mode() const { return m_mode; }
    bool PointsShown() const { return m_points; }
    bool Follow() const { return m_follow; }
    // Reads the feed's whole range in as many buckets as the chart is wide.
    void LoadRange();
    // Applies what every trend window keeps in its INI file (the visible
    // width, the point markers, following the newest point) to the loaded range.
    void ShowBySettings(const TIniFile &ini);
    void WriteViewSettings(TIniFile &ini) const;
    // A live point of series; it scrolls into view when it is the chart's
    // first or when following. False while the range loads.
    bool AddLivePoint(int series, double key, double value);

signals:
    void pointsChanged(bool shown);
    // Following was switched on.
    void followStarted();
    void reportRequested();
    // The window is about to close (the load, if any, has stopped).
    void closing();

protected:
    // The window's keys (before the chart's) and its closing.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateCommonActions();
    // The tool bar with icons: the named actions, "|" a separator, "widths"
    // the drop-down of the twelve visible widths.
    void CreateToolBar(const QStringList &names);
    // Checks the action of time-scale index (none for 0) and names it on the drop-down.
    void ShowWidth(int index);
    void ApplyPoints();
    void SetFollowActions();
    void SetModeActions();
    void ShowRange();
    // Live mode over the last day; range mode over the range dialog's choice.
    void GoLive();
    void GoRange();
    // The mode over [start, stop] read afresh, shown by the view settings.
    void ShowMode(TMode mode, TDateTime start, TDateTime stop);
    void GoToDate();
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);

    QMainWindow &m_window;
    TTrendContext m_context;
    TTrendFeed m_feed;
    TTrendChartView *m_view; // the window's central widget, freed before the feed
    std::unique_ptr<TTrendExport> m_export;
    std::unique_ptr<TTrendStatus> m_status;
    QHash<QString, QAction *> m_actions;
    QToolBar *m_toolBar = nullptr;
    QToolButton *m_widthButton = nullptr;

    TMode m_mode = mLive;
    bool m_points = false;
    bool m_follow = false;
    bool m_closePending = false;
};

} // namespace tals
