#include "editor/line_editor.h"

#include "song/song.h"

LineEditor::LineEditor(ListWidget& sequenceList, DataExchanger& box)
    : sequence_(sequenceList), box_(box) {}

void LineEditor::OnSelChangeSequence() {
    // A box that is too long has been warned about; its whole text is still
    // committed, so nothing typed is cut off.
    box_.UpdateData(true);
    if (m_nCurLine != -1) {
        // Delete and insert keep the user's new selection on its entry,
        // wherever it lies; the selected line in edit itself loses it.
        const std::string text = CommitText(m_strLine);
        sequence_.DeleteString(m_nCurLine);
        sequence_.InsertString(m_nCurLine, text);
    }
    SetCurLine(sequence_.GetCurSel());
    if (m_nCurLine == -1) {
        return;
    }
    shownEntry_ = TextAt(sequence_, m_nCurLine);
    m_strLine =
        shownEntry_.size() > kPlayPrefix.size() ? shownEntry_.substr(kPlayPrefix.size()) : "";
    shownNotes_ = m_strLine;
    box_.UpdateData(false);
}

std::string LineEditor::CommitText(std::string_view notes) const {
    if (notes == shownNotes_) {
        return shownEntry_;
    }
    return std::string(kPlayPrefix) + std::string(notes);
}

std::optional<std::string> LineEditor::PendingLine() {
    if (m_nCurLine == -1) {
        return std::nullopt;
    }
    box_.UpdateData(true);
    return CommitText(m_strLine);
}

void LineEditor::PutBack(const Memo& memo) {
    m_strLine = memo.line;
    shownEntry_ = memo.shownEntry;
    shownNotes_ = memo.shownNotes;
    SetCurLine(memo.curLine);
}

void LineEditor::SetCurLine(int32_t line) {
    m_nCurLine = line;
    box_.AllowTyping(line != -1);
}

void LineEditor::OnMoveUp() {
    const int32_t s = sequence_.GetCurSel();
    if (s == -1) {
        return;
    }
    const std::string text = TextAt(sequence_, s);
    sequence_.DeleteString(s);
    // For the first entry s - 1 is -1, which appends: it wraps to the end.
    sequence_.InsertString(s - 1, text);
    EndEditing();
}

void LineEditor::OnMoveDown() {
    const int32_t s = sequence_.GetCurSel();
    if (s == -1) {
        return;
    }
    const int32_t n = sequence_.GetCount();
    const std::string text = TextAt(sequence_, s);
    sequence_.DeleteString(s);
    sequence_.InsertString(s < n - 1 ? s + 1 : 0, text);
    EndEditing();
}

void LineEditor::OnDeleteLine() {
    if (sequence_.GetCount() == 1) {
        return; // a module keeps its last line
    }
    sequence_.DeleteString(sequence_.GetCurSel()); // -1 deletes nothing
    EndEditing();
}

void LineEditor::OnNewLine() {
    sequence_.AddString(kDefaultLine);
    EndEditing();
}
