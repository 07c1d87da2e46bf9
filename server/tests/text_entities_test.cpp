// Tests of reading text back from entity files: ICU decoding by each
// entity's encoding, byte offsets mapped to unit indexes, ranges that start
// inside a character, and the failure codes.
#include "server/text_entities.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "server/include/nuvro_owned_error.h"
#include "server/nuvro_error.h"
#include "server/server_context.h"
#include "server/tests/test_support.h"

namespace server {
namespace {

using testing::ScratchDir;

// A corpus directory whose texts lie in "texts", opened as far as the
// parameter file.
class EntityFiles {
 public:
  // Only the parameter file is written and read here, no index. That is enough for ReadText, which
  // takes from the context just the parameters it needs to turn an entity's relative path into a
  // file under "texts".
  EntityFiles() {
    testing::writeUtf16Lines(dir_ / "corpus_parameters.xml",
                             {u"<corpus_parameters>", u"<parameter name=\"textpath\">texts</parameter>",
                              u"</corpus_parameters>"});
    std::filesystem::create_directories(dir_ / "texts");
    const std::string params = (dir_ / "corpus_parameters.xml").string();
    const CNuvroIParameters p{params.c_str(), nullptr, nullptr, "", ""};
    context_.Setup(p);
    EXPECT_TRUE(context_.parameters().Read(platform::utf8ToUtf16(params), context_));
  }
  void write(const char* name, std::string_view bytes) { testing::writeBytes(dir_ / "texts" / name, bytes); }
  const ServerContext& context() const { return context_; }

 private:
  // Declared before the context so that it is destroyed after it: members go in reverse order, and
  // the directory is removed last.
  ScratchDir dir_;
  ServerContext context_;
};

// Sets only what reading needs, a path relative to the text directory and an encoding name; the
// other fields keep their defaults.
CTextEntities::Entity entity(const char16_t* path, const char16_t* encoding) {
  CTextEntities::Entity e;
  e.path = path;
  e.encoding = encoding;
  return e;
}

// Runs f and gives the code of the error it throws, or -1 when it returns normally, in which case
// message is left as it was. Errors are thrown as pointers, so the caught one is handed to
// OwnedError, and code and message are copied out before that goes out of scope.
int codeOf(const std::function<void()>& f, std::u16string* message = nullptr) {
  try {
    f();
  } catch (CNuvroIError* thrown) {
    const OwnedError e(thrown);
    const int code = e->getCode();
    if (message != nullptr) *message = e->getMessage();
    return code;
  }
  return -1;
}

TEST(TextEntitiesTest, DecodesEachEncodingAndMapsOffsets) {
  EntityFiles files;
  // "Grüße 😀!" in three encodings; entities 0 and 1 are the header and the
  // bibliography, so the texts are 2 and up.
  const std::u16string text = u"Gr\u00fc\u00dfe \U0001F600!";
  files.write("u8.xml", platform::utf16ToUtf8(text));
  // The literal is split after \xdf because a hex escape takes every hex digit that follows, and
  // the e would become part of it. The emoji has no ISO-8859-1 byte, so a question mark stands in
  // its place.
  files.write("l1.xml", "Gr\xfc\xdf" "e ?!");
  std::string u16 = "\xFF\xFE";
  // Low byte first, to match the mark. The emoji is a surrogate pair and so takes four bytes here,
  // as it does in UTF-8.
  for (char16_t c : text) {
    u16.push_back(static_cast<char>(c & 0xFF));
    u16.push_back(static_cast<char>(c >> 8));
  }
  files.write("u16.xml", u16);
  CTextEntities entities({{}, {}, entity(u"u8.xml", u"UTF-8"), entity(u"l1.xml", u"ISO-8859-1"),
                          entity(u"u16.xml", u"UTF-16LE"), entity(u"u16.xml", u"UTF-16")});
  struct Case {
    const char* why;
    std::int32_t entity;
    std::int64_t offset, length, start, end;
    std::u16string text;
    std::int64_t unitStart, unitEnd;
  };
  // In the UTF-8 file G and r are bytes 0 and 1, ü is 2-3, ß 4-5, e 6, the space 7, the emoji 8-11
  // and the exclamation mark 12. Bytes 2 to 6 thus cover ü and ß, which are units 2 to 4. Start
  // and end count from the offset, not from the start of the file.
  const Case cases[] = {
      {"UTF-8: the two-byte ü counts once", 2, 0, 13, 2, 6, text, 2, 4},
      {"UTF-8 from the middle of ü: the stray byte is one replaced unit", 2, 3, 4, 0, 1, u"\ufffd\u00dfe", 0, 1},
      {"UTF-8: the four-byte emoji is two units, its end maps past both", 2, 8, 5, 0, 4, u"\U0001F600!", 0, 2},
      {"an end past the last unit's bytes maps to the unit count", 2, 0, 3, 0, 9, u"Gr\ufffd", 0, 3},
      {"ISO-8859-1: one unit per byte", 3, 2, 3, 1, 2, u"\u00fc\u00dfe", 1, 2},
      {"UTF-16LE from a byte offset after the mark", 4, 2, 8, 2, 6, u"Gr\u00fc\u00df", 1, 3},
      {"UTF-16 whose byte order only the mark tells: read from the file's start", 5, 6, 4, 0, 2, u"\u00fc\u00df", 0, 1},
  };
  for (const Case& c : cases) {
    // Copies, because ReadText takes both by reference and replaces the byte offsets with unit
    // indexes.
    std::int64_t s = c.start, e = c.end;
    const std::u16string got = entities.ReadText(c.entity, c.offset, c.length, s, e, files.context());
    EXPECT_EQ(platform::utf16ToUtf8(got), platform::utf16ToUtf8(c.text)) << c.why;
    EXPECT_EQ(s, c.unitStart) << c.why;
    EXPECT_EQ(e, c.unitEnd) << c.why;
  }
  // Decode takes bytes already read.
  std::int64_t s = 1, e = 3;
  // Entity 3 is the ISO-8859-1 one: each byte is one unit, so 1 and 3 come back unchanged.
  EXPECT_EQ(entities.Decode(3, "\xe9t\xe9", s, e), u"\u00e9t\u00e9");
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 3);
}

TEST(TextEntitiesTest, FailuresGiveTheirCodes) {
  EntityFiles files;
  files.write("a.xml", "0123456789");
  CTextEntities entities({{}, {}, entity(u"a.xml", u"UTF-8"), entity(u"gone.xml", u"UTF-8"),
                          entity(u"a.xml", u"x-no-such-encoding"), entity(u"a.xml", u"")});
  struct Case {
    const char* why;
    std::int32_t entity;
    std::int64_t offset, length;
    int code;
    const char* message;
  };
  // The file has ten bytes, so 5 + 6 = 11 is one too many, and offset 11 fails even with length 0.
  // The entities with bad encodings name a file that exists, which leaves the decoder as the sole
  // cause of code 11.
  const Case cases[] = {
      {"a range past the end of the file (a file cut since indexing)", 2, 5, 6, 10, "Missing text"},
      {"an offset past the end", 2, 11, 0, 10, "Missing text"},
      {"a negative offset", 2, -1, 3, 10, "Missing text"},
      {"a negative length", 2, 0, -3, 10, "Missing text"},
      {"an entity number beyond the table", 9, 0, 1, 10, "Missing text"},
      {"a negative entity number", -1, 0, 1, 10, "Missing text"},
      {"a file that is gone", 3, 0, 1, 10, "Missing text"},
      {"an encoding ICU does not know", 4, 0, 1, 11, "Cannot make decoder"},
      {"no encoding at all", 5, 0, 1, 11, "Cannot make decoder"},
  };
  for (const Case& c : cases) {
    std::u16string message;
    std::int64_t s = 0, e = 0;
    EXPECT_EQ(codeOf([&] { entities.ReadText(c.entity, c.offset, c.length, s, e, files.context()); }, &message),
              c.code)
        << c.why;
    EXPECT_EQ(platform::utf16ToUtf8(message), c.message) << c.why;
  }
  // The whole file reads; a range that ends exactly at its end too.
  std::int64_t s = 0, e = 10;
  EXPECT_EQ(entities.ReadText(2, 0, 10, s, e, files.context()), u"0123456789");
  EXPECT_EQ(e, 10);
}

}  // namespace
}  // namespace server
