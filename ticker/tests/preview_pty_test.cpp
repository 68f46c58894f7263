// --preview on a real terminal: the program runs on a pseudo-terminal opened here, and the test
// reads what it draws, presses keys and sends signals as a user would.
#include "ticker/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vector>

namespace {

const std::string kProgram = TICKER_PROGRAM;

// The program on the slave side of a new pseudo-terminal; everything it writes is collected.
class PtyRun {
public:
    explicit PtyRun(const std::vector<std::string>& args) {
        // The settings are read before the program starts: read after a
        // fork, they could already be the ones the program set.
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) {
            master_ = -1;
            return;
        }
        ::tcgetattr(master_, &before_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(master_);
            if (::login_tty(slave) != 0) {
                ::_exit(122);
            }
            std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(kProgram.c_str(), argv.data());
            ::_exit(121);
        }
        ::close(slave);
    }
    ~PtyRun() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    bool Started() const { return pid_ > 0 && master_ >= 0; }
    pid_t Pid() const { return pid_; }
    const std::string& Output() const { return output_; }

    // Reads until the output holds `text` or the program ends; false after `seconds` without it.
    bool WaitFor(const std::string& text, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        while (output_.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) {
                return output_.find(text) != std::string::npos;
            }
        }
        return true;
    }

    void Type(const std::string& keys) { (void)::write(master_, keys.data(), keys.size()); }

    // Reads to the end and gives the exit status, or nullopt when it did not end in time.
    std::optional<int> Finish(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        while (ReadSome(deadline)) {
        }
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
                return status_;
            }
            ::usleep(10000);
        }
        return std::nullopt;
    }

    // The terminal's settings now, read through the master side, as they were at the start.
    bool TerminalAsBefore() const {
        termios now{};
        ::tcgetattr(master_, &now);
        return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag &&
               now.c_oflag == before_.c_oflag && now.c_cc[VMIN] == before_.c_cc[VMIN] &&
               now.c_cc[VTIME] == before_.c_cc[VTIME];
    }
    // What a shell does when it takes the terminal back from a stopped job: its own line mode
    // with echo.
    void PutTerminalInLineMode() const {
        termios cooked{};
        ::tcgetattr(master_, &cooked);
        cooked.c_lflag |= ICANON | ECHO;
        ::tcsetattr(master_, TCSANOW, &cooked);
    }
    bool TerminalWasChanged() const {
        termios now{};
        ::tcgetattr(master_, &now);
        return (now.c_lflag & (ICANON | ECHO)) == 0;
    }

private:
    // One read; false at the end of the output or the deadline.
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            return false; // EIO once the slave side has closed
        }
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    termios before_{};
    std::string output_;
    std::optional<int> status_;
};

// The row the program draws for a message of `length` characters (in UTF-8) in a colour (ANSI
// code) on black.
std::string AnsiRow(const std::string& message, int ansi, std::size_t length = 0) {
    length = length == 0 ? message.size() : length;
    return "\r\x1b[0m\x1b[K" + std::string((60 - length) / 2, ' ') + "\x1b[40;" +
           std::to_string(ansi) + "m " + message + " \x1b[0m";
}

// Where each of the texts is found in order in haystack; npos for one that is missing.
std::vector<std::size_t> FindInOrder(const std::string& haystack,
                                     const std::vector<std::string>& needles) {
    std::vector<std::size_t> at;
    std::size_t from = 0;
    for (const std::string& n : needles) {
        const std::size_t found = haystack.find(n, from);
        at.push_back(found);
        if (found != std::string::npos) {
            from = found + n.size();
        }
    }
    return at;
}

TEST(PreviewOnTerminal, DrawsEveryFrameInTheAgeingColoursAndRestoresTheTerminal) {
    TempFolder dir;
    // A 70-character text is cut to 58; the last frame's text is one byte of code page 437.
    const std::string longText = " " + std::string(69, 'L');
    dir.Write("m.tik", "/i HI \r\n/i" + longText + "\r\n/i \x02\r\n");
    PtyRun run({"--preview", dir.File("m.tik")});
    ASSERT_TRUE(run.Started());
    const std::optional<int> status = run.Finish(20);
    ASSERT_TRUE(status.has_value()) << "the preview did not end after its last frame";
    EXPECT_EQ(*status, 0);
    const std::string& out = run.Output();
    EXPECT_NE(out.find("cycle 3, speed 4, one frame every 329.6 ms; any key stops"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("approximate"), std::string::npos);
    // At cycle 3 each frame is drawn on three game ticks, its colour counting down from 10
    // (ZZT's bright green) to 9 (bright blue) and 15 (white).
    const std::string cut = longText.substr(0, 58);
    const std::vector<std::string> rows = {
        AnsiRow(" HI ", 92),       AnsiRow(" HI ", 94),       AnsiRow(" HI ", 97),
        AnsiRow(cut, 92),          AnsiRow(cut, 94),          AnsiRow(cut, 97),
        AnsiRow(" \u263B", 92, 2), AnsiRow(" \u263B", 94, 2), AnsiRow(" \u263B", 97, 2),
    };
    for (std::size_t at : FindInOrder(out, rows)) {
        EXPECT_NE(at, std::string::npos) << out;
    }
    EXPECT_EQ(out.find(longText.substr(0, 59)), std::string::npos) << "the text was not cut";
    // The cursor is hidden while playing and shown again at the end.
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
    EXPECT_NE(out.rfind("\x1b[0m\x1b[?25h"), std::string::npos);
    EXPECT_TRUE(run.TerminalAsBefore());
}

// One way a user stops a preview that still has frames to show, and what the program then says
// and ends with.
struct StopCase {
    const char* name;
    std::vector<std::string> options; // after --preview FILE
    std::string header;               // the first line's end
    std::string typed;                // keys typed on the terminal; none: `signal` is sent
    int signal;
    int status;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviewStopped : public testing::TestWithParam<StopCase> {};

TEST_P(PreviewStopped, EndsAtOnceAndTheTerminalIsAsBefore) {
    const StopCase& c = GetParam();
    TempFolder dir;
    std::string frames;
    for (int i = 0; i < 300; ++i) {
        frames += "/i FRAME " + std::to_string(i) + " \r\n";
    }
    dir.Write("m.tik", frames);
    std::vector<std::string> args = {"--preview", dir.File("m.tik"), "--cycle", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    PtyRun run(args);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor("FRAME 0 ", 10)) << run.Output();
    EXPECT_NE(run.Output().find(c.header), std::string::npos) << run.Output();
    EXPECT_TRUE(run.TerminalWasChanged()) << "keys would wait for Enter and echo";
    if (!c.typed.empty()) {
        run.Type(c.typed);
    } else {
        ASSERT_EQ(::kill(run.Pid(), c.signal), 0);
    }
    const std::optional<int> status = run.Finish(10);
    ASSERT_TRUE(status.has_value()) << c.name << " did not stop the preview";
    EXPECT_EQ(*status, c.status);
    EXPECT_EQ(run.Output().find("FRAME 299 "), std::string::npos);
    EXPECT_NE(run.Output().rfind("\x1b[?25h"), std::string::npos) << "the cursor stays hidden";
    EXPECT_TRUE(run.TerminalAsBefore());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PreviewStopped,
    testing::Values(
        StopCase{
            "AKey", {}, "cycle 1, speed 4, one frame every 109.9 ms; any key stops", "q", 0, 0},
        // The terminal turns Ctrl-C into an interrupt: the program keeps the terminal's signal
        // keys while it reads single keys.
        StopCase{"CtrlC", {}, "one frame every 109.9 ms; any key stops", "\x03", 0, 128 + SIGINT},
        StopCase{"Interrupt",
                 {"--speed", "2"},
                 "speed 2, one frame every 54.9 ms (approximate: only speed 4 is exact)",
                 "",
                 SIGINT,
                 128 + SIGINT},
        StopCase{"Terminate", {}, "one frame every 109.9 ms", "", SIGTERM, 128 + SIGTERM},
        StopCase{"HangUp", {}, "one frame every 109.9 ms", "", SIGHUP, 128 + SIGHUP}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Stopped (Ctrl-Z, or a stop signal) and continued with fg: the shell has put the terminal in
// line mode with echo meanwhile; the preview takes single keys without echo again, hides the
// cursor again and still stops at a key.
TEST(PreviewOnTerminal, AfterAStopAndContinueItTakesTheTerminalBack) {
    TempFolder dir;
    std::string frames;
    for (int i = 0; i < 3000; ++i) {
        frames += "/i FRAME " + std::to_string(i) + " \r\n";
    }
    dir.Write("m.tik", frames);
    PtyRun run({"--preview", dir.File("m.tik"), "--cycle", "1"});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor("FRAME 0 ", 10)) << run.Output();

    ::kill(run.Pid(), SIGSTOP);
    run.PutTerminalInLineMode();
    ASSERT_FALSE(run.TerminalWasChanged());
    const size_t stoppedAt = run.Output().size();
    ::kill(run.Pid(), SIGCONT);
    ASSERT_TRUE(run.WaitFor("FRAME 1", 10)) << run.Output();
    for (int i = 0; i < 100 && !run.TerminalWasChanged(); ++i) {
        run.WaitFor("no such text", 0.02);
    }
    EXPECT_TRUE(run.TerminalWasChanged()) << "still in line mode with echo after fg";
    EXPECT_NE(run.Output().find("\x1b[?25l", stoppedAt), std::string::npos)
        << "the cursor was not hidden again";

    // Ctrl-Z typed at the terminal: the terminal is given back (shown cursor), and taken again
    // when the program runs on (here no shell stops it: its process group has none).
    const size_t typedAt = run.Output().size();
    run.Type("\x1a");
    ASSERT_TRUE(run.WaitFor("\x1b[?25h", 10)) << run.Output().substr(typedAt);
    for (int i = 0; i < 100 && run.Output().find("\x1b[?25l", typedAt) == std::string::npos; ++i) {
        run.WaitFor("no such text", 0.02);
    }
    EXPECT_NE(run.Output().find("\x1b[?25l", run.Output().find("\x1b[?25h", typedAt)),
              std::string::npos);
    EXPECT_TRUE(run.TerminalWasChanged());

    run.Type("q");
    const std::optional<int> status = run.Finish(10);
    ASSERT_TRUE(status.has_value()) << "a key did not stop the preview after the stop";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(run.TerminalAsBefore());
}

} // namespace
