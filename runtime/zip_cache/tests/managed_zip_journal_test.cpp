#include "runtime/zip_cache/managed_zip_journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "runtime/zip_cache/managed_zip_storage.h"
#include "testing/support/test_support.h"

namespace dtf::managed_zip {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string message_of(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites a file in place: same inode, so identity tokens still hold.
void rewrite(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A root with a published journal holding only its header, plus a stage
// and a work directory, as a transaction's constructor leaves them.
class ManagedZipJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::weakly_canonical(dir_.path()).string();
    fs::create_directory(fs::path(root_) / kStageName);
    fs::create_directory(fs::path(root_) / kWorkName);
    record_.root = root_;
    record_.journal = (fs::path(root_) / kJournalName / kRecordFile).string();
    record_.root_id = managed_zip_storage::identity(root_, true);
    record_.stage_id = managed_zip_storage::identity((fs::path(root_) / kStageName).string(), true);
    record_.work_id = managed_zip_storage::identity((fs::path(root_) / kWorkName).string(), true);
    std::string header;
    record_.ledger_id = publish_record(
        (fs::path(root_) / kJournalName).string(),
        [&](const std::string& file_id, const std::string& slot_id) {
          record_.envelope_id = slot_id;
          json h{{"kind", "header"},        {"schema", 1u},           {"purpose", "managed-zip-import"},
                 {"root_id", record_.root_id}, {"ledger_id", file_id}, {"envelope_id", slot_id},
                 {"work", kWorkName},       {"work_id", record_.work_id}, {"stage", kStageName},
                 {"stage_id", record_.stage_id}, {"final", "zip_a"},  {"old_id", ""}};
          header = serialize(h) + "\n";
          return h;
        },
        {}, "mid_header_candidate");
    record_.length = header.size();
    record_.chain = chained_hash("", header);
    header_ = header;
  }
  fs::path journal() const { return record_.journal; }
  std::string load_error() {
    return message_of([&] { load_record(root_, {}, {}); });
  }
  std::string with_lines(const std::vector<std::string>& lines) {
    std::string bytes = header_;
    for (const std::string& line : lines) bytes += line + "\n";
    rewrite(journal(), bytes);
    return load_error();
  }
  static std::string item(const std::string& path, const std::string& directory, const std::string& id = "pf:1:2:3:4") {
    return R"({"directory":)" + directory + R"(,"id":")" + id + R"(","kind":"item","path":")" + path +
           R"(","scope":"stage"})";
  }

  testing::TempDir dir_;
  std::string root_;
  Record record_;
  std::string header_;
};

TEST_F(ManagedZipJournal, ReplayRulesTable) {
  struct Case {
    std::vector<std::string> lines;
    const char* error;  // "" accepted
  };
  const std::string ready = item(".ready", "false");
  const std::string version = R"({"kind":"version","path":".ready","scope":"stage","version":"posix-v1:x"})";
  const Case cases[] = {
      {{R"({"kind":"phase","value":"cleaned"})"}, ""},
      {{R"({"kind":"phase","value":"committed"})"}, "Invalid managed ZIP recovery phase transition."},
      {{R"({"kind":"phase","value":"prepared"})"}, "Prepared ZIP recovery lacks its ready marker."},
      {{ready, R"({"kind":"phase","value":"prepared"})"}, "Prepared ZIP recovery lacks a complete content version."},
      {{ready, version, R"({"kind":"phase","value":"prepared"})", R"({"kind":"phase","value":"committed"})"}, ""},
      {{item("a", "0")}, "Managed ZIP item is out of order."},
      {{item("a", "true"), item("a", "false")}, "Duplicate managed ZIP object record."},
      {{ready, ready}, ""},
      {{item("../a", "false")}, "Unsafe managed ZIP recovery path."},
      {{item("a/", "false")}, "Unsafe managed ZIP recovery path."},
      {{R"({"kind":"item","scope":"old","path":"a","directory":false,"id":"x"})"},
       "Managed ZIP previous entries have no initial owned directory."},
      {{header_.substr(0, header_.size() - 1)}, "Unknown managed ZIP recovery operation."},
      {{R"({"kind":"items","entries":[]})"}, "Invalid or out-of-order managed ZIP ownership batch."},
      {{R"({"entries":[)" + item("a", "true") + R"(],"kind":"items"})"},
       "Managed ZIP ownership batch contains a non-file item."},
      {{R"({"entries":[)" + item("a", "false") + "," + item("a", "false") + R"(],"kind":"items"})"},
       "Duplicate managed ZIP batched file."},
      {{R"({"kind":"version","path":"zz","scope":"stage","version":"v"})"}, "Managed ZIP version lacks an owned file."},
      {{R"({"kind":"item","scope":"stage","path":"a","directory":false,"id":"x","extra":1})"},
       "Invalid managed ZIP recovery record shape."},
      {{R"({"kind":"item","scope":"stage","path":"a","directory":false,"ID":"x"})"}, "Missing managed ZIP recovery field."},
      {{R"({"kind":"item","scope":"stage","path":"a","directory":false,"id":""})"}, "Invalid managed ZIP recovery value."},
      {{R"({"kind":"item","scope":"stage","path":"a","directory":false,"id":7})"}, "Invalid managed ZIP recovery string."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_lines(c.lines), c.error) << c.lines.back();
  }
  // A batch line of 65537 bytes is refused although single lines may be 1 MiB.
  std::string entries;
  for (int i = 0; entries.size() < 70000; ++i) entries += (i ? "," : "") + item("f" + std::to_string(i), "false");
  std::string batch = R"({"entries":[)" + entries + R"(],"kind":"items"})";
  EXPECT_EQ(with_lines({batch}), "Invalid or out-of-order managed ZIP ownership batch.");
  EXPECT_EQ(with_lines({item(std::string(40000, 'n'), "false")}), "Invalid managed ZIP recovery value.");
}

TEST_F(ManagedZipJournal, IncompleteAndForeignJournalsAreRefused) {
  rewrite(journal(), header_.substr(0, header_.size() - 1));
  EXPECT_EQ(load_error(), "Managed ZIP recovery record is incomplete; files were retained.");
  rewrite(journal(), header_ + "\n");
  EXPECT_EQ(load_error(), "Managed ZIP recovery record is incomplete; files were retained.");
  rewrite(journal(), "");
  EXPECT_EQ(load_error(), "Managed ZIP recovery marker could not be read completely.");
  rewrite(journal(), R"({"kind":"phase","value":"cleaned"})" "\n");
  EXPECT_EQ(load_error(), "Unsupported managed ZIP recovery marker.");
  // A byte-identical copy of the journal is another object.
  rewrite(journal(), header_);
  const fs::path copy = journal().string() + ".copy";
  rewrite(copy, header_);
  fs::rename(copy, journal());
  EXPECT_EQ(load_error(), "Managed ZIP recovery marker belongs to a different native object.");
}

TEST_F(ManagedZipJournal, AppendsAndRedoSettlement) {
  const json line{{"kind", "phase"}, {"value", "cleaned"}};
  append(record_, line);
  const std::string complete = read_file(journal());
  EXPECT_EQ(complete, header_ + serialize(line) + "\n");
  EXPECT_EQ(record_.length, complete.size());
  EXPECT_FALSE(fs::exists(fs::path(root_) / kRedoName));
  const Record loaded = load_record(root_, {}, {});
  EXPECT_TRUE(loaded.cleaned);
  EXPECT_EQ(loaded.chain, record_.chain);

  // An append while a redo record waits is refused before anything is written.
  fs::create_directory(fs::path(root_) / kRedoName);
  EXPECT_EQ(message_of([&] { append(record_, line); }), "An earlier ZIP journal write still needs recovery.");
  fs::remove(fs::path(root_) / kRedoName);
  EXPECT_EQ(read_file(journal()), complete);

  std::string too_long(kMaxLineBytes, 'x');
  EXPECT_EQ(message_of([&] { append(record_, json{{"kind", "item"}, {"pad", too_long}}); }),
            "Managed ZIP recovery record exceeds its path limit.");
}

// The line is durable before the redo record is retired: when retiring
// fails, the append reports it but the record already describes the bytes
// on disk, and the next load completes the retirement's bookkeeping.
TEST_F(ManagedZipJournal, RecordFollowsTheDiskWhenRedoRetirementFails) {
  const json line{{"kind", "phase"}, {"value", "cleaned"}};
  record_.hook = [&](const std::string& name) {
    if (name == "after_record_append") std::ofstream(fs::path(root_) / kRedoName / "foreign") << "x";
  };
  EXPECT_EQ(message_of([&] { append(record_, line); }).rfind("Unknown journal-envelope entry retained at '", 0), 0u);
  EXPECT_EQ(record_.length, fs::file_size(journal()));
  EXPECT_EQ(record_.chain, chained_hash(chained_hash("", header_), serialize(line) + "\n"));
  const Record loaded = load_record(root_, {}, {});
  EXPECT_TRUE(loaded.cleaned);
  EXPECT_EQ(loaded.chain, record_.chain);
  EXPECT_NE(loaded.retire_warning, "");  // the foreign file keeps the redo record for a person
}

// A writer killed in the middle of an append leaves a partial line and its
// redo record; the next load completes the line and retires the record.
TEST_F(ManagedZipJournal, RedoCompletesAnInterruptedAppend) {
  const json line{{"kind", "phase"}, {"value", "cleaned"}};
  for (const char* point : {"after_redo_publish", "mid_phase_append", "after_record_append", "after_redo_retire"}) {
    SCOPED_TRACE(point);
    rewrite(journal(), header_);
    Record record = record_;
    const pid_t child = ::fork();
    if (child == 0) {
      record.hook = [point](const std::string& name) {
        if (name == point) ::_exit(86);
      };
      try {
        append(record, line);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 86);
    const Record loaded = load_record(root_, {}, {});
    EXPECT_TRUE(loaded.cleaned);
    EXPECT_EQ(read_file(journal()), header_ + serialize(line) + "\n");
    EXPECT_FALSE(fs::exists(fs::path(root_) / kRedoName));
    EXPECT_EQ(loaded.retire_warning, "");
    // A retired slot may remain after the last point; it is recovery's.
    fs::remove_all(fs::path(root_) / (std::string(kRedoName) + ".retired"));
  }
}

// Mutated journals and redo records: every load either succeeds or throws;
// a refused load never changes the journal.
TEST_F(ManagedZipJournal, JournalRobustnessMutatedRecordsAreRefusedOrReplayed) {
  const std::vector<std::string> lines = {item("art", "true", "pd:1:2:3:4"), item("art/a.png", "false"),
                                          R"({"kind":"version","path":"art/a.png","scope":"stage","version":"v1"})",
                                          R"({"kind":"phase","value":"cleaned"})"};
  std::string original = header_;
  for (const std::string& line : lines) original += line + "\n";
  std::mt19937 random(5);
  const auto load_quietly = [&] {
    try {
      load_record(root_, {}, {});
    } catch (const std::exception&) {
    }
  };
  for (std::size_t i = 0; i < original.size(); i += 7) {
    std::string mutated = original;
    mutated[i] = static_cast<char>(random());
    rewrite(journal(), mutated);
    load_quietly();
    EXPECT_EQ(read_file(journal()), mutated);
    rewrite(journal(), original.substr(0, i));
    load_quietly();
  }
  // Redo records over the header-only journal.
  rewrite(journal(), header_);
  Record record = record_;
  const json line{{"kind", "phase"}, {"value", "cleaned"}};
  const std::string bytes = serialize(line) + "\n";
  const fs::path redo_dir = fs::path(root_) / kRedoName;
  std::string redo_text;
  publish_record(redo_dir.string(),
                 [&](const std::string& id, const std::string& slot) {
                   json redo{{"schema", 1u},          {"purpose", "managed-zip-redo"}, {"id", id},
                             {"envelope_id", slot},   {"root_id", record.root_id},    {"ledger_id", record.ledger_id},
                             {"offset", record.length}, {"prefix_hash", record.chain}, {"line", bytes}};
                   redo_text = serialize(redo) + "\n";
                   return redo;
                 },
                 {}, "mid_redo_candidate");
  const fs::path redo_file = redo_dir / kRecordFile;
  for (std::size_t i = 0; i < redo_text.size(); i += 5) {
    std::string mutated = redo_text;
    mutated[i] = static_cast<char>(random());
    rewrite(redo_file, mutated);
    rewrite(journal(), header_);
    load_quietly();
    const std::string after = read_file(journal());
    EXPECT_TRUE(after == header_ || after == header_ + bytes) << i;
    if (!fs::exists(redo_dir)) break;  // a harmless mutation was settled and retired
  }
}

}  // namespace
}  // namespace dtf::managed_zip
