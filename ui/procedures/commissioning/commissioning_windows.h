#pragma once

namespace tals {

class TApplication;

// "FormCommissioning", the set-up wizard of "Мастер настройки прибора".
void RegisterCommissioningWindows(TApplication &app);

} // namespace tals
