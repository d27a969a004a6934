#include "csv_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <vector>

#include "errors.h"
#include "number_text.h"
#include "quantities.h"
#include "sweep_notes.h"

namespace qorax
{
namespace
{
const std::vector<std::string> kColumns = {"MHz", "R", "X"};
const std::vector<std::string> kMoreColumns = {"SWR",
                                               "RL_dB",
                                               "Z_abs",
                                               "Gamma_mag",
                                               "Gamma_phase_deg",
                                               "Gamma_mag_single_sd",
                                               "Gamma_phase_single_sd_deg",
                                               "Gamma_mag_U",
                                               "Uncorrected"};
const char kComment = '#';

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> result;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');)
    {
        field.erase(0, field.find_first_not_of(" \t"));
        field.erase(field.find_last_not_of(" \t\r") + 1);
        result.push_back(field);
    }
    return result;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

double hzPerUnit(const std::string& header)
{
    const std::string unit = lower(header);
    for (const auto& [name, scale] : {std::pair{"ghz", 1e9}, {"mhz", 1e6}, {"khz", 1e3}, {"hz", 1.0}})
        if (unit.find(name) != std::string::npos)
            return scale;
    return 1e6;
}
}  // namespace

void writeCsvHeader(std::ostream& out, bool allColumns)
{
    std::vector<std::string> header = kColumns;
    if (allColumns)
        header.insert(header.end(), kMoreColumns.begin(), kMoreColumns.end());
    for (size_t i = 0; i < header.size(); ++i)
        out << (i ? "," : "") << header[i];
    out << "\n";
}

void writeCsvRow(std::ostream& out, const Reading& reading, double referenceOhms, bool allColumns)
{
    out << fixed(reading.hz / 1e6, 6) << "," << fixed(reading.z.real(), 2) << "," << fixed(reading.z.imag(), 2);
    if (allColumns)
    {
        const std::complex<double> gamma = reflection(reading.z, referenceOhms);
        out << "," << fixed(swr(gamma), 3) << "," << fixed(returnLossDb(gamma), 2) << ","
            << fixed(std::abs(reading.z), 2) << "," << fixed(std::abs(gamma), 5) << "," << fixed(phaseDeg(gamma), 2)
            << "," << fixed(reading.gammaMagStdDev, 5) << "," << fixed(reading.gammaPhaseStdDevDeg, 3) << ","
            << (std::isfinite(reading.gammaMagUncertainty) ? fixed(reading.gammaMagUncertainty, 5) : "") << ","
            << (reading.uncorrected ? "yes" : "no");
    }
    out << "\n";
}

void writeCsvEnd(std::ostream& out, const Sweep& sweep)
{
    if (sweep.partial)
        out << kComment << " partial: " << (sweep.notes.count("stopped") ? sweep.notes.at("stopped") : "yes") << "\n";
}

void writeCsvRows(const Sweep& sweep, std::ostream& out, bool allColumns)
{
    writeCsvHeader(out, allColumns);
    for (const Reading& reading : sweep.points)
        writeCsvRow(out, reading, sweep.referenceOhms, allColumns);
    writeCsvEnd(out, sweep);
}

Sweep readCsvSweep(std::istream& in, const std::string& name)
{
    Sweep sweep;
    sweep.source = name;
    double scale = 1e6;
    std::vector<std::string> header;
    int number = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++number;
        const std::string where = name + ", line " + std::to_string(number);
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (line[line.find_first_not_of(" \t")] == kComment)
        {
            takeHeaderComment(sweep, line.substr(line.find(kComment) + 1));
            continue;
        }
        std::vector<std::string> row = fields(line);
        if (sweep.points.empty() && header.empty() && !parseNumber(row.front()))
        {
            header = row;
            scale = hzPerUnit(row.front());
            continue;
        }
        if (row.size() < 3 || (!header.empty() && row.size() != header.size()))
            throw InputError(where + ": expected " + std::to_string(header.empty() ? 3 : header.size()) +
                             " columns, found " + std::to_string(row.size()));
        auto value = [&](size_t column) {
            std::optional<double> v = parseNumber(row[column]);
            if (!v)
                throw InputError(where + ": '" + row[column] + "' is not a number");
            return *v;
        };
        // qorax 1.0 wrote the spreads as Gamma_mag_sd and Gamma_phase_sd_deg.
        auto column = [&](const std::string& title, const std::string& earlier = "") {
            auto found = std::find(header.begin(), header.end(), title);
            if (found == header.end() && !earlier.empty())
                found = std::find(header.begin(), header.end(), earlier);
            return found == header.end() ? row.size() : static_cast<size_t>(found - header.begin());
        };
        Reading reading;
        reading.hz = value(0) * scale;
        reading.z = {value(1), value(2)};
        if (reading.hz < 0)
            throw InputError(where + ": negative frequency");
        if (!sweep.points.empty() && reading.hz <= sweep.points.back().hz)
            throw InputError(where + ": frequency " + row[0] + " is not above the previous one");
        if (size_t c = column("Gamma_mag_single_sd", "Gamma_mag_sd"); c < row.size())
            reading.gammaMagStdDev = value(c);
        if (size_t c = column("Gamma_phase_single_sd_deg", "Gamma_phase_sd_deg"); c < row.size())
            reading.gammaPhaseStdDevDeg = value(c);
        if (size_t c = column("Gamma_mag_U"); c < row.size() && !row[c].empty())
            reading.gammaMagUncertainty = value(c);
        if (size_t c = column("Uncorrected"); c < row.size())
            reading.uncorrected = row[c] == "yes";
        sweep.points.push_back(reading);
    }
    if (sweep.points.empty())
        throw InputError(name + ": no data rows");
    return sweep;
}
}  // namespace qorax
