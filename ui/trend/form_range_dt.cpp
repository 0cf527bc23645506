/*
 * Builds the "Временной диапазон" dialog and runs it for a range. The constructor lays out two
 * date-and-time groups, the interval list and the buttons, then wires the pickers and the list to
 * each other. SetRange fills the pickers from a range, Start and Stop read them back, and accept
 * refuses a reversed range. The flag m_setting marks picker and list changes made by code, so that
 * the interval list and the pickers do not keep resetting each other. RunRangeDialog does the
 * whole round trip and writes the bounds back only on OK.
 */
#include "ui/trend/form_range_dt.h"

#include "platform/dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tals {

namespace {

// One second in TDateTime day units. SetRange treats any time part below this as "no time given"
// and puts the current time of day there instead.
constexpr double kOneSecond = 1.0 / SecondsPerDay;

// Builds one titled group with a date editor and a time editor, and hands both editors back
// through the reference arguments so the dialog can keep them. The calendar popup is off, so the
// date is edited in place.
QGroupBox *PeriodGroup(const QString &title, const char *name, QDateEdit *&date, QTimeEdit *&time)
{
    auto *group = new QGroupBox(title);
    group->setObjectName(QLatin1String(name));
    date = new QDateEdit;
    date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    date->setCalendarPopup(false);
    time = new QTimeEdit;
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Дата:"), date);
    form->addRow(QStringLiteral("Время:"), time);
    return group;
}

QTime TimeOfDay(TDateTime t)
{
    // The fraction of a day is rounded to whole milliseconds. The modulo keeps a value that rounds
    // up to a full day in range: 0.9999999999 of a day gives 86400000 ms, which becomes 0, that is
    // 00:00:00.
    return QTime::fromMSecsSinceStartOfDay(int(std::llround(TimeOf(t) * MSecsPerDay)) % 86400000);
}

} // namespace

TFormRangeDT::TFormRangeDT(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormRangeDT"));
    setWindowTitle(QStringLiteral("Временной диапазон"));
    // The dialog cannot be resized. The layout's SetFixedSize constraint below keeps it at its
    // size hint.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    QGroupBox *start =
        PeriodGroup(QStringLiteral(" Начало периода "), "gbStart", dtpStartDate, dtpStartTime);
    QGroupBox *stop =
        PeriodGroup(QStringLiteral(" Конец периода "), "gbStop", dtpStopDate, dtpStopTime);
    dtpStartDate->setObjectName(QStringLiteral("dtpStartDate"));
    dtpStartTime->setObjectName(QStringLiteral("dtpStartTime"));
    dtpStopDate->setObjectName(QStringLiteral("dtpStopDate"));
    dtpStopTime->setObjectName(QStringLiteral("dtpStopTime"));

    auto *interval = new QGroupBox(QStringLiteral("Интервал"));
    interval->setObjectName(QStringLiteral("gbInterval"));
    cbInterval = new QComboBox;
    cbInterval->setObjectName(QStringLiteral("cbInterval"));
    cbInterval->addItems({QStringLiteral("Произвольный период"), QStringLiteral("Сутки"),
                          QStringLiteral("Неделя"), QStringLiteral("Месяц"),
                          QStringLiteral("Год")});
    (new QVBoxLayout(interval))->addWidget(cbInterval);

    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отменить"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TFormRangeDT::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TFormRangeDT::reject);

    auto *periods = new QHBoxLayout;
    periods->addWidget(start);
    periods->addWidget(stop);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(periods);
    layout->addWidget(interval);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected last, so building the widgets fires none of these handlers. From here on a hand
    // edit of any picker sets the list back to "Произвольный период".
    connect(cbInterval, &QComboBox::currentIndexChanged, this, &TFormRangeDT::OnIntervalChosen);
    for (QDateEdit *d : {dtpStartDate, dtpStopDate})
        connect(d, &QDateEdit::dateChanged, this, &TFormRangeDT::OnPickerEdited);
    for (QTimeEdit *t : {dtpStartTime, dtpStopTime})
        connect(t, &QTimeEdit::timeChanged, this, &TFormRangeDT::OnPickerEdited);
}

// Example: with start = 0 and now = 10.03 14:25, the start picker shows 09.03 14:25. The whole
// fill runs with m_setting set, so OnPickerEdited leaves the list alone, and the list ends on
// index 0.
void TFormRangeDT::SetRange(TDateTime start, TDateTime stop, TDateTime now)
{
    m_setting = true;
    const TDateTime today = DateOf(now);
    dtpStartDate->setDate(ToQDate(DateOf(start) != 0 ? DateOf(start) : today - 1));
    dtpStartTime->setTime(TimeOf(start) >= kOneSecond ? TimeOfDay(start) : TimeOfDay(now));
    dtpStopDate->setDate(ToQDate(DateOf(stop) != 0 ? DateOf(stop) : today));
    dtpStopTime->setTime(TimeOf(stop) >= kOneSecond ? TimeOfDay(stop) : TimeOfDay(now));
    cbInterval->setCurrentIndex(0);
    m_setting = false;
}

// The picked date as whole days, plus the time picker's milliseconds scaled by MSecsPerDay.
TDateTime TFormRangeDT::Start() const
{
    const QDate d = dtpStartDate->date();
    return EncodeDate(d.year(), d.month(), d.day()) +
           dtpStartTime->time().msecsSinceStartOfDay() / MSecsPerDay;
}

TDateTime TFormRangeDT::Stop() const
{
    const QDate d = dtpStopDate->date();
    return EncodeDate(d.year(), d.month(), d.day()) +
           dtpStopTime->time().msecsSinceStartOfDay() / MSecsPerDay;
}

// Index 0 ("Произвольный период") changes nothing. Indices 1 to 4 move the start date back from
// the stop date by 1, 7, 30 or 365 days and copy the stop time. Example: stop 10.03 12:00 with
// "Неделя" gives start 03.03 12:00. m_setting keeps these picker changes from sending the list
// back to index 0.
void TFormRangeDT::OnIntervalChosen(int index)
{
    static const int days[] = {0, 1, 7, 30, 365};
    if (m_setting || index <= 0 || index > 4)
        return;
    m_setting = true;
    dtpStartDate->setDate(dtpStopDate->date().addDays(-days[index]));
    dtpStartTime->setTime(dtpStopTime->time());
    m_setting = false;
}

// A hand edit of any picker means the range no longer matches the chosen interval, so the list
// returns to index 0. Changes made by code are skipped.
void TFormRangeDT::OnPickerEdited()
{
    if (m_setting)
        return;
    m_setting = true;
    cbInterval->setCurrentIndex(0);
    m_setting = false;
}

void TFormRangeDT::accept()
{
    // Only a start later than the stop is refused. Equal bounds are accepted. The dialog stays
    // open after the message.
    if (Start() > Stop()) {
        Dialogs().Message(QStringLiteral("Неверный диапазон"), TDialogIcon::None,
                          AttentionCaption());
        return;
    }
    QDialog::accept();
}

// The pickers are filled relative to the current time, and the dialog is centred on its screen's
// available area. On cancel, start and stop are left untouched.
bool RunRangeDialog(TDateTime &start, TDateTime &stop)
{
    TFormRangeDT dialog;
    dialog.SetRange(start, stop, Now());
    dialog.adjustSize();
    if (QScreen *screen = dialog.screen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    start = dialog.Start();
    stop = dialog.Stop();
    return true;
}

} // namespace tals
