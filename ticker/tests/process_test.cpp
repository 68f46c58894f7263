// The program in a fresh folder, once for each kind of ending: called in this process on every
// system, and run as a process of its own where there is fork.
#include "ticker/driver.h"
#include "ticker/tests/case_name.h"
#include "ticker/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

struct Ran {
    int status = -1; // as the shell sees it
    std::string err;
};

// Calls the program's main routine with folder as the working folder, as the shell would run it.
Ran CallRunTicker(const TempFolder& folder, const std::vector<std::string>& args) {
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    std::vector<const char*> argv{"ticker"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunTicker(static_cast<int>(args.size() + 1), argv.data(), out, err, false);
    std::filesystem::current_path(home);
    return {status & 0xff, err.str()};
}

#ifndef _WIN32

// Runs program with args in folder, stdin from stdinFile when given, and collects stderr.
Ran RunProgram(const TempFolder& folder, const std::string& program,
               const std::vector<std::string>& args, const std::string& stdinFile = "") {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        if (!stdinFile.empty()) {
            const int in = ::open(stdinFile.c_str(), O_RDONLY);
            ::dup2(in, 0);
        }
        if (::chdir(folder.Path().c_str()) != 0) {
            ::_exit(120);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(121);
    }
    ::close(pipeFds[1]);
    Ran ran;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        ran.err.append(buffer, std::size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return ran;
}
#endif

#ifndef _WIN32
const std::string kProgram = TICKER_PROGRAM;
#endif
const std::string kHiPlain = "/i     \r\n/i   H \r\n/i  HI \r\n/i HI  \r\n/i I   \r\n";

struct ProcessCase {
    const char* name;
    std::string inputName;            // where the input goes, and the .tik beside it
    std::optional<std::string> input; // no input file when empty
    std::vector<std::string> args;
    int status;
    std::optional<std::string> written; // the new .tik; the old one must stay when empty
    std::string errorMentions = {};     // a part of the one stderr line on failure
};

const ProcessCase kCases[] = {
    {"writes the frames", "msg.txt", "HI <~> 3 0", {"msg.txt"}, 0, kHiPlain},
    {"ignores further arguments",
     "msg.txt",
     "HI\r\n<~>\r\n3\r\n0\r\n",
     {"msg.txt", "x"},
     0,
     kHiPlain},
    {"writes beside an input in a subfolder",
     "sub/msg.txt",
     "HI <~> 3 0",
     {"sub/msg.txt"},
     0,
     kHiPlain},
    {"unknown type gives an empty file", "msg.txt", "HI <~> 3 13", {"msg.txt"}, 0, ""},
    {"no argument", "msg.txt", "HI <~> 3 0", {}, 255, std::nullopt, "usage"},
    {"input cannot be opened",
     "missing.txt",
     std::nullopt,
     {"missing.txt"},
     255,
     std::nullopt,
     "missing.txt"},
    {"input without end marker",
     "msg.txt",
     "HI 3 0",
     {"msg.txt"},
     255,
     std::nullopt,
     "msg.txt: the input ends before the end marker"},
    {"input with width 0",
     "msg.txt",
     "HI <~> 0 1",
     {"msg.txt"},
     255,
     std::nullopt,
     "msg.txt: the window width must be at least 1"},
    {"input with a bad parameter",
     "msg.txt",
     "HI <~> 3 9 two",
     {"msg.txt"},
     255,
     std::nullopt,
     "msg.txt: the effect parameter"},
};

// Names the case in failure reports instead of dumping its bytes.
void PrintTo(const ProcessCase& c, std::ostream* os) {
    *os << c.name;
}

class Process : public testing::TestWithParam<ProcessCase> {};

// Sets up the case's folder, lets runner run the program there and checks how it ended.
template <class Runner> void ExpectEnding(const ProcessCase& c, Runner runner) {
    TempFolder dir;
    std::filesystem::create_directories(std::filesystem::path(dir.File(c.inputName)).parent_path());
    const std::string tik = c.inputName + ".tik";
    dir.Write(tik, "OLD");
    if (c.input) {
        dir.Write(c.inputName, *c.input);
    }
    const auto before = dir.Names();

    const Ran ran = runner(dir);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(dir.Read(tik), c.written.value_or("OLD"));
    EXPECT_EQ(dir.Names(), before) << "a temporary file was left behind";
    if (c.status == 0) {
        EXPECT_EQ(ran.err, "");
    } else {
        EXPECT_NE(ran.err.find(c.errorMentions), std::string::npos) << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    }
}

TEST_P(Process, EndsAsExpectedWhenCalled) {
    const ProcessCase& c = GetParam();
    ExpectEnding(c, [&](const TempFolder& dir) { return CallRunTicker(dir, c.args); });
}

#ifndef _WIN32
TEST_P(Process, EndsAsExpected) {
    const ProcessCase& c = GetParam();
    ExpectEnding(c, [&](const TempFolder& dir) { return RunProgram(dir, kProgram, c.args); });
}
#endif

INSTANTIATE_TEST_SUITE_P(Table, Process, testing::ValuesIn(kCases), CaseName<ProcessCase>);

#ifndef _WIN32
TEST(ProcessOutput, FailedWriteIsReportedAndKeepsTheOldFile) {
    TempFolder dir;
    dir.Write("msg.txt", "HELLO WORLD <~> 40 0");
    dir.Write("msg.txt.tik", "OLD");
    // A file size limit of a few hundred bytes makes the writes fail as a full disk would.
    const Ran ran = RunProgram(
        dir, "/bin/sh",
        {"-c", "ulimit -f 1 && trap '' XFSZ && exec \"$0\" \"$@\"", kProgram, "msg.txt"});
    EXPECT_EQ(ran.status, 255);
    EXPECT_NE(ran.err.find("cannot write msg.txt.tik"), std::string::npos) << ran.err;
    EXPECT_EQ(dir.Read("msg.txt.tik"), "OLD");
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"msg.txt", "msg.txt.tik"}));
}

TEST(ProcessOutput, OutputThatCannotBeCreatedIsReported) {
    TempFolder dir;
    dir.Write("msg.txt", "HI <~> 3 0");
    if (!std::filesystem::exists("/proc/self/fd/0")) {
        GTEST_SKIP() << "no /proc here";
    }
    // The input is readable through /proc, but nothing can be created in that folder.
    const Ran ran = RunProgram(dir, kProgram, {"/proc/self/fd/0"}, dir.File("msg.txt"));
    EXPECT_EQ(ran.status, 255);
    EXPECT_NE(ran.err.find("cannot create /proc/self/fd/0.tik"), std::string::npos) << ran.err;
}

// An output name that leads back to the input, through a symbolic or a hard link, would
// write the animation over its own message: refused, both files as they were.
TEST(ProcessOutput, OutputThatIsTheInputItselfIsRefused) {
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        TempFolder dir;
        dir.Write("msg", "HI <~> 3 0");
        if (symbolic) {
            std::filesystem::create_symlink("msg", dir.File("msg.tik"));
        } else {
            std::filesystem::create_hard_link(dir.File("msg"), dir.File("msg.tik"));
        }
        const Ran ran = CallRunTicker(dir, {"msg"});
        EXPECT_EQ(ran.status, 255);
        EXPECT_EQ(ran.err, "ticker: msg.tik: is the same file as msg; the output needs a name of "
                           "its own\n");
        EXPECT_EQ(dir.Read("msg"), "HI <~> 3 0");
        EXPECT_EQ(std::filesystem::is_symlink(dir.File("msg.tik")), symbolic);
    }
}

TEST(ProcessOutput, FolderAsInputIsReported) {
    TempFolder dir;
    std::filesystem::create_directory(dir.File("sub"));
    const Ran ran = RunProgram(dir, kProgram, {"sub"});
    EXPECT_EQ(ran.status, 255);
    EXPECT_NE(ran.err.find("sub"), std::string::npos) << ran.err;
    EXPECT_EQ(dir.Names(), std::set<std::string>{"sub"});
}
#endif

} // namespace
