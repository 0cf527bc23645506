#include "ui/application/start_layout.h"

#include <QList>

#include <algorithm>

namespace tals {

namespace {

constexpr int kFrameWidth = 2 * kFrameBorder;
constexpr int kFrameHeight = kFrameTitle + kFrameBorder;

// The inner geometry of a window whose frame starts at `topLeft`.
QRect Inner(const QPoint &topLeft, const QSize &inner)
{
    return QRect(topLeft + QPoint(kFrameBorder, kFrameTitle), inner);
}

// Inner heights for windows stacked in `room` pixels (frames included):
// their own heights where they fit, else each shrunk towards its least
// height in proportion to what it can give.
QList<int> StackedHeights(const QList<TStartWindow> &windows, int room)
{
    QList<int> heights;
    int wanted = 0, spare = 0;
    for (const TStartWindow &w : windows) {
        heights << w.size.height();
        wanted += w.size.height() + kFrameHeight;
        spare += std::max(0, w.size.height() - w.minimum.height());
    }
    const int excess = wanted - room;
    if (excess <= 0 || spare == 0)
        return heights;
    const double share = std::min(1.0, double(excess) / spare);
    int given = 0;
    for (int i = 0; i < windows.size(); ++i) {
        const int canGive = std::max(0, windows[i].size.height() - windows[i].minimum.height());
        const int give =
            i + 1 == windows.size() ? std::min(canGive, excess - given) : int(canGive * share);
        heights[i] -= std::max(0, give);
        given += give;
    }
    return heights;
}

} // namespace

QRect OuterFrame(const QRect &inner)
{
    return inner.adjusted(-kFrameBorder, -kFrameTitle, kFrameBorder, kFrameBorder);
}

QHash<QString, QRect> StartLayout(const QRect &area, const QHash<QString, TStartWindow> &given)
{
    // A window is never made larger than it is, nor smaller than it may be.
    QHash<QString, TStartWindow> windows = given;
    for (TStartWindow &w : windows)
        w.size = w.size.expandedTo(w.minimum);
    QHash<QString, QRect> layout;
    const int maxInnerHeight = area.height() - kFrameHeight;

    QList<QString> others;
    for (const char *name : {"FormTals352I", "FormReqAns", "FormSelectCMD"})
        if (windows.contains(QLatin1String(name)))
            others << QLatin1String(name);
    const bool hasReadings = !others.isEmpty() && others.first() == QLatin1String("FormTals352I");
    const TStartWindow readings = windows.value(QStringLiteral("FormTals352I"));
    const int readingsOuter = readings.size.width() + kFrameWidth;
    QList<TStartWindow> beside;
    int besideMinimum = 0;
    for (const QString &name : others.mid(hasReadings ? 1 : 0)) {
        beside << windows.value(name);
        besideMinimum = std::max(besideMinimum, windows.value(name).minimum.width() + kFrameWidth);
    }
    const TStartWindow main = windows.value(QStringLiteral("FormMain"));
    const bool hasMain = windows.contains(QStringLiteral("FormMain"));
    // The least width of the column left of the parameters window with the
    // communications and command selection windows beside the readings.
    int sideWidth = hasReadings && !beside.isEmpty() ? readingsOuter + besideMinimum : 0;
    if (hasMain && sideWidth > 0)
        sideWidth = std::max(sideWidth, main.minimum.width() + kFrameWidth);

    // The parameters window on the right edge, as high as it may be, and as
    // wide as it likes where that leaves the others room side by side; else
    // narrower, down to its least width, before they go one under another.
    int columnRight = area.right() + 1;
    if (windows.contains(QStringLiteral("FormTalsPar"))) {
        const TStartWindow w = windows.value(QStringLiteral("FormTalsPar"));
        QSize size = w.size;
        size.setHeight(std::max(w.minimum.height(), std::min(size.height(), maxInnerHeight)));
        int room = area.width() - kFrameWidth;
        if (sideWidth > 0 && area.width() - sideWidth - kFrameWidth >= w.minimum.width())
            room = area.width() - sideWidth - kFrameWidth;
        size.setWidth(std::clamp(room, w.minimum.width(), size.width()));
        const int x = std::max(area.left(), area.right() + 1 - size.width() - kFrameWidth);
        layout.insert(QStringLiteral("FormTalsPar"), Inner(QPoint(x, area.top()), size));
        columnRight = x;
    }
    const int columnWidth = columnRight - area.left();

    // Under the main window: the readings window, and beside it the
    // communications window over the command selection; or, in a narrow
    // column, all three one under another.
    auto widthIn = [](const TStartWindow &w, int column) {
        return std::clamp(column - kFrameWidth, w.minimum.width(), w.size.width());
    };
    const bool side =
        hasReadings && !beside.isEmpty() && readingsOuter + besideMinimum <= columnWidth;
    // The least height they need under the main window.
    int stackMinimum = 0;
    for (const QString &name : others)
        stackMinimum += windows.value(name).minimum.height() + kFrameHeight;
    if (side) {
        int besideStack = 0;
        for (const TStartWindow &w : beside)
            besideStack += w.minimum.height() + kFrameHeight;
        stackMinimum = std::max(readings.minimum.height() + kFrameHeight, besideStack);
    }

    // The main window on top of the column, no wider than it, and lower when
    // the windows under it need the room.
    int top = area.top();
    if (hasMain) {
        const TStartWindow &w = main;
        QSize size = w.size;
        size.setWidth(std::clamp(columnWidth - kFrameWidth, w.minimum.width(), size.width()));
        const int roomForMain = area.height() - stackMinimum - kFrameHeight;
        size.setHeight(std::clamp(roomForMain, w.minimum.height(), size.height()));
        layout.insert(QStringLiteral("FormMain"), Inner(area.topLeft(), size));
        top += size.height() + kFrameHeight;
    }
    const int room = area.bottom() + 1 - top;
    if (others.isEmpty())
        return layout;

    if (side) {
        QSize size = readings.size;
        size.setHeight(std::clamp(room - kFrameHeight, readings.minimum.height(), size.height()));
        layout.insert(QStringLiteral("FormTals352I"), Inner(QPoint(area.left(), top), size));
        const int x = area.left() + readingsOuter;
        const QList<int> heights = StackedHeights(beside, room);
        int y = top;
        for (int i = 0; i < beside.size(); ++i) {
            const QSize s(widthIn(beside[i], columnRight - x), heights[i]);
            layout.insert(others[i + 1], Inner(QPoint(x, y), s));
            y += s.height() + kFrameHeight;
        }
        return layout;
    }

    QList<TStartWindow> stacked;
    for (const QString &name : others)
        stacked << windows.value(name);
    const QList<int> heights = StackedHeights(stacked, room);
    int y = top;
    for (int i = 0; i < others.size(); ++i) {
        const QSize s(widthIn(stacked[i], columnWidth), heights[i]);
        // Kept on the screen when even the least heights do not fit.
        const int yFit = std::min(y, area.bottom() + 1 - s.height() - kFrameHeight);
        layout.insert(others[i], Inner(QPoint(area.left(), std::max(area.top(), yFit)), s));
        y += s.height() + kFrameHeight;
    }
    return layout;
}

} // namespace tals
