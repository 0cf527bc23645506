#pragma once

// The whole program in a scratch folder, as main() puts it together: the
// application with its view windows, the main window made by the test. The
// folders and the working directory are restored afterwards.

#include "platform/paths.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/ui/standalone_services.h"
#include "ui/application/application.h"
#include "ui/program/view_windows.h"

#include <QDir>

#include <memory>

namespace tals::test {

struct ProgramRun
{
    ProgramRun() : oldCurrent(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~ProgramRun()
    {
        QDir::setCurrent(oldCurrent);
        SetStartDir(QString());
        SetProgramDir(QString());
    }
    QStringList Arguments(const QStringList &extra) const
    {
        return QStringList{QStringLiteral("tals35xi"), QStringLiteral("--start-dir"), dir.path(),
                           QStringLiteral("--program-dir"), dir.path()} +
               extra;
    }
    // The started application with the given further arguments.
    std::unique_ptr<TApplication> Start(const QStringList &extra)
    {
        auto app = std::make_unique<TApplication>(Arguments(extra));
        app->Start();
        app->SetInput(std::make_unique<TTextUserInput>());
        RegisterViewWindows(*app);
        return app;
    }

    ScratchDir dir;
    ScriptedDialogs dialogs;
    QString oldCurrent;
};

} // namespace tals::test
