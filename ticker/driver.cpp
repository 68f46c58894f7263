#include "driver.h"

#include "effects.h"
#include "output_file.h"
#include "ticker_input.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>

namespace {

std::string Reason(int error) {
    return std::generic_category().message(error);
}

// Owns a C stream opened for binary reading for the length of a scope, and reads it as the
// input reader's byte source; a failed read ends the input and is remembered.
class InputFile : public ByteSource {
public:
    explicit InputFile(const std::string& name) {
        errno = 0;
        file_ = std::fopen(name.c_str(), "rb");
        if (file_ == nullptr) {
            error_ = errno != 0 ? errno : ENOENT;
        }
    }
    ~InputFile() override {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    int Error() const { return error_; }

    std::size_t Read(char* buffer, std::size_t size) override {
        errno = 0;
        const std::size_t n = std::fread(buffer, 1, size, file_);
        if (n == 0 && std::ferror(file_)) {
            error_ = errno != 0 ? errno : EIO;
        }
        return n;
    }

private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

// Reads and checks the whole input; on failure reports it on err and gives false.
bool ReadInputFile(const std::string& inputName, InputResult& result, std::ostream& err) {
    InputFile file(inputName);
    if (!file.IsOpen()) {
        err << "ticker: cannot open " << inputName << ": " << Reason(file.Error()) << "\n";
        return false;
    }
    result = ReadTickerInput(file);
    if (file.Error() != 0) {
        err << "ticker: cannot read " << inputName << ": " << Reason(file.Error()) << "\n";
        return false;
    }
    if (result.problem != InputProblem::None) {
        err << "ticker: " << inputName << ": " << DescribeInputProblem(result.problem) << "\n";
        return false;
    }
    return true;
}

// Writes the effect's lines to target through a file that replaces it only when complete.
std::optional<std::string> WriteOutput(const TickerInput& input, const std::string& target) {
    ReplacingFile output(target);
    if (auto error = output.Open()) {
        return error;
    }
    FileSink sink(output.File(), output.Target());
    WriteEffect(input, sink);
    if (auto error = sink.Flush()) {
        return error;
    }
    return output.Commit();
}

} // namespace

int RunTicker(int argc, const char* const* argv, std::ostream& err) {
    if (argc < 2) {
        err << "usage: ticker INPUT-FILE (writes INPUT-FILE.tik)\n";
        return kTickerExitFailure;
    }
    const std::string inputName = argv[1];
    // Memory is bounded by the message, but a message can be larger than the machine allows.
    try {
        // The whole input is read and checked before the output file exists.
        InputResult result;
        if (!ReadInputFile(inputName, result, err)) {
            return kTickerExitFailure;
        }
        if (auto error = WriteOutput(result.input, inputName + ".tik")) {
            err << "ticker: " << *error << "\n";
            return kTickerExitFailure;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        err << "ticker: " << inputName << ": out of memory\n";
    }
    return kTickerExitFailure;
}
