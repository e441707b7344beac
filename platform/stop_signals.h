#pragma once

// The signals that ask a program to stop: SIGTERM (a service manager, kill), SIGINT (Ctrl+C
// in a terminal) and SIGHUP (the terminal or the desktop session going away). A program that
// catches them takes its own exit path, which saves what the user set, instead of ending on
// the spot.
//
// The handler does nothing but what is safe in a signal handler: the first stop signal is
// noted and one byte is written to a pipe, whose read end an event loop watches
// (platform/gui/stop_signal_watch.h); the program then runs its exit on its own thread. A
// second stop signal, while that exit runs, ends the process at once by the signal's default
// action, as an impatient user or a service manager's second try expects.

namespace platform {

// Catches the three stop signals from now on (process-wide; SA_RESTART, so that system calls
// the signal interrupts resume), but for one the program was started to ignore (nohup's
// SIGHUP), which stays ignored. The pipe's read end, non-blocking and closed on exec; the
// same one from every call. -1 when the pipe could not be made: the signals then keep their
// default action.
int CatchStopSignals();

// The number of the first stop signal caught, 0 while none has come. Any thread.
int StopSignalNumber();

// "SIGTERM", "SIGINT" or "SIGHUP"; "a stop signal" for any other number.
const char* StopSignalName(int signal);

// Empties the pipe (read end as CatchStopSignals gave it). Called by the one watcher.
void DrainStopSignalPipe(int fd);

}  // namespace platform
