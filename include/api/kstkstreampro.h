// The base of every toolkit processor that reads or writes streams.
#pragma once

#include "api/kstkattached.h"
#include "api/kstkfiles.h"
#include "api/kstkpro.h"

class KSCBufferPoolProcessor;
class KSCVersionInfo;

// It reads its input streams and writes its output streams. To connect two processors, attach one
// stream as the output of the first and as an input of the second, and drive both, for instance
// with a `KSTKCProcessorManager`. Each call about inputs has a twin about outputs.
class KSTKCMPEGStreamProcessor : public KSTKCProcessor, public KSTKCFileMethods {
public:
    class CIteratorIn;
    class CIteratorOut;

    // Owns `processor`.
    explicit KSTKCMPEGStreamProcessor(KSCBufferPoolProcessor* processor);

    // Stops, closes and detaches, at any point of a run, and leaves the error record alone. Only
    // `Close` tells whether everything was written.
    ~KSTKCMPEGStreamProcessor() override;

    // Fills the caller's three buffers, whose sizes count the terminator. FALSE, without an error,
    // for a processor that has no version of its own.
    virtual boolean_t GetVersionInfo(char*& name, unsigned int nameSize, char*& version,
                                     unsigned int versionSize, char*& copyright,
                                     unsigned int copyrightSize);

    // ---- Attaching. It fails with the errors that `KSTKCFileMethods` lists. ----

    // The stream stays the caller's, and must outlive the attachment. An output is taken from its
    // previous writer.
    virtual boolean_t AttachIn(KSTKCMPEGStream* stream);
    virtual boolean_t AttachOut(KSTKCMPEGStream* stream);

    // A new stream of `bufferCount` buffers of `bufferSize` bytes, with default settings or a copy
    // of these. It goes when the last processor detaches it.
    virtual boolean_t AttachIn(teStreamType type, unsigned int bufferCount,
                               unsigned int bufferSize);
    virtual boolean_t AttachOut(teStreamType type, unsigned int bufferCount,
                                unsigned int bufferSize);
    virtual boolean_t AttachIn(const KSTKCMPEGStreamSettings* settings, unsigned int bufferCount,
                               unsigned int bufferSize);
    virtual boolean_t AttachOut(const KSTKCMPEGStreamSettings* settings, unsigned int bufferCount,
                                unsigned int bufferSize);

    // The selected stream, that stream, or all. Its file is closed, and a processor whose board
    // still holds its buffers is stopped. Finding nothing to detach is no failure.
    virtual boolean_t DetachIn();
    virtual boolean_t DetachIn(KSTKCMPEGStream* stream);
    virtual boolean_t DetachAllIn();
    virtual boolean_t DetachOut();
    virtual boolean_t DetachOut(KSTKCMPEGStream* stream);
    virtual boolean_t DetachAllOut();

    // ---- Selecting. Until the application selects a stream, the first counts as selected. ----

    unsigned int GetInputStreamCount() const { return m_inputs.Count(); }
    unsigned int GetOutputStreamCount() const { return m_outputs.Count(); }

    // The selected stream, borrowed until it is detached here; null when there is none. After the
    // last stream the selection stays at the end until `First...`.
    KSTKCMPEGStream* FirstInputStream() { return GetAPIStream(m_inputs.SelectFirst()); }
    KSTKCMPEGStream* NextInputStream() { return GetAPIStream(m_inputs.SelectNext()); }
    KSTKCMPEGStream* GetInputStream() { return GetAPIStream(m_inputs.Selected()); }
    KSTKCMPEGStream* FirstOutputStream() { return GetAPIStream(m_outputs.SelectFirst()); }
    KSTKCMPEGStream* NextOutputStream() { return GetAPIStream(m_outputs.SelectNext()); }
    KSTKCMPEGStream* GetOutputStream() { return GetAPIStream(m_outputs.Selected()); }

    // `keStreamNone` without streams, and `keStreamEndOfList` at the end.
    teStreamType GetInputStreamType();
    teStreamType GetOutputStreamType();

    // Modulo 2^32: the bytes that have entered the selected input, and that have left the selected
    // output. 0 without streams, and with `keErrorInvalid` at the end.
    unsigned long GetBytesIn();
    unsigned long GetBytesOut();

    // ---- Settings. Setters take a copy, and the caller deletes what a getter answers. ----

    // Both fail with `keErrorBadArgument` for null, and `keErrorInvalid` for a stream that is not
    // attached here. Settings of another type are refused without an error.
    boolean_t SetSettings(KSTKCMPEGStreamSettings* settings, KSTKCMPEGStream* stream);
    KSTKCMPEGStreamSettings* GetSettings(KSTKCMPEGStream* stream);

    // The same for the selected stream; `keErrorNoObject` when there is none.
    boolean_t SetInputSettings(KSTKCMPEGStreamSettings* settings);
    KSTKCMPEGStreamSettings* GetInputSettings();
    boolean_t SetOutputSettings(KSTKCMPEGStreamSettings* settings);
    KSTKCMPEGStreamSettings* GetOutputSettings();

    // The first of that kind in any of the streams; null, without an error, when there are none.
    KSTKCMPEGStreamVideoSettings* GetInputVideoSettings() const;
    KSTKCMPEGStreamAudioSettings* GetInputAudioSettings() const;
    KSTKCMPEGStreamVideoSettings* GetOutputVideoSettings() const;
    KSTKCMPEGStreamAudioSettings* GetOutputAudioSettings() const;

    // ---- Moving data by hand. Only decoders and encoders offer it; others answer FALSE. ----

    virtual boolean_t GetInputBuffer(KSTKCBuf*) { return FALSE; }
    virtual boolean_t PutInputBuffer(KSTKCBuf*) { return FALSE; }
    virtual boolean_t GetOutputBuffer(KSTKCBuf*) { return FALSE; }
    virtual boolean_t PutOutputBuffer(KSTKCBuf*) { return FALSE; }
    virtual boolean_t EndOfStream() { return FALSE; }

protected:
    // Borrowed, or null.
    virtual const KSCVersionInfo* get_version_info() = 0;

    // The constructor's; null only when there was no memory for it.
    KSCBufferPoolProcessor* GetBufferPoolProcessor() const { return m_pProcessor; }

    // Asked before a stream of that type is attached. It may detach others, or refuse with an
    // error.
    virtual boolean_t EnforceAttachInDetachmentCriteria(teStreamType) { return TRUE; }
    virtual boolean_t EnforceAttachOutDetachmentCriteria(teStreamType) { return TRUE; }

    // Called before any stream is detached, while its file is still there; not by the destructor.
    virtual void EvDetach(KSCMPEGStream* /*stream*/, boolean_t /*input*/) {}

    // The stream is borrowed, unless its auto-delete flag is set.
    virtual boolean_t AttachIn(KSCMPEGStream* stream);
    virtual boolean_t AttachOut(KSCMPEGStream* stream);
    boolean_t DetachIn(KSCMPEGStream* stream) override;
    boolean_t DetachOut(KSCMPEGStream* stream) override;

    // Inputs are searched first. `input` is set only when the stream is found.
    KSTKCAttachedStreamRecord* FindAttached(KSTKCMPEGStream* stream, boolean_t& input) const;
    KSTKCAttachedStreamRecord* FindAttached(KSCMPEGStream* stream, boolean_t& input) const;

    boolean_t AddFile(KSCProcessor* file) override;
    boolean_t AttachInFile(KSTKCMPEGStream* stream) override { return AttachIn(stream); }
    boolean_t AttachOutFile(KSTKCMPEGStream* stream) override { return AttachOut(stream); }
    boolean_t AttachInFile(KSCMPEGStream* stream) override { return AttachIn(stream); }
    boolean_t AttachOutFile(KSCMPEGStream* stream) override { return AttachOut(stream); }

private:
    using Record = KSTKCAttachedStreamRecord;
    class CIterator;

    static KSTKCMPEGStream* GetAPIStream(Record* record);
    static KSTKCMPEGStream* RequireSelected(KSTKCAttachedStreams& streams);

    // `handle` is the application's handle on the stream, or null.
    boolean_t AddAttachedIn(KSCMPEGStream* stream, KSTKCMPEGStream* handle) {
        return AddAttached(m_inputs, stream, handle);
    }
    boolean_t AddAttachedOut(KSCMPEGStream* stream, KSTKCMPEGStream* handle) {
        return AddAttached(m_outputs, stream, handle);
    }

    // Null and the end of the list detach nothing.
    boolean_t RemoveAttachedIn(Record* record) { return RemoveAttached(m_inputs, record); }
    boolean_t RemoveAttachedOut(Record* record) { return RemoveAttached(m_outputs, record); }

    // `streams` is `m_inputs` or `m_outputs`.
    boolean_t AddAttached(KSTKCAttachedStreams& streams, KSCMPEGStream* stream,
                          KSTKCMPEGStream* handle);
    boolean_t AttachNew(KSTKCAttachedStreams& streams, KSCMPEGStream* made);
    boolean_t RemoveAttached(KSTKCAttachedStreams& streams, Record* record);

    bool IsHeldByBoard(KSCMPEGStream* stream) const;
    boolean_t CheckAttached(KSTKCMPEGStream* stream) const;

    KSTKCAttachedStreams m_inputs;
    KSTKCAttachedStreams m_outputs;
    KSCBufferPoolProcessor* m_pProcessor;
};

// For derived classes: walks the library's own streams of one direction, and leaves the selection
// alone. It goes by position, so `Reset` it after detaching a stream.
class KSTKCMPEGStreamProcessor::CIterator {
public:
    // The first stream, or null.
    KSCMPEGStream* Reset();

    // Both are `Reset` at first. On the last stream `Next` answers null and stays there.
    KSCMPEGStream* Item();
    KSCMPEGStream* Next();

protected:
    explicit CIterator(const KSTKCAttachedStreams& streams) : m_streams(streams) {}

private:
    const KSTKCAttachedStreams& m_streams;
    unsigned int m_uPosition = 0;  // the first stream is 1
};

class KSTKCMPEGStreamProcessor::CIteratorIn : public CIterator {
public:
    explicit CIteratorIn(const KSTKCMPEGStreamProcessor& owner) : CIterator(owner.m_inputs) {}
};

class KSTKCMPEGStreamProcessor::CIteratorOut : public CIterator {
public:
    explicit CIteratorOut(const KSTKCMPEGStreamProcessor& owner) : CIterator(owner.m_outputs) {}
};
