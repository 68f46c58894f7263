// Stand-ins for the user behind message boxes and file choosers, and the
// small steps the GUI tests take on real widgets (clicks, typing).
#pragma once

#include "song/list_widget.h"
#include "window/list_box.h"
#include "window/services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRect>
#include <QTest>

#include <algorithm>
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
    // Records the question among `shown` and gives the next scripted answer
    // (-1, closed, when none is left).
    int Ask(QWidget* owner, const QString& text, const QString& caption,
            const QStringList& choices) override {
        shown.push_back({owner, text, caption, Kind::kPlain});
        asked.push_back(choices);
        if (onShow) {
            onShow(shown.back());
        }
        if (answers.empty()) {
            return -1;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<Box> shown;
    std::function<void(const Box&)> onShow;
    std::vector<QStringList> asked;
    std::deque<int> answers;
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
    return ListTexts(list);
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

// The child of `parent` with that object name; a missing one ends the run,
// since every later step would fail for the same reason.
template <class T> T& ChildNamed(const QWidget& parent, const char* name) {
    T* widget = parent.findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        qFatal("no widget %s", name);
    }
    return *widget;
}

// Writes `bytes` as the whole file; false when it could not be written.
inline bool WriteBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// The whole file's bytes, or "<unreadable>" when it cannot be read.
inline std::string ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<unreadable>";
    }
    return file.readAll().toStdString();
}

// What a person would see wrong in a window's layout, or nullopt: a control
// that is hidden or reaches past the client area, two controls that
// overlap, a control that crosses a frame's border instead of standing
// inside or outside it, a button whose caption does not fit. The controls
// are the window's direct children, each named.
inline std::optional<QString> VisibleLayoutProblem(const QWidget& window) {
    std::vector<const QWidget*> controls;
    for (const QWidget* child :
         window.findChildren<const QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow()) {
            controls.push_back(child);
        }
    }
    const auto name = [](const QWidget* w) { return w->objectName(); };
    const auto isFrame = [](const QWidget* w) { return qobject_cast<const QGroupBox*>(w); };
    for (size_t i = 0; i < controls.size(); ++i) {
        const QWidget* a = controls[i];
        const QRect ra = a->geometry();
        if (!a->isVisibleTo(&window)) {
            return name(a) + " is hidden";
        }
        if (ra.isEmpty() || !window.rect().contains(ra)) {
            return name(a) + " is not wholly inside the window";
        }
        if (const auto* button = qobject_cast<const QPushButton*>(a);
            button != nullptr &&
            button->fontMetrics().horizontalAdvance(button->text()) > ra.width()) {
            return "the caption of " + name(a) + " is wider than the button";
        }
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QWidget* b = controls[j];
            const QRect rb = b->geometry();
            if (!ra.intersects(rb)) {
                continue;
            }
            const bool nested = (isFrame(a) && ra.contains(rb)) || (isFrame(b) && rb.contains(ra));
            if (!nested) {
                return name(a) + " and " + name(b) + " overlap";
            }
        }
    }
    return std::nullopt;
}
