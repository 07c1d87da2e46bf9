/*
 * Tests how a byte stream is cut into messages at NUL bytes and how interrupts are taken out of
 * it: the "<?in" mark in object API mode, an "INT" whose closing NUL is the urgent byte in legacy
 * mode. Most tests go through feedAll, which feeds all chunks before it takes the first message.
 * An interrupt therefore shows up in one of two places: on the message queued before it, or in the
 * count that feed returns when nothing is queued.
 */
#include "nuvra_daemon/message_framer.h"

#include <gtest/gtest.h>

namespace nuvra_daemon {
namespace {

using Mode = MessageFramer::Mode;

// The NUL is added by count because a "\0" literal would convert to an empty string. nul("") is
// thus a single byte, which frames an empty message.
std::string nul(const std::string& s) { return s + std::string(1, '\0'); }

// Feeds the chunks in order and lists the messages with a "!" after each
// whose request starts interrupted; interrupts that follow the message in
// flight are counted apart. A chunk that begins with "^" is received at the
// urgent mark: its first byte after the "^" is the urgent one.
struct Fed {
  std::vector<std::string> messages;
  int interruptsInFlight = 0;
  bool overflow = false;
};

Fed feedAll(Mode mode, const std::vector<std::string>& chunks, std::size_t max = kMaxMessageBytes) {
  MessageFramer f(mode, max);
  Fed out;
  for (const std::string& c : chunks) {
    // The "^" is a notation of these tests and is cut off before the bytes reach the framer.
    const bool urgent = !c.empty() && c[0] == '^';
    MessageFramer::FeedResult r = f.feed(urgent ? std::string_view(c).substr(1) : std::string_view(c), urgent);
    out.interruptsInFlight += r.interrupts;
    // Stays set once a chunk has overflowed, whatever later chunks report.
    out.overflow = out.overflow || r.overflow;
  }
  // Taking messages only now keeps "m1" queued while a mark split as "<?", "i", "n" completes, so
  // the result is "m1!" and a count of 0.
  while (f.hasMessage()) {
    MessageFramer::Message m = f.next();
    out.messages.push_back(m.text + (m.interruptFollows ? "!" : ""));
  }
  return out;
}

TEST(MessageFramerTest, SplitsAtEachNulAndKeepsTheRest) {
  struct Case {
    const char* why;
    Mode mode;
    std::vector<std::string> chunks;
    std::vector<std::string> messages;
    int inFlight;
  };
  // In legacy mode the place of the urgent byte decides. After "SOLVE a b", NUL and "INT", the
  // chunk "^" + NUL makes the NUL that ends INT the urgent byte: INT vanishes and SOLVE gets the
  // "!". With "IN" and then "^T" + NUL the urgent byte is the T, so INT stays an ordinary message.
  const Case cases[] = {
      {"two messages in one segment", Mode::kObjectApi, {nul("a") + nul("bc")}, {"a", "bc"}, 0},
      {"a greeting split over segments", Mode::kObjectApi, {"<?nuvra-", "cli", nul("ent?>")},
       {"<?nuvra-client?>"}, 0},
      {"a remnant waits for its NUL", Mode::kObjectApi, {nul("one") + "tw", nul("o")}, {"one", "two"}, 0},
      {"an empty message", Mode::kLegacy, {nul("")}, {""}, 0},
      {"bytes after the greeting's text are part of it", Mode::kObjectApi, {nul("<?nuvra-client?>x")},
       {"<?nuvra-client?>x"}, 0},
      {"an interrupt mark before any message", Mode::kObjectApi, {"<?in" + nul("<?xml?>")}, {"<?xml?>"}, 1},
      {"a mark after a queued message goes with it", Mode::kObjectApi, {nul("m1") + "<?in" + nul("m2")},
       {"m1!", "m2"}, 0},
      {"a mark split over segments", Mode::kObjectApi, {nul("m1") + "<?", "i", "n" + nul("m2")},
       {"m1!", "m2"}, 0},
      {"two marks in a row", Mode::kObjectApi, {"<?in<?in" + nul("m")}, {"m"}, 2},
      {"<?i that is not a mark stays", Mode::kObjectApi, {nul("<?ix")}, {"<?ix"}, 0},
      {"a mark inside a message is text", Mode::kObjectApi, {nul("a<?inb")}, {"a<?inb"}, 0},
      {"legacy INT sent urgent is taken out", Mode::kLegacy,
       {nul("SOLVE a b") + "INT", "^" + nul("") + nul("GETSOL a 0 1")}, {"SOLVE a b!", "GETSOL a 0 1"}, 0},
      {"legacy urgent INT while nothing is queued", Mode::kLegacy, {"INT", "^" + nul("")}, {}, 1},
      {"legacy INT in band is a command", Mode::kLegacy, {nul("INT")}, {"INT"}, 0},
      {"an urgent byte that is not INT's NUL", Mode::kLegacy, {"IN", "^" + nul("T")}, {"INT"}, 0},
      {"an old urgent byte marks no later INT", Mode::kLegacy, {"^" + nul("A") + nul("INT")}, {"A", "INT"}, 0},
      {"legacy INTX is a command", Mode::kLegacy, {nul("INTX")}, {"INTX"}, 0},
      {"<?in means nothing in legacy mode", Mode::kLegacy, {nul("<?inFO")}, {"<?inFO"}, 0},
  };
  for (const Case& c : cases) {
    Fed f = feedAll(c.mode, c.chunks);
    EXPECT_EQ(f.messages, c.messages) << c.why;
    EXPECT_EQ(f.interruptsInFlight, c.inFlight) << c.why;
    EXPECT_FALSE(f.overflow) << c.why;
  }
}

TEST(MessageFramerTest, ByteByByteGivesTheSameMessages) {
  const std::string stream = nul("<?nuvra-client?>") + "<?in" + nul("<methodCall/>") + nul("");
  std::vector<std::string> bytes;
  // Builds strings of one byte each, NULs included, so marks and messages are both split at all
  // possible places.
  for (char c : stream) bytes.emplace_back(1, c);
  EXPECT_EQ(feedAll(Mode::kObjectApi, bytes).messages,
            (std::vector<std::string>{"<?nuvra-client?>!", "<methodCall/>", ""}));
}

TEST(MessageFramerTest, CapsTheMessageSize) {
  // The limit counts the text without its NUL: 10 bytes and the NUL pass with a limit of 10.
  EXPECT_FALSE(feedAll(Mode::kObjectApi, {nul(std::string(10, 'x'))}, 10).overflow) << "exactly the limit";
  EXPECT_TRUE(feedAll(Mode::kObjectApi, {nul(std::string(11, 'x'))}, 10).overflow);
  // The first 6 y's fit; the next 6 make 12 bytes without a NUL, over the limit of 10. Waiting for
  // the NUL before checking would let the buffer grow without bound.
  Fed partial = feedAll(Mode::kObjectApi, {nul("ok") + std::string(6, 'y'), std::string(6, 'y')}, 10);
  EXPECT_TRUE(partial.overflow) << "a message with no end yet counts too";
  EXPECT_EQ(partial.messages, std::vector<std::string>{"ok"}) << "what came before stays";

  MessageFramer f(Mode::kObjectApi, 4);
  EXPECT_TRUE(f.feed(std::string(5, 'z')).overflow);
  // "a" alone is within the limit of 4; it is refused because the overflow before it is final for
  // this framer.
  EXPECT_TRUE(f.feed(nul("a")).overflow) << "nothing more is taken";
  EXPECT_FALSE(f.hasMessage());
}

TEST(MessageFramerTest, ManySmallMessagesInOneLargeBuffer) {
  std::string stream;
  for (int i = 0; i < 20000; ++i) stream += nul("m" + std::to_string(i));
  MessageFramer f(Mode::kLegacy);
  // The stream has 128890 bytes, so the cut at 64445 falls inside message 10793: the first half
  // ends in "m107" and the second begins with "93". The framer must join the two.
  f.feed(stream.substr(0, stream.size() / 2));
  f.feed(stream.substr(stream.size() / 2));
  int n = 0;
  while (f.hasMessage()) ASSERT_EQ(f.next().text, "m" + std::to_string(n++));
  EXPECT_EQ(n, 20000);
  // Messages already taken must leave no bytes behind in the buffer.
  EXPECT_EQ(f.bufferedBytes(), 0u);
}

}  // namespace
}  // namespace nuvra_daemon
