/*
 * Checks the two layers between a device and its driver. KSCDeviceDriverEntry holds a table of
 * functions and has a fixed answer for each one that is missing; KSCDeviceDriverMapper opens a
 * linked driver or a device node at the first call and closes it at the end. RecordingDriver
 * writes "<" for opening, ">" for closing and the hex code of every call between them.
 */
#include "common/ksdrvmap.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include "support/errors.h"
#include "support/files.h"
#include "support/recordingdriver.h"

namespace {

TEST(DriverEntry, CopiesItsFunctionsAndAnswersForThoseItLacks) {
    KSCDeviceDriverEntry empty, table;
    EXPECT_EQ(empty.DriverEntryOpen(), 0u);
    EXPECT_FALSE(empty.DriverEntryClose(1));
    EXPECT_EQ(empty.DriverEntryIOCtl(1, 0, nullptr), 0);
    EXPECT_EQ(empty.DriverEntryRead(1, nullptr, 5), -1);
    EXPECT_EQ(empty.DriverEntryWrite(1, nullptr, 5), -1);

    // The results show that handle and count arrive in their places: 5 is the count, 1 the handle.
    table.SetEntries(
        {.read = [](uintptr_t, void*, uint32_t count) { return int32_t(count); },
         .write = [](uintptr_t handle, const void*, uint32_t) { return int32_t(handle); }});
    KSCDeviceDriverEntry copy(table);
    EXPECT_EQ(copy.DriverEntryRead(1, nullptr, 5), 5);
    EXPECT_EQ(copy.DriverEntryWrite(1, nullptr, 5), 1);
}

TEST(DriverMapper, OpensAtTheFirstCallAndClosesOnDestruction) {
    RecordingDriver driver;
    {
        KSCDeviceDriverMapper mapper;
        driver.Link(mapper);
        // Closing what was never open succeeds and leaves nothing in the trace.
        EXPECT_TRUE(mapper.DriverClose());
        EXPECT_TRUE(mapper.DeviceIOCtl(KSCDevice::keIOCtlStart));
        EXPECT_TRUE(mapper.DeviceIOCtl(KSCDevice::keIOCtlStop));
        EXPECT_EQ(driver.TakeTrace(), "< 03 0F 10 ");
    }
    // The destructor sends the closing code before it lets go of the driver.
    EXPECT_EQ(driver.TakeTrace(), "04 > ");
}

TEST(DriverMapper, ARefusalNeitherPreventsOpeningNorClosing) {
    RecordingDriver driver;
    // Start alone is accepted, so the codes 03 and 04, sent on opening and closing, are refused
    // without an error being set.
    driver.answer = [](auto code, auto&) { return code == KSCDevice::keIOCtlStart; };
    KSCDeviceDriverMapper mapper;
    driver.Link(mapper);

    // The refused 03 ends this call before Start is sent, but the driver stays open, so the next
    // call goes straight to 0F.
    EXPECT_FAILS(mapper.DeviceIOCtl(KSCDevice::keIOCtlStart), keErrorNone);
    EXPECT_TRUE(mapper.DeviceIOCtl(KSCDevice::keIOCtlStart));
    EXPECT_FALSE(mapper.DriverClose());
    EXPECT_FALSE(mapper.IsDriverOpen());
    EXPECT_EQ(driver.TakeTrace(), "< 03 0F 04 > ");
}

TEST(DriverMapper, SaysWhyADriverWillNotOpen) {
    const TempDir dir;
    KSCDeviceDriverMapper mapper;
    EXPECT_FAILS(mapper.DeviceIOCtl(KSCDevice::keIOCtlStart), keErrorOpen);
    mapper.UseDeviceNode(TRUE);
    // Here the path is missing, which is a wrong state and not a failed open.
    EXPECT_FAILS(mapper.DriverOpen(), keErrorWrongState);
    mapper.DriverPath(dir.Path("absent").c_str());
    EXPECT_FAILS(mapper.DriverOpen(), keErrorOpen);

    // A folder opens for reading only.
    mapper.DriverPath(dir.Path().c_str());
    mapper.AugmentOpenMode(KSCDeviceDriverMapper::keOpenWrite);
    EXPECT_EQ(mapper.GetOpenMode(), 0x401);
    EXPECT_FAILS(mapper.DriverOpen(), keErrorOpen);
    EXPECT_FALSE(mapper.IsDriverOpen());
}

TEST(DriverMapper, CallsANodeThroughTheHost) {
    const TempDir dir;
    KSCDeviceDriverMapper mapper;
    mapper.UseDeviceNode(TRUE);
    mapper.DriverPath(dir.Write("node", "data").c_str());

    // A plain file knows none of the codes, but it does answer this one.
    EXPECT_FALSE(mapper.DriverOpen());
    EXPECT_EQ(mapper.DeviceIOCtl(static_cast<KSCDevice::teIOCtl>(FIONREAD)), 1);
    EXPECT_EQ(mapper.DeviceIOCtl(KSCDevice::keIOCtlStart), 0);
    EXPECT_FALSE(mapper.DriverClose());
    EXPECT_FALSE(mapper.IsDriverOpen());
}

}  // namespace
