// Decoder tests start with the codec components loaded, no report kept and no message shown.
#pragma once

#include <gtest/gtest.h>

#include "core/engine_state.h"
#include "core/errors.h"
#include "graphics/decode/picture.h"
#include "storage/codecs.h"

namespace zv::test {

class DecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    load_components();
    reset_error_state();
    set_error_presenter([](int, const std::string&) {});
    clear_picture_message();
    engine().stop_requested.store(false);
  }
};

}  // namespace zv::test
