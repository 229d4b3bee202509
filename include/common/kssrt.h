// String resources: the texts that users read, looked up by a 16-bit id (section << 8 | line).
#pragma once

#include <memory>
#include <mutex>

#include "common/ksformat.h"
#include "common/ksstring.h"
#include "common/kstable.h"
#include "common/kstypes.h"

// The texts of "srt0.dat", a sectioned table whose sections have decimal numbers for names. The
// file is sought in the current directory and then in the data directory, at every lookup until it
// is found; from then on it stays in memory.
//
// Any thread may look texts up. A lookup answers the number of characters stored, and never changes
// the global error.
class KSCStringResourceTable {
public:
    // No text, formatted or not, needs a larger area.
    static constexpr uint32_t gknTextSize = 1024;

    constexpr KSCStringResourceTable() = default;
    virtual ~KSCStringResourceTable();

    // Leaves the path of "srt<table>.dat" in `name`, which has `gknPathSize` bytes.
    boolean_t FileLocate(char* name, uint32_t table) const;

    // A new table for the caller to delete, read into memory or left on disk. Null without the
    // file, and for the first also when it is empty.
    KSCTableText* TableMemoryCreate(uint32_t table) const;
    KSCTableText* TableFileCreate(uint32_t table) const;

    // The loaded table, which stays this object's; there is only number 0. Reading it directly is
    // not safe while another thread looks texts up.
    KSCTableText* TableLookup(uint32_t table);

    // Without the file or the section a text reads as its id, "#0016"; a missing line is empty.
    uint32_t Load(char* buffer, uint32_t size, int id);
    uint32_t Load(KSCString& string, int id);

    // Valid until the calling thread uses this form again, on any table.
    const char* Load(int id);

    uint32_t IDToStr(char* buffer, uint32_t size, int id) const;

    // Uses the text as a template; one that does not fit the arguments reads as its id.
    int VSPrintf(char* out, uint32_t size, int id, KSCFormatArgs args);

    // The second token of the section's first line that has `key`; empty when there is none.
    uint32_t Lookup(char* buffer, uint32_t size, uint32_t table, uint32_t section, const char* key);

private:
    // Taken before the error's lock. Recursive, since a failing search looks up its own message.
    std::recursive_mutex m_lock;
    std::unique_ptr<KSCTableText> m_pTable;
};

// Usable from the constructors and destructors of other globals.
extern KSCStringResourceTable grKCLSRTable;

// A string that fills itself from a table, which it borrows. Without a table it stays empty.
class KSCStringResource : public KSCString {
public:
    KSCStringResource(KSCStringResourceTable* table, int id) : m_pTable(table), m_nID(id) {
        Load();
    }

    // Answers the length.
    uint32_t Load();

private:
    KSCStringResourceTable* m_pTable;
    int m_nID;
};

// `VSPrintf` of the library's table, into an area or onto a stream.
template <class... Args>
int kclSRSPrintf(char* out, uint32_t size, int id, const Args&... args) {
    return grKCLSRTable.VSPrintf(out, size, id, {args...});
}

template <class... Args>
int kclSRFPrintf(KSCIOStreamText& stream, int id, const Args&... args) {
    char text[KSCStringResourceTable::gknTextSize];
    const int length = kclSRSPrintf(text, sizeof text, id, args...);
    stream << text;
    return length;
}
