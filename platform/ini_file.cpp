/*
 * Reads and edits an INI file that is held in memory as its list of lines, so comments, blank
 * lines and key order survive a save. Reads search the lines each time: FindSection gives the
 * first header whose name matches without regard to case, together with the lines up to the next
 * header, and FindKey gives the first matching key inside that range. Each write, key deletion or
 * section erase is applied to the lines at once and also kept in m_changes. UpdateFile rereads the
 * file from disk, replays those changes and writes the lines out, and the destructor calls it
 * while anything is still unsaved.
 */
#include "platform/ini_file.h"

#include "platform/codepage.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "platform/text_file.h"

#include <QFile>

#include <algorithm>

namespace tals {

namespace {

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsComment(const QString &trimmed)
{
    // Only lines starting with ';' or '#' after trimming are comments; a ';' later in a line stays
    // part of the value.
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// Values must not break the line structure of the file.
QString OneLine(QString text)
{
    // A value "a\r\nb" is stored as "a  b", with two spaces.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// A name keeps a lone CR (lines end with LF, so it stays inside its line and
// reads back as written); only a line feed would end the line.
QString OneLineName(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(FindPathNoCase(fileName))
{
    Load();
}

void TIniFile::Load()
{
    const QStringList lines = ReadTextLines(m_fileName);
    m_lines.assign(lines.cbegin(), lines.cend());
}

bool TIniFile::Apply(const Change &change)
{
    switch (change.kind) {
    case Change::Write:
        return ApplyWrite(change.section, change.key, change.value);
    case Change::DeleteKey:
        return ApplyDelete(change.section, change.key);
    case Change::EraseSection:
        return ApplyErase(change.section);
    }
    return false;
}

void TIniFile::Record(Change change)
{
    // The change is kept even when it altered nothing, so a later UpdateFile that rereads a file
    // changed by another writer still applies it; only a real change marks the object modified.
    if (Apply(change))
        m_modified = true;
    m_changes.push_back(std::move(change));
}

TIniFile::~TIniFile()
{
    // A failed UpdateFile leaves m_modified set, so this is another attempt; its result is not
    // checked.
    if (m_modified)
        UpdateFile();
}

bool TIniFile::ParseSection(const QString &line, QString &name)
{
    // Text after the first ']' is ignored and the name is trimmed: "[ Port ] ;x" gives "Port". A
    // line with '[' but no ']' is no header and stays inside the section above it.
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    name = t.mid(1, close - 1).trimmed();
    return true;
}

bool TIniFile::ParseKey(const QString &line, QString &key, QString &value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || IsComment(t) || t.startsWith(QLatin1Char('[')))
        return false;
    // The first '=' splits key from value: "a = b = c" gives key "a" and value "b = c"; a line
    // starting with '=' (eq 0) is no key.
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    key = t.left(eq).trimmed();
    if (key.isEmpty())
        return false;
    value = t.mid(eq + 1).trimmed();
    return true;
}

TIniFile::Range TIniFile::FindSection(const QString &section) const
{
    // Example: for lines "[A]", "x=1", "[b]", "y=2", section "B" gives header 2 and end 4. A
    // missing section gives no header, which callers test with header >= 0, and with duplicated
    // sections only the first is found.
    Range range;
    const QString wanted = OneLineName(section);
    const int count = int(m_lines.size());
    for (int i = 0; i < count; ++i) {
        QString name;
        if (!ParseSection(m_lines[std::size_t(i)], name))
            continue;
        // The next header of any name ends the wanted section.
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (SameName(name, wanted))
            range.header = i;
    }
    if (range.header >= 0)
        range.end = count;
    return range;
}

int TIniFile::FindKey(const Range &range, const QString &key) const
{
    if (range.header < 0)
        return -1;
    const QString wanted = OneLineName(key);
    // Only the first occurrence of the section is searched, and the first of duplicated keys wins.
    for (int i = range.header + 1; i < range.end; ++i) {
        QString name, value;
        if (ParseKey(m_lines[std::size_t(i)], name, value) && SameName(name, wanted))
            return i;
    }
    return -1;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const int line = FindKey(FindSection(section), key);
    if (line < 0)
        return def;
    QString name, value;
    // ParseKey already accepted this line in FindKey, so its result is not checked again.
    ParseKey(m_lines[std::size_t(line)], name, value);
    return value;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    // A missing key reads as empty text, so def is what reaches StrToIntDef.
    return StrToIntDef(ReadString(section, key, QString()), def);
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    return StrToFloatDef(ReadString(section, key, QString()), def);
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    int value = 0;
    if (!TryStrToInt(ReadString(section, key, QString()), value))
        return def;
    // Any integer other than 0 is true, e.g. "2"; text that TryStrToInt rejects gives def.
    return value != 0;
}

bool TIniFile::ApplyWrite(const QString &section, const QString &key, const QString &value)
{
    // Names and value are flattened first, so the checks below see the text that would be written.
    const QString sectionName = OneLineName(section);
    const QString keyName = OneLineName(key);
    const QString text = OneLine(value);
    // Such names could never be read back: the line would be a comment or
    // a section, or the key would end early.
    if (keyName.isEmpty() || keyName.contains(QLatin1Char('=')) ||
        keyName.startsWith(QLatin1Char('[')) || IsComment(keyName) ||
        sectionName.contains(QLatin1Char(']')))
        return false;
    const Range range = FindSection(sectionName);
    // A missing section is appended at the end of the file together with its key.
    if (range.header < 0) {
        m_lines.push_back(QLatin1Char('[') + sectionName + QLatin1Char(']'));
        m_lines.push_back(keyName + QLatin1Char('=') + text);
        return true;
    }
    const int line = FindKey(range, keyName);
    if (line >= 0) {
        // The key keeps its place and its spelling in the file.
        QString name, old;
        ParseKey(m_lines[std::size_t(line)], name, old);
        const QString replacement = name + QLatin1Char('=') + text;
        // An identical line changes nothing, and false keeps the object unmodified.
        if (m_lines[std::size_t(line)] == replacement)
            return false;
        m_lines[std::size_t(line)] = replacement;
        return true;
    }
    // The new key goes after the section's last key line, or right after the header when there is
    // none; trailing comments and blank lines stay below it.
    int insertAt = range.header + 1;
    for (int i = range.header + 1; i < range.end; ++i) {
        QString name, old;
        if (ParseKey(m_lines[std::size_t(i)], name, old))
            insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + insertAt, keyName + QLatin1Char('=') + text);
    return true;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Record({Change::Write, section, key, value});
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    // Duplicated section names are listed once, in the spelling of their first occurrence.
    for (const QString &line : m_lines) {
        QString name;
        if (ParseSection(line, name)) {
            const bool known = std::any_of(names.cbegin(), names.cend(),
                                           [&](const QString &n) { return SameName(n, name); });
            if (!known)
                names.append(name);
        }
    }
    return names;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    const Range range = FindSection(section);
    for (int i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        QString name, value;
        if (!ParseKey(m_lines[std::size_t(i)], name, value))
            continue;
        const bool known = std::any_of(keys.cbegin(), keys.cend(),
                                       [&](const QString &k) { return SameName(k, name); });
        if (!known)
            keys.append(name);
    }
    return keys;
}

QStringList TIniFile::ReadSectionValues(const QString &section) const
{
    QStringList lines;
    // Each value is read by its key, so a duplicated key shows its first value.
    for (const QString &key : ReadSection(section))
        lines.append(key + QLatin1Char('=') + ReadString(section, key, QString()));
    return lines;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return FindSection(section).header >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return FindKey(FindSection(section), key) >= 0;
}

bool TIniFile::ApplyErase(const QString &section)
{
    // Every occurrence of a duplicated section goes.
    bool changed = false;
    // FindSection runs again after each erase because the remaining lines shift; the loop stops
    // when no header matches.
    for (Range range = FindSection(section); range.header >= 0; range = FindSection(section)) {
        m_lines.erase(m_lines.begin() + range.header, m_lines.begin() + range.end);
        changed = true;
    }
    return changed;
}

bool TIniFile::ApplyDelete(const QString &section, const QString &key)
{
    const int line = FindKey(FindSection(section), key);
    if (line < 0)
        return false;
    m_lines.erase(m_lines.begin() + line);
    return true;
}

void TIniFile::EraseSection(const QString &section)
{
    Record({Change::EraseSection, section, QString(), QString()});
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    Record({Change::DeleteKey, section, key, QString()});
}

bool TIniFile::UpdateFile()
{
    // Nothing is written while no change has been applied.
    if (!m_modified)
        return true;
    // Another object may have stored the file since it was read.
    Load();
    for (const Change &change : m_changes)
        Apply(change);
    const QStringList lines(m_lines.begin(), m_lines.end());
    // On a failed write the recorded changes and the modified flag are kept, so a later UpdateFile
    // or the destructor can try again.
    if (!WriteTextLines(m_fileName, lines))
        return false;
    m_changes.clear();
    m_modified = false;
    return true;
}

} // namespace tals
