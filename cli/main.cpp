#include "cli/cli_run.h"
#include "cli/commission_command.h"
#include "platform/qt_translation.h"

#include <QApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A PDF certificate is painted with the widgets' classes, off screen; every
// other command needs no window system at all.
bool PaintsPdf(int argc, char **argv)
{
    const char *option = "--certificate";
    const std::size_t length = std::strlen(option);
    for (int i = 1; i < argc; ++i) {
        const char *value = nullptr;
        if (std::strcmp(argv[i], option) == 0 && i + 1 < argc)
            value = argv[i + 1];
        else if (std::strncmp(argv[i], option, length) == 0 && argv[i][length] == '=')
            value = argv[i] + length + 1;
        if (value && tals::cli::IsPdf(QString::fromLocal8Bit(value)))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // A file-size limit makes a write fail with EFBIG instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<QCoreApplication> app;
    if (PaintsPdf(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("tals35xi-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALS_VERSION));
    // Qt's own texts of the help ("Usage", "Options") in Russian.
    const auto translation = tals::InstallQtTranslation();

    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = tals::cli::RunCli(QCoreApplication::arguments(), out, err);
    out.flush();
    err.flush();
    return status;
}
