// Stand-ins for the user behind message boxes and file choosers, and the
// small steps the GUI tests take on real widgets (clicks, typing).
#pragma once

#include "list_box.h"
#include "services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Records every box instead of showing it; `onShow` lets a test look at the
// window while the box would be open.
class FakeMessageBoxes : public MessageBoxes {
public:
    struct Box {
        QWidget* owner;
        QString text;
        QString caption;
        Kind kind;
    };
    void Show(QWidget* owner, const QString& text, const QString& caption, Kind kind) override {
        shown.push_back({owner, text, caption, kind});
        if (onShow) {
            onShow(shown.back());
        }
    }
    std::vector<Box> shown;
    std::function<void(const Box&)> onShow;
};

// Answers each request with the next scripted answer (nullopt: cancel) and
// records what was asked.
class ScriptedChooser : public FileChooser {
public:
    std::optional<std::string> Choose(const FileRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<FileRequest> requests;
};

inline std::vector<std::string> EntriesOf(const ListWidget& list) {
    std::vector<std::string> entries;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        entries.push_back(TextAt(list, i));
    }
    return entries;
}

// A left click on entry `row`, where the user would click it.
inline void ClickEntry(ListBox& list, int row) {
    list.scrollToItem(list.item(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualItemRect(list.item(row)).center());
}

// Types characters the keyboard helpers of Qt Test cannot (beyond Latin-1).
inline void TypeCharacters(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

inline void ClickButton(QAbstractButton& button) {
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, button.rect().center());
}
