// The tests' main: GoogleTest's, and a note of why a test was skipped, for the list that
// ctest prints after the run.
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

class skip_notes : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override
    {
        const testing::TestResult& result = *test.result();
        for (int i = 0; i < result.total_part_count(); ++i) {
            if (!result.GetTestPartResult(i).skipped())
                continue;
            std::string reason = result.GetTestPartResult(i).message();
            const std::size_t start = reason.find("skipped: ");
            reason = start == std::string::npos ? reason : reason.substr(start + 9);
            std::ofstream(SKIPPED_LOG, std::ios::app)
                << test.test_suite_name() << '.' << test.name() << ": " << reason << '\n';
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new skip_notes);
    return RUN_ALL_TESTS();
}
