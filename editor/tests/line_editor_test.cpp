/*
 * Drives LineEditor through an in-memory list and a fake text box and checks which list entries it
 * rewrites, and when. A selection first stores the box into the line in edit, then shows the newly
 * selected entry without its first six characters. Editor and box refer to each other, so they are
 * wired together before a test body runs. The parameterized part covers the move, delete and new
 * buttons, which change the list without storing the box.
 */
#include "editor/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

// The line edit box with the window's data exchange: reading copies the
// whole box and warns when it is longer than the limit.
class FakeBox : public DataExchanger {
public:
    bool UpdateData(bool saveAndValidate) override {
        if (saveAndValidate) {
            // The copy comes before the length check, so even when the call returns false the
            // editor's line holds the whole text.
            editor->Line() = text;
            if (static_cast<int>(text.size()) > kMaxNotes) {
                ++warnings;
                return false;
            }
            return true;
        }
        // No limit applies in this direction, so an entry longer than kMaxNotes is shown in full.
        text = editor->Line();
        return true;
    }
    void AllowTyping(bool allowed) override { typingAllowed = allowed; }
    // Both directions of UpdateData go through this pointer, so it must be set before the editor
    // first exchanges data.
    LineEditor* editor = nullptr;
    std::string text;
    int warnings = 0;
    bool typingAllowed = true; // as a box starts
};

class LineEditorTest : public testing::Test {
protected:
    void Fill(const Entries& entries) {
        for (const std::string& e : entries) {
            list.AddString(e);
        }
    }
    // What a selection by the user does: the list selects, then notifies.
    void Select(int32_t index) {
        // The selection must change before the notification, as the editor's handler takes the new
        // index from the list.
        list.SelectAsUser(index);
        editor.OnSelChangeSequence();
    }

    // Members are built in declaration order, and the editor is constructed from the other two, so
    // it has to come last.
    MemoryListWidget list;
    FakeBox box;
    LineEditor editor{list, box};
    void SetUp() override { box.editor = &editor; }
};

} // namespace

TEST_F(LineEditorTest, SelectingAnotherEntryWritesTheLineInEditAndShowsTheNewOne) {
    Fill({"#PLAY a", "#PLAY b", "#PLAY c"});
    Select(0);
    EXPECT_EQ(box.text, "a");
    box.text = "cdef";
    Select(2);
    EXPECT_EQ(list.Entries(), (Entries{"#PLAY cdef", "#PLAY b", "#PLAY c"}));
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(editor.CurLine(), 2);
    EXPECT_EQ(box.text, "c");
}

// Here the written entry lies behind the selected one, the reverse of the test above, so a write
// that disturbed the selection or shifted entries would show up in either order.
TEST_F(LineEditorTest, SelectingAnEarlierEntryKeepsItSelected) {
    Fill({"#PLAY a", "#PLAY b", "#PLAY c"});
    Select(2);
    box.text = "x";
    Select(0);
    EXPECT_EQ(list.Entries(), (Entries{"#PLAY a", "#PLAY b", "#PLAY x"}));
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(box.text, "a");
}

TEST_F(LineEditorTest, SelectingTheLineInEditAgainWritesItAndEndsTheEditing) {
    Fill({"#PLAY a", "#PLAY b"});
    Select(1);
    box.text = "q.e";
    // The selected index equals the line in edit, so this commits entry 1 and opens nothing: both
    // the list selection and CurLine become -1.
    Select(1);
    EXPECT_EQ(list.Entries(), (Entries{"#PLAY a", "#PLAY q.e"}));
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_EQ(editor.CurLine(), -1);
    EXPECT_EQ(box.text, "q.e"); // the box keeps its text
    // With no line in edit, the next selection writes nothing.
    box.text = "lost";
    Select(0);
    EXPECT_EQ(list.Entries(), (Entries{"#PLAY a", "#PLAY q.e"}));
    EXPECT_EQ(box.text, "a");
}

TEST_F(LineEditorTest, TheBoxShowsAnEntryWithoutItsFirstSixCharacters) {
    // `edited`: the entry after "x" is typed behind the shown notes.
    struct Case {
        std::string entry, box, edited;
    };
    // Entries shorter than six characters show an empty box. "#cycle 1" shows " 1", and with "x"
    // typed it becomes "#PLAY " plus " 1x", hence the two spaces. "#play cde" keeps its lower case
    // until it is edited.
    const Case cases[] = {
        {"#PLAY s.", "s.", "#PLAY s.x"},
        {"#PLAY ", "", "#PLAY x"},
        {"#PLAY", "", "#PLAY x"},
        {"", "", "#PLAY x"},
        // A line of another kind loses its first six characters once edited.
        {"#cycle 1", " 1", "#PLAY  1x"},
        {"#play cde", "cde", "#PLAY cdex"},
    };
    for (const Case& c : cases) {
        MemoryListWidget one;
        FakeBox oneBox;
        LineEditor oneEditor(one, oneBox);
        oneBox.editor = &oneEditor;
        one.AddString(c.entry);
        one.SelectAsUser(0);
        oneEditor.OnSelChangeSequence();
        EXPECT_EQ(oneBox.text, c.box) << c.entry;
        // Selected again without a change: the line keeps its own text.
        one.SelectAsUser(0);
        oneEditor.OnSelChangeSequence();
        EXPECT_EQ(one.Entries(), Entries{c.entry}) << c.entry;
        one.SelectAsUser(0);
        oneEditor.OnSelChangeSequence();
        oneBox.text += "x";
        one.SelectAsUser(0);
        oneEditor.OnSelChangeSequence();
        EXPECT_EQ(one.Entries(), Entries{c.edited}) << c.entry;
    }
}

// What counts is the text compared with what was shown, not whether typing happened. Writing the
// empty box back would have turned "#end" into "#PLAY ".
TEST_F(LineEditorTest, ABoxEditedBackToWhatItShowedGivesTheLineBackUnchanged) {
    Fill({"#end", "#PLAY b"});
    Select(0);
    box.text = "changed";
    box.text = ""; // typed away again: the notes shown for "#end"
    Select(1);
    EXPECT_EQ(list.Entries(), (Entries{"#end", "#PLAY b"}));
    box.text = "b2";
    Select(0);
    EXPECT_EQ(list.Entries(), (Entries{"#end", "#PLAY b2"}));
}

TEST_F(LineEditorTest, TheBoxTakesTypingExactlyWhileALineIsInEdit) {
    Fill({"#PLAY a", "#PLAY b"});
    // The fake starts with typing allowed, so the check below passes only if EndEditing itself
    // turns it off.
    editor.EndEditing(); // as the window starts
    EXPECT_FALSE(box.typingAllowed);
    Select(0);
    EXPECT_TRUE(box.typingAllowed);
    Select(0); // the line in edit again: committed, nothing in edit
    EXPECT_FALSE(box.typingAllowed);
    Select(1);
    EXPECT_TRUE(box.typingAllowed);
    editor.OnNewLine();
    EXPECT_FALSE(box.typingAllowed);
    Select(1);
    // Three entries are left after OnNewLine, so this Delete does end the editing; with a single
    // entry the line would stay in edit.
    editor.OnDeleteLine();
    EXPECT_FALSE(box.typingAllowed);
}

// The pending line is empty with nothing in edit, the entry's own text while the box is unchanged,
// and the prefix plus the box once it differs.
TEST_F(LineEditorTest, PendingLineGivesWhatACommitWouldWriteAndChangesNothing) {
    Fill({"#end", "#PLAY b"});
    EXPECT_EQ(editor.PendingLine(), std::nullopt);
    Select(0);
    EXPECT_EQ(editor.PendingLine(), "#end");
    box.text = "cde";
    EXPECT_EQ(editor.PendingLine(), "#PLAY cde");
    EXPECT_EQ(list.Entries(), (Entries{"#end", "#PLAY b"}));
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(editor.CurLine(), 0);
    EXPECT_EQ(box.text, "cde");
    EXPECT_TRUE(box.typingAllowed);
}

TEST_F(LineEditorTest, TypingWithNoLineInEditIsReplacedByTheSelectedNotes) {
    Fill({"#PLAY a", "#PLAY b"});
    box.text = "typed";
    Select(1);
    EXPECT_EQ(list.Entries(), (Entries{"#PLAY a", "#PLAY b"}));
    EXPECT_EQ(box.text, "b");
}

TEST_F(LineEditorTest, ATooLongBoxIsWarnedAboutAndStillWrittenWhole) {
    const std::string notes(40, 'c');
    Fill({"#PLAY " + notes, "#PLAY b"});
    Select(0);
    EXPECT_EQ(box.text, notes);
    // UpdateData returns false for these 40 characters, yet the selection goes through and "b" is
    // shown. The single warning also means that the overlong box is read just once.
    Select(1);
    EXPECT_EQ(box.warnings, 1);
    EXPECT_EQ(list.Entries()[0], "#PLAY " + notes);
    EXPECT_EQ(box.text, "b");
}

namespace {

enum class Op { kMoveUp, kMoveDown, kDelete, kNew };

struct ButtonCase {
    const char* name;
    Entries entries;
    // An index of -1 stands for no selection, here and in selectedAfter, which is the list's
    // selection and not the editor's CurLine.
    int32_t selected;
    Op op;
    Entries expected;
    int32_t selectedAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ButtonCase; without it a failure prints the raw bytes of the struct.
void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.name;
}

class LineButtons : public testing::TestWithParam<ButtonCase> {};

} // namespace

TEST_P(LineButtons, RearrangeWithoutWritingTheBox) {
    const ButtonCase& c = GetParam();
    MemoryListWidget list;
    FakeBox box;
    LineEditor editor(list, box);
    box.editor = &editor;
    for (const std::string& e : c.entries) {
        list.AddString(e);
    }
    if (c.selected != -1) {
        list.SelectAsUser(c.selected);
        editor.OnSelChangeSequence(); // the selected line is in edit ...
    }
    box.text = "typed"; // ... and the user types into the box
    switch (c.op) {
    case Op::kMoveUp:
        editor.OnMoveUp();
        break;
    case Op::kMoveDown:
        editor.OnMoveDown();
        break;
    case Op::kDelete:
        editor.OnDeleteLine();
        break;
    case Op::kNew:
        editor.OnNewLine();
        break;
    }
    EXPECT_EQ(list.Entries(), c.expected);
    EXPECT_EQ(list.GetCurSel(), c.selectedAfter);
    // Every button ends the editing, except Delete on a list of one entry.
    const bool kept = c.op == Op::kDelete && c.entries.size() == 1;
    EXPECT_EQ(editor.CurLine(), kept ? c.selected : -1);
    EXPECT_EQ(box.text, "typed");
}

// Moving past an end rotates the list instead of swapping the ends: A moved up from the top gives
// B, C, A. NewAppends leaves entry 0 selected in the list although no line is in edit. The names
// become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineButtons,
    testing::Values(
        ButtonCase{"UpFirstWraps", {"A", "B", "C"}, 0, Op::kMoveUp, {"B", "C", "A"}, -1},
        ButtonCase{"UpLast", {"A", "B", "C"}, 2, Op::kMoveUp, {"A", "C", "B"}, -1},
        ButtonCase{"DownLastWraps", {"A", "B", "C"}, 2, Op::kMoveDown, {"C", "A", "B"}, -1},
        ButtonCase{"DownFirst", {"A", "B", "C"}, 0, Op::kMoveDown, {"B", "A", "C"}, -1},
        ButtonCase{"UpSingle", {"A"}, 0, Op::kMoveUp, {"A"}, -1},
        ButtonCase{"DownSingle", {"A"}, 0, Op::kMoveDown, {"A"}, -1},
        ButtonCase{"UpNoSelection", {"A", "B"}, -1, Op::kMoveUp, {"A", "B"}, -1},
        ButtonCase{"DownNoSelection", {"A", "B"}, -1, Op::kMoveDown, {"A", "B"}, -1},
        ButtonCase{"DeleteSelected", {"A", "B", "C"}, 1, Op::kDelete, {"A", "C"}, -1},
        ButtonCase{"DeleteOnlyLine", {"A"}, 0, Op::kDelete, {"A"}, 0},
        ButtonCase{"DeleteEmpty", {}, -1, Op::kDelete, {}, -1},
        ButtonCase{"DeleteNoSelection", {"A", "B"}, -1, Op::kDelete, {"A", "B"}, -1},
        ButtonCase{"NewAppends", {"A", "B"}, 0, Op::kNew, {"A", "B", "#PLAY s."}, 0},
        ButtonCase{"NewEmpty", {}, -1, Op::kNew, {"#PLAY s."}, -1}),
    [](const testing::TestParamInfo<ButtonCase>& info) { return info.param.name; });

TEST_F(LineEditorTest, TypedTextIsLostAfterAButton) {
    Fill({"#PLAY a", "#PLAY b", "#PLAY c"});
    Select(1);
    box.text = "new notes";
    editor.OnMoveUp(); // b moves to the top, unselected, with its old text
    EXPECT_EQ(list.Entries(), (Entries{"#PLAY b", "#PLAY a", "#PLAY c"}));
    // Nothing is in edit after the move, so nothing is stored here. Had the editor still held
    // index 1, "new notes" would now overwrite "#PLAY a", which has moved there.
    Select(2);
    EXPECT_EQ(list.Entries(), (Entries{"#PLAY b", "#PLAY a", "#PLAY c"}));
    EXPECT_EQ(box.text, "c");
}
