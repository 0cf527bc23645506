// The INI reader and writer: the input is a file, read whole; then a key
// named from the input's last bytes is written and must read back, at once
// and from the stored file, and a second write must replace it.

#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString path = fuzz::WriteFile(fuzz::ScratchDir() + QStringLiteral("/f.ini"), bytes);
    // The last 24 bytes name a section, a key and a value.
    const QByteArray tail = bytes.right(24);
    const QString section = fuzz::IniText(tail.left(8));
    const QString key = fuzz::IniText(tail.mid(8, 8));
    const QString value = fuzz::IniText(tail.mid(16));
    {
        TIniFile ini(path);
        for (const QString &s : ini.ReadSections())
            for (const QString &k : ini.ReadSection(s)) {
                FUZZ_CHECK(ini.ValueExists(s, k));
                ini.ReadString(s, k, QString());
                ini.ReadInteger(s, k, 0);
                ini.ReadFloat(s, k, 0);
            }
    }
    TIniFile ini(path);
    ini.WriteString(section, key, value);
    if (!ini.Modified() && !ini.ValueExists(section, key))
        return 0; // a name that cannot be stored is refused
    QString expected = value;
    expected.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    expected = expected.trimmed();
    FUZZ_CHECK(ini.ReadString(section, key, QStringLiteral("<none>")) == expected);
    FUZZ_CHECK(ini.UpdateFile());
    FUZZ_CHECK(TIniFile(path).ReadString(section, key, QStringLiteral("<none>")) == expected);
    // Writing the key again replaces its line: no section or key is added.
    const qsizetype lines = fuzz::ReadFile(path).count("\r\n");
    TIniFile again(path);
    again.WriteString(section, key, QStringLiteral("второе"));
    FUZZ_CHECK(again.UpdateFile());
    FUZZ_CHECK(TIniFile(path).ReadString(section, key, QString()) == QStringLiteral("второе"));
    FUZZ_CHECK(fuzz::ReadFile(path).count("\r\n") == lines);
    return 0;
}
