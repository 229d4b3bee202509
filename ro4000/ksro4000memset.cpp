#include "common/ksro4000memset.h"

#include <iterator>

KSCDeviceRO4000MemorySet::KSCDeviceRO4000MemorySet(KSCDeviceRO4000* chip)
    : a(chip),
      d(chip),
      i(chip),
      p(chip),
      q(chip),
      r(chip),
      s(chip),
      w(chip),
      z(chip),
      vaFIFO(chip),
      vbFIFO(chip),
      gBus(chip),
      wBus(chip) {}

KSCDeviceRO4000Memory* KSCDeviceRO4000MemorySet::ByType(KSCDeviceRO4000Memory::teType type) {
    KSCDeviceRO4000Memory* const byType[] = {&a, &d, &i,      &p,      &q,    &r,   &s,
                                             &w, &z, &vaFIFO, &vbFIFO, &gBus, &wBus};
    return type < std::size(byType) ? byType[type] : nullptr;
}
