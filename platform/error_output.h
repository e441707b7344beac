#pragma once

// Standard error as both programs write to it: a line of theirs never waits for the reader.
// A terminal paused with Ctrl+S, a pipe nobody reads, or one whose reader has gone must not
// hold up or end an exit that has the user's settings still to save; such a line is dropped
// instead, and counted, and the count is said ahead of the next line that goes through
// ("tolvane: 3 lines dropped before this one: standard error took no more").
//
// How: a pipe, FIFO or terminal on standard error is written through a description of its own
// opened with O_NONBLOCK, so that the one the program was started with, which the shell and
// other programs share, keeps its blocking mode; a socket (a log collector's, a service
// manager's journal) is sent to with MSG_DONTWAIT; anything else (a file, /dev/null, /dev/full)
// as it is, where a write does not wait for a reader. Every line is one write, so the lines of
// two threads never run into each other.

#include <string_view>

namespace platform {

// The first call in each program's main: a write to a pipe whose reader has gone fails with
// EPIPE instead of ending the process with SIGPIPE; standard input, output and error that were
// closed are opened on /dev/null, so that no file the program opens later takes their numbers
// and receives its lines; standard output and error that are a pipe, FIFO or terminal are
// moved onto descriptions of their own opened with O_NONBLOCK, so that the libraries' own writes
// there (the sound library's at start-up) never wait for a reader either. Standard output and
// error that are a socket are put on a non-blocking pipe of the program's own instead, whose
// bytes a thread ("stderr-forward") sends on to the socket, whole lines at a time and without
// waiting, dropping what the socket cannot take (the libraries' lines are not counted); at the
// process's end it sends on what is left and is joined.
void PrepareStandardStreams();

// Writes `line` as it is and a line end on standard error in one write, or drops it when
// standard error takes nothing at once. Any thread; never waits for a reader. When another file
// has been put on standard error since the last line (dup2), the line goes there. A program's
// own lines go through WriteErrorLine (program_name.h), which names the program first.
void WriteErrorLineAsIs(std::string_view line);

}  // namespace platform
