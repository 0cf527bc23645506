#pragma once

// The commissioning certificate: one page with the device's identity, every
// value the set-up gave with what the device read back, the check of the
// readings, the date and lines for the signatures. The set-up wizard and
// "tals35xi-cli commission --certificate FILE.pdf" print the same page.

#include "device/commissioning.h"
#include "ui/reports/report.h"

#include <vector>

namespace tals {

class TRepCommissioning : public TReport
{
public:
    TRepCommissioning();
    void Fill(const TCommissioningRecord &record);

    TReportLabel &Title;

private:
    std::vector<TReportLabel *> m_rows; // caption, before, set, read back, result per row
    TReportLabel *m_identity[5] = {};
    TReportLabel *m_check[4] = {};
    TReportLabel *m_file = nullptr;
};

} // namespace tals
