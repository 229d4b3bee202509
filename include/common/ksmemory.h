// A memory that lives elsewhere, on a board or inside a chip.
#pragma once

#include "common/ksnameable.h"

class KSCBuffer;

// A derived memory supplies `Size` and the three hooks. Counts are in bytes, but positions and the
// size are in the memory's own unit, which on boards is often a word. So a transfer here neither
// advances the position nor checks its own end. One thread at a time.
//
// A class that overrides one form of `Read`, `Write` or `Verify` needs `using` for the others.
class KSCMemory : public KSCNameable {
public:
    enum teFrom : int32_t {
        keFromBeginning = 1,
    };

    KSCMemory() = default;
    explicit KSCMemory(const char* name) : KSCNameable(name) {}

    // Takes the name and the position.
    void Copy(const KSCMemory& other);

    boolean_t IsA(teKSClassID id) const override;

    virtual boolean_t Init() { return TRUE; }
    virtual uint32_t Size() const = 0;

    // `keErrorUnsupported` unless the memory supplies it.
    virtual boolean_t Clear();

    // `keErrorSeek` for any other origin, and from `Size()` on.
    [[nodiscard]] virtual boolean_t Seek(uint32_t position, teFrom from);
    virtual uint32_t Tell() const { return m_uPosition; }

    // At the buffer's address. Reading fills the whole buffer and marks it ready, and writing marks
    // it empty; a failure leaves its state alone.
    [[nodiscard]] virtual boolean_t Read(KSCBuffer* buffer);
    [[nodiscard]] virtual boolean_t Write(KSCBuffer* buffer);
    [[nodiscard]] virtual boolean_t Verify(KSCBuffer* buffer);

    // At the position.
    [[nodiscard]] virtual boolean_t Read(void* data, uint32_t count);
    [[nodiscard]] virtual boolean_t Write(const void* data, uint32_t count);
    [[nodiscard]] virtual boolean_t Verify(const void* data, uint32_t count);

    // At the address, which becomes the position.
    [[nodiscard]] virtual boolean_t Read(uint32_t address, void* data, uint32_t count);
    [[nodiscard]] virtual boolean_t Write(uint32_t address, const void* data, uint32_t count);
    [[nodiscard]] virtual boolean_t Verify(uint32_t address, const void* data, uint32_t count);

protected:
    // Each moves or compares `count` bytes at `Tell()` and records its own failure. These answer
    // `keErrorUnsupported`.
    virtual boolean_t EvRead(void* data, uint32_t count);
    virtual boolean_t EvWrite(const void* data, uint32_t count);
    virtual boolean_t EvVerify(const void* data, uint32_t count);

private:
    boolean_t SeekTo(const KSCBuffer* buffer);

    uint32_t m_uPosition = 0;
};
