// What a harness demands of the code it drives: a broken promise is a crash for libFuzzer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz
{
[[noreturn]] inline void broken(const char* promise, const std::string& detail)
{
    std::fprintf(stderr, "broken promise: %s\n%s\n", promise, detail.c_str());
    // Aborts instead of throwing, so no catch block in a harness or in the driven code can swallow
    // the failure.
    std::abort();
}

inline bool startsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal; it does not throw.
    return text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace fuzz

// The detail is evaluated only on failure, so it may use what exists only then, such as the front
// of a list that should have been empty.
#define FUZZ_CHECK(condition, detail)                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            ::fuzz::broken(#condition, detail);                                                                        \
    } while (false)
