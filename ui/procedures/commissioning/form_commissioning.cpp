/*
 * Runs a nine-step set-up wizard for the device: find it at an address, read all its registers,
 * edit tank heights, current output, damping, plant number and address, write the differing values
 * with read-back, poll the readings against an expected level, then save a parameter file and a
 * certificate. One page per step sits in a stacked widget whose index is the step number; Next
 * asks CheckStep whether the current step is done, advances, and lets Enter prepare the new page.
 * The flags m_found, m_read, m_written and m_checked gate the steps, and m_record gathers
 * identity, write outcomes and poll means for the certificate. TTankDrawing sketches the tank from
 * Hmax, Lmax and an optional level.
 */
#include "ui/procedures/commissioning/form_commissioning.h"

#include "device/command_table.h"
#include "device/tals352.h"
#include "platform/dialogs.h"
#include "platform/number_format.h"
#include "ui/application/application.h"
#include "ui/application/main_services.h"
#include "ui/application/main_window.h"
#include "ui/application/user_guide.h"
#include "ui/application/window_position.h"
#include "ui/controls/edit_num.h"
#include "ui/controls/ini_combo_box.h"
#include "ui/controls/param_str.h"
#include "ui/reports/reports.h"

#include <QCloseEvent>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tals {

namespace {

// Indexed by step number, so the order must match the order the pages are added to m_pages.
const char *const kStepTitles[TFormCommissioning::stCount] = {
    "Прибор",          "Чтение регистров",   "Резервуар",
    "Токовый выход",   "Демпфирование",      "Заводской номер и адрес",
    "Запись в прибор", "Проверка показаний", "Файл параметров и свидетельство"};

// The groups read before anything is set, so that the set-up and the file
// start from the device's own values.
struct TReadGroup
{
    quint8 Code;
    const char *Caption;
};
// ReadAll runs these in this order and keeps going after a failed group, so the summary lists
// every group.
const TReadGroup kReadGroups[] = {
    {cmd::ReadUserRegisters, "Пользовательские регистры"},
    {cmd::ReadCommonServiceRegisters, "Общие сервисные регистры"},
    {cmd::ReadServiceRegisters1, "Сервисные регистры - 1"},
    {cmd::ReadServiceRegisters2, "Сервисные регистры - 2"},
    {cmd::ReadFunctionalRegisters, "Функциональные регистры"},
    {cmd::ReadCountBadZones, "Количество плохих зон"},
    {cmd::ReadBadZones, "Плохие зоны"},
};

// The edit takes its range from the property's limits; callers may narrow it afterwards, as the
// address edits do with 1 to 247.
TEditNum *NumberEdit(const char *name, TProp property, int decimals)
{
    const TPropertyInfo &p = PropertyInfo(property);
    auto *edit = new TEditNum;
    edit->setObjectName(QLatin1String(name));
    edit->SetFormat(ffFixed);
    edit->SetDigits(decimals);
    edit->SetRange(p.Min, p.Max);
    edit->setMaximumWidth(140);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QLabel *WrappedLabel(const QString &text = QString())
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Millimetre values are shown with one decimal everywhere on the page and in the drawing.
QString Mm(double value)
{
    return FloatToStrF(value, ffFixed, 15, 1);
}

} // namespace

// ---- the drawing of the tank ----

TTankDrawing::TTankDrawing(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pbTank"));
    setMinimumSize(330, 260);
}

// A negative level means no reading; the drawing then fills up to Lmax in a paler colour.
void TTankDrawing::SetTank(double hmax, double lmax, double level)
{
    m_hmax = hmax;
    m_lmax = lmax;
    m_level = level;
    update();
}

void TTankDrawing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    // The tank leaves 34 pixels above for the flange and transducer and 20 below; the y mapping
    // turns a height above the bottom into a pixel row, e.g. at widget height 260 the tank spans
    // 206 pixels, so with Hmax 5000 a level of 2500 lands at 240 - 103 = 137.
    const QRectF tank(10, 34, 90, height() - 54);
    // Hmax is held at least 1 so an empty or zero height cannot divide by zero.
    const double hmax = std::max(m_hmax, 1.0);
    auto y = [&](double fromBottom) { return tank.bottom() - tank.height() * fromBottom / hmax; };

    // Flange and transducer on top.
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.drawRect(QRectF(tank.center().x() - 30, tank.top() - 8, 60, 8));
    p.drawRect(QRectF(tank.center().x() - 8, tank.top() - 26, 16, 18));
    // The product up to the level (Lmax when no level was read).
    const double level = m_level >= 0 ? std::min(m_level, hmax) : std::min(m_lmax, hmax);
    p.setPen(Qt::NoPen);
    // Alpha 220 for a measured level, 90 for the Lmax placeholder fill.
    p.setBrush(QColor(0x46, 0x82, 0xC8, m_level >= 0 ? 220 : 90));
    p.drawRect(QRectF(tank.left(), y(level), tank.width(), tank.bottom() - y(level)));
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(tank);

    // The measures beside it.
    p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    // The dashed line marks Lmax and runs a little past the right wall to meet its caption.
    p.drawLine(QPointF(tank.left(), y(std::min(m_lmax, hmax))),
               QPointF(tank.right() + 10, y(std::min(m_lmax, hmax))));
    p.setPen(Qt::black);
    const double x = tank.right() + 14;
    p.drawText(QPointF(x, tank.top() + 4), QStringLiteral("Фланец"));
    p.drawText(QPointF(x, tank.bottom()), QStringLiteral("Дно: Hmax %1 мм").arg(Mm(m_hmax)));
    p.drawText(QPointF(x, y(std::min(m_lmax, hmax)) + 4),
               QStringLiteral("Hу max %1 мм").arg(Mm(m_lmax)));
    // Level and free space are written only with a reading; free space is Lmax minus level and may
    // be negative if the level is above Lmax.
    if (m_level >= 0) {
        p.drawText(QPointF(x, y(level) + 18), QStringLiteral("Уровень %1 мм").arg(Mm(m_level)));
        p.drawText(QPointF(x, (tank.top() + y(level)) / 2 + 4),
                   QStringLiteral("Свободное пр-во %1 мм").arg(Mm(m_lmax - m_level)));
    }
}

// ---- the window ----

TFormCommissioning::TFormCommissioning(TApplication &app, TMainWindow &main, QWidget *parent)
    : QWidget(parent, Qt::Window), m_app(app), m_main(main), m_model(*app.Model())
{
    setObjectName(QStringLiteral("FormCommissioning"));
    setWindowTitle(QStringLiteral("Мастер настройки прибора"));
    SetHelpChapter(this, QStringLiteral("55-setup-wizard"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_lblStep = new QLabel;
    m_lblStep->setObjectName(QStringLiteral("lblStep"));
    QFont bold = m_lblStep->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_lblStep->setFont(bold);
    m_lblProblem = WrappedLabel();
    m_lblProblem->setObjectName(QStringLiteral("lblProblem"));
    m_lblProblem->setStyleSheet(QStringLiteral("color: #b00000"));

    m_pages = new QStackedWidget;
    // Pages are added in step order, so a page's index equals its step and ShowStep can select it
    // by number.
    m_pages->addWidget(BuildDevicePage());
    m_pages->addWidget(BuildReadPage());
    m_pages->addWidget(BuildTankPage());
    m_pages->addWidget(BuildCurrentOutputPage());
    m_pages->addWidget(BuildDampingPage());
    m_pages->addWidget(BuildIdentityPage());
    m_pages->addWidget(BuildWritePage());
    m_pages->addWidget(BuildCheckPage());
    m_pages->addWidget(BuildSavePage());

    m_btnBack = new QPushButton(QStringLiteral("< Назад"));
    m_btnBack->setObjectName(QStringLiteral("btnBack"));
    m_btnNext = new QPushButton(QStringLiteral("Далее >"));
    m_btnNext->setObjectName(QStringLiteral("btnNext"));
    m_btnNext->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("btnClose"));
    connect(m_btnBack, &QPushButton::clicked, this, &TFormCommissioning::Back);
    // On the last step the same button reads "Готово" and closes the window instead of checking
    // anything.
    connect(m_btnNext, &QPushButton::clicked, this, [this] {
        if (m_step == stSave)
            this->close();
        else
            Next();
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnBack);
    buttons->addWidget(m_btnNext);
    buttons->addSpacing(20);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblStep);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_lblProblem);
    layout->addLayout(buttons);

    resize(720, 520);
    RestoreWindowPlacement(*this);
    // Starting at the first step also sets the title, the buttons and an empty problem text.
    ShowStep(stDevice);
}

TRepCommissioning &TFormCommissioning::Report()
{
    // The certificate report is taken from the application's report registry by its type.
    return m_app.Reports().Get<TRepCommissioning>();
}

QString TFormCommissioning::Problem() const
{
    return m_lblProblem->text();
}

bool TFormCommissioning::Execute(quint8 code, const QString &text, int attempts)
{
    // All device traffic goes through the main window, which repeats a failing command up to the
    // given number of attempts.
    return m_main.ExecuteWithRetries(code, text, attempts);
}

// ---- pages ----

QWidget *TFormCommissioning::BuildDevicePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsDevice"));
    m_enAddress = NumberEdit("enAddress", TProp::SystemAddress, 0);
    m_enAddress->SetRange(1, 247);
    // A model address of 0 is shown as 1, the lowest valid address.
    m_enAddress->SetValue(std::max(1, int(m_model.SystemAddress())));
    m_enAddress->setToolTip(QStringLiteral("Системный адрес, по которому прибор отвечает сейчас"));
    auto *find = new QPushButton(QStringLiteral("Найти прибор"));
    find->setObjectName(QStringLiteral("btnFind"));
    auto *scan = new QPushButton(QStringLiteral("Сканирование..."));
    scan->setObjectName(QStringLiteral("btnScan"));
    connect(find, &QPushButton::clicked, this, &TFormCommissioning::FindDevice);
    // After the main window's scan the edit takes whatever address the model then holds.
    connect(scan, &QPushButton::clicked, this, [this] {
        m_main.ExecuteAction(QStringLiteral("actFormScanShow"));
        m_enAddress->SetValue(m_model.SystemAddress());
    });
    m_lblIdentity = WrappedLabel(QStringLiteral("Прибор ещё не найден."));
    m_lblIdentity->setObjectName(QStringLiteral("lblIdentity"));

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Системный адрес прибора, от 1 до 247")));
    row->addWidget(m_enAddress);
    row->addWidget(find);
    row->addWidget(scan);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(WrappedLabel(QStringLiteral(
        "Подключите новый прибор к линии. Укажите его адрес (у нового прибора обычно 1) и "
        "нажмите \"Найти прибор\"; адрес неизвестен - \"Сканирование...\".")));
    layout->addLayout(row);
    layout->addWidget(m_lblIdentity);
    layout->addStretch(1);
    return page;
}

QWidget *TFormCommissioning::BuildReadPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsRead"));
    auto *read = new QPushButton(QStringLiteral("Считать все регистры"));
    read->setObjectName(QStringLiteral("btnReadAll"));
    connect(read, &QPushButton::clicked, this, &TFormCommissioning::ReadAll);
    m_lblRead = WrappedLabel();
    m_lblRead->setObjectName(QStringLiteral("lblRead"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(WrappedLabel(QStringLiteral(
        "Все регистры прибора считываются, чтобы следующие шаги начинались со значений прибора, "
        "а файл параметров хранил его значения.")));
    layout->addWidget(read, 0, Qt::AlignLeft);
    layout->addWidget(m_lblRead);
    layout->addStretch(1);
    return page;
}

QWidget *TFormCommissioning::BuildTankPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsTank"));
    m_enHmax = NumberEdit("enHmax", TProp::Hmax, 1);
    m_enLmax = NumberEdit("enLmax", TProp::Lmax, 1);
    // The drawing follows the edits only when an edit is finished, and without a level.
    connect(m_enHmax, &TEditNum::FinishEdit, this, &TFormCommissioning::UpdateTank);
    connect(m_enLmax, &TEditNum::FinishEdit, this, &TFormCommissioning::UpdateTank);
    m_tank = new TTankDrawing;
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Hmax - от фланца до дна, мм"), m_enHmax);
    form->addRow(QStringLiteral("Hу max - наибольший измеряемый уровень, мм"), m_enLmax);
    auto *left = new QVBoxLayout;
    left->addWidget(WrappedLabel(QStringLiteral(
        "Высота резервуара от фланца прибора до дна и наибольший уровень продукта, который "
        "должен измеряться (не выше Hmax).")));
    left->addLayout(form);
    left->addStretch(1);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addWidget(m_tank);
    return page;
}

QWidget *TFormCommissioning::BuildCurrentOutputPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsCurrentOutput"));
    // Each list is loaded from the parameter list of its property; the item index is used as the
    // device value in both directions, by ReadAll and by Plan.
    auto list = [](const char *name, const char *property) {
        auto *box = new TiniComboBox;
        box->setObjectName(QLatin1String(name));
        LoadParameterList(*box, QLatin1String(property));
        box->setMinimumWidth(260);
        return box;
    };
    m_icbInput = list("icbCurrentOutput_Input", "CurrentOutput_Input");
    m_icbRange = list("icbCurrentOutput_Range", "CurrentOutput_Range");
    m_icbErrorValue = list("icbCurrentOutput_ErrorValue", "CurrentOutput_ErrorValue");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Исходные данные токового выхода"), m_icbInput);
    form->addRow(QStringLiteral("Диапазон токового выхода"), m_icbRange);
    form->addRow(QStringLiteral("Значение тока при ошибке"), m_icbErrorValue);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(WrappedLabel(
        QStringLiteral("Что передаёт токовый выход, в каком диапазоне и какой ток он выдаёт при "
                       "ошибке измерения.")));
    layout->addLayout(form);
    layout->addStretch(1);
    return page;
}

QWidget *TFormCommissioning::BuildDampingPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsDamping"));
    m_enKKalman = NumberEdit("enKKalman", TProp::KKalman, 2);
    m_enSpeed = NumberEdit("enSpeed", TProp::Speed, 4);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Коэффициент сглаживания, от 0,01 до 1"), m_enKKalman);
    form->addRow(QStringLiteral("Скорость изменения уровня продукта, мм/с"), m_enSpeed);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(WrappedLabel(QStringLiteral(
        "Меньший коэффициент сглаживания успокаивает показания на волнующейся поверхности, но "
        "замедляет их; скорость - наибольшая скорость наполнения или опорожнения.")));
    layout->addLayout(form);
    layout->addStretch(1);
    return page;
}

QWidget *TFormCommissioning::BuildIdentityPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsIdentity"));
    m_enPlantNumber = NumberEdit("enPlantNumber", TProp::PlantNumber, 0);
    // 0 to 65535 keeps the plant number within a quint16.
    m_enPlantNumber->SetRange(0, 65535);
    m_enNewAddress = NumberEdit("enNewAddress", TProp::SystemAddress, 0);
    m_enNewAddress->SetRange(1, 247);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Заводской номер, от 0 до 65535"), m_enPlantNumber);
    form->addRow(QStringLiteral("Системный адрес на линии, от 1 до 247"), m_enNewAddress);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(WrappedLabel(QStringLiteral(
        "Заводской номер прибора и адрес, по которому он будет отвечать. Новый адрес "
        "проверяется: другой прибор на нём не должен отвечать. Адрес записывается последним.")));
    layout->addLayout(form);
    layout->addStretch(1);
    return page;
}

QWidget *TFormCommissioning::BuildWritePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsWrite"));
    // Column 3 starts empty in FillPlanTable and is filled per row by WriteSetup.
    m_acgPlan = new QTableWidget(0, 4);
    m_acgPlan->setObjectName(QStringLiteral("acgPlan"));
    m_acgPlan->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("В приборе"),
                                          QStringLiteral("Задано"), QStringLiteral("Результат")});
    m_acgPlan->verticalHeader()->hide();
    m_acgPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_acgPlan->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_acgPlan->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    auto *write = new QPushButton(QStringLiteral("Записать"));
    write->setObjectName(QStringLiteral("btnWrite"));
    connect(write, &QPushButton::clicked, this, &TFormCommissioning::WriteSetup);
    m_lblWrite = WrappedLabel();
    m_lblWrite->setObjectName(QStringLiteral("lblWrite"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(WrappedLabel(QStringLiteral(
        "Записываются только отличающиеся значения; каждое значение считывается обратно.")));
    layout->addWidget(m_acgPlan, 1);
    layout->addWidget(write, 0, Qt::AlignLeft);
    layout->addWidget(m_lblWrite);
    return page;
}

QWidget *TFormCommissioning::BuildCheckPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsCheck"));
    m_enExpected = NumberEdit("enExpected", TProp::Lmax, 1);
    // The expected level borrows Lmax's format but gets a wider range of 0 to 30000.
    m_enExpected->SetRange(0, 30000);
    m_sePolls = new QSpinBox;
    m_sePolls->setObjectName(QStringLiteral("sePolls"));
    m_sePolls->setRange(1, 100);
    m_sePolls->setValue(5);
    auto *poll = new QPushButton(QStringLiteral("Опросить"));
    poll->setObjectName(QStringLiteral("btnPoll"));
    connect(poll, &QPushButton::clicked, this, &TFormCommissioning::CheckReadings);
    m_acgReadings = new QTableWidget(0, 3);
    m_acgReadings->setObjectName(QStringLiteral("acgReadings"));
    m_acgReadings->setHorizontalHeaderLabels({QStringLiteral("Расстояние, мм"),
                                              QStringLiteral("Уровень, мм"),
                                              QStringLiteral("Св. пространство, мм")});
    m_acgReadings->verticalHeader()->setDefaultSectionSize(22);
    m_acgReadings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_acgReadings->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_lblCheck = WrappedLabel();
    m_lblCheck->setObjectName(QStringLiteral("lblCheck"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Уровень, который должен быть, мм"), m_enExpected);
    form->addRow(QStringLiteral("Число опросов"), m_sePolls);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(poll, 0, Qt::AlignLeft);
    layout->addWidget(m_acgReadings, 1);
    layout->addWidget(m_lblCheck);
    return page;
}

QWidget *TFormCommissioning::BuildSavePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsSave"));
    auto *save = new QPushButton(QStringLiteral("Сохранить файл параметров"));
    save->setObjectName(QStringLiteral("btnSaveParameters"));
    auto *pdf = new QPushButton(QStringLiteral("Свидетельство в PDF..."));
    pdf->setObjectName(QStringLiteral("btnCertificatePdf"));
    auto *print = new QPushButton(QStringLiteral("Печать свидетельства..."));
    print->setObjectName(QStringLiteral("btnCertificatePrint"));
    connect(save, &QPushButton::clicked, this, &TFormCommissioning::SaveParameters);
    connect(pdf, &QPushButton::clicked, this, &TFormCommissioning::ChooseCertificate);
    connect(print, &QPushButton::clicked, this, &TFormCommissioning::PrintCertificate);
    m_lblFile = WrappedLabel();
    m_lblFile->setObjectName(QStringLiteral("lblFile"));
    m_lblCertificate = WrappedLabel();
    m_lblCertificate->setObjectName(QStringLiteral("lblCertificate"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(WrappedLabel(QStringLiteral(
        "Прибор настроен. Сохраните его параметры в файл и оформите свидетельство о настройке.")));
    layout->addWidget(save, 0, Qt::AlignLeft);
    layout->addWidget(m_lblFile);
    auto *row = new QHBoxLayout;
    row->addWidget(pdf);
    row->addWidget(print);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(m_lblCertificate);
    layout->addStretch(1);
    return page;
}

// ---- moving between steps ----

void TFormCommissioning::ShowStep(int step)
{
    // Out-of-range numbers are clamped to the first or last step; moving to a step also clears any
    // earlier problem text.
    m_step = std::clamp(step, 0, stCount - 1);
    m_pages->setCurrentIndex(m_step);
    m_lblStep->setText(QStringLiteral("Шаг %1 из %2. %3")
                           .arg(m_step + 1)
                           .arg(int(stCount))
                           .arg(QString::fromUtf8(kStepTitles[m_step])));
    m_btnBack->setEnabled(m_step > 0);
    m_btnNext->setText(m_step == stSave ? QStringLiteral("Готово") : QStringLiteral("Далее >"));
    m_lblProblem->clear();
}

void TFormCommissioning::Refuse(const QString &problem)
{
    m_lblProblem->setText(problem);
}

bool TFormCommissioning::Next()
{
    // A step that is not done keeps the wizard where it is and shows why; only a passed step moves
    // on and runs Enter.
    const QString problem = CheckStep(m_step);
    if (!problem.isEmpty()) {
        Refuse(problem);
        return false;
    }
    ShowStep(m_step + 1);
    Enter(m_step);
    return true;
}

void TFormCommissioning::Back()
{
    // Going back neither checks nor re-enters a step, so its page keeps what the user left there.
    if (m_step > 0)
        ShowStep(m_step - 1);
}

// What a step shows when it is reached.
void TFormCommissioning::Enter(int step)
{
    switch (step) {
    case stRead:
        // The registers are read automatically on the first visit only; after a successful read
        // the step shows the earlier result.
        if (!m_read)
            ReadAll();
        break;
    case stTank:
        UpdateTank();
        break;
    case stWrite:
        FillPlanTable();
        break;
    case stCheck:
        // An unset expected level is prefilled with the level the model last holds.
        if (m_enExpected->Value() == 0)
            m_enExpected->SetValue(m_model.LevelBusy().Output().ToDouble());
        break;
    default:
        break;
    }
}

QString TFormCommissioning::CheckStep(int step)
{
    // The plan is rebuilt from the edits on every check; valueProblem returns an empty text for a
    // property the plan does not hold.
    const TSetupPlan plan = Plan();
    auto valueProblem = [&](TProp p) {
        for (const TSetupValue &v : plan.Values)
            if (v.Property == p)
                return SetupValueProblem(m_model, plan, v);
        return QString();
    };
    switch (step) {
    case stDevice:
        return m_found ? QString()
                       : QStringLiteral("Прибор не найден: нажмите \"Найти прибор\" или "
                                        "\"Сканирование...\".");
    case stRead:
        return m_read ? QString()
                      : QStringLiteral("Регистры прибора не считаны: нажмите \"Считать все "
                                       "регистры\".");
    case stTank:
        for (TProp p : {TProp::Hmax, TProp::Lmax})
            if (const QString problem = valueProblem(p); !problem.isEmpty())
                return problem;
        return QString();
    case stCurrentOutput:
        for (const TiniComboBox *box : {m_icbInput, m_icbRange, m_icbErrorValue})
            if (box->currentIndex() < 0)
                return QStringLiteral("Выберите значение в каждом списке.");
        return QString();
    case stDamping:
        for (TProp p : {TProp::KKalman, TProp::Speed})
            if (const QString problem = valueProblem(p); !problem.isEmpty())
                return problem;
        return QString();
    case stIdentity: {
        const int target = int(std::lround(m_enNewAddress->Value()));
        // Keeping the present address needs no probe.
        if (target == m_model.SystemAddress())
            return QString();
        // Another device at the target would answer together with this one.
        const quint8 old = m_model.SystemAddress();
        const quint16 plant = m_model.PlantNumber();
        // The probe briefly points the model at the target address with one attempt and restores
        // address and plant number afterwards, so the model still describes this device; any
        // answer counts as an occupied address.
        m_model.SetSystemAddress(quint8(target));
        const bool occupied = Execute(cmd::ReadSignature1, QStringLiteral("Проверка адреса"), 1);
        m_model.SetSystemAddress(old);
        m_model.SetPlantNumber(plant);
        return occupied ? QStringLiteral("По адресу %1 отвечает другой прибор. Выберите "
                                         "свободный адрес.")
                              .arg(target)
                        : QString();
    }
    case stWrite:
        return m_written ? QString()
                         : QStringLiteral("Значения не записаны или не подтверждены: нажмите "
                                          "\"Записать\".");
    case stCheck:
        return m_checked ? QString()
                         : QStringLiteral("Показания не проверены: нажмите \"Опросить\".");
    default:
        return QString();
    }
}

// ---- the steps' work ----

void TFormCommissioning::FindDevice()
{
    // A new search drops both flags, so a different device must also have its registers read
    // again.
    m_found = false;
    m_read = false;
    m_model.SetSystemAddress(quint8(std::lround(m_enAddress->Value())));
    // All three signature reads must answer; the first failure stops the search and leaves m_found
    // false.
    for (quint8 code : {cmd::ReadSignature1, cmd::ReadSignature2, cmd::ReadSignature3}) {
        if (!Execute(code, QStringLiteral("Считать сигнатуру прибора"))) {
            m_lblIdentity->setText(QStringLiteral("По адресу %1 прибор не отвечает.")
                                       .arg(int(m_model.SystemAddress())));
            m_main.RefreshAllWindows();
            return;
        }
    }
    TTals35xISignature s;
    m_model.GetSignature(s);
    m_lblIdentity->setText(QStringLiteral("Найден прибор по адресу %1:\n%2 %3, заводской номер "
                                          "%4, аппаратная версия %5, программная версия %6")
                               .arg(int(m_model.SystemAddress()))
                               .arg(s.DeviceName.trimmed(), s.DeviceType.trimmed(),
                                    s.PlantNumber.trimmed(), s.HardVersion.trimmed(),
                                    s.SoftVersion.trimmed()));
    m_found = true;
    m_lblProblem->clear();
    m_main.RefreshAllWindows();
}

void TFormCommissioning::ReadAll()
{
    QStringList lines;
    // m_read ends true only if every group was read; the loop still tries the rest after a
    // failure.
    m_read = true;
    for (const TReadGroup &g : kReadGroups) {
        const bool ok = Execute(g.Code, QString::fromUtf8(g.Caption));
        lines << QStringLiteral("%1: %2").arg(QString::fromUtf8(g.Caption),
                                              ok ? QStringLiteral("считаны")
                                                 : QStringLiteral("не считаны"));
        m_read = m_read && ok;
    }
    m_lblRead->setText(lines.join(QLatin1Char('\n')));
    m_main.RefreshAllWindows();
    if (!m_read)
        return;
    // What follows starts from the device's values.
    m_enHmax->SetValue(m_model.Hmax());
    m_enLmax->SetValue(m_model.Lmax());
    m_icbInput->setCurrentIndex(m_model.CurrentOutput_Input());
    m_icbRange->setCurrentIndex(m_model.CurrentOutput_Range());
    m_icbErrorValue->setCurrentIndex(m_model.CurrentOutput_ErrorValue());
    m_enKKalman->SetValue(m_model.KKalman());
    m_enSpeed->SetValue(m_model.Speed());
    m_enPlantNumber->SetValue(m_model.PlantNumber());
    m_enNewAddress->SetValue(m_model.SystemAddress());
    TakeIdentity(m_record, m_model);
    m_lblProblem->clear();
}

TSetupPlan TFormCommissioning::Plan() const
{
    TSetupPlan plan;
    // The values keep this fixed order; FillPlanTable lists them in it and appends plant number
    // and address last.
    plan.Values = {{TProp::Hmax, m_enHmax->Value()},
                   {TProp::Lmax, m_enLmax->Value()},
                   {TProp::CurrentOutput_Input, double(m_icbInput->currentIndex())},
                   {TProp::CurrentOutput_Range, double(m_icbRange->currentIndex())},
                   {TProp::CurrentOutput_ErrorValue, double(m_icbErrorValue->currentIndex())},
                   {TProp::KKalman, m_enKKalman->Value()},
                   {TProp::Speed, m_enSpeed->Value()}};
    plan.PlantNumber = int(std::lround(m_enPlantNumber->Value()));
    plan.NewAddress = int(std::lround(m_enNewAddress->Value()));
    return plan;
}

void TFormCommissioning::FillPlanTable()
{
    const TSetupPlan plan = Plan();
    m_acgPlan->setRowCount(0);
    auto add = [this](const QString &caption, double device, double wanted) {
        const int row = m_acgPlan->rowCount();
        m_acgPlan->insertRow(row);
        const QString texts[4] = {
            caption, FloatToStrF(device, ffGeneral, 7, 0), FloatToStrF(wanted, ffGeneral, 7, 0),
            float(device) == float(wanted) ? QStringLiteral("без изменений")
                                           : QStringLiteral("будет записано")};
        for (int c = 0; c < 4; ++c)
            m_acgPlan->setItem(row, c, new QTableWidgetItem(texts[c]));
    };
    for (const TSetupValue &v : plan.Values) {
        const TPropertyInfo &p = PropertyInfo(v.Property);
        // The property's caption is preferred, its plain name used when it has none.
        add(p.Caption ? QString::fromUtf8(p.Caption) : QString::fromLatin1(p.Name),
            m_model.PropertyAsDouble(v.Property), v.Value);
    }
    add(QStringLiteral("Заводской номер"), m_model.PlantNumber(), *plan.PlantNumber);
    add(QStringLiteral("Системный адрес"), m_model.SystemAddress(), *plan.NewAddress);
    m_acgPlan->resizeColumnsToContents();
    m_acgPlan->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

void TFormCommissioning::WriteSetup()
{
    const TSetupPlan plan = Plan();
    // Any problem in the plan stops the write before a single command is sent.
    const QStringList problems = SetupPlanProblems(m_model, plan);
    if (!problems.isEmpty()) {
        m_lblWrite->setText(QStringLiteral("Ничего не записано:\n") + problems.join('\n'));
        return;
    }
    TSetupSteps steps;
    steps.Execute = [this](quint8 code) {
        return Execute(code, QStringLiteral("Запись настройки прибора"));
    };
    steps.Wait = [this](int ms) { m_app.Clock().Wait(ms); };
    m_record.Values = RunSetup(m_model, plan, steps);
    m_written = SetupSucceeded(m_record.Values);
    // The outer loop walks the outcomes, bounded by both the table rows and the outcome count;
    // each outcome is placed by matching its caption against column 0.
    for (int r = 0; r < m_acgPlan->rowCount() && r < int(m_record.Values.size()); ++r) {
        const TSetupOutcome &o = m_record.Values[std::size_t(r)];
        // The table lists the plan's order; find the row by its caption.
        for (int row = 0; row < m_acgPlan->rowCount(); ++row) {
            if (m_acgPlan->item(row, 0)->text() != o.Caption)
                continue;
            auto *item = new QTableWidgetItem(
                o.Confirmed ? (o.Written ? QStringLiteral("записано, считано %1")
                                               .arg(FloatToStrF(o.ReadBack, ffGeneral, 7, 0))
                                         : QStringLiteral("без изменений, считано %1")
                                               .arg(FloatToStrF(o.ReadBack, ffGeneral, 7, 0)))
                            : o.Failure);
            // Unconfirmed values get their failure text in red.
            if (!o.Confirmed)
                item->setForeground(QColor(0xB0, 0, 0));
            m_acgPlan->setItem(row, 3, item);
        }
    }
    // Only values actually written are counted; unchanged but confirmed ones are not.
    const auto written = std::count_if(m_record.Values.begin(), m_record.Values.end(),
                                       [](const TSetupOutcome &o) { return o.Written; });
    m_lblWrite->setText(m_written ? QStringLiteral("Записано значений: %1; все значения прибора "
                                                   "подтверждены.")
                                        .arg(written)
                                  : QStringLiteral("Не все значения подтверждены: см. таблицу."));
    // The identity is taken again because the write may have changed plant number or address.
    TakeIdentity(m_record, m_model);
    if (m_written)
        m_lblProblem->clear();
    m_main.RefreshAllWindows();
}

void TFormCommissioning::CheckReadings()
{
    m_checked = false;
    m_acgReadings->setRowCount(0);
    const int polls = m_sePolls->value();
    double level = 0;
    double distance = 0;
    int good = 0;
    for (int k = 0; k < polls; ++k) {
        // A poll without an answer is skipped, so the means below cover only answered polls: 5
        // polls with 4 answers of 1000, 1002, 998 and 1000 give a mean of 1000 over 4.
        if (!Execute(cmd::ReadReadings, QStringLiteral("Считать показания"), 1))
            continue;
        const double d = m_model.Distance().Output().ToDouble();
        const double l = m_model.LevelBusy().Output().ToDouble();
        const double f = m_model.LevelFree().Output().ToDouble();
        const int row = m_acgReadings->rowCount();
        m_acgReadings->insertRow(row);
        for (int c = 0; c < 3; ++c)
            m_acgReadings->setItem(row, c, new QTableWidgetItem(Mm(c == 0 ? d : c == 1 ? l : f)));
        level += l;
        distance += d;
        ++good;
    }
    m_main.RefreshAllWindows();
    // With no answers the step stays unchecked and the record keeps its earlier poll figures.
    if (good == 0) {
        m_lblCheck->setText(QStringLiteral("Прибор не ответил ни на один опрос."));
        return;
    }
    m_record.Polls = good;
    m_record.Expected = m_enExpected->Value();
    m_record.MeanLevel = level / good;
    m_record.MeanDistance = distance / good;
    m_lblCheck->setText(QStringLiteral("Ответов %1 из %2. Средний уровень %3 мм, ожидался %4 мм, "
                                       "разница %5 мм.")
                            .arg(good)
                            .arg(polls)
                            .arg(Mm(m_record.MeanLevel), Mm(m_record.Expected),
                                 Mm(m_record.MeanLevel - m_record.Expected)));
    m_checked = true;
    m_lblProblem->clear();
    // The drawing then shows the device's own Hmax and Lmax with the mean level.
    m_tank->SetTank(m_model.Hmax(), m_model.Lmax(), m_record.MeanLevel);
}

void TFormCommissioning::SaveParameters()
{
    TParameterFiles *files = m_app.ParameterFiles();
    // No parameter-file service, or an empty path from it, counts as not saved and leaves the
    // earlier file name in place.
    const QString path = files ? files->Save() : QString();
    if (path.isEmpty()) {
        m_lblFile->setText(QStringLiteral("Файл параметров не сохранён."));
        return;
    }
    m_parameterFile = QDir::toNativeSeparators(path);
    m_record.ParameterFile = m_parameterFile;
    m_lblFile->setText(QStringLiteral("Параметры сохранены в файл ") + m_parameterFile);
}

bool TFormCommissioning::SaveCertificate(const QString &path)
{
    // The identity is refreshed so the certificate shows the device as it is now.
    TakeIdentity(m_record, m_model);
    TRepCommissioning &report = Report();
    report.Fill(m_record);
    const bool saved = report.SaveToPdf(path);
    m_lblCertificate->setText(saved ? QStringLiteral("Свидетельство сохранено в файл ") +
                                          QDir::toNativeSeparators(path)
                                    : QStringLiteral("Свидетельство не сохранено: ") + path);
    return saved;
}

void TFormCommissioning::ChooseCertificate()
{
    // The dialog starts in the parameter file's folder once one was saved, otherwise in the
    // program folder.
    const QString folder =
        m_parameterFile.isEmpty() ? m_app.ProgramDir() : QFileInfo(m_parameterFile).absolutePath();
    const QString name =
        QStringLiteral("Свидетельство-PN%1.pdf").arg(m_record.PlantNumber, 5, 10, QLatin1Char('0'));
    QString path =
        Dialogs().SaveFileName(QStringLiteral("Свидетельство о настройке"),
                               QDir(folder).filePath(name), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // A name typed without an extension gets .pdf appended.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    SaveCertificate(path);
}

void TFormCommissioning::PrintCertificate()
{
    // Printing fills the report the same way as saving, then opens its preview over this window.
    TakeIdentity(m_record, m_model);
    TRepCommissioning &report = Report();
    report.Fill(m_record);
    report.Preview(this);
}

void TFormCommissioning::UpdateTank()
{
    // -1 tells the drawing that no level is known yet.
    m_tank->SetTank(m_enHmax->Value(), m_enLmax->Value(), -1);
}

void TFormCommissioning::closeEvent(QCloseEvent *event)
{
    // The placement is saved on every close, whichever button or key closed the window.
    SaveWindowPlacement(*this);
    QWidget::closeEvent(event);
}

} // namespace tals
