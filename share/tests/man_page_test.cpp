// The manual pages are written by hand; these tests keep them in step with the programs:
// every option --help names is in the page and every option the page names is in --help,
// and the page's title carries the version --version prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a program prints on standard output with one argument.
std::string Output(const std::string& program, const std::string& arg) {
    std::string text;
    if (std::FILE* pipe = ::popen(("'" + program + "' " + arg).c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, got);
        }
        EXPECT_EQ(::pclose(pipe), 0) << program << " " << arg;
    }
    return text;
}

// The man page's text as a reader sees the words: comments dropped, "\-" made "-".
std::string ManText(const std::string& source) {
    std::string text;
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        end = end == std::string::npos ? source.size() : end + 1;
        const std::string line = source.substr(start, end - start);
        if (line.rfind(".\\\"", 0) != 0) {
            text += line;
        }
        start = end;
    }
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

std::set<std::string> Options(const std::string& text) {
    static const std::regex option(R"(--[a-z][a-z-]*[a-z])");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        found.insert(it->str());
    }
    return found;
}

struct Page {
    const char* name;
    const char* program;
    const char* manPage;
    const char* versionLine; // what --version prints before the version
};

const Page kPages[] = {
    {"Orlano", ORLANO_PROGRAM, ORLANO_MAN_PAGE, "Orlano "},
    {"ticker", TICKER_PROGRAM, TICKER_MAN_PAGE, "ticker "},
};

class ManPage : public testing::TestWithParam<Page> {};

TEST_P(ManPage, NamesExactlyTheOptionsOfTheUsage) {
    const std::set<std::string> usage = Options(Output(GetParam().program, "--help"));
    const std::set<std::string> page = Options(ManText(Read(GetParam().manPage)));
    ASSERT_TRUE(usage.count("--help") && usage.count("--version")) << "the usage was not read";
    for (const std::string& option : usage) {
        EXPECT_TRUE(page.count(option)) << option << " is in --help but not in the man page";
    }
    for (const std::string& option : page) {
        EXPECT_TRUE(usage.count(option)) << option << " is in the man page but not in --help";
    }
}

TEST_P(ManPage, TitleCarriesTheVersionTheProgramPrints) {
    const std::string version = Output(GetParam().program, "--version");
    EXPECT_EQ(version, GetParam().versionLine + std::string(ORLANO_PROJECT_VERSION) + "\n");
    const std::string text = Read(GetParam().manPage);
    std::smatch title;
    ASSERT_TRUE(
        std::regex_search(text, title, std::regex(R"re(\n\.TH (\S+) 1 "([^"]+)" "([^"]+)")re")));
    EXPECT_EQ(title[3].str(), "Orlano " + std::string(ORLANO_PROJECT_VERSION));
    EXPECT_TRUE(std::regex_match(title[2].str(), std::regex(R"(\d{4}-\d{2}-\d{2})"))) << title[2];
}

// Every section a reader looks for is there.
TEST_P(ManPage, HasTheUsualSections) {
    const std::string text = Read(GetParam().manPage);
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}) {
        EXPECT_NE(text.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<Page>& info) { return info.param.name; });

} // namespace
