// The settings of MPEG-2 program streams and transport streams (ISO 13818-1).
#pragma once

#include "common/ksmpgau.h"
#include "common/ksmpgsyshdr.h"
#include "common/ksmpgsysset.h"
#include "common/kstspacket.h"

class KSCMPEGStreamSystemMPEG2Settings : public KSCMPEGStreamSystemSettings {
public:
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;
    boolean_t IsA(teKSClassID id) const override;
    uint32_t GetMPEGRevision() const override;

    // Only custom and CD-ROM.
    boolean_t SetPackage(tkePackage package, uint32_t speed) override;
    boolean_t IsPackage(tkePackage package, uint32_t speed) const override;

    bool operator==(const KSCMPEGStreamSystemMPEG2Settings& other) const;
    void Copy(const KSCMPEGStreamSystemMPEG2Settings& other) { *this = other; }

    // The settings only carry these three; a multiplexer gives them their meaning.
    uint32_t GetMPEG2Parameter() const { return m_uMPEG2Parameter; }
    void SetMPEG2Parameter(uint32_t value) { m_uMPEG2Parameter = value; }
    boolean_t GetMPEG2Flag() const { return m_bMPEG2Flag; }
    void SetMPEG2Flag(boolean_t flag) { m_bMPEG2Flag = flag; }
    const KSCMPEGAUType& GetMPEG2AccessUnits() const { return m_accessUnits; }
    void SetMPEG2AccessUnits(const KSCMPEGAUType& kinds) { m_accessUnits = kinds; }

protected:
    KSCMPEGStreamSystemMPEG2Settings();
    KSCMPEGStreamSystemMPEG2Settings(const KSCMPEGStreamSystemMPEG2Settings&) = default;
    KSCMPEGStreamSystemMPEG2Settings& operator=(const KSCMPEGStreamSystemMPEG2Settings&) = default;

private:
    uint32_t m_uMPEG2Parameter = 0;
    bool m_bMPEG2Flag = false;
    KSCMPEGAUType m_accessUnits;
};

// New settings have packs and packets of variable size, no mux rate and no streams.
class KSCMPEGStreamMPEG2ProgramSettings : public KSCMPEGStreamSystemMPEG2Settings {
public:
    KSCMPEGStreamMPEG2ProgramSettings();

    // Reading ends with `UpdateSystemInfo`.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override { return keClassMPEGStreamMPEG2ProgramSettings; }
    tkeType GetType() const override { return keTypeMPEG2Program; }
    KSCMPEGStreamMPEG2ProgramSettings* Dup() const override;
    boolean_t IsEqualTo(const KSCMPEGStreamSettings& other) const override;
    boolean_t IsPackage(tkePackage package, uint32_t speed) const override;
    boolean_t IsConstrainedParameters() const override;
    void Printf(std::ostream& out) const override;
    uint32_t GetSystemLayerOverhead() const override;
    void SetCDROMPack() override;
    boolean_t IsCDROMPack() const override;
    void UpdateSystemInfo() override { m_header.UpdateFrom(this); }

    bool operator==(const KSCMPEGStreamMPEG2ProgramSettings& other) const;
    void Copy(const KSCMPEGStreamMPEG2ProgramSettings& other) { *this = other; }

    // The smallest packet, in bytes, of a constrained system parameter stream at this mux rate.
    uint32_t GetCSPSPacketSizeMin() const;

    KSCMPEGSystemHeaderSettings& GetSystemHeader() { return m_header; }
    const KSCMPEGSystemHeaderSettings& GetSystemHeader() const { return m_header; }

    // Whether the stream has a program stream directory.
    boolean_t GetDirectoryFlag() const { return m_bDirectory; }
    void SetDirectoryFlag(boolean_t flag) { m_bDirectory = flag; }

private:
    KSCMPEGSystemHeaderSettings m_header;
    bool m_bDirectory = false;
};

// Always describes one program. The pack size is that of a transport packet.
class KSCMPEGStreamMPEG2TransportSettings : public KSCMPEGStreamSystemMPEG2Settings {
public:
    static constexpr uint32_t gknPacketSize = gknTransportPacketSize;
    static constexpr uint8_t gknSyncByte = 0x47;

    KSCMPEGStreamMPEG2TransportSettings();

    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;
    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override { return keClassMPEGStreamMPEG2TransportSettings; }
    tkeType GetType() const override { return keTypeMPEG2Transport; }
    KSCMPEGStreamMPEG2TransportSettings* Dup() const override;
    boolean_t IsEqualTo(const KSCMPEGStreamSettings& other) const override;
    void Printf(std::ostream& out) const override;
    uint32_t GetSystemLayerOverhead() const override;

    // A transport stream has neither packs nor a system header.
    boolean_t IsConstrainedParameters() const override { return FALSE; }
    void SetCDROMPack() override {}
    boolean_t IsCDROMPack() const override { return FALSE; }
    void UpdateSystemInfo() override {}

    bool operator==(const KSCMPEGStreamMPEG2TransportSettings& other) const;
    void Copy(const KSCMPEGStreamMPEG2TransportSettings& other) { *this = other; }

    uint32_t GetTransportStreamID() const { return m_uTransportStreamID; }
    void SetTransportStreamID(uint32_t id) { m_uTransportStreamID = id; }
    uint8_t GetSyncByte() const { return m_uSyncByte; }
    void SetSyncByte(uint8_t value) { m_uSyncByte = value; }
    uint32_t GetNetworkPID() const { return m_uNetworkPID; }
    void SetNetworkPID(uint32_t pid) { m_uNetworkPID = pid; }

    uint32_t GetNumPrograms() const { return 1; }
    uint32_t GetProgramNumber() const { return m_uProgramNumber; }
    void SetProgramNumber(uint32_t number) { m_uProgramNumber = number; }
    uint32_t GetProgramMapPID() const { return m_uProgramMapPID; }
    void SetProgramMapPID(uint32_t pid) { m_uProgramMapPID = pid; }
    uint32_t GetPCRPID() const { return m_uPCRPID; }
    void SetPCRPID(uint32_t pid) { m_uPCRPID = pid; }

private:
    uint32_t m_uTransportStreamID = 999;
    uint8_t m_uSyncByte = gknSyncByte;
    uint32_t m_uNetworkPID = 0;
    uint32_t m_uProgramNumber = 0x303;
    uint32_t m_uProgramMapPID = 0x1D0;
    uint32_t m_uPCRPID = 0;
};
