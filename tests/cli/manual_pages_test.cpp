// The manual pages against the programs themselves: every option, switch and
// command that a program's --help names is in its manual page, and the help
// and version texts the pages are made from are Russian and succeed.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

struct TProgramText
{
    int Status = -1;
    QString Out;
};

TProgramText RunProgram(const QString &program, const QString &argument)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TALS_BINARY_DIR "/") + program, {argument});
    process.closeWriteChannel();
    TProgramText result;
    if (!process.waitForFinished(60000))
        return result;
    result.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

// What a help text offers: the option names on the lines that describe
// options, and the words that open the lines of a command list ("  identify
// ...", "  target ММ ...").
QSet<QString> OfferedNames(const QString &help)
{
    static const QRegularExpression optionLine(QStringLiteral("^\\s+(-[-\\w]|/\\w)"));
    static const QRegularExpression optionName(
        QStringLiteral("(?<![\\w-])(--?[a-zA-Z][\\w-]*|/\\w+)"));
    static const QRegularExpression commandLine(
        QStringLiteral("^  ([a-z][a-z-]+)(?:,| [A-ZА-ЯЁ\\[-]|\\s{2,})"));
    static const QRegularExpression nextCommand(QStringLiteral(", ([a-z][a-z-]+) "));
    QSet<QString> names;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (optionLine.match(line).hasMatch()) {
            // The option's own names, not those its description mentions.
            const QString head =
                line.section(QStringLiteral("  "), 0, 0, QString::SectionSkipEmpty);
            for (auto it = optionName.globalMatch(head); it.hasNext();)
                names.insert(it.next().captured(1));
        } else if (const auto m = commandLine.match(line); m.hasMatch()) {
            names.insert(m.captured(1));
            // "signal --out ФАЙЛ, spectrum --out ФАЙЛ": several on one line.
            for (auto it = nextCommand.globalMatch(line); it.hasNext();)
                names.insert(it.next().captured(1));
        }
    }
    return names;
}

// The page as a reader sees it: roff's escaped hyphens are plain hyphens.
QString ManualPage(const QString &program)
{
    QFile file(QStringLiteral(TALS_BINARY_DIR "/man/") + program + QStringLiteral(".1"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Font changes (\fB, \fR, \f(CW, \f[I]) are no part of the words.
    static const QRegularExpression font(QStringLiteral("\\\\f(\\[[^\\]]*\\]|\\(..|.)"));
    return QString::fromUtf8(file.readAll())
        .remove(font)
        .replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

struct TPageCase
{
    const char *Program;
    // Names the help must offer: a check that the parsing above finds the
    // options and commands at all.
    QStringList Expected;
};

class ManualPages : public ::testing::TestWithParam<TPageCase>
{
};

TEST_P(ManualPages, EveryOptionAndCommandOfTheHelpIsInThePage)
{
    const QString program = QString::fromLatin1(GetParam().Program);
    const TProgramText help = RunProgram(program, QStringLiteral("--help"));
    ASSERT_EQ(help.Status, 0) << help.Out.toStdString();
    EXPECT_TRUE(help.Out.contains(QRegularExpression(QStringLiteral("[а-яё]{6,} [а-яё]{4,}"))))
        << "the help is Russian:\n"
        << help.Out.toStdString();

    const QSet<QString> offered = OfferedNames(help.Out);
    for (const QString &name : GetParam().Expected)
        EXPECT_TRUE(offered.contains(name)) << name.toStdString() << " not found in the help";

    const QString page = ManualPage(program);
    ASSERT_FALSE(page.isEmpty()) << "no manual page for " << program.toStdString();
    for (const QString &name : offered) {
        const QRegularExpression word(QStringLiteral("(?<![\\w-])") +
                                      QRegularExpression::escape(name) +
                                      QStringLiteral("(?![\\w-])"));
        EXPECT_TRUE(word.match(page).hasMatch())
            << program.toStdString() << "(1) lacks " << name.toStdString();
    }
}

TEST_P(ManualPages, VersionSucceedsAndNamesTheProgram)
{
    const QString program = QString::fromLatin1(GetParam().Program);
    const TProgramText version = RunProgram(program, QStringLiteral("--version"));
    EXPECT_EQ(version.Status, 0);
    EXPECT_TRUE(version.Out.startsWith(program + QLatin1Char(' '))) << version.Out.toStdString();
    EXPECT_TRUE(ManualPage(program).contains(QStringLiteral(TALS_VERSION_TEXT)));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ManualPages,
    ::testing::Values(
        TPageCase{"tals35xi",
                  {"--port", "--simulate", "--devices", "--device", "--poll", "--start-dir",
                   "--program-dir", "--version", "/full", "/zelvin", "/HiHertz"}},
        TPageCase{"tals35xi-cli",
                  {"--json", "--force", "--baud", "--out", "--mqtt", "identify", "signal",
                   "spectrum", "archive", "station", "paths"}},
        TPageCase{"tals35xi-sim",
                  {"--device", "--echo-request", "--echo", "--noise", "--tcp", "-d", "--version",
                   "target", "move", "error-slope", "echo", "fault", "status"}}),
    [](const auto &info) {
        return QString::fromLatin1(info.param.Program).remove(QLatin1Char('-')).toStdString();
    });

} // namespace
