#include "console/line_editor.h"

// Built without libedit: the answers are read as they come, at a terminal
// too, and the locale is never looked at.

std::unique_ptr<LineEditor> LineEditor::openAtTerminal(std::streambuf& /*input*/) {
  return nullptr;
}

bool LineEditor::built() { return false; }

LineEditor::~LineEditor() = default;

// Never called: there is no editor to call it on.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool LineEditor::readLine(std::string_view /*prompt*/, std::string& /*line*/) { return false; }

void LineEditor::showInterruption(int /*signal*/) {}
