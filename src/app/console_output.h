#ifndef HABITATS_APP_CONSOLE_OUTPUT_H_
#define HABITATS_APP_CONSOLE_OUTPUT_H_

#include <string>

// Standard output carries the dialogue; a write to it that fails is not said
// where it happens, which would only interleave with the dialogue, but once,
// at exit.

// Notes whether standard output is open at all, then opens /dev/null on each
// of standard input, output and error that is closed, so that no file that
// the program opens later takes its place. Call first, before any open.
void guardStandardDescriptors();

// Notes the reason of a write to standard output that has just failed; call
// after each flush of it, while errno still holds the reason.
void noteOutputFailure();

// The errno of the first failed write to standard output, or EBADF for one
// closed at start-up; 0 when every write went through.
int outputFailure();

// Whether standard output is a terminal, which obeys the control
// characters written to it.
bool outputIsTerminal();

// `text` with every control character but the tab and the line feed in the
// notation of `cat -v` (ESC as ^[, DEL as ^?, the C1 control CSI as M-^[,
// whether it is the code point U+009B in UTF-8 or a lone byte 0x9b), so that
// no stored byte can steer a terminal. Every other byte from 0x80 up stays,
// so that text in any language reads as typed.
std::string withVisibleControls(const std::string& text);

#endif  // HABITATS_APP_CONSOLE_OUTPUT_H_
