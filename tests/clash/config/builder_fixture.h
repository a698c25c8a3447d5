/*
 * Gives the builder's suites fixed inputs, so that the documents built from them can be compared
 * with expected texts kept in the source tree. The two controller descriptions differ in port and
 * secret, which shows whether a document took its values from the right core.
 */
#pragma once
// Nodes, controller info and golden files shared by the builder's suites.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/clash_info.h"
#include "records/json.h"
#include "records/node.h"
#include "support/temp_dir.h"

namespace app::clash::config::fixture {

inline const core::ClashInfo main_info{"127.0.0.1:19090", "mainSecret0123456789abcdefABCDEF", 17890};
inline const core::ClashInfo extra_info{"127.0.0.1:19091", "extraSecret123456789abcdefABCDEF", 17891};

// Three nodes A, B and C; B carries every option record kind the page sends.
inline records::Servers three_nodes() {
  // B has to stay second: the golden test reads its header and alterId back through proxies[1].
  auto servers = records::from_json<records::Servers>(R"({"test_url":"http://check.test/204","nodes":[
    {"id":1,"available":true,"name":"A","nation":"JP","type":"http","server":"a.example.net","port":8080,
     "username":"u","password":"p"},
    {"id":2,"available":false,"name":"B","nation":"US","type":"vmess","server":"2001:db8::7","port":443,
     "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","alterId":0,"cipher":"auto","tls":true,"network":"ws",
     "ws-opts":{"path":"/v","headers":{"Host":"cdn.example.net"}}},
    {"id":3,"available":true,"name":"C","nation":null,"type":"socks5","server":"203.0.113.9","port":1080,"udp":true}
  ]})");
  // A mistake in the JSON above ends the test program here, so callers get the list without
  // checking a result.
  if (!servers) std::abort();
  return *servers;
}

inline std::filesystem::path golden_path(const std::string& name) {
  // Without the variable the path is relative to the working directory.
  const char* source = std::getenv("MORVANE_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "tests" / "clash" / "config" / "golden" / name;
}

inline std::string read_golden(const std::string& name) { return support::read_file(golden_path(name)); }

}  // namespace app::clash::config::fixture
