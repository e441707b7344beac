#pragma once

// The name a program gives itself at the head of each line it writes on standard error
// ("tolvanesvr: settings file ... is not a regular file (a FIFO); ..."), so that a terminal
// or a service journal that both programs write to tells which one spoke. Code that both
// programs share writes its lines through here, never under a name of its own.

#include <string>
#include <string_view>

namespace platform {

// Sets the name. Each program's application object sets its own as it is made, before its
// start writes a line.
void SetProgramName(std::string_view name);
// The name set; the executable's file name as it was started until one is.
std::string ProgramName();

// Writes "<name>: <line>" and a line end on standard error in one write, so that the lines of
// two threads never run into each other; never waits for a reader (error_output.h).
void WriteErrorLine(std::string_view line);

}  // namespace platform
