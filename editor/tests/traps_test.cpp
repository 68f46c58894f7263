// Traps a new user fell into in the main window, each driven through the
// real widgets: the line box and its warnings, the box that takes no typing,
// refused characters, and the window staying on top.
#include "cli/command_line.h"
#include "editor/composer_dlg.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"
#include "editor/tests/gui_fixture.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QApplication>
#include <QImage>
#include <QSettings>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>

#include <memory>
#include <sstream>

using Entries = std::vector<std::string>;

namespace {

// 40 notes: more than the box lets anyone type.
const std::string kLongNotes = "icdefgabicdefgabicdefgabicdefgabicdefgab";

// The tooltip on the screen as the user reads it; empty when none shows.
QString ShownTip() {
    // The tip text is read only while a tip is on the screen, so an empty result means that the
    // user sees no explanation.
    if (!QToolTip::isVisible()) {
        return {};
    }
    // A tip may hold markup and entities. Passing it through a document gives the characters as
    // displayed, so the tests can search for plain words and for signs such as ~!.
    QTextDocument document;
    document.setHtml(QToolTip::text());
    return document.toPlainText();
}

// The colour the box's background is drawn in, in its middle and away
// from the text.
QRgb BoxBackground(LineEditBox& box) {
    // The box is drawn into an image with its present palette, and one pixel is read 6 from the
    // right edge at half height. The text has to be short enough not to reach that pixel, as an
    // empty box or a single note is.
    const QImage image = box.grab().toImage();
    return image.pixel(image.width() - 6, image.height() / 2);
}

// Finds an entry by the start of its label, after taking the & mnemonic marks out of a copy of the
// text, so the action itself stays as it was. Gives null when no entry matches, which callers
// check before using the result.
QAction* MenuAction(CComposerDlg& dlg, const QString& text) {
    for (QAction* action : dlg.GetSystemMenu()->Menu().actions()) {
        if (action->text().remove(u'&').startsWith(text)) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so every case starts with
// a fresh window. The tests act through the widgets, then read what the fakes recorded: `boxes`
// holds the messages and questions shown, `chooser` the requests for a file name. Answers are
// queued before the click that needs them.
class TrapsTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Orlano")); }
    void init() { OpenWindow(); }
    // The tooltip belongs to the application and not to the window. One left showing would be read
    // by ShownTip() in the next case, where aRefusedCharacterSaysWhy first expects none.
    void cleanup() {
        QToolTip::hideText();
        CloseWindow();
    }

    // Each row names a button to click while "typed" is still only in the box, and the sequence
    // list expected afterwards.
    void theLineButtonsStoreTheBoxFirst_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Entries>("expected");
        // Module 1 holds one line: Delete keeps it, Move Up and Down leave it.
        QTest::newRow("delete") << "deleteLineButton" << Entries{"#PLAY typed"};
        QTest::newRow("move up") << "moveUpButton" << Entries{"#PLAY typed"};
        QTest::newRow("move down") << "moveDownButton" << Entries{"#PLAY typed"};
        // The typed line is stored first and the new line, #PLAY s., comes after it, so the list
        // grows to two entries.
        QTest::newRow("new") << "newLineButton" << Entries{"#PLAY typed", "#PLAY s."};
    }
    void theLineButtonsStoreTheBoxFirst() {
        QFETCH(QString, button);
        QFETCH(Entries, expected);
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        TypeNotes("typed");
        // Nothing between the typing and this click leaves the line, so the button itself has to
        // store the box.
        Click(button.toLatin1().constData());
        QCOMPARE(EntriesOf(dlg->SequenceList()), expected);
        QVERIFY(boxes.shown.empty());
        // The stored line reaches the file too.
        Answer(Path("song.orl"));
        Click("saveButton");
        // In the file a line ends with " ~!", so the search covers the whole end of the stored
        // line.
        QVERIFY(ReadBytes(Path("song.orl")).find("#PLAY typed ~!") != std::string::npos);
    }

    // The limit of 36 applies to typing. A loaded line of 40 notes has to survive being shown and
    // left again, neither cut nor complained about.
    void aLongLineShownAsLoadedIsStoredWithoutAWarning() {
        LoadSong("1\r\n1 \r\n1\r\n2 1\r\n#PLAY " + kLongNotes + " ~!\r\n#PLAY c ~!\r\n");
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        // The box shows the notes without "#PLAY ", which makes exactly 40 characters and shows
        // that none were cut for display.
        QCOMPARE(dlg->LineBox().text().size(), 40);
        ClickEntry(dlg->SequenceList(), 1); // nothing was typed
        QVERIFY(boxes.shown.empty());
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY " + kLongNotes, "#PLAY c"}));
        QCOMPARE(dlg->CurLine(), 1);
    }

    // Loading a song ends the editing (CurLine() becomes -1) but leaves the old text in the box.
    // That text belongs to no line any more, so selecting a line must neither store it nor check
    // its length.
    void aBoxLeftFromAnEarlierSongGivesNoWarning() {
        const std::string song =
            "1\r\n1 \r\n1\r\n2 1\r\n#PLAY " + kLongNotes + " ~!\r\n#PLAY c ~!\r\n";
        LoadSong(song);
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0); // the box holds the 40 notes
        LoadSongInto(*dlg, song, "other.orl");
        QCOMPARE(dlg->CurLine(), -1);
        QCOMPARE(dlg->LineBox().text().size(), 40); // still there
        ShowModule("01");
        // The second line is chosen so that the box has to change from the 40 old notes to "c";
        // the first would look the same either way.
        ClickEntry(dlg->SequenceList(), 1);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(dlg->LineBox().text(), QString("c"));
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY " + kLongNotes, "#PLAY c"}));
    }

    // The counterpart of the untouched long line: one Backspace makes the box count as typed in,
    // and the 39 notes left are still over 36, so leaving the line brings the warning.
    void typingIntoALongLineStillWarnsBeforeItIsStored() {
        LoadSong("1\r\n1 \r\n1\r\n2 1\r\n#PLAY " + kLongNotes + " ~!\r\n#PLAY c ~!\r\n");
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        QTest::keyClick(&dlg->LineBox(), Qt::Key_Backspace); // typed: 39 notes
        ClickEntry(dlg->SequenceList(), 1);
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("Please enter no more than 36 characters."));
    }

    void theBoxLooksReadOnlyWhenNoLineIsInEdit() {
        LineEditBox& box = dlg->LineBox();
        QCOMPARE(dlg->CurLine(), -1);
        QVERIFY(box.isReadOnly());
        QVERIFY(box.toolTip().contains("select a line"));
        // The read-only colour is measured here rather than written down, so the comparisons below
        // hold whatever palette the platform uses.
        const QRgb greyed = BoxBackground(box);
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        QVERIFY(!box.isReadOnly());
        QVERIFY(box.toolTip().isEmpty());
        QVERIFY2(BoxBackground(box) != greyed, "the box looks the same either way");
        Click("newLineButton"); // ends the editing
        QVERIFY(box.isReadOnly());
        QCOMPARE(BoxBackground(box), greyed);
    }

    // No module is shown and no line selected, so the key reaches a read-only box: the text must
    // stay empty and the tip must give the reason.
    void typingIntoTheReadOnlyBoxSaysWhy() {
        LineEditBox& box = dlg->LineBox();
        box.setFocus();
        QTest::keyClicks(&box, "c");
        QVERIFY(ShownTip().contains("No line is in edit"));
        QCOMPARE(box.text(), QString());
    }

    // In each row everything in `typed` but its last character is accepted, and the last one is
    // refused. `kept` is the text that remains and `reason` a part of the tip.
    void aRefusedCharacterSaysWhy_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("reason");
        // A lone ~ is allowed; it is the ! after it that would complete the ~! which ends a line
        // in the song file.
        QTest::newRow("a word starting ~!") << "c ~!"
                                            << "c ~"
                                            << "~!";
        // Of 37 notes the first 36 fit, and the 37th is refused.
        QTest::newRow("past 36") << QString(37, u'c') << QString(36, u'c') << "at most 36";
        // The euro sign has no place in code page 437. Decoded from UTF-8 it is a single QString
        // character, so right(1) below takes all of it.
        QTest::newRow("not in the code page") << QString::fromUtf8("c\u20ac") << "c"
                                              << "code page 437";
    }
    void aRefusedCharacterSaysWhy() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, reason);
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        TypeNotes(typed.left(typed.size() - 1));
        // Without this check, a tip raised by one of the accepted characters could pass for the
        // reason given for the last one.
        QVERIFY(ShownTip().isEmpty());
        TypeCharacters(&dlg->LineBox(), typed.right(1));
        QCOMPARE(dlg->LineBox().text(), kept);
        QVERIFY2(ShownTip().contains(reason), qPrintable(ShownTip()));
    }

    // Both files fail to load, but only the ZZM file may bring the advice to import. The cut-off
    // .orl file shows that the advice is not given for every failed load.
    void loadingAZzmFileSaysToImportIt() {
        QVERIFY(WriteBytes(Path("TUNES.ZZM"), "; $SONG 1\r\ncdef\r\n; $SONG ENDS\r\n"));
        QVERIFY(WriteBytes(Path("broken.orl"), "1\r\n1 \r\n"));
        Answer(Path("TUNES.ZZM"));
        Click("loadButton");
        Answer(Path("broken.orl"));
        Click("loadButton");
        QCOMPARE(boxes.shown.size(), size_t{2});
        QVERIFY2(boxes.shown[0].text.contains("TUNES.ZZM"), qPrintable(boxes.shown[0].text));
        QVERIFY2(boxes.shown[0].text.contains("\"Import ZZM...\" in the window menu"),
                 qPrintable(boxes.shown[0].text));
        QVERIFY2(!boxes.shown[1].text.contains("ZZM"), qPrintable(boxes.shown[1].text));
        QCOMPARE(EntriesOf(dlg->ModuleList()), Entries{"01"}); // nothing was loaded
    }

    void aSongTheGameReadyTextRefusesSaysWhatToDo() {
        LoadSong("1\r\n1 \r\n1\r\n2 1\r\n#end ~!\r\n#PLAY c ~!\r\n");
        // Counted after the song is loaded, so that only a request made by the export can change
        // the number.
        const size_t asked = chooser.requests.size();
        MenuEntry("Export for the game");
        QCOMPARE(boxes.shown.size(), size_t{1});
        const QString& text = boxes.shown[0].text;
        QVERIFY2(text.contains("cannot be made ready for the game"), qPrintable(text));
        QVERIFY2(text.contains("#end stops the program"), qPrintable(text));
        QVERIFY2(text.contains("Change or remove the line it names") && text.contains("use Export"),
                 qPrintable(text));
        QCOMPARE(chooser.requests.size(), asked); // refused before asking for a file
    }

    void theNewExportsAskBeforeReplacingAFile_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("export for the game") << "Export for the game";
        QTest::newRow("export zzm") << "Export ZZM";
    }
    void theNewExportsAskBeforeReplacingAFile() {
        QFETCH(QString, entry);
        QVERIFY(WriteBytes(Path("OUT"), "precious"));
        Answer(Path("OUT"));
        // No answer is queued for the question, which stands for closing it without choosing a
        // button. That must count as a refusal, like Cancel.
        MenuEntry(entry); // the question is closed: nothing is written
        QCOMPARE(boxes.asked.size(), size_t{1});
        QCOMPARE(boxes.asked[0], (QStringList{"Replace", "Cancel"}));
        QVERIFY2(boxes.shown[0].text.contains("OUT already exists"),
                 qPrintable(boxes.shown[0].text));
        QCOMPARE(ReadBytes(Path("OUT")), std::string("precious"));
        // An answer is the index of a button in the list checked above: 0 is Replace and 1 is
        // Cancel.
        boxes.answers.push_back(1); // Cancel
        Answer(Path("OUT"));
        MenuEntry(entry);
        QCOMPARE(ReadBytes(Path("OUT")), std::string("precious"));
        boxes.answers.push_back(0); // Replace
        Answer(Path("OUT"));
        MenuEntry(entry);
        // One question each for the closed, the cancelled and the accepted try.
        QCOMPARE(boxes.asked.size(), size_t{3});
        QVERIFY(ReadBytes(Path("OUT")) != "precious"); // replaced by the song
        // A new name is written without a question.
        Answer(Path("NEW"));
        MenuEntry(entry);
        QCOMPARE(boxes.asked.size(), size_t{3});
        QVERIFY(!ReadBytes(Path("NEW")).empty());
    }

    void saveAndExportReplaceAsTheClassicEditorDoes() {
        for (const char* button : {"saveButton", "exportButton"}) {
            // Written anew in each pass, so Export in the second pass meets a file changed since
            // Save wrote it, and still asks nothing.
            QVERIFY(WriteBytes(Path("OUT"), "old"));
            Answer(Path("OUT"));
            Click(button);
            QVERIFY(ReadBytes(Path("OUT")) != "old");
        }
        QVERIFY(boxes.asked.empty());
    }

    void exportForTheGameProposesANameOfItsOwn() {
        Answer(Path("song.orl"));
        Click("saveButton");
        Click("exportButton");            // cancelled
        MenuEntry("Export for the game"); // cancelled
        // A cancelled request is recorded too: 0 is the Save, 1 the plain export and 2 the export
        // for the game. From song.orl the last two propose different names, so accepting both does
        // not put one over the other.
        QCOMPARE(chooser.requests.size(), size_t{3});
        QCOMPARE(chooser.requests[1].proposedPath, PathText("song.TXT"));
        QCOMPARE(chooser.requests[2].proposedPath, PathText("song-game.TXT"));
    }

    void aZzmImportTellsRespacedTitlesOnceAndKeepsWhatTheCommandWrites() {
        std::string zzm;
        for (int n = 1; n <= 3; ++n) {
            zzm += "; $SONG TITLE " + std::to_string(n) + " Tune  " + std::to_string(n) +
                   "  \r\n; $SONG " + std::to_string(n) + "\r\nc\r\n; $SONG ENDS\r\n";
        }
        QVERIFY(WriteBytes(Path("T.ZZM"), zzm));
        Answer(Path("T.ZZM"));
        MenuEntry("Import ZZM");
        QCOMPARE(boxes.shown.size(), size_t{1});
        const QString& text = boxes.shown[0].text;
        // Three titles are respaced, yet the sentence appears once and names all three lines.
        QCOMPARE(text.count("spaces as single spaces"), 1);
        QVERIFY2(text.contains("lines 1, 5 and 9"), qPrintable(text));
        QCOMPARE(ModuleLines(2).front(), std::string("'Tune 2"));
        std::ostringstream out, err;
        QCOMPARE(RunBatchCommand({"--import-zzm", PathText("T.ZZM"), PathText("T.ORL")}, out, err),
                 std::optional<int>(0));
        // The window and the batch command must turn the same ZZM file into the same song, byte
        // for byte.
        QCOMPARE(dlg->SongAsShown(), ReadBytes(Path("T.ORL")));
    }

    void stayOnTopIsAWindowMenuEntryThatIsRemembered() {
        // A settings file of the test's own starts empty, so the first window shows the default,
        // and the user's settings are left alone.
        QTemporaryDir settingsDir;
        QSettings settings(settingsDir.filePath("orlano.ini"), QSettings::IniFormat);
        const auto openWindow = [&] {
            // The old window is destroyed before the next is built; make_unique alone would build
            // the new one while the old still existed.
            dlg.reset();
            dlg = std::make_unique<CComposerDlg>(
                ComposerServices{resources, boxes, chooser, nullptr, kRecoveryDelayMs, &settings},
                document);
            dlg->Open();
            return QTest::qWaitForWindowExposed(dlg.get());
        };
        QVERIFY(openWindow());
        dlg->repaint();
        QTRY_VERIFY(dlg->windowFlags() & Qt::WindowStaysOnTopHint); // the classic default
        QAction* entry = MenuAction(*dlg, "Stay on Top");
        QVERIFY(entry != nullptr);
        QVERIFY(entry->isCheckable());
        QVERIFY(entry->isChecked());

        entry->trigger();
        QVERIFY(!entry->isChecked());
        QVERIFY(!(dlg->windowFlags() & Qt::WindowStaysOnTopHint));
        // The widget's flags and those of its native window are separate, so both are checked.
        QVERIFY(!(dlg->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
        dlg->repaint(); // painting no longer puts it back
        QApplication::processEvents();
        QVERIFY(!(dlg->windowFlags() & Qt::WindowStaysOnTopHint));
        // Qt hides a widget when its window flags are set, so the window has to be shown again
        // after the change.
        QVERIFY(dlg->isVisible());

        // The next window starts as the last one was left.
        QVERIFY(openWindow());
        dlg->repaint();
        QApplication::processEvents();
        QVERIFY(!(dlg->windowFlags() & Qt::WindowStaysOnTopHint));
        // The earlier action went with its window, so the entry is looked up again.
        entry = MenuAction(*dlg, "Stay on Top");
        QVERIFY(entry != nullptr && !entry->isChecked());
        entry->trigger();
        QVERIFY(entry->isChecked());
        QVERIFY(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(settings.value("window/stayOnTop").toBool(), true);
        // The window holds a pointer to the local `settings`, so it has to go before this function
        // returns; cleanup() would come too late.
        dlg.reset();
    }
};

QTEST_MAIN(TrapsTest)
#include "traps_test.moc"
