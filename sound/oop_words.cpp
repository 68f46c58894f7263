#include "sound/oop_words.h"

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
    if (word == "CW" || word == "CCW" || word == "RNDP" || word == "OPP") {
        return OopDirection::kTurn;
    }
    return OopDirection::kBad;
}
