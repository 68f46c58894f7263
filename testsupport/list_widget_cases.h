// The rules every ListWidget keeps, as one table of cases that each
// implementation's tests run: the in-memory list in song/ and the real list
// box in window/. A case starts from a list of entries, takes steps (each
// with the result it must give and the selection it must leave) and ends
// with the entries it must hold. The runner knows no test framework; it
// gives the first difference as text.
#pragma once

#include "song/list_widget.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// What GetText must leave in its output when it fails: the runner fills the
// output with this before every call.
inline const std::string kListTextUntouched = "untouched";

struct ListStep {
    enum Op { kInsert, kAdd, kDelete, kGetText, kSelect, kEmpty };
    Op op;
    int32_t index = 0;     // kInsert, kDelete, kGetText, kSelect
    std::string text;      // kInsert and kAdd: the entry; kGetText: what it must copy out
    int32_t result = 0;    // what the call gives (kEmpty: the count left)
    int32_t selected = -1; // GetCurSel() after the step
};

inline ListStep InsertStep(int32_t index, std::string text, int32_t result, int32_t selected = -1) {
    return {ListStep::kInsert, index, std::move(text), result, selected};
}
inline ListStep AddStep(std::string text, int32_t result, int32_t selected = -1) {
    return {ListStep::kAdd, 0, std::move(text), result, selected};
}
inline ListStep DeleteStep(int32_t index, int32_t result, int32_t selected = -1) {
    return {ListStep::kDelete, index, {}, result, selected};
}
inline ListStep TextStep(int32_t index, int32_t result, std::string out, int32_t selected = -1) {
    return {ListStep::kGetText, index, std::move(out), result, selected};
}
// What a click of the user on entry `row` does.
inline ListStep SelectStep(int32_t row) {
    return {ListStep::kSelect, row, {}, 0, row};
}
// EmptyList: deletes entry 0 until that fails.
inline ListStep EmptyStep() {
    return {ListStep::kEmpty, 0, {}, 0, -1};
}

struct ListCase {
    std::string name;
    bool sorted = false;
    std::vector<std::string> start; // put in with InsertString(-1, ...), so never sorted
    std::vector<ListStep> steps;
    std::vector<std::string> after;
};

// Test frameworks print a case by its name.
inline void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

inline std::vector<ListCase> ListWidgetCases() {
    std::vector<ListCase> cases;
    // InsertString on {A, B}: the index says where; outside 0..count it
    // fails without effect. It never sorts, not even in a sorted list.
    const struct {
        int32_t index;
        int32_t result;
        std::vector<std::string> after;
    } inserts[] = {
        {-1, 2, {"A", "B", "X"}}, {0, 0, {"X", "A", "B"}}, {1, 1, {"A", "X", "B"}},
        {2, 2, {"A", "B", "X"}},  {3, -1, {"A", "B"}},     {5, -1, {"A", "B"}},
        {-2, -1, {"A", "B"}},
    };
    for (bool sorted : {false, true}) {
        for (const auto& insert : inserts) {
            cases.push_back({std::string(sorted ? "sorted" : "unsorted") + " insert at " +
                                 std::to_string(insert.index),
                             sorted,
                             {"A", "B"},
                             {InsertStep(insert.index, "X", insert.result)},
                             insert.after});
        }
    }
    cases.push_back({"reading and deleting outside the list fail",
                     false,
                     {"A"},
                     {TextStep(1, -1, kListTextUntouched), TextStep(-1, -1, kListTextUntouched),
                      DeleteStep(1, -1), DeleteStep(-1, -1), TextStep(0, 1, "A"), DeleteStep(0, 0)},
                     {}});
    // Nothing is selected until the user selects; the selection then stays
    // with its entry.
    cases.push_back({"selection stays with its entry",
                     false,
                     {"A", "B", "C"},
                     {TextStep(0, 1, "A"), SelectStep(1), DeleteStep(0, 2, 0),
                      TextStep(0, 1, "B", 0), InsertStep(0, "Z", 0, 1), InsertStep(-1, "Y", 3, 1),
                      AddStep("D", 4, 1), DeleteStep(4, 4, 1), DeleteStep(1, 3)},
                     {"Z", "C", "Y"}});
    cases.push_back({"inserting at the selected index pushes the selection on",
                     false,
                     {"A", "B"},
                     {SelectStep(1), InsertStep(1, "X", 1, 2), TextStep(2, 1, "B", 2)},
                     {"A", "X", "B"}});
    // Byte order, not numeric order; bytes above 0x7F after the others.
    cases.push_back({"sorted add keeps byte order",
                     true,
                     {},
                     {AddStep("11", 0), AddStep("100", 0), AddStep("10", 0), AddStep("01", 0),
                      AddStep("\x82", 4), AddStep("09", 1), AddStep("10", 3), AddStep("2", 6),
                      AddStep("\x80", 7), AddStep("z", 7)},
                     {"01", "09", "10", "10", "100", "11", "2", "z", "\x80", "\x82"}});
    // An equal text goes after the ones already there, so a selection on
    // the first of them stays where it is.
    cases.push_back({"sorted add puts equal texts after",
                     true,
                     {"05", "07"},
                     {SelectStep(0), AddStep("05", 1, 0), AddStep("99", 3, 0), AddStep("00", 0, 1),
                      InsertStep(0, "zz", 0, 2)},
                     {"zz", "00", "05", "05", "07", "99"}});
    std::string allBytes;
    for (int b = 0; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    const std::string longLine = "#PLAY " + std::string(1000, 'c');
    cases.push_back({"entries are bytes kept whole",
                     false,
                     {},
                     {AddStep(allBytes, 0), AddStep("", 1), AddStep(longLine, 2),
                      TextStep(0, 256, allBytes), TextStep(1, 0, ""), TextStep(2, 1006, longLine)},
                     {allBytes, "", longLine}});
    cases.push_back({"emptying the list deletes every entry and the selection",
                     false,
                     {"A", "B", "C"},
                     {SelectStep(1), EmptyStep(), InsertStep(0, "again", 0)},
                     {"again"}});
    return cases;
}

inline std::string QuotedEntry(const std::string& text) {
    return text.size() > 20 ? "\"" + text.substr(0, 20) + "...\"" : "\"" + text + "\"";
}

inline std::string DescribeListStep(const ListStep& step) {
    switch (step.op) {
    case ListStep::kInsert:
        return "InsertString(" + std::to_string(step.index) + ", " + QuotedEntry(step.text) + ")";
    case ListStep::kAdd:
        return "AddString(" + QuotedEntry(step.text) + ")";
    case ListStep::kDelete:
        return "DeleteString(" + std::to_string(step.index) + ")";
    case ListStep::kGetText:
        return "GetText(" + std::to_string(step.index) + ")";
    case ListStep::kSelect:
        return "the user selecting " + std::to_string(step.index);
    case ListStep::kEmpty:
        return "EmptyList";
    }
    return "?";
}

inline std::string JoinedEntries(const std::vector<std::string>& texts) {
    std::string joined = "{";
    for (const std::string& t : texts) {
        joined += (joined.size() > 1 ? ", " : "") + QuotedEntry(t);
    }
    return joined + "}";
}

// Runs `c` on `list`, which must be empty and sorted as the case says.
// `selectAsUser` does what the user's click on a row does; `check`, when
// given, looks at the list after every step for what only that
// implementation can show (nullopt when all is well). Gives nullopt when
// the list kept every rule, otherwise the first difference.
inline std::optional<std::string>
RunListCase(const ListCase& c, ListWidget& list, const std::function<void(int32_t)>& selectAsUser,
            const std::function<std::optional<std::string>()>& check = {}) {
    for (const std::string& entry : c.start) {
        list.InsertString(-1, entry);
    }
    if (ListTexts(list) != c.start) {
        return "the start entries did not go in: " + JoinedEntries(ListTexts(list));
    }
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const ListStep& step = c.steps[i];
        const std::string where = "step " + std::to_string(i + 1) + ", " + DescribeListStep(step);
        int32_t result = 0;
        std::string out = kListTextUntouched;
        switch (step.op) {
        case ListStep::kInsert:
            result = list.InsertString(step.index, step.text);
            break;
        case ListStep::kAdd:
            result = list.AddString(step.text);
            break;
        case ListStep::kDelete:
            result = list.DeleteString(step.index);
            break;
        case ListStep::kGetText:
            result = list.GetText(step.index, out);
            if (out != step.text) {
                return where + ": copied out " + QuotedEntry(out) + ", expected " +
                       QuotedEntry(step.text);
            }
            break;
        case ListStep::kSelect:
            selectAsUser(step.index);
            break;
        case ListStep::kEmpty:
            EmptyList(list);
            result = list.GetCount();
            break;
        }
        if (result != step.result) {
            return where + ": gave " + std::to_string(result) + ", expected " +
                   std::to_string(step.result);
        }
        if (list.GetCurSel() != step.selected) {
            return where + ": selection " + std::to_string(list.GetCurSel()) + ", expected " +
                   std::to_string(step.selected);
        }
        if (check) {
            if (std::optional<std::string> problem = check()) {
                return where + ": " + *problem;
            }
        }
    }
    if (ListTexts(list) != c.after || list.GetCount() != static_cast<int32_t>(c.after.size())) {
        return "entries at the end " + JoinedEntries(ListTexts(list)) + ", expected " +
               JoinedEntries(c.after);
    }
    return std::nullopt;
}
