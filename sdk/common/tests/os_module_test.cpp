#include <dlfcn.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "sdk/common/ht_thread.h"
#include "sdk/common/os_module.h"
#include "sdk/common/tests/sdk_test_support.h"

namespace {

class TestModuleBinding : public COSModuleBase {
 public:
  explicit TestModuleBinding(const char* path) : COSModuleBase(path) {}
  int Open() override {
    if (Load() == nullptr) return -1;
    answer = reinterpret_cast<int (*)()>(GetAPIPointer("TestModule_Answer"));
    folder = reinterpret_cast<const char* (*)()>(GetAPIPointer("TestModule_LibraryFolder"));
    return answer != nullptr && folder != nullptr ? 0 : -2;
  }
  int (*answer)() = nullptr;
  const char* (*folder)() = nullptr;
};

const std::string kFixture = "libsdk_test_module.so";

TEST(OsModule, BindsALibraryByItsPath) {
  const std::string path = (sdk_test::bin_dir() / kFixture).string();
  TestModuleBinding module(path.c_str());
  ASSERT_EQ(module.Open(), 0);
  EXPECT_EQ(module.answer(), 42);
  EXPECT_EQ(module.GetAPIPointer(nullptr), nullptr);
  EXPECT_EQ(module.GetAPIPointer("NoSuchExport"), nullptr);
}

// A bare name that the loader cannot find on its own is looked for in the
// SDK libraries folder beside the code that loads it.
TEST(OsModule, FallsBackToTheLibrariesFolder) {
  TestModuleBinding module(kFixture.c_str());
  ASSERT_EQ(module.Open(), 0);
  EXPECT_EQ(module.answer(), 42);
  // The library finds the same folder for itself.
  EXPECT_EQ(std::filesystem::path(module.folder()), sdk_test::bin_dir());
}

TEST(OsModule, MissingLibraryLeavesTheBindingUnloaded) {
  TestModuleBinding module("libno_such_sdk_library.so");
  EXPECT_EQ(module.Open(), -1);
  EXPECT_EQ(module.GetAPIPointer("TestModule_Answer"), nullptr);
  TestModuleBinding no_path(nullptr);
  EXPECT_EQ(no_path.Load(), nullptr);
}

// An SDK library exports its C interface and nothing else: not a function
// marked visible but missing from its version script, not the shared code it
// links in.
TEST(SdkLibrary, ExportsOnlyItsCInterface) {
  const std::string path = (sdk_test::bin_dir() / kFixture).string();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  EXPECT_NE(::dlsym(handle, "TestModule_Answer"), nullptr);
  EXPECT_NE(::dlsym(handle, "TestModule_LibraryFolder"), nullptr);
  EXPECT_EQ(::dlsym(handle, "TestModule_NotListed"), nullptr);
  EXPECT_EQ(::dlsym(handle, "_Z8Str_AtoiPKc"), nullptr);
  EXPECT_EQ(::dlsym(handle, "_ZN13COSModuleBase14GetLibraryPathEv"), nullptr);
  ::dlclose(handle);
}

TEST(OsModule, LibraryFolderOfAnImage) {
  EXPECT_EQ(COSModuleBase::LibraryFolderOfImage("/x/TVHD_RU54.plugin/Contents/MacOS/TVHD_RU54"),
            "/x/TVHD_RU54.plugin/Contents/Libraries");
  EXPECT_EQ(COSModuleBase::LibraryFolderOfImage("/opt/zuvra/bin/libTVHD_RU54.so"), "/opt/zuvra/bin");
  EXPECT_EQ(COSModuleBase::LibraryFolderOfImage("/libx.so"), "/");
  EXPECT_EQ(COSModuleBase::LibraryFolderOfImage("libx.so"), "");
  EXPECT_EQ(COSModuleBase::LibraryFolderOfImage(""), "");
}

TEST(OsModule, ModuleFileNameOfALoadedHandle) {
  const std::string path = (sdk_test::bin_dir() / kFixture).string();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(std::filesystem::path(COSModuleBase::GetModuleFileName(handle)), std::filesystem::path(path));
  ::dlclose(handle);
  EXPECT_FALSE(COSModuleBase::GetModuleFileName(nullptr).empty());
}

// ---- threads

void count_up(void* argument) { static_cast<std::atomic<int>*>(argument)->fetch_add(1); }

TEST(HtThread, StartsAndJoinsSixteenWorkers) {
  std::atomic<int> counter{0};
  CTHREAD_STRUCT records[16];
  for (CTHREAD_STRUCT& r : records) {
    r.func = count_up;
    r.arg = &counter;
    ASSERT_EQ(ht_begin_thread(&r), 0);
  }
  EXPECT_EQ(ht_wait_multi_thread(records, 16), 0);
  EXPECT_EQ(ht_close_handle(records, 16), 0);
  EXPECT_EQ(counter.load(), 16);
}

TEST(HtThread, RefusesMissingRecordsAndCountsOutsideOneToSixteen) {
  CTHREAD_STRUCT records[17];
  EXPECT_EQ(ht_begin_thread(&records[0]), 0x0A000000);  // no thread function
  EXPECT_EQ(ht_begin_thread(nullptr), 0x0A000000);
  EXPECT_EQ(ht_wait_multi_thread(records, 0), 0x0A000000);
  EXPECT_EQ(ht_wait_multi_thread(records, 17), 0x0A000000);
  EXPECT_EQ(ht_wait_multi_thread(nullptr, 1), 0x0A000000);
  EXPECT_EQ(ht_close_handle(records, 17), 0x0A000000);
  // Records never started are not joined.
  EXPECT_EQ(ht_wait_multi_thread(records, 16), 0);
}

TEST(HtThread, CriticalSectionsToleratesAMissingMutex) {
  EXPECT_EQ(ht_cs_init(nullptr), 0);
  EXPECT_EQ(ht_cs_enter(nullptr), 1);
  ht_cs_leave(nullptr);
  pthread_mutex_t mutex;
  EXPECT_EQ(ht_cs_init(&mutex), 1);
  EXPECT_EQ(ht_cs_enter(&mutex), 1);
  ht_cs_leave(&mutex);
  EXPECT_EQ(ht_cs_delete(&mutex), 0);
  ht_sleep(0);
}

}  // namespace
