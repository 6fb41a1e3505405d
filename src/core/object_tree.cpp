/*
 * Keeps four trees of named nodes, one per TreeKind, each with a nameless group as its root. Every
 * parent holds its children twice: in a doubly linked list ordered by order_key, where key_tops
 * maps each key to the top-most child holding it, and in a multimap from hash word to child for
 * exact lookups. Paths are first normalised against a base, then walked segment by segment. A
 * deleted subtree is unlinked and marked dead at once. free_dead_nodes frees it only when no walk
 * is open and the running check does not claim it.
 */
#include "core/object_tree.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>

#include "common/cp932.h"
#include "common/hash.h"
#include "core/error_codes.h"
#include "core/errors.h"

namespace zv {
namespace {

std::array<ObjectTree, kTreeCount> g_trees;
// Payload destructors, one per tree, set by set_payload_destroy. A tree without one only has its
// payload pointer cleared before the node is freed.
std::array<PayloadDestroy, kTreeCount> g_destroy{};
// Top nodes of deleted subtrees whose memory waits for free_dead_nodes().
std::vector<ObjectNode*> g_dead;
// Nesting count of begin_tree_walk and end_tree_walk; while it is above zero, deleted nodes are
// only queued.
int g_walk_depth = 0;
RunningCheck g_running_within = nullptr;

// Children are freed before their parent's payload and node; the recursion is as deep as the
// subtree.
void free_subtree(ObjectNode* node) {
  ObjectNode* c = node->first_child;
  while (c) {
    ObjectNode* next = c->next;
    free_subtree(c);
    c = next;
  }
  if (node->payload) {
    PayloadDestroy destroy = g_destroy[static_cast<int>(node->tree)];
    if (destroy) destroy(*node);
    node->payload = nullptr;
  }
  delete node;
}

void mark_dead(ObjectNode* node) {
  node->dead = true;
  for (ObjectNode* c = node->first_child; c; c = c->next) mark_dead(c);
}

void index_insert(ObjectNode* parent, ObjectNode* node) {
  // A multimap inserts at the end of the equal range, which keeps equal words in insertion order.
  parent->name_index.emplace(node->hash_word, node);
  parent->index_count = static_cast<int32_t>(parent->name_index.size());
}

void index_remove(ObjectNode* parent, ObjectNode* node) {
  auto& idx = parent->name_index;
  auto [it, end] = idx.equal_range(node->hash_word);
  for (; it != end; ++it) {
    if (it->second == node) {
      idx.erase(it);
      break;
    }
  }
  parent->index_count = static_cast<int32_t>(idx.size());
}

// Inserts into the child list after every sibling whose key is <= key: at the top when the key is
// not below the top child's, otherwise after the top-most sibling of the greatest key not above
// it (none: at the bottom).
void list_insert(ObjectNode* parent, ObjectNode* node) {
  const int64_t key = node->order_key;
  ObjectNode* after = parent->last_child;
  if (after && after->order_key > key) {
    // Example with keys 1,3,3,5 from first to last child: inserting key 3 finds upper_bound at 5,
    // steps back to key_tops[3] (the upper 3) and yields 1,3,3,3,5. Key 7 goes after the last
    // child. Key 0 hits begin and goes first.
    auto it = parent->key_tops.upper_bound(key);
    after = it == parent->key_tops.begin() ? nullptr : std::prev(it)->second;
  }
  node->parent = parent;
  node->prev = after;
  node->next = after ? after->next : parent->first_child;
  if (node->next) {
    node->next->prev = node;
  } else {
    parent->last_child = node;
  }
  if (after) {
    after->next = node;
  } else {
    parent->first_child = node;
  }
  // The new node sits above every sibling with its key, so it becomes that key's top entry.
  parent->key_tops[key] = node;
  ++parent->child_count;
}

// Unlinks from the sibling list; prev and next are kept so that a walk standing on a dead node
// can still step to the next lower sibling.
void list_remove(ObjectNode* node) {
  ObjectNode* parent = node->parent;
  auto top = parent->key_tops.find(node->order_key);
  if (top != parent->key_tops.end() && top->second == node) {
    // Equal keys are adjacent in the list, so only prev can inherit this key's top entry; with no
    // equal neighbour, the key leaves key_tops.
    if (node->prev && node->prev->order_key == node->order_key)
      top->second = node->prev;
    else
      parent->key_tops.erase(top);
  }
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    parent->first_child = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    parent->last_child = node->prev;
  }
  --parent->child_count;
}

bool names_equal(const ObjectNode* n, std::string_view name) {
  return n->name.size() == name.size() && n->name == name;
}

// A child by name among all children, comparing the 31-bit hash; groups only when asked.
ObjectNode* scan_children(const ObjectNode* parent, std::string_view name, uint32_t hash31,
                          bool groups_only) {
  // Walks from the first child to the last and returns the first match, so when a group and an
  // object share a name, the lower one in the list wins.
  for (ObjectNode* c = parent->first_child; c; c = c->next) {
    if ((c->hash_word & 0x7FFFFFFFu) != hash31) continue;
    if (groups_only && !c->is_group) continue;
    if (names_equal(c, name)) return c;
  }
  return nullptr;
}

ObjectNode* new_node(std::string_view name, bool is_group, int64_t key, TreeKind tree) {
  ObjectNode* n = new (std::nothrow) ObjectNode;
  if (!n) return nullptr;
  n->name.assign(name);
  n->hash_word = name_hash_word(name, is_group);
  n->is_group = is_group ? 1 : 0;
  n->order_key = key;
  n->tree = tree;
  return n;
}

// Splits off the next '/'-separated segment of path starting at pos.
std::string_view next_segment(std::string_view path, size_t& pos) {
  // Example: "a//b" yields "a", "" and "b". A trailing '/' ends the path without an extra empty
  // segment, because pos then equals the path size.
  size_t start = pos;
  size_t end = path.find('/', start);
  if (end == std::string_view::npos) end = path.size();
  pos = end < path.size() ? end + 1 : end;
  return path.substr(start, end - start);
}

bool contains_path_marks(std::string_view text) {
  for (size_t i = 0; i < text.size(); i += cp932_char_len(text, i)) {
    char c = text[i];
    if (c == '.' || c == '/' || c == ':') return true;
  }
  return false;
}

}  // namespace

void set_payload_destroy(TreeKind tree, PayloadDestroy destroy) {
  g_destroy[static_cast<int>(tree)] = destroy;
}

ObjectTree& object_tree(TreeKind tree) {
  return g_trees[static_cast<int>(tree)];
}

uint32_t name_hash_word(std::string_view name, bool is_group) {
  // Bit 31 holds the group flag, so a group and an object with the same name get different words,
  // and find_child tells them apart.
  return (murmur2(name) & 0x7FFFFFFFu) | (is_group ? 0x80000000u : 0u);
}

bool resolve_path(std::string_view text, std::string_view base, ResolvedPath& out,
                  bool allow_spaces) {
  // Text without '.', '/' or ':' is appended to base, so "pic" with base "W0" gives "W0/pic". A
  // leading ':' (with an optional '/') makes the rest absolute. Any other text is joined to base
  // after one leading '/' is dropped. Then "W0/a/../z" normalises to "W0/z".
  std::string joined;
  if (!contains_path_marks(text)) {
    if (!base.empty()) {
      joined.reserve(base.size() + 1 + text.size());
      joined.append(base).append("/");
    }
    joined.append(text);
  } else if (!text.empty() && text[0] == ':') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '/') text.remove_prefix(1);
    joined.assign(text);
  } else {
    if (!text.empty() && text[0] == '/') text.remove_prefix(1);
    joined.reserve(base.size() + 1 + text.size());
    joined.append(base).append("/").append(text);
  }
  out.is_group = !joined.empty() && joined.back() == '/';
  // Normalise segment by segment; segment_starts remembers where each kept segment begins.
  std::string result;
  result.reserve(joined.size());
  std::vector<size_t> starts;
  size_t pos = 0;
  while (pos < joined.size()) {
    std::string_view seg = next_segment(joined, pos);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!starts.empty()) {
        // A kept segment at position 0 has no '/' before it. A ".." with nothing kept is ignored,
        // so a path cannot climb above the root.
        result.resize(starts.back() == 0 ? 0 : starts.back() - 1);
        starts.pop_back();
      }
      continue;
    }
    if (!allow_spaces) {
      // Spaces are looked for per CP932 character; finding one reports kErrSpaceInPath with the
      // joined path and leaves out untouched.
      for (size_t i = 0; i < seg.size(); i += cp932_char_len(seg, i)) {
        if (seg[i] == ' ') {
          report(kErrSpaceInPath, true, {joined});
          return false;
        }
      }
    }
    if (!result.empty()) result.push_back('/');
    starts.push_back(result.size());
    result.append(seg);
  }
  out.path = std::move(result);
  return true;
}

ObjectNode* find_child(const ObjectNode* parent, std::string_view name, bool is_group) {
  if (!parent) return nullptr;
  auto [it, end] = parent->name_index.equal_range(name_hash_word(name, is_group));
  for (; it != end; ++it) {
    if (names_equal(it->second, name)) return it->second;
  }
  return nullptr;
}

ObjectNode* find_node(ObjectNode* root, std::string_view path, FindMode mode, bool is_group) {
  ObjectNode* cur = root;
  if (!cur || path.empty()) return cur;
  size_t pos = 0;
  while (cur) {
    std::string_view seg = next_segment(path, pos);
    bool last = pos >= path.size();
    if (!last) {
      // Intermediate segments match any kind; a missing one sets cur to null, which ends the loop
      // with nullptr.
      cur = scan_children(cur, seg, murmur2(seg) & 0x7FFFFFFFu, false);
      continue;
    }
    switch (mode) {
      // Exact goes through the index and so needs the right group flag; the other modes scan the
      // list.
      case FindMode::Exact:
        return find_child(cur, seg, is_group);
      case FindMode::GroupOnly:
        return scan_children(cur, seg, murmur2(seg) & 0x7FFFFFFFu, true);
      case FindMode::AnyKind:
        return scan_children(cur, seg, murmur2(seg) & 0x7FFFFFFFu, false);
    }
  }
  return nullptr;
}

ObjectNode* create_node(ObjectNode* root, std::string_view path, bool is_group, int64_t order_key,
                        TreeKind tree) {
  if (!root || path.empty()) {
    report(kErrEmptyPath, true);
    return nullptr;
  }
  ObjectNode* parent = root;
  size_t pos = 0;
  std::string_view seg = next_segment(path, pos);
  while (pos < path.size()) {
    ObjectNode* child = scan_children(parent, seg, murmur2(seg) & 0x7FFFFFFFu, false);
    if (!child) {
      report(kErrMissingParent, true, {seg});
      return nullptr;
    }
    parent = child;
    seg = next_segment(path, pos);
  }
  // Reached for input with an empty last segment, such as "/" or "a//"; paths from resolve_path
  // never have one.
  if (seg.empty()) {
    report(kErrEmptyPath, true);
    return nullptr;
  }
  // No check is made for an existing sibling of that name; the index keeps equal words in
  // insertion order.
  ObjectNode* node = new_node(seg, is_group, order_key, tree);
  if (!node) {
    report(kErrOutOfMemory, true);
    return nullptr;
  }
  index_insert(parent, node);
  list_insert(parent, node);
  return node;
}

void set_order_key(ObjectNode* node, int64_t key) {
  if (!node || !node->parent) {
    if (node) node->order_key = key;
    return;
  }
  // Reinserting makes the node the top-most child of its new key, even when the key is unchanged.
  list_remove(node);
  node->order_key = key;
  list_insert(node->parent, node);
}

void exchange_node_names(ObjectNode* a, ObjectNode* b) {
  if (!a || !b || a == b || !a->parent || !b->parent) return;
  ObjectNode* pa = a->parent;
  ObjectNode* pb = b->parent;
  // Nodes under different parents swap places as well as names, each keeping its order key. When
  // one parent lies inside the other node's subtree, moving would make a node its own ancestor, so
  // only the names change.
  const bool move = pa != pb && !node_within(pa, b) && !node_within(pb, a);
  index_remove(pa, a);
  index_remove(pb, b);
  if (move) {
    list_remove(a);
    list_remove(b);
  }
  std::swap(a->name, b->name);
  // The group bit stays with the node: only the name part of the word follows the name.
  a->hash_word = name_hash_word(a->name, a->is_group != 0);
  b->hash_word = name_hash_word(b->name, b->is_group != 0);
  if (move) {
    list_insert(pb, a);
    list_insert(pa, b);
  }
  index_insert(a->parent, a);
  index_insert(b->parent, b);
}

bool node_within(const ObjectNode* node, const ObjectNode* ancestor) {
  for (; node; node = node->parent) {
    if (node == ancestor) return true;
  }
  return false;
}

void delete_node(ObjectNode* node) {
  if (!node || node->dead) return;
  // A root is never unlinked: its children are deleted from the last one down, and the root itself
  // stays.
  if (!node->parent) {
    while (node->last_child) delete_node(node->last_child);
    return;
  }
  ObjectNode* parent = node->parent;
  index_remove(parent, node);
  list_remove(node);
  mark_dead(node);
  // From here the subtree is unreachable, but its memory stays in g_dead until free_dead_nodes
  // frees it.
  g_dead.push_back(node);
  // The running object's record must outlive its handler even when it deletes itself.
  if (g_walk_depth == 0) free_dead_nodes();
}

void set_running_check(RunningCheck check) {
  g_running_within = check;
}

void begin_tree_walk() {
  ++g_walk_depth;
}
void end_tree_walk() {
  if (g_walk_depth > 0) --g_walk_depth;
}

void free_dead_nodes() {
  if (g_walk_depth > 0) return;
  std::vector<ObjectNode*> dead;
  dead.swap(g_dead);
  for (ObjectNode* n : dead) {
    // The running object's record must outlive its handler even when it deletes itself.
    if (g_running_within && g_running_within(n)) {
      // Nodes that the running check claims wait in g_dead for a later call.
      g_dead.push_back(n);
    } else {
      free_subtree(n);
    }
  }
}

size_t dead_node_count() {
  return g_dead.size();
}

std::string node_path(const ObjectNode* node) {
  std::vector<const ObjectNode*> chain;
  for (; node && node->parent; node = node->parent) chain.push_back(node);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty()) out.push_back('/');
    out.append((*it)->name);
  }
  return out;
}

int create_object_roots() {
  destroy_object_trees();
  static const char* kBase[kTreeCount] = {"W0", "", "S0", "M0"};
  for (int i = 0; i < kTreeCount; ++i) {
    ObjectNode* root = new_node("", true, 0, static_cast<TreeKind>(i));
    if (!root) {
      report_plain(kErrOutOfMemory, true);
      return kErrOutOfMemory;
    }
    g_trees[i].root = root;
    g_trees[i].base_path = kBase[i];
  }
  ObjectNode* layers = g_trees[0].root;
  ObjectNode* scripts = g_trees[1].root;
  if (!create_node(layers, "W0", true, 1, TreeKind::Layers)) return first_error_code();
  if (!create_node(g_trees[2].root, "S0", true, 1, TreeKind::Sounds)) return first_error_code();
  if (!create_node(g_trees[3].root, "M0", true, 0, TreeKind::Menus)) return first_error_code();
  // The empty-named group cannot be created through a path; link it directly.
  ObjectNode* group = new_node("", true, 100, TreeKind::Scripts);
  if (!group) {
    report_plain(kErrOutOfMemory, true);
    return kErrOutOfMemory;
  }
  index_insert(scripts, group);
  // This group has key 100, the same as SYSTEM, so SYSTEM (inserted next) lands above it.
  list_insert(scripts, group);
  if (!create_node(scripts, "SYSTEM", false, 100, TreeKind::Scripts)) return first_error_code();
  return 0;
}

void destroy_object_trees() {
  for (auto& t : g_trees) {
    if (t.root) {
      // delete_node on a root only removes its children, so the root is marked and queued here.
      delete_node(t.root);
      g_dead.push_back(t.root);
      mark_dead(t.root);
      t.root = nullptr;
    }
  }
  int depth = g_walk_depth;
  // The depth is forced to zero so that the queue is freed now, then restored for any walk still
  // open.
  g_walk_depth = 0;
  free_dead_nodes();
  g_walk_depth = depth;
}

}  // namespace zv
