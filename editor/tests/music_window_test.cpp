// The picture of the music in its window beside the editor: the window
// menu's entry, clicks on bars that select their module and line in the
// editor, a picture that follows every store, zoom and scroll, and the
// playhead while a fake sound device plays.
#include "audio/fake_audio_sink.h"
#include "audio/sample_source.h"
#include "clock/game_clock.h"
#include "editor/composer_dlg.h"
#include "editor/music_window.h"
#include "editor/playback_keys.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"
#include "editor/tests/gui_fixture.h"
#include "song/song.h"
#include "sound/synth.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <chrono>
#include <memory>
#include <thread>

using Entries = std::vector<std::string>;

namespace {

// Order 1 2 3. Every note of it has a pitch of its own, so a bar names its
// line: module 1 is c d e (rows 24, 26, 28 of octave 3), module 2 a title,
// f, a rest and g, module 3 a drum and a.
const std::string kSong = "3\r\n"
                          "1 2 3 \r\n"
                          "3\r\n"
                          "3 1\r\n"
                          "#PLAY qc ~!\r\n"
                          "#PLAY qd ~!\r\n"
                          "#PLAY qe ~!\r\n"
                          "4 2\r\n"
                          "'the second ~!\r\n"
                          "#PLAY hf ~!\r\n"
                          "#PLAY qx ~!\r\n"
                          "#PLAY qg ~!\r\n"
                          "2 3\r\n"
                          "#PLAY q0 ~!\r\n"
                          "#PLAY qa ~!\r\n";
constexpr uint64_t kSongTicks = 8 * 3 + 16 + 8 + 8 + 8 + 8; // 72

// Long enough to watch: module 1 plays 2 x 32 whole notes (about 112 s),
// module 2 five quarters (2.2 s).
const std::string kLongSong = "2\r\n"
                              "1 2 \r\n"
                              "2\r\n"
                              "2 1\r\n"
                              "#PLAY w" +
                              std::string(32, 'c') +
                              " ~!\r\n"
                              "#PLAY w" +
                              std::string(32, 'd') +
                              " ~!\r\n"
                              "1 2\r\n"
                              "#PLAY qefgab ~!\r\n";
constexpr uint64_t kLongSongTicks = 2 * 32 * 32 + 5 * 8;

int32_t Row(char note, int octave = 3) {
    const std::string names = "c d ef g a b";
    return (octave - 1) * 12 + static_cast<int32_t>(names.find(note));
}

double TicksOfSamples(double samples) {
    return samples * (static_cast<double>(kTimerChipCentihertz) / 100.0) /
           (static_cast<double>(kTimerChipCountsPerTick) * kSampleRate);
}

} // namespace

class MusicWindowTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    std::unique_ptr<PlaybackKeys> keys;
    FakeAudioSink* fake = nullptr; // owned by keys' engine

    MusicWindow& OpenMusic() {
        MenuEntry("Show the Music");
        MusicWindow* music = dlg->Music();
        if (music == nullptr) {
            qFatal("Show the Music... opened no window");
        }
        music->resize(900, 500);
        if (!QTest::qWaitForWindowExposed(music)) {
            qFatal("the music window was never shown");
        }
        return *music;
    }
    // The surface point at the middle of a bar on `row`.
    static QPoint PointOf(const MusicWindow& music, size_t row, double tick, double pitch) {
        const PictureView view = music.View();
        return QPoint(static_cast<int>(view.TickToX(tick)),
                      static_cast<int>(view.PitchToY(row, pitch)) - music.VerticalOffset());
    }
    // The first bar of the written row on pitch row `pitch`; one that
    // starts at UINT64_MAX when there is none.
    static NoteBar BarOn(const MusicWindow& music, int32_t pitch) {
        for (const NoteBar& bar : music.CurrentPicture().rows.at(0).notes) {
            if (bar.pitch == pitch) {
                return bar;
            }
        }
        return {UINT64_MAX, UINT64_MAX, pitch, kNoLine};
    }
    static double Middle(uint64_t start, uint64_t end) {
        return (static_cast<double>(start) + static_cast<double>(end)) / 2;
    }
    void ClickBar(MusicWindow& music, int32_t pitch) {
        const NoteBar bar = BarOn(music, pitch);
        QTest::mouseClick(&music.Surface(), Qt::LeftButton, Qt::NoModifier,
                          PointOf(music, 0, Middle(bar.start, bar.end), bar.pitch));
    }
    void UseRealTimeDevice() {
        keys.reset();
        FakeAudioSink::Options options;
        options.period = std::chrono::microseconds(10000); // 10 ms of samples every 10 ms
        auto sink = std::make_unique<FakeAudioSink>(std::move(options));
        fake = sink.get();
        keys = std::make_unique<PlaybackKeys>(*dlg, std::move(sink));
    }
    std::string ShownModule() const {
        return dlg->CurModule() < 0 ? std::string() : TextAt(dlg->ModuleList(), dlg->CurModule());
    }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Orlano")); }
    void init() {
        OpenWindow();
        LoadSong(kSong);
    }
    void cleanup() {
        keys.reset();
        CloseWindow();
    }

    void theMenuEntryOpensOneWindowBesideTheEditor() {
        const QRect editorBefore = dlg->geometry();
        MusicWindow& music = OpenMusic();
        QVERIFY(music.isWindow());
        QVERIFY(!music.isModal());
        QVERIFY(!music.frameGeometry().intersects(dlg->frameGeometry()));
        QCOMPARE(dlg->geometry(), editorBefore); // the editor's layout stays
        // Chosen again, the same window comes to the front.
        MenuEntry("Show the Music");
        QCOMPARE(dlg->Music(), &music);
        QCOMPARE(dlg->findChildren<MusicWindow*>().size(), 1);
        // Closed, it goes; the entry then opens a new one.
        music.close();
        QTRY_VERIFY(dlg->Music() == nullptr);
        MenuEntry("Show the Music");
        QVERIFY(dlg->Music() != nullptr);
        QVERIFY(dlg->Music()->isVisible());
        // The editor's keys and clicks still work while it is open.
        ShowModule("02");
        QCOMPARE(EntriesOf(dlg->SequenceList()).size(), size_t{4});
    }

    void itTakesClicksWhileTheEditorRunsModal() {
        // The program runs the editor in its own modal loop, which blocks
        // every window but its own children.
        dlg.reset();
        SongDocument song;
        CComposerDlg modal(ComposerServices{resources, boxes, chooser}, song);
        int32_t selected = -1;
        QTimer::singleShot(0, &modal, [&] {
            LoadSongInto(modal, kSong, "modal.orl");
            modal.ShowMusicWindow();
            MusicWindow& music = *modal.Music();
            music.resize(900, 500); // the whole picture in view
            if (QTest::qWaitForWindowExposed(&music)) {
                // Through the window, as the window system's clicks come,
                // which a modal loop's blocking would stop.
                const QPoint at = music.Surface().mapTo(&music, PointOf(music, 0, 52, Row('g')));
                QTest::mouseClick(music.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
                selected = modal.CurLine();
            }
            modal.EndDialog(kCommandCancel);
        });
        modal.DoModal();
        QCOMPARE(selected, 3);
    }

    // Where the song's lines sound, worked out by hand: module 1's c d e
    // from tick 0, 8 ticks each; module 2's f from 24 (16 ticks), its rest
    // from 40, g from 48; module 3's drum from 56, a from 64.
    void aClickSelectsTheModuleAndLineThere_data() {
        QTest::addColumn<double>("tick");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("line");
        const double drums = (kDrumLaneTop + kDrumLaneBottom) / 2;
        QTest::newRow("first module, first line") << 4.0 << double(Row('c')) << "01" << 0;
        QTest::newRow("first module, last line") << 20.0 << double(Row('e')) << "01" << 2;
        QTest::newRow("a bar's end") << 23.5 << double(Row('e')) << "01" << 2;
        QTest::newRow("after a title line") << 32.0 << double(Row('f')) << "02" << 1;
        QTest::newRow("a rest, where it sounds") << 44.0 << double(Row('c', 6)) << "02" << 2;
        QTest::newRow("after a rest") << 52.0 << double(Row('g')) << "02" << 3;
        QTest::newRow("a drum, in the drum lane") << 60.0 << drums << "03" << 0;
        QTest::newRow("after a drum") << 68.0 << double(Row('a')) << "03" << 1;
    }
    void aClickSelectsTheModuleAndLineThere() {
        QFETCH(double, tick);
        QFETCH(double, pitch);
        QFETCH(QString, module);
        QFETCH(int, line);
        MusicWindow& music = OpenMusic();
        QCOMPARE(music.CurrentPicture().ticks, kSongTicks);
        QTest::mouseClick(&music.Surface(), Qt::LeftButton, Qt::NoModifier,
                          PointOf(music, 0, tick, pitch));
        QCOMPARE(ShownModule(), module.toStdString());
        QCOMPARE(TextAt(dlg->ModuleList(), dlg->ModuleList().GetCurSel()), module.toStdString());
        QCOMPARE(EntriesOf(dlg->SequenceList()), ModuleLines(LeadingNumber(module.toStdString())));
        QCOMPARE(dlg->SequenceList().GetCurSel(), line);
        QCOMPARE(dlg->CurLine(), line); // in edit, the box showing its notes
        QCOMPARE(dlg->LineBox().Bytes(), TextAt(dlg->SequenceList(), line).substr(6));
    }

    void aClickInTheShownModuleCommitsTheBoxAsTheListsClickWould() {
        MusicWindow& music = OpenMusic();
        ShowModule("02");
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes("ic");
        // Module 2's g: the line in edit takes the box, as a click on the
        // sequence list's entry does, and the module is not shown afresh.
        ClickBar(music, Row('g'));
        QCOMPARE(dlg->CurLine(), 3);
        QCOMPARE(TextAt(dlg->SequenceList(), 1), std::string("#PLAY ic"));
        // A click on module 1's bar then stores module 2 as a module switch does.
        QTRY_COMPARE(BarOn(music, Row('c')).end - BarOn(music, Row('c')).start, uint64_t{8});
        ClickBar(music, Row('d'));
        QCOMPARE(ShownModule(), std::string("01"));
        QCOMPARE(dlg->CurLine(), 1);
        QCOMPARE(ModuleLines(2), (Entries{"'the second", "#PLAY ic", "#PLAY qx", "#PLAY qg"}));
    }

    void aClickOutsideTheRowsChangesNothing() {
        MusicWindow& music = OpenMusic();
        ShowModule("02");
        ClickEntry(dlg->SequenceList(), 1);
        const PictureView view = music.View();
        const int x = static_cast<int>(view.TickToX(30));
        for (const double y : {view.Modules().top + 2, view.Scale().top + 2}) {
            QTest::mouseClick(&music.Surface(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(x, static_cast<int>(y) - music.VerticalOffset()));
            QCOMPARE(ShownModule(), std::string("02"));
            QCOMPARE(dlg->CurLine(), 1);
            QCOMPARE(dlg->SequenceList().GetCurSel(), 1);
        }
    }

    void thePictureFollowsEveryStore() {
        MusicWindow& music = OpenMusic();
        // A line committed: the box's notes become the line in edit when
        // another line is selected, and the picture has them.
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        TypeNotes("wc");
        ClickEntry(dlg->SequenceList(), 1);
        QTRY_COMPARE(music.CurrentPicture().ticks, kSongTicks + 24);
        QCOMPARE(BarOn(music, Row('c')).end, uint64_t{32});
        QCOMPARE(BarOn(music, Row('d')).start, uint64_t{32});
        // Save stores the box into the line in edit.
        TypeNotes("+d");
        Answer(Path("saved.orl"));
        Click("saveButton");
        QTRY_COMPARE(BarOn(music, Row('d', 4)).start, uint64_t{32});
        QCOMPARE(music.CurrentPicture().ticks, kSongTicks + 24 - 7); // "+d" lasts 1 tick
        // A song entry added: its module's band comes at the end.
        ClickEntry(dlg->ModuleList(), 1); // 02
        ClickEntry(dlg->SongList(), 2);
        Click("addToSongButton");
        QTRY_COMPARE(music.CurrentPicture().modules.size(), size_t{4});
        QCOMPARE(music.CurrentPicture().modules.back().module, 2);
        QCOMPARE(music.CurrentPicture().modules.back().title, std::string("the second"));
        // Move Down in the shown module: f goes after the rest. Module 1
        // lasts 32 + 1 + 8 ticks now.
        QCOMPARE(BarOn(music, Row('f')).start, uint64_t{41});
        ClickEntry(dlg->SequenceList(), 1);
        Click("moveDownButton");
        QTRY_COMPARE(BarOn(music, Row('f')).start, uint64_t{49});
        // A song loaded: the picture is the new song's.
        LoadSong(kLongSong);
        QTRY_COMPARE(music.CurrentPicture().modules.size(), size_t{2});
        QCOMPARE(music.CurrentPicture().ticks, kLongSongTicks);
    }

    void zoomAndScrollMoveTheStretchShown() {
        LoadSong(kLongSong);
        MusicWindow& music = OpenMusic();
        const uint64_t ticks = music.CurrentPicture().ticks;
        QVERIFY(music.Fitted());
        QCOMPARE(music.View().From(), uint64_t{0});
        QCOMPARE(music.View().To(), ticks);
        // Ctrl++ from the keyboard: a smaller stretch about the middle.
        music.activateWindow();
        QTest::keyClick(&music.Surface(), Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(!music.Fitted());
        const uint64_t span = music.View().To() - music.View().From();
        QVERIFY2(span < ticks * 2 / 3 && span > ticks / 2, qPrintable(QString::number(span)));
        // The wheel keeps the tick under the mouse where it is.
        const PictureView before = music.View();
        const double x = before.PlotLeft() + 0.25 * (before.PlotRight() - before.PlotLeft());
        const double underMouse = before.XToTick(x);
        QWheelEvent wheel(QPointF(x, 60), music.Surface().mapToGlobal(QPointF(x, 60)), {},
                          QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&music.Surface(), &wheel);
        const PictureView after = music.View();
        QVERIFY(after.To() - after.From() < span * 2 / 3);
        QVERIFY(std::abs(after.XToTick(x) - underMouse) < 2);
        // The scroll bar moves the stretch.
        auto& bar = ChildNamed<QScrollBar>(music, "musicScrollBar");
        bar.setValue(bar.maximum());
        QCOMPARE(music.View().To(), ticks);
        // Ctrl+0 fits the whole song again.
        QTest::keyClick(&music.Surface(), Qt::Key_0, Qt::ControlModifier);
        QVERIFY(music.Fitted());
        QCOMPARE(music.View().To(), ticks);
    }

    void asTheGamePlaysItAddsTheGameRows() {
        MusicWindow& music = OpenMusic();
        QCOMPARE(music.CurrentPicture().rows.size(), size_t{1});
        for (QAction* action : music.findChildren<QAction*>()) {
            if (action->text() == QStringLiteral("As the game plays it")) {
                action->trigger();
            }
        }
        QVERIFY(music.AsGame());
        QCOMPARE(music.CurrentPicture().rows.size(), size_t{3});
        QCOMPARE(music.CurrentPicture().rows[1].kind, RowKind::kGame);
        QCOMPARE(music.CurrentPicture().settings.objectCycle, kDefaultObjectCycle);
        QVERIFY(
            music.grab().save(QStringLiteral(ORLANO_SCREENSHOT_DIR "/orlano-music-window.png")));
        // A click on the game row's bar selects its line too.
        const PictureRow& game = music.CurrentPicture().rows[1];
        const NoteBar bar = game.notes.back();
        QVERIFY(music.SelectAt(PointOf(music, 1, Middle(bar.start, bar.end), bar.pitch)));
        QCOMPARE(ShownModule(), std::string("03"));
        QCOMPARE(dlg->CurLine(), 1);
    }

    void thePlayheadMovesWithTheSound() {
        LoadSong(kLongSong);
        UseRealTimeDevice();
        MusicWindow& music = OpenMusic();
        QVERIFY(!music.PlayheadTick());
        QTest::keyClick(dlg.get(), Qt::Key_F5);
        QTRY_VERIFY(music.PlayheadTick().has_value());
        const double first = *music.PlayheadTick();
        QTest::qWait(400);
        const double later = *music.PlayheadTick();
        // About 7 ticks in 400 ms, never ahead of what the device took.
        QVERIFY2(later > first + 3, qPrintable(QString("%1 -> %2").arg(first).arg(later)));
        QVERIFY(later <= TicksOfSamples(static_cast<double>(fake->ReceivedCount())) + 1);
        QVERIFY(later < 60);
        // F7 stops it, and the playhead goes.
        QTest::keyClick(dlg.get(), Qt::Key_F7);
        QTRY_VERIFY(!music.PlayheadTick().has_value());
    }

    void theSequencesPlayheadStartsWhereItsEntryPlays() {
        LoadSong(kLongSong);
        UseRealTimeDevice();
        MusicWindow& music = OpenMusic();
        const ModuleBand second = music.CurrentPicture().modules.at(1);
        QCOMPARE(second.module, 2);
        ShowModule("02");
        // F6 from the music window: its keys are the editor's.
        music.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&music));
        QTest::keyClick(&music.Surface(), Qt::Key_F6);
        QTRY_VERIFY(music.PlayheadTick().has_value());
        QTest::qWait(200);
        const double at = *music.PlayheadTick();
        QVERIFY2(at >= static_cast<double>(second.start) && at < static_cast<double>(second.end),
                 qPrintable(QString::number(at)));
        // The music plays out; the playhead goes with it.
        QTRY_VERIFY_WITH_TIMEOUT(!music.PlayheadTick().has_value(), 15000);
    }

    void aWindowOpenedDuringPlaybackShowsThePlayhead() {
        LoadSong(kLongSong);
        UseRealTimeDevice();
        QTest::keyClick(dlg.get(), Qt::Key_F5);
        QTRY_VERIFY(keys->Engine().IsPlaying());
        MusicWindow& music = OpenMusic();
        QTRY_VERIFY(music.PlayheadTick().has_value());
        keys.reset(); // the keys go first: the window keeps working without them
        QTRY_VERIFY(!music.PlayheadTick().has_value());
        QVERIFY(music.SelectAt(PointOf(music, 0, 10, Row('c'))));
    }
};

QTEST_MAIN(MusicWindowTest)
#include "music_window_test.moc"
