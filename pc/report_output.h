// A report as a person reads it (a table a file) or as a script reads it (JSON).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "report.h"

namespace qorax
{
struct FileReport
{
    std::string file;
    std::vector<ReportEntry> entries;
};

void writeReportTable(const std::vector<FileReport>& reports, std::ostream& out);
// {"bands":[{"name","start_hz","stop_hz","min_swr","min_swr_hz","resonances_hz":[],
// "bw_swr2_hz","bw_swr15_hz","reference_ohms","coarse_hz":[], ...}]}, each entry naming its
// file; an infinite SWR is null.
void writeReportJson(const std::vector<FileReport>& reports, std::ostream& out);
}  // namespace qorax
