// Stream objects: channels that know what kind of MPEG stream they carry.
#pragma once

#include <iosfwd>

#include "common/kschannel.h"
#include "common/ksmpg1sysset.h"
#include "common/ksmpg2sysset.h"
#include "common/ksmpgaudioset.h"
#include "common/ksmpgpriv2set.h"
#include "common/ksmpgvideoset.h"

// Data moves as in any pool. The stream has its own copy of the settings that describe it, and each
// setter here announces the change; whoever changes them directly calls `SettingsChanged`.
class KSCMPEGStream : public KSCChannel {
public:
    using teType = KSCMPEGStreamSettings::tkeType;
    using enum KSCMPEGStreamSettings::tkeType;
    using tkeSamplingFrequency = KSCMPEGStreamAudioSettings::tkeSamplingFrequency;

    // Announced as `keClassMPEGStream`, with the `KSCMPEGStream*` as the data.
    enum tkeNotifyStream : int32_t {
        keNotifySettings = 1,
    };

    // The sampling frequency of a stream without audio.
    static constexpr auto gknNoSamplingFrequency = static_cast<tkeSamplingFrequency>(5);

    // A stream that the caller owns, with default settings or a copy of these. Null, without an
    // error, for a type that has no class and when the stream or its buffers cannot be made.
    static KSCMPEGStream* NewByType(teType type, uint32_t bufferCount, uint32_t bufferSize);
    static KSCMPEGStream* NewBySettings(const KSCMPEGStreamSettings& settings, uint32_t bufferCount,
                                        uint32_t bufferSize);

    // Null for null and for any other pool.
    static KSCMPEGStream* TypeSafeDownCast(KSCBufferPool* pool);

    static char TypeToChar(teType type);

    boolean_t IsA(teKSClassID id) const override;

    teType GetType() const { return m_eType; }

    virtual boolean_t HasVideo() const = 0;
    virtual boolean_t HasAudio() const = 0;
    virtual boolean_t IsElementary() const = 0;
    virtual boolean_t IsMultiplexed() const { return !IsElementary(); }

    virtual KSCMPEGStreamSettings& GetCommonSettings() = 0;
    virtual const KSCMPEGStreamSettings& GetCommonSettings() const = 0;
    virtual void PrintfSettings(std::ostream& out);

    // Borrowed until the settings change; null when the stream has none of that kind.
    virtual const KSCMPEGStreamVideoSettings* GetFirstVideoStreamSettings() const;
    virtual const KSCMPEGStreamAudioSettings* GetFirstAudioStreamSettings() const;

    // An elementary stream of that kind takes them as its own, and a system stream adds them to its
    // list. Any other answers FALSE.
    virtual boolean_t SetVideoSettings(const KSCMPEGStreamVideoSettings&) { return FALSE; }
    virtual boolean_t SetAudioSettings(const KSCMPEGStreamAudioSettings&) { return FALSE; }

    // Of the first audio settings.
    virtual tkeSamplingFrequency GetAudioSamplingFrequency() const;

    boolean_t SetBitRate(const KSCMPEGBitRate& rate);

    // Always TRUE.
    boolean_t SettingsChanged();

protected:
    KSCMPEGStream(teType type, uint32_t bufferCount, uint32_t bufferSize)
        : KSCChannel(bufferCount, bufferSize), m_eType(type) {}

    // The factories' work for one class. `settings` are null or of that class's type.
    template <class Stream>
    static Stream* Make(const KSCMPEGStreamSettings* settings, uint32_t bufferCount,
                        uint32_t bufferSize);

private:
    const teType m_eType;
};

// A multiplexed stream. Its factories and its cast answer null for an elementary one.
class KSCMPEGStreamSystem : public KSCMPEGStream {
public:
    static KSCMPEGStreamSystem* NewByType(teType type, uint32_t bufferCount, uint32_t bufferSize);
    static KSCMPEGStreamSystem* NewBySettings(const KSCMPEGStreamSettings& settings,
                                              uint32_t bufferCount, uint32_t bufferSize);
    static KSCMPEGStreamSystem* TypeSafeDownCast(KSCBufferPool* pool);

    boolean_t IsA(teKSClassID id) const override;

    boolean_t HasVideo() const override;
    boolean_t HasAudio() const override;
    boolean_t IsElementary() const override { return FALSE; }

    // Settings with the stream id of an earlier entry replace that entry.
    boolean_t SetVideoSettings(const KSCMPEGStreamVideoSettings& settings) override;
    boolean_t SetAudioSettings(const KSCMPEGStreamAudioSettings& settings) override;

    virtual KSCMPEGStreamSystemSettings& GetSystemSettings() = 0;
    virtual const KSCMPEGStreamSystemSettings& GetSystemSettings() const = 0;

protected:
    using KSCMPEGStream::KSCMPEGStream;

private:
    static KSCMPEGStreamSystem* NewStream(teType type, const KSCMPEGStreamSettings* settings,
                                          uint32_t bufferCount, uint32_t bufferSize);
};

// A video, audio or private stream. Its factories and its cast answer null for a multiplexed one.
class KSCMPEGStreamElementary : public KSCMPEGStream {
public:
    static KSCMPEGStreamElementary* NewByType(teType type, uint32_t bufferCount,
                                              uint32_t bufferSize);
    static KSCMPEGStreamElementary* NewBySettings(const KSCMPEGStreamSettings& settings,
                                                  uint32_t bufferCount, uint32_t bufferSize);
    static KSCMPEGStreamElementary* TypeSafeDownCast(KSCBufferPool* pool);

    boolean_t IsA(teKSClassID id) const override;

    boolean_t HasVideo() const override { return GetElementarySettings().GetType() == keTypeVideo; }
    boolean_t HasAudio() const override { return GetElementarySettings().GetType() == keTypeAudio; }
    boolean_t IsElementary() const override { return TRUE; }

    virtual KSCMPEGStreamElementarySettings& GetElementarySettings() = 0;
    virtual const KSCMPEGStreamElementarySettings& GetElementarySettings() const = 0;

protected:
    using KSCMPEGStream::KSCMPEGStream;

private:
    static KSCMPEGStreamElementary* NewStream(teType type, const KSCMPEGStreamSettings* settings,
                                              uint32_t bufferCount, uint32_t bufferSize);
};

// What every concrete stream class is: a type, a class number and settings held by value.
template <class Base, class Settings, KSCMPEGStream::teType Type, teKSClassID ClassID>
class KSCMPEGStreamOf : public Base {
public:
    using SettingsClass = Settings;

    // Without memory the stream has fewer buffers than asked for; the factories check that.
    KSCMPEGStreamOf(uint32_t bufferCount, uint32_t bufferSize)
        : Base(Type, bufferCount, bufferSize) {}
    KSCMPEGStreamOf(const Settings& settings, uint32_t bufferCount, uint32_t bufferSize)
        : KSCMPEGStreamOf(bufferCount, bufferSize) {
        Assign(settings);
    }

    boolean_t IsA(teKSClassID id) const override { return id == ClassID || Base::IsA(id); }
    teKSClassID GetClassID() const override { return ClassID; }

    Settings& GetSettings() { return m_settings; }
    const Settings& GetSettings() const { return m_settings; }
    KSCMPEGStreamSettings& GetCommonSettings() override { return m_settings; }
    const KSCMPEGStreamSettings& GetCommonSettings() const override { return m_settings; }

protected:
    boolean_t Assign(const Settings& settings) {
        m_settings.Copy(settings);
        return this->SettingsChanged();
    }

private:
    Settings m_settings;
};

template <class Settings, KSCMPEGStream::teType Type, teKSClassID ClassID>
class KSCMPEGStreamSystemOf : public KSCMPEGStreamOf<KSCMPEGStreamSystem, Settings, Type, ClassID> {
public:
    using KSCMPEGStreamOf<KSCMPEGStreamSystem, Settings, Type, ClassID>::KSCMPEGStreamOf;

    Settings& GetSystemSettings() override { return this->GetSettings(); }
    const Settings& GetSystemSettings() const override { return this->GetSettings(); }
};

template <class Settings, KSCMPEGStream::teType Type, teKSClassID ClassID>
class KSCMPEGStreamElementaryOf
    : public KSCMPEGStreamOf<KSCMPEGStreamElementary, Settings, Type, ClassID> {
public:
    using KSCMPEGStreamOf<KSCMPEGStreamElementary, Settings, Type, ClassID>::KSCMPEGStreamOf;

    Settings& GetElementarySettings() override { return this->GetSettings(); }
    const Settings& GetElementarySettings() const override { return this->GetSettings(); }
};

// ---- The concrete classes, each made from (count, size) or (settings, count, size) ----

class KSCMPEGStreamMPEG1System
    : public KSCMPEGStreamSystemOf<KSCMPEGStreamMPEG1SystemSettings,
                                   KSCMPEGStream::keTypeMPEG1System, keClassMPEGStreamMPEG1System> {
public:
    using KSCMPEGStreamSystemOf::KSCMPEGStreamSystemOf;
    ~KSCMPEGStreamMPEG1System() override;

    // Both are the settings' bit rate, in units of 400 bit/s.
    uint32_t GetMuxRate() const { return GetSettings().GetBitRate().GetUnits(); }
    uint32_t GetRateBound() const { return GetMuxRate(); }

    // A value kept for the application, which `GetRateBound` ignores.
    void SetRateBound(uint32_t bound) { m_uRateBound = bound; }
    uint32_t GetStoredRateBound() const { return m_uRateBound; }

private:
    uint32_t m_uRateBound = 0;
};

class KSCMPEGStreamMPEG2Program : public KSCMPEGStreamSystemOf<KSCMPEGStreamMPEG2ProgramSettings,
                                                               KSCMPEGStream::keTypeMPEG2Program,
                                                               keClassMPEGStreamMPEG2Program> {
public:
    using KSCMPEGStreamSystemOf::KSCMPEGStreamSystemOf;
    ~KSCMPEGStreamMPEG2Program() override;
};

class KSCMPEGStreamMPEG2Transport
    : public KSCMPEGStreamSystemOf<KSCMPEGStreamMPEG2TransportSettings,
                                   KSCMPEGStream::keTypeMPEG2Transport,
                                   keClassMPEGStreamMPEG2Transport> {
public:
    using KSCMPEGStreamSystemOf::KSCMPEGStreamSystemOf;
    ~KSCMPEGStreamMPEG2Transport() override;
};

class KSCMPEGStreamVideo
    : public KSCMPEGStreamElementaryOf<KSCMPEGStreamVideoSettings, KSCMPEGStream::keTypeVideo,
                                       keClassMPEGStreamVideo> {
public:
    // picture_coding_type. The three values after these are reserved.
    enum tkePictureType : int32_t {
        kePictureForbidden = 0,
        kePictureI,
        kePictureP,
        kePictureB,
        kePictureD,
    };

    // The type's letter, 'R' for a reserved type and 'F' for any other.
    static char PictureTypeToChar(tkePictureType type);

    using KSCMPEGStreamElementaryOf::KSCMPEGStreamElementaryOf;

    boolean_t SetVideoSettings(const KSCMPEGStreamVideoSettings& settings) override;
};

class KSCMPEGStreamAudio
    : public KSCMPEGStreamElementaryOf<KSCMPEGStreamAudioSettings, KSCMPEGStream::keTypeAudio,
                                       keClassMPEGStreamAudio> {
public:
    using KSCMPEGStreamElementaryOf::KSCMPEGStreamElementaryOf;

    boolean_t SetAudioSettings(const KSCMPEGStreamAudioSettings& settings) override;
    virtual boolean_t SetAudioSamplingFrequency(tkeSamplingFrequency frequency);
};

class KSCMPEGStreamPrivate2
    : public KSCMPEGStreamElementaryOf<KSCMPEGStreamPrivate2Settings, KSCMPEGStream::keTypePrivate2,
                                       keClassMPEGStreamPrivate2> {
public:
    using KSCMPEGStreamElementaryOf::KSCMPEGStreamElementaryOf;
};
