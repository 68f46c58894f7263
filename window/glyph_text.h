// Code page 437 text as the toolkit shows it: the bridge between the byte
// strings of list entries and edit boxes and the toolkit's strings.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

// The text a list box or an edit box shows for a byte string: one glyph per
// byte.
QString GlyphText(std::string_view bytes);

// The bytes a shown text stands for, or nullopt when one of its characters
// is not in code page 437.
std::optional<std::string> GlyphTextBytes(const QString& text);
