// The application's side of a driver: it turns requests into calls to the board's device, and never
// touches the board for them.
#pragma once

#include <memory>

#include "common/ksdevcfg.h"
#include "common/ksdrvmap.h"

class KSCBuffer;
class KSCCopyright;
class KSCPersistent;
class KSCVersion;
class KSCVersionInfo;

// Every request opens the driver if need be, and fails with that error when it cannot. Otherwise
// the error behind a refusal is the device's own.
//
// Both bases have a `DriverOpen`, `DriverClose`, `Configure` and `DriverPath`, so name the base:
// the mapper's are about the driver, the configuration's about the board's registers.
class KSCDeviceHandler : public KSCDeviceDriverMapper, public KSCDeviceConfig {
public:
    KSCDeviceHandler();
    ~KSCDeviceHandler() override;

    boolean_t IsA(teKSClassID id) const override;

    [[nodiscard]] boolean_t Control(int id, uint32_t size = 0, uintptr_t value = 0);

    // Sends the object's persistent form as a buffer that lives only during the call. Fails with
    // `keErrorWrite` when the object will not write itself.
    [[nodiscard]] boolean_t Control(int id, const KSCPersistent& object);

    // Each gives the device's answer unchanged, which may be a number.
    int32_t Query(int id, uint32_t size = 0, uintptr_t value = 0);
    int32_t IsSupported(int id, uint32_t size = 0, uintptr_t value = 0);
    [[nodiscard]] int32_t User(int id, uint32_t size, uintptr_t value);

    // Announces a pool's buffer to the device, and withdraws it. Null succeeds without a call.
    int32_t Prepare(KSCBuffer* buffer);
    int32_t Unprepare(KSCBuffer* buffer);

    // Asked once and kept by the handler. What the device does not answer stays empty. Null, with
    // `keErrorNoMemory`, without memory.
    const KSCVersionInfo* VersionInfo();

private:
    int32_t AnnounceBuffer(KSCDevice::teIOCtl code, KSCBuffer* buffer);

    // The information borrows the two records, so it goes first.
    std::unique_ptr<KSCCopyright> m_pCopyright;
    std::unique_ptr<KSCVersion> m_pVersion;
    std::unique_ptr<KSCVersionInfo> m_pVersionInfo;
};
