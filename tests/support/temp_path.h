#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

// CTest runs the tests of one executable as parallel processes in the same temporary
// folder, so each test's files carry its own name and process.
inline std::string testTempPath(const std::string& name)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string prefix = test ? std::string(test->test_suite_name()) + "." + test->name() : "global";
    for (char& c : prefix)
    {
        if (c == '/')
            c = '_';
    }
    return testing::TempDir() + prefix + "-" + std::to_string(::getpid()) + "-" + name;
}
