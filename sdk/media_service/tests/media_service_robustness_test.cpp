// Hostile bytes from the network: mutated HTTP replies, documents, discovery
// replies, printer lists and notification datagrams. Every parser must refuse
// or accept them without crashing and without allocating more than its limit;
// run under the sanitizer build too.

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/media_service/http_response.h"
#include "sdk/media_service/json_reply.h"
#include "sdk/media_service/media_data.h"
#include "sdk/media_service/media_tags.h"
#include "sdk/media_service/printer_manager.h"
#include "sdk/media_service/server_discovery.h"
#include "sdk/media_service/tests/msc_test_support.h"
#include "sdk/media_service/xml_data.h"

namespace {

using namespace msc;

// Flips, inserts, deletes and truncates bytes; sometimes splices in a large
// decimal or hexadecimal number or a run of nesting.
std::string mutate(const std::string& input, std::mt19937& rng) {
  std::string text = input;
  std::uniform_int_distribution<int> kind(0, 7);
  const int rounds = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    const size_t at = text.empty() ? 0 : rng() % text.size();
    switch (kind(rng)) {
      case 0:
        if (!text.empty()) text[at] = static_cast<char>(rng());
        break;
      case 1:
        text.insert(at, 1, static_cast<char>(rng()));
        break;
      case 2:
        if (!text.empty()) text.erase(at, 1 + rng() % 8);
        break;
      case 3:
        text.resize(at);
        break;
      case 4:
        text.insert(at, "99999999999999999999");
        break;
      case 5:
        text.insert(at, "ffffffffffffffff");
        break;
      case 6:
        text.insert(at, std::string(64, "<[{"[rng() % 3]));
        break;
      default:
        text.insert(at, "\r\n");
        break;
    }
  }
  return text;
}

TEST(MscRobustness, HttpRepliesMutatedAndSplitAnywhere) {
  const std::vector<std::string> seeds = {
      "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nhello world!",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
      "HTTP/1.1 200 OK\r\nDeckAPI-body: 1\r\na\r\nbody\r\nContent-Length: 2\r\n\r\nok",
      "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot",
  };
  constexpr size_t kLimit = 64 * 1024;
  std::mt19937 rng(53);
  for (int i = 0; i < 20000; ++i) {
    const std::string reply = mutate(seeds[static_cast<size_t>(i) % seeds.size()], rng);
    for (const bool early : {false, true}) {
      std::ostringstream headers;
      std::ostringstream body;
      HttpResponseReader reader(headers, &body, early, kLimit);
      size_t pos = 0;
      while (pos < reply.size() && reader.state() == HttpResponseReader::State::kNeedMore) {
        const size_t n = std::min<size_t>(1 + rng() % 17, reply.size() - pos);
        reader.Feed(reply.data() + pos, n);
        pos += n;
      }
      if (reader.state() == HttpResponseReader::State::kNeedMore) reader.Finish();
      ASSERT_NE(reader.state(), HttpResponseReader::State::kNeedMore);
      ASSERT_LE(body.str().size(), 2 * kLimit + HttpResponseReader::kMaxHeaderBytes);
      if (reader.state() == HttpResponseReader::State::kFailed) {
        ASSERT_EQ(reader.result(), -1);
      } else {
        ASSERT_TRUE(reader.result() == 200 || reader.result() == 400 ||
                    (reader.result() >= 100 && reader.result() <= 999));
      }
    }
  }
}

TEST(MscRobustness, HugeClaimsAreRefusedBeforeAnyAllocation) {
  struct Case {
    std::string reply;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nx"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\nx"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\nx"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(5000, '0') + "1\r\nx"},
      {"HTTP/1.1 200 OK\r\n" + std::string(200000, 'h')},
  };
  for (const Case& c : cases) {
    std::ostringstream headers;
    std::ostringstream body;
    HttpResponseReader reader(headers, &body, false, 1 << 20);
    reader.Feed(c.reply.data(), c.reply.size());
    EXPECT_EQ(reader.state(), HttpResponseReader::State::kFailed) << c.reply.substr(0, 80);
    EXPECT_LE(body.str().size(), 1u);
  }
}

TEST(MscRobustness, DocumentsMutatedInEveryFormat) {
  const msc_sim::SimCatalog catalog = msc_sim::SampleCatalog("R1");
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {catalog.media_list, ".xml"},
      {catalog.settings.at({1, 1}), ".xml"},
      {catalog.mdx_info.at({1, 1002}), ".json"},
      {catalog.mdx_info.at({1, 1003}), ".cpb"},
  };
  std::mt19937 rng(31);
  int parsed = 0;
  for (int i = 0; i < 6000; ++i) {
    const auto& [seed, format] = seeds[static_cast<size_t>(i) % seeds.size()];
    const std::string text = mutate(seed, rng);
    std::istringstream in(text);
    std::unique_ptr<XmlData> document;
    try {
      document = std::make_unique<XmlData>(in, text.size(), format);
    } catch (const std::exception&) {
      continue;
    }
    ++parsed;
    for (const auto& [id, tag] : OutputTags()) {
      (void)document->GetData(tag, "en", id % 4);
      (void)document->GetData(tag, "", 0);
      (void)document->GetData(tag, "region", "WW", 1);
    }
    MediaData media;
    media.SetList(std::move(document));
    for (const int bank : media.GetBankNo()) (void)media.GetPMI(bank);
  }
  EXPECT_GT(parsed, 0);
}

TEST(MscRobustness, DeepNestingIsRefusedWithoutRecursion) {
  const auto attempt = [](const std::string& text, const std::string& format) {
    std::istringstream in(text);
    try {
      XmlData document(in, text.size(), format);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  std::string xml;
  for (int i = 0; i < 200000; ++i) xml += "<a>";
  EXPECT_FALSE(attempt(xml, ".xml"));
  // Quotes cannot hide nesting, nor stray closing tags make room for it.
  std::string quoted = std::string(1000, ' ');
  for (int i = 0; i < 5000; ++i) quoted += "<a b=\"/>\">";
  EXPECT_FALSE(attempt(quoted, ".xml"));
  std::string stray;
  for (int i = 0; i < 5000; ++i) stray += "</x>";
  for (int i = 0; i < 5000; ++i) stray += "<a>";
  EXPECT_FALSE(attempt(stray, ".xml"));
  EXPECT_FALSE(attempt(std::string(200000, '['), ".json"));
  EXPECT_FALSE(attempt("{\"a\":" + std::string(100000, '{'), ".json"));
  EXPECT_EQ(XmlNestingDepth("<a><!-- <b><c> --><![CDATA[<d><e>]]><f/><g x='>'></g></a>"), 2);
  EXPECT_EQ(JsonNestingDepth("{\"k\": \"[[[{\\\"\", \"l\": [1, [2]]}"), 3);
}

TEST(MscRobustness, JsonNumbersBecomeIntegersOnlyWhenWholeAndInRange) {
  struct Case {
    const char* json;
    bool port_ok;
    uint64_t port;
  } cases[] = {
      {"8080", true, 8080},    {"8080.0", true, 8080},  {"8080.9", false, 0}, {"-1", false, 0},
      {"0", false, 0},         {"65535", true, 65535},  {"65536", false, 0},  {"1e300", false, 0},
      {"\"8080\"", false, 0},  {"true", false, 0},      {"null", false, 0},   {"18446744073709551615", false, 0},
  };
  for (const Case& c : cases) {
    const auto v = WholeNumber(nlohmann::json::parse(c.json), 1, 65535);
    EXPECT_EQ(v.has_value(), c.port_ok) << c.json;
    if (v) {
      EXPECT_EQ(*v, c.port) << c.json;
    }
  }
  EXPECT_EQ(WholeNumber(nlohmann::json::parse("18446744073709551615"), 0, UINT64_MAX), UINT64_MAX);
  EXPECT_FALSE(WholeNumber(nlohmann::json::parse("18446744073709551616.0"), 0, UINT64_MAX));
  EXPECT_FALSE(WholeNumber(nlohmann::json::parse("-0.5"), 0, UINT64_MAX));
  EXPECT_EQ(WholeNumber(nlohmann::json::parse("42.0"), 0, UINT64_MAX), 42u);
}

TEST(MscRobustness, NotificationDatagramsMutated) {
  const std::string seed = "<data><serial>SN1</serial><updatedMediaNo>12</updatedMediaNo></data>";
  std::mt19937 rng(7);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = mutate(seed, rng);
    std::vector<char> datagram(text.begin(), text.end());
    datagram.push_back('\0');
    PseudoPrinterManager::NotifyPrinter(UdpEndpoint{0x7F000001, 30559}, datagram);
  }
  PseudoPrinterManager::NotifyPrinter(UdpEndpoint{}, {});
  SUCCEED();
}

class MscRobustnessService : public msc_test::SimulatedService {};

TEST_F(MscRobustnessService, DiscoveryRepliesAndPrinterListsMutated) {
  std::mt19937 rng(11);
  const std::string reply = "{\"KMD\":\"2.46.0\",\"Port\":" + std::to_string(sim.http_port()) + "}";
  for (int i = 0; i < 300; ++i) {
    sim.SetDiscoveryReply(mutate(reply, rng));
    ServerInfo server;
    if (PseudoPrinterManager::SendAndRecv(0x7F000001, sim.discovery_port(), 200, getDiscoverRequest(), server)) {
      EXPECT_GE(server.port, 1);
      EXPECT_LE(server.port, 65535);
    }
  }
  sim.SetDiscoveryReply(std::nullopt);
  const std::string list =
      "{\"printers\":[{\"queueName\":\"Q\",\"IP\":\"1.2.3.4\",\"serial\":\"" + serial + "\",\"modelName\":\"M\"}]}";
  for (int i = 0; i < 300; ++i) {
    sim.SetPrinterList(mutate(list, rng));
    ServerInfo server{"127.0.0.1", sim.http_port(), "2.46.0"};
    const auto [code, info] = PseudoPrinterManager::CreatePrinterInfo(serial, server, 2, 2000);
    EXPECT_TRUE(code == 0 || code == -7) << code;
    if (code == 0) {
      EXPECT_EQ(info.serial, serial);
    }
  }
}

}  // namespace
