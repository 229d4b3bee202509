// The root of the stream settings. The family, by header:
//     ksmpgelemset.h   elementary streams: ksmpgvideoset.h, ksmpgaudioset.h, ksmpgpriv2set.h
//     ksmpgsysset.h    multiplexed streams: ksmpg1sysset.h, ksmpg2sysset.h (program, transport)
#pragma once

#include <iosfwd>
#include <span>

#include "common/ksclassid.h"
#include "common/ksmpgbitrate.h"
#include "common/ksobject.h"
#include "common/kstypes.h"

class KSCMPEGStreamAudioSettings;
class KSCMPEGStreamVideoSettings;

// Settings are plain values without locks. Setters store what they are given, and nothing in the
// family records an error except `Verify`.
//
// The stored words do not name their class: `GetFrom` needs an object of the class that wrote them.
// When it fails, the object may hold the words read so far.
class KSCMPEGStreamSettings : public KSCPersistent {
public:
    enum tkeType : int32_t {
        keTypeNone = 0,
        keTypeVideo,
        keTypeAudio,
        keTypeMPEG1System,
        keTypeMPEG2Program,
        keTypeMPEG2Transport,
        keTypePrivate1,  // has no settings class
        keTypePrivate2,
    };

    // The disc that a stream is made for. Its speed is a multiple of a single-speed drive's.
    enum tkePackage : int32_t {
        kePackageCustom = 0,
        kePackageCDROM,
        kePackageCDI,
        kePackageVideoCD,
        kePackageUnknown,
    };

    // What the family's counts, sizes and indexes answer when there is none.
    static constexpr uint32_t gknInvalid = 0xFFFFFFFF;

    static constexpr uint32_t gknRevisionMPEG1 = 1;
    static constexpr uint32_t gknRevisionMPEG2 = 2;

    static constexpr const char* gkszNone = "<None>";
    static constexpr const char* gkszUnknown = "<Unknown>";
    static constexpr const char* gkszTypeElementaryVideo = "Elementary Video";
    static constexpr const char* gkszTypeElementaryAudio = "Elementary Audio";
    static constexpr const char* gkszTypeMPEG1System = "MPEG-1 System";
    static constexpr const char* gkszTypeMPEG2Program = "MPEG-2 Program";
    static constexpr const char* gkszTypeMPEG2Transport = "MPEG-2 Transport";

    // Default settings that the caller owns; null for a type without a class.
    static KSCMPEGStreamSettings* NewByType(tkeType type);

    static const char* TypeToStr(tkeType type);
    static const char* PackageToStr(tkePackage package);

    // Ignores case. No text is the custom package.
    static tkePackage StrToPackage(const char* text);

    // 0 for a package without speeds.
    static uint32_t GetPackageSpeedMax(tkePackage package);

    // Answers the number of speeds on offer, or `gknInvalid` after filling too small an array.
    static uint32_t GetPackageSpeeds(uint32_t* speeds, uint32_t capacity, tkePackage package);

    // Every choice of package and speed, as zero-terminated texts with an empty one after the last.
    // Answers the bytes before that one, or 0 when fewer than 16 are free for some entry.
    static uint32_t GetPackageStrings(char* buffer, uint32_t size);

    ~KSCMPEGStreamSettings() override = default;

    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

    virtual boolean_t IsA(teKSClassID id) const;
    virtual teKSClassID GetClassID() const = 0;
    virtual tkeType GetType() const = 0;
    virtual boolean_t IsElementary() const = 0;
    virtual uint32_t GetMPEGRevision() const = 0;

    // A copy that the caller owns; null without memory.
    virtual KSCMPEGStreamSettings* Dup() const = 0;

    // The same class, and equal by that class's `operator==`.
    virtual boolean_t IsEqualTo(const KSCMPEGStreamSettings& other) const = 0;

    // Changes whatever the package prescribes, or answers FALSE and changes nothing. The concrete
    // classes take speed 0 as 1, here and in `IsPackage`.
    [[nodiscard]] virtual boolean_t SetPackage(tkePackage package, uint32_t speed);

    // Whether the values obey the package's rules, whichever package was set.
    virtual boolean_t IsPackage(tkePackage package, uint32_t speed) const = 0;

    virtual boolean_t IsConstrainedParameters() const = 0;
    virtual KSCMPEGBitRate CalculateBitRateMin() const = 0;
    virtual KSCMPEGBitRate CalculateBitRateMax() const = 0;

    // About the elementary streams described: the stream itself, or those that it multiplexes. `n`
    // counts from 0, and the answer is borrowed or null.
    virtual boolean_t ContainsSettingsOfType(tkeType type) const = 0;
    virtual const KSCMPEGStreamVideoSettings* GetNthVideoSettings(uint32_t n) const = 0;
    virtual const KSCMPEGStreamAudioSettings* GetNthAudioSettings(uint32_t n) const = 0;

    virtual void Printf(std::ostream& out) const;

    // In each class of the family these two cover that class's fields and those of its bases.
    bool operator==(const KSCMPEGStreamSettings& other) const;
    void Copy(const KSCMPEGStreamSettings& other) { *this = other; }

    // As in "CD-ROM 4x" and "Video-CD".
    [[nodiscard]] boolean_t SetPackageByString(const char* text);
    uint32_t GetPackageString(char* buffer, uint32_t size) const;

    tkePackage GetPackage() const { return m_ePackage; }
    uint32_t GetSpeed() const { return m_uSpeed; }

    // Of a multiplexed stream, the mux rate.
    const KSCMPEGBitRate& GetBitRate() const { return m_bitRate; }
    void SetBitRate(const KSCMPEGBitRate& rate) { m_bitRate = rate; }

    boolean_t GetCopyrightFlag() const { return m_bCopyright; }
    void SetCopyrightFlag(boolean_t flag) { m_bCopyright = flag; }

    // Only its low 31 bits are stored.
    uint32_t GetCopyrightNumber() const { return m_uCopyrightNumber; }
    void SetCopyrightNumber(uint32_t number) { m_uCopyrightNumber = number; }

    boolean_t GetOriginalFlag() const { return m_bOriginal; }
    void SetOriginalFlag(boolean_t flag) { m_bOriginal = flag; }

protected:
    // At single speed a disc delivers 75 sectors a second, of 2352 bytes with 2324 of them data.
    static constexpr uint32_t gknSectorDataSize = 2324;
    static constexpr uint32_t gknSectorDataRate = 75 * gknSectorDataSize * 8;
    static constexpr uint32_t gknSectorRawRate = 75 * 2352 * 8;

    static constexpr KSCMPEGBitRate gknCDIVideoRateMax = KSCMPEGBitRate::FromBps(5'000'000);
    static constexpr KSCMPEGBitRate gknElementaryRateMax = KSCMPEGBitRate::FromBps(15'000'000);

    static constexpr uint32_t SpeedOrSingle(uint32_t speed) { return speed == 0 ? 1 : speed; }

    // FALSE above the package's highest speed.
    static bool IsSpeedAllowed(tkePackage package, uint32_t speed);

    // `bitsPerSecond` times the speed, however high that is.
    static KSCMPEGBitRate RateAtSpeed(uint32_t bitsPerSecond, uint32_t speed);

    // `gkszUnknown` for a code beyond the table.
    static const char* TextOf(std::span<const char* const> texts, uint32_t code);

    // One line, in the unit that suits the rate.
    static void PrintRate(std::ostream& out, const char* label, const KSCMPEGBitRate& rate);

    // How a `Verify` answers FALSE: with `keErrorRange` and the reason, if it is to report.
    static boolean_t Reject(boolean_t report, const char* reason);

    // `IsEqualTo` of a concrete class.
    template <class Settings>
    static boolean_t IsSame(const Settings& self, const KSCMPEGStreamSettings& other) {
        return other.GetClassID() == self.GetClassID() &&
               self == static_cast<const Settings&>(other);
    }

    KSCMPEGStreamSettings() = default;
    KSCMPEGStreamSettings(const KSCMPEGStreamSettings&) = default;
    KSCMPEGStreamSettings& operator=(const KSCMPEGStreamSettings&) = default;

private:
    bool m_bCopyright = false;
    uint32_t m_uCopyrightNumber = 0;
    bool m_bOriginal = true;
    KSCMPEGBitRate m_bitRate;
    tkePackage m_ePackage = kePackageCustom;
    uint32_t m_uSpeed = 0;
};

// `Printf`; null prints nothing.
std::ostream& operator<<(std::ostream& out, const KSCMPEGStreamSettings* settings);
std::ostream& operator<<(std::ostream& out, const KSCMPEGStreamSettings& settings);
