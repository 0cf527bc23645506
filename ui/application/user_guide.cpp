/*
 * Finds the rendered guide on disk, picks the page for the chapter of the focused window, and
 * passes that page's file URL to a replaceable opener. A missing guide or a failed open is
 * reported in a warning message. Chapters are kept as a dynamic property on windows and found by
 * walking up the parent chain, so SetHelpChapter must have been called on the widget or one of its
 * ancestors. The opener and a folder given by SetUserGuideFolder are function-local statics shared
 * by every call; that folder replaces the search.
 */
#include "ui/application/user_guide.h"

#include "platform/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QWhatsThis>
#include <QWidget>

namespace tals {

namespace {

const char *const kChapterProperty = "talsHelpChapter";

TUrlOpener &Opener()
{
    // SetUrlOpener swaps this object in place, so every later call of Opener() sees the
    // replacement.
    static TUrlOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

QString &GivenFolder()
{
    static QString folder;
    return folder;
}

QString IndexPage()
{
    return QStringLiteral("index.html");
}

} // namespace

void SetHelpChapter(QWidget *window, const QString &chapter)
{
    window->setProperty(kChapterProperty, chapter);
}

QString HelpChapter(const QWidget *widget)
{
    // A dialog whose parent chain reaches a window takes that window's chapter; the nearest
    // nonempty property wins.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QString chapter = w->property(kChapterProperty).toString();
        if (!chapter.isEmpty())
            return chapter;
    }
    return QString();
}

QString UserGuideFolder()
{
    // A given folder is not combined with the search: without its index.html the result is empty.
    if (!GivenFolder().isEmpty())
        return QFileInfo::exists(GivenFolder() + QLatin1Char('/') + IndexPage()) ? GivenFolder()
                                                                                 : QString();
    const QString programDir = QCoreApplication::applicationDirPath();
    // Beside the program in the build tree; the installed documentation
    // folder relative to the installed program, then the system's.
    for (const QString &candidate : {programDir + QStringLiteral("/guide"),
                                     programDir + QStringLiteral("/../share/doc/tals35xi/guide"),
                                     QStringLiteral("/usr/share/doc/tals35xi/guide")}) {
        // The first candidate holding index.html wins; cleanPath removes the "/.." of the second.
        if (QFileInfo::exists(candidate + QLatin1Char('/') + IndexPage()))
            return QDir::cleanPath(candidate);
    }
    return QString();
}

void SetUserGuideFolder(const QString &folder)
{
    GivenFolder() = folder;
}

QUrl UserGuideUrl(const QString &folder, const QString &chapter)
{
    // A chapter whose page file is missing falls back to the contents; e.g. "30-main-window" gives
    // "<folder>/30-main-window.html" only when that file exists.
    const QString page = chapter.isEmpty() || !QFileInfo::exists(folder + QLatin1Char('/') +
                                                                 chapter + QStringLiteral(".html"))
                             ? IndexPage()
                             : chapter + QStringLiteral(".html");
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + page);
}

TUrlOpener SetUrlOpener(TUrlOpener opener)
{
    // Returns the previous opener, so a test can restore it by passing the returned value back.
    std::swap(Opener(), opener);
    return opener;
}

void OpenUserGuide(const QWidget *focus)
{
    const QString folder = UserGuideFolder();
    if (folder.isEmpty()) {
        Dialogs().Message(QStringLiteral("Руководство пользователя не установлено.\r"
                                         "Оно входит в пакет tals35xi: "
                                         "/usr/share/doc/tals35xi/guide/index.html"),
                          TDialogIcon::Warning);
        return;
    }
    const QUrl url = UserGuideUrl(folder, HelpChapter(focus));
    if (!Opener()(url))
        Dialogs().Message(QStringLiteral("Не удалось открыть руководство пользователя:\r") +
                              url.toLocalFile(),
                          TDialogIcon::Warning);
}

void EnterWhatsThisMode()
{
    // Before the mode starts, hints become help texts for every top-level window, its child
    // widgets and its actions; help texts that already exist are kept.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        QList<QWidget *> widgets = window->findChildren<QWidget *>();
        widgets.append(window);
        for (QWidget *w : widgets)
            if (w->whatsThis().isEmpty() && !w->toolTip().isEmpty())
                w->setWhatsThis(w->toolTip());
        for (QAction *a : window->findChildren<QAction *>())
            if (a->whatsThis().isEmpty() && !a->statusTip().isEmpty())
                a->setWhatsThis(a->statusTip());
    }
    QWhatsThis::enterWhatsThisMode();
}

} // namespace tals
