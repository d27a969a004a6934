// Checks of numbers on the command line, run before they are taken, whose messages give
// the range in plain numbers.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>

namespace qorax
{
// A whole number from lowest to highest: "-n: 99999999999 is not a whole number from 1 to 4294967295".
CLI::Validator wholeNumber(uint64_t lowest, uint64_t highest);
// A finite number, lowest or more.
CLI::Validator numberFrom(double lowest);
// A number from lowest to highest: "--timeout: 0 is not a number from 0.1 to 86400".
CLI::Validator numberFromTo(double lowest, double highest);
}  // namespace qorax
