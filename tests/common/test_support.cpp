/*
 * Defines the helpers the tests share: a scratch folder that must be valid, whole-file reading and
 * writing, a process file size limit that turns oversized writes into errors, and a run of this
 * test program as a child that is killed after a given number of output lines.
 */
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace tals::test {

ScratchDir::ScratchDir()
{
    EXPECT_TRUE(m_dir.isValid());
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are made first, so a path deep inside a scratch folder can be written
    // at once.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // SIGXFSZ is ignored while the limit holds, so a write past it fails with EFBIG instead of
    // ending the test process.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

QByteArray KillChildAfterLines(const QString &filter, const QProcessEnvironment &env, int lines)
{
    QProcess child;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(env);
    child.setProcessEnvironment(all);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForStarted(10000)) {
        ADD_FAILURE() << "the child did not start";
        return {};
    }
    QByteArray output;
    // Each round waits at most one second for output; the loop ends once enough lines have come or
    // the child has stopped.
    while (output.count('\n') < lines && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    if (child.state() != QProcess::Running) {
        ADD_FAILURE() << "the child ended by itself";
        return {};
    }
    child.kill();
    child.waitForFinished(10000);
    // Output still buffered after the kill is kept too.
    return output + child.readAllStandardOutput();
}

} // namespace tals::test
