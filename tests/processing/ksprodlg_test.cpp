#include "common/ksprodlg.h"

#include <gtest/gtest.h>

#include <string>

#include "support/keyboard.h"
#include "support/loggingprocessor.h"

namespace {

class ProcessorDialog : public testing::Test {
protected:
    ProcessorDialog() { processor.stepsLeft = 3; }

    PipedKeyboard keyboard;
    std::string log;
    LoggingProcessor processor{'a', log};
    KSCProcessorDialog dialog{processor};
};

TEST_F(ProcessorDialog, FinishesWhenTheInputHasEndedOrNeverPauses) {
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        keyboard.ReadFrom(device);
        processor.stepsLeft = 2;
        EXPECT_EQ(dialog.Run(), 1) << device;
        EXPECT_EQ(TakeLog(log), "Ia Sa Pa Pa Ta Ca");
    }
}

TEST_F(ProcessorDialog, IgnoresOtherKeysAndCancelsOnEscape) {
    keyboard.Type("q");
    processor.during = [&](char hook) {
        if (hook == 'P')
            keyboard.Type("\x1B");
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
