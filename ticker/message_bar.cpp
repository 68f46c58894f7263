/*
 * Takes a ticker line to its message bar text, centred row and colour by plain arithmetic, keeping
 * no state.
 */
#include "ticker/message_bar.h"

std::optional<std::string_view> FrameText(std::string_view line) {
    if (line.size() < 2 || line[0] != '/' || (line[1] != 'i' && line[1] != 'I')) {
        return std::nullopt;
    }
    return line.substr(2);
}

std::string_view BarMessage(std::string_view text) {
    return text.substr(0, kMessageBarLimit);
}

int BarColumn(std::size_t messageLength) {
    // Needs a message already cut by BarMessage: 58 characters give column 1, but from 62 the
    // column is negative and BarRow's cast makes it huge.
    return (kBoardViewWidth - static_cast<int>(messageLength)) / 2;
}

std::string BarRow(std::string_view message) {
    std::string row(static_cast<std::size_t>(BarColumn(message.size())), ' ');
    row += ' ';
    row += message;
    row += ' ';
    return row;
}

int MessageLifetime(int speed) {
    return 200 / (speed * 2 + 1);
}

std::optional<int> MessageColour(int speed, int age) {
    // The game counts the ticks left down from the lifetime and draws in 9 + (left mod 7).
    const int left = MessageLifetime(speed) - age;
    if (age < 0 || left <= 0) {
        return std::nullopt;
    }
    // At speed 4, age 0 leaves 22 ticks: 9 + 22 % 7 = 10.
    return 9 + left % 7;
}
