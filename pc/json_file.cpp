/*
 * Writes a sweep as JSON text and rebuilds a sweep from such text. Writing joins a head object
 * (reference, partial flag, notes) by hand with one line for each point, built by readingJson.
 * Reading parses the whole stream first, then copies it value by value, and a missing required
 * number raises an InputError that names the file and the point. SWR, return loss and the
 * reflection coefficient are derived from r, x and the reference on writing and ignored on
 * reading.
 */
#include "json_file.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "errors.h"
#include "json_text.h"
#include "number_text.h"
#include "quantities.h"
#include "sweep_notes.h"

namespace qorax
{
namespace
{
using nlohmann::json;

// JSON has no infinity: a perfect match's return loss and an open's SWR are null.
json finiteOrNull(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }
}  // namespace

json readingJson(const Reading& reading, double referenceOhms)
{
    const std::complex<double> gamma = reflection(reading.z, referenceOhms);
    return {{"hz", reading.hz},
            {"r", finiteOrNull(reading.z.real())},
            {"x", finiteOrNull(reading.z.imag())},
            {"swr", finiteOrNull(swr(gamma))},
            {"return_loss_db", finiteOrNull(returnLossDb(gamma))},
            {"z_abs", finiteOrNull(std::abs(reading.z))},
            {"gamma_mag", std::abs(gamma)},
            {"gamma_phase_deg", phaseDeg(gamma)},
            {"gamma_mag_single_sd", reading.gammaMagStdDev},
            {"gamma_phase_single_sd_deg", reading.gammaPhaseStdDevDeg},
            {"gamma_mag_u", finiteOrNull(reading.gammaMagUncertainty)},
            {"uncorrected", reading.uncorrected}};
}

namespace
{
double number(const json& point, const char* key, const std::string& where)
{
    // The order of the tests matters: get<double> on a string or a null would throw the library's
    // own type error instead of the InputError below.
    auto found = point.find(key);
    if (found == point.end() || !found->is_number() || !std::isfinite(found->get<double>()))
        throw InputError(where + ": '" + key + "' is missing or not a finite number");
    return found->get<double>();
}


json notesJson(const std::map<std::string, std::string>& notes)
{
    json object = json::object();
    for (const auto& [key, value] : notes)
    {
        // Only keys that isNumberNote accepts become numbers, so another note that happens to hold
        // digits stays a string.
        std::optional<double> number = isNumberNote(key) ? parseNumber(value) : std::nullopt;
        // A whole number goes out as an integer: "9600" becomes 9600, where a double would be
        // written 9600.0. The 1e18 bound keeps the cast within uint64_t. "12.5" and negative
        // numbers stay doubles.
        if (!number)
            object[key] = value;
        else if (*number == std::floor(*number) && *number >= 0 && *number < 1e18)
            object[key] = static_cast<uint64_t>(*number);
        else
            object[key] = *number;
    }
    return object;
}
}  // namespace

void writeJson(const Sweep& sweep, std::ostream& out)
{
    json head = {{"reference_ohms", sweep.referenceOhms}, {"partial", sweep.partial}, {"notes", notesJson(sweep.notes)}};
    // One reading a line: long sweeps stay readable and diffable.
    std::string text = jsonText(head, 2);
    // The indented head ends in a line break and its closing brace. Both are cut off so that
    // "points" can follow as one more member of the same object; the brace is put back after the
    // array.
    text.erase(text.rfind('}'));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    out << text << ",\n  \"points\": [";
    for (size_t i = 0; i < sweep.points.size(); ++i)
        out << (i ? ",\n    " : "\n    ") << jsonText(readingJson(sweep.points[i], sweep.referenceOhms));
    out << "\n  ]\n}\n";
}

Sweep readJsonSweep(std::istream& in, const std::string& name)
{
    json document;
    try
    {
        document = json::parse(in);
    }
    catch (const json::parse_error& e)
    {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        std::string what = e.what();
        const size_t at = what.find(" at line ");
        throw InputError(name + (at == std::string::npos ? ": " + what : "," + what.substr(at + 3)));
    }
    Sweep sweep;
    sweep.source = name;
    if (!document.is_object() || !document.contains("points") || !document["points"].is_array())
        throw InputError(name + ": no \"points\" array");
    if (document.contains("reference_ohms"))
        sweep.referenceOhms = number(document, "reference_ohms", name);
    if (!(sweep.referenceOhms > 0))
        throw InputError(name + ": reference_ohms must be positive");
    sweep.partial = document.value("partial", false);
    if (document.contains("notes") && document["notes"].is_object())
        for (const auto& [key, value] : document["notes"].items())
        {
            // The unsigned test comes before is_number, which is true for unsigned values too. It
            // keeps all digits of an integer above 2^53, which a double could round. Notes of
            // other types, such as true or null, are dropped.
            if (value.is_string())
                sweep.notes[key] = value.get<std::string>();
            else if (value.is_number_unsigned())
                sweep.notes[key] = std::to_string(value.get<uint64_t>());
            else if (value.is_number())
                sweep.notes[key] = plain(value.get<double>());
        }
    int index = 0;
    for (const json& point : document["points"])
    {
        // Points count from 1 in messages.
        const std::string where = name + ", point " + std::to_string(++index);
        if (!point.is_object())
            throw InputError(where + ": not an object");
        Reading reading;
        reading.hz = number(point, "hz", where);
        reading.z = {number(point, "r", where), number(point, "x", where)};
        // qorax 1.0 wrote the spreads as gamma_mag_sd and gamma_phase_sd_deg.
        reading.gammaMagStdDev = point.value("gamma_mag_single_sd", point.value("gamma_mag_sd", 0.0));
        reading.gammaPhaseStdDevDeg =
            point.value("gamma_phase_single_sd_deg", point.value("gamma_phase_sd_deg", 0.0));
        if (auto u = point.find("gamma_mag_u"); u != point.end() && u->is_number())
            reading.gammaMagUncertainty = u->get<double>();
        reading.uncorrected = point.value("uncorrected", false);
        // Frequencies must rise strictly, so a repeated one is refused as well. The first point
        // has no predecessor and need only not be negative.
        if (reading.hz < 0 || (!sweep.points.empty() && reading.hz <= sweep.points.back().hz))
            throw InputError(where + ": frequency " + plain(reading.hz) + " Hz is not above the previous one");
        sweep.points.push_back(reading);
    }
    if (sweep.points.empty())
        throw InputError(name + ": no points");
    return sweep;
}
}  // namespace qorax
