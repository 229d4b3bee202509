/*
 * Checks that the options of the toolkit's file processor reach the file processor inside it, and
 * that spooling follows its settings. The simpler tests set an option and read it back, or look at
 * the inner file. The spooling tests hold up writes to the target, feed a small pool until buffers
 * go to the spool, then let the writes continue and compare the target with all that was sent.
 */
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <filesystem>
#include <string>

#include "common/ksfilasync.h"
#include "common/ksfilpro.h"
#include "common/ksformat.h"
#include "common/ksmpgstream.h"
#include "support/errors.h"
#include "support/iogate.h"
#include "support/pools.h"

namespace {

namespace fs = std::filesystem;

// Gives the tests access to the library's processor behind the toolkit object. The cast is
// unchecked and relies on the pool processor being a KSCFileProcessor.
struct FileProcessor : KSTKCMPEGFileProcessor {
    using KSTKCMPEGFileProcessor::KSTKCMPEGFileProcessor;

    KSCFileProcessor& Inner() const {
        return *static_cast<KSCFileProcessor*>(GetBufferPoolProcessor());
    }
};

TEST(ToolkitFileProcessor, StartsWithTheOptionsOfAFileProcessor) {
    const KSTKCMPEGFileProcessor processor;
    EXPECT_FALSE(processor.IsOSCachingEnabled());
    EXPECT_TRUE(processor.IsAsyncIOEnabled());
    EXPECT_FALSE(processor.IsSpoolingEnabled() || processor.IsSpoolingActive());
    EXPECT_EQ(processor.GetSpoolingThreshold(), 5000);
    EXPECT_STREQ(processor.GetSpoolingDirectory(), "./");
    EXPECT_EQ(processor.GetSpoolingFileSize(), 0u);
}

// DisableX(TRUE) turns an option off and DisableX(FALSE) turns it on. Trying TRUE, FALSE and TRUE
// again makes each call work from either state, so one that ignored its argument would fail.
TEST(ToolkitFileProcessor, EnableTakesTheWantedStateAndDisableItsNegation) {
    using Set = void (KSTKCMPEGFileProcessor::*)(boolean_t);
    using Is = boolean_t (KSTKCMPEGFileProcessor::*)() const;
    const struct {
        const char* option;
        Set enable;
        Set disable;
        Is is;
    } options[] = {
        {"OS caching", &KSTKCMPEGFileProcessor::EnableOSCaching,
         &KSTKCMPEGFileProcessor::DisableOSCaching, &KSTKCMPEGFileProcessor::IsOSCachingEnabled},
        {"asynchronous I/O", &KSTKCMPEGFileProcessor::EnableAsyncIO,
         &KSTKCMPEGFileProcessor::DisableAsyncIO, &KSTKCMPEGFileProcessor::IsAsyncIOEnabled},
        {"spooling", &KSTKCMPEGFileProcessor::EnableSpooling,
         &KSTKCMPEGFileProcessor::DisableSpooling, &KSTKCMPEGFileProcessor::IsSpoolingEnabled},
    };
    for (const auto& [option, enable, disable, is] : options) {
        SCOPED_TRACE(option);
        KSTKCMPEGFileProcessor processor;
        for (const boolean_t wanted : {TRUE, FALSE, TRUE}) {
            (processor.*enable)(wanted);
            EXPECT_EQ((processor.*is)(), wanted);
            (processor.*disable)(wanted);
            EXPECT_EQ((processor.*is)(), !wanted);
        }
    }
}

// The option belongs to the processor rather than to one file: it changes the file that is open,
// survives CloseFile and applies to the file opened next.
TEST(ToolkitFileProcessor, OSCachingReachesTheOpenFileAndTheNextOne) {
    const TempDir dir;
    const std::string path = dir.Write("in", RandomBytes(3000));
    FileProcessor reader;
    ASSERT_OK(reader.OpenFile(path.c_str()));
    ASSERT_TRUE(reader.Inner().GetFileAsync());
    EXPECT_FALSE(reader.Inner().GetFileAsync()->GetOSCachingOption());
    reader.EnableOSCaching();
    EXPECT_TRUE(reader.Inner().GetFileAsync()->GetOSCachingOption());
    EXPECT_TRUE(reader.IsOSCachingEnabled());

    ASSERT_OK(reader.CloseFile());
    EXPECT_FALSE(reader.IsFileOpen());
    EXPECT_EQ(reader.GetFileSize(), 0u);
    EXPECT_OK(reader.CloseFile()) << "without a file";
    ASSERT_OK(reader.OpenFile(path.c_str()));
    EXPECT_TRUE(reader.Inner().GetFileAsync()->GetOSCachingOption());
    reader.DisableOSCaching();
    EXPECT_FALSE(reader.Inner().GetFileAsync()->GetOSCachingOption());
    EXPECT_FALSE(reader.IsOSCachingEnabled());

    ASSERT_OK(reader.Seek(1000));
    ASSERT_OK(reader.Rewind());
    EXPECT_EQ(reader.Tell(), 0u);
}

// Members are destroyed in reverse order, so `writer` goes before the stream it reads from and the
// folders it writes to. `sent` collects the bytes expected in the target.
class ToolkitSpooling : public testing::Test {
protected:
    void SetUp() override {
        writer.EnableSpooling();
        writer.SetSpoolingDirectory(spool.Path().c_str());
        // A spool buffer of 700 bytes is smaller than a stream buffer of 1000, so one stream
        // buffer has to be spread over more than one of them.
        writer.SetSpoolingBuffers(2, 700);
        ASSERT_OK(writer.AttachIn(&stream));
        EXPECT_EQ(writer.GetSpoolingDirectory(), spool.Path());
    }
    // A failed assertion can leave a test while the gate is still held; releasing it here lets
    // pending writes finish before the members are destroyed.
    void TearDown() override { gate.Release(); }

    std::string SpoolPath(uint32_t number) const {
        return spool.Path(kclFormatString("kst%06u.$$$", number));
    }

    void Put() {
        // The number of bytes sent so far is the seed, so successive buffers differ and a lost or
        // reordered one shows in the final comparison.
        const Bytes bytes = RandomBytes(1000, static_cast<uint32_t>(sent.size()));
        PutBuffer(*stream.Handle(), bytes);
        sent.insert(sent.end(), bytes.begin(), bytes.end());
    }

    IOGate gate;
    TempDir dir;
    TempDir spool;
    const std::string target = dir.Path("out");
    KSTKCMPEGStreamVideo stream{8, 1000};
    FileProcessor writer{target.c_str(), TRUE};
    Bytes sent;
};

TEST_F(ToolkitSpooling, StartsAtTheThresholdSetAndSpoolsIntoTheDirectorySet) {
    // Each buffer is an eighth of the pool, 1250 hundredths of a percent.
    const std::pair<int, int> cases[] = {{1250, 1}, {2500, 2}, {2501, 3}, {10000, 8}};
    // Spooling starts once the waiting share reaches the threshold. Two buffers make exactly 2500,
    // so 2501 needs a third, and 10000 needs the whole pool.
    for (const auto& [threshold, buffers] : cases) {
        SCOPED_TRACE(threshold);
        writer.SetSpoolingThreshold(threshold);
        EXPECT_EQ(writer.GetSpoolingThreshold(), threshold);
        // The path must be worked out before Start, while the counter still gives the number of
        // the file about to be created.
        const std::string path = SpoolPath(g_uSpoolingFiles);
        // With the target held, no buffer is written and returned to the pool, so the count below
        // depends on the threshold and not on the speed of the disk.
        gate.Hold(target);
        ASSERT_OK(writer.Start());
        EXPECT_TRUE(writer.IsSpoolingEnabled());
        EXPECT_TRUE(fs::exists(path));
        int put = 0;
        // The limit of 8 is the size of the pool and ends the loop if spooling never starts.
        while (!writer.IsSpoolingActive() && put < 8) {
            Put();
            ++put;
            ASSERT_OK(writer.Process());
        }
        EXPECT_EQ(put, buffers);
        ASSERT_TRUE(RepeatUntil([&] { return writer.Process() != FALSE; },
                                [&] { return writer.GetSpoolingFileSize() >= 1000; }));

        // The target must be released before waiting for the end, since the spooled data still has
        // to reach it.
        gate.Release();
        stream.Handle()->SetEOS(TRUE);
        ASSERT_TRUE(RepeatUntil([&] { return writer.Process() != FALSE; },
                                [&] { return !writer.IsMore(); }));
        ASSERT_OK(writer.Close());
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(ReadFile(target), sent);
        // Creates the target anew and empties the pool and `sent`, so that the next threshold
        // starts from nothing.
        ASSERT_OK(writer.CreateFile(target.c_str()));
        stream.Handle()->Clear();
        sent.clear();
    }
}

TEST_F(ToolkitSpooling, NeedsTheBuffersSet) {
    writer.SetSpoolingBuffers(0, 700);
    EXPECT_FAILS(writer.Initialize(), keErrorNoMemory);
    // The failed initialization leaves no spool file behind. A single buffer is enough for it to
    // succeed.
    EXPECT_TRUE(fs::is_empty(spool.Path()));
    writer.SetSpoolingBuffers(1, 700);
    EXPECT_OK(writer.Initialize() && writer.Close());
}

}  // namespace
