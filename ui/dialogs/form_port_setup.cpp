/*
 * Builds the serial port setup dialog: a settings group of combo boxes filled from fixed choice
 * lists, each showing the value passed in, and an RS-485 group of checks and delays. The port list
 * shows each port with its description while keeping the bare name as item data. Values turns the
 * chosen or typed entry back into a name. ShowPortSetupDialog runs the dialog modally and
 * overwrites the caller's values only on OK. The frame-end note follows the combo box, telling
 * whether the shown rule came from the file, is the default, or will be written after OK.
 */
#include "ui/dialogs/form_port_setup.h"

#include "link/port_diagnostics.h"
#include "ui/application/user_guide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tals {

namespace {

// Fills the list and selects value (matched without regard to case); a value
// outside the list is added so that it survives an unchanged "OK".
void Fill(QComboBox &box, const QStringList &choices, const QString &value)
{
    box.addItems(choices);
    // MatchFixedString compares without case, so "even" selects "Even". A value not listed, such
    // as a baud rate of 250000, is put first and selected; an empty value selects the first item.
    int index = box.findText(value, Qt::MatchFixedString);
    if (index < 0 && !value.isEmpty()) {
        box.insertItem(0, value);
        index = 0;
    }
    box.setCurrentIndex(index < 0 ? 0 : index);
}

// The port list: each port with the adapter behind it when known and
// whether its driver offers RS-485 mode ("/dev/serial/by-id/usb-FTDI_...
// (ttyUSB0, FTDI FT232R USB UART)", "/dev/ttyS1  (RS-485)"); the item's data
// is the port name itself.
void FillPorts(QComboBox &box, const QStringList &ports, const QString &value)
{
    // Display text is the port name, plus any description and an RS-485 mark in brackets; the data
    // is always the bare name, which Values returns.
    for (const QString &port : ports) {
        QString description = PortDescription(port);
        if (PortSupportsRs485(port))
            description += (description.isEmpty() ? QString() : QStringLiteral(", ")) +
                           QStringLiteral("RS-485");
        box.addItem(description.isEmpty()
                        ? port
                        : port + QStringLiteral("  (") + description + QLatin1Char(')'),
                    port);
    }
    // A stored value is looked up first as a port name (data), then as a displayed text. Otherwise
    // it is added as an item whose text and data are both the value.
    int index = box.findData(value);
    if (index < 0)
        index = box.findText(value, Qt::MatchFixedString);
    if (index < 0 && !value.isEmpty()) {
        box.insertItem(0, value, value);
        index = 0;
    }
    box.setCurrentIndex(index < 0 ? 0 : index);
}

QComboBox *MakeBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QCheckBox *MakeCheck(QWidget *parent, const char *name, const QString &text, bool checked)
{
    auto *check = new QCheckBox(text, parent);
    check->setObjectName(QLatin1String(name));
    check->setChecked(checked);
    return check;
}

QSpinBox *MakeDelay(QWidget *parent, const char *name, int value)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // Delays are whole milliseconds from 0 to 1000.
    spin->setRange(0, 1000);
    spin->setSuffix(QStringLiteral(" мс"));
    spin->setValue(value);
    return spin;
}

} // namespace

QStringList TFormPortSetup::BaudRates()
{
    // "Custom" is first, so it is what an empty stored baud rate shows.
    return {QStringLiteral("Custom"), QStringLiteral("110"),    QStringLiteral("300"),
            QStringLiteral("600"),    QStringLiteral("1200"),   QStringLiteral("2400"),
            QStringLiteral("4800"),   QStringLiteral("9600"),   QStringLiteral("14400"),
            QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),
            QStringLiteral("57600"),  QStringLiteral("115200"), QStringLiteral("128000"),
            QStringLiteral("256000")};
}

QStringList TFormPortSetup::DataBitsChoices()
{
    return {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
}

QStringList TFormPortSetup::StopBitsChoices()
{
    return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
}

QStringList TFormPortSetup::ParityChoices()
{
    return {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
            QStringLiteral("Mark"), QStringLiteral("Space")};
}

QStringList TFormPortSetup::FlowControlChoices()
{
    return {QStringLiteral("Hardware"), QStringLiteral("Software"), QStringLiteral("None"),
            QStringLiteral("Custom")};
}

QStringList TFormPortSetup::FrameEndChoices()
{
    return {QStringLiteral("Gap"), QStringLiteral("Length")};
}

QString TFormPortSetup::FrameEndNote(const QString &chosen, bool byDefault)
{
    // Any choice other than Length, in any case, is read as Gap. byDefault picks whether the note
    // says the rule is the default or was read from the file.
    const bool length = chosen.compare(QStringLiteral("Length"), Qt::CaseInsensitive) == 0;
    const QString rule = length ? QStringLiteral("Действует Length: конец ответа по его длине")
                                : QStringLiteral("Действует Gap: конец ответа по паузе");
    return rule + (byDefault ? QStringLiteral(" (по умолчанию, ComPort.ini его не называет)")
                             : QStringLiteral(" (из ComPort.ini)"));
}

TFormPortSetup::TFormPortSetup(const TPortSetupValues &values, const QStringList &ports,
                               QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPortSetup"));
    SetHelpChapter(this, QStringLiteral("20-connection"));
    setWindowTitle(QStringLiteral("Setup"));

    gbSettings = new QGroupBox(QStringLiteral(" Settings "), this);
    gbSettings->setObjectName(QStringLiteral("gbSettings"));
    cbPort = MakeBox(gbSettings, "cbPort");
    // A port the system does not list (a pseudo-terminal, a network gateway
    // tcp://HOST:PORT) can be typed in.
    cbPort->setEditable(true);
    // NoInsert keeps a typed entry out of the list, so Values finds no listed item for it and
    // returns the text as typed.
    cbPort->setInsertPolicy(QComboBox::NoInsert);
    cbPort->setToolTip(QStringLiteral(
        "Имена /dev/serial/by-id/... стоят первыми: они остаются прежними, когда USB-адаптер\n"
        "вынимают и вставляют снова, а ttyUSBn может смениться. Сетевой шлюз: tcp://УЗЕЛ:ПОРТ."));
    cbBaudRate = MakeBox(gbSettings, "cbBaudRate");
    cbDataBits = MakeBox(gbSettings, "cbDataBits");
    cbStopBits = MakeBox(gbSettings, "cbStopBits");
    cbParity = MakeBox(gbSettings, "cbParity");
    cbFlowControl = MakeBox(gbSettings, "cbFlowControl");
    cbFrameEnd = MakeBox(gbSettings, "cbFrameEnd");
    cbFrameEnd->setToolTip(QStringLiteral(
        "Gap: ответ кончается паузой после последнего байта.\n"
        "Length: ответ кончается, как только пришёл весь кадр с верной контрольной суммой."));

    // Each box is filled once from its list with the value passed in selected, so an unchanged OK
    // returns the same values.
    FillPorts(*cbPort, ports, values.Port);
    Fill(*cbBaudRate, BaudRates(), values.BaudRate);
    Fill(*cbDataBits, DataBitsChoices(), values.DataBits);
    Fill(*cbStopBits, StopBitsChoices(), values.StopBits);
    Fill(*cbParity, ParityChoices(), values.Parity);
    Fill(*cbFlowControl, FlowControlChoices(), values.FlowControl);
    Fill(*cbFrameEnd, FrameEndChoices(), values.FrameEnd);
    lblFrameEnd = new QLabel(FrameEndNote(values.FrameEnd, values.FrameEndByDefault), gbSettings);
    lblFrameEnd->setObjectName(QStringLiteral("lblFrameEnd"));
    // Another choice is the operator's own once saved.
    connect(cbFrameEnd, &QComboBox::currentTextChanged, this,
            [this, initial = values.FrameEnd,
             byDefault = values.FrameEndByDefault](const QString &text) {
                lblFrameEnd->setText(text == initial
                                         ? FrameEndNote(text, byDefault)
                                         : QStringLiteral("После OK: ") + text +
                                               QStringLiteral(", запишется в ComPort.ini"));
            });

    auto *form = new QFormLayout(gbSettings);
    form->addRow(QStringLiteral("Port"), cbPort);
    form->addRow(QStringLiteral("Baud rate"), cbBaudRate);
    form->addRow(QStringLiteral("Data bits"), cbDataBits);
    form->addRow(QStringLiteral("Stop bits"), cbStopBits);
    form->addRow(QStringLiteral("Parity"), cbParity);
    form->addRow(QStringLiteral("Flow control"), cbFlowControl);
    form->addRow(QStringLiteral("Frame end"), cbFrameEnd);
    form->addRow(lblFrameEnd);

    // The adapter: a receiver that hears the request, the driver's RTS switching.
    gbRs485 = new QGroupBox(QStringLiteral(" RS-485 "), this);
    gbRs485->setObjectName(QStringLiteral("gbRs485"));
    chbLocalEcho =
        MakeCheck(gbRs485, "chbLocalEcho", QStringLiteral("Эхо запроса"), values.LocalEcho);
    chbLocalEcho->setToolTip(QStringLiteral(
        "Адаптер возвращает каждый запрос перед ответом: эхо читается и сверяется с запросом."));
    chbRs485 = MakeCheck(gbRs485, "chbRs485", QStringLiteral("Режим RS-485 драйвера порта"),
                         values.Rs485.Enabled);
    chbRs485->setToolTip(QStringLiteral(
        "Драйвер сам переключает направление приёмопередатчика линией RTS (TIOCSRS485);\n"
        "для встроенных портов промышленных и одноплатных компьютеров."));
    chbRtsOnSend = MakeCheck(gbRs485, "chbRtsOnSend", QStringLiteral("RTS при передаче"),
                             values.Rs485.RtsOnSend);
    chbRtsAfterSend = MakeCheck(gbRs485, "chbRtsAfterSend", QStringLiteral("RTS после передачи"),
                                values.Rs485.RtsAfterSend);
    sbDelayBeforeSend = MakeDelay(gbRs485, "sbDelayBeforeSend", values.Rs485.DelayBeforeSendMs);
    sbDelayAfterSend = MakeDelay(gbRs485, "sbDelayAfterSend", values.Rs485.DelayAfterSendMs);
    auto *rs485 = new QFormLayout(gbRs485);
    rs485->addRow(chbLocalEcho);
    rs485->addRow(chbRs485);
    rs485->addRow(chbRtsOnSend);
    rs485->addRow(chbRtsAfterSend);
    rs485->addRow(QStringLiteral("Задержка до передачи"), sbDelayBeforeSend);
    rs485->addRow(QStringLiteral("Задержка после передачи"), sbDelayAfterSend);
    // RTS switching and both delays are used only with the driver's RS-485 mode, so they are
    // enabled only while that box is checked. Local echo stays available either way, and disabled
    // controls still keep and return their values.
    auto enableDirection = [this](bool on) {
        for (QWidget *w : std::initializer_list<QWidget *>{chbRtsOnSend, chbRtsAfterSend,
                                                           sbDelayBeforeSend, sbDelayAfterSend})
            w->setEnabled(on);
    };
    enableDirection(values.Rs485.Enabled);
    connect(chbRs485, &QCheckBox::toggled, this, enableDirection);

    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is pressed by Enter anywhere in the dialog.
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gbSettings);
    layout->addWidget(gbRs485);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TPortSetupValues TFormPortSetup::Values() const
{
    TPortSetupValues v;
    // A listed port stands for its name; a typed one is taken as typed.
    const QString text = cbPort->currentText().trimmed();
    const int listed = cbPort->findText(text, Qt::MatchExactly);
    v.Port = listed >= 0 ? cbPort->itemData(listed).toString() : text;
    // The other settings are returned as their displayed text, so an added unlisted value comes
    // back unchanged.
    v.BaudRate = cbBaudRate->currentText();
    v.DataBits = cbDataBits->currentText();
    v.StopBits = cbStopBits->currentText();
    v.Parity = cbParity->currentText();
    v.FlowControl = cbFlowControl->currentText();
    v.FrameEnd = cbFrameEnd->currentText();
    v.LocalEcho = chbLocalEcho->isChecked();
    v.Rs485.Enabled = chbRs485->isChecked();
    v.Rs485.RtsOnSend = chbRtsOnSend->isChecked();
    v.Rs485.RtsAfterSend = chbRtsAfterSend->isChecked();
    v.Rs485.DelayBeforeSendMs = sbDelayBeforeSend->value();
    v.Rs485.DelayAfterSendMs = sbDelayAfterSend->value();
    return v;
}

bool ShowPortSetupDialog(TPortSetupValues &values, const QStringList &ports, QWidget *parent)
{
    TFormPortSetup dialog(values, ports, parent);
    // Cancel or closing the dialog leaves values untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values = dialog.Values();
    return true;
}

} // namespace tals
