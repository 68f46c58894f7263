// Names on Windows. The project's strings hold file names as UTF-8 (the programs turn their
// arguments into UTF-8 at start); Windows' own calls take UTF-16, and an absolute name with
// the \\?\ prefix is not held to the old 260-character limit.
#pragma once

#ifdef _WIN32

#include <cstdio>
#include <string>

// The UTF-16 of a UTF-8 name; a name that is not UTF-8 is read in the ANSI code page, as the
// C run time reads it.
std::wstring WindowsName(const std::string& name);

// The UTF-8 of a UTF-16 name.
std::string Utf8Name(const std::wstring& name);

// The absolute form of a name with the prefix that lifts the length limit ("\\?\C:\...",
// "\\?\UNC\server\share\..."); device names (NUL, CON) as the system spells them. Empty when
// the system cannot make it absolute (GetLastError says why).
std::wstring LongWindowsPath(const std::string& name);

// Opens a file for reading in binary mode (no CR LF or Ctrl-Z handling) by its long name.
std::FILE* OpenForReadingOnWindows(const std::string& name);

#endif
