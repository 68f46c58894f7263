// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reads the whole file into `out`. Gives nullopt on success, otherwise a
// message that names the file and the reason.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& out);

// Writes `bytes` to a temporary file in the target's folder, flushes it to
// disk and renames it over `path`, so a failed or interrupted write leaves
// any previous file intact. Gives nullopt on success, otherwise a message
// that names the file and the reason; on failure the temporary is removed.
std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes);
