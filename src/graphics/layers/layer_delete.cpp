/*
 * Keeps up to eight deletion hooks and deletes layer nodes in a fixed order. Damage is recorded
 * first, while the node's area and position can still be read. Every hook then hears of each node
 * of the subtree, children first. Only after that does the tree delete the node.
 */
#include "graphics/layers/layer_delete.h"

#include <algorithm>
#include <array>

#include "core/object_tree.h"
#include "graphics/layers/layer.h"

namespace zv {
namespace {

std::array<LayerDeleteHook, 8> g_hooks{};

void tell_hooks(ObjectNode* node) {
  for (ObjectNode* c = node->first_child; c; c = c->next) tell_hooks(c);
  for (LayerDeleteHook hook : g_hooks) {
    if (hook) hook(node);
  }
}

}  // namespace

void add_layer_delete_hook(LayerDeleteHook hook) {
  // Null and duplicate hooks are ignored. With every slot taken, the hook is dropped.
  if (!hook || std::find(g_hooks.begin(), g_hooks.end(), hook) != g_hooks.end()) return;
  auto free_slot = std::find(g_hooks.begin(), g_hooks.end(), nullptr);
  if (free_slot != g_hooks.end()) *free_slot = hook;
}

void remove_layer_delete_hook(LayerDeleteHook hook) {
  // Every slot holding the hook is cleared.
  std::replace(g_hooks.begin(), g_hooks.end(), hook, LayerDeleteHook{nullptr});
}

void delete_layer_object(ObjectNode* node) {
  // Null nodes, the root, and nodes already marked dead are skipped, so a second delete does
  // nothing.
  if (!node || !node->parent || node->dead) return;
  // A group's own area may be empty (a pass-through group): what its children show is damage too.
  if (node->is_group) mark_group_changed(node);
  mark_layer_changed(node);
  tell_hooks(node);
  delete_node(node);
}

}  // namespace zv
