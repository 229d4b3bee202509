#include "api/kstkencboards.h"

#include <cstdio>

#include "apiutil/kstkwrap.h"
#include "mpeg1enc/ksm1enc.h"
#include "mpeg2enc/ksm2enc.h"

namespace {

// The input of an MPEG-1 encoder; null for null.
KSCMPEG1Encoder::CVideoInput* InputOf(KSCMPEGEncoder* encoder) {
    return encoder ? &static_cast<KSCMPEG1Encoder*>(encoder)->GetVideoInput() : nullptr;
}

// The toolkit numbers the input's values as the input does.
template <class Public, class Internal>
Public AskInput(KSCMPEGEncoder* encoder, Internal (KSCMPEG1Encoder::CVideoInput::*getter)() const) {
    return encoder ? static_cast<Public>((InputOf(encoder)->*getter)()) : Public{};
}

unsigned short AddressOf(const KSCMPEGEncoder* encoder) {
    return encoder ? static_cast<const KSCMPEGBoardEncoder*>(encoder)->GetBoardAddress() : 0;
}

}  // namespace

// ---- KSTKCMPEG1Encoder ----

KSTKCMPEG1Encoder::KSTKCMPEG1Encoder() : KSTKCMPEGEncoder(kclNewOrFail<KSCMPEG1Encoder>()) {}

boolean_t KSTKCMPEG1Encoder::ISAPort(unsigned short port) {
    return CheckEncoder() && GetEncoder()->ISAPort(port);
}

unsigned short KSTKCMPEG1Encoder::GetBoardAddress() const {
    return AddressOf(GetEncoder());
}

boolean_t KSTKCMPEG1Encoder::SetInputPort(tePort port) {
    return CheckEncoder() &&
           InputOf(GetEncoder())->SetPort(static_cast<KSCMPEG1Encoder::CVideoInput::tePort>(port));
}

boolean_t KSTKCMPEG1Encoder::SetStandard(teStandard standard) {
    return CheckEncoder() &&
           InputOf(GetEncoder())
               ->SetStandard(static_cast<KSCMPEG1Encoder::CVideoInput::teStandard>(standard));
}

boolean_t KSTKCMPEG1Encoder::SetDevice(teDevice device) {
    return CheckEncoder() &&
           InputOf(GetEncoder())
               ->SetDevice(static_cast<KSCMPEG1Encoder::CVideoInput::teDevice>(device));
}

boolean_t KSTKCMPEG1Encoder::SetFilm(boolean_t film) {
    return CheckEncoder() && InputOf(GetEncoder())->SetFilm(film);
}

KSTKCMPEG1Encoder::tePort KSTKCMPEG1Encoder::GetPort() const {
    return AskInput<tePort>(GetEncoder(), &KSCMPEG1Encoder::CVideoInput::GetPort);
}

KSTKCMPEG1Encoder::teStandard KSTKCMPEG1Encoder::GetStandard() const {
    return AskInput<teStandard>(GetEncoder(), &KSCMPEG1Encoder::CVideoInput::GetStandard);
}

KSTKCMPEG1Encoder::teDevice KSTKCMPEG1Encoder::GetDevice() const {
    return AskInput<teDevice>(GetEncoder(), &KSCMPEG1Encoder::CVideoInput::GetDevice);
}

boolean_t KSTKCMPEG1Encoder::IsFilm() const {
    return AskInput<boolean_t>(GetEncoder(), &KSCMPEG1Encoder::CVideoInput::IsFilm);
}

boolean_t KSTKCMPEG1Encoder::Is50Hz() const {
    return AskInput<boolean_t>(GetEncoder(), &KSCMPEG1Encoder::CVideoInput::Is50Hz);
}

boolean_t KSTKCMPEG1Encoder::IsBlackAndWhite() const {
    return AskInput<boolean_t>(GetEncoder(), &KSCMPEG1Encoder::CVideoInput::IsBlackAndWhite);
}

boolean_t KSTKCMPEG1Encoder::LoadSettings() {
    return CheckEncoder() && InputOf(GetEncoder())->LoadSettings();
}

void ShowDeviceAddress(KSTKCMPEG1Encoder* encoder) {
    constexpr unsigned int lastOffset = 7;
    if (!encoder)
        return;
    const unsigned int address = encoder->GetBoardAddress();
    std::printf("ISA Addresses [0x%4x - 0x%4x]\n", address, address + lastOffset);
}

// ---- KSTKCMPEG2Encoder ----

KSTKCMPEG2Encoder::KSTKCMPEG2Encoder() : KSTKCMPEGEncoder(kclNewOrFail<KSCMPEG2Encoder>()) {}

boolean_t KSTKCMPEG2Encoder::EISASlot(unsigned int slot) {
    return CheckEncoder() && GetEncoder()->EISASlot(slot);
}

unsigned short KSTKCMPEG2Encoder::GetBoardAddress() const {
    return AddressOf(GetEncoder());
}
