/*
 * Turns the command line into an Options value, or into an exception that carries the text to
 * print. Parsing runs in two passes: CLI11 first fills plain strings and flags, then parseOptions
 * converts them, fills in defaults that depend on other options and rejects combinations that
 * cannot work. The small converters throw on a bad value, and a wrapper turns that into a
 * UsageError, in most cases with the option's name in front. The script is loaded and the load
 * description test-parsed here too, so mistakes in them surface before a simulator is built.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <filesystem>

namespace qorax_sim
{
namespace
{
// "tcp:5000" and "http:8080" style values; the port must be a whole number 0..65535.
std::optional<uint16_t> portAfter(const std::string& value, const std::string& scheme)
{
    // The colon is part of the prefix, so "tcp" alone or "tcpx:1" does not match. No match gives
    // nullopt, which lets the caller try another form; a match with a bad port throws instead,
    // because the user's intent is then clear.
    const std::string prefix = scheme + ":";
    if (value.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = value.substr(prefix.size());
    // The tests run left to right, and std::stoul is reached only with one to five digits, so it
    // can neither throw nor overflow. "tcp:70000" passes the length test and fails on 70000 >
    // 65535; "tcp:-1" fails on the minus sign, which std::stoul would have accepted.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(digits) > 65535)
        throw UsageError("'" + value + "': the port must be a number 0..65535");
    return static_cast<uint16_t>(std::stoul(digits));
}

// The forms are tried from the most specific down. portAfter comes last because it throws for a
// malformed "tcp:" value, while anything without that prefix falls through to the message listing
// the valid forms.
SerialChoice serialChoice(const std::string& value)
{
    SerialChoice choice;
    if (value == "pty")
        choice.kind = SerialChoice::Kind::Pty;
    else if (value.rfind("pty:", 0) == 0)
    {
        choice.kind = SerialChoice::Kind::Pty;
        // Skips the four characters of "pty:", so "pty:/tmp/q" gives the link "/tmp/q".
        choice.link = value.substr(4);
        if (choice.link.empty())
            throw UsageError("'" + value + "': the link name is empty");
    }
    else if (value == "none")
        choice.kind = SerialChoice::Kind::None;
    else if (const auto port = portAfter(value, "tcp"))
    {
        choice.kind = SerialChoice::Kind::Tcp;
        choice.port = *port;
    }
    else
        throw UsageError("'" + value + "' is none of pty, pty:LINK, tcp:PORT, none");
    return choice;
}

double positiveSeconds(const std::string& text)
{
    // Stays 0 when std::stod throws, so the swallowed exception is still noticed below: "abc"
    // fails because 0 is not its length 3. An empty text does match that length, and is refused
    // because seconds is still 0. "5s" converts to 5 but uses one of two characters, so it is
    // refused as well. The range test is written as a negated conjunction so that "nan", for which
    // every comparison is false, is refused too.
    std::size_t used = 0;
    double seconds = 0;
    try
    {
        seconds = std::stod(text, &used);
    }
    catch (const std::exception&)
    {
    }
    // Up to a year, well inside the board's clock.
    if (used != text.size() || !(seconds > 0 && seconds <= 365 * 24 * 3600.0))
        throw std::runtime_error("'" + text + "' is not a number of seconds above 0");
    return seconds;
}

// Runs `check` and names the option in what it throws.
template <typename Check>
void checked(const char* option, Check check)
{
    try
    {
        check();
    }
    catch (const ScriptError& e)
    {
        // A script error passes on its own text, without the option's name. This handler must stay
        // ahead of the general one, which would add the prefix.
        throw UsageError(e.what());
    }
    catch (const std::exception& e)
    {
        // Also reached by a UsageError from a converter, so "--serial tcp:x" reports "--serial:
        // 'tcp:x': the port must be a number 0..65535".
        throw UsageError(std::string(option) + ": " + e.what());
    }
}
} // namespace

Options parseOptions(int argc, const char* const* argv)
{
    CLI::App app("qorax-sim: the QORAX antenna analyzer on a virtual board, for people and PC software.\n"
                 "Prints where to connect (\"serial: ...\", \"view: ...\"), then runs until Ctrl-C, the end of\n"
                 "its --script or its --duration.",
                 "qorax-sim");
    // CLI11 keeps references to these strings and writes them during parse, so they must outlive
    // that call. An option that is not given leaves its initial value, which is how the defaults
    // for serial, load and front end come about.
    std::string serial = "pty";
    std::string load = vboard::kDefaultAntennaLoad;
    std::string frontEnd = "typical";
    std::string state, touchCal, script, view, loads, window;
    std::string duration;
    app.add_option("--serial", serial,
                   "pty (default): a pseudo-terminal, 9600 8N1; pty:LINK: the same, with LINK a symbolic link "
                   "to it while the run lasts; tcp:PORT: listen on 127.0.0.1:PORT (0: a free "
                   "one), one client at a time; none")
        ->type_name("MODE");
    app.add_option("--load", load,
                   "what is on the antenna port (default: a 20 m dipole behind 12 m of coax); see Loads below")
        ->type_name("LOAD");
    app.add_option("--frontend", frontEnd,
                   "typical (default): the bridge and path errors of a real board; ideal: only ADC noise")
        ->type_name("KIND")
        ->check(CLI::IsMember({"typical", "ideal"}));
    app.add_option("--state", state,
                   "folder keeping flash storage and backup registers between runs (created if missing); "
                   "without it every run is a fresh device")
        ->type_name("DIR");
    app.add_option("--touch-cal", touchCal,
                   "auto: store a touch calibration matching the panel before boot; without one the "
                   "touch-calibration window comes up")
        ->type_name("auto");
    auto* realTime = app.add_flag("--realtime", "pace virtual time to the wall clock (the default, except with "
                                                "--script or with --serial none and no --view)");
    auto* fast = app.add_flag("--fast", "run virtual time as fast as the host can (the default with --script "
                                        "or --hold)");
    auto* hold = app.add_flag("--hold", "with --view: virtual time stands still at power-on until a client "
                                        "lets it run with POST /clock?until=SECONDS (then stands again there) "
                                        "or /clock?go; implies --fast unless --realtime is given");
    app.add_option("--script", script,
                   "run the steps of FILE, then end (see Scripts below); implies --fast and --serial none "
                   "unless they are given")
        ->type_name("FILE");
    app.add_option("--duration", duration, "end after SECONDS of virtual time")->type_name("SECONDS");
    std::string image;
    app.add_option("--image", image,
                   "run the chip's firmware image (build/stm32/qorax.elf) on an emulated Cortex-M3 with the "
                   "chip's timing, instead of the firmware built for the PC")
        ->type_name("FILE");
    std::string profile;
    app.add_option("--profile", profile,
                   "with --image: at the end, write FILE, the image's flat profile: a line per function, "
                   "'cycles percent name', the most first")
        ->type_name("FILE");
    app.add_option("--view", view,
                   "the live screen and the bench (load, jumper, serial line) on http://127.0.0.1:PORT/ (0: a "
                   "free port); a mouse press or a finger is a finger on the panel")
        ->type_name("http:PORT");
    app.add_option("--window", window,
                   "remote-control: after start-up, walk the window cycle to the remote-control window "
                   "as a person would (each window's next-window region tapped once the window is drawn, "
                   "the finger held until the window has read it; needs the touch panel calibrated)")
        ->type_name("WINDOW")
        ->check(CLI::IsMember({"remote-control"}));
    app.add_option("--loads", loads,
                   "folder of .s1p files that the view offers as loads, by name; over HTTP no other file "
                   "can be named")
        ->type_name("DIR");
    // The exit statuses told here are the ones main returns, so the two have to change together.
    app.footer(R"(Loads: r:50  open  rlc:series,r=10,l=1u,c=100p  rlc:parallel,r=1k,c=100p
  antenna:f0=14.2M,r=60,q=12  tline:len=12,vf=0.66[,z0=50][,loss=4.6],load=LOAD
  s1p:FILE (a Touchstone one-port; outside its frequencies the nearest edge value holds)
Scripts: one step a line, # comments; virtual milliseconds; points x 0..319, y 0..239
  tap X Y | hold X Y MS | press X Y | release | wait MS | wait forever | screenshot FILE.png
  send LINE (a CR is added) | expect TEXT [TIMEOUT_MS] (default 10000) | load SPEC
  (a load as --load takes) | jumper hw | jumper normal | quit
  "double quotes" around blanks; \r \n \t \\ \" \xHH stand for those bytes
Clock (with --view): POST /clock?until=SECONDS runs virtual time to that instant since power-on,
  then stands still there; /clock?hold stands still now; /clock?go runs freely again. GET /state
  tells time, holdAt (null while free) and held.
Remote control: a window of the cycle after the start-up screen; a tap at 60,225 leaves each
  window for the next, any touch the remote-control one (--window remote-control walks there).
  CR or LF ends a line, so CR LF also sends an empty line (answered ERROR).
Exit status: 0 when the run is over (script done, quit, --duration, SIGINT, SIGTERM, SIGHUP;
  the state is saved), 1 when a script step fails or the firmware cannot go on, 2 for a bad
  option or script line.
More in sim/README.md.)");

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help
        // would end as a usage error with status 2.
        throw HelpRequested(app.help());
    }
    catch (const CLI::ParseError& e)
    {
        throw UsageError(e.what());
    }

    if (realTime->count() && fast->count())
        throw UsageError("--realtime and --fast exclude each other");
    Options options;
    const bool hasScript = app.count("--script") > 0;
    // A script without --serial gets no serial line, but a --serial that is given wins even beside
    // a script. Without either, the initial "pty" goes through serialChoice like a typed value.
    if (app.count("--serial") || !hasScript)
        checked("--serial", [&] { options.serial = serialChoice(serial); });
    else
        options.serial.kind = SerialChoice::Kind::None;
    // The parsed load is thrown away: this call only checks the description. The text itself goes
    // into the options, and Instrument takes its load from that.
    checked("--load", [&] { vboard::parseLoad(load); });
    options.instrument.load = load;
    options.instrument.idealFrontEnd = frontEnd == "ideal";
    options.instrument.lcd.recordRegisterWrites = false;
    // Asking for the count rather than testing the string tells an option given as an empty text,
    // which is an error, from one not given, which leaves the optional unset.
    if (app.count("--state"))
    {
        if (state.empty())
            throw UsageError("--state: the folder name is empty");
        options.stateFolder = state;
    }
    if (app.count("--touch-cal") && touchCal != "auto")
        throw UsageError("--touch-cal: '" + touchCal + "' is not auto");
    options.touchCalibration = app.count("--touch-cal") > 0;
    if (hasScript)
    {
        options.scriptFile = script;
        // Reads the file now, so a bad script line ends the run with status 2 before anything
        // boots. scriptFile is set as well, because main decides by it whether to run a script,
        // even one with no steps.
        checked("--script", [&] { options.script = loadScript(script); });
    }
    if (app.count("--duration"))
        checked("--duration", [&] { options.durationSeconds = positiveSeconds(duration); });
    if (app.count("--image"))
    {
        if (image.empty())
            throw UsageError("--image: the file name is empty");
        options.image = image;
    }
    if (app.count("--profile"))
    {
        // Relies on options.image having been set just above, so the --image block must stay ahead
        // of this one.
        if (!options.image)
            throw UsageError("--profile needs --image");
        if (profile.empty())
            throw UsageError("--profile: the file name is empty");
        options.profile = profile;
    }
    if (app.count("--view"))
        checked("--view", [&] {
            // A value without "http:" comes back as nullopt and is reported by the throw below,
            // while a bad port throws inside portAfter. Either way the message gains the "--view:
            // " prefix.
            options.viewPort = portAfter(view, "http");
            if (!options.viewPort)
                throw std::runtime_error("'" + view + "' is not http:PORT");
        });
    // Else the view would be blamed for the port the serial peer took.
    if (options.serial.kind == SerialChoice::Kind::Tcp && options.serial.port != 0 &&
        options.viewPort == options.serial.port)
        throw UsageError("--serial " + serial + " and --view " + view + " name the same port");
    if (app.count("--loads"))
        checked("--loads", [&] {
            if (!std::filesystem::is_directory(loads))
                throw std::runtime_error("'" + loads + "' is no folder");
            options.loadsFolder = loads;
        });
    options.hold = hold->count() > 0;
    if (options.hold && !options.viewPort)
        throw UsageError("--hold needs --view: nothing else could let the time run");
    // The IsMember check on --window admits a single value, so being given is enough. Another
    // window name would need the text examined here.
    options.toRemoteControl = app.count("--window") > 0;
    // Tests whether viewPort is set, not its value, so "http:0" counts as a view.
    const bool personOrPeer = options.serial.kind != SerialChoice::Kind::None || options.viewPort;
    // An explicit --realtime wins over the rest. With no options the pty counts as a peer, so time
    // is paced; "--serial none" alone runs fast, and adding --view paces it again. A script or
    // --hold runs fast even with a view, unless --realtime is given.
    options.realTime = realTime->count() > 0 || (!fast->count() && !hasScript && !options.hold && personOrPeer);
    return options;
}
} // namespace qorax_sim
