/*
 * Checks a set-up plan against the register limits, then runs it through the caller's Execute. The
 * user registers are reordered so that Lmax and Hmax never cross on the device. Each value that
 * differs is set in the model, then written, and every value is read back and compared in the form
 * the device keeps it. The plant number follows, inside full access opened and closed around it.
 * Last comes the system address, moved only after a probe at the target gets no answer. The model
 * is the shared state: its value is set before each write command, and each read command leaves
 * the device's answer in it.
 */
#include "device/commissioning.h"

#include "device/command_table.h"
#include "device/tals352.h"
#include "platform/number_format.h"

#include <algorithm>

namespace tals {

namespace {

// The pause after the unanswered address broadcast, before the device is asked at its new address.
constexpr int kAddressSettleMs = 500;

QString Text(double value)
{
    // General format with a precision of 15, the form every number in the messages takes.
    return FloatToStrF(value, ffGeneral, 15, 0);
}

// The value as the device keeps it.
double Kept(const TPropertyInfo &p, double value)
{
    // A Single register holds a float, so the wanted, before and read-back values are all rounded
    // through float before they are compared; 0.1 as a double would otherwise never equal the 0.1
    // the device returns.
    return p.Encoding == TEncoding::Single ? double(float(value)) : value;
}

QString CaptionOf(const TPropertyInfo &p)
{
    // The register's caption when it has one, else its Latin-1 name.
    return p.Caption ? QString::fromUtf8(p.Caption) : QString::fromLatin1(p.Name);
}

// The outcome of a read-back: the value the device keeps against the wanted one.
void ReadBack(TSetupOutcome &o, bool read, const std::function<double()> &kept)
{
    // A failed read leaves Confirmed false and ReadBack at 0.
    if (!read) {
        o.Failure = QStringLiteral("значение не считано");
        return;
    }
    o.ReadBack = kept();
    // An exact comparison is meaningful because both sides have passed through Kept.
    o.Confirmed = o.ReadBack == o.Wanted;
    if (!o.Confirmed)
        o.Failure = QStringLiteral("прибор хранит %1").arg(Text(o.ReadBack));
}

// Only the plan's first value for the property is found, even when the plan gives it twice.
const TSetupValue *Find(const TSetupPlan &plan, TProp p)
{
    for (const TSetupValue &v : plan.Values)
        if (v.Property == p)
            return &v;
    return nullptr;
}

} // namespace

const std::vector<TProp> &SetupRegisters()
{
    // Only membership counts here; RunSetup orders the values by its own rank.
    static const std::vector<TProp> registers = {TProp::Hmax,
                                                 TProp::Lmax,
                                                 TProp::KKalman,
                                                 TProp::Speed,
                                                 TProp::CurrentOutput_Input,
                                                 TProp::CurrentOutput_Range,
                                                 TProp::CurrentOutput_ErrorValue};
    return registers;
}

QString SetupValueProblem(const Ttals352 &device, const TSetupPlan &plan, const TSetupValue &v)
{
    const TPropertyInfo &p = PropertyInfo(v.Property);
    // Any property outside the set-up list is refused before its range is checked.
    if (std::find(SetupRegisters().begin(), SetupRegisters().end(), v.Property) ==
        SetupRegisters().end())
        return QStringLiteral("%1: не задаётся при настройке").arg(QLatin1String(p.Name));
    double min = p.Min;
    double max = p.Max;
    // Lmax is capped at Hmax: the plan's Hmax when it gives one, else the model's. For example, a
    // planned Hmax of 5000 caps Lmax at 5000 when the register's own Max is higher.
    if (v.Property == TProp::Lmax) {
        const TSetupValue *hmax = Find(plan, TProp::Hmax);
        max = std::min(max, hmax ? hmax->Value : device.Hmax());
    }
    // An integer register rejects fractions: 2.5 differs from its qint64 truncation 2.
    if (!p.IsReal() && v.Value != double(qint64(v.Value)))
        return QStringLiteral("%1: значение %2 не целое").arg(QLatin1String(p.Name), Text(v.Value));
    // The test is negated so that a NaN value fails it too.
    if (!(v.Value >= min && v.Value <= max))
        return QStringLiteral("%1: значение %2 вне диапазона [%3, %4]")
            .arg(QLatin1String(p.Name), Text(v.Value), Text(min), Text(max));
    return QString();
}

QStringList SetupPlanProblems(const Ttals352 &device, const TSetupPlan &plan)
{
    QStringList problems;
    for (const TSetupValue &v : plan.Values) {
        const QString problem = SetupValueProblem(device, plan, v);
        if (!problem.isEmpty())
            problems << problem;
    }
    if (plan.PlantNumber && (*plan.PlantNumber < 0 || *plan.PlantNumber > 65535))
        problems << QStringLiteral("PlantNumber: значение %1 вне диапазона [0, 65535]")
                        .arg(*plan.PlantNumber);
    // The Modbus unicast address range; 0 is the broadcast.
    if (plan.NewAddress && (*plan.NewAddress < 1 || *plan.NewAddress > 247))
        problems << QStringLiteral("NewAddress: значение %1 вне диапазона [1, 247]")
                        .arg(*plan.NewAddress);
    return problems;
}

std::vector<TSetupOutcome> RunSetup(Ttals352 &model, const TSetupPlan &plan,
                                    const TSetupSteps &steps)
{
    std::vector<TSetupOutcome> outcomes;
    // Lmax may not exceed Hmax on the device either: a lower Hmax goes after Lmax.
    std::vector<TSetupValue> values = plan.Values;
    const TSetupValue *hmax = Find(plan, TProp::Hmax);
    // Example: the device holds Lmax 4000 and the plan gives Hmax 3000 and Lmax 2500. Writing Hmax
    // first would leave Lmax above Hmax, so Lmax gets rank 0 and goes first. The stable sort keeps
    // the other registers in plan order after both.
    const bool lmaxFirst = hmax && hmax->Value < model.Lmax();
    std::stable_sort(values.begin(), values.end(), [&](const TSetupValue &a, const TSetupValue &b) {
        auto rank = [&](TProp p) {
            if (p == TProp::Hmax)
                return lmaxFirst ? 1 : 0;
            if (p == TProp::Lmax)
                return lmaxFirst ? 0 : 1;
            return 2;
        };
        return rank(a.Property) < rank(b.Property);
    });
    for (const TSetupValue &v : values) {
        const TPropertyInfo &p = PropertyInfo(v.Property);
        TSetupOutcome o;
        o.Name = QLatin1String(p.Name);
        o.Caption = CaptionOf(p);
        o.Before = model.PropertyAsDouble(v.Property);
        o.Wanted = Kept(p, v.Value);
        // Only a value that differs, as the device keeps it, is set and written; an equal one goes
        // straight to its read-back.
        if (Kept(p, o.Before) != o.Wanted) {
            // The model refuses the value before anything is sent, so the outcome stays unwritten
            // and unconfirmed.
            if (!model.SetPropertyFromDouble(v.Property, v.Value)) {
                o.Failure = QStringLiteral("значение не принято");
                outcomes.push_back(o);
                continue;
            }
            o.Written = true;
            if (!steps.Execute(quint8(p.WriteCode))) {
                o.Failure = QStringLiteral("прибор не принял значение");
                outcomes.push_back(o);
                continue;
            }
        }
        // Every value is read back, the unchanged ones too.
        ReadBack(o, steps.Execute(quint8(p.ReadCode)),
                 [&] { return Kept(p, model.PropertyAsDouble(v.Property)); });
        outcomes.push_back(o);
    }

    if (plan.PlantNumber) {
        TSetupOutcome o;
        o.Name = QStringLiteral("PlantNumber");
        o.Caption = QStringLiteral("Заводской номер");
        o.Before = model.PlantNumber();
        o.Wanted = *plan.PlantNumber;
        if (o.Before != o.Wanted) {
            o.Written = true;
            model.SetPlantNumberNew(quint16(*plan.PlantNumber));
            // The same password command sends the open state before the write and the closed state
            // after it, whether or not the write went through.
            model.OpenFullAccess();
            const bool opened = steps.Execute(cmd::WritePassword);
            const bool written = opened && steps.Execute(cmd::WritePlantNumber);
            model.CloseFullAccess();
            steps.Execute(cmd::WritePassword);
            if (!opened)
                o.Failure = QStringLiteral("не открыт полный доступ к прибору");
            else if (!written)
                o.Failure = QStringLiteral("прибор не принял значение");
        }
        // A failed write is not read back; otherwise the plant number is taken from the common
        // service registers block.
        if (o.Failure.isEmpty())
            ReadBack(o, steps.Execute(cmd::ReadCommonServiceRegisters),
                     [&] { return double(model.PlantNumber()); });
        outcomes.push_back(o);
    }

    if (plan.NewAddress) {
        TSetupOutcome o;
        o.Name = QStringLiteral("SystemAddress");
        o.Caption = QStringLiteral("Системный адрес");
        const int old = model.SystemAddress();
        o.Before = old;
        o.Wanted = *plan.NewAddress;
        // At an unchanged address, the only check is that the device answers there; nothing
        // follows the address, so the run ends.
        if (old == *plan.NewAddress) {
            o.Confirmed = steps.Execute(cmd::ReadAddressRegister);
            o.ReadBack = old;
            if (!o.Confirmed)
                o.Failure = QStringLiteral("прибор не ответил");
            outcomes.push_back(o);
            return outcomes;
        }
        // Another device at the target would answer together with this one.
        const quint16 plant = model.PlantNumber();
        model.SetSystemAddress(quint8(*plan.NewAddress));
        const bool occupied = steps.Execute(cmd::ReadSignature1);
        model.SetSystemAddress(quint8(old));
        model.SetPlantNumber(plant);
        if (occupied) {
            o.Failure = QStringLiteral("по адресу %1 отвечает другой прибор").arg(*plan.NewAddress);
            outcomes.push_back(o);
            return outcomes;
        }
        o.Written = true;
        // The new address is carried in the model for the broadcast, and the broadcast's result is
        // ignored.
        model.SetSystemAddressNew(quint8(*plan.NewAddress));
        steps.Execute(cmd::BroadcastSetAddress); // not answered
        if (steps.Wait)
            steps.Wait(kAddressSettleMs);
        // The model is pointed at the new address so the confirming read asks the device there.
        model.SetSystemAddress(quint8(*plan.NewAddress));
        if (steps.Execute(cmd::ReadAddressRegister)) {
            o.ReadBack = *plan.NewAddress;
            o.Confirmed = true;
        } else {
            // The device still answers where it was.
            model.SetSystemAddress(quint8(old));
            o.ReadBack = old;
            o.Failure = QStringLiteral("прибор не ответил по новому адресу");
        }
        outcomes.push_back(o);
    }
    return outcomes;
}

// An empty list of outcomes also counts as success.
bool SetupSucceeded(const std::vector<TSetupOutcome> &outcomes)
{
    return std::all_of(outcomes.begin(), outcomes.end(),
                       [](const TSetupOutcome &o) { return o.Confirmed; });
}

void TakeIdentity(TCommissioningRecord &record, const Ttals352 &model)
{
    record.Address = model.SystemAddress();
    record.PlantNumber = model.PlantNumber();
    record.DeviceType = Ttals352::TypeNumberName(model.DeviceTypeNumber());
    // A type number without a name gives a text carrying the number instead.
    if (record.DeviceType.isEmpty())
        record.DeviceType = QStringLiteral("тип %1").arg(model.DeviceTypeNumber());
    record.HardVersion = model.HardVersionNumber();
    record.SoftVersion = model.SoftVersionNumber();
}

} // namespace tals
