// Objects that outlive every other.
#pragma once

#include <utility>

// Holds a `T` that is never destroyed, so that global objects may still use it while they are torn
// down. With a constant constructor it is built before any code runs, and using it costs no
// allocation and no check.
template <class T>
union KSCImmortal {
    template <class... Args>
    constexpr explicit KSCImmortal(Args&&... args) : value(std::forward<Args>(args)...) {}

    // On purpose: `value` stays alive.
    ~KSCImmortal() {}

    KSCImmortal(const KSCImmortal&) = delete;
    KSCImmortal& operator=(const KSCImmortal&) = delete;

    T value;
};
