#include "driver.h"

#include "effects.h"
#include "output_file.h"
#include "ticker_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace ticker {
namespace {

// Reads a file descriptor; a failed read ends the input and is remembered.
class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR) {
                error_ = errno;
                return 0;
            }
        }
    }
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

// Owns an open descriptor for the length of a scope.
class OpenFile {
public:
    explicit OpenFile(const char* name) : fd_(::open(name, O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

int runTicker(int argc, const char* const* argv, std::ostream& err) {
    if (argc < 2) {
        err << "usage: ticker INPUT-FILE (writes INPUT-FILE.tik)\n";
        return kExitFailure;
    }
    const std::string inputName = argv[1];
    try {
        // The whole input is read and checked before the output file exists.
        InputResult result;
        {
            OpenFile file(inputName.c_str());
            if (file.fd() < 0) {
                err << "ticker: cannot open " << inputName << ": " << std::strerror(errno) << "\n";
                return kExitFailure;
            }
            FdSource source(file.fd());
            result = readInput(source);
            if (source.error() != 0) {
                err << "ticker: cannot read " << inputName << ": " << std::strerror(source.error())
                    << "\n";
                return kExitFailure;
            }
        }
        if (result.problem != InputProblem::None) {
            err << "ticker: " << inputName << ": " << describe(result.problem) << "\n";
            return kExitFailure;
        }

        ReplacingFile output(inputName + ".tik");
        FdSink sink(output.fd(), output.target());
        writeEffect(result.input, sink);
        sink.flush();
        output.commit();
        return 0;
    } catch (const OutputError& e) {
        err << "ticker: " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << "ticker: " << inputName << ": out of memory\n";
    }
    return kExitFailure;
}

} // namespace ticker
