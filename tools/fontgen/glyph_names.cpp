/*
 * Turns a character code into the tail of a C identifier. Digits and letters keep their own
 * character behind a prefix, punctuation is looked up by name, and other codes fall back to their
 * decimal number. The groups start with different letters, so no two codes share a suffix.
 */
#include "glyph_names.h"

namespace
{
// Codes 0x20..0x7E that are neither digits nor letters.
const char* punctuationName(int code)
{
    switch (code)
    {
    case ' ': return "sp";
    case '!': return "excl";
    case '"': return "quot";
    case '#': return "num";
    case '$': return "dollar";
    case '%': return "percnt";
    case '&': return "amp";
    case '\'': return "apos";
    case '(': return "lpar";
    case ')': return "rpar";
    case '*': return "ast";
    case '+': return "plus";
    case ',': return "comma";
    case '-': return "minus";
    case '.': return "period";
    case '/': return "sol";
    case ':': return "colon";
    case ';': return "semi";
    case '<': return "lt";
    case '=': return "equals";
    case '>': return "gt";
    case '?': return "quest";
    case '@': return "commat";
    case '[': return "lsqb";
    case '\\': return "bsol";
    case ']': return "rsqb";
    case '^': return "hat";
    case '_': return "lowbar";
    case '`': return "grave";
    case '{': return "lcub";
    case '|': return "verbar";
    case '}': return "rcub";
    case '~': return "tilde";
    // Null sends glyphSuffix() on to the decimal form, which control codes below 0x20 get as well.
    default: return nullptr;
    }
}
} // namespace

std::string glyphSuffix(int code)
{
    if (code >= '0' && code <= '9')
        return std::string("n") + char(code);
    if (code >= 'A' && code <= 'Z')
        return std::string("U") + char(code);
    if (code >= 'a' && code <= 'z')
        return std::string("l") + char(code);
    if (const char* name = punctuationName(code))
        return std::string("s") + name;
    // Code 192 gives c192. The code must not be negative: a sign-extended char would put a minus
    // into the identifier.
    return "c" + std::to_string(code);
}
