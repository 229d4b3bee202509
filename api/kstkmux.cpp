#include "api/kstkmux.h"

#include <memory>

#include "apiutil/kstkconvert.h"
#include "apiutil/kstkwrap.h"
#include "common/kserror.h"
#include "common/ksfilnam.h"
#include "mpegmux/ksmux.h"

namespace {

bool IsMultiplexed(teStreamType type) {
    return type >= keStreamMPEG1System && type <= keStreamMPEG2Transport;
}

boolean_t CheckInput(teStreamType type) {
    if (IsMultiplexed(type))
        return kclFail(keErrorUnsupported, "input cannot be a muxed file");
    return type == keStreamVideo || type == keStreamAudio || kclFail(keErrorStreamType);
}

boolean_t CheckOutput(teStreamType type) {
    return IsMultiplexed(type) || kclFail(keErrorStreamType);
}

// For a stream or for settings.
template <class Argument>
boolean_t CheckGiven(const Argument* argument) {
    return (argument && argument->Handle()) || kclFail(keErrorBadArgument);
}

}  // namespace

KSTKCMPEGMultiplexer::KSTKCMPEGMultiplexer(teStreamType outputType)
    : KSTKCMPEGStreamProcessor(kclNewOrFail<KSCMPEGMultiplexer>()),
      m_eOutputType(outputType),
      m_pMuxConfig(GetNewDefaultMuxCfg()) {}

KSTKCMPEGMultiplexer::~KSTKCMPEGMultiplexer() = default;

boolean_t KSTKCMPEGMultiplexer::Initialize() {
    if (!m_pMuxConfig)
        return kclFail(keErrorNoMemory);
    Configure();
    return KSTKCMPEGStreamProcessor::Initialize();
}

// ---- Options ----

KSCMPEGMultiplexerConfig* KSTKCMPEGMultiplexer::GetNewDefaultMuxCfg() {
    auto* config = kclNewOrFail<KSCMPEGMultiplexerConfig>();
    if (config)
        config->SetVideoStartCodeAlign(1);
    return config;
}

KSCMPEGMultiplexerConfig& KSTKCMPEGMultiplexer::Config() const {
    return kclObjectOrBlank<KSCMPEGMultiplexerConfig>(m_pMuxConfig.get());
}

void KSTKCMPEGMultiplexer::Configure() {
    auto* engine = static_cast<KSCMPEGMultiplexer*>(GetBufferPoolProcessor());
    if (!engine || engine->IsInitialized())
        return;

    if (m_avDelayFrames) {
        const KSCMPEGStream* video = FindInput(keStreamVideo);
        Config().SetAVDelay(kclApiToKSCAVDelay(
            *m_avDelayFrames, video ? video->GetFirstVideoStreamSettings() : nullptr));
    }
    engine->Configure(Config());
}

const char* KSTKCMPEGMultiplexer::GetNotice(unsigned int index) const {
    const auto* engine = static_cast<const KSCMPEGMultiplexer*>(GetBufferPoolProcessor());
    if (!engine || index >= engine->GetNotices().size())
        return nullptr;
    return engine->GetNotices()[index].c_str();
}

void KSTKCMPEGMultiplexer::EnableSTDCompliantMuxing() {
    Config().SetMode(KSCMPEGMultiplexerConfig::keModeSTDCompliant);
}

void KSTKCMPEGMultiplexer::EnableFixedInterleaveMuxing() {
    Config().SetMode(KSCMPEGMultiplexerConfig::keModeFixedInterleave);
}

boolean_t KSTKCMPEGMultiplexer::IsSTDCompliantMuxingEnabled() const {
    return Config().GetMode() == KSCMPEGMultiplexerConfig::keModeSTDCompliant;
}

boolean_t KSTKCMPEGMultiplexer::IsFixedInterleaveMuxingEnabled() const {
    return Config().GetMode() == KSCMPEGMultiplexerConfig::keModeFixedInterleave;
}

void KSTKCMPEGMultiplexer::SetVideoStartCodeAlign(unsigned int bytes) {
    Config().SetVideoStartCodeAlign(bytes);
}

unsigned int KSTKCMPEGMultiplexer::GetVideoStartCodeAlign() const {
    return Config().GetVideoStartCodeAlign();
}

// ---- Inputs ----

boolean_t KSTKCMPEGMultiplexer::AttachIn(KSTKCMPEGStream* stream) {
    if (!CheckGiven(stream))
        return FALSE;
    return (CheckInput(stream->GetType()) && KSTKCMPEGStreamProcessor::AttachIn(stream)) ||
           kclFail(keErrorInvalid);
}

boolean_t KSTKCMPEGMultiplexer::AttachIn(teStreamType type, unsigned int bufferCount,
                                         unsigned int bufferSize) {
    return CheckInput(type) && KSTKCMPEGStreamProcessor::AttachIn(type, bufferCount, bufferSize);
}

boolean_t KSTKCMPEGMultiplexer::AttachIn(const KSTKCMPEGStreamSettings* settings,
                                         unsigned int bufferCount, unsigned int bufferSize) {
    return CheckGiven(settings) && CheckInput(settings->GetStreamType()) &&
           KSTKCMPEGStreamProcessor::AttachIn(settings, bufferCount, bufferSize);
}

boolean_t KSTKCMPEGMultiplexer::Open(const char* name, unsigned int bufferCount,
                                     unsigned int bufferSize) {
    std::unique_ptr<KSCMPEGStream> stream(NewByAutoDetect(name, bufferCount, bufferSize));
    return stream && CheckInput(kclApiStreamType(*stream)) &&
           OpenFileWithNewStream(name, stream.release());
}

boolean_t KSTKCMPEGMultiplexer::OpenByType(const char* name, teStreamType type,
                                           unsigned int bufferCount, unsigned int bufferSize) {
    return CheckInput(type) &&
           KSTKCMPEGStreamProcessor::OpenByType(name, type, bufferCount, bufferSize);
}

boolean_t KSTKCMPEGMultiplexer::OpenBySettings(const char* name,
                                               const KSTKCMPEGStreamSettings* settings,
                                               unsigned int bufferCount, unsigned int bufferSize) {
    return CheckGiven(settings) && CheckInput(settings->GetStreamType()) &&
           KSTKCMPEGStreamProcessor::OpenBySettings(name, settings, bufferCount, bufferSize);
}

boolean_t KSTKCMPEGMultiplexer::OpenFileWithStream(const char* name, KSTKCMPEGStream* stream) {
    return CheckGiven(stream) && CheckInput(stream->GetType()) &&
           KSTKCMPEGStreamProcessor::OpenFileWithStream(name, stream);
}

boolean_t KSTKCMPEGMultiplexer::OpenFileWithKSCStream(const char* name, KSCMPEGStream* stream,
                                                      KSTKCMPEGStream* handle) {
    if (!KSTKCMPEGStreamProcessor::OpenFileWithKSCStream(name, stream, handle))
        return FALSE;
    m_inputFiles.emplace_back(name);
    return TRUE;
}

KSCMPEGStream* KSTKCMPEGMultiplexer::FindInput(teStreamType type) const {
    CIteratorIn inputs(*this);
    KSCMPEGStream* stream = inputs.Reset();
    while (stream && kclApiStreamType(*stream) != type)
        stream = inputs.Next();
    return stream;
}

boolean_t KSTKCMPEGMultiplexer::DetachInputs(teStreamType type) {
    if (!Close())
        return FALSE;
    while (KSCMPEGStream* stream = FindInput(type))
        KSTKCMPEGStreamProcessor::DetachIn(stream);
    return TRUE;
}

// ---- The output ----

boolean_t KSTKCMPEGMultiplexer::NoteOutput(teStreamType type) {
    m_eOutputType = type;
    return TRUE;
}

boolean_t KSTKCMPEGMultiplexer::AttachOut(KSTKCMPEGStream* stream) {
    if (!CheckGiven(stream))
        return FALSE;
    if (!CheckOutput(stream->GetType()) || !KSTKCMPEGStreamProcessor::AttachOut(stream))
        return kclFail(keErrorInvalid);
    return NoteOutput(stream->GetType());
}

boolean_t KSTKCMPEGMultiplexer::AttachOut(teStreamType type, unsigned int bufferCount,
                                          unsigned int bufferSize) {
    return CheckOutput(type) &&
           KSTKCMPEGStreamProcessor::AttachOut(type, bufferCount, bufferSize) && NoteOutput(type);
}

boolean_t KSTKCMPEGMultiplexer::AttachOut(const KSTKCMPEGStreamSettings* settings,
                                          unsigned int bufferCount, unsigned int bufferSize) {
    return CheckGiven(settings) && CheckOutput(settings->GetStreamType()) &&
           KSTKCMPEGStreamProcessor::AttachOut(settings, bufferCount, bufferSize) &&
           NoteOutput(settings->GetStreamType());
}

boolean_t KSTKCMPEGMultiplexer::Create(const char* name, unsigned int bufferCount,
                                       unsigned int bufferSize) {
    return CreateByType(name, m_eOutputType, bufferCount, bufferSize);
}

boolean_t KSTKCMPEGMultiplexer::CreateByType(const char* name, teStreamType type,
                                             unsigned int bufferCount, unsigned int bufferSize) {
    return CheckOutput(type) &&
           KSTKCMPEGStreamProcessor::CreateByType(name, type, bufferCount, bufferSize) &&
           NoteOutput(type);
}

boolean_t KSTKCMPEGMultiplexer::CreateBySettings(const char* name,
                                                 const KSTKCMPEGStreamSettings* settings,
                                                 unsigned int bufferCount,
                                                 unsigned int bufferSize) {
    return CheckGiven(settings) && CheckOutput(settings->GetStreamType()) &&
           KSTKCMPEGStreamProcessor::CreateBySettings(name, settings, bufferCount, bufferSize) &&
           NoteOutput(settings->GetStreamType());
}

boolean_t KSTKCMPEGMultiplexer::CreateFileWithKSCStream(const char* name, KSCMPEGStream* stream,
                                                        KSTKCMPEGStream* handle) {
    for (const std::string& input : m_inputFiles) {
        if (name && KSCFileName(name).NamesTheSameFileAs(KSCFileName(input.c_str())))
            return kclFailPrintf(keErrorInvalid, "the output <%s> is the input <%s>", name,
                                 input.c_str());
    }
    return KSTKCMPEGStreamProcessor::CreateFileWithKSCStream(name, stream, handle);
}

boolean_t KSTKCMPEGMultiplexer::CreateFileWithStream(const char* name, KSTKCMPEGStream* stream) {
    return CheckGiven(stream) && CheckOutput(stream->GetType()) &&
           KSTKCMPEGStreamProcessor::CreateFileWithStream(name, stream) &&
           NoteOutput(stream->GetType());
}
