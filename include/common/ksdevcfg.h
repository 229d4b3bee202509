// Where a board is and how it is to be driven, set by hand or from a configuration file.
#pragma once

#include "common/ksdeveisa.h"
#include "common/ksnameable.h"
#include "common/ksstring.h"

// Writes "name:subname", or the name alone without a subname, cut to fit. Answers the length.
uint32_t kclDeviceNameSet(char* buffer, uint32_t size, const char* name, const char* subname);

// It is a device itself: giving it a port or a slot maps the board's registers.
class KSCDeviceConfig : public KSCDeviceEISA, public virtual KSCNameable {
public:
    enum teSwitch : int32_t { keSwitchNo = -1, keSwitchUnset = 0, keSwitchYes = 1 };

    // Kept for the board's owner; the library does not act on them.
    struct trOptions {
        uint32_t timeOut = 0;
        uint32_t retry = 0;
        teSwitch hardReset = keSwitchUnset;
        teSwitch checkMeter = keSwitchUnset;
        teSwitch clearMemory = keSwitchUnset;
        teSwitch fastStart = keSwitchUnset;
    };

    boolean_t IsA(teKSClassID id) const override;

    // Applies the `key = value` lines of the file's section `[name:subname]`. The keys are
    // DriverPath, Port, EISASlot, TimeOut, Retry, HardReset, CheckMeter, ClearMemory and FastStart,
    // in any case and cut short at will; other lines are ignored. Unless the section is required,
    // its absence, or the file's, is a success that leaves the global error alone.
    [[nodiscard]] boolean_t Load(const char* file, const char* name, const char* subname,
                                 boolean_t required);

    // Takes the other's port, through the virtual `ISAPort`, and its driver path, but no options.
    void Configure(const KSCDeviceConfig& other);

    const KSCString& DriverPath() const { return m_driverPath; }
    void DriverPath(const char* path) { m_driverPath = path; }
    void DriverPath(const KSCString& path) { m_driverPath = path; }

    const trOptions& GetOptions() const { return m_options; }
    void SetOptions(const trOptions& options) { m_options = options; }

private:
    void ApplyLine(char* line);

    trOptions m_options;
    KSCString m_driverPath;
};
