// What a video encoder reports of each picture that it has coded, and a queue of such reports.
#pragma once

#include <list>

#include "common/ksobject.h"
#include "common/kstc.h"

// A plain record.
class KSCMPEGVideoPicture : public KSCPersistent {
public:
    // As picture_coding_type in the stream.
    enum tkeType : uint32_t { keTypeNone = 0, keTypeI = 1, keTypeP = 2, keTypeB = 3 };

    static constexpr uint32_t gknPersistentSize = 52;  // bytes

    void Copy(const KSCMPEGVideoPicture& other) { *this = other; }
    void Reset() { *this = KSCMPEGVideoPicture(); }

    // The members in order, each time code as its rate and its packed value. A failed read changes
    // nothing.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

    // The four words are passed on from the microcode, which alone gives them a meaning.
    tkeType type = keTypeNone;
    uint32_t displayOffset = 0;  // within its group of pictures
    uint32_t reportWord = 0;     // never 0 in a valid report
    uint32_t broadcastWord = 0;  // 0 from authoring microcode
    uint32_t detailWord = 0;
    uint32_t qualityEstimate = 0;    // higher is better, up to 9
    uint32_t quantizerScaleSum = 0;  // of the codes of all macroblocks
    uint32_t quantizerScaleAverage = 0;
    uint32_t qualityWord = 0;
    KSCTimecode referenceTimecode;  // since the transport started
    KSCTimecode outputTimecode;     // as stamped in the stream
};

// First in, first out, and without a limit. Nothing here is locked or records an error.
class KSCMPEGVideoPictureQueue {
public:
    uint32_t Count() const { return static_cast<uint32_t>(m_pictures.size()); }
    void Clear() { m_pictures.clear(); }

    // Keeps a copy; FALSE without memory.
    boolean_t Append(const KSCMPEGVideoPicture& picture);

    // FALSE, with `picture` untouched, when the queue is empty.
    boolean_t GetAndRemoveFirst(KSCMPEGVideoPicture& picture);

private:
    // Unlike a deque, an empty list allocates nothing and so cannot throw.
    std::list<KSCMPEGVideoPicture> m_pictures;
};
