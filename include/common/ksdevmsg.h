// The record that travels with every call from a device handler to its board's device.
#pragma once

#include <cstdint>

// What size and value mean belongs to the device that answers the argument. By convention
// the size `KSCBuffer::gknDescriptorTag` says that the value is the address of a buffer descriptor.
struct _trKCLMessage {
    int32_t argument;  // a control's number or an info kind; 0 for the life cycle
    uint32_t size;
    uintptr_t value;  // a plain value, or an address in the caller's memory
};

// An address as a message's value, and back.
inline uintptr_t kclMessageValue(const void* address) {
    return reinterpret_cast<uintptr_t>(address);
}

template <class T>
T* kclMessageAddress(uintptr_t value) {
    return reinterpret_cast<T*>(value);
}
