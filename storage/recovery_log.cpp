#include "storage/recovery_log.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tals {

namespace {

// A record: its size (4 bytes), the checksum of its bytes (2), a marker (2),
// the generation (4), then the bytes.
constexpr int kHeader = 12;
constexpr quint16 kMarker = 0x4C52;

} // namespace

TRecoveryLog::~TRecoveryLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int TRecoveryLog::OpenFile()
{
    if (m_fd >= 0)
        return 0;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    return m_fd < 0 ? errno : 0;
}

int TRecoveryLog::Append(const std::vector<QByteArray> &records)
{
    if (m_gen == 0) {
        Read();
        if (m_gen == 0)
            Clear();
    }
    if (const int err = OpenFile(); err != 0)
        return err;
    QByteArray bytes;
    for (const QByteArray &r : records) {
        char header[kHeader];
        qToLittleEndian<quint32>(quint32(r.size()), header);
        qToLittleEndian<quint16>(qChecksum(r), header + 4);
        qToLittleEndian<quint16>(kMarker, header + 6);
        qToLittleEndian<quint32>(m_gen, header + 8);
        bytes.append(header, kHeader).append(r);
    }
    // A short write leaves a torn record that the next one overwrites.
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(m_fd, bytes.constData() + done, size_t(bytes.size() - done), m_end + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    m_end += done;
    return 0;
}

std::vector<QByteArray> TRecoveryLog::Read()
{
    std::vector<QByteArray> records;
    QFile file(m_path);
    const QByteArray all = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    qsizetype at = 0;
    quint32 gen = 0;
    while (all.size() - at >= kHeader) {
        const char *header = all.constData() + at;
        const quint32 size = qFromLittleEndian<quint32>(header);
        const quint32 recordGen = qFromLittleEndian<quint32>(header + 8);
        if (qFromLittleEndian<quint16>(header + 6) != kMarker || recordGen == 0 ||
            (gen != 0 && recordGen != gen) || qsizetype(size) > all.size() - at - kHeader)
            break;
        const QByteArray record = all.mid(at + kHeader, size);
        if (qChecksum(record) != qFromLittleEndian<quint16>(header + 4))
            break;
        gen = recordGen;
        if (!record.isEmpty())
            records.push_back(record);
        at += kHeader + size;
    }
    m_gen = gen;
    m_end = at;
    return records;
}

void TRecoveryLog::Clear()
{
    if (m_gen == 0 || m_fd < 0) {
        // The first time the old contents go, so no older record can follow the new ones.
        if (::truncate(QFile::encodeName(m_path).constData(), 0) != 0 && errno != ENOENT)
            return;
        m_gen = 1;
        m_end = 0;
        return;
    }
    // An empty record of the new generation at the start ends the old records.
    ++m_gen;
    m_end = 0;
    Append(QByteArray());
}

} // namespace tals
