/*
 * Writes and reads echo curves as Windows-1251 text with CR LF line ends: a header of labelled
 * values, then one line per spectrum point. WriteCurveFile builds its lines with
 * ReferenceCurveLines, swaps in the title of its TCurveFileKind and commits them through
 * QSaveFile. ReadCurveFile checks the title and each label in a fixed order, then parses the
 * points with ParsePoints. The reference and empty-tank functions differ only in the kind they
 * pass. ReadSpectrumDumpSeries lists the matching dump files, sorts them by series and number and
 * reads each with ReadSpectrumDump, filling a missing distance from a signal dump written shortly
 * before.
 */
#include "storage/echo_curve_file.h"

#include "device/tals352.h"
#include "platform/codepage.h"
#include "platform/format_settings.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "protocol/frame.h"
#include "storage/parameter_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace tals {

namespace {

// The header labels. ReadCurveFile matches each one at the start of its line and takes the rest of
// the line as the value, so changing a label makes files written before the change read as
// damaged.
const char *const kTitle = "Опорная кривая спектра";
const char *const kPlant = "Заводской номер: ";
const char *const kTime = "Время: ";
const char *const kKrPer = "Крутизна KrPer: ";
const char *const kFreqDev = "Девиация FreqDev, МГц: ";
const char *const kDpg = "Проницаемость газа DPG: ";
const char *const kDistance = "Расстояние, мм: ";
// Also the first line of a spectrum dump. The writer appends the maximum to it, while both readers
// check only this prefix.
const char *const kPointsHead = "Точка            Значение            Значение Макс";
// The longest a signal readout and a spectrum readout of one tick take together.
constexpr int kSignalBeforeSpectrumS = 30;
// Times are both written and parsed with this pattern, so a time round-trips to the second.
const QString kTimePattern = QStringLiteral("dd.MM.yyyy HH:mm:ss");

QString Number(double value)
{
    // The printf-style format gives width 20 and five decimals, so the value columns of the point
    // lines stay aligned.
    return FormatFloat(QStringLiteral("%20.5f"), value);
}

// A real written with either decimal separator and no thousands separator.
bool ParseReal(QString text, double &value)
{
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Infinite or NaN text is refused as well; value is changed only on success.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The lines of a text file; empty with ok false when it cannot be read.
QStringList ReadLines(const QString &path, bool &ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    if (!ok)
        return {};
    QString text = FromCp1251(file.readAll());
    // CR LF becomes LF, so no line keeps a trailing CR after the split.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A file that ends in a line break would otherwise yield one empty last line, which would
    // upset the exact line counts that ParsePoints and ReadSpectrumDump check.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The 512 point lines from lines[first]: "n value dB", n counting from 1.
bool ParsePoints(const QStringList &lines, int first, std::vector<double> &values)
{
    // Exactly kSpectrumSize lines must remain from first onward; any extra trailing line makes the
    // file damaged, which is why ReadSpectrumDump removes the distance line before calling this.
    if (lines.size() - first != Ttals352::kSpectrumSize)
        return false;
    values.assign(std::size_t(Ttals352::kSpectrumSize), 0);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (int n = 1; n <= Ttals352::kSpectrumSize; ++n) {
        // Runs of blanks separate the columns, so the padding written by Number is accepted; the
        // third column is counted but never parsed.
        const QStringList parts = lines[first + n - 1].split(blanks, Qt::SkipEmptyParts);
        double value = 0;
        // The index must read exactly n, so a skipped or reordered point, or a padded index such
        // as "01", fails the whole read.
        if (parts.size() != 3 || parts[0] != QString::number(n) || !ParseReal(parts[1], value))
            return false;
        values[std::size_t(n - 1)] = value;
    }
    return true;
}

QString Damaged(const QString &what, const QString &path)
{
    return what + QStringLiteral(" повреждён:\r") + path;
}

// The distance of a line "Расстояние: 5 000,0, мм" as the dumps write it
// (the signal dump's second line, the spectrum dump's last), in the number
// format of the settings in force; NaN when the line holds none.
double DistanceOfLine(QString text)
{
    // Only the text after the first ": " counts; a line without it gives NaN.
    const int colon = text.indexOf(QStringLiteral(": "));
    if (colon < 0)
        return qQNaN();
    text = text.mid(colon + 2);
    // Cuts the unit off at the last ", ": "5 000,0, мм" leaves "5 000,0", and the decimal comma
    // survives. A position of 0 is not cut.
    const int unit = text.lastIndexOf(QStringLiteral(", "));
    if (unit > 0)
        text = text.left(unit);
    // Removes the thousands separator of the current settings, then plain and no-break spaces, so
    // "5 000,0" becomes "5000,0".
    const QChar thousands = FormatSettings().ThousandSeparator;
    if (!thousands.isNull())
        text.remove(thousands);
    text.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    double value = qQNaN();
    // The number format of the settings is tried first, and ParseReal, which accepts either
    // decimal separator, is the fallback.
    if (!TryStrToFloat(text, value) && !ParseReal(text, value))
        return qQNaN();
    return value;
}

double SignalDumpDistance(const QString &path)
{
    bool ok = false;
    const QStringList lines = ReadLines(path, ok);
    // A signal dump that cannot be read or has fewer than two lines gives NaN, so the curve keeps
    // no distance.
    if (!ok || lines.size() < 2)
        return qQNaN();
    return DistanceOfLine(lines[1]);
}

} // namespace

QString ReferenceFileName(quint16 plantNumber)
{
    // The plant number is zero-padded to five digits, which always suffices for a quint16: 1234
    // gives PN01234.
    return QStringLiteral("PN%1-Reference.txt").arg(plantNumber, 5, 10, QLatin1Char('0'));
}

QString ReferenceFilePath(int deviceTypeNumber, quint16 plantNumber)
{
    return FindPathNoCase(
        JoinPath(ParameterFolder(deviceTypeNumber), ReferenceFileName(plantNumber)));
}

QStringList ReferenceCurveLines(const TEchoCurve &curve)
{
    const double maximum = curve.Maximum();
    QStringList lines;
    lines << QString::fromUtf8(kTitle);
    lines << QString::fromUtf8(kPlant) + QString::number(curve.PlantNumber);
    lines << QString::fromUtf8(kTime) + ToQDateTime(curve.Time).toString(kTimePattern);
    lines << QString::fromUtf8(kKrPer) + FloatToStr(curve.Scale.KrPer);
    lines << QString::fromUtf8(kFreqDev) + FloatToStr(curve.Scale.FreqDev);
    lines << QString::fromUtf8(kDpg) + FloatToStr(curve.Scale.DPG);
    // A non-finite distance is written as an empty value, which ReadCurveFile reads back as no
    // distance rather than as damage.
    lines << QString::fromUtf8(kDistance) +
                 (std::isfinite(curve.Distance) ? FloatToStr(curve.Distance) : QString());
    lines << QString::fromUtf8(kPointsHead) + Number(maximum);
    // Decibels is indexed alongside Values below, so it must hold at least Values.size() entries.
    const std::vector<double> decibels = curve.Decibels();
    for (std::size_t i = 0; i < curve.Values.size(); ++i) {
        const QString db =
            std::isfinite(decibels[i]) ? Number(decibels[i]) : PadLeft(QStringLiteral("-inf"), 20);
        // The index is 1-based and padded to five characters, which matches the check in
        // ParsePoints.
        lines << PadLeft(QString::number(i + 1), 5) + Number(curve.Values[i]) + db;
    }
    return lines;
}

namespace {

// The texts that name the kind of curve file in the problems.
struct TCurveFileKind
{
    const char *Accusative; // "опорную кривую"
    const char *Nominative; // "опорная кривая"
    const char *Missing;    // "Нет опорной кривой"
    const char *OfFile;     // "файл опорной кривой"
    const char *Title;      // the file's first line
};

// The reference title equals kTitle, which ReferenceCurveLines already writes; the empty-tank
// title replaces it.
const TCurveFileKind kReference{"опорную кривую", "опорная кривая", "Нет опорной кривой",
                                "файл опорной кривой", kTitle};
const TCurveFileKind kEmptyTank{"карту пустого резервуара", "карта пустого резервуара",
                                "Нет карты пустого резервуара", "файл карты пустого резервуара",
                                "Карта пустого резервуара"};

QString WriteCurveFile(const QString &path, const TEchoCurve &curve, const TCurveFileKind &kind)
{
    const QString failed =
        QStringLiteral("Не удалось записать ") + QString::fromUtf8(kind.Accusative) + ":\r" + path;
    // Applies the same point checks that ReadCurveFile makes on read: kSpectrumSize values and a
    // positive maximum.
    if (int(curve.Values.size()) != Ttals352::kSpectrumSize || !(curve.Maximum() > 0))
        return QStringLiteral("Спектр пуст: ") + QString::fromUtf8(kind.Nominative) +
               QStringLiteral(" не записана");
    // The parent folder is created before the write.
    if (!ForceDirectories(QFileInfo(path).absolutePath()))
        return failed;
    QByteArray bytes;
    QStringList lines = ReferenceCurveLines(curve);
    // Only the title differs between the two kinds; every other line comes from
    // ReferenceCurveLines.
    lines[0] = QString::fromUtf8(kind.Title);
    for (const QString &line : lines)
        bytes += ToCp1251(line) + "\r\n";
    QSaveFile file(path);
    // QSaveFile replaces path only on a successful commit, so a short write or a failed commit
    // leaves any earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failed;
    return {};
}

TCurveRead ReadCurveFile(const QString &path, const TCurveFileKind &kind)
{
    TCurveRead read;
    QString what = QString::fromUtf8(kind.OfFile);
    // Only the first letter is raised for the damaged message, as in "Файл опорной кривой".
    what[0] = what[0].toUpper();
    // A missing file gets its own message, distinct from an unreadable or a damaged one.
    if (!QFileInfo(path).isFile()) {
        read.Problem = QString::fromUtf8(kind.Missing) + QStringLiteral(":\r") + path;
        return read;
    }
    bool ok = false;
    const QStringList lines = ReadLines(path, ok);
    if (!ok) {
        read.Problem = QStringLiteral("Не удалось прочитать ") + QString::fromUtf8(kind.OfFile) +
                       QStringLiteral(":\r") + path;
        return read;
    }
    // The header: the title, then one labelled value per line.
    auto value = [&lines](int i, const char *label, QString &out) {
        // Checks that line i starts with the label and hands back the rest untrimmed; each caller
        // trims or parses it.
        const QString l = QString::fromUtf8(label);
        if (i >= lines.size() || !lines[i].startsWith(l))
            return false;
        out = lines[i].mid(l.size());
        return true;
    };
    TEchoCurve &c = read.Curve;
    QString plant, time, krPer, freqDev, dpg, distance, head;
    // Requiring more than 8 lines covers every header index. The && chain stops at the first
    // mismatch, so later labels go unchecked.
    bool good = lines.size() > 8 && lines[0] == QString::fromUtf8(kind.Title) &&
                value(1, kPlant, plant) && value(2, kTime, time) && value(3, kKrPer, krPer) &&
                value(4, kFreqDev, freqDev) && value(5, kDpg, dpg) &&
                value(6, kDistance, distance) && value(7, kPointsHead, head);
    if (good) {
        // toUInt sets good. A number above 0xFFFF is refused rather than truncated by the quint16
        // cast.
        const uint number = plant.trimmed().toUInt(&good);
        good = good && number <= 0xFFFF;
        c.PlantNumber = quint16(number);
        const QDateTime dt = QDateTime::fromString(time.trimmed(), kTimePattern);
        good = good && dt.isValid();
        c.Time = good ? FromQDateTime(dt) : 0;
        good = good && ParseReal(krPer, c.Scale.KrPer) && ParseReal(freqDev, c.Scale.FreqDev) &&
               ParseReal(dpg, c.Scale.DPG);
        // An empty distance is allowed and leaves Distance at its default; a non-empty one must
        // parse.
        if (good && !distance.trimmed().isEmpty())
            good = ParseReal(distance, c.Distance);
        good = good && ParsePoints(lines, 8, c.Values) && c.Maximum() > 0;
    }
    if (!good) {
        // A damaged file gives a default curve, never a partly filled one.
        read.Curve = {};
        read.Problem = Damaged(what, path);
    }
    return read;
}

} // namespace

QString WriteReferenceCurve(const QString &path, const TEchoCurve &curve)
{
    return WriteCurveFile(path, curve, kReference);
}

TCurveRead ReadReferenceCurve(const QString &path)
{
    return ReadCurveFile(path, kReference);
}

QString EmptyTankFilePath(int deviceTypeNumber, quint16 plantNumber)
{
    // Uses the same naming and folder as the reference, with -EmptyTank, so both files of a plant
    // sit side by side.
    return FindPathNoCase(
        JoinPath(ParameterFolder(deviceTypeNumber),
                 QStringLiteral("PN%1-EmptyTank.txt").arg(plantNumber, 5, 10, QLatin1Char('0'))));
}

QString WriteEmptyTankMap(const QString &path, const TEchoCurve &curve)
{
    return WriteCurveFile(path, curve, kEmptyTank);
}

TCurveRead ReadEmptyTankMap(const QString &path)
{
    return ReadCurveFile(path, kEmptyTank);
}

TCurveRead ReadSpectrumDump(const QString &path, const TSweepScale &scale)
{
    TCurveRead read;
    bool ok = false;
    QStringList lines = ReadLines(path, ok);
    // The distance read with the curve ends a newer dump; an older one ends
    // with its points.
    if (lines.size() == 1 + Ttals352::kSpectrumSize + 1) {
        // Only a file of exactly header plus points plus one line counts as newer. Its last line
        // is removed so that ParsePoints sees only the points, and a distance that does not parse
        // makes the dump damaged.
        read.Curve.Distance = DistanceOfLine(lines.takeLast());
        ok = ok && std::isfinite(read.Curve.Distance);
    }
    // An unreadable file gives no lines and fails here.
    if (!ok || lines.isEmpty() || !lines[0].startsWith(QString::fromUtf8(kPointsHead)) ||
        !ParsePoints(lines, 1, read.Curve.Values)) {
        read.Curve = {};
        read.Problem = Damaged(QStringLiteral("Файл спектра"), path);
        return read;
    }
    read.Curve.Scale = scale;
    // The dump holds no time of its own, so the curve takes the file's modification time.
    read.Curve.Time = FromQDateTime(QFileInfo(path).lastModified());
    return read;
}

std::vector<TEchoCurve> ReadSpectrumDumpSeries(const QString &folder, const TSweepScale &scale)
{
    // Captures an eight-digit and a six-digit group as the series and four digits as the number;
    // letter case is ignored.
    static const QRegularExpression name(
        QStringLiteral("^spectrum_(\\d{8}_\\d{6})_(\\d{4})\\.txt$"),
        QRegularExpression::CaseInsensitiveOption);
    struct TEntry
    {
        QString series;
        int number;
        QString path;
        QString signalName;
    };
    std::vector<TEntry> entries;
    const QDir dir(FindPathNoCase(folder));
    const QStringList files = dir.entryList(QDir::Files);
    for (const QString &file : files) {
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch() || m.captured(2).toInt() == 0) // 0000 is the device report
            continue;
        // The signal dump's name is built from the same captures; FindPathNoCase later finds its
        // actual letter case.
        entries.push_back({m.captured(1), m.captured(2).toInt(), dir.filePath(file),
                           QStringLiteral("Signal_") + m.captured(1) + QLatin1Char('_') +
                               m.captured(2) + QStringLiteral(".txt")});
    }
    // Series are fixed-width digit strings, so string order equals numeric order.
    std::sort(entries.begin(), entries.end(), [](const TEntry &a, const TEntry &b) {
        return a.series != b.series ? a.series < b.series : a.number < b.number;
    });
    std::vector<TEchoCurve> curves;
    for (const TEntry &e : entries) {
        TCurveRead read = ReadSpectrumDump(e.path, scale);
        // Damaged dumps are dropped without a message.
        if (!read.Ok())
            continue;
        // A dump without its own reading takes that of the signal dump the
        // automatic reading wrote just before it, with the same series and
        // number; a signal dump of another moment (the counters part after a
        // failed spectrum readout) is not taken.
        const QFileInfo signal(FindPathNoCase(dir.filePath(e.signalName)));
        const QDateTime spectrumTime = QFileInfo(e.path).lastModified();
        // The signal dump must be no newer than the spectrum dump and at most
        // kSignalBeforeSpectrumS older: one written 12 s before passes, one written 45 s before or
        // 1 s after does not.
        if (!std::isfinite(read.Curve.Distance) && signal.isFile() &&
            signal.lastModified() <= spectrumTime &&
            signal.lastModified().secsTo(spectrumTime) <= kSignalBeforeSpectrumS)
            read.Curve.Distance = SignalDumpDistance(signal.filePath());
        curves.push_back(std::move(read.Curve));
    }
    return curves;
}

} // namespace tals
