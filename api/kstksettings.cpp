/*
 * Public settings handles for MPEG streams, which read and write an internal KSCMPEGStreamSettings
 * object. Common and Elementary fetch that object as a reference, so the setters and getters need
 * no null test, while the questions about the kind of stream test the pointer themselves. Rates
 * come in as bits per second, megabits per second or text, and are passed on as a KSCMPEGBitRate.
 */
#include "api/kstksettings.h"

#include <algorithm>
#include <iterator>

#include "apiutil/kstkconvert.h"
#include "apiutil/kstkwrap.h"

namespace {

// By stream type.
constexpr const char* gkaTypeNames[] = {"Type Unknown",  "Video",           "Audio",
                                        "MPEG-I System", "MPEG-II Program", "MPEG-II Transport"};

// The type argument names an elementary kind, which lets Elementary cast the result down.
KSCMPEGStreamSettings& Common(const KSTKCMPEGStreamSettings& settings) {
    return kclObjectOrBlank<KSCMPEGStreamVideoSettings>(settings.Handle());
}

KSCMPEGStreamElementarySettings& Elementary(const KSTKCMPEGStreamElementarySettings& settings) {
    return static_cast<KSCMPEGStreamElementarySettings&>(Common(settings));
}

}  // namespace

KSTKCMPEGStreamSettings::KSTKCMPEGStreamSettings(KSCMPEGStreamSettings* settings)
    : m_pSettings(settings) {}

KSTKCMPEGStreamSettings::~KSTKCMPEGStreamSettings() = default;

KSTKCMPEGStreamVideoSettings* KSTKCMPEGStreamSettings::GetVideoSettings() const {
    return nullptr;
}

KSTKCMPEGStreamAudioSettings* KSTKCMPEGStreamSettings::GetAudioSettings() const {
    return nullptr;
}

void KSTKCMPEGStreamSettings::SetBitRate(unsigned long bitsPerSecond) {
    Common(*this).SetBitRate(kclApiToKSCBitRate(bitsPerSecond));
}

void KSTKCMPEGStreamSettings::SetBitRate(unsigned int bitsPerSecond) {
    SetBitRate(static_cast<unsigned long>(bitsPerSecond));
}

// Negative rates become 0; cast directly, -1 would turn into the largest unsigned long.
void KSTKCMPEGStreamSettings::SetBitRate(int bitsPerSecond) {
    SetBitRate(static_cast<unsigned long>(std::max(bitsPerSecond, 0)));
}

// The argument type picks the unit: SetBitRate(4) means 4 bit/s, SetBitRate(4.0) means 4 Mbit/s.
void KSTKCMPEGStreamSettings::SetBitRate(double megabitsPerSecond) {
    KSCMPEGBitRate rate;
    rate.Mbps(megabitsPerSecond);
    Common(*this).SetBitRate(rate);
}

void KSTKCMPEGStreamSettings::SetBitRate(const char* text) {
    KSCMPEGBitRate rate;
    rate.String(text);
    Common(*this).SetBitRate(rate);
}

unsigned long KSTKCMPEGStreamSettings::GetBitRate() const {
    return Common(*this).GetBitRate().bps();
}

unsigned long KSTKCMPEGStreamSettings::GetBitRate(unsigned long& bitsPerSecond) const {
    return bitsPerSecond = GetBitRate();
}

double KSTKCMPEGStreamSettings::GetBitRate(double& megabitsPerSecond) const {
    return megabitsPerSecond = GetMegaBitRate();
}

double KSTKCMPEGStreamSettings::GetMegaBitRate() const {
    return Common(*this).GetBitRate().Mbps();
}

boolean_t KSTKCMPEGStreamSettings::IsMultiplexed() const {
    return m_pSettings && !m_pSettings->IsElementary();
}

teStreamType KSTKCMPEGStreamSettings::GetStreamType() const {
    // The cast needs both enumerations to number the types alike.
    return m_pSettings ? static_cast<teStreamType>(m_pSettings->GetType()) : keStreamNone;
}

const char* KSTKCMPEGStreamSettings::StreamType() const {
    const auto type = static_cast<size_t>(GetStreamType());
    // Values past the table fall back to entry 0: 5 gives "MPEG-II Transport", 6 gives "Type
    // Unknown".
    return gkaTypeNames[type < std::size(gkaTypeNames) ? type : 0];
}

// ---- KSTKCMPEGStreamElementarySettings ----

KSTKCMPEGStreamElementarySettings::KSTKCMPEGStreamElementarySettings(
    KSCMPEGStreamElementarySettings* settings)
    : KSTKCMPEGStreamSettings(settings) {}

void KSTKCMPEGStreamElementarySettings::SetStreamID(unsigned int id) {
    Elementary(*this).SetStreamID(id);
}

unsigned int KSTKCMPEGStreamElementarySettings::GetStreamID() const {
    return Elementary(*this).GetStreamID();
}

void KSTKCMPEGStreamElementarySettings::SetStreamIndex(unsigned int index) {
    // The index counts from the lowest ID of the kind: with a minimum of 0xC0, index 2 sets ID
    // 0xC2, and GetStreamIndex turns it back into 2.
    SetStreamID(Elementary(*this).GetStreamIDMin() + index);
}

unsigned int KSTKCMPEGStreamElementarySettings::GetStreamIndex() const {
    return GetStreamID() - Elementary(*this).GetStreamIDMin();
}

void KSTKCMPEGStreamElementarySettings::SetPID(unsigned int pid) {
    Elementary(*this).SetPID(pid);
}

unsigned int KSTKCMPEGStreamElementarySettings::GetPID() const {
    return Elementary(*this).GetPID();
}
