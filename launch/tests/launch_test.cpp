// Where Orlano looks for the window program, and the built programs run as a
// user runs them: the batch commands without the toolkit, the window
// program started in Orlano's place with the same arguments, and one clear
// line when it cannot start.
#include "launch/window_program.h"
#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

struct PathCase {
    const char* self;
    const char* argv0;
    const char* expected;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << "self \"" << c.self << "\", argv[0] \"" << c.argv0 << "\"";
}

class WindowProgramPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(WindowProgramPathTest, StandsBesideThisProgram) {
    EXPECT_EQ(WindowProgramPath(GetParam().self, GetParam().argv0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowProgramPathTest,
    testing::Values(
        // The system's own answer wins over whatever argv[0] says.
        PathCase{"/opt/orlano/bin/Orlano", "Orlano", "/opt/orlano/bin/orlano-window"},
        PathCase{"/opt/orlano/bin/Orlano", "/elsewhere/Orlano", "/opt/orlano/bin/orlano-window"},
        PathCase{"", "build/bin/Orlano", "build/bin/orlano-window"},
        PathCase{"", "/usr/bin/Orlano", "/usr/bin/orlano-window"},
        PathCase{"", "./Orlano", "./orlano-window"},
        // Found on the search path: so is the window program.
        PathCase{"", "Orlano", "orlano-window"}, PathCase{"", "", "orlano-window"}));

// An installed Orlano finds the window program in its own folder below, and one beside it
// (the build's layout) first.
TEST(WindowProgramPath, FindsTheInstalledLayout) {
    TestFolder dir{"orlano-layout-"};
    const fs::path bin = dir.path / "bin";
    const fs::path installed = bin / std::string(kInstalledWindowFolder) / "orlano-window";
    fs::create_directories(installed.parent_path());
    std::ofstream(installed) << "#!/bin/sh\n";
    fs::permissions(installed, fs::perms::owner_all);
    const std::string self = (bin / "Orlano").string();
    EXPECT_EQ(WindowProgramPath(self, ""), installed.string());
    EXPECT_EQ(WindowProgramPath("", self), installed.string());
    // Not a program it may start: the path beside it is the one a failure names.
    fs::permissions(installed, fs::perms::owner_read);
    EXPECT_EQ(WindowProgramPath(self, ""), (bin / "orlano-window").string());
    fs::permissions(installed, fs::perms::owner_all);
    std::ofstream(bin / "orlano-window") << "#!/bin/sh\n";
    fs::permissions(bin / "orlano-window", fs::perms::owner_all);
    EXPECT_EQ(WindowProgramPath(self, ""), (bin / "orlano-window").string());
}

TEST(SelfPath, NamesThisProgramsOwnFile) {
    const std::string self = SelfPath();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(fs::path(self).is_absolute());
    EXPECT_EQ(fs::path(self).filename(), "launch_tests");
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a shell command line; gives its exit status, or -1 when it did not
// exit normally.
int Shell(const std::string& line) {
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

class BuiltPrograms : public testing::Test {
protected:
    TestFolder dir{"orlano-launch-"};
    const fs::path orlano = ORLANO_PROGRAM;

    // Orlano on its own in the test folder, with `window` (a shell script)
    // standing in for the window program beside it; gives the copy's path.
    fs::path OrlanoBeside(const std::string& window) {
        const fs::path copy = dir.path / "Orlano";
        fs::copy_file(orlano, copy);
        if (!window.empty()) {
            const fs::path script = dir.path / "orlano-window";
            Write(script, window);
            fs::permissions(script, fs::perms::owner_all);
        }
        return copy;
    }
};

TEST_F(BuiltPrograms, OrlanoNeedsNoToolkitLibrary) {
    if (Shell("command -v ldd >/dev/null") != 0) {
        GTEST_SKIP() << "no ldd on this machine";
    }
    const fs::path libs = dir.path / "libs.txt";
    ASSERT_EQ(Shell("ldd " + Quoted(orlano) + " >" + Quoted(libs)), 0);
    const std::string listed = Read(libs);
    EXPECT_NE(listed.find("libc.so"), std::string::npos) << listed; // ldd did list them
    EXPECT_EQ(listed.find("libQt"), std::string::npos) << listed;
}

TEST_F(BuiltPrograms, BatchCommandsRunInOrlanoItself) {
    // No window program beside it: a batch command must not need one.
    const fs::path copy = OrlanoBeside("");
    Write(dir.path / "s.orl", "2\r\n2 1 \r\n2\r\n1 1\r\n#PLAY c ~!\r\n1 2\r\n#PLAY e ~!\r\n");
    EXPECT_EQ(Shell(Quoted(copy) + " --export " + Quoted(dir.path / "s.orl") + " " +
                    Quoted(dir.path / "out.txt")),
              0);
    EXPECT_EQ(Read(dir.path / "out.txt"), "#PLAY e\r\n#PLAY c\r\n");
    EXPECT_EQ(Shell(Quoted(copy) + " --help >" + Quoted(dir.path / "help.txt")), 0);
    EXPECT_NE(Read(dir.path / "help.txt").find("--export SONG OUT"), std::string::npos);
}

TEST_F(BuiltPrograms, TheWindowProgramTakesOrlanosPlaceWithItsArguments) {
    const fs::path copy =
        OrlanoBeside("#!/bin/sh\necho \"$$\"\nfor a in \"$0\" \"$@\"; do echo \"[$a]\"; done\n");
    const fs::path out = dir.path / "out.txt";
    // The shell prints its process id, then becomes Orlano.
    ASSERT_EQ(Shell("sh -c 'echo $$; exec \"$0\" \"$1\"' " + Quoted(copy) + " 'my song.orl' >" +
                    Quoted(out)),
              0);
    std::istringstream lines(Read(out));
    std::string shellPid, windowPid, argv0, argv1, rest;
    std::getline(lines, shellPid);
    std::getline(lines, windowPid);
    std::getline(lines, argv0);
    std::getline(lines, argv1);
    EXPECT_FALSE(shellPid.empty());
    EXPECT_EQ(windowPid, shellPid); // the same process, so killing Orlano ends the window
    EXPECT_EQ(argv0, "[" + (dir.path / "orlano-window").string() + "]");
    EXPECT_EQ(argv1, "[my song.orl]");
    EXPECT_FALSE(std::getline(lines, rest)) << rest;
}

TEST_F(BuiltPrograms, AnInstalledOrlanoStartsTheInstalledWindowProgram) {
    const fs::path bin = dir.path / "usr" / "bin";
    const fs::path window = bin / std::string(kInstalledWindowFolder) / "orlano-window";
    fs::create_directories(window.parent_path());
    fs::copy_file(orlano, bin / "Orlano");
    Write(window, "#!/bin/sh\necho \"[$0]\" \"[$1]\"\n");
    fs::permissions(window, fs::perms::owner_all);
    const fs::path out = dir.path / "out.txt";
    ASSERT_EQ(Shell(Quoted(bin / "Orlano") + " song.orl >" + Quoted(out)), 0);
    EXPECT_EQ(Read(out), "[" + window.string() + "] [song.orl]\n");
}

TEST_F(BuiltPrograms, AMissingWindowProgramIsOneLineAndStatusOne) {
    const fs::path copy = OrlanoBeside("");
    const fs::path err = dir.path / "err.txt";
    EXPECT_EQ(Shell(Quoted(copy) + " 2>" + Quoted(err)), 1);
    EXPECT_EQ(Read(err), "Orlano: cannot start the window program " +
                             (dir.path / "orlano-window").string() +
                             " (No such file or directory)\n");
}

#if defined(ORLANO_WINDOW_PROGRAM)
TEST_F(BuiltPrograms, WithoutADisplayTheWindowSaysSoInOneLine) {
    const fs::path err = dir.path / "err.txt";
    const fs::path window = ORLANO_WINDOW_PROGRAM;
    ASSERT_EQ(window.parent_path(), orlano.parent_path()); // installed side by side
    EXPECT_EQ(Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quoted(orlano) +
                    " 2>" + Quoted(err)),
              1);
    const std::string line = Read(err);
    EXPECT_EQ(line.find("Orlano: the editor needs a graphical display"), 0u) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}
#endif

#else // _WIN32: Orlano has the batch commands only, and says so when asked for the window.

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a command line through cmd.exe; gives its exit status.
int Shell(const std::string& line) {
    return std::system(("\"" + line + "\"").c_str());
}

std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

TEST(WindowsOrlano, RunsTheBatchCommandsAndSaysTheWindowIsNotInThisBuild) {
    TestFolder dir{"orlano-launch-"};
    const fs::path orlano = ORLANO_PROGRAM;
    std::ofstream(dir.path / "s.orl", std::ios::binary)
        << "2\r\n2 1 \r\n2\r\n1 1\r\n#PLAY c ~!\r\n1 2\r\n#PLAY e ~!\r\n";
    EXPECT_EQ(Shell(Quoted(orlano) + " --export " + Quoted(dir.path / "s.orl") + " " +
                    Quoted(dir.path / "out.txt")),
              0);
    EXPECT_EQ(Read(dir.path / "out.txt"), "#PLAY e\r\n#PLAY c\r\n");
    for (const std::string args : {"", " song.orl"}) {
        const fs::path err = dir.path / "err.txt";
        EXPECT_EQ(Shell(Quoted(orlano) + args + " 2>" + Quoted(err)), 1) << args;
        // Messages go out in text mode, so the line ends as Windows' lines do.
        EXPECT_EQ(Read(err), "Orlano: the window is not available in this build; the batch "
                             "commands are (see Orlano --help)\r\n")
            << args;
    }
}

// A name the ANSI code page cannot hold reaches the command whole: the arguments come from
// the system's UTF-16 command line.
TEST(WindowsOrlano, TakesNamesOutsideTheAnsiCodePage) {
    TestFolder dir{"orlano-launch-"};
    const fs::path song = dir.path / L"m\u00e9lodie \u266a.orl";
    const fs::path text = dir.path / L"m\u00e9lodie \u266a.txt";
    std::ofstream(song, std::ios::binary) << "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n";
    const std::wstring line = L"\"\"" + fs::path(ORLANO_PROGRAM).wstring() + L"\" --export \"" +
                              song.wstring() + L"\" \"" + text.wstring() + L"\"\"";
    EXPECT_EQ(::_wsystem(line.c_str()), 0);
    EXPECT_EQ(Read(text), "#PLAY c\r\n");
}

#endif

} // namespace
