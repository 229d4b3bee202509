#include "common/kspicture.h"

#include "common/ksalloc.h"
#include "common/ksstream.h"

boolean_t KSCMPEGVideoPicture::PutTo(KSCStream& stream) const {
    return stream.PutWords({type, displayOffset, reportWord, broadcastWord, detailWord,
                            qualityEstimate, quantizerScaleSum, quantizerScaleAverage, qualityWord,
                            referenceTimecode.GetFrameRate(), referenceTimecode.GetPacked(),
                            outputTimecode.GetFrameRate(), outputTimecode.GetPacked()});
}

boolean_t KSCMPEGVideoPicture::GetFrom(KSCStream& stream) {
    uint32_t words[gknPersistentSize / sizeof(uint32_t)];
    if (!stream.GetWords(words))
        return FALSE;

    const uint32_t* next = words;
    type = static_cast<tkeType>(*next++);
    for (uint32_t* field :
         {&displayOffset, &reportWord, &broadcastWord, &detailWord, &qualityEstimate,
          &quantizerScaleSum, &quantizerScaleAverage, &qualityWord})
        *field = *next++;
    for (KSCTimecode* timecode : {&referenceTimecode, &outputTimecode}) {
        timecode->SetFrameRate(*next++);
        timecode->SetPacked(*next++);
    }
    return TRUE;
}

boolean_t KSCMPEGVideoPictureQueue::Append(const KSCMPEGVideoPicture& picture) {
    return kclTryAlloc([&] { m_pictures.push_back(picture); });
}

boolean_t KSCMPEGVideoPictureQueue::GetAndRemoveFirst(KSCMPEGVideoPicture& picture) {
    if (m_pictures.empty())
        return FALSE;
    picture = m_pictures.front();
    m_pictures.pop_front();
    return TRUE;
}
