// The native method table through the dispatcher: one handler per name,
// the parameter classes and their texts, the page's state reports, and the
// methods that answer at once. The suites carry "native_methods" in their
// names, so `ctest -R native_methods` selects every test of the table.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "hybrid/native_methods_fixture.h"
#include "hybrid/clash_methods.h"
#include "hybrid/system_methods.h"
#include "platform/process.h"

namespace app::hybrid {
namespace {

using namespace std::chrono_literals;
using fixture::Answer;
using fixture::data;
using fixture::error;
using fixture::NativeApp;
using fixture::no_value;

using native_methods = fixture::NativeMethods;

// The registry keeps one handler per name: a name listed twice would lose its first handler
// without a word. Which names the page calls is the bridge name check's part.
TEST_F(native_methods, EachIsRegisteredUnderANameOfItsOwn) {
  // The views may point into the table, which lives until the loop ends; after that only the
  // emptiness of the set is asked.
  std::set<std::string_view> names;
  for (const auto& method : native_method_table({})) {
    SCOPED_TRACE(method.name);
    EXPECT_TRUE(method.name.starts_with("native::"));
    EXPECT_TRUE(names.insert(method.name).second) << "listed twice";
    EXPECT_TRUE(static_cast<bool>(method.handler));
  }
  EXPECT_FALSE(names.empty());
}

// A wrong parameter fails before any work: no listener runs, nothing is read, written or started.
TEST_F(native_methods, ParametersOfTheWrongClassFailWithTheirTexts) {
  // Counts every listener call in this test. It is checked once, after all the wrong calls, so one
  // report that slips through to a listener fails the test.
  int heard = 0;
  ASSERT_TRUE(listeners.mode_changed.add([&](const records::ClashMode&) { ++heard; }));
  ASSERT_TRUE(listeners.started_changed.add([&](const bool&) { ++heard; }));
  ASSERT_TRUE(listeners.active_server_changed.add([&](const std::optional<records::ActiveServer>&) { ++heard; }));

  // Kept by hand and not taken from the method table, so a new method with a text parameter has to
  // be added here to be covered.
  const std::vector<std::string> text_methods{
      "native::event::clash::modeChanged",   "native::event::server::changed",     "native::event::core::nodeDelayChanged",
      "native::utils::log::info",            "native::utils::log::warn",           "native::utils::log::error",
      "native::utils::string::string2bytes", "native::utils::string::bytes2String", "native::clash::config::isRuleValid",
      "native::clash::config::updateConfig", "native::clash::feat::changeProxy",   "native::core::download::download",
      "native::core::log::zipLogs",          "native::core::log::uploadLogs",      "native::core::net::delayTest",
      "native::core::download::cancel",
  };
  for (const auto& name : text_methods) {
    SCOPED_TRACE(name);
    // The failure text shows the value as the bridge holds it: a missing parameter is None, and 5
    // is printed as 5.0 because numbers carry a fraction.
    EXPECT_EQ(call(name), error("Wrong param type. Expect: String, get: None"));
    EXPECT_EQ(call(name, "5"), error("Wrong param type. Expect: String, get: Number(5.0)"));
    EXPECT_EQ(call(name, "true"), error("Wrong param type. Expect: String, get: Boolean(true)"));
  }
  for (const auto& name : {"native::event::clash::startedChanged", "native::event::clash::enableTunChanged"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(name), error("Wrong param type. Expect: bool, get: None"));
    EXPECT_EQ(call(name, "1.5"), error("Wrong param type. Expect: bool, get: Number(1.5)"));
    // Nothing is converted: the text "true" is still a String and is refused where a bool is
    // expected.
    EXPECT_EQ(call(name, R"("true")"), error(R"(Wrong param type. Expect: bool, get: String("true"))"));
  }
  // The one text-class method that also takes no parameter still refuses another kind.
  EXPECT_EQ(call("native::event::server::activeChanged", "false"),
            error("Wrong param type. Expect: String, get: Boolean(false)"));
  EXPECT_EQ(heard, 0);
  // The download method was among those called, and a download that had started could have
  // reported progress here.
  EXPECT_TRUE(payloads("js_progress").empty());
}

// Apart from the mode, which is plain text, each parameter is a JSON string that holds another
// JSON text, and line and column count in the inner text. {"name":"A"} has 12 characters and the
// missing field is noticed at its closing brace, hence column 12. In "not json" the n begins null
// and the o in column 2 does not fit. In [256] the number ends in column 4.
TEST_F(native_methods, RecordParametersFailWithTheReadersText) {
  struct Case {
    std::string method;
    std::string param;
    std::string error;
  };
  const std::vector<Case> cases{
      {"native::event::clash::modeChanged", R"("Global")", "unknown mode: Global"},
      {"native::event::clash::modeChanged", R"("")", "unknown mode: "},
      {"native::event::core::nodeDelayChanged", R"("{\"name\":\"A\"}")", "missing field `delay` at line 1 column 12"},
      {"native::clash::config::updateConfig", R"("{\"route\":0}")", "missing field `enhancedMode` at line 1 column 11"},
      {"native::clash::feat::changeProxy", R"("not json")", "expected ident at line 1 column 2"},
      {"native::utils::string::bytes2String", R"("[256]")",
       "invalid value: integer `256`, expected u8 at line 1 column 4"},
      {"native::core::net::delayTest", R"("{\"name\":\"A\",\"url\":\"\",\"timeout\":-1}")",
       "invalid value: integer `-1`, expected u64 at line 1 column 33"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.param);
    EXPECT_EQ(call(c.method, c.param), error(c.error));
  }
}

TEST_F(native_methods, StateReportsReachTheirListenersInSubscriptionOrder) {
  std::vector<std::string> heard;
  const auto hear = [&heard](std::string what) { heard.push_back(std::move(what)); };
  // A report before any subscription reaches nobody and is still answered.
  EXPECT_EQ(call("native::event::core::nodeDelayReset"), no_value());

  ASSERT_TRUE(listeners.mode_changed.add(
      [&](const records::ClashMode& mode) { hear("mode " + std::string(records::clash_mode_text(mode))); }));
  ASSERT_TRUE(listeners.servers_changed.add(
      [&](const records::ServerLabels& servers) { hear("servers " + std::to_string(servers.labels.size())); }));
  ASSERT_TRUE(listeners.active_server_changed.add([&](const std::optional<records::ActiveServer>& active) {
    hear("active " + (active ? active->node.name : std::string("none")));
  }));
  ASSERT_TRUE(listeners.started_changed.add([&](const bool& started) { hear(started ? "started" : "stopped"); }));
  ASSERT_TRUE(listeners.enable_tun_changed.add([&](const bool& tun) { hear(tun ? "tun on" : "tun off"); }));
  // The same function is added twice on purpose: both subscriptions count, so one reset report is
  // heard twice.
  const auto reset = [&] { hear("reset"); };
  ASSERT_TRUE(listeners.node_delay_reset.add(reset));
  ASSERT_TRUE(listeners.node_delay_reset.add(reset));
  ASSERT_TRUE(listeners.node_delay_changed.add([&](const records::DelayTestResultParams& delay) {
    hear("delay " + delay.name + " " + std::to_string(delay.delay));
  }));

  // The quotes are already escaped because these pieces are pasted inside a JSON string in the
  // reports below.
  const std::string node = R"({\"displayName\":\"Tokyo 1\",\"name\":\"jp1\",\"status\":2})";
  const std::string label = R"({\"code\":\"JP\",\"name\":\"Japan\",\"filters\":[{\"id\":1,\"name\":\"All\",\"nodes\":[)" +
                            node + "]}]}";
  struct Report {
    std::string method;
    std::optional<std::string> param;
  };
  // The order of the rows is the expected order of heard. Leaving out the parameter of
  // activeChanged means no active server, the 7 given to nodeDelayReset is ignored, and a negative
  // delay such as -2 is passed on unchanged.
  for (const auto& report : std::vector<Report>{
           {"native::event::clash::modeChanged", R"("direct")"},
           {"native::event::server::changed", R"("{\"labels\":[)" + label + R"(]}")"},
           {"native::event::server::activeChanged", R"("{\"label\":)" + label + R"(,\"node\":)" + node + R"(}")"},
           {"native::event::server::activeChanged", std::nullopt},
           {"native::event::clash::startedChanged", "true"},
           {"native::event::clash::enableTunChanged", "false"},
           {"native::event::core::nodeDelayReset", "7"},
           {"native::event::core::nodeDelayChanged", R"("{\"name\":\"jp1\",\"delay\":-2}")"},
       }) {
    SCOPED_TRACE(report.method);
    EXPECT_EQ(call(report.method, report.param), no_value());
  }
  // Nine entries come from eight reports, as the reset is heard twice. The reset sent before the
  // subscriptions is not among them, so reports are not kept for later listeners.
  EXPECT_EQ(heard, (std::vector<std::string>{"mode direct", "servers 1", "active jp1", "active none", "started",
                                             "tun off", "reset", "reset", "delay jp1 -2"}));
}

// Nothing remembers that the tray was set up: two reports give two initialisations, and a
// parameter makes no difference. A failure of the tray becomes the text of the answer.
TEST_F(native_methods, EveryCreatedReportInitialisesTheTrayAgain) {
  EXPECT_EQ(call("native::event::app::created"), no_value());
  EXPECT_EQ(call("native::event::app::created", R"("ignored")"), no_value());
  EXPECT_EQ(tray_inits, 2);
  tray_failure = "tray busy";
  EXPECT_EQ(call("native::event::app::created"), error("tray busy"));
}

TEST_F(native_methods, DirsAnswerTheSixFoldersInTheirOrder) {
  const auto& path = utils::path::Path::global();
  // Built by hand as one text, so the order of the keys is checked as well as the paths.
  const auto expected = R"({"cacheDir":)" + records::to_json(path.cache_dir.string()) + R"(,"tempDir":)" +
                        records::to_json(path.temp_dir.string()) + R"(,"dataDir":)" +
                        records::to_json(path.data_dir.string()) + R"(,"assetsDir":)" +
                        records::to_json(path.assets_dir.string()) + R"(,"downloadDir":)" +
                        records::to_json(path.download_dir.string()) + R"(,"installDir":)" +
                        records::to_json(path.install_dir.string()) + "}";
  // Encoded a second time because the answer is a String whose content is the JSON record. The
  // parameter 1 is ignored.
  EXPECT_EQ(call("native::path::dirs", "1"), data(records::to_json(expected)));

  // Works on a copy, so the global paths stay usable for the other tests. The folder name ends in
  // the single byte 0xff, which is not valid UTF-8; the expected text is a raw string, so there
  // the byte appears as the four characters \xff.
  auto broken = path;
  broken.temp_dir = std::string("/tmp/bad\xff");
  EXPECT_EQ(dirs_json(broken), std::unexpected(std::string(R"(failed to get path from "/tmp/bad\xff")")));
}

TEST_F(native_methods, StringsAndTheirBytes) {
  struct Case {
    std::string method;
    std::string param;
    Answer answer;
  };
  // Bytes travel as a JSON list inside a String in both directions. The letter é becomes the two
  // bytes 195 and 169, and a zero character is kept as a byte and does not end the text. The index
  // in a failure is where the bad sequence starts, not where it breaks: in 104, 226, 130 the
  // cut-off character begins at 1. The bytes 237, 160, 128 would encode a surrogate, which UTF-8
  // does not allow.
  const std::vector<Case> cases{
      {"native::utils::string::string2bytes", R"("abc")", data(R"("[97,98,99]")")},
      {"native::utils::string::string2bytes", R"("")", data(R"("[]")")},
      {"native::utils::string::string2bytes", R"("é\u0000")", data(R"("[195,169,0]")")},
      {"native::utils::string::bytes2String", R"("[104,105]")", data(R"("hi")")},
      {"native::utils::string::bytes2String", R"("[]")", data(R"("")")},
      {"native::utils::string::bytes2String", R"("[226,130,172]")", data(R"("€")")},
      {"native::utils::string::bytes2String", R"("[104,255,105]")", error("invalid utf-8 sequence from index 1")},
      {"native::utils::string::bytes2String", R"("[104,226,130]")", error("invalid utf-8 sequence from index 1")},
      {"native::utils::string::bytes2String", R"("[237,160,128]")", error("invalid utf-8 sequence from index 0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.param);
    EXPECT_EQ(call(c.method, c.param), c.answer);
  }
}

TEST_F(native_methods, TheClockInMillisecondsSinceTheEpoch) {
  using std::chrono::system_clock;
  // The cast is needed because the clock's own tick may be coarser than a nanosecond.
  const auto at = [](std::chrono::nanoseconds since) { return system_clock::time_point(
                                                           std::chrono::duration_cast<system_clock::duration>(since)); };
  EXPECT_EQ(millis_since_epoch(at(0ns)), 0.0);
  // Parts of a millisecond are cut off, not rounded: 999.999999 ms past the second gives 999.
  EXPECT_EQ(millis_since_epoch(at(1'700'000'000'999'999'999ns)), 1'700'000'000'999.0);
  // One nanosecond before the epoch would be cut to 0 ms, so the sign has to be checked before the
  // conversion.
  EXPECT_EQ(millis_since_epoch(at(-1ns)),
            std::unexpected(std::string("the system clock is set before 1970-01-01 00:00 UTC")));

  // Both bounds are cut to whole milliseconds like the answer, so an answer within the same
  // millisecond still meets the inclusive comparisons.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch());
  const auto answer = call("native::core::system::currentTimeMillis", R"("dropped")");
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch());
  ASSERT_TRUE(answer.data.has_value());
  const auto millis = std::stod(*answer.data);
  EXPECT_GE(millis, static_cast<double>(before.count()));
  EXPECT_LE(millis, static_cast<double>(after.count()));
  EXPECT_TRUE(answer.data->ends_with(".0")) << "a Number always carries a fraction";
}

TEST_F(native_methods, IdentityAndLogLinesOfThePage) {
  // A list is no kind of parameter the bridge takes, so it fails even for a method that ignores
  // its parameter; false is a valid kind and is dropped.
  EXPECT_EQ(call("native::app::info::bundleIdentifier", "[1]"), error("Params error"));
  EXPECT_EQ(call("native::app::info::bundleIdentifier", "false"), data(R"("com.mrvn.clash")"));
  EXPECT_EQ(call("native::utils::log::info", R"("page says hello")"), no_value());
  // The braces here and the percent sign below must reach the log unchanged, which shows that the
  // page's text is not used as a format string.
  EXPECT_EQ(call("native::utils::log::warn", R"("page warns {}")"), no_value());
  EXPECT_EQ(call("native::utils::log::error", R"("page failed: 100%")"), no_value());
  // Searched for single lines and not compared whole, so other entries in the log do not matter.
  const auto log = NativeApp::get().log_text();
  EXPECT_NE(log.find("INFO [app::hybrid::hybrid] - page says hello"), std::string::npos) << log;
  EXPECT_NE(log.find("WARN [app::hybrid::hybrid] - page warns {}"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR [app::hybrid::hybrid] - page failed: 100%"), std::string::npos) << log;
}

TEST_F(native_methods, CleanAndExitRunsTheExitPathAndIsNeverAnswered) {
  const auto id = next_id();
  // Sent straight to the registry with a hand-written wrapper, because call() hands back an answer
  // and this method gives none.
  ASSERT_TRUE(registry->on_j2n(R"({"callbackId":)" + std::to_string(id) + R"(,"name":"native::util::app::cleanAndExit"})"));
  // Read with no wait, so the exit path has to have run by the time on_j2n returns.
  EXPECT_EQ(shell->exits, 1);
  // A missing answer can only be seen by giving one time to arrive; without the pause the check
  // would pass even if an answer were on its way.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(sink->events().empty());
}

TEST_F(native_methods, TheDashboardNeedsARunningCoreAndKeepsItsSecretOutOfTexts) {
  // The handle may already hold addresses opened earlier, so the count is compared with its value
  // before the call and not with zero.
  const auto opened = NativeApp::get().handle->urls().size();
  EXPECT_EQ(call("native::clash::feat::openDashboard"), error("Core not running"));
  EXPECT_EQ(NativeApp::get().handle->urls().size(), opened);

  core::ClashInfo info{"127.0.0.1:9090", "S3cr3t", 7890};
  // The host and port come from splitting the server at its colon; the proxy port 7890 must not
  // turn up in the address.
  EXPECT_EQ(dashboard_url(info), "http://127.0.0.1:9090/ui/#/setup?hostname=127.0.0.1&port=9090&secret=S3cr3t");
  // Without a colon there is no port to split off, so no address is made.
  info.server = "localhost";
  EXPECT_FALSE(dashboard_url(info).has_value());
}

TEST_F(native_methods, TheTunPermissionIsGrantedToTheCoreProgram) {
  EXPECT_EQ(call("native::clash::feat::grantPermission"), no_value());
  // Makes the next grant fail, and its text must come back as the answer.
  grant->failure = "the authorisation was dismissed";
  EXPECT_EQ(call("native::clash::feat::grantPermission", "1"), error("the authorisation was dismissed"));
  const auto core = platform::resolve_sidecar("core");
  ASSERT_TRUE(core.has_value()) << core.error();
  std::lock_guard lock(grant->mutex);
  // Both calls are recorded, the failed one too, and both name the resolved core program. The
  // mutex is held because the list may be written from another thread.
  EXPECT_EQ(grant->programs, (std::vector<std::filesystem::path>{*core, *core}));
}

TEST_F(native_methods, RuleFilesAreReadOnlyWhereThePagesFilesMayBeAndNeverQuoted) {
  const auto& paths = utils::path::Path::global();
  const auto rules = paths.download_dir / "rules.yaml";
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before it is read.
  std::ofstream(rules) << "rules:\n- MATCH,DIRECT\n";
  // A file of the page's own folders that is no rule file: its text stays out of the failure.
  const auto words = paths.data_dir / "words.txt";
  // No colon here is followed by a space, so YAML reads the line as one string and not as a
  // mapping. That gives the type failure expected below, which must not repeat the line.
  std::ofstream(words) << "root:x:0:0:root:/root:/bin/bash\n";
  const auto link = paths.data_dir / "passwd.yaml";
  // The link lies in an allowed folder and ends in .yaml, but its target lies outside. It must be
  // refused by where it leads, and the text names the link, not the target.
  std::filesystem::create_symlink("/etc/passwd", link);
  struct Case {
    std::string path;
    Answer answer;
  };
  // The rows cover a readable rule file, a path outside the page's folders, a link leading
  // outside, a file of the wrong content and a relative path. The first three failures name only
  // the path or the expected type, never the content.
  for (const auto& c : std::vector<Case>{
           {rules.string(), data("true")},
           {"/etc/passwd", error("Not allowed to read /etc/passwd")},
           {link.string(), error("Not allowed to read " + link.string())},
           {words.string(), error("invalid type: string, expected struct Rules at line 1 column 1")},
           {"rules.yaml", error("the path is not absolute: rules.yaml")},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(call("native::clash::config::isRuleValid", records::to_json(c.path)), c.answer);
    // The configuration takes no rule file from elsewhere either.
    if (c.path.starts_with("/etc") || c.path == link.string()) {
      // The path is encoded once as a value inside the record, and the whole record once more
      // below, because updateConfig takes it as a String parameter.
      const auto request = R"({"route":0,"enhancedMode":"","enableTun":false,"servers":null,"rulePath":)" +
                           records::to_json(c.path) + R"(,"apiServer":""})";
      // The same text as from isRuleValid is expected, so both methods have to refuse the path in
      // the same way.
      EXPECT_EQ(call("native::clash::config::updateConfig", records::to_json(request)), c.answer);
    }
  }
}

}  // namespace
}  // namespace app::hybrid
