// How the library, a board or its microcode says what it is. Every function that takes a buffer
// cuts its text to fit and answers the number of characters stored.
#pragma once

#include <memory>

#include "common/ksobject.h"
#include "common/ksstring.h"

// Stored as the version word, then label, date and time.
class KSCVersion : public KSCPersistent {
public:
    enum teShip : uint32_t {
        keShipNone = 0,
        keShipInternal = 1,
        keShipDebug = 2,
        keShipRelease = 3,
    };

    enum teRevision : uint32_t {
        keRevisionNone = 0,  // reads as Omega
        keRevisionOmega = 1,
        keRevisionAlpha = 2,
        keRevisionBeta = 3,
        keRevisionFinal = 4,
    };

    KSCVersion() = default;
    explicit KSCVersion(KSCStream& stream) { KSCVersion::GetFrom(stream); }

    // The two revision numbers have 8 bits, the other numbers 4.
    KSCVersion(uint32_t major, uint32_t minor, uint32_t revisionMajor, uint32_t revisionMinor,
               teShip ship, teRevision revision, const char* date, const char* time,
               const char* label);

    // The six numbers, the major version in the most significant bits.
    uint32_t GetWord() const { return m_uWord; }
    void SetWord(uint32_t word) { m_uWord = word; }

    uint32_t VersionMajor() const { return m_uWord >> 28; }
    uint32_t VersionMinor() const { return m_uWord >> 24 & 0xF; }
    uint32_t RevisionMajor() const { return m_uWord >> 16 & 0xFF; }
    uint32_t RevisionMinor() const { return m_uWord >> 8 & 0xFF; }
    uint32_t LevelShip() const { return m_uWord >> 4 & 0xF; }
    uint32_t LevelRevision() const { return m_uWord & 0xF; }

    boolean_t IsRevisionOmega() const { return LevelRevision() <= keRevisionOmega; }
    boolean_t IsRevisionAlpha() const { return LevelRevision() == keRevisionAlpha; }
    boolean_t IsRevisionBeta() const { return LevelRevision() == keRevisionBeta; }
    boolean_t IsRevisionFinal() const { return LevelRevision() >= keRevisionFinal; }
    boolean_t IsShipDebug() const { return LevelShip() == keShipDebug; }
    boolean_t IsShippable() const { return LevelShip() >= keShipDebug; }

    // "1.2.3"
    uint32_t VersionBase(char* buffer, uint32_t size) const;

    // "Beta-4", "BETA-4" for a build that is not shippable, nothing for a final revision.
    uint32_t Revision(char* buffer, uint32_t size) const;

    // "V1.2.3 Beta-4"; "v" for a build that is not shippable, "V1.2.3D" for a debug build.
    uint32_t Version(char* buffer, uint32_t size) const;

    // `Version` and the label, after "Version " when `withPrefix`.
    uint32_t VersionLabel(char* buffer, uint32_t size, boolean_t withPrefix) const;

    uint32_t Label(char* buffer, uint32_t size) const { return m_label.Value(buffer, size); }
    uint32_t Date(char* buffer, uint32_t size) const { return m_date.Value(buffer, size); }
    uint32_t Time(char* buffer, uint32_t size) const { return m_time.Value(buffer, size); }
    void SetLabel(const char* label) { m_label = label; }
    void SetDate(const char* date) { m_date = date; }
    void SetTime(const char* time) { m_time = time; }

    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

private:
    uint32_t m_uWord = 0;
    KSCString m_label;
    KSCString m_date;
    KSCString m_time;
};

// Stored as its four texts, in the order of the constructor's.
class KSCCopyright : public KSCPersistent {
public:
    KSCCopyright() = default;
    explicit KSCCopyright(KSCStream& stream) { KSCCopyright::GetFrom(stream); }
    KSCCopyright(const char* company, const char* header, const char* dates, const char* message)
        : m_company(company), m_header(header), m_dates(dates), m_message(message) {}

    uint32_t Company(char* buffer, uint32_t size) const;
    uint32_t CopyrightHeader(char* buffer, uint32_t size) const;
    uint32_t CopyrightDates(char* buffer, uint32_t size) const;
    uint32_t CopyrightMessage(char* buffer, uint32_t size) const;

    // Company, header and dates, which bring their own separating blanks.
    uint32_t CopyrightLabel(char* buffer, uint32_t size) const;
    KSCString GetCopyrightLabel() const;

    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

private:
    KSCString m_company;
    KSCString m_header;
    KSCString m_dates;
    KSCString m_message;
};

// A product name with its two records, either of which may be absent. Each of the three is stored
// after a word with its length in bytes, which is 0 for an absent record.
class KSCVersionInfo : public KSCPersistent {
public:
    // Borrows the records.
    KSCVersionInfo(const char* name, const KSCVersion* version, const KSCCopyright* copyright)
        : m_name(name), m_pVersion(version), m_pCopyright(copyright) {}
    explicit KSCVersionInfo(KSCStream& stream) { KSCVersionInfo::GetFrom(stream); }
    KSCVersionInfo(const KSCVersionInfo&) = delete;
    KSCVersionInfo& operator=(const KSCVersionInfo&) = delete;

    const KSCString& GetName() const { return m_name; }
    const KSCVersion* GetVersion() const { return m_pVersion; }
    const KSCCopyright* GetCopyright() const { return m_pCopyright; }

    // "Version V1.2.3 (copyright label)"
    uint32_t VersionCopyright(char* buffer, uint32_t size) const;

    boolean_t PutTo(KSCStream& stream) const override;

    // Owns the records that it reads, and keeps its present one where the stream has none.
    boolean_t GetFrom(KSCStream& stream) override;

private:
    KSCString m_name;
    const KSCVersion* m_pVersion = nullptr;
    const KSCCopyright* m_pCopyright = nullptr;
    std::unique_ptr<KSCVersion> m_pOwnedVersion;
    std::unique_ptr<KSCCopyright> m_pOwnedCopyright;
};

// The library's own records. They are built before other globals and outlive them.
extern const KSCVersion grKCLVersion;
extern const KSCCopyright grKCLCopyright;
extern const KSCVersionInfo grKCLVersionInfo;

uint32_t kclPlatformLabelGet(char* buffer, uint32_t size);

// "[date time]", where null stands for the library's own. The buffer holds both texts and four
// bytes more.
uint32_t kclDateTimeLabelGet(char* buffer, const char* date, const char* time);
