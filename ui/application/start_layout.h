#pragma once

// Where the windows opened at start-up go when the window-position store has
// no place for them: side by side on the screen, none over another. The
// parameters window takes the right edge from top to bottom; the main window
// heads the column left of it, with the readings, communications and command
// selection windows under it, beside each other where the column is wide
// enough and one under another where it is not, shrunk towards their least
// sizes where the screen is short. The parameters window gives up width,
// down to its least, before the others have to go one under another.

#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>

namespace tals {

// Room a window manager takes around a window: the title bar and the borders.
inline constexpr int kFrameTitle = 30;
inline constexpr int kFrameBorder = 2;

// A window's size by design (or as it is now) and the least size it takes.
struct TStartWindow
{
    QSize size;
    QSize minimum;
};

// Geometries (without the frame) of "FormMain", "FormTals352I", "FormReqAns",
// "FormSelectCMD" and "FormTalsPar" on the given available screen area. A
// window missing from `windows` gets no place. Where even the least sizes
// leave no room, the windows at the bottom of the column lie over each other
// rather than off the screen.
QHash<QString, QRect> StartLayout(const QRect &area, const QHash<QString, TStartWindow> &windows);

// The frame around a window's inner geometry, as StartLayout reckons it.
QRect OuterFrame(const QRect &inner);

} // namespace tals
