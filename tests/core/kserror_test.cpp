/*
 * Checks what an error record keeps and how its message is put together from code, extra text,
 * diagnosis and source location. The kclFail calls write to the current record, normally the
 * global one, and return a failure value that the caller can pass on. Later tests cover what
 * replaces or hides that record: a first-failure collector, a probe, and redirection to another
 * record.
 */
#include "common/kserror.h"

#include <thread>

#include "support/errors.h"

namespace {

std::string Message(const KSCError& error, uint32_t size, boolean_t withLocation) {
    std::vector<char> buffer(size);
    return {buffer.data(), error.GetMessage(buffer.data(), size, withLocation)};
}

std::string CodeText(const KSCError& error) {
    char text[128];
    return {text, error.GetCode(text, sizeof text)};
}

TEST(Error, FailingRecordsTheCallersModuleAndLine) {
    const auto at = [](int line) {
        return "\n(at kserror_test, line " + std::to_string(line) + ")";
    };

    EXPECT_FALSE(kclFail(keErrorWrongState, "too early"));
    // __LINE__ - 1 ties this check to the call directly above, so no line may be put between them.
    EXPECT_TRUE(LastMessage().ends_with("\ntoo early" + at(__LINE__ - 1))) << LastMessage();
    EXPECT_FALSE(kclFailPrintf(keErrorRange, "%u of %s", 3, "them"));
    EXPECT_TRUE(LastMessage().ends_with("\n3 of them" + at(__LINE__ - 1))) << LastMessage();
    // The file name must be inserted as plain text, so that %n is not taken as a conversion.
    EXPECT_FALSE(kclFailFile(keErrorOpen, "%n"));
    EXPECT_TRUE(LastMessage().ends_with("\n(file <%n>)" + at(__LINE__ - 1))) << LastMessage();
    EXPECT_EQ(LastError(), keErrorOpen);
    EXPECT_EQ(kclFailWith(0xFFFFFFFFU, keErrorFull, "no room"), 0xFFFFFFFFU);
    EXPECT_TRUE(LastMessage().ends_with("\nno room" + at(__LINE__ - 1))) << LastMessage();
    EXPECT_EQ(kclFailWith(-1, keErrorRead), -1);
    EXPECT_EQ(LastError(), keErrorRead);
}

TEST(Error, ComposesTheMessageAndCutsItAnywhere) {
    KSCError error;
    error.SetDiagnosis("diagnosis");
    error.SetError(keErrorUnrecoverable, KSCSourceLocation("kspro", 12), "extra");
    const std::string whole = CodeText(error) +
                              " - contact Kestavia, Inc.\n(WARNING: unrecoverable state)"
                              "\nextra\ndiagnosis\n(at kspro, line 12)";
    // Each size from 1 up must cut the text to size - 1 characters, one being kept for the
    // terminator; the last two sizes hold it whole.
    for (uint32_t size = 1; size < whole.size() + 3; ++size)
        EXPECT_EQ(Message(error, size, TRUE), whole.substr(0, size - 1));

    // The argument 0 leaves the extra text in place, whereas nullptr in the next test removes it,
    // so the two are not interchangeable.
    error.SetError(keErrorNoMemory, KSCSourceLocation(), 0);
    EXPECT_EQ(Message(error, 400, TRUE), CodeText(error) + "\nextra\ndiagnosis\n");
}

TEST(Error, KeepsItsCodeWhenTheNewOneIsNotValid) {
    KSCError error;
    error.SetError(keErrorUnknownBlock, KSCSourceLocation("a", 1), "x");
    EXPECT_FALSE(error.SetCode(teError{58}));
    error.SetError(keErrorKeepCode, KSCSourceLocation("b", 2), nullptr);
    EXPECT_EQ(error.GetCode(), keErrorUnknownBlock);
    EXPECT_EQ(Message(error, 400, TRUE), CodeText(error) + "\n(at b, line 2)");

    KSCError::_rError image{};
    // SetCode refuses an invalid code, but one loaded from a stored image is kept and named in the
    // text.
    image.code = teError{60};
    EXPECT_EQ(CodeText(KSCError(&image)), "Invalid error (#60)");
}

TEST(Error, AppendsToTheExtraTextUpToItsLimit) {
    KSCError& error = *KSCError::GetGlobalError();
    error.ExtraAppend("first", ',');
    error.ExtraFileAppend("t.dat", 3);
    EXPECT_EQ(LastExtra(), "first\n(at t.dat, line 3)");
    EXPECT_EQ(error.ExtraAppend(std::string(200, 'x').c_str(), ' '), 159u);
}

TEST(Error, AShutdownReportsItsFirstFailure) {
    KSCFirstError steps;
    steps.Check(TRUE);
    EXPECT_TRUE(steps.Finish());
    steps.Check(kclFail(keErrorWrite));
    steps.Check(kclFail(keErrorClose));
    EXPECT_FAILS(steps.Finish(), keErrorWrite);
}

TEST(Error, AProbeHidesFailures) {
    kclFail(keErrorRead);
    {
        const KSCErrorProbe probe;
        kclFail(keErrorSeek);
        EXPECT_EQ(probe.GetError().GetCode(), keErrorSeek);
    }
    EXPECT_EQ(LastError(), keErrorRead);
}

TEST(Error, CanBeDirectedToShortLivedRecordsWhileAnotherThreadFails) {
    const std::jthread other([](const std::stop_token& stop) {
        while (!stop.stop_requested())
            kclFail(keErrorWrite, "from another thread");
    });
    for (int i = 0; i < 200; ++i) {
        const auto record = std::make_unique<KSCError>();
        EXPECT_EQ(kclErrorDirect(record.get()), &grError);
        kclFail(keErrorWrite);
        // Passing nullptr directs errors back to grError and has to happen before the record is
        // freed at the end of the iteration.
        EXPECT_EQ(kclErrorDirect(nullptr), record.get());
        EXPECT_EQ(record->GetCode(), keErrorWrite);
    }
    EXPECT_EQ(KSCError::GetGlobalError(), &grError);
}

}  // namespace
