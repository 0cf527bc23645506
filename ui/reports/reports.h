#pragma once

// The printed reports, each created once at its first use and reused for the
// whole run by every window that prints it (see ui/reports/report.h for how to
// fill and preview one). A feature keeps its report class beside its window
// and reaches the one object as Get<TRepKalibr>().

#include "ui/reports/report.h"

#include <QString>

#include <memory>
#include <typeindex>
#include <vector>

namespace tals {

class TReports
{
public:
    TReports() = default;
    TReports(const TReports &) = delete;
    TReports &operator=(const TReports &) = delete;

    template <class R> R &Get()
    {
        for (const TEntry &e : m_reports)
            if (e.type == typeid(R))
                return static_cast<R &>(*e.report);
        auto report = std::make_unique<R>();
        R &result = *report;
        m_reports.push_back({typeid(R), std::move(report)});
        return result;
    }

    // A report made so far by its class name ("TRepKalibr"), or null.
    TReport *Find(const QString &name) const;
    // The reports made so far, in the order of their first use.
    std::vector<TReport *> All() const;

private:
    struct TEntry
    {
        std::type_index type;
        std::unique_ptr<TReport> report;
    };
    std::vector<TEntry> m_reports;
};

} // namespace tals
