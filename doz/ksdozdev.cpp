/*
 * Owns the chip array, the FIFO and the collector of an encoder board, and picks the model class
 * that fits the settings and the number of chips. `I_KSCMPEGVideoEncoderDevice` has to run first:
 * it resets the chips, makes the FIFO and installs the model. `EvInitialize` then adds the
 * collector, which is built on that FIFO, before the base class initializes the rest. Model and
 * collector hold pointers into the device, so they must not outlive it.
 */
#include "common/ksdozdev.h"

#include <algorithm>

#include "common/ksalloc.h"
#include "common/ksdozauth.h"
#include "common/ksdozbcast.h"
#include "common/kserror.h"
#include "common/ksvidcollector.h"

namespace {

using Model = std::unique_ptr<KSCMPEGVideoEncoderDOZ>;

// Entries of the array count, whether or not their chips have answered.
template <class Class>
Model NewModel(KSCDeviceRO4000::CArray* chips, size_t chipsNeeded) {
    // Checked before the model is made, so too small a board is refused without allocating
    // anything.
    if (chips->GetCount() < chipsNeeded)
        return kclFailNull(keErrorUnsupported);
    return kclNew<Class>(chips);
}

Model NewMPEG2Model(const KSCMPEGStreamVideoSettings& settings, KSCDeviceRO4000::CArray* chips) {
    constexpr size_t all = gkaChipIDMapMPEG2.size();
    switch (settings.GetPictureRate()) {
    case KSCMPEGClock::kePictureRate29_97:
        // One chip fewer is enough at 29.97, in line with the ids that `ChipIDsFor` gives. The
        // same class serves 23.976, but with the full set.
        return NewModel<KSCMPEGVideoEncoderDOZ4700>(chips, all - 1);
    case KSCMPEGClock::kePictureRate23_976:
        return NewModel<KSCMPEGVideoEncoderDOZ4700>(chips, all);
    case KSCMPEGClock::kePictureRate25:
        return NewModel<KSCMPEGVideoEncoderDOZ4710>(chips, all);
    default:
        return kclFailNull(keErrorRange);
    }
}

Model NewBySettings(const KSCMPEGStreamVideoSettings& settings, boolean_t mpeg2,
                    KSCDeviceRO4000::CArray* chips) {
    if (mpeg2)
        return NewMPEG2Model(settings, chips);
    switch (settings.GetResolution()) {
    case KSCMPEGStreamVideoSettings::keResolutionSIF:
        // A board too small for all the roles falls back to a one-chip model; with enough chips,
        // SIF gets the multi-chip one.
        if (chips->GetCount() < doz::gknRoles)
            return NewModel<KSCMPEGVideoEncoderRAZ4500>(chips, 1);
        return NewModel<KSCMPEGVideoEncoderDOV4550>(chips, doz::gknRoles);
    case KSCMPEGStreamVideoSettings::keResolutionHalf:
        return NewModel<KSCMPEGVideoEncoderDOR4400>(chips, doz::gknRoles);
    case KSCMPEGStreamVideoSettings::keResolutionFull:
        if (settings.IsPAL())
            return NewModel<KSCMPEGVideoEncoderDOZ4760>(chips, gkaChipIDMap4760.size());
        return NewModel<KSCMPEGVideoEncoderDOZ4750>(chips, gkaChipIDMap4750.size());
    default:
        return nullptr;
    }
}

}  // namespace

// ---- The FIFO ----

void KSCMPEGVideoEncoderDevice::CEncodeFIFO::Reset() {
    KSCMPEGStreamEncoderFIFO::Reset();
    m_pBoard->FIFOReset();
    // The size is asked for after the board's reset, so it describes the FIFO as it now stands.
    m_uSize = m_pBoard->FIFOSizeGet();
}

boolean_t KSCMPEGVideoEncoderDevice::CEncodeFIFO::Read(void* data, uint32_t count) {
    // Reads the full `count` without looking at the fullness, so the caller must already know that
    // this much is waiting.
    m_pBoard->EncodeFIFORead(data, count);
    return TRUE;
}

int KSCMPEGVideoEncoderDevice::CEncodeFIFO::ReadPartial(void* data, uint32_t count) {
    // Asking for 500 with 200 waiting reads 200 and returns 200; an empty FIFO gives 0.
    count = std::min(count, Fullness());
    m_pBoard->EncodeFIFORead(data, count);
    return static_cast<int>(count);
}

// ---- The device ----

KSCMPEGVideoEncoderDevice::KSCMPEGVideoEncoderDevice(CVideoDeviceInterface* board,
                                                     uint32_t chipCount, const uint32_t* deviceIDs,
                                                     KSCMPEGStream* stream, uint32_t chunk)
    : KSCMPEGStreamEncoderDevice(stream),
      m_pBoard(board),
      m_pChips(kclNew<KSCDeviceRO4000::CArray>(chipCount, board, deviceIDs)),
      m_uChunk(chunk) {}

// The collector and the model go before the FIFO and the chips that they point at.
KSCMPEGVideoEncoderDevice::~KSCMPEGVideoEncoderDevice() {
    SetCollector(nullptr);
    SetEncoder(nullptr);
}

boolean_t KSCMPEGVideoEncoderDevice::I_KSCMPEGVideoEncoderDevice(
    const KSCMPEGStreamVideoSettings& settings, boolean_t mpeg2) {
    // The constructor cannot return an error, so a failed allocation of the array is reported
    // here.
    if (!m_pChips)
        return kclFail(keErrorNoMemory);
    if (!m_pChips->Reset())
        return FALSE;
    // Made once and kept when the settings change; only a new FIFO is reset at this point.
    if (!m_pFIFO) {
        m_pFIFO = kclNew<CEncodeFIFO>(m_pBoard);
        if (!m_pFIFO)
            return kclFail(keErrorNoMemory);
        m_pFIFO->Reset();
    }
    // Replaces any earlier model. The new one gets a plain pointer to the chip array, which stays
    // owned by the device.
    SetEncoder(NewBySettings(settings, mpeg2, m_pChips.get()));
    return GetModel() || kclFail(keErrorNoMemory);
}

boolean_t KSCMPEGVideoEncoderDevice::Reset() {
    // Without a chip array there is nothing to reset, and that counts as success.
    return !m_pChips || m_pChips->Reset();
}

boolean_t KSCMPEGVideoEncoderDevice::EvInitialize() {
    // An existing collector is kept, so initializing again does not build a second one.
    if (!GetCollector())
        SetCollector(kclNew<KSCMPEGVideoEncoderCollector>(GetStream(), GetFIFO(), m_uChunk));
    return GetCollector() ? KSCMPEGStreamEncoderDevice::EvInitialize() : kclFail(keErrorNoMemory);
}
