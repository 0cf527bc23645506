/*
 * Registers two named window factories with the application: "FormSignature" builds the signature
 * window with a source that reads the model, and "FormAbout" builds the plain about window.
 */
#include "ui/procedures/identification/identification_windows.h"

#include "device/tals352.h"
#include "ui/application/application.h"
#include "ui/application/main_window.h"
#include "ui/procedures/identification/form_about.h"
#include "ui/procedures/identification/form_signature.h"

namespace tals {

void RegisterIdentificationWindows(TApplication &app)
{
    app.SetWindowFactory(QStringLiteral("FormSignature"), [&app](TMainWindow &) -> QWidget * {
        // The model pointer is taken when the factory runs; the lambda below copies it.
        Ttals352 *model = app.Model();
        return new TFormSignature([model] {
            TTals35xISignature signature;
            // With no model, a default-constructed signature is returned, so the window shows
            // empty values.
            if (model)
                model->GetSignature(signature);
            return signature;
        });
    });

    app.SetWindowFactory(QStringLiteral("FormAbout"),
                         [](TMainWindow &) -> QWidget * { return new TFormAbout; });
}

} // namespace tals
