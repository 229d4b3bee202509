/*
 * Builds MPEG program and transport streams byte by byte and runs a packet router over them. The
 * builders nest: small ones turn numbers into big-endian fields, and larger ones join those into
 * packs, packets and pictures. A bench feeds such bytes to its input, lets the router split them,
 * and drains each output into a reader, while an event log copies what the router announces.
 * Outputs have to be added before the bench runs.
 */
#include "mpegparse/routing.h"

#include <algorithm>
#include <map>
#include <random>

#include "common/ksauparser.h"
#include "common/kspromgr.h"
#include "common/kstspacket.h"

namespace routing {

namespace {

// The low `count` bytes, most significant first.
Bytes BigEndian(uint64_t value, int count) {
    Bytes bytes;
    while (count-- > 0)
        bytes.push_back(static_cast<uint8_t>(value >> 8 * count));
    return bytes;
}

// 36 bits: the time in three pieces, each followed by a marker.
uint64_t Marked(uint64_t ticks) {
    // The pieces hold 3, 15 and 15 bits, and the constant sets the markers at bits 32, 16 and 0.
    // Ticks beyond 33 bits are dropped. With prefix 2, 90000 ticks become 21 00 05 BF 21.
    return (ticks >> 30 & 7) << 33 | (ticks >> 15 & 0x7FFF) << 17 | (ticks & 0x7FFF) << 1 |
           0x100010001;
}

}  // namespace

Bytes Stamp(uint8_t prefix, uint64_t ticks) {
    return BigEndian(uint64_t{prefix} << 36 | Marked(ticks), 5);
}

Bytes Pack1(uint64_t scr, uint32_t muxRate) {
    return Join({{0, 0, 1, 0xBA}, Stamp(2, scr), BigEndian(0x800001 | muxRate << 1, 3)});
}

Bytes Pack2(uint64_t scr, uint32_t muxRate, uint8_t stuffing) {
    // Bit 46 puts 01 in the top two bits; the shift by 10 leaves a zero nine-bit SCR extension and
    // the last marker. `stuffing` must be 0 to 7: 8 would announce none, yet add eight bytes.
    return Join({{0, 0, 1, 0xBA},
                 BigEndian(uint64_t{1} << 46 | Marked(scr) << 10 | 1, 6),
                 BigEndian(muxRate << 2 | 3, 3),
                 BigEndian(0xF8 | stuffing, 1),
                 Bytes(stuffing, 0xFF)});
}

Bytes Packet(uint8_t id, const Bytes& body) {
    return Join({{0, 0, 1, id}, BigEndian(body.size(), 2), body});
}

Bytes PESPacket(uint8_t id, uint8_t flags, const Bytes& headerData, const Bytes& payload) {
    return Packet(id, Join({{0x80, flags}, BigEndian(headerData.size(), 1), headerData, payload}));
}

Bytes WithSectionCRC(Bytes section) {
    // The section must already include room for the CRC, since those bytes are overwritten and a
    // shorter one would wrap this subtraction.
    const size_t body = section.size() - gknSectionCRCSize;
    const uint32_t crc = kclSectionCRC(std::span(section).first(body));
    for (size_t n = 0; n < gknSectionCRCSize; ++n)
        section[body + n] = static_cast<uint8_t>(crc >> (24 - 8 * n));
    return section;
}

Bytes TransportPacket(uint32_t pid, bool unitStart, const Bytes& payload) {
    // The payload may be at most 184 bytes. The length byte doesn't count itself: 183 bytes of
    // payload leave a lone 0, and 180 leave 3, 0, FF, FF.
    Bytes field(184 - payload.size(), 0xFF);
    if (!field.empty())
        field[0] = static_cast<uint8_t>(field.size() - 1);
    if (field.size() > 1)
        field[1] = 0;
    // Each packet of a PID is the next, so that none passes for a repeat of the one before.
    static std::map<uint32_t, uint32_t> counters;
    // The counters last as long as the process, so a stream built later need not start at 0.
    const uint32_t counter = counters[pid]++ & 0x0F;
    const uint32_t header = 0x47000010 | unitStart << 22 | pid << 8 | !field.empty() << 5 | counter;
    return Join({BigEndian(header, 4), field, payload});
}

Bytes SequenceHeader() {
    return {0, 0, 1, 0xB3, 0x04, 0x00, 0x30, 0x13, 0x01, 0x00, 0x20, 0xA0};
}

Bytes SequenceEnd() {
    return {0, 0, 1, 0xB7};
}

Bytes Picture(uint32_t temporalReference, size_t size) {
    Bytes bytes =
        Join({{0, 0, 1, 0}, BigEndian(temporalReference << 22 | 0xFFFF8, 4), {0, 0, 1, 1}});
    bytes.resize(size, 0x55);
    return bytes;
}

Bytes Frame() {
    return Join({{0xFF, 0xFD, 0x14, 0xC0}, Bytes(92, 0x55)});
}

Bytes Damaged(Bytes stream, uint32_t seed) {
    // A seed of 0 would act like 1, so the shift keeps those two apart.
    std::minstd_rand random(seed + 1);
    stream.resize(1 + random() % stream.size());
    const Bytes prefix{0, 0, 1};
    for (uint32_t count = seed % 8; count > 0; --count) {
        const auto from = stream.begin() + random() % stream.size();
        const size_t code =
            std::search(from, stream.end(), prefix.begin(), prefix.end()) - stream.begin();
        // Without a later prefix, `code` is the stream's size and the modulo wraps to its start.
        stream[(code + random() % 16) % stream.size()] = random() % 3 ? random() : 0xFF;
    }
    return stream;
}

boolean_t EventLog::ProviderChanged(KSCCollaborator*, teKSClassID id, int change, uint32_t,
                                    uintptr_t, void* data) {
    if (id == keClassMPEGDemultiplexer && change == keDemultiplexerPacketEvent)
        packets.push_back(*static_cast<KSCMPEGPacketDescriptor*>(data));
    else if (id == keClassMPEGAUParser && change == keAUParserAccessUnitEvent)
        units.push_back(*static_cast<KSCMPEGAUDescriptor*>(data));
    else
        return TRUE;
    // A refused event has been recorded all the same.
    return !refuses || kclFail(keErrorVerify);
}

Bench::Bench(std::unique_ptr<KSCMPEGPacketRouter> subject, KSCMPEGStream::teType type, Bytes bytes,
             uint32_t bufferSize)
    : input(KSCMPEGStream::NewByType(type, 3, bufferSize)),
      router(std::move(subject)),
      m_feeder(*input, std::move(bytes)) {
    EXPECT_OK(router->AttachIn(input.get(), nullptr));
    log.DependUpon(router.get());
}

// `readSize` and `outputBufferSize` are read here, so changing them later doesn't affect this
// output.
KSCMPEGStreamElementary& Bench::AddOutput(uint32_t id, uint32_t pid, bool wholePackets) {
    const std::unique_ptr<KSCMPEGStreamElementarySettings> settings(
        KSCMPEGStreamElementarySettings::NewByStreamID(id));
    settings->SetStreamID(id);
    settings->SetPID(pid);
    settings->SetPES(wholePackets);
    auto& output = *outputs.emplace_back(
        KSCMPEGStreamElementary::NewBySettings(*settings, 2, outputBufferSize));
    EXPECT_OK(router->AttachOut(&output, nullptr));
    m_readers.push_back(std::make_unique<PoolDrainer>(output, readSize));
    return output;
}

bool Bench::Run(std::vector<KSCProcessor*> others) {
    KSCProcessorMgr all;
    all.Add(&m_feeder);
    all.Add(router.get());
    for (const auto& reader : m_readers)
        all.Add(reader.get());
    for (KSCProcessor* other : others)
        all.Add(other);
    return RunToEnd({&all});
}

}  // namespace routing
