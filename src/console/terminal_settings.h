#ifndef HABITATS_CONSOLE_TERMINAL_SETTINGS_H_
#define HABITATS_CONSOLE_TERMINAL_SETTINGS_H_

// The settings that the terminal had when the program started, which line
// editing changes while it reads a line: they are put back after each line,
// and when Ctrl-\ quits or Ctrl-Z stops the process during one, so that the
// terminal is left as it was found. SIGINT, SIGHUP and SIGTERM need nothing
// here: they end the line's read, after which the settings are put back.

// Saves the settings of the terminal on `fd` and catches SIGQUIT, SIGTSTP
// and SIGWINCH, those not ignored; false, and nothing caught, if `fd` is no
// terminal.
bool keepTerminalSettings(int fd);

// The erase character of the saved settings, which Backspace sends: DEL
// where none was saved.
unsigned char foundEraseCharacter();

// Puts the saved settings back, through a descriptor of the program's own,
// which a signal's closing of standard input leaves in place.
void restoreTerminalSettings();

// Notes that a line is being read, in the editor's settings, which the
// process must take up again when it comes back from a stop.
void noteLineEditing(bool editing);

// Shows the key that sends `signal` (Ctrl-C for SIGINT, Ctrl-\ for SIGQUIT,
// Ctrl-Z for SIGTSTP) as the terminal echoes it, ^C say, where it echoes
// nothing now, as while a line is edited, but did so when found. Safe in a
// signal handler.
void echoSignalKey(int signal);

enum class TerminalEvent { kInput, kResumed, kResized };

// Waits until `fd` has input, or its end, or the process came back from a
// stop, or the terminal changed its size; after the last two, the line must
// be shown again.
TerminalEvent waitForTerminal(int fd);

#endif  // HABITATS_CONSOLE_TERMINAL_SETTINGS_H_
