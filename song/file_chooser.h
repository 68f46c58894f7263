// Asking for a file and telling how a file operation ended: the interface
// between file commands and whoever answers them (a dialog in the window, a
// fixed path in a benchmark, a script in tests).
#pragma once

#include <optional>
#include <string>
#include <utility>

// What a file chooser is asked for. The filter is one entry: a description
// and a pattern ("*.ORL", or "*.TXT;*.*;" for several).
struct FileRequest {
    std::string title;
    std::string filterDescription;
    std::string filterPattern;
    int maxPathLength = 260; // longest path the chooser may answer
    bool mustExist = false;  // the file itself must exist (opening)
    bool forSaving = false;  // a new name is accepted; its folder must exist
    // A file to start from: the chooser opens in its folder and proposes its
    // name. Empty: no proposal.
    std::string proposedPath;
};

// Asks the user for a path; the window gives it a face, tests script it.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path, used exactly as given (no extension is added), or
    // nullopt when the user cancelled.
    virtual std::optional<std::string> Choose(const FileRequest& request) = 0;
};

// A chooser that always answers the same path: for runs that click the
// window's file buttons without a user (the benchmarks). Code that knows its
// path reads it directly instead.
class FixedPathChooser : public FileChooser {
public:
    explicit FixedPathChooser(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> Choose(const FileRequest&) override { return path_; }

private:
    std::string path_;
};

// How a file operation ended. `error` names the file and the problem.
struct Outcome {
    enum Status { kCancelled, kDone, kFailed };
    Status status = kCancelled;
    std::string error;
    std::string warning; // after success: a note for the user, such as a hard link split off

    bool Done() const { return status == kDone; }
    static Outcome Cancelled() { return {kCancelled, {}, {}}; }
    static Outcome Success() { return {kDone, {}, {}}; }
    static Outcome Failure(std::string message) { return {kFailed, std::move(message), {}}; }
};
