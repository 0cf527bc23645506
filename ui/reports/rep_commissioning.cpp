/*
 * Builds the commissioning certificate page once in the constructor and fills it from a
 * commissioning record in Fill. The constructor places the fixed captions and keeps pointers to
 * the empty value labels in m_identity, m_rows, m_check and m_file. Fill only sets the text of
 * those labels, so it can be called again on the same page, and it blanks table rows the record
 * does not reach. All positions are millimetres within the report's band.
 */
#include "ui/reports/rep_commissioning.h"

#include "device/commissioning.h"
#include "platform/number_format.h"

namespace tals {

namespace {

// The table has room for nine set-up values: Fill leaves out record values past the ninth and
// blanks the rows that a shorter record leaves unused.
constexpr int kRows = 9;
constexpr double kRowHeight = 6.2;
constexpr double kTableTop = 46;
// These are the left edges of the five columns in millimetres. The caption column is 100 mm wide
// and the others 33 mm, so column 1 spans 105 to 138 mm before column 2 starts at 140 mm.
const double kColumns[5] = {1.3, 105, 140, 175, 210};

QString Number(double value)
{
    // The device keeps singles: seven digits tell the value.
    return FloatToStrF(value, ffGeneral, 7, 0);
}

} // namespace

TRepCommissioning::TRepCommissioning()
    : TReport(QStringLiteral("TRepCommissioning")),
      Title(AddLabel(QStringLiteral("Title"), 0, 0,
                     QStringLiteral("Свидетельство о настройке прибора ТАЛС35xИ"), 0, 0,
                     Qt::AlignHCenter, 12, true))
{
    AddCreatedLine(8, 1.3, 25.4, 47.6);
    const char *const identity[5] = {"Системный адрес", "Заводской номер", "Тип прибора",
                                     "Аппаратная версия", "Программная версия"};
    for (int i = 0; i < 5; ++i) {
        // The first three identity pairs stack in the left column and the last two in a column at
        // 140 mm, 6 mm apart. For example, i = 3 gives top 15 and i = 4 gives top 21.
        const double left = i < 3 ? 1.3 : 140;
        const double top = 15 + (i < 3 ? i : i - 3) * 6;
        AddLabel(QStringLiteral("lblIdentity%1").arg(i), left, top, QString::fromUtf8(identity[i]));
        m_identity[i] =
            &AddLabel(QStringLiteral("qrlIdentity%1").arg(i), left + 45, top, QString(), 50, 4.5);
    }
    const char *const headers[5] = {"Параметр", "Было", "Задано", "Считано", "Результат"};
    for (int c = 0; c < 5; ++c)
        AddLabel(QStringLiteral("lblHeader%1").arg(c), kColumns[c], kTableTop - 7,
                 QString::fromUtf8(headers[c]), 0, 0, Qt::AlignLeft, 10, true);
    // Cells are pushed row by row, five per row, so cell (r, c) sits at index r*5 + c; Fill
    // depends on this order.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < 5; ++c)
            m_rows.push_back(&AddLabel(QStringLiteral("qrlValue%1_%2").arg(r).arg(c), kColumns[c],
                                       kTableTop + r * kRowHeight, QString(), c == 0 ? 100 : 33,
                                       4.5));
    // The check block starts 4 mm below the table: 46 + 9 * 6.2 = 101.8 mm, so its heading sits at
    // 105.8 mm.
    const double checkTop = kTableTop + kRows * kRowHeight + 4;
    AddLabel(QStringLiteral("lblCheck"), 1.3, checkTop, QStringLiteral("Проверка показаний"), 0, 0,
             Qt::AlignLeft, 10, true);
    const char *const check[4] = {"Опросов", "Ожидаемый уровень, мм", "Средний уровень, мм",
                                  "Разница, мм"};
    for (int i = 0; i < 4; ++i) {
        const double left = 1.3 + i * 66;
        AddLabel(QStringLiteral("lblCheck%1").arg(i), left, checkTop + 6,
                 QString::fromUtf8(check[i]));
        m_check[i] =
            &AddLabel(QStringLiteral("qrlCheck%1").arg(i), left, checkTop + 11, QString(), 60, 4.5);
    }
    AddLabel(QStringLiteral("lblFile"), 1.3, checkTop + 19, QStringLiteral("Файл параметров:"));
    m_file = &AddLabel(QStringLiteral("qrlFile"), 35, checkTop + 19, QString(), 230, 4.5);
    // The signature lines sit 12 mm above the bottom edge of the band.
    const double signTop = kBandHeight - 12;
    AddLabel(QStringLiteral("lblAdjusted"), 1.3, signTop,
             QStringLiteral("Настроил: ____________________ / ____________________ /"));
    AddLabel(QStringLiteral("lblAccepted"), 140, signTop,
             QStringLiteral("Принял: ____________________ / ____________________ /"));
}

void TRepCommissioning::Fill(const TCommissioningRecord &record)
{
    m_identity[0]->SetText(QString::number(record.Address));
    // The plant number is padded with zeros to five digits, so 42 prints as "00042"; longer
    // numbers keep all their digits.
    m_identity[1]->SetText(QStringLiteral("%1").arg(record.PlantNumber, 5, 10, QLatin1Char('0')));
    m_identity[2]->SetText(record.DeviceType);
    m_identity[3]->SetText(QString::number(record.HardVersion));
    m_identity[4]->SetText(QString::number(record.SoftVersion));
    for (int r = 0; r < kRows; ++r) {
        // This points at the row's first cell in m_rows, so row[c] addresses the five cells of row
        // r.
        TReportLabel **row = &m_rows[std::size_t(r * 5)];
        if (r >= int(record.Values.size())) {
            for (int c = 0; c < 5; ++c)
                row[c]->SetText(QString());
            continue;
        }
        const TSetupOutcome &o = record.Values[std::size_t(r)];
        row[0]->SetText(o.Caption);
        row[1]->SetText(Number(o.Before));
        row[2]->SetText(Number(o.Wanted));
        // The read-back value is shown when confirmed or when it is nonzero. An unconfirmed
        // attempt that read nothing shows an empty cell rather than 0.
        row[3]->SetText(o.Confirmed || o.ReadBack != 0 ? Number(o.ReadBack) : QString());
        // A confirmed row reads "записано, подтверждено" if it was written and "без изменений" if
        // not; an unconfirmed row shows the record's failure text.
        row[4]->SetText(o.Confirmed ? (o.Written ? QStringLiteral("записано, подтверждено")
                                                 : QStringLiteral("без изменений"))
                                    : o.Failure);
    }
    // With no polls the check counts as not made and the three level cells stay empty. Otherwise
    // each level gets one decimal, and the difference is mean minus expected: 1000.4 and 1000.0
    // give 0.4.
    m_check[0]->SetText(record.Polls > 0 ? QString::number(record.Polls)
                                         : QStringLiteral("не проводилась"));
    m_check[1]->SetText(record.Polls > 0 ? FloatToStrF(record.Expected, ffFixed, 15, 1)
                                         : QString());
    m_check[2]->SetText(record.Polls > 0 ? FloatToStrF(record.MeanLevel, ffFixed, 15, 1)
                                         : QString());
    m_check[3]->SetText(record.Polls > 0
                            ? FloatToStrF(record.MeanLevel - record.Expected, ffFixed, 15, 1)
                            : QString());
    m_file->SetText(record.ParameterFile);
}

} // namespace tals
