// Where Orlano looks for the window program, and the built programs run as a
// user runs them: the batch commands without the toolkit, the window
// program started in Orlano's place with the same arguments, and one clear
// line when it cannot start.
#include "launch/window_program.h"
#include "testsupport/test_folder.h"
#include "world/tests/world_builder.h"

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

TEST(ProgramBeside, FindsThePlotProgramWhereTheWindowProgramIs) {
    EXPECT_EQ(ProgramBeside("/opt/orlano/bin/Orlano", "x", kPlotProgramName),
              "/opt/orlano/bin/orlano-plot");
    EXPECT_EQ(ProgramBeside("", "build/bin/Orlano", kPlotProgramName), "build/bin/orlano-plot");
    EXPECT_EQ(ProgramBeside("", "Orlano", kPlotProgramName), "orlano-plot");
}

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
        fs::path copy = dir.path / "Orlano";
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

TEST_F(BuiltPrograms, PlotStartsThePlotProgramWithTheArgumentsAfterIt) {
    const fs::path copy = OrlanoBeside("");
    const fs::path script = dir.path / "orlano-plot";
    Write(script, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do echo \"[$a]\"; done\nexit 3\n");
    fs::permissions(script, fs::perms::owner_all);
    const fs::path out = dir.path / "out.txt";
    EXPECT_EQ(Shell(Quoted(copy) + " --plot 'my song.orl' out.png --width 300 >" + Quoted(out)),
              3); // its status is Orlano's
    EXPECT_EQ(Read(out), "[" + script.string() + "]\n[my song.orl]\n[out.png]\n[--width]\n[300]\n");
    fs::remove(script);
    const fs::path err = dir.path / "err.txt";
    EXPECT_EQ(Shell(Quoted(copy) + " --plot a.orl b.png 2>" + Quoted(err)), 1);
    EXPECT_EQ(Read(err), "Orlano: cannot start the plot program " + script.string() +
                             " (No such file or directory)\n");
}

#if defined(ORLANO_PLOT_PROGRAM)
TEST_F(BuiltPrograms, PlotWritesThePictureAndRefusesBadArgumentsLeavingTheFile) {
    const fs::path plot = ORLANO_PLOT_PROGRAM;
    ASSERT_EQ(plot.parent_path(), orlano.parent_path()); // installed side by side
    const fs::path song = dir.path / "s.orl";
    Write(song, "2\r\n1 2 \r\n2\r\n1 1\r\n#PLAY qcdefg ~!\r\n1 2\r\n#PLAY 0x1 ~!\r\n");
    const fs::path png = dir.path / "s.png";
    const fs::path err = dir.path / "err.txt";
    // No display is needed: the toolkit's offscreen platform draws it.
    ASSERT_EQ(Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quoted(orlano) +
                    " --plot " + Quoted(song) + " " + Quoted(png) +
                    " --as-game --width 400 >/dev/null 2>" + Quoted(err)),
              0);
    EXPECT_EQ(Read(err), "");
    const std::string bytes = Read(png);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(bytes.substr(16, 4), std::string("\0\0\x01\x90", 4)); // 400 pixels wide
    const char* refused[] = {"--width 5", "--cycle 2", "--from 3", "--bogus", "--to 5 --from 9"};
    for (const char* args : refused) {
        EXPECT_EQ(Shell(Quoted(orlano) + " --plot " + Quoted(song) + " " + Quoted(png) + " " +
                        args + " 2>" + Quoted(err)),
                  2)
            << args;
        const std::string line = Read(err);
        EXPECT_EQ(line.find("Orlano: "), 0u) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(Read(png), bytes) << args;
    }
    // A song that cannot be read: status 1, the picture as it was.
    Write(dir.path / "bad.orl", "not a song");
    EXPECT_EQ(Shell(Quoted(orlano) + " --plot " + Quoted(dir.path / "bad.orl") + " " + Quoted(png) +
                    " 2>" + Quoted(err)),
              1);
    EXPECT_EQ(Read(png), bytes);
}
#endif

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

// Outputs that are descriptors, as a shell hands them over: appended to, piped, never
// replaced.
TEST_F(BuiltPrograms, AnExportToStandardOutputKeepsTheLogItIsAppendedTo) {
    Write(dir.path / "s.orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n");
    const fs::path log = dir.path / "log";
    Write(log, "earlier lines\n");
    const std::string song = Quoted(dir.path / "s.orl");
    EXPECT_EQ(Shell(Quoted(orlano) + " --export " + song + " /dev/stdout >>" + Quoted(log)), 0);
    EXPECT_EQ(Shell("echo between >>" + Quoted(log)), 0);
    EXPECT_EQ(Shell(Quoted(orlano) + " --export " + song + " /dev/fd/1 >>" + Quoted(log)), 0);
    EXPECT_EQ(Read(log), "earlier lines\n#PLAY c\r\nbetween\n#PLAY c\r\n");
    // Through a pipe, and to standard error.
    const fs::path piped = dir.path / "piped";
    EXPECT_EQ(Shell(Quoted(orlano) + " --export " + song + " /dev/stdout | cat >" + Quoted(piped)),
              0);
    EXPECT_EQ(Read(piped), "#PLAY c\r\n");
    EXPECT_EQ(Shell(Quoted(orlano) + " --export " + song + " /dev/stderr 2>&1 >/dev/null | cat >" +
                    Quoted(piped)),
              0);
    EXPECT_EQ(Read(piped), "#PLAY c\r\n");
}

// A world with two objects on board 1 and a song to put into them.
void WriteWorldAndSong(const fs::path& world, const fs::path& song) {
    using namespace world_test;
    WorldLayout w;
    w.boards.push_back(BoardLayout{"Title screen", {}, "", false});
    w.boards.push_back(BoardLayout{"Room",
                                   {PlayerStat(), StatLayout{10, 5, 3, 0, "@first\r", 0, 36},
                                    StatLayout{11, 5, 3, 0, "@second\r", 0, 36}},
                                   "",
                                   false});
    Write(world, BuildWorld(w));
    Write(song, "1\r\n1 \r\n1\r\n1 1\r\n#PLAY cdefg ~!\r\n");
}

// Two runs into one world at once, each into its own object: both changes are kept, run after
// run (without the lock, one run's write of what it had read dropped the other's change).
TEST_F(BuiltPrograms, RunsIntoOneWorldAtOnceKeepBothChanges) {
    const fs::path world = dir.path / "W.ZZT";
    const fs::path song = dir.path / "S.ORL";
    const fs::path listing = dir.path / "listing";
    const std::string into =
        Quoted(orlano) + " --into-world " + Quoted(song) + " " + Quoted(world) + " 1 ";
    for (int pair = 0; pair < 20; ++pair) {
        WriteWorldAndSong(world, song);
        ASSERT_EQ(Shell("(" + into + "first >/dev/null & " + into + "second >/dev/null & wait) 2>" +
                        Quoted(dir.path / "err")),
                  0);
        EXPECT_EQ(Read(dir.path / "err"), "");
        ASSERT_EQ(Shell(Quoted(orlano) + " --world " + Quoted(world) + " >" + Quoted(listing)), 0);
        const std::string text = Read(listing);
        for (const char* name : {"@first", "@second"}) {
            const size_t at = text.find(name);
            ASSERT_NE(at, std::string::npos) << text;
            const std::string line = text.substr(at, text.find('\n', at) - at);
            EXPECT_NE(line.find(", 1 #PLAY line"), std::string::npos)
                << "pair " << pair << ": " << line;
        }
    }
}

// Inputs that are no world file: a FIFO is refused at once (it used to wait forever for a
// writer), an endless device at the largest world's size (it used to grow to a gigabyte).
TEST_F(BuiltPrograms, AWorldThatIsNoFileIsRefusedAtOnce) {
    const fs::path song = dir.path / "S.ORL";
    WriteWorldAndSong(dir.path / "W.ZZT", song);
    const fs::path fifo = dir.path / "fifo.zzt";
    ASSERT_EQ(Shell("mkfifo " + Quoted(fifo)), 0);
    const fs::path err = dir.path / "err";
    EXPECT_EQ(Shell("timeout 20 " + Quoted(orlano) + " --into-world " + Quoted(song) + " " +
                    Quoted(fifo) + " 1 first 2>" + Quoted(err)),
              1);
    EXPECT_EQ(Read(err), "Orlano: " + fifo.string() +
                             " is a pipe (FIFO), not a regular file; only a regular file can be "
                             "changed in place\n");
    EXPECT_EQ(Shell("timeout 20 " + Quoted(orlano) + " --world /dev/zero 2>" + Quoted(err)), 1);
    EXPECT_EQ(Read(err), "Orlano: /dev/zero: larger than 6,619,749 bytes, the most a ZZT world "
                         "can hold\n");
}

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
