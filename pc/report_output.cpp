#include "report_output.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "json_text.h"

namespace qorax
{
namespace
{
std::string format(const char* pattern, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

std::string mhz(double hz)
{
    return format("%.4f", hz / 1e6);
}

std::string swrText(double swr)
{
    return std::isfinite(swr) ? format("%.2f", swr) : "inf";
}

// ">" when an edge lies outside the sweep: the band is at least this wide.
std::string widthText(const Bandwidth& bw)
{
    if (!bw.exists)
        return "-";
    const std::string mark = bw.lowBeyondSweep || bw.highBeyondSweep ? ">" : "";
    return mark + format("%.1f kHz", bw.widthHz() / 1e3);
}

std::string resonancesText(const std::vector<double>& hz)
{
    if (hz.empty())
        return "-";
    std::string text;
    for (double f : hz)
        text += (text.empty() ? "" : " ") + mhz(f);
    return text;
}

nlohmann::ordered_json number(double value)
{
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

void addBandwidth(nlohmann::ordered_json& entry, const std::string& key, const Bandwidth& bw)
{
    // null where the table shows "-": the SWR never comes down to the limit.
    if (!bw.exists)
    {
        entry[key + "_hz"] = nullptr;
        return;
    }
    entry[key + "_hz"] = bw.widthHz();
    entry[key + "_low_hz"] = bw.lowHz;
    entry[key + "_high_hz"] = bw.highHz;
    nlohmann::ordered_json outside = nlohmann::ordered_json::array();
    if (bw.lowBeyondSweep)
        outside.push_back("low");
    if (bw.highBeyondSweep)
        outside.push_back("high");
    entry[key + "_beyond_sweep"] = outside;
}
}  // namespace

void writeReportTable(const std::vector<FileReport>& reports, std::ostream& out)
{
    bool marked = false;
    for (const FileReport& report : reports)
    {
        out << report.file << "\n";
        char line[256];
        std::snprintf(line, sizeof line, "  %-8s %-21s %7s %10s %13s %13s  %s\n", "band", "MHz", "min SWR",
                      "at MHz", "SWR<=2", "SWR<=1.5", "resonances MHz");
        out << line;
        for (const ReportEntry& e : report.entries)
        {
            const std::string range = mhz(e.startHz) + " - " + mhz(e.stopHz);
            std::snprintf(line, sizeof line, "  %-8s %-21s %7s %10s %13s %13s  %s\n", e.name.c_str(),
                          range.c_str(), swrText(e.minSwr).c_str(), mhz(e.minSwrHz).c_str(),
                          widthText(e.swr2).c_str(), widthText(e.swr15).c_str(),
                          resonancesText(e.resonancesHz).c_str());
            out << line;
            for (const Bandwidth* bw : {&e.swr2, &e.swr15})
                marked = marked || bw->lowBeyondSweep || bw->highBeyondSweep;
        }
    }
    if (marked)
        out << "> an edge lies outside the sweep: the span is at least that wide\n";
}

void writeReportJson(const std::vector<FileReport>& reports, std::ostream& out)
{
    nlohmann::ordered_json bands = nlohmann::ordered_json::array();
    for (const FileReport& report : reports)
        for (const ReportEntry& e : report.entries)
        {
            nlohmann::ordered_json entry{{"file", report.file},
                                 {"name", e.name},
                                 {"start_hz", e.startHz},
                                 {"stop_hz", e.stopHz},
                                 {"swept_start_hz", e.sweptStartHz},
                                 {"swept_stop_hz", e.sweptStopHz},
                                 {"min_swr", number(e.minSwr)},
                                 {"min_swr_hz", e.minSwrHz},
                                 {"resonances_hz", e.resonancesHz}};
            addBandwidth(entry, "bw_swr2", e.swr2);
            addBandwidth(entry, "bw_swr15", e.swr15);
            bands.push_back(entry);
        }
    out << jsonText(nlohmann::ordered_json{{"bands", bands}}, 2) << "\n";
}
}  // namespace qorax
