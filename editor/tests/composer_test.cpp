// The editing of the song: the module switch, the song list, new and deleted
// modules, the file buttons and the line editor, each through clicks and
// keys on the real window, with the file chooser and the message boxes
// answered by the test.
#include "cli/command_line.h"
#include "editor/composer_dlg.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"
#include "editor/tests/gui_fixture.h"
#include "song/song.h"
#include "song/song_file.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QAction>
#include <QMenu>

#include <memory>
#include <new>
#include <sstream>

#include <unistd.h>

using Entries = std::vector<std::string>;

// Drives the real window through clicks and keys, then compares its lists, the song in memory and
// the bytes of the files it writes. An edit passes through three places: the line box, the
// sequence list, and the module in the song. EntriesOf(dlg->SequenceList()) reads the second and
// ModuleLines(), which goes through g_pSong, reads the third, so a test can tell how far an edit
// has come. Chooser answers are queued before the click that uses them, and message boxes are
// collected in `boxes`.
class ComposerTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first init(), so the windows of the run are created with
    // the name already set.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Orlano")); }
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so rows
    // do not share a window, a folder or recorded boxes.
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    void theTypicalEditFromStartToTheSavedAndExportedFiles() {
        Click("newModuleButton"); // module 2, to switch to later
        ShowModule("01");
        QCOMPARE(EntriesOf(dlg->SequenceList()), Entries{"#PLAY s."});
        ClickEntry(dlg->SequenceList(), 0);
        QCOMPARE(dlg->LineBox().text(), QString("s."));
        TypeNotes("T+CDEFG");
        ClickEntry(dlg->SequenceList(), 0); // select the line again: committed
        QCOMPARE(EntriesOf(dlg->SequenceList()), Entries{"#PLAY t+cdefg"});
        ShowModule("02"); // taken into module 1
        QCOMPARE(ModuleLines(1), Entries{"#PLAY t+cdefg"});
        ClickEntry(dlg->ModuleList(), 1);
        // Add inserts after the selected song entry. Without this click "02" would land at the top
        // and the song would play as 02, 01.
        ClickEntry(dlg->SongList(), 0);
        Click("addToSongButton");
        QCOMPARE(EntriesOf(dlg->SongList()), (Entries{"01", "02"}));

        Answer(Path("song.orl"));
        Click("saveButton");
        QCOMPARE(chooser.requests.back().title, SaveFileRequest().title);
        // The layout that the other tests' literals follow: the number of song entries, the
        // entries on one line, the number of modules, then for each module its line count and its
        // number, followed by its lines, each ended by " ~!". Here "1 2" means one line in module
        // 2.
        QCOMPARE(ReadBytes(Path("song.orl")), std::string("2\r\n"
                                                          "1 2 \r\n"
                                                          "2\r\n"
                                                          "1 1\r\n"
                                                          "#PLAY t+cdefg ~!\r\n"
                                                          "1 2\r\n"
                                                          "#PLAY s. ~!\r\n"));
        Answer(Path("song"));
        Click("exportButton");
        QCOMPARE(chooser.requests.back().title, ExportFileRequest().title);
        // An export holds the bare lines, without the counts, the module numbers or the " ~!"
        // endings of the song file.
        QCOMPARE(ReadBytes(Path("song")), std::string("#PLAY t+cdefg\r\n#PLAY s.\r\n"));
        QVERIFY(boxes.shown.empty()); // success shows nothing
        QVERIFY(dlg->isVisible());
    }

    // A module switch stores the sequence list into the module but not the box. Text typed for a
    // line reaches the list only when the line is committed by a click in the list, so "abc"
    // survives the switch and "not committed" does not become a line.
    void aSwitchStoresTheLinesAndShowsThemAgain() {
        Click("newModuleButton");
        ShowModule("01");
        Click("newLineButton");
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes("abc");
        ClickEntry(dlg->SequenceList(), 0); // commits line 1, line 0 in edit
        TypeNotes("not committed");
        ShowModule("02");
        QCOMPARE(ModuleLines(1), (Entries{"#PLAY s.", "#PLAY abc"}));
        QCOMPARE(EntriesOf(dlg->SequenceList()), Entries{"#PLAY s."});
        // -1 means that no line is in edit, so the text left in the box belongs to no line of the
        // module now shown.
        QCOMPARE(dlg->CurLine(), -1);
        ShowModule("01");
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY s.", "#PLAY abc"}));
        QCOMPARE(dlg->SequenceList().GetCurSel(), -1);
        QCOMPARE(dlg->LineBox().text(), QString("not committed")); // the box keeps its text
    }

    // Qt Test pairs this with the test of the same name and runs it once per row. Both rows expect
    // three lines although the module itself holds only one before the click: two come from the
    // list, and the middle one's "abc" from the box.
    void saveAndExportStoreTheBoxAndTheShownModuleFirst_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("save") << QString("saveButton")
                              << QByteArray("1\r\n1 \r\n1\r\n3 1\r\n#PLAY s. ~!\r\n#PLAY "
                                            "abc ~!\r\n#PLAY s. ~!\r\n");
        QTest::newRow("export") << QString("exportButton")
                                << QByteArray("#PLAY s.\r\n#PLAY abc\r\n#PLAY s.\r\n");
    }
    // Unlike a module switch, Save and Export first commit the box into the list and then the list
    // into the module, so the file matches what the user sees. They must also leave the line in
    // edit.
    void saveAndExportStoreTheBoxAndTheShownModuleFirst() {
        QFETCH(QString, button);
        QFETCH(QByteArray, expected);
        ShowModule("01");
        Click("newLineButton");
        Click("newLineButton"); // both in the sequence list only
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes("abc"); // in the box only
        Answer(Path("out"));
        Click(button.toLatin1().constData());
        QCOMPARE(ReadBytes(Path("out")), expected.toStdString());
        QCOMPARE(ModuleLines(1), (Entries{"#PLAY s.", "#PLAY abc", "#PLAY s."}));
        // The user goes on where they were: same selection, line and box.
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY s.", "#PLAY abc", "#PLAY s."}));
        QCOMPARE(dlg->SequenceList().GetCurSel(), 1);
        QCOMPARE(dlg->CurLine(), 1);
        // CurModule() is a position in the module list, not a module number: "01" is at 0.
        QCOMPARE(dlg->CurModule(), 0);
        QCOMPARE(dlg->LineBox().text(), QString("abc"));
        // Typing goes on in the same line after the save. The "d" is added to "abc", and the next
        // click commits "#PLAY abcd", which would fail if the save had ended the edit.
        QTest::keyClicks(&dlg->LineBox(), "d");
        ClickEntry(dlg->SequenceList(), 0);
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY s.", "#PLAY abcd", "#PLAY s."}));
    }

    // Committing an edited box writes "#PLAY " before its text. A line that was only selected must
    // skip that step, or saving would turn "/i" into a #PLAY line.
    void saveKeepsALineThatWasOnlySelected() {
        LoadSong("1\r\n1 \r\n1\r\n2 1\r\n#end ~!\r\n/i ~!\r\n");
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 1); // "/i" in edit, box unchanged
        Answer(Path("kept.orl"));
        Click("saveButton");
        QCOMPARE(ReadBytes(Path("kept.orl")),
                 std::string("1\r\n1 \r\n1\r\n2 1\r\n#end ~!\r\n/i ~!\r\n"));
    }

    // Lines that would not come back the same if they were rebuilt from the box, such as "#end",
    // which is no #PLAY line, and "#play cde", whose command is in lower case.
    void aLineClickedTwiceKeepsItsOwnText_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("#end") << QString("#end");
        QTest::newRow("/i") << QString("/i");
        QTest::newRow("lower case play") << QString("#play cde");
        QTest::newRow("long") << QString("#PLAY ") + QString(40, u'c');
    }
    // The first click puts the line in edit and the second ends the edit. As the box was not
    // changed, nothing is written back; the third click opens the line again, so that typing is
    // accepted.
    void aLineClickedTwiceKeepsItsOwnText() {
        QFETCH(QString, line);
        LoadSong("1\r\n1 \r\n1\r\n1 1\r\n" + line.toStdString() + " ~!\r\n");
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        ClickEntry(dlg->SequenceList(), 0);
        QCOMPARE(EntriesOf(dlg->SequenceList()), Entries{line.toStdString()});
        QCOMPARE(dlg->CurLine(), -1);
        // An edited box is written as "#PLAY " + notes.
        ClickEntry(dlg->SequenceList(), 0);
        // TypeNotes empties the box before typing, so the line becomes "#PLAY g" whatever it held
        // before.
        TypeNotes("g");
        ClickEntry(dlg->SequenceList(), 0);
        QCOMPARE(EntriesOf(dlg->SequenceList()), Entries{"#PLAY g"});
    }

    void theBoxTakesNoTypingWhileNoLineIsInEdit() {
        QVERIFY(dlg->LineBox().isReadOnly()); // at start
        // The keys are really sent to the box here; it is the read-only state that drops them.
        TypeNotes("lost");
        QCOMPARE(dlg->LineBox().text(), QString());
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        QVERIFY(!dlg->LineBox().isReadOnly());
        TypeNotes("abc");
        ClickEntry(dlg->SequenceList(), 0); // committed: no line in edit
        QVERIFY(dlg->LineBox().isReadOnly());
        TypeNotes("into nowhere");
        QCOMPARE(dlg->LineBox().text(), QString("abc")); // still showing what it holds
        // Puts the line in edit again. The list still holds the committed "abc", so the keys typed
        // while the box was read-only left no trace.
        ClickEntry(dlg->SequenceList(), 0);
        QCOMPARE(EntriesOf(dlg->SequenceList()), Entries{"#PLAY abc"});
        // A new line ends the edit of the line that was open, so the box goes back to read-only.
        Click("newLineButton");
        QVERIFY(dlg->LineBox().isReadOnly());
    }

    void newModuleTakesTheNextNumberAndSortsAsText() {
        // Nine new modules on top of the "01" of a new song reach "10", the first number that
        // needs no leading zero.
        for (int i = 0; i < 9; ++i) {
            Click("newModuleButton");
        }
        QCOMPARE(EntriesOf(dlg->ModuleList()),
                 (Entries{"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"}));
        // Numbers are padded to two digits and compared as text, so "100" comes before "11": they
        // differ first at the second character, where 0 is less than 1. The song count of 0 still
        // has its line of entries, which is empty.
        LoadSong("0\r\n\r\n4\r\n1 1\r\n#PLAY a ~!\r\n1 10\r\n#PLAY b ~!\r\n1 11\r\n#PLAY c "
                 "~!\r\n1 100\r\n#PLAY d ~!\r\n");
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"01", "10", "100", "11"}));
        QCOMPARE(dlg->SongList().GetCount(), 0);
    }

    // New module stores the box and the list into the shown module, then leaves no module shown,
    // even though the old entry stays selected in the module list.
    void newModuleStoresTheShownModuleAndShowsNothing() {
        ShowModule("01");
        Click("newLineButton");
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes("kept");
        Click("newModuleButton");
        QCOMPARE(ModuleLines(1), (Entries{"#PLAY s.", "#PLAY kept"}));
        QCOMPARE(ModuleLines(2), Entries{"#PLAY s."});
        QCOMPARE(dlg->SequenceList().GetCount(), 0);
        // The emptied list must belong to no module. If this were still 0, the next switch would
        // store zero lines over module 1.
        QCOMPARE(dlg->CurModule(), -1);
        QCOMPARE(dlg->CurLine(), -1);
        QCOMPARE(dlg->ModuleList().GetCurSel(), 0); // still on "01", "02" not selected
        QCOMPARE(dlg->LineBox().text(), QString("kept"));
        // A switch now stores nothing more into module 1.
        ShowModule("02");
        QCOMPARE(ModuleLines(1), (Entries{"#PLAY s.", "#PLAY kept"}));
    }

    void deleteModuleRefusesModuleOneAndNoSelection() {
        Click("newModuleButton");
        // The new module is added to the list without being selected, so Delete has nothing to act
        // on yet.
        Click("deleteModuleButton"); // nothing selected
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"01", "02"}));
        ShowModule("01");
        Click("deleteModuleButton");
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"01", "02"}));
        QCOMPARE(g_pSong->modules.Count(), 2);
        QCOMPARE(dlg->CurModule(), 0);
    }

    // After the delete, the lines stay on the screen but CurModule() is -1, so the next switch
    // writes them nowhere. Modules 1 and 2 are checked afterwards because either could otherwise
    // receive them.
    void deletingTheShownModuleLeavesItsLinesTiedToNothing() {
        Click("newModuleButton");
        Click("newModuleButton");
        ShowModule("03");
        Click("addToSongButton");
        Click("newLineButton");
        Click("deleteModuleButton");
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"01", "02"}));
        QVERIFY(g_pSong->FindModule(3) == nullptr);
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY s.", "#PLAY s."}));
        QCOMPARE(dlg->CurModule(), -1);
        QCOMPARE(EntriesOf(dlg->SongList()), (Entries{"03", "01"})); // entries naming 3 stay
        ShowModule("02");
        QCOMPARE(EntriesOf(dlg->SequenceList()), Entries{"#PLAY s."});
        QCOMPARE(ModuleLines(2), Entries{"#PLAY s."});
        QCOMPARE(ModuleLines(1), Entries{"#PLAY s."});
        // The number comes back with the next new module.
        Click("newModuleButton");
        // With 01 and 02 left, the next free number is 3 again, so the song entry "03" that stayed
        // behind names a module once more.
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"01", "02", "03"}));
    }

    void deletingAModuleWithoutAModuleKeepsTheShownOneInStep() {
        // A file can hold a module number that its list text does not give
        // back ("0-5" reads as 0): that entry has no module behind it.
        LoadSong("1\r\n1 \r\n3\r\n1 -5\r\n#PLAY neg ~!\r\n1 1\r\n#PLAY one ~!\r\n1 2\r\n#PLAY two "
                 "~!\r\n");
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"0-5", "01", "02"}));
        ShowModule("02");
        Click("newLineButton"); // module 2 edited in the sequence list
        ClickEntry(dlg->ModuleList(), 0);
        // Removing the first entry moves "01" from position 1 to 0 and "02" from 2 to 1. A
        // position kept from before the delete would then point past the shown module, so the
        // following switch checks where module 2's lines end up.
        Click("deleteModuleButton"); // removes the entry "0-5"; no module is found
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"01", "02"}));
        ShowModule("01");
        QCOMPARE(ModuleLines(1), Entries{"#PLAY one"}); // not module 2's lines
        QCOMPARE(ModuleLines(2), (Entries{"#PLAY two", "#PLAY s."}));
    }

    // The selection stays on the entry that was selected, so each addition goes directly after it
    // and before the earlier ones: 02 01, then 02 03 01, then 02 01 03 01.
    void addToSongInsertsAfterTheSelectedEntry() {
        Click("newModuleButton");
        Click("newModuleButton");
        Click("addToSongButton"); // no module selected: nothing
        QCOMPARE(EntriesOf(dlg->SongList()), Entries{"01"});
        ShowModule("02");
        Click("addToSongButton"); // no song entry selected: at the top
        QCOMPARE(EntriesOf(dlg->SongList()), (Entries{"02", "01"}));
        ClickEntry(dlg->SongList(), 0);
        ShowModule("03");
        Click("addToSongButton");
        ShowModule("01");
        Click("addToSongButton");
        QCOMPARE(EntriesOf(dlg->SongList()), (Entries{"02", "01", "03", "01"}));
        QCOMPARE(dlg->SongList().GetCurSel(), 0);
    }

    // The song keeps at least one entry, so Delete on the only one does nothing. After a
    // successful delete the selection is cleared, and a second click therefore removes nothing
    // more.
    void deleteSongEntryKeepsTheLastAndNeedsASelection() {
        ClickEntry(dlg->SongList(), 0);
        Click("deleteSongEntryButton");
        QCOMPARE(EntriesOf(dlg->SongList()), Entries{"01"});
        ShowModule("01");
        Click("addToSongButton");
        Click("addToSongButton");
        QCOMPARE(EntriesOf(dlg->SongList()), (Entries{"01", "01", "01"}));
        ClickEntry(dlg->SongList(), 1);
        Click("deleteSongEntryButton");
        QCOMPARE(dlg->SongList().GetCount(), 2);
        QCOMPARE(dlg->SongList().GetCurSel(), -1);
        Click("deleteSongEntryButton");
        QCOMPARE(dlg->SongList().GetCount(), 2);
    }

    // A load discards edits that were not stored, here a new line in the list and the text in the
    // box. The box still shows its old text, but with no line in edit.
    void loadingReplacesTheSongAndShowsNoModule() {
        ShowModule("01");
        Click("newLineButton");
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes("box text");
        LoadSong("2\r\n2 1 \r\n2\r\n2 1\r\n#PLAY a ~!\r\n#PLAY b ~!\r\n1 2\r\n#PLAY c ~!\r\n");
        QCOMPARE(chooser.requests.back().title, LoadFileRequest().title);
        QCOMPARE(EntriesOf(dlg->SongList()), (Entries{"02", "01"}));
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"01", "02"}));
        QCOMPARE(dlg->SequenceList().GetCount(), 0);
        QCOMPARE(dlg->CurModule(), -1);
        QCOMPARE(dlg->CurLine(), -1);
        QCOMPARE(dlg->LineBox().text(), QString("box text"));
        // This switch follows a load, when no module is shown. If the window still counted module
        // 1 as shown, its lines from the file would be overwritten here.
        ShowModule("02"); // nothing is written before the show
        QCOMPARE(EntriesOf(dlg->SequenceList()), Entries{"#PLAY c"});
        QCOMPARE(ModuleLines(1), (Entries{"#PLAY a", "#PLAY b"}));
        QVERIFY(boxes.shown.empty());
    }

    void aFileThatCannotBeLoadedChangesNothingAndSaysWhy_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: the file does not exist
        QTest::addColumn<QString>("problem");
        QTest::newRow("missing") << QByteArray() << QString("load.orl");
        QTest::newRow("not a number") << QByteArray("x\r\n") << QString("song count");
        // The module record announces two lines and only one follows, so the message has to name
        // the second line of the first record.
        QTest::newRow("cut short") << QByteArray("1\r\n1 \r\n1\r\n2 1\r\n#PLAY a ~!\r\n")
                                   << QString("line 2 of module record 1");
        // The file's bytes are quoted as the glyphs the lists show (code page 437).
        QTest::newRow("bytes quoted")
            << QByteArray("\x82\xb0\r\n") << QString::fromUtf8("found \"\u00e9\u2591\"");
    }
    // Sets up an edit in all three places, then checks that a failed load leaves each of them
    // alone: the box, the list with its selected line, and the song.
    void aFileThatCannotBeLoadedChangesNothingAndSaysWhy() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        Click("newModuleButton");
        ShowModule("02");
        Click("newLineButton");
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes("typed");
        if (!bytes.isEmpty()) {
            QVERIFY(WriteBytes(Path("load.orl"), bytes.toStdString()));
        }
        Answer(Path("load.orl"));
        Click("loadButton");
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kError);
        QVERIFY2(boxes.shown[0].text.contains("load.orl"), qPrintable(boxes.shown[0].text));
        QVERIFY2(boxes.shown[0].text.contains(problem), qPrintable(boxes.shown[0].text));
        QCOMPARE(EntriesOf(dlg->SongList()), Entries{"01"});
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"01", "02"}));
        // The second line still reads "s." because "typed" is only in the box: a load that fails
        // does not commit the box either.
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY s.", "#PLAY s."}));
        QCOMPARE(dlg->CurModule(), 1);
        QCOMPARE(dlg->CurLine(), 1);
        QCOMPARE(dlg->LineBox().text(), QString("typed"));
        QCOMPARE(g_pSong->modules.Count(), 2);
    }

    void aFailedSaveOrExportSaysWhichFileAndWhy_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("save") << QString("saveButton");
        QTest::newRow("export") << QString("exportButton");
    }
    void aFailedSaveOrExportSaysWhichFileAndWhy() {
        QFETCH(QString, button);
        // The folder does not exist, so the file cannot be created, even by a user who may write
        // everywhere in the test's folder.
        Answer(Path("no such folder/out.orl"));
        Click(button.toLatin1().constData());
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kError);
        QVERIFY2(boxes.shown[0].text.contains("out.orl"), qPrintable(boxes.shown[0].text));
        QVERIFY(!QFile::exists(Path("no such folder/out.orl")));
        QVERIFY(dlg->isVisible());
    }

    void aWriteToAFileWithOtherHardLinksWarnsAfterwards_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("save") << QString("saveButton");
        QTest::newRow("export") << QString("exportButton");
    }
    // Two names share one file before the write. Afterwards the chosen name has the new content
    // and the other keeps "old", so the write puts a new file in place instead of changing the
    // shared one. The write succeeded, hence a warning and not an error.
    void aWriteToAFileWithOtherHardLinksWarnsAfterwards() {
        QFETCH(QString, button);
        QVERIFY(WriteBytes(Path("linked"), "old"));
        QCOMPARE(::link(Path("linked").toLocal8Bit().constData(),
                        Path("other name").toLocal8Bit().constData()),
                 0);
        Answer(Path("linked"));
        Click(button.toLatin1().constData());
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kWarning);
        QVERIFY2(boxes.shown[0].text.contains("linked"), qPrintable(boxes.shown[0].text));
        QVERIFY(ReadBytes(Path("linked")) != "old");
        QCOMPARE(ReadBytes(Path("other name")), std::string("old"));
    }

    // The chooser throws std::bad_alloc in the middle of each action. The window has to catch it
    // and report it in a box, because an exception must not escape through Qt's event handling.
    void runningOutOfMemoryStopsTheActionWithABox() {
        struct ExhaustedChooser : FileChooser {
            std::optional<std::string> Choose(const FileRequest&) override {
                throw std::bad_alloc();
            }
        } exhausted;
        // The old window goes first. Assigning straight away would construct the new one while the
        // old one was still open on the same document.
        dlg.reset();
        dlg =
            std::make_unique<CComposerDlg>(ComposerServices{resources, boxes, exhausted}, document);
        dlg->Open();
        ShowModule("01");
        Click("newLineButton");
        for (const char* button : {"saveButton", "loadButton", "exportButton"}) {
            // Cleared on each pass, so that the count of one below belongs to this button alone.
            boxes.shown.clear();
            Click(button);
            QCOMPARE(boxes.shown.size(), size_t{1});
            QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kError);
            QVERIFY(boxes.shown[0].text.contains("not enough memory"));
            QVERIFY(dlg->isVisible());
        }
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY s.", "#PLAY s."}));
        // The added line has reached the module although no chooser call returned, so the shown
        // module is stored before the file is asked for, and the failure does not undo it.
        QCOMPARE(ModuleLines(1), (Entries{"#PLAY s.", "#PLAY s."}));
        QCOMPARE(EntriesOf(dlg->ModuleList()), Entries{"01"});
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 0);
    }

    void theWindowMenuWritesWhatTheBatchCommandsWrite_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("command");
        QTest::newRow("game") << "Export for the game"
                              << "--export-game";
        QTest::newRow("zzm") << "Export ZZM"
                             << "--export-zzm";
    }
    // Builds the same one-line song twice, once by typing in the window and once as a song file
    // for the batch command, and compares the two outputs byte for byte.
    void theWindowMenuWritesWhatTheBatchCommandsWrite() {
        QFETCH(QString, entry);
        QFETCH(QString, command);
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        TypeNotes("t+cdefg"); // stored by the entry first, as by Export
        Answer(Path("window.out"));
        MenuEntry(entry);
        QVERIFY(boxes.shown.empty());
        QVERIFY(WriteBytes(Path("song.orl"), "1\r\n1 \r\n1\r\n1 1\r\n#PLAY t+cdefg ~!\r\n"));
        std::ostringstream out, err;
        // The arguments are the command, the song file to read and the file to write; 0 is the
        // exit code of a successful run.
        QCOMPARE(RunBatchCommand({command.toStdString(), Path("song.orl").toStdString(),
                                  Path("command.out").toStdString()},
                                 out, err),
                 std::optional<int>(0));
        QCOMPARE(ReadBytes(Path("window.out")), ReadBytes(Path("command.out")));
        // Two empty results would also compare equal, so the size is checked as well.
        QVERIFY(ReadBytes(Path("window.out")).size() > 7);
    }

    // Exports a song of two modules, adds a third, and imports the export again. The third must be
    // gone, which shows that the import replaces the song and does not merge into it.
    void aZzmImportReplacesTheSongAsAnUnsavedOne() {
        LoadSong("2\r\n1 2 \r\n2\r\n1 1\r\n#PLAY cde ~!\r\n1 2\r\n#PLAY fga ~!\r\n");
        Answer(Path("two.zzm"));
        MenuEntry("Export ZZM");
        Click("newModuleButton");
        Answer(Path("two.zzm"));
        MenuEntry("Import ZZM");
        QCOMPARE(chooser.requests.back().title, std::string("Orlano - Import ZZM File"));
        QCOMPARE(EntriesOf(dlg->ModuleList()), (Entries{"01", "02"}));
        QCOMPARE(EntriesOf(dlg->SongList()), (Entries{"01", "02"}));
        // Only the last line of each module is compared, which leaves open whether other lines
        // stand before it.
        QCOMPARE(ModuleLines(1).back(), std::string("#PLAY cde"));
        QCOMPARE(ModuleLines(2).back(), std::string("#PLAY fga"));
        // Neither load.orl, from which the song first came, nor the imported file counts as the
        // song's file.
        QCOMPARE(dlg->SongFile(), std::string()); // unsaved
        QCOMPARE(dlg->CurModule(), -1);
    }

    void aWindowMenuRefusalIsABoxAndWritesNothing() {
        LoadSong("1\r\n1 \r\n1\r\n2 1\r\n#end ~!\r\n#PLAY c ~!\r\n");
        // LoadSong has already used the chooser once, so the test compares with this count and not
        // with zero.
        const size_t asked = chooser.requests.size();
        MenuEntry("Export for the game");
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kError);
        QCOMPARE(chooser.requests.size(), asked); // refused before a file is asked for
        WriteBytes(Path("broken.zzm"), "not music");
        boxes.shown.clear();
        Answer(Path("broken.zzm"));
        MenuEntry("Import ZZM");
        QCOMPARE(boxes.shown.size(), size_t{1});
        QVERIFY2(boxes.shown[0].text.contains("broken.zzm"), qPrintable(boxes.shown[0].text));
        QCOMPARE(ModuleLines(1), (Entries{"#end", "#PLAY c"})); // the song stays
    }

    void aCancelledChooserChangesNothing() {
        ShowModule("01");
        for (const char* button : {"saveButton", "loadButton", "exportButton"}) {
            // An empty optional is the chooser's answer for a cancelled dialog.
            chooser.answers.push_back(std::nullopt);
            Click(button);
        }
        // One request per button shows that each action did reach the chooser and stopped there.
        QCOMPARE(chooser.requests.size(), size_t{3});
        QVERIFY(boxes.shown.empty());
        QCOMPARE(EntriesOf(dlg->SequenceList()), Entries{"#PLAY s."});
        QCOMPARE(dlg->CurModule(), 0);
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 0);
    }

    void aSongNamedAtStartIsLoadedAsLoadDoes() {
        dlg.reset();
        QVERIFY(WriteBytes(Path("start.orl"), "1\r\n7 \r\n1\r\n1 7\r\n#PLAY g ~!\r\n"));
        CComposerDlg started(ComposerServices{resources, boxes, chooser}, document);
        started.LoadAtStart(Path("start.orl").toStdString());
        started.Open();
        // The load is queued and runs only after the window has opened, so the check runs the
        // event loop and repeats until the list has changed.
        QTRY_COMPARE(EntriesOf(started.ModuleList()), Entries{"07"});
        QCOMPARE(EntriesOf(started.SongList()), Entries{"07"});
        QCOMPARE(started.CurModule(), -1);
        QVERIFY(chooser.requests.empty());
        QVERIFY(boxes.shown.empty());
    }

    void aSongThatCannotBeLoadedAtStartLeavesTheNewSong() {
        dlg.reset();
        CComposerDlg started(ComposerServices{resources, boxes, chooser}, document);
        started.LoadAtStart(Path("missing.orl").toStdString());
        started.Open();
        // Waits for the box for the same reason. Once it has appeared the load has failed, and the
        // lists can be compared at once.
        QTRY_COMPARE(boxes.shown.size(), size_t{1});
        QVERIFY(boxes.shown[0].text.contains("missing.orl"));
        QCOMPARE(EntriesOf(started.ModuleList()), Entries{"01"});
        QCOMPARE(EntriesOf(started.SongList()), Entries{"01"});
    }

    void theLineButtonsThroughClicks_data() {
        QTest::addColumn<int>("select");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");
        // The typed notes are stored into the line in edit before it moves.
        QTest::newRow("up first wraps") << 0 << "moveUpButton" << QStringList{"b", "c", "typed"};
        QTest::newRow("up last") << 2 << "moveUpButton" << QStringList{"a", "typed", "b"};
        QTest::newRow("down last wraps") << 2 << "moveDownButton" << QStringList{"typed", "a", "b"};
        QTest::newRow("down first") << 0 << "moveDownButton" << QStringList{"b", "typed", "c"};
        QTest::newRow("delete") << 1 << "deleteLineButton" << QStringList{"a", "c"};
        QTest::newRow("delete none") << -1 << "deleteLineButton" << QStringList{"a", "b", "c"};
        // A new line goes to the end of the list, not after the selected line.
        QTest::newRow("new") << 1 << "newLineButton" << QStringList{"a", "typed", "c", "s."};
    }
    // Each row starts from the lines a, b and c. A `select` of -1 skips both the click and the
    // typing, so the button meets a list with no line in edit.
    void theLineButtonsThroughClicks() {
        QFETCH(int, select);
        QFETCH(QString, button);
        QFETCH(QStringList, expected);
        LoadSong("1\r\n1 \r\n1\r\n3 1\r\n#PLAY a ~!\r\n#PLAY b ~!\r\n#PLAY c ~!\r\n");
        ShowModule("01");
        if (select != -1) {
            ClickEntry(dlg->SequenceList(), select);
            TypeNotes("typed");
        }
        Click(button.toLatin1().constData());
        QStringList entries;
        for (const std::string& e : EntriesOf(dlg->SequenceList())) {
            // Drops the six characters of "#PLAY ", so that the rows can list the notes alone.
            entries << QString::fromStdString(e).mid(6);
        }
        QCOMPARE(entries, expected);
        QCOMPARE(dlg->CurLine(), -1);
        // Moving and deleting clear the selection, while a new line leaves it where it was. In
        // both cases no line is in edit afterwards.
        const int selectedAfter = button == "newLineButton" ? select : -1;
        QCOMPARE(dlg->SequenceList().GetCurSel(), selectedAfter);
    }

    void theModuleSwitchAlsoRunsFromTheKeyboard() {
        Click("newModuleButton");
        dlg->ModuleList().setFocus();
        QTest::keyClick(&dlg->ModuleList(), Qt::Key_Down);
        QTest::keyClick(&dlg->ModuleList(), Qt::Key_Down);
        // Compared with the list's own selection, not a fixed position, because what the first
        // Down selects depends on the list's current entry when it gets the focus.
        QCOMPARE(dlg->CurModule(), dlg->ModuleList().GetCurSel());
        QCOMPARE(EntriesOf(dlg->SequenceList()), Entries{"#PLAY s."});
        dlg->SequenceList().setFocus();
        // Down in a list without a selection selects the first line and, as a click would, puts it
        // in edit and fills the box.
        QTest::keyClick(&dlg->SequenceList(), Qt::Key_Down);
        QCOMPARE(dlg->CurLine(), 0);
        QCOMPARE(dlg->LineBox().text(), QString("s."));
    }
};

// Supplies main(), with the QApplication that the widgets need. The .moc file is included after it
// because a Q_OBJECT class declared in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(ComposerTest)
#include "composer_test.moc"
