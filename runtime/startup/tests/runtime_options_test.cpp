// The command line as a record: exact switches, values taken whatever they
// look like, the bench taking the rest, and what counts as a machine probe.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/startup/process_arguments.h"
#include "runtime/startup/runtime_options.h"

namespace dtf::gui::runtime {
namespace {

ProductGuiRuntimeOptions parse(std::vector<std::wstring> rest) {
  rest.insert(rest.begin(), L"/opt/zuvra/zuvra");
  return parse_product_gui_runtime_options(rest);
}

TEST(RuntimeOptions, EmptyOrProgramOnlyGivesTheDefaultRecord) {
  for (const std::vector<std::wstring>& arguments :
       {std::vector<std::wstring>{}, std::vector<std::wstring>{L"--help"}}) {
    // The first element is the program path and is never read as a switch.
    const ProductGuiRuntimeOptions options = parse_product_gui_runtime_options(arguments);
    EXPECT_FALSE(options.help);
    EXPECT_FALSE(product_gui_runtime_machine_probe_mode(options));
  }
}

TEST(RuntimeOptions, SwitchesMatchWholeAndCaseSensitively) {
  EXPECT_TRUE(parse({L"--help"}).help);
  EXPECT_TRUE(parse({L"-h"}).help);
  for (const wchar_t* near_miss : {L"--Help", L"-help", L"--help=1", L"--hel", L"--helpx", L"-H"}) {
    EXPECT_FALSE(parse({near_miss}).help) << std::wstring(near_miss).size();
  }
  const ProductGuiRuntimeOptions sample = parse({L"--qt-main-shell-sample"});
  EXPECT_TRUE(sample.qt_main_shell);
  EXPECT_TRUE(sample.qt_main_shell_sample);
  const ProductGuiRuntimeOptions shell = parse({L"--qt-main-shell"});
  EXPECT_TRUE(shell.qt_main_shell);
  EXPECT_FALSE(shell.qt_main_shell_sample);
}

TEST(RuntimeOptions, ValueSwitchTakesTheNextArgumentWhateverItIs) {
  const ProductGuiRuntimeOptions options = parse({L"--output-dir", L"--help", L"--seed-nest-mode", L"vector"});
  EXPECT_EQ(options.output_dir, L"--help");
  EXPECT_FALSE(options.help);
  EXPECT_EQ(options.seed_nest_mode, "vector");
  // Last wins; a value switch at the end takes nothing.
  EXPECT_EQ(parse({L"--seed-raster", L"a.png", L"--seed-raster", L"b.png"}).seed_raster, L"b.png");
  const ProductGuiRuntimeOptions dangling = parse({L"--seed-raster"});
  EXPECT_TRUE(dangling.seed_raster.empty());
  EXPECT_FALSE(product_gui_runtime_machine_probe_mode(dangling));
  EXPECT_TRUE(parse({L"--write-qt-runtime-smoke-json"}).write_qt_runtime_smoke_json.empty());
  EXPECT_FALSE(parse({L"--write-qt-runtime-smoke-json"}).probe_qt_runtime_smoke_json);
}

TEST(RuntimeOptions, NestBenchTakesEveryLaterArgument) {
  const ProductGuiRuntimeOptions options = parse({L"--version", L"--nest-bench", L"--help", L"folder", L"out"});
  EXPECT_TRUE(options.version);
  EXPECT_TRUE(options.nest_bench);
  EXPECT_FALSE(options.help);
  EXPECT_EQ(options.nest_bench_args, (std::vector<std::string>{"--help", "folder", "out"}));
}

struct ProbeSwitch {
  std::vector<std::wstring> arguments;
  bool machine_probe;
};

TEST(RuntimeOptions, MachineProbeModeTable) {
  const std::vector<ProbeSwitch> table = {
      {{L"--probe-qt-runtime-smoke-json"}, true},
      {{L"--write-qt-dialog-geometry-probe-json", L"/tmp/x.json"}, true},
      {{L"--write-qt-linearization-wizard-rebuild-probe-json", L"/tmp/x.json"}, true},
      {{L"--probe-linearization-wizard-rebuild-json"}, true},
      {{L"--probe-qt-application-lifecycle-json"}, true},
      {{L"--probe-filename-copies-full-persistence-json"}, true},
      {{L"--print-distribution-mode-json"}, false},
      {{L"--print-app-version-json"}, false},
      {{L"--write-app-version-json", L"/tmp/v.json"}, false},
      {{L"--nest-bench", L"--probe-qt-runtime-smoke-json"}, false},
      {{L"--qt-main-shell", L"--seed-raster", L"a.png", L"--run-seed-rip-on-start"}, false},
      {{L"--show-qt-about-dialog"}, false},
  };
  for (const ProbeSwitch& row : table) {
    EXPECT_EQ(product_gui_runtime_machine_probe_mode(parse(row.arguments)), row.machine_probe)
        << std::string(row.arguments.front().begin(), row.arguments.front().end());
  }
  const ProductGuiRuntimeOptions geometry = parse({L"--write-qt-dialog-geometry-probe-json", L"/tmp/x.json"});
  EXPECT_TRUE(geometry.probe_qt_dialog_geometry_json);
  EXPECT_EQ(geometry.write_qt_dialog_geometry_probe_json, L"/tmp/x.json");
}

TEST(ProcessArguments, ValidUtf8AndEmptyArgumentsRoundTrip) {
  for (const char* text : {"", "plain", "/home/\xD0\xBE\xD0\xBF/logo.png", "emoji \xF0\x9F\x99\x82"}) {
    const std::wstring wide = widen_process_argument(text);
    EXPECT_EQ(process_argument_bytes(wide), text);
  }
  EXPECT_TRUE(widen_process_argument(nullptr).empty());
  EXPECT_EQ(widen_process_argument("\xD0\xBE"), std::wstring(1, wchar_t(0x043E)));
}

// A Latin-1 name is not UTF-8; each of its bytes survives as one wide
// character and comes back as itself, never as an empty value.
TEST(ProcessArguments, NonUtf8BytesAreKeptOnePerCharacterAndComeBackUnchanged) {
  const std::string latin1 = "/tmp/caf\xE9 \xFF\x80.png";
  const std::wstring wide = widen_process_argument(latin1.c_str());
  EXPECT_EQ(wide.size(), latin1.size());
  EXPECT_EQ(process_argument_bytes(wide), latin1);
  // Mixed: valid UTF-8 next to a stray byte.
  const std::string mixed = "\xD0\xBE\xE9\xD0\xBE";
  EXPECT_EQ(process_argument_bytes(widen_process_argument(mixed.c_str())), mixed);
  // A lone surrogate that is no escaped byte cannot be a path.
  EXPECT_TRUE(process_argument_bytes(std::wstring(1, wchar_t(0xDC10))).empty());
  EXPECT_TRUE(process_argument_bytes(std::wstring(1, wchar_t(0xD800))).empty());
}

}  // namespace
}  // namespace dtf::gui::runtime

namespace dtf::gui::runtime {
namespace {

// Arbitrary argument bytes: every one survives the wide form, and the
// parser never fails on what it is given.
TEST(ProcessArgumentsRobustness, RandomBytesRoundTripAndParse) {
  std::uint32_t state = 0x2545F491u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(next() % 40, '\0');
    for (char& c : bytes) {
      c = static_cast<char>(next() % 255 + 1);  // no NUL inside an argument
    }
    const std::wstring wide = widen_process_argument(bytes.c_str());
    ASSERT_EQ(process_argument_bytes(wide), bytes) << round;
    const ProductGuiRuntimeOptions options =
        parse_product_gui_runtime_options({L"zuvra", L"--seed-raster", wide, wide, L"--nest-bench", wide});
    EXPECT_EQ(options.seed_raster, wide);
    EXPECT_EQ(options.nest_bench_args.size(), 1u);
  }
}

}  // namespace
}  // namespace dtf::gui::runtime
