/*
 * Turns the arguments of --plot into one image file and one line of report. The arguments are read
 * in a single pass, then checked against each other, and only then is the song loaded, laid out as
 * a picture, mapped by a view and written. A step that fails ends the command early, so the report
 * on out appears only after the plot has been written without a problem.
 */
#include "plot/plot_command.h"

#include "cli/batch_song.h"
#include "cli/usage_error.h"
#include "picture/picture.h"
#include "picture/picture_view.h"
#include "plot/plot_painter.h"

#include <cstdio>
#include <optional>

namespace {

constexpr int32_t kDefaultWidth = 1600;

// A tick: a whole decimal number of at most 15 digits, so far past any
// song's length and never overflowing.
std::optional<uint64_t> TickOf(const std::string& text) {
    // Empty text must be refused here, as the loop below would turn it into 0.
    if (text.empty() || text.size() > 15) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // For "120" the value goes 1, 12, 120; a sign or a space has already been refused.
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

std::string SecondsText(uint64_t ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", TicksToSeconds(ticks));
    return text;
}

} // namespace

int RunPlotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    PictureOptions options;
    bool cycleGiven = false;
    int32_t width = kDefaultWidth;
    std::optional<uint64_t> from;
    std::optional<uint64_t> to;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option at the end of the list has no value and gets the same message as a bad one.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--as-game") {
            options.asGame = true;
        } else if (arg == "--cycle") {
            const std::optional<int> cycle =
                hasValue ? WholeNumberIn(args[i + 1], 1, 255) : std::nullopt;
            if (!cycle) {
                return UsageError("--cycle for --plot takes a whole number from 1 to 255", err);
            }
            options.settings.objectCycle = *cycle;
            // Kept apart because the number in objectCycle does not tell whether the option was
            // given.
            cycleGiven = true;
            ++i;
        } else if (arg == "--width") {
            const std::optional<int> pixels =
                hasValue
                    ? WholeNumberIn(args[i + 1], PictureView::kMinWidth, PictureView::kMaxWidth)
                    : std::nullopt;
            if (!pixels) {
                return UsageError("--width for --plot takes a whole number of pixels from " +
                                      std::to_string(PictureView::kMinWidth) + " to " +
                                      std::to_string(PictureView::kMaxWidth),
                                  err);
            }
            width = *pixels;
            ++i;
        } else if (arg == "--from" || arg == "--to") {
            // Both options share this branch; when one is repeated, the last value wins.
            const std::optional<uint64_t> tick = hasValue ? TickOf(args[i + 1]) : std::nullopt;
            if (!tick) {
                return UsageError(arg + " for --plot takes a whole number of ticks", err);
            }
            (arg == "--from" ? from : to) = *tick;
            ++i;
        } else if (IsOption(arg)) {
            return UsageError("unknown option " + arg + " for --plot", err);
        } else {
            paths.push_back(arg);
        }
    }
    // Order counts: the song comes first, the image second.
    if (paths.size() != 2) {
        return UsageError("--plot takes a song file and a PNG or SVG file", err);
    }
    const std::optional<PlotFormat> format = PlotFormatOf(paths[1]);
    if (!format) {
        return UsageError("--plot writes a file whose name ends in .png or .svg, not " + paths[1],
                          err);
    }
    // Checked after the loop, so --cycle may stand before --as-game.
    if (cycleGiven && !options.asGame) {
        return UsageError("--cycle for --plot goes with --as-game", err);
    }
    // With --from alone, the end would become 0 below and the view would show the whole picture
    // instead of a stretch.
    if (from.has_value() != to.has_value()) {
        return UsageError("--from and --to for --plot go together", err);
    }
    // Equal ticks are refused too: the view would take 200 to 200 as a request for the whole
    // picture.
    if (from && *from >= *to) {
        return UsageError("--from for --plot must come before --to", err);
    }
    const std::string& songPath = paths[0];
    const std::string& outPath = paths[1];
    std::optional<BatchSong> song = LoadSongToWrite(songPath, outPath, err);
    if (!song) {
        return 1;
    }
    const Picture picture = MakePicture(song->document.order, song->modules, options);
    if (!picture.error.empty()) {
        err << "Orlano: " << songPath << ": " << picture.error << '\n';
        return 1;
    }
    // Without a stretch both become 0, which the view reads as the whole picture.
    const PictureView view(picture, width, from.value_or(0), to.value_or(0));
    std::string warning;
    if (auto problem = WritePlot(outPath, *format, picture, view, &warning)) {
        err << "Orlano: " << *problem << '\n';
        return 1;
    }
    PrintWarning(warning, err);
    // The range is read back from the view, as the whole picture's end is settled there.
    out << outPath << ": " << view.Width() << " x " << view.Height() << " pixels, ticks "
        << view.From() << " to " << view.To() << " (" << SecondsText(view.To() - view.From())
        << ") of " << picture.lines.size() << " lines";
    if (options.asGame) {
        // With asGame set, row 0 is the written one and row 1 the game's, whose drops are counted
        // here.
        out << ", " << picture.rows[1].drops.size() << " dropped as the game plays the export";
    }
    out << '\n';
    return 0;
}
