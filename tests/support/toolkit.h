// For tests of the toolkit.
#pragma once

#include <mpgkit.h>

#include <memory>
#include <string>

// Takes over what the caller of a toolkit function has to delete.
template <class T>
std::unique_ptr<T> Own(T* object) {
    return std::unique_ptr<T>(object);
}

inline std::string TextOf(const KSTKCTimeCode& code) {
    char text[64];
    code.ToString(text, sizeof text, ':');
    return text;
}
