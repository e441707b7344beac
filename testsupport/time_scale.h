#pragma once

// One factor for every wait limit of the tests that run whole programs: a slow or shared
// machine sets TOLVANE_TIME_SCALE (a number above 0; 1 when unset) and every limit grows by
// it. The limits wait for events and only matter when something hangs: a larger factor makes
// a passing run no slower, only a hanging one later to fail. The whole-program run
// (ui/tests/acceptance/run) reads the same variable.

#include <chrono>
#include <functional>
#include <optional>

namespace testsupport {

// The factor a text gives: 1 when unset or empty, the number when it is finite, above 0 and at
// most 1000 (a day's wait then stays far from overflowing the milliseconds); nothing otherwise.
std::optional<double> ParseTimeScale(const char* text);

// The factor of this process's TOLVANE_TIME_SCALE, read once; 1 (said on standard error) when
// the variable holds no factor.
double TimeScale();

// A wait limit grown by TimeScale().
std::chrono::milliseconds Scaled(std::chrono::milliseconds limit);

// Polls `done` (every 10 ms) until it holds, for what another thread or process does: false
// when Scaled(limit) ran out first.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace testsupport
