// The pixel poll the start-up figures are measured by, against the bare window on the test's
// display: it finds a program's window once drawn, and says "none" for a program without one.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The poll's two lines for `program`.
std::vector<std::string> poll(const std::string& program) {
    std::string command = FIRST_PIXELS_PROGRAM;
    command += " --timeout 20 -- ";
    command += program;
    std::vector<std::string> lines;
    if (FILE* out = popen(command.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, out)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            lines.push_back(text);
        }
        pclose(out);
    }
    return lines;
}

bool is_number(const std::string& text) { return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos; }

TEST(FirstPixels, FindsTheDrawnWindowOfTheProgramItStarted) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const auto lines = poll(BARE_WINDOW_PROGRAM);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(is_number(lines[0])) << lines[0];
    kill(std::stoi(lines[0]), SIGTERM);  // it keeps running after the poll
    EXPECT_TRUE(is_number(lines[1])) << "the window's first pixels, not \"" << lines[1] << "\"";
}

TEST(FirstPixels, SaysNoneForAProgramThatEndsWithoutAWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const auto lines = poll("true");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(is_number(lines[0])) << lines[0];
    EXPECT_EQ(lines[1], "none");
}

}  // namespace
