/*
 * Gives a device handler three plain functions in place of a driver's entries. Opening hands out
 * the address of the current RecordingDriver as the handle, and the other two turn that handle
 * back into the object, so the global pointer matters for opening alone.
 */
#include "support/recordingdriver.h"

#include <utility>

#include "common/ksformat.h"

namespace {

RecordingDriver* gpDriver = nullptr;

}  // namespace

RecordingDriver::RecordingDriver() {
    gpDriver = this;
}

RecordingDriver::~RecordingDriver() {
    gpDriver = nullptr;
}

void RecordingDriver::Link(KSCDeviceDriverEntry& handler) {
    KSCDeviceDriverEntry::trEntries entries;
    entries.open = [] {
        gpDriver->m_trace += "< ";
        return kclMessageValue(gpDriver);
    };
    entries.close = [](uintptr_t handle) -> boolean_t {
        kclMessageAddress<RecordingDriver>(handle)->m_trace += "> ";
        return TRUE;
    };
    entries.ioctl = [](uintptr_t handle, int number, _trKCLMessage* message) {
        RecordingDriver& driver = *kclMessageAddress<RecordingDriver>(handle);
        const auto code = static_cast<KSCDevice::teIOCtl>(number);
        // Removes the codes' common upper bytes: 0x4B5307 is noted as "07 ".
        driver.m_trace += kclFormatString("%02X ", number ^ 0x4B5300);
        // The message is copied before `answer` runs, so `calls` keeps what the handler sent even
        // if the answer changes the message.
        driver.calls.push_back({code, *message});
        return driver.answer ? driver.answer(code, *message) : 1;
    };
    handler.SetEntries(entries);
}

std::string RecordingDriver::TakeTrace() {
    return std::exchange(m_trace, {});
}
