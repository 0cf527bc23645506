/*
 * Turns archive rows of several series into CSV bytes and writes them to a file. TrendCsv merges
 * the series by time, rounded to whole milliseconds, into one row per distinct time. It uses the
 * helpers below to quote titles, print numbers in their shortest round-trip form and stamp times
 * in the chosen format. WriteTrendCsv builds the whole byte array first and hands it to a
 * QSaveFile, so the target changes only on a complete write.
 */
#include "storage/trend_csv.h"

#include "platform/format_settings.h"

#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <limits>

namespace tals {

namespace {

// Days become whole milliseconds, rounded, so two stamps a fraction of a millisecond apart fall in
// one row; half a day gives MSecsPerDay / 2.
qint64 Millis(TDateTime dt)
{
    return std::llround(dt * MSecsPerDay);
}

// Quotes a field only when it holds the separator, a quote or a line break, doubling inner quotes:
// a"b becomes "a""b".
QString Field(const QString &text, QChar separator)
{
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Number(double v, TCsvFormat format)
{
    // NaN and infinities leave the cell empty rather than printing text that is not a number.
    if (!std::isfinite(v))
        return QString();
    QString text = ShortestNumberText(v);
    if (format == TCsvFormat::Russian)
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// The journal's stamp, its milliseconds only when there are any.
QString RussianDateTime(TDateTime dt)
{
    QString text = JournalStamp(dt);
    if (text.endsWith(QLatin1String(",000")))
        text.chop(4);
    return text;
}

} // namespace

QString ShortestNumberText(double value)
{
    char text[64];
    // A value beyond the single's range turns infinite here and is then printed as a double.
    const float single = static_cast<float>(value);
    // A value that is exactly a single was stored as one.
    const std::to_chars_result r = std::isfinite(single) && static_cast<double>(single) == value
                                       ? std::to_chars(text, text + sizeof text, single)
                                       : std::to_chars(text, text + sizeof text, value);
    return QString::fromLatin1(text, r.ptr - text);
}

QString IsoDateTime(TDateTime dt)
{
    int y, m, d, h, n, s, z;
    DecodeDateTime(dt, y, m, d, h, n, s, z);
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6")
                       .arg(y, 4, 10, QLatin1Char('0'))
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(d, 2, 10, QLatin1Char('0'))
                       .arg(h, 2, 10, QLatin1Char('0'))
                       .arg(n, 2, 10, QLatin1Char('0'))
                       .arg(s, 2, 10, QLatin1Char('0'));
    // Milliseconds 5 give ".005"; 0 adds nothing, just as the Russian stamp drops its ",000".
    if (z != 0)
        text += QStringLiteral(".%1").arg(z, 3, 10, QLatin1Char('0'));
    return text;
}

TCsvFormat LocaleCsvFormat()
{
    return FormatSettings().DecimalSeparator == QLatin1Char(',') ? TCsvFormat::Russian
                                                                 : TCsvFormat::Iso;
}

QByteArray TrendCsv(const std::vector<TCsvSeries> &series, TCsvFormat format)
{
    const QChar separator = format == TCsvFormat::Russian ? QLatin1Char(';') : QLatin1Char(',');
    QString text;
    text += QStringLiteral("Время");
    for (const TCsvSeries &s : series)
        text += separator + Field(s.title, separator);
    text += QLatin1String("\r\n");

    // A merge over the series: each row takes the earliest time still pending.
    std::vector<std::size_t> next(series.size(), 0);
    // The byte-order mark the header promises comes before everything else.
    QByteArray out("\xEF\xBB\xBF");
    out += text.toUtf8();
    for (;;) {
        // The maximum stands for "no series has rows left" and ends the loop below.
        qint64 time = std::numeric_limits<qint64>::max();
        TDateTime dt = 0;
        for (std::size_t i = 0; i < series.size(); ++i) {
            if (next[i] < series[i].rows.size()) {
                const qint64 t = Millis(series[i].rows[next[i]].DT);
                // The strict < keeps the first series' DT when several share the smallest
                // millisecond, so the printed stamp is that series' own value.
                if (t < time) {
                    time = t;
                    dt = series[i].rows[next[i]].DT;
                }
            }
        }
        if (time == std::numeric_limits<qint64>::max())
            break;
        QString line = format == TCsvFormat::Russian ? RussianDateTime(dt) : IsoDateTime(dt);
        for (std::size_t i = 0; i < series.size(); ++i) {
            line += separator;
            const auto &rows = series[i].rows;
            // Several points of one series at one time: the last one counts.
            double value = 0;
            bool found = false;
            // Consumes every row of this series at that millisecond; with rows 5 and 7 at one time
            // the cell shows 7. A series with no row at this time leaves only the separator, an
            // empty cell.
            while (next[i] < rows.size() && Millis(rows[next[i]].DT) == time) {
                value = rows[next[i]].V;
                found = true;
                ++next[i];
            }
            if (found)
                line += Number(value, format);
        }
        line += QLatin1String("\r\n");
        out += line.toUtf8();
    }
    return out;
}

bool WriteTrendCsv(const QString &path, const std::vector<TCsvSeries> &series, TCsvFormat format)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = TrendCsv(series, format);
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace tals
