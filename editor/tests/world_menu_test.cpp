// The window menu's world entries: "Put into a world..." and "Take from a
// world...", through the file chooser, clicks in the world dialog and the
// boxes, against what --world, --into-world and --from-world do with the
// same song and object.
#include "cli/command_line.h"
#include "editor/composer_dlg.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"
#include "editor/tests/gui_fixture.h"
#include "song/song.h"
#include "song/song_document.h"
#include "window/list_box.h"
#include "world/tests/world_builder.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

using Entries = std::vector<std::string>;
using world_test::BoardLayout;
using world_test::BuildWorld;
using world_test::PlayerStat;
using world_test::StatLayout;
using world_test::WorldLayout;

namespace {

// Board 1 holds @Piano (cycle 3), an unnamed object, @slow (cycle 5),
// @guard with a stat bound to its code, @still (cycle 0) and @quiet with a
// line a song file cannot hold; board 2 is as big as the game allows.
WorldLayout Sample() {
    WorldLayout w;
    w.boards.push_back(BoardLayout{"Title screen", {}, "", false});
    w.boards.push_back(BoardLayout{
        "Music room",
        {PlayerStat(),
         StatLayout{10, 5, 3, 9, "@Piano\r#PLAY cdef\r/i\r#play  gab\r#PLAY x ~!y\r", 0, 36},
         StatLayout{11, 5, 2, 0, "#play c\r", 0, 36},
         StatLayout{12, 5, 5, 0, "@slow\r#play e\r", 0, 36},
         StatLayout{13, 5, 3, 0, "@guard\r#walk n\r", 0, 36}, StatLayout{14, 5, 3, 0, "", 4, 36},
         StatLayout{1, 25, 0, -1, "@still\r#play c\r", 0, 36}},
        "\x01\x02",
        false});
    BoardLayout full{
        "Full", {PlayerStat(), StatLayout{2, 2, 3, 0, "@big\r#play c\r", 0, 36}}, "", false};
    // Exactly the game's 20,000 bytes: any longer program is refused.
    full.afterStats = std::string(20000 - world_test::BoardBytes(full).size(), 'x');
    w.boards.push_back(full);
    w.trailing = "TAIL";
    return w;
}

// Order 1 2 1; module 1 has two lines, module 2 one.
const std::string kSong = "3\r\n1 2 1 \r\n2\r\n2 1\r\n#PLAY c ~!\r\n#PLAY d ~!\r\n"
                          "1 2\r\n#PLAY e.f ~!\r\n";

} // namespace

class WorldMenuTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    std::string original; // the world's bytes

    int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
        std::ostringstream o, e;
        const int status = RunBatchCommand(args, o, e).value_or(-1);
        if (out != nullptr) {
            *out = o.str();
        }
        return status;
    }

    // Chooses `entry` with `world` answered in the chooser, and runs `inside`
    // on the world dialog. Gives whether the dialog opened.
    bool WithWorldDialog(const QString& entry, const QString& world,
                         const std::function<void(QWidget*)>& inside) {
        Answer(world);
        return WithNextModal(
            dlg.get(), [&] { MenuEntry(entry); }, inside);
    }

    // What the user does in the world dialog: clicks the entry that begins
    // with `start`, then the button (a missing entry fails the test and
    // cancels).
    static void Pick(QWidget* dialog, const std::string& start, const char* button) {
        auto& list = ChildNamed<ListBox>(*dialog, "worldList");
        const Entries entries = EntriesOf(list);
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const std::string& e) { return e.starts_with(start); });
        if (found == entries.end()) {
            ClickButton(ChildNamed<QPushButton>(*dialog, "cancelButton"));
            QFAIL(("no entry begins with " + start).c_str());
        }
        ClickEntry(list, static_cast<int>(found - entries.begin()));
        ClickButton(ChildNamed<QPushButton>(*dialog, button));
    }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Orlano")); }
    void init() {
        OpenWindow();
        original = BuildWorld(Sample());
        QVERIFY(WriteBytes(Path("W.ZZT"), original));
    }
    void cleanup() { CloseWindow(); }

    void theMenuEntriesAskForAWorldFile_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::newRow("put") << "Put into a world"
                             << "Orlano - Put into a World";
        QTest::newRow("take") << "Take from a world"
                              << "Orlano - Take from a World";
    }
    void theMenuEntriesAskForAWorldFile() {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        const std::string before = dlg->SongAsShown();
        MenuEntry(entry); // the chooser is cancelled
        QCOMPARE(chooser.requests.size(), size_t{1});
        QCOMPARE(QString::fromStdString(chooser.requests[0].title), title);
        QCOMPARE(chooser.requests[0].filterPattern, std::string("*.ZZT"));
        QVERIFY(chooser.requests[0].mustExist);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(dlg->SongAsShown(), before);
        // The world chosen is proposed the next time.
        WithWorldDialog(entry, Path("W.ZZT"), [](QWidget* d) { Pick(d, "", "cancelButton"); });
        MenuEntry(entry);
        QCOMPARE(chooser.requests.back().proposedPath, PathText("W.ZZT"));
    }

    // The dialog lists the boards and named objects as --world does, under
    // the world's own line; Cancel changes nothing.
    void theDialogListsTheWorldAsTheCommandLineDoes() {
        std::string listing;
        QCOMPARE(Run({"--world", PathText("W.ZZT")}, &listing), 0);
        Entries expected;
        std::istringstream lines(listing);
        std::string head;
        std::getline(lines, head);
        for (std::string line; std::getline(lines, line);) {
            expected.push_back(line);
        }
        QVERIFY(expected.size() > 6);

        Entries shown;
        QString prompt, title;
        const std::string before = dlg->SongAsShown();
        QVERIFY(WithWorldDialog("Take from a world", Path("W.ZZT"), [&](QWidget* d) {
            shown = EntriesOf(ChildNamed<ListBox>(*d, "worldList"));
            prompt = ChildNamed<QLabel>(*d, "worldPrompt").text();
            title = d->windowTitle();
            Pick(d, "  @Piano", "cancelButton");
        }));
        QCOMPARE(shown, expected);
        QVERIFY2(prompt.contains(QString::fromStdString(head)), qPrintable(prompt));
        QCOMPARE(title, QString("Orlano - Take from a World"));
        QVERIFY(boxes.shown.empty());
        QCOMPARE(dlg->SongAsShown(), before);
        QCOMPARE(ReadBytes(Path("W.ZZT")), original);
    }

    // The world after Put is the file --into-world makes of the same song
    // and object, at the object's own cycle; the song is the one the window
    // shows, with the box and the shown module stored first.
    void putWritesWhatIntoWorldWrites_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("cycle");
        QTest::newRow("cycle 3") << "Piano"
                                 << "at cycle 3";
        QTest::newRow("its own cycle 5") << "slow"
                                         << "at cycle 5";
    }
    void putWritesWhatIntoWorldWrites() {
        QFETCH(QString, object);
        QFETCH(QString, cycle);
        LoadSong(kSong);
        ShowModule(*dlg, "02");
        ClickEntry(dlg->SequenceList(), 0);
        TypeNotes(*dlg, "t+cdefg"); // not yet stored
        QVERIFY(WithWorldDialog("Put into a world", Path("W.ZZT"), [&](QWidget* d) {
            Pick(d, "  @" + object.toStdString(), "okButton");
        }));

        const std::string song = "3\r\n1 2 1 \r\n2\r\n2 1\r\n#PLAY c ~!\r\n#PLAY d ~!\r\n"
                                 "1 2\r\n#PLAY t+cdefg ~!\r\n";
        QVERIFY(WriteBytes(Path("S.ORL"), song));
        QVERIFY(WriteBytes(Path("C.ZZT"), original));
        QCOMPARE(
            Run({"--into-world", PathText("S.ORL"), PathText("C.ZZT"), "1", object.toStdString()}),
            0);
        const std::string after = ReadBytes(Path("W.ZZT"));
        QVERIFY(after != original);
        QCOMPARE(after, ReadBytes(Path("C.ZZT")));
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kPlain);
        QVERIFY2(boxes.shown[0].text.contains(cycle), qPrintable(boxes.shown[0].text));
        QCOMPARE(ModuleLines(2), Entries{"#PLAY t+cdefg"});
        QCOMPARE(dlg->LineBox().text(), QString("t+cdefg")); // typing goes on where it was

        // The same song again leaves the same file.
        QVERIFY(WithWorldDialog("Put into a world", Path("W.ZZT"), [&](QWidget* d) {
            Pick(d, "  @" + object.toStdString(), "okButton");
        }));
        QCOMPARE(ReadBytes(Path("W.ZZT")), after);
    }

    // Take makes the song --from-world writes, loaded as an unsaved song,
    // with what could not be kept in a box.
    void takeGivesTheSongFromWorldGives() {
        LoadSong(kSong);
        QVERIFY(WithWorldDialog("Take from a world", Path("W.ZZT"),
                                [](QWidget* d) { Pick(d, "  @Piano", "okButton"); }));
        QCOMPARE(Run({"--from-world", PathText("W.ZZT"), "1", "piano", PathText("BACK.ORL")}), 0);
        QCOMPARE(dlg->SongAsShown(), ReadBytes(Path("BACK.ORL")));
        QCOMPARE(ModuleLines(1), (Entries{"#PLAY cdef", "#play gab"}));
        QCOMPARE(EntriesOf(dlg->SongList()), Entries{"01"});
        QCOMPARE(EntriesOf(dlg->ModuleList()), Entries{"01"});
        QCOMPARE(dlg->SongFile(), std::string()); // unsaved
        QCOMPARE(dlg->CurModule(), -1);
        QCOMPARE(ReadBytes(Path("W.ZZT")), original);
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kWarning);
        QVERIFY2(boxes.shown[0].text.contains("Line 5 of @Piano on board 1 was left out"),
                 qPrintable(boxes.shown[0].text));
        QVERIFY2(boxes.shown[0].text.contains("Spacing was made single in 1 of the lines"),
                 qPrintable(boxes.shown[0].text));
    }

    // Take is a step: undone, the song, the lists, the selections and the
    // box are back as they were; redone, the taken song is back.
    void takeIsUndoneAndRedone() {
        LoadSong(kSong);
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 1);
        const std::string before = dlg->SongAsShown();
        const Entries sequence = EntriesOf(dlg->SequenceList());
        QVERIFY(WithWorldDialog("Take from a world", Path("W.ZZT"),
                                [](QWidget* d) { Pick(d, "  @Piano", "okButton"); }));
        const std::string taken = dlg->SongAsShown();
        QVERIFY(taken != before);
        // The keys reach the window once it is active again after the world dialog.
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        QTest::keyClick(dlg.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(dlg->SongAsShown(), before);
        QCOMPARE(dlg->SongFile(), PathText("load.orl"));
        QCOMPARE(EntriesOf(dlg->SequenceList()), sequence);
        QCOMPARE(dlg->ModuleList().GetCurSel(), 0);
        QCOMPARE(dlg->SequenceList().GetCurSel(), 1);
        QCOMPARE(dlg->CurLine(), 1);
        QCOMPARE(dlg->LineBox().Bytes(), std::string("d"));
        QTest::keyClick(dlg.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(dlg->SongAsShown(), taken);
        QCOMPARE(dlg->SongFile(), std::string());
        QCOMPARE(dlg->CurLine(), -1);
    }

    // Every refusal is one box; the world stays byte for byte and the song
    // stays as it was.
    void refusalsAreABoxAndLeaveTheWorld_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("song"); // loaded first; empty: the new song
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("says");
        const QString put = "Put into a world";
        QTest::newRow("shared code")
            << put << ""
            << "  @guard  stat 4"
            << "board 1: stat 4 at (13,5) shares its code with stat 5 at (14,5)";
        QTest::newRow("the stat that runs another's code")
            << put << ""
            << "  @guard  stat 5"
            << "shares its code with stat 4 at (13,5)";
        QTest::newRow("cycle 0") << put << ""
                                 << "  @still"
                                 << "@still on board 1 has cycle 0, so it never runs";
        QTest::newRow("past the board limit") << put << ""
                                              << "  @big"
                                              << "over the game's limit of 20,000 by ";
        QTest::newRow("a song the game cannot play as written")
            << put << "1\r\n1 \r\n1\r\n2 1\r\n#end ~!\r\n#PLAY c ~!\r\n"
            << "  @Piano"
            << "The song cannot be made ready for the game";
        QTest::newRow("an empty song")
            << put << "0\r\n\r\n0\r\n"
            << "  @Piano"
            << "The world was not changed: the song has no music to put into an object: its "
               "song order is empty";
        QTest::newRow("a song order naming only missing modules")
            << put << "2\r\n7 9 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n"
            << "  @Piano"
            << "no module its song order names exists (it names modules 7, 9)";
        QTest::newRow("no #PLAY lines") << "Take from a world"
                                        << ""
                                        << "  @guard  stat 4"
                                        << "@guard on board 1 has no #PLAY lines to take";
    }
    void refusalsAreABoxAndLeaveTheWorld() {
        QFETCH(QString, entry);
        QFETCH(QString, song);
        QFETCH(QString, object);
        QFETCH(QString, says);
        if (!song.isEmpty()) {
            LoadSong(song.toStdString());
        }
        const std::string before = dlg->SongAsShown();
        QVERIFY(WithWorldDialog(entry, Path("W.ZZT"),
                                [&](QWidget* d) { Pick(d, object.toStdString(), "okButton"); }));
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kError);
        QVERIFY2(boxes.shown[0].text.contains(says), qPrintable(boxes.shown[0].text));
        QCOMPARE(ReadBytes(Path("W.ZZT")), original);
        QCOMPARE(dlg->SongAsShown(), before);
    }

    // A file that is not a ZZT 3.2 world is told before any dialog opens.
    void aFileThatIsNoWorldIsABox_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        QByteArray superZzt(1024, '\0');
        superZzt[0] = '\xFE';
        superZzt[1] = '\xFF';
        QTest::newRow("Super ZZT") << superZzt << "Super ZZT";
        QTest::newRow("a song file") << QByteArray(kSong.c_str()) << "W.ZZT: ";
        QTest::newRow("cut short")
            << QByteArray::fromStdString(original.substr(0, 700)) << "board 0";
    }
    void aFileThatIsNoWorldIsABox() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        QVERIFY(WriteBytes(Path("W.ZZT"), bytes.toStdString()));
        for (const char* entry : {"Put into a world", "Take from a world"}) {
            boxes.shown.clear();
            const std::string before = dlg->SongAsShown();
            QVERIFY(!WithWorldDialog(entry, Path("W.ZZT"),
                                     [](QWidget* d) { Pick(d, "", "cancelButton"); }));
            QCOMPARE(boxes.shown.size(), size_t{1});
            QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kError);
            QVERIFY2(boxes.shown[0].text.contains(says), qPrintable(boxes.shown[0].text));
            QCOMPARE(ReadBytes(Path("W.ZZT")), bytes.toStdString());
            QCOMPARE(dlg->SongAsShown(), before);
        }
    }

    // A pipe chosen as the world is refused at once; reading it would hold
    // the window until some program wrote to it.
    void aPipeIsNoWorld() {
        const QByteArray fifo = QFile::encodeName(Path("PIPE.ZZT"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        for (const char* entry : {"Put into a world", "Take from a world"}) {
            boxes.shown.clear();
            QVERIFY(!WithWorldDialog(entry, Path("PIPE.ZZT"),
                                     [](QWidget* d) { Pick(d, "", "cancelButton"); }));
            QCOMPARE(boxes.shown.size(), size_t{1});
            QVERIFY2(boxes.shown[0].text.contains("is not a regular file"),
                     qPrintable(boxes.shown[0].text));
        }
    }

    // OK on a board's line, or with nothing selected, asks for an object and
    // the dialog stays open.
    void okWantsAnObject() {
        int boxesWhileOpen = -1;
        bool stillOpen = false;
        QVERIFY(WithWorldDialog("Put into a world", Path("W.ZZT"), [&](QWidget* d) {
            ClickButton(ChildNamed<QPushButton>(*d, "okButton"));
            Pick(d, "board 1", "okButton");
            boxesWhileOpen = static_cast<int>(boxes.shown.size());
            stillOpen = d->isVisible();
            Pick(d, "", "cancelButton");
        }));
        QCOMPARE(boxesWhileOpen, 2);
        QVERIFY(stillOpen);
        QVERIFY(boxes.shown[1].text.startsWith("Choose an object"));
        QCOMPARE(boxes.shown.size(), size_t{2});
        QCOMPARE(ReadBytes(Path("W.ZZT")), original);
    }

    // A world changed on disk while its objects were shown is not written
    // over: the changes made meanwhile stay.
    void aWorldChangedWhileTheDialogIsOpenIsNotWritten() {
        WorldLayout changed = Sample();
        changed.boards[1].title = "Changed meanwhile";
        const std::string meanwhile = BuildWorld(changed);
        QVERIFY(WithWorldDialog("Put into a world", Path("W.ZZT"), [&](QWidget* d) {
            QVERIFY(WriteBytes(Path("W.ZZT"), meanwhile));
            Pick(d, "  @Piano", "okButton");
        }));
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kError);
        QVERIFY2(boxes.shown[0].text.contains("changed while"), qPrintable(boxes.shown[0].text));
        QCOMPARE(ReadBytes(Path("W.ZZT")), meanwhile);
    }

    void theDialogShowsEveryControlWhole() {
        std::optional<QString> problem;
        QVERIFY(WithWorldDialog("Put into a world", Path("W.ZZT"), [&](QWidget* d) {
            problem = VisibleLayoutProblem(*d);
            QVERIFY(
                d->grab().save(QStringLiteral(ORLANO_SCREENSHOT_DIR "/orlano-world-dialog.png")));
            Pick(d, "", "cancelButton");
        }));
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
    }
};

QTEST_MAIN(WorldMenuTest)
#include "world_menu_test.moc"
