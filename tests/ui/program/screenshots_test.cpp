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
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tals;

// The program with the simulated transducer in full-access mode, polled for a
// few seconds; the main, readings and communications windows are then saved as
// pictures under build/screenshots/ for a person to judge.
TEST(Screenshots, ProgramWithTheSimulatedTransducer)
{
    test::ScratchDir dir;
    test::ScriptedDialogs dialogs;
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());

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
        readings->move(0, main.frameGeometry().bottom() + 10);
        comms->move(readings->frameGeometry().right() + 10, readings->y());

        auto text = [](QWidget *window, const char *name) {
            auto *label = window->findChild<QLabel *>(QLatin1String(name));
            return label ? label->text() : QString();
        };
        ASSERT_TRUE(main.ExecuteAction("actOprosStart"));
        QDeadlineTimer deadline(8000);
        while (!deadline.hasExpired() && (app.Scheduler()->Worker()->StepCount() < 3 ||
                                          app.Model()->Distance().Output() == 0))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        ASSERT_TRUE(main.ExecuteAction("actOprosStop"));

        // Live values from the simulated transducer reached both windows.
        EXPECT_NE(app.Model()->Distance().Output().ToDouble(), 0.0);
        const TDescriptionOfDouble &d = app.Model()->Distance().Description();
        EXPECT_EQ(text(readings, "lblDistance"),
                  FloatToStrF(app.Model()->Distance().Output().ToDouble(), ffNumber, d.Precision,
                              d.Digits));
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

std::string Text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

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
        while (!deadline.hasExpired() && app.Scheduler()->Worker()->StepCount() < 2)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();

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

// The first start without WndPos.ini: the windows opened at start-up lie side
// by side, each whole on the screen, none over another and none below its
// least size, on the common laptop screen and a full HD one, in user and
// full-access mode and after switching between them; they belong to the main
// window. Each case leaves a picture of the screen as it would look.
TEST(Screenshots, FirstStartLayoutKeepsEveryWindowWholeAndApartWhereTheScreenHasRoom)
{
    struct Case
    {
        int width, height;
        bool fullAtStart;
        bool switchMode; // Ctrl+F after the start
        const char *picture;
        // At 1366x768 the windows' least sizes (the communications window
        // 425x325, the parameters window over 1000 wide with every page of
        // full access) leave no room for all five side by side: there they
        // are only kept whole on the screen.
        bool apart = true;
    };
    const Case cases[] = {
        {1366, 768, false, false, "FirstStart_1366x768.png", false},
        {1366, 768, true, false, "FirstStart_1366x768_full.png", false},
        {1366, 768, false, true, "FirstStart_1366x768_switched_to_full.png", false},
        {1366, 768, true, true, "FirstStart_1366x768_switched_to_user.png", false},
        {1920, 1080, false, false, "FirstStart_1920x1080.png"},
        {1920, 1080, true, false, "FirstStart_1920x1080_full.png"},
        {1920, 1080, false, true, "FirstStart_1920x1080_switched_to_full.png"},
    };
    const QStringList names{QStringLiteral("FormMain"), QStringLiteral("FormTals352I"),
                            QStringLiteral("FormTalsPar"), QStringLiteral("FormReqAns"),
                            QStringLiteral("FormSelectCMD")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picture);
        ProgramRun run;
        QStringList arguments{QStringLiteral("--simulate")};
        if (c.fullAtStart)
            arguments << QStringLiteral("/full");
        const auto started = run.Start(arguments);
        TApplication &app = *started;
        TFormMain main(app);
        main.show();
        QApplication::processEvents();
        const QRect screen(0, 0, c.width, c.height - 30); // less a task bar
        main.LayOutStartWindows(screen);
        QApplication::processEvents();
        if (c.switchMode) {
            QTest::keyClick(&main, Qt::Key_F, Qt::ControlModifier);
            QApplication::processEvents();
            EXPECT_NE(app.Modes().FullAccessMode, c.fullAtStart);
        }

        QHash<QString, QWidget *> windows;
        for (const QString &name : names) {
            QWidget *w = name == QLatin1String("FormMain") ? &main : main.Windows().Find(name);
            ASSERT_NE(w, nullptr) << name.toStdString();
            windows.insert(name, w);
        }
        QImage picture(screen.size(), QImage::Format_RGB32);
        picture.fill(QColor(0x3a, 0x6e, 0xa5));
        QPainter painter(&picture);
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            QWidget *w = windows[name];
            const QRect outer = OuterFrame(w->geometry());
            EXPECT_TRUE(screen.contains(outer))
                << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
            EXPECT_GE(w->width(), w->minimumWidth());
            EXPECT_GE(w->height(), w->minimumHeight());
            if (w != &main) {
                // Minimised and restored with the main window, in front of it.
                EXPECT_EQ(w->parentWidget(), &main);
                EXPECT_TRUE(w->isWindow());
                ASSERT_NE(w->windowHandle(), nullptr);
                EXPECT_EQ(w->windowHandle()->transientParent(), main.windowHandle());
            }
            for (const QString &other : names)
                if (other != name && c.apart)
                    EXPECT_FALSE(outer.intersects(OuterFrame(windows[other]->geometry())))
                        << "over " << other.toStdString() << ": " << Text(outer) << " and "
                        << Text(OuterFrame(windows[other]->geometry()));
            painter.fillRect(outer, QColor(0xd0, 0xd0, 0xd0));
            painter.setPen(Qt::black);
            painter.drawText(outer.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                             w->windowTitle());
            painter.drawPixmap(w->geometry().topLeft(), w->grab());
        }
        painter.end();
        const QString path =
            QStringLiteral(TALS_BINARY_DIR "/screenshots/") + QLatin1String(c.picture);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(picture.save(path));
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
    test::writeAll(run.dir.file(QStringLiteral("INI/WndPos.ini")),
                   "[FormTalsPar]\r\nName=FormTalsPar\r\nLeft=40\r\nTop=50\r\nWidth=700\r\n"
                   "Height=660\r\nWindowState=0\r\n");
    const auto app = run.Start({QStringLiteral("--simulate")});
    TFormMain main(*app);
    main.show();
    QApplication::processEvents();
    QWidget *parameters = main.Windows().Find(QStringLiteral("FormTalsPar"));
    ASSERT_NE(parameters, nullptr);
    const QRect restored = parameters->geometry();
    main.LayOutStartWindows(QRect(0, 0, 1366, 738));
    EXPECT_EQ(parameters->geometry(), restored);
    QWidget *readings = main.Windows().Find(QStringLiteral("FormTals352I"));
    ASSERT_NE(readings, nullptr);
    EXPECT_TRUE(QRect(0, 0, 1366, 738).contains(OuterFrame(readings->geometry())));
    run.dialogs.answers = {TDialogButton::Yes};
    EXPECT_TRUE(main.close());
}
