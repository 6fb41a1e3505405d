// The request queue with a sound thread that has ended: a waited-for request does not hang, and
// a full queue refuses the new request while keeping every older one.
#include <gtest/gtest.h>

#include <mutex>

#include "core/engine_state.h"
#include "core/object_tree.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace zv::sound {
namespace {

TEST(SoundQueue, AnEndedThreadNeitherHangsAWaitNorLosesOlderRequests) {
  ASSERT_EQ(create_object_roots(), 0);
  engine().stop_requested = false;
  ASSERT_EQ(start_sound_system(SoundStartOptions{}), 0);  // no device here: the thread's own clock
  ObjectNode* node = nullptr;
  {
    std::lock_guard lock(engine_lock());
    node = create_node(object_tree(TreeKind::Sounds).root, "S0/q", false, 0, TreeKind::Sounds);
    ASSERT_TRUE(ensure_record(node));
  }
  request_stop();
  for (int i = 0; i < 5000; ++i) {
    std::lock_guard lock(engine_lock());
    if (engine().sound_thread_state == 1) break;
    platform::sleep_ms(1);
  }
  EXPECT_TRUE(post(node, kOpPlay, 0, true));  // returns although nothing will run it
  for (int i = 2; i < static_cast<int>(kQueueSlots); ++i) {
    ASSERT_TRUE(post(node, kOpSetVolume, i)) << i;
  }
  EXPECT_FALSE(post(node, kOpSetVolume, 5000));
  run_sound_turn();  // drains what was stored
  {
    std::lock_guard lock(engine_lock());
    EXPECT_EQ(record_of(node)->volume, static_cast<int>(kQueueSlots) - 1);
  }
  EXPECT_TRUE(post(node, kOpSetVolume, 7));  // room again
  stop_sound_system();
  engine().stop_requested = false;
  destroy_object_trees();
}

}  // namespace
}  // namespace zv::sound
