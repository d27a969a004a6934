/*
 * Turns a text such as "tline:len=10,vf=0.66,load=r:75" into a tree of Load objects. The word
 * before the first colon picks the kind, and that kind's method reads the rest, checks each value
 * against its range and builds the load. A line hands its nested text to a further parser one
 * level deeper, so the innermost load is built first. Bad text ends in a LoadError that quotes the
 * description at fault.
 */
#include "load_description.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "antenna.h"
#include "data_file.h"
#include "lumped_loads.h"
#include "rf/si_value.h"
#include "touchstone_load.h"
#include "transmission_line.h"

namespace vboard
{
namespace
{
// Values of a sane size: their products and quotients in the load formulas stay far
// from a double's limits, so every impedance is a number. A lone resistor needs no bound.
constexpr double kSmallest = 1e-15;
constexpr double kLargest = 1e15;

enum class Range
{
    ZeroOrMore,   // any finite value from 0 up
    Positive,     // kSmallest .. kLargest
    NonNegative,  // 0 or kSmallest .. kLargest
    UpToOne       // kSmallest .. 1
};

struct Rule
{
    const char* key;
    bool required;
    Range range;
};

// Kept out of the rules because its value is a description of its own, which may hold commas and
// equals signs.
constexpr const char* kNestedKey = "load";
// Deep enough for any line of several sections, shallow enough for the stack.
constexpr int kDeepestNesting = 32;
// A Touchstone file of a million points is far smaller.
constexpr std::uintmax_t kLargestFileMiB = 64;

// NaN fails these comparisons and so is refused in every range.
bool inRange(Range range, double v)
{
    switch (range)
    {
    case Range::ZeroOrMore:
        return v >= 0.0;
    case Range::Positive:
        return v >= kSmallest && v <= kLargest;
    case Range::NonNegative:
        return v == 0.0 || (v >= kSmallest && v <= kLargest);
    case Range::UpToOne:
        break;
    }
    return v >= kSmallest && v <= 1.0;
}

// The limits are spelled out by hand and must be changed together with kSmallest and kLargest.
const char* rangeText(Range range)
{
    switch (range)
    {
    case Range::ZeroOrMore:
        return "zero or more";
    case Range::Positive:
        return "in [1e-15, 1e15]";
    case Range::NonNegative:
        return "0 or in [1e-15, 1e15]";
    case Range::UpToOne:
        break;
    }
    return "in [1e-15, 1]";
}

// Holds the text by reference, so the string must outlive the parser; both users parse within the
// expression that creates it.
class DescriptionParser
{
public:
    DescriptionParser(const std::string& text, int depth) : text_(text), depth_(depth) {}

    std::unique_ptr<Load> parse() const
    {
        // Only the first colon splits, so colons in a nested load or a file name stay in the body.
        size_t colon = text_.find(':');
        std::string kind = text_.substr(0, colon);
        std::string body = colon == std::string::npos ? "" : text_.substr(colon + 1);
        if (kind == "r")
            return std::make_unique<Resistor>(value("r", body, Range::ZeroOrMore));
        if (kind == "open")
        {
            // Even "open:" with nothing after the colon is refused.
            if (colon != std::string::npos)
                fail("open takes no parameters");
            return std::make_unique<OpenCircuit>();
        }
        if (kind == "rlc")
            return rlc(body);
        if (kind == "tline")
            return line(body);
        if (kind == "antenna")
            return antenna(body);
        if (kind == "s1p")
            return touchstone(body);
        fail("unknown load kind '" + kind + "' (expected r, open, rlc, tline, antenna or s1p)");
    }

private:
    using Values = std::map<std::string, double>;

    // Each parser quotes its own text, so an error inside a nested load names that part, not the
    // whole line.
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw LoadError("load '" + text_ + "': " + reason);
    }

    double value(const std::string& key, const std::string& text, Range range) const
    {
        std::optional<double> v = rf::parseSiValue(text);
        if (!v)
            fail("bad value '" + text + "' for " + key);
        if (!inRange(range, *v))
            fail(key + "=" + text + " must be " + rangeText(range));
        return *v;
    }

    // Splits "a=1,b=2,load=<load>"; everything after "load=" is the nested description.
    Values parameters(const std::string& kind, const std::string& body,
                      const std::vector<Rule>& rules, std::string* nested = nullptr) const
    {
        Values values;
        // An empty body skips the loop and is judged by the checks for required keys below.
        for (size_t pos = 0; !body.empty();)
        {
            size_t end = std::min(body.find(',', pos), body.size());
            std::string item = body.substr(pos, end - pos);
            size_t eq = item.find('=');
            if (eq == std::string::npos)
                fail("expected key=value in " + kind + ", found '" + item + "'");
            std::string key = item.substr(0, eq);
            // Takes the rest of the body, commas included, which is why load= must come last. In
            // "len=5,load=rlc:series,r=50" pos is 6 and eq is 4, so the nested text starts at 11
            // with "rlc:series,r=50".
            if (nested && key == kNestedKey)
            {
                *nested = body.substr(pos + eq + 1);
                break;
            }
            const Rule* rule = nullptr;
            for (const Rule& r : rules)
                if (key == r.key)
                    rule = &r;
            if (!rule)
                fail("unknown parameter '" + key + "' for " + kind);
            if (values.count(key))
                fail("parameter '" + key + "' given twice");
            values[key] = value(key, item.substr(eq + 1), rule->range);
            // After a trailing comma the loop goes round once more, finds an empty item and fails
            // it as not key=value.
            if (end == body.size())
                break;
            pos = end + 1;
        }
        for (const Rule& r : rules)
            if (r.required && !values.count(r.key))
                fail(kind + " needs " + r.key + "=");
        // Catches both a missing load= and one with nothing after it.
        if (nested && nested->empty())
            fail(kind + " needs load=<load> as its last parameter");
        return values;
    }

    std::unique_ptr<Load> rlc(const std::string& body) const
    {
        size_t comma = body.find(',');
        std::string topology = body.substr(0, comma);
        if (topology != "series" && topology != "parallel")
            fail("rlc needs 'series' or 'parallel' first, found '" + topology + "'");
        std::string rest = comma == std::string::npos ? "" : body.substr(comma + 1);
        Values v = parameters("rlc", rest,
                              {{"r", false, Range::Positive},
                               {"l", false, Range::Positive},
                               {"c", false, Range::Positive}});
        if (v.empty())
            fail("rlc needs at least one of r=, l=, c=");
        // An absent part becomes nullopt, not 0, and looking it up with find does not insert it
        // into the map.
        auto optional = [&v](const char* key) {
            auto it = v.find(key);
            return it == v.end() ? std::nullopt : std::optional<double>(it->second);
        };
        RlcValues values{optional("r"), optional("l"), optional("c")};
        if (topology == "series")
            return std::make_unique<SeriesRlc>(values);
        return std::make_unique<ParallelRlc>(values);
    }

    std::unique_ptr<Load> line(const std::string& body) const
    {
        std::string nested;
        Values v = parameters("tline", body,
                              {{"len", true, Range::NonNegative},
                               {"vf", true, Range::UpToOne},
                               {"z0", false, Range::Positive},
                               {"loss", false, Range::NonNegative}},
                              &nested);
        // Both keys are required, so they are present here; z0 and loss replace the defaults of
        // LineParams only when given.
        LineParams params{v["len"], v["vf"]};
        if (v.count("z0"))
            params.z0 = v["z0"];
        if (v.count("loss"))
            params.lossDbPer100m = v["loss"];
        // The outermost line has depth 0, so 32 lines may be nested and the 33rd fails before its
        // own load is parsed.
        if (depth_ == kDeepestNesting)
            fail("lines nested deeper than " + std::to_string(kDeepestNesting));
        return std::make_unique<TransmissionLine>(params, DescriptionParser(nested, depth_ + 1).parse());
    }

    std::unique_ptr<Load> antenna(const std::string& body) const
    {
        Values v = parameters("antenna", body,
                              {{"f0", true, Range::Positive},
                               {"r", true, Range::Positive},
                               {"q", true, Range::Positive}});
        return std::make_unique<ResonantAntenna>(AntennaParams{v["f0"], v["r"], v["q"]});
    }

    std::unique_ptr<Load> touchstone(const std::string& path) const
    {
        if (path.empty())
            fail("s1p needs a file name");
        // Rewraps the check's error as a LoadError quoting this load. A missing file passes the
        // check and is left to TouchstoneLoad, whose own errors are not rewrapped here.
        try
        {
            checkDataFile(path, kLargestFileMiB);
        }
        catch (const std::runtime_error& e)
        {
            fail(e.what());
        }
        return std::make_unique<TouchstoneLoad>(path);
    }

    const std::string& text_;
    int depth_;
};
}  // namespace

// The caller owns the result; text is needed by the parser only during the call.
std::unique_ptr<Load> parseLoad(const std::string& text)
{
    return DescriptionParser(text, 0).parse();
}
}  // namespace vboard
