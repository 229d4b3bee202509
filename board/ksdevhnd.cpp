#include "common/ksdevhnd.h"

#include <array>

#include "common/ksalloc.h"
#include "common/ksbuffer.h"
#include "common/kserror.h"
#include "common/ksguts.h"
#include "common/ksversion.h"

namespace {

// The room that a device is given for each of its texts.
constexpr uint32_t gknNameSize = 128;
constexpr uint32_t gknCompanySize = 32;
constexpr uint32_t gknHeaderSize = 32;
constexpr uint32_t gknDatesSize = 16;
constexpr uint32_t gknMessageSize = 40;

// The spare character terminates the text of a driver that fills its room.
template <uint32_t size>
std::array<char, size + 1> AskText(KSCDeviceDriverMapper& driver, KSCDevice::teMsgInfo kind) {
    std::array<char, size + 1> text{};
    driver.DeviceIOCtl(KSCDevice::keIOCtlInfo, kind, size, kclMessageValue(text.data()));
    return text;
}

}  // namespace

KSCDeviceHandler::KSCDeviceHandler() = default;
KSCDeviceHandler::~KSCDeviceHandler() = default;

boolean_t KSCDeviceHandler::IsA(teKSClassID id) const {
    return kclIsA<KSCDeviceDriverMapper, KSCDeviceConfig>(*this, keClassDeviceHandler, id);
}

boolean_t KSCDeviceHandler::Control(int id, uint32_t size, uintptr_t value) {
    return DeviceIOCtl(KSCDevice::keIOCtlControl, id, size, value) != 0;
}

boolean_t KSCDeviceHandler::Control(int id, const KSCPersistent& object) {
    KSCGuts guts;
    if (!object.PutTo(guts))
        return kclFail(keErrorWrite);
    return Control(id, KSCBuffer::gknDescriptorTag, kclMessageValue(guts.Struct()));
}

int32_t KSCDeviceHandler::Query(int id, uint32_t size, uintptr_t value) {
    return DeviceIOCtl(KSCDevice::keIOCtlQuery, id, size, value);
}

int32_t KSCDeviceHandler::IsSupported(int id, uint32_t size, uintptr_t value) {
    return DeviceIOCtl(KSCDevice::keIOCtlIsSupported, id, size, value);
}

int32_t KSCDeviceHandler::User(int id, uint32_t size, uintptr_t value) {
    return DeviceIOCtl(KSCDevice::keIOCtlUser, id, size, value);
}

int32_t KSCDeviceHandler::Prepare(KSCBuffer* buffer) {
    return AnnounceBuffer(KSCDevice::keIOCtlPrepare, buffer);
}

int32_t KSCDeviceHandler::Unprepare(KSCBuffer* buffer) {
    return AnnounceBuffer(KSCDevice::keIOCtlUnprepare, buffer);
}

int32_t KSCDeviceHandler::AnnounceBuffer(KSCDevice::teIOCtl code, KSCBuffer* buffer) {
    if (!buffer)
        return TRUE;
    return DeviceIOCtl(code, 0, KSCBuffer::gknDescriptorTag, kclMessageValue(buffer->Struct()));
}

const KSCVersionInfo* KSCDeviceHandler::VersionInfo() {
    if (m_pVersionInfo)
        return m_pVersionInfo.get();

    const auto name = AskText<gknNameSize>(*this, KSCDevice::keInfoName);
    uint32_t word = 0;
    DeviceIOCtl(KSCDevice::keIOCtlInfo, KSCDevice::keInfoVersion, sizeof word,
                kclMessageValue(&word));
    const auto company = AskText<gknCompanySize>(*this, KSCDevice::keInfoCompany);
    const auto header = AskText<gknHeaderSize>(*this, KSCDevice::keInfoCopyrightHeader);
    const auto dates = AskText<gknDatesSize>(*this, KSCDevice::keInfoCopyrightDates);
    const auto message = AskText<gknMessageSize>(*this, KSCDevice::keInfoCopyrightMessage);

    m_pVersion = kclNew<KSCVersion>();
    m_pCopyright =
        kclNew<KSCCopyright>(company.data(), header.data(), dates.data(), message.data());
    if (!m_pVersion || !m_pCopyright)
        return kclFailNull(keErrorNoMemory);
    m_pVersion->SetWord(word);
    m_pVersionInfo = kclNew<KSCVersionInfo>(name.data(), m_pVersion.get(), m_pCopyright.get());
    return m_pVersionInfo ? m_pVersionInfo.get() : kclFailNull(keErrorNoMemory);
}
