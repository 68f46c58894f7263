// The sequence list's line editor. The line edit box holds the notes of one
// entry, the line in edit; selecting an entry first writes the box back into
// the line in edit as "#PLAY " + notes, then shows the selected entry's notes.
// A box that still holds exactly the notes it showed gives the line back as
// it was, so a line is never rewritten just by being selected. Move Up, Move
// Down, Delete and New end the editing without writing the box.
//
// Invariant: CurLine() is not -1 only while that entry is the sequence list's
// selected entry and the box was last filled from it; the box takes typing
// exactly while a line is in edit, so nothing is typed for no line.
#pragma once

#include "song/list_widget.h"
#include "sound/play_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Every line the editor writes begins with kPlayPrefix; the box shows an
// entry without its first six characters, whatever they are.
// At most this many characters can be typed into the box.
inline constexpr int kMaxNotes = 36;

// The window's data exchange as the line editor sees it: the box is bound to
// LineEditor::Line().
class DataExchanger {
public:
    virtual ~DataExchanger() = default;
    // true: copies the box into Line() and checks its length, giving false
    // (after warning the user) when it is too long; Line() holds the whole
    // text either way. false: puts Line() into the box.
    virtual bool UpdateData(bool saveAndValidate) = 0;
    // Lets the user type into the box, or makes it read-only (it keeps
    // showing its text).
    virtual void AllowTyping(bool allowed) = 0;
};

class LineEditor {
public:
    // Both must outlive the editor.
    LineEditor(ListWidget& sequenceList, DataExchanger& box);

    // The user selected an entry (or selected the line in edit again): write
    // the box into the line in edit, then show the selected entry's notes.
    void OnSelChangeSequence();
    // Moves the selected entry up one place; the first goes to the end.
    void OnMoveUp();
    // Moves the selected entry down one place; the last goes to the top.
    void OnMoveDown();
    // Deletes the selected entry, unless it is the only one.
    void OnDeleteLine();
    // Appends the default line.
    void OnNewLine();

    // No line in edit; the box keeps its text and takes no typing.
    void EndEditing() { SetCurLine(-1); }

    // The text a commit would write into the line in edit for a box holding
    // `notes`: the line's own text while the notes are the ones shown,
    // otherwise "#PLAY " + notes. Meaningful only while a line is in edit.
    std::string CommitText(std::string_view notes) const;
    // Reads the box (warning, as a commit does, when it is too long) and
    // gives what a commit would write, or nullopt when no line is in edit.
    // Nothing changes: the line stays in edit and the box keeps its text.
    std::optional<std::string> PendingLine();

    // What the editor holds of the line in edit, to be put back exactly
    // (undo): the line, the box's exchanged text and what it was shown with.
    struct Memo {
        int32_t curLine = -1;
        std::string line;
        std::string shownEntry;
        std::string shownNotes;
        bool operator==(const Memo&) const = default;
    };
    Memo Remember() const { return {m_nCurLine, m_strLine, shownEntry_, shownNotes_}; }
    // Puts a remembered editor back; the box takes typing as it did then.
    // The box's own text is the caller's to put back.
    void PutBack(const Memo& memo);

    int32_t CurLine() const { return m_nCurLine; }
    std::string& Line() { return m_strLine; }
    const std::string& Line() const { return m_strLine; }

private:
    void SetCurLine(int32_t line);

    ListWidget& sequence_;
    DataExchanger& box_;
    std::string m_strLine;
    int32_t m_nCurLine = -1;
    std::string shownEntry_; // the line in edit's text when it was shown
    std::string shownNotes_; // the notes the box was filled with then
};
