#include "console/line_editor.h"

// Built without libedit: the answers are read as they come, at a terminal
// too, and the locale is never looked at.

std::unique_ptr<LineEditor> LineEditor::openAtTerminal(std::streambuf&) { return nullptr; }

bool LineEditor::built() { return false; }

LineEditor::~LineEditor() = default;

bool LineEditor::readLine(std::string_view, std::string&) { return false; }

void LineEditor::showInterruption(int) {}
