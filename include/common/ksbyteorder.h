// Words in a stated byte order, at any alignment and on any host.
#pragma once

#include <cstdint>

constexpr uint16_t kclLoadBE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

constexpr uint32_t kclLoadBE32(const uint8_t* p) {
    return uint32_t{kclLoadBE16(p)} << 16 | kclLoadBE16(p + 2);
}

constexpr uint16_t kclLoadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}

constexpr uint32_t kclLoadLE32(const uint8_t* p) {
    return uint32_t{kclLoadLE16(p + 2)} << 16 | kclLoadLE16(p);
}

constexpr void kclStoreBE16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

constexpr void kclStoreBE32(uint8_t* p, uint32_t value) {
    kclStoreBE16(p, static_cast<uint16_t>(value >> 16));
    kclStoreBE16(p + 2, static_cast<uint16_t>(value));
}

constexpr void kclStoreLE16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

constexpr void kclStoreLE32(uint8_t* p, uint32_t value) {
    kclStoreLE16(p, static_cast<uint16_t>(value));
    kclStoreLE16(p + 2, static_cast<uint16_t>(value >> 16));
}

constexpr uint16_t kclByteSwap16(uint16_t value) {
    return static_cast<uint16_t>(value << 8 | value >> 8);
}

constexpr uint32_t kclByteSwap32(uint32_t value) {
    return uint32_t{kclByteSwap16(static_cast<uint16_t>(value))} << 16 |
           kclByteSwap16(static_cast<uint16_t>(value >> 16));
}
