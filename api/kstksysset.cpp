/*
 * Public settings for the multiplexed kinds, MPEG-1 system, program and transport streams, on top
 * of an internal object that holds the values and the list of elementary streams. The common base
 * goes through System, and each concrete class through its own accessor, to reach that object with
 * the right type. Beside it stands a purveyor, through which changes to the list are announced.
 * Adding and removing announce before they act, and assignment announces after it has copied.
 */
#include "api/kstksysset.h"

#include "apiutil/kstkconvert.h"
#include "apiutil/kstkpurveyor.h"
#include "apiutil/kstkwrap.h"

namespace {

// Short names for one accessor per kind; each gives the internal object under its exact type, so
// the class that calls it must match.
constexpr auto MPEG1 = kclSettingsOf<KSCMPEGStreamMPEG1SystemSettings>;
constexpr auto Program = kclSettingsOf<KSCMPEGStreamMPEG2ProgramSettings>;
constexpr auto Transport = kclSettingsOf<KSCMPEGStreamMPEG2TransportSettings>;

// A marker value that takes the place of a size, so a size read back must be compared with it
// before it is used in sums.
constexpr uint32_t gknSizeVariable = KSCMPEGStreamSystemSettings::gknSizeVariable;

// Reaches only what the multiplexed kinds have in common, whichever kind the object is, with the
// MPEG-1 class as the substitute type.
KSCMPEGStreamSystemSettings& System(const KSTKCMPEGStreamSystemSettings& settings) {
    return kclObjectOrBlank<KSCMPEGStreamMPEG1SystemSettings>(
        static_cast<KSCMPEGStreamSystemSettings*>(settings.Handle()));
}

KSCMPEGSystemHeaderSettings& Header(const KSTKCMPEGStreamMPEG1SystemSettings& settings) {
    return MPEG1(settings).GetSystemHeader();
}

// Null stays null, so Add and Remove can be called without a stream and leave the decision to the
// internal object.
const KSCMPEGStreamElementarySettings* Entry(const KSTKCMPEGStreamElementarySettings* stream) {
    return stream ? static_cast<const KSCMPEGStreamElementarySettings*>(stream->Handle()) : nullptr;
}

}  // namespace

// The purveyor can be null if it could not be made, which is why it is tested before each use.
KSTKCMPEGStreamSystemSettings::KSTKCMPEGStreamSystemSettings(KSCMPEGStreamSystemSettings* settings)
    : KSTKCMPEGStreamSettings(settings), m_pPurveyor(kclNewOrFail<KSCMessagePurveyor>()) {}

KSTKCMPEGStreamSystemSettings::~KSTKCMPEGStreamSystemSettings() = default;

// ---- The list of streams ----

KSTKCMPEGStreamVideoSettings* KSTKCMPEGStreamSystemSettings::GetVideoSettings() const {
    return kclNewSettingsAs<KSTKCMPEGStreamVideoSettings>(System(*this).GetNthVideoSettings(0));
}

KSTKCMPEGStreamAudioSettings* KSTKCMPEGStreamSystemSettings::GetAudioSettings() const {
    return kclNewSettingsAs<KSTKCMPEGStreamAudioSettings>(System(*this).GetNthAudioSettings(0));
}

// Announced first, while the list is still as the listeners know it. The announcement goes out
// even if the internal Add then refuses the stream.
boolean_t KSTKCMPEGStreamSystemSettings::Add(const KSTKCMPEGStreamElementarySettings* stream) {
    if (m_pPurveyor)
        m_pPurveyor->Announce(KSCArray::keChangeInserted);
    return System(*this).Add(Entry(stream));
}

boolean_t KSTKCMPEGStreamSystemSettings::Remove(const KSTKCMPEGStreamElementarySettings* stream) {
    const KSCMPEGStreamElementarySettings* entry = Entry(stream);
    if (m_pPurveyor) {
        // Find has to run before Remove, while the entry is still listed. It looks for the object
        // in the list that matches the caller's one, since the two need not be the same object.
        m_pPurveyor->Announce(KSCArray::keChangeDeleted,
                              entry ? System(*this).GetSettingsList().Find(*entry) : nullptr);
    }
    return System(*this).Remove(entry);
}

// For constructors, which have no result to return, so a failure is reported as an error instead.
// Nobody can be iterating over an object under construction, hence no announcement. If the video
// stream is refused, the audio stream is not tried.
void KSTKCMPEGStreamSystemSettings::AddBoth(const KSTKCMPEGStreamVideoSettings& video,
                                            const KSTKCMPEGStreamAudioSettings& audio) {
    if (!System(*this).Add(Entry(&video)) || !System(*this).Add(Entry(&audio)))
        kclFail(keErrorNoMemory);
}

// Assignment replaces the entire list, so no position in the old one means anything; the list is
// announced as destroyed.
void KSTKCMPEGStreamSystemSettings::InvalidateIterators() {
    if (m_pPurveyor)
        m_pPurveyor->Announce(KSCArray::keChangeDestroyed);
}

// ---- Mux rate ----

unsigned long KSTKCMPEGStreamSystemSettings::CalculateMuxRateMin() const {
    return System(*this).CalculateMuxRateMin().bps();
}

// Two values make a variable rate: the bit rate becomes a marker and the bound carries the real
// limit. IsVariableMuxRate looks at the marker alone.
void KSTKCMPEGStreamSystemSettings::SetVariableMuxRate(unsigned long bound) {
    System(*this).SetBitRate(KSCMPEGBitRate::Variable());
    System(*this).SetMuxRateBound(kclApiToKSCBitRate(bound));
}

unsigned long KSTKCMPEGStreamSystemSettings::GetMuxRateBound() const {
    return System(*this).GetMuxRateBound().bps();
}

boolean_t KSTKCMPEGStreamSystemSettings::IsVariableMuxRate() const {
    return System(*this).GetBitRate().IsVariable();
}

// ---- Packs and packets ----

void KSTKCMPEGStreamSystemSettings::SetPackSize(unsigned int size) {
    System(*this).SetPackSize(size);
}

unsigned int KSTKCMPEGStreamSystemSettings::GetPackSize() const {
    return System(*this).GetPackSize();
}

// Stores the marker in the size field itself, so GetPackSize then returns gknSizeVariable and not
// a real size.
void KSTKCMPEGStreamSystemSettings::SetPackSizeVariable() {
    SetPackSize(gknSizeVariable);
}

boolean_t KSTKCMPEGStreamSystemSettings::IsPackSizeVariable() const {
    return GetPackSize() == gknSizeVariable;
}

void KSTKCMPEGStreamSystemSettings::SetPacketsPerPack(unsigned int count) {
    System(*this).SetPacketsPerPack(count);
}

unsigned int KSTKCMPEGStreamSystemSettings::GetPacketsPerPack() const {
    return System(*this).GetPacketsPerPack();
}

void KSTKCMPEGStreamSystemSettings::SetVideoPacketSize(unsigned int size) {
    System(*this).SetVideoPacketSize(size);
}

unsigned int KSTKCMPEGStreamSystemSettings::GetVideoPacketSize() const {
    return System(*this).GetVideoPacketSize();
}

// As with packs, one field holds either a size or the marker, so a later SetVideoPacketSize makes
// the size fixed again.
void KSTKCMPEGStreamSystemSettings::SetVideoPacketSizeVariable() {
    SetVideoPacketSize(gknSizeVariable);
}

void KSTKCMPEGStreamSystemSettings::SetVideoPacketHeaderSize(unsigned int size) {
    System(*this).SetVideoPacketHeaderSize(size);
}

unsigned int KSTKCMPEGStreamSystemSettings::GetVideoPacketHeaderSize() const {
    return System(*this).GetVideoPacketHeaderSize();
}

void KSTKCMPEGStreamSystemSettings::SetAudioPacketSize(unsigned int size) {
    System(*this).SetAudioPacketSize(size);
}

unsigned int KSTKCMPEGStreamSystemSettings::GetAudioPacketSize() const {
    return System(*this).GetAudioPacketSize();
}

void KSTKCMPEGStreamSystemSettings::SetAudioPacketSizeVariable() {
    SetAudioPacketSize(gknSizeVariable);
}

void KSTKCMPEGStreamSystemSettings::SetAudioPacketHeaderSize(unsigned int size) {
    System(*this).SetAudioPacketHeaderSize(size);
}

unsigned int KSTKCMPEGStreamSystemSettings::GetAudioPacketHeaderSize() const {
    return System(*this).GetAudioPacketHeaderSize();
}

void KSTKCMPEGStreamSystemSettings::SetSystemInfoInsertionPeriod(unsigned int period) {
    System(*this).SetSystemInfoInsertionPeriod(period);
}

unsigned int KSTKCMPEGStreamSystemSettings::GetSystemInfoInsertionPeriod() const {
    return System(*this).GetSystemInfoInsertionPeriod();
}

void KSTKCMPEGStreamSystemSettings::SetSystemInfoInsertionPreceding(const KSTKCMPEGAUType& kinds) {
    System(*this).SetSystemInfoInsertionPreceding(kclApiToKSCAUType(kinds));
}

KSTKCMPEGAUType KSTKCMPEGStreamSystemSettings::GetSystemInfoInsertionPreceding() const {
    return kclKSCToApiAUType(System(*this).GetSystemInfoInsertionPreceding());
}

// ---- MPEG-1 system streams ----

KSTKCMPEGStreamMPEG1SystemSettings::KSTKCMPEGStreamMPEG1SystemSettings()
    : KSTKCMPEGStreamSystemSettings(kclNewOrFail<KSCMPEGStreamMPEG1SystemSettings>()) {}

// The copy gets an internal object and a purveyor of its own, so later changes to either side do
// not reach the other.
KSTKCMPEGStreamMPEG1SystemSettings::KSTKCMPEGStreamMPEG1SystemSettings(
    const KSTKCMPEGStreamMPEG1SystemSettings& other)
    : KSTKCMPEGStreamMPEG1SystemSettings(MPEG1(other)) {}

KSTKCMPEGStreamMPEG1SystemSettings::KSTKCMPEGStreamMPEG1SystemSettings(
    const KSCMPEGStreamMPEG1SystemSettings& settings)
    : KSTKCMPEGStreamSystemSettings(kclNewOrFail<KSCMPEGStreamMPEG1SystemSettings>(settings)) {}

// Delegating to the default constructor first gives AddBoth an internal object to fill. If adding
// fails, the object exists all the same, with the streams added so far.
KSTKCMPEGStreamMPEG1SystemSettings::KSTKCMPEGStreamMPEG1SystemSettings(
    const KSTKCMPEGStreamVideoSettings& video, const KSTKCMPEGStreamAudioSettings& audio)
    : KSTKCMPEGStreamMPEG1SystemSettings() {
    AddBoth(video, audio);
}

KSTKCMPEGStreamMPEG1SystemSettings& KSTKCMPEGStreamMPEG1SystemSettings::operator=(
    const KSTKCMPEGStreamMPEG1SystemSettings& other) {
    // Copies the values into the existing internal object, so the handle and the purveyor stay the
    // same, and with them whoever listens there.
    MPEG1(*this).Copy(MPEG1(other));
    InvalidateIterators();
    return *this;
}

// Compares the stored settings only; two objects with different purveyors can be equal.
bool KSTKCMPEGStreamMPEG1SystemSettings::operator==(
    const KSTKCMPEGStreamMPEG1SystemSettings& other) const {
    return MPEG1(*this) == MPEG1(other);
}

// Passes the given number to the system header; the streams in the list are not counted here.
void KSTKCMPEGStreamMPEG1SystemSettings::SetAudioBound(unsigned int count) {
    Header(*this).SetAudioBound(count);
}

unsigned int KSTKCMPEGStreamMPEG1SystemSettings::GetAudioBound() const {
    return Header(*this).GetAudioBound();
}

void KSTKCMPEGStreamMPEG1SystemSettings::SetVideoBound(unsigned int count) {
    Header(*this).SetVideoBound(count);
}

unsigned int KSTKCMPEGStreamMPEG1SystemSettings::GetVideoBound() const {
    return Header(*this).GetVideoBound();
}

void KSTKCMPEGStreamMPEG1SystemSettings::SetFixedFlag() {
    Header(*this).SetFixedFlag(TRUE);
}

void KSTKCMPEGStreamMPEG1SystemSettings::ClearFixedFlag() {
    Header(*this).SetFixedFlag(FALSE);
}

void KSTKCMPEGStreamMPEG1SystemSettings::SetCSPSFlag() {
    Header(*this).SetCSPSFlag(TRUE);
}

void KSTKCMPEGStreamMPEG1SystemSettings::ClearCSPSFlag() {
    Header(*this).SetCSPSFlag(FALSE);
}

void KSTKCMPEGStreamMPEG1SystemSettings::SetSystemAudioLockFlag() {
    Header(*this).SetSystemAudioLockFlag(TRUE);
}

void KSTKCMPEGStreamMPEG1SystemSettings::ClearSystemAudioLockFlag() {
    Header(*this).SetSystemAudioLockFlag(FALSE);
}

void KSTKCMPEGStreamMPEG1SystemSettings::SetSystemVideoLockFlag() {
    Header(*this).SetSystemVideoLockFlag(TRUE);
}

void KSTKCMPEGStreamMPEG1SystemSettings::ClearSystemVideoLockFlag() {
    Header(*this).SetSystemVideoLockFlag(FALSE);
}

// ---- Program streams ----

KSTKCMPEGStreamMPEG2ProgramSettings::KSTKCMPEGStreamMPEG2ProgramSettings()
    : KSTKCMPEGStreamSystemSettings(kclNewOrFail<KSCMPEGStreamMPEG2ProgramSettings>()) {}

KSTKCMPEGStreamMPEG2ProgramSettings::KSTKCMPEGStreamMPEG2ProgramSettings(
    const KSTKCMPEGStreamMPEG2ProgramSettings& other)
    : KSTKCMPEGStreamMPEG2ProgramSettings(Program(other)) {}

KSTKCMPEGStreamMPEG2ProgramSettings::KSTKCMPEGStreamMPEG2ProgramSettings(
    const KSCMPEGStreamMPEG2ProgramSettings& settings)
    : KSTKCMPEGStreamSystemSettings(kclNewOrFail<KSCMPEGStreamMPEG2ProgramSettings>(settings)) {}

KSTKCMPEGStreamMPEG2ProgramSettings::KSTKCMPEGStreamMPEG2ProgramSettings(
    const KSTKCMPEGStreamVideoSettings& video, const KSTKCMPEGStreamAudioSettings& audio)
    : KSTKCMPEGStreamMPEG2ProgramSettings() {
    AddBoth(video, audio);
}

KSTKCMPEGStreamMPEG2ProgramSettings& KSTKCMPEGStreamMPEG2ProgramSettings::operator=(
    const KSTKCMPEGStreamMPEG2ProgramSettings& other) {
    // Both sides are program streams by their declared type, so the internal copy does not mix
    // kinds.
    Program(*this).Copy(Program(other));
    InvalidateIterators();
    return *this;
}

bool KSTKCMPEGStreamMPEG2ProgramSettings::operator==(
    const KSTKCMPEGStreamMPEG2ProgramSettings& other) const {
    return Program(*this) == Program(other);
}

// ---- Transport streams ----

KSTKCMPEGStreamMPEG2TransportSettings::KSTKCMPEGStreamMPEG2TransportSettings()
    : KSTKCMPEGStreamSystemSettings(kclNewOrFail<KSCMPEGStreamMPEG2TransportSettings>()) {}

KSTKCMPEGStreamMPEG2TransportSettings::KSTKCMPEGStreamMPEG2TransportSettings(
    const KSTKCMPEGStreamMPEG2TransportSettings& other)
    : KSTKCMPEGStreamMPEG2TransportSettings(Transport(other)) {}

KSTKCMPEGStreamMPEG2TransportSettings::KSTKCMPEGStreamMPEG2TransportSettings(
    const KSCMPEGStreamMPEG2TransportSettings& settings)
    : KSTKCMPEGStreamSystemSettings(kclNewOrFail<KSCMPEGStreamMPEG2TransportSettings>(settings)) {}

KSTKCMPEGStreamMPEG2TransportSettings::KSTKCMPEGStreamMPEG2TransportSettings(
    const KSTKCMPEGStreamVideoSettings& video, const KSTKCMPEGStreamAudioSettings& audio)
    : KSTKCMPEGStreamMPEG2TransportSettings() {
    AddBoth(video, audio);
}

KSTKCMPEGStreamMPEG2TransportSettings& KSTKCMPEGStreamMPEG2TransportSettings::operator=(
    const KSTKCMPEGStreamMPEG2TransportSettings& other) {
    Transport(*this).Copy(Transport(other));
    // Comes after the copy, so the announcement is made when the new list is already in place.
    InvalidateIterators();
    return *this;
}

bool KSTKCMPEGStreamMPEG2TransportSettings::operator==(
    const KSTKCMPEGStreamMPEG2TransportSettings& other) const {
    return Transport(*this) == Transport(other);
}

// The program methods below take no index, so they reach one program, even if this count is
// higher.
unsigned int KSTKCMPEGStreamMPEG2TransportSettings::GetPrograms() const {
    return Transport(*this).GetNumPrograms();
}

// In MPEG-2 tables, program number 0 stands for the network PID, so a program needs 1 or more.
void KSTKCMPEGStreamMPEG2TransportSettings::SetFirstProgramNumber(unsigned int number) {
    Transport(*this).SetProgramNumber(number);
}

unsigned int KSTKCMPEGStreamMPEG2TransportSettings::GetFirstProgramNumber() const {
    return Transport(*this).GetProgramNumber();
}

void KSTKCMPEGStreamMPEG2TransportSettings::SetFirstProgramMapPID(unsigned int pid) {
    Transport(*this).SetProgramMapPID(pid);
}

unsigned int KSTKCMPEGStreamMPEG2TransportSettings::GetFirstProgramMapPID() const {
    return Transport(*this).GetProgramMapPID();
}

// The clock reference may travel in the packets of an elementary stream, so this PID may equal
// that of a stream in the list.
void KSTKCMPEGStreamMPEG2TransportSettings::SetFirstProgramClockReferencePID(unsigned int pid) {
    Transport(*this).SetPCRPID(pid);
}

unsigned int KSTKCMPEGStreamMPEG2TransportSettings::GetFirstProgramClockReferencePID() const {
    return Transport(*this).GetPCRPID();
}

// Belongs to the whole transport stream, not to the first program.
void KSTKCMPEGStreamMPEG2TransportSettings::SetNetworkPID(unsigned int pid) {
    Transport(*this).SetNetworkPID(pid);
}

unsigned int KSTKCMPEGStreamMPEG2TransportSettings::GetNetworkPID() const {
    return Transport(*this).GetNetworkPID();
}
