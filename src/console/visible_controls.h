#ifndef HABITATS_CONSOLE_VISIBLE_CONTROLS_H_
#define HABITATS_CONSOLE_VISIBLE_CONTROLS_H_

#include <string>

// `text` with every control character but the tab and the line feed in the
// notation of `cat -v` (ESC as ^[, DEL as ^?, the C1 control CSI as M-^[,
// whether it is the code point U+009B in UTF-8 or a lone byte 0x9b), so that
// no stored byte can steer a terminal. Every other byte from 0x80 up stays,
// so that text in any language reads as typed.
std::string withVisibleControls(const std::string& text);

// `name` as a message shows a file's name: in single quotes, its controls
// shown as withVisibleControls shows them, and the tab and the line feed as
// ^I and ^J, so that the message stays on one line.
std::string quoted(const std::string& name);

#endif  // HABITATS_CONSOLE_VISIBLE_CONTROLS_H_
