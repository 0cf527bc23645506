/*
 * Checks that every number a window shows is written in the format of the chosen locale. For each
 * of two locales the test sets the process-wide format settings and starts the program with the
 * simulated transducer in full-access mode. It reads values, polls briefly, reads the arrays and
 * opens the remaining windows. ShownTexts then gathers the visible texts of nine windows, and each
 * text is matched against that locale's pattern of foreign separators. The saved settings are put
 * back at the end.
 */
#include "link/request_devices.h"
#include "platform/format_settings.h"
#include "tests/ui/program_run.h"
#include "ui/main/form_main.h"
#include "ui/procedures/acceptance/acceptance_windows.h"
#include "ui/procedures/run/run_windows.h"
#include "ui/procedures/scan/scan_windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace tals;

namespace {

// The texts a window shows: labels, fields, buttons and table cells, with the
// control's name. The captions that state a range ("от 0 до 30 000 мм") are
// the system's own texts and are left out.
QList<QPair<QString, QString>> ShownTexts(QWidget *window)
{
    QList<QPair<QString, QString>> texts;
    // A text that matches "от ", then anything, then " до " is dropped as a whole, so a control
    // whose text holds both a range caption and a value is not checked. The expression is static,
    // so it is built once.
    static const QRegularExpression range(QStringLiteral("от .* до "));
    auto add = [&](const QWidget *w, const QString &text) {
        if (!text.isEmpty() && !range.match(text).hasMatch())
            texts.append({w->objectName(), text});
    };
    for (const QLabel *l : window->findChildren<QLabel *>())
        add(l, l->text());
    for (const QLineEdit *e : window->findChildren<QLineEdit *>())
        add(e, e->text());
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>())
        add(b, b->text());
    // Cells with no item are skipped; each item's text is its own entry under the table's name.
    for (const QTableWidget *t : window->findChildren<QTableWidget *>())
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (const QTableWidgetItem *item = t->item(r, c))
                    add(t, item->text());
    return texts;
}

} // namespace

// Every number a window shows follows the user's locale: under a Russian one
// no decimal point, under C no decimal comma and no blank between digit
// groups. One screen at a time, with live values of the simulated transducer
// in full-access mode.
TEST(NumberFormat, EveryWindowFollowsTheLocale)
{
    const TFormatSettings saved = FormatSettings();
    const struct
    {
        const char *locale;
        // Under ru_RU any dot between digits is foreign. Under C a comma between digits is foreign
        // unless exactly three digits and then a non-digit or the end follow it: "1,234" passes as
        // a group separator, while "12,5" and "1,2345" fail. A blank between a digit and three
        // digits that end the number is foreign too, so "12 345" fails.
        QRegularExpression foreign;
    } locales[] = {
        {"ru_RU", QRegularExpression(QStringLiteral("\\d\\.\\d"))},
        {"C", QRegularExpression(QStringLiteral("\\d,\\d(?!\\d\\d(\\D|$))|\\d[  ]\\d{3}(\\D|$)"))},
    };
    const char *windows[] = {"FormMain",     "FormTals352I", "FormTalsPar",
                             "FormReqAns",   "FormSpectrum", "FormTestDistances",
                             "FormTestTube", "FormProgon",   "FormScan"};
    for (const auto &l : locales) {
        SCOPED_TRACE(l.locale);
        // Set before the program starts, so every window is built under this locale.
        SetFormatSettings(LocaleFormatSettings(QLatin1String(l.locale)));
        test::ProgramRun run;
        const auto app = run.Start({QStringLiteral("--simulate"), QStringLiteral("/full")});
        RegisterAcceptanceWindows(*app);
        RegisterRunWindows(*app);
        RegisterScanWindows(*app);
        TFormMain main(*app);
        main.show();
        ASSERT_TRUE(main.ExecuteAction(QStringLiteral("actReadValues")));
        ASSERT_TRUE(main.ExecuteAction(QStringLiteral("actOprosStart")));
        // Polls until the worker has taken three steps or eight seconds pass. Running out of time
        // does not fail the test here; the windows are then checked with whatever values arrived.
        QDeadlineTimer deadline(8000);
        while (!deadline.hasExpired() && app->Scheduler()->Worker()->StepCount() < 3)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(main.ExecuteAction(QStringLiteral("actOprosStop")));
        for (const char *action :
             {"actReadArraySpectrum", "actReadArraySignal", "actSpectrumShow", "actSignalShow",
              "actTestDistances", "actTestTube", "actFormProgonShow", "actFormScanShow"})
            EXPECT_TRUE(main.ExecuteAction(QLatin1String(action))) << action;
        QApplication::processEvents();
        for (const char *name : windows) {
            SCOPED_TRACE(name);
            QWidget *w = QLatin1String(name) == QLatin1String("FormMain")
                             ? &main
                             : main.Windows().Find(QLatin1String(name));
            ASSERT_NE(w, nullptr);
            // Counts the texts that hold a digit. Each window must show at least one, so a window
            // without numbers cannot pass the pattern check with nothing to check.
            int numbers = 0;
            for (const auto &[control, text] : ShownTexts(w)) {
                // Frames are hexadecimal bytes.
                if (control == QLatin1String("stxReq") || control == QLatin1String("stxAns"))
                    continue;
                numbers += text.contains(QRegularExpression(QStringLiteral("\\d")));
                EXPECT_FALSE(l.foreign.match(text).hasMatch())
                    << control.toStdString() << ": " << text.toStdString();
            }
            EXPECT_GT(numbers, 0);
        }
        // Yes is queued for any question the main window asks on closing, so close() can succeed.
        run.dialogs.answers = {TDialogButton::Yes};
        EXPECT_TRUE(main.close());
    }
    SetFormatSettings(saved);
}
