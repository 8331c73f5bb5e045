#include "runtime/zip_cache/managed_zip_storage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "runtime/zip_cache/managed_zip_proof.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
namespace ms = managed_zip_storage;
namespace mz = managed_zip;

std::string message_of(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ManagedZipStorage : public ::testing::Test {
 protected:
  fs::path at(const std::string& name) const { return dir_.path() / name; }
  testing::TempDir dir_;
};

TEST_F(ManagedZipStorage, TokensFollowObjectsNotNames) {
  write_file(at("f"), "one");
  fs::create_directory(at("d"));
  fs::create_symlink(at("f"), at("link"));
  const std::string file = ms::identity(at("f").string(), false);
  EXPECT_EQ(file.rfind("pf:", 0), 0u);
  EXPECT_EQ(ms::identity(at("d").string(), true).rfind("pd:", 0), 0u);
  EXPECT_EQ(message_of([&] { ms::identity(at("link").string(), false); })
                .rfind("Cannot open managed ZIP object for identity verification: ", 0),
            0u);
  EXPECT_NE(message_of([&] { ms::identity(at("f").string(), true); }).find("(20)."), std::string::npos);  // ENOTDIR
  EXPECT_EQ(message_of([&] { ms::identity(at("d").string(), false); }), "Managed ZIP object type changed.");

  write_file(at("f"), "rewritten in place");
  EXPECT_EQ(ms::identity(at("f").string(), false), file);
  fs::rename(at("f"), at("moved"));
  EXPECT_EQ(ms::identity(at("moved").string(), false), file);
  write_file(at("f"), "one");
  EXPECT_NE(ms::identity(at("f").string(), false), file);
}

TEST_F(ManagedZipStorage, AppendChecksLengthAndOwner) {
  write_file(at("journal"), "abc\n");
  const std::string id = ms::identity(at("journal").string(), false);
  EXPECT_EQ(message_of([&] { ms::append_owned_at(at("journal").string(), id, 3, "x\n", {}); }),
            "Managed ZIP ownership record length changed; it was retained.");
  EXPECT_EQ(read_file(at("journal")), "abc\n");
  bool halfway = false;
  ms::append_owned_at(at("journal").string(), id, 4, "defg\n", [&] {
    halfway = true;
    EXPECT_EQ(read_file(at("journal")), "abc\nde");
  });
  EXPECT_TRUE(halfway);
  ms::append_owned(at("journal").string(), id, "h\n");
  EXPECT_EQ(read_file(at("journal")), "abc\ndefg\nh\n");
  write_file(at("copy"), read_file(at("journal")));
  fs::rename(at("copy"), at("journal"));
  EXPECT_EQ(message_of([&] { ms::append_owned(at("journal").string(), id, "i\n"); }),
            "Managed ZIP ownership record was replaced; it was retained.");
}

TEST_F(ManagedZipStorage, ClaimsNeverReplace) {
  fs::create_directory(at("src"));
  fs::create_directory(at("dst"));
  const std::string id = ms::identity(at("src").string(), true);
  EXPECT_EQ(message_of([&] { ms::claim(at("src").string(), at("dst").string(), id, true); }),
            "ZIP recovery destination is occupied; both objects were retained.");
  EXPECT_TRUE(fs::exists(at("src")));
  ms::claim(at("src").string(), at("free").string(), id, true);
  EXPECT_EQ(ms::identity(at("free").string(), true), id);

  write_file(at("full/x"), "");
  fs::create_directories(at("full"));
  write_file(at("full/x"), "x");
  EXPECT_EQ(message_of([&] { ms::remove_empty_directory(at("full").string(), ms::identity(at("full").string(), true)); }),
            "Managed ZIP directory is not empty or cannot be removed; it was retained.");
  EXPECT_TRUE(fs::exists(at("full/x")));

  int attempts = 0;
  ms::detail::rename_exclusive_for_test = [&](const char*, const char*) {
    ++attempts;
    return EBUSY;
  };
  ms::detail::retry_pause_for_test = [] {};
  const std::string busy = message_of([&] { ms::claim(at("free").string(), at("other").string(), id, true); });
  ms::detail::rename_exclusive_for_test = nullptr;
  ms::detail::retry_pause_for_test = nullptr;
  EXPECT_EQ(attempts, 41);
  EXPECT_EQ(busy.rfind("Cannot preserve ZIP cache object from '", 0), 0u);
  EXPECT_EQ(busy.substr(busy.size() - 5), "(16).");
}

TEST_F(ManagedZipStorage, ProofHelpers) {
  fs::create_symlink(at("nowhere"), at("dangling"));
  EXPECT_TRUE(mz::entry_exists(at("dangling").string()));
  EXPECT_FALSE(mz::entry_exists(at("missing").string()));
  write_file(at("plain"), "p");
  EXPECT_THROW(mz::entry_exists(at("plain/below").string()), std::runtime_error);

  mz::reserve_private_slot(at("slot").string());
  EXPECT_EQ(fs::status(at("slot")).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_NE(message_of([&] { mz::reserve_private_slot(at("slot").string()); })
                .find("An earlier or unknown ZIP recovery object occupies"),
            std::string::npos);
  EXPECT_EQ(mz::sibling_slot((at("x") / "j").string(), ".candidate"), (at("x") / "j.candidate").string());

  for (const char* bad : {"", "a\\b", "a:b", "/a", "a/./b", "a/../b", "a/", "./a"}) {
    EXPECT_THROW(mz::relative(bad, false), std::runtime_error) << bad;
  }
  EXPECT_EQ(mz::relative("a/b", false), "a/b");
  EXPECT_EQ(message_of([] { mz::relative("a/b", true); }), "Managed ZIP recovery sibling is not a leaf name.");

  write_file(at("owned"), "same");
  const std::string id = ms::identity(at("owned").string(), false);
  write_file(at("twin"), "same");
  fs::rename(at("twin"), at("owned"));
  EXPECT_EQ(message_of([&] { mz::remove_file(at("owned").string(), id, ""); }),
            "Managed ZIP file identity changed; it was retained.");
  EXPECT_TRUE(fs::exists(at("owned")));
  mz::remove_file(at("gone").string(), id, "");
}

// A recorded tree: a/, a/b.png, c.png.
struct RecordedTree {
  std::string root;
  std::string root_id;
  mz::Nodes nodes;
};

RecordedTree make_tree(const fs::path& root) {
  fs::create_directories(root / "a");
  write_file(root / "a" / "b.png", "bbb");
  write_file(root / "c.png", "ccc");
  RecordedTree tree{root.string(), ms::identity(root.string(), true), {}};
  tree.nodes["a"] = {true, ms::identity((root / "a").string(), true), ""};
  for (const char* file : {"a/b.png", "c.png"}) {
    const std::string path = (root / file).string();
    tree.nodes[file] = {false, ms::identity(path, false), mz::version(path)};
  }
  return tree;
}

TEST_F(ManagedZipStorage, TreesAreProvenAndDisposedExactly) {
  RecordedTree tree = make_tree(at("tree"));
  mz::verify_tree(tree.root, tree.root_id, tree.nodes);
  fs::remove(at("tree/c.png"));
  EXPECT_EQ(message_of([&] { mz::verify_tree(tree.root, tree.root_id, tree.nodes); }),
            "Managed ZIP prepared files are missing.");
  write_file(at("tree/c.png"), "ccc");
  EXPECT_EQ(message_of([&] { mz::verify_tree(tree.root, tree.root_id, tree.nodes); }),
            "A managed ZIP entry was replaced; it was retained.");

  RecordedTree other = make_tree(at("other"));
  write_file(at("other/a/foreign.txt"), "not ours");
  std::vector<std::string> points;
  const std::string error =
      message_of([&] { mz::dispose_tree(other.root, other.root_id, other.nodes, [&](const std::string& p) { points.push_back(p); }); });
  EXPECT_EQ(error, "Unknown ZIP recovery entry was retained: a/foreign.txt Recovery files remain at '" + other.root + "'.");
  EXPECT_TRUE(fs::exists(at("other/a/foreign.txt")));
  EXPECT_FALSE(fs::exists(at("other/a/b.png")));
  EXPECT_FALSE(fs::exists(at("other/c.png")));
  EXPECT_EQ(points.size(), 2u);

  RecordedTree clean = make_tree(at("clean"));
  mz::dispose_tree(clean.root, clean.root_id, clean.nodes, {});
  EXPECT_FALSE(fs::exists(at("clean")));
}

}  // namespace
}  // namespace dtf
