#include "tests/ui/program_run.h"
#include "ui/application/start_layout.h"
#include "ui/main/form_main.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tals;

namespace {

std::string Text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// The offscreen platform with one screen of the given size, as its
// configuration file describes it.
QByteArray ScreenConfiguration(int width, int height)
{
    return QStringLiteral("{\"synchronousWindowSystemEvents\": false, \"windowFrameMargins\": true,"
                          " \"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": %1,"
                          " \"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96,"
                          " \"dpr\": 1}]}")
        .arg(width)
        .arg(height)
        .toUtf8();
}

} // namespace

// The first start without WndPos.ini, as the program makes it on the screen it
// finds: the windows opened at start-up lie side by side, each whole on the
// screen, none over another and none below its least size, in user and
// full-access mode, after Ctrl+A, and after switching back with Ctrl+F; they
// belong to the main window. Each case leaves a picture of the screen. Run by
// FirstStartFitsTheScreenInEveryMode in a process whose screen has the size.
TEST(Screenshots, DISABLED_FirstStartOnThisScreen)
{
    struct Case
    {
        const char *name;
        bool fullAtStart;
        QList<Qt::Key> keys; // with Ctrl, after the start
        bool fullAfter;
    };
    const Case cases[] = {
        {"user", false, {}, false},
        {"full", true, {}, true},
        {"switched_to_full", false, {Qt::Key_A}, true},
        {"switched_to_full_and_back", false, {Qt::Key_A, Qt::Key_F}, false},
        {"full_switched_to_user", true, {Qt::Key_F}, false},
    };
    const QStringList names{QStringLiteral("FormMain"), QStringLiteral("FormTals352I"),
                            QStringLiteral("FormTalsPar"), QStringLiteral("FormReqAns"),
                            QStringLiteral("FormSelectCMD")};
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ProgramRun run;
        QStringList arguments{QStringLiteral("--simulate")};
        if (c.fullAtStart)
            arguments << QStringLiteral("/full");
        const auto started = run.Start(arguments);
        TApplication &app = *started;
        TFormMain main(app);
        main.show();
        QApplication::processEvents();
        for (Qt::Key key : c.keys) {
            QTest::keyClick(&main, key, Qt::ControlModifier);
            QApplication::processEvents();
        }
        EXPECT_EQ(app.Modes().FullAccessMode, c.fullAfter);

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
            // The frame as a window manager with a title bar draws it.
            const QRect outer = OuterFrame(w->geometry());
            EXPECT_TRUE(screen.contains(outer)) << Text(outer);
            EXPECT_TRUE(screen.contains(w->frameGeometry())) << Text(w->frameGeometry());
            EXPECT_GE(w->width(), w->minimumWidth());
            EXPECT_GE(w->height(), w->minimumHeight());
            if (w != &main) {
                // Minimised and restored with the main window, in front of it.
                EXPECT_EQ(w->parentWidget(), &main);
                EXPECT_TRUE(w->isWindow());
                ASSERT_NE(w->windowHandle(), nullptr);
                EXPECT_EQ(w->windowHandle()->transientParent(), main.windowHandle());
            }
            for (const QString &other : names) {
                if (other != name) {
                    EXPECT_FALSE(outer.intersects(OuterFrame(windows[other]->geometry())))
                        << "over " << other.toStdString() << ": " << Text(outer) << " and "
                        << Text(OuterFrame(windows[other]->geometry()));
                }
            }
            painter.fillRect(outer, QColor(0xd0, 0xd0, 0xd0));
            painter.setPen(Qt::black);
            painter.drawText(outer.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                             w->windowTitle());
            painter.drawPixmap(w->geometry().topLeft(), w->grab());
        }
        painter.end();
        const QString path = QStringLiteral(TALS_BINARY_DIR "/screenshots/FirstStart_%1x%2_%3.png")
                                 .arg(screen.width())
                                 .arg(screen.height())
                                 .arg(QLatin1String(c.name));
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(picture.save(path));
        run.dialogs.answers = {TDialogButton::Yes};
        EXPECT_TRUE(main.close());
    }
}

// The common laptop screen and a full HD one: this test program again, on an
// offscreen screen of each size, runs the first start above.
TEST(Screenshots, FirstStartFitsTheScreenInEveryMode)
{
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        test::ScratchDir dir;
        const QString config = dir.file(QStringLiteral("screen.json"));
        test::writeAll(config, ScreenConfiguration(size.width(), size.height()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + config);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=Screenshots.DISABLED_FirstStartOnThisScreen")});
        ASSERT_TRUE(child.waitForFinished(300000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        // The pictures show the screen of that size.
        const QImage first(QStringLiteral(TALS_BINARY_DIR "/screenshots/FirstStart_%1x%2_full.png")
                               .arg(size.width())
                               .arg(size.height()));
        EXPECT_EQ(first.size(), size);
    }
}
