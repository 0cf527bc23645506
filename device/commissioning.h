#pragma once

// Setting up a new transducer in one pass, shared by the set-up wizard and
// "tals35xi-cli commission": the registers a set-up may give, their check
// against the device's own limits before anything is sent, the write of only
// what differs with every value read back, the plant number and, last, the
// new system address with its target checked for another device first.
// Widget-free; the exchanges go through the caller's Execute.

#include "device/register_table.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tals {

class Ttals352;

// One value a set-up gives a register.
struct TSetupValue
{
    TProp Property;
    double Value = 0;
};

struct TSetupPlan
{
    std::vector<TSetupValue> Values; // user registers, in any order
    std::optional<int> PlantNumber;  // written when it differs (needs full access)
    std::optional<int> NewAddress;   // moved to last, when it differs
};

// The registers a set-up may give: Hmax, Lmax, KKalman, Speed and the three
// current-output registers.
const std::vector<TProp> &SetupRegisters();

// Why the value cannot be given to the register under the device's limits
// (Lmax not above Hmax, either the plan's Hmax or the device's), or empty.
QString SetupValueProblem(const Ttals352 &device, const TSetupPlan &plan, const TSetupValue &v);
// Every problem of the plan, nothing sent: values, plant number, address.
QStringList SetupPlanProblems(const Ttals352 &device, const TSetupPlan &plan);

// What became of one value.
struct TSetupOutcome
{
    QString Name;    // register name ("Hmax", "PlantNumber", "SystemAddress")
    QString Caption; // as the parameters window names it
    double Before = 0;
    double Wanted = 0;
    double ReadBack = 0;
    bool Written = false;   // it differed and was sent
    bool Confirmed = false; // read back equal to the wanted value
    QString Failure;        // why not, for a message
};

struct TSetupSteps
{
    // One command with the caller's retries; true on success.
    std::function<bool(quint8 code)> Execute;
    // A pause in milliseconds (after the address broadcast).
    std::function<void(int ms)> Wait;
};

// Writes the plan into the device the model stands for, which must hold the
// device's values (read first): each value that differs is written and read
// back, then the plant number (full access opened and closed around it),
// then the address after its target was found free. Returns one outcome per
// value, unchanged ones confirmed by their read-back too.
std::vector<TSetupOutcome> RunSetup(Ttals352 &model, const TSetupPlan &plan,
                                    const TSetupSteps &steps);
bool SetupSucceeded(const std::vector<TSetupOutcome> &outcomes);

// What the certificate of a set-up tells: the device, every value with what
// was read back, the check of the readings (none when Polls is 0) and the
// parameter file saved.
struct TCommissioningRecord
{
    int Address = 0;
    int PlantNumber = 0;
    QString DeviceType;
    int HardVersion = 0;
    int SoftVersion = 0;
    std::vector<TSetupOutcome> Values;
    int Polls = 0;
    double Expected = 0;     // the level the technician expects, mm
    double MeanLevel = 0;    // the mean level read, mm
    double MeanDistance = 0; // mm
    QString ParameterFile;
};

// The identity of the device as the model holds it now.
void TakeIdentity(TCommissioningRecord &record, const Ttals352 &model);

} // namespace tals
