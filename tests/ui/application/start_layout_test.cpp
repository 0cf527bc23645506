#include "ui/application/start_layout.h"

#include <gtest/gtest.h>

using namespace tals;

namespace {

std::string Text(const QRect &r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// The start windows with the sizes they have in the program (design size and
// least size) in user mode, and in full-access mode where the parameters
// window wants its whole tab row and the main window its longer menu.
QHash<QString, TStartWindow> StartWindows(bool full)
{
    return {
        {QStringLiteral("FormMain"), {QSize(882, 171), QSize(full ? 575 : 515, 73)}},
        {QStringLiteral("FormTals352I"), {QSize(400, 427), QSize(400, full ? 359 : 251)}},
        {QStringLiteral("FormTalsPar"), {QSize(full ? 1011 : 650, 700), QSize(480, 450)}},
        {QStringLiteral("FormReqAns"), {QSize(425, 330), QSize(425, 325)}},
        {QStringLiteral("FormSelectCMD"), {QSize(285, 105), QSize(285, 105)}},
    };
}

} // namespace

// On the common laptop screen (with and without a task bar) and on a full HD
// one, in both modes: every window gets a place, whole on the screen, over no
// other, no smaller than it may be; the parameters window narrows (its pages
// scroll) rather than push the others over each other.
TEST(StartLayout, EveryWindowWholeOnTheScreenAndApartInBothModes)
{
    const QRect areas[] = {QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 738), QRect(0, 0, 1920, 1080),
                           QRect(0, 30, 1920, 1050)};
    for (const QRect &area : areas) {
        for (bool full : {false, true}) {
            SCOPED_TRACE(Text(area) + (full ? " full" : " user"));
            const QHash<QString, TStartWindow> windows = StartWindows(full);
            const QHash<QString, QRect> layout = StartLayout(area, windows);
            ASSERT_EQ(layout.size(), windows.size());
            for (auto it = layout.cbegin(); it != layout.cend(); ++it) {
                SCOPED_TRACE(it.key().toStdString());
                const QRect outer = OuterFrame(it.value());
                EXPECT_TRUE(area.contains(outer)) << Text(outer);
                EXPECT_GE(it.value().width(), windows[it.key()].minimum.width());
                EXPECT_GE(it.value().height(), windows[it.key()].minimum.height());
                for (auto other = layout.cbegin(); other != layout.cend(); ++other) {
                    if (other.key() != it.key()) {
                        EXPECT_FALSE(outer.intersects(OuterFrame(other.value())))
                            << "over " << other.key().toStdString() << ": " << Text(outer)
                            << " and " << Text(OuterFrame(other.value()));
                    }
                }
            }
        }
    }
}

// Where the screen has room every window keeps its own size: the full HD
// screen shows the whole tab row of the parameters window in full-access mode.
TEST(StartLayout, AWideScreenShrinksNoWindow)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        const QHash<QString, TStartWindow> windows = StartWindows(full);
        const QHash<QString, QRect> layout = StartLayout(QRect(0, 0, 1920, 1050), windows);
        for (const char *name : {"FormTalsPar", "FormTals352I", "FormReqAns", "FormSelectCMD"})
            EXPECT_EQ(layout.value(QLatin1String(name)).size(),
                      windows.value(QLatin1String(name)).size)
                << name;
    }
}
