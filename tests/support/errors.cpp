/*
 * Reads and clears the library's one global error, and registers a gtest listener during static
 * initialization, so that no test starts with the error of an earlier one.
 */
#include "support/errors.h"

namespace {

class ErrorResetter : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ResetError(); }
};

// The listener list takes ownership of the object and deletes it.
[[maybe_unused]] const bool gbInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ErrorResetter);
    return true;
}();

}  // namespace

teError LastError() {
    return KSCError::GetGlobalError()->GetCode();
}

std::string LastExtra() {
    char text[256];
    KSCError::GetGlobalError()->GetExtra(text, sizeof text);
    return text;
}

std::string LastMessage() {
    char text[1024];
    KSCError::GetGlobalError()->GetMessage(text, sizeof text, TRUE);
    return text;
}

void ResetError() {
    KSCError::GetGlobalError()->Reset();
}
