// The array windows: the point rules, the read-outs, zoom and its label step,
// the points switch, Esc and the report they fill; then, with the main window
// on the simulated transducer, the array commands that open them with live
// data, the automatic signal reading and the pictures of the three windows.

#include "device/spectrum_recording.h"
#include "device/sweep_scale.h"
#include "ui/echo/echo_markers_layer.h"
#include "ui/echo/form_nevyzka.h"
#include "ui/echo/form_signal.h"
#include "ui/echo/form_spectrum.h"
#include "ui/echo/spectrum_peaks_list.h"
#include "ui/echo/spectrum_player.h"

#include "device/program_modes.h"
#include "device/tals352.h"
#include "link/request_devices.h"
#include "platform/format_settings.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"
#include "storage/archive.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/device/qstring_printer.h"
#include "tests/ui/procedures/simulated_program.h"
#include "tests/ui/standalone_services.h"
#include "ui/application/application.h"
#include "ui/application/central_objects.h"
#include "ui/application/window_grab.h"
#include "ui/dialogs/form_progress_bar.h"
#include "ui/main/form_main.h"
#include "ui/program/view_windows.h"
#include "ui/reports/rep_graph.h"
#include "ui/reports/reports.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tals;

namespace {

double TickStep(const QCPAxis *axis)
{
    auto fixed = axis->ticker().dynamicCast<QCPAxisTickerFixed>();
    return fixed ? fixed->tickStep() : -1;
}

class ArrayWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetStartDir(scratch.path());
        saved = FormatSettings();
        SetFormatSettings(LocaleFormatSettings(QStringLiteral("ru_RU")));
    }
    void TearDown() override
    {
        SetFormatSettings(saved);
        SetStartDir(QString());
    }

    test::ScratchDir scratch;
    TFormatSettings saved;
    TProgramModes modes;
    Ttals352 model{modes};
    TReports reports;
};

TEST_F(ArrayWindowTest, SpectrumOfZerosDrawsNoPoints)
{
    TFormSpectrum spectrum(model, reports.Get<TRepGraph>());
    EXPECT_EQ(spectrum.Series()->dataCount(), 0);
    TFormNevyzka residual(model, reports.Get<TRepGraph>());
    EXPECT_EQ(residual.Series()->dataCount(), 0);
}

// Decibels relative to the largest value; values at or below 0 are left out,
// so the line runs from the point before to the point after.
TEST_F(ArrayWindowTest, SpectrumPointsInDecibelsWithoutTheZeros)
{
    model.SpectrumArray[3] = 100;
    model.SpectrumArray[5] = 10;
    model.SpectrumArray[6] = 1;
    model.SpectrumArray[7] = -4;
    model.ResidualArray = model.SpectrumArray;
    for (bool residual : {false, true}) {
        std::unique_ptr<TFormArray> w;
        if (residual)
            w = std::make_unique<TFormNevyzka>(model, reports.Get<TRepGraph>());
        else
            w = std::make_unique<TFormSpectrum>(model, reports.Get<TRepGraph>());
        const auto data = w->Series()->data();
        ASSERT_EQ(data->size(), 3);
        const struct
        {
            double x, y;
        } expected[] = {{3, 0}, {5, -10}, {6, -20}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(data->at(i)->key, expected[i].x);
            EXPECT_NEAR(data->at(i)->value, expected[i].y, 1e-12);
        }
    }
}

TEST_F(ArrayWindowTest, SignalDrawsEverySampleAsItIs)
{
    for (int i = 0; i < Ttals352::kSignalSize; ++i)
        model.SignalArray[std::size_t(i)] = quint16(i % 4096);
    TFormSignal signal(model, reports.Get<TRepGraph>());
    ASSERT_EQ(signal.Series()->dataCount(), 2060);
    EXPECT_EQ(signal.Series()->data()->at(2059)->value, 2059);
    EXPECT_EQ(signal.Chart()->xAxis->range(), QCPRange(0, 2060));
    EXPECT_EQ(TickStep(signal.Chart()->xAxis), 100);
    EXPECT_EQ(TickStep(signal.Chart()->yAxis), 20);
}

// Read-outs in the number format with the locale's separators.
TEST_F(ArrayWindowTest, ReadoutsShowIndexDistanceAndValue)
{
    model.SetKrPer(1.5);
    TFormSpectrum spectrum(model, reports.Get<TRepGraph>());
    TFormNevyzka residual(model, reports.Get<TRepGraph>());
    TFormSignal signal(model, reports.Get<TRepGraph>());
    EXPECT_EQ(spectrum.ReadoutText(100, -12.3456789),
              QStringLiteral("Спектр[100/301,5] = -12,34568"));
    EXPECT_EQ(residual.ReadoutText(100, -3), QStringLiteral("Спектр[100/301,5] = -3,00000"));
    const QString thousand = QString(FormatSettings().ThousandSeparator);
    EXPECT_EQ(signal.ReadoutText(1500, 2048), QStringLiteral("Сигнал[1") + thousand +
                                                  QStringLiteral("500] = 2") + thousand +
                                                  QStringLiteral("048"));
}

// The mouse over the plotting area writes the read-out; over the axes or the
// margins it leaves it unchanged.
TEST_F(ArrayWindowTest, ReadoutFollowsTheMouseInsideThePlottingArea)
{
    model.SetKrPer(1.0);
    model.SpectrumArray[10] = 5;
    TFormSpectrum spectrum(model, reports.Get<TRepGraph>());
    spectrum.show();
    QApplication::processEvents();
    spectrum.Chart()->replot();
    const QRect plot = spectrum.Chart()->axisRect()->rect();
    ASSERT_TRUE(plot.isValid());
    EXPECT_EQ(spectrum.ReadoutPanel()->text(), QStringLiteral("Точка на графике"));

    EXPECT_FALSE(spectrum.ShowReadoutAt(QPoint(plot.left() - 5, plot.center().y())));
    EXPECT_FALSE(spectrum.ShowReadoutAt(QPoint(plot.center().x(), plot.bottom() + 5)));
    EXPECT_EQ(spectrum.ReadoutPanel()->text(), QStringLiteral("Точка на графике"));

    QTest::mouseMove(spectrum.Chart(), plot.center());
    QApplication::processEvents();
    EXPECT_TRUE(spectrum.ReadoutPanel()->text().startsWith(QStringLiteral("Спектр[25")))
        << spectrum.ReadoutPanel()->text().toStdString();
}

// The spectrum's bottom-axis labels follow the zoom (a twentieth of the range);
// the signal's keep their step. Space undoes the zoom.
TEST_F(ArrayWindowTest, ZoomAdaptsTheSpectrumLabelStep)
{
    model.SpectrumArray[100] = 7;
    TFormSpectrum spectrum(model, reports.Get<TRepGraph>());
    EXPECT_EQ(TickStep(spectrum.Chart()->xAxis), 50);
    spectrum.ZoomTo(100, 200, -30, 0);
    EXPECT_EQ(TickStep(spectrum.Chart()->xAxis), 5);
    spectrum.ZoomTo(100, 110, -30, 0);
    EXPECT_EQ(TickStep(spectrum.Chart()->xAxis), 1);

    spectrum.show();
    QApplication::processEvents();
    QTest::keyClick(&spectrum, Qt::Key_Space);
    EXPECT_EQ(spectrum.Chart()->xAxis->range(), QCPRange(0, 512));
    EXPECT_EQ(TickStep(spectrum.Chart()->xAxis), 26);

    TFormSignal signal(model, reports.Get<TRepGraph>());
    signal.ZoomTo(100, 200, 0, 10);
    EXPECT_EQ(TickStep(signal.Chart()->xAxis), 100);
}

TEST_F(ArrayWindowTest, PointsSwitchAndEscapeClosesWithThePositionSaved)
{
    QPointer<TFormSignal> signal = new TFormSignal(model, reports.Get<TRepGraph>());
    signal->setAttribute(Qt::WA_DeleteOnClose);
    auto *show = signal->findChild<QAction *>(QStringLiteral("actPointsTrue"));
    auto *hide = signal->findChild<QAction *>(QStringLiteral("actPointsFalse"));
    ASSERT_TRUE(show && hide);
    EXPECT_TRUE(hide->isChecked());
    EXPECT_EQ(signal->Series()->scatterStyle().shape(), QCPScatterStyle::ssNone);
    show->trigger();
    EXPECT_TRUE(show->isChecked());
    EXPECT_FALSE(hide->isChecked());
    EXPECT_NE(signal->Series()->scatterStyle().shape(), QCPScatterStyle::ssNone);
    hide->trigger();
    EXPECT_EQ(signal->Series()->scatterStyle().shape(), QCPScatterStyle::ssNone);

    signal->show();
    signal->move(40, 50);
    QApplication::processEvents();
    QTest::keyClick(signal.data(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(signal.isNull());
    TIniFile ini(IniFilePath(scratch.path(), QStringLiteral("WndPos.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("FormSignal"), QStringLiteral("Left"), -1), 40);
}

// The chart report gets the window's axes, points and title; the spectrum's
// bin numbers are grouped by a non-breaking space.
TEST_F(ArrayWindowTest, ReportTakesTheWindowsChart)
{
    for (int i = 0; i < 512; ++i)
        model.SpectrumArray[std::size_t(i)] = 1 + i;
    TFormSpectrum spectrum(model, reports.Get<TRepGraph>());
    spectrum.ZoomTo(100, 300, -20, 0);
    spectrum.findChild<QAction *>(QStringLiteral("actPointsTrue"))->trigger();
    reports.Get<TRepGraph>().FilterDescribe.SetText(QStringLiteral("Отчет за вчера"));
    TRepGraph &report = spectrum.PrepareReport();
    EXPECT_EQ(report.Title.Text(), QStringLiteral("Спектр"));
    EXPECT_EQ(report.FilterDescribe.Text(), QStringLiteral("Отчет за вчера")); // left as it was
    EXPECT_EQ(report.Series()->dataCount(), 512);
    EXPECT_EQ(report.Chart()->xAxis->range(), QCPRange(100, 300));
    EXPECT_EQ(report.Chart()->yAxis->range(), QCPRange(-20, 0));
    EXPECT_EQ(TickStep(report.Chart()->xAxis), 10);
    EXPECT_NE(report.Series()->scatterStyle().shape(), QCPScatterStyle::ssNone);
    EXPECT_EQ(report.Chart()->locale().toString(1000.0, 'f', 0), QStringLiteral("1\u00A0000"));

    TFormSignal signal(model, reports.Get<TRepGraph>());
    EXPECT_EQ(signal.PrepareReport().Title.Text(), QStringLiteral("Сигнал"));
    EXPECT_EQ(report.Series()->scatterStyle().shape(), QCPScatterStyle::ssNone);
}

// ---- with the main window on the simulated transducer ----

int PeakBin(const QCPGraph *series)
{
    const auto data = series->data();
    int best = -1;
    double top = -1e300;
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        if (it->value > top) {
            top = it->value;
            best = int(it->key);
        }
    return best;
}

class ArrayCommandsTest : public test::SimulatedProgram
{
protected:
    void Start() { SimulatedProgram::Start({QStringLiteral("/full")}); }
    // The window whole at the screen's corner, over fromMm to toMm.
    static void ShowInMillimetres(TFormSpectrum &spectrum, double fromMm, double toMm)
    {
        spectrum.resize(1080, 640);
        spectrum.move(0, 0);
        spectrum.show();
        spectrum.SetDistanceAxis(true);
        spectrum.ZoomTo(fromMm, toMm, -45, 2);
        QApplication::processEvents();
        spectrum.Chart()->replot();
    }
    void RegisterWindows(TApplication &program) override { RegisterViewWindows(program); }
};

// "Считать массив спектра" opens the spectrum window with the device's array;
// its peak moves to a higher bin when the simulated distance grows.
TEST_F(ArrayCommandsTest, SpectrumPeakFollowsTheSimulatedDistance)
{
    Start();
    sim->SetDistance(4000);
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadArraySpectrum")));
    auto *spectrum = Find<TFormSpectrum>("FormSpectrum");
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Завершено чтение массива спектра")});
    const int near = PeakBin(spectrum->Series());
    EXPECT_GT(spectrum->Series()->dataCount(), 500);

    sim->SetDistance(9000);
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadArraySpectrum")));
    EXPECT_EQ(Find<TFormSpectrum>("FormSpectrum"), spectrum); // the same window, reloaded
    const int far = PeakBin(spectrum->Series());
    // 5000 mm further on the scale of the device's sweep.
    const TSweepScale scale{sim->HoldingSingle(2006), sim->HoldingSingle(3113),
                            sim->HoldingSingle(3126)};
    EXPECT_NEAR(far - near, scale.MmToBin(9000) - scale.MmToBin(4000), 1.0)
        << near << " -> " << far;
}

// The automatic signal reading at "Начать опрос сигнала" pauses polling and the
// signal timer during the readout and gives both their states back, also when
// the dump cannot be written.
TEST_F(ArrayCommandsTest, AutomaticSignalReadingPausesAndRestoresTheTimers)
{
    // A file holds the year's name in the archive root: every dump fails.
    const QString root = dir.file(QStringLiteral("archive"));
    ASSERT_TRUE(QDir().mkpath(root));
    test::writeAll(root + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyy")),
                   "x");
    test::writeAll(dir.file(QStringLiteral("INI/bde.ini")),
                   "[BDE]\r\ndbPath=" + root.toUtf8() + "\r\n");
    Start();
    bool enabledDuring = false;
    int steps = 0;
    struct TWatch : TTextUserInput
    {
        std::function<void()> onStep;
        void ShowProgress(const QString &, int, int) override { onStep(); }
    };
    auto watch = std::make_unique<TWatch>();
    watch->onStep = [&] {
        ++steps;
        enabledDuring = enabledDuring || app->Link().PollTimer().IsEnabled() ||
                        window->SignalTimer().IsEnabled();
    };
    app->SetInput(std::move(watch));

    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosStart")));
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosSignalStart")));
    EXPECT_GT(steps, 100);
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(app->Link().PollTimer().IsEnabled());
    EXPECT_TRUE(window->SignalTimer().IsEnabled());
    // The automatic reading tells no one of the failed dump but the fault journal.
    EXPECT_FALSE(dialogs.messages.join('|').contains(QStringLiteral("массива")))
        << dialogs.messages.join('|').toStdString();
    const QString journal = QString::fromUtf8(test::readAll(dir.file(
        QStringLiteral("DATA/") + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")) +
        QStringLiteral("/BlackBox.txt"))));
    EXPECT_FALSE(journal.isEmpty());
    EXPECT_EQ(sim->ControlCommandRequest(), 0); // completed, reset sent
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosSignalStop")));
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosStop")));
}

// The three windows with live arrays from the simulated transducer, saved as
// pictures under build/screenshots/.
TEST_F(ArrayCommandsTest, PicturesOfTheArrayWindows)
{
    Start();
    sim->SetDistance(6500);
    for (const char *action : {"actReadArraySignal", "actReadArraySpectrum", "actReadArrayNevyzka"})
        ASSERT_TRUE(window->ExecuteAction(QString::fromLatin1(action))) << action;
    EXPECT_EQ(dialogs.messages, (QStringList{QStringLiteral("Завершено чтение массива сигнала "),
                                             QStringLiteral("Завершено чтение массива спектра"),
                                             QStringLiteral("Завершено чтение массива невязки")}));
    auto *signal = Find<TFormSignal>("FormSignal");
    auto *spectrum = Find<TFormSpectrum>("FormSpectrum");
    auto *residual = Find<TFormNevyzka>("FormNevyzka");
    ASSERT_TRUE(signal && spectrum && residual);
    EXPECT_EQ(signal->Series()->dataCount(), 2060);
    EXPECT_GT(residual->Series()->dataCount(), 500);

    // A read-out in each, as the mouse would leave it.
    for (TFormArray *w : std::initializer_list<TFormArray *>{signal, spectrum, residual}) {
        w->resize(820, 520);
        w->show();
        QApplication::processEvents();
        w->Chart()->replot();
        const QRect plot = w->Chart()->axisRect()->rect();
        const double peakX = w == signal ? 700 : PeakBin(w->Series());
        w->ShowReadoutAt(QPoint(int(w->Chart()->xAxis->coordToPixel(peakX)), plot.center().y()));
    }
    const QStringList written =
        SaveWindowPictures(QStringLiteral(TALS_BINARY_DIR "/screenshots"),
                           {QStringLiteral("FormSpectrum"), QStringLiteral("FormSignal"),
                            QStringLiteral("FormNevyzka")});
    EXPECT_EQ(written.size(), 3) << written.join(' ').toStdString();
    for (const QString &path : written)
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();

    // The report of the spectrum window, with the live array, as PDF.
    TRepGraph &report = spectrum->PrepareReport();
    EXPECT_TRUE(
        report.SaveToPdf(QStringLiteral(TALS_BINARY_DIR "/reports/FormSpectrum-TRepGraph.pdf")));
}

// The spectrum as the technician reads it: the curve in millimetres with
// the reading's distance, a bad zone, the commissioning reference and the
// curves recorded by the periodic readout, replayed; saved as a picture.
TEST_F(ArrayCommandsTest, EchoCurveWithMarksReferenceAndRecording)
{
    // Short read gaps: a dozen periodic readouts take seconds, not minutes.
    SimulatedProgram::Start({QStringLiteral("/full")}, test::TReadTimeouts{5, 100});
    sim->SetDistance(5000);
    // The device holds a bad zone; the first curve read brings it.
    sim->SetHoldingRegister(3128, 1);
    sim->SetHoldingSingle(3129, 7400);
    sim->SetHoldingSingle(3139, 8600);
    // A false echo (a fixed obstacle) inside that zone, 8 dB under the surface.
    sim->AddEcho({8000, -8});
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadValues")));
    EXPECT_NEAR(Model().Distance().Output().ToDouble(), 5000, 1);

    // Commissioning: the curve of today kept as the reference.
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadArraySpectrum")));
    auto *spectrum = Find<TFormSpectrum>("FormSpectrum");
    ASSERT_NE(spectrum, nullptr);

    // In millimetres: the surface peak at the distance read, the false echo's
    // peak inside the shaded zone.
    spectrum->SetDistanceAxis(true);
    const TSweepScale scale = spectrum->Curve().Scale;
    const std::vector<TSpectrumPeak> &peaks = spectrum->PeaksList().Peaks();
    ASSERT_GE(peaks.size(), 2u);
    const double reading = Model().Distance().Output().ToDouble();
    EXPECT_NEAR(peaks[0].Bin, scale.MmToBin(reading), 1.0) << scale.BinToMm(peaks[0].Bin);
    const auto falseEcho = std::find_if(peaks.begin() + 1, peaks.end(), [&](const auto &p) {
        return std::abs(p.Bin - scale.MmToBin(8000)) <= 1.0;
    });
    ASSERT_NE(falseEcho, peaks.end());
    EXPECT_NEAR(falseEcho->Decibels, -8, 2);
    const QList<QCPItemRect *> zones = spectrum->Markers().ZoneRects();
    ASSERT_EQ(zones.size(), 1);
    const double echoKey = spectrum->KeyOfBin(falseEcho->Bin);
    EXPECT_LT(zones[0]->topLeft->coords().x(), echoKey);
    EXPECT_GT(zones[0]->bottomRight->coords().x(), echoKey);
    EXPECT_LT(spectrum->KeyOfBin(peaks[0].Bin), zones[0]->topLeft->coords().x());
    spectrum->SaveReference();
    EXPECT_TRUE(dialogs.messages.last().startsWith(QStringLiteral("Опорная кривая сохранена")))
        << dialogs.messages.join('|').toStdString();

    // The periodic readout records every spectrum it reads.
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosSignalStart")));
    auto *timer = window->findChild<QTimer *>(QStringLiteral("ctAvtoReadSignal"));
    ASSERT_NE(timer, nullptr);
    for (int k = 1; k < 8; ++k) {
        sim->SetDistance(5000 + 25 * k);
        ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadValues")));
        QMetaObject::invokeMethod(timer, "timeout");
    }
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosSignalStop")));
    const TSpectrumRecording &recording = app->SpectrumRecording();
    EXPECT_EQ(recording.Count(), 8);
    EXPECT_FALSE(recording.Active());
    // And the dumps of the day read back: the commissioning curve and the eight.
    spectrum->LoadDaySeries();
    EXPECT_EQ(recording.Count(), 9);

    spectrum->resize(1080, 640);
    spectrum->move(0, 0);
    spectrum->show();
    QApplication::processEvents();
    spectrum->ShowReference(true);
    EXPECT_TRUE(spectrum->ReferenceShown());
    spectrum->SetDistanceAxis(true);
    spectrum->Player().Choose(5);
    // Each recorded frame carries the distance read at its moment.
    EXPECT_NEAR(spectrum->Curve().Distance, 5100, 1);
    if (!spectrum->PeaksList().Peaks().empty())
        spectrum->MoveCursorToBin(spectrum->PeaksList().Peaks().front().Bin);
    spectrum->ZoomTo(3000, 15000, -45, 2);
    QApplication::processEvents();
    EXPECT_TRUE(SaveWindowPicture(
        spectrum, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormSpectrum-echo.png")));

    // Two curves of the recording compared, 150 mm apart, their difference on the right.
    spectrum->CompareRecordedCurves(1, 7);
    EXPECT_TRUE(spectrum->Comparing());
    EXPECT_TRUE(spectrum->DifferenceSeries()->visible());
    spectrum->ZoomTo(3000, 9000, -45, 2);
    QApplication::processEvents();
    EXPECT_TRUE(SaveWindowPicture(
        spectrum, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormSpectrum-compare.png")));
}

// Each curve carries the reading read right after it, not the last poll: the
// level moved since the last reading and the marker still stands at the peak.
TEST_F(ArrayCommandsTest, TheCurveCarriesTheReadingOfItsOwnMoment)
{
    Start();
    auto *spectrum = Open<TFormSpectrum>("actSpectrumShow", "FormSpectrum");
    ASSERT_NE(spectrum, nullptr);
    // Before any reading: no distance mark, no "0 мм".
    EXPECT_EQ(spectrum->Markers().Line(TEchoMark::Distance), nullptr);
    sim->SetDistance(5000);
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadValues")));
    sim->SetDistance(6500);
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadArraySpectrum")));
    EXPECT_NEAR(spectrum->Curve().Distance, 6500, 1);
    const TSweepScale scale = spectrum->Curve().Scale;
    ASSERT_FALSE(spectrum->PeaksList().Peaks().empty());
    const QCPItemStraightLine *mark = spectrum->Markers().Line(TEchoMark::Distance);
    ASSERT_NE(mark, nullptr);
    EXPECT_NEAR(mark->point1->key(), spectrum->PeaksList().Peaks().front().Bin, 1.0);
    EXPECT_NEAR(mark->point1->key(), scale.MmToBin(6500), 1e-6);
    // The readings window and the archive got that reading too.
    EXPECT_NEAR(Model().Distance().Output().ToDouble(), 6500, 1);
}

// The false lock seen and cured on the curve: an obstacle stronger than the
// surface takes the reading; a bad zone drawn over it on the distance axis,
// written with one question, makes the reading the surface's again.
TEST_F(ArrayCommandsTest, AFalseLockIsSeenOnTheCurveAndCuredByAZoneDrawnThere)
{
    Start();
    sim->SetDistance(5000);
    sim->AddEcho({8000, 6});
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadArraySpectrum")));
    auto *spectrum = Find<TFormSpectrum>("FormSpectrum");
    ASSERT_NE(spectrum, nullptr);
    const TSweepScale scale = spectrum->Curve().Scale;
    // The false lock: the reading is the obstacle's, the strongest peak; the
    // surface stands below it.
    EXPECT_NEAR(spectrum->Curve().Distance, 8000, 1);
    const std::vector<TSpectrumPeak> &peaks = spectrum->PeaksList().Peaks();
    ASSERT_GE(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0].Bin, scale.MmToBin(8000), 1.0);
    EXPECT_TRUE(std::any_of(peaks.begin(), peaks.end(), [&](const TSpectrumPeak &p) {
        return std::abs(p.Bin - scale.MmToBin(5000)) <= 1.0;
    }));
    // The marks are the device's, read with the first curve: no zone.
    EXPECT_TRUE(spectrum->Markers().ZoneRects().isEmpty());
    EXPECT_EQ(spectrum->Markers().Line(TEchoMark::Hmax)->pen().style(), Qt::SolidLine);

    // The zone drawn by a drag along the distance axis, 7600 to 8400 mm.
    ShowInMillimetres(*spectrum, 3000, 11000);
    QCustomPlot *chart = spectrum->Chart();
    const int axisY = chart->axisRect()->rect().bottom() + 8;
    const QPoint from(int(std::lround(spectrum->PixelOfMm(7600))), axisY);
    const QPoint to(int(std::lround(spectrum->PixelOfMm(8400))), axisY);
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, (from + to) / 2);
    QTest::mouseMove(chart, to);
    EXPECT_TRUE(SaveWindowPicture(
        spectrum, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormSpectrum-zone-drawn.png")));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    ASSERT_EQ(spectrum->ZoneDraft().Zones().size(), 1u);
    const TDraftZone drawn = spectrum->ZoneDraft().Zones()[0];
    EXPECT_NEAR(drawn.NearMm, 7600, 20);
    EXPECT_NEAR(drawn.FarMm, 8400, 20);
    ASSERT_EQ(spectrum->Markers().ZoneRects().size(), 1);
    EXPECT_EQ(spectrum->Markers().ZoneRects()[0]->pen().style(), Qt::DashLine); // not written
    EXPECT_EQ(sim->HoldingRegister(3128), 1);
    EXPECT_EQ(sim->HoldingSingle(3139), 0.0f); // nothing sent yet

    // Written with one question that names the change.
    dialogs.answers.push_back(TDialogButton::Yes);
    spectrum->findChild<QAction *>(QStringLiteral("actZonesWrite"))->trigger();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains(QStringLiteral("Зона 1: новая, ")))
        << dialogs.questions[0].toStdString();
    EXPECT_FLOAT_EQ(sim->HoldingSingle(3129), float(drawn.NearMm));
    EXPECT_FLOAT_EQ(sim->HoldingSingle(3139), float(drawn.FarMm));
    EXPECT_FALSE(spectrum->ZoneDraft().Changed());
    EXPECT_EQ(spectrum->Markers().ZoneRects()[0]->pen().style(), Qt::SolidLine);

    // The reading follows the surface again, within a bin.
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadValues")));
    EXPECT_NEAR(Model().Distance().Output().ToDouble(), 5000, scale.BinToMm(1) - scale.BinToMm(0));
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadArraySpectrum")));
    EXPECT_NEAR(spectrum->Curve().Distance, 5000, 1);
    const QCPItemStraightLine *mark = spectrum->Markers().Line(TEchoMark::Distance);
    ASSERT_NE(mark, nullptr);
    EXPECT_NEAR(mark->point1->key(), 5000, 1);
}

// Zones on the curve: an edge dragged wider, the body moved, one deleted from
// its context menu, each change undone in turn; a question answered No writes nothing.
TEST_F(ArrayCommandsTest, ZonesAreChangedOnTheCurveAndUndone)
{
    Start();
    sim->SetHoldingRegister(3128, 2);
    sim->SetHoldingSingle(3129, 7000);
    sim->SetHoldingSingle(3139, 8000);
    sim->SetHoldingSingle(3131, 12000);
    sim->SetHoldingSingle(3141, 13000);
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadArraySpectrum")));
    auto *spectrum = Find<TFormSpectrum>("FormSpectrum");
    ASSERT_NE(spectrum, nullptr);
    ShowInMillimetres(*spectrum, 5000, 15000);
    QCustomPlot *chart = spectrum->Chart();
    const int y = chart->axisRect()->rect().center().y();
    auto at = [&](double mm) { return QPoint(int(std::lround(spectrum->PixelOfMm(mm))), y); };
    auto drag = [&](QPoint a, QPoint b) {
        QTest::mousePress(chart, Qt::LeftButton, {}, a);
        QTest::mouseMove(chart, b);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, b);
    };
    const TBadZoneDraft &draft = spectrum->ZoneDraft();
    ASSERT_EQ(draft.Zones().size(), 2u);
    EXPECT_EQ(spectrum->ZoneAt(at(7000)).second, TFormSpectrum::TZonePart::Near);
    EXPECT_EQ(spectrum->ZoneAt(at(7500)).second, TFormSpectrum::TZonePart::Body);
    EXPECT_EQ(spectrum->ZoneAt(at(9500)).first, -1);

    drag(at(8000), at(9000)); // the far edge
    EXPECT_NEAR(draft.Zones()[0].FarMm, 9000, 15);
    EXPECT_NEAR(draft.Zones()[0].NearMm, 7000, 1e-3);
    drag(at(12500), at(11500)); // the body of zone 2
    EXPECT_NEAR(draft.Zones()[1].NearMm, 11000, 15);
    EXPECT_NEAR(draft.Zones()[1].FarMm - draft.Zones()[1].NearMm, 1000, 1e-3);
    QMenu *menu = spectrum->ZoneMenu(at(7500));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction *>(QStringLiteral("actZoneDelete"))->trigger();
    menu->close();
    ASSERT_EQ(draft.Zones().size(), 1u);
    EXPECT_NEAR(draft.Zones()[0].NearMm, 11000, 15);
    EXPECT_EQ(spectrum->ZoneMenu(at(9500)), nullptr);

    // Nothing reaches the device when the question is answered No.
    dialogs.answers.push_back(TDialogButton::No);
    spectrum->WriteZones();
    ASSERT_EQ(dialogs.questions.size(), 1);
    const QString question = dialogs.questions[0];
    EXPECT_TRUE(question.contains(QStringLiteral("Зона 1: ")) &&
                question.contains(QStringLiteral("вместо")) &&
                question.contains(QStringLiteral("Зона 2: удаляется")))
        << question.toStdString();
    EXPECT_EQ(sim->HoldingRegister(3128), 2);
    EXPECT_FLOAT_EQ(sim->HoldingSingle(3129), 7000);

    // Undo goes back change by change to the zones the device holds.
    QAction *undo = spectrum->findChild<QAction *>(QStringLiteral("actZoneUndo"));
    for (int i = 0; i < 3; ++i)
        undo->trigger();
    EXPECT_FALSE(draft.Changed());
    EXPECT_FALSE(undo->isEnabled());
    spectrum->WriteZones();
    EXPECT_EQ(dialogs.messages.last(), QStringLiteral("Плохие зоны не изменены"));
}

// Ctrl+C during the periodic readout's signal and "Стоп" during its spectrum
// each end the whole of it at the next block: no spectrum after a stopped
// signal, the signal timer off, the recording ended, polling back on.
TEST_F(ArrayCommandsTest, AStopDuringThePeriodicReadoutEndsItWhole)
{
    SimulatedProgram::Start({QStringLiteral("/full")}, test::TReadTimeouts{5, 100});
    struct TWatch : TTextUserInput
    {
        std::function<void(const QString &, int)> onStep;
        void ShowProgress(const QString &text, int position, int) override
        {
            onStep(text, position);
        }
    };
    auto watch = std::make_unique<TWatch>();
    QStringList stages;
    std::function<void(const QString &, int)> stopAt;
    watch->onStep = [&](const QString &text, int position) {
        if (position == 1 && text.startsWith(QStringLiteral("Чтение массива")))
            stages << text;
        if (stopAt)
            stopAt(text, position);
    };
    app->SetInput(std::move(watch));
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosStart")));

    struct TCase
    {
        const char *what;
        const char *stage;
        std::function<void()> stop;
    };
    const TCase cases[] = {
        {"Ctrl+C in the signal", "Чтение массива сигнала",
         [&] { QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier); }},
        {"Стоп in the spectrum", "Чтение массива спектра",
         [&] { window->findChild<QAction *>(QStringLiteral("tbtnSuperStop"))->trigger(); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        stages.clear();
        bool stopped = false;
        stopAt = [&](const QString &text, int position) {
            if (!stopped && text == QString::fromUtf8(c.stage) && position == 20) {
                stopped = true;
                c.stop();
            }
        };
        ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosSignalStart")));
        EXPECT_TRUE(stopped);
        EXPECT_EQ(stages.last(), QString::fromUtf8(c.stage)) << stages.join('|').toStdString();
        EXPECT_FALSE(window->SignalTimer().IsEnabled());
        EXPECT_FALSE(app->SpectrumRecording().Active());
        EXPECT_TRUE(app->Link().PollTimer().IsEnabled());
        EXPECT_TRUE(
            window->findChild<QAction *>(QStringLiteral("actOprosSignalStart"))->isEnabled());
    }
    stopAt = nullptr;
    // A periodic readout left alone reads both arrays and goes on.
    stages.clear();
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosSignalStart")));
    EXPECT_EQ(stages, (QStringList{QStringLiteral("Чтение массива сигнала"),
                                   QStringLiteral("Чтение массива спектра")}));
    EXPECT_TRUE(window->SignalTimer().IsEnabled());
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosSignalStop")));
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosStop")));
}

// The periodic readout with the program's own progress: no window of its
// own but a bar in the main window's status bar, and the menus work between
// its blocks: the menu bar opens a menu, a window chosen there opens at
// once, a command to the device waits for the readout's end. Afterwards the
// main window and the spectrum window say when the next readout starts.
TEST_F(ArrayCommandsTest, TheMenusWorkBetweenTheBlocksOfThePeriodicReadout)
{
    SimulatedProgram::Start({QStringLiteral("/full")}, test::TReadTimeouts{5, 100});
    struct TWatch : TWidgetUserInput
    {
        std::function<void(const QString &, int)> onStep;
        void ShowProgress(const QString &text, int position, int maximum) override
        {
            TWidgetUserInput::ShowProgress(text, position, maximum);
            if (onStep)
                onStep(text, position);
        }
    };
    auto watch = std::make_unique<TWatch>();
    TWatch &steps = *watch;
    app->SetInput(std::move(watch));
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actSpectrumShow")));
    auto *spectrum = Find<TFormSpectrum>("FormSpectrum");
    ASSERT_NE(spectrum, nullptr);
    window->activateWindow();
    QMenuBar *bar = window->menuBar();
    QMenu *windows = nullptr;
    for (QAction *a : bar->actions())
        if (a->text().remove('&') == QStringLiteral("Окна"))
            windows = a->menu();
    ASSERT_NE(windows, nullptr);
    QAction *signalShow = window->Action(QStringLiteral("actSignalShow"));
    ASSERT_TRUE(windows->actions().contains(signalShow));
    ASSERT_EQ(Find<QWidget>("FormSignal"), nullptr);

    auto *progress = window->findChild<QProgressBar *>(QStringLiteral("pbArrayReadout"));
    bool checked = false;
    int requestsBefore = -1, requestsAfter = -1;
    QString note;
    steps.onStep = [&](const QString &text, int position) {
        if (checked || text != QStringLiteral("Чтение массива сигнала") || position != 20)
            return;
        checked = true;
        TFormProgressBar *own = TFormProgressBar::Current();
        EXPECT_TRUE(own && !own->isVisible());
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_TRUE(progress->format().startsWith(QStringLiteral("Чтение массива сигнала ")))
            << progress->format().toStdString();
        // A click on the menu bar opens the menu, a click in it opens the window.
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(windows->menuAction()).center());
        EXPECT_TRUE(WaitFor([&] { return windows->isVisible(); }));
        if (windows->isVisible())
            QTest::mouseClick(windows, Qt::LeftButton, {},
                              windows->actionGeometry(signalShow).center());
        EXPECT_NE(Find<QWidget>("FormSignal"), nullptr);
        windows->hide();
        // A command to the device is held until the readout has ended.
        requestsBefore = sim->RequestCount();
        window->Action(QStringLiteral("actSignatureRead"))->trigger();
        requestsAfter = sim->RequestCount();
        note = window->statusBar()->currentMessage();
    };
    window->SignalTimer().SetInterval(60000);
    const QDateTime started = QDateTime::currentDateTime();
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosSignalStart")));
    ASSERT_TRUE(checked);
    EXPECT_EQ(requestsAfter, requestsBefore);
    EXPECT_EQ(note, QStringLiteral("\"Считать сигнатуру\" выполнится после считывания массивов"));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(app->SpectrumRecording().Count(), 1); // the periodic readout went on
    sim->ClearRequests();
    EXPECT_TRUE(WaitFor([&] { return sim->RequestCount() > 0; })); // the command held back

    // The next readout a period after this one.
    auto *next = window->findChild<QLabel *>(QStringLiteral("lblStatusReadout"));
    auto *spectrumNext = spectrum->findChild<QLabel *>(QStringLiteral("lblNextReadout"));
    ASSERT_NE(next, nullptr);
    ASSERT_NE(spectrumNext, nullptr);
    const QString prefix = QStringLiteral("Следующее считывание в ");
    ASSERT_TRUE(next->text().startsWith(prefix)) << next->text().toStdString();
    const QTime at = QTime::fromString(next->text().mid(prefix.size()), QStringLiteral("HH:mm:ss"));
    ASSERT_TRUE(at.isValid());
    const int secs = started.time().secsTo(at);
    EXPECT_GE(secs, 59);
    EXPECT_LE(secs, 62 + started.secsTo(QDateTime::currentDateTime()));
    EXPECT_EQ(spectrumNext->text(), next->text());
    EXPECT_TRUE(spectrumNext->isVisibleTo(spectrum));
    spectrum->resize(1080, 640);
    spectrum->move(0, 0);
    QApplication::processEvents();
    const QString path =
        QStringLiteral(TALS_BINARY_DIR "/screenshots/test_FormSpectrum_NextReadout.png");
    ASSERT_TRUE(SaveWindowPicture(spectrum, path));

    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosSignalStop")));
    EXPECT_TRUE(next->text().isEmpty());
    EXPECT_FALSE(spectrumNext->isVisibleTo(spectrum));
}

// The stop button stays in sight at any width: at the menu bar's end as well.
TEST_F(ArrayCommandsTest, TheStopButtonIsVisibleAtANarrowWidth)
{
    Start();
    window->resize(640, 480);
    QApplication::processEvents();
    auto *corner = window->findChild<QToolButton *>(QStringLiteral("tbtnSuperStopCorner"));
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_EQ(corner->defaultAction(),
              window->findChild<QAction *>(QStringLiteral("tbtnSuperStop")));
    EXPECT_TRUE(window->menuBar()->rect().contains(corner->geometry()));
}

// The map of the empty tank: the obstacle's echo on it proposes the zone that
// cures the false lock once the tank is filled; the live curve minus the map
// then shows the surface alone.
TEST_F(ArrayCommandsTest, TheEmptyTankMapProposesTheZoneThatCuresAFalseLock)
{
    Start();
    sim->AddEcho({8000, 6});
    sim->SetDistance(30000); // empty: the surface's echo is the bottom's, at Hmax
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadArraySpectrum")));
    auto *spectrum = Find<TFormSpectrum>("FormSpectrum");
    ASSERT_NE(spectrum, nullptr);
    spectrum->SaveEmptyTankMap();
    EXPECT_TRUE(
        dialogs.messages.last().startsWith(QStringLiteral("Карта пустого резервуара сохранена")))
        << dialogs.messages.join('|').toStdString();
    EXPECT_TRUE(spectrum->MapShown());
    EXPECT_GT(spectrum->MapSeries()->dataCount(), 500);

    spectrum->ProposeZones();
    ASSERT_EQ(spectrum->ZoneDraft().Zones().size(), 1u);
    const TDraftZone zone = spectrum->ZoneDraft().Zones()[0];
    EXPECT_LT(zone.NearMm, 8000);
    EXPECT_GT(zone.FarMm, 8000);
    EXPECT_GT(zone.NearMm, 6000);
    dialogs.answers.push_back(TDialogButton::Yes);
    spectrum->WriteZones();
    EXPECT_EQ(sim->HoldingRegister(3128), 1);
    EXPECT_FLOAT_EQ(sim->HoldingSingle(3129), float(zone.NearMm));

    // Filled to 5000 mm: the reading is the surface's, not the obstacle's.
    sim->SetDistance(5000);
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadArraySpectrum")));
    EXPECT_NEAR(spectrum->Curve().Distance, 5000, 1);
    // The map read back in a new window, and the difference: the obstacle
    // cancels, the surface stands out.
    spectrum->close();
    QApplication::processEvents();
    spectrum = Open<TFormSpectrum>("actSpectrumShow", "FormSpectrum");
    ASSERT_NE(spectrum, nullptr);
    spectrum->findChild<QAction *>(QStringLiteral("actMapDifference"))->trigger();
    ASSERT_TRUE(spectrum->MapShown());
    ASSERT_TRUE(spectrum->DifferenceSeries()->visible());
    const TSweepScale scale = spectrum->Curve().Scale;
    auto differenceAt = [&](double mm) {
        const auto data = spectrum->DifferenceSeries()->data();
        auto it = data->findBegin(scale.MmToBin(mm) - 0.5);
        return it != data->constEnd() ? it->value : qQNaN();
    };
    EXPECT_GT(differenceAt(5000), 20);
    EXPECT_LT(std::abs(differenceAt(8000)), 3);
    ShowInMillimetres(*spectrum, 0, 32000);
    EXPECT_TRUE(SaveWindowPicture(
        spectrum, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormSpectrum-map-difference.png")));
}

} // namespace
