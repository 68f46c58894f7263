// Bytes from outside (file contents, paths) made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

// The text with every control byte written as \xNN (two upper-case hex digits), so that an
// ESC or BEL from a file cannot drive the terminal: C0 controls but tab, line feed and a CR
// that ends a line before its line feed, DEL, and the C1 controls in their UTF-8 form (C2 80
// to C2 9F). Line feeds stay, so a text keeps its lines; all other bytes are kept as they are.
std::string PrintableText(std::string_view text);

// The same for a piece of a one-line message, such as a path: line feeds and every CR are
// written as \x0A and \x0D too, so the message stays one line.
std::string PrintableLine(std::string_view text);
