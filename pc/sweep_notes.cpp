/*
 * Converts between a sweep's notes and the "key: value" comment lines of a file header. One key
 * list serves both directions: it sets the order of writing and decides which keys are taken back.
 * The partial and uncorrected lines stand outside that list because they come from flags in the
 * sweep and not from its notes.
 */
#include "sweep_notes.h"

#include <algorithm>

namespace qorax
{
namespace
{
const char kPartial[] = "partial";
const char kUncorrected[] = "uncorrected";

std::string trimmed(const std::string& text)
{
    // Once a first character is found, the search for the last one must succeed too. The \r covers
    // lines ending in CR LF.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}
}  // namespace

const std::vector<std::string>& noteKeys()
{
    static const std::vector<std::string> keys = {"ver",     "time",           "start_hz",
                                                  "stop_hz", "points",         "repeat",
                                                  "standards_ohms", "standards_tolerance_pct", "program",
                                                  "stopped"};
    return keys;
}

bool isNumberNote(const std::string& key)
{
    // standards_ohms is not among them: its value is a comma-separated list.
    return key == "start_hz" || key == "stop_hz" || key == "points" || key == "repeat" ||
           key == "standards_tolerance_pct";
}

std::vector<std::string> headerComments(const Sweep& sweep)
{
    std::vector<std::string> lines;
    for (const std::string& key : noteKeys())
    {
        // A note under a key outside the list is not written.
        auto note = sweep.notes.find(key);
        if (note != sweep.notes.end())
            lines.push_back(key + ": " + note->second);
    }
    if (sweep.partial)
        lines.push_back(std::string(kPartial) + ": yes, the sweep was cut short");
    if (std::any_of(sweep.points.begin(), sweep.points.end(), [](const Reading& r) { return r.uncorrected; }))
        lines.push_back(std::string(kUncorrected) +
                        ": readings so marked lie outside the calibration grid (0.1 to 55 MHz, 143 to "
                        "148 MHz); the instrument corrected none of them");
    return lines;
}

bool takeHeaderComment(Sweep& sweep, const std::string& comment)
{
    // Splitting at the first colon keeps later ones in the value: "time: 12:30" gives the key
    // "time" and the value "12:30".
    const size_t colon = comment.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string key = trimmed(comment.substr(0, colon));
    const std::string value = trimmed(comment.substr(colon + 1));
    // The key alone sets the flag; the words after it are not looked at. For the listed keys a
    // repeated line replaces the earlier value.
    if (key == kPartial)
        sweep.partial = true;
    else if (std::find(noteKeys().begin(), noteKeys().end(), key) != noteKeys().end())
        sweep.notes[key] = value;
    else
        return key == kUncorrected;
    return true;
}
}  // namespace qorax
