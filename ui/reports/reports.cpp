/*
 * Read access to the reports TReports::Get has made so far, in first-use order.
 */
#include "ui/reports/reports.h"

namespace tals {

std::vector<TReport *> TReports::All() const
{
    std::vector<TReport *> all;
    for (const TEntry &e : m_reports)
        all.push_back(e.report.get());
    return all;
}

TReport *TReports::Find(const QString &name) const
{
    // First name match wins; none gives null.
    for (const TEntry &e : m_reports)
        if (e.report->Name() == name)
            return e.report.get();
    return nullptr;
}

} // namespace tals
