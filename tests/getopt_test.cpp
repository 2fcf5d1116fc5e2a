/*
 * Feeds a command-line scanner made-up argument vectors and checks the code it returns and the
 * text it leaves in OptArgument after each call. The parameterized test sets the scanner up once
 * with GetOptionsInit and then calls GetOptions for each expected step; the scanner keeps its
 * place between calls, so the steps hold only in the order given. Two plain tests cover how a path
 * is told from a switch and how the order of the table decides a match.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/getopt.h"

// The entry with a null name ends the table. The flag marks a switch that takes a parameter,
// either attached or as the next word: "-pfoo" and "-p" "foo" both give 2 with "foo".
static const SWITCH kTable[] = {
    {"c", 1, false},
    {"p", 2, true},
    {nullptr, 0, false},
};

struct Step {
    int32_t result;
    const char* argument;  // expected OptArgument, null for none
};

struct Case {
    std::vector<std::string> args;
    // A list may stop before GO_EOF: after "-x" the scanner stays on the bad word and reports
    // GO_INVALID again at each further call shown here.
    std::vector<Step> steps;
};

class GetOptionsTest : public testing::TestWithParam<Case> {};

TEST_P(GetOptionsTest, YieldsTheResultsInOrder) {
    const Case& c = GetParam();
    std::vector<char*> argv{const_cast<char*>("prog")};
    // The pointers borrow the strings of the test parameter, so no copy may be made here that dies
    // before the last GetOptions call.
    for (auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    GetOptionsInit(int(argv.size()), argv.data());
    for (size_t i = 0; i < c.steps.size(); i++) {
        int32_t r = GetOptions(kTable);
        EXPECT_EQ(r, c.steps[i].result) << "step " << i;
        if (c.steps[i].argument)
            EXPECT_STREQ(OptArgument, c.steps[i].argument) << "step " << i;
        else
            EXPECT_EQ(OptArgument, nullptr) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetOptionsTest,
    testing::Values(Case{{"-c"}, {{1, "-c"}, {GO_EOF, nullptr}}},
                    Case{{"/C"}, {{1, "/C"}, {GO_EOF, nullptr}}},
                    Case{{"-pfoo"}, {{2, "foo"}, {GO_EOF, nullptr}}},
                    Case{{"-p", "foo"}, {{2, "foo"}, {GO_EOF, nullptr}}},
                    Case{{"-p"}, {{GO_MISSING, "-p"}, {GO_EOF, nullptr}}},
                    Case{{"-p", "-c"}, {{GO_MISSING, "-p"}, {GO_INVALID, "-p"}}},
                    Case{{"-x"}, {{GO_INVALID, "-x"}, {GO_INVALID, "-x"}}},
                    Case{{"file.zfa"}, {{GO_FULL, "file.zfa"}, {GO_EOF, nullptr}}},
                    Case{{"-cc", "x"}, {{1, "-cc"}, {1, "-cc"}, {GO_FULL, "x"}, {GO_EOF, nullptr}}},
                    Case{{"-"}, {{GO_INVALID, "-"}, {GO_EOF, nullptr}}},
                    Case{{""}, {{GO_FULL, ""}, {GO_EOF, nullptr}}},
                    Case{{"-cpval", "y"}, {{1, "-cpval"}, {2, "val"}, {GO_FULL, "y"}}},
                    Case{{}, {{GO_EOF, nullptr}, {GO_EOF, nullptr}}},
                    // Linux paths are file arguments, and parameters; other "/" words are switches
                    Case{{"/data/walk.seq"}, {{GO_FULL, "/data/walk.seq"}, {GO_EOF, nullptr}}},
                    Case{{"/tmp", "/c"}, {{GO_FULL, "/tmp"}, {1, "/c"}, {GO_EOF, nullptr}}},
                    Case{{"-p", "/data/x"}, {{2, "/data/x"}, {GO_EOF, nullptr}}},
                    Case{{"/p/data/x"}, {{GO_FULL, "/p/data/x"}, {GO_EOF, nullptr}}},
                    Case{{"/cnothing"}, {{1, "/cnothing"}, {GO_INVALID, "/cnothing"}}},
                    Case{{"/"}, {{GO_INVALID, "/"}, {GO_EOF, nullptr}}}));

TEST(IsSwitchWord, PathsAgainstSwitches) {
    struct {
        const char* word;
        bool isSwitch;
    } cases[] = {
        {"-c", true},    {"-", true},     {"/", true},      {"/C", true},
        {"/?", true},    {"/tmp", false}, {"/tmp/", false}, {"/a/b", false},
        {"file", false}, {"", false},     {"-/a/b", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSwitchWord(c.word), c.isSwitch) << c.word;
}

TEST(GetOptionsOrder, ALongerSwitchMustStandFirst) {
    // With "a" listed first, "-ab" would match on its first letter and give 6 instead of 5.
    static const SWITCH table[] = {{"ab", 5, false}, {"a", 6, false}, {nullptr, 0, false}};
    char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("-ab"), const_cast<char*>("-a")};
    GetOptionsInit(3, argv);
    EXPECT_EQ(GetOptions(table), 5);
    EXPECT_EQ(GetOptions(table), 6);
    EXPECT_EQ(GetOptions(table), GO_EOF);
}
