// How an application reaches a board's driver: through a table of functions inside the process, or
// through a device node.
#pragma once

#include "common/ksdevice.h"
#include "common/ksstring.h"

// The functions of a driver inside the process.
class KSCDeviceDriverEntry {
public:
    // Any may be null. `open` answers the handle that the others take, or 0 when it fails.
    struct trEntries {
        uintptr_t (*open)() = nullptr;
        boolean_t (*close)(uintptr_t handle) = nullptr;
        int32_t (*ioctl)(uintptr_t handle, int code, _trKCLMessage* message) = nullptr;
        int32_t (*read)(uintptr_t handle, void* buffer, uint32_t count) = nullptr;
        int32_t (*write)(uintptr_t handle, const void* buffer, uint32_t count) = nullptr;
    };

    KSCDeviceDriverEntry() = default;
    KSCDeviceDriverEntry(const KSCDeviceDriverEntry& other) { Configure(other); }
    KSCDeviceDriverEntry& operator=(const KSCDeviceDriverEntry&) = delete;
    virtual ~KSCDeviceDriverEntry() = default;

    virtual boolean_t IsA(teKSClassID id) const;

    void SetEntries(const trEntries& entries) { m_entries = entries; }
    void Configure(const KSCDeviceDriverEntry& other) { m_entries = other.m_entries; }

    // A missing function answers 0.
    uintptr_t DriverEntryOpen();
    boolean_t DriverEntryClose(uintptr_t handle);
    int32_t DriverEntryIOCtl(uintptr_t handle, int code, _trKCLMessage* message);

    // The bytes transferred; a missing function answers -1.
    int32_t DriverEntryRead(uintptr_t handle, void* buffer, uint32_t count);
    int32_t DriverEntryWrite(uintptr_t handle, const void* buffer, uint32_t count);

private:
    trEntries m_entries;
};

class KSCDeviceDriverConfig : public KSCDeviceDriverEntry {
public:
    // Kept for the driver's owner; the library gives them no meaning.
    struct trOwnerFlags {
        boolean_t first = TRUE;
        boolean_t second = TRUE;
    };

    boolean_t IsA(teKSClassID id) const override;

    trOwnerFlags GetOwnerFlags() const { return m_ownerFlags; }
    void SetOwnerFlags(trOwnerFlags flags) { m_ownerFlags = flags; }

    // The device node; for a driver inside the process, only a label.
    const KSCString& DriverPath() const { return m_driverPath; }
    void DriverPath(const char* path) { m_driverPath = path; }

private:
    trOwnerFlags m_ownerFlags;
    KSCString m_driverPath;
};

// Opens the driver at the first call and closes it on destruction. It belongs to one thread, on
// which a driver inside the process runs too.
class KSCDeviceDriverMapper : public KSCDeviceDriverConfig {
public:
    // With neither access flag, a node is opened for reading.
    enum teOpenMode : int {
        keOpenWrite = 1,
        keOpenReadWrite = 2,
        keOpenExclusive = 0x400,
    };

    KSCDeviceDriverMapper() { Init(); }
    ~KSCDeviceDriverMapper() override;
    KSCDeviceDriverMapper(const KSCDeviceDriverMapper&) = delete;

    boolean_t IsA(teKSClassID id) const override;

    // Both take effect at the next opening.
    void UseDeviceNode(boolean_t use) { m_bDeviceNode = use != FALSE; }
    void AugmentOpenMode(int flags) { m_nOpenMode |= flags; }

    int GetOpenMode() const { return m_nOpenMode; }

    // What the driver's `open` function answered; 0 while closed, and for a device node.
    uintptr_t GetDriverHandle() const { return m_uHandle; }

    boolean_t IsDriverOpen() const { return m_nDescriptor != gknNoDescriptor || m_uHandle != 0; }

    // A driver that refuses `keIOCtlOpen` fails this call, but stays open for the later ones.
    boolean_t DriverOpen();

    // Sends `keIOCtlClose`, and lets go of the driver whatever it answers.
    boolean_t DriverClose();

    // The device's answer, of which a node tells only 1 or 0. A refusal records no error here.
    int32_t DeviceIOCtl(KSCDevice::teIOCtl code, int argument = 0, uint32_t size = 0,
                        uintptr_t value = 0);

private:
    static constexpr int gknNoDescriptor = -1;

    void Init();
    boolean_t OpenNode();
    boolean_t OpenInProcess();

    bool m_bDeviceNode;
    uintptr_t m_uHandle;
    int m_nDescriptor;
    int m_nOpenMode;
};
