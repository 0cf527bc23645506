#pragma once

// The commissioning certificate: one page with the device's identity, every
// value the set-up gave with what the device read back, the check of the
// readings, the date and lines for the signatures.

#include "device/commissioning.h"
#include "ui/reports/report.h"

#include <vector>

namespace tals {

// What the certificate tells, gathered by the wizard.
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
