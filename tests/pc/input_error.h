// The message of the InputError an action throws; a test failure when it throws none.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pc/errors.h"

inline std::string inputErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const qorax::InputError& e)
    {
        return e.what();
    }
    ADD_FAILURE() << "no InputError";
    return {};
}
