#include "ui/application/application.h"

#include "device/tals352.h"
#include "link/request_devices.h"
#include "platform/paths.h"
#include "storage/archive.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/ui/program_run.h"
#include "tests/ui/standalone_services.h"
#include "ui/application/central_objects.h"
#include "ui/dialogs/form_select_cmd.h"
#include "ui/main/form_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tals;

namespace {

// Runs the program in a scratch folder (start and program folder, and the
// current directory for the exchange journal).
class ApplicationTest : public ::testing::Test, protected test::ProgramRun
{
protected:
    // Waits, letting events through, until done() holds or two seconds pass.
    static bool WaitFor(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(2000);
        while (!done() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
};

} // namespace

TEST_F(ApplicationTest, SimulatedTransducerServesCommandsAndPolling)
{
    TApplication app(Arguments(
        {QStringLiteral("--simulate"), QStringLiteral("/full"), QStringLiteral("/zelvin")}));
    app.Start();
    ASSERT_NE(app.Model(), nullptr);
    ASSERT_NE(app.Scheduler(), nullptr);
    app.SetInput(std::make_unique<TTextUserInput>()); // no modal dialogs in the test
    {
        TFormMain window(app);
        window.show();
        // The port of the simulated transducer opened without a message, and
        // the full access was opened in the device at start-up.
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
        EXPECT_TRUE(app.Model()->IsFullAccess());

        // The command selection window was opened: code 4 is polled, and with
        // "/full /zelvin" the current meter too.
        auto *select = qobject_cast<TFormSelectCMD *>(window.Windows().Find("FormSelectCMD"));
        ASSERT_NE(select, nullptr);
        EXPECT_TRUE(app.Scheduler()->IsPolled(4));
        EXPECT_TRUE(select->chbCurrentOutput->isChecked());
        EXPECT_TRUE(app.Scheduler()->Devices().at(1).Enabled);

        app.Model()->SetHmax(1234);
        ASSERT_TRUE(window.ExecuteAction("actHmaxRead"));
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
        EXPECT_NE(app.Model()->Hmax(), 1234);
        EXPECT_TRUE(QFileInfo::exists(
            dir.file(QStringLiteral("rd%1.txt").arg(QDate::currentDate().toString("yyMMdd")))));

        // Polling: the ticks wake the worker, which reads the readings block.
        ASSERT_TRUE(window.ExecuteAction("actOprosStart"));
        EXPECT_FALSE(window.ExecuteAction("actHmaxRead"));
        EXPECT_TRUE(WaitFor([&] { return app.Scheduler()->Worker()->StepCount() >= 2; }));
        ASSERT_TRUE(window.ExecuteAction("actOprosStop"));

        // Exit: the full access is closed in the device, the parameter file saved.
        dialogs.answers = {TDialogButton::Yes};
        EXPECT_TRUE(window.close());
        EXPECT_FALSE(app.Model()->IsFullAccess());
        EXPECT_TRUE(QFileInfo::exists(dir.file("INI/WndPos.ini")));
    }
}

TEST_F(ApplicationTest, MissingPortIsReportedAndTheProgramGoesOn)
{
    TApplication app(Arguments({QStringLiteral("--port"), QStringLiteral("/nonexistent/tty")}));
    app.Start();
    app.SetInput(std::make_unique<TTextUserInput>());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Ошибка активации порта")))
        << dialogs.messages[0].toStdString();
    TFormMain window(app);
    ASSERT_TRUE(window.ExecuteAction("actKKalmanRead"));
    EXPECT_EQ(dialogs.messages.last(),
              QStringLiteral("Не выполнена команда\rСчитать коэффициент сглаживания из прибора"));
}

// Whatever the working directory, the start folder holds what the program
// finds by a relative name there: the archive root of bde.ini and the
// exchange journal.
TEST_F(ApplicationTest, RelativeNamesMeanTheStartFolder)
{
    test::ScratchDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    QDir().mkpath(dir.file(QStringLiteral("INI")));
    test::writeAll(dir.file(QStringLiteral("INI/bde.ini")), "[BDE]\r\ndbPath=archive\r\n");
    TApplication app(Arguments({QStringLiteral("--simulate")}));
    app.Start();
    ASSERT_NE(app.Archive(), nullptr);
    EXPECT_EQ(app.Archive()->Root(), dir.file(QStringLiteral("archive")));
    ASSERT_EQ(app.Link().ExecuteCommand(4).Result, 0);
    const QString journal = QStringLiteral("rd%1.txt").arg(QDate::currentDate().toString("yyMMdd"));
    EXPECT_TRUE(QFileInfo::exists(dir.file(journal)));
    EXPECT_FALSE(QFileInfo::exists(elsewhere.file(journal)));
    EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(),
              QFileInfo(elsewhere.path()).canonicalFilePath());
}

// A bde.ini whose archive root cannot serve is refused once, in one message,
// and the archive goes to DATA of the start folder: nothing per reading.
TEST_F(ApplicationTest, AnUnusableArchiveRootIsRefusedOnceAtStart)
{
    QDir().mkpath(dir.file(QStringLiteral("INI")));
    test::writeAll(dir.file(QStringLiteral("blocker")), "a file");
    const std::pair<QByteArray, QString> cases[] = {
        {"[BDE]\r\ndbPath=/tmp/" + QByteArray(100000, 'a') + "\r\n",
         QStringLiteral("длиннее, чем допускает файловая система")},
        {"[BDE]\r\ndbPath=" + QFile::encodeName(dir.file(QStringLiteral("blocker/DATA"))) +
             "\r\nKeepDays=x\r\n",
         QStringLiteral("не папка")},
    };
    for (const auto &[file, reason] : cases) {
        dialogs.messages.clear();
        test::writeAll(dir.file(QStringLiteral("INI/bde.ini")), file);
        TApplication app(Arguments({QStringLiteral("--simulate")}));
        app.Start();
        ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').left(500).toStdString();
        EXPECT_TRUE(dialogs.messages[0].contains(reason)) << dialogs.messages[0].toStdString();
        EXPECT_LT(dialogs.messages[0].size(), 1000);
        ASSERT_NE(app.Archive(), nullptr);
        EXPECT_EQ(app.Archive()->Root(), dir.file(QStringLiteral("DATA")));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(app.Link().ExecuteCommand(4).Result, 0);
        EXPECT_EQ(dialogs.messages.size(), 1);
    }
}

// One road to the device model: the register model the windows are made
// with is the one behind the installed device, so a stand-in device leaves
// no other model for the windows to show.
TEST_F(ApplicationTest, TheWindowsModelIsTheInstalledDevicesOwn)
{
    TApplication app(Arguments({QStringLiteral("--port"), QStringLiteral("/nonexistent/tty")}));
    EXPECT_EQ(app.Model(), nullptr) << "before Start";
    Ttals352 model(app.Modes());
    app.SetDevice(std::make_unique<TTals352Device>(model));
    EXPECT_EQ(app.Model(), &model);
    app.SetDevice(std::make_unique<TMemoryDevice>());
    EXPECT_EQ(app.Model(), nullptr);

    app.Start();
    ASSERT_NE(app.Model(), nullptr);
    EXPECT_EQ(app.Device().Model(), app.Model());
}
