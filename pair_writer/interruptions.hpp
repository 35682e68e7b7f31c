// The signals that end a run early: SIGINT, SIGTERM, SIGHUP and SIGQUIT. A run caught by
// one of them removes its temporary files and then ends by that signal, as the shell
// expects; steps that must not be cut in half hold the signals back until they are done.
#pragma once

namespace pair_writer {

// Installs the handler for each of them that the caller did not ignore, and turns a file
// size limit into an ordinary write failure (SIGXFSZ ignored: the write fails with EFBIG).
void catch_interruptions();

// Holds the signals back, and lets them in again; a signal that came meanwhile ends the
// program on release. Holds may nest.
void hold_interruptions();
void release_interruptions();

}  // namespace pair_writer
