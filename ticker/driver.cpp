#include "driver.h"

#include "effects.h"
#include "output_file.h"
#include "ticker_input.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>

namespace ticker {
namespace {

std::string reason(int error) {
    return std::generic_category().message(error);
}

// Owns a C stream opened for binary reading for the length of a scope, and reads it as the
// input reader's byte source; a failed read ends the input and is remembered.
class InputFile : public ByteSource {
public:
    explicit InputFile(const std::string& name) {
        errno = 0;
        file_ = std::fopen(name.c_str(), "rb");
        if (file_ == nullptr)
            error_ = errno != 0 ? errno : ENOENT;
    }
    ~InputFile() override {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    int error() const { return error_; }

    std::size_t read(char* buffer, std::size_t size) override {
        errno = 0;
        const std::size_t n = std::fread(buffer, 1, size, file_);
        if (n == 0 && std::ferror(file_))
            error_ = errno != 0 ? errno : EIO;
        return n;
    }

private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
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
            InputFile file(inputName);
            if (!file.isOpen()) {
                err << "ticker: cannot open " << inputName << ": " << reason(file.error()) << "\n";
                return kExitFailure;
            }
            result = readInput(file);
            if (file.error() != 0) {
                err << "ticker: cannot read " << inputName << ": " << reason(file.error()) << "\n";
                return kExitFailure;
            }
        }
        if (result.problem != InputProblem::None) {
            err << "ticker: " << inputName << ": " << describe(result.problem) << "\n";
            return kExitFailure;
        }

        ReplacingFile output(inputName + ".tik");
        FileSink sink(output.file(), output.target());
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
