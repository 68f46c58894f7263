// The GUI tests' steps on Orlano's main window, on top of the window
// layer's stand-ins and clicks.
#pragma once

#include "editor/composer_dlg.h"
#include "song/song.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"
#include "window/tests/widget_fakes.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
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

// Runs `inside` on the next modal window that opens (other than `except`)
// and reports whether one opened. `open` opens it and returns when it closes.
inline bool WithNextModal(QWidget* except, const std::function<void()>& open,
                          const std::function<void(QWidget*)>& inside) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != except && modal->isVisible() && !seen) {
            seen = true;
            poll.stop();
            inside(modal);
        }
    });
    poll.start();
    QTimer guard; // a box that never opens must not hang the test
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget();
            modal != nullptr && modal != except) {
            modal->close();
        }
    });
    guard.start(5000);
    open();
    poll.stop();
    return seen;
}

// Clicks the module-list entry with that text.
inline void ShowModule(CComposerDlg& dlg, const std::string& text) {
    const std::vector<std::string> entries = EntriesOf(dlg.ModuleList());
    const auto at = std::find(entries.begin(), entries.end(), text);
    QVERIFY2(at != entries.end(), text.c_str());
    ClickEntry(dlg.ModuleList(), static_cast<int>(at - entries.begin()));
}

// Chooses the window-menu entry whose text (without its '&') begins with
// `text`; a missing entry fails the test.
inline void ChooseMenuEntry(CComposerDlg& dlg, const QString& text) {
    for (QAction* action : dlg.GetSystemMenu()->Menu().actions()) {
        if (action->text().remove(u'&').startsWith(text)) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable("no window-menu entry " + text));
}

// Empties the line box with the keyboard and types `notes`.
inline void TypeNotes(CComposerDlg& dlg, const QString& notes) {
    LineEditBox& box = dlg.LineBox();
    box.setFocus();
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, notes);
}
