/*
 * Creates stream objects from a type or from settings, and tells listeners when settings change.
 * Creation passes through a NewStream switch that picks the class for the type, then through Make,
 * which constructs the object and carves its buffers; a type that neither switch knows gives null.
 * The down casts rest on IsA and class IDs. SetBitRate and the setters of the multiplexed streams
 * change the settings in place first and then return the result of SettingsChanged, which does the
 * broadcast.
 */
#include "common/ksmpgstream.h"

#include <string_view>

#include "common/ksalloc.h"

namespace {

// The static_cast relies on IsA alone, so the ID passed must be the one that belongs to Stream. A
// null pool gives null.
template <class Stream>
Stream* DownCast(KSCBufferPool* pool, teKSClassID id) {
    return pool && pool->IsA(id) ? static_cast<Stream*>(pool) : nullptr;
}

// The first letter stands for every value that has none.
char LetterOf(std::string_view letters, int32_t value) {
    // A negative value turns into a huge index here, so the one comparison below catches both ends
    // of the range.
    const auto index = static_cast<size_t>(value);
    return letters[index < letters.size() ? index : 0];
}

}  // namespace

// ---- Any stream ----

template <class Stream>
Stream* KSCMPEGStream::Make(const KSCMPEGStreamSettings* settings, uint32_t bufferCount,
                            uint32_t bufferSize) {
    using Settings = typename Stream::SettingsClass;
    // The cast to the settings class of Stream is unchecked. The switches in the NewStream methods
    // must therefore pair each type with the class whose settings carry that type. Null settings
    // select the constructor that takes none.
    auto stream = settings ? kclNew<Stream>(static_cast<const Settings&>(*settings), 0U, 0U)
                           : kclNew<Stream>(0U, 0U);
    // The caller becomes the owner only after Carve has succeeded; on failure the holder destroys
    // the stream and null is returned.
    return stream && stream->Carve(bufferCount, bufferSize) ? stream.release() : nullptr;
}

KSCMPEGStream* KSCMPEGStream::NewByType(teType type, uint32_t bufferCount, uint32_t bufferSize) {
    // Null means either that the type is not elementary or that creation failed. In the second
    // case the call below finds no case for the type and gives null as well.
    if (KSCMPEGStream* stream = KSCMPEGStreamElementary::NewByType(type, bufferCount, bufferSize))
        return stream;
    return KSCMPEGStreamSystem::NewByType(type, bufferCount, bufferSize);
}

KSCMPEGStream* KSCMPEGStream::NewBySettings(const KSCMPEGStreamSettings& settings,
                                            uint32_t bufferCount, uint32_t bufferSize) {
    // The settings know their family, so one factory is asked and its null is final.
    if (settings.IsElementary())
        return KSCMPEGStreamElementary::NewBySettings(settings, bufferCount, bufferSize);
    return KSCMPEGStreamSystem::NewBySettings(settings, bufferCount, bufferSize);
}

KSCMPEGStream* KSCMPEGStream::TypeSafeDownCast(KSCBufferPool* pool) {
    return DownCast<KSCMPEGStream>(pool, keClassMPEGStream);
}

char KSCMPEGStream::TypeToChar(teType type) {
    // The numeric value of the type is the position in the string: 1 gives 'v', 7 gives '2', and 0
    // or 8 gives '?'. Renumbering the types would change the letters.
    return LetterOf("?vaspt12", type);
}

boolean_t KSCMPEGStream::IsA(teKSClassID id) const {
    return kclIsA<KSCChannel>(*this, keClassMPEGStream, id);
}

void KSCMPEGStream::PrintfSettings(std::ostream& out) {
    GetCommonSettings().Printf(out);
}

const KSCMPEGStreamVideoSettings* KSCMPEGStream::GetFirstVideoStreamSettings() const {
    return GetCommonSettings().GetNthVideoSettings(0);
}

const KSCMPEGStreamAudioSettings* KSCMPEGStream::GetFirstAudioStreamSettings() const {
    return GetCommonSettings().GetNthAudioSettings(0);
}

KSCMPEGStream::tkeSamplingFrequency KSCMPEGStream::GetAudioSamplingFrequency() const {
    const KSCMPEGStreamAudioSettings* audio = GetFirstAudioStreamSettings();
    // Without audio settings there is nothing to ask, so the constant for no frequency is
    // returned.
    return audio ? audio->GetSamplingFrequency() : gknNoSamplingFrequency;
}

boolean_t KSCMPEGStream::SetBitRate(const KSCMPEGBitRate& rate) {
    GetCommonSettings().SetBitRate(rate);
    // The rate is already set by now, so FALSE tells of the broadcast and does not mean that the
    // old rate is still in force.
    return SettingsChanged();
}

boolean_t KSCMPEGStream::SettingsChanged() {
    // The stream passes itself as the sender, under the general stream class ID, so listeners need
    // not know which kind of stream changed.
    return BroadcastChange(keClassMPEGStream, keNotifySettings, 0, 0, this);
}

// ---- Multiplexed streams ----

KSCMPEGStreamSystem* KSCMPEGStreamSystem::NewStream(teType type,
                                                    const KSCMPEGStreamSettings* settings,
                                                    uint32_t bufferCount, uint32_t bufferSize) {
    // Each case must name the class whose SettingsClass fits this type, because Make casts without
    // a check.
    switch (type) {
    case keTypeMPEG1System:
        return Make<KSCMPEGStreamMPEG1System>(settings, bufferCount, bufferSize);
    case keTypeMPEG2Program:
        return Make<KSCMPEGStreamMPEG2Program>(settings, bufferCount, bufferSize);
    case keTypeMPEG2Transport:
        return Make<KSCMPEGStreamMPEG2Transport>(settings, bufferCount, bufferSize);
    default:
        return nullptr;
    }
}

KSCMPEGStreamSystem* KSCMPEGStreamSystem::NewByType(teType type, uint32_t bufferCount,
                                                    uint32_t bufferSize) {
    return NewStream(type, nullptr, bufferCount, bufferSize);
}

KSCMPEGStreamSystem* KSCMPEGStreamSystem::NewBySettings(const KSCMPEGStreamSettings& settings,
                                                        uint32_t bufferCount, uint32_t bufferSize) {
    // The type is taken from the settings themselves, so the class chosen and the settings handed
    // to it cannot disagree.
    return NewStream(settings.GetType(), &settings, bufferCount, bufferSize);
}

KSCMPEGStreamSystem* KSCMPEGStreamSystem::TypeSafeDownCast(KSCBufferPool* pool) {
    return DownCast<KSCMPEGStreamSystem>(pool, keClassMPEGStreamSystem);
}

boolean_t KSCMPEGStreamSystem::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStream>(*this, keClassMPEGStreamSystem, id);
}

boolean_t KSCMPEGStreamSystem::HasVideo() const {
    // Answers from the settings, not from the data in the buffers.
    return GetSystemSettings().ContainsSettingsOfType(keTypeVideo);
}

boolean_t KSCMPEGStreamSystem::HasAudio() const {
    return GetSystemSettings().ContainsSettingsOfType(keTypeAudio);
}

boolean_t KSCMPEGStreamSystem::SetVideoSettings(const KSCMPEGStreamVideoSettings& settings) {
    // The broadcast follows only if Add succeeded, so listeners do not hear of a change that did
    // not take place. FALSE can come from either step.
    return GetSystemSettings().Add(settings) && SettingsChanged();
}

boolean_t KSCMPEGStreamSystem::SetAudioSettings(const KSCMPEGStreamAudioSettings& settings) {
    return GetSystemSettings().Add(settings) && SettingsChanged();
}

// ---- Elementary streams ----

KSCMPEGStreamElementary* KSCMPEGStreamElementary::NewStream(teType type,
                                                            const KSCMPEGStreamSettings* settings,
                                                            uint32_t bufferCount,
                                                            uint32_t bufferSize) {
    switch (type) {
    case keTypeVideo:
        return Make<KSCMPEGStreamVideo>(settings, bufferCount, bufferSize);
    case keTypeAudio:
        return Make<KSCMPEGStreamAudio>(settings, bufferCount, bufferSize);
    case keTypePrivate2:
        return Make<KSCMPEGStreamPrivate2>(settings, bufferCount, bufferSize);
    // The multiplexed types end here. KSCMPEGStream::NewByType counts on this null to go on to the
    // system streams.
    default:
        return nullptr;
    }
}

KSCMPEGStreamElementary* KSCMPEGStreamElementary::NewByType(teType type, uint32_t bufferCount,
                                                            uint32_t bufferSize) {
    return NewStream(type, nullptr, bufferCount, bufferSize);
}

KSCMPEGStreamElementary* KSCMPEGStreamElementary::NewBySettings(
    const KSCMPEGStreamSettings& settings, uint32_t bufferCount, uint32_t bufferSize) {
    return NewStream(settings.GetType(), &settings, bufferCount, bufferSize);
}

KSCMPEGStreamElementary* KSCMPEGStreamElementary::TypeSafeDownCast(KSCBufferPool* pool) {
    return DownCast<KSCMPEGStreamElementary>(pool, keClassMPEGStreamElementary);
}

boolean_t KSCMPEGStreamElementary::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStream>(*this, keClassMPEGStreamElementary, id);
}

char KSCMPEGStreamVideo::PictureTypeToChar(tkePictureType type) {
    // Indexed by the picture type: 1 to 4 give I, P, B and D, 5 to 7 give R, and 0 or a value out
    // of range gives F.
    return LetterOf("FIPBDRRR", type);
}

// An elementary stream has one set of settings, so the new ones are assigned as a whole, where a
// multiplexed stream adds them to its own.
boolean_t KSCMPEGStreamVideo::SetVideoSettings(const KSCMPEGStreamVideoSettings& settings) {
    return Assign(settings);
}

boolean_t KSCMPEGStreamAudio::SetAudioSettings(const KSCMPEGStreamAudioSettings& settings) {
    return Assign(settings);
}

boolean_t KSCMPEGStreamAudio::SetAudioSamplingFrequency(tkeSamplingFrequency frequency) {
    // Changes this one field in place and leaves the other audio settings alone; listeners still
    // get the same general notice as for a full change.
    GetSettings().SetSamplingFrequency(frequency);
    return SettingsChanged();
}

// Out of line, so that each class has one virtual table in the whole program.
KSCMPEGStreamMPEG1System::~KSCMPEGStreamMPEG1System() = default;
KSCMPEGStreamMPEG2Program::~KSCMPEGStreamMPEG2Program() = default;
KSCMPEGStreamMPEG2Transport::~KSCMPEGStreamMPEG2Transport() = default;
