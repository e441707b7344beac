#pragma once

// The signals that ask a program to stop: SIGTERM (a service manager, kill), SIGINT (Ctrl+C
// in a terminal) and SIGHUP (the terminal or the desktop session going away). A program that
// catches them takes its own exit path, which saves what the user set, instead of ending on
// the spot.
//
// The handler does nothing but what is safe in a signal handler: the first stop signal is
// noted with its time and one byte is written to a pipe, whose read end an event loop watches
// (platform/gui/stop_signal_watch.h); the program then runs its exit on its own thread.
// Stop signals seldom come alone: a closing terminal sends SIGHUP twice a few milliseconds
// apart (the shell's and the kernel's), a service manager may follow SIGTERM with SIGHUP, an
// impatient user presses Ctrl+C again. Any that comes within kStopSignalGrace of the first
// is therefore absorbed: the one exit runs and finishes. One that comes later, while the exit
// still runs, hurries the exit where a last resort watches it (exit_deadline.h), which saves
// what the exit has not yet saved and ends the process; elsewhere it ends the process at once
// by the signal's default action.

#include <chrono>

namespace platform {

// How long after the first stop signal further ones are absorbed. Far longer than an exit
// takes (the receiver program's, closing a recording, took 20-40 ms here), short enough that
// a user who sees an exit hang soon gets the process to end (or, with a last resort watching,
// its saves made at once).
constexpr std::chrono::milliseconds kStopSignalGrace{3000};

// Catches the three stop signals from now on (process-wide; SA_RESTART, so that system calls
// the signal interrupts resume), but for one the program was started to ignore (nohup's
// SIGHUP), which stays ignored. The pipe's read end, non-blocking and closed on exec; the
// same one from every call. -1 when the pipe could not be made: the signals then keep their
// default action.
int CatchStopSignals();

// The number of the first stop signal caught, 0 while none has come. Any thread.
int StopSignalNumber();

// For the exit's last resort (exit_deadline.h), which reads the pipe this returns (non-blocking,
// closed on exec, the same one from every call): it gets a byte at the first stop signal (also
// for one that came before this call) and, from now on, at each one after the grace period,
// which then no longer ends the process. -1 when the signals could not be caught.
int HurryExitOnLaterStopSignals();
// From now on a stop signal after the grace period ends the process at once again.
void EndProcessOnLaterStopSignals();

// "SIGTERM", "SIGINT" or "SIGHUP"; "a stop signal" for any other number.
const char* StopSignalName(int signal);

// Empties the pipe (read end as CatchStopSignals gave it). Called by the one watcher.
void DrainStopSignalPipe(int fd);

}  // namespace platform
