/*
 * Builds the main window's one static action table and hands it out together with the menu-bar
 * order and the tool-bar layout. Small constexpr helpers (Run, Op, Dev, Shot, Win, Trend) each
 * fill one TActionDef for one TActionKind and leave the fields the other kinds use null. Handlers
 * carry a member pointer of TFormMain. Operator procedures are brought to one function-pointer
 * signature by templates that pass nothing, the hint, the code or the name. MainActions returns
 * the table as a span and FindMainAction searches it by name. MainMenus and MainToolBar return the
 * ordering lists, whose strings refer to the rows' menu titles and action names.
 */
#include "ui/main/main_actions.h"

#include "device/command_table.h"
#include "ui/main/form_main.h"
#include "ui/main/operator_procedures.h"

#include <algorithm>

namespace tals {

namespace {

using H = void (TFormMain::*)(const TActionDef &);

// One-letter aliases of the action flags keep each table row short. Rows combine them with |: for
// example, S | P puts a separator before the item and disables it while polling. R and G request a
// refresh of all windows or new gauge ranges after a successful command.
constexpr unsigned F = afFull;
constexpr unsigned P = afPollDependent;
constexpr unsigned N = afNewSoftware;
constexpr unsigned G = afGauges;
constexpr unsigned R = afRefresh;
constexpr unsigned S = afSeparator;
constexpr unsigned C = afCheckable;

// Each menu title is defined once here and used both in the rows' menu field and in kMenus, so a
// row and its menu-bar entry share one spelling. FullAccessMenu in the header spells the array
// menu title again as its own literal, so both must change together.
constexpr const char *mWork = "Работа";
constexpr const char *mChange = "Изменить";
constexpr const char *mRead = "Считать";
constexpr const char *mWrite = "Записать";
constexpr const char *mGraph = "График";
constexpr const char *mWindows = "Окна";
constexpr const char *mArray = "Массив";
constexpr const char *mHelp = "Справка";

// A handler of the main window.
constexpr TActionDef Run(const char *name, const char *caption, const char *hint, const char *menu,
                         unsigned flags, H handler, const char *icon = nullptr,
                         const char *group = nullptr, int code = 0, const char *shortcut = nullptr)
{
    // The braces follow TActionDef's member order, not the parameter order: there, group and
    // shortcut come before icon. All three are const char *, so a swap would still compile. Only
    // handler is set; target and procedure stay null.
    return {name, caption, hint,    menu,   flags, group, shortcut, icon, TActionKind::Handler,
            code, nullptr, handler, nullptr};
}

using O = TOperatorProcedures;
using TProcedure = void (*)(TOperatorProcedures &, const TActionDef &);

// An operator procedure, called with nothing, the action's hint, its code or
// its name.
template <auto F> void Plain(TOperatorProcedures &p, const TActionDef &)
{
    (p.*F)();
}
// Hint() falls back to the caption. A row with no hint, such as actModePredictionWrite, therefore
// still passes its caption as the progress and failure text.
template <auto F> void WithHint(TOperatorProcedures &p, const TActionDef &def)
{
    (p.*F)(def.Hint());
}
// The three level-state rows share SetLevelState and differ only in code 0, 1 or 2, which reaches
// the procedure here.
template <auto F> void WithCode(TOperatorProcedures &p, const TActionDef &def)
{
    (p.*F)(def.code);
}
// ChangeValue receives the row's name and looks up its entry in kChanges by it, so the names of
// the six change rows must match that list exactly.
template <auto F> void WithName(TOperatorProcedures &p, const TActionDef &def)
{
    (p.*F)(def.Name());
}

// Op takes no shortcut, so procedure rows never have one; handler and target stay null.
constexpr TActionDef Op(const char *name, const char *caption, const char *hint, const char *menu,
                        unsigned flags, TProcedure procedure, const char *icon = nullptr,
                        const char *group = nullptr, int code = 0)
{
    return {name, caption, hint,    menu,     flags, group, nullptr, icon, TActionKind::Procedure,
            code, nullptr, nullptr, procedure};
}

// A read or write of registers with retries; the hint is the failure message.
constexpr TActionDef Dev(const char *name, const char *caption, const char *hint, const char *menu,
                         unsigned flags, int code, const char *icon = nullptr)
{
    // Group, shortcut, target, handler and procedure are all null. The row carries only its
    // command code, and its hint serves as the failure text.
    return {
        name, caption, hint,    menu,   flags, nullptr, nullptr, icon, TActionKind::DeviceCommand,
        code, nullptr, nullptr, nullptr};
}

// One exchange without retries or message.
constexpr TActionDef Shot(const char *name, const char *caption, const char *menu, unsigned flags,
                          int code)
{
    // With no hint, Hint() gives the caption. Shot rows also have no icon, group or shortcut.
    return {
        name, caption, nullptr, menu,   flags, nullptr, nullptr, nullptr, TActionKind::SingleShot,
        code, nullptr, nullptr, nullptr};
}

// Window rows keep code 0 and carry the window's object name in target.
constexpr TActionDef Win(const char *name, const char *caption, const char *hint, const char *menu,
                         unsigned flags, const char *window, const char *icon = nullptr)
{
    return {name, caption, hint,    menu,   flags, nullptr, nullptr, icon, TActionKind::OpenWindow,
            0,    window,  nullptr, nullptr};
}

// The trend slot goes into code and the archive name into target, the same two fields that other
// kinds use for a command code and a window name.
constexpr TActionDef Trend(const char *name, const char *caption, const char *hint,
                           const char *menu, unsigned flags, int slot, const char *archive)
{
    return {name, caption, hint,    menu,   flags, nullptr, nullptr, nullptr, TActionKind::Trend,
            slot, archive, nullptr, nullptr};
}

} // namespace

// Friend of the main window, so that the table may name its handlers.
struct TMainActionTable
{
    static std::span<const TActionDef> Get();
};

// Returns a span over a function-local static array. The array is built on the first call and
// lives until the program ends, so spans and pointers taken from it stay valid. The language
// guarantees that this first initialisation runs once, even with concurrent callers.
std::span<const TActionDef> TMainActionTable::Get()
{
    // Rows are grouped by menu in kMenus order, and rows with no menu come last, as the header
    // states. Rows that share a group (radix, levelState, hertz) form exclusive check sets.
    // actMultiGraphShow and actTestDistancesGraphShow share OnMultiGraph and differ only by code 0
    // and 1. The trend rows use slots 1 to 7, each once. tbtnSuperStop is checkable, and Retry
    // unchecks it before each exchange.
    static const TActionDef kActions[] = {
        // Работа
        Run("actTals352iLoad", "Загрузить параметры", "Загрузить параметры прибора с диска", mWork,
            P, &TFormMain::OnLoadParameters, ":/icons/load.png"),
        Run("actTals352iSave", "Сохранить параметры ", "Сохранить параметры прибора на диск", mWork,
            P, &TFormMain::OnSaveParameters, ":/icons/save.png"),
        Op("actCompareWithDevice", "Сравнить с прибором",
           "Сравнить параметры программы или файла параметров с прибором", mWork, S | P,
           &Plain<&O::CompareWithDevice>),
        Op("actCompareFiles", "Сравнить файлы параметров", "Сравнить два файла параметров", mWork,
           afNone, &Plain<&O::CompareFiles>),
        Win("actCommissioningShow", "Мастер настройки прибора",
            "Настроить новый прибор по шагам: от поиска до свидетельства", mWork, S | P,
            "FormCommissioning", ":/icons/commissioning.png"),
        Run("actOprosStart", "Начать опрос", "Начать опрос прибора", mWork, S,
            &TFormMain::OnPollStart, ":/icons/poll_start.png"),
        Run("actOprosStop", "Остановить опрос", "Остановить опрос прибора", mWork, afNone,
            &TFormMain::OnPollStop, ":/icons/poll_stop.png"),
        Run("actOprosSignalStart", "Начать опрос сигнала", nullptr, mWork, S | F,
            &TFormMain::OnSignalPollStart),
        Run("actOprosSignalStop", "Остановить опрос сигнала", nullptr, mWork, F,
            &TFormMain::OnSignalPollStop),
        Run("act10", "Dec", "Десятичная", mWork, S | C, &TFormMain::OnRadix, ":/icons/dec.png",
            "radix", 10),
        Run("act16", "Hex", "Шестнадцатиричная", mWork, C, &TFormMain::OnRadix, ":/icons/hex.png",
            "radix", 16),
        Op("actUpdateProgram", "Обновить ПО", nullptr, mWork, S | F, &Plain<&O::UpdateProgram>),
        Op("actPasswordOn", "Открыть полный доступ к прибору", nullptr, mWork, S | F,
           &Plain<&O::PasswordOn>, ":/icons/unlock.png"),
        Op("actPasswordOff", "Закрыть полный доступ к прибору", nullptr, mWork, F,
           &Plain<&O::PasswordOff>, ":/icons/lock.png"),
        Op("actSetLevelState0", "Уровень не изменяется", nullptr, mWork, F | C,
           &WithCode<&O::SetLevelState>, ":/icons/level_still.png", "levelState", 0),
        Op("actSetLevelState1", "Производится наполнение", nullptr, mWork, F | C,
           &WithCode<&O::SetLevelState>, ":/icons/level_fill.png", "levelState", 1),
        Op("actSetLevelState2", "Производится опорожнение", nullptr, mWork, F | C,
           &WithCode<&O::SetLevelState>, ":/icons/level_drain.png", "levelState", 2),
        Run("actSetModeHertzNormal", "Серийный образец", nullptr, mWork, S | F | C,
            &TFormMain::OnFrequencyMode, nullptr, "hertz", 0),
        Run("actSetModeHertzHigh", "Исследуемый образец", nullptr, mWork, F | C,
            &TFormMain::OnFrequencyMode, nullptr, "hertz", 1),
        Run("actClose", "Выход", "Выход из программы", mWork, S, &TFormMain::OnClose,
            ":/icons/exit.png"),

        // Изменить
        Run("actTransmitterChange", "СОМ порт", "Изменить параметры СОМ порта", mChange, P,
            &TFormMain::OnPortChange, ":/icons/port.png"),
        Run("actTimerParametersChange", "Период опроса", "Изменить период опроса прибора", mChange,
            afNone, &TFormMain::OnPollPeriodChange),
        Run("actPeriodSignalReadChange", "Период опроса сигнала", "Изменить период опроса сигнала",
            mChange, F, &TFormMain::OnSignalPeriodChange),
        Run("actValueDigits", "Точность представления", "Точность представления показаний", mChange,
            S, &TFormMain::OnValueDigits),

        // Считать
        Shot("actReadValues", "Считать показания", mRead, R, cmd::ReadReadings),
        Dev("actReadUserRegisters1", "Считать пользовательские регистры",
            "Считать пользовательские регистры", mRead, S | R, cmd::ReadUserRegisters),
        Dev("actHmaxRead", "Считать Hmax", "Считать Hmax из прибора", mRead, S | P | G | R,
            cmd::ReadHmax),
        Dev("actLmaxRead", "Считать Hу max ", "Считать Hу max из прибора", mRead, P | G | R,
            cmd::ReadLmax),
        Dev("actKKalmanRead", "Считать коэффициент сглаживания",
            "Считать коэффициент сглаживания из прибора", mRead, P | R, cmd::ReadKKalman),
        Dev("actSpeedRead", "Считать скорость изменения уровня продукта",
            "Считать скорость изменения уровня продукта", mRead, P | N | R, cmd::ReadSpeed),
        Dev("actCurrentOutput_InputRead", "Считать исходные данные токового выхода",
            "Считать исходные данные токового выхода", mRead, R, cmd::ReadCurrentOutputInput),
        Dev("actCurrentOutput_RangeRead", "Считать диапазон токового выхода",
            "Считать диапазон токового выхода", mRead, R, cmd::ReadCurrentOutputRange),
        Dev("actCurrentOutput_ErrorValueRead", "Считать значение тока при ошибке",
            "Считать значение тока при ошибке", mRead, R, cmd::ReadCurrentOutputErrorValue),
        Op("actSignatureRead", "Считать сигнатуру", "Считать сигнатуру прибора", mRead, S,
           &WithHint<&O::SignatureRead>, ":/icons/signature.png"),
        Dev("actReadInformationRegisters", "Считать информационные регистры",
            "Считать информационные регистры", mRead, S | F | R, cmd::ReadInformationRegisters),
        Dev("actReadCommonServiceRegisters", "Считать общие сервисные регистры",
            "Считать общие сервисные регистры", mRead, F | R, cmd::ReadCommonServiceRegisters),
        Dev("actReadServiceRegisters1", "Считать сервисные регистры - 1",
            "Считать сервисные регистры - 1", mRead, F | R, cmd::ReadServiceRegisters1),
        Dev("actReadServiceRegisters2", "Считать сервисные регистры - 2",
            "Считать сервисные регистры - 2", mRead, F | R, cmd::ReadServiceRegisters2),
        Dev("actReadFunctionalRegisters", "Считать функциональные регистры",
            "Считать функциональные регистры", mRead, F | R, cmd::ReadFunctionalRegisters),
        Shot("actReadTestDistances", "Считать тестовые расстояния", mRead, S | F | R,
             cmd::ReadTestDistances),
        Dev("actCountBadZonesRead", "Считать количество плохих зон",
            "Считать количество плохих зон", mRead, S | F | P | R, cmd::ReadCountBadZones),
        Dev("actBadZonesRead", "Считать информацию о плохих зонах",
            "Считать информацию о плохих зонах", mRead, F | P | R, cmd::ReadBadZones),
        Op("actAllRead", "Считать все регистры", nullptr, mRead, S, &Plain<&O::AllRead>,
           ":/icons/read_all.png"),

        // Записать
        Op("actSystemAddressWrite", "Записать системный адрес", "Записать системный адрес в прибор",
           mWrite, P, &WithHint<&O::SystemAddressWrite>, ":/icons/address.png"),
        Op("actPlantNumberWrite", "Записать заводской номер", "Записать заводской номер", mWrite,
           F | P, &WithHint<&O::PlantNumberWrite>, ":/icons/plant_number.png"),
        Dev("actWriteUserRegisters1", "Записать пользовательские регистры",
            "Записать пользовательские регистры", mWrite, S | R, cmd::WriteUserRegisters),
        Dev("actHmaxWrite", "Записать Hmax ", "Записать Hmax в прибор", mWrite, S | P | R,
            cmd::WriteHmax),
        Dev("actLmaxWrite", "Записать Hу max ", "Записать Hу max в прибор", mWrite, P | R,
            cmd::WriteLmax),
        Dev("actKKalmanWrite", "Записать коэффициент сглаживания",
            "Записать коэффициент сглаживания в прибор", mWrite, P | R, cmd::WriteKKalman),
        Dev("actSpeedWrite", "Записать скорость изменения уровня продукта",
            "Записать скорость изменения уровня продукта", mWrite, P | N | R, cmd::WriteSpeed),
        Dev("actCurrentOutput_InputWrite", "Записать исходные данные токового выхода",
            "Записать исходные данные токового выхода", mWrite, R, cmd::WriteCurrentOutputInput),
        Dev("actCurrentOutput_RangeWrite", "Записать диапазон токового выхода",
            "Записать диапазон токового выхода", mWrite, R, cmd::WriteCurrentOutputRange),
        Dev("actCurrentOutput_ErrorValueWrite", "Записать значение тока при ошибке",
            "Записать значение тока при ошибке", mWrite, R, cmd::WriteCurrentOutputErrorValue),
        Op("actLevelKalibrWrite", "Записать текущий уровень", "Записать текущий уровень", mWrite,
           S | P, &WithHint<&O::LevelKalibrWrite>),
        Dev("actWriteCommonServiceRegisters", "Записать общие сервисные регистры",
            "Записать общие сервисные регистры", mWrite, S | F | R,
            cmd::WriteCommonServiceRegisters),
        Dev("actWriteServiceRegisters1", "Записать сервисные регистры - 1",
            "Записать сервисные регистры - 1", mWrite, F | R, cmd::WriteServiceRegisters1),
        Dev("actWriteServiceRegisters2", "Записать сервисные регистры - 2",
            "Записать сервисные регистры - 2", mWrite, F | R, cmd::WriteServiceRegisters2),
        Dev("actWriteFunctionalRegisters", "Записать функциональные регистры",
            "Записать функциональные регистры", mWrite, F | R, cmd::WriteFunctionalRegisters),
        Dev("actCountBadZonesWrite", "Записать количество плохих зон",
            "Записать количество плохих зон", mWrite, S | F | P | R, cmd::WriteCountBadZones),
        Dev("actBadZonesWrite", "Записать информацию о плохих зонах",
            "Записать информацию о плохих зонах", mWrite, F | P | R, cmd::WriteBadZones),
        Op("actAllWrite", "Записать все регистры", nullptr, mWrite, S, &Plain<&O::AllWrite>,
           ":/icons/write_all.png"),

        // График
        Trend("actGraphDistance", "Расстояние", "График расстояния от фланца до продукта", mGraph,
              afNone, 2, "Distance"),
        Trend("actGraphLevelFree", "Свободное пространство", "График свободного пространства",
              mGraph, afNone, 3, "LevelFree"),
        Trend("actGraphLevel", "Уровень", "График уровня", mGraph, afNone, 1, "LevelBusy"),
        Run("actMultiGraphShow", "Графики: расстояние, св. пространство, уровень", nullptr, mGraph,
            afNone, &TFormMain::OnMultiGraph, nullptr, nullptr, 0),
        Trend("actGraphTmp", "Температура", "График температуры датчика", mGraph, S, 4,
              "TmpOfSensor"),
        Trend("actGraphCurrentOutputShow", "Ток", "Ток", mGraph, F, 5, "CurrentOutput"),
        Trend("actGraphTestDistance", "Тестовое расстояние без обработки",
              "График тестового расстояния без обработкиот фланца до продукта", mGraph, S | F, 6,
              "TestDistance"),
        Trend("actGraphTestDistanceFlt", "Тестовое расстояние с обработкой",
              "График тестового расстояния с обработкой от фланца до продукта", mGraph, F, 7,
              "TestDistanceFlt"),
        Run("actTestDistancesGraphShow",
            "Графики: тестовые расстояния без обработки и с обработкой",
            "Графики тестовых расстояний", mGraph, F, &TFormMain::OnMultiGraph, nullptr, nullptr,
            1),

        // Окна
        Win("actReqAnsShow", "Связь", "Открыть окно \"Связь\"", mWindows, afNone, "FormReqAns",
            ":/icons/req_ans.png"),
        Win("actTals352Show", "Показания ТАЛС35xИ", "Открыть окно \"Показания ТАЛС35xИ\"", mWindows,
            afNone, "FormTals352I", ":/icons/readings.png"),
        Win("actTalsParShow", "Параметры ТАЛС35xИ", "Открыть окно \"Параметры ТАЛС35xИ\"", mWindows,
            afNone, "FormTalsPar", ":/icons/parameters.png"),
        Win("actSelectCmdShow", "Команды ТАЛС35xИ", "Открыть окно \"Команды ТАЛС35xИ\"", mWindows,
            afNone, "FormSelectCMD", ":/icons/commands.png"),
        Win("actSpectrumShow", "Спектр", "Открыть окно \"Спектр\"", mWindows, F, "FormSpectrum",
            ":/icons/spectrum.png"),
        Win("actSignalShow", "Сигнал", "Открыть окно \"Сигнал\"", mWindows, F, "FormSignal",
            ":/icons/signal.png"),
        Win("actFormProgonShow", "Прогон", "Открыть окно \"Прогон\"", mWindows, F, "FormProgon",
            ":/icons/progon.png"),
        Win("actTestDistances", "Погрешность измерения", "Открыть окно \"Погрешность измерения\"",
            mWindows, F, "FormTestDistances", ":/icons/test_distances.png"),
        Win("actTestTube", "Погрешность труб", "Открыть окно \"Погрешность труб\"", mWindows, F,
            "FormTestTube"),
        Win("actFormScanShow", "Сканирование", "Открыть окно \"Сканирование\"", mWindows, afNone,
            "FormScan"),
        Win("actFormAboutShow", "О программе", "О программе", mWindows, afNone, "FormAbout",
            ":/icons/about.png"),

        // Массив
        Run("actReadArraySignal", "Считать массив сигнала", nullptr, mArray, F,
            &TFormMain::OnReadArraySignal, ":/icons/read_signal.png"),
        Run("actReadArraySpectrum", "Считать массив спектра", nullptr, mArray, F,
            &TFormMain::OnReadArraySpectrum, ":/icons/read_spectrum.png"),
        Run("actReadArrayNevyzka", "Считать массив невязки", nullptr, mArray, F,
            &TFormMain::OnReadArrayNevyzka),
        Win("actNevyzkaShow", "Невязка", "Открыть окно \"Невязка\"", mArray, F | S, "FormNevyzka"),

        // Справка ("О программе" of the menu "Окна" is added to it as well)
        Run("actHelpContents", "Руководство пользователя",
            "Открыть руководство пользователя на главе активного окна", mHelp, afNone,
            &TFormMain::OnHelpContents, nullptr, nullptr, 0, "F1"),
        Run("actWhatsThis", "Что это?", "Щёлкнуть на элементе окна, чтобы узнать, что он делает",
            mHelp, afNone, &TFormMain::OnWhatsThis, nullptr, nullptr, 0, "Shift+F1"),

        // In no menu: executed by other windows and by the tool bar.
        Win("actFormSignatureShow", "Идентификационные данные прибора",
            "Открыть окно \"Идентификационные данные прибора\"", nullptr, afNone, "FormSignature"),
        Win("actKalibrShow", "Калибровка", nullptr, nullptr, afNone, "FormKalibr"),
        Win("actKalibrMMPShow", "Калибровка ММП", nullptr, nullptr, afNone, "FormKalibrMMP"),
        Dev("actSmFChHRead", "Считать смещение ФЧХ", "Считать смещение ФЧХ", nullptr, P | R,
            cmd::ReadSmFChH),
        Dev("actCalibrModeWrite", "Записать тип калибровки", "Записать тип калибровки", nullptr, R,
            cmd::WriteCalibrModeTals),
        Dev("actKrPerWrite", "Записать крутизну характеристики преобразования",
            "Записать крутизну характеристики преобразования в прибор", nullptr, P | R,
            cmd::WriteKrPer),
        Dev("actSmPerWrite", "Записать смещение нуля", "Записать смещение нуля в прибор", nullptr,
            P | R, cmd::WriteSmPer),
        Dev("actKrFChHWrite", "Записать крутизну ФЧХ", "Записать крутизну ФЧХ", nullptr, P | R,
            cmd::WriteKrFChH),
        Dev("actSmFChHWrite", "Записать смещение ФЧХ", "Записать смещение ФЧХ", nullptr, P | R,
            cmd::WriteSmFChH),
        Op("actModePredictionWrite", "Записать режим предсказания", nullptr, nullptr, afNone,
           &WithHint<&O::ModePredictionWrite>),
        Op("actKrPerChange", "Крутизна характеристики преобразования", nullptr, nullptr, P,
           &WithName<&O::ChangeValue>),
        Op("actSmPerChange", "Смещение нуля", nullptr, nullptr, P, &WithName<&O::ChangeValue>),
        Op("actKrFChHChange", "Крутизна ФЧХ", nullptr, nullptr, P, &WithName<&O::ChangeValue>),
        Op("actSmFChHChange", "Смещение ФЧХ", nullptr, nullptr, P, &WithName<&O::ChangeValue>),
        Op("actODPMChange", "Относительная диэлектрическая проницаемость материала", nullptr,
           nullptr, P, &WithName<&O::ChangeValue>),
        Op("actCountBadZonesChange", "Количество плохих зон", nullptr, nullptr, P,
           &WithName<&O::ChangeValue>),
        Op("actPPMChange", "ППМ", nullptr, nullptr, afNone, &Plain<&O::PPMChange>),
        Op("actNNZChange", "ННЗ", nullptr, nullptr, afNone, &Plain<&O::NNZChange>),
        Op("actTrainingModeStart", "Обучение на пустом резервуаре", nullptr, nullptr, afNone,
           &WithHint<&O::TrainingModeStart>),
        Op("actTrainingModeStop", "Завершить режим", nullptr, nullptr, afNone,
           &WithHint<&O::TrainingModeStop>),
        Op("actCorrectionModeStart", "Коррекция ММП", nullptr, nullptr, afNone,
           &WithHint<&O::CorrectionModeStart>),
        Run("tbtnReadUserRegistersAndTestDistance", "Считать показания и тестовые расстояния",
            "Считать пользовательские регистры и тестовые расстояния", nullptr, afNone,
            &TFormMain::OnReadValuesAndTestDistances, ":/icons/read_values.png"),
        Run("tbtnSuperStop", "Стоп", "Прервать выполняемую операцию", nullptr, F | C,
            &TFormMain::OnSuperStop, ":/icons/super_stop.png"),
    };
    // The array converts to a span of its full length, so adding a row needs no count kept
    // anywhere else.
    return kActions;
}

namespace {

// Menu-bar order, which is the same order the table groups its rows in.
const char *const kMenus[] = {mWork, mChange, mRead, mWrite, mGraph, mWindows, mArray, mHelp};

// Left to right. Entries name actions by their name field, and "|" stands for a separator. Both
// tbtn rows of the table appear here alongside ordinary actions.
const char *const kToolBar[] = {
    "actTransmitterChange",
    "|",
    "actTals352iLoad",
    "actTals352iSave",
    "|",
    "actOprosStop",
    "actOprosStart",
    "|",
    "act10",
    "act16",
    "|",
    "tbtnReadUserRegistersAndTestDistance",
    "actSignatureRead",
    "actSystemAddressWrite",
    "actPlantNumberWrite",
    "|",
    "actAllRead",
    "actAllWrite",
    "|",
    "actReqAnsShow",
    "actTals352Show",
    "actTalsParShow",
    "actSelectCmdShow",
    "actSpectrumShow",
    "actSignalShow",
    "actFormProgonShow",
    "actTestDistances",
    "|",
    "actFormAboutShow",
    "actClose",
    "|",
    "actPasswordOn",
    "actPasswordOff",
    "|",
    "actReadArraySpectrum",
    "actReadArraySignal",
    "|",
    "actSetLevelState0",
    "actSetLevelState1",
    "actSetLevelState2",
    "|",
    "tbtnSuperStop",
    // Last, so that it takes no other button's place on a narrow window.
    "|",
    "actCommissioningShow",
};

} // namespace

// These getters only wrap the static arrays, and the spans they return stay valid for the
// program's lifetime.
std::span<const TActionDef> MainActions()
{
    return TMainActionTable::Get();
}

// Linear search that converts each row's Latin-1 name to a QString for the comparison, so one
// lookup costs one conversion per row it passes. If names repeat, the first row wins. An unknown
// name gives nullptr, which callers must check.
const TActionDef *FindMainAction(const QString &name)
{
    const auto actions = MainActions();
    const auto it = std::find_if(actions.begin(), actions.end(),
                                 [&](const TActionDef &a) { return a.Name() == name; });
    // Dereferencing and then taking the address turns the iterator into a pointer into the static
    // table, so it outlives this call.
    return it == actions.end() ? nullptr : &*it;
}

std::span<const char *const> MainMenus()
{
    return kMenus;
}

std::span<const char *const> MainToolBar()
{
    return kToolBar;
}

} // namespace tals
