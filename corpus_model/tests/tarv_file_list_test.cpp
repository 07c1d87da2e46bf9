// corpus_model/tests/tarv_file_list_test.cpp
#include "corpus_model/tarv_file_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/sax/SAXException.hpp>

#include "corpus_model/host_services.h"
#include "corpus_model/tests/project_fixture.h"
#include "platform/file.h"
#include "platform/text.h"

namespace corpus_model {
namespace {

using testing::LineFile;
using testing::ProjectTest;
using P = CTarvParameters;

// (name, enabled) pairs of a list, for comparing whole lists.
std::vector<std::pair<std::u16string, bool>> Entries(const std::vector<corpus_file>& list) {
  std::vector<std::pair<std::u16string, bool>> out;
  for (const corpus_file& f : list) out.emplace_back(f.name, f.enabled);
  return out;
}

// Sets the default parameters but makes no project directories: Put creates those it needs, and
// the tests depend on etc or texts being absent until then.
class TarvFileListTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    params_.SetDefaults(u"Demo", Root());
  }
  RecordingHostServices host_;
  CTarvParameters params_{host_};
  CTarvFileList list_{params_, host_};
};

TEST_F(TarvFileListTest, RoundTripIsByteExact) {
  // The carriage return is written as &#13; because an XML parser turns a raw one into a line
  // feed, which would change the name. A ">" stays unescaped, as in the sourcefile line.
  const std::string file =
      LineFile({"<file_index>", "<file>a&amp;b.xml</file>", "<file>sub\\two.xml</file>",
                "<file disabled=\"yes\">off.xml</file>", "<file>c&#13;r.xml</file>",
                "<sourcefile>s &lt;1>.txt</sourcefile>", "</file_index>"});
  Put("etc/file_index.xml", file);
  list_.Read();
  EXPECT_EQ(Entries(list_.GetTextList()),
            (std::vector<std::pair<std::u16string, bool>>{
                {u"a&b.xml", true}, {u"sub\\two.xml", true}, {u"off.xml", false},
                {u"c\rr.xml", true}}));
  // Index 0 is the header in both lists, so 1 is the first entry read. The file does not record
  // which source a text came from, hence the empty name below.
  EXPECT_EQ(list_.GetSourceName(1), u"s <1>.txt");
  EXPECT_EQ(list_.GetTextSourceName(1), u"");
  // The list keeps the backslash of "sub\two.xml" as it was read; it becomes a slash only when the
  // path is built.
  EXPECT_EQ(list_.GetPath(2), Root() + u"texts/sub/two.xml");
  EXPECT_EQ(list_.GetSourcePath(1), Root() + u"source/s <1>.txt");
  EXPECT_FALSE(list_.IsModified());

  // With the old file gone, the bytes compared below can only come from Write.
  std::filesystem::remove(At("etc/file_index.xml"));
  list_.SetModified(true);
  ASSERT_TRUE(list_.Write());
  EXPECT_EQ(Get("etc/file_index.xml"), file);
  EXPECT_FALSE(list_.IsModified());
  EXPECT_EQ(host_.messagesIn(u"save").back(), u"Wrote " + Root() + u"etc/file_index.xml");
  EXPECT_TRUE(host_.prompts.empty());

  list_.RemoveAllTexts();
  // The count includes the header, so an empty list has 1 and a list with one source has 2.
  EXPECT_EQ(list_.GetCount(), 1);
  EXPECT_EQ(list_.GetSourceCount(), 2) << "the source list keeps its entries";
}

TEST_F(TarvFileListTest, AddTextSkipsNamesAlreadyListed) {
  list_.AddText(u"a.xml", u"a.txt");
  // Cleared so that the check after the second call shows whether that call touched the list.
  list_.SetModified(false);
  list_.AddText(u"a.xml", u"other.txt");
  EXPECT_FALSE(list_.IsModified());
  EXPECT_EQ(list_.GetCount(), 2);
  EXPECT_EQ(list_.GetTextSourceName(1), u"a.txt");
  list_.SetSingleText(u"only.xml");
  EXPECT_EQ(Entries(list_.GetTextList()),
            (std::vector<std::pair<std::u16string, bool>>{{u"only.xml", true}}));
}

TEST_F(TarvFileListTest, ReaderCases) {
  struct Case {
    const char* why;
    std::string bytes;
    std::vector<std::pair<std::u16string, bool>> texts;
    // Expected sources without the header, which the comparison adds as 1.
    int sources = 0;
  };
  // In the second case only "ok" and "s" survive: "deep" is not a direct child of the root, one
  // file element begins with an element, one is empty, and File differs in case. The name of the
  // root does not matter, as l and any show.
  const Case cases[] = {
      {"disabled must be exactly yes",
       "<l><file disabled=\"no\">a</file><file disabled=\"YES\">b</file>"
       "<file disabled=\"yes\">c</file></l>",
       {{u"a", true}, {u"b", true}, {u"c", false}}},
      {"only direct children with text first count",
       "<any><x><file>deep</file></x><file><b>t</b></file><file/><!--c--><File>case</File>"
       "<sourcefile>s</sourcefile><file>ok</file></any>",
       {{u"ok", true}}, 1},
      {"UTF-16 with a byte-order mark", LineFile({"<file_index>", "<file>\xC3\xA9.xml</file>",
                                                  "</file_index>"}),
       {{u"\u00E9.xml", true}}},
  };
  for (const Case& c : cases) {
    CTarvFileList list(params_, host_);
    // Set beforehand so that the final check proves that reading clears the flag.
    list.SetModified(true);
    ASSERT_TRUE(list.ReadFromBytes(c.bytes)) << c.why;
    EXPECT_EQ(Entries(list.GetTextList()), c.texts) << c.why;
    EXPECT_EQ(list.GetSourceCount(), c.sources + 1) << c.why;
    EXPECT_FALSE(list.IsModified()) << c.why;
  }
}

TEST_F(TarvFileListTest, MissingOrBrokenFileGivesEmptyLists) {
  // Gives Read something to discard: with no index file the list must end up empty, not keep its
  // old entries.
  list_.AddText(u"x.xml", u"");
  list_.Read();  // no file: no message
  EXPECT_EQ(list_.GetCount(), 1);
  EXPECT_TRUE(host_.prompts.empty());

  // The root element is never closed. The entry read before that point must not stay in the list,
  // and this time there is a prompt.
  Put("etc/file_index.xml", "<file_index><file>a</file>");
  list_.AddText(u"x.xml", u"");
  list_.Read();
  EXPECT_EQ(list_.GetCount(), 1);
  ASSERT_FALSE(host_.prompts.empty());
  EXPECT_EQ(host_.prompts.front(), ErrorPrompt::kParsingFileList);
}

TEST_F(TarvFileListTest, EntryZeroIsTheHeader) {
  // Starts false so that the true seen below must have been set by GetEntry; the same is done
  // again for the index past the end.
  bool enabled = false;
  EXPECT_EQ(list_.GetEntry(0, enabled), u"header");
  EXPECT_TRUE(enabled);
  EXPECT_EQ(list_.GetPath(0), Root() + u"corpushdr.xml");
  EXPECT_EQ(list_.GetSourcePath(0), Root() + u"corpushdr.xml");
  EXPECT_EQ(list_.GetCount(), 1);
  // The header cannot be disabled, and index 1 does not exist while the list is empty; both calls
  // report failure.
  EXPECT_FALSE(list_.SetEnabled(0, false));
  EXPECT_FALSE(list_.SetEnabled(1, false));
  enabled = false;
  EXPECT_EQ(list_.GetEntry(1, enabled), u"");
  EXPECT_TRUE(enabled);
  EXPECT_EQ(list_.GetPath(1), u"");
}

TEST_F(TarvFileListTest, MakeTextSubdirectoriesMakesEveryLevelBeforeTheName) {
  // Both kinds of separator divide levels, and the part after the last one is taken as the file
  // name, for which no directory is made.
  list_.MakeTextSubdirectories(u"a\\b/c.xml");
  EXPECT_TRUE(std::filesystem::is_directory(At("texts/a/b")));
  EXPECT_FALSE(std::filesystem::exists(At("texts/a/b/c.xml")));
  list_.MakeTextSubdirectories(u"plain.xml");
  EXPECT_FALSE(std::filesystem::exists(At("texts/plain.xml")));
  EXPECT_TRUE(host_.messagesIn(u"save").empty());
}

// Plays the user of the list dialog. It keeps a copy of the values it was shown, then replaces
// only the mode and the entries and accepts.
class ListEditingHost : public RecordingHostServices {
 public:
  FileListDialogValues shown;
  FileListDialogValues answer;
  bool editFileList(FileListDialogValues& values) override {
    shown = values;
    values.sourceMode = answer.sourceMode;
    values.entries = answer.entries;
    return true;
  }
};

TEST_F(TarvFileListTest, GenerateWalksTheTreeInCodePointOrder) {
  // Each file tests one rule: the mask drops notes.txt and ignores the case of B.XML, the dot file
  // is skipped, and the name with a control character cannot be written to an XML list.
  for (const char* f : {"texts/b.xml", "texts/a.xml", "texts/B.XML", "texts/notes.txt",
                        "texts/.hidden.xml", "texts/zz/d.xml", "texts/aa/e.xml", "texts/aa/c.xml",
                        "texts/aa/deeper/f.xml", "texts/corpushdr.xml", "texts/ctl\x01.xml",
                        "source/s1.txt",
                        "source/sub/s2.txt", "source/corpushdr.xml"})
    Put(f, "x");
  // Has to precede Generate, which leaves out the file that is the project's header.
  params_.SetValue(u"headerpath", u"texts/corpushdr.xml");
  // Following this link would list the files of aa a second time under loop.
  std::filesystem::create_directory_symlink(At("texts/aa"), At("texts/loop"));

  list_.AddText(u"stale.xml", u"");
  list_.Generate(u"*.xml");
  // The files of a directory come before its subdirectories, so aa/e.xml precedes aa/deeper/f.xml.
  // Within a level the order is by code point: B (U+0042) sorts before a (U+0061). stale.xml is
  // gone because generating replaces the list.
  EXPECT_EQ(Entries(list_.GetTextList()),
            (std::vector<std::pair<std::u16string, bool>>{{u"B.XML", true},
                                                          {u"a.xml", true},
                                                          {u"b.xml", true},
                                                          {u"aa/c.xml", true},
                                                          {u"aa/e.xml", true},
                                                          {u"aa/deeper/f.xml", true},
                                                          {u"zz/d.xml", true}}));
  EXPECT_EQ(host_.messagesIn(u"generate"),
            std::vector<std::u16string>{u"Left out " + Root() +
                                        u"texts/ctl\x01.xml: the file list cannot hold its name"});

  // Source mode fills the source list from the source directory.
  ListEditingHost host;
  CTarvFileList list(params_, host);
  // The mode is switched through the dialog's answer; EditList takes it over, and Generate then
  // works on the source list.
  host.answer.sourceMode = true;
  list.EditList(u"*");
  EXPECT_EQ(host.shown.presetExtension, u"*");
  EXPECT_EQ(host.shown.textRoot, Root() + u"texts/");
  EXPECT_EQ(host.shown.sourceRoot, Root() + u"source/");
  EXPECT_EQ(host.shown.headerPath, Root() + u"texts/corpushdr.xml");
  ASSERT_TRUE(list.IsSourceMode());
  list.Generate(u"*.*");
  // Here corpushdr.xml is an ordinary file and is listed: the header is recognised by its full
  // path, which lies under texts, not by its name.
  EXPECT_EQ(Entries(list.GetSourceList()),
            (std::vector<std::pair<std::u16string, bool>>{
                {u"corpushdr.xml", true}, {u"s1.txt", true}, {u"sub/s2.txt", true}}));
  // In source mode the active names are those of the source list, with 3 meaning the third entry
  // after the header.
  EXPECT_EQ(list.GetActiveName(3), u"sub/s2.txt");
}

TEST_F(TarvFileListTest, EditListTakesTheDialogsEntries) {
  ListEditingHost host;
  CTarvFileList list(params_, host);
  list.AddText(u"old.xml", u"");
  list.SetModified(false);
  host.answer.entries = {{u"n1.xml", true}, {u"n2.xml", false}};
  list.EditList(u"");
  EXPECT_EQ(host.shown.textList, (FileListDialogValues::Entries{{u"old.xml", true}}));
  EXPECT_EQ(Entries(list.GetTextList()), host.answer.entries);
  EXPECT_TRUE(list.IsModified());
}

TEST_F(TarvFileListTest, FailedSaveKeepsTheOldFileAndModified) {
  // Write does not create etc; without this line the first save would fail as the last one in this
  // test does.
  std::filesystem::create_directories(At("etc"));
  list_.AddText(u"one.xml", u"");
  ASSERT_TRUE(list_.Write());
  const std::string before = Get("etc/file_index.xml");

  list_.AddText(u"two.xml", u"");
  const std::string target = At("etc/file_index.xml").string();
  {
    // The fault applies to any path that begins with the target's name, so a temporary file named
    // after the target with a suffix is hit as well. It ends with this block.
    platform::fault::ScopedWriteFault fault([&](const std::filesystem::path& p) {
      return p.string().rfind(target, 0) == 0;
    });
    EXPECT_FALSE(list_.Write());
  }
  EXPECT_EQ(Get("etc/file_index.xml"), before);
  EXPECT_TRUE(list_.IsModified());
  EXPECT_EQ(host_.prompts, std::vector<ErrorPrompt>{ErrorPrompt::kWritingFileList});

  // A name no XML file can hold: refused before the old file is touched,
  // which would otherwise never parse again.
  list_.AddText(u"bad\x01.xml", u"");
  EXPECT_FALSE(list_.Write());
  EXPECT_EQ(Get("etc/file_index.xml"), before);
  EXPECT_TRUE(list_.IsModified());
  EXPECT_EQ(host_.prompts.size(), 2u);
  // Removes the unwritable name, so that the missing directory is the only reason for the next
  // failure.
  list_.SetSingleText(u"one.xml");

  // No etc directory at all: the same prompt, nothing pretends to be saved.
  params_.SetValue(u"etcpath", u"missing");
  EXPECT_FALSE(list_.Write());
  EXPECT_TRUE(list_.IsModified());
  EXPECT_EQ(host_.prompts.size(), 3u);
}

TEST_F(TarvFileListTest, ParseAllCountsErrorsAndDisablesBadTexts) {
  const std::string dtd = "<!DOCTYPE doc [<!ELEMENT doc (p)*><!ELEMENT p (#PCDATA)>]>";
  // The DTD declares no attributes, so each x="1" is exactly one validity error in a well-formed
  // text, and n sets the error count.
  auto withBadAttributes = [&](int n) {
    std::string body;
    for (int i = 0; i < n; ++i) body += "<p x=\"1\">t</p>";
    return dtd + "<doc>" + body + "</doc>";
  };
  Put("corpushdr.xml", "<teiHeader/>");
  Put("texts/clean.xml", withBadAttributes(0));
  Put("texts/six.xml", withBadAttributes(6));
  Put("texts/one.xml", withBadAttributes(1));
  Put("texts/broken.xml", "<doc>");
  Put("texts/odd.xml", "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><doc/>");
  // Ten levels of ten references: without a bound the test never ends;
  // with a low one it stops after a thousand.
  std::string bomb = "<!DOCTYPE doc [<!ELEMENT doc (#PCDATA)><!ENTITY e0 \"ha\">";
  // Each entity refers ten times to the one before it, so e10 would expand to 10^10 copies of e0.
  for (int i = 1; i <= 10; ++i) {
    bomb += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&e" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  Put("texts/bomb.xml", bomb + "]><doc>&e10;</doc>");
  for (const char16_t* name : {u"clean.xml", u"six.xml", u"one.xml", u"gone.xml", u"broken.xml",
                               u"odd.xml", u"bomb.xml"})
    list_.AddText(name, u"");
  // The text has no errors, so the test parse has to enable it again: flags are set in both
  // directions, not only cleared.
  list_.SetEnabled(1, false);  // clean again after the test
  list_.SetModified(false);
  // Must be set before ParseAll. It lets the parse of bomb.xml end with an error after a bounded
  // number of expansions.
  list_.SetEntityExpansionLimit(1000);

  list_.ParseAll();
  std::vector<bool> flags;
  for (const corpus_file& f : list_.GetTextList()) flags.push_back(f.enabled);
  EXPECT_EQ(flags, (std::vector<bool>{true, false, false, false, false, false, false}));
  EXPECT_TRUE(list_.IsModified());

  auto parse = host_.messagesIn(u"parse");
  auto mentions = [&](const std::u16string& what) {
    return std::count_if(parse.begin(), parse.end(), [&](const std::u16string& m) {
      return m.find(what) != std::u16string::npos;
    });
  };
  // Only the first five errors of a text are logged, followed by the notice that the maximum is
  // reached. The sixth still counts in the total.
  EXPECT_EQ(mentions(u"six.xml(E)"), 5);
  EXPECT_EQ(mentions(u"Max errors in this text"), 1);
  EXPECT_EQ(mentions(u"one.xml(E)"), 1);
  EXPECT_GE(mentions(u"gone.xml"), 1);
  EXPECT_GE(mentions(u"broken.xml"), 1);
  EXPECT_GE(mentions(u"odd.xml"), 1);
  EXPECT_GE(mentions(u"bomb.xml"), 1);
  auto summary = host_.messagesIn(u"testparse");
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_EQ(summary[0], u"Start");
  // six + one + one each for the missing, ill-formed, undecodable and
  // over-expanding texts.
  EXPECT_EQ(summary[1], u"11 errors");
  EXPECT_EQ(host_.progressCaption, u"Test parse progress");
  // One for the header, which is parsed first, and one for each of the seven texts.
  EXPECT_EQ(host_.progressTexts.size(), 8u);
  EXPECT_FALSE(host_.progressOpen);
}

// A host that fails the way a handler can, by throwing out of the parse:
// its interrupt poll throws while the parser resolves part.xml (the
// resolver logs the identifier, then polls).
class ThrowingHost : public RecordingHostServices {
 public:
  bool pollInterrupt() override {
    const std::u16string last = logLines.empty() ? std::u16string() : logLines.back().message;
    // Throws once only, so the text after the failing one is parsed normally. The test relies on
    // the resolver logging the identifier before it polls; in the other order the last message
    // would not end in part.xml.
    if (!thrown_ && last.ends_with(u"part.xml")) {
      thrown_ = true;
      throw xercesc::SAXException("host failed");
    }
    return true;
  }

 private:
  bool thrown_ = false;
};

TEST_F(TarvFileListTest, ParseAllCountsAParseThatThrew) {
  Put("corpushdr.xml", "<teiHeader/>");
  Put("texts/part.xml", "inside");
  // The external entity makes the parser call the resolver in the middle of the document, which is
  // where the host throws.
  Put("texts/whole.xml", "<!DOCTYPE d [<!ELEMENT d (#PCDATA)><!ENTITY e SYSTEM \"part.xml\">]><d>&e;</d>");
  Put("texts/fine.xml", "<d/>");
  ThrowingHost host;
  CTarvFileList list(params_, host);
  list.AddText(u"whole.xml", u"");
  list.AddText(u"fine.xml", u"");
  list.ParseAll();
  // GetTextList() has no header entry, so 0 is whole.xml, the first text. One exception counts as
  // one error and disables only its own text.
  EXPECT_FALSE(list.GetTextList()[0].enabled);
  EXPECT_TRUE(list.GetTextList()[1].enabled);
  EXPECT_EQ(host.messagesIn(u"parse").back(),
            u"Cannot parse " + Root() + u"texts/whole.xml: host failed");
  EXPECT_EQ(host.messagesIn(u"testparse").back(), u"1 errors");
}

TEST_F(TarvFileListTest, ParseAllStopsOnInterrupt) {
  Put("corpushdr.xml", "<teiHeader/>");
  // Ill-formed on purpose: had it been parsed, it would be disabled and counted. Staying enabled
  // with 0 errors shows that the interrupt came first.
  Put("texts/a.xml", "<a>");
  list_.AddText(u"a.xml", u"");
  host_.interrupted = true;
  list_.ParseAll();
  // The interrupt takes effect after the header's progress entry, before the first text.
  EXPECT_EQ(host_.progressTexts.size(), 1u);
  EXPECT_TRUE(list_.GetTextList()[0].enabled);
  EXPECT_EQ(host_.messagesIn(u"testparse").back(), u"0 errors");
}

TEST(FileMaskTest, MatchesLikeTheOriginalPlatform) {
  struct Case {
    const char16_t* name;
    const char16_t* mask;
    bool match;
  };
  // A mask has to cover the whole name, ignoring case. "*.*" also accepts a name without a dot. A
  // "?" takes exactly one character: for a.txt against "a?.txt" it takes the dot, and the mask's
  // own dot then meets "t" and fails.
  const Case cases[] = {
      {u"a.xml", u"*.xml", true},     {u"A.XML", u"*.xml", true},   {u"a.xml.bak", u"*.xml", false},
      {u"noext", u"*.*", true},       {u"a.sgm", u"*.xml", false},  {u"ab.txt", u"a?.txt", true},
      {u"a.txt", u"a?.txt", false},   {u"x.tei", u"*", true},       {u"aXbXc", u"*X*X*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.match)
        << platform::utf16ToUtf8(c.name) << " ~ " << platform::utf16ToUtf8(c.mask);
}

}  // namespace
}  // namespace corpus_model
