/*
 * Turns finished report entries into text, either as an aligned table or as one JSON document,
 * without analysing anything again. The table path rounds each value to a cell, puts its marks in
 * front and joins the padded cells through one row helper that also makes the heading. While
 * writing rows it notes which marks came up, so that the legend after the last file explains just
 * those. The JSON path puts the bands of all files into one flat list in unrounded hertz, with
 * flags and lists in place of the marks.
 */
#include "report_output.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "json_text.h"
#include "number_text.h"

namespace qorax
{
namespace
{
// Four decimals of a megahertz are steps of 100 Hz: 14074000 becomes 14.0740.
std::string mhz(double hz)
{
    return fixed(hz / 1e6, 4);
}

// "~" before a value held at a reading where the sweep is too coarse to interpolate.
std::string marked(const ReportEntry& e, double hz, const std::string& text)
{
    // The lookup goes by frequency even when the text is an SWR, so callers pass the frequency the
    // value belongs to, in unrounded hertz.
    return (e.isCoarse(hz) ? "~" : "") + text;
}

std::string swrText(double swr)
{
    return std::isfinite(swr) ? fixed(swr, 2) : "inf";
}

// ">" when an edge lies outside the sweep: the band is at least this wide.
std::string widthText(const Bandwidth& bw)
{
    // A dash keeps "never reaches the limit" apart from a span of width 0.
    if (!bw.exists)
        return "-";
    const std::string mark = bw.lowBeyondSweep || bw.highBeyondSweep ? ">" : "";
    // One mark stands for either edge or both, and the two marks can meet: 350000 Hz with a held
    // low edge and a high edge beyond the sweep gives "~>350.0 kHz".
    return (bw.lowHeld || bw.highHeld ? "~" : "") + mark + fixed(bw.widthHz() / 1e3, 1) + " kHz";
}

std::string resonancesText(const ReportEntry& e)
{
    if (e.resonancesHz.empty())
        return "-";
    std::string text;
    // The separator depends on the text so far, so it falls between values and not before the
    // first: "7.1000 ~14.2000".
    for (double f : e.resonancesHz)
        text += (text.empty() ? "" : " ") + marked(e, f, mhz(f));
    return text;
}

// Cells are padded, never cut: a long band name or many resonances widen the line.
std::string left(const std::string& text, size_t width)
{
    // The comparison also guards the subtraction: the sizes are unsigned, and a text longer than
    // the width would wrap to a huge padding.
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

std::string right(const std::string& text, size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string row(const std::string& name, const std::string& range, const std::string& swr, const std::string& at,
                const std::string& bw2, const std::string& bw15, const std::string& resonances)
{
    // The heading and the values share these widths, so changing one here keeps them aligned. A
    // range such as "144.0000 - 148.0000" takes 19 of its 21 places. Resonances come last and
    // unpadded because their number varies.
    return "  " + left(name, 8) + " " + left(range, 21) + " " + right(swr, 7) + " " + right(at, 10) + " " +
           right(bw2, 13) + " " + right(bw15, 13) + "  " + resonances + "\n";
}

std::string referenceText(const FileReport& report)
{
    // The title shows the first entry's reference for the whole file, and nothing when there are
    // no entries to take it from.
    return report.entries.empty() ? ""
                                  : " (SWR against " + significant(report.entries.front().referenceOhms, 6) + " ohm)";
}

nlohmann::ordered_json number(double value)
{
    // JSON has no infinity, so a total reflection becomes null. Both branches build a JSON value
    // to give the conditional a single type.
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

void addBandwidth(nlohmann::ordered_json& entry, const std::string& key, const Bandwidth& bw)
{
    // null where the table shows "-": the SWR never comes down to the limit.
    if (!bw.exists)
    {
        // The other four keys are left out in this case, so a reader must test this one for null
        // before asking for the edges.
        entry[key + "_hz"] = nullptr;
        return;
    }
    entry[key + "_hz"] = bw.widthHz();
    entry[key + "_low_hz"] = bw.lowHz;
    entry[key + "_high_hz"] = bw.highHz;
    // Starting from an explicit array makes "no such edge" come out as [] and not as null.
    nlohmann::ordered_json outside = nlohmann::ordered_json::array();
    if (bw.lowBeyondSweep)
        outside.push_back("low");
    if (bw.highBeyondSweep)
        outside.push_back("high");
    entry[key + "_beyond_sweep"] = outside;
    nlohmann::ordered_json held = nlohmann::ordered_json::array();
    if (bw.lowHeld)
        held.push_back("low");
    if (bw.highHeld)
        held.push_back("high");
    entry[key + "_held"] = held;
}
}  // namespace

void writeReportTable(const std::vector<FileReport>& reports, std::ostream& out)
{
    // Gathered over all files, so each legend line appears at most once, below the last table.
    bool beyond = false, coarse = false;
    for (const FileReport& report : reports)
    {
        out << report.file << referenceText(report) << "\n";
        out << row("band", "MHz", "min SWR", "at MHz", "SWR<=2", "SWR<=1.5", "resonances MHz");
        for (const ReportEntry& e : report.entries)
        {
            out << row(e.name, mhz(e.startHz) + " - " + mhz(e.stopHz), marked(e, e.minSwrHz, swrText(e.minSwr)),
                       marked(e, e.minSwrHz, mhz(e.minSwrHz)), widthText(e.swr2), widthText(e.swr15),
                       resonancesText(e));
            for (const Bandwidth* bw : {&e.swr2, &e.swr15})
                beyond = beyond || bw->lowBeyondSweep || bw->highBeyondSweep;
            coarse = coarse || !e.coarseHz.empty();
        }
    }
    if (beyond)
        out << "> an edge lies outside the sweep: the span is at least that wide\n";
    if (coarse)
        out << "~ the sweep is too coarse there to show what lies between its readings: the reading's own value\n";
}

void writeReportJson(const std::vector<FileReport>& reports, std::ostream& out)
{
    // An explicit array again, so a report without entries still gives an empty list.
    nlohmann::ordered_json bands = nlohmann::ordered_json::array();
    for (const FileReport& report : reports)
        for (const ReportEntry& e : report.entries)
        {
            // The ordered type keeps the keys in the order written here. The minimum SWR goes
            // through number() because it can be infinite.
            nlohmann::ordered_json entry{{"file", report.file},
                                         {"name", e.name},
                                         {"start_hz", e.startHz},
                                         {"stop_hz", e.stopHz},
                                         {"swept_start_hz", e.sweptStartHz},
                                         {"swept_stop_hz", e.sweptStopHz},
                                         {"reference_ohms", e.referenceOhms},
                                         {"min_swr", number(e.minSwr)},
                                         {"min_swr_hz", e.minSwrHz},
                                         {"resonances_hz", e.resonancesHz}};
            addBandwidth(entry, "bw_swr2", e.swr2);
            addBandwidth(entry, "bw_swr15", e.swr15);
            entry["coarse_hz"] = e.coarseHz;
            bands.push_back(entry);
        }
    out << jsonText(nlohmann::ordered_json{{"bands", bands}}, 2) << "\n";
}
}  // namespace qorax
