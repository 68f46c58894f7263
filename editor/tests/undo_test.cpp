// Undo, redo and transposing in the real window: every kind of step is
// taken, undone and redone with the keys and the window menu, and each time
// the lists, their selections, the line in edit, the box and the song must
// be exactly what they were; a save keeps the history, the recovery copy
// follows what undo reaches, and a transposition out of range changes
// nothing and says why.
#include "editor/composer_dlg.h"
#include "editor/recovery_store.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"
#include "editor/tests/gui_fixture.h"
#include "song/song.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <functional>
#include <sstream>

using Entries = std::vector<std::string>;

namespace {

// What the user sees of the window and what Save would find.
struct Look {
    Entries song, modules, sequence;
    int32_t songSelection, moduleSelection, sequenceSelection;
    int32_t shownModule, lineInEdit;
    std::string box;
    bool boxTakesTyping;
    std::vector<std::pair<int32_t, Entries>> model;
    std::string songFile;

    bool operator==(const Look&) const = default;
};

std::string Join(const Entries& entries) {
    std::string text;
    for (const std::string& e : entries) {
        text += "[" + e + "]";
    }
    return text;
}

std::string Describe(const Look& look) {
    std::ostringstream out;
    out << "song " << Join(look.song) << " sel " << look.songSelection << "; modules "
        << Join(look.modules) << " sel " << look.moduleSelection << " shown " << look.shownModule
        << "; sequence " << Join(look.sequence) << " sel " << look.sequenceSelection
        << "; line in edit " << look.lineInEdit << " box [" << look.box << "] "
        << (look.boxTakesTyping ? "typing" : "read-only") << "; file [" << look.songFile
        << "]; model";
    for (const auto& [number, lines] : look.model) {
        out << " " << number << ":" << Join(lines);
    }
    return out.str();
}

const std::string kSong = "2\r\n1 2 \r\n2\r\n"
                          "2 1\r\n#PLAY cde ~!\r\n#PLAY +c ~!\r\n"
                          "1 2\r\n#PLAY s0x ~!\r\n";

} // namespace

class UndoTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    Look Take() const {
        Look look;
        look.song = EntriesOf(dlg->SongList());
        look.modules = EntriesOf(dlg->ModuleList());
        look.sequence = EntriesOf(dlg->SequenceList());
        look.songSelection = dlg->SongList().GetCurSel();
        look.moduleSelection = dlg->ModuleList().GetCurSel();
        look.sequenceSelection = dlg->SequenceList().GetCurSel();
        look.shownModule = dlg->CurModule();
        look.lineInEdit = dlg->CurLine();
        look.box = dlg->LineBox().Bytes();
        look.boxTakesTyping = !dlg->LineBox().isReadOnly();
        for (const ModuleBucket& m : Buckets<const ModuleBucket>(g_pSong->modules)) {
            look.model.emplace_back(m.number, LineTexts(m));
        }
        look.songFile = dlg->SongFile();
        return look;
    }

    // The Undo and Redo entries as the menu shows them when it opens.
    QAction* Entry(uint32_t command) {
        QMenu& menu = dlg->GetSystemMenu()->Menu();
        emit menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            if (action->data().toUInt() == command) {
                return action;
            }
        }
        return nullptr;
    }
    QString EntryText(uint32_t command) {
        QAction* action = Entry(command);
        return action == nullptr ? QString() : action->text().remove(u'&').section(u'\t', 0, 0);
    }
    // An entry of one of the Transpose submenus.
    void ChooseTranspose(const QString& submenu, const QString& entry) {
        for (QAction* action : dlg->GetSystemMenu()->Menu().actions()) {
            if (action->menu() != nullptr && action->text().remove(u'&') == submenu) {
                for (QAction* inner : action->menu()->actions()) {
                    if (inner->text() == entry) {
                        inner->trigger();
                        return;
                    }
                }
            }
        }
        QFAIL(qPrintable("no Transpose entry " + submenu + " / " + entry));
    }

    void PressUndo(QWidget* to = nullptr) {
        QTest::keyClick(to != nullptr ? to : dlg.get(), Qt::Key_Z, Qt::ControlModifier);
    }
    void PressRedo(QWidget* to = nullptr, bool shifted = false) {
        QWidget* target = to != nullptr ? to : dlg.get();
        if (shifted) {
            QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        } else {
            QTest::keyClick(target, Qt::Key_Y, Qt::ControlModifier);
        }
    }

    // Takes the step, then undoes and redoes it (keys to `keysTo`, or the
    // window), checking the window against what it showed before and after.
    void CheckStep(const QString& name, const std::function<void()>& step,
                   QWidget* keysTo = nullptr) {
        const Look before = Take();
        step();
        const Look after = Take();
        QVERIFY2(!(before == after), qPrintable(name + " changed nothing"));
        QCOMPARE(EntryText(kIdmUndo), "Undo " + name);
        PressUndo(keysTo);
        QVERIFY2(Take() == before,
                 qPrintable(name + " undone: " + QString::fromStdString(Describe(Take())) +
                            "\nexpected " + QString::fromStdString(Describe(before))));
        QCOMPARE(EntryText(kIdmRedo), "Redo " + name);
        PressRedo(keysTo);
        QVERIFY2(Take() == after,
                 qPrintable(name + " redone: " + QString::fromStdString(Describe(Take())) +
                            "\nexpected " + QString::fromStdString(Describe(after))));
        // And the same once more through the menu.
        Entry(kIdmUndo)->trigger();
        QVERIFY(Take() == before);
        Entry(kIdmRedo)->trigger();
        QVERIFY(Take() == after);
    }

    // Module 01 shown with its second line in edit.
    void LoadAndEditSecondLine() {
        LoadSong(kSong);
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 1);
        QCOMPARE(dlg->LineBox().text(), QString("+c"));
    }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Orlano")); }
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    void nothingToUndoGreysTheEntries() {
        QVERIFY(!Entry(kIdmUndo)->isEnabled());
        QVERIFY(!Entry(kIdmRedo)->isEnabled());
        QCOMPARE(EntryText(kIdmUndo), QString("Undo"));
        const Look start = Take();
        PressUndo();
        PressRedo();
        QVERIFY(Take() == start);
    }

    void everyKindOfStepIsUndoneAndRedoneExactly() {
        LoadAndEditSecondLine();
        // The line committed by selecting another: the box typed, then stored.
        CheckStep("Typing", [&] {
            TypeNotes("gab");
            ClickEntry(dlg->SequenceList(), 0);
        });
        CheckStep("New Line", [&] { Click("newLineButton"); });
        ClickEntry(dlg->SequenceList(), 1);
        CheckStep("Move Down", [&] { Click("moveDownButton"); });
        ClickEntry(dlg->SequenceList(), 2);
        CheckStep("Move Up", [&] { Click("moveUpButton"); }); // the last line moves up
        ClickEntry(dlg->SequenceList(), 0);
        CheckStep("Move Up", [&] { Click("moveUpButton"); }); // the first wraps to the end
        ClickEntry(dlg->SequenceList(), 1);
        CheckStep("Delete Line", [&] { Click("deleteLineButton"); });
        ClickEntry(dlg->ModuleList(), 1);
        ClickEntry(dlg->SongList(), 0);
        CheckStep("Add to Song", [&] { Click("addToSongButton"); });
        ClickEntry(dlg->SongList(), 1);
        CheckStep("Delete Song Entry", [&] { Click("deleteSongEntryButton"); });
        CheckStep("New Module", [&] { Click("newModuleButton"); });
        ClickEntry(dlg->ModuleList(), 2);
        CheckStep("Delete Module", [&] { Click("deleteModuleButton"); });
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        CheckStep(
            "Transpose Line Up a Semitone",
            [&] { QTest::keyClick(&dlg->LineBox(), Qt::Key_Up, Qt::ControlModifier); },
            &dlg->LineBox());
        CheckStep("Transpose Module Down an Octave",
                  [&] { ChooseTranspose("Transpose the Shown Module", "Down an Octave"); });
        CheckStep("Transpose Song Up an Octave",
                  [&] { ChooseTranspose("Transpose the Whole Song", "Up an Octave"); });
        QVERIFY(boxes.shown.empty());
    }

    void loadAndImportAreStepsToo() {
        LoadAndEditSecondLine();
        TypeNotes("b"); // typed, not stored: Load keeps nothing of it, undo brings it back
        QVERIFY(WriteBytes(Path("other.orl"), "1\r\n5 \r\n1\r\n1 5\r\n#PLAY q ~!\r\n"));
        CheckStep("Load", [&] {
            Answer(Path("other.orl"));
            Click("loadButton");
        });
        QCOMPARE(dlg->SongFile(), PathText("other.orl"));
        QVERIFY(WriteBytes(Path("tune.zzm"), "; ZZT Music File v1.0\r\n; $SONGS BEGIN\r\n"
                                             "; $SONG 1\r\ntcegq+c\r\n; $SONG ENDS\r\n"
                                             "; $SONGS END\r\n; $EOF\r\n"));
        CheckStep("Import ZZM", [&] {
            Answer(Path("tune.zzm"));
            MenuEntry("Import ZZM");
        });
        QVERIFY(boxes.shown.empty());
        PressUndo(); // the import
        PressUndo(); // the load
        QCOMPARE(dlg->SongFile(), PathText("load.orl"));
        QCOMPARE(dlg->LineBox().Bytes(), std::string("b")); // the typing, back where it was
    }

    void typingNotYetStoredIsUndoneFirstFromTheBox() {
        LoadAndEditSecondLine();
        const Look before = Take();
        TypeNotes("abc");
        const Look typed = Take();
        QCOMPARE(EntryText(kIdmUndo), QString("Undo Typing"));
        QVERIFY(!Entry(kIdmRedo)->isEnabled());
        PressUndo(&dlg->LineBox()); // the box's own undo does not take the key
        QVERIFY2(Take() == before, Describe(Take()).c_str());
        PressRedo(&dlg->LineBox(), /*shifted=*/true);
        QVERIFY2(Take() == typed, Describe(Take()).c_str());
        // Still typing on from there stores it as one line.
        ClickEntry(dlg->SequenceList(), 1);
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY cde", "#PLAY abc"}));
    }

    void aSaveKeepsTheHistoryAndTheCopyFollowsUndo() {
        dlg.reset();
        RecoveryStore store(dir->filePath("recovery"));
        dlg = NewWindow(document, &store, 20);
        FinishStartUp(*dlg);
        LoadAndEditSecondLine();
        TypeNotes("gab");
        Answer(Path("saved.orl"));
        Click("saveButton");
        const std::string saved = ReadBytes(Path("saved.orl"));
        QVERIFY(saved.find("#PLAY gab") != std::string::npos);
        auto copies = [&] {
            store.Flush();
            return QDir(dir->filePath("recovery"))
                .entryList({QStringLiteral("*.orl")}, QDir::Files)
                .size();
        };
        QCOMPARE(copies(), 0);
        QCOMPARE(EntryText(kIdmUndo), QString("Undo Typing"));
        PressUndo();
        QCOMPARE(dlg->LineBox().Bytes(), std::string("+c"));
        QCOMPARE(EntriesOf(dlg->SequenceList()), (Entries{"#PLAY cde", "#PLAY +c"}));
        QCOMPARE(ReadBytes(Path("saved.orl")), saved); // undo writes no file
        // The song now differs from the file: a copy is kept; back at the
        // saved state it goes again.
        QVERIFY(QTest::qWaitFor([&] { return copies() == 1; }, 20000));
        PressRedo();
        QVERIFY(QTest::qWaitFor([&] { return copies() == 0; }, 20000));
        QCOMPARE(dlg->SongAsShown(), saved);
        dlg.reset(); // before the store it writes to
    }

    void aHundredStepsAtLeast() {
        for (int i = 0; i < 120; ++i) {
            Click("newLineButton");
        }
        int undone = 0;
        while (Entry(kIdmUndo)->isEnabled()) {
            PressUndo();
            ++undone;
        }
        QCOMPARE(undone, static_cast<int>(kUndoSteps));
        QCOMPARE(dlg->SequenceList().GetCount(), 20); // the first 20 steps are not kept
        for (int i = 0; i < 100; ++i) {
            PressRedo();
        }
        QCOMPARE(dlg->SequenceList().GetCount(), 120);
    }

    void aTranspositionOutOfRangeChangesNothingAndSaysWhy() {
        LoadSong("1\r\n1 \r\n1\r\n2 1\r\n#PLAY c ~!\r\n#PLAY q+++a#b ~!\r\n");
        ShowModule("01");
        const Look before = Take();
        QTest::keyClick(dlg.get(), Qt::Key_Up, Qt::ControlModifier); // the shown module
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].text,
                 QString("Nothing was transposed.\n\nmodule 01, line 2: the note \"b\" at "
                         "column 13 would go above octave 6."));
        QVERIFY2(Take() == before, Describe(Take()).c_str());
        ChooseTranspose("Transpose the Whole Song", "Up an Octave");
        QCOMPARE(boxes.shown.size(), size_t{2});
        QVERIFY(boxes.shown[1].text.contains("module 01, line 2: the note \"a#\" at column 11"));
        QVERIFY(Take() == before);
        ClickEntry(dlg->SequenceList(), 1);
        const Look editing = Take();
        QTest::keyClick(&dlg->LineBox(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(boxes.shown.size(), size_t{3});
        QVERIFY(Take() == editing);
        QCOMPARE(EntryText(kIdmUndo), QString("Undo Load")); // nothing since was a step
        // Down works, and the box shows the line as the game will hear it.
        QTest::keyClick(&dlg->LineBox(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(dlg->LineBox().Bytes(), std::string("q+++aa#"));
    }
};

QTEST_MAIN(UndoTest)
#include "undo_test.moc"
