// An object with a name.
#pragma once

#include "common/ksclassid.h"
#include "common/ksstring.h"

// Usually a virtual base, so a class in the middle of a family sets the name in its constructor's
// body.
class KSCNameable {
public:
    KSCNameable() = default;
    explicit KSCNameable(const char* name) : m_name(name) {}
    KSCNameable(const KSCNameable&) = default;
    KSCNameable& operator=(const KSCNameable&) = default;
    virtual ~KSCNameable() = default;

    void Copy(const KSCNameable& other) { m_name = other.m_name; }

    virtual boolean_t IsA(teKSClassID id) const;

    const KSCString& Name() const { return m_name; }
    KSCString& Name() { return m_name; }

private:
    KSCString m_name;
};
