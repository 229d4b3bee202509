/*
 * Reads an MPEG system, program or transport stream from memory and collects its streams, packets,
 * time stamps and two lists of faults, one for syntax and one for the buffer model. A first walk
 * over the file gathers the elementary bytes of each stream and the times at which they arrive,
 * taken from the clock references in the file. When the walk is done, the bytes are divided into
 * access units with decoding times, and the buffer checks hold arrivals against those times. Times
 * are ticks counted from the first clock reference, so that one has to be read before any stamp is
 * converted.
 */
#include "mpegmux/checker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The 90 kHz clock of the time stamps. Times are kept as double, since the finer 27 MHz part of a
// reference adds fractions of a tick.
constexpr double kSecond = 90000;
// Stamps are 33 bits wide and start again at 0 after this many ticks.
constexpr uint64_t kWrap = uint64_t{1} << 33;

// Bytes of an elementary stream that arrive at an even pace.
struct Chunk {
    // An offset into the collected data of the stream, not into the file.
    size_t begin;
    size_t size;
    double first;  // when its first byte begins to arrive, and when its last has arrived
    double last;
    // Bytes of PES header that take up buffer space along with the chunk. It stays 0 where headers
    // do not count.
    size_t headerSize = 0;
};

// One packet of a stream's PID. offset counts in the file and begin in the stream's collected
// data; payloadOffset is 188 when the packet brings no elementary bytes.
struct TransportPacket {
    size_t offset;
    size_t payloadOffset;  // of elementary stream bytes within the packet
    size_t headerSize;
    size_t begin;
};

class Checker {
public:
    explicit Checker(const Bytes& file) : m_file(file) {}

    CheckedFile Run() {
        // A transport stream is known by its sync byte and at least one whole packet. Everything
        // else is read as packs, which notes a fault if it is not that either.
        if (m_file.size() >= 188 && m_file[0] == 0x47)
            CheckTransportStream();
        else
            CheckPacks();
        return m_result;
    }

private:
    // Counts bits from the highest one of the byte at offset; Bits(at, 12, 12) takes the low half
    // of the second byte and all of the third. Bits past the end read as 0.
    static uint64_t Bits(const Bytes& bytes, size_t offset, size_t firstBit, size_t count) {
        uint64_t value = 0;
        for (size_t bit = firstBit; bit < firstBit + count; ++bit) {
            const size_t at = offset + bit / 8;
            value = value << 1 | (at < bytes.size() ? bytes[at] >> (7 - bit % 8) & 1 : 0);
        }
        return value;
    }
    uint64_t Bits(size_t offset, size_t firstBit, size_t count) const {
        return Bits(m_file, offset, firstBit, count);
    }
    // The high byte comes first. Unlike Bits, at() throws std::out_of_range past the end of the
    // data.
    size_t Word16(size_t at) const { return m_file.at(at) << 8 | m_file.at(at + 1); }
    size_t Word32(size_t at) const { return Word16(at) << 16 | Word16(at + 2); }

    // A text that is already in the list is not added again, so a fault that recurs in thousands
    // of packets leaves one line with its first place. The place is an offset, a stream number or
    // a time, whichever the caller has.
    static void Note(std::string& faults, const char* what, double where) {
        if (faults.find(what) == std::string::npos)
            faults += std::string(what) + " at " + std::to_string(std::llround(where)) + "\n";
    }
    // Hands the condition back so that a caller can stop where reading on would make no sense.
    bool Syntax(bool holds, const char* what, double where) {
        if (!holds)
            Note(m_result.syntaxFaults, what, where);
        return holds;
    }
    void Model(bool holds, const char* what, double where) {
        if (!holds)
            Note(m_result.modelFaults, what, where);
    }

    // Adding the wrap before subtracting keeps the unsigned value from going below zero. With a
    // start 100 ticks before the wrap, a stamp of 50 gives 150.
    double SinceStart(uint64_t ticks) const { return (ticks + kWrap - m_result.startTime) % kWrap; }

    // The 33 bits come in groups of 3, 15 and 15, each followed by a marker bit that must be 1.
    // bit is the place of the first group, which differs between the headers that use this layout.
    uint64_t Stamp(size_t at, size_t bit) {
        Syntax(Bits(at, bit + 3, 1) & Bits(at, bit + 19, 1) & Bits(at, bit + 35, 1), "marker", at);
        return Bits(at, bit, 3) << 30 | Bits(at, bit + 4, 15) << 15 | Bits(at, bit + 20, 15);
    }

    // ---- Packets of either revision. Each answers where the payload begins. ----

    size_t ReadStamps(size_t at, uint64_t prefix, CheckedStream::Packet& packet) {
        // Prefix 2 announces a PTS alone in 5 bytes; prefix 3 announces a PTS and a DTS in 10, the
        // second field having prefix 1.
        Syntax(Bits(at, 0, 4) == prefix && (prefix == 2 || Bits(at + 5, 0, 4) == 1), "prefix", at);
        packet.stamped = true;
        packet.pts = SinceStart(Stamp(at, 4));
        packet.dts = prefix == 3 ? SinceStart(Stamp(at + 5, 4)) : packet.pts;
        // A DTS equal to the PTS should have been left out, and a later one would mean showing a
        // unit before it is decoded.
        Syntax(prefix == 2 || packet.dts < packet.pts, "needless DTS", at);
        return at + (prefix == 3 ? 10 : 5);
    }

    // The bit before the 13-bit size gives its unit: 46 means 5888 bytes in units of 128 and 47104
    // in units of 1024.
    size_t BufferSize(size_t at) const { return Bits(at, 3, 13) * (Bits(at, 2, 1) ? 1024 : 128); }

    size_t ReadMPEG1Header(size_t start, CheckedStream& stream, CheckedStream::Packet& packet) {
        size_t at = start + 6;
        while (m_file.at(at) == 0xFF)
            ++at;
        Syntax(at - start - 6 <= 16, "too much stuffing", start);
        // The buffer size is optional and marked by the bits 01. After it comes either a single
        // 0x0F for no time stamps or a field of stamps, whose prefix ReadStamps checks.
        if (m_file[at] >> 6 == 1) {
            stream.bufferSize = BufferSize(at);
            at += 2;
        }
        return m_file[at] == 0x0F ? at + 1 : ReadStamps(at, m_file[at] >> 4 == 3 ? 3 : 2, packet);
    }

    // The mask admits only stamps and the extension among the optional fields, and the extension
    // only with a buffer size in it. That leaves plain stuffing between the last field and the end
    // given by the length byte.
    size_t ReadPESHeader(size_t start, CheckedStream& stream, CheckedStream::Packet& packet) {
        Syntax(m_file.at(start + 6) >> 4 == 8 && (m_file.at(start + 7) & 0x3E) == 0, "PES flags",
               start);
        const size_t end = start + 9 + m_file.at(start + 8);
        size_t at = start + 9;
        if (const int flags = m_file[start + 7] >> 6)
            at = ReadStamps(at, flags, packet);
        if (m_file[start + 7] & 1) {
            Syntax(m_file[at] == 0x1E && m_file[at + 1] >> 6 == 1, "PES extension", start);
            stream.bufferSize = BufferSize(at + 1);
            at += 3;
        }
        Syntax(at <= end && end - at <= 32 && IsStuffing(at, end), "PES stuffing", start);
        return end;
    }

    // Comparing the range with itself shifted by one byte shows that all its bytes are equal, and
    // the last one shows that they are 0xFF. An empty range passes, as does one whose end lies
    // before its beginning; callers rely on that for headers without stuffing.
    bool IsStuffing(size_t begin, size_t end) const {
        return begin >= end ||
               (m_file.at(end - 1) == 0xFF &&
                std::memcmp(&m_file[begin], &m_file[begin + 1], end - begin - 1) == 0);
    }

    // ---- System and program streams ----

    void CheckPacks() {
        size_t at = 0;
        // Stops with four bytes left, which must be the end code. An end code any earlier falls
        // through to the packet check and fails there.
        while (at + 4 < m_file.size()) {
            const size_t code = Word32(at);
            if (code == 0x1BA) {
                at = ReadPackHeader(at);
                continue;
            }
            const size_t end = at + 6 + Word16(at + 4);
            // A pack must come first, because the times of packets are worked out from the last
            // pack. After a bad packet the start of the next is unknown, so the check ends here,
            // without the buffer checks below.
            if (!Syntax(!m_result.packs.empty() && code > 0x1BA && code < 0x1F0 && end > at + 6 &&
                            end <= m_file.size(),
                        "no packet", at))
                return;
            Syntax(end - at - 6 < 16383, "long packet", at);
            if (code == 0x1BB)
                ReadSystemHeader(at, end);
            else if (code == 0x1BE)
                Syntax(m_file[at + 6] == (m_isMPEG2 ? 0xFF : 0x0F) && IsStuffing(at + 7, end),
                       "padding", at);
            else
                ReadPacket(at, end);
            at = end;
        }
        Syntax(at + 4 == m_file.size() && Word32(at) == 0x1B9, "no end code", at);
        Syntax(!m_result.packs.empty() && m_result.packs[0].hasSystemHeader, "no system header", 0);

        // Units may run across packets, so this has to wait until all the data is together.
        for (auto& [id, stream] : m_result.streams) {
            // A stream that no system header lists gets a bound of 0 from the map and so fails
            // here.
            Syntax(stream.bufferSize > 0 && stream.bufferSize <= m_bounds[id], "buffer size", id);
            FindUnits(stream);
            CheckBuffer(stream, m_chunks[id], stream.bufferSize);
            CheckWaiting(stream, m_chunks[id]);
        }
    }

    // When the byte has arrived; the SCR is that of byte 8.
    double PackTime(size_t offset) const {
        // muxRate counts 50 bytes a second. At 3600, or 180000 bytes a second, a byte takes half a
        // tick, so the byte 2008 after the start of the pack arrives 1000 ticks after the SCR.
        const CheckedFile::Pack& pack = m_result.packs.back();
        return pack.scr + (1.0 * offset - pack.offset - 8) * kSecond / (50.0 * pack.muxRate);
    }

    size_t ReadPackHeader(size_t at) {
        m_isMPEG2 = Bits(at + 4, 0, 2) == 1;
        Syntax(m_isMPEG2 ? Bits(at + 4, 47, 1) && Bits(at + 4, 70, 7) == 0x7F
                         : Bits(at + 4, 0, 4) == 2 && Bits(at + 4, 40, 1) && Bits(at + 4, 63, 1),
               "pack header", at);
        const uint64_t base = Stamp(at + 4, m_isMPEG2 ? 2 : 4);
        // The first pack sets the zero of all times and must do so before SinceStart is used on
        // its own SCR.
        if (m_result.packs.empty())
            m_result.startTime = base;
        const CheckedFile::Pack pack{
            at, SinceStart(base) + (m_isMPEG2 ? Bits(at + 4, 38, 9) / 300.0 : 0),
            static_cast<int>(Bits(at + 4, m_isMPEG2 ? 48 : 41, 22))};
        if (!m_result.packs.empty()) {
            // An MPEG-1 SCR is rounded to whole ticks, an MPEG-2 one to a 300th, which is about
            // 0.0033.
            const double rounding = m_isMPEG2 ? 0.004 : 1;
            // The new pack is not in the list yet, so PackTime still reckons from the one before
            // and tells when byte 8 of this pack is due at that pack's rate. An earlier SCR would
            // have two packs arriving at once.
            Syntax(pack.scr >= PackTime(at + 8) - rounding, "packs overlap in time", at);
            Syntax(pack.scr - m_result.packs.back().scr <= 0.7 * kSecond, "SCRs too far apart", at);
            Syntax(pack.muxRate <= m_rateBound, "rate above its bound", at);
            // With a fixed rate the SCR grows in proportion to the offset in the file, not merely
            // from one pack to the next.
            Syntax(!m_result.fixedFlag ||
                       std::abs(pack.scr - at * kSecond / (50.0 * pack.muxRate)) <= rounding,
                   "rate not fixed", at);
        }
        m_result.packs.push_back(pack);
        // An MPEG-2 pack header is 14 bytes and up to 7 of stuffing. An MPEG-1 header has 12,
        // which makes the range in the next check empty.
        const size_t end = at + (m_isMPEG2 ? 14 + (m_file[at + 13] & 7) : 12);
        Syntax(IsStuffing(at + 14, end), "pack stuffing", at);
        return end;
    }

    void ReadSystemHeader(size_t at, size_t end) {
        // The longest pack header has 14 + 7 = 21 bytes, so a larger distance means that something
        // stands between the two.
        Syntax(at - m_result.packs.back().offset < 22, "system header not after a pack header", at);
        Syntax(Bits(at + 6, 0, 1) && Bits(at + 6, 23, 1) && Bits(at + 6, 34, 1), "marker", at);
        m_result.packs.back().hasSystemHeader = true;
        m_rateBound = static_cast<int>(Bits(at + 6, 1, 22));
        m_result.fixedFlag = Bits(at + 6, 30, 1);
        m_result.cspsFlag = Bits(at + 6, 31, 1);
        uint64_t videos = 0;
        for (size_t entry = at + 12; entry < end; entry += 3) {
            const bool isVideo = m_file[entry] >= 0xE0;
            // Two set bits and the unit of the size: 1024 bytes for video, 128 for audio.
            Syntax(Bits(entry + 1, 0, 3) == 6u + isVideo, "buffer scale", entry);
            m_bounds[m_file[entry]] = BufferSize(entry + 1);
            videos += isVideo;
        }
        Syntax(Bits(at + 6, 35, 5) >= videos && Bits(at + 6, 24, 6) >= m_bounds.size() - videos,
               "stream bounds", at);
    }

    void ReadPacket(size_t at, size_t end) {
        const int id = m_file[at + 3];
        CheckedStream& stream = m_result.streams[id];
        stream.streamID = id;
        CheckedStream::Packet packet{.begin = stream.data.size(), .size = end - at};
        const size_t payload =
            m_isMPEG2 ? ReadPESHeader(at, stream, packet) : ReadMPEG1Header(at, stream, packet);
        Syntax(stream.bufferSize > 0, "first packet without buffer size", at);
        // A packet without payload is left out of the packets and chunks, which both describe
        // collected bytes.
        if (!Syntax(payload < end, "packet without payload", at))
            return;
        stream.packets.push_back(packet);
        // The first byte begins to arrive when the byte before it has arrived, hence payload - 1.
        // This and packet.begin rely on the data being appended only afterwards.
        m_chunks[id].push_back(
            {packet.begin, end - payload, PackTime(payload - 1), PackTime(end - 1)});
        stream.data.insert(stream.data.end(), &m_file[payload], m_file.data() + end);
    }

    // ---- Transport streams ----

    void CheckTransportStream() {
        Syntax(m_file.size() % 188 == 0, "partial packet", m_file.size());
        // A time between two PCRs needs the later one as well, so the clock is read in a pass of
        // its own before any packet.
        ReadClock();
        if (!Syntax(m_clock.size() >= 2, "no PCRs", 0))
            return;
        for (size_t at = 0; at + 188 <= m_file.size(); at += 188)
            ReadTransportPacket(at);
        Syntax(m_result.pcrPID == m_clockPID, "PCR on another PID", m_clockPID);
        // The last PES packet of a PID has no successor to close it, so it is closed here.
        for (auto& [pid, stream] : m_result.streams) {
            EndPES(pid);
            FindUnits(stream);
            CheckTransportBuffers(stream, m_transportPackets[pid]);
        }
    }

    void ReadClock() {
        for (size_t at = 0; at + 188 <= m_file.size(); at += 188) {
            // A PCR needs an adaptation field, a length other than 0 and its flag; without the
            // length test the flag would be read from the payload.
            if (!(m_file[at + 3] & 0x20) || m_file[at + 4] == 0 || !(m_file[at + 5] & 0x10))
                continue;
            m_clockPID = static_cast<int>(Word16(at + 1) & 0x1FFF);
            const uint64_t base = Bits(at + 6, 0, 33);
            if (m_clock.empty())
                m_result.startTime = base;
            const double time = SinceStart(base) + Bits(at + 6, 39, 9) / 300.0;
            if (!m_clock.empty()) {
                const auto [lastOffset, lastTime] = *m_clock.rbegin();
                Syntax(time > lastTime && time - lastTime <= 0.04 * kSecond + 1e-6, "PCR spacing",
                       at);
                // Bits per second between two neighbouring PCRs: 7520 bytes in 900 ticks, a
                // hundredth of a second, make 6016000.
                const double rate = (at + 10.0 - lastOffset) * 8 * kSecond / (time - lastTime);
                m_result.lowestRate =
                    m_clock.size() == 1 ? rate : std::min(m_result.lowestRate, rate);
                m_result.highestRate = std::max(m_result.highestRate, rate);
            }
            m_clock[at + 10] = time;
        }
    }

    double ClockTime(size_t offset) const {
        // Interpolates between the PCRs on either side. Before the first and after the last it
        // extends the nearest interval, which is why two PCRs are required. Multiplying by 1.0
        // makes the difference signed for offsets ahead of the first PCR.
        auto after = m_clock.upper_bound(offset);
        if (after == m_clock.begin())
            ++after;
        if (after == m_clock.end())
            --after;
        const auto before = std::prev(after);
        return before->second + (after->second - before->second) * (1.0 * offset - before->first) /
                                    (after->first - before->first);
    }

    void ReadTransportPacket(size_t at) {
        Syntax(m_file[at] == 0x47 && !(m_file[at + 1] & 0x80) && (m_file[at + 3] & 0x30),
               "packet header", at);
        const int pid = static_cast<int>(Word16(at + 1) & 0x1FFF);
        // Null packets belong to no stream and are exempt from the continuity check.
        if (pid == 0x1FFF)
            return;
        const bool hasPayload = m_file[at + 3] & 0x10;
        const int counter = m_file[at + 3] & 15;
        // The counter moves on only with a payload; a packet that has just an adaptation field
        // repeats the last value.
        Syntax(!m_counters.contains(pid) || counter == (m_counters[pid] + hasPayload) % 16,
               "continuity", at);
        m_counters[pid] = counter;

        size_t payload = at + 4;
        if (m_file[at + 3] & 0x20) {
            payload += 1 + m_file[at + 4];
            // A field beside a payload must leave at least one byte for it, and a field alone must
            // fill the packet exactly.
            Syntax(hasPayload ? payload < at + 188 : payload == at + 188, "adaptation field length",
                   at);
            Syntax(IsStuffing(at + (m_file[at + 5] & 0x10 ? 12 : 6), payload),
                   "adaptation field stuffing", at);
        }
        // The table on PID 0 tells the PID of the program map, and the map enters the streams. A
        // packet ahead of the tables is therefore a fault, unless it carries nothing but the
        // clock.
        if (pid == 0 || pid == m_result.programMapPID)
            ReadTable(pid, at, payload);
        else if (m_result.streams.contains(pid))
            ReadStreamPacket(pid, at, payload);
        else
            Syntax(pid == m_result.pcrPID && !hasPayload, "PID not in the tables", at);
    }

    void ReadTable(int pid, size_t at, size_t payload) {
        // The first payload byte says how many bytes to skip before the section. The section's own
        // length counts from its fourth byte and includes the CRC.
        const size_t section = payload + 1 + m_file[payload];
        const size_t end = section + 3 + Bits(section, 12, 12);
        if (!Syntax((m_file[at + 1] & 0x40) && end <= at + 188 && m_file[section] == (pid ? 2 : 0),
                    "section", at))
            return;
        // Running the CRC over the section together with its stored CRC leaves 0 when both agree.
        uint32_t crc = 0xFFFFFFFF;
        for (size_t bit = 0; bit < (end - section) * 8; ++bit)
            crc = crc << 1 ^
                  ((crc >> 31 ^ (m_file[section + bit / 8] >> (7 - bit % 8) & 1)) ? 0x04C11DB7 : 0);
        Syntax(crc == 0 && IsStuffing(end, at + 188), "CRC", at);

        // Receivers expect the tables every 100 ms. Further apart they may be only at a rate at
        // which that would cost more than a 25th of the stream, and never more than 0.5 s.
        const double now = ClockTime(at);
        if (const auto last = m_lastTable.find(pid); last != m_lastTable.end()) {
            const double gap = (now - last->second.time) / kSecond;
            const size_t packets = (at - last->second.offset) / 188;
            // Each table takes one packet, so two tables in 50 packets are just a 25th of the
            // stream.
            Syntax(gap <= 0.1 || (gap <= 0.5 && packets <= 50), "tables too far apart", at);
            m_result.tableGapLongest = std::max(m_result.tableGapLongest, gap);
            m_result.tableGapShortest =
                m_result.tableGapShortest > 0 ? std::min(m_result.tableGapShortest, gap) : gap;
        }
        m_lastTable[pid] = {at, now};
        if (pid == 0) {
            ++m_result.tableCount;
            // The last 13 bits before the four CRC bytes, that is, the PID in the table's last
            // entry.
            m_result.programMapPID = static_cast<int>(Bits(end - 6, 3, 13));
            return;
        }
        m_result.pcrPID = static_cast<int>(Bits(section + 8, 3, 13));
        // Entries are 5 bytes long plus their descriptors. The condition ends the loop when only
        // the CRC is left. Indexing the map creates the stream, which makes its PID known to
        // ReadTransportPacket.
        for (size_t entry = section + 12 + Bits(section + 10, 4, 12); entry + 4 < end;
             entry += 5 + Bits(entry + 3, 4, 12))
            m_result.streams[static_cast<int>(Bits(entry + 1, 3, 13))].streamType = m_file[entry];
    }

    void ReadStreamPacket(int pid, size_t at, size_t payload) {
        CheckedStream& stream = m_result.streams[pid];
        size_t data = payload;
        if (m_file[at + 1] & 0x40) {
            // A new PES packet begins, so the one before must be complete. This has to happen
            // before m_pesEnd is set again.
            EndPES(pid);
            Syntax(Word32(payload) >> 8 == 1, "no PES packet", at);
            stream.streamID = m_file[payload + 3];
            CheckedStream::Packet packet{.begin = stream.data.size()};
            data = ReadPESHeader(payload, stream, packet);
            if (!Syntax(data <= at + 188, "PES header in two packets", at))
                return;
            stream.packets.push_back(packet);
            const size_t length = Word16(payload + 4);
            Syntax(length != 0 || stream.streamID >= 0xE0, "audio packet without length", at);
            // The size the collected data must have when this PES packet ends. A length of 2008
            // with a 14-byte header leaves 2008 + 6 - 14 = 2000 bytes. 0 stands for a length not
            // given, which only video may use.
            m_pesEnd[pid] = length ? packet.begin + length + 6 - (data - payload) : 0;
        }
        // Packets without elementary bytes are listed too, because they still pass through the
        // transport buffer.
        m_transportPackets[pid].push_back({at, data - at, data - payload, stream.data.size()});
        stream.data.insert(stream.data.end(), m_file.data() + data, m_file.data() + at + 188);
    }

    void EndPES(int pid) {
        Syntax(m_pesEnd[pid] == 0 || m_pesEnd[pid] == m_result.streams[pid].data.size(),
               "PES length", pid);
    }

    // ISO 13818-1, 2.4.2.3, for constrained-parameter video and the low and main levels.
    void CheckTransportBuffers(const CheckedStream& stream,
                               const std::vector<TransportPacket>& packets) {
        const bool isVideo = stream.streamID >= 0xE0;
        // The bit rate from the sequence header, in units of 400 bits a second.
        const double declaredRate = isVideo ? 400.0 * Bits(stream.data, 4, 32, 18) : 0;
        double rateMax = stream.streamType == 1              ? 1'856'000
                         : Bits(stream.data, 16, 8, 4) == 10 ? 4e6
                                                             : 15e6;
        // An MPEG-1 stream that declares more than the constrained rate is measured by its own
        // rate, up to that of the main level.
        if (stream.streamType == 1 && declaredRate > rateMax)
            rateMax = std::min(declaredRate, 15e6);
        // Ticks that a byte needs to leave the transport buffer: 0.36 for audio at 2 Mbit/s, and
        // for video a fifth faster than its highest rate.
        const double perByte = 8 * kSecond / (isVideo ? 1.2 * rateMax : 2e6);

        std::vector<Chunk> arrivals;
        std::vector<Chunk> chunks;
        double empty = -kSecond;  // when the transport buffer will be
        for (const TransportPacket& packet : packets) {
            const double first = ClockTime(packet.offset), last = ClockTime(packet.offset + 187);
            // Draining starts when the packet begins to arrive or when the one before has gone. It
            // cannot end before the packet's last byte is there.
            const double start = std::max(empty, first);
            empty = std::max(start + 188 * perByte, last);
            // The time still needed after the last byte has arrived, turned back into bytes, is
            // what the buffer holds at that moment.
            Model((empty - last) / perByte <= 512, "transport buffer overflows", last);
            const size_t size = 188 - packet.payloadOffset;
            if (size == 0)
                continue;
            // Two views of the same bytes: arrivals has the time at the receiver's input, which
            // counts for the longest wait, and chunks the time of leaving the transport buffer,
            // which feeds the next buffer.
            arrivals.push_back(
                {packet.begin, size, ClockTime(packet.offset + packet.payloadOffset), last});
            chunks.push_back({packet.begin, size, std::max(start, arrivals.back().first), empty,
                              packet.headerSize});
        }
        CheckWaiting(stream, arrivals);
        if (isVideo)
            CheckVideoBuffers(stream, chunks, rateMax);
        else
            CheckBuffer(stream, chunks, 3584);
    }

    // Bytes leak from the multiplex buffer whenever the elementary buffer has room. The multiplex
    // buffer is taken at its smallest, without what a small vbv_buffer_size would add.
    void CheckVideoBuffers(const CheckedStream& stream, const std::vector<Chunk>& chunks,
                           double rateMax) {
        const size_t elementarySize = 2048 * Bits(stream.data, 4, 51, 10);
        // Room for 1/250 and 1/750 of a second at the highest rate, which is 10000 bytes at 15
        // Mbit/s.
        const double multiplexSize = rateMax * (0.004 + 1.0 / 750) / 8;
        const double perByte = 8 * kSecond / rateMax;
        const auto& units = stream.units;
        std::vector<double> gone;  // when each chunk has left the multiplex buffer
        // unit is the next picture to be completed, removed the number of pictures already
        // decoded, oldest the first chunk that still counts in level.
        size_t unit = 0, removed = 0, oldest = 0, level = 0;
        double time = -kSecond;
        for (const Chunk& chunk : chunks) {
            const size_t end = chunk.begin + chunk.size;
            // When a byte of the chunk has left the transport buffer.
            const auto arrived = [&chunk](size_t at) {
                return chunk.first + (chunk.last - chunk.first) *
                                         static_cast<double>(at + 1 - chunk.begin) /
                                         static_cast<double>(chunk.size);
            };
            time = std::max(time, chunk.first);
            for (size_t at = chunk.begin; at < end;) {
                // The elementary buffer holds bytes up to its size past the oldest picture not yet
                // decoded. With 229376 bytes and a picture at 0, byte 229376 must wait until that
                // picture's decoding time.
                const size_t limit = units[removed].begin + elementarySize;
                if (at >= limit) {
                    time = std::max(time, units[removed].dts);
                    if (++removed == units.size())
                        return Model(false, "underflow", time);
                    continue;
                }
                // Each step ends at whichever comes first: the end of the chunk, a full buffer or
                // the end of a picture, so that a picture is checked just when it is complete.
                const size_t next =
                    std::min({end, limit, unit < units.size() ? units[unit].end : end});
                time += static_cast<double>(next - at) * perByte;
                at = next;
                // A picture must be whole in its buffer when it is decoded.
                if (unit < units.size() && at == units[unit].end) {
                    // Bytes are moved at the full leak rate from the chunk's first arrival, which
                    // may run ahead of the arrivals. A picture is complete only when its last byte
                    // has also arrived.
                    Model(std::max(time, arrived(at - 1)) <= units[unit].dts, "underflow",
                          units[unit].dts);
                    ++unit;
                }
            }
            time = std::max(time, chunk.last);
            gone.push_back(time);

            level += chunk.size + chunk.headerSize;
            // Chunks that have moved on by now are taken off before the level is judged. Their
            // times never decrease, so the search can stop at the first that is still there.
            for (; oldest < gone.size() && gone[oldest] <= chunk.last; ++oldest)
                level -= chunks[oldest].size + chunks[oldest].headerSize;
            Model(level <= multiplexSize, "multiplex buffer overflows", chunk.last);
        }
    }

    // ---- Access units and their buffer ----

    void FindUnits(CheckedStream& stream) {
        const double period = stream.streamID >= 0xE0 ? FindPictures(stream) : FindFrames(stream);
        auto unit = stream.units.begin();
        double lastPTS = -1;
        for (size_t i = 0; i < stream.packets.size(); ++i) {
            const CheckedStream::Packet& packet = stream.packets[i];
            if (!packet.stamped)
                continue;
            const size_t end =
                i + 1 < stream.packets.size() ? stream.packets[i + 1].begin : stream.data.size();
            // A time stamp belongs to the first unit whose mark lies in the packet. For a picture
            // the mark is its start code, which may come after headers at the unit's beginning.
            while (unit != stream.units.end() && unit->mark < packet.begin)
                ++unit;
            if (!Syntax(unit != stream.units.end() && unit->mark < end, "time stamp without a unit",
                        packet.begin))
                continue;
            *unit = {unit->begin, unit->mark, unit->end, true, packet.pts, packet.dts, unit->isB};
            Syntax(lastPTS < 0 || std::abs(packet.pts - lastPTS) <= 0.7 * kSecond,
                   "time stamps too far apart", packet.pts);
            lastPTS = packet.pts;
        }
        Syntax(!stream.units.empty() && stream.units[0].stamped, "first unit without time stamp",
               stream.streamID);
        // Units without a stamp follow the one before by one frame, so this has to go in order and
        // needs the first unit's stamp as its base.
        for (size_t i = 1; i < stream.units.size(); ++i) {
            CheckedStream::Unit& each = stream.units[i];
            if (!each.stamped) {
                each.dts = stream.units[i - 1].dts + period;
                each.pts = each.isB ? each.dts : 0;  // a B picture is shown when it is decoded
            }
            Syntax(each.dts > stream.units[i - 1].dts, "decoding times out of order", each.dts);
        }
    }

    // Both answer the ticks of one frame.
    static double FindPictures(CheckedStream& stream) {
        const Bytes& data = stream.data;
        const uint8_t prefix[] = {0, 0, 1};
        size_t begin = 0;
        bool inPicture = false;
        for (size_t at = 0;
             const void* found = memmem(data.data() + at, data.size() - at, prefix, 3); at += 3) {
            at = static_cast<const uint8_t*>(found) - data.data();
            const int code = at + 3 < data.size() ? data[at + 3] : -1;
            if (code != 0 && code != 0xB3 && code != 0xB8)
                continue;
            // Headers belong to the picture after them. With a sequence header at 0, a group
            // header at 12 and a picture at 20, the unit begins at 0 and has its mark at 20. The
            // next header or picture code then begins a new unit, which also settles the end of
            // this one.
            begin = inPicture ? at : begin;
            inPicture = code == 0;
            if (inPicture && !stream.units.empty())
                stream.units.back().end = begin;
            if (inPicture) {
                // The coding type follows the 10 bits of the temporal reference; 3 is a B picture.
                const bool isB = at + 5 < data.size() && (data[at + 5] >> 3 & 7) == 3;
                stream.units.push_back({begin, at, data.size(), false, 0, 0, isB});
            }
        }
        // Indexed by the frame rate code of the sequence header: code 3 is 25 pictures a second,
        // or 3600 ticks each.
        const double rates[16] = {1, 24 / 1.001, 24, 25, 30 / 1.001, 30, 50, 60 / 1.001, 60};
        return kSecond / rates[Bits(data, 4, 28, 4)];
    }

    static double FindFrames(CheckedStream& stream) {
        // The layer field counts backwards: 1 is Layer III, 2 Layer II and 3 Layer I, and the rows
        // follow the field.
        const int kbps[3][16] = {
            {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
            {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
            {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}};
        const int frequencies[] = {44100, 48000, 32000, 1};
        const Bytes& data = stream.data;
        double period = 0;
        // Stops at the first place without a sync word, so the units cover the data only up to
        // there.
        for (size_t at = 0; Bits(data, at, 0, 13) == 0x1FFF && at + 4 <= data.size();) {
            const uint64_t layer = Bits(data, at, 13, 2), padding = Bits(data, at, 22, 1);
            const int rate = 1000 * kbps[layer - 1][Bits(data, at, 16, 4)];
            const int frequency = frequencies[Bits(data, at, 20, 2)];
            const size_t size = layer == 3 ? (12 * rate / frequency + padding) * 4
                                           : 144 * rate / frequency + padding;
            period = (layer == 3 ? 384 : 1152) * kSecond / frequency;
            stream.units.push_back({at, at, std::min(at + size, data.size())});
            at += size;
        }
        return period;
    }

    // A buffer is fullest just before a unit leaves it. Headers leave with the unit after them.
    void CheckBuffer(const CheckedStream& stream, const std::vector<Chunk>& chunks, size_t size) {
        // whole counts the chunks that have arrived completely, and headers the header bytes in
        // the buffer, from chunk oldest up to whole.
        size_t whole = 0, oldest = 0, headers = 0;
        for (const CheckedStream::Unit& unit : stream.units) {
            for (; whole < chunks.size() && chunks[whole].last <= unit.dts; ++whole)
                headers += chunks[whole].headerSize;
            for (; oldest < whole && chunks[oldest].begin < unit.begin; ++oldest)
                headers -= chunks[oldest].headerSize;
            double arrived = static_cast<double>(stream.data.size());
            // The chunk still arriving counts for the share of its time that has passed, or for
            // nothing if it has not begun. When no chunk is left, all the data has arrived.
            if (whole < chunks.size()) {
                const Chunk& chunk = chunks[whole];
                arrived = chunk.begin + chunk.size * std::max(0.0, (unit.dts - chunk.first) /
                                                                       (chunk.last - chunk.first));
            }
            Model(arrived >= unit.end, "underflow", unit.dts);
            // The units before this one have been decoded, so the buffer holds what has arrived
            // from unit.begin on, plus the headers.
            Model(arrived + headers - unit.begin <= size, "overflow", unit.dts);
        }
    }

    void CheckWaiting(const CheckedStream& stream, const std::vector<Chunk>& chunks) {
        auto chunk = chunks.begin();
        for (const CheckedStream::Unit& unit : stream.units) {
            // Units begin in rising order, so the search for the chunk with a unit's first byte
            // only moves forward. That byte is the one that waits longest.
            while (chunk->begin + chunk->size <= unit.begin)
                ++chunk;
            Model(unit.dts - chunk->first <= kSecond, "a byte waits over a second", unit.dts);
        }
    }

    // A reference, so the bytes must outlive the checker.
    const Bytes& m_file;
    CheckedFile m_result;

    // Set by each pack header and used for the packets after it.
    bool m_isMPEG2 = false;
    int m_rateBound = 0;
    std::map<int, size_t> m_bounds;
    std::map<int, std::vector<Chunk>> m_chunks;

    std::map<size_t, double> m_clock;  // by the offset of the byte that ends each PCR base
    int m_clockPID = 0;
    std::map<int, int> m_counters;
    struct TablePlace {
        size_t offset;
        double time;
    };
    std::map<int, TablePlace> m_lastTable;
    // By PID, the size of the stream's data at which the open PES packet must end, or 0 if nothing
    // is to be checked.
    std::map<int, size_t> m_pesEnd;
    std::map<int, std::vector<TransportPacket>> m_transportPackets;
};

}  // namespace

// Every file gets a checker of its own, as clock, counters and tables must not carry over.
CheckedFile CheckFile(const Bytes& file) {
    return Checker(file).Run();
}
