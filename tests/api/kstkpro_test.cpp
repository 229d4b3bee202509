/*
 * Checks how the toolkit's processors and their manager drive the engine processors inside them. A
 * small Worker logs each hook that is called on it, so a test can compare the whole order of
 * calls, deletions included, with one string. A Processor owns Workers and steps them together, a
 * manager steps toolkit processors that belong to the caller, and initializers split the
 * preparation into steps. Reading the log empties it, so each comparison covers what happened
 * since the one before.
 */
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <string>
#include <utility>

#include "common/kspro.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/toolkit.h"

namespace {

// Writes each hook into a log as its name and a letter, has two steps of work, and fails the hooks
// whose letters are in `failing`.
class Worker : public KSCProcessor {
public:
    // The log is held by reference and must outlive the Worker, whose destructor still writes to
    // it. With "tc" as `failing`, the stop and close hooks fail.
    Worker(char name, std::string& log, std::string failing = "")
        : m_cName(name), m_log(log), m_failing(std::move(failing)) {}
    ~Worker() override { Note('~'); }

    // The step count is not set back by a stop or close, so a Worker offers its two steps once in
    // its life.
    boolean_t IsMore() override { return IsStarted() && m_nSteps < 2; }
    KSCProcessorInitializer* CreateInitializer() override { return new Preparer(*this); }

protected:
    boolean_t EvInitialize() override { return Note('i'); }
    boolean_t EvStart() override { return Note('s'); }
    // The step is counted before the note, so a failing step uses up one of the two as well.
    boolean_t EvProcess() override { return ++m_nSteps, Note('p'); }
    boolean_t EvStop() override { return Note('t'); }
    boolean_t EvClose() override { return Note('c'); }

private:
    // A preparation of a single step, logged as '+' under the name of the Worker it prepares. The
    // cast in EvProcess holds because CreateInitializer passes the Worker itself as the target.
    struct Preparer : KSCProcessorInitializer {
        using KSCProcessorInitializer::KSCProcessorInitializer;
        boolean_t IsMore() override { return !done; }
        boolean_t EvProcess() override {
            // Assigns and returns in one: if the note fails, `done` stays false and there is still
            // more to do.
            return done = static_cast<Worker*>(GetTarget())->Note('+');
        }
        bool done = false;
    };

    boolean_t Note(char hook) {
        // The entry is written before the result is decided, so a failing hook appears in the log
        // too. Hook 'i' of Worker 'A' adds "Ai ".
        m_log += {m_cName, hook, ' '};
        return m_failing.find(hook) == std::string::npos;
    }

    const char m_cName;
    std::string& m_log;
    const std::string m_failing;
    int m_nSteps = 0;
};

// Makes the protected members public, so the tests can change the pipeline directly.
struct Processor : KSTKCProcessor {
    using KSTKCProcessor::AddSecondaryProcessor;
    using KSTKCProcessor::IsInitializerActive;
    using KSTKCProcessor::IsProcessorManager;
    using KSTKCProcessor::KSTKCProcessor;
    using KSTKCProcessor::RemoveSecondaryProcessor;
    using KSTKCProcessor::ReplaceProcessor;
};

class ToolkitProcessor : public testing::Test {
protected:
    // Returns a bare pointer, which becomes the property of the Processor that receives it, unless
    // the test keeps it in Own.
    Worker* New(char name, const char* failing = "") { return new Worker(name, m_log, failing); }
    std::string Log() { return std::exchange(m_log, ""); }

private:
    std::string m_log;
};

using ToolkitManager = ToolkitProcessor;

TEST_F(ToolkitProcessor, RunsItsPipelineInOrderAndOwnsIt) {
    {
        // The inner block ends the Processor before the log is read, so the two deletions are part
        // of the expected string.
        Processor processor(New('A'));
        ASSERT_TRUE(processor.AddSecondaryProcessor(New('B')));
        EXPECT_OK(processor.Run());
    }
    // Each phase goes through both members before the next begins, and the two steps of work
    // alternate between them.
    EXPECT_EQ(Log(), "Ai Bi As Bs Ap Bp Ap Bp At Bt Ac Bc A~ B~ ");
}

TEST_F(ToolkitProcessor, AFailedRunNeitherStopsNorCloses) {
    Processor processor(New('A', "p"));
    EXPECT_FALSE(processor.Run());
    EXPECT_EQ(Log(), "Ai As Ap ");
    // Close makes up for the stop that the failed run left out, so the log shows At before Ac.
    EXPECT_OK(processor.Close());
    EXPECT_EQ(Log(), "At Ac ");
}

TEST_F(ToolkitProcessor, EveryObjectTellsTheLastError) {
    // The Processor is gone at the end of this line, yet a new KSTKCError finds its error. The
    // error is therefore not kept in the object that failed.
    EXPECT_FALSE(Processor(New('A')).Process());

    KSTKCError error;
    char code[100], text[200];
    EXPECT_EQ(error.GetErrorCode(), keErrorWrongState);
    EXPECT_GT(error.GetErrorCode(code, sizeof code), 0u);
    EXPECT_TRUE(error.IsExtraErrorMessage());
    error.GetErrorMessage(text, sizeof text);
    EXPECT_EQ(text, code + std::string("\nprocessor not started before process call"));
    // A buffer of 10 takes 9 characters and the terminating zero, and the returned length does not
    // count the zero.
    EXPECT_EQ(error.GetExtraErrorMessage(text, 10), 9u);
    error.GetLocation(text, sizeof text);
    EXPECT_TRUE(std::string(text).starts_with("(at kstkpro, line "));

    error.ResetError();
    EXPECT_FALSE(error.GetErrorCode() || error.IsExtraErrorMessage() ||
                 error.GetLocation(text, sizeof text));
    // The constructor takes a null processor without complaint, and the error comes out at Run.
    EXPECT_FAILS(Processor(nullptr).Run(), keErrorNoMemory);
}

TEST_F(ToolkitProcessor, TheLastMemberDrivesAloneAndMembersCanBeReplaced) {
    Worker* first = New('A');
    // Owned by the test, because removing a member does not delete it. It is declared before the
    // Processor and so outlives it.
    const auto second = Own(New('B'));
    Processor processor(first);
    EXPECT_FALSE(processor.RemoveSecondaryProcessor(second.get()));
    processor.AddSecondaryProcessor(second.get());
    EXPECT_TRUE(processor.IsProcessorManager());
    EXPECT_TRUE(processor.RemoveSecondaryProcessor(second.get()));
    EXPECT_FALSE(processor.IsProcessorManager());

    Worker* replacement = New('C');
    // The failed replacement must leave the old member in place, as the next call still finds it
    // there.
    EXPECT_FAILS(processor.ReplaceProcessor(first, nullptr, TRUE), keErrorInternal);
    EXPECT_OK(processor.ReplaceProcessor(first, replacement, TRUE));
    processor.AddSecondaryProcessor(New('D'));
    EXPECT_OK(processor.ReplaceProcessor(replacement, New('E'), TRUE));
    EXPECT_OK(processor.Initialize());
    // TRUE deletes the member replaced, hence A~ and C~. E was to replace C, which stood before D,
    // yet D is initialized first: a replacement goes to the end of the pipeline.
    EXPECT_EQ(Log(), "A~ C~ Di Ei ");
}

TEST_F(ToolkitProcessor, AnInitializerInitializesItsOwnerFirst) {
    Processor processor(New('A'));
    {
        // In a block of its own, because the owner counts its initializer as active until it is
        // deleted.
        const auto initializer = Own(processor.CreateInitializer());
        EXPECT_TRUE(processor.IsInitializerActive());
        EXPECT_EQ(initializer->GetProgress(), 0);
        ASSERT_OK(initializer->Start() && initializer->Process());
        // Progress runs from 0 to 10000, and the Worker's only preparation step takes it all the
        // way.
        EXPECT_EQ(initializer->GetProgress(), 10000);
        EXPECT_EQ(initializer->GetProgressMax(), 10000);
    }
    EXPECT_EQ(Log(), "Ai A+ ");
    EXPECT_FALSE(processor.IsInitializerActive());
    EXPECT_FALSE(KSTKCMPEGStreamSplitter().CreateInitializer());
    EXPECT_FAILS(KSTKCProcessorInitializer(nullptr, nullptr).Initialize(), keErrorInternal);
}

TEST_F(ToolkitManager, RunsAFileThroughASplitterIntoFiles) {
    const TempDir folder;
    const std::string source = Fixture("vcd.m1s");
    // The pools have unlike sizes, 5000 bytes and 777, so the data has to cross buffer boundaries
    // on its way through the splitter.
    KSTKCMPEGStreamMPEG1System in(3, 5000), out(2, 777);
    // FALSE makes a file processor read its file, TRUE makes it write.
    KSTKCMPEGFileProcessor reader(source.c_str(), FALSE), writer(folder.Path("1").c_str(), TRUE);
    KSTKCMPEGStreamSplitter splitter;
    KSTKCProcessorManager manager;
    // The members stand in the reverse of the data's direction, the writer first, and the run must
    // finish all the same.
    ASSERT_OK(manager.Add(&writer) && manager.Add(&splitter) && manager.Append(&reader));
    ASSERT_OK(reader.AttachOut(&in) && splitter.AttachIn(&in));
    ASSERT_OK(splitter.AttachOut(&out) && writer.AttachIn(&out));
    // A second output of the splitter, written by itself without a file processor, so the input
    // has to arrive whole on two ways.
    ASSERT_OK(splitter.Create(folder.Path("2").c_str(), 4, 4096));

    ASSERT_OK(manager.Run());
    EXPECT_EQ(ReadFile(folder.Path("1")), ReadFile(source));
    EXPECT_EQ(ReadFile(folder.Path("2")), ReadFile(source));
}

TEST_F(ToolkitManager, OnlyCloseGoesOnAfterAMemberFails) {
    Processor first(New('A', "tc")), second(New('B'));
    KSTKCProcessorManager manager;
    manager.Add(&first);
    manager.Add(&second);
    // Calling Process too early fails quietly here: the manager returns FALSE but sets no error.
    EXPECT_FALSE(manager.Process() || manager.IsMore());
    EXPECT_EQ(LastError(), keErrorNone);

    EXPECT_FALSE(manager.Go());
    // A's stop fails, so Go ends there and B is not stopped.
    EXPECT_EQ(Log(), "Ai Bi As Bs Ap Bp Ap Bp At ");
    EXPECT_FALSE(manager.Close());
    // A is not stopped a second time, although its stop failed. Its close fails too, but B is
    // still stopped and closed, and the manager reports the failure at the end.
    EXPECT_EQ(Log(), "Ac Bt Bc ");

    ASSERT_OK(manager.Start());
    // Even a refused Add closes the manager first, as the next check shows.
    EXPECT_FALSE(manager.Add(nullptr));
    EXPECT_FALSE(manager.IsStarted() || manager.IsInitialized());
}

TEST_F(ToolkitManager, WalksItsMembersAndDeletesEachOnce) {
    auto* first = new Processor(New('A'));
    auto* second = new Processor(New('B'));
    Processor stranger(New('C'));
    KSTKCProcessorManager manager;
    // The first member goes in twice, yet ClearAndDestroy must delete it once, as the single A~
    // shows.
    for (KSTKCProcessor* member : {first, second, first})
        manager.Add(member);

    EXPECT_EQ(manager.CurrentProcessor(), nullptr);
    // Finding a member also moves the walk to it, so the next one is the second entry of `first`.
    // After a search that finds nothing, the walk has no next member.
    EXPECT_EQ(manager.FindProcessor(second), second);
    EXPECT_EQ(manager.NextProcessor(), first);
    EXPECT_FALSE(manager.FindProcessor(&stranger) || manager.NextProcessor() ||
                 manager.Remove(&stranger));
    manager.ClearAndDestroy();
    EXPECT_EQ(Log(), "A~ B~ ");
    EXPECT_FALSE(manager.FirstProcessor());
}

TEST_F(ToolkitManager, ItsInitializerCoversWhatTheMembersDriveNow) {
    KSTKCProcessorManager outer, inner;
    Worker* replaced = New('A');
    Processor first(replaced), second(New('B'));
    outer.Add(&first);
    outer.Add(&inner);
    inner.Add(&second);
    // Created and deleted at once. Nothing of it may remain, because the member it covered is
    // deleted on the next line of code.
    Own(outer.CreateInitializer());

    first.ReplaceProcessor(replaced, New('C'), TRUE);
    first.AddSecondaryProcessor(New('D'));
    EXPECT_OK(Own(outer.CreateInitializer())->Run());
    // A new initializer collects the members afresh, C and D in place of A, and B from the manager
    // inside. It initializes all three before the first preparation step.
    EXPECT_EQ(Log(), "A~ Ci Di Bi C+ D+ B+ ");
    EXPECT_TRUE(outer.IsInitialized());
}

}  // namespace
