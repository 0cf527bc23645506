/*
 * Drives the single- and multi-series trend windows against a scratch archive and a clock the
 * fixture owns, checking what they load, draw, export and remember. The fixture's TTrendContext
 * reads fixture members for its clock, per-day hook and range dialog, so a test moves time through
 * now, answers the range dialog through rangeAnswer and can slow or block the loader through
 * afterDay. Archive rows are written before a window opens, because opening reads them. Dialog
 * answers and shown messages pass through test::ScriptedDialogs.
 */
#include "platform/format_settings.h"
#include "platform/ini_file.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "platform/user_folders.h"
#include "storage/archive.h"
#include "tests/common/archive_rows.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/ui/prompt_recording_input.h"
#include "tests/ui/report_output.h"
#include "ui/application/window_grab.h"
#include "ui/reports/rep_graph.h"
#include "ui/reports/reports.h"
#include "ui/trend/form_graph.h"
#include "ui/trend/form_multi_graph.h"
#include "ui/trend/form_range_dt.h"
#include "ui/trend/trend_chart.h"
#include "ui/trend/trend_chart_view.h"
#include "ui/trend/trend_cursors.h"
#include "ui/trend/trend_navigation.h"
#include "ui/trend/trend_status.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace tals {
namespace {

// Noon of the test day; TDateTime counts days, so 12.0 / 24 is twelve hours.
const TDateTime kNow = EncodeDate(2026, 12, 8) + 12.0 / 24;
// A minute and a second as fractions of a day: 1440 minutes and 86400 seconds per day.
constexpr double kMinute = 1.0 / 1440;
constexpr double kSecond = 1.0 / 86400;
// The newest archived row of the tests, half a second before now.
const TDateTime kLast = kNow - 0.5 * kSecond;

// Gives every holder the range 0 .. max in millimetres with precision 9 and one digit; the tests'
// FloatToStrF(..., 9, 1) strings and the "Уровень, мм" axis labels follow from these values.
void Describe(TIODouble &holder, const QString &title, double max)
{
    TDescriptionOfDouble &d = holder.Description();
    d.Title = title;
    d.Dimension = QStringLiteral("мм");
    d.SetRange(0, max);
    d.Precision = 9;
    d.Digits = 1;
}

// Trend windows over a scratch archive with a clock the test moves.
class TrendWindowTest : public ::testing::Test
{
protected:
    // The archive lives in the scratch folder's DATA subfolder, and the start directory points at
    // the scratch folder until the destructor resets it.
    TrendWindowTest() : archive(dir.file(QStringLiteral("DATA")))
    {
        SetStartDir(dir.path());
        Describe(level, QStringLiteral("Уровень"), 20000);
        Describe(distance, QStringLiteral("Расстояние"), 20000);
        Describe(free, QStringLiteral("Свободное пространство"), 20000);
    }
    ~TrendWindowTest() override
    {
        // Windows already freed by CloseAndFree or Esc have become null QPointers, and deleting
        // null does nothing, so only windows still alive are destroyed here.
        for (QPointer<QWidget> &w : windows)
            delete w.data();
        SetStartDir(QString());
    }

    TTrendContext Context()
    {
        TTrendContext c;
        c.archive = &archive;
        c.input = &input;
        c.programDir = dir.path();
        // The clock reads now on every call, so a test moves the windows' time by assigning now.
        c.clock = [this] { return now; };
        c.reports = &reports;
        // The window gets a hook that is always callable; it does nothing until a test sets
        // afterDay.
        c.afterDay = [this] {
            if (afterDay)
                afterDay();
        };
        c.rangeDialog = [this](TDateTime &start, TDateTime &stop) {
            // An empty rangeAnswer acts as a cancelled range dialog; otherwise the pair fills
            // start and stop.
            if (!rangeAnswer)
                return false;
            start = rangeAnswer->first;
            stop = rangeAnswer->second;
            return true;
        };
        return c;
    }

    // count rows of name one minute apart from first on, values value(i).
    void Fill(const QString &name, TDateTime first, int count,
              const std::function<double(int)> &value)
    {
        // ASSERT_TRUE inside a void helper ends only Fill, not the calling test. Row i is stamped
        // first + i minutes, so with count 121 the last row lies two hours after first.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(archive.Append(name, value(i), first + i * kMinute));
    }

    TFormGraph *OpenGraph(int slot, const QString &name, TIODouble &holder)
    {
        // Each window opens on the day before now, up to now, and is recorded for the destructor.
        TFormGraph *w = CreateTrendWindow(Context(), slot, name, holder, QStringLiteral("График"),
                                          now - 1, now);
        windows << w;
        return w;
    }

    TFormMultiGraph *OpenMulti()
    {
        // Items are added in a fixed order, LevelBusy, Distance, LevelFree, which the tests rely
        // on as Line(0..2) and miGraph0..2.
        auto *w = new TFormMultiGraph(Context());
        windows << w;
        w->Items().Add(QStringLiteral("LevelBusy"), 0xFF0000, level);
        w->Items().Add(QStringLiteral("Distance"), 0x0000FF, distance);
        w->Items().Add(QStringLiteral("LevelFree"), 0x008000, free);
        w->Configure(QStringLiteral("Графики уровней"), now - 1, now);
        return w;
    }

    static void CloseAndFree(QWidget *w)
    {
        // Close, then flush deferred deletions, so a window that deletes itself on close is gone
        // before the test reads what it left behind.
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::ScratchDir dir;
    test::ScriptedDialogs dialogs;
    test::PromptRecordingInput input;
    TArchive archive;
    TDateTime now = kNow;
    std::optional<std::pair<TDateTime, TDateTime>> rangeAnswer;
    TIODouble level, distance, free;
    TReports reports;
    std::function<void()> afterDay;
    QList<QPointer<QWidget>> windows;
};

// Russian dates and numbers while a report is filled, as on the technician's desk.
class TRussianFormats
{
public:
    // Saves the current format settings and switches to ru_RU for the object's lifetime; the
    // destructor restores the saved ones, and copying is deleted so they are restored exactly
    // once.
    TRussianFormats() : m_saved(FormatSettings())
    {
        SetFormatSettings(LocaleFormatSettings(QStringLiteral("ru_RU")));
    }
    ~TRussianFormats() { SetFormatSettings(m_saved); }
    TRussianFormats(const TRussianFormats &) = delete;
    TRussianFormats &operator=(const TRussianFormats &) = delete;

private:
    TFormatSettings m_saved;
};

// "с <date> <time> по <date> <time>" of the window's visible range.
QString ReportPeriod(const QCustomPlot &chart)
{
    // Both ends of the visible x range are turned back into TDateTime and printed with the current
    // date and time formats, so under TRussianFormats this gives the same period text the report
    // prints.
    const QCPRange r = chart.xAxis->range();
    const auto text = [](double key) {
        const TDateTime dt = ChartDateTime(key);
        return DateToStr(dt) + QLatin1Char(' ') + TimeToStr(dt);
    };
    return QStringLiteral("с ") + text(r.lower) + QStringLiteral(" по ") + text(r.upper);
}

// The report's time axis reads the keys as the window does (local wall time
// stored as UTC), so its labels show the archived times unshifted.
void ExpectWallTimeTicks(const QCustomPlot &report, const QString &pdfText)
{
    // The report axis must use a date-time ticker in UTC, since a non-UTC spec would shift every
    // label by the zone offset.
    auto ticker = report.xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->dateTimeSpec(), Qt::UTC);
    // The visible 45 minutes end at 11:59:59; a tick falls on 11:30.
    EXPECT_TRUE(pdfText.contains(QStringLiteral("08.12.26 11:30:00"))) << pdfText.toStdString();
    EXPECT_FALSE(pdfText.contains(QStringLiteral("14:30:00"))) << "shifted by the zone offset";
}

TEST_F(TrendWindowTest, OpensOnTheArchivedDayAndWarnsWhenThereIsNothing)
{
    // Two hours of data, and one row older than the day that must stay out.
    Fill(QStringLiteral("LevelBusy"), kLast - 2.0 / 24, 121, [](int i) { return 1000 + i; });
    // This row lies 1.5 days back, outside the opened now - 1 .. now, so it must not be counted
    // among the 121.
    ASSERT_TRUE(archive.Append(QStringLiteral("LevelBusy"), 5, kNow - 1.5));

    // The rows lie at kLast - 2 h + i minutes, so row 120 falls exactly on kLast.
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    EXPECT_EQ(w->objectName(), QStringLiteral("FormGraph1"));
    EXPECT_EQ(w->Series1()->data()->size(), 121);
    // Series2 holds the point markers and stays empty while points are off.
    EXPECT_TRUE(w->Series2()->data()->isEmpty()) << "points hidden";
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->label(), QStringLiteral("Уровень, мм"));
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->range(), QCPRange(0, 20000));
    // Default width 45 minutes, ending at the newest point.
    EXPECT_TRUE(w->Frame().Action(QStringLiteral("actSet45Min"))->isChecked());
    EXPECT_NEAR(w->Frame().View().Chart()->xAxis->range().upper, ChartKey(kLast), 1e-3);
    EXPECT_NEAR(w->Frame().View().Chart()->xAxis->range().size(), 45 * 60, 1e-3);
    // Scroll position 100 is the right end, where the newest point sits.
    EXPECT_EQ(w->Frame().View().ScrollBar()->value(), 100);
    EXPECT_TRUE(w->Frame().Action(QStringLiteral("actCurrent"))->isChecked());
    EXPECT_TRUE(w->Frame().Status().Panel(0)->text().startsWith(QStringLiteral("Диапазон c ")));
    EXPECT_FALSE(w->Frame().Status().Panel(0)->text().contains(QStringLiteral(" по ")));
    EXPECT_TRUE(w->Frame().Status().Panel(1)->text().startsWith(QStringLiteral("c ")));

    // Home scrolls to the oldest point, keeping the width.
    w->Frame().View().ScrollTo(0);
    EXPECT_NEAR(w->Frame().View().Chart()->xAxis->range().lower,
                ChartKey(kLast - 2.0 / 24) - 45 * 60, 1e-2);

    // Points shown copy every point into the marker series.
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actPointsTrue")));
    EXPECT_EQ(w->Series2()->data()->size(), 121);

    OpenGraph(2, QStringLiteral("Distance"), distance);
    // Distance has no rows at all, so opening it raises exactly one "no data" message.
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Отсутствуют данные")});
}

TEST_F(TrendWindowTest, FollowScrollsToTheNewestPointAndRecentresYOnlyOutsideTheView)
{
    // 61 rows ending at kLast; scrolling to the oldest point first shows that follow mode brings
    // the view back to the newest.
    Fill(QStringLiteral("LevelBusy"), kLast - 1.0 / 24, 61, [](int) { return 1500; });
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    w->Frame().View().ScrollTo(0);
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actScanEndOn")));
    EXPECT_TRUE(w->Frame().Follow());
    // A Y range of 1000 .. 2000 holds the next value, 1800, but not the one after it, 2600.
    w->Frame().View().Chart()->yAxis->setRange(1000, 2000);

    now = kNow + kMinute;
    level.SetValue(TVariant(1800.0));
    // The live value joins the 61 archived rows, and the view's right edge moves to the new now.
    EXPECT_EQ(w->Series1()->data()->size(), 62);
    EXPECT_NEAR(w->Frame().View().Chart()->xAxis->range().upper, ChartKey(now), 1e-3);
    EXPECT_EQ(w->Frame().View().ScrollBar()->value(), 100);
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->range(), QCPRange(1000, 2000))
        << "value inside: Y kept";
    EXPECT_EQ(w->Frame().Status().Panel(3)->text(), FloatToStrF(1800, ffNumber, 9, 1));

    now += kMinute;
    level.SetValue(TVariant(2600.0));
    EXPECT_NEAR(w->Frame().View().Chart()->xAxis->range().upper, ChartKey(now), 1e-3);
    // 2600 lies outside 1000 .. 2000, so the axis is recentred on it with the 1000 span kept: 2600
    // ± 500 gives 2100 .. 3100.
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->range(), QCPRange(2100, 3100))
        << "recentred, span kept";

    // Follow off: the view stays where it is.
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actScanEndOff")));
    w->Frame().View().ScrollTo(0);
    const QCPRange x = w->Frame().View().Chart()->xAxis->range();
    now += kMinute;
    // Even a value far outside the view moves neither axis once follow mode is off.
    level.SetValue(TVariant(9000.0));
    EXPECT_EQ(w->Frame().View().Chart()->xAxis->range(), x);
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->range(), QCPRange(2100, 3100));
}

TEST_F(TrendWindowTest, StoredStepIndexOutsideTheTwelveAppliesOneDay)
{
    Fill(QStringLiteral("LevelBusy"), kNow - 0.9, 1000, [](int i) { return i; });
    // Indices 1 .. 12 name the twelve widths; 0 and 13 lie just outside and must both fall back to
    // one day, the 8th width.
    for (int index : {0, 13}) {
        SCOPED_TRACE(index);
        {
            TIniFile ini(TFormGraph::IniPath(dir.path()));
            ini.WriteInteger(QStringLiteral("Parameters"), QStringLiteral("dtStepIndex"), index);
        }
        TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
        EXPECT_TRUE(w->Frame().Action(QStringLiteral("actSetOneDay"))->isChecked());
        EXPECT_EQ(w->Frame().View().StepIndex(), 8);
        EXPECT_DOUBLE_EQ(w->Frame().View().LastWidth(), 1.0);
        // LastWidth is in days, the chart range in seconds.
        EXPECT_NEAR(w->Frame().View().Chart()->xAxis->range().size(), SecondsPerDay, 1e-3);
        CloseAndFree(w);
    }
}

TEST_F(TrendWindowTest, TheLaterOfTwoClosedWindowsLeavesItsSettings)
{
    // Both windows share one Parameters section, so the later close decides each key.
    TFormGraph *first = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    TFormGraph *second = OpenGraph(2, QStringLiteral("Distance"), distance);
    ASSERT_TRUE(first->Frame().ExecuteAction(QStringLiteral("actSetOneHour")));
    ASSERT_TRUE(first->Frame().ExecuteAction(QStringLiteral("actScanEndOn")));
    ASSERT_TRUE(second->Frame().ExecuteAction(QStringLiteral("actSetSixHour")));
    ASSERT_TRUE(second->Frame().ExecuteAction(QStringLiteral("actPointsTrue")));
    CloseAndFree(first);
    CloseAndFree(second);

    TIniFile ini(TFormGraph::IniPath(dir.path()));
    // 6 is the sixth width, six hours, set on the second window; the first window's one hour is
    // overwritten.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Parameters"), QStringLiteral("dtStepIndex"), 0), 6);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Parameters"), QStringLiteral("Points"), false));
    // The first window's follow mode is overwritten by the second window's default, which is off.
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Parameters"), QStringLiteral("Scan"), true));
    // Each window left its own position.
    TIniFile positions(StartIniPath(QStringLiteral("WndPos.ini")));
    // Positions, unlike Parameters, are kept per window object name, so both sections exist.
    EXPECT_TRUE(positions.ReadSections().contains(QStringLiteral("FormGraph1")));
    EXPECT_TRUE(positions.ReadSections().contains(QStringLiteral("FormGraph2")));
    // Closed windows no longer follow the device.
    EXPECT_TRUE(level.Followers().empty());
    EXPECT_TRUE(distance.Followers().empty());
}

TEST_F(TrendWindowTest, RangeModeShowsOnlyTheRangeAndTheCsvHoldsExactlyItsRows)
{
    const TDateTime day = EncodeDate(2026, 12, 5);
    // Rows from 9:00 each minute, value 2000 + 0.5 i: row 60 is 10:00 with 2030, row 90 is 10:30
    // with 2045.
    Fill(QStringLiteral("LevelBusy"), day + 9.0 / 24, 121, [](int i) { return 2000 + i * 0.5; });
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    dialogs.messages.clear();

    // The range reaches 30 s past each end, so exactly rows 60 .. 90, that is 31 rows, fall
    // inside.
    rangeAnswer = {{day + 10.0 / 24 - 30 * kSecond, day + 10.5 / 24 + 30 * kSecond}};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actStartStopDT")));
    EXPECT_EQ(w->Frame().Mode(), TTrendFrame::mRange);
    EXPECT_TRUE(w->Frame().Action(QStringLiteral("actStartStopDT"))->isChecked());
    // Follow mode cannot be switched on while a fixed range is shown.
    EXPECT_FALSE(w->Frame().Action(QStringLiteral("actScanEndOn"))->isEnabled());
    EXPECT_EQ(w->Series1()->data()->size(), 31);
    EXPECT_TRUE(w->Frame().Status().Panel(0)->text().contains(QStringLiteral(" по ")));
    // Live points are not added in range mode.
    level.SetValue(TVariant(1.0));
    EXPECT_EQ(w->Series1()->data()->size(), 31);

    ASSERT_TRUE(w->Frame().View().WaitForView());
    const QString path = dir.file(QStringLiteral("level.csv"));
    dialogs.fileNames.push_back(path);
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actExportCsv")));
    // The first three bytes of the file come before the header line and are skipped before
    // splitting on CRLF.
    const QStringList lines = QString::fromUtf8(test::readAll(path).mid(3))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One header line plus the 31 rows of the range.
    ASSERT_EQ(lines.size(), 32);
    EXPECT_EQ(lines[0], QStringLiteral("Время,\"Уровень, мм\""));
    EXPECT_EQ(lines[1], QStringLiteral("2026-12-05T10:00:00,2030"));
    EXPECT_EQ(lines[31], QStringLiteral("2026-12-05T10:30:00,2045"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();

    // Back to live mode: the last day again, live points accepted.
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actCurrent")));
    EXPECT_EQ(w->Frame().Mode(), TTrendFrame::mLive);
    // The live range is the day before now, which holds none of these rows, so "no data" appears
    // again.
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Отсутствуют данные")});
    level.SetValue(TVariant(1.0));
    // In live mode the series starts empty, and the live value becomes its only point.
    EXPECT_EQ(w->Series1()->data()->size(), 1);
}

TEST_F(TrendWindowTest, YRangeIsEnteredWithinTheDescriptionAndSetAroundTheValue)
{
    // Max - Min is 2 here, which is the limit for an entered Y span.
    level.Description().SetRange(0, 2);
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    level.SetValue(TVariant(1.0));
    const QCPRange before = w->Frame().View().Chart()->yAxis->range();
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actYRangeSet")));
    // YRange starts at 0, and setting it leaves the axis as it was.
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->range(), before) << "YRange 0 does nothing";

    // ScriptedDialogs hands out its texts in order, one per prompt: 2.5 to the first entry, 1.5 to
    // the second.
    dialogs.texts = {QStringLiteral("2.5"), QStringLiteral("1.5")};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actYRangeChange")));
    EXPECT_EQ(w->YRange(), 0) << "above Max - Min";
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actYRangeChange")));
    EXPECT_EQ(w->YRange(), 1.5);
    EXPECT_EQ(input.prompts.last(), QStringLiteral("Диапазон Y"));
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actYRangeSet")));
    // A span of 1.5 centred on the last value, 1, gives 1 ± 0.75, that is 0.25 .. 1.75.
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->range(), QCPRange(0.25, 1.75));
}

// ---- multi-trend ----

TEST_F(TrendWindowTest, MultiTrendItemWithoutDataWarnsAloneAndTheOthersLoad)
{
    Fill(QStringLiteral("LevelBusy"), kLast - 1.0 / 24, 61, [](int) { return 2000; });
    Fill(QStringLiteral("LevelFree"), kLast - 1.0 / 24, 61, [](int) { return 3000; });
    TFormMultiGraph *w = OpenMulti();
    // The message is prefixed with the item's title and a carriage return, and only the item
    // without rows raises one.
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Расстояние\rОтсутствуют данные")});
    EXPECT_EQ(w->Frame().View().Line(0)->data()->size(), 61);
    EXPECT_TRUE(w->Frame().View().Line(1)->data()->isEmpty());
    EXPECT_EQ(w->Frame().View().Line(2)->data()->size(), 61);
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->label(),
              QStringLiteral("Уровень, Расстояние, Свободное пространство"));
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->range(), QCPRange(0, 20000));
    // The colour numbers are read with the highest byte as blue: item 0's 0xFF0000 draws blue,
    // item 1's 0x0000FF draws red.
    EXPECT_EQ(w->Frame().View().Line(1)->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(w->Frame().View().Line(0)->pen().color(), QColor(0, 0, 255));

    // Show all Y starts from 100 and 0: values 2000 .. 3000 give 100 .. 3000.
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actShowAllY")));
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->range(), QCPRange(100, 3000));
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actUndoZoom")));
    // Undo zoom goes back to the description range of 0 .. 20000.
    EXPECT_EQ(w->Frame().View().Chart()->yAxis->range(), QCPRange(0, 20000));
}

TEST_F(TrendWindowTest, HiddenSeriesKeepsReceivingLivePointsStampedByTheDevice)
{
    TFormMultiGraph *w = OpenMulti();
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actPointsTrue")));
    // miGraph1 toggles item 1, Distance, in OpenMulti's order.
    auto *entry = w->findChild<QAction *>(QStringLiteral("miGraph1"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Расстояние"));
    entry->trigger();
    EXPECT_FALSE(w->Frame().View().Line(1)->visible());
    EXPECT_FALSE(w->Items().Item(1).Visible);
    // A hidden line drops its markers even with points on.
    EXPECT_EQ(w->Frame().View().Line(1)->scatterStyle().shape(), QCPScatterStyle::ssNone);

    const TDateTime stamp = kNow - 0.25;
    // The stamp lies six hours before now, and the point must carry that stamp, not the clock's
    // now.
    distance.SetValue(TVariant(4321.0), stamp);
    ASSERT_EQ(w->Frame().View().Line(1)->data()->size(), 1);
    EXPECT_NEAR(w->Frame().View().Line(1)->data()->constBegin()->key, ChartKey(stamp), 1e-3);
    EXPECT_EQ(w->Frame().View().Line(1)->data()->constBegin()->value, 4321.0);

    entry->trigger();
    EXPECT_TRUE(w->Frame().View().Line(1)->visible());
    // Shown again, the line gets its square markers back, because points are still on.
    EXPECT_EQ(w->Frame().View().Line(1)->scatterStyle().shape(), QCPScatterStyle::ssSquare)
        << "points shown";
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actSeriesAllHide")));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(w->Frame().View().Line(i)->visible());

    // The CSV holds only the shown series.
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actSeriesAllShow")));
    // A 20-second window around the stamp holds only Distance's single point.
    w->Frame().View().Chart()->xAxis->setRange(ChartKey(stamp) - 10, ChartKey(stamp) + 10);
    EXPECT_EQ(w->Frame().View().VisibleSeries().size(), 3u);
    // Hiding item 0 leaves Distance first among the shown series, with its one point.
    w->findChild<QAction *>(QStringLiteral("miGraph0"))->trigger();
    const auto shown = w->Frame().View().VisibleSeries();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].rows.size(), 1u);

    CloseAndFree(w);
    // The multi window stores Points in its own ini file, left on from the start of the test.
    EXPECT_TRUE(distance.Followers().empty());
    TIniFile ini(TFormMultiGraph::IniPath(dir.path()));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Parameters"), QStringLiteral("Points"), false));
}

TEST_F(TrendWindowTest, ReportShowsTheVisibleRangeWithItsPeriodAndWallTimes)
{
    const TRussianFormats russian;
    // 121 rows over two hours, value 1000 + 10 i, of which the default 45-minute view shows the
    // last part.
    Fill(QStringLiteral("LevelBusy"), kLast - 2.0 / 24, 121, [](int i) { return 1000 + 10 * i; });
    TFormGraph *w = CreateTrendWindow(Context(), 1, QStringLiteral("LevelBusy"), level,
                                      QStringLiteral("Тренд уровня"), now - 1, now);
    windows << w;
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actPointsTrue")));

    TRepGraph *report = w->PrepareReport();
    // PrepareReport fills the shared TRepGraph kept by the fixture's TReports and returns it.
    ASSERT_EQ(report, &reports.Get<TRepGraph>());
    EXPECT_EQ(report->Title.Text(), QStringLiteral("Тренд уровня"));
    EXPECT_EQ(report->FilterDescribe.Text(), ReportPeriod(*w->Frame().View().Chart()));
    QCustomPlot *chart = report->Chart();
    EXPECT_EQ(chart->xAxis->range(), w->Frame().View().Chart()->xAxis->range());
    EXPECT_EQ(chart->yAxis->range(), w->Frame().View().Chart()->yAxis->range());
    EXPECT_EQ(chart->yAxis->label(), QStringLiteral("Уровень, мм"));
    EXPECT_NE(report->Series()->scatterStyle().shape(), QCPScatterStyle::ssNone) << "points shown";
    // The visible 45 minutes and one point before them, not the whole two hours.
    const std::size_t visible = w->Frame().View().VisibleSeries()[0].rows.size();
    EXPECT_EQ(std::size_t(report->Series()->data()->size()), visible + 1);
    EXPECT_LT(report->Series()->data()->size(), w->Series1()->data()->size());

    // The report is saved as text, so the title, the period and the axis label can be searched in
    // it.
    const QString text = test::SaveFilledReport(*report, QStringLiteral("TRepGraph_FormGraph"));
    EXPECT_TRUE(text.contains(QStringLiteral("Тренд уровня"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("с 08.12.2026 11:14:59 по 08.12.2026 11:59:59")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(report->FilterDescribe.Text())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Уровень, мм")));
    ExpectWallTimeTicks(*chart, text);
}

TEST_F(TrendWindowTest, MultiReportHasOneSeriesPerShownItemWithItsLegend)
{
    const TRussianFormats russian;
    // Three items with two hours of rows each, so every line has points in the visible 45 minutes.
    Fill(QStringLiteral("LevelBusy"), kLast - 2.0 / 24, 121, [](int i) { return 2000 + 20 * i; });
    Fill(QStringLiteral("Distance"), kLast - 2.0 / 24, 121, [](int i) { return 9000 - 20 * i; });
    Fill(QStringLiteral("LevelFree"), kLast - 2.0 / 24, 121, [](int i) { return 5000 + 5 * i; });
    TFormMultiGraph *w = OpenMulti();

    w->findChild<QAction *>(QStringLiteral("miGraph1"))->trigger(); // hides "Расстояние"
    ASSERT_FALSE(w->Items().Item(1).Visible);
    TRepMultiGraph *report = w->PrepareReport();
    ASSERT_EQ(report, &reports.Get<TRepMultiGraph>());
    QCustomPlot *chart = report->Chart();
    ASSERT_EQ(chart->graphCount(), 2);
    EXPECT_EQ(chart->graph(0)->name(), QStringLiteral("Уровень"));
    EXPECT_EQ(chart->graph(1)->name(), QStringLiteral("Свободное пространство"));
    // The report copies each series' colour from the window line it comes from.
    EXPECT_EQ(chart->graph(1)->pen().color(), w->Frame().View().Line(2)->pen().color());

    // A second filling replaces the series of the first.
    w->findChild<QAction *>(QStringLiteral("miGraph1"))->trigger();
    report = w->PrepareReport();
    // Three graphs, not five: the second fill replaced the two series of the first.
    ASSERT_EQ(chart->graphCount(), 3);
    EXPECT_TRUE(chart->legend->visible());
    EXPECT_EQ(chart->legend->itemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chart->graph(i)->name(), w->Frame().View().Line(i)->name());
        // Each report series again holds its visible rows plus one point before the view.
        EXPECT_EQ(std::size_t(chart->graph(i)->data()->size()),
                  w->Frame().View().VisibleSeries()[std::size_t(i)].rows.size() + 1);
    }
    EXPECT_EQ(report->Title.Text(), QStringLiteral("Графики уровней"));
    EXPECT_EQ(report->FilterDescribe.Text(), ReportPeriod(*w->Frame().View().Chart()));
    EXPECT_EQ(chart->yAxis->range(), w->Frame().View().Chart()->yAxis->range());

    const QString text =
        test::SaveFilledReport(*report, QStringLiteral("TRepMultiGraph_FormMultiGraph"));
    EXPECT_TRUE(text.contains(QStringLiteral("Графики уровней"))) << text.toStdString();
    EXPECT_TRUE(text.contains(report->FilterDescribe.Text())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Свободное пространство")));
    ExpectWallTimeTicks(*chart, text);
}

// ---- levels of detail, loading, navigation, cursors, exports ----

constexpr double kSecondStep = 1.0 / 86400;

// Readings every `every` seconds over `days` days from first, a slow wave.
std::vector<TArchiveRow> Wave(TDateTime first, int days, int every)
{
    // Steps are `every` seconds; the sine's argument s / 20000 gives a wave of 1000 around 5000.
    // Forty days at 20 s make 172800 rows.
    std::vector<TArchiveRow> rows;
    for (int s = 0; s < days * 86400; s += every)
        rows.push_back({first + s * kSecondStep, 5000 + 1000 * std::sin(s / 20000.0)});
    return rows;
}

TEST_F(TrendWindowTest, AWideRangeDrawsTheEnvelopeWithItsSpikeAndZoomingFetchesTheReadings)
{
    const TDateTime first = EncodeDate(2026, 10, 1);
    std::vector<TArchiveRow> rows = Wave(first, 40, 20);
    // One reading far above the rest in the middle of a day.
    TArchiveRow &spike = rows[rows.size() / 2 + 17];
    spike.V = 19000;
    test::WriteArchiveRows(archive, QStringLiteral("LevelBusy"), rows);

    // The range covers all forty days; showing all of X then puts the whole range in one view.
    rangeAnswer = {{first, first + 40}};
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actStartStopDT")));
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actShowAllX")));
    ASSERT_TRUE(w->Frame().View().WaitForView());
    EXPECT_FALSE(w->Frame().View().ShowsRaw(0));
    // At this width the window draws a per-column envelope of at most a few thousand points.
    EXPECT_LT(w->Series1()->data()->size(), 5000) << "per column, not per reading";
    double highest = 0;
    for (const TCsvSeries &s : w->Frame().View().VisibleSeries())
        for (const TArchiveRow &r : s.rows)
            highest = std::max(highest, r.V);
    // The envelope keeps each column's maximum, so one reading at 19000 still shows.
    EXPECT_EQ(highest, 19000) << "the spike is in the envelope";

    // Ten minutes around the spike: the readings themselves, fetched for the view.
    const double key = ChartKey(spike.DT);
    // ±300 s around the spike is ten minutes, narrow enough for the raw readings.
    w->Frame().View().Chart()->xAxis->setRange(key - 300, key + 300);
    ASSERT_TRUE(w->Frame().View().WaitForView());
    EXPECT_TRUE(w->Frame().View().ShowsRaw(0));
    const auto data = w->Series1()->data();
    // The first point at or after the spike's key must be the spike itself.
    auto it = data->findBegin(key, false);
    ASSERT_NE(it, data->constEnd());
    EXPECT_NEAR(it->key, key, 1e-3);
    EXPECT_EQ(it->value, 19000);
}

TEST_F(TrendWindowTest, ARangeViewOpensWithYFittedToItsData)
{
    const TDateTime day = EncodeDate(2026, 12, 5);
    // Rows from 9:00 to 11:00 with value 2000 + i, so they span 2000 .. 2120.
    Fill(QStringLiteral("LevelBusy"), day + 9.0 / 24, 121, [](int i) { return 2000 + i; });
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    rangeAnswer = {{day, day + 1}};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actStartStopDT")));
    // The remembered 45 minutes at the end of the data: 2075 .. 2120.
    double low = 1e300, high = -1e300;
    const std::vector<TCsvSeries> shown = w->Frame().View().VisibleSeries();
    for (const TArchiveRow &r : shown[0].rows) {
        low = std::min(low, r.V);
        high = std::max(high, r.V);
    }
    ASSERT_LT(low, high);
    const QCPRange y = w->Frame().View().Chart()->yAxis->range();
    EXPECT_LE(y.lower, low);
    EXPECT_GE(y.upper, high);
    // A fitted axis is narrower than twice the data span; the description's 0 .. 20000 would be
    // far wider.
    EXPECT_LT(y.size(), 2 * (high - low)) << "fitted, not the description's 0 .. 20000";
}

TEST_F(TrendWindowTest, ACancelledLoadKeepsWhatItReadAndSaysSo)
{
    // A reading every hour over ten days: each day of the range has some.
    const TDateTime first = kNow - 10;
    std::vector<TArchiveRow> rows;
    for (int h = 0; h < 10 * 24; ++h)
        rows.push_back({first + h / 24.0, 100.0 + h});
    test::WriteArchiveRows(archive, QStringLiteral("LevelBusy"), rows);
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    dialogs.messages.clear();

    // The loader waits after its second day until the window has cancelled.
    QSemaphore cancelled;
    std::atomic<int> days{0};
    afterDay = [&] {
        if (++days == 2)
            cancelled.tryAcquire(1, 10000);
    };
    QObject::connect(&w->Frame().Feed(), &TTrendFeed::loadProgress, w,
                     [w, &cancelled](int done, int) {
                         // On the second progress report the window cancels and then lets the
                         // blocked loader go on, so it stops before day three.
                         if (done == 2) {
                             w->Frame().Feed().Cancel();
                             cancelled.release();
                         }
                     });
    rangeAnswer = {{first, kNow}};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actStartStopDT")));
    EXPECT_FALSE(w->Frame().Feed().Loading());
    // Twelve hours of the first day and the whole second.
    EXPECT_EQ(w->Series1()->data()->size(), 12 + 24) << "the days after the cancel stay unread";
    // Row 0, h = 0, carries 100, so the kept rows start at the oldest reading.
    EXPECT_EQ(w->Series1()->data()->constBegin()->value, 100);
    EXPECT_TRUE(w->Frame().Status().LoadState()->isVisibleTo(w));
    EXPECT_TRUE(
        w->Frame().Status().LoadState()->text().startsWith(QStringLiteral("Загрузка прервана")))
        << w->Frame().Status().LoadState()->text().toStdString();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "no \"no data\" for a cancelled load";
}

// A day whose table cannot be read is named in the status bar; the other
// days are drawn. A later load without damage clears the note.
TEST_F(TrendWindowTest, ADamagedDayIsNamedAndTheRestIsDrawn)
{
    // Midnight three days before today: three whole days, with the range ending at today's
    // midnight.
    const TDateTime first = DateOf(kNow) - 3;
    std::vector<TArchiveRow> rows;
    // Mid-hour rows: none on the range's edges.
    for (int h = 0; h < 3 * 24; ++h)
        rows.push_back({first + (h + 0.5) / 24.0, 100.0 + h});
    test::WriteArchiveRows(archive, QStringLiteral("LevelBusy"), rows);
    const QString table = archive.TablePath(QStringLiteral("LevelBusy"), first + 1);
    // The middle day's table is overwritten with 8192 bytes that do not form an archive table.
    test::writeAll(table, QByteArray(8192, '\x5A'));
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    w->show();
    dialogs.messages.clear();
    rangeAnswer = {{first, DateOf(kNow)}};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actStartStopDT")));
    // The first and third day, the line broken between them.
    ASSERT_EQ(w->Series1()->data()->size(), 2 * 24 + 1);
    // Index 24 follows the first day's 24 rows and is the inserted gap.
    const QCPGraphData gap = *(w->Series1()->data()->constBegin() + 24);
    EXPECT_TRUE(std::isnan(gap.value));
    EXPECT_GT(gap.key, ChartKey(first + 1));
    EXPECT_LT(gap.key, ChartKey(first + 2));
    QLabel *note = w->Frame().Status().DamagedDays();
    EXPECT_TRUE(note->isVisibleTo(w));
    EXPECT_EQ(note->text(), QStringLiteral("День %1 повреждён: файл не является таблицей архива")
                                .arg(ToQDate(first + 1).toString(QStringLiteral("dd.MM.yyyy"))));
    // The whole range in view: the days on both sides of the gap.
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actShowAllXY")));
    ASSERT_TRUE(w->Frame().View().WaitForView());
    w->Frame().View().ReplotNow();
    // The picture of the whole range is saved under the build directory's screenshots folder.
    EXPECT_TRUE(SaveWindowPicture(
        w, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormGraph_damaged_day.png")));

    // Without its file the middle day simply has no rows, so the reload reports no damage and
    // hides the note.
    QFile::remove(table);
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actStartStopDT")));
    EXPECT_FALSE(note->isVisibleTo(w));
}

TEST_F(TrendWindowTest, LivePointsDuringALoadAreKeptInBothWindows)
{
    Fill(QStringLiteral("LevelBusy"), kNow - 0.9, 100, [](int i) { return 1000 + i; });
    Fill(QStringLiteral("Distance"), kNow - 0.9, 100, [](int i) { return 3000 + i; });
    // Each loaded day sleeps 30 ms, so the first progress report arrives while the load is still
    // running.
    afterDay = [] { QThread::msleep(30); };
    // The first progress report of each load brings a reading from the device.
    auto liveDuringLoad = [this](TTrendFrame &frame, TIODouble &holder, double value) {
        TTrendFeed *feed = &frame.Feed();
        QObject::connect(feed, &TTrendFeed::loadProgress, feed,
                         [&holder, value, feed](int done, int) {
                             // Only the first report during a load injects the live value, stamped
                             // a minute after now.
                             if (done == 1 && feed->Loading())
                                 holder.SetValue(TVariant(value), kNow + kMinute);
                         });
    };
    auto *graph = new TFormGraph(Context());
    windows << graph;
    liveDuringLoad(graph->Frame(), level, 7777);
    graph->Open(1, QStringLiteral("LevelBusy"), level, QStringLiteral("Уровень"), now - 1, now);
    // 100 archived rows plus the live point sent during the load.
    ASSERT_EQ(graph->Series1()->data()->size(), 101);
    // The live point sorts last because its stamp is after every archived row.
    EXPECT_EQ((graph->Series1()->data()->constEnd() - 1)->value, 7777);

    auto *multi = new TFormMultiGraph(Context());
    windows << multi;
    multi->Items().Add(QStringLiteral("LevelBusy"), 0xFF0000, level);
    multi->Items().Add(QStringLiteral("Distance"), 0x0000FF, distance);
    liveDuringLoad(multi->Frame(), distance, 8888);
    multi->Configure(QStringLiteral("Графики"), now - 1, now);
    ASSERT_EQ(multi->Frame().View().Line(1)->data()->size(), 101);
    EXPECT_EQ((multi->Frame().View().Line(1)->data()->constEnd() - 1)->value, 8888);
}

TEST_F(TrendWindowTest, MultiTrendSwitchedToARangeWhilePollingShowsOnlyArchivedPoints)
{
    const TDateTime day = EncodeDate(2026, 12, 3);
    // 30 archived rows, all 1000, on a day before the live range.
    Fill(QStringLiteral("LevelBusy"), day + 0.5, 30, [](int) { return 1000; });
    TFormMultiGraph *w = OpenMulti();
    afterDay = [] { QThread::msleep(20); };
    // Polling goes on while the range is read, and after it.
    QObject::connect(&w->Frame().Feed(), &TTrendFeed::loadProgress, w,
                     [this](int, int) { level.SetValue(TVariant(4444.0), kNow); });
    rangeAnswer = {{day, day + 1}};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actStartStopDT")));
    level.SetValue(TVariant(5555.0), kNow);
    ASSERT_TRUE(w->Frame().View().WaitForView());
    const auto data = w->Frame().View().Line(0)->data();
    // Both live values, the ones during the load and the one after, stay out of the range view.
    EXPECT_EQ(data->size(), 30);
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        ASSERT_EQ(it->value, 1000) << "a live point in the archived view";
}

TEST_F(TrendWindowTest, TheSnappedReadOutNamesARealPointAndTwoCursorsMeasureTheSpan)
{
    // 61 rows, value 1000 + 10 i, so row 20 holds 1200 and rows 10 .. 40 hold 1100 .. 1400.
    Fill(QStringLiteral("LevelBusy"), kLast - 1.0 / 24, 61, [](int i) { return 1000 + 10 * i; });
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    // The window must be shown at a real size for pixel coordinates to map onto axis keys.
    w->resize(1100, 560);
    w->show();
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actSetOneHour")));
    ASSERT_TRUE(w->Frame().View().WaitForView());
    w->Frame().View().ReplotNow();
    QCustomPlot *chart = w->Frame().View().Chart();
    const std::vector<TArchiveRow> rows =
        archive.ArchiveQuery(QStringLiteral("LevelBusy"), kNow, 0, 0);
    ASSERT_EQ(rows.size(), 61u);

    // A little to the right of row 20 and well above the line.
    const double key = ChartKey(rows[20].DT) + 12;
    // At 15000 the pointer is far above the line, so the snap is decided by time alone.
    const QPoint pos(int(chart->xAxis->coordToPixel(key)), int(chart->yAxis->coordToPixel(15000)));
    ASSERT_TRUE(w->Frame().View().Cursors().HoverAt(pos));
    EXPECT_NEAR(w->Frame().View().Cursors().LastSnap().time, rows[20].DT, 1.0 / MSecsPerDay);
    EXPECT_EQ(w->Frame().View().Cursors().LastSnap().value, rows[20].V);
    const QString text = w->Frame().Status().Panel(4)->text();
    EXPECT_TRUE(text.contains(ToQDateTime(rows[20].DT).toString(QStringLiteral("HH:mm:ss"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(FloatToStrF(1200, ffNumber, 9, 1))) << text.toStdString();

    // Two clicks: rows 10 .. 40.
    w->Frame().View().Cursors().ClickAt(
        QPoint(int(chart->xAxis->coordToPixel(ChartKey(rows[10].DT))), pos.y()));
    w->Frame().View().Cursors().ClickAt(
        QPoint(int(chart->xAxis->coordToPixel(ChartKey(rows[40].DT))), pos.y()));
    const QString span = w->Frame().View().Cursors().CursorSpanText();
    // Rows 10 and 40 are 30 minutes apart; Δ is 1400 - 1100 = 300; the mean of the evenly rising
    // 1100 .. 1400 is 1250.
    EXPECT_TRUE(span.contains(QStringLiteral("Δt 00:30:00"))) << span.toStdString();
    EXPECT_TRUE(span.contains(QStringLiteral("Δ ") + FloatToStrF(300, ffNumber, 9, 1)));
    EXPECT_TRUE(span.contains(QStringLiteral("мин ") + FloatToStrF(1100, ffNumber, 9, 1)));
    EXPECT_TRUE(span.contains(QStringLiteral("макс ") + FloatToStrF(1400, ffNumber, 9, 1)));
    EXPECT_TRUE(span.contains(QStringLiteral("среднее ") + FloatToStrF(1250, ffNumber, 9, 1)));
    // A third click starts again.
    w->Frame().View().Cursors().ClickAt(pos);
    // The third click clears both cursors, so the span text becomes empty.
    EXPECT_TRUE(w->Frame().View().Cursors().CursorSpanText().isEmpty());
}

TEST_F(TrendWindowTest, WheelZoomsAroundTheCursorDragPansAndTheHistoryGoesBackAndForth)
{
    Fill(QStringLiteral("LevelBusy"), kLast - 3.0 / 24, 181, [](int i) { return 1000 + i; });
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    w->resize(1100, 560);
    w->show();
    w->Frame().View().ReplotNow();
    QCustomPlot *chart = w->Frame().View().Chart();
    const QCPRange x0 = chart->xAxis->range();
    const QCPRange y0 = chart->yAxis->range();

    // The wheel: the time under the cursor stays where it is.
    const QPoint at(chart->axisRect()->left() + chart->axisRect()->width() / 4,
                    chart->axisRect()->center().y());
    const double keyAt = chart->xAxis->pixelToCoord(at.x());
    auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        // A delta of 120 is one wheel notch forward, which zooms in.
        QWheelEvent event(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &event);
    };
    wheel(Qt::NoModifier);
    const QCPRange x1 = chart->xAxis->range();
    EXPECT_LT(x1.size(), x0.size());
    // The key under the pointer may drift by at most 1/500 of the old width.
    EXPECT_NEAR(chart->xAxis->pixelToCoord(at.x()), keyAt, x0.size() / 500);
    EXPECT_EQ(chart->yAxis->range(), y0);
    // Zooming by hand leaves the chosen width, so its action is unchecked.
    EXPECT_FALSE(w->Frame().Action(QStringLiteral("actSet45Min"))->isChecked());
    // Ctrl+wheel: the value axis only.
    QTest::qWait(800); // a new turn of the wheel
    wheel(Qt::ControlModifier);
    EXPECT_EQ(chart->xAxis->range(), x1);
    EXPECT_LT(chart->yAxis->range().size(), y0.size());
    const QCPRange y2 = chart->yAxis->range();

    // Dragging with the middle button pans.
    auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButton button) {
        QMouseEvent event(type, p, chart->mapToGlobal(p), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier);
        QApplication::sendEvent(chart, &event);
    };
    const QPoint from = chart->axisRect()->center();
    mouse(QEvent::MouseButtonPress, from, Qt::MiddleButton);
    mouse(QEvent::MouseMove, from + QPoint(100, 0), Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, from + QPoint(100, 0), Qt::MiddleButton);
    const QCPRange x3 = chart->xAxis->range();
    EXPECT_NEAR(x3.size(), x1.size(), 1e-6);
    // A drag of 100 px to the right moves the view towards earlier times at the same width.
    EXPECT_LT(x3.lower, x1.lower) << "dragged to the right shows earlier times";

    // Back one step at a time, then forward again.
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actUndoZoom")));
    EXPECT_EQ(chart->xAxis->range(), x1);
    EXPECT_EQ(chart->yAxis->range(), y2);
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actUndoZoom")));
    EXPECT_EQ(chart->yAxis->range(), y0);
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actUndoZoom")));
    EXPECT_EQ(chart->xAxis->range(), x0);
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actZoomForward")));
    EXPECT_EQ(chart->xAxis->range(), x1);

    // "Перейти к дате...": the view centred on the time, its width kept.
    const double width = chart->xAxis->range().size();
    dialogs.texts = {QStringLiteral("08.12.2026 10:30:00")};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actGoToDate")));
    // Go to date keeps the width and centres the view on the parsed time.
    EXPECT_NEAR(chart->xAxis->range().center(), ChartKey(EncodeDateTime(2026, 12, 8, 10, 30, 0, 0)),
                1e-3);
    EXPECT_NEAR(chart->xAxis->range().size(), width, 1e-6);
    dialogs.texts = {QStringLiteral("вчера")};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actGoToDate")));
    // Text that is not a date is refused with a message starting "Неверная дата".
    EXPECT_TRUE(dialogs.messages.last().startsWith(QStringLiteral("Неверная дата")));
}

TEST_F(TrendWindowTest, EveryChangeOfTheAxesKeepsTheScrollBarAndThePanelsInStep)
{
    Fill(QStringLiteral("LevelBusy"), kLast - 3.0 / 24, 181, [](int i) { return 1000 + i; });
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    w->show();
    TTrendChartView &view = w->Frame().View();
    QCustomPlot *chart = view.Chart();
    // The data spans three hours, 10800 s, between these two keys.
    const double minKey = ChartKey(kLast - 3.0 / 24);
    const double maxKey = ChartKey(kLast);
    struct TRoad
    {
        const char *name;
        std::function<void()> change;
    };
    // Each entry is one way of changing the view; every one must leave the scroll bar and the
    // status panels matching the new axes.
    const TRoad roads[] = {
        {"the mouse's zoom", [&] { chart->xAxis->setRange(minKey + 1800, minKey + 4500); }},
        {"Home on the chart", [&] { QTest::keyClick(chart, Qt::Key_Home); }},
        {"undo zoom",
         [&] { ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actUndoZoom"))); }},
        {"Right on the window", [&] { QTest::keyClick(w, Qt::Key_Right); }},
        {"the scroll bar", [&] { view.ScrollTo(50); }},
        {"a width", [&] { ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actSet15Min"))); }},
        {"the value axis", [&] { chart->yAxis->setRange(1000, 1100); }},
        {"PageUp", [&] { QTest::keyClick(chart, Qt::Key_PageUp); }},
        {"zoom in", [&] { ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actZoomPlus"))); }},
        {"show all",
         [&] { ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actShowAllXY"))); }},
    };
    for (const TRoad &road : roads) {
        SCOPED_TRACE(road.name);
        const QCPRange before = chart->xAxis->range();
        const QCPRange yBefore = chart->yAxis->range();
        road.change();
        // Guards against an entry that changed nothing and so would pass the checks trivially.
        ASSERT_TRUE(chart->xAxis->range() != before || chart->yAxis->range() != yBefore);
        const QCPRange x = chart->xAxis->range();
        // The scroll bar maps the right edge linearly onto 0 .. 100. With upper at minKey + 4500,
        // maxKey - upper is 6300 s, 6300 * 100 / 10800 rounds to 58, giving position 42.
        const long position = 100 - std::lround((maxKey - x.upper) * 100 / (maxKey - minKey));
        EXPECT_EQ(view.ScrollBar()->value(), std::clamp(position, 0L, 100L));
        EXPECT_EQ(w->Frame().Status().Panel(1)->text(),
                  QStringLiteral("c ") + ShortDateLongTime(ChartDateTime(x.lower)) +
                      QStringLiteral(" по ") + ShortDateLongTime(ChartDateTime(x.upper)));
        // Panel 2 shows the Y span with the unit mm, formatted with the description's precision
        // and digits.
        EXPECT_EQ(w->Frame().Status().Panel(2)->text(),
                  FloatToStrF(chart->yAxis->range().size(), ffNumber, 9, 1) + QStringLiteral("мм"));
    }
    // Only a width keeps its action checked; the operator's own view leaves it.
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actSet15Min")));
    EXPECT_TRUE(w->Frame().Action(QStringLiteral("actSet15Min"))->isChecked());
    chart->xAxis->setRange(minKey, minKey + 600);
    // A range set by hand unchecks the width action even when it came from a width before.
    EXPECT_FALSE(w->Frame().Action(QStringLiteral("actSet15Min"))->isChecked());
}

TEST_F(TrendWindowTest, KeysMoveTheViewFromTheChartAndTheWindowAndEscClosesIt)
{
    Fill(QStringLiteral("LevelBusy"), kLast - 3.0 / 24, 181, [](int i) { return 1000 + i; });
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    w->show();
    QCustomPlot *chart = w->Frame().View().Chart();
    // The view starts mid-way through the data before the keys are pressed.
    w->Frame().View().ScrollTo(50);
    struct TKey
    {
        Qt::Key key;
        double dx, dy; // shift by a fraction of the span
        double zoom;   // span after / before (1: none)
    };
    // Arrows shift by 1 % of the span, PageUp and PageDown shift Y by 10 %, and plus and minus
    // scale both axes by 1/1.1 and 1/0.9.
    const TKey keys[] = {
        {Qt::Key_Left, -0.01, 0, 1},   {Qt::Key_Right, 0.01, 0, 1},
        {Qt::Key_Up, 0, 0.01, 1},      {Qt::Key_Down, 0, -0.01, 1},
        {Qt::Key_PageUp, 0, 0.10, 1},  {Qt::Key_PageDown, 0, -0.10, 1},
        {Qt::Key_Plus, 0, 0, 1 / 1.1}, {Qt::Key_Minus, 0, 0, 1 / 0.9},
    };
    // The same keys are sent once to the chart and once to the window, and must act the same on
    // both.
    for (QWidget *target : {static_cast<QWidget *>(chart), static_cast<QWidget *>(w)})
        for (const TKey &k : keys) {
            SCOPED_TRACE(QKeySequence(k.key).toString().toStdString());
            SCOPED_TRACE(target == chart ? "chart" : "window");
            const QCPRange x = chart->xAxis->range();
            const QCPRange y = chart->yAxis->range();
            QTest::keyClick(target, k.key);
            EXPECT_NEAR(chart->xAxis->range().center(), x.center() + k.dx * x.size(), 1e-6);
            EXPECT_NEAR(chart->yAxis->range().center(), y.center() + k.dy * y.size(), 1e-6);
            EXPECT_NEAR(chart->xAxis->range().size(), x.size() * k.zoom, 1e-6);
            EXPECT_NEAR(chart->yAxis->range().size(), y.size() * k.zoom, 1e-6);
        }
    // End: the newest point at the right edge; space takes that back.
    const QCPRange x = chart->xAxis->range();
    QTest::keyClick(chart, Qt::Key_End);
    EXPECT_NEAR(chart->xAxis->range().upper, ChartKey(kLast), 1e-3);
    // Space undoes the jump End made, giving back the exact previous range.
    QTest::keyClick(chart, Qt::Key_Space);
    EXPECT_EQ(chart->xAxis->range(), x);

    QPointer<TFormGraph> alive(w);
    // Esc closes the window; flushing deferred deletions then destroys it and unregisters it from
    // the device.
    QTest::keyClick(chart, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(level.Followers().empty());
}

TEST_F(TrendWindowTest, ClosingOrEscWhileTheArchiveLoadsStopsTheLoadFirst)
{
    // A reading every hour over ten days; each day read takes a while.
    std::vector<TArchiveRow> rows;
    // Ten days of hourly rows, with 20 ms per day read, so the load is still running at its second
    // progress report.
    for (int h = 0; h < 10 * 24; ++h)
        rows.push_back({kNow - 10 + h / 24.0, 100.0 + h});
    test::WriteArchiveRows(archive, QStringLiteral("LevelBusy"), rows);
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "close");
        TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
        w->show();
        dialogs.messages.clear();
        afterDay = [] { QThread::msleep(20); };
        // At the second day either Esc is pressed on the chart or close is asked, which must be
        // refused while the load runs.
        QObject::connect(&w->Frame().Feed(), &TTrendFeed::loadProgress, w, [w, escape](int done) {
            if (done != 2)
                return;
            if (escape)
                QTest::keyClick(w->Frame().View().Chart(), Qt::Key_Escape);
            else
                EXPECT_FALSE(w->close()) << "not while loading";
        });
        rangeAnswer = {{kNow - 10, kNow}};
        QPointer<TFormGraph> alive(w);
        ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actStartStopDT")));
        // Cleared before the next pass, so later loads and window closes do not sleep.
        afterDay = nullptr;
        ASSERT_FALSE(alive.isNull());
        EXPECT_FALSE(w->Frame().Feed().Loading());
        // The load stopped before reading all 240 rows.
        EXPECT_LT(w->Series1()->data()->size(), int(rows.size())) << "the load stopped";
        EXPECT_TRUE(w->Frame().Status().LoadState()->isVisibleTo(w));
        // Closing waited for the load to stop; Esc only stopped it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(alive.isNull(), !escape);
        // After Esc the window is still alive and is closed here so the next pass starts clean.
        if (escape)
            CloseAndFree(w);
    }
}

TEST_F(TrendWindowTest, TheToolBarFitsElevenHundredPixelsAndEveryActionIsInAMenu)
{
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        QMainWindow *w =
            kind == 0 ? static_cast<QMainWindow *>(OpenGraph(1, QStringLiteral("LevelBusy"), level))
                      : OpenMulti();
        // Both window kinds expose the same TTrendFrame, reached through each concrete type.
        TTrendFrame &frame = kind == 0 ? static_cast<TFormGraph *>(w)->Frame()
                                       : static_cast<TFormMultiGraph *>(w)->Frame();
        w->resize(1100, 560);
        w->show();
        QApplication::processEvents();
        QToolBar *tools = frame.ToolBar();
        ASSERT_NE(tools, nullptr);
        // Qt's tool bar shows this extension button when buttons do not fit, so it must be absent
        // or hidden at 1100 px.
        auto *more = tools->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_TRUE(!more || !more->isVisible()) << "buttons hidden behind the extension";
        QList<QAction *> inMenus;
        for (QMenu *menu : w->findChildren<QMenu *>())
            inMenus += menu->actions();
        for (QAction *a : tools->actions()) {
            // Separators and unnamed actions, such as the width drop-down's widget action, are not
            // checked.
            if (a->isSeparator() || a->objectName().isEmpty())
                continue;
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            EXPECT_FALSE(a->toolTip().isEmpty());
            EXPECT_TRUE(inMenus.contains(a)) << a->objectName().toStdString();
        }
    }
}

// Each menu as "caption: entries" and the tool bar as "tools: entries", in
// order; "|" is a separator, the width drop-down is its button's name.
template <class TWindow> QStringList MenuAndToolBarEntries(TWindow &w)
{
    const auto entries = [](const QList<QAction *> &actions, const QToolBar *tools) {
        QStringList names;
        for (QAction *a : actions) {
            // Only tool bar entries have widgets; the width drop-down's action has no name, so its
            // button's name is used.
            QWidget *widget = tools ? tools->widgetForAction(a) : nullptr;
            names << (a->isSeparator()                      ? QStringLiteral("|")
                      : widget && a->objectName().isEmpty() ? widget->objectName()
                                                            : a->objectName());
        }
        return names.join(QLatin1Char(' '));
    };
    QStringList layout;
    for (QAction *m : w.menuBar()->actions())
        layout << m->text() + QStringLiteral(": ") + entries(m->menu()->actions(), nullptr);
    QToolBar *tools = w.Frame().ToolBar();
    layout << QStringLiteral("tools: ") + entries(tools->actions(), tools);
    return layout;
}

TEST_F(TrendWindowTest, EachTrendWindowHasItsOwnMenusAndToolBarInOrder)
{
    // The twelve widths in order, the order the stored step index 1 .. 12 follows.
    const QString widths = QStringLiteral(
        "actSet5Min actSet15Min actSet30Min actSet45Min actSetOneHour actSetSixHour "
        "actSetTwelveHour actSetOneDay actSetThreeDay actSetOneWeek actSetTenDay actSetOneMonth");
    const QString zoom = QStringLiteral("actUndoZoom actZoomForward actZoomMinus actZoomPlus "
                                        "actShowAllX actShowAllY actShowAllXY | actGoToDate");
    const QString view = QStringLiteral(
        "actPointsTrue actPointsFalse | actScanEndOn actScanEndOff | actReportPreview | "
        "actExportCsv actExportCsvRussian actExportCsvIso actExportPng actCopy");
    const QString tools = QStringLiteral(
        "tbtnWidth | actUndoZoom actZoomForward actZoomMinus actZoomPlus actShowAllY actShowAllX "
        "actShowAllXY actGoToDate | actPointsTrue actPointsFalse | actScanEndOn actScanEndOff | "
        "actExportCsv actExportPng actCopy actReportPreview actClose");

    // The single window has the Y range entries in Интервал and actYRangeSet on its tool bar; the
    // multi window has neither but adds a Графики menu with one entry per item.
    EXPECT_EQ(MenuAndToolBarEntries(*OpenGraph(1, QStringLiteral("LevelBusy"), level)),
              (QStringList{QStringLiteral("Диапазон: actCurrent actStartStopDT"),
                           QStringLiteral("Интервал: actYRangeChange actYRangeSet | ") + widths,
                           QStringLiteral("Масштаб: ") + zoom, QStringLiteral("График: ") + view,
                           QStringLiteral("Окно: actMarks actClose"),
                           QStringLiteral("tools: actCurrent actStartStopDT | actYRangeSet | ") +
                               tools}));
    EXPECT_EQ(MenuAndToolBarEntries(*OpenMulti()),
              (QStringList{QStringLiteral("Диапазон: actCurrent actStartStopDT"),
                           QStringLiteral("Интервал: ") + widths,
                           QStringLiteral("Масштаб: ") + zoom, QStringLiteral("Параметры: ") + view,
                           QStringLiteral("Графики: actSeriesAllShow actSeriesAllHide | "
                                          "miGraph0 miGraph1 miGraph2"),
                           QStringLiteral("Окно: actMarks actClose"),
                           QStringLiteral("tools: actCurrent actStartStopDT | ") + tools}));
}

TEST_F(TrendWindowTest, CsvFollowsTheLocaleAndThePictureAndClipboardGetTheChart)
{
    const TRussianFormats russian;
    const TDateTime day = EncodeDate(2026, 12, 5);
    // Three rows at 10:00, 10:01 and 10:02 with values 2000.5 .. 2002.5, all inside the shown
    // range.
    Fill(QStringLiteral("LevelBusy"), day + 10.0 / 24, 3, [](int i) { return 2000.5 + i; });
    TFormGraph *w = OpenGraph(1, QStringLiteral("LevelBusy"), level);
    rangeAnswer = {{day, day + 1}};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actStartStopDT")));
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actShowAllX")));
    ASSERT_TRUE(w->Frame().View().WaitForView());

    const QString russianCsv = dir.file(QStringLiteral("ru.csv"));
    const QString isoCsv = dir.file(QStringLiteral("iso.csv"));
    // The two save dialogs take these names in order: the locale export, then the ISO export.
    dialogs.fileNames = {russianCsv, isoCsv};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actExportCsv")));
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actExportCsvIso")));
    const QStringList ru = QString::fromUtf8(test::readAll(russianCsv).mid(3))
                               .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(ru.size(), 4) << ru.join('|').toStdString();
    // Under the Russian formats the export uses a semicolon, dd.MM.yyyy dates and a decimal comma.
    EXPECT_EQ(ru[0], QStringLiteral("Время;Уровень, мм"));
    EXPECT_EQ(ru[1], QStringLiteral("05.12.2026 10:00:00;2000,5"));
    const QStringList iso = QString::fromUtf8(test::readAll(isoCsv).mid(3))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(iso.size(), 4);
    // The ISO export uses a comma, ISO dates and a decimal point; row 2 is 10:01 with 2001.5.
    EXPECT_EQ(iso[2], QStringLiteral("2026-12-05T10:01:00,2001.5"));
    // Both dialogs opened in the documents folder with a name: the quantity,
    // the device and the range shown.
    ASSERT_EQ(dialogs.saveProposals.size(), 2);
    for (const QString &proposal : dialogs.saveProposals) {
        EXPECT_EQ(QFileInfo(proposal).path(), DocumentsDir());
        EXPECT_TRUE(QFileInfo(proposal).fileName().startsWith(QStringLiteral("Уровень_")))
            << proposal.toStdString();
        // The proposed name ends with the span of the data shown, 10:00 to 10:02, not the whole
        // day.
        EXPECT_TRUE(proposal.endsWith(QStringLiteral("_2026-12-05_10-00_2026-12-05_10-02.csv")))
            << proposal.toStdString();
    }

    const QString png = dir.file(QStringLiteral("chart"));
    dialogs.fileNames = {png};
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actExportPng")));
    // The export appends the .png extension to a name given without one, and the file starts with
    // the PNG signature.
    EXPECT_TRUE(test::readAll(png + QStringLiteral(".png")).startsWith("\x89PNG"));
    ASSERT_TRUE(w->Frame().ExecuteAction(QStringLiteral("actCopy")));
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->hasImage());
    // The clipboard holds the chart's image and its rows as text in the current locale's CSV form.
    EXPECT_TRUE(copied->text().startsWith(QStringLiteral("Время;Уровень, мм")))
        << "spreadsheet text";
}

TEST_F(TrendWindowTest, AReversedRangeIsRefusedWithoutAnIcon)
{
    TFormRangeDT dialog;
    // A stop one day before the start must be refused.
    dialog.SetRange(kNow, kNow - 1, kNow);
    dialog.accept();
    ASSERT_EQ(dialogs.messages, QStringList{QStringLiteral("Неверный диапазон")});
    EXPECT_EQ(dialogs.icons.back(), TDialogIcon::None);
    // The dialog stays open, not accepted, after the refusal.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

} // namespace
} // namespace tals
