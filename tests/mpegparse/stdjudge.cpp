#include "mpegparse/stdjudge.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Times count the 27 MHz clock, as fractions: a byte arrives between two ticks of it.
constexpr int64_t kHz27 = 27'000'000;
constexpr int64_t kPerTick90k = 300;

struct Time {
    __int128 num = 0;
    int64_t den = 1;

    bool operator<(const Time& other) const { return num * other.den < other.num * den; }
    bool operator<=(const Time& other) const { return !(other < *this); }
    double Seconds() const { return static_cast<double>(num) / static_cast<double>(den) / kHz27; }

    // Times of one stream share their denominator, unless its rate changes.
    Time operator+(const Time& other) const {
        if (den == other.den)
            return {num + other.num, den};
        return {num * other.den + other.num * den, den * other.den};
    }
    Time operator-(const Time& other) const { return *this + Time{-other.num, other.den}; }

    // Down to the 90 kHz clock, on which a time stamp would carry it.
    Time OnStampClock() const {
        const __int128 unit = __int128{kPerTick90k} * den;
        const __int128 ticks = num >= 0 ? num / unit : -((-num + unit - 1) / unit);
        return {ticks * kPerTick90k, 1};
    }
};

struct Packet {
    uint64_t fileOffset;  // of the first payload byte
    uint64_t begin;       // in the elementary stream
    uint64_t size;
    // The pack: its SCR and the file offset of the byte that ends the SCR field, and its rate.
    int64_t scr27;
    uint64_t scrByte;
    int64_t rate;  // bytes a second
    std::optional<int64_t> dts90k;
    std::optional<int64_t> pts90k;

    Time ArrivalOf(uint64_t byte) const {
        if (rate == 0)
            return {scr27, 1};
        const auto distance = static_cast<__int128>(fileOffset + byte - scrByte);
        return {__int128{scr27} * rate + distance * kHz27, rate};
    }
    // The bytes that have come by `time`.
    uint64_t Arrived(const Time& time) const {
        if (time < ArrivalOf(0))
            return 0;
        if (rate == 0)
            return size;
        // (scr27 * rate + (d0 + j) * kHz27) / rate <= num / den
        const __int128 room = time.num * rate - ArrivalOf(0).num * time.den;
        const __int128 later = room / (__int128{kHz27} * time.den);
        return static_cast<uint64_t>(std::min<__int128>(later + 1, size));
    }
};

struct Unit {
    uint64_t begin;
    uint64_t mark;  // the picture start code, or the frame header
    uint64_t end;
    bool complete = true;
    std::optional<Time> dts;
    Time span;  // from its decoding to that of the next
    // A reference frame, or its first field picture, outside low delay: it is shown when the next
    // one is decoded.
    bool beginsReferenceFrame = false;
    bool isField = false;
    std::optional<Time> pts;  // where a packet stamps it
};

struct Stream {
    int id = 0;
    Bytes data;
    std::vector<Packet> packets;
    std::vector<Unit> units;
    uint64_t bufferSize = 0;
    bool sizeDeclared = false;
};

class Judge {
public:
    explicit Judge(const Bytes& file) : m_file(file) {}

    STDVerdict Run() {
        if (!ReadPacks())
            return m_verdict;
        for (auto& [id, stream] : m_streams) {
            if (!FindUnits(stream))
                return m_verdict;
            Replay(stream);
        }
        return m_verdict;
    }

private:
    uint32_t At(uint64_t at) const { return at < m_file.size() ? m_file[at] : 0; }
    uint64_t Word16(uint64_t at) const { return At(at) << 8 | At(at + 1); }
    static bool IsStartCode(const Bytes& bytes, uint64_t at) {
        return at + 3 < bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1;
    }

    bool Fail(const std::string& why) {
        m_verdict.error = why;
        return false;
    }

    // The 33 bits of a time stamp or an MPEG-1 SCR after their 4-bit prefix.
    int64_t Stamp(uint64_t at) const {
        return int64_t{At(at) >> 1 & 7} << 30 | int64_t(Word16(at + 1) >> 1) << 15 |
               int64_t(Word16(at + 3) >> 1);
    }

    // ---- The multiplex ----

    bool ReadPacks() {
        uint64_t at = 0;
        while (at + 4 <= m_file.size() && !(IsStartCode(m_file, at) && m_file[at + 3] == 0xBA))
            ++at;
        if (at + 4 > m_file.size())
            return Fail("no pack header");
        bool inPack = false;
        while (at + 4 <= m_file.size()) {
            if (!IsStartCode(m_file, at) && m_file[at] == 0) {  // stuffing before a start code
                ++at;
                continue;
            }
            if (!IsStartCode(m_file, at))
                return Fail("no start code at " + std::to_string(at));
            const uint32_t code = m_file[at + 3];
            if (code == 0xB9)
                break;
            if (code == 0xBA) {
                at = ReadPack(at);
                inPack = true;
                continue;
            }
            if (code < 0xBB || !inPack)
                return Fail("no packet at " + std::to_string(at));
            const uint64_t end = at + 6 + Word16(at + 4);
            if (code == 0xBB)
                ReadSystemHeader(at, std::min<uint64_t>(end, m_file.size()));
            else if ((code >= 0xC0 && code <= 0xEF) && !ReadPacket(at, end))
                return false;
            at = end;
        }
        return true;
    }

    uint64_t ReadPack(uint64_t at) {
        const bool mpeg2 = At(at + 4) >> 6 == 1;
        m_scrByte = at + 8;
        if (mpeg2) {
            const uint64_t base = uint64_t{At(at + 4) >> 3 & 7} << 30 |
                                  uint64_t{At(at + 4) & 3} << 28 | uint64_t{At(at + 5)} << 20 |
                                  uint64_t{At(at + 6) >> 3} << 15 | uint64_t{At(at + 6) & 3} << 13 |
                                  uint64_t{At(at + 7)} << 5 | At(at + 8) >> 3;
            const uint64_t extension = (At(at + 8) & 3) << 7 | At(at + 9) >> 1;
            m_scr27 = static_cast<int64_t>(base * kPerTick90k + extension);
            m_rate =
                50 * static_cast<int64_t>(At(at + 10) << 14 | At(at + 11) << 6 | At(at + 12) >> 2);
            m_mpeg2 = true;
            return at + 14 + (At(at + 13) & 7);
        }
        m_scr27 = Stamp(at + 4) * kPerTick90k;
        m_rate = 50 * static_cast<int64_t>((At(at + 9) & 0x7F) << 15 | At(at + 10) << 7 |
                                           At(at + 11) >> 1);
        m_mpeg2 = false;
        return at + 12;
    }

    static uint64_t STDSize(uint32_t high, uint32_t low) {
        return ((high & 0x1F) << 8 | low) * (high & 0x20 ? 1024 : 128);
    }

    void ReadSystemHeader(uint64_t at, uint64_t end) {
        for (uint64_t entry = at + 12; entry + 3 <= end && At(entry) & 0x80; entry += 3)
            m_bounds[static_cast<int>(At(entry))] = STDSize(At(entry + 1), At(entry + 2));
    }

    // Audio and video packets; the payload that the file holds of them.
    bool ReadPacket(uint64_t at, uint64_t end) {
        const int id = static_cast<int>(m_file[at + 3]);
        Stream& stream = m_streams[id];
        stream.id = id;
        std::optional<uint64_t> declared;
        std::optional<int64_t> pts, dts;
        uint64_t payload;
        if (At(at + 6) >> 6 == 2) {
            const uint32_t flags = At(at + 7);
            uint64_t field = at + 9;
            payload = field + At(at + 8);
            if (flags & 0x80) {
                pts = Stamp(field);
                dts = flags & 0x40 ? Stamp(field + 5) : *pts;
                field += flags & 0x40 ? 10 : 5;
            }
            field += (flags & 0x20 ? 6 : 0) + (flags & 0x10 ? 3 : 0) + (flags & 0x08 ? 1 : 0) +
                     (flags & 0x04 ? 1 : 0) + (flags & 0x02 ? 2 : 0);
            if (flags & 0x01) {
                const uint32_t extension = At(field++);
                field += (extension & 0x80 ? 16 : 0);
                field += (extension & 0x40 ? 1 + At(field) : 0);
                field += (extension & 0x20 ? 2 : 0);
                if (extension & 0x10 && At(field) >> 6 == 1 && field + 2 <= payload)
                    declared = STDSize(At(field), At(field + 1));
            }
        } else {
            uint64_t field = at + 6;
            while (At(field) == 0xFF && field < end)
                ++field;
            if (At(field) >> 6 == 1) {
                declared = STDSize(At(field), At(field + 1));
                field += 2;
            }
            const uint32_t kind = At(field) >> 4;
            if (kind == 2 || kind == 3) {
                pts = Stamp(field);
                dts = kind == 3 ? Stamp(field + 5) : *pts;
            }
            payload = field + (kind == 3 ? 10 : kind == 2 ? 5 : 1);
        }
        if (declared) {
            if (stream.sizeDeclared && stream.bufferSize != *declared)
                return Fail("a buffer size that changes");
            stream.bufferSize = *declared;
            stream.sizeDeclared = true;
        }
        end = std::min<uint64_t>(end, m_file.size());
        if (payload >= end)
            return true;
        stream.packets.push_back(
            {payload, stream.data.size(), end - payload, m_scr27, m_scrByte, m_rate, dts, pts});
        stream.data.insert(stream.data.end(), m_file.begin() + static_cast<int64_t>(payload),
                           m_file.begin() + static_cast<int64_t>(end));
        return true;
    }

    // ---- Access units ----

    bool FindUnits(Stream& stream) {
        if (!stream.sizeDeclared) {
            const auto bound = m_bounds.find(stream.id);
            const auto shared = m_bounds.find(stream.id >= 0xE0 ? 0xB9 : 0xB8);
            if (bound != m_bounds.end())
                stream.bufferSize = bound->second;
            else if (shared != m_bounds.end())
                stream.bufferSize = shared->second;
            else
                stream.bufferSize = NominalSize(stream);
        }
        const bool found = stream.id >= 0xE0 ? FindPictures(stream) : FindFrames(stream);
        if (!found)
            return Fail("an elementary stream that cannot be read");

        // A packet's time stamp is that of the first unit whose picture or frame begins in it.
        size_t unit = 0;
        std::optional<size_t> firstStamped;
        for (const Packet& packet : stream.packets) {
            while (unit < stream.units.size() && stream.units[unit].mark < packet.begin)
                ++unit;
            if (packet.dts90k && unit < stream.units.size() &&
                stream.units[unit].mark < packet.begin + packet.size) {
                stream.units[unit].dts = Time{*packet.dts90k * kPerTick90k, 1};
                stream.units[unit].pts = Time{*packet.pts90k * kPerTick90k, 1};
                firstStamped = std::min(firstStamped.value_or(unit), unit);
            }
        }
        // The others decode a span after the unit before them, and those before the first stamp a
        // span before the unit after them; each span is taken down to the 90 kHz clock, as ffprobe
        // counts them. Without any stamp the first decodes at 0. A reference frame whose stamp
        // shows it after its decoding says when the next one decodes.
        std::vector<Unit>& units = stream.units;
        const size_t anchor = firstStamped.value_or(0);
        if (anchor < units.size() && !units[anchor].dts)
            units[anchor].dts = Time{};
        const Time stamp = anchor < units.size() ? *units[anchor].dts : Time{};
        Time exact = stamp;  // on the 90 kHz clock
        for (size_t n = anchor; n-- > 0;) {
            exact = exact - units[n].span.OnStampClock();
            units[n].dts = exact;
        }
        exact = stamp;
        std::optional<Time> shown;
        for (size_t n = anchor; n < units.size(); ++n) {
            Unit& each = units[n];
            if (n > anchor) {
                exact = each.dts ? *each.dts
                        : each.beginsReferenceFrame && shown
                            ? *shown
                            : exact + units[n - 1].span.OnStampClock();
                each.dts = exact;
            }
            if (each.beginsReferenceFrame)
                shown =
                    !each.isField && each.pts && *each.dts < *each.pts ? each.pts : std::nullopt;
        }
        return true;
    }

    // Where nothing declares a size: 4 kB for audio, and for video 46 kB for a VBV buffer of up to
    // 40 kB, and in proportion above.
    static uint64_t NominalSize(const Stream& stream) {
        if (stream.id < 0xE0)
            return 4096;
        const Bytes& data = stream.data;
        uint64_t vbv = 0;
        for (uint64_t at = 0; at + 12 < data.size() && vbv == 0; ++at) {
            if (IsStartCode(data, at) && data[at + 3] == 0xB3)
                vbv = uint64_t((data[at + 10] & 0x1F) << 5 | data[at + 11] >> 3);
        }
        for (uint64_t at = 0; at + 10 < data.size(); ++at) {
            if (IsStartCode(data, at) && data[at + 3] == 0xB5 && data[at + 4] >> 4 == 1) {
                vbv |= uint64_t{data[at + 8]} << 10;  // vbv_buffer_size_extension
                break;
            }
        }
        return std::max<uint64_t>(vbv * 2048, 40 * 1024) * 46 / 40;
    }

    // A unit begins at the first sequence header, group or picture before its picture, and ends
    // where the next begins, after a sequence end code, or at the end of the data.
    //
    // The decoder shows a frame for two fields, or for those that repeat_first_field adds (ISO
    // 13818-2, 6.3.10). It shows a B frame as it decodes it, and a reference frame only when it
    // decodes the next reference frame; each picture is decoded when the frame shown before it
    // has been shown (C.9 to C.12). So the span after a B picture is its own frame's, and after a
    // reference picture that of the reference frame before it, which before the first is two
    // fields. Of two field pictures, the second comes one field after the first.
    static bool FindPictures(Stream& stream) {
        struct Picture {
            bool isB = false;
            bool isField = false;
            int fields = 2;    // that its frame is shown for
            Time fieldPeriod;  // of its sequence
            bool lowDelay = false;
        };
        static const int64_t numerators[] = {0, 1001, 1, 1, 1001, 1, 1, 1001, 1};
        static const int64_t rates[] = {0, 24000, 24, 25, 30000, 30, 50, 60000, 60};
        const Bytes& data = stream.data;
        std::optional<uint64_t> begin;
        std::optional<uint64_t> picture;
        std::vector<Picture> pictures;
        int rateCode = 0;
        int64_t rateN = 1, rateD = 1;
        bool progressiveSequence = false, lowDelay = false, extended = false;
        const auto fieldPeriod = [&] {
            return Time{kHz27 * numerators[rateCode] * rateD, 2 * rates[rateCode] * rateN};
        };
        for (uint64_t at = 0; at + 3 < data.size(); ++at) {
            if (!IsStartCode(data, at))
                continue;
            const uint32_t code = data[at + 3];
            const auto byte = [&](uint64_t n) -> uint32_t {
                return at + 4 + n < data.size() ? data[at + 4 + n] : 0;
            };
            const bool boundary = code == 0xB3 || code == 0xB8 || code == 0x00;
            if ((boundary || code == 0xB7) && picture) {
                const uint64_t end = code == 0xB7 ? at + 4 : at;
                stream.units.push_back(
                    {*begin, *picture, end, true, std::nullopt, {}, false, false, {}});
                begin.reset();
                picture.reset();
            }
            if (boundary && !begin)
                begin = at;
            if (code == 0x00 && begin) {
                picture = at;
                const uint32_t type = byte(1) >> 3 & 7;
                pictures.push_back({type == 3, false, 2, fieldPeriod(), lowDelay});
            }
            if (code == 0xB3 && at + 7 < data.size()) {
                if (const int found = data[at + 7] & 15; found >= 1 && found <= 8)
                    rateCode = found;
                rateN = rateD = 1;
                progressiveSequence = lowDelay = extended = false;
            }
            if (code == 0xB5 && byte(0) >> 4 == 1 && !extended) {  // sequence_extension
                extended = true;
                progressiveSequence = byte(1) >> 3 & 1;
                lowDelay = byte(5) >> 7 & 1;
                rateN = (byte(5) >> 5 & 3) + 1;
                rateD = (byte(5) & 31) + 1;
            }
            if (code == 0xB5 && byte(0) >> 4 == 8 && picture && !pictures.empty()) {
                // picture_coding_extension: picture_structure, top_field_first and
                // repeat_first_field follow 20 bits after the identifier.
                Picture& last = pictures.back();
                last.isField = (byte(2) & 3) != 3;
                const bool topFirst = byte(3) >> 7 & 1;
                const bool repeat = byte(3) >> 1 & 1;
                if (repeat && !last.isField)
                    last.fields = progressiveSequence ? (topFirst ? 6 : 4) : 3;
            }
            at += 3;
        }
        if (picture)
            stream.units.push_back(
                {*begin, *picture, data.size(), true, std::nullopt, {}, false, false, {}});
        if (rateCode == 0)
            return false;

        int referenceFields = 2;  // of the reference frame on show
        int fieldsToGo = 0;       // of the frame whose first field picture came last
        for (size_t n = 0; n < stream.units.size() && n < pictures.size(); ++n) {
            const Picture& each = pictures[n];
            const bool secondField = each.isField && fieldsToGo > 0;
            int fields;
            if (secondField) {
                fields = fieldsToGo;
                fieldsToGo = 0;
            } else {
                int shown = each.fields;
                if (!each.isB && !each.lowDelay)
                    std::swap(shown, referenceFields);
                fields = each.isField ? 1 : shown;
                fieldsToGo = each.isField ? shown - 1 : 0;
            }
            const Time& period = each.fieldPeriod.den != 0 && each.fieldPeriod.num != 0
                                     ? each.fieldPeriod
                                     : fieldPeriod();
            stream.units[n].span = {period.num * fields, period.den};
            stream.units[n].beginsReferenceFrame = !each.isB && !each.lowDelay && !secondField;
            stream.units[n].isField = each.isField;
        }
        return true;
    }

    // MPEG-1 audio. The first frame is the first header that the next one confirms.
    static bool FindFrames(Stream& stream) {
        static const int kbps[3][16] = {
            {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
            {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
            {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
        static const int frequencies[] = {44100, 48000, 32000, 0};
        const Bytes& data = stream.data;
        struct Header {
            uint64_t size;
            int samples;
            int frequency;
        };
        const auto header = [&](uint64_t at) -> std::optional<Header> {
            if (at + 4 > data.size() || data[at] != 0xFF || (data[at + 1] & 0xF8) != 0xF8)
                return std::nullopt;
            const int layer = 4 - (data[at + 1] >> 1 & 3);  // 4 is reserved
            const int rate = layer < 4 ? kbps[layer - 1][data[at + 2] >> 4] * 1000 : 0;
            const int frequency = frequencies[data[at + 2] >> 2 & 3];
            if (rate == 0 || frequency == 0)
                return std::nullopt;
            const int padding = data[at + 2] >> 1 & 1;
            if (layer == 1)
                return Header{uint64_t(12 * rate / frequency + padding) * 4, 384, frequency};
            return Header{uint64_t(144 * rate / frequency + padding), 1152, frequency};
        };
        uint64_t at = 0;
        for (; at < data.size(); ++at) {
            const auto first = header(at);
            if (first && (at + first->size >= data.size() || header(at + first->size)))
                break;
        }
        bool found = false;
        while (const auto frame = header(at)) {
            found = true;
            const bool complete = at + frame->size <= data.size();
            stream.units.push_back({at,
                                    at,
                                    std::min(at + frame->size, data.size()),
                                    complete,
                                    std::nullopt,
                                    Time{kHz27 * frame->samples, frame->frequency},
                                    false,
                                    false,
                                    {}});
            at += frame->size;
        }
        if (!stream.units.empty() && !stream.units.back().complete)
            stream.units.pop_back();
        return found;
    }

    // ---- The buffer ----

    // Bytes of the stream that have come by `time`; packets come in the order of their times.
    static uint64_t Arrived(const Stream& stream, const Time& time) {
        const auto after = std::upper_bound(
            stream.packets.begin(), stream.packets.end(), time,
            [](const Time& t, const Packet& packet) { return t < packet.ArrivalOf(0); });
        if (after == stream.packets.begin())
            return 0;
        const Packet& last = *std::prev(after);
        return last.begin + last.Arrived(time);
    }

    // The byte of the stream at `byte`.
    static const Packet* PacketOf(const Stream& stream, uint64_t byte) {
        const auto after =
            std::upper_bound(stream.packets.begin(), stream.packets.end(), byte,
                             [](uint64_t b, const Packet& packet) { return b < packet.begin; });
        if (after == stream.packets.begin())
            return nullptr;
        const Packet& packet = *std::prev(after);
        return byte < packet.begin + packet.size ? &packet : nullptr;
    }

    uint64_t FileOffsetOf(const Stream& stream, uint64_t byte) const {
        if (const Packet* packet = PacketOf(stream, byte))
            return packet->fileOffset + (byte - packet->begin);
        const Packet& last = stream.packets.back();
        return last.fileOffset + last.size;
    }

    // Between two removals the level only grows, so it is highest just before the next one (with
    // the bytes of that very time) or at the end. The buffer holds the bytes from `removed` on.
    void Replay(const Stream& stream) {
        if (stream.units.empty())
            return;
        uint64_t removed = stream.units.front().begin;
        const uint64_t size = stream.bufferSize;
        for (size_t n = 0; n <= stream.units.size(); ++n) {
            const bool last = n == stream.units.size();
            const uint64_t arrived =
                last ? stream.data.size() : Arrived(stream, *stream.units[n].dts);
            if (arrived > removed + size) {
                // Measured when the packet of the first byte too many has come, or before the
                // removal, whichever is first.
                const uint64_t byte = removed + size;
                const Packet& packet = *PacketOf(stream, byte);
                const Time end = packet.ArrivalOf(packet.size - 1);
                const uint64_t excess =
                    (last || end < *stream.units[n].dts ? Arrived(stream, end) : arrived) -
                    removed - size;
                return Found(stream, true, packet.ArrivalOf(byte - packet.begin),
                             FileOffsetOf(stream, byte), excess);
            }
            if (last)
                return;
            const Unit& unit = stream.units[n];
            if (!unit.complete)
                return;
            if (arrived < unit.end)
                return Found(stream, false, *unit.dts, FileOffsetOf(stream, arrived),
                             unit.end - arrived);
            removed = unit.end;
        }
    }

    void Found(const Stream& stream, bool overflow, const Time& when, uint64_t offset,
               uint64_t bytes) {
        const bool sameTime = !m_verdict.holds && !(when < m_when) && !(m_when < when);
        if (!m_verdict.holds && !(when < m_when) && !(sameTime && offset < m_verdict.offset))
            return;
        m_when = when;
        m_verdict = {false, overflow,          stream.id,      offset,
                     bytes, stream.bufferSize, when.Seconds(), {}};
    }

    const Bytes& m_file;
    std::map<int, Stream> m_streams;
    std::map<int, uint64_t> m_bounds;
    int64_t m_scr27 = 0;
    uint64_t m_scrByte = 0;
    int64_t m_rate = 0;
    bool m_mpeg2 = false;

    STDVerdict m_verdict;
    Time m_when;
};

}  // namespace

std::string STDVerdict::Brief() const {
    if (!error.empty())
        return "cannot judge: " + error;
    if (holds)
        return "holds";
    char id[8];
    std::snprintf(id, sizeof id, "%02X", streamID);
    return std::string(overflow ? "overflow" : "underflow") + " of " + id + " at " +
           std::to_string(offset);
}

STDVerdict JudgeSTD(const Bytes& file) {
    return Judge(file).Run();
}
