/*
 * Parses scripts into Step values, checking all that can be checked without running them.
 * loadScript reads the file and hands its text to parseScript, which takes it line by line: a
 * LineParser splits the line into tokens with escapes resolved, and parseStep matches the first
 * token to a step and checks the rest. Every complaint about a line goes through LineParser::fail,
 * which puts the file and line in front and throws, so the first bad line ends the parse and no
 * partial list is returned.
 */
#include "script.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "analog/data_file.h"
#include "analog/load_description.h"
#include "jumper_position.h"

namespace qorax_sim
{
namespace
{
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
// loadScript holds the whole file in one string, so this bound is handed to checkDataFile before
// the file is read.
constexpr std::uintmax_t kLargestScriptMiB = 16;

// A word, or a double-quoted string with its escapes resolved.
struct Token
{
    std::string text;
    // Kept because the text alone no longer shows it once the quotes are gone: a quoted "forever"
    // or "12" is plain text, not the keyword or a number.
    bool quoted;
};

class LineParser
{
public:
    // where_ is set before tokenize() runs, as a bad quote or escape already needs it for the
    // message.
    LineParser(const std::string& line, const std::string& where) : where_(where) { tokenize(line); }

    bool empty() const { return tokens_.empty(); }
    std::size_t size() const { return tokens_.size(); }
    const Token& operator[](std::size_t i) const { return tokens_[i]; }

    [[noreturn]] void fail(const std::string& message) const { throw ScriptError(where_ + ": " + message); }

    void expectCount(std::size_t low, std::size_t high, const char* usage) const
    {
        // Reads tokens_[0], so the line must have at least one token; parseScript skips lines
        // without any. In the second test tokens_[high] is the first surplus token, the one to
        // name.
        if (tokens_.size() < low)
            fail(tokens_[0].text + ": expected " + usage);
        if (tokens_.size() > high)
            fail(tokens_[0].text + ": unexpected '" + tokens_[high].text + "' (expected " + usage + ")");
    }

    uint64_t number(std::size_t i, const char* what, uint64_t low, uint64_t high) const
    {
        const std::string& t = tokens_[i].text;
        const std::string name = tokens_[0].text + ": " + what + " '" + t + "'";
        // Only digits pass, so signs and fractions are refused. Eighteen digits stay below 10^18,
        // well within 64 bits, so stoull cannot overflow.
        if (tokens_[i].quoted || t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
            fail(name + " is not a whole number");
        const uint64_t value = std::stoull(t);
        if (value < low || value > high)
            fail(name + " is outside " + std::to_string(low) + ".." + std::to_string(high));
        return value;
    }

private:
    void tokenize(const std::string& line)
    {
        std::size_t i = 0;
        for (;;)
        {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
                i++;
            // A # opens a comment only where a token would begin: "send a#b" sends a#b, and "send
            // a #b" sends a.
            if (i == line.size() || line[i] == '#')
                return;
            if (line[i] == '"')
                tokens_.push_back({quotedString(line, i), true});
            else
            {
                const std::size_t start = i;
                // Only a blank ends an unquoted word, so a quote inside it is an ordinary
                // character: a"b c" makes the two words a"b and c".
                while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                    i++;
                tokens_.push_back({unescape(line.substr(start, i - start)), false});
            }
        }
    }

    std::string quotedString(const std::string& line, std::size_t& i)
    {
        // Takes i at the opening quote and leaves it just past the closing one, where tokenize()
        // goes on.
        const std::size_t start = ++i;
        // A backslash takes the next character with it, so \" does not close the string. A
        // backslash at the very end moves i beyond the size, which is why the test below is >= and
        // not ==.
        while (i < line.size() && line[i] != '"')
            i += line[i] == '\\' ? 2 : 1;
        if (i >= line.size())
            fail("missing closing \"");
        const std::string body = line.substr(start, i - start);
        i++;
        // Refuses "a"b, which would otherwise become two tokens without a blank between them.
        if (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            fail("a blank must follow the closing \"");
        return unescape(body);
    }

    // \r \n \t \\ \" and \xHH, so that any byte can be sent or expected.
    std::string unescape(const std::string& s) const
    {
        std::string out;
        for (std::size_t i = 0; i < s.size(); i++)
        {
            if (s[i] != '\\')
            {
                out += s[i];
                continue;
            }
            // Steps from the backslash to the escape's letter. A word that ends in a backslash has
            // no letter; the '\0' sends it to the default case, where the message then ends at the
            // backslash.
            const char c = ++i < s.size() ? s[i] : '\0';
            switch (c)
            {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'x':
                if (i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(s[i + 2])))
                {
                    // i stands on the x, so the digits are at i + 1 and i + 2. For \x0D this
                    // appends byte 13, and adding 2 leaves i on the D, which the loop's own i++
                    // passes.
                    out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                    break;
                }
                // fail() never returns, so control does not fall into the default case.
                fail("\\x needs two hex digits");
            default:
                fail(std::string("unknown escape \\") + (c ? std::string(1, c) : std::string()));
            }
        }
        return out;
    }

    std::string where_;
    std::vector<Token> tokens_;
};

Step parseStep(const LineParser& p, int line)
{
    Step step{};
    step.line = line;
    const std::string& word = p[0].text;
    auto point = [&] {
        step.x = static_cast<int>(p.number(1, "x", 0, kScreenWidth - 1));
        step.y = static_cast<int>(p.number(2, "y", 0, kScreenHeight - 1));
    };
    // An empty text is refused because an expect for it would be found at once, at position 0. The
    // send step reads its token directly, without this check.
    auto text = [&](std::size_t i) {
        if (p[i].text.empty())
            p.fail(word + ": the text is empty");
        step.text = p[i].text;
    };
    if (p[0].quoted)
        p.fail("a step begins with its name, not with a quoted string");
    if (word == "tap")
    {
        p.expectCount(3, 3, "X Y");
        step.kind = Step::Kind::Tap;
        point();
    }
    else if (word == "hold")
    {
        p.expectCount(4, 4, "X Y MS");
        step.kind = Step::Kind::Hold;
        point();
        step.ms = p.number(3, "duration", 1, 24ull * 3600 * 1000);
    }
    else if (word == "press")
    {
        p.expectCount(3, 3, "X Y");
        step.kind = Step::Kind::Press;
        point();
    }
    else if (word == "release")
    {
        p.expectCount(1, 1, "nothing");
        step.kind = Step::Kind::Release;
    }
    else if (word == "wait")
    {
        p.expectCount(2, 2, "MS or forever");
        step.kind = Step::Kind::Wait;
        // The limit is a day, 86400000 ms, so no number written in a script can equal kForever,
        // which has all bits set. A quoted "forever" goes to number() and is refused there.
        step.ms = p[1].text == "forever" && !p[1].quoted ? Step::kForever
                                                         : p.number(1, "duration", 0, 24ull * 3600 * 1000);
    }
    else if (word == "screenshot")
    {
        p.expectCount(2, 2, "FILE.png (in double quotes when it has blanks)");
        step.kind = Step::Kind::Screenshot;
        text(1);
        const std::string& f = step.text;
        // Five characters are the least that leave a name before the ending, so ".png" alone is
        // refused; the size test also keeps size() - 4 from wrapping around. The ending must be in
        // lower case.
        if (f.size() < 5 || f.compare(f.size() - 4, 4, ".png") != 0)
            p.fail("screenshot: '" + f + "' does not end in .png");
    }
    else if (word == "send")
    {
        p.expectCount(2, 2, "LINE (in double quotes when it has blanks)");
        step.kind = Step::Kind::Send;
        step.text = p[1].text; // an empty line is a command too
    }
    else if (word == "expect")
    {
        p.expectCount(2, 3, "TEXT [TIMEOUT_MS] (TEXT in double quotes when it has blanks)");
        step.kind = Step::Kind::Expect;
        text(1);
        step.ms = p.size() == 3 ? p.number(2, "timeout", 1, 24ull * 3600 * 1000) : Step::kExpectTimeoutMs;
    }
    else if (word == "load")
    {
        p.expectCount(2, 2, "SPEC (a load description as --load takes)");
        step.kind = Step::Kind::Load;
        text(1);
        try
        {
            // Only a check, with the result dropped: the step keeps the text, which the runner
            // gives to setLoad when the step's turn comes.
            vboard::parseLoad(step.text);
        }
        catch (const vboard::LoadError& e)
        {
            p.fail(std::string("load: ") + e.what());
        }
    }
    else if (word == "jumper")
    {
        p.expectCount(2, 2, "hw or normal");
        step.kind = Step::Kind::Jumper;
        const std::optional<vboard::Jumper> position = jumperPosition(p[1].text);
        if (!position)
            p.fail("jumper: '" + p[1].text + "' is neither hw nor normal");
        step.jumper = *position;
    }
    else if (word == "quit")
    {
        p.expectCount(1, 1, "nothing");
        step.kind = Step::Kind::Quit;
    }
    else
        p.fail("unknown step '" + word +
               "' (steps: tap, hold, press, release, wait, screenshot, send, expect, load, jumper, quit)");
    return step;
}
} // namespace

std::vector<Step> parseScript(const std::string& text, const std::string& fileName)
{
    std::vector<Step> steps;
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines are counted although they make no step, so the numbers in messages
    // match those of an editor.
    for (int number = 1; std::getline(in, line); number++)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const LineParser parser(line, fileName + ":" + std::to_string(number));
        if (!parser.empty())
            steps.push_back(parseStep(parser, number));
    }
    return steps;
}

std::vector<Step> loadScript(const std::string& fileName)
{
    vboard::checkDataFile(fileName, kLargestScriptMiB);
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + fileName);
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function named text instead of a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseScript(text, fileName);
}
} // namespace qorax_sim
