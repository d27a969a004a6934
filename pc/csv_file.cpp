/*
 * Writes sweeps as CSV and reads them back, along with CSVs from elsewhere whose header names the
 * columns in other ways. The writer is split into header, row and end so that rows can go out one
 * at a time; writeCsvRows runs the three in order. The reader settles a Layout from the header, if
 * there is one, and reads each later row by it. Frequencies must rise from row to row, and the
 * first line that breaks a rule ends the reading with an InputError naming it.
 */
#include "csv_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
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
// The order must match the order in which writeCsvRow puts out its values. The reader finds the
// columns it takes back by these exact titles, so a renamed one needs its old title kept there as
// the earlier name.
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
        // A field of blanks has no first character to keep; the npos found then erases it all. A
        // comma that is the line's last character adds no field.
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

constexpr double kHighestHz = 10e9;  // far above any antenna analyzer: a wrong unit

struct Unit
{
    const char* name;
    double hz;
};
constexpr Unit kUnits[] = {{"ghz", 1e9}, {"mhz", 1e6}, {"khz", 1e3}, {"hz", 1.0}};

// The unit a header field names anywhere in it ("Freq (Hz)", "f [kHz]", "MHz"), or none.
const Unit* unitOf(const std::string& field)
{
    const std::string text = lower(field);
    for (const Unit& unit : kUnits)
        for (size_t at = text.find(unit.name); at != std::string::npos; at = text.find(unit.name, at + 1))
        {
            const size_t end = at + std::strlen(unit.name);
            // The letters on both sides are checked so that the 'hz' in 'MHz' is not taken for
            // plain hertz. Digits, brackets and underscores do not count as letters, so 'freq_hz'
            // names its unit.
            const bool wordStart = at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]));
            const bool wordEnd = end == text.size() || !std::isalpha(static_cast<unsigned char>(text[end]));
            if (wordStart && wordEnd)
                return &unit;
        }
    return nullptr;
}

// A header field's name without its unit or brackets: "R (ohm)" is "r".
std::string bareName(const std::string& field)
{
    std::string name;
    int depth = 0;
    for (char c : lower(field))
    {
        // An opening bracket counts before the test and a closing one after it, so both are
        // dropped with what they enclose. The depth does not go below zero on a stray closing
        // bracket.
        depth += c == '(' || c == '[' || c == '{' || c == '<';
        if (depth == 0 && !std::isspace(static_cast<unsigned char>(c)) && c != '_')
            name += c;
        depth -= depth > 0 && (c == ')' || c == ']' || c == '}' || c == '>');
    }
    // Cuts a unit written after a slash: 'R/ohm' becomes 'r'.
    return name.substr(0, name.find('/'));
}

bool oneOf(const std::string& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Where a CSV's frequency, R and X are, and the frequency's unit.
struct Layout
{
    // The defaults are the layout of a file without a header: MHz, R, X.
    size_t hz = 0, r = 1, x = 2;
    double hzPerUnit = 1e6;
    std::string unitText = "MHz, as no header names a unit,";
    std::vector<std::string> header;  // empty: no header row
};

Layout layoutOf(const std::vector<std::string>& header, const std::string& where)
{
    Layout layout;
    layout.header = header;
    // One past the last column, standing for 'not found'.
    const size_t none = header.size();
    size_t hz = none, r = none, x = none;
    for (size_t i = 0; i < header.size(); ++i)
    {
        const std::string name = bareName(header[i]);
        // Re(Z) is R, but Re(S11) is no resistance: the bracket counts there.
        std::string whole = lower(header[i]);
        whole.erase(std::remove_if(whole.begin(), whole.end(), [](unsigned char c) { return std::isspace(c); }),
                    whole.end());
        // The first column that looks like a frequency is kept. A field that is nothing but a
        // bracketed unit, such as '(MHz)', has an empty bare name and counts as one.
        if (hz == none && (name.rfind("freq", 0) == 0 || name == "f" || (name.empty() && unitOf(header[i])) ||
                           oneOf(name, {"hz", "khz", "mhz", "ghz"})))
            hz = i;
        else if (oneOf(name, {"r", "rs", "resistance"}) || oneOf(whole, {"re(z)", "real(z)"}))
            r = i;
        else if (oneOf(name, {"x", "xs", "jx", "reactance"}) || oneOf(whole, {"im(z)", "imag(z)"}))
            x = i;
    }
    // Comes before the test for R and X, since 'MHz;R;X' is a single field here and would
    // otherwise be reported as lacking those columns.
    if (header.size() == 1 && header.front().find(';') != std::string::npos)
        throw InputError(where + ": fields separated by ';': a CSV here takes ',' between fields and a decimal "
                                 "point in numbers");
    if (r == none || x == none)
        throw InputError(where + ": the header names no R and X columns, such as 'MHz,R,X'");
    // With no frequency name found, the first column is taken for it.
    layout.hz = hz == none ? 0 : hz;
    layout.r = r;
    layout.x = x;
    // Without a unit in the header field, the Layout's MHz and its wording stay.
    if (const Unit* unit = unitOf(header[layout.hz]))
    {
        layout.hzPerUnit = unit->hz;
        layout.unitText = header[layout.hz];
    }
    return layout;
}

// Semicolons between fields and commas in numbers, as some locales write a CSV.
std::string decimalCommaHint(const std::string& line)
{
    // Both signs are needed: a comma between two digits and a semicolon somewhere in the line.
    // '14,2;50,1;3,5' gets the hint, while '14,50,3' is an ordinary row and gets none.
    for (size_t i = 1; i + 1 < line.size(); ++i)
        if (line[i] == ',' && std::isdigit(static_cast<unsigned char>(line[i - 1])) &&
            std::isdigit(static_cast<unsigned char>(line[i + 1])) && line.find(';') != std::string::npos)
            return " (a decimal comma? numbers take a decimal point, fields a ',' between them)";
    return "";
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
    // Six decimals of a MHz resolve 1 Hz. Readings closer than that could be written alike, and
    // readCsvSweep refuses a frequency that does not rise.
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
    // Follows the rows because whether a sweep is partial is known at its end. The reader takes
    // comment lines anywhere in the file, so this one is read back too.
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
    Layout layout;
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
        // The header is the first line that is neither blank nor a comment, if its first field is
        // not a number; after a header or a data row, no other is accepted. A line that looks like
        // decimal commas is left to fail below with the hint. The row has a front, as blank lines
        // were passed over above.
        if (sweep.points.empty() && layout.header.empty() && !parseNumber(row.front()) &&
            decimalCommaHint(line).empty())
        {
            layout = layoutOf(row, where);
            continue;
        }
        // Holding each row to the header's width also makes the layout's column indexes valid for
        // it.
        const size_t expected = layout.header.empty() ? 3 : layout.header.size();
        if (row.size() < 3 || row.size() != expected)
        {
            // Without semicolons, too many fields may still be decimal commas: '14,2,50,1,3,5'
            // splits into six where three are expected.
            const bool split = row.size() > expected && line.find(';') == std::string::npos &&
                               line.find_first_of("0123456789") != std::string::npos;
            throw InputError(where + ": expected " + std::to_string(expected) + " columns, found " +
                             std::to_string(row.size()) +
                             (split ? " (a decimal comma? numbers take a decimal point)" : decimalCommaHint(line)));
        }
        auto value = [&](size_t column) {
            std::optional<double> v = parseNumber(row[column]);
            if (!v)
                throw InputError(where + ": '" + row[column] + "' is not a number" + decimalCommaHint(line));
            return *v;
        };
        // qorax 1.0 wrote the spreads as Gamma_mag_sd and Gamma_phase_sd_deg.
        auto column = [&](const std::string& title, const std::string& earlier = "") {
            // A missing title gives row.size(), which the callers test for. The row is as wide as
            // the header, so a found index is below that. Without a header each of these columns
            // is missing and the Reading keeps its defaults.
            const std::vector<std::string>& header = layout.header;
            auto found = std::find(header.begin(), header.end(), title);
            if (found == header.end() && !earlier.empty())
                found = std::find(header.begin(), header.end(), earlier);
            return found == header.end() ? row.size() : static_cast<size_t>(found - header.begin());
        };
        Reading reading;
        reading.hz = value(layout.hz) * layout.hzPerUnit;
        reading.z = {value(layout.r), value(layout.x)};
        if (reading.hz < 0)
            throw InputError(where + ": negative frequency");
        // Catches hertz read as MHz: 14200000 with no unit named would be 14.2 THz. Tested before
        // the order of rows, so the message points to the unit.
        if (reading.hz > kHighestHz)
            throw InputError(where + ": frequency " + row[layout.hz] + " read in " + layout.unitText +
                             " is above 10 GHz: name the unit in the header, such as 'Frequency (Hz)'");
        // An equal frequency is refused as well, so the points returned are strictly rising and
        // without duplicates.
        if (!sweep.points.empty() && reading.hz <= sweep.points.back().hz)
            throw InputError(where + ": frequency " + row[layout.hz] + " is not above the previous one");
        if (size_t c = column("Gamma_mag_single_sd", "Gamma_mag_sd"); c < row.size())
            reading.gammaMagStdDev = value(c);
        if (size_t c = column("Gamma_phase_single_sd_deg", "Gamma_phase_sd_deg"); c < row.size())
            reading.gammaPhaseStdDevDeg = value(c);
        if (size_t c = column("Gamma_mag_U"); c < row.size() && !row[c].empty())
            reading.gammaMagUncertainty = value(c);
        // Exactly 'yes' sets it; other text counts as no.
        if (size_t c = column("Uncorrected"); c < row.size())
            reading.uncorrected = row[c] == "yes";
        sweep.points.push_back(reading);
    }
    // A file with just a header or comments ends here, so a returned sweep has at least one point.
    if (sweep.points.empty())
        throw InputError(name + ": no data rows");
    return sweep;
}
}  // namespace qorax
