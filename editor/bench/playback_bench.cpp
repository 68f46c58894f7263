// Times starting playback in the window: from the F5 key press (or F6 on the
// song's biggest module) to the first samples handed to the sound device.
// The device is the fake one, pulling 10 ms every 10 ms like a real one, so
// the figures hold on machines without sound.
//   bench_editor_playback SONG RUNS
//       loads SONG with the Load button, then prints one "name seconds" pair
//       a line, the best and the median of RUNS key presses:
//       f5_key / f6_key: how long the key press held the window's thread
//       f5_first / f6_first: key press to the first samples at the device
#include "audio/fake_audio_sink.h"
#include "editor/bench/bench_support.h"
#include "editor/composer_dlg.h"
#include "editor/playback_keys.h"
#include "editor/resources.h"
#include "song/song.h"
#include "window/list_box.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Figures {
    std::vector<double> key, first;
};

// Presses `key` `runs` times, each time waiting for the first samples, then
// stopping with F7.
bool Measure(CComposerDlg& dlg, PlaybackKeys& keys, Qt::Key key, int runs, Figures& out) {
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point pressed = Clock::now();
        QTest::keyClick(&dlg, key);
        const Clock::time_point returned = Clock::now();
        // The timeline is built off the window's thread; its start comes
        // through the event loop, which sleeps until then as the window's does.
        const Clock::time_point deadline = returned + std::chrono::seconds(30);
        while (keys.Preparing() && Clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const auto source = keys.Engine().CurrentSource();
        if (!keys.Engine().IsPlaying() || !source) {
            return false;
        }
        while (!source->FirstSamplesAt() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (!source->FirstSamplesAt()) {
            return false;
        }
        out.key.push_back(Seconds(returned - pressed));
        out.first.push_back(Seconds(*source->FirstSamplesAt() - pressed));
        QTest::keyClick(&dlg, Qt::Key_F7);
        QApplication::processEvents();
    }
    return true;
}

void Print(const char* name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%s_best %.6f\n%s_median %.6f\n", name, values.front(), name,
                values[values.size() / 2]);
}

int Run(const std::string& path, int runs) {
    OrlanoResources resources;
    PrintingBoxes boxes;
    FixedPathChooser chooser(path);
    SongDocument document;
    CComposerDlg dlg({resources, boxes, chooser}, document);
    FakeAudioSink::Options device;
    device.period = std::chrono::microseconds(10000);
    PlaybackKeys keys(dlg, std::make_unique<FakeAudioSink>(device));
    dlg.Open();
    dlg.activateWindow();
    if (!QTest::qWaitForWindowActive(&dlg)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 1;
    }
    dlg.findChild<QPushButton*>(QStringLiteral("loadButton"))->click();
    QApplication::processEvents();
    if (boxes.shown != 0) {
        return 1;
    }

    Figures song;
    if (!Measure(dlg, keys, Qt::Key_F5, runs, song)) {
        std::fprintf(stderr, "F5 played nothing\n");
        return 1;
    }
    const size_t songLines = keys.SongLines().size();

    // The biggest module, shown in the sequence list, for F6.
    const ModuleBucket* biggest = nullptr;
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(g_pSong->modules)) {
        if (biggest == nullptr || module.lines->Count() > biggest->lines->Count()) {
            biggest = &module;
        }
    }
    ListBox& modules = dlg.ModuleList();
    if (const int row = ModuleRow(modules, biggest->number); row != -1) {
        modules.scrollToItem(modules.item(row));
        QApplication::processEvents();
        QTest::mouseClick(modules.viewport(), Qt::LeftButton, Qt::NoModifier,
                          modules.visualItemRect(modules.item(row)).center());
    }
    QApplication::processEvents();
    Figures sequence;
    if (!Measure(dlg, keys, Qt::Key_F6, runs, sequence)) {
        std::fprintf(stderr, "F6 played nothing\n");
        return 1;
    }

    std::printf("song_lines %zu\nsequence_lines %d\n", songLines, dlg.SequenceList().GetCount());
    Print("f5_key", song.key);
    Print("f5_first", song.first);
    Print("f6_key", sequence.key);
    Print("f6_first", sequence.first);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_editor_playback SONG RUNS\n");
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlano"));
    return Run(argv[1], std::max(1, std::stoi(argv[2])));
}
