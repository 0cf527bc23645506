#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace tals::test {

// A scratch folder removed when the test ends.
class ScratchDir
{
public:
    ScratchDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};

QByteArray readAll(const QString &path);
void writeAll(const QString &path, const QByteArray &bytes);

// The file size limit of the process, set for the object's life: the kernel
// itself refuses or cuts writes past it (EFBIG, short writes), as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Runs this test program as a child on the case filter with the variables
// env, kills it with SIGKILL once its standard output has lines lines (the
// child writes one per step it has done) and gives what it wrote. Empty, with
// a test failure, when the child ended by itself or did not start.
QByteArray KillChildAfterLines(const QString &filter, const QProcessEnvironment &env, int lines);

} // namespace tals::test
