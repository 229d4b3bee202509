// A channel manager with one supplying and one receiving channel, whose peers say anything. Input:
// buffer size, then for each receive a peer (0: nothing has come) and its message. A read or write
// takes a byte that limits it, and a read its data too.
#include "common/kschannelmgr.h"
#include "support/streams.h"

namespace {

enum teChannel : uint32_t { keSupplier = 1, keReceiver };

constexpr uint8_t gknBroken = 0xFF;

class HostileTransport : public KSCTransport {
public:
    HostileTransport(Input& input, Budget& budget) : m_input(input), m_budget(budget) {}

    int Receive(void* message, uint32_t size, uint32_t* address) override {
        // Byte 0 ends the receive with nothing taken for a message. Byte 5 gives address 1, the
        // supplier; byte 4 gives address 0, which neither member has, and still brings a message.
        const uint8_t peer = m_input.Byte();
        *address = peer % 4;
        return peer == 0 ? 0 : CopyTo(message, size);
    }

    int Read(void* data, uint32_t count) override {
        const int limit = Limit(count);
        // Limit comes first, so it uses up its byte and a budget step whatever follows. With no
        // input left the read fails; otherwise it would give 0 bytes again and again.
        return limit < 0 || m_input.IsEmpty() ? -1 : CopyTo(data, limit);
    }

    int Send(const void*, uint32_t size, uint32_t*) override {
        m_budget.Step();
        return static_cast<int>(size);
    }

    int Write(const void* data, uint32_t count) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The stream fed to the supplier is all zeros, so a nonzero byte here cannot have come
        // from it.
        Require(std::count(bytes, bytes + count, 0) == count, "only the stream's bytes are sent");
        return Limit(count);
    }

private:
    int Limit(uint32_t count) {
        m_budget.Step();
        const uint8_t limit = m_input.Byte();
        if (limit == gknBroken)
            return -1;
        // The byte is one more than the limit, which leaves 0 to mean no limit. For a count of
        // 200, byte 0 gives 200, byte 1 gives 0 and byte 11 gives 10.
        return static_cast<int>(limit == 0 ? count : std::min(count, limit - 1u));
    }

    int CopyTo(void* data, uint32_t count) {
        const View bytes = m_input.Take(count);
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
        return static_cast<int>(bytes.size());
    }

    // Refers to Fuzz's own input, so what the transport consumes is what ends the loop there.
    Input& m_input;
    Budget& m_budget;
};

class Member : public KSCChannelProcessor {
public:
    Member(teChannel number, uint32_t bufferSize) : m_channel(2, bufferSize) {
        m_channel.SetLocalNumber(number);
        m_channel.SetInput(number == keSupplier);
    }

    KSCChannel* GetChannel() const override { return &m_channel; }

private:
    mutable KSCChannel m_channel;
};

}  // namespace

void Fuzz(Input input) {
    static const Bytes stream(200);
    // Measures a copy, because Rest would use up the input itself.
    const size_t inputSize = Input(input).Rest().size();
    const uint32_t bufferSize = input.BufferSize();
    Member supplier(keSupplier, bufferSize);
    Member receiver(keReceiver, bufferSize);

    Budget budget(inputSize);
    // Declared after the members and the budget, so it is destroyed before the objects it was
    // given pointers to.
    KSCChannelMgr manager;
    manager.SetTransport(new HostileTransport(input, budget));
    Require(manager.Add(&supplier) && manager.Add(&receiver) && manager.Start(), "it starts");

    View unsent = stream;
    Bytes received;
    do {
        Feed(*supplier.GetChannel(), unsent);
        Drain(*receiver.GetChannel(), received);
    } while (!input.IsEmpty() && Succeeded(manager.Process()));
    Require(received.size() <= inputSize, "no data is made up");
    manager.Close();
}
