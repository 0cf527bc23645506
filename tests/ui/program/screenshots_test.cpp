/*
 * Saves pictures of the running program for a person to judge, and checks the texts on them. The
 * first test builds the application with the simulator in full access by hand. It polls until live
 * values arrive, compares the readings, communications and status-bar labels with the model, and
 * saves three windows. The second gives a port path that does not exist and checks that the status
 * bar and the readings window report the port as not open while polling runs. The third writes a
 * WndPos.ini section for one window and checks that re-running the start layout keeps that window
 * and fits another inside the area.
 */
#include "device/tals352.h"
#include "link/request_devices.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/ui/program_run.h"
#include "tests/ui/standalone_services.h"
#include "ui/application/application.h"
#include "ui/application/start_layout.h"
#include "ui/application/window_grab.h"
#include "ui/communications/form_req_ans.h"
#include "ui/main/form_main.h"
#include "ui/program/view_windows.h"
#include "ui/readings/form_tals352i.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tals;

// The program with the simulated transducer in full-access mode, polled for a
// few seconds; the main, readings and communications windows are then saved as
// pictures under build/screenshots/ for a person to judge.
TEST(Screenshots, ProgramWithTheSimulatedTransducer)
{
    // The current folder is moved to the scratch folder and put back at the end, together with the
    // start and program folders, so later tests in the process find them as before.
    test::ScratchDir dir;
    test::ScriptedDialogs dialogs;
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());

    // The first argument stands for the program's name; the start and program folders both point
    // into the scratch folder.
    TApplication app({QStringLiteral("tals35xi"), QStringLiteral("--start-dir"), dir.path(),
                      QStringLiteral("--program-dir"), dir.path(), QStringLiteral("--simulate"),
                      QStringLiteral("/full")});
    app.Start();
    ASSERT_NE(app.Model(), nullptr);
    app.SetInput(std::make_unique<TTextUserInput>());
    RegisterViewWindows(app);
    {
        TFormMain main(app);
        main.show();
        auto *readings = qobject_cast<TFormTals352I *>(main.Windows().Find("FormTals352I"));
        auto *comms = qobject_cast<TFormReqAns *>(main.Windows().Find("FormReqAns"));
        ASSERT_NE(readings, nullptr) << "opened at start-up";
        ASSERT_NE(comms, nullptr) << "opened at start-up";
        // Side by side, as a technician would arrange them.
        main.move(0, 0);
        // The readings window goes 10 pixels below the main window's frame, and the communications
        // window goes 10 pixels right of the readings at the same height.
        readings->move(0, main.frameGeometry().bottom() + 10);
        comms->move(readings->frameGeometry().right() + 10, readings->y());

        auto text = [](QWidget *window, const char *name) {
            auto *label = window->findChild<QLabel *>(QLatin1String(name));
            return label ? label->text() : QString();
        };
        ASSERT_TRUE(main.ExecuteAction("actOprosStart"));
        // Waits for at least three worker steps and a nonzero distance, for up to eight seconds. A
        // timeout is caught by the expectations below, not by the loop.
        QDeadlineTimer deadline(8000);
        while (!deadline.hasExpired() && (app.Scheduler()->Worker()->StepCount() < 3 ||
                                          app.Model()->Distance().Output() == 0))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        ASSERT_TRUE(main.ExecuteAction("actOprosStop"));

        // Live values from the simulated transducer reached both windows.
        EXPECT_NE(app.Model()->Distance().Output().ToDouble(), 0.0);
        const TDescriptionOfDouble &d = app.Model()->Distance().Description();
        // The label must hold exactly the model's distance, formatted with its description's
        // precision and digits, so any other rounding in the window shows as a mismatch.
        EXPECT_EQ(text(readings, "lblDistance"),
                  FloatToStrF(app.Model()->Distance().Output().ToDouble(), ffNumber, d.Precision,
                              d.Digits));
        // A zero error register appears as four hex digits followed by sixteen bits in brackets.
        EXPECT_EQ(text(readings, "lblErrorRegister"), QStringLiteral("0x0000=[0000000000000000]"));
        EXPECT_NE(text(comms, "lblReqCount"), QStringLiteral("0"));
        EXPECT_FALSE(text(comms, "stxAns").isEmpty());

        // The status bar names the port, polling, mode and the last exchange.
        EXPECT_EQ(text(&main, "lblStatusPort"),
                  QStringLiteral("Порт %1: открыт (имитатор)").arg(app.Simulator()->PortPath()));
        EXPECT_EQ(text(&main, "lblStatusPolling"), QStringLiteral("Опрос: выкл."));
        EXPECT_EQ(text(&main, "lblStatusMode"), QStringLiteral("Режим: полный доступ"));
        EXPECT_EQ(text(&main, "lblStatusExchange"), QStringLiteral("Последний обмен: норма"));
        EXPECT_TRUE(SaveWindowPicture(
            &main, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormMain_PortOpen.png")));

        // The list holds the paths actually written. All three windows must be saved, and each
        // file must load as an image.
        const QStringList written =
            SaveWindowPictures(QStringLiteral(TALS_BINARY_DIR "/screenshots"),
                               {QStringLiteral("FormMain"), QStringLiteral("FormTals352I"),
                                QStringLiteral("FormReqAns")});
        EXPECT_EQ(written.size(), 3) << written.join(' ').toStdString();
        for (const QString &path : written)
            EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();

        dialogs.answers = {TDialogButton::Yes};
        EXPECT_TRUE(main.close());
    }
    QDir::setCurrent(oldCurrent);
    SetStartDir(QString());
    SetProgramDir(QString());
}

namespace {

using test::ProgramRun;

// Gives an empty string for a missing label, so a check against it fails on the text rather than
// through a null pointer.
QString LabelText(QWidget *window, const char *name)
{
    auto *label = window->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QString();
}

} // namespace

// A missing port: the status bar says why, the readings window says that no
// exchange can be made instead of "Норма", even while polling runs.
TEST(Screenshots, MainWindowWithThePortNotOpen)
{
    ProgramRun run;
    TApplication app(run.Arguments({QStringLiteral("--port"), QStringLiteral("/nonexistent/tty")}));
    app.Start();
    app.SetInput(std::make_unique<TTextUserInput>());
    RegisterViewWindows(app);
    {
        TFormMain main(app);
        main.show();
        ASSERT_TRUE(main.ExecuteAction("actOprosStart"));
        QDeadlineTimer deadline(5000);
        // Polling still steps with the port closed; up to five seconds are allowed for two steps
        // before the texts are read.
        while (!deadline.hasExpired() && app.Scheduler()->Worker()->StepCount() < 2)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();

        // Only the start is compared; the reason after the dash is not fixed by the test.
        EXPECT_TRUE(LabelText(&main, "lblStatusPort")
                        .startsWith(QStringLiteral("Порт /nonexistent/tty: не открыт - ")))
            << LabelText(&main, "lblStatusPort").toStdString();
        EXPECT_TRUE(
            LabelText(&main, "lblStatusPolling").startsWith(QStringLiteral("Опрос: вкл., ")));
        EXPECT_EQ(LabelText(&main, "lblStatusMode"), QStringLiteral("Режим: пользователь"));
        EXPECT_EQ(LabelText(&main, "lblStatusExchange"),
                  QStringLiteral("Последний обмен: обмен невозможен"));
        auto *readings = main.Windows().Find("FormTals352I");
        ASSERT_NE(readings, nullptr);
        auto *errors = readings->findChild<QPlainTextEdit *>(QStringLiteral("memErrors"));
        ASSERT_NE(errors, nullptr);
        EXPECT_TRUE(errors->toPlainText().startsWith(QStringLiteral("Порт не открыт")))
            << errors->toPlainText().toStdString();
        // "Норма" must be absent anywhere in the error text, not just at its start.
        EXPECT_FALSE(errors->toPlainText().contains(QStringLiteral("Норма")));

        EXPECT_TRUE(SaveWindowPicture(
            &main, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormMain_PortClosed.png")));
        EXPECT_TRUE(SaveWindowPicture(
            readings, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormTals352I_PortClosed.png")));
        ASSERT_TRUE(main.ExecuteAction("actOprosStop"));
        run.dialogs.answers = {TDialogButton::Yes};
        EXPECT_TRUE(main.close());
    }
}

// A window the user placed (its section in WndPos.ini) keeps that place; the
// others are laid out around the screen as on a first start.
TEST(Screenshots, WndPosIniStillWinsOverTheStartLayout)
{
    ProgramRun run;
    ForceDirectories(run.dir.file(QStringLiteral("INI")));
    // One section, with CRLF line ends, places FormTalsPar at 40,50 with size 700x660 and window
    // state 0.
    test::writeAll(run.dir.file(QStringLiteral("INI/WndPos.ini")),
                   "[FormTalsPar]\r\nName=FormTalsPar\r\nLeft=40\r\nTop=50\r\nWidth=700\r\n"
                   "Height=660\r\nWindowState=0\r\n");
    const auto app = run.Start({QStringLiteral("--simulate")});
    TFormMain main(*app);
    main.show();
    QApplication::processEvents();
    QWidget *parameters = main.Windows().Find(QStringLiteral("FormTalsPar"));
    ASSERT_NE(parameters, nullptr);
    // The geometry the program gave at start-up from that section is the reference, rather than
    // the raw numbers. The start layout is then run on a 1366x738 area and must leave it
    // unchanged.
    const QRect restored = parameters->geometry();
    main.LayOutStartWindows(QRect(0, 0, 1366, 738));
    EXPECT_EQ(parameters->geometry(), restored);
    QWidget *readings = main.Windows().Find(QStringLiteral("FormTals352I"));
    ASSERT_NE(readings, nullptr);
    // FormTals352I has no section, so the layout must place its outer frame wholly inside that
    // area.
    EXPECT_TRUE(QRect(0, 0, 1366, 738).contains(OuterFrame(readings->geometry())));
    run.dialogs.answers = {TDialogButton::Yes};
    EXPECT_TRUE(main.close());
}
