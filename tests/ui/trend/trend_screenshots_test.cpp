/*
 * Runs the program on the simulated transducer over a scratch archive and checks that the level
 * trend window and the multi-trend window show both archived readings and live polled points. It
 * then saves both windows as pictures. A year of level readings with a few excursions is then
 * written, and the test checks that one trend window shows the whole year without raw points but
 * shows raw points once zoomed to an hour around an excursion, where two cursors are placed. The
 * archive is filled only after Start has created it. The start and program folders are reset once
 * the application is gone.
 */
#include "device/tals352.h"
#include "link/request_devices.h"
#include "link/request_thread.h"
#include "platform/paths.h"
#include "storage/archive.h"
#include "tests/common/archive_rows.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/ui/standalone_services.h"
#include "ui/application/application.h"
#include "ui/application/window_grab.h"
#include "ui/main/form_main.h"
#include "ui/program/view_windows.h"
#include "ui/trend/form_graph.h"
#include "ui/trend/form_multi_graph.h"
#include "ui/trend/trend_chart.h"
#include "ui/trend/trend_chart_view.h"
#include "ui/trend/trend_cursors.h"
#include "ui/trend/trend_windows.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace tals;

namespace {

// Three hours of archived readings before now, one every 20 seconds.
void FillArchive(TArchive &archive)
{
    const TDateTime now = Now();
    // At 180 readings an hour for three hours this gives 540 rows; counting i down writes the
    // oldest first, and the last row lies 20 seconds before now.
    const int count = 3 * 180;
    for (int i = count; i > 0; --i) {
        const TDateTime t = now - i * 20.0 / SecondsPerDay;
        // The distance stays within 5200 ± 1050; for example, a distance of 5200 gives LevelBusy
        // 24800 and LevelFree 4900.
        const double distance = 5200 + 900 * std::sin(i / 60.0) + 150 * std::sin(i / 7.0);
        archive.Append(QStringLiteral("Distance"), distance, t);
        archive.Append(QStringLiteral("LevelBusy"), 30000 - distance, t);
        archive.Append(QStringLiteral("LevelFree"), distance - 300, t);
    }
}

// A year of level readings every two minutes before the last three hours,
// with a few one-reading excursions; returns the time of the largest.
TDateTime FillYear(TArchive &archive)
{
    const TDateTime now = Now();
    std::vector<TArchiveRow> rows;
    TDateTime spike = 0;
    // At 720 steps a day there is one reading every two minutes; stopping above m = 90 leaves the
    // last three hours to FillArchive, since m = 91 lies about 3 h 2 min before now.
    for (int m = 365 * 720; m > 90; --m) {
        const TDateTime t = now - m / 720.0;
        double v =
            24000 - 900 * std::sin(t * 0.9) - 300 * std::sin(t * 17.0) - 60 * std::sin(m * 0.7);
        // The multiples of 40013 up to 262800 give six excursions; because m counts down, spike
        // ends up at m = 40013, the most recent one.
        if (m % 40013 == 0) {
            v += 2600;
            spike = t;
        }
        rows.push_back({t, v});
    }
    test::WriteArchiveRows(archive, QStringLiteral("LevelBusy"), rows);
    return spike;
}

// Pumps events in 20 ms slices until the condition holds or the deadline passes; the final check
// still counts a condition met at the deadline.
bool WaitFor(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

// The program on the simulated transducer: archived hours and live polling
// reach the level trend window and the multi-trend window, which are saved
// as pictures under build/screenshots/.
TEST(TrendScreenshots, TrendWindowsWithArchivedAndLiveData)
{
    test::ScratchDir dir;
    test::ScriptedDialogs dialogs;
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        TApplication app({QStringLiteral("tals35xi"), QStringLiteral("--start-dir"), dir.path(),
                          QStringLiteral("--program-dir"), dir.path(),
                          QStringLiteral("--simulate")});
        app.Start();
        ASSERT_NE(app.Archive(), nullptr);
        ASSERT_NE(app.Model(), nullptr);
        app.SetInput(std::make_unique<TTextUserInput>());
        FillArchive(*app.Archive());
        RegisterViewWindows(app);

        TFormMain main(app);
        main.show();
        ASSERT_TRUE(main.ExecuteAction(QStringLiteral("actOprosStart")));
        // Two worker steps show that polling is running before the trend window opens.
        ASSERT_TRUE(WaitFor([&] { return app.Scheduler()->Worker()->StepCount() >= 2; }));

        ASSERT_TRUE(main.ExecuteAction(QStringLiteral("actGraphLevel")));
        auto *graph = qobject_cast<TFormGraph *>(main.Windows().Find(QStringLiteral("FormGraph1")));
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->ArchiveName(), QStringLiteral("LevelBusy"));
        // At least the 540 archived rows are expected, since polls may already have added points.
        const int archived = graph->Series1()->data()->size();
        EXPECT_GE(archived, 3 * 180);
        ASSERT_TRUE(graph->Frame().ExecuteAction(QStringLiteral("actPointsTrue")));
        ASSERT_TRUE(graph->Frame().ExecuteAction(QStringLiteral("actSetOneHour")));

        // Opening the slot again only brings the same window forward.
        ASSERT_TRUE(main.ExecuteAction(QStringLiteral("actGraphLevel")));
        EXPECT_EQ(main.Windows().Find(QStringLiteral("FormGraph1")), graph);
        EXPECT_TRUE(graph->Frame().PointsShown());
        // Reopening the window keeps its point display and its live mode.
        EXPECT_EQ(graph->Frame().Mode(), TTrendFrame::mLive);

        ASSERT_TRUE(main.ExecuteAction(QStringLiteral("actMultiGraphShow")));
        TFormMultiGraph *multi = nullptr;
        // The multi-trend window is found among the visible top-level widgets by its object name.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FormMultiGraph") && w->isVisible())
                multi = qobject_cast<TFormMultiGraph *>(w);
        ASSERT_NE(multi, nullptr);
        EXPECT_TRUE(multi->windowTitle().startsWith(QStringLiteral("Графики уровней")));
        ASSERT_EQ(multi->Frame().Feed().Count(), 3);
        const int multiArchived = multi->Frame().View().Line(1)->data()->size();

        // A few more polls give both windows live points.
        const int steps = app.Scheduler()->Worker()->StepCount();
        // Live points have arrived only once three more poll steps have run and each window holds
        // more than one point beyond its archived count.
        ASSERT_TRUE(WaitFor([&] {
            return app.Scheduler()->Worker()->StepCount() >= steps + 3 &&
                   graph->Series1()->data()->size() > archived + 1 &&
                   multi->Frame().View().Line(1)->data()->size() > multiArchived + 1;
        }));
        ASSERT_TRUE(main.ExecuteAction(QStringLiteral("actOprosStop")));
        QApplication::processEvents();
        // After polling stops, the second series holds as many points as the first.
        EXPECT_EQ(graph->Series2()->data()->size(), graph->Series1()->data()->size());
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();

        graph->resize(1100, 560);
        graph->Frame().View().ReplotNow();
        multi->resize(1100, 600);
        multi->Frame().ExecuteAction(QStringLiteral("actSetThreeDay"));
        multi->Frame().ExecuteAction(QStringLiteral("actShowAllX"));
        multi->Frame().View().ReplotNow();
        // TALS_BINARY_DIR is fixed at build time, so the pictures land in the build tree.
        const QString folder = QStringLiteral(TALS_BINARY_DIR "/screenshots");
        EXPECT_TRUE(SaveWindowPicture(graph, folder + QStringLiteral("/FormGraph.png")));
        EXPECT_TRUE(SaveWindowPicture(multi, folder + QStringLiteral("/FormMultiGraph.png")));
        // A year of the level: the envelope of every column, then the hour of
        // an excursion with two cursors.
        const TDateTime spike = FillYear(*app.Archive());
        const TDateTime now = Now();
        // now - 365 to now spans one year in day units.
        TFormGraph *year = CreateTrendWindow(
            TrendContext(app), 1, QStringLiteral("LevelBusy"),
            *app.Model()->FindReading(QStringLiteral("LevelBusy")),
            QStringLiteral("Уровень — ") + TrendContext(app).device, now - 365, now);
        ASSERT_NE(year, nullptr);
        year->resize(1100, 560);
        year->show();
        ASSERT_TRUE(year->Frame().ExecuteAction(QStringLiteral("actShowAllX")));
        ASSERT_TRUE(year->Frame().View().WaitForView());
        ASSERT_TRUE(year->Frame().ExecuteAction(QStringLiteral("actShowAllXY")));
        ASSERT_TRUE(year->Frame().View().WaitForView());
        EXPECT_FALSE(year->Frame().View().ShowsRaw(0));
        year->Frame().View().ReplotNow();
        EXPECT_TRUE(SaveWindowPicture(year, folder + QStringLiteral("/FormGraphYear.png")));

        QCustomPlot *chart = year->Frame().View().Chart();
        const double key = ChartKey(spike);
        // The test treats ±1800 on the axis as the hour around the excursion.
        chart->xAxis->setRange(key - 1800, key + 1800);
        ASSERT_TRUE(year->Frame().View().WaitForView());
        EXPECT_TRUE(year->Frame().View().ShowsRaw(0));
        ASSERT_TRUE(year->Frame().ExecuteAction(QStringLiteral("actShowAllY")));
        year->Frame().View().ReplotNow();
        const int y = chart->axisRect()->center().y();
        // Two clicks place cursors 15 minutes before the spike and at it; hovering 10 minutes
        // after it must yield a non-empty span text.
        year->Frame().View().Cursors().ClickAt(
            QPoint(int(chart->xAxis->coordToPixel(key - 900)), y));
        year->Frame().View().Cursors().ClickAt(QPoint(int(chart->xAxis->coordToPixel(key)), y));
        year->Frame().View().Cursors().HoverAt(
            QPoint(int(chart->xAxis->coordToPixel(key + 600)), y));
        EXPECT_FALSE(year->Frame().View().Cursors().CursorSpanText().isEmpty());
        year->Frame().View().ReplotNow();
        EXPECT_TRUE(SaveWindowPicture(year, folder + QStringLiteral("/FormGraphCursors.png")));
        year->close();

        multi->close();
        graph->close();
        // Deferred deletes are flushed so the closed windows are destroyed before the main window
        // closes; the scripted Yes answers the question asked on closing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogs.answers = {TDialogButton::Yes};
        EXPECT_TRUE(main.close());
    }
    QDir::setCurrent(oldCurrent);
    // The path options set global start and program folders; resetting them keeps the scratch
    // folder out of later tests.
    SetStartDir(QString());
    SetProgramDir(QString());
}
