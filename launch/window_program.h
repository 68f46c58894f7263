// Orlano is two programs: a small one without the window toolkit that runs
// the batch commands, and the window program beside it, which it becomes
// (same process, same arguments) when the arguments ask for the window. So
// scripts that call the batch commands never load the toolkit.
#pragma once

#include <string>
#include <string_view>

// The window program's file name. The build puts it beside Orlano; an
// installed Orlano finds it in the folder below, relative to its own.
inline constexpr std::string_view kWindowProgramName = "orlano-window";
// The plot program's: "Orlano --plot ..." becomes it, with the arguments
// after "--plot", since drawing needs the toolkit (without a display).
inline constexpr std::string_view kPlotProgramName = "orlano-plot";
inline constexpr std::string_view kPlotCommand = "--plot";
// Where an installed Orlano keeps the window and plot programs, relative to its own folder.
inline constexpr std::string_view kInstalledWindowFolder = ORLANO_INSTALLED_WINDOW_FOLDER;

// Where the window program is, in the folder of `selfPath` (this program's
// own file, when the system tells it), else of `argv0` when that names a
// folder: beside it if it is there, else in kInstalledWindowFolder from it
// if it is there, else beside it (the path a failure names). Without a
// folder, the bare name, to be found on the search path as this program was.
std::string WindowProgramPath(std::string_view selfPath, std::string_view argv0);
// The same for any program installed beside this one.
std::string ProgramBeside(std::string_view selfPath, std::string_view argv0, std::string_view name);

// Whether this build can start the window program at all (Windows builds
// have the batch commands only).
bool WindowProgramAvailable();

// This program's own file as the system gives it (/proc/self/exe), or an
// empty text where it does not.
std::string SelfPath();

// Replaces this process by the program at `path` with the arguments `argv`
// (null-terminated, argv[0] included). Returns only when that failed,
// giving the reason.
std::string ExecProgram(const std::string& path, char* const argv[]);
