// Whole-file reads, whole-file replacement and file identity.
#pragma once

#include "fileio/file_replacer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A program's arguments after its name, as the project holds names: on Windows taken from
// the system's UTF-16 command line and made UTF-8 (argv has them in the ANSI code page,
// which cannot hold every name); elsewhere argv's bytes as they are.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// std::fopen(path, "rb") for a name as the project holds it: on Windows, where the C run
// time reads names in the ANSI code page and stops at 260 characters, the UTF-8 name and
// long paths work too.
std::FILE* OpenForReading(const std::string& path);

// The most a reader takes from one file, and what the file is, for the
// message that refuses a larger one ("the most a ZZT world can hold").
struct ReadLimit {
    size_t maxBytes = SIZE_MAX;
    std::string_view what; // "ZZT world"; empty: no name
};

// "PATH: larger than N bytes, the most a WHAT can hold": the refusal of a
// file over the limit.
std::string TooLargeMessage(const std::string& path, const ReadLimit& limit);

// Reads the whole file into `out`, or at most limit.maxBytes of it: a larger
// file (or an endless device such as /dev/zero) is refused once the limit is
// passed, and a read that runs out of memory says so naming the file. Gives
// nullopt on success, otherwise one line that names the file (control bytes
// escaped) and the reason; `out` is then as it was.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& out,
                                         const ReadLimit& limit = {});

// Replaces `path` with `bytes` in one FileReplacer, under its rules (links
// followed, mode kept, flushed to disk, nothing left behind on failure).
// Gives nullopt on success, otherwise a message that names the file and the
// reason. When `warning` is given it receives the replacer's warning (empty
// when there is none).
std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                               std::string* warning = nullptr);

// Whether both paths name one existing file (after links, through any hard
// link or spelling of the path): the same device and inode.
bool SameFile(const std::string& a, const std::string& b);
