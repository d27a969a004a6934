// The millisecond tick as main starts it before any driver: the busy-wait delays count
// its counter, so every test that drives a chip through them starts it first.
#pragma once

#include "main.h"

inline void startTick() { MAIN_StartTick(); }
