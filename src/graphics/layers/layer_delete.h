// Deleting layer objects. Every command that removes a layer node goes through here, so that
// whatever holds on to a layer (a window showing it, a movie drawing into it) hears of it once,
// before the tree lets go of the node.
#pragma once

namespace zv {

struct ObjectNode;

// Told about each node of a deleted subtree, children before their parent, while the node and
// its layer still exist.
using LayerDeleteHook = void (*)(ObjectNode* node);
// Registers a hook (up to 8; registering one twice keeps one).
void add_layer_delete_hook(LayerDeleteHook hook);
void remove_layer_delete_hook(LayerDeleteHook hook);

// Marks the node's area changed, tells the hooks, and deletes the node with its subtree: each
// node releases its layer (release_layer), which detaches displayed layers from their windows
// and frees a layer with its last user. Nodes without a parent are left alone.
void delete_layer_object(ObjectNode* node);

}  // namespace zv
