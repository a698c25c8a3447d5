// Writing, checking and reloading the cores' files with the stand-in core's
// check and a recording controller.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <thread>

#include "clash/config/builder_fixture.h"
#include "clash/config/manager.h"
#include "clash/config/manager_extra.h"
#include "records/yaml.h"
#include "runtime/logger.h"
#include "support/loopback_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace app::clash::config {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Controller = support::LoopbackServer;
using Reply = Controller::Reply;
using manager::ConfigInputs;

// The mask drops the file type, so a regular file of mode 0100600 gives 0600. The struct starts
// zeroed, so a file that is not there reads as mode 0 and fails a comparison with 0600.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Two cores in a temporary folder, checked by the stand-in core, reloaded through recording controllers.
struct Cores {
  app::support::TempDir dir;
  Controller main_controller;
  Controller extra_controller;
  files::ConfigTarget main;
  files::ConfigTarget extra;
  // Looked up through the main target's lambda at the time of the call, so a test may change it
  // after construction.
  bool main_running = true;

  // core_env shapes how the core program behaves when it checks a file, and limit bounds how long
  // that check may take. Both targets share the same check.
  explicit Cores(const std::string& core_env = "", std::chrono::milliseconds limit = files::core_test_limit) {
    fs::create_directories(dir.path() / "clash");
    fs::create_directories(dir.path() / "clash_extra");
    const auto program = support::standin_core(dir.path(), core_env);
    const files::CoreTest test{[program]() -> std::expected<fs::path, std::string> { return program; },
                               dir.path() / "clash", limit};
    const auto check = [test](const fs::path& path) { return files::test_config_with_core(test, path); };
    auto main_info = config::fixture::main_info;
    // The fixture's fixed port gives way to the recording controller's own address. The secret
    // stays as it is, so the tests can look for it in the Authorization header.
    main_info.server = main_controller.address();
    auto extra_info = config::fixture::extra_info;
    extra_info.server = extra_controller.address();
    // The running check captures this, so a Cores object must stay where it was built: in a copy
    // or a moved object the lambda would still read the old main_running.
    main = {main_info,
            dir.path() / "clash" / "config.yaml",
            check,
            [this]() -> std::expected<bool, std::string> { return main_running; },
            std::make_shared<std::timed_mutex>(),
            runtime::logger("app::clash::config::manager").get()};
    // The running check is left empty here. The extra core is therefore sent its reload even in
    // the cases where the main core is said not to run.
    extra = {extra_info,
             dir.path() / "clash_extra" / "config.yaml",
             check,
             {},
             std::make_shared<std::timed_mutex>(),
             runtime::logger("app::clash::config::manager_extra").get()};
  }

  // Writes out.yaml anew on each call, with the same two rules. A test that wants other rules must
  // overwrite the file after this call, or its own text is lost.
  ConfigInputs inputs() {
    ConfigInputs inputs;
    inputs.api_server = "https://api.example.com/";
    records::Servers servers;
    for (const auto* name : {"A", "B"}) {
      records::Node node;
      node.name = name;
      node.type = "http";
      node.server = "127.0.0.1";
      node.port = 8080;
      servers.nodes.push_back(node);
    }
    servers.test_url = "http://127.0.0.1:9/";
    inputs.servers = servers;
    const auto rules = dir.path() / "out.yaml";
    std::ofstream(rules) << "rules:\n- DOMAIN-SUFFIX,example.org,PROXY\n- MATCH,DIRECT\n";
    inputs.rule_path = rules.string();
    return inputs;
  }
};

TEST(ConfigFiles, UpdatePutsBothFilesInForceAndAsksBothCoresToReload) {
  Cores cores;
  const auto inputs = cores.inputs();
  ASSERT_EQ(manager::update_config(inputs, cores.main, cores.extra), (std::expected<void, std::string>{}));

  const auto main_text = support::read_file(cores.main.config_path);
  // The expected text comes from the same builders, so this shows that the whole document reached
  // the disk unchanged; whether the document itself is right is left to the golden files.
  EXPECT_EQ(main_text, records::main_core_document(manager::main_config(inputs, cores.main.info),
                                                   manager::build_rules(inputs).value()));
  EXPECT_EQ(support::read_file(cores.extra.config_path),
            records::extra_core_document(manager_extra::extra_config(inputs.servers, false, cores.extra.info)));
  for (const auto* target : {&cores.main, &cores.extra}) {
    // The document holds the controller's secret, so the file is for its owner alone.
    EXPECT_EQ(mode_of(target->config_path), 0600U);
    EXPECT_FALSE(fs::exists(files::temp_path(target->config_path)));
  }
  const auto main_requests = cores.main_controller.requests();
  ASSERT_EQ(main_requests.size(), 1U);
  EXPECT_EQ(main_requests[0].method, "PUT");
  EXPECT_EQ(main_requests[0].target, "/configs");
  EXPECT_EQ(main_requests[0].header("Authorization"), "Bearer " + cores.main.info.secret);
  EXPECT_EQ(main_requests[0].header("Content-Type"), "application/json");
  // The request names the file and does not carry the document: the core reads the file itself,
  // which therefore has to be in place before the reload is sent.
  EXPECT_EQ(main_requests[0].body, R"({"path":")" + cores.main.config_path.string() + R"("})");
  const auto extra_requests = cores.extra_controller.requests();
  ASSERT_EQ(extra_requests.size(), 1U);
  EXPECT_EQ(extra_requests[0].header("Authorization"), "Bearer " + cores.extra.info.secret);
}

// The core starts on what the client put in force, not on what the file on disk was made to say.
TEST(ConfigFiles, TheFileInForceIsWrittenAgainAsItPassedTheCheck) {
  Cores cores;
  // Before the first successful update there is nothing to write again, and the call must say so
  // without creating a file.
  EXPECT_EQ(files::rewrite_in_force(cores.main).error(), files::nothing_in_force_text);
  EXPECT_FALSE(fs::exists(cores.main.config_path));

  const auto inputs = cores.inputs();
  ASSERT_TRUE(manager::update_config(inputs, cores.main, cores.extra).has_value());
  const auto in_force = support::read_file(cores.main.config_path);
  // Everything sent direct, in the final file and in the rule file it was built from.
  std::ofstream(cores.main.config_path) << "mixed-port: 7890\nrules:\n- MATCH,DIRECT\n";
  std::ofstream(*inputs.rule_path) << "rules:\n- MATCH,DIRECT\n";
  // The update above has already sent one reload, so the count is taken here and compared
  // afterwards instead of being expected to be zero.
  const auto reloads = cores.main_controller.requests().size();
  ASSERT_EQ(files::rewrite_in_force(cores.main), (std::expected<void, std::string>{}));
  EXPECT_EQ(support::read_file(cores.main.config_path), in_force);
  EXPECT_EQ(mode_of(cores.main.config_path), 0600U);
  EXPECT_FALSE(fs::exists(files::temp_path(cores.main.config_path)));
  // Written for a core about to start: none is asked to reload.
  EXPECT_EQ(cores.main_controller.requests().size(), reloads);

  // A refused update leaves the last configuration in force, and that is what is written again.
  auto refused = inputs;
  // Text without a scheme is no absolute URL, so the update fails while the rules are being built,
  // before a new file could be put in force.
  refused.api_server = "not a url";
  ASSERT_FALSE(manager::update_config(refused, cores.main, cores.extra).has_value());
  ASSERT_TRUE(files::rewrite_in_force(cores.main).has_value());
  EXPECT_EQ(support::read_file(cores.main.config_path), in_force);
}

TEST(ConfigFiles, ARejectedFileLeavesTheFinalFileAsItWas) {
  struct Case {
    std::string name;
    std::string core_env;
    std::string rule;  // a rule the core cannot take, or a good one
    std::string error_start;
    // True compares the whole error text. False compares its start alone, for texts whose
    // remainder is not fixed by the case.
    bool exact;
    std::chrono::milliseconds limit = files::core_test_limit;
  };
  const std::vector<Case> cases{
      {"core rejects a rule", "", "FOO,bar,DIRECT", "Valid clash config failed. configuration file ", false},
      {"core prints a reason", "STANDIN_TEST_FAIL='broken proxy'", "MATCH,DIRECT",
       "Valid clash config failed. broken proxy\n", true},
      {"core ends with 1 in silence", "STANDIN_TEST_FAIL=''", "MATCH,DIRECT",
       "Valid clash config failed. the core's check ended with exit code 1 and printed nothing", true},
      {"core check hangs", "STANDIN_TEST_HANG=1", "MATCH,DIRECT", "Valid clash config failed. \"", false, 3s},
  };
  // Each round builds its own Cores, so the absence of reloads and of the extra file is judged for
  // that case alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cores cores(c.core_env, c.limit);
    // An older file is put in place first, so that a rejected update can be seen to leave its text
    // untouched.
    std::ofstream(cores.main.config_path) << "previous: true\n";
    auto inputs = cores.inputs();
    // Must come after inputs(), which has just written its own rules to the same path.
    std::ofstream(*inputs.rule_path) << "rules:\n- " << c.rule << "\n";
    const auto started = std::chrono::steady_clock::now();
    const auto updated = manager::update_config(inputs, cores.main, cores.extra);
    ASSERT_FALSE(updated.has_value());
    if (c.exact) {
      EXPECT_EQ(updated.error(), c.error_start);
    } else {
      // rfind with position 0 can match at the very start and nowhere else, which makes this a
      // prefix test.
      EXPECT_EQ(updated.error().rfind(c.error_start, 0), 0U) << updated.error();
    }
    // The 6 s on top leave room for starting and ending processes. The hanging check has a limit
    // of 3 s, so the update must return within 9 s instead of waiting for the core.
    EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + 6s);
    EXPECT_EQ(support::read_file(cores.main.config_path), "previous: true\n");
    // The rejected document stays behind in the temporary file, still holding the rule in
    // question. A failed write is different: there the temporary file is removed.
    EXPECT_NE(support::read_file(files::temp_path(cores.main.config_path)).find(c.rule), std::string::npos);
    // The main core comes first, and its failure ends the update before the extra core's file is
    // written.
    EXPECT_FALSE(fs::exists(cores.extra.config_path));
    EXPECT_TRUE(cores.main_controller.requests().empty());
  }
}

// The main core is reloaded before the extra one. A refusal by the main core ends the update with
// its status and text, so the extra core gets no request; a refusal by the extra core leaves the
// update successful.
TEST(ConfigFiles, ReloadOnlyFailsTheUpdateWhenTheRunningMainCoreRefusesIt) {
  struct Case {
    std::string name;
    bool main_running;
    unsigned status;
    std::size_t main_requests;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases{
      {"no main core: nothing is sent", false, 500, 0, {}},
      {"running core takes it", true, 204, 1, {}},
      {"running core refuses it", true, 400, 1, R"(failed to put configs with status: 400, text: {"message":"no"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cores cores;
    // Set after construction, which works because the lambda reads the member when it is called.
    cores.main_running = c.main_running;
    // The handler keeps a reference to c. That holds because cores is created inside the loop body
    // and is gone before c moves on.
    cores.main_controller.set_handler([&c](const auto&) { return Reply::of(R"({"message":"no"})", c.status); });
    // The extra core's refusal is only logged.
    cores.extra_controller.set_handler([](const auto&) { return Reply::of("down", 500); });
    const auto updated = manager::update_config(cores.inputs(), cores.main, cores.extra);
    if (c.error) {
      ASSERT_FALSE(updated.has_value());
      EXPECT_EQ(updated.error(), *c.error);
      EXPECT_TRUE(cores.extra_controller.requests().empty());
    } else {
      EXPECT_TRUE(updated.has_value()) << updated.error();
      EXPECT_EQ(cores.extra_controller.requests().size(), 1U);
    }
    EXPECT_EQ(cores.main_controller.requests().size(), c.main_requests);
    // Holds for the refused reload too: the file passed its check and was put in force before the
    // controller was asked, and the refusal does not take it back.
    EXPECT_TRUE(fs::exists(cores.main.config_path));
  }
}

// A controller port that refuses connections until it starts to listen, as
// the controller of a core that was just started; it then takes one reload.
class LateController {
 public:
  // Binding at once reserves the port, so address() is valid as soon as the constructor returns,
  // while listening starts later in the thread.
  explicit LateController(std::chrono::milliseconds listen_after) {
    namespace asio = runtime::asio;
    acceptor_.open(asio::ip::tcp::v4());
    // Port 0 lets the system pick a free port, which is read back on the next line.
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    address_ = "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
    thread_ = std::thread([this, listen_after] {
      std::this_thread::sleep_for(listen_after);
      acceptor_.listen();
      // A blocking accept would ignore the deadline, and joining the thread would then wait for
      // ever if no client came.
      acceptor_.non_blocking(true);
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      asio::ip::tcp::socket socket(io_);
      boost::system::error_code error;
      // accept reports an error while nobody has connected, so the loop tries again every 10 ms
      // for up to 10 s. A connection clears the error and ends the loop; after the deadline the
      // error is still set and the thread returns with received_ empty.
      while (acceptor_.accept(socket, error) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
      if (error) return;
      // The read below has to wait for the whole request instead of returning at once when no
      // bytes are there yet.
      socket.non_blocking(false);
      boost::beast::flat_buffer buffer;
      boost::beast::http::request<boost::beast::http::string_body> request;
      boost::beast::http::read(socket, buffer, request, error);
      if (error) return;
      received_ = request.body();
      // The number 11 is Beast's form of HTTP/1.1. Status 204 is the answer that the update takes
      // as an accepted reload.
      boost::beast::http::response<boost::beast::http::empty_body> reply{boost::beast::http::status::no_content, 11};
      boost::beast::http::write(socket, reply, error);
    });
  }
  // The thread uses the members, so it has to end before they are destroyed. If no client ever
  // connects, this waits for the listening delay and then the 10 s deadline.
  ~LateController() { thread_.join(); }
  const std::string& address() const { return address_; }
  // The body of the reload it took, once the thread has ended.
  std::string received() {
    // Joining first makes received_ readable without a lock, since the thread that writes it has
    // ended.
    thread_.join();
    // Leaves a joinable thread for the destructor: joining one that was already joined throws, and
    // that would end the program there.
    thread_ = std::thread([] {});
    return received_;
  }

 private:
  // Declared before the acceptor, which is built on it and must be destroyed first.
  runtime::asio::io_context io_;
  runtime::asio::ip::tcp::acceptor acceptor_{io_};
  std::string address_;
  std::string received_;
  std::thread thread_;
};

// While the core is said to run, a refused connection is tried again. The update fails if the
// controller stays silent too long, but succeeds if the core ends meanwhile, because no core is
// then left to reload.
TEST(ConfigFiles, ARunningCoreThatDoesNotListenYetIsAskedAgain) {
  struct Case {
    std::string name;
    std::chrono::milliseconds listen_after;
    int running_answers;  // how many times the core is still said to run
    bool fails;
  };
  const std::vector<Case> cases{
      {"controller listens after 600 ms", 600ms, 100, false},
      {"controller never listens", 3h, 100, true},
      {"core ends while its controller is silent", 3h, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cores cores;
    std::optional<LateController> late;
    // The 3 h cases get no LateController, since its destructor would wait out the whole delay.
    if (c.listen_after < 1h) late.emplace(c.listen_after);
    // A port nobody listens on stands for a controller that never comes up.
    cores.main.info.server = late ? late->address() : "127.0.0.1:9";
    int asked = 0;
    // With running_answers 2 the calls see 0 < 2 and 1 < 2, then 2 < 2 is false: the core counts
    // as running twice and as ended from the third question on.
    cores.main.core_running = [&]() -> std::expected<bool, std::string> { return asked++ < c.running_answers; };
    const auto updated = manager::update_config(cores.inputs(), cores.main, cores.extra);
    EXPECT_EQ(updated.has_value(), !c.fails) << (updated ? "" : updated.error());
    if (late) {
      // received() waits for the thread, so this also shows that the repeated request arrived with
      // its full body.
      EXPECT_EQ(late->received(), R"({"path":")" + cores.main.config_path.string() + R"("})");
    }
  }
}

TEST(ConfigFiles, WithoutNodesNeitherTheRuleFileNorTheApiServerIsRead) {
  Cores cores;
  cores.main_running = false;
  ConfigInputs inputs;
  // With nodes this address would fail the update, as the next test shows, and so would the
  // missing rule file. Success here proves that neither was looked at.
  inputs.api_server = "127.0.0.1:8080";
  inputs.rule_path = (cores.dir.path() / "missing.yaml").string();
  const auto updated = manager::update_config(inputs, cores.main, cores.extra);
  ASSERT_TRUE(updated.has_value()) << updated.error();
  EXPECT_EQ(support::read_file(cores.main.config_path).find("rules:"), std::string::npos);
  const auto extra = support::read_file(cores.extra.config_path);
  // The tail is 6 characters for the key, 1 line feed and 14 for the rule, 21 in all, so the text
  // ends without a line feed.
  EXPECT_EQ(extra.substr(extra.size() - 21), "rules:\n- MATCH,DIRECT");
}

TEST(ConfigFiles, UnusableRuleFileOrApiServerFailsAfterTheDocumentWasWritten) {
  Cores cores;
  auto inputs = cores.inputs();
  inputs.api_server = "127.0.0.1:8080";
  // The document goes to the temporary file before the rules are built. When the rules then fail,
  // that file holds the proxies but no rules, and the final path stays empty.
  EXPECT_EQ(manager::update_config(inputs, cores.main, cores.extra).error(), "relative URL without a base");
  EXPECT_FALSE(fs::exists(cores.main.config_path));
  const auto temp = support::read_file(files::temp_path(cores.main.config_path));
  EXPECT_NE(temp.find("proxies:"), std::string::npos);
  EXPECT_EQ(temp.find("rules:"), std::string::npos);
}

TEST(ConfigFiles, AFileTheDiskCouldNotTakeLeavesNoTemporaryAndTheOldFileInForce) {
  Cores cores;
  std::ofstream(cores.main.config_path) << "previous: true\n";
  auto inputs = cores.inputs();
  // A child that may write files of 64 bytes at most stands for a full disk: its writes fail.
  const pid_t child = ::fork();
  // The limit is set in a child process because it would otherwise hold for the rest of the test
  // program as well.
  ASSERT_NE(child, -1);
  // The child leaves through _exit, so it neither runs the destructors of the objects it shares
  // with the parent nor carries on with the remaining tests.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The document is longer than 64 bytes, so writing it goes over the limit. With SIGXFSZ
    // ignored the write returns an error; otherwise the signal would end the child.
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto written = manager::generate_config(inputs, cores.main);
    ::_exit(!written && written.error() == "File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exit code 0 stands for both halves of the child's condition: the write failed, and its error
  // was the system's text for a file that is too large.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(fs::exists(files::temp_path(cores.main.config_path)));
  EXPECT_EQ(support::read_file(cores.main.config_path), "previous: true\n");
}

TEST(ConfigFiles, ConcurrentUpdatesOfOneCoreLeaveOneCompleteFile) {
  Cores cores;
  cores.main_running = false;
  auto first = cores.inputs();
  auto second = cores.inputs();
  // The name and the route make the two documents differ, so a file mixed from both would equal
  // neither.
  second.servers->nodes[0].name = "Z";
  second.route = true;
  const auto expected = [&](const ConfigInputs& inputs) {
    return records::main_core_document(manager::main_config(inputs, cores.main.info),
                                       manager::build_rules(inputs).value());
  };
  std::expected<void, std::string> first_result, second_result;
  // Both threads use the same targets and so the same mutexes. The rule file was written by
  // inputs() before either thread started, so it does not change under them.
  std::thread one([&] { first_result = manager::update_config(first, cores.main, cores.extra); });
  std::thread two([&] { second_result = manager::update_config(second, cores.main, cores.extra); });
  one.join();
  two.join();
  // Both have to succeed: the update that comes second waits for its turn and is not turned away.
  EXPECT_TRUE(first_result.has_value()) << first_result.error();
  EXPECT_TRUE(second_result.has_value()) << second_result.error();
  const auto text = support::read_file(cores.main.config_path);
  // Either thread may finish last, so both complete documents are accepted.
  EXPECT_TRUE(text == expected(first) || text == expected(second)) << text;
  EXPECT_FALSE(fs::exists(files::temp_path(cores.main.config_path)));
}

TEST(ConfigFiles, CoreCheckOfAMissingFileDoesNotRunTheCore) {
  // The program is asked for through a function, so the flag shows whether the check got as far as
  // looking for it. The missing file has to be noticed earlier.
  bool ran = false;
  const files::CoreTest test{[&ran]() -> std::expected<fs::path, std::string> {
                               ran = true;
                               return fs::path("/bin/false");
                             },
                             "/tmp"};
  EXPECT_EQ(files::test_config_with_core(test, "/nonexistent/config.yaml").error(), "config not exist");
  EXPECT_FALSE(ran);
}

TEST(ConfigFiles, AFailedCheckAlwaysGivesAReason) {
  using Output = platform::CollectedOutput;
  struct Case {
    std::string name;
    // First how the process ended, as exit code and signal, either of which may be missing; then
    // the lines of its standard output and of its standard error.
    Output run;
    std::string text;
  };
  // Standard output wins when it has lines, and the warning beside it is dropped. Standard error
  // is used when standard output is empty, with a line feed after each line. With both empty the
  // text tells how the process ended.
  const std::vector<Case> cases{
      {"its standard output", {{1, {}}, {"configuration file x test failed: bad rule"}, {"a warning"}},
       "configuration file x test failed: bad rule\n"},
      {"a crash's standard error", {{1, {}}, {}, {"Error: out of memory", "    at load"}},
       "Error: out of memory\n    at load\n"},
      {"silence", {{1, {}}, {}, {}}, "the core's check ended with exit code 1 and printed nothing"},
      {"a signal", {{{}, 9}, {}, {}}, "the core's check was ended by signal 9"},
      {"an end nobody saw", {{{}, {}}, {}, {}}, "the core's check ended in an unknown way and printed nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files::check_failure_text(c.run), c.text);
  }
}

TEST(ConfigFiles, RuleFileValidity) {
  app::support::TempDir dir;
  const auto good = dir.path() / "good.yaml";
  const auto bad = dir.path() / "bad.yaml";
  std::ofstream(good) << "rules:\n- MATCH,DIRECT\n";
  std::ofstream(bad) << "payload: []\n";
  const auto valid = [](const fs::path& path) { return support::run_task(manager::is_rule_valid(path.string())); };
  EXPECT_TRUE(valid(good).has_value());
  // Compared with what the reader itself says, so the check must pass that reason on unchanged.
  EXPECT_EQ(valid(bad).error(), records::read_rules("payload: []\n").error());
  EXPECT_EQ(valid(dir.path() / "none.yaml").error(), "No such file or directory");
}

}  // namespace
}  // namespace app::clash::config
