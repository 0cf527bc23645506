/*
 * Turns the command-line argument list into a TCliOptions record and reports any problem in its
 * Error field instead of failing. One TParser both declares every option and produces the help
 * text, so CliHelpText and parsing use the same option set. ParseCliArguments works in stages: Qt
 * parsing, the help and version shortcut, command lookup in kCommands, copying string options,
 * range-checked integers through take and IntValue, then rules across options and per command.
 * Each stage stops once Error is set, so only the first problem is reported. Options a command
 * does not use are still read and range-checked.
 */
#include "cli/cli_options.h"

#include <QCommandLineParser>

#include <algorithm>
#include <optional>

namespace tals::cli {

namespace {

// Pairs a command word typed on the command line with its TCommand value.
struct TCommandName
{
    const char *Name;
    TCommand Command;
};

// Matching is exact and case-sensitive: "Identify" is not "identify".
constexpr TCommandName kCommands[] = {
    {"identify", TCommand::Identify},
    {"read-all", TCommand::ReadAll},
    {"write-all", TCommand::WriteAll},
    {"get", TCommand::Get},
    {"set", TCommand::Set},
    {"poll", TCommand::Poll},
    {"scan", TCommand::Scan},
    {"assign", TCommand::Assign},
    {"signal", TCommand::Signal},
    {"spectrum", TCommand::Spectrum},
    {"paths", TCommand::Paths},
    {"archive", TCommand::Archive},
    {"station", TCommand::Station},
    {"commission", TCommand::Commission},
};

// With a value name the option takes an argument; without one it is a flag checked with isSet.
// Descriptions and value names are decoded as UTF-8 because they hold Cyrillic text.
QCommandLineOption Option(const char *name, const char *description,
                          const char *valueName = nullptr)
{
    return valueName
               ? QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(description),
                                    QString::fromUtf8(valueName))
               : QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(description));
}

// One parser describes and parses: the help text always matches.
struct TParser
{
    QCommandLineParser parser;
    // Both -h and --help; the other options have one long name each.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Показать эту справку и выйти.")};
    QCommandLineOption version = Option("version", "Показать версию и выйти.");
    QCommandLineOption port =
        Option("port", "Последовательный порт прибора, например /dev/ttyUSB0.", "порт");
    QCommandLineOption simulate =
        Option("simulate", "Вместо порта встроенный имитатор прибора на псевдотерминале.");
    // Read as one address for most commands and as a comma-separated list for station.
    QCommandLineOption address =
        Option("address",
               "Системный адрес прибора, 1..247 (по умолчанию 1); station: "
               "список через запятую, например 1,2,5.",
               "адрес");
    QCommandLineOption baud =
        Option("baud", "Скорость обмена, бит/с (по умолчанию из INI/ComPort.ini).", "бит/с");
    QCommandLineOption full =
        Option("full", "read-all, write-all, set: также сервисные регистры (открывает и закрывает "
                       "полный доступ к прибору).");
    QCommandLineOption json = Option("json", "identify, get, scan, poll, archive: вывод в JSON.");
    QCommandLineOption force =
        Option("force", "write-all: записать все регистры, не сравнивая их с прибором; "
                        "assign: назначить адреса, даже если они заняты другими приборами.");
    QCommandLineOption in = Option("in", "write-all: файл параметров для записи.", "файл");
    QCommandLineOption recipe =
        Option("recipe", "commission: рецепт настройки, INI-файл с разделом [Recipe].", "файл");
    QCommandLineOption certificate = Option(
        "certificate", "commission: свидетельство о настройке, файл .json или .pdf.", "файл");
    QCommandLineOption out =
        Option("out", "read-all, signal, spectrum: файл для записи результата.", "файл");
    QCommandLineOption period =
        Option("period",
               "poll: период опроса, мс (по умолчанию 1000); station: 100..60000 "
               "(по умолчанию из INI/Timer.ini).",
               "мс");
    QCommandLineOption count =
        Option("count", "poll: число опросов (0 - без конца); assign: число приборов.", "N");
    // Shared by two commands: a device address for scan, a date-time text for archive.
    // ParseCliArguments reads it one way or the other depending on the command.
    QCommandLineOption from = Option(
        "from", "scan: начальный системный адрес (1); archive: начало \"ГГГГ-ММ-ДД чч:мм:сс\".",
        "A");
    QCommandLineOption to = Option(
        "to", "scan: конечный системный адрес (247); archive: конец \"ГГГГ-ММ-ДД чч:мм:сс\".", "B");
    QCommandLineOption name =
        Option("name", "archive: величина архива (Distance, LevelBusy, LevelFree...).", "ИМЯ");
    // Seconds per aggregation step; it is range-checked only for archive.
    QCommandLineOption step = Option(
        "step", "archive: шаг, с: минимум, максимум, среднее и число показаний за шаг.", "С");
    QCommandLineOption csv = Option("csv", "archive: вывод в CSV (по умолчанию).");
    QCommandLineOption archive =
        Option("archive", "archive: папка архива (по умолчанию dbPath из INI/bde.ini).", "папка");
    QCommandLineOption firstAddress =
        Option("first-address", "assign: первый назначаемый системный адрес.", "A");
    QCommandLineOption firstPlant = Option("first-plant", "assign: первый заводской номер.", "P");
    QCommandLineOption meter =
        Option("meter", "station: также измеритель тока токового выхода (ЗЕЛВИН-512).");
    QCommandLineOption journal =
        Option("exchange-journal", "station: писать каждый запрос и ответ в журнал обмена "
                                   "rdГГММДД.txt (по умолчанию не пишется).");
    QCommandLineOption mqtt =
        Option("mqtt", "station: брокер MQTT, mqtt://УЗЕЛ:ПОРТ или mqtts://УЗЕЛ:ПОРТ.", "адрес");
    QCommandLineOption mqttCa =
        Option("mqtt-ca", "station: файл удостоверяющего центра для mqtts://.", "файл");
    QCommandLineOption mqttCredentials = Option(
        "mqtt-credentials", "station: файл со строками username=ИМЯ и password=ПАРОЛЬ.", "файл");
    QCommandLineOption mqttMemory =
        Option("mqtt-memory",
               "station: сколько новейших показаний прибора держать в памяти, пока очередь "
               "не записывается (диск заполнен), 0-1000000 (10000).",
               "число");
    QCommandLineOption mqttPrefix =
        Option("mqtt-prefix", "station: первый уровень тем MQTT (tals35xi).", "префикс");
    QCommandLineOption mqttClientId = Option(
        "mqtt-client-id",
        "station: идентификатор клиента MQTT, к нему добавляется -PN<заводской номер>.", "имя");
    QCommandLineOption mqttCert =
        Option("mqtt-cert", "station: сертификат клиента для mqtts:// (с --mqtt-key).", "файл");
    QCommandLineOption mqttKey =
        Option("mqtt-key", "station: закрытый ключ сертификата клиента.", "файл");
    QCommandLineOption mqttQueue = Option(
        "mqtt-queue-mb", "station: предел очереди сообщений каждого прибора, МБ (64).", "МБ");
    QCommandLineOption sparkplug =
        Option("sparkplug",
               "station: публиковать по Sparkplug B (вместо тем --mqtt-prefix) как узел "
               "УЗЕЛ группы ГРУППА; приборы - устройства с именами по заводским номерам.",
               "ГРУППА/УЗЕЛ");
    QCommandLineOption stateDir = Option(
        "state-dir", "station: папка журнала обмена и очередей MQTT (папка запуска).", "папка");
    QCommandLineOption startDir =
        Option("start-dir", "Папка с INI/ComPort.ini и журналом обмена.", "папка");
    QCommandLineOption programDir =
        Option("program-dir", "Папка программы (журнал неисправностей).", "папка");

    // Builds the whole option set; the constructor runs on every parse and on every help request.
    TParser()
    {
        parser.setApplicationDescription(QStringLiteral(
            "Командная строка уровнемеров ТАЛС35xИ для производства и сценариев.\n"
            "\n"
            "Команды:\n"
            "  identify                      сигнатура и идентификационные данные\n"
            "  read-all --out ФАЙЛ.ini       считать все регистры в файл параметров\n"
            "  write-all --in ФАЙЛ.ini       записать регистры из файла параметров, которые\n"
            "                                отличаются от прибора (--force: все)\n"
            "  get ИМЯ...                    считать регистры по именам (Hmax, KKalman...)\n"
            "  set ИМЯ=ЗНАЧЕНИЕ...           записать регистры с проверкой диапазона\n"
            "  poll --period МС --count N    опрос показаний, CSV: время, расстояние,\n"
            "                                уровень, свободное пространство,\n"
            "                                температура, состояние\n"
            "  scan --from A --to B          поиск приборов на линии\n"
            "  assign --first-address A --first-plant P --count N\n"
            "                                назначить системные адреса по заводским номерам\n"
            "                                (занятый другим прибором адрес - отказ, --force:\n"
            "                                назначить всё же)\n"
            "  signal --out ФАЙЛ, spectrum --out ФАЙЛ\n"
            "                                считать массивы сигнала и спектра в файл\n"
            "  paths                         папки и файлы, которые использует программа\n"
            "  archive --name ИМЯ --from ДАТА --to ДАТА [--step С] [--csv | --json]\n"
            "                                показания из архива за период\n"
            "  commission --recipe ФАЙЛ.ini [--certificate ФАЙЛ.json|.pdf]\n"
            "                                настроить новый прибор по рецепту: проверка\n"
            "                                всех значений, запись отличающихся, обратное\n"
            "                                чтение, адрес последним\n"
            "  station --address 1,2 [--meter] [--mqtt mqtt://УЗЕЛ:ПОРТ]\n"
            "                                станция без экрана: опрос, архив, публикация\n"
            "                                показаний в MQTT; до SIGTERM или SIGINT\n"
            "          [--sparkplug ГРУППА/УЗЕЛ]  в MQTT по Sparkplug B\n"
            "\n"
            "Код завершения: 0 успех, 1 отказ прибора или порта (сообщение в stderr),\n"
            "2 ошибка в командной строке или во входном файле."));
        // Makes "-port" mean "--port" instead of the letters p, o, r, t as separate flags.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        // An option missing from this list is unknown to the parser, so giving it makes parse fail
        // and reading it returns nothing.
        for (const QCommandLineOption *o : {&help,         &version,    &port,
                                            &simulate,     &address,    &baud,
                                            &full,         &json,       &force,
                                            &in,           &out,        &period,
                                            &count,        &from,       &to,
                                            &firstAddress, &firstPlant, &meter,
                                            &mqtt,         &mqttCa,     &mqttCredentials,
                                            &mqttQueue,    &mqttMemory, &mqttPrefix,
                                            &mqttClientId, &mqttCert,   &mqttKey,
                                            &sparkplug,    &stateDir,   &startDir,
                                            &programDir,   &name,       &step,
                                            &csv,          &archive,    &recipe,
                                            &certificate,  &journal})
            parser.addOption(*o);
        // Used only for the help text; the actual command word is taken from positionalArguments.
        parser.addPositionalArgument(QStringLiteral("команда"),
                                     QStringLiteral("Одна из команд выше."),
                                     QStringLiteral("команда [аргументы...]"));
    }
};

// The option's value as an integer within [min, max], or an error.
std::optional<int> IntValue(const QCommandLineParser &parser, const QCommandLineOption &option,
                            int min, int max, QString &error)
{
    // toInt fails on empty text, non-digits and values beyond int, all giving the same error as an
    // out-of-range value.
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < min || value > max) {
        // For example "--count 70000" with max 65535 gives "--count: нужно целое число от 0 до
        // 65535"; constLast picks the long name for options that also have a short one.
        error = QStringLiteral("--%1: нужно целое число от %2 до %3")
                    .arg(option.names().constLast())
                    .arg(min)
                    .arg(max);
        return std::nullopt;
    }
    return value;
}

// GROUP/NODE: two non-empty topic levels without wildcards.
bool SparkplugIdsValid(const QString &ids)
{
    // "G/N" passes. "G/N/X" has three parts, "/N" has an empty part, and "G+/N" has a wildcard, so
    // all three fail. An empty string splits into one empty part and fails.
    const QStringList parts = ids.split(QLatin1Char('/'));
    return parts.size() == 2 && std::none_of(parts.begin(), parts.end(), [](const QString &part) {
               return part.isEmpty() || part.contains(QLatin1Char('#')) ||
                      part.contains(QLatin1Char('+'));
           });
}

} // namespace

TCliOptions ParseCliArguments(const QStringList &arguments)
{
    TCliOptions o;
    TParser p;
    QCommandLineParser &parser = p.parser;
    // Fails on an unknown option or an option missing its value; Qt's message becomes the error.
    if (!parser.parse(arguments)) {
        o.Error = parser.errorText();
        return o;
    }
    // Help and version win over everything else, including a missing or unknown command.
    o.ShowHelp = parser.isSet(p.help);
    o.ShowVersion = parser.isSet(p.version);
    if (o.ShowHelp || o.ShowVersion)
        return o;

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        o.Error = QStringLiteral("Не указана команда");
        return o;
    }
    // The first positional word is the command; any further words stay in Arguments for get and
    // set.
    const QString name = positional.takeFirst();
    // The whole table is scanned; an unmatched word leaves Command untouched, and the None check
    // below catches it.
    for (const TCommandName &c : kCommands)
        if (name == QLatin1String(c.Name))
            o.Command = c.Command;
    if (o.Command == TCommand::None) {
        o.Error = QStringLiteral("Неизвестная команда: %1").arg(name);
        return o;
    }
    o.Arguments = positional;

    o.Port = parser.value(p.port);
    o.Simulate = parser.isSet(p.simulate);
    o.Full = parser.isSet(p.full);
    o.Json = parser.isSet(p.json);
    o.Force = parser.isSet(p.force);
    o.In = parser.value(p.in);
    o.Recipe = parser.value(p.recipe);
    o.Certificate = parser.value(p.certificate);
    o.Out = parser.value(p.out);

    // An alias, so take and the later checks write straight into o.Error.
    QString &error = o.Error;
    // Skips when an earlier error exists or the option was not given, so the field keeps its
    // initial value. An out-of-range value sets the error and leaves the field unchanged.
    auto take = [&](const QCommandLineOption &option, int min, int max, int &field) {
        if (!error.isEmpty() || !parser.isSet(option))
            return;
        if (const auto v = IntValue(parser, option, min, max, error))
            field = *v;
    };
    // "1, 2,5" gives 1, 2, 5. "1,1" is rejected as a duplicate, and "1,,2" fails because the empty
    // part does not parse.
    if (o.Command == TCommand::Station && parser.isSet(p.address)) {
        for (const QString &part : parser.value(p.address).split(QLatin1Char(','))) {
            bool ok = false;
            const int a = part.trimmed().toInt(&ok);
            if (!ok || a < 1 || a > 247) {
                error = QStringLiteral("--address: нужны адреса от 1 до 247 через запятую");
                return o;
            }
            if (o.Addresses.contains(a)) {
                error = QStringLiteral("--address: адрес %1 указан дважды").arg(a);
                return o;
            }
            o.Addresses << a;
        }
        // The list is never empty here: split yields at least one part, and each part is either
        // appended or ends the parse.
        o.Address = o.Addresses.constFirst();
    } else {
        take(p.address, 1, 247, o.Address);
    }
    // After this, Addresses always has at least one entry; outside station it holds just Address,
    // given or initial.
    if (o.Addresses.isEmpty())
        o.Addresses << o.Address;
    o.Meter = parser.isSet(p.meter);
    o.ExchangeJournal = parser.isSet(p.journal);
    o.Mqtt = parser.value(p.mqtt);
    o.MqttCa = parser.value(p.mqttCa);
    o.MqttCredentials = parser.value(p.mqttCredentials);
    // The default applies only when the option is absent; an explicit empty prefix is kept and
    // rejected by the station checks.
    o.MqttPrefix =
        parser.isSet(p.mqttPrefix) ? parser.value(p.mqttPrefix) : QStringLiteral("tals35xi");
    o.MqttClientId = parser.value(p.mqttClientId);
    o.MqttCert = parser.value(p.mqttCert);
    o.MqttKey = parser.value(p.mqttKey);
    o.Sparkplug = parser.value(p.sparkplug);
    o.StateDir = parser.value(p.stateDir);
    // Recorded separately because station narrows the range below only when a period was actually
    // given.
    o.PeriodGiven = parser.isSet(p.period);
    take(p.mqttQueue, 1, 100000, o.MqttQueueMB);
    take(p.mqttMemory, 0, 1000000, o.MqttMemory);
    take(p.baud, 50, 4000000, o.Baud);
    // This wide range fits poll; station applies its own 100..60000 limits further down.
    take(p.period, 0, 3600000, o.Period);
    take(p.count, 0, 65535, o.Count);
    // Archive keeps --from and --to as text for the archive command to parse as times; other
    // commands read them as addresses 1..247. The step limit is 366 days in seconds, 31622400.
    if (o.Command == TCommand::Archive) {
        o.Name = parser.value(p.name).trimmed();
        o.FromText = parser.value(p.from).trimmed();
        o.ToText = parser.value(p.to).trimmed();
        o.Csv = parser.isSet(p.csv);
        o.ArchiveDir = parser.value(p.archive);
        take(p.step, 1, 366 * 86400, o.Step);
    } else {
        take(p.from, 1, 247, o.From);
        take(p.to, 1, 247, o.To);
    }
    // take can never store a negative value, so the Assign check for values below zero only
    // catches fields left at their initial value.
    take(p.firstAddress, 1, 247, o.FirstAddress);
    take(p.firstPlant, 0, 65535, o.FirstPlant);
    if (!error.isEmpty())
        return o;

    // paths and archive work without a device, yet --port together with --simulate is refused for
    // every command.
    const bool needsDevice = o.Command != TCommand::Paths && o.Command != TCommand::Archive;
    if (needsDevice && o.Port.isEmpty() && !o.Simulate)
        error = QStringLiteral("Укажите --port ПОРТ или --simulate");
    else if (!o.Port.isEmpty() && o.Simulate)
        error = QStringLiteral("--port и --simulate вместе не указываются");

    // Only get and set take further words; for any other command, extra words are an error.
    const bool takesNames = o.Command == TCommand::Get || o.Command == TCommand::Set;
    if (error.isEmpty() && !takesNames && !o.Arguments.isEmpty())
        error = QStringLiteral("Лишние аргументы: %1").arg(o.Arguments.join(QLatin1Char(' ')));
    if (!error.isEmpty())
        return o;

    // Per-command requirements, checked only once every general rule has passed.
    switch (o.Command) {
    case TCommand::ReadAll:
    case TCommand::Signal:
    case TCommand::Spectrum:
        if (o.Out.isEmpty())
            error = QStringLiteral("Укажите --out ФАЙЛ");
        break;
    case TCommand::WriteAll:
        if (o.In.isEmpty())
            error = QStringLiteral("Укажите --in ФАЙЛ");
        break;
    case TCommand::Commission:
        if (o.Recipe.isEmpty())
            error = QStringLiteral("Укажите --recipe ФАЙЛ");
        break;
    case TCommand::Get:
    case TCommand::Set:
        if (o.Arguments.isEmpty())
            error = o.Command == TCommand::Get ? QStringLiteral("Укажите имена регистров")
                                               : QStringLiteral("Укажите ИМЯ=ЗНАЧЕНИЕ");
        break;
    case TCommand::Archive:
        if (o.Name.isEmpty() || o.FromText.isEmpty() || o.ToText.isEmpty())
            error = QStringLiteral("Укажите --name ИМЯ --from \"ГГГГ-ММ-ДД чч:мм:сс\" --to "
                                   "\"ГГГГ-ММ-ДД чч:мм:сс\"");
        else if (o.Csv && o.Json)
            error = QStringLiteral("--csv и --json вместе не указываются");
        break;
    case TCommand::Poll:
        // take never stores a negative count, so this only lifts a negative initial value to 0,
        // which means endless polling.
        if (o.Count < 0)
            o.Count = 0;
        break;
    case TCommand::Station:
        // Checks run in this order and the first failing one sets the message.
        if (o.PeriodGiven && (o.Period < 100 || o.Period > 60000))
            error = QStringLiteral("--period: нужно целое число от 100 до 60000");
        else if (o.Mqtt.isEmpty() && (!o.MqttCa.isEmpty() || !o.MqttCredentials.isEmpty()))
            error = QStringLiteral("--mqtt-ca и --mqtt-credentials нужны только с --mqtt");
        else if (o.MqttCert.isEmpty() != o.MqttKey.isEmpty())
            error = QStringLiteral("--mqtt-cert и --mqtt-key указываются вместе");
        else if (o.MqttPrefix.isEmpty() || o.MqttPrefix.contains(QLatin1Char('#')) ||
                 o.MqttPrefix.contains(QLatin1Char('+')) ||
                 o.MqttPrefix.startsWith(QLatin1Char('/')) ||
                 o.MqttPrefix.endsWith(QLatin1Char('/')))
            error =
                QStringLiteral("--mqtt-prefix: непустой префикс без \"#\", \"+\" и \"/\" по краям");
        else if (parser.isSet(p.sparkplug) && o.Mqtt.isEmpty())
            error = QStringLiteral("--sparkplug нужен только с --mqtt");
        else if (parser.isSet(p.sparkplug) && !SparkplugIdsValid(o.Sparkplug))
            error = QStringLiteral("--sparkplug: нужно ГРУППА/УЗЕЛ, оба непустые, без \"#\" и "
                                   "\"+\"");
        break;
    case TCommand::Scan:
        // Compares the values after take, so an unset bound keeps its initial value in the
        // comparison.
        if (o.To < o.From)
            error = QStringLiteral("Начальный системный адрес больше конечного!");
        break;
    case TCommand::Assign:
        if (o.FirstAddress < 0 || o.FirstPlant < 0 || o.Count < 1)
            error = QStringLiteral("Укажите --first-address A --first-plant P --count N (N от 1)");
        else if (o.FirstAddress + o.Count >= 249)
            error = QStringLiteral("Недостаточно системных адресов (от 0 до 247)!\n"
                                   "Начальный системный адрес = %1\nКоличество приборов = %2")
                        .arg(o.FirstAddress)
                        .arg(o.Count);
        else if (o.FirstPlant + o.Count - 1 > 65535)
            error = QStringLiteral("Заводские номера выходят за 65535");
        break;
    default:
        break;
    }
    return o;
}

QString CliHelpText()
{
    // Builds a fresh parser, so the help lists exactly the options that parsing registers.
    TParser p;
    return p.parser.helpText();
}

QString CliVersionText()
{
    // TALS_VERSION must expand to a string literal, because QStringLiteral accepts only literals.
    return QStringLiteral("tals35xi-cli ") + QStringLiteral(TALS_VERSION) + QLatin1Char('\n');
}

} // namespace tals::cli
