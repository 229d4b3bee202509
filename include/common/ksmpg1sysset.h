// The settings of an MPEG-1 system stream (ISO 11172-1).
#pragma once

#include "common/ksmpgsyshdr.h"
#include "common/ksmpgsysset.h"

// New settings have CD-ROM packs, no mux rate and no streams.
class KSCMPEGStreamMPEG1SystemSettings : public KSCMPEGStreamSystemSettings {
public:
    KSCMPEGStreamMPEG1SystemSettings();

    // Reading ends with `UpdateSystemInfo`.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override { return keClassMPEGStreamMPEG1SystemSettings; }
    tkeType GetType() const override { return keTypeMPEG1System; }
    uint32_t GetMPEGRevision() const override;
    KSCMPEGStreamMPEG1SystemSettings* Dup() const override;
    boolean_t IsEqualTo(const KSCMPEGStreamSettings& other) const override;
    boolean_t IsPackage(tkePackage package, uint32_t speed) const override;
    boolean_t IsConstrainedParameters() const override;
    void Printf(std::ostream& out) const override;
    uint32_t GetSystemLayerOverhead() const override;
    void SetCDROMPack() override;
    boolean_t IsCDROMPack() const override;
    void UpdateSystemInfo() override { m_header.UpdateFrom(this); }

    // Video-CD and CD-I leave exactly one video and one audio stream: the first of each, or a new
    // one, made to fit the disc.
    boolean_t SetPackage(tkePackage package, uint32_t speed) override;

    bool operator==(const KSCMPEGStreamMPEG1SystemSettings& other) const;
    void Copy(const KSCMPEGStreamMPEG1SystemSettings& other) { *this = other; }

    // The smallest packet, in bytes, of a constrained system parameter stream at this mux rate.
    uint32_t GetCSPSPacketSizeMin() const;

    KSCMPEGSystemHeaderSettings& GetSystemHeader() { return m_header; }
    const KSCMPEGSystemHeaderSettings& GetSystemHeader() const { return m_header; }

    // Set by the Video-CD and CD-I packages, and otherwise only carried for a multiplexer.
    boolean_t GetMPEG1Flag() const { return m_bMPEG1Flag; }
    void SetMPEG1Flag(boolean_t flag) { m_bMPEG1Flag = flag; }

private:
    void SetDiscGeometry();
    bool SetDiscStreams(tkePackage package, uint32_t speed);
    [[nodiscard]] boolean_t SetDiscPackage(tkePackage package, uint32_t speed);
    bool IsDiscFormat(uint32_t speed) const;

    KSCMPEGSystemHeaderSettings m_header;
    bool m_bMPEG1Flag = false;
};
