// The board's side of a driver: the processor that owns a board and answers a device handler.
#pragma once

#include "common/ksdevmsg.h"
#include "common/kspro.h"

class KSCVersionInfo;

// It runs on the caller's thread and records no errors of its own.
class KSCDevice : public KSCProcessor {
public:
    enum teIOCtl : int32_t {
        keIOCtlOpen = 0x4B5303,
        keIOCtlClose = 0x4B5304,
        keIOCtlInitialize = 0x4B530E,
        keIOCtlStart = 0x4B530F,
        keIOCtlStop = 0x4B5310,
        keIOCtlProcess = 0x4B5311,
        keIOCtlInfo = 0x4B5313,
        keIOCtlIsSupported = 0x4B5314,
        keIOCtlControl = 0x4B5315,
        keIOCtlQuery = 0x4B5316,
        keIOCtlPrepare = 0x4B5318,
        keIOCtlUnprepare = 0x4B5319,
        keIOCtlUser = 0x4B531A,
    };

    // All are texts but the version, which is a `uint32_t`.
    enum teMsgInfo : int32_t {
        keInfoName = 1,
        keInfoVersion = 2,
        keInfoCompany = 3,
        keInfoCopyrightHeader = 4,
        keInfoCopyrightDates = 5,
        keInfoCopyrightMessage = 6,
    };

    // Whole scheduler ticks, rounded down; less than one only lets other threads run.
    static void Sleep(uint32_t microseconds);

    // The step of a wait for a board: sleeps one tick, unless no time is left, and answers the
    // milliseconds left after it.
    static uint32_t SleepShort(uint32_t milliseconds);
    static void SleepMSec() { SleepShort(1); }

    // Borrows `info`, which may be null.
    explicit KSCDevice(const KSCVersionInfo* info) : m_pVersionInfo(info) {}
    KSCDevice(const KSCDevice& other);
    KSCDevice& operator=(const KSCDevice&) = delete;
    void Copy(const KSCDevice& other);

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // The driver's one way in. A code that it does not know, `keIOCtlUser` included, is answered 0.
    virtual int32_t IOCtl(teIOCtl code, _trKCLMessage* message);

    // Fills the `size` bytes at `address`, cutting a text to fit. 0 for what the device's version
    // information lacks.
    virtual int32_t Info(teMsgInfo kind, uint32_t size, uintptr_t address);

    // Each answers 0 to refuse.
    virtual int32_t Control(int id, uint32_t size, uintptr_t value) = 0;
    virtual int32_t Query(int id, uint32_t size, uintptr_t value) = 0;
    virtual int32_t IsSupported(int id, uint32_t size, uintptr_t value) = 0;

    // A driver inside the application has no console, so the text is dropped.
    void OutConsole(const char* /*text*/) {}

    // Every transfer between the caller's memory and the device. FALSE for a null pointer.
    boolean_t CopyKernelToUser(void* target, const void* source, uint32_t size) const;
    boolean_t CopyUserToKernel(void* target, const void* source, uint32_t size) const;
    boolean_t CopyKernelToUser(uint32_t* target, uint32_t value) const;

    // At most `size - 1` characters and a terminator. Always TRUE.
    boolean_t CopyKernelToUser(char* target, const char* source, uint32_t size) const;

protected:
    boolean_t EvProcess() override = 0;

private:
    const KSCVersionInfo* m_pVersionInfo;
};
