// The signals that end a run early: SIGINT, SIGTERM, SIGHUP and SIGQUIT. A run caught by
// one of them runs the clean-up its owner registered (it removes what the run made) and
// then ends by that signal, as the shell expects; steps that must not be cut in half
// hold the signals back until they are done. It knows nothing of what it cleans up.
//
//   catch_interruptions      once, at the start of main
//   on_interruption(clean)   the owner of what a run makes registers its clean-up
//   hold / release           around each step that a signal must not cut in half
#pragma once

namespace pair_writer {

// Installs the handler for each of them that the caller did not ignore, and turns a file
// size limit and a reader gone into ordinary write failures (SIGXFSZ and SIGPIPE
// ignored: the write fails with EFBIG or EPIPE).
void catch_interruptions();

// The clean-up a signal runs before it ends the program: async-signal-safe. Null for none.
void on_interruption(void (*clean_up)());

// Holds the signals back, and lets them in again; a signal that came meanwhile ends the
// program on release. Holds may nest.
void hold_interruptions();
void release_interruptions();

}  // namespace pair_writer
