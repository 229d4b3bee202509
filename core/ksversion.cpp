#include "common/ksversion.h"

#include "common/ksalloc.h"
#include "common/ksformat.h"
#include "common/ksguts.h"
#include "common/ksstrans.h"

// 101 is the earliest priority that is not the compiler's own.
[[gnu::init_priority(101)]] const KSCVersion grKCLVersion(2, 0, 0, 1, KSCVersion::keShipRelease,
                                                          KSCVersion::keRevisionFinal,
                                                          "Mar 24 1997", "17:32:05", "");
[[gnu::init_priority(101)]] const KSCCopyright grKCLCopyright("Kestavia, Inc.", " Copyright (C)",
                                                              " 1997", "All rights reserved.");
[[gnu::init_priority(101)]] const KSCVersionInfo grKCLVersionInfo("Lumaphon(TM) Common Library",
                                                                  &grKCLVersion, &grKCLCopyright);

namespace {

constexpr uint32_t gknVersionTextSize = 128;
constexpr uint32_t gknCopyrightLabelSize = 256;

// Where `VersionCopyright` cuts each of its two labels.
constexpr uint32_t gknShortLabelSize = 72;

// Writes the length of the record's stored form and then that form; just a 0 for no record.
bool PutCounted(KSCStream& stream, const KSCPersistent* record) {
    if (!record)
        return stream.Put32(0);
    KSCGuts guts;
    return record->PutTo(guts) && stream.Put32(guts.GetFullness()) &&
           stream.Put(guts.Pointer(), guts.GetFullness());
}

// Reads what `PutCounted` wrote into `owned`, which then becomes the record in use.
template <class Record>
bool GetCounted(KSCStream& stream, std::unique_ptr<Record>& owned, const Record*& inUse) {
    uint32_t length = 0;
    if (!stream.GetWord(length))
        return false;
    if (length == 0)
        return true;
    if (!owned)
        owned = kclNew<Record>();
    if (!owned || !owned->GetFrom(stream))
        return false;
    inUse = owned.get();
    return true;
}

}  // namespace

// ---- KSCVersion ----

KSCVersion::KSCVersion(uint32_t major, uint32_t minor, uint32_t revisionMajor,
                       uint32_t revisionMinor, teShip ship, teRevision revision, const char* date,
                       const char* time, const char* label)
    : m_uWord(major << 28 | minor << 24 | revisionMajor << 16 | revisionMinor << 8 | ship << 4 |
              revision),
      m_label(label),
      m_date(date),
      m_time(time) {}

uint32_t KSCVersion::VersionBase(char* buffer, uint32_t size) const {
    return kclFormat(buffer, size, "%u.%u.%u", VersionMajor(), VersionMinor(), RevisionMajor());
}

uint32_t KSCVersion::Revision(char* buffer, uint32_t size) const {
    if (IsRevisionFinal())
        return kclStrLimitCopy(buffer, "", size);
    const char* name = IsRevisionAlpha() ? "Alpha" : IsRevisionBeta() ? "Beta" : "Omega";
    char text[gknVersionTextSize];
    kclFormat(text, sizeof text, RevisionMinor() != 0 ? "%s-%u" : "%s", name, RevisionMinor());
    if (!IsShippable())
        kclStrToUpper(text);
    return kclStrLimitCopy(buffer, text, size);
}

uint32_t KSCVersion::Version(char* buffer, uint32_t size) const {
    char base[gknVersionTextSize];
    char revision[gknVersionTextSize];
    VersionBase(base, sizeof base);
    Revision(revision, sizeof revision);
    return kclFormat(buffer, size, "%c%s%s%s%s", IsShippable() ? 'V' : 'v', base,
                     IsShipDebug() ? "D" : "", IsRevisionFinal() ? "" : " ", revision);
}

uint32_t KSCVersion::VersionLabel(char* buffer, uint32_t size, boolean_t withPrefix) const {
    char version[gknVersionTextSize];
    Version(version, sizeof version);
    return kclFormat(buffer, size, "%s%s%s", withPrefix ? "Version " : "", version, m_label.Text());
}

boolean_t KSCVersion::PutTo(KSCStream& stream) const {
    return stream.Put32(m_uWord) && m_label.PutTo(stream) && m_date.PutTo(stream) &&
           m_time.PutTo(stream);
}

boolean_t KSCVersion::GetFrom(KSCStream& stream) {
    return stream.GetWord(m_uWord) && m_label.GetFrom(stream) && m_date.GetFrom(stream) &&
           m_time.GetFrom(stream);
}

// ---- KSCCopyright ----

uint32_t KSCCopyright::Company(char* buffer, uint32_t size) const {
    return m_company.Value(buffer, size);
}

uint32_t KSCCopyright::CopyrightHeader(char* buffer, uint32_t size) const {
    return m_header.Value(buffer, size);
}

uint32_t KSCCopyright::CopyrightDates(char* buffer, uint32_t size) const {
    return m_dates.Value(buffer, size);
}

uint32_t KSCCopyright::CopyrightMessage(char* buffer, uint32_t size) const {
    return m_message.Value(buffer, size);
}

uint32_t KSCCopyright::CopyrightLabel(char* buffer, uint32_t size) const {
    return kclFormat(buffer, size, "%s%s%s", m_company.Text(), m_header.Text(), m_dates.Text());
}

KSCString KSCCopyright::GetCopyrightLabel() const {
    char label[gknCopyrightLabelSize];
    CopyrightLabel(label, sizeof label);
    return label;
}

boolean_t KSCCopyright::PutTo(KSCStream& stream) const {
    return m_company.PutTo(stream) && m_header.PutTo(stream) && m_dates.PutTo(stream) &&
           m_message.PutTo(stream);
}

boolean_t KSCCopyright::GetFrom(KSCStream& stream) {
    return m_company.GetFrom(stream) && m_header.GetFrom(stream) && m_dates.GetFrom(stream) &&
           m_message.GetFrom(stream);
}

// ---- KSCVersionInfo ----

uint32_t KSCVersionInfo::VersionCopyright(char* buffer, uint32_t size) const {
    char version[gknShortLabelSize] = "";
    if (m_pVersion)
        m_pVersion->VersionLabel(version, sizeof version, TRUE);
    if (!m_pCopyright)
        return kclStrLimitCopy(buffer, version, size);

    char copyright[gknShortLabelSize];
    m_pCopyright->CopyrightLabel(copyright, sizeof copyright);
    return kclFormat(buffer, size, "%s%s(%s)", version, m_pVersion ? " " : "", copyright);
}

boolean_t KSCVersionInfo::PutTo(KSCStream& stream) const {
    return PutCounted(stream, &m_name) && PutCounted(stream, m_pVersion) &&
           PutCounted(stream, m_pCopyright);
}

boolean_t KSCVersionInfo::GetFrom(KSCStream& stream) {
    uint32_t nameLength = 0;
    return stream.GetWord(nameLength) && nameLength != 0 && m_name.GetFrom(stream) &&
           GetCounted(stream, m_pOwnedVersion, m_pVersion) &&
           GetCounted(stream, m_pOwnedCopyright, m_pCopyright);
}

// ---- Labels ----

uint32_t kclPlatformLabelGet(char* buffer, uint32_t size) {
    return kclStrLimitCopy(buffer, "IRIX Codec-only", size);
}

uint32_t kclDateTimeLabelGet(char* buffer, const char* date, const char* time) {
    char ownDate[sizeof "Mmm dd yyyy"];
    char ownTime[sizeof "hh:mm:ss"];
    grKCLVersion.Date(ownDate, sizeof ownDate);
    grKCLVersion.Time(ownTime, sizeof ownTime);
    const std::string label =
        kclFormatString("[%s %s]", date ? date : ownDate, time ? time : ownTime);
    return kclStrLimitCopy(buffer, label.c_str(), static_cast<uint32_t>(label.size() + 1));
}
