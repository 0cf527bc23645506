/*
 * Builds the trend windows that the main window opens by name: one factory per entry of
 * kTrendSlots plus two multi-trend factories. Each factory finds its device-model holders, creates
 * the window over the interval from now - 1 to now, and sets each holder's source to nullptr. From
 * then on, FollowPolls routes every published poll to ShowPolledValue, which sets each holder
 * whose archive name the poll carries. TrendContext gathers the archive, input, reports, program
 * folder and plant number that the windows take.
 */
#include "ui/trend/trend_windows.h"

#include "device/tals352.h"
#include "link/poll_feed.h"
#include "storage/archive.h"
#include "ui/application/application.h"
#include "ui/application/main_window.h"
#include "ui/trend/form_graph.h"
#include "ui/trend/form_multi_graph.h"

namespace tals {

// The slot number names the factory "FormGraph<slot>" and is passed to CreateTrendWindow; the
// archive and holder names are the same in each entry.
const TTrendSlot kTrendSlots[7] = {
    {1, "LevelBusy", "LevelBusy"},
    {2, "Distance", "Distance"},
    {3, "LevelFree", "LevelFree"},
    {4, "TmpOfSensor", "TmpOfSensor"},
    {5, "CurrentOutput", "CurrentOutput"},
    {6, "TestDistance", "TestDistance"},
    {7, "TestDistanceFlt", "TestDistanceFlt"},
};

namespace {

// "Уровень — 01234": what the window shows and on which device.
QString WindowCaption(const QString &what, const QString &device)
{
    // While the device is unknown (empty), the caption is only what is shown.
    return device.isEmpty() ? what : what + QStringLiteral(" — ") + device;
}

struct TMultiItem
{
    const char *archiveName;
    TColor color;
};

// Items are added in this order, and one whose reading the model lacks is skipped, so a window can
// hold fewer items than listed.
const TMultiItem kLevelItems[] = {
    {"LevelBusy", 0xFF0000}, {"Distance", 0x0000FF}, {"LevelFree", 0x008000}};
const TMultiItem kTestItems[] = {{"TestDistance", 0xFF0000}, {"TestDistanceFlt", 0x0000FF}};

// The holder's value from the poll, when the poll carries that quantity.
void SetFromPoll(TIODouble &holder, const QString &archiveName, const TPolledValue &value)
{
    // Both lookups must succeed: an unknown archive name, or a poll without a value for that
    // reading's Id, leaves the holder unchanged; otherwise the value is set with the poll's time.
    if (const TReadingInfo *reading = FindReadingByName(archiveName))
        if (const std::optional<double> &v = value.Readings.Value(reading->Id))
            holder.SetValue(TVariant(*v), value.Time);
}

// The window's live points come from the published polls from now on, not
// from the model's holders it took its descriptions from.
void FollowPolls(TApplication &app, QWidget *window)
{
    // The window is the connection's context, so Qt drops the connection when the window is
    // destroyed and the lambda never reaches a deleted window.
    QObject::connect(&app.Link().Polls(), &TPollFeed::Polled, window,
                     [window](const TPolledValue &value) { ShowPolledValue(window, value); });
}

template <std::size_t N>
QWidget *CreateMultiTrendWindow(TApplication &app, const char *name, const QString &caption,
                                const TMultiItem (&items)[N])
{
    Ttals352 *model = app.Model();
    // Without a model there is no window, and the factory yields nullptr.
    if (!model)
        return nullptr;
    auto *window = new TFormMultiGraph(TrendContext(app));
    window->setObjectName(QLatin1String(name));
    for (const TMultiItem &item : items)
        if (TIODouble *holder = model->FindReading(QLatin1String(item.archiveName)))
            window->Items().Add(QLatin1String(item.archiveName), item.color, *holder);
    // This runs after all adds, so it covers exactly the items that were found.
    for (int i = 0; i < window->Items().Count(); ++i)
        window->Items().Item(i).Holder().SetSource(nullptr, false);
    const TDateTime now = Now();
    window->Configure(WindowCaption(caption, TrendContext(app).device), now - 1, now);
    FollowPolls(app, window);
    return window;
}

} // namespace

TTrendContext TrendContext(TApplication &app)
{
    TTrendContext context;
    context.archive = app.Archive();
    // The plant number once it is known (0 until the device has been read).
    if (Ttals352 *model = app.Model(); model && model->PlantNumber() != 0)
        context.device = QStringLiteral("%1").arg(model->PlantNumber(), 5, 10, QLatin1Char('0'));
    context.input = &app.Input();
    context.programDir = app.ProgramDir();
    context.reports = &app.Reports();
    return context;
}

void ShowPolledValue(QWidget *window, const TPolledValue &value)
{
    // Windows of any other type are left untouched.
    if (auto *graph = qobject_cast<TFormGraph *>(window)) {
        SetFromPoll(graph->Holder(), graph->ArchiveName(), value);
    } else if (auto *multi = qobject_cast<TFormMultiGraph *>(window)) {
        for (int i = 0; i < multi->Items().Count(); ++i)
            SetFromPoll(multi->Items().Item(i).Holder(), multi->Items().Item(i).ArchiveName, value);
    }
}

void RegisterTrendWindows(TApplication &app)
{
    for (const TTrendSlot &s : kTrendSlots) {
        app.SetWindowFactory(
            QStringLiteral("FormGraph%1").arg(s.slot), [&app, s](TMainWindow &) -> QWidget * {
                Ttals352 *model = app.Model();
                TIODouble *holder =
                    model ? model->FindReading(QLatin1String(s.holderName)) : nullptr;
                // A missing model or reading gives no window.
                if (!holder)
                    return nullptr;
                const TDateTime now = Now();
                const TTrendContext context = TrendContext(app);
                TFormGraph *window = CreateTrendWindow(
                    context, s.slot, QLatin1String(s.archiveName), *holder,
                    WindowCaption(holder->Description().Title, context.device), now - 1, now);
                // A null window from CreateTrendWindow is returned as is, with no source change
                // and no poll connection.
                if (window) {
                    window->Holder().SetSource(nullptr, false);
                    FollowPolls(app, window);
                }
                return window;
            });
    }
    app.SetWindowFactory(QStringLiteral("FormMultiGraph"), [&app](TMainWindow &) {
        return CreateMultiTrendWindow(app, "FormMultiGraph", QStringLiteral("Графики уровней"),
                                      kLevelItems);
    });
    app.SetWindowFactory(QStringLiteral("FormMultiGraphTest"), [&app](TMainWindow &) {
        return CreateMultiTrendWindow(app, "FormMultiGraphTest",
                                      QStringLiteral("Графики тестовых расстояний до продукта"),
                                      kTestItems);
    });
}

} // namespace tals
