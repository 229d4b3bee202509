/*
 * Joins an encoder to a device object in the same process: the rig's driver passes messages to the
 * device's `IOCtl`, except those that the test refuses. The device first walks through `steps`,
 * one at a time, and can start once they are done. Each EvProcess then moves a portion of every
 * source into the device's buffers, until all are sent and the run stops. What happened is kept as
 * text or calls, which the Take functions return and empty.
 */
#include "support/recordingencoder.h"

#include <algorithm>
#include <cstring>

#include "common/kserror.h"
#include "common/ksversion.h"

namespace {

const KSCVersionInfo& DeviceVersion() {
    static const KSCVersionInfo info("Recording device", nullptr, nullptr);
    return info;
}

// A source without bytes counts as ended from the start.
bool HasEnded(const std::pair<const KSCMPEGStream::teType, RecordingDevice::Source>& entry) {
    return entry.second.sent == entry.second.bytes.size();
}

}  // namespace

RecordingDevice::RecordingDevice() : KSCMPEGEncoderDevice("Recorder", DeviceVersion()) {
    for (const teType type : {KSCMPEGStream::keTypeVideo, KSCMPEGStream::keTypeAudio}) {
        SetTypeSupported(type, TRUE);
        SetBufferSize(type, 2048);
    }
}

boolean_t RecordingDevice::Hook(const std::string& name) {
    // Noted before the refusal is looked up, so a refused hook still shows in the record.
    m_hooks += name + " ";
    return !refusedHooks.contains(name) || kclFail(keErrorRange);
}

boolean_t RecordingDevice::Hook(const std::string& name, const KSCTimecode& at) {
    // The whole text is the name, so to refuse this hook `refusedHooks` must contain
    // "Start@250/25000", not "Start".
    return Hook(name + "@" + std::to_string(at.GetTotalFrames()) + "/" +
                std::to_string(at.GetFrameRate()));
}

// ---- Initialisation ----

boolean_t RecordingDevice::EvInitialize() {
    for (const Step& step : steps)
        AddInitStep(step.milliseconds);
    SetMapFile("MapA", 3);
    SetImageFile("ImageA", gknImageID);
    blocks.clear();
    m_uNextStep = 0;
    return EnterNextStep();
}

boolean_t RecordingDevice::EnterNextStep() {
    // With two steps, successive calls enter the first, the second and then `keInitStepDone`.
    // Further calls stay at done, since the index stops at the end of the list.
    return SetInitStep(m_uNextStep < steps.size() ? steps[m_uNextStep++].kind : keInitStepDone);
}

int32_t RecordingDevice::Control(int id, uint32_t size, uintptr_t value) {
    return id == keEncoderInitStep ? EnterNextStep()
                                   : KSCMPEGEncoderDevice::Control(id, size, value);
}

boolean_t RecordingDevice::HandleMessages() {
    // A refused hook keeps the step from advancing, even when `waitEnds` is set.
    return Hook("Messages") && (!waitEnds || EnterNextStep());
}

boolean_t RecordingDevice::LoadMap(KSCBuffer& words) {
    map.resize(words.GetFullness() / sizeof(uint32_t));
    std::memcpy(map.data(), words.Pointer(), words.GetFullness());
    return Hook("Map");
}

boolean_t RecordingDevice::LoadImageBlock(KSCBuffer& block) {
    const auto bytes = block.Content();
    // The bytes are copied, so the record does not depend on what later happens to the buffer.
    blocks.push_back({GetImageMemory(), block.Address(), Bytes(bytes.begin(), bytes.end())});
    return Hook("Block");
}

// ---- The run ----

boolean_t RecordingDevice::EvStart() {
    for (auto& [type, source] : sources)
        source.sent = 0;
    return GetInitStep() == keInitStepDone ? SetTransportState(keTransportStateRunning)
                                           : kclFail(keErrorWrongState);
}

boolean_t RecordingDevice::EvProcess() {
    // All unfinished sources are checked before any is sent, so no source gets ahead of one that
    // lacks room. Unless the run is free, the call then succeeds with nothing sent.
    for (const auto& entry : sources) {
        if (!HasEnded(entry) && !GetBuffer(entry.first))
            return !runsFree || kclFail(keErrorFull, "Overflow");
    }
    for (auto& [type, source] : sources)
        Send(type, source);
    // `all_of` is true for an empty map, so without the first condition a device without sources
    // would finish at once.
    if (!sources.empty() && std::ranges::all_of(sources, HasEnded)) {
        Flush();
        SetFinished();
        SetTransportState(keTransportStateStopped);
    }
    return TRUE;
}

void RecordingDevice::Send(teType type, Source& source) {
    // With 5000 bytes and a `perStep` of 3000, the first call aims at 3000 and the second at 5000.
    // If the buffers run out earlier, `sent` stays where the copy stopped and the next call goes
    // on from there.
    const size_t end = std::min(source.sent + source.perStep, source.bytes.size());
    while (source.sent < end && GetBuffer(type)) {
        KSCBuffer buffer(GetBuffer(type));
        source.sent += buffer.CopyFrom(&source.bytes[source.sent], end - source.sent);
        if (buffer.IsReady())
            NextBuffer(type);
    }
}

// ---- The rig ----

EncoderRig::EncoderRig() {
    driver.answer = [this](KSCDevice::teIOCtl code, _trKCLMessage& message) -> int32_t {
        if (code == KSCDevice::keIOCtlControl && refusedControls.contains(message.argument))
            return kclFail(keErrorUnsupported);
        if (code == KSCDevice::keIOCtlQuery && refusedQueries.contains(message.argument))
            return FALSE;
        return device.IOCtl(code, &message);
    };
    driver.Link(encoder);
}

std::string EncoderRig::TakeControls() {
    std::string text;
    // Takes the whole record, so calls other than controls are dropped as well.
    for (const auto& [code, message] : std::exchange(driver.calls, {})) {
        if (code != KSCDevice::keIOCtlControl)
            continue;
        // A value above 32 bits is taken for an address. Addresses differ between runs, so
        // printing one would leave no fixed text to compare with.
        const bool isAddress = message.value > UINT32_MAX;
        text += std::to_string(message.argument) + "(" + std::to_string(message.size) + "," +
                (isAddress ? "*" : std::to_string(message.value)) + ") ";
    }
    return text;
}
