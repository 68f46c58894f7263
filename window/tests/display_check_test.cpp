/*
 * Runs MissingDisplay over a table of environments with a scripted connection attempt, and checks
 * that it either lets the program start or gives a single line with the reason.
 */
#include "window/display_check.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    DisplayEnvironment env;
    bool xAnswers;
    bool starts;
    const char* reason; // part of the line when it does not start
};

} // namespace

TEST(DisplayCheck, NamesTheProblemAndTheBatchModeInOneLine) {
    const Case cases[] = {
        {{"", "", ""}, true, false, "DISPLAY is not set"},
        {{"", ":9", ""}, false, false, "cannot connect to display :9"},
        {{"", ":0", ""}, true, true, ""},
        {{"", "", "wayland-0"}, false, true, ""},
        {{"offscreen", "", ""}, false, true, ""}, // a platform chosen by hand is trusted
    };
    for (const Case& c : cases) {
        int asked = 0;
        // Counts its calls, so that the last check can hold the decision to one connection attempt
        // at most.
        const auto probe = [&](const std::string&) {
            ++asked;
            return c.xAnswers;
        };
        const std::optional<std::string> line = MissingDisplay(c.env, probe);
        // A returned line means the start is refused, so its absence has to equal `starts`.
        ASSERT_EQ(!line.has_value(), c.starts) << c.env.display << c.env.qpaPlatform;
        if (line) {
            EXPECT_NE(line->find(c.reason), std::string::npos) << *line;
            EXPECT_NE(line->find("Orlano --export"), std::string::npos) << *line;
            EXPECT_EQ(line->find('\n'), std::string::npos) << *line;
        }
        EXPECT_LE(asked, 1);
    }
}
