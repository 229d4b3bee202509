/*
 * Checks the application's side of the link to a device driver: the handler packs each request
 * into a message with an argument, a size and a value, and a recording driver notes the codes and
 * answers through a function that the test sets. In the traces, "< 03" comes before the first real
 * request, so the handler opens the driver when it is first needed. The numbers after it are the
 * last bytes of the request codes. Larger objects travel through a buffer descriptor, and version
 * details are fetched once and kept.
 */
#include "common/ksdevhnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ksbuffer.h"
#include "common/ksguts.h"
#include "common/ksversion.h"
#include "support/errors.h"
#include "support/recordingdriver.h"

namespace {

class DeviceHandler : public testing::Test {
protected:
    DeviceHandler() { driver.Link(handler); }

    // The handler's destructor still calls the driver, when a test's locals are gone.
    void TearDown() override { driver.answer = nullptr; }

    // Members are destroyed in reverse order, so the driver has to stand before the handler, which
    // still calls it while being destroyed.
    RecordingDriver driver;
    KSCDeviceHandler handler;
};

TEST_F(DeviceHandler, SendsEachRequestUnderItsCodeAndOnlyControlLosesTheNumber) {
    driver.answer = [](auto, auto&) { return 42; };
    // Bits above the 32nd show that the value isn't narrowed on its way.
    const uintptr_t wide = uintptr_t{3} << 40;
    EXPECT_EQ(handler.Control(1, 2, wide), TRUE);
    EXPECT_EQ(handler.Query(1, 2, wide), 42);
    EXPECT_EQ(handler.IsSupported(1, 2, wide), 42);
    EXPECT_EQ(handler.User(1, 2, wide), 42);

    ASSERT_EQ(driver.TakeTrace(), "< 03 15 16 14 1A ");
    // Call 0 is the opening request, which doesn't carry these arguments.
    for (size_t call = 1; call < driver.calls.size(); ++call) {
        const _trKCLMessage& message = driver.calls[call].message;
        EXPECT_TRUE(message.argument == 1 && message.size == 2 && message.value == wide) << call;
    }
}

TEST_F(DeviceHandler, AnnouncesABufferByItsOwnDescriptor) {
    // A null buffer succeeds without a message and without opening the driver.
    EXPECT_TRUE(handler.Prepare(nullptr) && handler.Unprepare(nullptr));
    EXPECT_EQ(driver.TakeTrace(), "");

    KSCBuffer buffer(16);
    EXPECT_TRUE(handler.Prepare(&buffer) && handler.Unprepare(&buffer));
    EXPECT_EQ(driver.TakeTrace(), "< 03 18 19 ");
    // 36 is the size of the descriptor whose address is sent, not that of the 16 data bytes.
    EXPECT_EQ(driver.calls.back().message.size, 36u);
    EXPECT_EQ(driver.calls.back().message.value, kclMessageValue(buffer.Struct()));
}

TEST_F(DeviceHandler, SendsAnObjectThatTheDeviceReadsBack) {
    KSCString received;
    // Other codes, such as the opening one, are simply accepted. For a control request the string
    // is read back out of the descriptor, and the outcome becomes the answer that Control returns.
    driver.answer = [&](auto code, _trKCLMessage& message) {
        if (code != KSCDevice::keIOCtlControl)
            return TRUE;
        EXPECT_EQ(message.size, 36u);
        KSCGuts guts(kclMessageAddress<KSCBuffer::trBuffer>(message.value));
        return received.GetFrom(guts);
    };
    const KSCString sent(std::string(3000, 'x').c_str());
    EXPECT_OK(handler.Control(11, sent));
    EXPECT_EQ(received, sent);

    struct Unwritable : KSCString {
        boolean_t PutTo(KSCStream&) const override { return FALSE; }
    };
    // Writing the object fails before anything is sent, so the trace below holds a single 15 for
    // the two calls.
    EXPECT_FAILS(handler.Control(11, Unwritable()), keErrorWrite);
    EXPECT_EQ(driver.TakeTrace(), "< 03 15 ");
}

TEST_F(DeviceHandler, AsksTheDeviceForItsVersionOnce) {
    struct Device : KSCDevice {
        using KSCDevice::KSCDevice;
        int32_t Control(int, uint32_t, uintptr_t) override { return FALSE; }
        int32_t Query(int, uint32_t, uintptr_t) override { return FALSE; }
        int32_t IsSupported(int, uint32_t, uintptr_t) override { return FALSE; }
        boolean_t EvProcess() override { return FALSE; }
    };
    KSCVersion version;
    version.SetWord(0x00090034);
    const KSCCopyright copyright("Firm", " (c)", " 1995, 1996, 1997", "All rights kept");
    const KSCVersionInfo own("Driver", &version, &copyright);
    Device device(&own);
    // A real device answers here, so both ends of the version exchange are covered together.
    driver.answer = [&](auto code, auto& message) { return device.IOCtl(code, &message); };

    const KSCVersionInfo* info = handler.VersionInfo();
    ASSERT_TRUE(info);
    // The same pointer comes back, and the trace shows six information requests for the two calls,
    // not twelve.
    EXPECT_EQ(handler.VersionInfo(), info);
    EXPECT_EQ(driver.TakeTrace(), "< 03 13 13 13 13 13 13 ");

    EXPECT_STREQ(info->GetName().Text(), "Driver");
    EXPECT_EQ(info->GetVersion()->GetWord(), 0x00090034u);
    // The label joins company, mark and years. The years have 17 characters and come back with 15,
    // so "1997" ends as "19".
    EXPECT_STREQ(info->GetCopyright()->GetCopyrightLabel().Text(), "Firm (c) 1995, 1996, 19");
    char message[40];
    info->GetCopyright()->CopyrightMessage(message, sizeof message);
    EXPECT_STREQ(message, "All rights kept");
}

TEST_F(DeviceHandler, BearsWithADeviceThatGivesNoVersionOrAnEndlessName) {
    driver.answer = [](auto, _trKCLMessage& message) {
        // The name fills the whole space without a closing zero, so the handler itself has to end
        // it, here after 128 characters. Requests numbered above keInfoName are refused, yet an
        // information object still comes back.
        if (message.argument == KSCDevice::keInfoName)
            std::memset(kclMessageAddress<char>(message.value), 'n', message.size);
        return message.argument <= KSCDevice::keInfoName;
    };
    const KSCVersionInfo* info = handler.VersionInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetName().Length(), 128u);
    EXPECT_EQ(info->GetVersion()->GetWord(), 0u);
    EXPECT_EQ(info->GetCopyright()->GetCopyrightLabel().Length(), 0u);
}

}  // namespace
