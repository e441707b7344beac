#pragma once

// Thread names, as `top -H`, `ps -L`, perf and gdb show them. Each thread the programs start
// names itself first thing in its body, so that the name is in place before any work.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The kernel keeps 15 characters of a thread's name (16 with the terminating zero).
constexpr std::size_t kMaxThreadNameChars = 15;

// Names the calling thread; a longer name is cut to its first kMaxThreadNameChars characters.
void NameCurrentThread(std::string_view name);

// The calling thread's name ("" when the system does not tell).
std::string CurrentThreadName();

}  // namespace platform
