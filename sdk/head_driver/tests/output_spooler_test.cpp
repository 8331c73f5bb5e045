// The output spooler and its ring: direct and buffered delivery, records
// that wrap, phases, cancellation at the API-entry marker, failed delivery,
// blocks larger than the ring, and held-back microweave output.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/spooler/output_spooler.h"
#include "sdk/head_driver/tests/param_table_support.h"

namespace {

// What the caller's callback saw, with a gate that can hold the sender.
struct Sink {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> blocks;
  std::vector<int> phases;
  bool gate_closed = false;
  int answer = 1;

  static int Data(void* context, signed char* data, int length) {
    return static_cast<Sink*>(context)->Take(data, length, -1);
  }
  static int Phase(void* context, signed char* data, int length, int phase) {
    return static_cast<Sink*>(context)->Take(data, length, phase);
  }
  int Take(signed char* data, int length, int phase) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return !gate_closed; });
    blocks.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    phases.push_back(phase);
    return answer;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      gate_closed = false;
    }
    cv.notify_all();
  }
  std::vector<std::string> Blocks() {
    std::lock_guard<std::mutex> lock(mutex);
    return blocks;
  }
};

// Opens the gate a little later, from another thread, while the test
// thread waits inside the spooler.
class LateOpener {
 public:
  explicit LateOpener(Sink& sink)
      : thread_([&sink] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          sink.Open();
        }) {}
  ~LateOpener() { thread_.join(); }

 private:
  std::thread thread_;
};

int32_t write(COutputSpooler& spooler, const std::string& text) {
  return spooler.SendTVRData(text.data(), static_cast<int32_t>(text.size()));
}

TEST(OutputSpooler, CallbackTypesWithoutPrinterData) {
  Sink sink;
  for (uint32_t type : {2u, 3u}) {
    COutputSpooler spooler(type, reinterpret_cast<void*>(&Sink::Data), &sink);
    int32_t size = 16;
    EXPECT_EQ(spooler.Start(&size), 0);
    EXPECT_FALSE(spooler.Buffer().HasRing());
    EXPECT_EQ(write(spooler, "x"), 0);
    EXPECT_EQ(spooler.Flush(), 1);
  }
  EXPECT_TRUE(sink.Blocks().empty());
}

TEST(OutputSpooler, DirectDeliveryWithoutABuffer) {
  Sink sink;
  COutputSpooler spooler(0, reinterpret_cast<void*>(&Sink::Data), &sink);
  int32_t size = 0;
  EXPECT_EQ(spooler.Start(&size), 0);
  EXPECT_EQ(write(spooler, "abc"), 1);
  EXPECT_EQ(sink.Blocks(), std::vector<std::string>{"abc"});
  EXPECT_EQ(spooler.SetEnterApiMaker(), 1);  // no sender: nothing to mark
  EXPECT_EQ(spooler.Cancel(), 1);
}

std::vector<size_t> g_requests;
uint8_t* refuse(size_t bytes) {
  g_requests.push_back(bytes);
  return nullptr;
}

struct AllocatorScope {
  explicit AllocatorScope(COutputBuffer::RingAllocator a) {
    g_requests.clear();
    COutputBuffer::SetRingAllocator(a);
  }
  ~AllocatorScope() { COutputBuffer::SetRingAllocator(nullptr); }
};

TEST(OutputBuffer, AllocationStepsDownByFiftyMegabytes) {
  AllocatorScope scope(refuse);
  COutputBuffer buffer;
  int32_t size = 120;
  EXPECT_EQ(buffer.AllocateMemory(&size), 0x09000000);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(g_requests, (std::vector<size_t>{120u << 20, 70u << 20, 20u << 20}));
}

// 2048 MB and more do not fit the ring's 32-bit size: the request is cut to
// 2047 MB instead of wrapping.
TEST(OutputBuffer, HugeSizesAreClamped) {
  AllocatorScope scope(refuse);
  COutputBuffer buffer;
  int32_t size = 5000;
  buffer.AllocateMemory(&size);
  ASSERT_FALSE(g_requests.empty());
  EXPECT_EQ(g_requests.front(), size_t{2047} << 20);
}

class Buffered : public ::testing::Test {
 protected:
  void Begin(uint32_t type = 0) {
    void* callback = type == 1 ? reinterpret_cast<void*>(&Sink::Phase) : reinterpret_cast<void*>(&Sink::Data);
    spooler_ = std::make_unique<COutputSpooler>(type, callback, &sink_);
    int32_t size = 1;
    ASSERT_EQ(spooler_->Start(&size), 0);
    ASSERT_EQ(size, 1);
    ASSERT_TRUE(spooler_->Buffer().IsRunning());
  }
  Sink sink_;
  std::unique_ptr<COutputSpooler> spooler_;
};

TEST_F(Buffered, RecordThatWrapsAroundTheRingEnd) {
  Begin();
  const int32_t ring = spooler_->Buffer().GetRingSize();
  // The first record leaves 6 bytes before the end: the next length field
  // takes 4 of them, 2 bytes of data follow, the other 8 go at the base.
  const std::string first(static_cast<size_t>(ring - 10), 'a');
  ASSERT_EQ(write(*spooler_, first), 1);
  ASSERT_EQ(spooler_->Flush(), 1);
  ASSERT_EQ(write(*spooler_, "0123456789"), 1);
  ASSERT_EQ(spooler_->Flush(), 1);
  const std::vector<std::string> blocks = sink_.Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], first);
  EXPECT_EQ(blocks[1], "01");
  EXPECT_EQ(blocks[2], "23456789");
  EXPECT_EQ(spooler_->End(), 0);
  EXPECT_FALSE(spooler_->Buffer().HasRing());
  // After the end the spooler delivers directly again.
  EXPECT_EQ(write(*spooler_, "z"), 1);
  EXPECT_EQ(sink_.Blocks().back(), "z");
}

TEST_F(Buffered, BlockLargerThanTheRingIsDeliveredInOrder) {
  Begin();
  const std::string big(static_cast<size_t>(spooler_->Buffer().GetRingSize()) * 2, 'b');
  sink_.gate_closed = true;
  ASSERT_EQ(write(*spooler_, "small"), 1);
  {
    LateOpener opener(sink_);
    EXPECT_EQ(write(*spooler_, big), 1);
  }
  ASSERT_EQ(spooler_->Flush(), 1);
  const std::vector<std::string> blocks = sink_.Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], "small");
  EXPECT_EQ(blocks[1].size(), big.size());
}

TEST_F(Buffered, CancelDropsWhatFollowsTheMarker) {
  Begin();
  sink_.gate_closed = true;
  ASSERT_EQ(write(*spooler_, "sent"), 1);
  ASSERT_EQ(spooler_->SetEnterApiMaker(), 1);
  ASSERT_EQ(write(*spooler_, "dropped1"), 1);
  ASSERT_EQ(write(*spooler_, "dropped2"), 1);
  {
    LateOpener opener(sink_);
    EXPECT_EQ(spooler_->Cancel(), 1);
  }
  EXPECT_EQ(sink_.Blocks(), std::vector<std::string>{"sent"});
  // The spooler goes on with the next page.
  ASSERT_EQ(write(*spooler_, "next"), 1);
  ASSERT_EQ(spooler_->Flush(), 1);
  EXPECT_EQ(sink_.Blocks().back(), "next");
}

// A cancel that finds no marker before the ring runs empty must not stay
// armed: the marker of a later call would otherwise discard valid data.
TEST_F(Buffered, CancelWithoutAMarkerDoesNotStayArmed) {
  Begin();
  sink_.gate_closed = true;
  ASSERT_EQ(write(*spooler_, "one"), 1);
  ASSERT_EQ(write(*spooler_, "two"), 1);
  {
    LateOpener opener(sink_);
    EXPECT_EQ(spooler_->Cancel(), 1);
  }
  ASSERT_EQ(spooler_->SetEnterApiMaker(), 1);
  ASSERT_EQ(write(*spooler_, "kept"), 1);
  ASSERT_EQ(spooler_->Flush(), 1);
  EXPECT_EQ(sink_.Blocks(), (std::vector<std::string>{"one", "two", "kept"}));
}

TEST_F(Buffered, FailedDeliveryFailsExactlyOneLaterOperation) {
  Begin();
  sink_.answer = 0;
  ASSERT_EQ(write(*spooler_, "refused"), 1);  // queued; the sender fails later
  EXPECT_EQ(spooler_->Flush(), 0);
  sink_.answer = 1;
  EXPECT_EQ(spooler_->Flush(), 1);
  EXPECT_EQ(write(*spooler_, "fine"), 1);
  EXPECT_EQ(spooler_->Flush(), 1);
  EXPECT_EQ(sink_.Blocks().back(), "fine");
}

TEST_F(Buffered, PhaseChangeWaitsForTheQueuedBlocks) {
  Begin(1);
  ASSERT_EQ(spooler_->SetPhase(100), 1);
  sink_.gate_closed = true;
  ASSERT_EQ(write(*spooler_, "job"), 1);
  {
    LateOpener opener(sink_);
    ASSERT_EQ(spooler_->SetPhase(220), 1);
  }
  ASSERT_EQ(write(*spooler_, "page"), 1);
  ASSERT_EQ(spooler_->Flush(), 1);
  std::lock_guard<std::mutex> lock(sink_.mutex);
  EXPECT_EQ(sink_.phases, (std::vector<int>{100, 220}));
}

TEST(OutputSpooler, HeldBackBlocksGoOutInOrder) {
  Sink sink;
  COutputSpooler spooler(0, reinterpret_cast<void*>(&Sink::Data), &sink);
  EXPECT_EQ(spooler.ReserveMWCommand(1), 1);
  EXPECT_EQ(spooler.SpoolOut("a", 1), 1);
  EXPECT_EQ(spooler.SpoolOut("b", 1), 1);
  EXPECT_TRUE(sink.Blocks().empty());
  EXPECT_EQ(write(spooler, "page"), 1);  // commands pass while held
  sink.answer = 2;
  EXPECT_EQ(spooler.ReserveMWCommand(0), 2);  // stops after the first block
  EXPECT_EQ(sink.Blocks(), (std::vector<std::string>{"page", "a"}));
  sink.answer = 1;
  EXPECT_EQ(spooler.ReserveMWCommand(0), 1);
  EXPECT_EQ(sink.Blocks().back(), "b");
  EXPECT_EQ(COutputSpooler::SpoolOut(nullptr, nullptr, 0), 0);
}

TEST(OutputSpooler, RasterCommandIsNoted) {
  param_test::Table t;
  ASSERT_EQ(t.Define(param_test::scalar_rule(PARAM_ESC_I_SENT, 0)), 0);
  Sink sink;
  COutputSpooler spooler(0, reinterpret_cast<void*>(&Sink::Data), &sink);
  spooler.SetPRTInfoSet(&t.set);
  const char raster[3] = {0x1B, 0x69, 0x00};
  EXPECT_EQ(spooler.SpoolOut(raster, 3), 1);
  int32_t flag = 0;
  ASSERT_TRUE(t.set.GetInt(PARAM_ESC_I_SENT, &flag));
  EXPECT_EQ(flag, 1);
}

}  // namespace
