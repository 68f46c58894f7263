// The picture of a big song: its layout from the models and its redraw onto
// an image, each the best of five, as written and as the game plays it.
//   bench_plot SONG.ORL [WIDTH]
#include "cli/batch_song.h"
#include "picture/picture.h"
#include "picture/picture_view.h"
#include "plot/plot_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

namespace {

// Runs the work five times and keeps the shortest time, since other load on the machine tends to
// lengthen a run. The huge start value lets the first run replace it.
template <typename F> double BestMs(F&& work) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_plot SONG.ORL [WIDTH]\n");
        return 2;
    }
    // Qt picks its platform while the application object is built, so this must be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Text that does not start with a number becomes 0 here, and the view then raises it to
    // kMinWidth.
    const int width = argc > 2 ? std::atoi(argv[2]) : 1600;
    std::optional<BatchSong> song = LoadBatchSong(argv[1], std::cerr);
    if (!song) {
        return 1;
    }
    for (bool asGame : {false, true}) {
        PictureOptions options;
        options.asGame = asGame;
        Picture picture;
        // Each run overwrites picture, so the last run's result is the one checked and drawn
        // below.
        const double layout =
            BestMs([&] { picture = MakePicture(song->document.order, song->modules, options); });
        if (!picture.error.empty()) {
            std::fprintf(stderr, "%s\n", picture.error.c_str());
            return 1;
        }
        size_t notes = 0;
        for (const PictureRow& row : picture.rows) {
            notes += row.notes.size() + row.drums.size();
        }
        const PictureView view(picture, width);
        // Sized from the view and not from the argument, as the view may have clamped the width.
        QImage image(view.Width(), view.Height(), QImage::Format_RGB32);
        const double redraw = BestMs([&] {
            // The painter lives inside the timed work, so it lets go of the image before the next
            // run starts another painter on it.
            QPainter painter(&image);
            PaintPicture(painter, picture, view);
        });
        // A window's view: a tenth of the song, as after zooming in.
        const PictureView zoomed(picture, width, 0, std::max<uint64_t>(picture.ticks / 10, 1));
        // Width and rows match the whole view's, so the height does too and the same image serves.
        const double zoomedRedraw = BestMs([&] {
            QPainter painter(&image);
            PaintPicture(painter, picture, zoomed);
        });
        std::printf("%s: %zu lines, %zu bars in %zu rows, %d x %d: layout %.1f ms, redraw %.1f ms "
                    "(whole song), %.1f ms (a tenth of it)\n",
                    asGame ? "as written and as the game plays it" : "as written",
                    picture.lines.size(), notes, picture.rows.size(), view.Width(), view.Height(),
                    layout, redraw, zoomedRedraw);
    }
    return 0;
}
