/*
 * Tests how script paths are resolved and how the object trees order, find, create and delete
 * nodes. A table of path cases goes through resolve_path, and a separate test covers a rejected
 * segment. The Tree fixture clears the error state and stop flag and builds the script roots
 * before each test, then destroys every tree afterwards, so no test sees another's nodes. The tree
 * tests compare the sibling list, read through first_child and next, against orderings worked out
 * by hand or by a small model. The last test checks that a delete made during a tree walk is held
 * back until free_dead_nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "script/scheduler.h"
#include "script/script_thread.h"

namespace zv {
namespace {

// One table row: the text to resolve, the base it is relative to, the expected normalised path,
// and whether a trailing slash marked the result as a group.
struct PathCase {
  const char* text;
  const char* base;
  const char* path;
  bool is_group;
};

class ResolvePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResolvePath, Normalises) {
  const PathCase& c = GetParam();
  ResolvedPath out;
  // ASSERT rather than EXPECT, so a failed resolve stops before out is compared.
  ASSERT_TRUE(resolve_path(c.text, c.base, out));
  EXPECT_EQ(out.path, c.path);
  EXPECT_EQ(out.is_group, c.is_group);
}

// Worked rows: a leading "/" stays relative to the base ("/b/c" on W0 gives "W0/b/c"), while a
// leading ":" drops the base (":x/y" gives "x/y"). ".." cannot climb above the top ("../../../a"
// on W0 gives "a"). "." and empty segments vanish, and a trailing slash sets is_group ("./a//b/"
// gives "W0/a/b"). A dot inside a name is kept ("x.y").
INSTANTIATE_TEST_SUITE_P(
    Table, ResolvePath,
    ::testing::Values(PathCase{"a", "W0", "W0/a", false}, PathCase{"a", "", "a", false},
                      PathCase{"b/c", "W0", "W0/b/c", false},
                      PathCase{"/b/c", "W0", "W0/b/c", false}, PathCase{":x/y", "W0", "x/y", false},
                      PathCase{":/x", "W0", "x", false}, PathCase{"../a", "W0", "a", false},
                      PathCase{"../../../a", "W0", "a", false},
                      PathCase{"./a//b/", "W0", "W0/a/b", true}, PathCase{"g/", "S0", "S0/g", true},
                      PathCase{"a/../b", "", "b", false}, PathCase{":..", "W0", "", false},
                      PathCase{"x.y", "M0", "M0/x.y", false}));

// A space inside a segment is refused by default and leaves error 100242. With true as the fourth
// argument, the same text is accepted exactly as written.
TEST(ResolvePathErrors, SpaceInSegment) {
  // Cleared first so first_error_code reports this call and not an earlier test's.
  reset_error_state();
  ResolvedPath out;
  EXPECT_FALSE(resolve_path("a b/c", "W0", out));
  EXPECT_EQ(first_error_code(), 100242);
  EXPECT_TRUE(resolve_path("a b/c", "W0", out, true));
  EXPECT_EQ(out.path, "W0/a b/c");
}

class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_error_state();
    engine().stop_requested = false;
    // ASSERT stops the test if the roots cannot be built, since every test here needs them.
    ASSERT_EQ(create_script_roots(), 0);
  }
  void TearDown() override { destroy_object_trees(); }
  ObjectNode* layers() { return object_tree(TreeKind::Layers).root; }
  // Gives child names in sibling-list order, which is the order the ordering tests check.
  std::vector<std::string> names(ObjectNode* parent) {
    std::vector<std::string> out;
    for (ObjectNode* c = parent->first_child; c; c = c->next) out.push_back(c->name);
    return out;
  }
};

// Under Exact, W0 is found with true and not with false, while AnyKind finds it without that flag.
// The scripts root holds exactly two children, one of them SYSTEM, whose thread is protected.
TEST_F(Tree, RootsHaveTheirStartNodes) {
  EXPECT_NE(find_node(layers(), "W0", FindMode::Exact, true), nullptr);
  EXPECT_EQ(find_node(layers(), "W0", FindMode::Exact, false), nullptr);
  EXPECT_NE(find_node(layers(), "W0", FindMode::AnyKind), nullptr);
  ObjectNode* sys = find_node(object_tree(TreeKind::Scripts).root, "SYSTEM");
  ASSERT_NE(sys, nullptr);
  ASSERT_NE(thread_of(sys), nullptr);
  EXPECT_EQ(thread_of(sys)->is_protected, 1);
  EXPECT_EQ(object_tree(TreeKind::Scripts).root->child_count, 2);
}

// Trace: a(5); b(1) goes before a; c(5) goes after a because equal keys follow; d(-3) goes first;
// e(1) follows b. That gives d,b,e,a,c. Setting d to 5 moves it after c, the last node with key 5.
TEST_F(Tree, EqualKeysGoAfterAndOrderKeyMoves) {
  ObjectNode* w0 = find_node(layers(), "W0", FindMode::GroupOnly);
  for (auto [name, key] : std::vector<std::pair<const char*, int64_t>>{
           {"a", 5}, {"b", 1}, {"c", 5}, {"d", -3}, {"e", 1}}) {
    ASSERT_NE(create_node(layers(), std::string("W0/") + name, false, key, TreeKind::Layers),
              nullptr);
  }
  EXPECT_EQ(names(w0), (std::vector<std::string>{"d", "b", "e", "a", "c"}));
  set_order_key(find_node(layers(), "W0/d"), 5);
  EXPECT_EQ(names(w0), (std::vector<std::string>{"b", "e", "a", "c", "d"}));
  // Both counts stay at 5 after the move, so re-keying neither adds nor drops a node.
  EXPECT_EQ(w0->child_count, 5);
  EXPECT_EQ(w0->index_count, 5);
}

// Many siblings with few distinct keys, created, moved and deleted in a mixed order, against a
// plain model: a list kept sorted by key with equal keys in arrival order.
TEST_F(Tree, ManySiblingsKeepTheModelOrder) {
  ObjectNode* w0 = find_node(layers(), "W0", FindMode::GroupOnly);
  std::vector<std::pair<int64_t, std::string>> model;
  // Inserts after every entry whose key is less than or equal to the new key, which is the tree's
  // rule that equal keys go after.
  auto place = [&](const std::string& name, int64_t key) {
    auto it = model.begin();
    while (it != model.end() && it->first <= key) ++it;
    model.insert(it, {key, name});
  };
  auto unplace = [&](const std::string& name) {
    for (auto it = model.begin(); it != model.end(); ++it)
      if (it->second == name) {
        model.erase(it);
        return;
      }
  };
  // A fixed seed makes the run repeatable. The shift drops the generator's low bits, which vary
  // poorly.
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 600; ++i) {
    std::string name = "n" + std::to_string(i);
    // Nine keys, -4 to 4, spread over 600 nodes, so ties are common.
    int64_t key = static_cast<int64_t>(next() % 9) - 4;
    ASSERT_NE(create_node(layers(), "W0/" + name, false, key, TreeKind::Layers), nullptr);
    place(name, key);
    if (i % 7 == 3) {
      // The victim may already have been deleted. The find_node guard keeps the model in step by
      // changing it only when the node exists.
      std::string victim = "n" + std::to_string(next() % (i + 1));
      if (ObjectNode* n = find_node(layers(), "W0/" + victim)) {
        delete_node(n);
        unplace(victim);
      }
    }
    if (i % 11 == 5) {
      std::string moved = "n" + std::to_string(next() % (i + 1));
      if (ObjectNode* n = find_node(layers(), "W0/" + moved)) {
        int64_t key2 = static_cast<int64_t>(next() % 9) - 4;
        // The model removes and re-places the moved name, so it lands after every node that
        // already has key2.
        set_order_key(n, key2);
        unplace(moved);
        place(moved, key2);
      }
    }
  }
  std::vector<std::string> expected;
  for (auto& [key, name] : model) expected.push_back(name);
  EXPECT_EQ(names(w0), expected);
  EXPECT_EQ(w0->child_count, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(w0->index_count, static_cast<int32_t>(expected.size()));
}

// A missing middle group fails with 100230. A node created with true accepts children. Deleting a
// group takes its children with it, and outside a walk nothing is left on the dead list.
TEST_F(Tree, CreateErrorsAndLookups) {
  EXPECT_EQ(create_node(layers(), "W0/missing/x", false, 0, TreeKind::Layers), nullptr);
  EXPECT_EQ(first_error_code(), 100230);
  EXPECT_NE(create_node(layers(), "W0/g", true, 0, TreeKind::Layers), nullptr);
  EXPECT_NE(create_node(layers(), "W0/g/x", false, 0, TreeKind::Layers), nullptr);
  EXPECT_NE(find_node(layers(), "W0/g/x"), nullptr);
  EXPECT_EQ(find_node(layers(), "W0/g/y"), nullptr);
  EXPECT_NE(find_node(layers(), "W0/g", FindMode::GroupOnly), nullptr);
  delete_node(find_node(layers(), "W0/g", FindMode::GroupOnly));
  EXPECT_EQ(find_node(layers(), "W0/g/x"), nullptr);
  EXPECT_EQ(dead_node_count(), 0u);
}

TEST_F(Tree, PayloadsAreDestroyedOnce) {
  // Static so the capture-free lambda can reach it, and reset because a static keeps its value
  // across runs.
  static int destroyed = 0;
  destroyed = 0;
  set_payload_destroy(TreeKind::Sounds, [](ObjectNode& n) {
    ++destroyed;
    delete static_cast<int*>(n.payload);
  });
  ObjectNode* g =
      create_node(object_tree(TreeKind::Sounds).root, "S0/g", true, 0, TreeKind::Sounds);
  for (int i = 0; i < 3; ++i) {
    ObjectNode* n = create_node(object_tree(TreeKind::Sounds).root, "S0/g/n" + std::to_string(i),
                                false, i, TreeKind::Sounds);
    n->payload = new int(i);
  }
  // Inside a walk, delete_node only marks the group dead: no payload is destroyed and one dead
  // node is counted.
  begin_tree_walk();
  delete_node(g);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(dead_node_count(), 1u);
  end_tree_walk();
  free_dead_nodes();
  // Three destroy calls, one for each child given a payload.
  EXPECT_EQ(destroyed, 3);
  // Cleared so no later test calls this callback.
  set_payload_destroy(TreeKind::Sounds, nullptr);
}

}  // namespace
}  // namespace zv
