// A single-line edit box over byte text in code page 437, with the typing
// rules of the editor's line edit box: a limit on what can be typed (text the
// program puts in may be longer and stays whole), letters typed become lower
// case, characters the code page lacks are refused, and so is typing that
// would make a word begin with a refused start (a word of the program's text
// that already does stays).
#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class LineEditBox : public QLineEdit {
public:
    explicit LineEditBox(bool lowerCase, QWidget* parent = nullptr);

    // The box's text as bytes.
    std::string Bytes() const;
    // Puts `bytes` into the box whole, whatever the typing limit.
    void SetBytes(std::string_view bytes);

    // Typing that would make the text longer than `limit` characters is
    // refused; -1 lifts the limit. Text already longer can still be shortened.
    void SetTypingLimit(int limit) { limit_ = limit; }
    int TypingLimit() const { return limit_; }
    // Typing that would add a word beginning with `bytes` is refused; words
    // are separated by a space or a byte 9 to 13. Empty: no such rule.
    void SetRefusedWordStart(std::string bytes) { refusedStart_ = std::move(bytes); }

    // Why a change the user tried was refused.
    enum class Refusal {
        kNotInCodePage, // a character the code page lacks
        kWordStart,     // a word would begin with the refused start
        kTooLong,       // past the typing limit
        kReadOnly,      // typing while the box takes none
    };
    // Called for each refused change (and each key typed into a read-only
    // box), so the window can say why nothing happened.
    void OnRefusal(std::function<void(Refusal)> handler) { onRefusal_ = std::move(handler); }

    // Takes typing, or shows its text greyed and read-only with `whyNot` as
    // its tooltip (the text can still be selected and copied).
    void AllowTyping(bool allowed, const QString& whyNot = {});

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TypingRules;
    void Refuse(Refusal why) const;

    bool lowerCase_;
    int limit_ = -1;
    bool settingByProgram_ = false;
    qsizetype acceptedLength_ = 0; // length after the last accepted change
    std::string refusedStart_;
    int acceptedRefusedWords_ = 0; // such words after the last accepted change
    std::function<void(Refusal)> onRefusal_;
};
