// Orlano is two programs: a small one without the window toolkit that runs
// the batch commands, and the window program beside it, which it becomes
// (same process, same arguments) when the arguments ask for the window. So
// scripts that call the batch commands never load the toolkit.
#pragma once

#include <string>
#include <string_view>

// The window program's file name; it is installed in the same folder.
inline constexpr std::string_view kWindowProgramName = "orlano-window";
// The plot program's: "Orlano --plot ..." becomes it, with the arguments
// after "--plot", since drawing needs the toolkit (without a display).
inline constexpr std::string_view kPlotProgramName = "orlano-plot";
inline constexpr std::string_view kPlotCommand = "--plot";

// Where the window program is: beside `selfPath` (this program's own file,
// when the system tells it), else beside `argv0` when that names a folder,
// else the bare name, to be found on the search path as this program was.
std::string WindowProgramPath(std::string_view selfPath, std::string_view argv0);
// The same for any program installed beside this one.
std::string ProgramBeside(std::string_view selfPath, std::string_view argv0, std::string_view name);

// This program's own file as the system gives it (/proc/self/exe), or an
// empty text where it does not.
std::string SelfPath();

// Replaces this process by the program at `path` with the arguments `argv`
// (null-terminated, argv[0] included). Returns only when that failed,
// giving the reason.
std::string ExecProgram(const std::string& path, char* const argv[]);
