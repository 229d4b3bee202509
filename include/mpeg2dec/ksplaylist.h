// Playing a list of files on one decoder.
#pragma once

#include <memory>

#include "common/kslist.h"
#include "mpeg2dec/ksclip.h"

enum tePlayListCycleState : uint32_t {
    kePLC_IDLE,
    kePLC_CLIP1_READY,  // the first clip for this initialization of the decoder is prefilled
    kePLC_DECODER_INITIALIZED,
    kePLC_CLOSING_PREVIOUS,   // the current clip plays, and the one before is taken down
    kePLC_PREFILL_NEXT,       // the current clip plays, and the one after is prepared
    kePLC_DECODER_FINISHING,  // the board plays out before a stop
    kePLC_DECODER_STOPPED,
    kePLC_DECODER_CLOSED,
    kePLC_OMEGA,
    kePLC_STATE_ERROR,  // the decoder has failed; only `Close` leaves it
};

// Their names.
extern const char* const cPListCycleState[kePLC_STATE_ERROR + 1];

// Fill it with clips and other lists, then drive it like any processor; it drives the decoder. To
// play it again, `Close` first. The decoder's `TransportStop` ends it.
//
// Clips of one kind follow each other on the running decoder. A new sampling rate restarts it, and
// a new colour standard, or a change to or from audio alone, initializes it afresh.
//
// An item may be in several lists, and more than once. The list may be edited while it plays,
// except for its active items: the clips that are playing or next, and the lists that hold those.
class KSCPlayListProcessor : public KSCVideoClipProcessor {
public:
    static constexpr unsigned int gknIndexBad = KSCCollection::gknIndexBad;

    // With `destroyDecoder` it owns the decoder, which otherwise must outlive it.
    KSCPlayListProcessor(KSCMPEGDecoder* decoder, boolean_t destroyDecoder);
    ~KSCPlayListProcessor() override;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    boolean_t DestroyDecoder() const { return m_bDestroyDecoder; }
    void DestroyDecoder(boolean_t destroy) { m_bDestroyDecoder = destroy != FALSE; }

    // ---- Appending. Each answers the new item's index, or `gknIndexBad`. ----

    // A clip whose stream has `bufferCount` buffers of `bufferSize` bytes. `keErrorLocate` for a
    // missing file, and `keErrorInvalid` for one that cannot be played.
    unsigned int AppendItem(const char* path, unsigned int bufferCount, unsigned int bufferSize);

    // With `destroyOnRemove` the lists own the item; a refused one stays the caller's.
    // `keErrorInvalid` for an item that holds nothing, or that holds this list.
    unsigned int AppendItem(KSCVideoClipProcessor* item, boolean_t destroyOnRemove);

    // A nested list of the files that `listFile` names, one to a line of under 100 characters. Only
    // leading white space is ignored. A line that fails is skipped, or with `stopOnError` fails the
    // call with `keErrorLocate`. When no clip results, it appends nothing and answers 0.
    unsigned int AppendList(const char* listFile, unsigned int bufferCount, unsigned int bufferSize,
                            boolean_t stopOnError);

    // ---- Editing. An active item at one of the indexes is `keErrorUnsupported`. ----

    // Before the item at `index`; `keErrorBadArgument` when there is none.
    boolean_t InsertItem(unsigned int index, KSCVideoClipProcessor* item,
                         boolean_t destroyOnRemove);

    // `keErrorRange` for an index without an item.
    boolean_t MoveItem(unsigned int destination, unsigned int source);
    boolean_t RemoveItem(unsigned int index);

    // Removes all. First it closes this list, and the outer one that is playing its clips.
    boolean_t CleanList();

    // Its first index, or `gknIndexBad`.
    unsigned int FindItem(KSCVideoClipProcessor* item) const { return m_items.FindIndex(item); }
    unsigned int NumOfItems() const override { return m_items.Count(); }

    // ---- Playing ----

    // The item with which each playing begins, and which is also taken next. An index beyond the
    // end means the last; the answer is the one that holds.
    unsigned int StartOnItem(unsigned int index);
    unsigned int StartOnItem() const { return m_uStartIndex; }

    // Of the item that was last taken, which is ahead of the one that plays once that is under way.
    unsigned int CurrentIndex() const { return m_pPlace ? m_pPlace->GetPosition() : 0; }

    using KSCVideoClipProcessor::IsActive;
    boolean_t IsActive() override;

    // Whether the picture stays when the board stops. Both answer the option.
    boolean_t DisplayLastFrameBtwnClips() const { return m_bDisplayLastFrameBetween; }
    boolean_t DisplayLastFrameBtwnClips(boolean_t display);

    // Both cut the current clip short and go on. The second also skips the rest of a nested list.
    boolean_t AbortClip() override;
    boolean_t AbortElement();

    // Marks the clip active.
    KSCVideoClipElementProcessor* NextClip() override;

    // One transition.
    [[nodiscard]] boolean_t CycleAdvance();
    tePlayListCycleState State() const { return m_eState; }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvStop() override;
    boolean_t EvClose() override;

private:
    using Clip = KSCVideoClipElementProcessor;

    // ksplaylist.cpp: the items
    static KSCPlayListProcessor* AsList(KSCVideoClipProcessor* item);
    KSCVideoClipProcessor* Item(unsigned int index) const;
    bool IsWithin(KSCVideoClipProcessor* item) const;
    boolean_t Insert(unsigned int index, KSCVideoClipProcessor* item, boolean_t destroyOnRemove);
    unsigned int AppendOwned(std::unique_ptr<KSCVideoClipProcessor> item);
    [[nodiscard]] boolean_t AppendLines(const char* listFile, unsigned int bufferCount,
                                        unsigned int bufferSize, boolean_t stopOnError);
    boolean_t Delete(unsigned int index);
    void CloseWhateverPlays();
    void Rewind();

    // ksplaycycle.cpp: playing them
    [[nodiscard]] boolean_t Enter(tePlayListCycleState state);
    [[nodiscard]] boolean_t CheckDecoder(boolean_t succeeded);
    [[nodiscard]] boolean_t PrepareFirstClip();
    [[nodiscard]] boolean_t SwitchClips();
    [[nodiscard]] boolean_t AttachCurrentClip();
    [[nodiscard]] boolean_t StepClosingPrevious();
    [[nodiscard]] boolean_t StepPrefillingNext();
    [[nodiscard]] boolean_t StepFinishing();
    [[nodiscard]] boolean_t StepPreviousClip();
    [[nodiscard]] boolean_t StepNextClip();
    bool IsCalledOff() const;
    boolean_t LetGo(Clip*& clip);
    boolean_t LetGoOfAll();

    KSCList m_items;
    std::unique_ptr<KSCListIterator> m_pPlace;
    KSCVideoClipProcessor* m_pItem = nullptr;  // from which clips are being taken
    KSCPlayListProcessor* m_pOuter = nullptr;  // the list that last took clips from this one
    unsigned int m_uStartIndex = 0;

    Clip* m_pPrevious = nullptr;
    Clip* m_pCurrent = nullptr;
    Clip* m_pNext = nullptr;

    tePlayListCycleState m_eState = kePLC_IDLE;
    boolean_t m_bChanged = TRUE;  // the decoder has to be closed before the current clip
    bool m_bDestroyDecoder;
    bool m_bDisplayLastFrameBetween = false;
};
