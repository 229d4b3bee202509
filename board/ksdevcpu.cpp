#include "common/ksdevcpu.h"

// The name lives in a virtual base, which only the most derived class can initialise.
KSCDeviceCPU::KSCDeviceCPU(const char* name) {
    Name() = name;
}

KSCDeviceCPU::KSCDeviceCPU(const KSCDeviceCPU& other) : KSCNameable() {
    KSCNameable::Copy(other);
}

boolean_t KSCDeviceCPU::IsA(teKSClassID id) const {
    return id == keClassDeviceCPU;
}
