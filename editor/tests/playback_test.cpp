// Listening in the main window: F5, F6 and F7 pressed on the real window
// with a fake sound device behind the engine, the box for a device that
// cannot play, and the sequence list's tooltips.
#include "audio/fake_audio_sink.h"
#include "editor/composer_dlg.h"
#include "editor/note_colours.h"
#include "editor/playback_keys.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"
#include "editor/tests/gui_fixture.h"
#include "song/song.h"
#include "sound/line_report.h"
#include "sound/synth.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <chrono>
#include <memory>

using Entries = std::vector<std::string>;
using std::chrono::milliseconds;

namespace {

// Everything of the window a playback must leave alone.
struct WindowState {
    Entries songList, moduleList, sequenceList;
    std::vector<Entries> modules; // the lines of modules 1 to 3
    int32_t curModule, curLine, songSel, moduleSel, sequenceSel;
    std::string line;
    QString box;

    bool operator==(const WindowState&) const = default;
};

WindowState StateOf(const CComposerDlg& dlg) {
    return {EntriesOf(dlg.SongList()),
            EntriesOf(dlg.ModuleList()),
            EntriesOf(dlg.SequenceList()),
            {ModuleLines(1), ModuleLines(2), ModuleLines(3)},
            dlg.CurModule(),
            dlg.CurLine(),
            dlg.SongList().GetCurSel(),
            dlg.ModuleList().GetCurSel(),
            dlg.SequenceList().GetCurSel(),
            dlg.Line(),
            dlg.LineBox().text()};
}

// Order 2 1 2 7 (no module 7); the third module is in no song entry.
const std::string kSong = "4\r\n"
                          "2 1 2 7 \r\n"
                          "3\r\n"
                          "2 1\r\n"
                          "#PLAY icde ~!\r\n"
                          "#PLAY x ~!\r\n"
                          "1 2\r\n"
                          "#PLAY q.g-g ~!\r\n"
                          "1 3\r\n"
                          "#PLAY w+c ~!\r\n";
const Entries kSongExport = {"#PLAY q.g-g", "#PLAY icde", "#PLAY x", "#PLAY q.g-g"};

// A line longer than the box lets anyone type: 40 notes.
const std::string kLongNotes = "icdefgabicdefgabicdefgabicdefgabicdefgab";

} // namespace

class PlaybackTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    std::unique_ptr<PlaybackKeys> keys;
    FakeAudioSink* fake = nullptr; // owned by keys' engine

    // Puts a new set of keys with a fake device made with `options` on the
    // window.
    void UseDevice(FakeAudioSink::Options options) {
        keys.reset();
        auto sink = std::make_unique<FakeAudioSink>(std::move(options));
        fake = sink.get();
        keys = std::make_unique<PlaybackKeys>(*dlg, std::move(sink));
    }
    static FakeAudioSink::Options RealTime() {
        FakeAudioSink::Options options;
        options.period = std::chrono::microseconds(10000);
        return options;
    }
    // Lets the window's thread take the built timeline and start it.
    void WaitForStart() { QTRY_VERIFY(!keys->Preparing()); }
    // Waits for the playback to end and checks the device got exactly the
    // sound of `lines`, every sample.
    void ExpectPlayed(const Entries& lines) {
        WaitForStart();
        QVERIFY(fake->WaitUntilIdle(milliseconds(10000)));
        QCOMPARE(fake->Starts(), 1);
        const std::vector<int16_t> expected = RenderTimeline(WrittenTimeline(lines));
        QVERIFY(!expected.empty());
        QCOMPARE(fake->ReceivedCount(), expected.size());
        QVERIFY(fake->Received() == expected);
    }
    // The text of the tooltip on the screen as the user reads it.
    static QString Shown() {
        QTextDocument document;
        document.setHtml(QToolTip::text());
        return document.toPlainText();
    }
    // Asks for the tooltip where the user rests the mouse on sequence entry
    // `row`.
    void HoverEntry(int row) {
        ListBox& list = dlg->SequenceList();
        const QPoint at = list.visualItemRect(list.item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
    }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Orlano")); }
    void init() {
        OpenWindow();
        UseDevice({});
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        LoadSong(kSong);
    }
    void cleanup() {
        QToolTip::hideText();
        keys.reset();
        CloseWindow();
    }

    void f5PlaysTheExportAndLeavesEditsUncommitted() {
        // Edits that are in neither the model nor the song list's order yet.
        ShowModule("01");
        Click("newLineButton");
        ClickEntry(dlg->SequenceList(), 0);
        TypeNotes("t+c");
        const WindowState before = StateOf(*dlg);
        QTest::keyClick(dlg.get(), Qt::Key_F5);
        ExpectPlayed(kSongExport);
        QCOMPARE(StateOf(*dlg), before);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(dlg->LineBox().text(), QString("t+c"));
    }

    void f5WithTheFocusInTheBoxStillPlays() {
        dlg->LineBox().setFocus();
        QTest::keyClick(&dlg->LineBox(), Qt::Key_F5);
        ExpectPlayed(kSongExport);
        QCOMPARE(dlg->LineBox().text(), QString()); // F5 types nothing
    }

    void f6PlaysTheTypedLineWithoutCommittingIt() {
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes("h.e");
        const WindowState before = StateOf(*dlg);
        QCOMPARE(before.line, std::string("x")); // the box was filled from entry 1
        QTest::keyClick(&dlg->LineBox(), Qt::Key_F6);
        ExpectPlayed({"#PLAY icde", "#PLAY h.e"});
        QCOMPARE(StateOf(*dlg), before);
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY icde", "#PLAY x"}));
        QCOMPARE(ModuleLines(1), (Entries{"#PLAY icde", "#PLAY x"}));
        QVERIFY(boxes.shown.empty());
    }

    void f6WithoutALineInEditPlaysTheEntriesAsTheyStand() {
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes("h.e");
        Click("moveUpButton"); // stores the typed notes and ends the editing
        QCOMPARE(dlg->CurLine(), -1);
        dlg->LineBox().SetBytes("c"); // a box no line is in edit for is not heard
        const WindowState before = StateOf(*dlg);
        QTest::keyClick(dlg.get(), Qt::Key_F6);
        ExpectPlayed({"#PLAY h.e", "#PLAY icde"});
        QCOMPARE(StateOf(*dlg), before);
    }

    void f6TakesABoxLongerThanTheLimitWithoutTheWarning() {
        LoadSong("1\r\n1 \r\n1\r\n1 1\r\n#PLAY " + kLongNotes + " ~!\r\n");
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        QCOMPARE(dlg->LineBox().text().size(), 40);
        QTest::keyClick(&dlg->LineBox(), Qt::Key_Backspace); // 39 notes, still past 36
        const WindowState before = StateOf(*dlg);
        QCOMPARE(before.line, kLongNotes); // not read back from the box
        QTest::keyClick(&dlg->LineBox(), Qt::Key_F6);
        ExpectPlayed({"#PLAY " + kLongNotes.substr(0, 39)});
        QVERIFY(boxes.shown.empty()); // the data exchange would have warned
        QCOMPARE(StateOf(*dlg), before);
    }

    void f8PlaysFromTheSelectedLineOn_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("songEntry");
        QTest::addColumn<Entries>("expected");
        // Order 02 01 02 07; module 01 is icde, x and 02 is q.g-g.
        QTest::newRow("the rest of the module, then the entries after its own")
            << "01" << 1 << -1 << Entries{"#PLAY x", "#PLAY q.g-g"};
        QTest::newRow("a selected entry that names another module is passed over")
            << "01" << 0 << 2 << Entries{"#PLAY icde", "#PLAY x", "#PLAY q.g-g"};
        QTest::newRow("from the selected entry that names the module")
            << "02" << 0 << 2 << Entries{"#PLAY q.g-g"};
        QTest::newRow("from the first entry that names it")
            << "02" << 0 << -1 << Entries{"#PLAY q.g-g", "#PLAY icde", "#PLAY x", "#PLAY q.g-g"};
        QTest::newRow("a module in no entry: its own lines")
            << "03" << 0 << 0 << Entries{"#PLAY w+c"};
    }
    void f8PlaysFromTheSelectedLineOn() {
        QFETCH(QString, module);
        QFETCH(int, line);
        QFETCH(int, songEntry);
        QFETCH(Entries, expected);
        ShowModule(module.toStdString());
        if (songEntry >= 0) {
            ClickEntry(dlg->SongList(), songEntry);
        }
        ClickEntry(dlg->SequenceList(), line);
        const WindowState before = StateOf(*dlg);
        QTest::keyClick(dlg.get(), Qt::Key_F8);
        ExpectPlayed(expected);
        QCOMPARE(StateOf(*dlg), before);
        QVERIFY(boxes.shown.empty());
    }

    void f8PlaysTheShownModuleAsTheListStandsWhereverItComes() {
        ShowModule("02");
        Click("newLineButton"); // in the list only: F5 would not hear it
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes("h.e"); // the box, as F6 hears it
        ClickEntry(dlg->SongList(), 0);
        ClickEntry(dlg->SequenceList(), 0); // commits h.e, line 0 in edit
        TypeNotes("c");
        const WindowState before = StateOf(*dlg);
        ChooseMenuEntry(*dlg, "Play from the line"); // the menu entry is F8
        ExpectPlayed({"#PLAY c", "#PLAY h.e", "#PLAY icde", "#PLAY x", "#PLAY c", "#PLAY h.e"});
        QCOMPARE(StateOf(*dlg), before);
    }

    void theSoundingLineAndModuleAreMarkedAsTheyPlay() {
        UseDevice(RealTime());
        // Order 2 1 2: module 1 is ic, ie; module 2 is ig.
        LoadSong("3\r\n2 1 2 \r\n2\r\n2 1\r\n#PLAY ic ~!\r\n#PLAY ie ~!\r\n1 2\r\n#PLAY ig ~!\r\n");
        ShowModule("01");
        const WindowState before = StateOf(*dlg);
        QCOMPARE(keys->SequenceMark(), -1);
        QCOMPARE(keys->ModuleMark(), -1);
        QTest::keyClick(dlg.get(), Qt::Key_F5);
        WaitForStart();
        // (module-list row, sequence-list row) as they change.
        std::vector<std::pair<int, int>> seen;
        QElapsedTimer clock;
        clock.start();
        while (keys->Engine().IsPlaying() && clock.elapsed() < 10000) {
            keys->UpdateMarks();
            const std::pair<int, int> now{keys->ModuleMark(), keys->SequenceMark()};
            if (seen.empty() || seen.back() != now) {
                seen.push_back(now);
            }
            QTest::qWait(2);
        }
        QVERIFY(!keys->Engine().IsPlaying());
        // Module 02 is not shown: only the module list marks it.
        const std::vector<std::pair<int, int>> expected = {{1, -1}, {0, 0}, {0, 1}, {1, -1}};
        QCOMPARE(seen, expected);
        QCOMPARE(keys->ModuleMark(), -1); // the music is over: no mark stays
        QCOMPARE(keys->SequenceMark(), -1);
        QCOMPARE(StateOf(*dlg), before); // a mark is not a selection
    }

    void theListScrollsToTheMarkAndPaintsIt() {
        UseDevice(RealTime());
        std::string song = "1\r\n1 \r\n1\r\n40 1\r\n";
        for (int i = 0; i < 40; ++i) {
            song += "#PLAY i" + std::string(1, "cdefgab"[i % 7]) + " ~!\r\n";
        }
        LoadSong(song);
        ShowModule("01");
        ListBox& list = dlg->SequenceList();
        ClickEntry(list, 36);
        list.scrollToTop(); // the user looks elsewhere
        QVERIFY(!list.viewport()->rect().intersects(list.visualRect(list.model()->index(37, 0))));
        QTest::keyClick(dlg.get(), Qt::Key_F8);
        WaitForStart();
        QTRY_COMPARE(keys->SequenceMark(), 37);
        const QRect marked = list.visualRect(list.model()->index(37, 0));
        QVERIFY(list.viewport()->rect().contains(marked));
        QCOMPARE(list.GetCurSel(), 36); // the user's selection stays
        // The mark is painted in the gutter at the left of the marked row only.
        const QImage painted = list.viewport()->grab().toImage();
        auto inkInGutter = [&](const QRect& row) {
            int ink = 0;
            const QColor text = list.palette().color(QPalette::Text);
            for (int y = row.top(); y <= row.bottom(); ++y) {
                for (int x = 0;
                     x < row.left() + MarkDelegate::GutterWidth(QStyleOptionViewItem()) && x < 12;
                     ++x) {
                    const QColor pixel =
                        painted.pixelColor(static_cast<int>(x * painted.devicePixelRatio()),
                                           static_cast<int>(y * painted.devicePixelRatio()));
                    ink += std::abs(pixel.lightness() - text.lightness()) < 60 ? 1 : 0;
                }
            }
            return ink;
        };
        QVERIFY(inkInGutter(marked) > 3);
        QCOMPARE(inkInGutter(list.visualRect(list.model()->index(36, 0))), 0);
        QTest::keyClick(dlg.get(), Qt::Key_F7);
        QCOMPARE(keys->SequenceMark(), -1);
    }

    void f7StopsAndAnotherKeyStartsAgain() {
        UseDevice(RealTime());
        QTest::keyClick(dlg.get(), Qt::Key_F5);
        WaitForStart();
        QVERIFY(fake->WaitForSamples(4800, milliseconds(5000)));
        QVERIFY(keys->Engine().IsPlaying());
        const WindowState before = StateOf(*dlg);
        QTest::keyClick(dlg.get(), Qt::Key_F7);
        QVERIFY(!keys->Engine().IsPlaying());
        QVERIFY(fake->WaitUntilIdle(milliseconds(1000)));
        QCOMPARE(fake->Stops(), 1);
        const size_t heard = fake->ReceivedCount();
        QCoreApplication::sendPostedEvents(); // what the device's thread sent before it ended
        QCOMPARE(fake->ReceivedCount(), heard);
        QVERIFY(!keys->Engine().IsPlaying());
        QVERIFY(heard < keys->Engine().CurrentSource()->TotalSamples());
        QCOMPARE(StateOf(*dlg), before);

        QTest::keyClick(dlg.get(), Qt::Key_F5);
        WaitForStart();
        QCOMPARE(fake->Starts(), 2);
        QVERIFY(keys->Engine().IsPlaying());
        QTest::keyClick(dlg.get(), Qt::Key_F7);
        QVERIFY(!keys->Engine().IsPlaying());
    }

    void theLatestKeyWins() {
        // The window's thread does not run between the keys, so F5's
        // timeline arrives after F7 or F6 was pressed. Timelines are built
        // one at a time and handed over in order: once F6's plays, every
        // earlier one has come and been dropped.
        ShowModule("01");
        QTest::keyClick(dlg.get(), Qt::Key_F5);
        QVERIFY(keys->Preparing());
        QTest::keyClick(dlg.get(), Qt::Key_F7);
        QVERIFY(!keys->Preparing());
        QVERIFY(!keys->Engine().IsPlaying());

        QTest::keyClick(dlg.get(), Qt::Key_F5);
        QTest::keyClick(dlg.get(), Qt::Key_F6);
        ExpectPlayed({"#PLAY icde", "#PLAY x"}); // and nothing else started
        QCoreApplication::sendPostedEvents();
        QCOMPARE(fake->Starts(), 1);
        QVERIFY(!keys->Preparing());
    }

    void withoutADeviceABoxSaysSoAndNothingChanges() {
        FakeAudioSink::Options none;
        none.startError = "no audio output device";
        UseDevice(none);
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        TypeNotes("c");
        const WindowState before = StateOf(*dlg);
        QTest::keyClick(dlg.get(), Qt::Key_F5);
        QTRY_COMPARE(boxes.shown.size(), size_t{1});
        QTest::keyClick(&dlg->LineBox(), Qt::Key_F6);
        QTRY_COMPARE(boxes.shown.size(), size_t{2});
        QVERIFY(!keys->Preparing());
        for (const FakeMessageBoxes::Box& box : boxes.shown) {
            QCOMPARE(box.owner, dlg.get());
            QVERIFY2(box.text.contains("no audio output device"), qPrintable(box.text));
            // What to do instead: the sound can still be had as a file.
            QVERIFY2(box.text.contains("--render SONG.ORL OUT.wav"), qPrintable(box.text));
            QCOMPARE(box.kind, MessageBoxes::Kind::kWarning);
        }
        QCOMPARE(StateOf(*dlg), before);
        QVERIFY(!keys->Engine().IsPlaying());
        QCOMPARE(fake->Starts(), 0);
    }

    void aDeviceThatGivesUpIsReported() {
        FakeAudioSink::Options failing;
        failing.failAfter = 960;
        UseDevice(failing);
        const WindowState before = StateOf(*dlg);
        QTest::keyClick(dlg.get(), Qt::Key_F5);
        QTRY_COMPARE(boxes.shown.size(), size_t{1});
        QVERIFY2(boxes.shown[0].text.startsWith("The playback stopped"),
                 qPrintable(boxes.shown[0].text));
        QVERIFY(!keys->Engine().IsPlaying());
        QCOMPARE(StateOf(*dlg), before);
    }

    void theKeysGoWithTheirObject() {
        keys.reset(); // the window stays; F5 must reach nothing that has gone
        const WindowState before = StateOf(*dlg);
        QTest::keyClick(dlg.get(), Qt::Key_F5);
        QCOMPARE(StateOf(*dlg), before);
        QVERIFY(boxes.shown.empty());
    }

    void theTooltipTextIsTheReportLineByLine() {
        // c lasts i. = 6 ticks, d q. = 12; the spaces and the z are skipped.
        const QString tip = SequenceTooltip("#PLAY i.z c q.d");
        const QStringList lines = tip.split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith("2 events, 18 ticks, 0.99 s"), qPrintable(tip));
        QVERIFY2(lines[1].contains("2 spaces") && lines[1].contains("'z' at column 9"),
                 qPrintable(tip));
        QVERIFY(!tip.contains(QChar(0x25D9))); // a line feed shown as its glyph
        QVERIFY(SequenceTooltip("#END").startsWith("Not a #PLAY command"));
        // A line too long for ZZT's editor: length and the warning (the
        // space after the command word is not called ignored).
        const QStringList longTip = SequenceTooltip("#PLAY " + kLongNotes).split('\n');
        QCOMPARE(longTip.size(), 2);
        QVERIFY2(longTip[1].contains("46 characters"), qPrintable(longTip[1]));
    }

    void theTooltipsCallNoSeparatorIgnoredAndSayWhatAWaitDoes() {
        LoadSong("1\r\n1 \r\n1\r\n2 1\r\n#PLAY cde ~!\r\n/i ~!\r\n");
        ShowModule("01");
        HoverEntry(1);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(Shown().replace(u'\n', u' '),
                 QString("Not a #PLAY command: the object waits one turn"));
        QVERIFY(keys->EntryTooltip(0).startsWith("3 events"));
        QVERIFY2(!keys->EntryTooltip(0).contains("Ignored"), qPrintable(keys->EntryTooltip(0)));
    }

    void wrapTextBreaksAtSpacesWithinTheColumns_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << "ab cd" << 5 << "ab cd";
        QTest::newRow("at a space") << "ab cd ef" << 5 << "ab cd\nef";
        QTest::newRow("long word") << "abcdefg h" << 3 << "abc\ndef\ng h";
        QTest::newRow("lines kept") << "ab\ncd ef" << 2 << "ab\ncd\nef";
        QTest::newRow("no limit") << "ab cd ef" << 0 << "ab cd ef";
    }
    void wrapTextBreaksAtSpacesWithinTheColumns() {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QString, expected);
        QCOMPARE(WrapText(text, columns), expected);
    }

    void anIgnoredCharacterIsNamedByItsGlyphAndByteValue() {
        const QString tip = SequenceTooltip("#PLAY c\x01"
                                            "d\xB0");
        QVERIFY2(tip.contains(QString(QChar(0x263A)) + " (byte 0x01) at column 8"),
                 qPrintable(tip));
        QVERIFY2(tip.contains(QString(QChar(0x2591)) + " (byte 0xB0) at column 10"),
                 qPrintable(tip));
        QVERIFY(!tip.contains("\\x"));
    }

    void aLongTooltipIsNoWiderThanTheWindow() {
        // Many ignored characters and every warning make long report lines.
        const std::string line = "#PLAY " + std::string(60, 'z') + std::string(300, 'c');
        LoadSong("1\r\n1 \r\n1\r\n1 1\r\n" + line + " ~!\r\n");
        ShowModule("01");
        HoverEntry(0);
        QTRY_VERIFY(QToolTip::isVisible());
        const QFontMetrics metrics(QToolTip::font());
        const QStringList lines = Shown().split('\n');
        QVERIFY(lines.size() > 4);
        for (const QString& shown : lines) {
            QVERIFY2(metrics.horizontalAdvance(shown) <= dlg->width(), qPrintable(shown));
        }
    }

    void theTooltipFollowsEditsMovesAndLoads() {
        ShowModule("01");
        HoverEntry(1);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(Shown(), SequenceTooltip("#PLAY x", keys->TooltipColumns()));

        // Typed but not committed: the entry, so its tooltip, is unchanged.
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes("cc  z");
        QCOMPARE(keys->EntryTooltip(1), SequenceTooltip("#PLAY x", keys->TooltipColumns()));
        ClickEntry(dlg->SequenceList(), 0); // commits entry 1
        QCOMPARE(keys->EntryTooltip(1), SequenceTooltip("#PLAY cc  z", keys->TooltipColumns()));
        HoverEntry(1);
        QTRY_COMPARE(Shown(), SequenceTooltip("#PLAY cc  z", keys->TooltipColumns()));
        QVERIFY(Shown().contains("2 spaces"));

        Click("moveDownButton"); // entry 0 goes down
        QCOMPARE(keys->EntryTooltip(0), SequenceTooltip("#PLAY cc  z", keys->TooltipColumns()));
        QCOMPARE(keys->EntryTooltip(1), SequenceTooltip("#PLAY icde", keys->TooltipColumns()));

        LoadSong("1\r\n1 \r\n1\r\n1 1\r\n#PLAY tc ~!\r\n");
        ShowModule("01");
        QCOMPARE(keys->EntryTooltip(0), SequenceTooltip("#PLAY tc"));
        QCOMPARE(keys->EntryTooltip(1), QString());
    }

    void noTooltipBelowTheLastEntry() {
        ShowModule("01");
        HoverEntry(0);
        QTRY_VERIFY(QToolTip::isVisible());
        ListBox& list = dlg->SequenceList();
        const QPoint below(5, list.viewport()->height() - 3);
        QVERIFY(!list.indexAt(below).isValid());
        QHelpEvent help(QEvent::ToolTip, below, list.viewport()->mapToGlobal(below));
        QApplication::sendEvent(list.viewport(), &help);
        QTRY_VERIFY(!QToolTip::isVisible());
    }
};

QTEST_MAIN(PlaybackTest)
#include "playback_test.moc"
