#include "common/ksdrvmap.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "common/kserror.h"

namespace {

constexpr int32_t gknNoTransfer = -1;

// The mode's numbers are the driver interface's own: this host reads 0x400 as "append".
int HostOpenFlags(int mode) {
    const int exclusive = mode & KSCDeviceDriverMapper::keOpenExclusive ? O_EXCL : 0;
    return (mode & ~KSCDeviceDriverMapper::keOpenExclusive) | exclusive | O_CLOEXEC;
}

static_assert(KSCDeviceDriverMapper::keOpenWrite == O_WRONLY &&
              KSCDeviceDriverMapper::keOpenReadWrite == O_RDWR);

}  // namespace

// ---- KSCDeviceDriverEntry ----

boolean_t KSCDeviceDriverEntry::IsA(teKSClassID id) const {
    return id == keClassDeviceDriverEntry;
}

uintptr_t KSCDeviceDriverEntry::DriverEntryOpen() {
    return m_entries.open ? m_entries.open() : 0;
}

boolean_t KSCDeviceDriverEntry::DriverEntryClose(uintptr_t handle) {
    return m_entries.close ? m_entries.close(handle) : FALSE;
}

int32_t KSCDeviceDriverEntry::DriverEntryIOCtl(uintptr_t handle, int code, _trKCLMessage* message) {
    return m_entries.ioctl ? m_entries.ioctl(handle, code, message) : 0;
}

int32_t KSCDeviceDriverEntry::DriverEntryRead(uintptr_t handle, void* buffer, uint32_t count) {
    return m_entries.read ? m_entries.read(handle, buffer, count) : gknNoTransfer;
}

int32_t KSCDeviceDriverEntry::DriverEntryWrite(uintptr_t handle, const void* buffer,
                                               uint32_t count) {
    return m_entries.write ? m_entries.write(handle, buffer, count) : gknNoTransfer;
}

// ---- KSCDeviceDriverConfig ----

boolean_t KSCDeviceDriverConfig::IsA(teKSClassID id) const {
    return kclIsA<KSCDeviceDriverEntry>(*this, keClassDeviceDriverConfig, id);
}

// ---- KSCDeviceDriverMapper ----

KSCDeviceDriverMapper::~KSCDeviceDriverMapper() {
    DriverClose();
}

void KSCDeviceDriverMapper::Init() {
    m_bDeviceNode = false;
    m_uHandle = 0;
    m_nDescriptor = gknNoDescriptor;
    m_nOpenMode = keOpenExclusive;
}

boolean_t KSCDeviceDriverMapper::IsA(teKSClassID id) const {
    return kclIsA<KSCDeviceDriverConfig>(*this, keClassDeviceDriverMapper, id);
}

boolean_t KSCDeviceDriverMapper::DriverOpen() {
    if (IsDriverOpen())
        return TRUE;
    return (m_bDeviceNode ? OpenNode() : OpenInProcess()) && DeviceIOCtl(KSCDevice::keIOCtlOpen);
}

boolean_t KSCDeviceDriverMapper::OpenNode() {
    if (DriverPath().Length() == 0)
        return kclFail(keErrorWrongState);
    m_nDescriptor = open(DriverPath().Text(), HostOpenFlags(m_nOpenMode), 0);
    return IsDriverOpen() || kclFail(keErrorOpen);
}

boolean_t KSCDeviceDriverMapper::OpenInProcess() {
    m_uHandle = DriverEntryOpen();
    return IsDriverOpen() || kclFail(keErrorOpen);
}

boolean_t KSCDeviceDriverMapper::DriverClose() {
    if (!IsDriverOpen())
        return TRUE;
    const bool accepted = DeviceIOCtl(KSCDevice::keIOCtlClose) != 0;
    const bool released = m_uHandle != 0
                              ? DriverEntryClose(std::exchange(m_uHandle, 0)) != FALSE
                              : close(std::exchange(m_nDescriptor, gknNoDescriptor)) == 0;
    return accepted && released;
}

int32_t KSCDeviceDriverMapper::DeviceIOCtl(KSCDevice::teIOCtl code, int argument, uint32_t size,
                                           uintptr_t value) {
    if (!DriverOpen())
        return 0;
    _trKCLMessage message{argument, size, value};
    if (m_uHandle != 0)
        return DriverEntryIOCtl(m_uHandle, code, &message);
    return ioctl(m_nDescriptor, code, &message) == 0;
}
