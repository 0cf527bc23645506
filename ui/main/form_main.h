#pragma once

#include "ui/application/main_window.h"
#include "ui/application/window_registry.h"
#include "ui/main/main_actions.h"
#include "ui/main/operator_procedures.h"

#include <QHash>
#include <QMainWindow>
#include <QRect>
#include <QSet>

#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;

namespace tals {

class TApplication;
class TTimerControl;
class TCustomTimer;

// The main window "Tals35xI-ModBus": menus, tool bar and the action list through
// which every operator command runs; polling control, the operating modes and
// the refresh of all open windows. What the other windows and the procedures
// ask of it is its TMainWindow side.
class TFormMain : public QMainWindow, public TMainWindow
{
    Q_OBJECT

public:
    explicit TFormMain(TApplication &app, QWidget *parent = nullptr);
    ~TFormMain() override;

    TApplication &App() { return m_app; }

    // TMainWindow
    bool ExecuteAction(const QString &name) override;
    bool ExecuteWithRetries(quint8 code, const QString &text, int attempts) override;
    void SetActionChecked(const QString &name, bool checked) override;
    bool IsPolling() const override;
    void PausePolling() override;
    void ResumePolling() override;
    int PollCycleMs() const override;
    void RefreshAllWindows() override;
    void RefreshWindow(const QString &name) override;
    QWidget *FindWindow(const QString &name) override;
    void ApplyModeVisibility() override;
    // Through the window "FormCompare" of the registry.
    void ShowComparison(const TComparison &comparison) override;

    QAction *Action(const QString &name) const;
    // The action's own enabled state, whatever its visibility.
    bool IsActionEnabled(const QString &name) const;
    QToolBar *ToolBar() const { return m_toolBar; }

    void UpdatePollDependentActions();
    void UpdateGaugeRanges();
    // The status bar: port and its state, polling, mode, last exchange.
    void UpdateStatusBar();

    // Lays the windows opened at start-up that WndPos.ini has no place for out
    // side by side on `area` (the screen's available area at start-up), and
    // keeps them so when a mode change makes one of them larger.
    void LayOutStartWindows(const QRect &area);

    TWindowRegistry &Windows() { return m_windows; }
    TOperatorProcedures &Procedures() { return *m_procedures; }
    TTimerControl &SignalTimer();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend struct TMainActionTable;
    class TShortcutFilter;

    struct TActionEntry
    {
        const TActionDef *def = nullptr;
        QAction *action = nullptr;
        bool enabled = true;
    };

    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    // The windows opened at start-up that have no stored place go side by side.
    void PlaceStartWindows();
    // The layout again with the windows' present sizes, for the ones it placed
    // that the user has not moved since.
    void RelayOutStartWindows();
    QList<QWidget *> StartWindows();
    void SetActionEnabled(const QString &name, bool enabled);
    void Run(const TActionDef &def);
    void RunDeviceCommand(const TActionDef &def);
    void RunSingleShot(const TActionDef &def);
    void OpenWindow(const QString &name);
    void UpdatePollControls();
    void UpdateSignalControls();
    void PollTick();
    void SignalTick();
    // The signal readout of the signal timer, with polling and the timer paused.
    // True when the operator stopped it.
    bool ReadSignalAutomatically();
    // The status bar's and the spectrum window's word on when the periodic
    // readout next starts.
    void UpdateNextReadout();
    // An action the operator chose (menu, tool bar, key).
    void OperatorTrigger(const QString &name);
    // The commands chosen during the periodic readout, now it has ended.
    void RunDeferred();
    // What Ctrl+C does: a running readout ends at its next block.
    void RequestStop();
    // The application-wide keys; true when the key was taken.
    bool HandleApplicationKey(int key, Qt::KeyboardModifiers modifiers, QWidget *receiver);
    void ApplyCurrentOutputCheck();
    void ShutDown();
    // Reads the signature at the model's address; says so when nobody answers.
    bool CheckDeviceAnswers();

    // Handlers named by the action table.
    void OnLoadParameters(const TActionDef &);
    void OnSaveParameters(const TActionDef &);
    void OnPollStart(const TActionDef &);
    void OnPollStop(const TActionDef &);
    void OnSignalPollStart(const TActionDef &);
    void OnSignalPollStop(const TActionDef &);
    void OnRadix(const TActionDef &def);
    void OnFrequencyMode(const TActionDef &def);
    void OnClose(const TActionDef &);
    void OnPortChange(const TActionDef &);
    void OnPollPeriodChange(const TActionDef &);
    void OnSignalPeriodChange(const TActionDef &);
    void OnValueDigits(const TActionDef &);
    void OnMultiGraph(const TActionDef &def);
    void OnHelpContents(const TActionDef &);
    void OnWhatsThis(const TActionDef &);
    void OnReadArraySignal(const TActionDef &);
    void OnReadArraySpectrum(const TActionDef &);
    void OnReadArrayNevyzka(const TActionDef &);
    void OnReadValuesAndTestDistances(const TActionDef &);
    void OnSuperStop(const TActionDef &);

    TApplication &m_app;
    std::unique_ptr<TOperatorProcedures> m_procedures;
    QHash<QString, TActionEntry> m_actions;
    QHash<QString, QActionGroup *> m_groups;
    QRect m_startArea;
    QHash<QString, QRect> m_startPlaced; // by window name: the geometry it was given
    QHash<QString, QSize> m_startSizes;  // by window name: its size before the layout
    QToolBar *m_toolBar = nullptr;
    QMenu *m_fullAccessMenu = nullptr;
    QLabel *m_lblPort = nullptr;
    QLabel *m_lblPolling = nullptr;
    QLabel *m_lblMode = nullptr;
    QLabel *m_lblExchange = nullptr;
    QLabel *m_lblDevice = nullptr;
    QProgressBar *m_pbReadout = nullptr; // the periodic readout's progress
    QLabel *m_lblReadout = nullptr;      // "Следующее считывание в ..."
    // The read commands that succeeded in this session, and whether the
    // model holds a loaded parameter file: what a saved file may claim.
    QSet<int> m_readGroups;
    bool m_groupsFromFile = false;
    int m_failedCommands = 0; // device commands that ended with their message
    TWindowRegistry m_windows;
    TCustomTimer *m_signalTimer = nullptr; // "ctAvtoReadSignal", a child; null once freed at exit
    std::unique_ptr<TShortcutFilter> m_shortcuts;
    int m_commandDepth = 0;     // commands running; operator triggers wait for them
    bool m_autoReadout = false; // the periodic readout runs; its menus stay usable
    QStringList m_deferred;     // actions chosen during it, run when it ends
    bool m_closing = false;     // the exit question is open or answered Yes
    bool m_shutDown = false;
};

} // namespace tals
