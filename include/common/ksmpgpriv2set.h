// The settings of private_stream_2, whose content is the application's own.
#pragma once

#include "common/ksmpgelemset.h"

// Of the packages, only custom and CD-ROM can carry such a stream.
class KSCMPEGStreamPrivate2Settings : public KSCMPEGStreamElementarySettings {
public:
    static constexpr uint32_t gknPIDDefault = 483;
    static constexpr uint32_t gknSTDBufferSize = 4096;

    KSCMPEGStreamPrivate2Settings();

    boolean_t IsA(teKSClassID id) const override;
    // `IsSame` compares this id before its downcast, so no other settings class may answer the
    // same one.
    teKSClassID GetClassID() const override { return keClassMPEGStreamPrivate2Settings; }
    tkeType GetType() const override { return keTypePrivate2; }
    // A settings list reports the highest revision among its entries, so this stream never raises
    // that of a multiplex.
    uint32_t GetMPEGRevision() const override { return gknRevisionMPEG1; }
    KSCMPEGStreamPrivate2Settings* Dup() const override;
    boolean_t IsEqualTo(const KSCMPEGStreamSettings& other) const override;
    boolean_t SetPackage(tkePackage package, uint32_t speed) override;
    boolean_t IsPackage(tkePackage package, uint32_t speed) const override;
    // Unconditional, so in a list, where every entry must agree, the other streams decide.
    boolean_t IsConstrainedParameters() const override { return TRUE; }
    // One unit rather than zero, whatever rate is stored.
    KSCMPEGBitRate CalculateBitRateMin() const override { return KSCMPEGBitRate::FromUnits(1); }
    KSCMPEGBitRate CalculateBitRateMax() const override { return gknElementaryRateMax; }
    // The content has no frames, so the time is zero; check before dividing by it.
    KSCMPEGTime GetSTCTicksPerFrame() const override { return {}; }
    // This size and the next two are one constant, independent of package and speed.
    uint32_t GetSTDBufferSizeNominal() const override { return gknSTDBufferSize; }
    uint32_t GetSTDBufferSizeCSPS() const override { return gknSTDBufferSize; }
    uint32_t GetBufferingVerifierBufferSize() const override { return gknSTDBufferSize; }
    tkeElementaryStreamType GetElementaryStreamType() const override;
};
