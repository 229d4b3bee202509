/*
 * Checks every test from a GoogleTest listener, which the initialiser of a global registers. The
 * lists are cleared when a test starts and filled while it runs. At its end the breaches of the
 * simulated boards and the recorded ones are matched against the expected fragments in both
 * directions.
 */
#include "support/strictboards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "sim/kssimboard.h"

namespace {

class StrictBoards : public testing::EmptyTestEventListener {
public:
    void Expect(std::string fragment) {
        const std::lock_guard lock(m_lock);
        m_expected.push_back(std::move(fragment));
    }

    void Record(std::string what) {
        const std::lock_guard lock(m_lock);
        m_recorded.push_back(std::move(what));
    }

    void OnTestStart(const testing::TestInfo&) override {
        // Takes and drops what was left from before, so that it does not count against the test
        // that starts.
        KSCSimBoard::TakeAllViolations();
        const std::lock_guard lock(m_lock);
        m_expected.clear();
        m_recorded.clear();
    }

    void OnTestEnd(const testing::TestInfo&) override {
        // Called before the lock is taken, so `m_lock` is not held during the call into the
        // simulators.
        std::vector<std::string> violations = KSCSimBoard::TakeAllViolations();
        const std::lock_guard lock(m_lock);
        violations.insert(violations.end(), m_recorded.begin(), m_recorded.end());
        m_recorded.clear();
        // A fragment matches anywhere in the text. Without expected fragments nothing matches, and
        // each breach fails the test.
        const auto expected = [&](const std::string& violation) {
            return std::any_of(m_expected.begin(), m_expected.end(), [&](const std::string& f) {
                return violation.find(f) != std::string::npos;
            });
        };
        for (const std::string& violation : violations)
            if (!expected(violation))
                ADD_FAILURE() << "a simulated board recorded a breach of its protocol: "
                              << violation;
        // One breach can satisfy several fragments, and one fragment can cover several breaches;
        // their numbers are not compared.
        for (const std::string& fragment : m_expected)
            if (std::none_of(violations.begin(), violations.end(), [&](const std::string& v) {
                    return v.find(fragment) != std::string::npos;
                }))
                ADD_FAILURE() << "no simulated board recorded the breach \"" << fragment << '"';
        m_expected.clear();
    }

private:
    // Guards both lists; hold it for any access to them.
    std::mutex m_lock;
    std::vector<std::string> m_expected;
    std::vector<std::string> m_recorded;
};

// The listener list owns it. It comes after the result printer, so that its failures count for
// the test that is ending.
StrictBoards* const gpStrictBoards = [] {
    auto* listener = new StrictBoards;
    testing::UnitTest::GetInstance()->listeners().Append(listener);
    return listener;
}();

}  // namespace

// Must be called while the test runs, since OnTestStart clears the list.
void ExpectBoardViolation(std::string fragment) {
    gpStrictBoards->Expect(std::move(fragment));
}

void RecordBoardViolation(std::string what) {
    gpStrictBoards->Record(std::move(what));
}
