#include "common/kssaa7151b.h"

#include <algorithm>

#include "common/kserror.h"
#include "common/ksformat.h"

namespace {

// Bits of the image, both included.
struct trField {
    uint32_t first;
    uint32_t last;
};

constexpr trField Field(uint32_t subaddress, uint32_t lowestBit, uint32_t width) {
    const uint32_t first = 8 * subaddress + lowestBit;
    return {first, first + width - 1};
}

constexpr trField gkIncrementalDelay = Field(0x00, 0, 8);
constexpr trField gkApertureFactor = Field(0x06, 0, 2);
constexpr trField gkCoring = Field(0x06, 2, 1);
constexpr trField gkBandFilterOff = Field(0x06, 3, 1);
constexpr trField gkCenterFrequency = Field(0x06, 4, 2);
constexpr trField gkPreEmphasis = Field(0x06, 6, 1);
constexpr trField gkChromaTrap = Field(0x06, 7, 1);
constexpr trField gkHue = Field(0x07, 0, 8);
constexpr trField gkColorStandard = Field(0x08, 5, 3);
constexpr trField gkLoopTimeConstant = Field(0x09, 5, 2);
constexpr trField gkChromaAmpFactor = Field(0x0C, 0, 4);
constexpr trField gkChromaGainLoop = Field(0x0C, 4, 1);
constexpr trField gkSwitches = Field(0x0C, 5, 2);
constexpr trField gkKillColorOff = Field(0x0D, 7, 1);
constexpr trField gkVTR = Field(0x0F, 3, 1);
constexpr trField gkAutoFieldDetect = Field(0x0F, 7, 1);
constexpr trField gkVertNoiseReduxMode = Field(0x12, 4, 2);

void Store(KSCDeviceSAA7151B::CSettings& image, trField field, uint32_t value) {
    image.BitsSet(field.first, field.last, value);
}

uint32_t Fetch(const KSCDeviceSAA7151B::CSettings& image, trField field) {
    return image.BitsGet(field.first, field.last);
}

constexpr int gknHueStepsPerHalfTurn = 128;

// The highest hue that the register holds, in whole degrees.
constexpr int gknHueHighest = 178;

int HueSteps(const KSCDeviceSAA7151B::CSettings& image) {
    return static_cast<int8_t>(image.GetHUEC());
}

void StoreHueSteps(KSCDeviceSAA7151B::CSettings& image, int steps) {
    image.SetHUEC(static_cast<uint8_t>(std::clamp<int>(steps, INT8_MIN, INT8_MAX)));
}

constexpr const char* gkaChromaGains[KSCDeviceSAA7151B::CSettings::GetChromaAmpFactorMax() + 1] = {
    "-6.0", "-4.5", "-3.0", "-1.5", "0.0",  "1.5",  "3.0",  "4.7",
    "6.4",  "8.1",  "9.8",  "11.4", "13.1", "14.8", "16.5", "17.0"};

struct trFiltering {
    KSCDeviceSAA7151B::CSettings::teFilteringLevel level;
    KSCDeviceSAA7151B::CSettings::teApertureFactor aperture;
    KSCDeviceSAA7151B::CSettings::teCenterFrequency center;
};

constexpr trFiltering gkaFilterings[] = {
    {KSCDeviceSAA7151B::CSettings::keFiltering1, KSCDeviceSAA7151B::CSettings::keAperture0,
     KSCDeviceSAA7151B::CSettings::keCenter3},
    {KSCDeviceSAA7151B::CSettings::keFiltering2, KSCDeviceSAA7151B::CSettings::keAperture1,
     KSCDeviceSAA7151B::CSettings::keCenter3},
    {KSCDeviceSAA7151B::CSettings::keFiltering3, KSCDeviceSAA7151B::CSettings::keAperture2,
     KSCDeviceSAA7151B::CSettings::keCenter3},
    {KSCDeviceSAA7151B::CSettings::keFiltering4, KSCDeviceSAA7151B::CSettings::keAperture3,
     KSCDeviceSAA7151B::CSettings::keCenter3},
    {KSCDeviceSAA7151B::CSettings::keFiltering5, KSCDeviceSAA7151B::CSettings::keAperture3,
     KSCDeviceSAA7151B::CSettings::keCenter2},
};

}  // namespace

// ---- Luminance ----

void KSCDeviceSAA7151B::CSettings::ApertureFactor(teApertureFactor factor) {
    Store(*this, gkApertureFactor, factor);
}

KSCDeviceSAA7151B::CSettings::teApertureFactor KSCDeviceSAA7151B::CSettings::GetApertureFactor()
    const {
    return static_cast<teApertureFactor>(Fetch(*this, gkApertureFactor));
}

void KSCDeviceSAA7151B::CSettings::CenterFrequency(teCenterFrequency frequency) {
    Store(*this, gkCenterFrequency, frequency);
}

KSCDeviceSAA7151B::CSettings::teCenterFrequency KSCDeviceSAA7151B::CSettings::GetCenterFrequency()
    const {
    return static_cast<teCenterFrequency>(Fetch(*this, gkCenterFrequency));
}

void KSCDeviceSAA7151B::CSettings::PreEmphasis(boolean_t on) {
    Store(*this, gkPreEmphasis, on != FALSE);
}

boolean_t KSCDeviceSAA7151B::CSettings::IsPreEmphasis() const {
    return Fetch(*this, gkPreEmphasis);
}

boolean_t KSCDeviceSAA7151B::CSettings::SetFilteringLevel(teFilteringLevel level) {
    for (const trFiltering& filtering : gkaFilterings) {
        if (filtering.level == level) {
            ApertureFactor(filtering.aperture);
            CenterFrequency(filtering.center);
            PreEmphasis(FALSE);
            return TRUE;
        }
    }
    return kclFail(keErrorRange);
}

void KSCDeviceSAA7151B::CSettings::Coring(boolean_t on) {
    Store(*this, gkCoring, on != FALSE);
}

boolean_t KSCDeviceSAA7151B::CSettings::IsCoring() const {
    return Fetch(*this, gkCoring);
}

void KSCDeviceSAA7151B::CSettings::ChromaTrap(boolean_t on) {
    Store(*this, gkChromaTrap, on != FALSE);
}

boolean_t KSCDeviceSAA7151B::CSettings::IsChromaTrap() const {
    return Fetch(*this, gkChromaTrap);
}

void KSCDeviceSAA7151B::CSettings::BandFilter(boolean_t on) {
    Store(*this, gkBandFilterOff, on == FALSE);
}

boolean_t KSCDeviceSAA7151B::CSettings::IsBandFilter() const {
    return !Fetch(*this, gkBandFilterOff);
}

void KSCDeviceSAA7151B::CSettings::VertNoiseReduxMode(teVertNoiseReduxMode mode) {
    Store(*this, gkVertNoiseReduxMode, mode);
}

KSCDeviceSAA7151B::CSettings::teVertNoiseReduxMode
KSCDeviceSAA7151B::CSettings::GetVertNoiseReduxMode() const {
    return static_cast<teVertNoiseReduxMode>(Fetch(*this, gkVertNoiseReduxMode));
}

// ---- Hue ----

void KSCDeviceSAA7151B::CSettings::SetHUEC(uint32_t value) {
    Store(*this, gkHue, value);
}

uint32_t KSCDeviceSAA7151B::CSettings::GetHUEC() const {
    return Fetch(*this, gkHue);
}

void KSCDeviceSAA7151B::CSettings::HueControl(int degrees) {
    const int limited =
        degrees >= gknHueHighest ? GetHueControlMax() : std::max(degrees, GetHueControlMin());
    StoreHueSteps(*this, limited * gknHueStepsPerHalfTurn / GetHueControlMax());
}

int KSCDeviceSAA7151B::CSettings::GetHueControl() const {
    return HueSteps(*this) * GetHueControlMax() / gknHueStepsPerHalfTurn;
}

void KSCDeviceSAA7151B::CSettings::HueControlUp() {
    StoreHueSteps(*this, HueSteps(*this) + 1);
}

void KSCDeviceSAA7151B::CSettings::HueControlDown() {
    StoreHueSteps(*this, HueSteps(*this) - 1);
}

// ---- Chrominance ----

uint32_t KSCDeviceSAA7151B::CSettings::AMPFLimit(uint32_t factor) {
    return std::min(factor, GetChromaAmpFactorMax());
}

void KSCDeviceSAA7151B::CSettings::ChromaAmpFactor(uint32_t factor) {
    Store(*this, gkChromaAmpFactor, AMPFLimit(factor));
}

void KSCDeviceSAA7151B::CSettings::ChromaAmpFactorUp() {
    ChromaAmpFactor(GetChromaAmpFactor() + 1);
}

void KSCDeviceSAA7151B::CSettings::ChromaAmpFactorDown() {
    if (GetChromaAmpFactor() > GetChromaAmpFactorMin())
        ChromaAmpFactor(GetChromaAmpFactor() - 1);
}

uint32_t KSCDeviceSAA7151B::CSettings::GetChromaAmpFactor() const {
    return Fetch(*this, gkChromaAmpFactor);
}

uint32_t KSCDeviceSAA7151B::CSettings::ChromaAmpFactorToStr(char* text, uint32_t size,
                                                            uint32_t factor,
                                                            boolean_t withUnit) const {
    return kclFormat(text, size, "%s%s", gkaChromaGains[AMPFLimit(factor)], withUnit ? " dB" : "");
}

void KSCDeviceSAA7151B::CSettings::ChromaGainLoop(boolean_t on) {
    Store(*this, gkChromaGainLoop, on != FALSE);
}

boolean_t KSCDeviceSAA7151B::CSettings::IsChromaGainLoop() const {
    return Fetch(*this, gkChromaGainLoop);
}

void KSCDeviceSAA7151B::CSettings::SetCSTD(teColorStandard standard) {
    Store(*this, gkColorStandard, standard);
}

void KSCDeviceSAA7151B::CSettings::KillColor(boolean_t on) {
    Store(*this, gkKillColorOff, on == FALSE);
}

// ---- Synchronisation ----

void KSCDeviceSAA7151B::CSettings::IncrementalDelay(uint32_t delay) {
    Store(*this, gkIncrementalDelay, delay);
}

uint32_t KSCDeviceSAA7151B::CSettings::GetIncrementalDelay() const {
    return Fetch(*this, gkIncrementalDelay);
}

void KSCDeviceSAA7151B::CSettings::LoopTimeConstant(teLoopTimeConstant constant) {
    Store(*this, gkLoopTimeConstant, constant);
}

KSCDeviceSAA7151B::CSettings::teLoopTimeConstant KSCDeviceSAA7151B::CSettings::GetLoopTimeConstant()
    const {
    return static_cast<teLoopTimeConstant>(Fetch(*this, gkLoopTimeConstant));
}

void KSCDeviceSAA7151B::CSettings::VTR(boolean_t on) {
    Store(*this, gkVTR, on != FALSE);
}

void KSCDeviceSAA7151B::CSettings::AutoFieldDetect(boolean_t on) {
    Store(*this, gkAutoFieldDetect, on != FALSE);
}

boolean_t KSCDeviceSAA7151B::CSettings::IsAutoFieldDetect() const {
    return Fetch(*this, gkAutoFieldDetect);
}

void KSCDeviceSAA7151B::CSettings::SetGPSI(uint32_t switches) {
    Store(*this, gkSwitches, switches);
}

uint32_t KSCDeviceSAA7151B::CSettings::GetGPSI() const {
    return Fetch(*this, gkSwitches);
}

// ---- The chip ----

KSCDeviceSAA7151B::KSCDeviceSAA7151B(CInterface* interface) : m_pInterface(interface) {
    Name() = "SAA7151B";
}

void KSCDeviceSAA7151B::Copy(const KSCDeviceSAA7151B& other) {
    KSCNameable::Copy(other);
    m_pInterface = other.m_pInterface;
}

boolean_t KSCDeviceSAA7151B::Download() {
    if (!m_pInterface)
        return kclFail(keErrorUnsupported);
    m_settings.Address(0);
    m_settings.Full(m_settings.Size());
    m_settings.MarkReady();
    return m_pInterface->DownloadRegisters(*this, m_settings);
}

boolean_t KSCDeviceSAA7151B::Upload() {
    if (!m_pInterface)
        return kclFail(keErrorUnsupported);
    m_settings.Address(0);
    return m_pInterface->UploadRegisters(*this, m_settings);
}
