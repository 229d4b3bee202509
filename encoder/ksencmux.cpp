// The encoder's multiplexers: configuring, attaching and detaching the engines of system streams.
#include <algorithm>
#include <utility>

#include "common/ksalloc.h"
#include "common/ksencoder.h"
#include "common/kserror.h"
#include "mpegmux/ksmux.h"

namespace {

// In bytes: the smallest block that a board may deliver, and the least buffering of a stream.
constexpr uint32_t gknBlockSizeMin = 0x800;
constexpr uint32_t gknBufferingMin = 0x20000;

// The audio blocks for which a stream has room while the engine waits for one.
constexpr uint32_t gknAudioBlocksAwaited = 4;

// The pace at which the board delivers audio, for which the other streams have to wait.
struct trAudioPace {
    uint32_t bitRate = 0;
    uint32_t blockSize = 0;
};

uint32_t GetLastAudioBitRate(const KSCMPEGStreamSettingsList& elements) {
    uint32_t bitRate = 0;
    for (const auto& element : elements) {
        if (element->GetType() == KSCMPEGStreamSettings::keTypeAudio)
            bitRate = element->GetBitRate().bps();
    }
    return bitRate;
}

// The bytes of buffers that an element gets on its way to the engine.
uint32_t GetBuffering(const KSCMPEGStreamElementarySettings& element, uint32_t blockSize,
                      const trAudioPace& audio, uint32_t limit) {
    if (element.GetType() == KSCMPEGStreamSettings::keTypeAudio)
        return gknBufferingMin;

    uint64_t awaiting = 0;
    if (audio.bitRate != 0) {
        const uint64_t ratio = uint64_t{element.GetBitRate().bps()} / audio.bitRate + 1;
        awaiting = (audio.blockSize * ratio + blockSize - 1) * gknAudioBlocksAwaited;
    }
    const uint64_t wanted =
        std::max({awaiting, uint64_t{element.GetBufferingVerifierBufferSize()} * 2,
                  uint64_t{gknBufferingMin}});
    return static_cast<uint32_t>(std::min<uint64_t>(wanted, limit));
}

boolean_t AttachElement(KSCMPEGMultiplexer& multiplexer,
                        const KSCMPEGStreamElementarySettings& element, uint32_t bufferCount,
                        uint32_t bufferSize) {
    std::unique_ptr<KSCMPEGStreamElementary> stream(
        KSCMPEGStreamElementary::NewBySettings(element, bufferCount, bufferSize));
    if (!stream || stream->GetBufferCount() == 0)
        return kclFail(keErrorNoMemory);
    if (!multiplexer.AttachIn(stream.get(), nullptr))
        return kclFail(keErrorFull);
    stream.release()->SetAutoDelete(TRUE);
    return TRUE;
}

}  // namespace

// ---- The engine ----

void KSCMPEGEncoder::ConfigureMultiplexer(const KSCMPEGMultiplexerConfig& config) {
    m_multiplexerConfig.Copy(config);
    m_multiplexerConfig.SetVideoStartCodeAlign(gknVideoStartCodeAlign);
    if (KSCMPEGMultiplexer* multiplexer = GetMultiplexer())
        multiplexer->Configure(m_multiplexerConfig);
}

KSCMPEGMultiplexer* KSCMPEGEncoder::GetMultiplexer() const {
    auto* member = static_cast<KSCProcessor*>(m_multiplexers.GetMembers().NthItem(0));
    return static_cast<KSCMPEGMultiplexer*>(member);
}

boolean_t KSCMPEGEncoder::Attach(KSCMPEGMultiplexer* multiplexer) {
    if (!multiplexer || multiplexer == GetMultiplexer())
        return TRUE;
    DetachAllMultiplexers();
    return m_multiplexers.Add(multiplexer);
}

boolean_t KSCMPEGEncoder::Detach(KSCMPEGMultiplexer* multiplexer) {
    if (!multiplexer)
        return TRUE;
    for (CIteratorIn each(multiplexer); each.Next();)
        std::erase(m_streams, each.Item());
    // An output that finds no slot here is attached to neither, and the caller is told.
    KSCMPEGStream* output = multiplexer->GetStreamOut();
    const bool returned = !output || multiplexer->MoveOut(this, output);
    const boolean_t removed = m_multiplexers.Remove(multiplexer);
    if (!returned)
        return kclFail(keErrorFull, "the encoder has no slot for the multiplexer's output");
    return removed;
}

void KSCMPEGEncoder::DetachAllMultiplexers() {
    const std::unique_ptr<KSCMPEGMultiplexer> multiplexer(GetMultiplexer());
    Detach(multiplexer.get());
}

// ---- Setting a system stream up ----

boolean_t KSCMPEGEncoder::SetupMultiplexer(KSCMPEGStreamSystem* system) {
    if (!system)
        return TRUE;
    ReleaseBoardInputPool();
    if (m_bDeviceMultiplexing && IsSupported(keEncoderStreamEnable, system->GetType()))
        return SetupBoardMultiplexer(system->GetSystemSettings());

    if (!ControlBuffer(keEncoderMultiplexerOutput, nullptr))
        return FALSE;
    auto made = kclNew<KSCMPEGMultiplexer>(m_multiplexerConfig);
    if (!made)
        return kclFail(keErrorNoMemory);
    if (!AttachElements(*made, system->GetSystemSettings()) || !Attach(made.get()))
        return FALSE;
    KSCMPEGMultiplexer* attached = made.release();
    return MoveOut(attached, system) &&
           (kclTryAlloc([&] { m_systemStreams.push_back(system); }) || kclFail(keErrorNoMemory));
}

boolean_t KSCMPEGEncoder::SetupBoardMultiplexer(const KSCMPEGStreamSystemSettings& settings) {
    static constexpr std::pair<teType, teEncoderCode> gkaCodes[] = {
        {KSCMPEGStream::keTypeMPEG1System, keEncoderMPEG1SystemSettings},
        {KSCMPEGStream::keTypeMPEG2Program, keEncoderMPEG2ProgramSettings},
        {KSCMPEGStream::keTypeMPEG2Transport, keEncoderMPEG2TransportSettings},
    };
    const auto* entry =
        std::ranges::find(gkaCodes, settings.GetType(), &std::pair<teType, teEncoderCode>::first);
    if (entry == std::end(gkaCodes))
        return kclFail(keErrorInternal);
    if (!Control(entry->second, settings))
        return FALSE;

    KSCBufferPool* input = m_multiplexerConfig.GetBoardInputPool();
    if (input && !AttachIn(input, nullptr))
        return kclFail(keErrorFull);
    m_pBoardInputPool = input;
    return ControlBuffer(keEncoderMultiplexerOutput, m_multiplexerConfig.GetBoardOutputBuffer());
}

void KSCMPEGEncoder::ReleaseBoardInputPool() {
    if (KSCBufferPool* pool = std::exchange(m_pBoardInputPool, nullptr))
        DetachIn(pool);
}

// Gives the engine an input for each elementary stream, with buffers of the board's block size.
boolean_t KSCMPEGEncoder::AttachElements(KSCMPEGMultiplexer& multiplexer,
                                         KSCMPEGStreamSystemSettings& settings) {
    m_nTotalBuffering = std::min(m_nTotalBuffering, gknTotalBufferingMax);
    trAudioPace audio{GetLastAudioBitRate(settings.GetSettingsList())};
    if (!QueryBlockSize(KSCMPEGStream::keTypeAudio, audio.blockSize))
        return FALSE;

    for (const auto& entry : settings.GetSettingsList()) {
        auto* element = KSCMPEGStreamElementarySettings::TypeSafeDownCast(entry.get());
        if (!element)
            continue;
        uint32_t blockSize = 0;
        if (!QueryBlockSize(element->GetType(), blockSize))
            return FALSE;
        const uint32_t buffering = GetBuffering(*element, blockSize, audio, m_nTotalBuffering);
        if (buffering < gknBufferingMin)
            return kclFail(keErrorRange, "Not enough elementary stream buffers to multiplex");
        if (element->GetType() == KSCMPEGStream::keTypeAudio && IsA(keClassExternalEncoder))
            element->SetPES(TRUE);
        if (!AttachElement(multiplexer, *element, buffering / blockSize, blockSize))
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCMPEGEncoder::QueryBlockSize(teType type, uint32_t& bytes) {
    const bool told = Query(keEncoderBufferSize, type, kclMessageValue(&bytes));
    return (told && bytes >= gknBlockSizeMin) || kclFail(keErrorDevice);
}
