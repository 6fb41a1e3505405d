// The text commands as compiled scripts use them: message text in the buffers and their limits,
// printed values, the class buffer, the clearing when the writing thread runs again, FONT_SET
// operators and caps, FONT_GET's choice of answer, and the errors.
#include <string>
#include <vector>

#include "commands/text_commands.h"
#include "core/errors.h"
#include "script/zvs_run.h"
#include "text/font_list.h"
#include "text/glyphs.h"
#include "text/text_buffer.h"

namespace zv {
namespace {

// Fonts are started once for the suite. Each test resets the font slots and the text record, then
// registers the text commands.
class TextScript : public test::SourceRunTest {
 protected:
  static void SetUpTestSuite() { start_fonts(); }
  void SetUp() override {
    reset_font_slots();
    reset_text_record();
    test::set_extra_commands(register_text_commands);
  }
  void run_lines(const std::string& decl, const std::string& lines, int frames = 1) {
    run(decl + "label SYSTEM_START\n" + lines + "END_PROGRAM\n", frames);
  }
  // Copies by the stored length and count, so the buffers need no terminator.
  static std::string text() { return std::string(text_record().text, text_record().text_length); }
  static std::string classes() {
    return std::string(text_record().classes, text_record().class_count);
  }
};

TEST_F(TextScript, BuffersAndTheirLimits) {
  struct Case {
    std::string decl, lines;
    int error;
    std::string text, classes;
  };
  // Limits shown by the cases. 8190 single-byte characters fit, and one more gives 102000. A real
  // is printed with six decimals. Three hiragana become six CP932 bytes with class 2 each. A
  // literal text of 8000 bytes plus a printed value of 190 overflows. A printed value of 1025
  // characters gives 102030, while 1024 fits.
  const std::string a8190(8190, 'a');
  const std::vector<Case> cases = {
      {"", "> " + a8190 + "\nwait 1\n", 0, a8190, std::string(8190, '1') + "E"},
      {"", "> " + a8190 + "b\n", 102000, "", ""},
      {"int n = -12\nreal r = 1.5\n", "> {n}|{r}\nwait 1\n", 0, "-12|1.500000", "111111111111E"},
      // A tab and a half-width katakana in a printed value become spaces; in literal text they
      // stay.
      {"text t = \"a\\tb\xef\xbd\xb1\"\n", "> {t}\t\nwait 1\n", 0, "a b \t", "11111E"},
      {"", "> \xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\nwait 1\n", 0, "\x82\xa0\x82\xa2\x82\xa4",
       "222E"},
      {"", "> " + std::string(8000, 'x') + "{\"" + std::string(190, 'y') + "\"}\n", 102000, "", ""},
      {"text t\n", "loop 1025\nt += \"z\"\nend\n> {t}\n", 102030, "", ""},
      {"text t\n", "loop 1024\nt += \"z\"\nend\n> {t}\nwait 1\n", 0, std::string(1024, 'z'),
       std::string(1024, '1') + "E"},
  };
  for (const Case& c : cases) {
    reset_text_record();
    run_lines(c.decl, c.lines);
    EXPECT_EQ(first_error_code(), c.error) << c.lines.substr(0, 40);
    if (c.error) {
      // Only the case whose text starts with x keeps the 8000 bytes written before the printed
      // value overflowed. The other errors leave the buffer empty.
      EXPECT_EQ(text_record().text_length, c.error == 102000 && c.lines[2] == 'x' ? 8000 : 0);
      continue;
    }
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(classes(), c.classes);
    // Calls the fixture's TearDown between cases, as at the end of a test.
    TearDown();
  }
}

// Another thread sees the whole block after TEXT_END; the writer clears it when it runs again.
TEST_F(TextScript, OtherThreadsReadTheBlockUntilTheWriterRunsAgain) {
  // seen, seen_classes and after are declared first, so they are read as text variables 1000, 1001
  // and 1002. The writer reads after only when it runs again after the message, so it sees an
  // already cleared buffer.
  run(R"(text seen = ""
text seen_classes = ""
text after = "unset"
int length = 0
label SYSTEM_START
THREAD_START path="window" label="window" order=1
> あa
after = $text_buffer
wait 1
END_PROGRAM
label window
if $text_classes != "" && seen == ""
  seen = $text_buffer
  seen_classes = $text_classes
end
wait 1
goto window
)",
      4);
  expect_ok();
  EXPECT_EQ(test::text_var(1000),
            "\x82\xa0"
            "a");
  EXPECT_EQ(test::text_var(1001), "21E");
  EXPECT_EQ(test::text_var(1002), "");
}

TEST_F(TextScript, WritesToTheBuffersSetLengthAndCount) {
  // Assigning the buffers sets their length and count, and the message then appends to them: xyz
  // plus b, and 11 plus 1 plus E.
  run_lines("", "$text_buffer = \"xyz\"\n$text_classes = \"11\"\n> b\nwait 1\n");
  expect_ok();
  EXPECT_EQ(text(), "xyzb");
  EXPECT_EQ(classes(), "111E");
}

// The default size is 20 and a size stays in 0..256: 20+250 gives 256, 20-30 gives 0, and /=0
// leaves 20. A slot=3 change touches only slot 3, and the record keeps slot 0's size. The current
// slot stays 0 afterwards.
TEST_F(TextScript, FontSetOperatorsAndCaps) {
  struct Case {
    std::string lines;
    int slot0_size, slot3_size, record_size;
  };
  const Case cases[] = {
      {"FONT_SET size+=250\n", 256, 20, 256},    {"FONT_SET size-=30\n", 0, 20, 0},
      {"FONT_SET size*=2\n", 40, 20, 40},        {"FONT_SET size/=0\n", 20, 20, 20},
      {"FONT_SET slot=3 size=30\n", 20, 30, 20}, {"FONT_SET slot=3 size+=5\n", 20, 25, 20},
  };
  for (const Case& c : cases) {
    reset_font_slots();
    reset_text_record();
    run_lines("int big = 300\n", c.lines);
    expect_ok();
    EXPECT_EQ(font_slot(0).size, c.slot0_size) << c.lines;
    EXPECT_EQ(font_slot(3).size, c.slot3_size) << c.lines;
    EXPECT_EQ(text_record().font.size, c.record_size) << c.lines;
    EXPECT_EQ(current_font_slot(), 0);
    TearDown();
  }
}

// With several questions, only the first is answered: size count gives 20. An unset colour2 reads
// -1. A double-byte character advances 20 at size 20 and A advances 10. With no character the
// advance is 0. A face given in UTF-8 is matched by its CP932 form, and the answer is its list
// index plus one.
TEST_F(TextScript, FontGetAnswersTheFirstGivenQuestion) {
  const std::string ms_gothic =
      "\xef\xbc\xad\xef\xbc\xb3 \xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf";
  // Read from the running font list, so the expected count matches whatever fonts were loaded.
  const int64_t count = static_cast<int64_t>(font_list().size());
  struct Case {
    std::string lines;
    int64_t value;
  };
  const Case cases[] = {
      {"FONT_GET count target=&n\n", count},
      {"FONT_GET size count target=&n\n", 20},
      {"FONT_SET colour2=0x123456\nFONT_GET colour2 target=&n\n", 0x123456},
      {"FONT_GET colour2 target=&n\n", -1},
      {"FONT_GET non_japanese_zero count target=&n\n", count},
      {"FONT_GET char=\"\xe3\x81\x82\" advance target=&n\n", 20},  // fixed pitch, double byte
      {"FONT_GET char=\"A\" advance target=&n\n", 10},
      {"FONT_GET advance target=&n\n", 0},
      {"FONT_SET face=\"" + ms_gothic + "\"\nFONT_GET face target=&n\n",
       find_font("\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e") + 1},
      {"FONT_GET font=1 non_japanese target=&n\n", font_list()[0].non_japanese},
      {"FONT_GET non_japanese target=&n\n", 0},  // the current font: a Japanese one
      {"FONT_GET target=&n\n", 0},
  };
  for (const Case& c : cases) {
    reset_font_slots();
    reset_text_record();
    run_lines("int n = 99\n", c.lines);
    expect_ok();
    // n is the first declared variable, so it is read as int_var 1000. It starts at 99, so a
    // command that wrote nothing would show.
    EXPECT_EQ(test::int_var(1000), c.value) << c.lines;
    TearDown();
  }
}

// Font 0 and font count+1 give different codes, and count+1 fails the same way for FONT_SET and
// FONT_GET. size=big (300) is refused, even though size+=250 is clamped to 256.
TEST_F(TextScript, FontNumbersAndSlotsOutOfRangeAreReported) {
  const std::string count = std::to_string(font_list().size() + 1);
  const struct {
    std::string lines;
    int error;
  } cases[] = {
      {"FONT_SET font=0\n", 101010},
      {"FONT_SET font=" + count + "\n", 101240},
      {"FONT_GET font=" + count + " face target=&t\n", 101240},
      {"FONT_SET slot=8 size=3\n", 101000},
      {"FONT_SET size=big\n", 101000},  // the size's range check: set values stay drawable
  };
  for (const auto& c : cases) {
    run_lines("text t\nint big = 300\n", c.lines);
    EXPECT_EQ(first_error_code(), c.error) << c.lines;
    TearDown();
  }
  // After all the refused commands, slot 0 still has its default size of 20.
  EXPECT_EQ(font_slot(0).size, 20);
}

}  // namespace
}  // namespace zv
