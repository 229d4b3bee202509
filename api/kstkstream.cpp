/*
 * Public handles around internal MPEG streams, through which an application makes a stream,
 * changes its settings and rate, and asks about the files at its ends. Queries allow for a missing
 * stream and then answer with zero, false, null or a marker value. A handle deletes its stream
 * only when it was told that it owns it. KSTKCMPEGStreamOf adds typed settings and constructors
 * for each kind, and its casts count on the handle holding a stream of that kind.
 */
#include "api/kstkstream.h"

#include <algorithm>
#include <iostream>

#include "apiutil/kstkconvert.h"
#include "apiutil/kstkwrap.h"
#include "common/kserror.h"
#include "common/ksextract.h"
#include "common/ksfilpro.h"

namespace {

// All bits set, 2^64 - 1, so that an empty file, with size 0, stays distinct from no file.
constexpr unsigned long long gknNoFileSize = ~0ULL;

// Both casts are unchecked, so the caller must have matched the type of the stream with that of
// the settings, as SetSettings does. SettingsChanged is called after the copy, when the new values
// are in place, and its answer is the result.
template <class Stream>
boolean_t CopyInto(KSCMPEGStream& stream, const KSCMPEGStreamSettings& settings) {
    static_cast<Stream&>(stream).GetSettings().Copy(
        static_cast<const typename Stream::SettingsClass&>(settings));
    return stream.SettingsChanged();
}

// Adds an error report to kclOutputFileOf for the spooling queries, whose fallback values could
// also be genuine answers.
const KSCFileProcessor* RequireOutputFile(const KSCMPEGStream* stream) {
    const KSCFileProcessor* file = kclOutputFileOf(stream);
    return file ? file : kclFailNull(keErrorNoObject, "no output file");
}

unsigned long long SizeOf(const KSCFileProcessor* file) {
    return file ? uint64_t{file->GetFileSize()} : gknNoFileSize;
}

}  // namespace

// ---- Making and deleting ----

KSTKCMPEGStream* KSTKCMPEGStream::NewByAutoDetect(const char* fileName, unsigned int bufferCount,
                                                  unsigned int bufferSize) {
    if (!fileName)
        return kclFailNull(keErrorBadArgument);
    return NewAPIStream(kscNewByAutoDetect(fileName, bufferCount, bufferSize));
}

KSTKCMPEGStream* KSTKCMPEGStream::NewBySettings(const KSTKCMPEGStreamSettings& settings,
                                                unsigned int bufferCount, unsigned int bufferSize) {
    return NewAPIStream(kclNewKSCStream(&settings, bufferCount, bufferSize));
}

KSTKCMPEGStream* KSTKCMPEGStream::NewByType(teStreamType type, unsigned int bufferCount,
                                            unsigned int bufferSize) {
    return NewAPIStream(kclNewKSCStream(type, bufferCount, bufferSize));
}

// Takes over the stream, null included. If no handle can be made, the stream is deleted here,
// because nobody else holds it and it would leak; otherwise TRUE makes the handle its owner.
KSTKCMPEGStream* KSTKCMPEGStream::NewAPIStream(KSCMPEGStream* stream) {
    KSTKCMPEGStream* handle = stream ? kclNewApiStream(*stream, TRUE) : nullptr;
    if (!handle)
        delete stream;
    return handle;
}

// Handles that a processor makes on demand do not own their stream, which must outlive them.
KSTKCMPEGStream::~KSTKCMPEGStream() {
    if (m_bOwns)
        delete m_pStream;
}

// ---- Settings ----

boolean_t KSTKCMPEGStream::SetSettings(KSTKCMPEGStreamSettings* settings) {
    if (!settings || settings->GetStreamType() != GetType())
        return FALSE;
    // A missing stream and empty settings both give keStreamNone and so pass the test above, but
    // end in the default branch. The cases can therefore use m_pStream and the settings handle
    // without a null test.
    switch (GetType()) {
    case keStreamVideo:
        return CopyInto<KSCMPEGStreamVideo>(*m_pStream, *settings->Handle());
    case keStreamAudio:
        return CopyInto<KSCMPEGStreamAudio>(*m_pStream, *settings->Handle());
    case keStreamMPEG1System:
        return CopyInto<KSCMPEGStreamMPEG1System>(*m_pStream, *settings->Handle());
    case keStreamMPEG2Program:
        return CopyInto<KSCMPEGStreamMPEG2Program>(*m_pStream, *settings->Handle());
    case keStreamMPEG2Transport:
        return CopyInto<KSCMPEGStreamMPEG2Transport>(*m_pStream, *settings->Handle());
    default:
        return FALSE;
    }
}

void KSTKCMPEGStream::PrintSettingsOnCout() const {
    if (m_pStream)
        std::cout << m_pStream->GetCommonSettings();
}

teStreamType KSTKCMPEGStream::GetType() const {
    return m_pStream ? kclApiStreamType(*m_pStream) : keStreamNone;
}

boolean_t KSTKCMPEGStream::HasVideo() const {
    return m_pStream && m_pStream->HasVideo();
}

boolean_t KSTKCMPEGStream::HasAudio() const {
    return m_pStream && m_pStream->HasAudio();
}

boolean_t KSTKCMPEGStream::IsMultiplexed() const {
    return m_pStream && m_pStream->IsMultiplexed();
}

boolean_t KSTKCMPEGStream::IsPALStream() const {
    const auto* video = m_pStream ? m_pStream->GetFirstVideoStreamSettings() : nullptr;
    // Judged by the picture rate of the first video stream alone: 25 or 50 pictures per second
    // count as PAL, whatever the picture size.
    return video && (video->GetPictureRate() == KSCMPEGClock::kePictureRate25 ||
                     video->GetPictureRate() == KSCMPEGClock::kePictureRate50);
}

unsigned long KSTKCMPEGStream::GetBitRate() const {
    return m_pStream ? m_pStream->GetCommonSettings().GetBitRate().bps() : 0;
}

boolean_t KSTKCMPEGStream::SetBitRate(unsigned long bitsPerSecond) {
    return m_pStream && m_pStream->SetBitRate(kclApiToKSCBitRate(bitsPerSecond));
}

boolean_t KSTKCMPEGStream::SetBitRate(unsigned int bitsPerSecond) {
    return SetBitRate(static_cast<unsigned long>(bitsPerSecond));
}

boolean_t KSTKCMPEGStream::SetBitRate(int bitsPerSecond) {
    return SetBitRate(static_cast<unsigned long>(std::max(bitsPerSecond, 0)));
}

// Here the rate is in megabits per second; the integer overloads take bits per second, so 1.5 and
// 1500000 mean the same.
boolean_t KSTKCMPEGStream::SetBitRate(double megabitsPerSecond) {
    KSCMPEGBitRate rate;
    rate.Mbps(megabitsPerSecond);
    return m_pStream && m_pStream->SetBitRate(rate);
}

// ---- Files ----

boolean_t KSTKCMPEGStream::IsInputAFile() const {
    return kclInputFileOf(m_pStream) != nullptr;
}

boolean_t KSTKCMPEGStream::IsOutputAFile() const {
    return kclOutputFileOf(m_pStream) != nullptr;
}

unsigned long long KSTKCMPEGStream::GetInputFileSize() const {
    return SizeOf(kclInputFileOf(m_pStream));
}

unsigned long long KSTKCMPEGStream::GetOutputFileSize() const {
    return SizeOf(kclOutputFileOf(m_pStream));
}

boolean_t KSTKCMPEGStream::IsSpoolingEnabled() const {
    const KSCFileProcessor* file = RequireOutputFile(m_pStream);
    return file && file->IsSpoolingEnabled();
}

boolean_t KSTKCMPEGStream::IsSpoolingActive() const {
    const KSCFileProcessor* file = RequireOutputFile(m_pStream);
    return file && file->IsSpoolingActive();
}

int KSTKCMPEGStream::GetSpoolingThreshold() const {
    const KSCFileProcessor* file = RequireOutputFile(m_pStream);
    return file ? file->GetSpoolingThreshold() : 0;
}

const char* KSTKCMPEGStream::GetSpoolingDirectory() const {
    const KSCFileProcessor* file = RequireOutputFile(m_pStream);
    return file ? file->GetSpoolingDirectory() : nullptr;
}

unsigned long long KSTKCMPEGStream::GetSpoolingFileSize() const {
    const KSCFileProcessor* file = RequireOutputFile(m_pStream);
    // Without an output file this gives a blank KSCUINT64 and an error, where GetOutputFileSize
    // gives gknNoFileSize.
    return file ? file->GetSpoolingFileSize() : KSCUINT64();
}

// ---- The class of each type ----

template <class Settings, class Internal>
KSTKCMPEGStreamOf<Settings, Internal>::KSTKCMPEGStreamOf(unsigned int bufferCount,
                                                         unsigned int bufferSize)
    : KSTKCMPEGStream(kclNewOrFail<Internal>(bufferCount, bufferSize), TRUE) {}

template <class Settings, class Internal>
KSTKCMPEGStreamOf<Settings, Internal>::KSTKCMPEGStreamOf(const Settings& settings,
                                                         unsigned int bufferCount,
                                                         unsigned int bufferSize)
    : KSTKCMPEGStream(kclNewKSCStream(&settings, bufferCount, bufferSize), TRUE) {}

// With owns false, the caller must keep the stream alive for as long as the handle uses it.
template <class Settings, class Internal>
KSTKCMPEGStreamOf<Settings, Internal>::KSTKCMPEGStreamOf(Internal* stream, boolean_t owns)
    : KSTKCMPEGStream(stream, owns) {}

template <class Settings, class Internal>
Settings* KSTKCMPEGStreamOf<Settings, Internal>::GetSettings() const {
    // The result is a new settings object, so changes to it reach the stream only through
    // SetSettings. A missing stream passes null on to kclNewSettingsAs.
    const auto* stream = static_cast<const Internal*>(Handle());
    return kclNewSettingsAs<Settings>(stream ? &stream->GetSettings() : nullptr);
}

// The member definitions stand in this source file, so other files can link against these five
// pairs only. A new kind of stream needs its own line here and a case in SetSettings.
template class KSTKCMPEGStreamOf<KSTKCMPEGStreamVideoSettings, KSCMPEGStreamVideo>;
template class KSTKCMPEGStreamOf<KSTKCMPEGStreamAudioSettings, KSCMPEGStreamAudio>;
template class KSTKCMPEGStreamOf<KSTKCMPEGStreamMPEG1SystemSettings, KSCMPEGStreamMPEG1System>;
template class KSTKCMPEGStreamOf<KSTKCMPEGStreamMPEG2ProgramSettings, KSCMPEGStreamMPEG2Program>;
template class KSTKCMPEGStreamOf<KSTKCMPEGStreamMPEG2TransportSettings,
                                 KSCMPEGStreamMPEG2Transport>;

unsigned long KSTKCMPEGStreamMPEG1System::GetMuxRate() const {
    return Handle() ? static_cast<KSCMPEGStreamMPEG1System*>(Handle())->GetMuxRate() : 0;
}

unsigned long KSTKCMPEGStreamMPEG1System::GetRateBound() const {
    return Handle() ? static_cast<KSCMPEGStreamMPEG1System*>(Handle())->GetRateBound() : 0;
}

void KSTKCMPEGStreamMPEG1System::SetRateBound(unsigned long bound) {
    if (Handle())
        static_cast<KSCMPEGStreamMPEG1System*>(Handle())->SetRateBound(kclApiToKSCWord(bound));
}
