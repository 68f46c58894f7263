/*
 * Sorts single words into kinds of direction and command by exact comparison. Callers must pass
 * upper case, as ReadOopWord gives it, since "play" in lower case would come out as kOther.
 * Neither function reads on in the line or keeps any state; the kind tells the caller what to read
 * next.
 */
#include "sound/oop_words.h"

#include <utility>

OopDirection DirectionOf(std::string_view word) {
    if (word == "I" || word == "IDLE") {
        return OopDirection::kIdle;
    }
    for (std::string_view move : {"N", "NORTH", "S", "SOUTH", "E", "EAST", "W", "WEST", "SEEK",
                                  "FLOW", "RND", "RNDNS", "RNDNE"}) {
        if (word == move) {
            return OopDirection::kMove;
        }
    }
    // This kind keeps ReadOopDirection looping: "CW OPP N" takes three words and ends as kMove
    // with "N" as the last word. As kMove, "CW" would end the reading with the direction after it
    // unread.
    if (word == "CW" || word == "CCW" || word == "RNDP" || word == "OPP") {
        return OopDirection::kTurn;
    }
    // An empty word ends here too, such as ReadOopWord gives for a missing direction or one
    // starting with a digit.
    return OopDirection::kBad;
}

OopCommand CommandOf(std::string_view word) {
    static constexpr std::pair<std::string_view, OopCommand> kCommands[] = {
        {"PLAY", OopCommand::kPlay},       {"CYCLE", OopCommand::kCycle},
        {"END", OopCommand::kEnd},         {"ENDGAME", OopCommand::kEndGame},
        {"IDLE", OopCommand::kIdle},       {"RESTART", OopCommand::kRestart},
        {"SEND", OopCommand::kSend},       {"IF", OopCommand::kIf},
        {"ZAP", OopCommand::kZap},         {"RESTORE", OopCommand::kRestore},
        {"GO", OopCommand::kGo},           {"TRY", OopCommand::kTry},
        {"WALK", OopCommand::kWalk},       {"SHOOT", OopCommand::kShoot},
        {"THROWSTAR", OopCommand::kShoot}, {"BECOME", OopCommand::kGone},
        {"DIE", OopCommand::kGone},        {"BIND", OopCommand::kBind},
        {"SET", OopCommand::kBoard},       {"CLEAR", OopCommand::kBoard},
        {"GIVE", OopCommand::kBoard},      {"TAKE", OopCommand::kBoard},
        {"LOCK", OopCommand::kBoard},      {"UNLOCK", OopCommand::kBoard},
        {"CHAR", OopCommand::kBoard},      {"PUT", OopCommand::kBoard},
        {"CHANGE", OopCommand::kBoard},
    };
    // Whole words are compared, so "END" does not catch "ENDGAME" and the order of the rows is
    // free while each word stands once.
    for (const auto& [name, command] : kCommands) {
        if (word == name) {
            return command;
        }
    }
    // A word with a colon, such as "ALL:TUNE", also gets here, since no row holds one.
    return OopCommand::kOther;
}
