// Times the window on a big song: the Load button (read, parse, fill the
// lists, first paint) and showing and leaving a module of many lines.
//   bench_editor_window make SONG MODULES LINES BIGLINES
//       writes SONG: MODULES modules and LINES lines in all, the last module
//       holding BIGLINES of them; the song list names every module once
//   bench_editor_window run SONG
//       prints the seconds of each step, one "name seconds" pair a line;
//       "reload" is a second Load on top of the loaded song
#include "editor/bench/bench_support.h"
#include "editor/composer_dlg.h"
#include "editor/resources.h"
#include "fileio/file_io.h"
#include "song/song.h"
#include "song/song_file.h"
#include "window/list_box.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lets the window do the work a user would wait for: layout and painting.
void Settle(QWidget& window) {
    QApplication::processEvents();
    window.repaint();
    QApplication::processEvents();
}

int Make(const std::string& path, int modules, int lines, int bigLines) {
    const char* notes[] = {"t+c-dq.e#x", "w3.gab!", "s012456789", "i+c+c+c-c-c-c", "h.x q33 c"};
    Song song(Song::NoModules{});
    std::vector<int32_t> order;
    const int rest = lines - bigLines;
    for (int m = 1; m <= modules; ++m) {
        const int count =
            m == modules ? bigLines : rest / (modules - 1) + (m <= rest % (modules - 1) ? 1 : 0);
        auto* module = new ModuleBucket(m);
        for (int l = 0; l < count; ++l) {
            module->lines->Append(
                new LineBucket("#PLAY " + std::string(notes[(m + l) % 5]) + std::to_string(l)));
        }
        song.modules.Append(module);
        order.push_back(m);
    }
    if (auto error = WriteFileAtomically(path, FormatSongFile(song, order))) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    return 0;
}

int Run(const std::string& path) {
    OrlanoResources resources;
    PrintingBoxes boxes;
    FixedPathChooser chooser(path);
    SongDocument document;
    CComposerDlg dlg({resources, boxes, chooser}, document);
    dlg.Open();
    Settle(dlg);

    auto start = std::chrono::steady_clock::now();
    dlg.findChild<QPushButton*>(QStringLiteral("loadButton"))->click();
    const double load = Since(start);
    start = std::chrono::steady_clock::now();
    Settle(dlg);
    const double paint = Since(start);
    if (boxes.shown != 0 || g_pSong->modules.Count() == 0) {
        return 1;
    }

    // The last module in the file is the big one; find its entry.
    ListBox& modules = dlg.ModuleList();
    int32_t last = 0;
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(g_pSong->modules)) {
        last = module.number;
    }
    const int bigRow = ModuleRow(modules, last);
    const auto clickEntry = [&](int row) {
        modules.scrollToItem(modules.item(row));
        Settle(dlg);
        const auto clickStart = std::chrono::steady_clock::now();
        QTest::mouseClick(modules.viewport(), Qt::LeftButton, Qt::NoModifier,
                          modules.visualItemRect(modules.item(row)).center());
        Settle(dlg);
        return Since(clickStart);
    };
    const double show = clickEntry(bigRow);
    const int shownLines = dlg.SequenceList().GetCount();
    const double leave = clickEntry(bigRow == 0 ? 1 : 0); // commits the big module, shows another

    // Loading again empties lists of 20,000 entries one entry at a time.
    start = std::chrono::steady_clock::now();
    dlg.findChild<QPushButton*>(QStringLiteral("loadButton"))->click();
    Settle(dlg);
    const double reload = Since(start);

    std::printf("modules %d\nsong_entries %d\nshown_lines %d\n", modules.GetCount(),
                dlg.SongList().GetCount(), shownLines);
    std::printf("load %.4f\npaint %.4f\nshow %.4f\nleave %.4f\nreload %.4f\n", load, paint, show,
                leave, reload);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 6) {
        return Make(argv[2], std::stoi(argv[3]), std::stoi(argv[4]), std::stoi(argv[5]));
    }
    if (mode == "run" && argc == 3) {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Orlano"));
        return Run(argv[2]);
    }
    std::fprintf(stderr, "usage: bench_editor_window make SONG MODULES LINES BIGLINES\n"
                         "       bench_editor_window run SONG\n");
    return 2;
}
