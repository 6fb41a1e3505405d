// The four trees of named objects (layers, script objects, sounds, menus). Every node has a CP932
// name with a 31-bit hash and a group bit, children kept in ascending order-key order, a name
// index for lookups, and a payload whose kind the tree decides. Payloads are freed through the
// destroy routine registered for their tree, so each subsystem owns its own records.
//
// Deleting a node unlinks it at once (lookups no longer see it). While a scheduler walk is in
// progress, or while the node's subtree holds the running script object, the memory is kept and
// the subtree is only marked dead; free_dead_nodes() releases it once nothing can point at it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

enum class TreeKind : uint8_t { Layers = 0, Scripts = 1, Sounds = 2, Menus = 3 };
constexpr int kTreeCount = 4;

struct ObjectNode;

struct ObjectNode {
  ObjectNode* first_child = nullptr;  // bottom: drawn first, run last
  ObjectNode* last_child = nullptr;   // top
  ObjectNode* prev = nullptr;
  ObjectNode* next = nullptr;
  ObjectNode* parent = nullptr;
  std::string name;  // last path segment, CP932
  // Bit 31: group flag; bits 0-30: MurmurHash2 of the name.
  uint32_t hash_word = 0;
  // Children by hash_word (equal words in insertion order).
  std::multimap<uint32_t, ObjectNode*> name_index;
  // The top-most child of every order key the children use, so that an insertion below the top
  // finds its place without walking the list.
  std::map<int64_t, ObjectNode*> key_tops;
  int32_t index_count = 0;
  int32_t child_count = 0;
  int64_t order_key = 0;
  uint8_t is_group = 0;
  TreeKind tree = TreeKind::Layers;
  // Set when the node (or an ancestor) was deleted; its memory waits for free_dead_nodes().
  bool dead = false;
  void* payload = nullptr;
};

// Frees a node's payload (called once per node, children before parents).
using PayloadDestroy = void (*)(ObjectNode& node);
void set_payload_destroy(TreeKind tree, PayloadDestroy destroy);

struct ObjectTree {
  ObjectNode* root = nullptr;
  std::string base_path;  // CP932, used for relative names
};
ObjectTree& object_tree(TreeKind tree);

// Creates the four roots and the nodes below them that exist from start-up ("W0", the script
// group and "SYSTEM", "S0", "M0"). Returns 0 on success, else the reported error code.
int create_object_roots();
// Deletes every node of every tree (shutdown, tests) and frees dead nodes.
void destroy_object_trees();

uint32_t name_hash_word(std::string_view name, bool is_group);

struct ResolvedPath {
  std::string path;  // from the tree's root, segments joined by '/', no leading or trailing '/'
  bool is_group = false;
};

// Turns a script's object path into a path from the root. A leading ':' makes it absolute;
// otherwise it is relative to `base`. "." segments are dropped, ".." removes the previous
// segment (at the root it stays at the root), repeated '/' collapse, a trailing '/' names a group.
// A space inside a segment is error 100242 (reported; returns false) unless allowed.
bool resolve_path(std::string_view text, std::string_view base, ResolvedPath& out,
                  bool allow_spaces = false);

enum class FindMode : uint8_t {
  Exact = 0,      // last segment through the name index, group bit must match
  GroupOnly = 1,  // last segment among the children that are groups
  AnyKind = 2,    // last segment among all children, group flag ignored
};
// Looks up a resolved path below root; nullptr when a segment is missing. An empty path names
// the root itself.
ObjectNode* find_node(ObjectNode* root, std::string_view path, FindMode mode = FindMode::Exact,
                      bool is_group = false);
// The child of parent named `name` (exact group bit), through the name index.
ObjectNode* find_child(const ObjectNode* parent, std::string_view name, bool is_group);

// Creates a node at a resolved path. Errors (reported, nullptr returned): an empty path 900020,
// a missing parent segment 100230 with that segment, memory 100010.
ObjectNode* create_node(ObjectNode* root, std::string_view path, bool is_group, int64_t order_key,
                        TreeKind tree);

// Keeps the sibling order after a key change; equal keys go after the existing ones.
void set_order_key(ObjectNode* node, int64_t key);

// The two nodes exchange their names (with the name hashes of the lookup index) and, when their
// parents differ, their parents, so that each path now finds the other node with everything it
// holds; order keys stay with the nodes. When one node lies within the other only the names are
// exchanged (moving would make a cycle). Roots and a node with itself are left alone.
void exchange_node_names(ObjectNode* a, ObjectNode* b);

// Unlinks the node and frees (or, during a walk, marks dead) it with its subtree and payloads.
// Deleting a root only clears its children.
void delete_node(ObjectNode* node);

// True when `node` is `ancestor` or lies below it.
bool node_within(const ObjectNode* node, const ObjectNode* ancestor);

// Whether the running script object lies within a subtree: its record must outlive the handler
// that deletes it. The script machine installs this; without it nothing counts as running.
using RunningCheck = bool (*)(const ObjectNode* subtree);
void set_running_check(RunningCheck check);

// Walk bracket used by the scheduler: nodes deleted inside it are freed by free_dead_nodes().
void begin_tree_walk();
void end_tree_walk();
void free_dead_nodes();
// Number of nodes waiting to be freed (tests).
size_t dead_node_count();

// The full path of a node from its tree's root (segments joined by '/').
std::string node_path(const ObjectNode* node);

}  // namespace zv
