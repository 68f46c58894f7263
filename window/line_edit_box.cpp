#include "window/line_edit_box.h"

#include "window/cp437.h"
#include "window/glyph_text.h"

#include <QKeyEvent>
#include <QValidator>

namespace {

// The text with every letter lowered that has a lower-case partner in the
// code page.
QString LowerCased(QString text) {
    for (QChar& c : text) {
        c = QChar(LowerCaseGlyph(c.unicode()));
    }
    return text;
}

bool IsWordBreak(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// How many words of `bytes` begin with `start`.
int WordsStartingWith(std::string_view bytes, std::string_view start) {
    if (start.empty()) {
        return 0;
    }
    int words = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if ((i == 0 || IsWordBreak(bytes[i - 1])) && bytes.substr(i).starts_with(start)) {
            ++words;
        }
    }
    return words;
}

} // namespace

// Judges every change the user makes (typing, pasting, dropping); the line
// control undoes a change judged Invalid.
class TypingRules : public QValidator {
public:
    explicit TypingRules(LineEditBox& box) : QValidator(&box), box_(box) {}

    State validate(QString& input, int&) const override {
        if (box_.settingByProgram_) {
            return Acceptable;
        }
        if (box_.lowerCase_) {
            input = LowerCased(input);
        }
        const std::optional<std::string> bytes = GlyphTextBytes(input);
        if (!bytes) {
            return Invalid;
        }
        if (WordsStartingWith(*bytes, box_.refusedStart_) > box_.acceptedRefusedWords_) {
            return Invalid;
        }
        if (box_.limit_ >= 0 && input.size() > box_.limit_ && input.size() > box_.acceptedLength_) {
            return Invalid;
        }
        return Acceptable;
    }

private:
    LineEditBox& box_;
};

LineEditBox::LineEditBox(bool lowerCase, QWidget* parent)
    : QLineEdit(parent), lowerCase_(lowerCase) {
    setValidator(new TypingRules(*this)); // a child of the box
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        acceptedLength_ = text.size();
        acceptedRefusedWords_ =
            WordsStartingWith(GlyphTextBytes(text).value_or(std::string()), refusedStart_);
    });
}

std::string LineEditBox::Bytes() const {
    std::optional<std::string> bytes = GlyphTextBytes(text());
    // Every way into the box keeps to the code page, so this always holds.
    return bytes.value_or(std::string());
}

void LineEditBox::SetBytes(std::string_view bytes) {
    settingByProgram_ = true;
    setText(GlyphText(bytes));
    settingByProgram_ = false;
}

void LineEditBox::keyPressEvent(QKeyEvent* event) {
    // Typed letters are lowered here rather than by the rules, so that typing
    // keeps the box's undo history.
    if (lowerCase_ && !event->text().isEmpty()) {
        const QString lowered = LowerCased(event->text());
        if (lowered != event->text()) {
            QKeyEvent lowerEvent(event->type(), event->key(), event->modifiers(), lowered,
                                 event->isAutoRepeat(), static_cast<quint16>(event->count()));
            QLineEdit::keyPressEvent(&lowerEvent);
            event->setAccepted(lowerEvent.isAccepted());
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
