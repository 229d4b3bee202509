#include "common/kssrt.h"

#include <new>
#include <string>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksfile.h"
#include "common/ksstrans.h"

// Nothing runs to build it; the priority makes its destructor run after those of other globals.
[[gnu::init_priority(101)]] constinit KSCStringResourceTable grKCLSRTable;

namespace {

constexpr uint32_t gknValueToken = 1;

struct trSectionName {
    explicit trSectionName(uint32_t section) { kclFormat(text, sizeof text, "%u", section); }

    char text[sizeof "4294967295"];
};

// Empty when the file cannot be read. Anybody may have left a pipe under its name.
std::string ReadWhole(const char* path) {
    KSCFileText file(path);
    if (kclFileIsSpecial(path) || !file.OpenFor(KSCFile::keAccessRead))
        return {};

    // A file that keeps growing has no end.
    const uint64_t size = file.Size();
    std::string text;
    char chunk[4096];
    while (text.size() < size) {
        const int count = file.Read(chunk, sizeof chunk);
        if (count <= 0)
            break;
        if (!kclTryAlloc([&] { text.append(chunk, static_cast<size_t>(count)); }))
            return {};
    }
    return file.IsError() ? std::string() : text;
}

}  // namespace

// ---- KSCStringResourceTable ----

KSCStringResourceTable::~KSCStringResourceTable() {
    // Other threads may still be running when the process exits.
    const std::lock_guard lock(m_lock);
    m_pTable.reset();
}

boolean_t KSCStringResourceTable::FileLocate(char* name, uint32_t table) const {
    char fileName[gknPathSize];
    kclFormat(fileName, sizeof fileName, "srt%u.dat", table);
    const KSCErrorProbe quiet;
    return kclFileLocateExists(name, kclPathDataGet(), fileName);
}

KSCTableText* KSCStringResourceTable::TableMemoryCreate(uint32_t table) const {
    char path[gknPathSize];
    if (!FileLocate(path, table))
        return nullptr;
    const KSCErrorProbe quiet;
    const std::string text = ReadWhole(path);
    return text.empty() ? nullptr : new (std::nothrow) KSCTableTextMemory(text.c_str());
}

KSCTableText* KSCStringResourceTable::TableFileCreate(uint32_t table) const {
    char path[gknPathSize];
    return FileLocate(path, table) ? new (std::nothrow) KSCTableTextFile(path) : nullptr;
}

KSCTableText* KSCStringResourceTable::TableLookup(uint32_t table) {
    if (table != 0)
        return nullptr;
    const std::lock_guard lock(m_lock);
    if (!m_pTable)
        m_pTable.reset(TableMemoryCreate(table));
    return m_pTable.get();
}

uint32_t KSCStringResourceTable::Load(char* buffer, uint32_t size, int id) {
    if (!buffer)
        return 0;
    const std::lock_guard lock(m_lock);
    const KSCErrorProbe quiet;
    KSCTableText* table = TableLookup(0);
    if (!table)
        return IDToStr(buffer, size, id);

    const auto number = static_cast<uint32_t>(id);
    const int length = table->GetLineToken(buffer, size, trSectionName(number >> 8).text,
                                           number & 0xFF, KSCTableText::gknWholeLine);
    return length < 0 ? IDToStr(buffer, size, id) : static_cast<uint32_t>(length);
}

uint32_t KSCStringResourceTable::Load(KSCString& string, int id) {
    char text[gknTextSize];
    Load(text, sizeof text, id);
    string = text;
    return string.Length();
}

const char* KSCStringResourceTable::Load(int id) {
    thread_local char text[gknTextSize];
    Load(text, sizeof text, id);
    return text;
}

uint32_t KSCStringResourceTable::IDToStr(char* buffer, uint32_t size, int id) const {
    return kclFormat(buffer, size, "#%.4X", id);
}

int KSCStringResourceTable::VSPrintf(char* out, uint32_t size, int id, KSCFormatArgs args) {
    if (!out)
        return 0;
    char format[gknTextSize];
    Load(format, sizeof format, id);
    const auto length = kclFormatChecked(out, size, format, args);
    return static_cast<int>(length ? *length : IDToStr(out, size, id));
}

uint32_t KSCStringResourceTable::Lookup(char* buffer, uint32_t size, uint32_t table,
                                        uint32_t section, const char* key) {
    char value[gknTextSize] = "";
    const std::lock_guard lock(m_lock);
    const KSCErrorProbe quiet;
    if (KSCTableText* text = TableLookup(table))
        text->Lookup(value, sizeof value, trSectionName(section).text, key, gknValueToken);
    return kclStrLimitCopy(buffer, value, size);
}

// ---- KSCStringResource ----

uint32_t KSCStringResource::Load() {
    return m_pTable ? m_pTable->Load(*this, m_nID) : 0;
}
