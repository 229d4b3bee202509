// Streams: the buffers through which processors hand each other data, and the settings of that
// data.
#pragma once

#include "api/kstkaudioset.h"
#include "api/kstksysset.h"
#include "api/kstkvideoset.h"

class KSCMPEGStream;
class KSCMPEGStreamAudio;
class KSCMPEGStreamMPEG1System;
class KSCMPEGStreamMPEG2Program;
class KSCMPEGStreamMPEG2Transport;
class KSCMPEGStreamVideo;

// One processor writes a stream and up to eight read it. It has `bufferCount` buffers of
// `bufferSize` bytes, and must outlive its attachment to any processor.
class KSTKCMPEGStream {
public:
    // ---- Factories. The caller deletes the stream; null is a failure. ----

    // With the type and the settings that the start of the file shows. The file does not stay open.
    // Fails with what the file gave, or with `keErrorBadArgument` for null.
    static KSTKCMPEGStream* NewByAutoDetect(const char* fileName, unsigned int bufferCount,
                                            unsigned int bufferSize);

    // Both fail with `keErrorNoMemory` when no such stream can be made, and with
    // `keErrorStreamType` when the toolkit has no class for it.
    static KSTKCMPEGStream* NewBySettings(const KSTKCMPEGStreamSettings& settings,
                                          unsigned int bufferCount, unsigned int bufferSize);
    static KSTKCMPEGStream* NewByType(teStreamType type, unsigned int bufferCount,
                                      unsigned int bufferSize);

    // A handle without a stream, which is also what a constructor leaves when there is no memory.
    // It answers zeros, and processors refuse it with `keErrorBadArgument`.
    KSTKCMPEGStream() = default;

    virtual ~KSTKCMPEGStream();
    KSTKCMPEGStream(const KSTKCMPEGStream&) = delete;
    KSTKCMPEGStream& operator=(const KSTKCMPEGStream&) = delete;

    // ---- Settings ----

    // A copy, of the class for the stream's type, which the caller deletes.
    virtual KSTKCMPEGStreamSettings* GetSettings() const = 0;

    // Takes a copy. FALSE, without an error, for null and for settings of another type.
    virtual boolean_t SetSettings(KSTKCMPEGStreamSettings* settings);

    void PrintSettingsOnCout() const;

    teStreamType GetType() const;

    // The first two also look into a multiplex; the others ask for an elementary stream.
    boolean_t HasVideo() const;
    boolean_t HasAudio() const;
    boolean_t HasVideoOnly() const { return GetType() == keStreamVideo; }
    boolean_t HasAudioOnly() const { return GetType() == keStreamAudio; }

    boolean_t IsMultiplexed() const;
    boolean_t IsSystemLayer() const { return IsMultiplexed(); }

    // Its first video has 25 or 50 pictures a second, or any other rate.
    boolean_t IsPALStream() const;
    boolean_t IsNTSCStream() const { return HasVideo() && !IsPALStream(); }

    // As those of the settings: an integer is in bit/s, and a floating-point number in Mbit/s.
    unsigned long GetBitRate() const;
    boolean_t SetBitRate(unsigned long bitsPerSecond);
    boolean_t SetBitRate(unsigned int bitsPerSecond);
    boolean_t SetBitRate(int bitsPerSecond);
    boolean_t SetBitRate(double megabitsPerSecond);

    // ---- The input file is the stream's writer, and the output file its first reader ----

    boolean_t IsInputAFile() const;
    boolean_t IsOutputAFile() const;

    // In bytes; all bits set, without an error, when there is no such file.
    unsigned long long GetInputFileSize() const;
    unsigned long long GetOutputFileSize() const;

    // Of the output file, as in `KSTKCMPEGFileProcessor`; the text is borrowed until that file is
    // detached. Without one they fail with `keErrorNoObject`, and answer 0 or null.
    boolean_t IsSpoolingEnabled() const;
    boolean_t IsSpoolingActive() const;
    int GetSpoolingThreshold() const;
    const char* GetSpoolingDirectory() const;
    unsigned long long GetSpoolingFileSize() const;

    // The library's own object, borrowed, or null.
    KSCMPEGStream* Handle() const { return m_pStream; }

protected:
    KSTKCMPEGStream(KSCMPEGStream* stream, boolean_t owns) : m_pStream(stream), m_bOwns(owns) {}

private:
    // Takes the stream over, even when it fails.
    static KSTKCMPEGStream* NewAPIStream(KSCMPEGStream* stream);

    KSCMPEGStream* m_pStream = nullptr;
    bool m_bOwns = false;
};

// What the class of each stream type offers.
template <class Settings, class Internal>
class KSTKCMPEGStreamOf : public KSTKCMPEGStream {
public:
    // With default settings, or with a copy of these.
    KSTKCMPEGStreamOf(unsigned int bufferCount, unsigned int bufferSize);
    KSTKCMPEGStreamOf(const Settings& settings, unsigned int bufferCount, unsigned int bufferSize);

    // A handle on one of the library's own streams, which it deletes if it `owns` it.
    KSTKCMPEGStreamOf(Internal* stream, boolean_t owns);

    Settings* GetSettings() const override;
};

extern template class KSTKCMPEGStreamOf<KSTKCMPEGStreamVideoSettings, KSCMPEGStreamVideo>;
extern template class KSTKCMPEGStreamOf<KSTKCMPEGStreamAudioSettings, KSCMPEGStreamAudio>;
extern template class KSTKCMPEGStreamOf<KSTKCMPEGStreamMPEG1SystemSettings,
                                        KSCMPEGStreamMPEG1System>;
extern template class KSTKCMPEGStreamOf<KSTKCMPEGStreamMPEG2ProgramSettings,
                                        KSCMPEGStreamMPEG2Program>;
extern template class KSTKCMPEGStreamOf<KSTKCMPEGStreamMPEG2TransportSettings,
                                        KSCMPEGStreamMPEG2Transport>;

class KSTKCMPEGStreamVideo
    : public KSTKCMPEGStreamOf<KSTKCMPEGStreamVideoSettings, KSCMPEGStreamVideo> {
public:
    using KSTKCMPEGStreamOf::KSTKCMPEGStreamOf;
};

class KSTKCMPEGStreamAudio
    : public KSTKCMPEGStreamOf<KSTKCMPEGStreamAudioSettings, KSCMPEGStreamAudio> {
public:
    using KSTKCMPEGStreamOf::KSTKCMPEGStreamOf;
};

class KSTKCMPEGStreamMPEG1System
    : public KSTKCMPEGStreamOf<KSTKCMPEGStreamMPEG1SystemSettings, KSCMPEGStreamMPEG1System> {
public:
    using KSTKCMPEGStreamOf::KSTKCMPEGStreamOf;

    // Both are the settings' bit rate, in units of 400 bit/s.
    unsigned long GetMuxRate() const;
    unsigned long GetRateBound() const;

    // The stream only keeps the value; `GetRateBound` does not read it.
    void SetRateBound(unsigned long bound);
};

class KSTKCMPEGStreamMPEG2Program
    : public KSTKCMPEGStreamOf<KSTKCMPEGStreamMPEG2ProgramSettings, KSCMPEGStreamMPEG2Program> {
public:
    using KSTKCMPEGStreamOf::KSTKCMPEGStreamOf;
};

class KSTKCMPEGStreamMPEG2Transport
    : public KSTKCMPEGStreamOf<KSTKCMPEGStreamMPEG2TransportSettings, KSCMPEGStreamMPEG2Transport> {
public:
    using KSTKCMPEGStreamOf::KSTKCMPEGStreamOf;
};
