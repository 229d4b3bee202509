#include "common/kssrt.h"

constinit KSCStringResourceTable grKCLSRTable;

uint32_t KSCStringResourceTable::Load(char* buffer, uint32_t size, int id) {
    return IDToStr(buffer, size, id);
}

uint32_t KSCStringResourceTable::IDToStr(char* buffer, uint32_t size, int id) const {
    return kclFormat(buffer, size, "#%.4X", id);
}

int KSCStringResourceTable::VSPrintf(char* out, uint32_t size, int id, KSCFormatArgs args) {
    char format[512];
    Load(format, sizeof format, id);
    const auto length = kclFormatChecked(out, size, format, args);
    return static_cast<int>(length ? *length : IDToStr(out, size, id));
}
