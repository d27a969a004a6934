/*
 * Chooses the Touchstone, CSV or JSON code by a file name's ending and handles what the formats
 * share: opening, checking and closing files, and skipping a byte-order mark. The overloads taking
 * a path deal with the file itself and then call the stream overloads, where the format is chosen.
 * Writing to a path demands a known ending, while reading takes an unknown one for Touchstone.
 */
#include "sweep_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "csv_file.h"
#include "errors.h"
#include "file_ending.h"
#include "json_file.h"
#include "outside_text.h"
#include "touchstone_file.h"

namespace qorax
{
bool hasSweepFileEnding(const std::string& path)
{
    const std::string kind = fileEnding(path);
    return kind == ".s1p" || kind == ".csv" || kind == ".json";
}

void writeCsv(const Sweep& sweep, std::ostream& out, bool allColumns) { writeCsvRows(sweep, out, allColumns); }

void writeSweep(const Sweep& sweep, std::ostream& out, const std::string& name, bool allColumns)
{
    // This overload does not reject an unknown ending: whatever is neither .s1p nor .csv is
    // written as JSON.
    const std::string kind = fileEnding(name);
    if (kind == ".s1p")
        writeTouchstone(sweep, out);
    else if (kind == ".csv")
        writeCsvRows(sweep, out, allColumns);
    else
        writeJson(sweep, out);
}

void writeSweep(const Sweep& sweep, const std::string& path, bool allColumns)
{
    // Checked before opening, because opening for output empties an existing file.
    if (!hasSweepFileEnding(path))
        throw InputError(path + ": the file's ending must be .s1p, .csv or .json");
    std::ofstream out(path);
    if (!out)
        throw InputError(outsideText(path, path.size()) + ": cannot be written");
    writeSweep(sweep, out, path, allColumns);
    // Closing flushes the last buffered bytes, so a full disk may show only in the test after it.
    out.close();
    if (!out)
        throw InputError(outsideText(path, path.size()) + ": cannot be written");
}

Sweep readSweep(const std::string& path)
{
    // The name as messages, reports and pictures show it.
    const std::string name = outsideText(path, path.size());
    // With an error code the folder test does not throw; if it fails, the open below reports the
    // problem.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw InputError(name + ": is a folder, not a sweep file");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw InputError(name + ": cannot be read: " + std::strerror(errno));
    // Holding the whole file in memory gives the parser a stream that can be rewound.
    std::stringstream in;
    in << file.rdbuf();
    return readSweep(in, path);
}

Sweep readSweep(std::istream& in, const std::string& path)
{
    const std::string name = outsideText(path, path.size());
    // A byte-order mark some editors put before UTF-8 text.
    char mark[3] = {};
    in.read(mark, sizeof mark);
    if (in.gcount() != 3 || std::string(mark, 3) != "\xEF\xBB\xBF")
    {
        // Input shorter than three bytes leaves the stream failed, and seeking would fail too
        // without this clear.
        in.clear();
        in.seekg(0);
    }
    const std::string kind = fileEnding(path);
    // Any other ending is taken for Touchstone, as other programs name theirs (.s1p, .ts, .S1P).
    if (kind == ".csv")
        return readCsvSweep(in, name);
    if (kind == ".json")
        return readJsonSweep(in, name);
    return readTouchstoneSweep(in, name);
}
}  // namespace qorax
