#include "ticker/preview.h"

#include "fileio/printable.h"
#include "ticker/tik_file.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Code page 437's glyphs for the bytes that are not printable ASCII: 0x00 to 0x1F, then 0x7F to
// 0xFF. ZZT draws every byte as its glyph.
constexpr char16_t kLowGlyphs[32] = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};
constexpr char16_t kHighGlyphs[129] = {
    u'\u2302', // 0x7F
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

void AppendUtf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The ANSI foreground code of ZZT's bright colours 9 (blue) to 15 (white).
int AnsiForeground(int colour) {
    constexpr int kCodes[7] = {94, 92, 96, 91, 95, 93, 97};
    return kCodes[colour - 9];
}

} // namespace

void MessageBar::Show(std::string_view text) {
    message_ = std::string(BarMessage(text));
    shown_ = true;
    age_ = 0;
}

std::optional<int> MessageBar::Colour() const {
    if (!shown_) {
        return std::nullopt;
    }
    return MessageColour(speed_, age_);
}

std::string Cp437ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const unsigned char c = static_cast<unsigned char>(b);
        if (c < 0x20) {
            AppendUtf8(out, kLowGlyphs[c]);
        } else if (c < 0x7F) {
            out += b;
        } else {
            AppendUtf8(out, kHighGlyphs[c - 0x7F]);
        }
    }
    return out;
}

std::string PreviewHeader(const PreviewOptions& options) {
    const double frameMs = options.cycle * GameTickSeconds(options.speed) * 1000;
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    text << PrintableLine(options.file) << ": cycle " << options.cycle << ", speed "
         << options.speed << ", one frame every " << frameMs << " ms";
    if (options.speed != kDefaultGameSpeed) {
        text << " (approximate: only speed " << kDefaultGameSpeed << " is exact)";
    }
    return text.str();
}

std::string AnsiBarRow(const MessageBar& bar) {
    std::string row = "\r\x1b[0m\x1b[K"; // the bar is cleared, as the game redraws the border
    if (const std::optional<int> colour = bar.Colour()) {
        row.append(static_cast<std::size_t>(BarColumn(bar.Message().size())), ' ');
        row += "\x1b[40;" + std::to_string(AnsiForeground(*colour)) + "m ";
        row += Cp437ToUtf8(bar.Message());
        row += " \x1b[0m";
    }
    return row;
}

namespace {

// Gives the next frame's text line, or nullopt at the end; on a bad line or a failed read,
// sets error.
struct FrameSource {
    FrameSource(const std::string& name, InputFile& file)
        : name_(name), file_(file), lines_(file) {}

    bool Next(std::optional<std::string>& text, std::string& error) {
        TikLine line;
        if (!lines_.Next(line)) {
            if (file_.Error() != 0) {
                error = "cannot read " + PrintableLine(name_) + ": " +
                        std::generic_category().message(file_.Error());
            }
            return false;
        }
        const std::optional<std::string_view> frame = FrameText(line.head);
        if (!frame) {
            error = NotAFrameMessage(name_, line.number);
            return false;
        }
        text.reset();
        if (line.length > 2) {
            text = std::string(*frame);
        }
        return true;
    }

    const std::string& name_;
    InputFile& file_;
    TikLineReader lines_;
};

int PlayPlain(const PreviewOptions& options, FrameSource& frames, std::ostream& out,
              std::ostream& err) {
    out << PreviewHeader(options) << "\n";
    MessageBar bar(options.speed);
    std::optional<std::string> text;
    std::string error;
    while (frames.Next(text, error)) {
        if (text) {
            bar.Show(*text);
        }
        // A frame without text leaves the older message, for as long as it lasts. Its control
        // bytes are escaped: off a terminal is not always away from one (a pager, a log).
        out << (bar.Colour() ? PrintableLine(BarRow(bar.Message())) : std::string()) << "\n";
        for (int i = 0; i < options.cycle; ++i) {
            bar.Tick();
        }
    }
    if (!error.empty()) {
        err << "ticker: " << error << "\n";
        return 1;
    }
    return 0;
}

#ifndef _WIN32

volatile std::sig_atomic_t g_stopSignal = 0;
volatile std::sig_atomic_t g_continued = 0;

// The terminal's settings as found and as the preview wants them, for the handlers below.
termios g_savedTerminal{};
termios g_rawTerminal{};
volatile std::sig_atomic_t g_watchKeys = 0;

extern "C" void OnStopSignal(int signal) {
    g_stopSignal = signal;
}

// Ctrl-Z: the shell gets the terminal back as it was (echo, lines, a cursor) while this
// program is stopped; the stop itself is the signal's own action, taken once the terminal is
// put back.
extern "C" void OnSuspend(int) {
    const int saved = errno;
    if (g_watchKeys != 0) {
        ::tcsetattr(0, TCSANOW, &g_savedTerminal);
    }
    static const char kShowCursor[] = "\x1b[0m\x1b[?25h";
    (void)::write(1, kShowCursor, sizeof kShowCursor - 1);
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);
    // Running again: continued, or never stopped (a process group without a shell to continue
    // it is not stopped by the terminal's signals). Either way the loop takes the terminal
    // back, and the next Ctrl-Z comes here again.
    g_continued = 1;
    struct sigaction again {};
    again.sa_handler = OnSuspend;
    sigemptyset(&again.sa_mask);
    ::sigaction(SIGTSTP, &again, nullptr);
    errno = saved;
}

// Continued after a stop (fg after Ctrl-Z, or kill -CONT): the shell has put the terminal in
// its own mode meanwhile; the preview's loop takes it back.
extern "C" void OnContinue(int) {
    g_continued = 1;
}

// Puts the terminal on standard input into single-key mode without echo, hides the cursor and
// catches the interrupt signals for the length of a scope; everything is put back as it was.
class TerminalSession {
public:
    TerminalSession(std::ostream& out) : out_(out) {
        watchKeys_ = ::isatty(0) != 0 && ::tcgetattr(0, &saved_) == 0;
        if (watchKeys_) {
            raw_ = saved_;
            raw_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw_.c_cc[VMIN] = 1;
            raw_.c_cc[VTIME] = 0;
            ::tcsetattr(0, TCSANOW, &raw_);
        }
        g_savedTerminal = saved_;
        g_rawTerminal = raw_;
        g_watchKeys = watchKeys_ ? 1 : 0;
        g_stopSignal = 0;
        g_continued = 0;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no restart: the wait for the next tick ends at once
        for (int i = 0; i < 3; ++i) {
            ::sigaction(kSignals[i], &action, &oldActions_[i]);
        }
        struct sigaction suspend {};
        suspend.sa_handler = OnSuspend;
        sigemptyset(&suspend.sa_mask);
        ::sigaction(SIGTSTP, &suspend, &oldSuspend_);
        struct sigaction resume {};
        resume.sa_handler = OnContinue;
        sigemptyset(&resume.sa_mask);
        ::sigaction(SIGCONT, &resume, &oldContinue_);
        out_ << "\x1b[?25l" << std::flush;
    }
    ~TerminalSession() {
        ::sigaction(SIGTSTP, &oldSuspend_, nullptr);
        ::sigaction(SIGCONT, &oldContinue_, nullptr);
        out_ << "\x1b[0m\x1b[?25h\n" << std::flush;
        if (watchKeys_) {
            ::tcsetattr(0, TCSANOW, &saved_);
        }
        g_watchKeys = 0;
        for (int i = 0; i < 3; ++i) {
            ::sigaction(kSignals[i], &oldActions_[i], nullptr);
        }
    }

    // After a stop: single keys without echo and no cursor again, once this program has the
    // terminal (a job continued in the background would be stopped by the change).
    void ResumeIfContinued() {
        if (g_continued == 0) {
            return;
        }
        if (watchKeys_ && ::tcgetpgrp(0) != ::getpgrp()) {
            return; // in the background: asked again at the next continue
        }
        g_continued = 0;
        if (watchKeys_) {
            ::tcsetattr(0, TCSANOW, &raw_);
        }
        out_ << "\x1b[?25l" << std::flush;
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Waits until the deadline; false when a key or a signal ends the preview first.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if (g_stopSignal != 0) {
                return false;
            }
            ResumeIfContinued();
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
            timeval timeout{static_cast<time_t>(left / 1000000),
                            static_cast<suseconds_t>(left % 1000000)};
            fd_set keys;
            FD_ZERO(&keys);
            if (watchKeys_) {
                FD_SET(0, &keys);
            }
            const int ready = ::select(watchKeys_ ? 1 : 0, &keys, nullptr, nullptr, &timeout);
            if (ready > 0) {
                char key;
                (void)::read(0, &key, 1);
                return false;
            }
        }
    }

    int StopSignal() const { return g_stopSignal; }

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    std::ostream& out_;
    bool watchKeys_ = false;
    termios saved_{};
    termios raw_{};
    struct sigaction oldActions_[3]{};
    struct sigaction oldSuspend_ {};
    struct sigaction oldContinue_ {};
};

int PlayOnTerminal(const PreviewOptions& options, FrameSource& frames, std::ostream& out,
                   std::ostream& err) {
    out << PreviewHeader(options) << "; any key stops\n";
    std::string error;
    int signal = 0;
    {
        TerminalSession terminal(out);
        MessageBar bar(options.speed);
        const auto tick = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(GameTickSeconds(options.speed)));
        const auto start = std::chrono::steady_clock::now();
        std::optional<std::string> text;
        bool more = true;
        // The object's first turn only idles; each later turn shows the next frame's text.
        for (long long t = 0; more; ++t) {
            if (!terminal.WaitUntil(start + t * tick)) {
                break;
            }
            if (t > 0 && t % options.cycle == 0) {
                more = frames.Next(text, error);
                if (more && text) {
                    bar.Show(*text);
                }
            }
            if (more) {
                out << AnsiBarRow(bar) << std::flush;
                bar.Tick();
            }
        }
        signal = terminal.StopSignal();
    }
    if (!error.empty()) {
        err << "ticker: " << error << "\n";
        return 1;
    }
    return signal != 0 ? 128 + signal : 0;
}

#endif

} // namespace

int RunPreview(const PreviewOptions& options, bool terminal, std::ostream& out, std::ostream& err) {
    InputFile file(options.file);
    if (!file.IsOpen()) {
        err << "ticker: cannot open " << PrintableLine(options.file) << ": "
            << std::generic_category().message(file.Error()) << "\n";
        return 1;
    }
    FrameSource frames(options.file, file);
#ifndef _WIN32
    if (terminal) {
        return PlayOnTerminal(options, frames, out, err);
    }
#else
    (void)terminal;
#endif
    return PlayPlain(options, frames, out, err);
}
