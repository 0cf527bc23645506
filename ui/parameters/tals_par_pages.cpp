/*
 * Describes the parameters window as constant tables: each page lists its groups and buttons, each
 * group its controls, and each control names the register property it edits with its kind,
 * decimals, limits and optional label. The window builds its pages from ParameterPages.
 * ParameterApplyOrder gives a separate order, independent of the page layout, in which the apply
 * step passes edited properties through the model's setters. A row's fields follow TParControl in
 * order: object name, property, kind, decimals, minimum, maximum, label, hidden.
 */
#include "ui/parameters/tals_par_pages.h"

namespace tals {

namespace {

using K = TParControlKind;
// The macro lets the rows write P SystemAddress for TProp::SystemAddress; it is undefined after
// the tables so it reaches no other code.
#define P TProp::
// A row with M as both limits takes its range from the model at every refresh, so the range
// follows the high-frequency mode instead of a fixed pair.
constexpr double M = kModelLimits;
// Used as the maximum of edits that give only a lower bound of their own, such as CountSkip from 5
// or FreqBeg from 0.
constexpr double kBig = 1000000000;

// clang-format off
constexpr TParControl kIdentity[] = {
    {"enSystemAddress", P SystemAddress, K::Edit, 0, 0, 247},
};
// Hmax and Lmax each show one decimal and accept 0 to 30000.
constexpr TParControl kCapacity[] = {
    {"enHmax", P Hmax, K::Edit, 1, 0, 30000},
    {"enLmax", P Lmax, K::Edit, 1, 0, 30000},
};
// KKalman shows 2 decimals within 0.01 to 1, so its range leaves out 0; Speed keeps 4 decimals up
// to 99.999.
constexpr TParControl kSignal[] = {
    {"enKKalman", P KKalman, K::Edit, 2, 0.01, 1},
    {"enSpeed", P Speed, K::Edit, 4, 0, 99.999},
};
// List rows give no limits: the chosen item index is the register value, and the items come from
// the register table's list sections.
constexpr TParControl kCurrentOutput[] = {
    {"icbCurrentOutput_Input", P CurrentOutput_Input, K::List},
    {"icbCurrentOutput_Range", P CurrentOutput_Range, K::List},
    {"icbCurrentOutput_ErrorValue", P CurrentOutput_ErrorValue, K::List},
};
constexpr TParGroup kUserGroups[] = {
    {"gbIdentity", "Идентификация прибора", kIdentity},
    {"gbCapacity", "Параметры емкости", kCapacity},
    {"gbSignal", "Сигнал", kSignal},
    {"gbCurrentOutput", "Параметры токового выхода", kCurrentOutput},
};
// Each button runs the named main-window action; these rows give no hint, so the caption serves as
// the hint.
constexpr TParButton kUserButtons[] = {
    {"btnReadUserRegisters1", "Считать пользовательские регистры", "actReadUserRegisters1"},
    {"btnWriteUserRegisters1", "Записать пользовательские регистры", "actWriteUserRegisters1"},
};

// The calibration page: the registers of the two procedures.
constexpr TParControl kFft[] = {
    {"enKrPer", P KrPer, K::Edit, 6, 0.1, 1.5},
    {"enSmPer", P SmPer, K::Edit, 6, -10000, 10000},
    {"enDPG", P DPG, K::Edit, 6, 1, 1.1},
    {"chbTempAndPresCorrection", P TempAndPresCorrection, K::Check},
};
// The row gives its own label, so the register table's caption is not used for this list.
constexpr TParControl kAlgorithm[] = {
    {"icbAlgoritmType", P AlgoritmType, K::List, 0, 0, 0, ""},
};
// FreqNes and FreqDev take the model's limits; KrFChH keeps 8 decimals within -2 to 2, SmFChH 3
// decimals within -1000 to 1000.
constexpr TParControl kMmp[] = {
    {"enRadius", P Radius, K::Edit, 1, 10, 30000},
    {"enFreqNes", P FreqNes, K::Edit, 6, M, M},
    {"enFreqDev", P FreqDev, K::Edit, 6, M, M},
    {"enKrFChH", P KrFChH, K::Edit, 8, -2, 2},
    {"enSmFChH", P SmFChH, K::Edit, 3, -1000, 1000},
};
constexpr TParGroup kCalibrGroups[] = {
    {"gbFft", "Алгоритм БПФ ", kFft},
    {"gbAlgoritmType", "Тип алгоритма обработки", kAlgorithm},
    {"gbMmp", "Алгоритм \"ММП\"", kMmp},
};
// One button may run several actions, their names separated by blanks: the first reads the common
// service, service-2 and functional registers, the second writes the same three groups and then
// runs actCalibrModeWrite. Both give a hint that differs from the caption.
constexpr TParButton kCalibrButtons[] = {
    {"bbtnReadCalibrParam", "Начать калибровку",
     "actReadCommonServiceRegisters actReadServiceRegisters2 actReadFunctionalRegisters",
     "Считать функциональные регистры"},
    {"bbtnWriteCalibrParam", "Завершить калибровку",
     "actWriteCommonServiceRegisters actWriteServiceRegisters2 actWriteFunctionalRegisters "
     "actCalibrModeWrite",
     "Записать функциональные регистры"},
};

// Rows without an object name are texts named "lbl" plus the property name. A TextPair shows this
// register and the next one of the register table, under the two column titles its group gives.
constexpr TParControl kRegisterBlocks[] = {
    {nullptr, P HoldSettingsStart, K::TextPair},
    {nullptr, P HoldNllsStart, K::TextPair},
    {nullptr, P HoldAltStart, K::TextPair},
    {nullptr, P FreqsStart, K::TextPair},
};
// Plain decimal texts that only show the stored register counts; none of them is in the apply
// order.
constexpr TParControl kRegisterCounts[] = {
    {nullptr, P HoldAllUserNumbReg, K::Text},
    {nullptr, P Hold35xUserNumbReg, K::Text},
    {nullptr, P HoldAllServNumbReg, K::Text},
    {nullptr, P Hold35xHardNumbReg, K::Text},
    {nullptr, P Hold35xSoftNumbReg, K::Text},
    {nullptr, P HoldFuncNumbReg, K::Text},
};
// FreqRating is the only row here shown with thousands separators and 3 decimals; the rest are
// plain decimal texts.
constexpr TParControl kProcessor[] = {
    {nullptr, P SCLK, K::Text},
    {nullptr, P TCLKDIV, K::Text},
    {nullptr, P RCLKDIV, K::Text},
    {nullptr, P NSamples, K::Text},
    {nullptr, P Nfft, K::Text},
    {nullptr, P Ampl, K::Text},
    {nullptr, P FreqRating, K::TextNumber},
    {nullptr, P TimeStamp, K::Text},
    {nullptr, P TimeUsed, K::Text},
};
// Two of these groups have an empty caption; only the first gives titles for the value columns,
// since only it holds TextPair rows.
constexpr TParGroup kInformationGroups[] = {
    {"gbRegisterBlocks", "", kRegisterBlocks, "Начальный адрес", "Количество регистров"},
    {"gbRegisterCounts", "Количество регистров для хранения:", kRegisterCounts},
    {"gbProcessor", "", kProcessor},
};
// The information page has only a read button, and none of its properties is in the apply order.
constexpr TParButton kInformationButtons[] = {
    {"btnReadInformationRegisters", "Считать информационные регистры", "actReadInformationRegisters"},
};

// ControlCommand is hidden from sight, yet it is still refreshed and, being in the apply order,
// still applied.
constexpr TParControl kCommonService[] = {
    {"icbMbBaudRate", P mbBaudRate, K::List},
    {"icbMbParity", P mbParity, K::List},
    {"icbCalibrModeTals", P CalibrModeTals, K::List},
    {"icbControlCommand", P ControlCommand, K::List, 0, 0, 0, nullptr, true},
};
// Read-only edits show the versions within 0 to 65535; neither property is in the apply order.
constexpr TParControl kModification[] = {
    {"enHardVersion", P HardVersionNumber, K::ReadOnlyEdit, 0, 0, 65535},
    {"enSoftVersion", P SoftVersionNumber, K::ReadOnlyEdit, 0, 0, 65535},
};
constexpr TParControl kPlantNumber[] = {
    {"enPlantNumber", P PlantNumber, K::Edit, 0, 0, 65535},
};
constexpr TParGroup kCommonServiceGroups[] = {
    {"gbCommonServiceRegisters", "Общие сервисные регистры", kCommonService},
    {"gbModification", "Модификация прибора", kModification},
    {"gbPlantNumber", "Заводской номер", kPlantNumber},
};
constexpr TParButton kCommonServiceButtons[] = {
    {"btnReadCommonServiceRegisters", "Считать общие сервисные регистры", "actReadCommonServiceRegisters"},
    {"btnWriteCommonServiceRegisters", "Записать общие сервисные регистры", "actWriteCommonServiceRegisters"},
};

// Check boxes here write their register as soon as they are clicked; the edits and lists wait for
// a finished edit or a selection.
constexpr TParControl kService1[] = {
    {"icbPPMType", P PPMType, K::List},
    {"enPPMNumber", P PPMNumber, K::Edit, 0, 0, 65535},
    {"icbProgramType", P ProgramType, K::List},
    {"chbWDActive", P WDActive, K::Check},
    {"chbWDUpdate", P WDUpdate, K::Check},
    {"enAmplification", P Amplification, K::Edit, 0, 0, 255},
    {"chbAutoControlAmplification", P AutoControlAmplification, K::Check},
    {"icbModulationType", P ModulationType, K::List},
    {"enCountSteps", P CountSteps, K::Edit, 0, M, M},
    {"icbMDOS", P MDOS, K::List},
    {"enFracDS", P FracDS, K::Edit, 0, 2, 4095},
    {"icbIzns", P Izns, K::List},
    {"enDSint", P DSint, K::Edit, 0, 23, 4095},
    {"enDSfrac", P DSfrac, K::Edit, 0, 0, kBig},
    // A signed word: the increment may be negative.
    {"enDSdelta", P DSdelta, K::Edit, 0, -32768, 32767,
     "Делитель синтезатора - приращение, от -32768 до 32767"},
    {"enFreqPeriod", P FreqPeriod, K::Edit, 3, M, M},
    {"enFreqValue", P FreqValue, K::Edit, 3, 12, 25},
};
constexpr TParGroup kService1Groups[] = {
    {"gbServiceRegisters1", "Сервисные регистры-1", kService1},
};
constexpr TParButton kService1Buttons[] = {
    {"btnReadServiceRegisters1", "Считать сервисные регистры - 1", "actReadServiceRegisters1"},
    {"btnWriteServiceRegisters1", "Записать сервисные регистры - 1", "actWriteServiceRegisters1"},
};

// CountSkip starts at 5 and IncreaseFreqStep at 1, both capped only by kBig; RezTemperature keeps
// one decimal from -50 to 300.
constexpr TParControl kService2[] = {
    {"enCountSkip", P CountSkip, K::Edit, 0, 5, kBig},
    {"enIncreaseFreqStep", P IncreaseFreqStep, K::Edit, 0, 1, kBig},
    {"icbCountFixedFreqs", P CountFixedFreqs, K::List},
    {"icbCountFreqs", P CountFreqs, K::List},
    {"chbWindowBlackmanEnabled", P WindowBlackmanEnabled, K::Check},
    {"enODPM", P ODPM, K::Edit, 1, 1.1, 100},
    {"enFreqBeg", P FreqBeg, K::Edit, 0, 0, kBig},
    {"enMUP", P MUP, K::Edit, 0, 20, 60},
    {"enCoundNOS", P CoundNOS, K::Edit, 0, 1, 100},
    {"enCoundNRI", P CoundNRI, K::Edit, 0, 1, 100},
    {"enRezTemperature", P RezTemperature, K::Edit, 1, -50, 300},
    {"enRezPressure", P RezPressure, K::Edit, 0, 80, 2500},
};
constexpr TParGroup kService2Groups[] = {
    {"gbServiceRegisters2", "Сервисные регистры-2", kService2},
};
constexpr TParButton kService2Buttons[] = {
    {"btnReadServiceRegisters2", "Считать сервисные регистры - 2", "actReadServiceRegisters2"},
    {"btnWriteServiceRegisters2", "Записать сервисные регистры - 2", "actWriteServiceRegisters2"},
};

// Most rows are check boxes, so each click reaches the model at once; WindowEnabled and
// PredictionIntoBadZones are lists.
constexpr TParControl kFunctional[] = {
    {"chbSignalAccumulation", P SignalAccumulation, K::Check},
    {"icbWindowEnabled", P WindowEnabled, K::List},
    {"chbAveragingResults", P AveragingResults, K::Check},
    {"chbMedianFilter", P MedianFilter, K::Check},
    {"chbControlSpeed", P ControlSpeed, K::Check},
    {"icbPredictionIntoBadZones", P PredictionIntoBadZones, K::List},
    {"chbProcessingReflection", P ProcessingReflection, K::Check},
    {"chbMMPCorrection", P MMPCorrection, K::Check},
    {"chbEmptyTraining", P EmptyTraining, K::Check},
};
constexpr TParGroup kFunctionalGroups[] = {
    {"gbFunctionalRegisters", "Функциональные регистры", kFunctional},
};
// Besides read and write, the page runs actTrainingModeStart, actCorrectionModeStart and
// actTrainingModeStop, one action per button.
constexpr TParButton kFunctionalButtons[] = {
    {"btnReadFunctionalRegisters", "Считать функциональные регистры", "actReadFunctionalRegisters"},
    {"btnWriteFunctionalRegisters", "Записать функциональные регистры", "actWriteFunctionalRegisters"},
    {"btnTrainingModeStart", "Обучение на пустом резервуаре", "actTrainingModeStart"},
    {"btnCorrectionModeStart", "Коррекция ММП", "actCorrectionModeStart"},
    {"btnTrainingModeStop", "Завершить режим", "actTrainingModeStop"},
};

// The count edit accepts 1 to 5 zones and is the only register row of its page.
constexpr TParControl kBadZoneCount[] = {
    {"enCountBadZones", P CountBadZones, K::Edit, 0, 1, 5},
};
constexpr TParGroup kBadZoneGroups[] = {
    {"gbCountBadZones", "", kBadZoneCount},
};

// The Shown value decides in which mode a page appears. The bad-zone page has no buttons in its
// row, and the last page has neither groups nor buttons and gets no tab; ShowFactoryPage makes it
// active.
constexpr TParPage kPages[] = {
    {"tsUserRegisters", "Пользовательские", TParPageShown::Always, kUserGroups, kUserButtons},
    {"tsCalibr", "Калибровка", TParPageShown::FullAccess, kCalibrGroups, kCalibrButtons},
    {"tsInformationRegisters", "Информационные", TParPageShown::FullAccess, kInformationGroups, kInformationButtons},
    {"tsCommonServiceRegisters", "Общие сервисные", TParPageShown::FullAccess, kCommonServiceGroups, kCommonServiceButtons},
    {"tsServiceRegisters1", "Сервисные-1", TParPageShown::FullAccess, kService1Groups, kService1Buttons},
    {"tsServiceRegisters2", "Сервисные-2", TParPageShown::FullAccess, kService2Groups, kService2Buttons},
    {"tsFunctionalRegisters", "Функциональные", TParPageShown::FullAccess, kFunctionalGroups, kFunctionalButtons},
    {"tsBadZones", "Плохие зоны", TParPageShown::FullAccess, kBadZoneGroups, {}},
    {"tsPlantParameters", "Заводские", TParPageShown::Never, {}, {}},
};

// The apply step uses this order, not the page order: SystemAddress and PlantNumber first,
// CountBadZones last. An editable row whose property is missing here is not passed through its
// setter, so a new row must be added in both places.
constexpr TProp kApplyOrder[] = {
    P SystemAddress, P PlantNumber,
    P Hmax, P Lmax, P KKalman, P Speed, P CurrentOutput_Input, P CurrentOutput_Range,
    P CurrentOutput_ErrorValue, P ControlCommand, P mbBaudRate, P mbParity, P CalibrModeTals,
    P KrPer, P SmPer, P PPMType, P PPMNumber, P ProgramType, P WDActive, P WDUpdate,
    P Amplification, P AutoControlAmplification, P ModulationType, P CountSteps, P MDOS,
    P FracDS, P Izns, P DSint, P DSfrac, P DSdelta, P FreqPeriod, P FreqValue, P CountSkip,
    P IncreaseFreqStep, P CountFixedFreqs, P CountFreqs, P WindowBlackmanEnabled, P KrFChH,
    P SmFChH, P Radius, P FreqNes, P FreqDev, P ODPM, P FreqBeg, P MUP, P CoundNOS, P CoundNRI,
    P RezTemperature, P RezPressure, P DPG, P SignalAccumulation, P WindowEnabled,
    P AlgoritmType, P AveragingResults, P MedianFilter, P ControlSpeed,
    P PredictionIntoBadZones, P ProcessingReflection, P TempAndPresCorrection,
    P MMPCorrection, P EmptyTraining, P CountBadZones,
};
// clang-format on
#undef P

} // namespace

// The span views the static table, so it stays valid for the life of the program.
std::span<const TParPage> ParameterPages()
{
    return kPages;
}

std::span<const TProp> ParameterApplyOrder()
{
    return kApplyOrder;
}

// The high-frequency caption adds 2048 to the step counts offered.
const char *CountStepsCaption(bool highFrequency)
{
    return highFrequency ? "Число шагов синтезатора по частоте: 512, 1024, 2048"
                         : "Число шагов синтезатора по частоте: 512, 1024";
}

} // namespace tals
