// Sweeps of loads whose impedance is worked out here, in memory or as Touchstone files.
#pragma once

#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pc/sweep.h"

namespace qorax
{
constexpr double kTestPi = 3.14159265358979323846;
constexpr double kTestLight = 299792458.0;

struct SeriesRlc
{
    double ohms;
    double henry;
    double farad;
    std::complex<double> operator()(double hz) const
    {
        const double w = 2 * kTestPi * hz;
        return {ohms, w * henry - 1 / (w * farad)};
    }
    double resonanceHz() const { return 1 / (2 * kTestPi * std::sqrt(henry * farad)); }
    // Where SWR <= s against z0: |Γ| = (s-1)/(s+1) at x with (r-1)^2 + x^2 = g^2 ((r+1)^2 + x^2),
    // reached at ω L - 1/(ω C) = ±X, which lie X/L apart in ω.
    double bandwidthHz(double swr, double z0 = 50) const
    {
        const double g2 = std::pow((swr - 1) / (swr + 1), 2), r = ohms / z0;
        const double x = std::sqrt((g2 * (r + 1) * (r + 1) - (r - 1) * (r - 1)) / (1 - g2));
        return x * z0 / henry / (2 * kTestPi);
    }
};

// A trap in series with a resistance: L (of quality factor q at its resonance, a series loss)
// parallel C. Its reactance runs through a pole-like swing at the resonance.
struct SeriesTrap
{
    double ohms;
    double henry;
    double farad;
    double q;
    std::complex<double> operator()(double hz) const
    {
        const double w = 2 * kTestPi * hz;
        const std::complex<double> coil(2 * kTestPi * resonanceHz() * henry / q, w * henry);
        const std::complex<double> capacitor(0, -1 / (w * farad));
        return ohms + coil * capacitor / (coil + capacitor);
    }
    double resonanceHz() const { return 1 / (2 * kTestPi * std::sqrt(henry * farad)); }
};

// Where a load's reactance crosses 0 between lo and hi, found from its own formula by
// bisection on a grid finer than any sweep's.
inline std::vector<double> reactanceZeros(const std::function<std::complex<double>(double)>& load, double lo,
                                          double hi)
{
    std::vector<double> zeros;
    const int cells = 20000;
    for (int k = 0; k < cells; ++k)
    {
        double a = lo + (hi - lo) * k / cells, b = lo + (hi - lo) * (k + 1) / cells;
        if ((load(a).imag() < 0) == (load(b).imag() < 0))
            continue;
        for (int i = 0; i < 60; ++i)
        {
            const double m = (a + b) / 2;
            ((load(m).imag() < 0) == (load(a).imag() < 0) ? a : b) = m;
        }
        zeros.push_back((a + b) / 2);
    }
    return zeros;
}

// A line of `ohms` impedance and velocity factor vf, open at the far end; loss in dB a
// metre at 10 MHz, growing with the root of frequency like a coax's.
struct OpenLine
{
    double metres;
    double vf;
    double ohms = 50;
    double dbPerMetreAt10MHz = 0;
    std::complex<double> operator()(double hz) const
    {
        const double alpha = dbPerMetreAt10MHz * std::sqrt(hz / 10e6) / (20 / std::log(10.0));
        const std::complex<double> gamma(alpha, 2 * kTestPi * hz / (kTestLight * vf));
        return ohms / std::tanh(gamma * metres);  // open end: Z0 coth(γ l)
    }
    // The open end's reflection seen at the port of a line matched to its reference.
    double farReflection(double hz) const
    {
        return std::exp(-2 * dbPerMetreAt10MHz * std::sqrt(hz / 10e6) / (20 / std::log(10.0)) * metres);
    }
};

// Lossless line sections from the port outwards, all of velocity factor vf, ending in a
// resistance.
struct LineSections
{
    struct Section
    {
        double metres;
        double ohms;
    };
    std::vector<Section> sections;
    double vf;
    double endOhms;
    std::complex<double> operator()(double hz) const
    {
        std::complex<double> z = endOhms;
        for (auto s = sections.rbegin(); s != sections.rend(); ++s)
        {
            const std::complex<double> t(0, std::tan(2 * kTestPi * hz * s->metres / (kTestLight * vf)));
            z = s->ohms * (z + s->ohms * t) / (s->ohms + z * t);
        }
        return z;
    }
};

inline Sweep sweepOf(const std::function<std::complex<double>(double)>& load, double startHz, double stopHz,
                     int points, const std::string& source = "memory")
{
    Sweep s;
    s.source = source;
    for (int k = 0; k < points; ++k)
    {
        const double hz = startHz + (stopHz - startHz) * k / (points - 1);
        s.points.push_back({hz, load(hz)});
    }
    return s;
}

// "# <unit> <parameter> <format> R 50" with the values in that form.
inline void writeTouchstone(const Sweep& s, const std::string& path, const std::string& unit,
                            const std::string& parameter, const std::string& format)
{
    const double perUnit = unit == "Hz" ? 1 : unit == "kHz" ? 1e3 : unit == "MHz" ? 1e6 : 1e9;
    std::ofstream out(path);
    out.precision(12);
    out << "! computed\n# " << unit << " " << parameter << " " << format << " R " << s.referenceOhms << "\n";
    for (const Reading& r : s.points)
    {
        const std::complex<double> z = r.z / s.referenceOhms;
        std::complex<double> v = parameter == "Z" ? z : parameter == "Y" ? 1.0 / z : (z - 1.0) / (z + 1.0);
        out << r.hz / perUnit << " ";
        if (format == "RI")
            out << v.real() << " " << v.imag() << "\n";
        else
            out << (format == "DB" ? 20 * std::log10(std::abs(v)) : std::abs(v)) << " "
                << std::arg(v) * 180 / kTestPi << "\n";
    }
}
}  // namespace qorax
