/*
 * Keeps the single progress window in file-level state. ShowProgress creates it on first use, Step
 * turns a position into a rounded percentage, and UpdateCaption copies it into the title and, when
 * a status-bar bar was set before creation, into that bar, which is shown in place of the window.
 * While the window exists, its TInputGuard filters every application event. It lets through
 * non-user events, programmatic closes, pass-through keys and widgets, modal windows opened later,
 * and the bar window's menus. CloseProgress deletes the window, which removes the filter and hides
 * the bar.
 */
#include "ui/dialogs/form_progress_bar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QShortcutEvent>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace tals {

namespace {

// A guarded pointer, so it reads null after CloseProgress deletes the window; Current and
// ShowProgress rely on that.
QPointer<TFormProgressBar> g_window;
// True only while ShowProgress runs processEvents, so a ShowProgress reached from an event handled
// there does not nest another processEvents.
bool g_processing = false;
// SetPassThroughKeys replaces this whole list, default included.
QList<QKeyCombination> g_passKeys{QKeyCombination(Qt::ControlModifier, Qt::Key_C)};
// Entries turn null when their widget is destroyed; AddPassThroughWidget drops such entries before
// appending.
QList<QPointer<QWidget>> g_passWidgets;
// Read only by the constructor, so changing it does not move an existing window's progress.
QPointer<QProgressBar> g_statusPlace;

// Close counts as input so that a user closing any window is held back; the filter lets
// non-spontaneous closes through separately.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// A shortcut is compared as its one key combination, so a sequence of two or more chords never
// passes.
bool IsPassThroughKey(const QEvent *event)
{
    QKeyCombination key;
    if (event->type() == QEvent::Shortcut) {
        const QKeySequence seq = static_cast<const QShortcutEvent *>(event)->key();
        if (seq.count() != 1)
            return false;
        key = seq[0];
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        key = static_cast<const QKeyEvent *>(event)->keyCombination();
        // Keypad and similar flags do not make another key.
        key = QKeyCombination(key.keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                         Qt::AltModifier | Qt::MetaModifier),
                              key.key());
    } else {
        return false;
    }
    return g_passKeys.contains(key);
}

// True for the container itself or any descendant; null on either side gives false, so
// pass-through entries whose widget died never match.
bool IsInside(const QWidget *widget, const QWidget *container)
{
    return container && widget && (widget == container || container->isAncestorOf(widget));
}

// A menu, or the menu bar or a tool bar of the window `host`.
bool IsMenuOf(const QWidget *widget, const QWidget *host)
{
    // Walks up from the widget through its parents: any QMenu passes whatever window it is in,
    // while a menu bar or tool bar passes only inside the host window.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QMenu *>(w))
            return true;
        if ((qobject_cast<const QMenuBar *>(w) || qobject_cast<const QToolBar *>(w)) &&
            w->window() == host)
            return true;
    }
    return false;
}

} // namespace

std::optional<int> ProgressPercent(int position, int maximum)
{
    if (maximum == 0)
        return std::nullopt;
    const double percent = std::nearbyint(double(position) * 100.0 / double(maximum));
    if (!std::isfinite(percent) || std::fabs(percent) > 1e9)
        return std::nullopt;
    return int(percent);
}

// Swallows user input to the windows of the program while the progress
// window exists, except for pass-through keys and widgets and for modal
// windows opened after it.
class TFormProgressBar::TInputGuard : public QObject
{
public:
    // Records the modal widget already active when the guard appears, so only modal windows opened
    // later are exempt; the filter on qApp sees events for every object.
    TInputGuard(QObject *parent, QWidget *menusOf)
        : QObject(parent), m_modalBefore(QApplication::activeModalWidget()), m_menusOf(menusOf)
    {
        qApp->installEventFilter(this);
    }
    ~TInputGuard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!IsUserInput(event->type()))
            return false;
        // Programmatic closes stay possible; only the user's are held back.
        if (event->type() == QEvent::Close && !event->spontaneous())
            return false;
        // Checked before any widget test, so pass-through keys reach every target, non-widget
        // objects included.
        if (IsPassThroughKey(event))
            return false;
        QWidget *widget = qobject_cast<QWidget *>(watched);
        if (!widget) {
            // Shortcuts go to actions and shortcut objects; the window system's
            // input goes to windows first and reaches the widgets afterwards.
            if (event->type() != QEvent::Shortcut)
                return false;
        } else {
            // The modal widget that was active before the guard stays blocked, like every other
            // window open at the time.
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != m_modalBefore && IsInside(widget, modal))
                return false;
            for (const QPointer<QWidget> &pass : g_passWidgets) {
                if (IsInside(widget, pass))
                    return false;
            }
            if (m_menusOf && IsMenuOf(widget, m_menusOf))
                return false;
        }
        // Marked ignored as well as swallowed, so the sender of the close sees it refused.
        if (event->type() == QEvent::Close)
            event->ignore();
        return true;
    }

private:
    QPointer<QWidget> m_modalBefore;
    QPointer<QWidget> m_menusOf; // the window whose menus stay usable, if any
};

// The title hint with CustomizeWindowHint gives a title bar without the usual buttons.
TFormProgressBar::TFormProgressBar(const QString &text, int maximum)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_text(text),
      m_maximum(maximum), m_place(g_statusPlace)
{
    setObjectName(QStringLiteral("FormProgressBar"));
    setWindowTitle(QStringLiteral("Выполнено"));
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
    // The window is exactly the bar's 641 by 16 pixels and is centred on the primary screen's
    // available area.
    pbProgress->setGeometry(0, 0, 641, 16);
    setFixedSize(641, 16);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // A child of this window, so deleting the window deletes the guard and removes the application
    // event filter. The guard's menu host is the status bar's window when a place is set;
    // otherwise no menus stay usable.
    m_guard = new TInputGuard(this, m_place ? m_place->window() : nullptr);
    UpdateCaption();
}

TFormProgressBar::~TFormProgressBar()
{
    // ShowProgress makes the bar visible; the end of the window hides it again.
    if (m_place)
        m_place->hide();
}

TFormProgressBar *TFormProgressBar::Current()
{
    return g_window.data();
}

void TFormProgressBar::UpdateCaption()
{
    // Example: text "Reading" at 38 percent gives "Reading 38%". The title is set even when the
    // window stays hidden.
    const QString caption =
        m_text + QLatin1Char(' ') + QString::number(m_percent) + QLatin1Char('%');
    setWindowTitle(caption);
    if (m_place) {
        // The percentage can fall outside 0 to 100 when position exceeds maximum or is negative;
        // only the bars are clamped, and the caption shows the raw value.
        m_place->setValue(std::clamp(m_percent, 0, 100));
        m_place->setFormat(caption);
    }
}

bool TFormProgressBar::Step(int position)
{
    const std::optional<int> percent = ProgressPercent(position, m_maximum);
    // No value, or the same rounded percentage as before, changes nothing and returns false, which
    // keeps ShowProgress from processing events on each call.
    if (!percent || *percent == m_percent)
        return false;
    m_percent = *percent;
    pbProgress->setValue(std::clamp(m_percent, 0, 100));
    UpdateCaption();
    return true;
}

void TFormProgressBar::ShowProgress(const QString &text, int position, int maximum)
{
    if (!qApp)
        return;
    if (!g_window) {
        // Text and maximum are taken only here; later calls' text and maximum are ignored until
        // the window is closed.
        g_window = new TFormProgressBar(text, maximum);
        // Destroyed at the latest when the program ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_window.data(),
                         [] { CloseProgress(); });
    }
    bool changed = false;
    // A negative position shows the window without moving the bar.
    if (position >= 0)
        changed = g_window->Step(position);
    // With a place, the bar is shown and the window itself stays hidden, although its guard still
    // filters input.
    if (QProgressBar *place = g_window->m_place) {
        place->setVisible(true);
    } else if (!g_window->isVisible()) {
        g_window->show();
        g_window->raise();
    }
    // Repaint during the long operation; user input is held back by the guard.
    // A call made from inside that processing does not process again.
    if (changed && !g_processing) {
        g_processing = true;
        // Input events reach the guard during this call and are swallowed unless passed through.
        QApplication::processEvents();
        g_processing = false;
    }
}

void TFormProgressBar::CloseProgress()
{
    // Deleting a null pointer does nothing, so a call without a window has no effect; afterwards
    // the guarded g_window reads null.
    delete g_window.data();
}

void TFormProgressBar::SetPassThroughKeys(const QList<QKeyCombination> &keys)
{
    g_passKeys = keys;
}

void TFormProgressBar::AddPassThroughWidget(QWidget *widget)
{
    // Dead entries are pruned each time a widget is added; a null widget only prunes.
    g_passWidgets.removeAll(QPointer<QWidget>());
    if (widget)
        g_passWidgets.append(widget);
}

void TFormProgressBar::SetStatusBarPlace(QProgressBar *bar)
{
    g_statusPlace = bar;
}

// Ignoring every close event keeps the window open against both the window system and close();
// only deletion ends it.
void TFormProgressBar::closeEvent(QCloseEvent *event)
{
    // Only CloseProgress ends the window.
    event->ignore();
}

} // namespace tals
