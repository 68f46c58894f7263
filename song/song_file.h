// The song file and the text export: formats on strings, plus the file
// operations that tie them to a chooser and the disk.
//
// Song file (text, CR LF after every record):
//   S                      number of song entries
//   n1 n2 ... nS           each followed by one space
//   M                      number of modules
//   M times: "L N", then L lines each "text ~!"
// The reader takes white-space separated items; a line record ends at the
// first word that begins with "~!".
#pragma once

#include "song.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a file chooser is asked for. The filter is one entry: a description
// and a pattern ("*.ORL", or "*.TXT;*.*;" for several).
struct FileRequest {
    std::string title;
    std::string filterDescription;
    std::string filterPattern;
    int maxPathLength = 260; // longest path the chooser may answer
    bool mustExist = false;  // the file itself must exist (opening)
    bool forSaving = false;  // a new name is accepted; its folder must exist
};

const FileRequest& SaveFileRequest();   // "Orlano - Save Orl File"
const FileRequest& LoadFileRequest();   // "Orlano - Load Orl File"
const FileRequest& ExportFileRequest(); // "Orlano - Export to TXT file"

// Asks the user for a path; the window gives it a face, tests script it.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path, used exactly as given (no extension is added), or
    // nullopt when the user cancelled.
    virtual std::optional<std::string> Choose(const FileRequest& request) = 0;
};

// A chooser that always answers the same path: for paths given on the
// command line.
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

// The song order as module numbers: the leading number of each entry.
std::vector<int32_t> SongOrder(const ListWidget& songList);

// The exact bytes of a song file for this song and order.
std::string FormatSongFile(const Song& song, const std::vector<int32_t>& order);

// A song file read completely; `song` holds the modules in file order.
struct SongFileContents {
    std::vector<int32_t> order;
    std::unique_ptr<Song> song;
};

// Parses a whole song file. On failure gives nullopt and sets `error` to the
// problem with its line and item number (the caller adds the file name).
// Counts are checked against the items actually present, never trusted for
// allocation.
std::optional<SongFileContents> ParseSongFile(std::string_view bytes, std::string& error);

// The exact bytes of the export: for each order entry, the lines of the first
// module with that number; entries that name no module add nothing.
// Linear in the size of the output.
std::string FormatExport(const Song& song, const std::vector<int32_t>& order);
