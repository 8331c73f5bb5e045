// The HTTP client against the simulated service: request layout, the client
// token setting, sized, chunked and body-in-header replies, status lines,
// time-outs, and multipart uploads.

#include <chrono>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "sdk/media_service/http_receiver.h"
#include "sdk/media_service/settings.h"
#include "sdk/media_service/tests/msc_test_support.h"

namespace {

using namespace msc;
using msc_sim::Fault;

class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim.Start()); }

  struct Result {
    int status;
    std::string headers;
    std::string body;
  };
  Result get(const std::string& path, const std::map<std::string, std::string>& query = {}, int timeout_ms = 5000) {
    std::ostringstream headers;
    std::ostringstream body;
    HttpReceiver http;
    const int status = http.Get("127.0.0.1", sim.http_port(), path, query, headers, &body, false, timeout_ms);
    return {status, headers.str(), body.str()};
  }
  void raw_reply(const std::string& raw) { sim.SetFault("/raw", Fault{Fault::kRaw, 0, 0, 200, raw}); }

  msc_sim::MediadeskSim sim;
};

TEST_F(HttpClient, GetRequestLayout) {
  get("/api/v1/printers", {{"type", "media"}, {"format", "xml"}, {"bank", "1"}});
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/v1/printers?bank=1&format=xml&type=media");
  EXPECT_EQ(requests[0].head,
            "GET /api/v1/printers?bank=1&format=xml&type=media HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
            "User-Agent: KMC/2.0\r\nX-TavikRigwarden-Token: Mortevu\r\nConnection: close\r\nKeep-alive: 60");
}

TEST_F(HttpClient, QueryValuesThatCouldReshapeTheRequestAreEncoded) {
  get("/api/v2/printers/update", {{"option", "a b&c=d\r\nX: y"}});
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query.at("option"), "a b&c=d\r\nX: y");
  EXPECT_EQ(requests[0].query.size(), 1u);
  EXPECT_EQ(requests[0].headers.count("x"), 0u);
}

TEST_F(HttpClient, ClientTokenIsASetting) {
  sim.SetToken("Other12");
  EXPECT_EQ(get("/api/v1/printers").status, 401);
  sdk_test::ScopedEnv token("ZUVRA_MSC_CLIENT_TOKEN", "Other12");
  EXPECT_EQ(get("/api/v1/printers").status, 200);
  // A value that would end the header line is not used.
  sdk_test::ScopedEnv broken("ZUVRA_MSC_CLIENT_TOKEN", "bad\r\nX: 1");
  EXPECT_EQ(ClientToken(), "Mortevu");
}

struct ReplyCase {
  const char* name;
  std::string raw;
  int status;
  std::string body;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class HttpReplies : public HttpClient, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(HttpReplies, ReadAsSpecified) {
  raw_reply(GetParam().raw);
  const Result r = get("/raw");
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.body, GetParam().body);
  // A refused reply may leave partial output; another status leaves none.
  if (GetParam().status != 200 && GetParam().status != -1) {
    EXPECT_EQ(r.headers, "");
  }
}

const std::string kOk = "HTTP/1.1 200 OK\r\n";

INSTANTIATE_TEST_SUITE_P(
    Replies, HttpReplies,
    ::testing::Values(
        ReplyCase{"Sized", kOk + "Content-Length: 12\r\n\r\nhello world!", 200, "hello world!"},
        ReplyCase{"SizedAnyCase", kOk + "content-LENGTH: 5\r\n\r\nhello", 200, "hello"},
        ReplyCase{"LengthWithoutBlankIsNotALength", kOk + "Content-Length:5\r\n\r\nhello", 200, ""},
        ReplyCase{"BytesBeyondTheLengthAreNotBody", kOk + "Content-Length: 3\r\n\r\nabcdef", 200, "abc"},
        ReplyCase{"Chunked", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 200, "hello"},
        ReplyCase{"ChunkedPieces", kOk + "Transfer-Encoding: chunked\r\n\r\n3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
                  200, "abc0123456789"},
        ReplyCase{"NoLengthNoBody", kOk + "X-Other: 1\r\n\r\nignored", 200, ""},
        ReplyCase{"BodyInHeader", kOk + "DeckAPI-body: 1\r\na\r\nb\r\nX-After: 1\r\n\r\n", 200, "b"},
        ReplyCase{"OtherStatus", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot", 404, ""},
        ReplyCase{"UnreadableStatus", "HTTP/1.1 abc\r\n\r\n", 400, ""},
        ReplyCase{"NotHttp", "XYZ/1.1 200 OK\r\n\r\n", 400, ""},
        ReplyCase{"NegativeStatus", "HTTP/1.1 -5 X\r\n\r\n", 400, ""},
        // Refused replies: the exchange fails.
        ReplyCase{"ShortBody", kOk + "Content-Length: 10\r\n\r\nabc", -1, "abc"},
        ReplyCase{"UnreadableLength", kOk + "Content-Length: abc\r\n\r\n", -1, ""},
        ReplyCase{"HugeLength", kOk + "Content-Length: 99999999999999999999999\r\n\r\nx", -1, ""},
        ReplyCase{"BadChunkSize", kOk + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", -1, ""},
        ReplyCase{"ChunkLongerThanData", kOk + "Transfer-Encoding: chunked\r\n\r\nff\r\nhello", -1, "hello"},
        ReplyCase{"NoLastChunk", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", -1, "hello"},
        ReplyCase{"ChunkWithoutLineEnd", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloX\r\n0\r\n\r\n", -1, "hello"},
        ReplyCase{"HugeChunk", kOk + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nab", -1, ""},
        ReplyCase{"OverlongChunkSize", kOk + "Transfer-Encoding: chunked\r\n\r\n00000000000000001\r\na\r\n0\r\n\r\n", -1,
                  ""},
        ReplyCase{"NothingAtAll", "", -1, ""}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(HttpClient, HeadersOfASuccessfulReply) {
  raw_reply(kOk + "DeckAPI-body: 1\r\na\r\nb\r\nContent-Length: 2\r\n\r\nok");
  const Result r = get("/raw");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers, "Content-Length: 2\r\n\n");
  EXPECT_EQ(r.body, "bok");
}

TEST_F(HttpClient, ChunkedAndBodyInHeaderEncodingsOfTheService) {
  sim.AddPrinter(msc_test::sample_printer("A1"), msc_sim::SampleCatalog("A1"));
  const Result sized = get("/api/v1/printers/A1/media", {{"format", "xml"}, {"type", "media"}});
  sim.SetEncoding(msc_sim::Encoding::kChunked);
  const Result chunked = get("/api/v1/printers/A1/media", {{"format", "xml"}, {"type", "media"}});
  EXPECT_EQ(sized.status, 200);
  EXPECT_EQ(chunked.status, 200);
  EXPECT_EQ(chunked.body, sized.body);
  sim.SetEncoding(msc_sim::Encoding::kBodyInHeader);
  EXPECT_EQ(get("/api/v1/printers/A1/attributes").body, "48");
}

TEST_F(HttpClient, AServerThatNeverAnswersCostsTheTimeOutOnly) {
  sim.SetFault("/", Fault{Fault::kNeverAnswer});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/api/v1/printers", {}, 300).status, -1);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(HttpClient, ASlowServerWithinTheTimeOut) {
  sim.SetFault("/", Fault{Fault::kSlow, 100});
  EXPECT_EQ(get("/api/v1/printers", {}, 5000).status, 200);
}

TEST_F(HttpClient, AnEndlessBodyIsCutAtTheLimit) {
  const size_t saved = CurrentLimits().max_body_bytes;
  CurrentLimits().max_body_bytes = 1u << 20;
  sim.SetFault("/", Fault{Fault::kEndlessChunks});
  EXPECT_EQ(get("/api/v1/printers", {}, 10000).status, -1);
  sim.ClearFaults();
  sim.SetFault("/", Fault{Fault::kOversized, 0, uint64_t{2} << 20});
  EXPECT_EQ(get("/api/v1/printers").status, -1);
  CurrentLimits().max_body_bytes = saved;
}

TEST_F(HttpClient, NothingListensOnThePort) {
  std::ostringstream headers;
  HttpReceiver http;
  EXPECT_EQ(http.Get("127.0.0.1", msc_test::free_port(SOCK_STREAM), "/", {}, headers, nullptr, false, 1000), -1);
  EXPECT_EQ(http.Get("no-such-host.invalid", 80, "/", {}, headers, nullptr, false, 1000), -1);
}

TEST(HttpFileName, FromContentDisposition) {
  struct Case {
    const char* header;
    int result;
    const char* name;
  } cases[] = {
      {"Content-Disposition: attachment; filename=profile 1.icc\r\n", 0, "profile 1.icc"},
      {"CONTENT-DISPOSITION: ATTACHMENT; FILENAME=Abc.icc\r\n", 0, "Abc.icc"},
      {"X: 1\r\ncontent-disposition: attachment; filename=\"q.icc\"  \r\n", 0, "\"q.icc\""},
      {"content-disposition: inline\r\n", -1, "unchanged"},
      {"X: 1\r\n\r\nContent-Disposition: attachment; filename=late.icc\r\n", -1, "unchanged"},
  };
  for (const Case& c : cases) {
    std::string name = "unchanged";
    EXPECT_EQ(HttpReceiver::GetFileNameFromHeader(c.header, name), c.result) << c.header;
    EXPECT_EQ(name, c.name) << c.header;
  }
}

class HttpUpload : public HttpClient {
 protected:
  std::filesystem::path file(const std::string& name, size_t size) {
    const auto path = dir / name;
    sdk_test::write_text(path, std::string(size, 'f'));
    return path;
  }
  sdk_test::TempDir dir;
};

TEST_F(HttpUpload, MultipartLayoutAndLength) {
  const auto path = file("a.bin", 100);
  for (const bool compatibility : {false, true}) {
    sim.ClearRequests();
    std::ostringstream headers;
    std::ostringstream body;
    EXPECT_EQ(HttpReceiver::PostFile("127.0.0.1", sim.http_port(), "/api/v2/server/media", 60, path, {}, headers,
                                     &body, false, compatibility),
              200);
    const auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string expected_length = compatibility ? "259" : "257";
    EXPECT_EQ(requests[0].headers.at("content-length"), expected_length);
    EXPECT_EQ(requests[0].headers.at("host"), "127.0.0.1:" + std::to_string(sim.http_port()));
    EXPECT_EQ(requests[0].headers.at("content-type"), "multipart/form-data; boundary=----------0123456789");
    const std::string head =
        "------------0123456789\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n";
    EXPECT_EQ(head.size(), 124u + 5u);
    const std::string close = compatibility ? "\r\n------------0123456789--\r\n" : "------------0123456789--\r\n";
    EXPECT_EQ(requests[0].body, head + std::string(100, 'f') + close + "\r\n");
    EXPECT_EQ(body.str(), "{\"media_id\": " + std::to_string(compatibility ? 43 : 42) + "}");
  }
}

TEST_F(HttpUpload, FileNamesCannotBreakTheFormHeader) {
  const auto path = file("x\"y.bin", 3);
  std::ostringstream headers;
  EXPECT_EQ(HttpReceiver::PostFile("127.0.0.1", sim.http_port(), "/api/v2/server/media", 60, path, {}, headers,
                                   nullptr, false, false),
            200);
  EXPECT_NE(sim.Requests().at(0).body.find("filename=\"x%22y.bin\""), std::string::npos);
}

TEST_F(HttpUpload, MissingFileOrFolderIsNotSent) {
  std::ostringstream headers;
  EXPECT_EQ(HttpReceiver::PostFile("127.0.0.1", sim.http_port(), "/x", 60, dir / "missing", {}, headers, nullptr,
                                   false, false),
            404);
  EXPECT_EQ(HttpReceiver::PostFile("127.0.0.1", sim.http_port(), "/x", 60, dir.path(), {}, headers, nullptr, false,
                                   false),
            404);
  EXPECT_EQ(sim.RequestCount(), 0u);
}

TEST_F(HttpUpload, FailedExchangesAnswer503) {
  const auto path = file("a.bin", 10);
  std::ostringstream headers;
  EXPECT_EQ(HttpReceiver::PostFile("127.0.0.1", msc_test::free_port(SOCK_STREAM), "/x", 60, path, {}, headers,
                                   nullptr, false, false),
            503);
  sim.SetFault("/", Fault{Fault::kNeverAnswer});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpReceiver::PostFile("127.0.0.1", sim.http_port(), "/x", 1, path, {}, headers, nullptr, false, false),
            503);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HttpUpload, CompatibilityRepliesMayCarryBodyBeyondTheirLength) {
  const auto path = file("a.bin", 1);
  raw_reply(kOk + "Content-Length: 3\r\n\r\nabcdef");
  std::ostringstream headers;
  std::ostringstream body;
  EXPECT_EQ(HttpReceiver::PostFile("127.0.0.1", sim.http_port(), "/raw", 60, path, {}, headers, &body, false, true),
            200);
  EXPECT_EQ(body.str(), "abcdef");
}

}  // namespace
