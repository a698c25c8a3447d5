// One node the core cannot take does not fail the configuration of the others.
#include <gtest/gtest.h>

#include "clash/config/manager.h"
#include "clash/config/usable_nodes.h"

namespace app::clash::config {
namespace {

// Builds a node that passes the screening by default, so each case spoils a single argument and
// the refusal can only come from that one. The type is fixed, so "the type or address is empty" is
// reached here through an empty server.
records::Node node(std::string name, std::uint16_t port = 1080, std::string server = "127.0.0.1") {
  records::Node node;
  node.name = std::move(name);
  node.type = "socks5";
  node.server = std::move(server);
  node.port = port;
  return node;
}

// Keeps list order, so comparing the result checks the order of the kept nodes as well as which
// ones remain.
std::vector<std::string> names(const std::vector<records::Node>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.name);
  return out;
}

TEST(UsableNodes, LeavesOutWhatTheCoreRefusesAndKeepsTheRest) {
  struct Case {
    records::Node bad;
    std::string why;
  };
  for (const auto& c : std::vector<Case>{{node(""), "the name is empty"},
                                         {node("B", 1080, ""), "the type or address is empty"},
                                         {node("B", 0), "port 0 is outside 1 to 65535"},
                                         {node("DIRECT"), "the name is reserved by the core"},
                                         {node("REJECT"), "the name is reserved by the core"},
                                         {node("GLOBAL"), "the name is reserved by the core"},
                                         {node("PROXY"), "the name is reserved by the core"},
                                         {node("PROXY-url-test"), "the name is reserved by the core"}}) {
    SCOPED_TRACE(c.why + " " + c.bad.name);
    EXPECT_EQ(why_unusable(c.bad), c.why);
    // The refused node sits between two good ones, so a removal that also dropped or skipped a
    // neighbour would show.
    std::vector<records::Node> nodes{node("A"), c.bad, node("C")};
    const auto screening = keep_usable_nodes(nodes, "test");
    EXPECT_EQ(names(nodes), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(screening.left_out, 1U);
  }
}

TEST(UsableNodes, NumbersARepeatedNameWithANumberNoOtherNodeHolds) {
  // Names held by later nodes count as taken. The second "A" cannot become "A (2)" because the
  // third node already has that name, so it becomes "A (3)", and the fourth node then gets "A
  // (4)". The node that came as "A (2)" keeps its name.
  std::vector<records::Node> nodes{node("A"), node("A"), node("A (2)"), node("A"), node("B")};
  const auto screening = keep_usable_nodes(nodes, "test");
  EXPECT_EQ(names(nodes), (std::vector<std::string>{"A", "A (3)", "A (2)", "A (4)", "B"}));
  EXPECT_EQ(screening.renamed, 2U);
  EXPECT_EQ(screening.left_out, 0U);
}

TEST(UsableNodes, ThePageRequestReachesTheBuilderScreened) {
  records::UpdateConfigParams params;
  // DIRECT is dropped and the second "A" becomes "A (2)", which is free in this list. Both effects
  // must show in the group built below.
  params.servers = records::Servers{"http://check.test/204", {node("A"), node("A"), node("DIRECT")}};
  const auto inputs = manager::inputs_from(params);
  const auto groups = manager::build_proxy_groups(inputs.servers);
  ASSERT_TRUE(groups.has_value());
  EXPECT_EQ((*groups)[1].proxies, (std::vector<std::string>{"PROXY-url-test", "A", "A (2)"}));
}

}  // namespace
}  // namespace app::clash::config
