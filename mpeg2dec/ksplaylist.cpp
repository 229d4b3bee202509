// The play list's items, and the walk through their clips.
#include "mpeg2dec/ksplaylist.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksfiltxt.h"
#include "mpeg2dec/ksmpgdec.h"

namespace {

constexpr char gkszNullItem[] = "VCE pointer = NULL.";
constexpr char gkszWhiteSpace[] = " \t\n\v\f\r";
constexpr uint32_t gknLineSize = 100;

unsigned int FailAppend(teError code, const char* text, KSCCallSite site = {}) {
    kclFail(code, text, site);
    return KSCPlayListProcessor::gknIndexBad;
}

bool Exists(const char* path) {
    // F_OK asks only whether the path exists, so a directory, or a file that cannot be read,
    // passes here too.
    return path && access(path, F_OK) == 0;
}

}  // namespace

KSCPlayListProcessor::KSCPlayListProcessor(KSCMPEGDecoder* decoder, boolean_t destroyDecoder)
    : m_pPlace(kclNew<KSCListIterator>(m_items)), m_bDestroyDecoder(destroyDecoder != FALSE) {
    m_pDecoder = decoder;
    if (!m_pPlace) {
        kclFail(keErrorBadArgument, "Cannot create Iterator.");
        // In this state EvInitialize, EvStart and EvProcess return FALSE, so a list without its
        // iterator cannot play.
        m_eState = kePLC_STATE_ERROR;
    }
}

KSCPlayListProcessor::~KSCPlayListProcessor() {
    // The list has to be closed while its decoder still exists, since EvClose calls it.
    CleanList();
    if (m_bDestroyDecoder)
        delete m_pDecoder;
}

boolean_t KSCPlayListProcessor::IsA(teKSClassID id) const {
    return kclIsA<>(*this, id);
}

teKSClassID KSCPlayListProcessor::GetClassID() const {
    return keClassPlayListProcessor;
}

KSCPlayListProcessor* KSCPlayListProcessor::AsList(KSCVideoClipProcessor* item) {
    return item && item->IsA(keClassPlayListProcessor) ? static_cast<KSCPlayListProcessor*>(item)
                                                       : nullptr;
}

KSCVideoClipProcessor* KSCPlayListProcessor::Item(unsigned int index) const {
    return static_cast<KSCVideoClipProcessor*>(m_items.NthItem(index));
}

boolean_t KSCPlayListProcessor::IsActive() {
    for (unsigned int index = 0; index < NumOfItems(); ++index) {
        if (Item(index)->IsActive())
            return TRUE;
    }
    return FALSE;
}

// ---- Adding ----

// Whether the item is this list, or holds it at any depth.
bool KSCPlayListProcessor::IsWithin(KSCVideoClipProcessor* item) const {
    // Goes down through the nested lists; a plain clip or null gives false. If A holds B and A is
    // offered to B, B finds itself among A's items and the answer is true. The recursion ends
    // because Insert lets no such circle arise.
    const KSCPlayListProcessor* list = AsList(item);
    for (unsigned int index = 0; list && index < list->NumOfItems(); ++index) {
        if (IsWithin(list->Item(index)))
            return true;
    }
    return list == this;
}

boolean_t KSCPlayListProcessor::Insert(unsigned int index, KSCVideoClipProcessor* item,
                                       boolean_t destroyOnRemove) {
    if (IsWithin(item))
        return kclFail(keErrorInvalid, "A list cannot contain itself.");
    if (!m_items.InsertAt(index, item))
        return kclFail(keErrorNoMemory);
    // Both marks belong to the item and not to its place in a list, so the latest insertion
    // decides on destruction for all its places. They are set only after InsertAt has succeeded,
    // which leaves a refused item unchanged.
    item->DestroyOnRemove(destroyOnRemove);
    item->IncListMembership();
    return TRUE;
}

boolean_t KSCPlayListProcessor::InsertItem(unsigned int index, KSCVideoClipProcessor* item,
                                           boolean_t destroyOnRemove) {
    if (!item)
        return kclFail(keErrorBadArgument, gkszNullItem);
    // The new item takes the place of an existing one, so an empty list and the place after the
    // last item are refused. AppendItem serves those.
    if (!Item(index))
        return kclFail(keErrorBadArgument, "Item not found.");
    if (Item(index)->IsActive())
        return kclFail(keErrorUnsupported, "Current Element is Active.");
    return Insert(index, item, destroyOnRemove);
}

unsigned int KSCPlayListProcessor::AppendItem(KSCVideoClipProcessor* item,
                                              boolean_t destroyOnRemove) {
    if (!item)
        return FailAppend(keErrorBadArgument, gkszNullItem);
    if (item->NumOfItems() == 0)
        return FailAppend(keErrorInvalid, "Element contains no Items.");
    return Insert(NumOfItems(), item, destroyOnRemove) ? NumOfItems() - 1 : gknIndexBad;
}

unsigned int KSCPlayListProcessor::AppendOwned(std::unique_ptr<KSCVideoClipProcessor> item) {
    // The pointer keeps its ownership until the list has taken the item, so a refused item is
    // deleted on return.
    const unsigned int index = AppendItem(item.get(), TRUE);
    if (index != gknIndexBad)
        item.release();
    return index;
}

unsigned int KSCPlayListProcessor::AppendItem(const char* path, unsigned int bufferCount,
                                              unsigned int bufferSize) {
    if (!Exists(path))
        return FailAppend(keErrorLocate, path);
    auto clip = kclNew<Clip>(path, bufferCount, bufferSize);
    return clip ? AppendOwned(std::move(clip))
                : FailAppend(keErrorBadArgument, "Cannot create VCE.");
}

unsigned int KSCPlayListProcessor::AppendList(const char* listFile, unsigned int bufferCount,
                                              unsigned int bufferSize, boolean_t stopOnError) {
    // The nested list shares this list's decoder, and FALSE keeps it from deleting the decoder in
    // its destructor.
    auto nested = kclNew<KSCPlayListProcessor>(m_pDecoder, FALSE);
    if (!nested || !nested->m_pPlace)
        return FailAppend(keErrorBadArgument, "Cannot allocate Processor/Buffer.");
    if (!nested->AppendLines(listFile, bufferCount, bufferSize, stopOnError))
        return gknIndexBad;
    return nested->NumOfItems() > 0 ? AppendOwned(std::move(nested)) : 0;
}

boolean_t KSCPlayListProcessor::AppendLines(const char* listFile, unsigned int bufferCount,
                                            unsigned int bufferSize, boolean_t stopOnError) {
    // Without a name a text file would be standard input.
    KSCFileText file{KSCFileName(listFile)};
    if (!Exists(listFile) || !file.OpenFor(KSCFile::keAccessRead))
        return kclFail(keErrorLocate, listFile);

    KSCString lastRead = listFile;
    for (char line[gknLineSize]; file.Gets(line, sizeof line) != KSCFileText::gknNoLine;) {
        if (char* end = std::strrchr(line, '\n'))
            *end = '\0';
        lastRead = line;
        // Only leading white space is cut: "  a.mpg" gives "a.mpg". A line of nothing but white
        // space is passed over.
        const char* path = line + std::strspn(line, gkszWhiteSpace);
        if (*path != '\0' && AppendItem(path, bufferCount, bufferSize) == gknIndexBad &&
            stopOnError)
            return kclFail(keErrorLocate, line);
    }
    // The loop ends both at the end of the file and on a failed read, and IsError tells the two
    // apart.
    return !file.IsError() || kclFail(keErrorRead, lastRead.Text());
}

// ---- Moving and removing ----

boolean_t KSCPlayListProcessor::MoveItem(unsigned int destination, unsigned int source) {
    if (!Item(destination) || !Item(source))
        return kclFail(keErrorRange, "Item(s) not found in list.");
    if (Item(destination)->IsActive() || Item(source)->IsActive())
        return kclFail(keErrorUnsupported, "Item(s) are Active.");
    return m_items.Move(destination, source);
}

boolean_t KSCPlayListProcessor::RemoveItem(unsigned int index) {
    if (!Item(index))
        return kclFail(keErrorRange, "Item not found in list.");
    if (Item(index)->IsActive())
        return kclFail(keErrorUnsupported, "Item is Active.");
    return Delete(index);
}

boolean_t KSCPlayListProcessor::Delete(unsigned int index) {
    KSCVideoClipProcessor* item = Item(index);
    if (!m_items.DeleteAt(index))
        return FALSE;
    // NextClip goes on from m_pItem, and the item may be deleted below.
    if (item == m_pItem)
        m_pItem = nullptr;
    // A list that is in here twice keeps its outer list until the last entry goes. If it lives on
    // after that, a stale m_pOuter would make CloseWhateverPlays close a list that no longer holds
    // it.
    if (KSCPlayListProcessor* list = AsList(item);
        list && list->m_pOuter == this && !m_items.Includes(item))
        list->m_pOuter = nullptr;
    // An item that is in two lists has a count of two: the first removal leaves it alive, and the
    // second may destroy it.
    if (item->DecListMembership() == 0 && item->DestroyOnRemove())
        delete item;
    return TRUE;
}

void KSCPlayListProcessor::CloseWhateverPlays() {
    // A nested list's clips are played by the outer list, which holds pointers to them. Closing
    // therefore begins with the outermost list and works inwards.
    if (m_pOuter && IsActive())
        m_pOuter->CloseWhateverPlays();
    Close();
    // `CycleAdvance` can have begun a playing without `Initialize`.
    if (m_pCurrent || m_pPrevious)
        KSCPlayListProcessor::EvClose();
}

boolean_t KSCPlayListProcessor::CleanList() {
    // Closing empties the clip roles first, so that none of them is left pointing to a clip
    // deleted below.
    CloseWhateverPlays();
    bool deleted = true;
    // Going from the back, no remaining item changes its index: three items go as 2, 1, 0. Delete
    // stands before the &&, so one failure does not keep the others from being removed.
    for (unsigned int index = NumOfItems(); index-- > 0;)
        deleted = Delete(index) && deleted;
    return deleted;
}

// ---- The walk ----

unsigned int KSCPlayListProcessor::StartOnItem(unsigned int index) {
    // An index past the end means the last item: 7 in a list of three becomes 2. In an empty list
    // NumOfItems() - 1 wraps round to the largest unsigned value, and Rewind chooses the start
    // again later.
    m_uStartIndex = index < NumOfItems() ? index : NumOfItems() - 1;
    if (m_pPlace && NumOfItems() > 0)
        m_pPlace->SetStart(KSCCollection::keWhereBefore, m_uStartIndex);
    return m_uStartIndex;
}

void KSCPlayListProcessor::Rewind() {
    m_pItem = nullptr;
    if (!m_pPlace)
        return;
    // The start may have been chosen while the list was empty, or longer.
    const unsigned int start =
        m_uStartIndex == gknIndexBad ? 0 : std::min(m_uStartIndex, NumOfItems() - 1);
    m_pPlace->Reset();
    m_pPlace->SetStart(KSCCollection::keWhereBefore, start);
}

KSCVideoClipElementProcessor* KSCPlayListProcessor::NextClip() {
    // Goes on inside the current item first, and then along this list. If b and c are in a nested
    // list before d, the calls give b, c and then d.
    Clip* clip = m_pItem ? m_pItem->NextClip() : nullptr;
    while (!clip && m_pPlace && m_pPlace->Next()) {
        m_pItem = static_cast<KSCVideoClipProcessor*>(m_pPlace->Item());
        if (KSCPlayListProcessor* list = AsList(m_pItem)) {
            // Set at each visit, since a list can be an item of several others. Rewinding lets the
            // nested list begin at its own start each time the walk comes to it.
            list->m_pOuter = this;
            list->Rewind();
        }
        clip = m_pItem->IsA(keClassVideoClipElementProcessor) ? static_cast<Clip*>(m_pItem)
                                                              : m_pItem->NextClip();
    }
    // The mark stays until LetGo clears it, and keeps the clip from being moved or removed
    // meanwhile.
    if (clip)
        clip->IsActive(TRUE);
    return clip;
}
