#include "common/ksprodlg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/loggingprocessor.h"

namespace {

class ProcessorDialog : public testing::Test {
protected:
    ProcessorDialog() {
        EXPECT_EQ(pipe(m_pipe), 0);
        dup2(m_pipe[0], STDIN_FILENO);
        processor.stepsLeft = 3;
    }
    ~ProcessorDialog() override {
        dup2(m_nSaved, STDIN_FILENO);
        for (const int descriptor : {m_nSaved, m_pipe[0], m_pipe[1]})
            close(descriptor);
    }

    void Type(char key) { EXPECT_EQ(write(m_pipe[1], &key, 1), 1); }

    static void ReadFrom(const char* device) {
        const int descriptor = open(device, O_RDONLY);
        dup2(descriptor, STDIN_FILENO);
        close(descriptor);
    }

    std::string log;
    LoggingProcessor processor{'a', log};
    KSCProcessorDialog dialog{processor};

private:
    int m_nSaved = dup(STDIN_FILENO);
    int m_pipe[2] = {};
};

TEST_F(ProcessorDialog, FinishesWhenTheInputHasEndedOrNeverPauses) {
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        ReadFrom(device);
        processor.stepsLeft = 2;
        EXPECT_EQ(dialog.Run(), 1) << device;
        EXPECT_EQ(TakeLog(log), "Ia Sa Pa Pa Ta Ca");
    }
}

TEST_F(ProcessorDialog, IgnoresOtherKeysAndCancelsOnEscape) {
    Type('q');
    processor.during = [&](char hook) {
        if (hook == 'P')
            Type('\x1B');
    };
    EXPECT_EQ(dialog.Run(), 0);
    EXPECT_EQ(log, "Ia Sa Pa");
    EXPECT_TRUE(processor.IsStarted());
}

TEST_F(ProcessorDialog, ReportsAFailureOfAnyStep) {
    for (const char* failing : {"I", "S", "P", "C"}) {
        processor.failing = failing;
        EXPECT_EQ(dialog.Run(), -1) << failing;
        EXPECT_EQ(processor.IsStarted(), *failing == 'P');
    }
    dialog.Init(nullptr);
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_STREQ(dialog.Message().Text(), "Processing...");
}

}  // namespace
