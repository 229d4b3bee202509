#include "common/ksdevcfg.h"

#include <cstring>
#include <iterator>

#include "common/kserror.h"
#include "common/ksfilnam.h"
#include "common/ksstrans.h"
#include "common/kstable.h"

namespace {

constexpr uint32_t gknSectionNameSize = 80;

// A line of this many characters, not counting its end, ends the section.
constexpr uint32_t gknLineLimit = 128;

enum teParam : int {
    keParamDriverPath,
    keParamPort,
    keParamEISASlot,
    keParamTimeOut,
    keParamRetry,
    keParamHardReset,
    keParamCheckMeter,
    keParamClearMemory,
    keParamFastStart,
    keParamNone,
};

// An abbreviation stands for the first key that it begins.
constexpr const char* kszLabels[keParamNone] = {"DriverPath", "Port",        "EISASlot",
                                                "TimeOut",    "Retry",       "HardReset",
                                                "CheckMeter", "ClearMemory", "FastStart"};

teParam StrToParam(const char* label) {
    const int index = *label ? kclStrLookup(kszLabels, std::size(kszLabels), label) : -1;
    return index < 0 ? keParamNone : static_cast<teParam>(index);
}

void CutTrailingBlanks(char* text) {
    size_t length = std::strlen(text);
    while (length > 0 && std::strchr(" \t\r\n", text[length - 1]))
        text[--length] = '\0';
}

KSCDeviceConfig::teSwitch StrToSwitch(const char* value) {
    return kclStrToBoolean(value, FALSE) ? KSCDeviceConfig::keSwitchYes
                                         : KSCDeviceConfig::keSwitchNo;
}

}  // namespace

uint32_t kclDeviceNameSet(char* buffer, uint32_t size, const char* name, const char* subname) {
    const bool hasSubname = subname && *subname;
    return kclStr3LimitCopy(buffer, name, hasSubname ? ":" : "", subname, size);
}

boolean_t KSCDeviceConfig::IsA(teKSClassID id) const {
    return kclIsA<KSCNameable, KSCDeviceEISA>(*this, keClassDeviceConfig, id);
}

void KSCDeviceConfig::Configure(const KSCDeviceConfig& other) {
    ISAPort(other.GetISAPort());
    m_driverPath = other.m_driverPath;
}

boolean_t KSCDeviceConfig::Load(const char* file, const char* name, const char* subname,
                                boolean_t required) {
    char section[gknSectionNameSize];
    kclDeviceNameSet(section, sizeof section, name, subname);

    KSCTableTextFile table{KSCFileName(file)};
    if (!(required ? table.SectionFind(section, FALSE) : table.SectionExists(section)))
        return !required;

    char line[gknLineLimit + sizeof "\n"];
    while (table.GetLine(line, sizeof line, TRUE) >= 0 && std::strcspn(line, "\r\n") < gknLineLimit)
        ApplyLine(line);
    return table.EvClose();
}

void KSCDeviceConfig::ApplyLine(char* line) {
    kclStrCommentCut(line, kclCommentAllCheck);
    CutTrailingBlanks(line);
    char label[gknLineLimit];
    char value[gknLineLimit];
    kclStrToLabelAndValue(label, sizeof label, value, sizeof value, line);

    const uint32_t number = kclStrToValue32(value, 0);
    switch (StrToParam(label)) {
    case keParamDriverPath:
        DriverPath(value);
        break;
    case keParamPort:
        ISAPort(number);
        break;
    case keParamEISASlot:
        EISASlot(number % KSCEISABus::gknSlots);
        break;
    case keParamTimeOut:
        m_options.timeOut = number;
        break;
    case keParamRetry:
        m_options.retry = number;
        break;
    case keParamHardReset:
        m_options.hardReset = StrToSwitch(value);
        break;
    case keParamCheckMeter:
        m_options.checkMeter = StrToSwitch(value);
        break;
    case keParamClearMemory:
        m_options.clearMemory = StrToSwitch(value);
        break;
    case keParamFastStart:
        m_options.fastStart = StrToSwitch(value);
        break;
    case keParamNone:
        break;
    }
}
