// Allocation that answers a failure instead of throwing it, since no exception leaves the library.
#pragma once

#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

// A new object, or null without memory.
template <class T, class... Args>
std::unique_ptr<T> kclNew(Args&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// Runs `grow`, which enlarges a standard container; false when it ran out of memory.
template <class Function>
bool kclTryAlloc(Function&& grow) noexcept {
    try {
        grow();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}
