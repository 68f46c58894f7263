#include "window/line_edit_box.h"

#include "window/cp437.h"
#include "window/glyph_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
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
            box_.Refuse(LineEditBox::Refusal::kNotInCodePage);
            return Invalid;
        }
        if (WordsStartingWith(*bytes, box_.refusedStart_) > box_.acceptedRefusedWords_) {
            box_.Refuse(LineEditBox::Refusal::kWordStart);
            return Invalid;
        }
        if (box_.limit_ >= 0 && input.size() > box_.limit_ && input.size() > box_.acceptedLength_) {
            box_.Refuse(LineEditBox::Refusal::kTooLong);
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

void LineEditBox::Refuse(Refusal why) const {
    if (onRefusal_) {
        onRefusal_(why);
    }
}

void LineEditBox::AllowTyping(bool allowed, const QString& whyNot) {
    setReadOnly(!allowed);
    // A read-only line edit looks editable in most styles: the colours of
    // a disabled one tell the user at a glance, while the text stays
    // selectable.
    QPalette colours = QApplication::palette(this);
    if (!allowed) {
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text}) {
            colours.setColor(QPalette::Active, role, colours.color(QPalette::Disabled, role));
            colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Disabled, role));
        }
        if (colours.color(QPalette::Disabled, QPalette::Base) ==
            QApplication::palette(this).color(QPalette::Active, QPalette::Base)) {
            // A style whose disabled base is the normal one: the window's colour.
            colours.setColor(QPalette::Active, QPalette::Base, colours.color(QPalette::Window));
            colours.setColor(QPalette::Inactive, QPalette::Base, colours.color(QPalette::Window));
        }
    }
    setPalette(colours);
    setToolTip(allowed ? QString() : whyNot);
}

void LineEditBox::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly() && !event->text().isEmpty() && event->text().front().isPrint() &&
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
        Refuse(Refusal::kReadOnly);
    }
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
