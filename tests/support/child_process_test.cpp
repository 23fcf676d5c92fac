// Child processes for tests: a Linux-side peer (python3) that talks over its standard input and
// output and ends when its input ends, and a copy of this test program (a Windows process on
// Windows) that is waited for and ended outright.

#include "child_process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "temp_dir.hpp"

namespace upm::testing {
namespace {

using namespace std::chrono_literals;

// Upper-cases each line it reads; once its input ends it leaves a file and ends with code 3.
constexpr const char* kEcho = R"(import sys
for line in sys.stdin:
    print(line.strip().upper(), flush=True)
open(sys.argv[1], "w").write("ended")
sys.exit(3)
)";

ChildProcess python(const std::vector<std::string>& arguments, const ChildOptions& options) {
    return ChildProcess(peer_program("python3"), arguments, options);
}

TEST(ChildProcess, TalksOverItsInputAndOutputAndEndsWhenTheInputEnds) {
    TempDir dir;
    const auto marker = dir / "ended";
    ChildProcess child(peer_program("python3"), {"-c", kEcho, peer_path(marker)}, {.output = ChildOutput::Pipe});
    ASSERT_TRUE(child.write_input("first\nsecond line\n"));
    EXPECT_EQ(child.read_line(), "FIRST");
    EXPECT_EQ(child.read_line(), "SECOND LINE");
    EXPECT_FALSE(child.wait_for(50ms)) << "it ended while its input was open";
    EXPECT_FALSE(std::filesystem::exists(marker));
    child.close_input();
    ASSERT_TRUE(child.wait_for(30s));
    EXPECT_EQ(child.read_line(), std::nullopt) << "output after its end";
    EXPECT_EQ(TempDir::read(marker), "ended");
    EXPECT_EQ(child.exit_code(), 3);
}

TEST(ChildProcess, ArgumentsArriveAsGiven) {
    // Spaces, quotes, backslashes (also before a quote and at the end) and UTF-8 survive the
    // command line on Windows.
    const std::vector<std::string> arguments = {"two words", "say \"hi\"", R"(C:\a\b\)", R"(back\"slash)",
                                                "",          "服务器",     "tab\there"};
    std::vector<std::string> full = {"-c", "import sys\nfor a in sys.argv[1:]: print(repr(a), flush=True)"};
    full.insert(full.end(), arguments.begin(), arguments.end());
    ChildProcess child = python(full, {.input_pipe = false, .output = ChildOutput::Pipe});
    for (const std::string& expected : arguments) {
        SCOPED_TRACE(expected);
        const auto got = child.read_line();
        ASSERT_TRUE(got);
        // Python's repr quotes with ' and doubles backslashes; tab shows as \t.
        std::string repr = "'";
        for (const char c : expected) {
            if (c == '\\')
                repr += "\\\\";
            else if (c == '\t')
                repr += "\\t";
            else
                repr += c;
        }
        EXPECT_EQ(*got, repr + "'");
    }
    EXPECT_TRUE(child.wait_for(30s));
}

TEST(ChildProcess, OutputGoesToAFile) {
    TempDir dir;
    const auto file = dir / "out.txt";
    ChildProcess child = python({"-c", "print('written'); print('twice')"},
                                {.input_pipe = false, .output = ChildOutput::File, .output_file = file});
    ASSERT_TRUE(child.wait_for(30s));
    std::string text = TempDir::read(file);
    std::erase(text, '\r');
    EXPECT_EQ(text, "written\ntwice\n");
}

TEST(ChildProcess, StopAsksAPeerToEndThroughItsInput) {
    TempDir dir;
    const auto marker = dir / "ended";
    ChildProcess child = python({"-c", kEcho, peer_path(marker)}, {.output = ChildOutput::Null});
    EXPECT_FALSE(child.wait_for(50ms));
    ASSERT_TRUE(child.stop());
    EXPECT_EQ(TempDir::read(marker), "ended") << "it was not asked, it was killed";
}

TEST(ChildProcess, AProgramThatIsNotThereIsNotStarted) {
    TempDir dir;
    EXPECT_THROW(ChildProcess(dir / "no-such-program", {}), std::runtime_error);
    EXPECT_THROW(peer_program("no-such-program-anywhere"), std::runtime_error);
}

// Run only as the child of the cases below (disabled cases run when asked for by name).
TEST(ChildProcessChild, DISABLED_EndsWithCode) { std::exit(7); }
TEST(ChildProcessChild, DISABLED_WaitsUntilEnded) {
    for (;;) std::this_thread::sleep_for(1s);
}

ChildProcess copy_of_this_program(const std::string& child_case) {
    return ChildProcess(this_program(),
                        {"--gtest_also_run_disabled_tests", "--gtest_filter=ChildProcessChild.DISABLED_" + child_case},
                        {.input_pipe = false, .output = ChildOutput::Null});
}

TEST(ChildProcess, ACopyOfThisProgramTellsItsExitCode) {
    ChildProcess child = copy_of_this_program("EndsWithCode");
    ASSERT_TRUE(child.wait_for(60s));
    EXPECT_EQ(child.exit_code(), 7);
}

TEST(ChildProcess, KillEndsAPeerThatDoesNotEndByItself) {
    ChildProcess child = python({"-c", "import time\nwhile True: time.sleep(1)"}, {.output = ChildOutput::Null});
    EXPECT_FALSE(child.wait_for(200ms));
    ASSERT_TRUE(child.kill());
    ASSERT_TRUE(child.wait_for(30s));
    EXPECT_EQ(child.exit_code(), std::nullopt) << "a signal ended it";
}

TEST(ChildProcess, KillEndsAChildThatDoesNotEndByItself) {
    ChildProcess child = copy_of_this_program("WaitsUntilEnded");
    EXPECT_FALSE(child.wait_for(200ms));
    EXPECT_EQ(child.exit_code(), std::nullopt);
    ASSERT_TRUE(child.kill());
    ASSERT_TRUE(child.wait_for(30s));
    EXPECT_NE(child.exit_code(), 0);  // SIGKILL gives none on POSIX; TerminateProcess gives 1
}

}  // namespace
}  // namespace upm::testing
