// The encoder's initialisation sequence: its outputs, its streams and their elements.
#include <algorithm>
#include <array>

#include "common/ksalloc.h"
#include "common/ksencoder.h"
#include "common/kserror.h"
#include "common/ksvidinput.h"
#include "mpegmux/ksmux.h"

// All that the board must know before its own initialisation, which the last step sets going.
boolean_t KSCMPEGEncoder::BeginInitializationSequence() {
    // What an earlier initialization left behind is undone first, because SetupOutputs assigns the
    // multiplexers anew.
    m_bMore = false;
    DetachAllMultiplexers();
    // The order matters: SetupStreams walks the inputs of the engine that SetupOutputs has
    // arranged, and PrepareStreams later walks the list that SetupStreams has built.
    if (!SetupOutputs() || !SetupStreams() || !m_multiplexers.Initialize() ||
        !FollowSystemStreams())
        return FALSE;
    if (m_bDeviceMultiplexing && !Control(keEncoderMultiplexerConfig, m_multiplexerConfig))
        return FALSE;
    if (!PrepareStreams() || !Control(keEncoderUsesInputPool, m_pBoardInputPool != nullptr))
        return FALSE;

    // Reports of an earlier recording must not mix with those of the next one.
    m_pictures.Clear();
    if (m_pVideoInput && !m_pVideoInput->Prepare())
        return FALSE;
    // The base class comes last, when the streams, their settings and the port have all been sent.
    return Control(keEncoderPort, GetISAPort()) && KSCMPEGDeviceProcessor::EvInitialize();
}

boolean_t KSCMPEGEncoder::SetupOutputs() {
    // The slots change as system streams move to an engine.
    std::array<KSCBufferPool*, gknMaxSlots> outputs{};
    // The pools are copied out before the first of them is set up, so the loop below still visits
    // every original output when the slots change under it.
    const uint32_t count = GetOutputCount();
    for (uint32_t slot = 0; slot < count; ++slot)
        outputs[slot] = GetOutput(slot);

    m_systemStreams.clear();
    bool hasSystemOutput = false;
    for (KSCBufferPool* pool : std::span(outputs).first(count)) {
        pool->Clear();
        KSCMPEGStreamSystem* system = KSCMPEGStreamSystem::TypeSafeDownCast(pool);
        // Called for every output, with null for one that is not a system stream.
        if (!SetupMultiplexer(system))
            return FALSE;
        hasSystemOutput = hasSystemOutput || system;
    }
    // Sent even when there is none, so that the answer from an earlier initialization does not
    // stand.
    return Control(keEncoderHasSystemOutput, hasSystemOutput);
}

// The board fills the encoder's own outputs and the engine's inputs.
boolean_t KSCMPEGEncoder::SetupStreams() {
    m_streams.clear();
    for (CIteratorOut each(this); each.Next();) {
        if (!AddStream(each.Item()))
            return FALSE;
    }
    for (CIteratorIn each(GetMultiplexer()); each.Next();) {
        if (!AddStream(each.Item()))
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCMPEGEncoder::AddStream(KSCBufferPool* pool) {
    // The cast gives null for a pool that is not an MPEG stream, which the board could not fill.
    KSCMPEGStream* stream = KSCMPEGStream::TypeSafeDownCast(pool);
    if (!stream)
        return kclFail(keErrorRange);

    // The board has one ring for each type, and would deal its bytes into both streams.
    const teType type = stream->GetType();
    // This keeps the types in m_streams unique, over the encoder's own outputs and the engine's
    // inputs together. A video output beside an engine with a video input is refused here.
    if (std::ranges::find(m_streams, type, &KSCMPEGStream::GetType) != m_streams.end()) {
        return kclFailPrintf(keErrorUnsupported, "The board makes only one %s stream",
                             KSCMPEGStreamSettings::TypeToStr(type));
    }
    // Without a buffer there would be nothing to dispatch, and the board's ring for this type
    // would stay empty.
    if (stream->GetBufferCount() == 0)
        return kclFail(keErrorNoMemory, "A stream has no buffers");
    return kclTryAlloc([&] { m_streams.push_back(stream); }) || kclFail(keErrorNoMemory);
}

// A change of their settings still has to reach the board.
boolean_t KSCMPEGEncoder::FollowSystemStreams() {
    // DependUpon is what brings later changes of these streams to ProviderChanged, which sends the
    // new settings down.
    const auto follow = [this](KSCMPEGStream* stream) { return DependUpon(stream) != FALSE; };
    return std::ranges::all_of(m_systemStreams, follow) || kclFail(keErrorNoMemory);
}

boolean_t KSCMPEGEncoder::PrepareStreams() {
    // Every type is turned off first, so that a stream enabled by an earlier initialization does
    // not stay on. The streams of this one are then enabled one by one.
    for (uint32_t type = KSCMPEGStream::keTypeVideo; type < gknEncoderStreamTypes; ++type) {
        if (!Control(keEncoderStreamEnable, type, FALSE))
            return FALSE;
    }
    return std::ranges::all_of(m_streams,
                               [this](KSCMPEGStream* stream) { return PrepareStream(stream); });
}

boolean_t KSCMPEGEncoder::PrepareStream(KSCMPEGStream* stream) {
    // An elementary stream has one set of settings, and PrepareElement enables its type. Any other
    // stream is enabled itself and then once more for each element inside: a system stream with
    // one video and one audio element sends three enables.
    if (stream->IsElementary() && (stream->HasVideo() || stream->HasAudio()))
        return PrepareElement(stream->GetCommonSettings());

    if (!Control(keEncoderStreamEnable, stream->GetType(), TRUE))
        return FALSE;
    const KSCMPEGStreamSystem* system = KSCMPEGStreamSystem::TypeSafeDownCast(stream);
    if (!system)
        return kclFail(keErrorRange);
    return std::ranges::all_of(system->GetSystemSettings().GetSettingsList(),
                               [this](const auto& element) { return PrepareElement(*element); });
}

// Skips what is neither video nor audio.
boolean_t KSCMPEGEncoder::PrepareElement(const KSCMPEGStreamSettings& settings) {
    // Video is looked at first, so settings that offer both kinds are sent as video.
    const KSCMPEGStreamVideoSettings* video = settings.GetNthVideoSettings(0);
    const KSCMPEGStreamAudioSettings* audio = settings.GetNthAudioSettings(0);
    if (!video && !audio)
        return TRUE;
    return Control(keEncoderStreamEnable, settings.GetType(), TRUE) &&
           (video ? SendVideoSettings(*video) : SendAudioSettings(*audio));
}
