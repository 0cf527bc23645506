/*
 * Registers under "FormCompare" a factory that builds a parentless comparison window and ignores
 * the main window it is passed.
 */
#include "ui/compare/compare_windows.h"

#include "ui/application/application.h"
#include "ui/application/main_window.h"
#include "ui/compare/form_compare.h"

namespace tals {

void RegisterCompareWindow(TApplication &app)
{
    app.SetWindowFactory(QStringLiteral("FormCompare"),
                         [](TMainWindow &) -> QWidget * { return new TFormCompare; });
}

} // namespace tals
