// The blueprint check as the card sees it: a YAML text in, the graph's JSON
// form or the one error text out.

#include "canvas/blueprint/graph.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaly::blueprint {
namespace {

// Folds both results of parse_graph into one string, so each case needs a single expected text.
// The two cannot be confused: a dumped graph starts with a brace, as in
// {"nodes":[],"topo_order":[],"recipe_name":null}, while a self dependency gives "Cycle detected
// in depends_on graph".
std::string check(const std::string& yaml) {
  auto graph = parse_graph(yaml);
  // Returned as it is: reading faults already carry the prefix "YAML parse error: ", while faults
  // between steps, such as "Duplicate node id: 'a'", have none.
  if (!graph) return graph.error();
  return to_json(*graph).dump();
}

// A node's JSON form with everything but the id, name and dependencies absent.
std::string plain_node(const std::string& id, const std::string& deps = "[]",
                       const std::optional<std::string>& name = std::nullopt) {
  // The id and name are pasted in unescaped, so they must hold no quotes or backslashes. `deps` is
  // raw JSON and brings its own brackets and quotes: plain_node("b", R"(["a"])") ends in
  // "depends_on":["a"],"on_failure":"stop"}. Without a name argument the id is repeated, matching
  // the default the reader gives an unnamed step.
  return R"({"id":")" + id + R"(","name":")" + name.value_or(id) +
         R"(","node_type":"shell","run":null,"goal":null,"cwd":null,"timeout_secs":null,"env":null,"depends_on":)" +
         deps + R"(,"on_failure":"stop"})";
}

// Assembles the expected text for a whole graph, with `nodes` in file order. `order` and `name`
// are raw JSON too, so a recipe name must arrive with its quotes, as "x" does in the "empty value"
// case, while the default is a bare null.
std::string graph(const std::vector<std::string>& nodes, const std::string& order, const std::string& name = "null") {
  std::string out = R"({"nodes":[)";
  // The comma precedes each node but the first, so a single node gets none and no nodes give
  // "nodes":[].
  for (std::size_t i = 0; i < nodes.size(); ++i) out += (i ? "," : "") + nodes[i];
  return out + R"(],"topo_order":)" + order + R"(,"recipe_name":)" + name + "}";
}

// One row of the table below. `title` only labels a failure and takes no part in the comparison.
struct Case {
  std::string title;
  std::string yaml;
  // The complete JSON or the complete error text, position included; a partial match is not
  // enough.
  std::string expected;
};

// Positions in the errors count from 1 and point at the offending value, at the second key for a
// duplicate, or at the mapping that lacks a key. In `nodes: [a]` the key, colon and space fill
// columns 1 to 7, the bracket is column 8 and the refused `a` is column 9. Changing a row's
// spacing or line breaks therefore means counting its expected position again.
TEST(ParseGraph, TextsToGraphsOrErrors) {
  // Some rows hold two faults to fix which one is reported. Node x names the unknown `ghost`
  // before a second x appears, yet the duplicate id wins; a and b form a cycle before c names
  // `nope`, yet the unknown id wins. In the diamond, d lists [c, b] and its `depends_on` keeps
  // that order, while `topo_order` puts b before c as the file does.
  const std::vector<Case> cases = {
      // What a full node carries, and the key `node_type` for YAML's `type`.
      {"every field",
       "version: 2\nname: Deploy\nnodes:\n"
       "  - id: build\n    type: agentic\n    name: Build it\n    run: make\n    goal: ship\n    cwd: ~/src\n"
       "    timeout_secs: 18446744073709551615\n    env: {B: 2, A: x}\n    on_failure: continue\n"
       "    description: ignored\n",
       R"({"nodes":[{"id":"build","name":"Build it","node_type":"agentic","run":"make","goal":"ship","cwd":"~/src",)"
       R"("timeout_secs":18446744073709551615,"env":{"A":"x","B":"2"},"depends_on":[],"on_failure":"continue"}],)"
       R"("topo_order":["build"],"recipe_name":"Deploy"})"},
      {"empty flow list", "nodes: []", graph({}, "[]")},
      {"empty value", "nodes:\nname: x", graph({}, "[]", R"("x")")},
      {"unknown top-level keys", "nodes: []\ndescription: d\nother: [1, 2]", graph({}, "[]")},
      // Written c, b, a: the file order stays, the execution order follows the chain.
      {"reverse chain",
       "nodes:\n  - {id: c, depends_on: [b]}\n  - {id: b, depends_on: [a]}\n  - {id: a}",
       graph({plain_node("c", R"(["b"])"), plain_node("b", R"(["a"])"), plain_node("a")}, R"(["a","b","c"])")},
      {"diamond",
       "nodes:\n  - id: a\n  - {id: b, depends_on: [a]}\n  - {id: c, depends_on: [a]}\n  - {id: d, depends_on: [c, b]}",
       graph({plain_node("a"), plain_node("b", R"(["a"])"), plain_node("c", R"(["a"])"),
              plain_node("d", R"(["c","b"])")},
             R"(["a","b","c","d"])")},
      {"a dependency listed twice",
       "nodes:\n  - {id: b, depends_on: [a, a]}\n  - {id: a}",
       graph({plain_node("b", R"(["a","a"])"), plain_node("a")}, R"(["a","b"])")},
      {"a number as id and as dependency",
       "nodes:\n  - {id: 1}\n  - {id: two, depends_on: [1]}",
       graph({plain_node("1"), plain_node("two", R"(["1"])")}, R"(["1","two"])")},
      // Only the exact lower-case words switch a kind or a failure mode.
      {"words that are almost the keywords",
       "nodes:\n  - {id: a, type: Agentic, on_failure: Continue}\n  - {id: b, type: agent}",
       graph({plain_node("a"), plain_node("b")}, R"(["a","b"])")},
      {"nulls are absent, quoted nulls are text",
       "name: ~\nversion: null\nnodes:\n  - {id: a, name: NULL, run: \"~\", cwd: 'null', goal: Null, env: ~, "
       "timeout_secs: ~, type: ~, on_failure: ~}",
       R"({"nodes":[{"id":"a","name":"a","node_type":"shell","run":"~","goal":null,"cwd":"null","timeout_secs":null,)"
       R"("env":null,"depends_on":[],"on_failure":"stop"}],"topo_order":["a"],"recipe_name":null})"},
      {"an empty quoted name", "nodes:\n  - {id: a, name: ''}", graph({plain_node("a", "[]", "")}, R"(["a"])")},
      {"scalars as text",
       "name: 3.5\nnodes:\n  - {id: true, run: 0x10, env: {N: 1.0, T: yes, E: }}",
       R"({"nodes":[{"id":"true","name":"true","node_type":"shell","run":"0x10","goal":null,"cwd":null,)"
       R"("timeout_secs":null,"env":{"E":"","N":"1.0","T":"yes"},"depends_on":[],"on_failure":"stop"}],)"
       R"("topo_order":["true"],"recipe_name":"3.5"})"},
      {"anchors and aliases",
       "common: &deps [a]\nenv: &env {K: v}\nnodes:\n  - &base {id: a, env: *env}\n"
       "  - {id: b, depends_on: *deps, env: *env}",
       R"({"nodes":[{"id":"a","name":"a","node_type":"shell","run":null,"goal":null,"cwd":null,"timeout_secs":null,)"
       R"("env":{"K":"v"},"depends_on":[],"on_failure":"stop"},{"id":"b","name":"b","node_type":"shell","run":null,)"
       R"("goal":null,"cwd":null,"timeout_secs":null,"env":{"K":"v"},"depends_on":["a"],"on_failure":"stop"}],)"
       R"("topo_order":["a","b"],"recipe_name":null})"},
      {"an alias repeating a whole node", "nodes:\n  - &n {id: a}\n  - *n", "Duplicate node id: 'a'"},
      {"an alias inside its own anchor", "nodes: &n [*n]",
       "YAML parse error: an alias refers to the collection that holds it at line 1, column 12"},
      {"an alias to an unknown anchor", "nodes: *nothing",
       "YAML parse error: the referenced anchor is not defined at line 1, column 8"},

      // The check's own failures, in the order they are looked for.
      {"duplicate ids before unknown dependencies",
       "nodes:\n  - {id: x, depends_on: [ghost]}\n  - {id: x}", "Duplicate node id: 'x'"},
      {"unknown dependency", "nodes:\n  - {id: a}\n  - {id: b, depends_on: [a, zed]}",
       "Node 'b' depends_on unknown id 'zed'"},
      {"unknown dependency before a cycle",
       "nodes:\n  - {id: a, depends_on: [b]}\n  - {id: b, depends_on: [a]}\n  - {id: c, depends_on: [nope]}",
       "Node 'c' depends_on unknown id 'nope'"},
      {"a null entry is its text", "nodes:\n  - {id: a, depends_on: [~]}", "Node 'a' depends_on unknown id '~'"},
      {"self dependency", "nodes:\n  - {id: a, depends_on: [a]}", "Cycle detected in depends_on graph"},
      {"nodes behind a cycle",
       "nodes:\n  - {id: ok}\n  - {id: a, depends_on: [b]}\n  - {id: b, depends_on: [a]}\n  - {id: c, depends_on: [b]}",
       "Cycle detected in depends_on graph"},

      // What the YAML reader refuses.
      {"empty text", "", "YAML parse error: the text holds no YAML document"},
      {"only a comment", "# nothing here\n", "YAML parse error: the text holds no YAML document"},
      {"an empty document", "---\n", "YAML parse error: missing key `nodes`"},
      {"two documents", "nodes: []\n---\nnodes: []\n", "YAML parse error: the text holds more than one YAML document"},
      {"a list at the top", "- id: a",
       "YAML parse error: the top level: expected a mapping, found a list at line 1, column 1"},
      {"a scalar at the top", "hello", "YAML parse error: the top level: expected a mapping, found hello at line 1, column 1"},
      {"no nodes", "name: x\nversion: 1", "YAML parse error: missing key `nodes` at line 1, column 1"},
      {"a node without id", "nodes:\n  - {id: a}\n  - name: b",
       "YAML parse error: nodes[1]: missing key `id` at line 3, column 5"},
      {"a null id", "nodes:\n  - id: ~", "YAML parse error: nodes[0].id: expected text, found null at line 2, column 9"},
      {"a node that is not a mapping", "nodes: [a]",
       "YAML parse error: nodes[0]: expected a mapping, found a at line 1, column 9"},
      {"nodes as a mapping", "nodes: {id: a}",
       "YAML parse error: nodes: expected a list of nodes, found a mapping at line 1, column 8"},
      {"nodes as the word null", "nodes: ~",
       "YAML parse error: nodes: expected a list of nodes, found null at line 1, column 8"},
      {"a duplicate top-level key", "nodes: []\nname: a\nname: b",
       "YAML parse error: the top level: duplicate key `name` at line 3, column 1"},
      {"a duplicate node key", "nodes:\n  - id: a\n    run: x\n    run: y",
       "YAML parse error: nodes[0]: duplicate key `run` at line 4, column 5"},
      {"a quoted version", "version: '1'\nnodes: []",
       "YAML parse error: version: expected an unsigned 32-bit integer, found \"1\" at line 1, column 10"},
      {"a negative version", "version: -1\nnodes: []",
       "YAML parse error: version: expected an unsigned 32-bit integer, found -1 at line 1, column 10"},
      {"a version past 32 bits", "version: 4294967296\nnodes: []",
       "YAML parse error: version: expected an unsigned 32-bit integer, found 4294967296 at line 1, column 10"},
      {"a fractional time limit", "nodes:\n  - {id: a, timeout_secs: 1.5}",
       "YAML parse error: nodes[0].timeout_secs: expected an unsigned 64-bit integer, found 1.5 at line 2, column 27"},
      {"a time limit past 64 bits", "nodes:\n  - {id: a, timeout_secs: 18446744073709551616}",
       "YAML parse error: nodes[0].timeout_secs: expected an unsigned 64-bit integer, found 18446744073709551616 at "
       "line 2, column 27"},
      {"a single dependency without brackets", "nodes:\n  - {id: a}\n  - {id: b, depends_on: a}",
       "YAML parse error: nodes[1].depends_on: expected a list of ids, found a at line 3, column 25"},
      {"dependencies as the word null", "nodes:\n  - {id: b, depends_on: null}",
       "YAML parse error: nodes[0].depends_on: expected a list of ids, found null at line 2, column 25"},
      {"a list as a dependency", "nodes:\n  - {id: b, depends_on: [[a]]}",
       "YAML parse error: nodes[0].depends_on[0]: expected text, found a list at line 2, column 26"},
      {"a list as a name", "nodes:\n  - {id: a, name: [x]}",
       "YAML parse error: nodes[0].name: expected text, found a list at line 2, column 19"},
      {"a nested environment value", "nodes:\n  - {id: a, env: {K: [1]}}",
       "YAML parse error: nodes[0].env.K: expected text, found a list at line 2, column 22"},
      {"an environment list", "nodes:\n  - {id: a, env: [K]}",
       "YAML parse error: nodes[0].env: expected a mapping of names to text, found a list at line 2, column 18"},
      {"a syntax fault", "nodes: [\n  {id: a}\n",
       "YAML parse error: end of sequence flow not found at line 3, column 1"},
  };
  for (const auto& c : cases) {
    // Lasts for one pass of the loop, so a mismatch is printed with the title and YAML of its own
    // row; otherwise every failure would point at the same line below.
    SCOPED_TRACE(c.title + "\n" + c.yaml);
    // Comparing text also checks digits and key order: the limit 18446744073709551615, which is
    // 2^64 - 1, must come out unrounded, and env {B: 2, A: x} must come out with A before B.
    // EXPECT lets the remaining rows run after a mismatch.
    EXPECT_EQ(check(c.yaml), c.expected);
  }
}

// Steps without dependencies keep their file order, so the preview and the
// run agree from one check to the next.
TEST(ParseGraph, IndependentStepsKeepTheirFileOrder) {
  // z, a and q are ready from the start, while m becomes ready only once z is placed, so it goes
  // behind them although it stands second in the file. The ids are deliberately not alphabetical:
  // picking ready steps by name would give a, q, z, m.
  auto g = parse_graph("nodes:\n  - {id: z}\n  - {id: m, depends_on: [z]}\n  - {id: a}\n  - {id: q}");
  // Stops the test on an error, since the next line dereferences `g`; the error text is read only
  // when the assertion fails.
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->topo_order, (std::vector<std::string>{"z", "a", "q", "m"}));
}

}  // namespace
}  // namespace tessaly::blueprint
