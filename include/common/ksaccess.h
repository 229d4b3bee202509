// A user's rights, as an application keeps them. The library gives the masks no meaning.
#pragma once

#include <compare>

#include "common/ksstring.h"

class KSCAccess {
public:
    enum teLevel : int32_t {
        keLevelDefault = 0,
        keLevelSuperUser = 255,  // and above
    };

    KSCAccess() = default;
    KSCAccess(const KSCAccess&) = default;
    KSCAccess& operator=(const KSCAccess&) = default;
    virtual ~KSCAccess() = default;

    void Copy(const KSCAccess& other) { *this = other; }

    teLevel Level() const { return m_eLevel; }
    void Level(teLevel level) { m_eLevel = level; }
    boolean_t IsSuperUser() const { return m_eLevel >= keLevelSuperUser; }

    uint32_t Enables() const { return m_uEnables; }
    void Enables(uint32_t mask) { m_uEnables = mask; }
    uint32_t Disables() const { return m_uDisables; }
    void Disables(uint32_t mask) { m_uDisables = mask; }

    // The password stays in memory and is never shown or stored. Case does not count.
    void Password(const char* password) { m_password = password; }
    boolean_t IsPasswordEqual(const char* text) const;

    // Only the levels are compared.
    bool operator==(const KSCAccess& other) const { return m_eLevel == other.m_eLevel; }
    std::weak_ordering operator<=>(const KSCAccess& other) const {
        return m_eLevel <=> other.m_eLevel;
    }

private:
    KSCString m_password;
    teLevel m_eLevel = keLevelDefault;
    uint32_t m_uEnables = 0xFFFFFFFF;
    uint32_t m_uDisables = 0;
};
