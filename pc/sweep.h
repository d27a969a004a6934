// A sweep as the PC program keeps it: one reading per frequency, whatever file or link it came from.
#pragma once

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

namespace qorax
{
struct Reading
{
    double hz = 0;
    std::complex<double> z;  // ohms
    // The spread of single readings (--repeat): the sample standard deviations of the
    // readings' |Γ| and phase in degrees, not of their mean; 0 for a single reading.
    double gammaMagStdDev = 0;
    double gammaPhaseStdDevDeg = 0;
    // Expanded uncertainty (k = 2) of |Γ| (--standards-tolerance); NaN where not stated.
    double gammaMagUncertainty = std::nan("");
    bool uncorrected = false;  // outside the calibration grid: the instrument corrected nothing
};

struct Sweep
{
    std::string source;           // the file or port it came from: legends and messages name it
    double referenceOhms = 50;
    std::vector<Reading> points;  // frequencies rising
    bool partial = false;         // the sweep was cut short (Ctrl-C, a lost link)
    std::map<std::string, std::string> notes;  // ver, time, program version, where it stopped
};
}  // namespace qorax
