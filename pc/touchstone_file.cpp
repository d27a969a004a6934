/*
 * Converts between a sweep, which holds impedances, and a file of reflections against a reference
 * resistance. Writing puts each point's marks in a comment on its data line. Reading goes over the
 * text twice: a first pass collects header notes and each data line's comment, then the shared
 * reader parses the numbers, and the two are joined by position. Both ways use the file's own
 * reference, so the impedances survive the round trip to the digits written.
 */
#include "touchstone_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <vector>

#include "rf/read_error.h"
#include "rf/touchstone_reader.h"
#include "errors.h"
#include "number_text.h"
#include "quantities.h"
#include "sweep_notes.h"

namespace qorax
{
namespace
{
// Per-point marks ride in a comment after the data:
// "! uncorrected single_sd_gamma=0.001 single_sd_phase_deg=0.2 u_gamma=0.004".
const char kUncorrectedMark[] = "uncorrected";
const char kGammaSpread[] = "single_sd_gamma=";
const char kPhaseSpread[] = "single_sd_phase_deg=";
const char kGammaUncertainty[] = "u_gamma=";
// As qorax 1.0 wrote the spreads.
const char kEarlierGammaSpread[] = "sd_gamma=";
const char kEarlierPhaseSpread[] = "sd_phase_deg=";

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// can hold for non-ASCII bytes.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string hzText(double hz) { return hz == static_cast<double>(static_cast<long long>(hz)) ? fixed(hz, 0) : fixed(hz, 3); }

// Words that are no known mark are ignored, so comments from other programs do no harm, but a
// known prefix followed by something other than a number is an error. `where` opens that error's
// text.
void takeMarks(Reading& reading, const std::string& comment, const std::string& where)
{
    std::istringstream words(comment);
    for (std::string word; words >> word;)
    {
        // Returns whether the word was this mark, so the chain below stops at the first match. The
        // prefix must stand at the word's start; otherwise sd_gamma= would also be found inside
        // single_sd_gamma=.
        auto spread = [&](const char* prefix, double& value) {
            if (word.rfind(prefix, 0) != 0)
                return false;
            std::optional<double> number = parseNumber(word.substr(std::string(prefix).size()));
            if (!number)
                throw InputError(where + ": '" + word + "' is no number");
            value = *number;
            return true;
        };
        if (word == kUncorrectedMark)
            reading.uncorrected = true;
        else if (!spread(kGammaSpread, reading.gammaMagStdDev) && !spread(kPhaseSpread, reading.gammaPhaseStdDevDeg) &&
                 !spread(kGammaUncertainty, reading.gammaMagUncertainty) &&
                 !spread(kEarlierGammaSpread, reading.gammaMagStdDev))
            spread(kEarlierPhaseSpread, reading.gammaPhaseStdDevDeg);
    }
}
}  // namespace

void writeTouchstone(const Sweep& sweep, std::ostream& out)
{
    out << "! QORAX sweep\n";
    for (const std::string& line : headerComments(sweep))
        out << "! " << line << "\n";
    out << "# Hz S RI R " << significant(sweep.referenceOhms, 12) << "\n";
    for (const Reading& reading : sweep.points)
    {
        // The reference here must be the one in the option line above, or a reader would turn the
        // reflection into another impedance.
        const std::complex<double> gamma = reflection(reading.z, sweep.referenceOhms);
        out << hzText(reading.hz) << " " << significant(gamma.real(), 12) << " " << significant(gamma.imag(), 12);
        std::string marks;
        if (reading.uncorrected)
            marks += std::string(" ") + kUncorrectedMark;
        // The two spreads are written as a pair when either is above zero, so one of them may
        // appear as 0.
        if (reading.gammaMagStdDev > 0 || reading.gammaPhaseStdDevDeg > 0)
            marks += std::string(" ") + kGammaSpread + significant(reading.gammaMagStdDev, 6) + " " + kPhaseSpread +
                     significant(reading.gammaPhaseStdDevDeg, 6);
        // A non-finite uncertainty means there is none to record, and the mark is left out.
        if (std::isfinite(reading.gammaMagUncertainty))
            marks += std::string(" ") + kGammaUncertainty + significant(reading.gammaMagUncertainty, 6);
        if (!marks.empty())
            out << " !" << marks;
        out << "\n";
    }
}

Sweep readTouchstoneSweep(std::istream& in, const std::string& name)
{
    // The input is copied to memory because it is read twice, and a stream such as a pipe cannot
    // be rewound.
    std::stringstream text;
    text << in.rdbuf();
    Sweep sweep;
    sweep.source = name;
    // Our own pass for what the reader leaves: the notes, the marks, and an option line
    // before the data (without one, a number's unit and meaning are guesses).
    std::vector<std::pair<std::string, int>> pointMarks;
    bool options = false;
    bool information = false;  // inside [Begin Information] ... [End Information]
    int number = 0;
    for (std::string line; std::getline(text, line);)
    {
        // Counts every line from 1, blank and comment lines included, so that errors give the line
        // an editor shows.
        ++number;
        const size_t bang = line.find('!');
        const std::string data = line.substr(0, bang);
        const std::string comment = bang == std::string::npos ? "" : line.substr(bang + 1);
        if (data.find_first_not_of(" \t\r") == std::string::npos)
        {
            // Only comments before the first data line are header notes; later ones on lines of
            // their own are dropped.
            if (pointMarks.empty() && !comment.empty())
                takeHeaderComment(sweep, comment);
            continue;
        }
        const char first = data[data.find_first_not_of(" \t")];
        if (first == '[')  // a version 2 keyword: the reader reads it
        {
            const std::string key = upper(data);
            // Stays set through other keywords until the end keyword comes, whatever the case of
            // its letters.
            information = key.find("BEGIN INFORMATION") != std::string::npos ||
                          (information && key.find("END INFORMATION") == std::string::npos);
            continue;
        }
        // Free text in the block would otherwise count as data, and shift the marks against the
        // points or fail for want of an option line.
        if (information)
            continue;
        if (first == '#')
            options = true;
        else if (!options)
            throw InputError(name + ", line " + std::to_string(number) +
                             ": data before the option line (such as '# Hz S RI R 50')");
        else
            pointMarks.push_back({comment, number});
    }
    // The loop above ended by failing at the end of the text; without clear() the seek would fail
    // too and the reader would get nothing.
    text.clear();
    text.seekg(0);
    try
    {
        rf::TouchstoneData data = rf::readTouchstone(text, name);
        sweep.referenceOhms = data.referenceOhms;
        for (size_t i = 0; i < data.points.size(); ++i)
        {
            Reading reading;
            reading.hz = data.points[i].hz;
            // An ideal open (S11 1) reads as an infinite impedance, whose reflection is 1 again.
            reading.z = impedance(data.points[i].s11, data.referenceOhms);
            // Entry i belongs to point i, so the first pass must count as data exactly the lines
            // the reader makes points of.
            takeMarks(reading, pointMarks[i].first, name + ", line " + std::to_string(pointMarks[i].second));
            sweep.points.push_back(reading);
        }
    }
    catch (const rf::ReadError& e)
    {
        // Callers thus meet the reader's failures as InputError, the type the checks above throw.
        throw InputError(e.what());
    }
    return sweep;
}
}  // namespace qorax
