// The project's one way to replace a file: stream the new contents, then commit them.
#pragma once

#include "fileio/file_identity.h"

#include <optional>
#include <string>
#include <string_view>

// Replaces one file with new contents written in pieces. Until Commit succeeds the target is
// untouched; after it, the target holds exactly the bytes written. Every call gives nullopt on
// success or a one-line message naming the target (as given) and the reason; after the first
// failure every later call gives that failure again and nothing is ever committed.
//
// The object owns its open temporary file. Destroying it before a successful Commit removes
// the temporary and leaves the target as it was. One object replaces one file once; it is
// used from one thread.
//
// The rules, the same for every writer of the project:
// - Symbolic links are followed: the file a link leads to is replaced and the link stays. A
//   dangling link makes its target be created (its folder must exist).
// - An existing file keeps its permission bits and, where the writer may set it, its owner
//   and group; the set-user-id and set-group-id bits are never kept. A new file gets
//   0666 less the umask.
// - A file with several hard links is replaced by a new file under the given name only; the
//   other names keep the old contents. Open says so in Warning(), for the caller to pass on.
// - A folder is refused. A device, pipe or socket cannot be renamed over, so it is written in
//   place, without a temporary.
// - A name for an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written
//   through that descriptor as it stands: at its position, in its append mode, never
//   truncated or replaced, whatever file is behind it (`--export S /dev/stdout >> log`
//   appends to the log). Another process's descriptor is opened anew, a regular file behind
//   it for appending.
// - A regular file that is write-protected (no write permission for the writer, or no write
//   bit at all for a privileged one) is refused as read-only, although its folder would let
//   the rename replace it.
// - Extended attributes are kept, the access ACL among them, so the replacement has the old
//   file's ACL entries and mask; a new file does not keep an ACL that it inherited from the
//   folder where the old file had none. File capabilities (security.capability) are dropped
//   like the set-id bits. An attribute that cannot be set is named in Warning().
// - Durability: Commit flushes the new contents to the disk (fsync) before they take the
//   target's name, then flushes the folder, so after Commit returns, a power loss leaves the
//   new file; at any earlier moment it leaves the old file whole. No half-written target is
//   ever visible under the target's name.
// - No temporary is left behind by a failure, a destroyed replacer or a caught signal. On
//   Linux the contents go to an unnamed file (O_TMPFILE) in the target's folder, which a
//   kill -9 takes with it; it gets a name (the named temporaries' form) only for the instant
//   between its link and the rename over an existing target, so a kill -9 in that instant
//   leaves a named temporary. Elsewhere, or when the file system lacks unnamed files, the
//   temporary is named ".orlano-tmp-PID-XXXXXX" in the target's folder: failures and
//   destruction remove it, SIGINT, SIGTERM and SIGHUP remove it before the signal takes its
//   usual course, and Open removes the ones in its folder whose process is gone (left by
//   kill -9 or a power loss). The temporary's name does not depend on the target's, so
//   targets with names of up to the file system's limit work.
class FileReplacer {
public:
    // Where the new contents wait for the commit.
    enum class Temporary {
        kUnnamedWherePossible, // an unnamed file where the system has them, else a named one
        kNamed,                // always a named temporary (file systems that mishandle
                               // unnamed files; tests of the named path)
    };

    explicit FileReplacer(std::string target,
                          Temporary temporary = Temporary::kUnnamedWherePossible);
    ~FileReplacer(); // not committed: nothing of it remains on disk
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    // Before Commit: the target must still be this file (the one a FileUpdate read) when the
    // new contents take its name; otherwise Commit refuses and the target stays as it is.
    void RequireUnchanged(const FileIdentity& identity) { required_ = identity; }

    // Resolves the target and creates the temporary; the target is not touched.
    std::optional<std::string> Open();
    // Appends bytes; small pieces are gathered in a buffer of its own.
    std::optional<std::string> Write(std::string_view bytes);
    // The complete file takes the target's name, or nothing changes.
    std::optional<std::string> Commit();

    // After Open: a note for the user that does not stop the write (the hard-link rule
    // above), or an empty string.
    const std::string& Warning() const { return warning_; }
    const std::string& Target() const { return target_; }

private:
    enum class State { kNew, kOpen, kCommitted, kFailed };

    std::optional<std::string> Fail(const std::string& verb, int error);
    std::optional<std::string> FailWith(std::string message);
    std::optional<std::string> Flush();
    std::optional<std::string> OpenDescriptor(int descriptor);
    std::optional<std::string> KeepPermissions(const struct stat& info);
    void AddWarning(const std::string& note);
    std::optional<std::string> OpenTemporary(unsigned mode);
    std::optional<std::string> SyncFolder();
    void Discard();

    std::string target_; // as the caller gave it; used in every message
    Temporary temporary_;
    State state_ = State::kNew;
    std::string error_; // the first failure, repeated by every later call
    std::string warning_;
    std::string file_;   // the target after following links: what gets replaced
    std::string folder_; // file_'s folder, where the temporary lives
    int fd_ = -1;        // the temporary, or file_ itself when written in place
    bool inPlace_ = false;
    bool existed_ = false; // file_ existed at Open
    bool unnamed_ = false; // fd_ is an unnamed temporary with no name on disk
    std::string tempPath_; // the named temporary while it exists, else empty
    int signalSlot_ = -1;  // where tempPath_ is registered for the signal handler
    std::string buffer_;
    std::optional<FileIdentity> required_; // what the target must still be at the commit
};

// Opens `replacer`, writes `bytes` whole and commits: the one way a whole file in memory is
// written. `warning`, when given, receives the replacer's warning.
std::optional<std::string> ReplaceWith(FileReplacer& replacer, std::string_view bytes,
                                       std::string* warning = nullptr);
