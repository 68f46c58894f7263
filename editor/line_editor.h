// The sequence list's line editor. The line edit box holds the notes of one
// entry, the line in edit; selecting an entry first writes the box back into
// the line in edit as "#PLAY " + notes, then shows the selected entry's notes.
// Move Up, Move Down, Delete and New end the editing without writing the box,
// so what was typed since the last selection is dropped.
//
// Invariant: CurLine() is not -1 only while that entry is the sequence list's
// selected entry and the box was last filled from it.
#pragma once

#include "list_widget.h"

#include <cstdint>
#include <string>
#include <string_view>

// Every line the editor writes begins with this prefix; the box shows an
// entry without its first six characters, whatever they are.
inline constexpr std::string_view kLinePrefix = "#PLAY ";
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

    // No line in edit; the box keeps its text.
    void EndEditing() { m_nCurLine = -1; }

    int32_t CurLine() const { return m_nCurLine; }
    std::string& Line() { return m_strLine; }
    const std::string& Line() const { return m_strLine; }

private:
    ListWidget& sequence_;
    DataExchanger& box_;
    std::string m_strLine;
    int32_t m_nCurLine = -1;
};
