#include "ui/application/user_guide.h"

#include "platform/paths.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/ui/program_run.h"
#include "ui/main/form_main.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWhatsThis>

#include <gtest/gtest.h>

using namespace tals;

namespace {

// A rendered guide of a few pages in a scratch folder, and a recorder in
// place of the desktop's viewer.
struct GuideFixture
{
    GuideFixture()
    {
        for (const char *page : {"index.html", "30-main-window.html", "90-troubleshooting.html"})
            test::writeAll(guide.file(QLatin1String(page)), "<html></html>");
        SetUserGuideFolder(guide.path());
        oldOpener = SetUrlOpener([this](const QUrl &url) {
            opened << url.toLocalFile().section(QLatin1Char('/'), -1);
            return viewerStarts;
        });
    }
    ~GuideFixture()
    {
        SetUserGuideFolder(QString());
        SetUrlOpener(oldOpener);
    }

    test::ScratchDir guide;
    test::ScriptedDialogs dialogs;
    QStringList opened;
    bool viewerStarts = true;
    TUrlOpener oldOpener;
};

} // namespace

// A window's chapter, the chapter of the window a widget or a dialog belongs
// to, and the page each resolves to.
TEST(UserGuide, ChapterOfAWidgetAndItsPage)
{
    GuideFixture f;
    QWidget window;
    SetHelpChapter(&window, QStringLiteral("90-troubleshooting"));
    auto *child = new QWidget(&window);
    auto *dialog = new QDialog(&window);
    QWidget unnamed;
    QDialog ownChapter(&window);
    SetHelpChapter(&ownChapter, QStringLiteral("30-main-window"));

    struct Case
    {
        const QWidget *widget;
        const char *chapter;
        const char *page;
    };
    for (const Case &c : {Case{&window, "90-troubleshooting", "90-troubleshooting.html"},
                          Case{child, "90-troubleshooting", "90-troubleshooting.html"},
                          Case{dialog, "90-troubleshooting", "90-troubleshooting.html"},
                          Case{&ownChapter, "30-main-window", "30-main-window.html"},
                          Case{&unnamed, "", "index.html"}, Case{nullptr, "", "index.html"}}) {
        EXPECT_EQ(HelpChapter(c.widget), QString::fromLatin1(c.chapter));
        EXPECT_EQ(UserGuideUrl(f.guide.path(), HelpChapter(c.widget)),
                  QUrl::fromLocalFile(f.guide.file(QLatin1String(c.page))));
    }
    // A chapter the guide does not have opens its contents.
    EXPECT_EQ(UserGuideUrl(f.guide.path(), QStringLiteral("99-none")),
              QUrl::fromLocalFile(f.guide.file(QStringLiteral("index.html"))));
}

// Without a guide, or with a viewer that does not start, the user is told so.
TEST(UserGuide, MissingGuideOrViewerIsToldNotSilent)
{
    GuideFixture f;
    f.viewerStarts = false;
    OpenUserGuide(nullptr);
    EXPECT_EQ(f.opened, QStringList{QStringLiteral("index.html")});
    ASSERT_EQ(f.dialogs.messages.size(), 1);
    EXPECT_TRUE(f.dialogs.messages[0].startsWith(
        QStringLiteral("Не удалось открыть руководство пользователя")));

    test::ScratchDir empty;
    SetUserGuideFolder(empty.path());
    f.opened.clear();
    OpenUserGuide(nullptr);
    EXPECT_TRUE(f.opened.isEmpty());
    ASSERT_EQ(f.dialogs.messages.size(), 2);
    EXPECT_TRUE(f.dialogs.messages[1].startsWith(
        QStringLiteral("Руководство пользователя не установлено")));
}

// F1 in each window opened at start-up opens that window's chapter; the
// "Справка" menu holds the guide, "What's this?" and the about window;
// Shift+F1 gives the controls with a hint that hint as their help text.
TEST(UserGuide, F1InEachStartWindowOpensItsChapter)
{
    GuideFixture f;
    test::ProgramRun run;
    const auto app = run.Start({QStringLiteral("--simulate")});
    {
        TFormMain main(*app);
        main.show();
        QApplication::processEvents();

        QMenu *help = nullptr;
        for (QAction *a : main.menuBar()->actions())
            if (a->text() == QStringLiteral("Справка"))
                help = a->menu();
        ASSERT_NE(help, nullptr);
        QStringList items;
        for (QAction *a : help->actions())
            items << (a->isSeparator() ? QStringLiteral("|")
                                       : a->text() + QLatin1Char(' ') + a->shortcut().toString());
        EXPECT_EQ(items, (QStringList{"Руководство пользователя F1", "Что это? Shift+F1", "|",
                                      "О программе "}));

        struct Case
        {
            const char *window;
            const char *page;
        };
        for (const Case &c : {Case{"FormTals352I", "30-main-window.html"},
                              Case{"FormTalsPar", "30-main-window.html"},
                              Case{"FormSelectCMD", "30-main-window.html"},
                              Case{"FormReqAns", "90-troubleshooting.html"}}) {
            SCOPED_TRACE(c.window);
            QWidget *window = main.Windows().Find(QLatin1String(c.window));
            ASSERT_NE(window, nullptr);
            f.opened.clear();
            QTest::keyClick(window, Qt::Key_F1);
            EXPECT_EQ(f.opened, QStringList{QLatin1String(c.page)});
        }
        // The menu's item opens the chapter of the window that has the focus.
        f.opened.clear();
        ASSERT_TRUE(main.ExecuteAction("actHelpContents"));
        const QString focused = HelpChapter(QApplication::focusWidget());
        EXPECT_EQ(f.opened,
                  QStringList{(focused.isEmpty() ? QStringLiteral("30-main-window") : focused) +
                              QStringLiteral(".html")});
        EXPECT_TRUE(run.dialogs.messages.isEmpty())
            << run.dialogs.messages.join('\n').toStdString();

        QWidget *readings = main.Windows().Find(QStringLiteral("FormTals352I"));
        QTest::keyClick(readings, Qt::Key_F1, Qt::ShiftModifier);
        EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
        QWhatsThis::leaveWhatsThisMode();
        int hinted = 0;
        for (QWidget *w : readings->findChildren<QWidget *>()) {
            if (!w->toolTip().isEmpty()) {
                ++hinted;
                EXPECT_EQ(w->whatsThis(), w->toolTip()) << w->objectName().toStdString();
            }
        }
        EXPECT_GT(hinted, 0) << "the readings window has controls with hints";

        run.dialogs.answers = {TDialogButton::Yes};
        EXPECT_TRUE(main.close());
    }
}
