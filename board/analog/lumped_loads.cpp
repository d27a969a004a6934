/*
 * Computes the complex impedance of resistors, RLC groups and an open end at a given frequency,
 * and words each load for display. Series elements add up as impedances and parallel ones as
 * admittances, while both RLC describe() methods share elements() for the list of values. Absent
 * elements contribute nothing, so an empty series group acts as a short and an empty parallel
 * group as an open.
 */
#include "lumped_loads.h"

#include <cmath>
#include <limits>

#include "rf/physics.h"
#include "rf/si_value.h"

namespace vboard
{
namespace
{
using Complex = std::complex<double>;
constexpr double kTwoPi = 2.0 * rf::kPi;

std::string elements(const RlcValues& v)
{
    std::string text;
    auto add = [&text](const char* name, const std::optional<double>& value, const char* unit) {
        if (!value)
            return;
        if (!text.empty())
            text += ", ";
        text += std::string(name) + '=' + rf::formatQuantity(*value, unit);
    };
    add("R", v.r, "ohm");
    add("L", v.l, "H");
    add("C", v.c, "F");
    return text;
}
}  // namespace

Complex Resistor::impedance(double) const
{
    return ohms_;
}

std::string Resistor::describe() const
{
    return "resistor " + rf::formatQuantity(ohms_, "ohm");
}

Complex SeriesRlc::impedance(double hz) const
{
    double w = kTwoPi * hz;
    Complex z = 0.0;
    if (values_.r)
        z += *values_.r;
    if (values_.l)
        z += Complex(0.0, w * *values_.l);
    // At 0 Hz the division gives minus infinity, so a capacitor blocks DC.
    if (values_.c)
        z += Complex(0.0, -1.0 / (w * *values_.c));
    return z;
}

std::string SeriesRlc::describe() const
{
    return "series " + elements(values_);
}

Complex OpenCircuit::impedance(double) const
{
    return std::numeric_limits<double>::infinity();
}

Complex ParallelRlc::impedance(double hz) const
{
    double w = kTwoPi * hz;
    Complex y = 0.0;
    if (values_.r)
        y += 1.0 / *values_.r;
    if (values_.l)
        y += Complex(0.0, -1.0 / (w * *values_.l));
    if (values_.c)
        y += Complex(0.0, w * *values_.c);
    // A lone capacitor at 0 Hz also leaves y at zero; the open is returned outright instead of
    // dividing by a complex zero.
    if (y == 0.0)
        return std::numeric_limits<double>::infinity();
    return 1.0 / y;
}

std::string ParallelRlc::describe() const
{
    return "parallel " + elements(values_);
}
}  // namespace vboard
