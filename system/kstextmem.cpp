#include "common/kstextmem.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksfildata.h"
#include "common/ksfiltxt.h"
#include "common/ksmemtbl.h"
#include "common/ksnumber.h"
#include "common/ksstrans.h"
#include "common/ksversion.h"

namespace {

constexpr int gknTextOneDifference = 0xF000;
constexpr int gknTextManyDifferences = 0xF001;

constexpr uint32_t gknWordSize = KSCFileBinaryData::gknWordSize;
constexpr uint32_t gknKilobyte = 1024;
constexpr uint32_t gknWorkAreaSize = 48 * gknKilobyte;
constexpr uint32_t gknWidestElement = 48;

// ---- Reading an image ----

// How many characters of a token count, and how they become a number.
struct trNumberForm {
    uint32_t length;
    uint64_t (*read)(const char* token);
};

constexpr trNumberForm gkrWords = {
    39, [](const char* token) -> uint64_t { return kclStrToValue32(token, 10); }};
constexpr trNumberForm gkrElements = {79,
                                      [](const char* token) { return kclStrToValue64(token, 10); }};

// What is done with an image. Each step records its own failure, which ends the reading.
class ImageSink {
public:
    virtual ~ImageSink() = default;
    virtual boolean_t Address(uint32_t address) = 0;
    virtual boolean_t Value(uint64_t value) = 0;
    virtual boolean_t Finish() = 0;
};

constexpr bool StartsComment(char c) {
    return c == '#' || c == '/';
}

constexpr bool IsBlank(char c) {
    return c == ' ' || !kclCharIsPrintable(c);
}

// Only the token behind a number tells whether it is an address, so each number waits for that.
boolean_t ReadImage(KSCFileText& text, const trNumberForm& form, ImageSink& sink) {
    char token[gkrElements.length + 1];
    std::optional<uint64_t> number;
    while (FileTokenGet(token, form.length + 1, text)) {
        const bool isColon = *token == ':';
        if (number &&
            !(isColon ? sink.Address(static_cast<uint32_t>(*number)) : sink.Value(*number)))
            return FALSE;
        number = isColon ? std::nullopt : std::optional(form.read(token));
    }
    return (!number || sink.Value(*number)) && sink.Finish();
}

template <class Element>
using WorkArea = std::unique_ptr<Element[], boolean_t (*)(void*)>;

// Zeroed, or null with the error recorded.
template <class Element>
WorkArea<Element> TakeWorkArea(uint32_t bytes) {
    return {static_cast<Element*>(kclMemGAllocClear(bytes)), kclMemGFree};
}

// ---- Converting to binary files ----

// Gathers bytes in a borrowed area and writes them in one piece.
class FileSink : public ImageSink {
public:
    FileSink(KSCFileBinary& file, uint8_t* area, uint32_t size)
        : m_file(file), m_pArea(area), m_uSize(size) {}

    boolean_t Finish() override { return Flush(); }

protected:
    uint32_t Room() const { return m_uSize - m_uUsed; }
    void GiveBack(uint32_t bytes) { m_uUsed -= bytes; }

    uint8_t* Take(uint32_t bytes) {
        m_uUsed += bytes;
        return m_pArea + m_uUsed - bytes;
    }

    boolean_t Flush() {
        const uint32_t used = std::exchange(m_uUsed, 0);
        return used == 0 || m_file.Put(m_pArea, used) || kclFail(keErrorWrite);
    }

private:
    KSCFileBinary& m_file;
    uint8_t* m_pArea;
    uint32_t m_uSize;
    uint32_t m_uUsed = 0;
};

class WordSink : public FileSink {
public:
    WordSink(KSCFileBinary& file, uint8_t* area, uint32_t size, bool swap)
        : FileSink(file, area, size), m_bSwap(swap) {}

    boolean_t Address(uint32_t) override { return TRUE; }

    boolean_t Value(uint64_t value) override {
        (m_bSwap ? kclStoreLE32 : kclStoreBE32)(Take(gknWordSize), static_cast<uint32_t>(value));
        return Room() > 0 || Flush();
    }

private:
    bool m_bSwap;
};

struct trDataFileSettings {
    uint32_t dataID;
    uint16_t markValue;
    uint16_t headerValue;
    uint16_t tag;
};

// The area is one sector, and always holds the header of the block that is being filled.
class BlockSink : public FileSink {
public:
    BlockSink(KSCFileBinary& file, uint8_t* area, uint32_t size, const trDataFileSettings& settings)
        : FileSink(file, area, size), m_uTag(settings.tag) {
        kclBDFHeaderPut(Take(gknFileHeaderSize), settings.dataID, settings.markValue,
                        settings.headerValue);
        PutLabel();
        StartBlock(0);
    }

    boolean_t Address(uint32_t address) override {
        if (std::exchange(m_uNextAddress, address) == address)
            return TRUE;
        if (m_uBlockBytes == 0) {
            GiveBack(gknBlockHeaderSize);
        } else if (Room() < gknBlockHeaderSize + gknWordSize) {
            while (Room() > 0)
                kclStoreBE32(Take(gknWordSize), KSCFileBinaryData::gknFiller);
            if (!Flush())
                return FALSE;
        }
        StartBlock(address);
        return TRUE;
    }

    boolean_t Value(uint64_t value) override {
        kclStoreBE32(Take(gknWordSize), static_cast<uint32_t>(value));
        m_uBlockBytes += gknWordSize;
        kclStoreBE16(m_pByteCount, m_uBlockBytes);
        ++m_uNextAddress;
        if (Room() > 0)
            return TRUE;
        if (!Flush())
            return FALSE;
        StartBlock(KSCFileBinaryData::gknAddressContinue);
        return TRUE;
    }

    boolean_t Finish() override {
        if (m_uBlockBytes == 0)
            GiveBack(gknBlockHeaderSize);
        return Flush();
    }

private:
    static constexpr uint32_t gknFileHeaderSize = 14;
    static constexpr uint32_t gknBlockHeaderSize = 8;
    static constexpr uint16_t gknRecordLabel = 1;

    // The count of the words that readers skip, then those words: a record with the copyright.
    void PutLabel() {
        uint8_t* counts = Take(3 * sizeof(uint16_t));
        const uint32_t length =
            grKCLCopyright.CopyrightLabel(reinterpret_cast<char*>(Take(0)), Room());
        const auto words = static_cast<uint16_t>(length / gknWordSize + 1);
        Take(words * gknWordSize);
        kclStoreBE16(counts, words + 1);
        kclStoreBE16(counts + 2, gknRecordLabel);
        kclStoreBE16(counts + 4, words);
    }

    void StartBlock(uint32_t address) {
        m_uBlockBytes = 0;
        kclStoreBE16(Take(sizeof m_uTag), m_uTag);
        m_pByteCount = Take(sizeof m_uBlockBytes);
        kclStoreBE16(m_pByteCount, m_uBlockBytes);
        kclStoreBE32(Take(sizeof address), address);
    }

    uint16_t m_uTag;
    uint16_t m_uBlockBytes = 0;
    uint8_t* m_pByteCount = nullptr;
    uint32_t m_uNextAddress = 0;
};

template <class Sink, class Settings>
boolean_t Convert(const char* binaryName, const char* textName, uint32_t areaSize,
                  const Settings& settings) {
    KSCFileText text(textName);
    KSCFileBinary binary(binaryName);
    if (!text.OpenFor(KSCFile::keAccessRead) || !binary.OpenFor(KSCFile::keAccessWrite))
        return FALSE;
    const auto area = TakeWorkArea<uint8_t>(areaSize);
    if (!area)
        return FALSE;

    Sink sink(binary, area.get(), areaSize, settings);
    KSCFirstError steps;
    steps.Check(ReadImage(text, gkrWords, sink));
    steps.Check(binary.EvClose());
    steps.Check(text.EvClose());
    return steps.Finish();
}

// ---- Loading a memory ----

// Writes each run of consecutive elements in as few transfers as the work area allows.
template <class Element>
class MemorySink : public ImageSink {
public:
    MemorySink(trKCLMemory::Transfer write, Element* area) : m_write(write), m_pArea(area) {}

    boolean_t Address(uint32_t address) override {
        if (address == m_uStart + m_uCount)
            return TRUE;
        const boolean_t written = Finish();
        m_uStart = address;
        return written;
    }

    boolean_t Value(uint64_t value) override {
        if constexpr (std::is_same_v<Element, UINT48>)
            m_pArea[m_uCount++] = UINT48::From(value);
        else
            m_pArea[m_uCount++] = static_cast<Element>(value);
        return m_uCount < gknWorkAreaSize / sizeof(Element) || Finish();
    }

    boolean_t Finish() override {
        const boolean_t written = m_uCount == 0 || m_write(m_uStart, m_pArea, m_uCount);
        m_uStart += std::exchange(m_uCount, 0);
        return written;
    }

private:
    trKCLMemory::Transfer m_write;
    Element* m_pArea;
    uint32_t m_uStart = 0;
    uint32_t m_uCount = 0;
};

template <class Element>
boolean_t Load(trKCLMemory::Transfer write, const char* textName) {
    if (!write)
        return kclFail(keErrorUnsupported);
    KSCFileText text(textName);
    if (!text.OpenFor(KSCFile::keAccessRead))
        return FALSE;
    const auto area = TakeWorkArea<Element>(gknWorkAreaSize);
    MemorySink<Element> sink(write, area.get());
    return area && ReadImage(text, gkrElements, sink) && text.EvClose();
}

// ---- Checking a memory ----

void Report(KSCFileText& report, const KSCError& error) {
    // Composed first, since a write that fails replaces the global error.
    KSCString message;
    message << error;
    report << '\n' << message << "\n\n";
}

class CheckSink : public ImageSink {
public:
    CheckSink(const trKCLMemory& memory, KSCFileText& report)
        : m_rMemory(memory), m_report(report) {}

    bool CanRead() const {
        if (m_rMemory.width <= 8)
            return m_rMemory.get8;
        if (m_rMemory.width <= 16)
            return m_rMemory.get16;
        return m_rMemory.width <= 32 ? m_rMemory.get32 != nullptr : m_rMemory.get48 != nullptr;
    }

    boolean_t Address(uint32_t address) override {
        m_uAddress = address;
        return TRUE;
    }

    boolean_t Value(uint64_t value) override {
        const uint64_t mask = (uint64_t{1} << m_rMemory.width) - 1;
        if (!Verify(m_uAddress++, UINT48::From(value & mask))) {
            Report(m_report, *KSCError::GetGlobalError());
            ++m_uDifferences;
        }
        return TRUE;
    }

    boolean_t Finish() override {
        // The application's name may fill its field.
        char name[sizeof m_rMemory.name + 1];
        kclStrLimitCopy(name, m_rMemory.name, sizeof name);
        if (m_uDifferences == 1)
            return kclFailPrintf(keErrorVerify, gknTextOneDifference, name);
        return m_uDifferences == 0 ||
               kclFailPrintf(keErrorVerify, gknTextManyDifferences, m_uDifferences, name);
    }

private:
    boolean_t Verify(uint32_t at, const UINT48& expected) const {
        if (m_rMemory.width <= 8) {
            return kclValue8Verify(at, static_cast<uint8_t>(m_rMemory.get8(at)),
                                   static_cast<uint8_t>(expected.lower));
        }
        if (m_rMemory.width <= 16) {
            return kclValue16Verify(at, static_cast<uint16_t>(m_rMemory.get16(at)),
                                    static_cast<uint16_t>(expected.lower));
        }
        if (m_rMemory.width <= 32)
            return kclValue32Verify(at, m_rMemory.get32(at), expected.lower);
        UINT48 actual;
        m_rMemory.get48(at, &actual);
        return kclValue48Verify(at, &actual, &expected);
    }

    const trKCLMemory m_rMemory;
    KSCFileText& m_report;
    uint32_t m_uAddress = 0;
    uint32_t m_uDifferences = 0;
};

boolean_t CheckWidth(const trKCLMemory* memory) {
    if (!memory)
        return kclFail(keErrorBadArgument);
    return memory->width <= gknWidestElement || kclFail(keErrorBadSize);
}

}  // namespace

boolean_t FileTokenGet(char* token, uint32_t size, KSCFileText& file) {
    char c = ' ';
    while (IsBlank(c) || StartsComment(c)) {
        if (StartsComment(c))
            file.GoToEOL();
        if (!file.Getc(&c))
            return FALSE;
    }

    uint32_t length = 0;
    for (bool more = true; more;) {
        if (length + 1 < size)
            token[length++] = c;
        more = c != ':' && file.Getc(&c) && !IsBlank(c);
        if (more && (c == ':' || StartsComment(c))) {
            file.UnGet(c);
            more = false;
        }
    }
    if (size > 0)
        token[length] = '\0';
    return TRUE;
}

boolean_t kclTextMemory32ToBinary(const char* binaryName, const char* textName, boolean_t swap) {
    return Convert<WordSink>(binaryName, textName, gknWorkAreaSize, swap != FALSE);
}

boolean_t kclTextMemory32ToBDF(const char* binaryName, const char* textName, uint32_t dataID,
                               uint16_t markValue, uint16_t headerValue, uint32_t sectorKB,
                               uint16_t tag) {
    if (sectorKB == 0 || sectorKB > gknWorkAreaSize / gknKilobyte)
        return kclFail(keErrorInvalid);
    return Convert<BlockSink>(binaryName, textName, sectorKB * gknKilobyte,
                              trDataFileSettings{dataID, markValue, headerValue, tag});
}

boolean_t kclBDFHeaderPut(void* buffer, uint32_t dataID, uint16_t markValue, uint16_t headerValue) {
    if (!buffer)
        return kclFail(keErrorBadArgument);
    auto* header = static_cast<uint8_t*>(buffer);
    kclStoreBE32(header, KSCFileBinaryData::gknFileID);
    kclStoreBE32(header + 4, dataID);
    kclStoreBE16(header + 8, KSCFileBinaryData::gknByteOrderMark >> 16);
    kclStoreBE16(header + 10, markValue);
    kclStoreBE16(header + 12, headerValue);
    return TRUE;
}

boolean_t kclTextMemoryWrite(const trKCLMemory* memory, const char* textName) {
    if (!CheckWidth(memory))
        return FALSE;
    if (memory->width <= 8)
        return Load<uint8_t>(memory->transfers8.write, textName);
    if (memory->width <= 16)
        return Load<uint16_t>(memory->transfers16.write, textName);
    if (memory->width <= 32)
        return Load<uint32_t>(memory->transfers32.write, textName);
    return Load<UINT48>(memory->transfers48.write, textName);
}

boolean_t kclTextMemoryCheck(const trKCLMemory* memory, const char* textName,
                             const char* reportName) {
    if (!CheckWidth(memory))
        return FALSE;
    KSCFileText text(textName);
    KSCFileText report(reportName);
    CheckSink sink(*memory, report);
    if (!sink.CanRead())
        return kclFail(keErrorUnsupported);
    if (!text.OpenFor(KSCFile::keAccessRead) || !report.OpenFor(KSCFile::keAccessWrite))
        return FALSE;

    KSCFirstError steps;
    steps.Check(ReadImage(text, gkrElements, sink));
    steps.Check(text.EvClose());
    const boolean_t agrees = steps.Finish();
    if (!report.IsStdio()) {
        const KSCError summary = *KSCError::GetGlobalError();
        report << '\n';
        if (!agrees)
            Report(report, summary);
    }
    return report.EvClose() && agrees;
}
