#pragma once

// The user's guide: each window names the chapter that tells about it, and F1
// opens the installed guide at the chapter of the window that has the focus.
// A window calls SetHelpChapter(this, "30-main-window") in its constructor; a
// dialog without a chapter of its own takes the one of the window it belongs to.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace tals {

// Names the guide chapter (a file name of the guide without ".html") of a window.
void SetHelpChapter(QWidget *window, const QString &chapter);
// The chapter of the widget's window, or of the nearest window it belongs to;
// empty when none names one.
QString HelpChapter(const QWidget *widget);

// The folder of the rendered guide: the build's "guide" beside the program, or
// the installed share/doc/tals35xi/guide. Empty when there is none.
QString UserGuideFolder();
// Puts a given folder in place of that search (empty: search again); one
// without the guide's contents page counts as no guide.
void SetUserGuideFolder(const QString &folder);
// The page of a chapter in the guide folder; the contents for an empty chapter.
QUrl UserGuideUrl(const QString &folder, const QString &chapter);

// Opens a URL in the desktop's viewer; tests put a recorder in its place.
using TUrlOpener = std::function<bool(const QUrl &)>;
TUrlOpener SetUrlOpener(TUrlOpener opener);

// Opens the guide at the chapter of `focus`'s window. A missing guide or a
// viewer that does not start is told in a message.
void OpenUserGuide(const QWidget *focus);

// Turns on "What's this?" mode, first giving every control that has a hint
// and no help text of its own that hint as its help text.
void EnterWhatsThisMode();

} // namespace tals
