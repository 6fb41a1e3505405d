// Character players through the test driver: a file becomes a player in a slot; the player goes
// when its layer's picture is replaced, when the layer is deleted, and when the slot table is
// full; a long pause advances by one short frame; EMOTE's arguments reach the player, and its
// array arguments must be a text array and a number array.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/emote_commands.h"
#include "commands/layer_commands.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/decode/layer_image_folder.h"
#include "graphics/layers/layer.h"
#include "movie/emote.h"
#include "platform/shared_library.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The test driver's character file: "FAKE", width, height, BGRA texels.
std::string fake_character(int w, int h) {
  // Width and height are single bytes, so each must be 0..255. Every texel is the same opaque
  // colour, with bytes 0x10, 0x20 and 0x30 in BGRA order.
  std::string bytes = "FAKE";
  bytes += static_cast<char>(w);
  bytes += static_cast<char>(h);
  for (int i = 0; i < w * h; ++i) bytes += std::string{'\x10', '\x20', '\x30', '\xFF'};
  return bytes;
}

// Handed to test::set_extra_commands so that each run binds both the layer commands and the emote
// commands.
void register_layer_and_emote_commands() {
  register_layer_commands();
  register_emote_commands();
}

class EmoteScript : public test::SourceRunTest {
 protected:
  // Writes a valid 2 x 2 character and a file the driver rejects for lacking the FAKE header. It
  // then opens the driver itself so its fake_* entries can be called; this handle stays open until
  // TearDownTestSuite, past each test's unload_emote_library.
  static void SetUpTestSuite() {
    dir = test::open_layer_image_folder("zv_emote_script");
    std::ofstream(dir / "chara.psb", std::ios::binary) << fake_character(2, 2);
    std::ofstream(dir / "broken.psb", std::ios::binary) << "NOT A CHARACTER";
    std::string error;
    ASSERT_TRUE(platform::open_shared_library(ZV_FAKE_EMOTE, fake, error)) << error;
  }
  static void TearDownTestSuite() {
    platform::close_shared_library(fake);
    test::close_layer_image_folder(dir);
  }
  void SetUp() override {
    install_layer_payloads();
    install_emote_hooks();
    test::set_extra_commands(register_layer_and_emote_commands);
    // Every test loads the driver through the engine and creates a driver object before any script
    // runs, and stops if either step fails.
    ASSERT_EQ(load_emote_library(ZV_FAKE_EMOTE), 0);
    ASSERT_EQ(create_emote_driver(&device), 0);
  }
  void TearDown() override {
    // The base teardown runs first and the library is unloaded after it; only then must every
    // player be gone.
    test::SourceRunTest::TearDown();
    unload_emote_library();
    EXPECT_EQ(live_players(), 0) << "every player is freed by the end";
  }
  template <typename Fn>
  static Fn entry(const char* name) {
    return reinterpret_cast<Fn>(platform::shared_library_symbol(fake, name));
  }
  static int live_players() { return entry<int (*)()>("fake_live_players")(); }
  static Layer* layer(const std::string& path) {
    return node_layer(find_node(object_tree(TreeKind::Layers).root, path, FindMode::Exact, false));
  }
  void run_lines(const std::string& lines) {
    // Wraps the lines so they run from SYSTEM_START and then end the program.
    run("label SYSTEM_START\n" + lines + "END_PROGRAM\n");
  }

  static inline fs::path dir;
  static inline platform::SharedLibrary fake;
  ZvEmoteDevice device{};
};

TEST_F(EmoteScript, APlayerLivesUntilItsPictureIsReplacedOrItsLayerDeleted) {
  // Layer c gets a character and then a plain picture, while d keeps its character.
  run_lines(
      "LAYER_IMAGE path=\"c\" number=1 file=\"chara.psb\"\n"
      "LAYER_IMAGE path=\"d\" number=1 file=\"chara.psb\"\n"
      "LAYER_IMAGE path=\"c\" number=1 file=\"a4\"\n");
  expect_ok();
  ASSERT_NE(layer("W0/c.1"), nullptr);
  // Replacing the picture frees c's player and sets tex_mode back to 0, while d's player gives
  // tex_mode 2.
  EXPECT_EQ(layer("W0/c.1")->emote_player, nullptr);
  EXPECT_EQ(layer("W0/c.1")->tex_mode, 0);
  ASSERT_NE(layer("W0/d.1"), nullptr);
  EXPECT_NE(layer("W0/d.1")->emote_player, nullptr);
  EXPECT_EQ(layer("W0/d.1")->tex_mode, 2);
  EXPECT_EQ(live_players(), 1);
  EXPECT_EQ(emote_player_count(), 1);

  // Deleting d's node and then running free_dead_nodes must free its player in both the driver and
  // the engine's slot table.
  delete_node(find_node(object_tree(TreeKind::Layers).root, "W0/d.1"));
  free_dead_nodes();
  EXPECT_EQ(live_players(), 0);
  EXPECT_EQ(emote_player_count(), 0);
}

TEST_F(EmoteScript, AFullSlotTableFreesThePlayerItCouldNotKeep) {
  // Loads chara.psb into 129 layers, numbered 0 to 128.
  run_lines(
      "int i = 0\nloop\n  if i == 129\n    break\n  end\n"
      "  LAYER_IMAGE path=\"c\" number=i file=\"chara.psb\"\n  i += 1\nend\n");
  // The table must be full and the last layer must have no player. The driver holds no more
  // players than there are slots, so the player it made for the refused load was freed.
  EXPECT_EQ(emote_player_count(), kEmoteSlots);
  EXPECT_EQ(live_players(), kEmoteSlots);
  ASSERT_NE(layer("W0/c.128"), nullptr);
  EXPECT_EQ(layer("W0/c.128")->emote_player, nullptr);
  EXPECT_EQ(layer("W0/c.128")->tex_mode, 0);
  EXPECT_TRUE(engine().stop_requested) << "the failed load ends the run";
}

TEST_F(EmoteScript, AFileTheDriverRefusesFailsTheLoad) {
  // broken.psb lacks the FAKE header, so the driver hands back no player, and the layer still
  // exists without one.
  run_lines("LAYER_IMAGE path=\"c\" number=1 file=\"broken.psb\"\n");
  ASSERT_NE(layer("W0/c.1"), nullptr);
  EXPECT_EQ(layer("W0/c.1")->emote_player, nullptr);
  EXPECT_EQ(live_players(), 0);
  EXPECT_TRUE(engine().stop_requested);
}

TEST_F(EmoteScript, PlayersAdvanceByTheLastFrameAndBy16MsAfterALongPause) {
  run_lines("LAYER_IMAGE path=\"c\" number=1 file=\"chara.psb\"\n");
  auto advanced = entry<float (*)()>("fake_last_advanced");
  // A 100 ms frame is 100 x 60 / 1000 = 6 sixtieths.
  emote_note_frame_time(100);
  emote_advance_pending();
  EXPECT_FLOAT_EQ(advanced(), 6.0f);
  emote_advance_pending();  // nothing pending any more
  EXPECT_FLOAT_EQ(advanced(), 6.0f);
  // A 10500 ms frame is treated as a long pause, so the step is 16 ms, or 0.96 sixtieths: 6 + 0.96
  // = 6.96.
  emote_note_frame_time(10500);
  emote_advance_pending();
  EXPECT_FLOAT_EQ(advanced(), 6.96f);
}

TEST_F(EmoteScript, EmoteArgumentsReachThePlayer) {
  run_lines(
      "text names[3]\nreal values[3]\n"
      "names[0] = \"eye\"\nnames[1] = \"mouth\"\nnames[2] = \"hand\"\n"
      "values[0] = 1.5\nvalues[1] = 2\nvalues[2] = -0.25\n"
      "LAYER_IMAGE path=\"c\" number=1 file=\"chara.psb\"\n"
      "EMOTE path=\"c\" number=1 value1=5000 value3=2500 transform=1 name=\"wave\" "
      "name_mode=1 names=&names[] values=&values[] pairs=1000 time=100\n");
  expect_ok();
  // value1=5000 reaches the player as 0.5 and value3=2500 as 0.25, so script values are divided by
  // 10000.
  EXPECT_FLOAT_EQ(entry<float (*)(int)>("fake_last_value")(0), 0.5f);
  EXPECT_FLOAT_EQ(entry<float (*)(int)>("fake_last_value")(1), 0.5f);  // as loaded
  EXPECT_FLOAT_EQ(entry<float (*)(int)>("fake_last_value")(2), 0.25f);
  EXPECT_EQ(entry<int (*)()>("fake_last_transforms")(), 1);
  // name_mode=1 plays through the main-motion entry, which the driver records with a "main:"
  // prefix.
  EXPECT_STREQ(entry<const char* (*)()>("fake_last_motion")(), "main:wave");
  // Three pairs, though 1000 were asked for; time in sixtieths (100 ms = 6).
  EXPECT_STREQ(entry<const char* (*)()>("fake_last_variables")(),
               "eye=150@600;mouth=200@600;hand=-25@600;");
}

TEST_F(EmoteScript, EmoteArraysOfTheWrongKindAreRefused) {
  struct Case {
    const char* arrays;
  };
  // Each case puts one array where the other kind belongs: numbers in place of names, or text in
  // place of values.
  for (const Case& c :
       {Case{"names=&values[] values=&values[]"}, Case{"names=&names[] values=&names[]"}}) {
    run_lines(
        "text names[2]\nreal values[2]\n"
        "LAYER_IMAGE path=\"c\" number=1 file=\"chara.psb\"\n"
        "EMOTE path=\"c\" number=1 pairs=2 " +
        std::string(c.arrays) + "\n");
    // A refused EMOTE sends no variables to the player.
    EXPECT_EQ(first_error_code(), kErrTextTarget) << c.arrays;
    EXPECT_STREQ(entry<const char* (*)()>("fake_last_variables")(), "") << c.arrays;
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Without a driver (the default): animation files keep their 2 x 2 stand-in, EMOTE calls
// nothing, ENGINE_INFO says no player library is loaded, and a driver path that is not absolute
// is refused.
class EmoteNotAvailable : public test::SourceRunTest {
 protected:
  static void SetUpTestSuite() {
    dir = test::open_layer_image_folder("zv_emote_absent");
    std::ofstream(dir / "chara.psb", std::ios::binary) << fake_character(2, 2);
  }
  static void TearDownTestSuite() { test::close_layer_image_folder(dir); }
  void SetUp() override {
    install_layer_payloads();
    install_emote_hooks();
    // Unloads any driver a previous test left loaded, so these tests run without one.
    unload_emote_library();
    test::set_extra_commands(register_layer_and_emote_commands);
  }
  static inline fs::path dir;
};

TEST_F(EmoteNotAvailable, CharactersStayStandInsAndEmoteDoesNothing) {
  // loaded starts at 7, so reading back 0 shows that ENGINE_INFO wrote it.
  run("int loaded = 7\nlabel SYSTEM_START\n"
      "LAYER_IMAGE path=\"c\" number=1 file=\"chara.psb\"\n"
      "EMOTE path=\"c\" number=1 value1=5000 name=\"wave\" name_mode=1\n"
      "ENGINE_INFO emote_loaded target=loaded\nEND_PROGRAM\n");
  expect_ok();
  Layer* l = node_layer(find_node(object_tree(TreeKind::Layers).root, "W0/c.1"));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->image.width, 2);
  EXPECT_EQ(l->image.height, 2);
  EXPECT_EQ(l->tex_mode, 0);
  EXPECT_EQ(l->emote_player, nullptr);
  EXPECT_EQ(test::int_var(1000), 0);
  EXPECT_FALSE(emote_available());
}

TEST_F(EmoteNotAvailable, OnlyAnAbsoluteDriverPathIsOpened) {
  // Two relative paths and one absolute path that does not exist each return 1.
  for (const char* path : {"fake_emote_driver.so", "./lib/driver.so", "/nonexistent/driver.so"})
    EXPECT_EQ(load_emote_library(path), 1) << path;
  EXPECT_FALSE(emote_available());
  ASSERT_EQ(load_emote_library(ZV_FAKE_EMOTE), 0);
  EXPECT_TRUE(emote_available());
  unload_emote_library();
}

}  // namespace
}  // namespace zv
