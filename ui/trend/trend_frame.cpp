/*
 * Builds and drives a trend window around a TTrendFeed and a TTrendChartView. The constructor
 * makes the chart view, the export helper and every named action; CreateMenusAndToolBar and
 * CreatePanels then lay them out. Actions are kept by name, so menus, the tool bar, key handling
 * and the state setters all find them through Action. Switching between live mode and a chosen
 * range goes through ShowMode, which reloads the feed. Key presses and close requests of the
 * window and chart are filtered here, and a close during a load waits until the feed reports
 * loaded.
 */
#include "ui/trend/trend_frame.h"

#include "platform/date_time.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/user_folders.h"
#include "ui/application/window_position.h"
#include "ui/trend/form_range_dt.h"
#include "ui/trend/trend_chart.h"
#include "ui/trend/trend_chart_view.h"
#include "ui/trend/trend_export.h"
#include "ui/trend/trend_icons.h"
#include "ui/trend/trend_navigation.h"
#include "ui/trend/trend_status.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace tals {

namespace {

// The actions of the twelve visible widths, in order.
QStringList WidthActionNames()
{
    QStringList names;
    // The order follows kTrendWidths, so position i holds the action for width index i + 1, which
    // is the index ApplyWidth and ShowWidth use.
    for (const TTrendWidth &w : kTrendWidths)
        names << QLatin1String(w.action);
    return names;
}

// A key that moves the view by a fraction of an axis' span or zooms it.
struct TKeyMove
{
    int key;
    bool vertical;
    // A signed share of the axis span per press; e.g. PageUp moves by a tenth and PageDown back by
    // a tenth.
    double fraction;
    double zoomPercent; // 0: a move
};
// HandleKey scans this table in order. A nonzero zoomPercent zooms, with Plus at 110 and Minus at
// 90 like the zoom actions; otherwise vertical chooses ShiftY or ShiftX.
const TKeyMove kKeyMoves[] = {
    {Qt::Key_PageUp, true, 0.10, 0}, {Qt::Key_PageDown, true, -0.10, 0},
    {Qt::Key_Left, false, -0.01, 0}, {Qt::Key_Right, false, 0.01, 0},
    {Qt::Key_Up, true, 0.01, 0},     {Qt::Key_Down, true, -0.01, 0},
    {Qt::Key_Plus, false, 0, 110},   {Qt::Key_Minus, false, 0, 90},
};

} // namespace

TTrendFrame::TTrendFrame(QMainWindow &window, TTrendContext context)
    : m_window(window), m_context(std::move(context)),
      m_feed(m_context.archive, m_context.clock, m_context.afterDay)
{
    // WA_DeleteOnClose makes Qt delete the window once it has closed.
    window.setAttribute(Qt::WA_DeleteOnClose);
    window.resize(1100, 560);
    m_view = new TTrendChartView(m_feed);
    window.setCentralWidget(m_view);
    // Filtering both the window and the chart lets HandleKey see keys whichever of them has focus,
    // and lets the window's close event be intercepted.
    window.installEventFilter(this);
    m_view->Chart()->installEventFilter(this);
    // The export receives a callback rather than a list, so it reads the series visible at the
    // time of export.
    m_export = std::make_unique<TTrendExport>(
        m_view->Chart(), [this] { return m_view->VisibleSeries(); }, DocumentsDir(),
        m_context.device);

    connect(m_view, &TTrendChartView::widthChosen, this, &TTrendFrame::ShowWidth);
    connect(&m_feed, &TTrendFeed::loaded, this, [this] {
        // Closed when the load has stopped.
        if (m_closePending) {
            m_closePending = false;
            // Queued, so the close runs after Load has left its event loop rather than inside the
            // loaded emission.
            QMetaObject::invokeMethod(&m_window, &QWidget::close, Qt::QueuedConnection);
        }
    });
    // The actions must exist before SetModeActions, which looks them up by name and dereferences
    // them.
    CreateCommonActions();
    SetModeActions();
}

TTrendFrame::~TTrendFrame()
{
    // Deleting the view in the destructor body removes it before the members, m_feed among them,
    // are destroyed.
    delete m_view;
}

// ---- actions ----

QAction *TTrendFrame::AddAction(const QString &name, const QString &caption, const QString &hint,
                                std::function<void()> handler, bool checkable)
{
    // The action is parented to the window and stored under name in m_actions, which Action,
    // AddActions and the state setters look up.
    auto *action = new QAction(caption, &m_window);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setCheckable(checkable);
    action->setIcon(TrendIcon(name));
    connect(action, &QAction::triggered, this, [this, handler] {
        // Nothing runs while the archive is being loaded.
        if (!m_feed.Loading() && handler)
            handler();
    });
    m_actions.insert(name, action);
    m_window.addAction(action);
    return action;
}

bool TTrendFrame::ExecuteAction(const QString &name)
{
    // False for an unknown or disabled action, so HandleKey lets such a key fall through. trigger
    // still passes the Loading guard set up in AddAction.
    QAction *action = Action(name);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

void TTrendFrame::CreateCommonActions()
{
    TTrendChartView &view = *m_view;
    TTrendNavigation &navigation = view.Navigation();
    auto *modes = new QActionGroup(&m_window);
    modes->addAction(AddAction(
        QStringLiteral("actCurrent"), QStringLiteral("Текущие показания"),
        QStringLiteral("Показания за последние сутки"), [this] { GoLive(); }, true));
    modes->addAction(AddAction(
        QStringLiteral("actStartStopDT"), QStringLiteral("Временной диапазон"),
        QStringLiteral("Временной диапазон"), [this] { GoRange(); }, true));
    // With no exclusion, Qt checks nothing on its own; SetModeActions sets both checks from
    // m_mode, which lets GoRange restore them after a cancelled dialog.
    modes->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);

    for (int i = 0; i < kTrendWidthCount; ++i) {
        const QString caption = QString::fromUtf8(kTrendWidths[i].caption);
        AddAction(
            QLatin1String(kTrendWidths[i].action), caption, caption,
            [&view, &navigation, i] {
                navigation.Push();
                // Width indices start at 1, because ShowWidth takes 0 as no width chosen. The
                // lambda holds references to the view and its navigation, so it relies on m_view
                // outliving the action.
                view.ApplyWidth(i + 1);
            },
            true);
    }

    AddAction(QStringLiteral("actUndoZoom"), QStringLiteral("Увеличение отменить \"Пробел\""),
              QStringLiteral("Увеличение отменить \"Пробел\""), [&view] { view.UndoZoom(); });
    AddAction(QStringLiteral("actZoomForward"), QStringLiteral("Увеличение вернуть"),
              QStringLiteral("Вернуть отменённое изменение масштаба \"Alt+→\""),
              [&view, &navigation] {
                  // The width highlight is cleared only when a forward step actually happened.
                  if (navigation.Forward())
                      view.ClearWidth();
              });
    AddAction(QStringLiteral("actZoomMinus"), QStringLiteral("Уменьшить \"-\""),
              QStringLiteral("Уменьшить график. Кнопка \"Серый минус\""),
              [&view] { view.Zoom(90); });
    AddAction(QStringLiteral("actZoomPlus"), QStringLiteral("Увеличить \"+\""),
              QStringLiteral("Увеличить график. Кнопка \"Серый плюс\""),
              [&view] { view.Zoom(110); });
    AddAction(QStringLiteral("actShowAllX"), QStringLiteral("Показать все по X"),
              QStringLiteral("Показать все по X"), [&view, &navigation] {
                  navigation.Push();
                  view.ShowAllX();
                  view.ClearWidth();
              });
    AddAction(QStringLiteral("actShowAllY"), QStringLiteral("Показать все по Y"),
              QStringLiteral("Показать все по Y"), [&view, &navigation] {
                  navigation.Push();
                  view.ShowAllY();
                  view.ClearWidth();
              });
    AddAction(QStringLiteral("actShowAllXY"), QStringLiteral("Показать все"),
              QStringLiteral("Показать все данные"), [&view, &navigation] {
                  navigation.Push();
                  view.ShowAllXY();
              });
    AddAction(QStringLiteral("actGoToDate"), QStringLiteral("Перейти к дате..."),
              QStringLiteral("Показать график вокруг заданных даты и времени"),
              [this] { GoToDate(); });
    // Shared by both point actions, so m_points, the checks, pointsChanged and the replot stay in
    // step.
    const auto showPoints = [this](bool shown) {
        m_points = shown;
        ApplyPoints();
        m_view->RequestReplot();
    };
    AddAction(
        QStringLiteral("actPointsTrue"), QStringLiteral("Точки показать"),
        QStringLiteral("Точки показать"), [showPoints] { showPoints(true); }, true);
    AddAction(
        QStringLiteral("actPointsFalse"), QStringLiteral("Точки скрыть"),
        QStringLiteral("Точки скрыть"), [showPoints] { showPoints(false); }, true);
    AddAction(
        QStringLiteral("actScanEndOn"), QStringLiteral("Следить за значением"),
        QStringLiteral("Следить за значением"),
        [this] {
            // Following is allowed only in live mode. Elsewhere, the checks are reset from
            // m_follow, which undoes the toggle Qt has already made.
            if (m_mode != mLive) {
                SetFollowActions();
                return;
            }
            m_follow = true;
            SetFollowActions();
            emit followStarted();
        },
        true);
    AddAction(
        QStringLiteral("actScanEndOff"), QStringLiteral("Не следить за значением"),
        QStringLiteral("Не следить за значением"),
        [this] {
            m_follow = false;
            SetFollowActions();
        },
        true);
    QAction *marks = AddAction(
        QStringLiteral("actMarks"), QStringLiteral("Метки"), QStringLiteral("Метки"),
        [this] { m_view->ShowMarks(Action(QStringLiteral("actMarks"))->isChecked()); }, true);
    marks->setVisible(false);
    AddAction(QStringLiteral("actReportPreview"), QStringLiteral("Просмотр/Печать"),
              QStringLiteral("Открыть окно предварительного просмотра графика перед печатью"),
              [this] { emit reportRequested(); });
    AddAction(QStringLiteral("actExportCsv"), QStringLiteral("Экспорт CSV"),
              QStringLiteral("Сохранить показанный интервал в файл CSV в формате системы"),
              [this] { m_export->SaveCsv(LocaleCsvFormat()); });
    AddAction(QStringLiteral("actExportCsvRussian"),
              QStringLiteral("Экспорт CSV для русского Excel (;)"),
              QStringLiteral("Разделитель \";\", десятичная запятая, даты дд.мм.гггг"),
              [this] { m_export->SaveCsv(TCsvFormat::Russian); });
    AddAction(QStringLiteral("actExportCsvIso"), QStringLiteral("Экспорт CSV международный (,)"),
              QStringLiteral("Разделитель \",\", десятичная точка, даты ISO 8601"),
              [this] { m_export->SaveCsv(TCsvFormat::Iso); });
    AddAction(QStringLiteral("actExportPng"), QStringLiteral("Сохранить рисунок PNG"),
              QStringLiteral("Сохранить график как рисунок PNG"), [this] { m_export->SavePng(); });
    AddAction(QStringLiteral("actCopy"), QStringLiteral("Копировать"),
              QStringLiteral("Копировать график и его точки в буфер обмена"),
              [this] { m_export->CopyToClipboard(); });
    AddAction(QStringLiteral("actClose"), QStringLiteral("Закрыть окно"),
              QStringLiteral("Закрыть окно"), [this] { m_window.close(); });
}

void TTrendFrame::AddActions(QWidget *to, const QStringList &names)
{
    for (const QString &name : names) {
        // "|" becomes a separator owned by the target widget. Unknown names are skipped, so a list
        // may name actions that were never created.
        if (name == QLatin1String("|")) {
            auto *separator = new QAction(to);
            separator->setSeparator(true);
            to->addAction(separator);
        } else if (QAction *a = Action(name)) {
            to->addAction(a);
        }
    }
}

void TTrendFrame::CreateMenusAndToolBar(const TOwnEntries &own)
{
    QMenuBar *bar = m_window.menuBar();
    AddActions(bar->addMenu(QStringLiteral("Диапазон")), {"actCurrent", "actStartStopDT"});
    // The owner's interval entries come before the twelve width actions.
    AddActions(bar->addMenu(QStringLiteral("Интервал")), own.interval + WidthActionNames());
    AddActions(bar->addMenu(QStringLiteral("Масштаб")),
               {"actUndoZoom", "actZoomForward", "actZoomMinus", "actZoomPlus", "actShowAllX",
                "actShowAllY", "actShowAllXY", "|", "actGoToDate"});
    AddActions(bar->addMenu(own.chartMenu),
               {"actPointsTrue", "actPointsFalse", "|", "actScanEndOn", "actScanEndOff", "|",
                "actReportPreview", "|", "actExportCsv", "actExportCsvRussian", "actExportCsvIso",
                "actExportPng", "actCopy"});
    if (own.menu)
        bar->addMenu(own.menu);
    AddActions(bar->addMenu(QStringLiteral("Окно")), {"actMarks", "actClose"});

    // The window's own tool-bar entries follow the mode buttons.
    const QStringList tools = {"widths",
                               "|",
                               "actUndoZoom",
                               "actZoomForward",
                               "actZoomMinus",
                               "actZoomPlus",
                               "actShowAllY",
                               "actShowAllX",
                               "actShowAllXY",
                               "actGoToDate",
                               "|",
                               "actPointsTrue",
                               "actPointsFalse",
                               "|",
                               "actScanEndOn",
                               "actScanEndOff",
                               "|",
                               "actExportCsv",
                               "actExportPng",
                               "actCopy",
                               "actReportPreview",
                               "actClose"};
    // Mode buttons come first, then the owner's entries, then the common list, in which "widths"
    // becomes the single width button.
    CreateToolBar(QStringList{"actCurrent", "actStartStopDT", "|"} + own.toolBar + tools);
}

void TTrendFrame::CreateToolBar(const QStringList &names)
{
    m_toolBar = m_window.addToolBar(QStringLiteral("Инструменты"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(22, 22));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const QString &name : names) {
        // Every other name goes on the tool bar as its action. "widths" builds a button whose menu
        // holds all width actions.
        if (name != QLatin1String("widths")) {
            AddActions(m_toolBar, {name});
            continue;
        }
        // The twelve widths behind one button that names the chosen one.
        auto *menu = new QMenu(&m_window);
        AddActions(menu, WidthActionNames());
        m_widthButton = new QToolButton;
        m_widthButton->setObjectName(QStringLiteral("tbtnWidth"));
        m_widthButton->setMenu(menu);
        m_widthButton->setPopupMode(QToolButton::InstantPopup);
        m_widthButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_widthButton->setToolTip(QStringLiteral("Видимый интервал времени"));
        m_widthButton->setMinimumWidth(90);
        m_toolBar->addWidget(m_widthButton);
        // ShowWidth(0) leaves every width unchecked and gives the button its default caption.
        ShowWidth(0);
    }
}

void TTrendFrame::ShowWidth(int index)
{
    QString text = QStringLiteral("Интервал");
    // Exactly the action at index - 1 is checked. An index of 0 or outside 1..kTrendWidthCount
    // unchecks them all, and the button keeps the default caption.
    for (int i = 0; i < kTrendWidthCount; ++i)
        if (QAction *a = Action(QLatin1String(kTrendWidths[i].action))) {
            a->setChecked(i + 1 == index);
            if (i + 1 == index)
                text = a->text();
        }
    if (m_widthButton)
        m_widthButton->setText(text);
}

void TTrendFrame::CreatePanels(const QList<QPair<QString, int>> &panels)
{
    m_status = std::make_unique<TTrendStatus>(m_window, panels, m_feed, *m_view);
}

// ---- series ----

int TTrendFrame::AddSeries(const QString &archiveName, const QColor &color, const QString &title,
                           const QString &csvTitle, TValueFormat format)
{
    // View and feed must receive series in the same order so that their indices match; the feed's
    // index is returned.
    m_view->AddSeries(color, title, format);
    return m_feed.AddSeries(archiveName, csvTitle);
}

void TTrendFrame::SetSeries(int series, const QString &archiveName, const QString &title,
                            const QString &csvTitle, TValueFormat format)
{
    m_feed.SetSeries(series, archiveName, csvTitle);
    m_view->SetSeries(series, title, format);
}

void TTrendFrame::ClearSeries()
{
    m_view->ClearSeries();
    m_feed.ClearSeries();
}

// ---- modes and view settings ----

void TTrendFrame::LoadRange()
{
    // The view's column count sets the number of overview buckets; Load returns only once the
    // range is read or its load cancelled.
    m_feed.Load(m_view->Columns());
}

void TTrendFrame::ShowBySettings(const TIniFile &ini)
{
    // A missing key gives width index 4, points hidden and following off.
    const int stepIndex = ini.ReadInteger(kSettingsSection, QStringLiteral("dtStepIndex"), 4);
    m_points = ini.ReadBool(kSettingsSection, QStringLiteral("Points"), false);
    m_follow = ini.ReadBool(kSettingsSection, QStringLiteral("Scan"), false);
    ApplyPoints();
    SetFollowActions();
    // The whole range is shown first, then the saved width is applied to it.
    m_view->ShowAllX();
    m_view->ApplyWidth(stepIndex);
    SetModeActions();
    ShowRange();
}

void TTrendFrame::WriteViewSettings(TIniFile &ini) const
{
    ini.WriteInteger(kSettingsSection, QStringLiteral("dtStepIndex"), m_view->StepIndex());
    ini.WriteBool(kSettingsSection, QStringLiteral("Points"), m_points);
    ini.WriteBool(kSettingsSection, QStringLiteral("Scan"), m_follow);
}

bool TTrendFrame::AddLivePoint(int series, double key, double value)
{
    double minKey = 0, maxKey = 0;
    // Extent is read before the point is added, so first means the chart had no point at all.
    const bool first = !m_feed.Extent(minKey, maxKey);
    m_feed.AddLivePoint(series, key, value);
    // While a load runs the point was only queued, so the view is left alone and false is
    // returned.
    if (m_feed.Loading())
        return false;
    // The first point of an empty chart comes into view.
    if (first || m_follow)
        m_view->ScrollToEnd();
    return true;
}

void TTrendFrame::ApplyPoints()
{
    emit pointsChanged(m_points);
    Action(QStringLiteral("actPointsTrue"))->setChecked(m_points);
    Action(QStringLiteral("actPointsFalse"))->setChecked(!m_points);
}

void TTrendFrame::SetFollowActions()
{
    Action(QStringLiteral("actScanEndOn"))->setChecked(m_follow);
    Action(QStringLiteral("actScanEndOff"))->setChecked(!m_follow);
}

void TTrendFrame::SetModeActions()
{
    Action(QStringLiteral("actCurrent"))->setChecked(m_mode == mLive);
    Action(QStringLiteral("actStartStopDT"))->setChecked(m_mode == mRange);
    Action(QStringLiteral("actScanEndOn"))->setEnabled(m_mode == mLive);
}

void TTrendFrame::ShowRange()
{
    if (m_status)
        m_status->ShowRange(m_feed.Range(), m_mode == mRange);
}

void TTrendFrame::GoLive()
{
    // Live mode shows the period from now - 1 to now.
    const TDateTime now = m_feed.Range().Now();
    ShowMode(mLive, now - 1, now);
}

void TTrendFrame::GoRange()
{
    TDateTime start = m_feed.Range().Start();
    TDateTime stop = m_feed.Range().Stop();
    // When the context supplies rangeDialog, it is used instead of RunRangeDialog; either one
    // edits start and stop in place and returns whether to apply them.
    const bool ok =
        m_context.rangeDialog ? m_context.rangeDialog(start, stop) : RunRangeDialog(start, stop);
    if (ok) {
        ShowMode(mRange, start, stop);
    } else {
        // On cancel, the mode checks and range display are restored, since Qt has already toggled
        // actStartStopDT.
        SetModeActions();
        ShowRange();
    }
}

void TTrendFrame::ShowMode(TMode mode, TDateTime start, TDateTime stop)
{
    // Set before the load: no live point may reach an archived view.
    m_mode = mode;
    m_feed.Range().SetRange(start, stop);
    // LoadRange returns only when the range has been read or its load cancelled, so the view
    // settings below apply to the new data.
    LoadRange();
    ApplyPoints();
    // Following is switched off on every change of mode.
    m_follow = false;
    SetFollowActions();
    m_view->ShowAllX();
    m_view->ApplyWidth(m_view->StepIndex());
    if (mode == mRange)
        m_view->FitY();
    // The navigation history is cleared, since its views belong to the previous range.
    m_view->Navigation().Clear();
    SetModeActions();
    ShowRange();
}

void TTrendFrame::GoToDate()
{
    // The dialog starts at the date-time under the centre of the current x axis.
    const TDateTime centre = ChartDateTime(m_view->Chart()->xAxis->range().center());
    QString text = ToQDateTime(centre).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (!Dialogs().InputText(QStringLiteral("Перейти к дате"),
                             QStringLiteral("Дата и время (дд.мм.гггг чч:мм:сс):"), text))
        return;
    // The formats are tried in order on the trimmed text, and the first valid parse is used.
    for (const char *format : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy",
                               "dd.MM.yy HH:mm:ss", "yyyy-MM-dd HH:mm:ss"}) {
        const QDateTime q = QDateTime::fromString(text.trimmed(), QLatin1String(format));
        if (q.isValid()) {
            m_view->Navigation().Push();
            m_view->CentreOn(FromQDateTime(q));
            return;
        }
    }
    // The message quotes the text exactly as it was typed.
    Dialogs().Message(QStringLiteral("Неверная дата: ") + text, TDialogIcon::Warning);
}

// ---- keys and closing ----

bool TTrendFrame::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // While loading, only Escape is handled, and it cancels the load instead of closing the
    // window.
    if (m_feed.Loading())
        return key == Qt::Key_Escape ? (m_feed.Cancel(), true) : false;
    // Alt with Left or Right is checked before the key table, so Alt+Left undoes a zoom rather
    // than shifting the view.
    if (modifiers & Qt::AltModifier) {
        if (key == Qt::Key_Left)
            return ExecuteAction(QStringLiteral("actUndoZoom"));
        if (key == Qt::Key_Right)
            return ExecuteAction(QStringLiteral("actZoomForward"));
    }
    TTrendChartView &view = *m_view;
    for (const TKeyMove &move : kKeyMoves) {
        if (move.key != key)
            continue;
        if (move.zoomPercent != 0)
            view.Zoom(move.zoomPercent);
        else if (move.vertical)
            view.ShiftY(move.fraction);
        else
            view.ShiftX(move.fraction);
        return true;
    }
    switch (key) {
    case Qt::Key_Space:
        view.UndoZoom();
        return true;
    case Qt::Key_End:
    case Qt::Key_Home:
        view.Navigation().Push();
        // 100 scrolls to the end and 0 to the start; the chart then gets focus, so its keys keep
        // passing this filter.
        view.ScrollTo(key == Qt::Key_End ? 100 : 0);
        view.Chart()->setFocus();
        return true;
    case Qt::Key_Escape:
        m_window.close();
        return true;
    default:
        return false;
    }
}

bool TTrendFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the window or its chart go to HandleKey; a handled key is consumed.
    if (event->type() == QEvent::KeyPress && m_view &&
        (watched == &m_window || watched == m_view->Chart())) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (HandleKey(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
    }
    // A close during a load is refused and the load cancelled; the loaded handler set up in the
    // constructor closes the window once Load has returned.
    if (event->type() == QEvent::Close && watched == &m_window) {
        if (m_feed.Loading()) {
            // Closed when the load has stopped.
            m_closePending = true;
            m_feed.Cancel();
            event->ignore();
            return true;
        }
        // The view is stopped, the owner is told and the window placement saved; returning to the
        // base filter then lets the close go ahead.
        m_view->Stop();
        emit closing();
        SaveWindowPlacement(m_window);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tals
