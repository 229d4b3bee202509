// What the settings of all elementary streams share.
#pragma once

#include "common/ksmpgset.h"
#include "common/ksmpgtime.h"

// A stream's id and its buffer in the system target decoder. Also an entry of a system header.
class KSCMPEGStreamElementarySTDSettings {
public:
    static constexpr uint32_t gknStreamIDNone = 0xFFFFFFFF;

    // The standard's name for a stream_id in that MPEG revision. Answers the characters stored.
    static uint32_t StreamIDToStr(char* buffer, uint32_t size, uint32_t streamID,
                                  uint32_t revision);

    KSCMPEGStreamElementarySTDSettings() = default;
    KSCMPEGStreamElementarySTDSettings(const KSCMPEGStreamElementarySTDSettings&) = default;
    KSCMPEGStreamElementarySTDSettings& operator=(const KSCMPEGStreamElementarySTDSettings& other);
    virtual ~KSCMPEGStreamElementarySTDSettings() = default;

    // Sets the id through `SetStreamID`.
    void Copy(const KSCMPEGStreamElementarySTDSettings& other);

    // Compares the sizes in units, and not their scale.
    bool operator==(const KSCMPEGStreamElementarySTDSettings& other) const;

    uint32_t GetStreamID() const { return m_uStreamID; }
    virtual void SetStreamID(uint32_t id) { m_uStreamID = id; }

    // STD_buffer_scale. Changing it keeps the counts of units, and so changes the sizes in bytes.
    boolean_t GetSTDBufferScale() const { return m_bScale; }
    void SetSTDBufferScale(boolean_t scale) { m_bScale = scale; }
    uint32_t GetSTDBufferSizeScaleFactor() const { return m_bScale ? 1024 : 128; }

    // In bytes, rounded down to whole units. Setting the size raises a smaller bound.
    uint32_t GetSTDBufferSize() const { return m_uSize * GetSTDBufferSizeScaleFactor(); }
    void SetSTDBufferSize(uint32_t bytes);
    uint32_t GetSTDBufferSizeBound() const { return m_uBound * GetSTDBufferSizeScaleFactor(); }
    void SetSTDBufferSizeBound(uint32_t bytes) { m_uBound = bytes / GetSTDBufferSizeScaleFactor(); }

    // As the headers code them; neither setter touches the other value.
    uint32_t GetSTDBufferSizeUnits() const { return m_uSize; }
    void SetSTDBufferSizeUnits(uint32_t units) { m_uSize = units; }
    uint32_t GetSTDBufferSizeBoundUnits() const { return m_uBound; }
    void SetSTDBufferSizeBoundUnits(uint32_t units) { m_uBound = units; }

private:
    uint32_t m_uStreamID = gknStreamIDNone;
    bool m_bScale = true;
    uint32_t m_uSize = 0;
    uint32_t m_uBound = 0;
};

class KSCMPEGStreamElementarySettings : public KSCMPEGStreamSettings,
                                        public KSCMPEGStreamElementarySTDSettings {
public:
    // The stream_type of ISO 13818-1.
    enum tkeElementaryStreamType : int32_t {
        keStreamTypeMPEG1Video = 1,
        keStreamTypeMPEG2Video = 2,
        keStreamTypeMPEG1Audio = 3,
        keStreamTypeMPEG2Audio = 4,
        keStreamTypePrivatePES = 6,
        keStreamTypeUserPrivate = 0x80,  // and all above
    };

    // Default settings that the caller owns; null when no class describes such a stream.
    static KSCMPEGStreamElementarySettings* NewByType(tkeType type);
    static KSCMPEGStreamElementarySettings* NewByStreamID(uint32_t streamID);
    static KSCMPEGStreamElementarySettings* NewByStreamType(tkeElementaryStreamType streamType);

    // Null for null and for a multiplexed stream's settings.
    static KSCMPEGStreamElementarySettings* TypeSafeDownCast(KSCMPEGStreamSettings* settings);
    static const KSCMPEGStreamElementarySettings* TypeSafeDownCast(
        const KSCMPEGStreamSettings* settings);

    // The scale of the STD buffer is not among the words.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

    boolean_t IsA(teKSClassID id) const override;
    boolean_t IsElementary() const override { return TRUE; }
    KSCMPEGStreamElementarySettings* Dup() const override = 0;
    boolean_t ContainsSettingsOfType(tkeType type) const override { return type == GetType(); }
    const KSCMPEGStreamVideoSettings* GetNthVideoSettings(uint32_t n) const override;
    const KSCMPEGStreamAudioSettings* GetNthAudioSettings(uint32_t n) const override;
    void Printf(std::ostream& out) const override;

    // An id outside the class's range is folded into it.
    void SetStreamID(uint32_t id) override;

    // The duration of one access unit in whole ticks, so not one to add up.
    virtual KSCMPEGTime GetSTCTicksPerFrame() const = 0;

    // In bytes: the STD buffer that the stream needs, the largest that a constrained system
    // parameter stream may give it, and the buffer of the stream's own verifier.
    virtual uint32_t GetSTDBufferSizeNominal() const = 0;
    virtual uint32_t GetSTDBufferSizeCSPS() const = 0;
    virtual uint32_t GetBufferingVerifierBufferSize() const = 0;

    virtual tkeElementaryStreamType GetElementaryStreamType() const = 0;

    // The range of ids belongs to the class, and is neither compared nor copied.
    bool operator==(const KSCMPEGStreamElementarySettings& other) const;
    void Copy(const KSCMPEGStreamElementarySettings& other);

    uint32_t GetStreamName(char* buffer, uint32_t size) const;

    uint32_t GetStreamIDMin() const { return m_uStreamIDMin; }
    uint32_t GetStreamIDMax() const { return m_uStreamIDMax; }
    uint32_t GetNumStreamIDs() const { return m_uStreamIDMax - m_uStreamIDMin + 1; }

    uint32_t GetPID() const { return m_uPID; }
    void SetPID(uint32_t pid) { m_uPID = pid; }

    // The stream is made of whole PES packets rather than raw data.
    boolean_t IsPES() const { return m_bPES; }
    void SetPES(boolean_t pes) { m_bPES = pes; }

    // How far into a file a reader looks for a stream's first header.
    static constexpr uint32_t gknLeadingBytesMax = 32 << 20;

    // The bytes of a file before the stream's first header, which a reader passes over: the end of
    // a cut recording's group of pictures. Copied, but neither among the words nor compared.
    uint64_t GetLeadingBytes() const { return m_uLeadingBytes; }
    void SetLeadingBytes(uint64_t bytes) { m_uLeadingBytes = bytes; }

protected:
    // The two ends of the range may come in either order. The stream gets the lower.
    KSCMPEGStreamElementarySettings(uint32_t lowestID, uint32_t highestID);
    KSCMPEGStreamElementarySettings(const KSCMPEGStreamElementarySettings&) = default;
    KSCMPEGStreamElementarySettings& operator=(const KSCMPEGStreamElementarySettings& other);

    // The size and the bound together, in bytes.
    void FixSTDBuffer(uint32_t bytes);
    bool IsSTDBufferFixedAt(uint32_t bytes) const;

private:
    const uint32_t m_uStreamIDMin;
    const uint32_t m_uStreamIDMax;
    uint32_t m_uPID = 0;
    bool m_bPES = false;
    uint64_t m_uLeadingBytes = 0;
};
