// What the settings of all streams share. The concrete classes are in kstkvideoset.h,
// kstkaudioset.h and kstksysset.h.
#pragma once

#include <memory>

#include "api/kstktypes.h"

class KSCMPEGStreamElementarySettings;
class KSCMPEGStreamSettings;
class KSTKCMPEGStreamAudioSettings;
class KSTKCMPEGStreamVideoSettings;

// Settings are values: no two share anything, and streams take copies. Setters store what they are
// given without checking it, and only a lack of memory records an error.
class KSTKCMPEGStreamSettings {
public:
    virtual ~KSTKCMPEGStreamSettings();
    KSTKCMPEGStreamSettings(const KSTKCMPEGStreamSettings&) = delete;
    KSTKCMPEGStreamSettings& operator=(const KSTKCMPEGStreamSettings&) = delete;

    // A copy, which the caller deletes, of these settings or of the first of that kind in a
    // multiplex; null when there are none.
    virtual KSTKCMPEGStreamVideoSettings* GetVideoSettings() const;
    virtual KSTKCMPEGStreamAudioSettings* GetAudioSettings() const;

    // An integer is in bit/s and a floating-point number in Mbit/s; both are rounded up to a
    // multiple of 400 bit/s. Of a multiplexed stream it is the mux rate.
    void SetBitRate(unsigned long bitsPerSecond);
    void SetBitRate(unsigned int bitsPerSecond);
    void SetBitRate(int bitsPerSecond);
    void SetBitRate(double megabitsPerSecond);

    // "1.5" in Mbit/s, "224k" in kbit/s, or "variable".
    void SetBitRate(const char* text);

    // A variable rate reads as 104,857,200 bit/s.
    unsigned long GetBitRate() const;
    unsigned long GetBitRate(unsigned long& bitsPerSecond) const;
    double GetBitRate(double& megabitsPerSecond) const;
    double GetMegaBitRate() const;

    // When TRUE, this is a `KSTKCMPEGStreamSystemSettings`.
    boolean_t IsMultiplexed() const;

    teStreamType GetStreamType() const;

    // A static text, as in "MPEG-II Program".
    const char* StreamType() const;

    // The library's own object, borrowed. Null when there was no memory for it: such settings keep
    // nothing, and streams and processors refuse them.
    KSCMPEGStreamSettings* Handle() const { return m_pSettings.get(); }

protected:
    // Owns `settings`.
    explicit KSTKCMPEGStreamSettings(KSCMPEGStreamSettings* settings);

private:
    std::unique_ptr<KSCMPEGStreamSettings> m_pSettings;
};

// The settings of one video or audio stream.
class KSTKCMPEGStreamElementarySettings : public KSTKCMPEGStreamSettings {
public:
    // The stream_id: 0xE0 to 0xEF for video, 0xC0 to 0xDF for audio. Others are folded into that.
    unsigned int GetStreamID() const;
    void SetStreamID(unsigned int id);

    // The same, counted from the lowest id of its kind.
    unsigned int GetStreamIndex() const;
    void SetStreamIndex(unsigned int index);

    // In a transport stream.
    unsigned int GetPID() const;
    void SetPID(unsigned int pid);

protected:
    // Owns `settings`.
    explicit KSTKCMPEGStreamElementarySettings(KSCMPEGStreamElementarySettings* settings);
};
