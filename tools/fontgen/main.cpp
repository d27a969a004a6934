// qorax-fontgen: renders the firmware's four bitmap fonts and writes their
// source modules and, on request, PNG specimens for checking them by eye.

#include "font_source.h"
#include "font_styles.h"
#include "outline_font.h"
#include "sample_sheet.h"
#include "tiny_digits.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kUsage =
    "usage: qorax-fontgen [--out DIR] [--specimen DIR] [--font-dir DIR]\n"
    "  --out DIR       write fran.cpp, franbig.cpp, consbig.cpp, sdigits.cpp into DIR\n"
    "  --specimen DIR  write a PNG of every font into DIR\n"
    "  --font-dir DIR  where the DejaVu TrueType files are\n"
    "                  (default /usr/share/fonts/truetype/dejavu)\n";

// An empty output directory means that this kind of output was not asked for.
struct Options
{
    std::string outDir;
    std::string specimenDir;
    std::string fontDir = "/usr/share/fonts/truetype/dejavu";
};

// Every option takes the next argument as its value, and a repeated option overwrites the earlier
// one. At least one output directory is required, so --font-dir alone ends in the usage text.
bool parse(int argc, char** argv, Options& opt)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string* target = nullptr;
        if (std::strcmp(argv[i], "--out") == 0)
            target = &opt.outDir;
        else if (std::strcmp(argv[i], "--specimen") == 0)
            target = &opt.specimenDir;
        else if (std::strcmp(argv[i], "--font-dir") == 0)
            target = &opt.fontDir;
        // An unknown option and an option without a value are both refused here, before argv is
        // read past its last argument.
        if (!target || i + 1 == argc)
            return false;
        *target = argv[++i];
    }
    return !opt.outDir.empty() || !opt.specimenDir.empty();
}
} // namespace

int main(int argc, char** argv)
{
    Options opt;
    if (!parse(argc, argv, opt))
    {
        std::fputs(kUsage, stderr);
        // Status 2 marks a wrong command line; the font builders exit with 1 when they fail.
        return 2;
    }

    // All four fonts are built before the first is written, so a missing face or glyph ends the
    // program with the output directories untouched.
    std::vector<BitmapFont> fonts;
    for (const OutlineFontStyle& style : kOutlineFonts)
        fonts.push_back(buildOutlineFont(style, opt.fontDir));
    fonts.push_back(buildTinyDigits());

    for (const BitmapFont& font : fonts)
    {
        if (!opt.outDir.empty())
            writeFontSource(font, opt.outDir);
        if (!opt.specimenDir.empty())
            writeSpecimen(font, opt.specimenDir);
    }
    return 0;
}
