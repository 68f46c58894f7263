// The GUI tests' steps on Orlano's main window, on top of the window
// layer's stand-ins and clicks.
#pragma once

#include "composer_dlg.h"
#include "line_edit_box.h"
#include "list_box.h"
#include "song.h"
#include "widget_fakes.h"

#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

// The lines of the current song's module `number`; none without that module.
inline std::vector<std::string> ModuleLines(int32_t number) {
    std::vector<std::string> lines;
    if (const ModuleBucket* module = g_pSong->FindModule(number)) {
        for (const LineBucket& line : Buckets<const LineBucket>(*module->lines)) {
            lines.emplace_back(line.text);
        }
    }
    return lines;
}

// Clicks the module-list entry with that text.
inline void ShowModule(CComposerDlg& dlg, const std::string& text) {
    const std::vector<std::string> entries = EntriesOf(dlg.ModuleList());
    const auto at = std::find(entries.begin(), entries.end(), text);
    QVERIFY2(at != entries.end(), text.c_str());
    ClickEntry(dlg.ModuleList(), static_cast<int>(at - entries.begin()));
}

// Empties the line box with the keyboard and types `notes`.
inline void TypeNotes(CComposerDlg& dlg, const QString& notes) {
    LineEditBox& box = dlg.LineBox();
    box.setFocus();
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, notes);
}
