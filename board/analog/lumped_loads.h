#pragma once

#include <optional>

#include "load.h"

namespace vboard
{
class Resistor : public Load
{
public:
    explicit Resistor(double ohms) : ohms_(ohms) {}
    std::complex<double> impedance(double hz) const override;
    std::string describe() const override;

private:
    double ohms_;
};

// Ohm, henry, farad; an absent element is left out of the circuit.
struct RlcValues
{
    std::optional<double> r;
    std::optional<double> l;
    std::optional<double> c;
};

class SeriesRlc : public Load
{
public:
    explicit SeriesRlc(RlcValues values) : values_(values) {}
    std::complex<double> impedance(double hz) const override;
    std::string describe() const override;

private:
    RlcValues values_;
};

// Nothing connected: the port sees an infinite impedance.
class OpenCircuit : public Load
{
public:
    std::complex<double> impedance(double hz) const override;
    std::string describe() const override { return "open circuit"; }
};

class ParallelRlc : public Load
{
public:
    explicit ParallelRlc(RlcValues values) : values_(values) {}
    std::complex<double> impedance(double hz) const override;
    std::string describe() const override;

private:
    RlcValues values_;
};
}  // namespace vboard
