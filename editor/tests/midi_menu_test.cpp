// The window menu's MIDI entries: "Import MIDI..." through the file chooser
// and the import dialog's choices, and "Export MIDI..." through its dialog
// and the chooser, against what --midi-info, --import-midi and
// --export-midi do with the same file, choices and song.
#include "cli/command_line.h"
#include "editor/about_dlg.h"
#include "editor/composer_dlg.h"
#include "editor/midi_dlg.h"
#include "editor/recovery_store.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"
#include "editor/tests/gui_fixture.h"
#include "fileio/file_io.h"
#include "midi/tests/midi_bytes.h"
#include "song/song_document.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <sstream>

using Entries = std::vector<std::string>;
using midi_bytes::Header;
using midi_bytes::Track;

namespace {

// Eight bars of 4/4 at 96 pulses a quarter: a conductor track with a tempo
// change after bar 4, a lead on channel 1 whose bars 1-2 come again as bars
// 3-4 (with a chord, same-key repeats and a key above the game's range), and
// a bass on channel 3 with General MIDI drums on channel 10.
std::string SampleMidi() {
    Track conductor;
    conductor.Name("Tempo").TimeSignature(0, 4, 2).Tempo(0, 500000).Tempo(1536, 375000);
    Track lead;
    lead.Name("Lead");
    for (uint32_t start : {0u, 768u}) {
        lead.On(start, 1, 60).On(start, 1, 64).Off(start + 96, 1, 60).Off(start + 96, 1, 64);
        lead.On(start + 96, 1, 67).Off(start + 144, 1, 67).On(start + 144, 1, 67);
        lead.Off(start + 192, 1, 67).On(start + 288, 1, 112).Off(start + 384, 1, 112);
        lead.On(start + 384, 1, 72).Off(start + 768, 1, 72);
    }
    for (uint32_t pulse = 1536; pulse < 3072; pulse += 48) {
        lead.On(pulse, 1, 62 + static_cast<int>(pulse / 48 % 7))
            .Off(pulse + 40, 1, 62 + static_cast<int>(pulse / 48 % 7));
    }
    Track bass;
    bass.Name("Bass");
    for (uint32_t pulse = 0; pulse < 3072; pulse += 192) {
        const int key = 40 + static_cast<int>(pulse / 192 % 5);
        bass.On(pulse, 10, 36).On(pulse, 3, key).Off(pulse + 90, 10, 36);
        bass.On(pulse + 96, 10, 38).Off(pulse + 180, 3, key).Off(pulse + 186, 10, 38);
    }
    return Header(1, 3, 96) + conductor.Chunk() + lead.Chunk() + bass.Chunk(3072);
}

// Order 1 2 1; module 1 has two lines with a drum, module 2 one.
const std::string kSong = "3\r\n1 2 1 \r\n2\r\n2 1\r\n#PLAY c0q.d ~!\r\n#PLAY -e ~!\r\n"
                          "1 2\r\n#PLAY t+cdefg ~!\r\n";

// What the user chooses in the import dialog; empty texts leave a choice as it opens.
struct ImportChoice {
    std::string track;   // the start of the track list's entry
    std::string channel; // the channel list's entry
    bool low = false;
    QString quarter; // the ticks box; "real time" picks real time instead
    bool drums = false;
    QString bars;
};

void TypeInto(QWidget& dialog, const char* name, const QString& text) {
    auto& box = ChildNamed<LineEditBox>(dialog, name);
    box.setFocus();
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, text);
}

// Clicks the entry of `list` that begins with `start`; false without one.
bool PickEntry(ListBox& list, const std::string& start) {
    const Entries entries = EntriesOf(list);
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const std::string& e) { return e.starts_with(start); });
    if (found == entries.end()) {
        return false;
    }
    ClickEntry(list, static_cast<int>(found - entries.begin()));
    return true;
}

// Makes the choices in the import dialog; false when an entry is missing.
bool Choose(QWidget& d, const ImportChoice& c) {
    if (!c.track.empty() && !PickEntry(ChildNamed<ListBox>(d, "midiTrackList"), c.track)) {
        return false;
    }
    if (!c.channel.empty() && !PickEntry(ChildNamed<ListBox>(d, "midiChannelList"), c.channel)) {
        return false;
    }
    if (c.low) {
        ClickButton(ChildNamed<QRadioButton>(d, "midiVoiceLow"));
    }
    if (c.quarter == "real time") {
        ClickButton(ChildNamed<QRadioButton>(d, "midiRealTime"));
    } else if (!c.quarter.isEmpty()) {
        TypeInto(d, "midiQuarterTicks", c.quarter);
    }
    if (c.drums) {
        ClickButton(ChildNamed<QCheckBox>(d, "midiDrums"));
    }
    if (!c.bars.isEmpty()) {
        TypeInto(d, "midiBars", c.bars);
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(ImportChoice)

class MidiMenuTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    std::unique_ptr<RecoveryStore> store;

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    static Run Command(const std::vector<std::string>& args) {
        std::ostringstream o, e;
        const int status = RunBatchCommand(args, o, e).value_or(-1);
        return {status, o.str(), e.str()};
    }

    // Chooses "Import MIDI" with `file` answered in the chooser and runs
    // `inside` on the dialog; gives whether the dialog opened.
    bool WithImportDialog(const QString& file, const std::function<void(QWidget*)>& inside) {
        Answer(file);
        return WithNextModal(
            dlg.get(), [&] { MenuEntry("Import MIDI"); }, inside);
    }

    // The song, its file and the lists, to show that nothing changed.
    struct Shown {
        std::string song;
        std::string file;
        Entries songList, moduleList, sequence;
        int32_t module;
        bool operator==(const Shown&) const = default;
    };
    Shown Now() const {
        return {dlg->SongAsShown(),
                dlg->SongFile(),
                EntriesOf(dlg->SongList()),
                EntriesOf(dlg->ModuleList()),
                EntriesOf(dlg->SequenceList()),
                dlg->CurModule()};
    }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Orlano")); }
    void init() {
        OpenWindow();
        QVERIFY(WriteBytes(Path("S.MID"), SampleMidi()));
    }
    void cleanup() {
        dlg.reset(); // before the recovery store it may write to
        store.reset();
        CloseWindow();
    }

    // The dialog lists the tracks --midi-info lists, and the channels they use.
    void theDialogListsWhatMidiInfoLists() {
        const Run info = Command({"--midi-info", PathText("S.MID")});
        QVERIFY2(info.status == 0, info.err.c_str());
        Entries expected{"every track"};
        std::istringstream lines(info.out);
        std::string head, line, last;
        std::getline(lines, head);
        while (std::getline(lines, line)) {
            if (line.starts_with("  ")) {
                expected.push_back(line.substr(2));
            } else {
                last = line;
            }
        }
        QCOMPARE(expected.size(), size_t{3}); // the conductor track holds no notes

        Entries tracks, channels;
        QString prompt;
        std::optional<QString> problem;
        const Shown before = Now();
        QVERIFY(WithImportDialog(Path("S.MID"), [&](QWidget* d) {
            tracks = EntriesOf(ChildNamed<ListBox>(*d, "midiTrackList"));
            channels = EntriesOf(ChildNamed<ListBox>(*d, "midiChannelList"));
            prompt = ChildNamed<QLabel>(*d, "midiPrompt").text();
            problem = VisibleLayoutProblem(*d);
            d->grab().save(ORLANO_SCREENSHOT_DIR "/orlano-midi-import.png");
            ClickButton(ChildNamed<QPushButton>(*d, "cancelButton"));
        }));
        QCOMPARE(tracks, expected);
        QCOMPARE(channels, (Entries{"all but 10", "channel 1", "channel 3", "channel 10 (drums)"}));
        QVERIFY2(prompt.contains(QString::fromStdString(head)), qPrintable(prompt));
        QVERIFY2(prompt.contains(QString::fromStdString(last)), qPrintable(prompt));
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        QCOMPARE(chooser.requests.back().title, std::string("Orlano - Import MIDI File"));
        QVERIFY(chooser.requests.back().mustExist);
        QVERIFY(boxes.shown.empty());
        QVERIFY(Now() == before); // Cancel changes nothing
    }

    // The song the dialog makes is the file --import-midi writes with the
    // same choices, byte for byte; it comes as an unsaved song, and the box
    // is the command's summary.
    void importGivesWhatImportMidiWrites_data() {
        QTest::addColumn<ImportChoice>("choice");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("as it opens") << ImportChoice{} << QStringList{};
        QTest::newRow("track 3, lowest key, 2 bars")
            << ImportChoice{"track 3", "", true, "", false, "2"}
            << QStringList{"--track", "3", "--voice", "low", "--bars", "2"};
        QTest::newRow("channel 1, 12 ticks a quarter")
            << ImportChoice{"", "channel 1", false, "12", false, ""}
            << QStringList{"--channel", "1", "--quarter", "12"};
        QTest::newRow("real time with drums")
            << ImportChoice{"", "", false, "real time", true, "1"}
            << QStringList{"--real-time", "--drums", "--bars", "1"};
        QTest::newRow("the drums alone")
            << ImportChoice{"track 3", "channel 10", false, "", true, ""}
            << QStringList{"--track", "3", "--channel", "10", "--drums"};
    }
    void importGivesWhatImportMidiWrites() {
        QFETCH(ImportChoice, choice);
        QFETCH(QStringList, options);
        LoadSong(kSong);
        bool chosen = false;
        QVERIFY(WithImportDialog(Path("S.MID"), [&](QWidget* d) {
            chosen = Choose(*d, choice);
            ClickButton(ChildNamed<QPushButton>(*d, chosen ? "okButton" : "cancelButton"));
        }));
        QVERIFY(chosen);

        std::vector<std::string> args{"--import-midi", PathText("S.MID"), PathText("C.ORL")};
        for (const QString& option : options) {
            args.push_back(option.toStdString());
        }
        const Run run = Command(args);
        QCOMPARE(run.status, 0);
        QCOMPARE(dlg->SongAsShown(), ReadBytes(Path("C.ORL")));
        QCOMPARE(dlg->SongFile(), std::string()); // unsaved
        QCOMPARE(dlg->CurModule(), -1);
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kWarning);
        QCOMPARE(boxes.shown[0].text,
                 "The MIDI file was imported.\n\n" + QString::fromStdString(run.out).trimmed());
    }

    // The groups of bars that repeat name their module again in the song list.
    void repeatedBarsShowInTheSongList() {
        QVERIFY(WithImportDialog(Path("S.MID"), [&](QWidget* d) {
            QVERIFY(Choose(*d, ImportChoice{"track 2", "", false, "", false, "2"}));
            ClickButton(ChildNamed<QPushButton>(*d, "okButton"));
        }));
        QCOMPARE(EntriesOf(dlg->SongList()), (Entries{"01", "01", "02", "03"}));
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"01", "02", "03"}));
    }

    // A file that counts SMPTE frames has no quarter notes: the dialog
    // offers real time only, and imports what --import-midi makes of it.
    void aFileOfSmpteFramesIsImportedInRealTime() {
        Track track;
        track.On(0, 1, 60).Off(500, 1, 60).On(500, 1, 64).Off(1000, 1, 64);
        QVERIFY(WriteBytes(Path("F.MID"), Header(0, 1, 0xE728) + track.Chunk())); // 25 x 40
        bool realTime = false, gridOffered = true;
        QVERIFY(WithImportDialog(Path("F.MID"), [&](QWidget* d) {
            realTime = ChildNamed<QRadioButton>(*d, "midiRealTime").isChecked();
            gridOffered = ChildNamed<QRadioButton>(*d, "midiQuarterGrid").isEnabled() ||
                          ChildNamed<LineEditBox>(*d, "midiQuarterTicks").isEnabled();
            ClickButton(ChildNamed<QPushButton>(*d, "okButton"));
        }));
        QVERIFY(realTime);
        QVERIFY(!gridOffered);
        QCOMPARE(Command({"--import-midi", PathText("F.MID"), PathText("C.ORL")}).status, 0);
        QCOMPARE(dlg->SongAsShown(), ReadBytes(Path("C.ORL")));
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kWarning);
    }

    // The import is one step: undo puts back the song, the lists, the file
    // and the box as they were, redo the import; a refused or cancelled
    // import is no step.
    void anImportIsOneUndoStep() {
        LoadSong(kSong);
        ShowModule("02");
        ClickEntry(dlg->SequenceList(), 0);
        TypeNotes("t+cdefg"); // not yet stored
        ClickEntry(dlg->SequenceList(), 0);
        const Shown before = Now();
        const QString box = dlg->LineBox().text();
        const auto undoText = [&] {
            QMenu& menu = dlg->GetSystemMenu()->Menu();
            emit menu.aboutToShow();
            for (QAction* action : menu.actions()) {
                if (action->data().toUInt() == kIdmUndo) {
                    return action->text().remove(u'&').section(u'\t', 0, 0);
                }
            }
            return QString();
        };
        const QString lastStep = undoText();
        QVERIFY(WithImportDialog(Path("S.MID"), [&](QWidget* d) {
            QVERIFY(Choose(*d, ImportChoice{"track 2", "channel 3", false, "", false, ""}));
            ClickButton(ChildNamed<QPushButton>(*d, "okButton")); // refused
            ClickButton(ChildNamed<QPushButton>(*d, "cancelButton"));
        }));
        QCOMPARE(undoText(), lastStep);

        QVERIFY(WithImportDialog(Path("S.MID"), [&](QWidget* d) {
            ClickButton(ChildNamed<QPushButton>(*d, "okButton"));
        }));
        const Shown imported = Now();
        QVERIFY(imported.song != before.song);
        QCOMPARE(undoText(), QString("Undo Import MIDI"));
        MenuEntry("Undo Import MIDI");
        QVERIFY(Now() == before);
        QCOMPARE(dlg->LineBox().text(), box);
        emit dlg->GetSystemMenu()->Menu().aboutToShow(); // names the entries anew
        MenuEntry("Redo Import MIDI");
        QVERIFY(Now() == imported);
    }

    // An import is an unsaved song: its recovery copy is kept until a save.
    void anImportKeepsARecoveryCopyUntilSaved() {
        dlg.reset();
        store = std::make_unique<RecoveryStore>(Path("recovery"));
        dlg = NewWindow(document, store.get(), 10);
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        FinishStartUp(*dlg);
        QVERIFY(WithImportDialog(Path("S.MID"), [&](QWidget* d) {
            ClickButton(ChildNamed<QPushButton>(*d, "okButton"));
        }));
        // The copy's name is made when it is first written.
        QVERIFY(QTest::qWaitFor(
            [&] {
                store->Flush();
                std::string copied;
                return !store->OwnSongPath().isEmpty() &&
                       !ReadWholeFile(QFile::encodeName(store->OwnSongPath()).toStdString(),
                                      copied) &&
                       copied == dlg->SongAsShown();
            },
            20000));
        QVERIFY(dlg->SongAsShown().size() > 40);
        Answer(Path("saved.orl"));
        Click("saveButton");
        store->Flush();
        QVERIFY(!QFile::exists(store->OwnSongPath()));
        QCOMPARE(ReadBytes(Path("saved.orl")), dlg->SongAsShown());
    }

    // A refusal is one error box with the reason --import-midi gives, and
    // the song and the lists stay exactly as they were; a refusal of the
    // choices leaves the dialog open for others.
    void aRefusedImportLeavesTheSong_data() {
        QTest::addColumn<QByteArray>("bytes"); // the file; empty: the sample
        QTest::addColumn<ImportChoice>("choice");
        QTest::addColumn<QStringList>("options"); // of --import-midi, for its reason
        QTest::addColumn<QString>("says");        // else the box ends so
        const QStringList command{"--import-midi"};
        QTest::newRow("not a MIDI file")
            << QByteArray("RIFF\x04\0\0\0WAVE", 12) << ImportChoice{} << command << "";
        QTest::newRow("a chunk past the end")
            << QByteArray::fromStdString(Header(0, 1, 96) + "MTrk" + midi_bytes::Be32(400) +
                                         std::string("\x00\x90", 2))
            << ImportChoice{} << command << "";
        QTest::newRow("no notes where chosen")
            << QByteArray() << ImportChoice{"track 2", "channel 3", false, "", false, ""}
            << (command + QStringList{"--track", "2", "--channel", "3"}) << "";
        QTest::newRow("channel 10 without drums")
            << QByteArray() << ImportChoice{"", "channel 10", false, "", false, ""}
            << (command + QStringList{"--channel", "10"}) << "";
        QTest::newRow("no ticks a quarter")
            << QByteArray() << ImportChoice{"", "", false, "0", false, ""} << QStringList{}
            << "A quarter note lasts a whole number of ticks from 1 to 255.";
        QTest::newRow("too many bars")
            << QByteArray() << ImportChoice{"", "", false, "", false, "1001"} << QStringList{}
            << "A module holds a whole number of bars from 1 to 1000.";
    }
    void aRefusedImportLeavesTheSong() {
        QFETCH(QByteArray, bytes);
        QFETCH(ImportChoice, choice);
        QFETCH(QStringList, options);
        QFETCH(QString, says);
        const QString file = bytes.isEmpty() ? Path("S.MID") : Path("BAD.MID");
        if (!bytes.isEmpty()) {
            QVERIFY(WriteBytes(file, bytes.toStdString()));
        }
        LoadSong(kSong);
        ShowModule("02");
        const Shown before = Now();

        bool stayed = false;
        const bool opened = WithImportDialog(file, [&](QWidget* d) {
            QVERIFY(Choose(*d, choice));
            ClickButton(ChildNamed<QPushButton>(*d, "okButton"));
            stayed = d->isVisible();
            ClickButton(ChildNamed<QPushButton>(*d, "cancelButton"));
        });
        QCOMPARE(opened, bytes.isEmpty()); // a file that cannot be read opens no dialog
        QCOMPARE(stayed, opened);
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kError);
        if (!options.isEmpty()) {
            // The command's own line, after its "Orlano: ".
            std::vector<std::string> args{options[0].toStdString(), file.toStdString(),
                                          PathText("C.ORL")};
            for (qsizetype i = 1; i < options.size(); ++i) {
                args.push_back(options[i].toStdString());
            }
            const Run run = Command(args);
            QCOMPARE(run.status, 1);
            QVERIFY(run.err.starts_with("Orlano: "));
            says = QString::fromStdString(run.err.substr(8)).trimmed();
            QVERIFY(!QFile::exists(Path("C.ORL")));
        }
        QVERIFY2(boxes.shown[0].text.endsWith(says),
                 qPrintable(boxes.shown[0].text + " / " + says));
        QVERIFY(Now() == before);
    }

    // The file Export MIDI writes is the one --export-midi writes of the
    // song as the window shows it (the box and the shown module stored
    // first), as written or as the game plays it at the chosen cycle.
    void exportWritesWhatExportMidiWrites_data() {
        QTest::addColumn<bool>("asGame");
        QTest::addColumn<QString>("cycle"); // empty: as the dialog opens
        QTest::addColumn<QStringList>("options");
        QTest::newRow("as written") << false << "" << QStringList{};
        QTest::newRow("as the game plays it") << true << "" << QStringList{"--as-game"};
        QTest::newRow("as the game plays it at cycle 1")
            << true << "1" << QStringList{"--as-game", "--cycle", "1"};
    }
    void exportWritesWhatExportMidiWrites() {
        QFETCH(bool, asGame);
        QFETCH(QString, cycle);
        QFETCH(QStringList, options);
        LoadSong(kSong);
        ShowModule("02");
        ClickEntry(dlg->SequenceList(), 0);
        TypeNotes("t+c1d3efg"); // not yet stored
        Answer(Path("W.MID"));
        QVERIFY(WithNextModal(
            dlg.get(), [&] { MenuEntry("Export MIDI"); },
            [&](QWidget* d) {
                if (asGame) {
                    ClickButton(ChildNamed<QRadioButton>(*d, "midiAsGame"));
                }
                if (!cycle.isEmpty()) {
                    TypeInto(*d, "midiCycle", cycle);
                }
                ClickButton(ChildNamed<QPushButton>(*d, "okButton"));
            }));

        const std::string song = "3\r\n1 2 1 \r\n2\r\n2 1\r\n#PLAY c0q.d ~!\r\n#PLAY -e ~!\r\n"
                                 "1 2\r\n#PLAY t+c1d3efg ~!\r\n";
        QCOMPARE(dlg->SongAsShown(), song);
        QVERIFY(WriteBytes(Path("S.ORL"), song));
        std::vector<std::string> args{"--export-midi", PathText("S.ORL"), PathText("C.MID")};
        for (const QString& option : options) {
            args.push_back(option.toStdString());
        }
        const Run run = Command(args);
        QCOMPARE(run.status, 0);
        const std::string written = ReadBytes(Path("W.MID"));
        QVERIFY(written.starts_with("MThd"));
        QCOMPARE(written, ReadBytes(Path("C.MID")));
        QCOMPARE(chooser.requests.back().title, std::string("Orlano - Export MIDI File"));
        QVERIFY(chooser.requests.back().forSaving);
        QCOMPARE(boxes.shown.size(), size_t{1});
        const std::string summary = run.out.substr(run.out.find(": ") + 2);
        QVERIFY2(boxes.shown[0].text.endsWith(QString::fromStdString(summary).trimmed()),
                 qPrintable(boxes.shown[0].text));
        QCOMPARE(dlg->LineBox().text(), QString("t+c1d3efg")); // typing goes on where it was
    }

    // As the game plays it, the cycle matters: 1 and 9 give other files.
    void theCycleReachesTheExport() {
        // 40 short lines: more than one turn of the object's commands, and
        // more than the game's queue holds, so the cycle decides what is dropped.
        std::string song = "1\r\n1 \r\n1\r\n40 1\r\n";
        for (int i = 0; i < 40; ++i) {
            song += "#PLAY tcdefgabc ~!\r\n";
        }
        LoadSong(song);
        std::vector<std::string> files;
        for (const char* cycle : {"1", "9"}) {
            Answer(Path(cycle));
            QVERIFY(WithNextModal(
                dlg.get(), [&] { MenuEntry("Export MIDI"); },
                [&](QWidget* d) {
                    ClickButton(ChildNamed<QRadioButton>(*d, "midiAsGame"));
                    TypeInto(*d, "midiCycle", cycle);
                    ClickButton(ChildNamed<QPushButton>(*d, "okButton"));
                }));
            files.push_back(ReadBytes(Path(cycle)));
        }
        QVERIFY(files[0].starts_with("MThd"));
        QVERIFY(files[0] != files[1]);
    }

    // A cycle out of range is a box; the dialog stays, and Cancel asks for
    // no file and writes none.
    void aBadCycleIsABoxAndCancelWritesNothing() {
        const size_t asked = chooser.requests.size();
        bool stayed = false;
        std::optional<QString> problem;
        QVERIFY(WithNextModal(
            dlg.get(), [&] { MenuEntry("Export MIDI"); },
            [&](QWidget* d) {
                problem = VisibleLayoutProblem(*d);
                d->grab().save(ORLANO_SCREENSHOT_DIR "/orlano-midi-export.png");
                ClickButton(ChildNamed<QRadioButton>(*d, "midiAsGame"));
                TypeInto(*d, "midiCycle", "256");
                ClickButton(ChildNamed<QPushButton>(*d, "okButton"));
                stayed = d->isVisible();
                ClickButton(ChildNamed<QPushButton>(*d, "cancelButton"));
            }));
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        QVERIFY(stayed);
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("The cycle is a whole number from 1 to 255."));
        QCOMPARE(chooser.requests.size(), asked);
    }

    // The help window names the entries, and its text still fits its place.
    void theHelpNamesTheMidiEntries() {
        CHelpDlg help(resources, boxes, dlg.get());
        help.Open();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        const auto& text = ChildNamed<QLabel>(help, "helpText");
        for (const char* topic : {"Import MIDI", "Export MIDI", "--import-midi", "--export-midi"}) {
            QVERIFY2(text.text().contains(QLatin1String(topic)), topic);
        }
        QVERIFY2(text.heightForWidth(text.width()) <= text.height(),
                 qPrintable(QString::number(text.heightForWidth(text.width()))));
        help.close();
    }

    void numbersInTheBoxes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("the highest") << "255" << 255;
        QTest::newRow("spaces around") << " 12 " << 12;
        QTest::newRow("zero") << "0" << -1;
        QTest::newRow("past the highest") << "256" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("a sign") << "-3" << -1;
        QTest::newRow("inner space") << "1 2" << -1;
        QTest::newRow("huge") << "99999999999999999999" << -1;
    }
    void numbersInTheBoxes() {
        QFETCH(QString, text);
        QFETCH(int, value);
        const std::optional<int32_t> n = NumberIn(text.toStdString(), 1, 255);
        QCOMPARE(n.value_or(-1), value);
    }
};

QTEST_MAIN(MidiMenuTest)
#include "midi_menu_test.moc"
