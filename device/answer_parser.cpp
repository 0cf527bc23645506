/*
 * Validates answers from the transducer and decodes them into the model, keeping its failure
 * count, error code and link state up to date. ParseAnswer checks the frame (empty, short,
 * CRC-16), then the address and function against the request, then exception answers and register
 * byte counts. Only after those checks does it hand the answer to the command decoders, first
 * ParseOwnEnding and then ParseSingle. Every failure goes through FailureStep, which counts it and
 * sets the model's error only once the failure limit is reached. Every success goes through
 * SuccessStep, which clears the count and marks the link up. ParseZelvinAnswer shares the same
 * frame checks with a CRC-8, and the black-box helpers build, write and prune the daily fault
 * journal.
 */
#include "device/answer_parser.h"

#include "device/command_table.h"
#include "device/request_builder.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <cmath>
#include <mutex>

#include "platform/codepage.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace tals {

namespace {

// Reads within an answer whose length has been checked by the caller.
class TAnswer
{
public:
    // Only a reference to the buffer is kept, so a TAnswer must not outlive the answer it wraps;
    // both parsers build it as a local next to their buffer.
    explicit TAnswer(const TBuffer &bytes) : m_bytes(bytes) {}
    int Size() const { return static_cast<int>(m_bytes.size()); }
    quint8 Byte(int i) const { return m_bytes.at(static_cast<std::size_t>(i)); }
    // Multi-byte reads take consecutive bytes from i and leave the byte order to the BytesTo
    // helpers; the caller must keep i plus the width within Size().
    quint16 Word(int i) const { return BytesToWord(Byte(i), Byte(i + 1)); }
    float Single(int i) const
    {
        return BytesToSingle(Byte(i), Byte(i + 1), Byte(i + 2), Byte(i + 3));
    }
    quint32 LongWord(int i) const
    {
        return BytesToLongWord(Byte(i), Byte(i + 1), Byte(i + 2), Byte(i + 3));
    }
    qint64 Int64(int i) const
    {
        // The eight bytes are gathered into a local array because BytesToInt64 takes them as one
        // array.
        quint8 b[8];
        for (int k = 0; k < 8; ++k)
            b[k] = Byte(i + k);
        return BytesToInt64(b);
    }
    // Bytes first..last as text, up to the first zero byte.
    QString Text(int first, int last) const
    {
        QByteArray raw;
        for (int i = first; i <= last; ++i)
            raw.append(static_cast<char>(Byte(i)));
        // Example: bytes 'A','B',0,'C' give "AB"; without a zero byte the whole range first..last
        // is kept, and the bytes are then decoded from code page 1251.
        const int zero = raw.indexOf('\0');
        if (zero >= 0)
            raw.truncate(zero);
        return FromCp1251(raw);
    }
    TVariant Decode(TEncoding encoding, int i) const
    {
        // The encoding decides the width read at i: 2 bytes for the word forms, 4 for Single and
        // LongWord, 8 for Int64. SignedWord turns 0xFFFF into -1. None yields an empty TVariant.
        switch (encoding) {
        case TEncoding::Word:
            return TVariant(Word(i));
        case TEncoding::SignedWord:
            return TVariant(static_cast<qint16>(Word(i)));
        case TEncoding::Single:
            return TVariant(static_cast<double>(Single(i)));
        case TEncoding::LongWord:
            return TVariant(LongWord(i));
        case TEncoding::Int64:
            return TVariant(Int64(i));
        case TEncoding::None:
            break;
        }
        return {};
    }

private:
    const TBuffer &m_bytes;
};

// Text that is not a whole number after trimming gives 0: " 12 " gives 12, "1a" gives 0. Callers
// narrow the result, so 300 cast to quint8 becomes 44.
int TextNumber(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Every failure is counted, but the model's error code and text change only once the limit is
// reached, so isolated bad answers leave the shown error alone.
void FailureStep(Ttals352 &model, int code, const QString &text)
{
    model.CountFailure();
    if (model.FailureLimitReached())
        model.SetError(code, text);
}

// The link holder is set to 1 on every success.
void SuccessStep(Ttals352 &model)
{
    model.ResetFailures();
    model.LinkState().SetValue(TVariant(1), 0);
}

void ReadError(Ttals352 &model)
{
    // Too short and wrong-length answers share code -3 and the WrongLength fault.
    model.LastAnswerFault = Ttals352::TAnswerFault::WrongLength;
    FailureStep(model, -3, QStringLiteral("Ошибка чтения"));
}

void StoreProperty(Ttals352 &model, TProp p, const TVariant &value)
{
    // PPMNumberText is refreshed here so the text always follows the stored PPMNumber property.
    model.SetProperty(p, value);
    if (p == TProp::PPMNumber)
        model.PPMNumberText = QString::number(model.PPMNumber());
}

void SetHolder(TIODouble &holder, double value)
{
    holder.SetValue(TVariant(value), 0);
}

// A reading carried by the answer: into its holder (NaN and infinities too,
// which the holder shows as no data) and into the plain value (only finite).
void SetReading(Ttals352 &model, TReadings &readings, TReading id, double value)
{
    SetHolder(model.Reading(id), value);
    readings.Set(id, value);
}

// Every reading of the table that a read of input registers start..count
// covers. False when one of them is not a finite number: the answer then is
// no reading at all (its holders show no data, nothing goes to the archive).
bool DecodeReadings(Ttals352 &model, const TAnswer &a, TReadings &readings, int start, int count)
{
    // The flag accumulates over all readings, yet each covered reading still reaches its holder,
    // so holders show the whole answer even when it is rejected.
    bool finite = true;
    for (const TReadingInfo &r : ReadingTable()) {
        const int offset = ReadingOffset(r, start, count);
        // A negative offset means the read does not cover this reading; the size test keeps the
        // 4-byte read inside the answer.
        if (offset >= 0 && offset + 4 <= a.Size()) {
            const double value = a.Single(offset);
            finite = finite && std::isfinite(value);
            SetReading(model, readings, r.Id, value);
        }
    }
    // Clearing Values also drops the finite readings decoded alongside the bad one.
    if (!finite)
        readings.Values = {};
    return finite;
}

void InvalidReading(Ttals352 &model, TExchangeOutcome &outcome)
{
    // The answer is rejected as a whole, with the fault recorded as WrongLength and code
    // kInvalidReadingErrorCode.
    outcome.Status = TExchangeStatus::BadAnswer;
    model.LastAnswerFault = Ttals352::TAnswerFault::WrongLength;
    FailureStep(model, kInvalidReadingErrorCode, InvalidReadingText());
}

// Every property of a block in register order.
void DecodeBlock(Ttals352 &model, const TAnswer &a, const TBlockInfo &block)
{
    // A property is decoded only when it lies in the block's space and all its registers fall
    // within ReadStart..ReadStart+ReadCount. Its byte offset skips the 3 header bytes: with
    // ReadStart 10, a property at register 12 starts at byte 7.
    for (const TPropertyInfo &p : PropertyTable()) {
        if (p.Space != block.Space || p.Address < block.ReadStart ||
            p.Address + p.Words() > block.ReadStart + block.ReadCount)
            continue;
        StoreProperty(model, p.Id, a.Decode(p.Encoding, 3 + 2 * (p.Address - block.ReadStart)));
    }
}

int BlockMinimum(const TBlockInfo &block)
{
    // 3 header bytes, 2 bytes per register and 2 checksum bytes: a 4-register block needs 13
    // bytes.
    return 5 + 2 * block.ReadCount;
}

void ParseReadings(Ttals352 &model, const TAnswer &a, TReadings &readings, const TBlockInfo &block,
                   TExchangeOutcome &outcome)
{
    // The readings answer needs more than 34 bytes; a shorter one is a read error with nothing
    // decoded.
    if (a.Size() <= 34) {
        ReadError(model);
        return;
    }
    // The device status word sits in the first register (offset 3) and becomes the model's error
    // state before anything else is decoded.
    const quint16 status = a.Word(3);
    model.SetErrorState(status, model.ErrorText());
    // The fault journal learns of the word from the outcome.
    outcome.HasStatusWord = true;
    outcome.StatusWord = status;
    // A nonzero status counts as a failure, and no reading of this answer is decoded.
    if (status != 0) {
        outcome.Status = TExchangeStatus::DeviceStatus;
        model.CountFailure();
        if (model.FailureLimitReached())
            model.SetError(status, Ttals352::StatusText(status));
        return;
    }
    if (DecodeReadings(model, a, readings, block.ReadStart, block.ReadCount))
        SuccessStep(model);
    else
        InvalidReading(model, outcome);
}

void ParseSignature1(Ttals352 &model, const TAnswer &a)
{
    TTals35xISignature &s = model.Signature();
    // The fields come from fixed byte ranges of the answer; numbers that do not parse become 0.
    s.Manufactured = a.Text(10, 18);
    s.PlantNumber = a.Text(21, 25);
    model.SetPlantNumber(static_cast<quint16>(TextNumber(s.PlantNumber)));
    s.HardVersion = a.Text(41, 43);
    model.SetHardVersionNumber(static_cast<quint8>(TextNumber(s.HardVersion)));
    s.SoftVersion = a.Text(58, 60);
    model.SetSoftVersionNumber(static_cast<quint8>(TextNumber(s.SoftVersion)));
    SuccessStep(model);
    if (model.OnReadSignature)
        model.OnReadSignature(&model, model.SystemAddress(), 20, model.PlantNumber(),
                              model.HardVersionNumber(), model.SoftVersionNumber());
}

void ParseArrayBlock(Ttals352 &model, const TAnswer &a)
{
    // ArrayBlockIndex counts from 1. The control command answer chooses the layout: 1 means 20
    // words per block into SignalArray, 2 and 4 mean 16 singles per block into SpectrumArray or
    // ResidualArray.
    const int i = model.ArrayBlockIndex;
    switch (model.ControlCommandAnswer()) {
    case 1:
        // 45 = 3 header bytes + 40 data bytes + 2 checksum bytes.
        if (a.Size() < 45) {
            ReadError(model);
            return;
        }
        // Block i fills entries 20(i-1) to 20(i-1)+19, so block 2 fills 20..39; an index outside
        // 1..103 stores nothing but still counts as success.
        if (i >= 1 && i <= 103)
            for (int k = 0; k < 20; ++k)
                model.SignalArray[static_cast<std::size_t>(20 * (i - 1) + k)] = a.Word(3 + 2 * k);
        break;
    case 2:
    case 4: {
        // 69 = 3 + 64 + 2; block i fills entries 16(i-1) to 16(i-1)+15.
        if (a.Size() < 69) {
            ReadError(model);
            return;
        }
        auto &array = model.ControlCommandAnswer() == 2 ? model.SpectrumArray : model.ResidualArray;
        if (i >= 1 && i <= 32)
            for (int k = 0; k < 16; ++k)
                array[static_cast<std::size_t>(16 * (i - 1) + k)] = a.Single(3 + 4 * k);
        break;
    }
    default:
        break;
    }
    SuccessStep(model);
}

// Decoders with their own ending; false when the code has none.
bool ParseOwnEnding(Ttals352 &model, const TAnswer &a, int code, TReadings &readings,
                    TExchangeOutcome &outcome)
{
    // tooShort records the read error itself; each case then returns true anyway, so the code
    // counts as handled and ParseSingle is never tried for it.
    auto tooShort = [&](int minimum) {
        if (a.Size() >= minimum)
            return false;
        ReadError(model);
        return true;
    };
    switch (code) {
    case cmd::ReadSignature1:
        if (!tooShort(63))
            ParseSignature1(model, a);
        return true;
    case cmd::ReadSignature2:
        if (!tooShort(50)) {
            TTals35xISignature &s = model.Signature();
            s.Site = a.Text(10, 25);
            s.Device = a.Text(28, 37);
            s.DeviceName = a.Text(40, 47);
            SuccessStep(model);
        }
        return true;
    case cmd::ReadSignature3:
        if (!tooShort(45)) {
            TTals35xISignature &s = model.Signature();
            s.DeviceType = a.Text(25, 26);
            model.SetDeviceTypeNumber(static_cast<quint8>(TextNumber(s.DeviceType)));
            s.crc = a.Text(37, 42);
            SuccessStep(model);
        }
        return true;
    case cmd::ReadBadZones:
        // 87 = 3 header bytes + a 2-byte zone count + 80 bytes of bounds and speeds + 2 checksum
        // bytes.
        if (!tooShort(87)) {
            model.SetCountBadZones(a.Word(3));
            // The four groups start 20 bytes apart, at offsets 5, 25, 45 and 65, with 4 bytes per
            // zone: zone 2 reads its near bound at 9, far at 29, fill at 49 and drain at 69.
            for (int z = 1; z <= kBadZoneCount; ++z) {
                TBadZone &zone = model.BadZone(z);
                SetHolder(zone.NearBound, a.Single(5 + 4 * (z - 1)));
                SetHolder(zone.FarBound, a.Single(25 + 4 * (z - 1)));
                SetHolder(zone.FillSpeed, a.Single(45 + 4 * (z - 1)));
                SetHolder(zone.DrainSpeed, a.Single(65 + 4 * (z - 1)));
            }
            SuccessStep(model);
        }
        return true;
    case cmd::ReadArrayBlock:
        ParseArrayBlock(model, a);
        return true;
    default:
        break;
    }
    // Codes without a block fall through, and ParseAnswer then tries ParseSingle.
    const TBlockInfo *block = FindBlockByReadCode(code);
    if (!block)
        return false;
    if (code == cmd::ReadReadings) {
        // The readings block: status word, then the readings.
        ParseReadings(model, a, readings, *block, outcome);
        return true;
    }
    // Other blocks need their full register payload. Input-register blocks also carry readings,
    // and a non-finite one rejects the whole answer before SuccessStep.
    if (!tooShort(BlockMinimum(*block))) {
        DecodeBlock(model, a, *block);
        if (block->Space == TRegisterSpace::Input &&
            !DecodeReadings(model, a, readings, block->ReadStart, block->ReadCount)) {
            InvalidReading(model, outcome);
            return true;
        }
        SuccessStep(model);
    }
    return true;
}

// Single-register decoders: a short answer is a read error, then success.
bool ParseSingle(Ttals352 &model, const TAnswer &a, int code)
{
    if (code == cmd::ReadAddressRegister) {
        if (a.Size() < 7) {
            ReadError(model);
        } else if (model.OnReadAddress) {
            const quint16 address = a.Word(3);
            // The callback learns whether the low byte of the returned register equals the new
            // system address.
            model.OnReadAddress(&model, address, (address & 0xFF) == model.SystemAddressNew());
        }
        SuccessStep(model);
        return true;
    }
    const TPropertyInfo *p = FindPropertyByReadCode(code);
    // Unknown codes, properties flagged pfNotDecoded and codes above cmd::ReadCountBadZones are
    // declined, which leaves them to the plain success at the end of ParseAnswer.
    if (!p || p->HasFlag(pfNotDecoded) || code > cmd::ReadCountBadZones)
        return false;
    // The single property starts at byte 3, after the header, and needs 2 bytes per register plus
    // the checksum.
    if (a.Size() < 5 + 2 * p->Words())
        ReadError(model);
    else
        StoreProperty(model, p->Id, a.Decode(p->Encoding, 3));
    SuccessStep(model);
    return true;
}

// Service-protocol answers echo their own function byte, which has bit 7 set;
// only a different function byte with bit 7 set is an error answer.
bool IsErrorAnswer(const TAnswer &a, int code)
{
    const quint8 function = a.Byte(1);
    if ((function & 0x80) == 0)
        return false;
    // The comparison relies on code order: every code from cmd::SvcReadValue upward is treated as
    // a service-protocol code.
    return code < cmd::SvcReadValue || function != RequestFunction(code);
}

} // namespace

QString NormText()
{
    return QStringLiteral("Норма");
}

QString ExceptionText(int code)
{
    // Codes 1 to 4, 10 and 11 have their own text; any other code still gets a line that names it.
    switch (code) {
    case 1:
        return QStringLiteral("Код 1 - Недопустимый код функции запроса");
    case 2:
        return QStringLiteral("Код 2 - Недопустимый адрес запроса");
    case 3:
        return QStringLiteral("Код 3 - Недопустимые данные запроса");
    case 4:
        return QStringLiteral("Код 4 - Ошибка во время выполнения запроса");
    case 10:
        return QStringLiteral("Код 10 - Шлюз: путь к устройству недоступен");
    case 11:
        return QStringLiteral("Код 11 - Шлюз: устройство не отвечает");
    default:
        return QStringLiteral("Код %1 - Неизвестная ошибка устройства").arg(code);
    }
}

QString InvalidReadingText()
{
    return QStringLiteral("Показание не является числом");
}

QString MismatchText()
{
    return QStringLiteral("Ответ не соответствует запросу");
}

QString BlackBoxText(quint16 status)
{
    // Only the low byte picks a known fault: 0x0103 gives " 3" followed by message 3, and the high
    // byte is ignored.
    const int number = status & 0xFF;
    if (number >= 1 && number <= 11)
        return QStringLiteral("%1 %2").arg(number, 2).arg(BlackBoxMessage(number));
    // For an unknown fault, all 16 bits are listed: 0x0100 gives "бит 8" and 0x0300 gives "биты 8,
    // 9".
    QStringList bits;
    for (int bit = 0; bit < 16; ++bit)
        if (BitIsSet(status, bit))
            bits << QString::number(bit);
    return (bits.size() == 1 ? QStringLiteral("Неизвестная ошибка, бит ")
                             : QStringLiteral("Неизвестная ошибка, биты ")) +
           bits.join(QStringLiteral(", "));
}

QString BlackBoxMessage(int number)
{
    // Fault number n is stored at index n-1.
    static const char *const messages[11] = {
        "Датчик температуры неисправен",
        "Нарушен рабочий температурный диапазон",
        "Ошибка сигнала DDS_STP",
        "Ошибка в тесте диапазона качания",
        "Нет связи с сигнальным процессором",
        "Неустойчивый обмен с сигнальным процессором",
        "Ошибка протокола обмена с сигнальным процессором",
        "Максимальное усиление",
        "Минимальное усиление",
        "Верхняя зона с не гарантируемой погрешностью измерений",
        "Нижняя зона с не гарантируемой погрешностью измерений",
    };
    if (number >= 1 && number <= 11)
        return QString::fromUtf8(messages[number - 1]);
    return QStringLiteral("Не известно");
}

QString BlackBoxPath()
{
    // An existing "data" folder (any letter case) serves for "DATA".
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    return FindPathNoCase(JoinPath(JoinPath(ProgramDir(), QStringLiteral("DATA/") + day),
                                   QStringLiteral("BlackBox.txt")));
}

int RemoveOldBlackBoxes(const QString &root, const QDate &today, int keepDays)
{
    if (keepDays <= 0)
        return 0;
    // Only day folders dated strictly before oldest go: with today the 10th and keepDays 7, oldest
    // is the 3rd, so the 2nd is removed and the 3rd kept.
    const QDate oldest = today.addDays(-keepDays);
    int removed = 0;
    auto numbered = [](const QString &folder) {
        return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    };
    for (const QString &y : numbered(root))
        for (const QString &m : numbered(root + QLatin1Char('/') + y))
            for (const QString &d : numbered(root + QLatin1Char('/') + y + QLatin1Char('/') + m)) {
                // A folder name that is not a number parses as 0, which gives an invalid date and
                // is skipped.
                const QDate date(y.toInt(), m.toInt(), d.toInt());
                if (!date.isValid() || date >= oldest)
                    continue;
                const QString folder = root + QStringLiteral("/%1/%2/%3").arg(y, m, d);
                const QString file = FindPathNoCase(folder + QStringLiteral("/BlackBox.txt"));
                // Only files actually removed are counted; a day folder without a journal adds
                // nothing.
                if (QFile::remove(file))
                    ++removed;
                // Folders that held only the journal go with it.
                QDir().rmdir(folder);
                // rmdir succeeds only on empty folders, so a month or year folder stays as long as
                // it still holds other days.
                QDir().rmdir(root + QStringLiteral("/%1/%2").arg(y, m));
                QDir().rmdir(root + QLatin1Char('/') + y);
            }
    return removed;
}

void AddBlackBoxLine(const QString &text, TLog::TRepeats repeats)
{
    // The lock guards only the stored path; pruning runs outside it. newDay is true on the first
    // call of the process and on each later change of the day's path.
    static std::mutex lock;
    static QString today;
    const QString path = BlackBoxPath();
    bool newDay = false;
    {
        std::lock_guard guard(lock);
        newDay = path != today;
        today = path;
    }
    if (newDay) {
        const int keep = JournalBounds().KeepDays;
        const QString root = FindPathNoCase(JoinPath(ProgramDir(), QStringLiteral("DATA")));
        // The removal note is written to the new day's journal, and only when at least one file
        // went.
        if (const int removed = RemoveOldBlackBoxes(root, QDate::currentDate(), keep))
            TLog(path).Add(QStringLiteral("Удалены журналы неисправностей старше %1 дн.: %2")
                               .arg(keep)
                               .arg(removed));
    }
    TLog(path, repeats).Add(text);
}

namespace {

// The checks both parsers start with: no answer, too short, wrong checksum.
// Returns false when the answer failed one of them (the failure is recorded).
bool CheckAnswerFrame(Ttals352 &model, const TAnswer &a, const TBuffer &answer,
                      bool (*checkFrame)(const QByteArray &), TExchangeOutcome &outcome)
{
    // The error state is reset to normal before any check, and the outcome is preset to BadAnswer
    // so every early return except the no-answer case reports a bad answer.
    model.SetErrorState(0, NormText());
    model.LastAnswerFault = Ttals352::TAnswerFault::None;
    outcome.Status = TExchangeStatus::BadAnswer;
    if (a.Size() == 0) {
        outcome.Status = TExchangeStatus::NoAnswer;
        model.LastAnswerFault = Ttals352::TAnswerFault::NoAnswer;
        FailureStep(model, -1, QStringLiteral("Нет ответа от устройства"));
        return false;
    }
    // Non-empty answers of at most 4 bytes are read errors and never reach the checksum test.
    if (a.Size() <= 4) {
        ReadError(model);
        return false;
    }
    if (!checkFrame(BytesToFrame(answer))) {
        model.LastAnswerFault = Ttals352::TAnswerFault::BadCrc;
        FailureStep(model, -4, QStringLiteral("Ошибка контрольной суммы"));
        return false;
    }
    return true;
}

// Whether a checked answer belongs to its request: the same address (unless
// the request was a broadcast), the same function or an error answer, and for
// a register read the byte count of the registers asked for.
bool MatchesRequest(const Ttals352 &model, const TAnswer &a, int code, const TFrame &request)
{
    // The address comes from the request's first byte, else 0 for a broadcast, else the model's
    // address; address 0 accepts an answer from any device.
    const int address = request.size() >= 1                ? ByteAt(request, 0)
                        : code == cmd::BroadcastSetAddress ? 0
                                                           : model.SystemAddress();
    if (address != 0 && a.Byte(0) != address)
        return false;
    // Without a known function (negative), the answer is accepted unchecked; a different function
    // byte passes only with bit 7 set, and IsErrorAnswer decides the rest.
    const int function = request.size() >= 2 ? ByteAt(request, 1) : RequestFunction(code);
    if (function < 0)
        return true;
    const int answered = a.Byte(1);
    if (answered != function)
        return (answered & 0x80) != 0; // an error answer, judged by the caller
    return true;
}

// A register read's answer is exactly address, function, byte count, the
// registers asked for and the checksum: a byte count other than the request's
// or bytes beyond the count are a read error, never data.
bool HasItsByteCount(const TAnswer &a, int code, const TFrame &request)
{
    const int function = a.Byte(1);
    // Only holding- and input-register reads of codes below cmd::SvcReadValue are checked.
    if (code >= cmd::SvcReadValue || (function != kFnReadHolding && function != kFnReadInput))
        return true;
    const int count = a.Byte(2);
    // The frame must be exactly 3 + count + 2 bytes: a count of 8 needs 13 bytes.
    if (a.Size() != 3 + count + 2)
        return false;
    // Request bytes 4 and 5 hold the register count, so a request for 4 registers needs a count of
    // 8.
    if (request.size() >= 6 && ByteAt(request, 1) == function) {
        const int registers = BytesToWord(ByteAt(request, 4), ByteAt(request, 5));
        return count == 2 * registers;
    }
    return true;
}

} // namespace

TParsedAnswer ParseAnswer(Ttals352 &model, const TBuffer &answer, quint8 code,
                          const TFrame &request)
{
    TParsedAnswer parsed;
    TReadings &readings = parsed.Readings;
    TExchangeOutcome &outcome = parsed.Outcome;
    // The time is stamped before any check, so even a failed answer's readings carry one.
    readings.Time = Now();
    const TAnswer a(answer);
    if (!CheckAnswerFrame(model, a, answer, CheckCrc16Frame, outcome))
        return parsed;
    if (!MatchesRequest(model, a, code, request)) {
        outcome.Status = TExchangeStatus::Mismatch;
        model.LastAnswerFault = Ttals352::TAnswerFault::OtherDevice;
        FailureStep(model, kMismatchErrorCode, MismatchText());
        return parsed;
    }
    if (IsErrorAnswer(a, code)) {
        outcome.Status = TExchangeStatus::Refused;
        outcome.Exception = a.Byte(2);
        model.LastAnswerFault = Ttals352::TAnswerFault::Exception;
        FailureStep(model, -7, ExceptionText(a.Byte(2)));
        return parsed;
    }
    if (!HasItsByteCount(a, code, request)) {
        ReadError(model);
        return parsed;
    }
    // A decoder that counts a failure found the answer too short for its command.
    const int failures = model.FailureCount();
    outcome.Status = TExchangeStatus::Ok;
    if (ParseOwnEnding(model, a, code, readings, outcome) || ParseSingle(model, a, code)) {
        if (outcome.Status == TExchangeStatus::Ok && model.FailureCount() > failures)
            outcome.Status = TExchangeStatus::BadAnswer;
        return parsed;
    }
    // Codes no decoder handles count as a success with nothing decoded.
    SuccessStep(model);
    return parsed;
}

void ParseLineFailure(Ttals352 &model, const QString &text)
{
    // The error state is reset to normal first, so a line failure shows its text only once the
    // failure limit is reached.
    model.SetErrorState(0, NormText());
    FailureStep(model, kLineErrorCode, text);
}

TParsedAnswer ParseZelvinAnswer(Ttals352 &model, const TBuffer &answer)
{
    TParsedAnswer parsed;
    parsed.Readings.Time = Now();
    const TAnswer a(answer);
    if (!CheckAnswerFrame(model, a, answer, CheckCrc8Frame, parsed.Outcome))
        return parsed;
    // The meter's answer needs at least 8 bytes, checked after the frame.
    if (a.Size() < 8) {
        parsed.Outcome.Status = TExchangeStatus::BadAnswer;
        ReadError(model);
        return parsed;
    }
    const TReadingInfo &info = ReadingInfo(TReading::CurrentOutput);
    // The meter sends its current in hundredths of a mA, low byte first.
    const auto raw = static_cast<qint16>(BytesToWord(a.Byte(info.Offset + 1), a.Byte(info.Offset)));
    SetReading(model, parsed.Readings, info.Id, raw / 100.0);
    parsed.Outcome.Status = TExchangeStatus::Ok;
    SuccessStep(model);
    return parsed;
}

} // namespace tals
