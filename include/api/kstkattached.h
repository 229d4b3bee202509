// How a stream processor remembers its streams. Applications have no use for this.
#pragma once

#include <memory>
#include <vector>

#include "api/kstkstream.h"

class KSCProcessor;

struct KSTKCAttachedStreamRecord {
    KSCMPEGStream* stream = nullptr;
    KSTKCMPEGStream* publicStream = nullptr;    // the application's handle, or `onDemand`, or null
    std::unique_ptr<KSTKCMPEGStream> onDemand;  // made when the application first asks
    bool applicationOwned = false;
    KSCProcessor* file = nullptr;  // in the pipeline for this stream's sake, or null
};

// The streams of one direction in the order of their attachment, and the selection among them.
class KSTKCAttachedStreams {
public:
    using Record = KSTKCAttachedStreamRecord;

    unsigned int Count() const { return static_cast<unsigned int>(m_records.size()); }

    // Each answers null when there is no such record.
    Record* Nth(unsigned int index) const;
    Record* Find(const KSCMPEGStream* stream) const;
    Record* Find(const KSTKCMPEGStream* handle) const;

    // Null, with an error, without memory.
    Record* Append(KSCMPEGStream* stream, KSTKCMPEGStream* applicationHandle);

    // A selection on it moves to the record before, or to none.
    void Erase(const Record* record);

    // All three answer the selection: null for an empty list, and `NullStreamRecord` past the last
    // record. With nothing selected they select the first.
    Record* SelectFirst();
    Record* SelectNext();
    Record* Selected();

private:
    // It has no stream.
    static Record* NullStreamRecord();

    unsigned int IndexOf(const Record* record) const;

    std::vector<std::unique_ptr<Record>> m_records;
    Record* m_pSelected = nullptr;
};
