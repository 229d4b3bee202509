// Pools that a remote side can address, and the processors that serve them.
#pragma once

#include <atomic>

#include "common/ksbufpool.h"
#include "common/kslockable.h"
#include "common/kspoolpro.h"
#include "common/kstransportctl.h"

// The lock is the connection: a connected channel is exclusively locked, and the key is its peer's
// transport address.
class KSCChannel : public KSCBufferPool, public KSCLockable {
public:
    KSCChannel() = default;
    KSCChannel(uint32_t count, uint32_t size) : KSCBufferPool(count, size) {}

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // Channels are numbered from 1, in the order in which the process makes them.
    uint32_t GetLocalNumber() const { return m_uLocalNumber; }
    void SetLocalNumber(uint32_t number) { m_uLocalNumber = number; }

    // The channel at the other end; 0 before the first connection.
    uint32_t GetRemoteNumber() const { return m_uRemoteNumber; }
    void SetRemoteNumber(uint32_t number) { m_uRemoteNumber = number; }

    // An input channel supplies data to the remote side; any other receives data from it.
    boolean_t IsInput() const { return m_bInput; }
    void SetInput(boolean_t input) { m_bInput = input != FALSE; }

    // Bytes that the receiving side has asked for and that have not moved yet.
    uint32_t GetCredit() const { return m_uCredit; }
    void SetCredit(uint32_t credit) { m_uCredit = credit; }

private:
    static std::atomic<uint32_t> m_nIDLast;

    uint32_t m_uLocalNumber = ++m_nIDLast;
    uint32_t m_uRemoteNumber = 0;
    uint32_t m_uCredit = 0;
    bool m_bInput = true;
};

// A pool processor under transport control.
class KSCChannelProcessor : public KSCBufferPoolProcessor, public KSCTransportControllable {
public:
    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // The one channel that it serves to a remote side, or null.
    virtual KSCChannel* GetChannel() const = 0;

    // One `Process` while started with more to do.
    boolean_t TransportIdle() override;

    boolean_t ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change, uint32_t size,
                              uintptr_t value, void* data) override;
};
