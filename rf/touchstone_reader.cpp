#include "rf/touchstone_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <utility>

#include "rf/read_error.h"
#include "rf/physics.h"
#include "rf/si_value.h"

namespace rf
{
namespace
{
enum class Parameter
{
    Scattering,
    Impedance,
    Admittance
};

enum class Format
{
    MagnitudeAngle,
    DecibelAngle,
    RealImaginary
};

// Defaults of the version 1 format when the option line is missing.
struct Options
{
    double hzPerUnit = 1e9;
    Parameter parameter = Parameter::Scattering;
    Format format = Format::MagnitudeAngle;
    double referenceOhms = 50.0;
};

constexpr std::pair<const char*, double> kUnits[] = {
    {"HZ", 1.0}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}};
constexpr std::pair<const char*, Parameter> kParameters[] = {
    {"S", Parameter::Scattering}, {"Z", Parameter::Impedance}, {"Y", Parameter::Admittance}};
constexpr std::pair<const char*, Format> kFormats[] = {
    {"MA", Format::MagnitudeAngle}, {"DB", Format::DecibelAngle}, {"RI", Format::RealImaginary}};

template <typename Entry, size_t N>
const Entry* lookup(const Entry (&table)[N], const std::string& key)
{
    for (const Entry& entry : table)
        if (key == entry.first)
            return &entry;
    return nullptr;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::vector<std::string> tokens(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> result;
    for (std::string token; stream >> token;)
        result.push_back(token);
    return result;
}

class Reader
{
public:
    Reader(const std::string& name, OptionLine optionLine) : name_(name), optionLine_(optionLine) {}

    void line(int number, std::string text)
    {
        lineNumber_ = number;
        text = text.substr(0, text.find('!'));
        std::vector<std::string> words = tokens(text);
        if (words.empty())
            return;
        if (words.front()[0] == '#')
        {
            if (!data_.points.empty() && !seenOptions_)
                fail("the option line must come before the data");
            // Only the first option line counts.
            if (!seenOptions_)
                options(words);
            seenOptions_ = true;
            return;
        }
        if (!seenOptions_ && optionLine_ == OptionLine::Required)
            fail("data before any option line (such as '# Hz S RI R 50')");
        dataPoint(words);
    }

    TouchstoneData finish() &&
    {
        if (data_.points.empty())
            throw ReadError(name_ + ": no data points");
        data_.referenceOhms = options_.referenceOhms;
        return std::move(data_);
    }

private:
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw ReadError(name_ + ", line " + std::to_string(lineNumber_) + ": " + reason);
    }

    double number(const std::string& word) const
    {
        std::optional<double> value = parseDecimal(word);
        if (!value)
            fail("'" + word + "' is not a number");
        return *value;
    }

    void options(std::vector<std::string> words)
    {
        words.front().erase(0, 1);
        if (words.front().empty())
            words.erase(words.begin());
        for (size_t i = 0; i < words.size(); ++i)
        {
            std::string word = upper(words[i]);
            if (const auto* unit = lookup(kUnits, word))
                options_.hzPerUnit = unit->second;
            else if (const auto* format = lookup(kFormats, word))
                options_.format = format->second;
            else if (const auto* parameter = lookup(kParameters, word))
                options_.parameter = parameter->second;
            else if (word == "H" || word == "G")
                fail("only one-port S, Z or Y parameters are supported, not '" + words[i] + "'");
            else if (word == "R")
            {
                if (i + 1 == words.size())
                    fail("'R' needs a reference resistance");
                options_.referenceOhms = number(words[++i]);
                if (!(options_.referenceOhms > 0.0))
                    fail("reference resistance must be positive");
            }
            else
                fail("unknown option '" + words[i] + "'");
        }
    }

    void dataPoint(const std::vector<std::string>& words)
    {
        if (words.size() != 3)
            fail("expected 'frequency a b', found " + std::to_string(words.size()) + " values");
        double hz = number(words[0]) * options_.hzPerUnit;
        double a = number(words[1]);
        double b = number(words[2]);
        if (hz < 0.0)
            fail("negative frequency");
        if (!std::isfinite(hz))
            fail("frequency " + words[0] + " is beyond any instrument");
        if (!data_.points.empty() && hz <= data_.points.back().hz)
            fail("frequency " + words[0] + " is not above the previous one");
        if (options_.format == Format::MagnitudeAngle && a < 0.0)
            fail("magnitude " + words[1] + " is below 0");
        const std::complex<double> value = complexValue(a, b);
        // A value beyond every double leaves the port without an impedance.
        if (!std::isfinite(value.real()) || !std::isfinite(value.imag()))
            fail("value '" + words[1] + " " + words[2] + "' is too large to hold");
        const std::complex<double> s11 = reflection(value);
        if (!std::isfinite(s11.real()) || !std::isfinite(s11.imag()))
            fail("value '" + words[1] + " " + words[2] + "' has no reflection");
        data_.points.push_back({hz, s11});
    }

    // Version 1 files normalise Z and Y to the reference: z = Z/R, y = Y*R.
    std::complex<double> reflection(std::complex<double> value) const
    {
        switch (options_.parameter)
        {
        case Parameter::Impedance:
            return (value - 1.0) / (value + 1.0);
        case Parameter::Admittance:
            return (1.0 - value) / (1.0 + value);
        case Parameter::Scattering:
            break;
        }
        return value;
    }

    std::complex<double> complexValue(double a, double b) const
    {
        switch (options_.format)
        {
        case Format::MagnitudeAngle:
            return std::polar(a, radians(b));
        case Format::DecibelAngle:
            return std::polar(fromDb(a), radians(b));
        case Format::RealImaginary:
            break;
        }
        return {a, b};
    }

    const std::string& name_;
    const OptionLine optionLine_;
    int lineNumber_ = 0;
    bool seenOptions_ = false;
    Options options_;
    TouchstoneData data_;
};
}  // namespace

TouchstoneData readTouchstone(std::istream& in, const std::string& name, OptionLine optionLine)
{
    Reader reader(name, optionLine);
    int number = 0;
    for (std::string text; std::getline(in, text);)
        reader.line(++number, text);
    return std::move(reader).finish();
}
}  // namespace rf
