/*
 * Turns Touchstone text, versions 1 and 2, into a list of frequencies with the input reflection at
 * each. readTouchstone() feeds a Reader line by line; line() tells keywords, option line and data
 * apart, and the state left by earlier lines decides how the next one is understood. A data line
 * goes through value() for the number format, normalise() for version 2 units and then
 * reflection() or inputReflection(). Points are converted as they arrive, with the options known
 * at that moment, so settings must come before data. finish() checks the end state and hands the
 * result over.
 */
#include "rf/touchstone_reader.h"

#include <algorithm>
#include <array>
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

using Matrix = std::array<std::complex<double>, 4>;  // n11 n12 n21 n22

// S11 of a two-port, its port 2 ending in its reference, from z (or y) normalised to the
// ports' references: S = (z - 1)(z + 1)^-1, and y's S = (1 - y)(1 + y)^-1.
std::complex<double> inputReflection(const Matrix& m, Parameter parameter)
{
    // With y both numerator entries change sign, as its S starts from 1 - y. Example with z = [2
    // 1; 1 2]: a11 = 1, a12 = 1, b = [3 1; 1 3], det = 8, so S11 = (1*3 - 1*1) / 8 = 0.25, the
    // same as for the input impedance 2 - 1/3 = 5/3.
    const double sign = parameter == Parameter::Impedance ? 1.0 : -1.0;
    const std::complex<double> a11 = sign * (m[0] - 1.0), a12 = sign * m[1];
    const std::complex<double> b11 = m[0] + 1.0, b12 = m[1], b21 = m[2], b22 = m[3] + 1.0;
    const std::complex<double> det = b11 * b22 - b12 * b21;
    // First row of a b^-1; b^-1 = [b22 -b12; -b21 b11] / det.
    return (a11 * b22 - a12 * b21) / det;
}

// The number N of a ".sNp" ending, 0 for any other name.
int portsOfName(const std::string& name)
{
    // The shortest ending has three characters after the dot, as in ".s1p".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() < dot + 4)
        return 0;
    const std::string ending = name.substr(dot + 1);
    if ((ending.front() != 's' && ending.front() != 'S') || (ending.back() != 'p' && ending.back() != 'P'))
        return 0;
    const std::string digits = ending.substr(1, ending.size() - 2);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    // Longer digit strings could overflow stoi; 99999 stands in for them and is refused by
    // valuesPerPoint() unless [Number of Ports] overrides it.
    return digits.size() > 4 ? 99999 : std::stoi(digits);
}

// The keys are upper case because lookup() compares exactly; callers pass the word through upper()
// first.
constexpr std::pair<const char*, double> kUnits[] = {
    {"HZ", 1.0}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}};
constexpr std::pair<const char*, Parameter> kParameters[] = {
    {"S", Parameter::Scattering}, {"Z", Parameter::Impedance}, {"Y", Parameter::Admittance}};
constexpr std::pair<const char*, Format> kFormats[] = {
    {"MA", Format::MagnitudeAngle}, {"DB", Format::DecibelAngle}, {"RI", Format::RealImaginary}};

// Returns a pointer into the table, or null for an unknown key, so a caller can test and use the
// entry in one if.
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
    // toupper needs a value in the range of unsigned char; the lambda's parameter type provides it
    // for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string commaAsPoint(std::string word)
{
    std::replace(word.begin(), word.end(), ',', '.');
    return word;
}

// Splitting on whitespace also drops a carriage return that getline leaves at the end of a line.
std::vector<std::string> tokens(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> result;
    for (std::string token; stream >> token;)
        result.push_back(token);
    return result;
}

// One Reader serves one file: line() is called for each line in order, then finish() once on the
// expiring object, which moves the points out. It keeps a reference to the name, so the caller's
// string must outlive it.
class Reader
{
public:
    Reader(const std::string& name, OptionLine optionLine)
        : name_(name), optionLine_(optionLine), ports_(portsOfName(name))
    {
    }

    void line(int number, std::string text)
    {
        lineNumber_ = number;
        text = text.substr(0, text.find('!'));
        std::vector<std::string> words = tokens(text);
        if (words.empty() || ended_)
            return;
        // Keywords are handled before the information block is skipped, because [End Information]
        // has to be seen to leave it. They also come before pending references, so a keyword ends
        // that wait.
        if (words.front()[0] == '[')
        {
            keyword(text);
            return;
        }
        if (inInformation_)
            return;
        if (referencesToCome_ > 0)
        {
            // For a two-port, "[Reference] 50" leaves one value to come; a next line "75" brings
            // the count to 0, and data may follow.
            referencesToCome_ -= static_cast<int>(words.size());  // [Reference] continued
            return;
        }
        if (words.front()[0] == '#')
        {
            // A repeated option line is ignored even after data; a first one that late is refused,
            // as the points before it are already converted.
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
        if (inInformation_)
            fail("[Begin Information] without [End Information]");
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
        // The hint about the comma is given only when replacing it would yield a number: "1,5"
        // gets it, "1,2,3" gets the plain message.
        if (!value && word.find(',') != std::string::npos && parseDecimal(commaAsPoint(word)))
            fail("'" + word + "' has a decimal comma: numbers take a decimal point ('" + commaAsPoint(word) + "')");
        if (!value)
            fail("'" + word + "' is not a number");
        return *value;
    }

    // The options may come in any order, and what is not named keeps its default, so "# MHz" alone
    // still means S and MA.
    void options(std::vector<std::string> words)
    {
        // The '#' may stand alone or touch the first option, as in "#GHz"; a word left empty is
        // dropped.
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
                // The value is read and checked even when [Reference] has already fixed the
                // resistance, so a bad R is an error in either case.
                const double ohms = number(words[++i]);
                if (!referenceGiven_)
                    options_.referenceOhms = ohms;
                if (!(ohms > 0.0))
                    fail("reference resistance must be positive");
            }
            else
                fail("unknown option '" + words[i] + "'");
        }
    }

    // Version 2's keywords: what shapes the one-port data is read, what cannot be read
    // refused by name, the rest (counts, orders, information) passed over.
    void keyword(const std::string& text)
    {
        const size_t close = text.find(']');
        if (close == std::string::npos)
            fail("'" + tokens(text).front() + "' is not closed by ']'");
        const std::string key = upper(text.substr(text.find('[') + 1, close - text.find('[') - 1));
        const std::vector<std::string> rest = tokens(text.substr(close + 1));
        const std::string given = rest.empty() ? "" : rest.front();
        const std::string value = upper(given);
        // A new keyword ends a [Reference] list still waiting for values; the [Reference] branch
        // below sets the count again.
        referencesToCome_ = 0;
        if (key == "VERSION")
        {
            // rfind at position 0 tests the start of the string, so "2.0" and "2.1" both pass.
            if (value.rfind("2.", 0) != 0 && value != "1.0" && value != "1.1")
                fail("Touchstone version '" + given + "' is not read, only 1 and 2");
            version2_ = value.rfind("2.", 0) == 0;
        }
        else if (key == "NUMBER OF PORTS")
        {
            // This overrides the count taken from the file name. A missing number arrives as an
            // empty word, which number() refuses.
            const double ports = number(given);
            if (ports != 1 && ports != 2)
                fail("a " + given + "-port file is not read: only one-port data, or a two-port's S11");
            ports_ = static_cast<int>(ports);
        }
        else if (key == "REFERENCE")
        {
            if (rest.empty())
                fail("[Reference] needs a resistance");
            // Only the first resistance is kept; the others are merely counted, so that their
            // lines are not taken for data.
            options_.referenceOhms = number(rest.front());
            if (!(options_.referenceOhms > 0.0))
                fail("reference resistance must be positive");
            referenceGiven_ = true;
            // While the port count is still 0 this comes out negative, and line() waits for
            // nothing. Resistances spread over several lines therefore need the count beforehand,
            // from the name or [Number of Ports].
            referencesToCome_ = ports_ - static_cast<int>(rest.size());
        }
        else if (key == "MATRIX FORMAT")
        {
            if (value != "FULL")
                fail("[Matrix Format] " + given + " is not read, only Full");
        }
        else if (key == "MIXED-MODE ORDER")
            fail("mixed-mode data are not read");
        else if (key == "BEGIN INFORMATION")
            inInformation_ = true;
        else if (key == "END INFORMATION")
            inInformation_ = false;
        else if (key == "NOISE DATA" || key == "END")
            ended_ = true;
        else if (key != "NUMBER OF FREQUENCIES" && key != "NUMBER OF NOISE FREQUENCIES" &&
                 key != "TWO-PORT DATA ORDER" && key != "NETWORK DATA")
            fail("keyword '[" + text.substr(text.find('[') + 1, close - text.find('[') - 1) + "]' is not read");
    }

    // One port: frequency and a value; two ports: frequency and four values, S11 first in
    // either data order.
    size_t valuesPerPoint(size_t found)
    {
        // Neither name nor keyword gave a count, so the first data line settles it: 9 values mean
        // two ports, anything else one. A first line with 5 values is thus reported against the
        // one-port form.
        if (ports_ == 0)
            ports_ = found == 9 ? 2 : 1;
        if (ports_ > 2)
            fail("a " + std::to_string(ports_) + "-port file is not read: only one-port data, or a two-port's S11");
        const size_t wanted = ports_ == 2 ? 9 : 3;
        if (found != wanted)
            fail((ports_ == 2 ? "expected 9 values of a two-port (frequency and 4 values), found "
                              : "expected 'frequency a b', found ") +
                 std::to_string(found) + " values");
        return wanted;
    }

    void dataPoint(const std::vector<std::string>& words)
    {
        // A version 1 two-port's noise parameters follow its data, from a lower frequency on.
        if (ports_ == 2 && words.size() == 5 && !data_.points.empty() &&
            number(words[0]) * options_.hzPerUnit <= data_.points.back().hz)
        {
            // From here on line() skips the rest of the file. A five-value line at a higher
            // frequency is not taken for noise and fails the count check below.
            ended_ = true;
            return;
        }
        // Must come before the matrix is filled: it settles ports_ and ensures that words reaches
        // index 8 for two ports, or 2 for one.
        valuesPerPoint(words.size());
        const double hz = number(words[0]) * options_.hzPerUnit;
        if (hz < 0.0)
            fail("negative frequency");
        // The word itself is finite, but the unit can push it out of range: 1e300 in GHz is 1e309
        // Hz.
        if (!std::isfinite(hz))
            fail("frequency " + words[0] + " is beyond any instrument");
        if (!data_.points.empty() && hz <= data_.points.back().hz)
            fail("frequency " + words[0] + " is not above the previous one");
        // For one port only m[0] is filled; the other entries stay zero from their constructor.
        Matrix m;
        for (size_t k = 0; k < (ports_ == 2 ? 4u : 1u); ++k)
            m[k] = value(words[1 + 2 * k], words[2 + 2 * k]);
        if (version2_)
            normalise(m);
        // Version 1 two-ports give n21 before n12; S11 needs only their product.
        const std::complex<double> s11 = ports_ == 2 && options_.parameter != Parameter::Scattering
                                             ? inputReflection(m, options_.parameter)
                                             : reflection(m[0]);
        // For one port, a normalised z or y of -1 makes the denominator 0. The quotient is then
        // not finite, and the point is refused instead of stored.
        if (!std::isfinite(s11.real()) || !std::isfinite(s11.imag()))
            fail("value '" + words[1] + " " + words[2] + "' has no reflection");
        data_.points.push_back({hz, s11});
    }

    std::complex<double> value(const std::string& first, const std::string& second) const
    {
        const double a = number(first), b = number(second);
        // std::polar has no defined result for a negative magnitude. A negative level in dB is
        // fine, since fromDb() makes it a positive ratio: -20 gives 0.1.
        if (options_.format == Format::MagnitudeAngle && a < 0.0)
            fail("magnitude " + first + " is below 0");
        const std::complex<double> v = complexValue(a, b);
        // A value beyond every double leaves the port without an impedance.
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
            fail("value '" + first + " " + second + "' is too large to hold");
        return v;
    }

    // Version 2 gives Z and Y in ohms and siemens; both ports are taken at the first's
    // reference, as a two-port's S11 is read with its port 2 ending in it.
    void normalise(Matrix& m) const
    {
        // Brings version 2 values to the form reflection() and inputReflection() expect. At 50
        // ohm, Z = 100 becomes 2 and Y = 0.01 becomes 0.5, and both give the reflection 1/3.
        // Scattering values are left as they are.
        const double scale = options_.parameter == Parameter::Impedance    ? 1 / options_.referenceOhms
                             : options_.parameter == Parameter::Admittance ? options_.referenceOhms
                                                                            : 1.0;
        for (std::complex<double>& v : m)
            v *= scale;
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
            // Angles are in degrees in the file and in radians for std::polar: "0.5 90" becomes
            // 0.5i, up to rounding.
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
    int ports_;  // 0 until the first data line tells
    int lineNumber_ = 0;
    bool seenOptions_ = false;
    bool version2_ = false;
    bool referenceGiven_ = false;  // [Reference] overrides the option line's R
    int referencesToCome_ = 0;     // [Reference]'s resistances on the lines after it
    bool inInformation_ = false;
    bool ended_ = false;  // [Noise Data], [End] or a two-port's noise block
    Options options_;
    TouchstoneData data_;
};
}  // namespace

TouchstoneData readTouchstone(std::istream& in, const std::string& name, OptionLine optionLine)
{
    Reader reader(name, optionLine);
    // Counted up before each call, so messages number the lines from 1, with blank and comment
    // lines included.
    int number = 0;
    for (std::string text; std::getline(in, text);)
        reader.line(++number, text);
    return std::move(reader).finish();
}
}  // namespace rf
