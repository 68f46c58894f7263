// Times the music window on a big song: from a line committed in the
// sequence list (a click on another entry) to the picture made again and
// painted, as written and as the game plays it; its parts (making the
// picture, painting it); a repaint zoomed to a tenth of the song; and one
// frame of the playhead, which paints over the kept drawing.
//   bench_editor_music SONG [RUNS]
//       prints one "name milliseconds" pair a line, the best and the median
//       of RUNS (5 unless given)
#include "editor/bench/bench_support.h"
#include "editor/composer_dlg.h"
#include "editor/music_window.h"
#include "editor/resources.h"
#include "song/file_chooser.h"
#include "song/song.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Print(const std::string& name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s_best %.2f\n%s_median %.2f\n", name.c_str(), ms.front(), name.c_str(),
                ms[ms.size() / 2]);
}

std::vector<double> Times(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

void ClickEntry(ListBox& list, int row) {
    list.scrollToItem(list.item(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualItemRect(list.item(row)).center());
}

int Run(const std::string& path, int runs) {
    OrlanoResources resources;
    PrintingBoxes boxes;
    FixedPathChooser chooser(path);
    SongDocument document;
    CComposerDlg dlg({resources, boxes, chooser}, document);
    dlg.Open();
    dlg.findChild<QPushButton*>(QStringLiteral("loadButton"))->click();
    QApplication::processEvents();
    if (boxes.shown != 0) {
        return 1;
    }
    ClickEntry(dlg.ModuleList(), 0);
    ClickEntry(dlg.SequenceList(), 0);
    dlg.ShowMusicWindow();
    MusicWindow& music = *dlg.Music();
    music.resize(1600, 700);
    if (!QTest::qWaitForWindowExposed(&music)) {
        std::fprintf(stderr, "the music window was not shown\n");
        return 1;
    }
    QApplication::processEvents();
    std::printf("lines %zu\nsurface %dx%d\n", music.CurrentPicture().lines.size(),
                music.Surface().width(), music.Surface().height());

    int row = 0;
    int commits = 0;
    // Notes other than the line's own each time a line is committed.
    const auto newNotes = [&] { return QString(1 + ++commits % 30, u'c'); };
    for (const bool asGame : {false, true}) {
        music.SetAsGame(asGame);
        music.Fit();
        QApplication::processEvents();
        const std::string mode = asGame ? "as_game" : "as_written";
        // The user's click on another sequence entry commits the line in
        // edit; the window makes its picture on the next turn of the loop.
        // With a change: the box holds other notes each time.
        Print(mode + "_commit_changed_to_painted", Times(runs, [&] {
                  dlg.LineBox().setText(newNotes());
                  row = (row + 1) % 2;
                  ClickEntry(dlg.SequenceList(), row);
                  QApplication::processEvents();
                  music.Surface().repaint();
              }));
        // Without one: the line is selected and left as it was.
        Print(mode + "_commit_unchanged_to_painted", Times(runs, [&] {
                  row = (row + 1) % 2;
                  ClickEntry(dlg.SequenceList(), row);
                  QApplication::processEvents();
                  music.Surface().repaint();
              }));
        Print(mode + "_make_picture", Times(runs, [&] {
                  dlg.LineBox().setText(newNotes());
                  row = (row + 1) % 2;
                  ClickEntry(dlg.SequenceList(), row); // a change, for the next call
                  music.Rebuild();
              }));
        Print(mode + "_paint_whole", Times(runs, [&] {
                  music.Fit();
                  music.Surface().repaint();
              }));
        music.ZoomBy(10, music.View().PlotLeft());
        Print(mode + "_paint_tenth", Times(runs, [&] {
                  music.ScrollTo(music.View().From() + 1);
                  music.Surface().repaint();
              }));
        Print(mode + "_playhead_frame", Times(runs, [&] { music.Surface().repaint(); }));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_editor_music SONG [RUNS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    return Run(argv[1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
}
