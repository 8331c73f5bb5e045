// The built plug-in as the program sees it: loaded with dlopen, its 26
// TVHD_ functions bound by name, the wrapper rules of the interface, the
// state machine and the result codes of calls made out of order.

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/head_driver/tests/plugin_test_support.h"
#include "sdk/head_driver/tvhd_interface.h"

namespace {

using plugin_test::Band;
using plugin_test::Page;
using plugin_test::PluginFolder;
using plugin_test::Spool;

const char* const kExports[] = {
    "TVHD_CreateInstance",     "TVHD_CreateInstance2",       "TVHD_DeleteInstance", "TVHD_StartJob",
    "TVHD_EndJob",             "TVHD_StartPage",             "TVHD_EndPage",        "TVHD_SetOutputBufferIA",
    "TVHD_GetNozzleNoIA",      "TVHD_BandOut",               "TVHD_BandOut2",       "TVHD_HtBandOutIA",
    "TVHD_NozzleDataOutIA",    "TVHD_GetValue",              "TVHD_SetValue",       "TVHD_EnumPmIndex",
    "TVHD_EnumPmInfoID",       "TVHD_GetPmInfoValue",        "TVHD_GetErrDetails",  "TVHD_PrvPrepareReqResource",
    "TVHD_PrvReqResourece",    "TVHD_PrvGetValue",           "TVHD_PrvSetValue",    "TVHD_StartRepeatMode",
    "TVHD_DoRepeat",           "TVHD_EndRepeatMode",
};

// The plug-in's functions, bound by name as the program binds them.
class Plugin {
 public:
  explicit Plugin(const char* name = "libTVHD_RU54.so") {
    handle_ = ::dlopen(plugin_test::bin(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) return;
    bind("TVHD_CreateInstance2", &create);
    bind("TVHD_DeleteInstance", &destroy);
    bind("TVHD_StartJob", &start_job);
    bind("TVHD_EndJob", &end_job);
    bind("TVHD_StartPage", &start_page);
    bind("TVHD_EndPage", &end_page);
    bind("TVHD_BandOut2", &band_out2);
    bind("TVHD_GetValue", &get_value);
    bind("TVHD_SetValue", &set_value);
    bind("TVHD_GetErrDetails", &err_details);
    bind("TVHD_PrvReqResourece", &req_resource);
    bind("TVHD_PrvPrepareReqResource", &prepare_resource);
    bind("TVHD_StartRepeatMode", &start_repeat);
    bind("TVHD_DoRepeat", &do_repeat);
    bind("TVHD_EndRepeatMode", &end_repeat);
    bind("TVHD_EnumPmIndex", &enum_index);
    bind("TVHD_EnumPmInfoID", &enum_ids);
    bind("TVHD_GetPmInfoValue", &pm_value);
    bind("TVHD_NozzleDataOutIA", &nozzle_out);
  }
  ~Plugin() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  bool loaded() const { return handle_ != nullptr; }
  void* raw() const { return handle_; }

  decltype(&TVHD_CreateInstance2) create = nullptr;
  decltype(&TVHD_DeleteInstance) destroy = nullptr;
  decltype(&TVHD_StartJob) start_job = nullptr;
  decltype(&TVHD_EndJob) end_job = nullptr;
  decltype(&TVHD_StartPage) start_page = nullptr;
  decltype(&TVHD_EndPage) end_page = nullptr;
  decltype(&TVHD_BandOut2) band_out2 = nullptr;
  decltype(&TVHD_GetValue) get_value = nullptr;
  decltype(&TVHD_SetValue) set_value = nullptr;
  decltype(&TVHD_GetErrDetails) err_details = nullptr;
  decltype(&TVHD_PrvReqResourece) req_resource = nullptr;
  decltype(&TVHD_PrvPrepareReqResource) prepare_resource = nullptr;
  decltype(&TVHD_StartRepeatMode) start_repeat = nullptr;
  decltype(&TVHD_DoRepeat) do_repeat = nullptr;
  decltype(&TVHD_EndRepeatMode) end_repeat = nullptr;
  decltype(&TVHD_EnumPmIndex) enum_index = nullptr;
  decltype(&TVHD_EnumPmInfoID) enum_ids = nullptr;
  decltype(&TVHD_GetPmInfoValue) pm_value = nullptr;
  int (*nozzle_out)(void*, int, int, void*) = nullptr;

 private:
  template <typename Fn>
  void bind(const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(::dlsym(handle_, name));
  }
  void* handle_ = nullptr;
};

// The names a shared library exports, read from its dynamic symbol table.
std::set<std::string> exported_functions(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof(header));
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i) {
    std::memcpy(&sections[i], bytes.data() + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof(Elf64_Shdr));
  }
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr& strings = sections[s.sh_link];
    for (size_t off = 0; off + sizeof(Elf64_Sym) <= s.sh_size; off += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, bytes.data() + s.sh_offset + off, sizeof(sym));
      if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
      if (ELF64_ST_BIND(sym.st_info) == STB_LOCAL) continue;
      names.insert(bytes.data() + strings.sh_offset + sym.st_name);
    }
  }
  return names;
}

TEST(PluginLibrary, ExportsExactlyItsCInterface) {
  const std::set<std::string> expected(std::begin(kExports), std::end(kExports));
  for (const char* name : {"libTVHD_RU54.so", "libTVHD_ZA51.so"}) {
    EXPECT_EQ(exported_functions(plugin_test::bin(name)), expected) << name;
  }
}

class PluginInterface : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plugin_.loaded()) << ::dlerror(); }
  void Create(int spool_type = 0) {
    ASSERT_EQ(plugin_.create(&handle_, setup_.ini(), spool_type, reinterpret_cast<void*>(&Spool::Data), &spool_),
              0);
  }
  void TearDown() override {
    if (handle_ != nullptr) plugin_.destroy(handle_);
  }
  int StartPage() { return plugin_.start_page(handle_, &page_.base, 1, &page_.image, 1, &page_.convert); }
  int Band(int top, int bottom) {
    plugin_test::Band band(top, bottom);
    return plugin_.band_out2(handle_, 1, &band.area, 1, &band.bitmap, 0);
  }

  Plugin plugin_;
  PluginFolder setup_;
  Spool spool_;
  Page page_;
  void* handle_ = nullptr;
};

TEST_F(PluginInterface, NullHandlesAndUnsupportedEntries) {
  for (const char* name : {"TVHD_StartJob", "TVHD_EndJob", "TVHD_StartRepeatMode", "TVHD_DoRepeat",
                           "TVHD_EndRepeatMode", "TVHD_PrvPrepareReqResource", "TVHD_DeleteInstance"}) {
    auto fn = reinterpret_cast<int (*)(void*)>(::dlsym(plugin_.raw(), name));
    ASSERT_NE(fn, nullptr) << name;
    EXPECT_EQ(fn(nullptr), 0x04000000) << name;
  }
  for (const char* name : {"TVHD_SetOutputBufferIA", "TVHD_GetNozzleNoIA", "TVHD_NozzleDataOutIA"}) {
    auto fn = reinterpret_cast<int (*)(void*)>(::dlsym(plugin_.raw(), name));
    int anything = 7;
    EXPECT_EQ(fn(&anything), 0x04000000) << name;
  }
  EXPECT_EQ(plugin_.create(nullptr, setup_.ini(), 0, reinterpret_cast<void*>(&Spool::Data), &spool_), 0x04000000);
}

TEST_F(PluginInterface, FailedCreationLeavesTheHandleUnchanged) {
  void* handle = reinterpret_cast<void*>(0x1234);
  char missing[] = "/no/such/modules.ini";
  EXPECT_EQ(plugin_.create(&handle, missing, 0, reinterpret_cast<void*>(&Spool::Data), &spool_), 0x06000000);
  EXPECT_EQ(handle, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(plugin_.create(&handle, nullptr, 0, reinterpret_cast<void*>(&Spool::Data), &spool_), 0x04000000);
  // A spool type the instance cannot serve, and no spool function.
  EXPECT_EQ(plugin_.create(&handle, setup_.ini(), 9, reinterpret_cast<void*>(&Spool::Data), &spool_), 0x03000000);
  EXPECT_EQ(plugin_.create(&handle, setup_.ini(), -2, reinterpret_cast<void*>(&Spool::Data), &spool_), 0x03000000);
  EXPECT_EQ(plugin_.create(&handle, setup_.ini(), 0, nullptr, &spool_), 0x04000000);
  EXPECT_EQ(handle, reinterpret_cast<void*>(0x1234));
}

TEST_F(PluginInterface, CallsOutOfOrderAreRefused) {
  Create();
  plugin_test::Band band(0, 32);
  EXPECT_EQ(plugin_.band_out2(handle_, 1, &band.area, 1, &band.bitmap, 0), 0x01000000);  // no job
  EXPECT_EQ(plugin_.end_job(handle_), 0x01000000);
  EXPECT_EQ(plugin_.start_repeat(handle_), 0x01000000);
  ASSERT_EQ(plugin_.start_job(handle_), 0);
  EXPECT_EQ(plugin_.start_job(handle_), 0x01000000);
  EXPECT_EQ(plugin_.band_out2(handle_, 1, &band.area, 1, &band.bitmap, 0), 0x01000000);  // no page
  ASSERT_EQ(StartPage(), 0);
  // A page is open: no value may change, reading is fine, the job cannot end.
  int value = 2;
  EXPECT_EQ(plugin_.set_value(handle_, 104, &value, 1), 0x01000000);
  int count = 1;
  EXPECT_EQ(plugin_.get_value(handle_, 107, &value, &count), 0);
  EXPECT_EQ(value, 300);
  EXPECT_EQ(plugin_.end_job(handle_), 0x01000000);
  EXPECT_EQ(plugin_.start_repeat(handle_), 0x01000000);
  // A refused call changes nothing: the page goes on.
  ASSERT_EQ(Band(0, 32), 0);
  ASSERT_EQ(plugin_.end_page(handle_, 1), 0);
  ASSERT_EQ(plugin_.end_job(handle_), 0);
  EXPECT_EQ(plugin_.end_page(handle_, 1), 0x01000000);
}

TEST_F(PluginInterface, RepeatSequence) {
  Create();
  ASSERT_EQ(plugin_.start_job(handle_), 0);
  ASSERT_EQ(plugin_.start_repeat(handle_), 0);
  EXPECT_EQ(plugin_.do_repeat(handle_), 0x01000000);  // no page stored yet
  ASSERT_EQ(StartPage(), 0);
  int value = 1;
  EXPECT_EQ(plugin_.set_value(handle_, 104, &value, 1), 0x01000000);
  ASSERT_EQ(Band(0, 32), 0);
  ASSERT_EQ(plugin_.end_page(handle_, 1), 0);
  ASSERT_EQ(plugin_.do_repeat(handle_), 0);
  EXPECT_EQ(plugin_.do_repeat(handle_), 0x01000000);  // the second in a row
  ASSERT_EQ(StartPage(), 0);                          // another page is allowed
  ASSERT_EQ(plugin_.end_page(handle_, 1), 0);
  ASSERT_EQ(plugin_.end_repeat(handle_), 0);
  ASSERT_EQ(plugin_.end_job(handle_), 0);
}

TEST_F(PluginInterface, ErrorDetailsOfTheLastCall) {
  Create();
  int pm_value = 0;
  int count = 1;
  // A print mode the index does not hold: the print-mode index's code.
  EXPECT_EQ(plugin_.pm_value(handle_, 999, 302, &pm_value, &count), 0x03000000);
  int stage = -1;
  int detail = -1;
  char* message = nullptr;
  ASSERT_EQ(plugin_.err_details(handle_, &stage, &detail, &message), 0);
  EXPECT_EQ(stage, 0x00600000);
  EXPECT_EQ(detail, 0x3200);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "TVHD_GetPmInfoValue : specified wrong PrintModeIndex or ParameterID.\n");
  EXPECT_EQ(plugin_.err_details(nullptr, &stage, &detail, &message), 0x04000000);
  // A null band pointer is refused before the instance records anything.
  EXPECT_EQ(plugin_.band_out2(handle_, 1, nullptr, 1, nullptr, 0), 0x04000000);
  ASSERT_EQ(plugin_.err_details(handle_, &stage, &detail, nullptr), 0);
  EXPECT_EQ(detail, 0x3200);
}

// The resource requests deliver nothing, so they answer as unsupported
// instead of reporting success.
TEST_F(PluginInterface, ResourceRequestsAreNotSupported) {
  Create();
  int size = 55;
  unsigned char buffer[8];
  EXPECT_EQ(plugin_.prepare_resource(handle_), 0x04000000);
  EXPECT_EQ(plugin_.req_resource(handle_, 0, buffer, &size), 0x04000000);
  EXPECT_EQ(plugin_.req_resource(handle_, 0, nullptr, &size), 0x02000000);
  EXPECT_EQ(size, 55);
  EXPECT_EQ(plugin_.req_resource(handle_, -1, buffer, &size), 0x03000000);
  EXPECT_EQ(plugin_.req_resource(handle_, 0, buffer, nullptr), 0x04000000);
}

TEST_F(PluginInterface, PrintModeQueries) {
  Create();
  int count = 0;
  EXPECT_EQ(plugin_.enum_index(handle_, nullptr, &count), 0x02000000);
  EXPECT_EQ(count, 4);
  std::vector<int> modes(4);
  ASSERT_EQ(plugin_.enum_index(handle_, modes.data(), &count), 0);
  EXPECT_EQ(modes, (std::vector<int>{402200, 402203, 402400, 500000}));
  count = -1;
  EXPECT_EQ(plugin_.enum_index(handle_, modes.data(), &count), 0x03000000);
  count = 0;
  EXPECT_EQ(plugin_.enum_ids(handle_, nullptr, &count), 0x02000000);
  std::vector<int> ids(static_cast<size_t>(count));
  ASSERT_EQ(plugin_.enum_ids(handle_, ids.data(), &count), 0);
  EXPECT_EQ(ids, (std::vector<int>{301, 302, 303, 318, 320}));
  int value = 0;
  count = 1;
  ASSERT_EQ(plugin_.pm_value(handle_, 402400, 302, &value, &count), 0);
  EXPECT_EQ(value, 1440);
  // The ink set through its own path: too small a buffer gets the count.
  int inks[8] = {};
  count = 2;
  EXPECT_EQ(plugin_.pm_value(handle_, 402200, 315, inks, &count), 0x02000000);
  EXPECT_EQ(count, 5);
  ASSERT_EQ(plugin_.pm_value(handle_, 402200, 315, inks, &count), 0);
  EXPECT_EQ(inks[4], 218);
}

// A deletion that fails still frees the instance and reports the failure.
TEST(PluginDeletion, FailedDeletionStillFreesTheInstance) {
  Plugin plugin;
  ASSERT_TRUE(plugin.loaded());
  PluginFolder setup("", "54", true);
  Spool spool;
  void* handle = nullptr;
  ASSERT_EQ(plugin.create(&handle, setup.ini(), 0, reinterpret_cast<void*>(&Spool::Data), &spool), 0);
  spool.answer = 0;  // the caller stops taking data: the end phase fails
  EXPECT_EQ(plugin.destroy(handle), 0x0D000000);
  // Freed: the sanitizer build would report the instance as leaked otherwise.
}

TEST_F(PluginInterface, DeletionAfterAJob) {
  Create();
  ASSERT_EQ(plugin_.start_job(handle_), 0);
  ASSERT_EQ(plugin_.end_job(handle_), 0);
  EXPECT_EQ(plugin_.destroy(handle_), 0);
  handle_ = nullptr;
}

// Output that never reached the caller is not a successful job end.
TEST_F(PluginInterface, UndeliveredJobEndIsReported) {
  Create();
  ASSERT_EQ(plugin_.start_job(handle_), 0);
  spool_.answer = 0;
  EXPECT_EQ(plugin_.end_job(handle_), 0x0D000000);
}

}  // namespace

namespace {

struct DriverCase {
  const char* name;
  const char* library;
  const char* series;
  const char* print_mode;
};

class PluginDriver : public ::testing::TestWithParam<DriverCase> {};

// The C11 driver program loads the built plug-in with dlopen and runs a job
// through it; it exits 0 when every answer was the one expected.
TEST_P(PluginDriver, C11ProgramWalksAJob) {
  const DriverCase& c = GetParam();
  PluginFolder folder("", c.series);
  const std::string command = "'" + plugin_test::bin("sdk_tvhd_driver") + "' '" + plugin_test::bin(c.library) +
                              "' '" + folder.ini() + "' " + c.print_mode + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) output += line;
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output.rfind("ok: ", 0), 0u) << output;
}

INSTANTIATE_TEST_SUITE_P(Builds, PluginDriver,
                         ::testing::Values(DriverCase{"RU54", "libTVHD_RU54.so", "54", "402200"},
                                           DriverCase{"ZA51", "libTVHD_ZA51.so", "51", "300101"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
