#include "launch/window_program.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// The folder part of a path, with its final slash ("" for a bare name).
std::string_view FolderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

} // namespace

std::string ProgramBeside(std::string_view selfPath, std::string_view argv0,
                          std::string_view name) {
    std::string_view folder = FolderOf(selfPath);
    if (folder.empty()) {
        folder = FolderOf(argv0);
    }
    std::string beside = std::string(folder) + std::string(name);
    if (folder.empty() || access(beside.c_str(), X_OK) == 0) {
        return beside;
    }
    const std::string installed =
        std::string(folder) + std::string(kInstalledWindowFolder) + "/" + std::string(name);
    return access(installed.c_str(), X_OK) == 0 ? installed : beside;
}

std::string WindowProgramPath(std::string_view selfPath, std::string_view argv0) {
    return ProgramBeside(selfPath, argv0, kWindowProgramName);
}

bool WindowProgramAvailable() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

std::string SelfPath() {
#if defined(__linux__)
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length > 0 && static_cast<size_t>(length) < path.size()) {
        path.resize(static_cast<size_t>(length));
        return path;
    }
#endif
    return {};
}

std::string ExecProgram(const std::string& path, char* const argv[]) {
    // A path with a folder is taken as it is; a bare name is looked up on
    // the search path, as the shell found this program.
    if (path.find('/') != std::string::npos) {
        execv(path.c_str(), argv);
    } else {
        execvp(path.c_str(), argv);
    }
    return std::strerror(errno);
}
