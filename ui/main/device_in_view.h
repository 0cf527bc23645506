#pragma once

// Which device the program talks to: the text the main window shows of it
// and the address kept for the next start in the program's own settings.

#include <QString>

namespace tals {

class Ttals352;

// "Прибор: адрес 7, зав. № 04321, ТАЛС352И"; the plant number and the type
// only once known (read from the device or entered).
QString DeviceInViewText(const Ttals352 &model);

// The address remembered in INI/Program.ini of the start folder, or 0 when
// none was kept (or the kept one is no device address).
int RememberedAddress(const QString &startDir);
void RememberAddress(const QString &startDir, int address);

} // namespace tals
