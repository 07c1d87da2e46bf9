// setup_tool/tests/parameters_form_test.cpp
//
// The parameters dialog's rules without a display: paths chosen with
// Browse made relative to the root, what Defaults fills in, and the
// enabling of its buttons.
#include "setup_tool/model/parameters_form.h"

#include <gtest/gtest.h>

#include "gui/settings_location.h"
#include "platform/text.h"

namespace kettrel {
namespace {

using corpus_model::ParametersDialogValues;

// Each row gives a chosen path, a root and the expected outcome. The root counts as a whole folder
// name: "/data/corpus2/x" begins with the letters of "/data/corp", but the next character is no
// separator, so it is refused. For an accepted path the root and its separator are cut off, which
// leaves "texts" from "/data/corp/texts".
TEST(ParametersFormTest, MakeRelativeKeepsOnlyPathsInsideTheRoot) {
  struct Case {
    const char* why;
    std::u16string_view chosen, root;
    bool taken;
    std::u16string_view field;  // the field afterwards; it held "before"
  };
  const Case cases[] = {
      {"a folder below the root", u"/data/corp/texts", u"/data/corp/", true, u"texts"},
      {"a root typed without its closing separator", u"/data/corp/texts", u"/data/corp", true, u"texts"},
      {"a file two levels down", u"/data/corp/etc/hdr/corpus_header.xml", u"/data/corp", true,
       u"etc/hdr/corpus_header.xml"},
      {"a sibling whose name begins like the root", u"/data/corpus2/x", u"/data/corp", false, u"before"},
      {"another letter case is another folder", u"/data/Corp/texts", u"/data/corp", false, u"before"},
      {"outside the root", u"/elsewhere/texts", u"/data/corp/", false, u"before"},
      {"the root itself", u"/data/corp/", u"/data/corp", true, u"."},
      {"no root yet", u"/data/corp/texts", u"", false, u"before"},
      {"nothing chosen", u"", u"/data/corp", false, u"before"},
      {"a backslash root of an older project", u"/data/corp/index", u"\\data\\corp\\", true, u"index"},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so that a refused path can be told from an accepted one: after a
    // refusal the field must still read "before".
    std::u16string field = u"before";
    EXPECT_EQ(MakeRelative(c.chosen, c.root, field), c.taken) << c.why;
    EXPECT_EQ(field, c.field) << c.why;
    EXPECT_TRUE(field.empty() || field[0] != u'/') << c.why << ": a value taken never reads as absolute";
  }
}

TEST(ParametersFormTest, DefaultsFillTheFoldersAndARootUnderTheSystemCorpusRoot) {
  // The default depends on the user running the test, so it is computed and not written out. It
  // must end in a separator, since the third case below simply appends "demo/" to it.
  const std::u16string clientDefault = platform::utf8ToUtf16(gui::DefaultSysCorpusRoot());
  ASSERT_FALSE(clientDefault.empty());
  ASSERT_EQ(clientDefault[0], u'/') << "a folder of the user's, not one relative to anything";
  struct Case {
    const char* why;
    std::u16string root;           // in the field before Defaults
    std::string storedSysRoot;     // "" for none stored
    std::u16string expectedRoot;
  };
  const Case cases[] = {
      {"an empty root goes under the system corpus root", u"", "/corpora", u"/corpora/demo/"},
      {"a system corpus root with its closing separator", u"", "/corpora/", u"/corpora/demo/"},
      {"no system corpus root: the query client's default", u"", "", clientDefault + u"demo/"},
      {"a root already given stays", u"/data/mine", "/corpora", u"/data/mine"},
  };
  for (const Case& c : cases) {
    // The fields get values that differ from the defaults, and the two flags differ from each
    // other, so a field wrongly overwritten or wrongly kept shows up.
    ParametersDialogValues v;
    v.name = u"demo";
    v.root = c.root;
    v.temppath = u"/var/tmp/kettrel";
    v.textpath = u"old";
    v.validate = false;
    v.grammarcache = true;
    // Two steps: an empty stored root is first replaced by the client's default, then an empty
    // corpus root is built from it and the name. "/corpora" and "demo" give "/corpora/demo/", and
    // a separator already at the end is not doubled.
    ApplyParameterDefaults(v, SysCorpusRootOrDefault(c.storedSysRoot));
    EXPECT_EQ(v.root, c.expectedRoot) << c.why;
    EXPECT_EQ(v.textpath, u"texts");
    EXPECT_EQ(v.sourcepath, u"source");
    EXPECT_EQ(v.etcpath, u"etc");
    EXPECT_EQ(v.indexpath, u"index");
    EXPECT_EQ(v.headerpath, u"corpus_header.xml");
    EXPECT_EQ(v.bibpath, u"bib.xml");
    EXPECT_EQ(v.temppath, u"/var/tmp/kettrel") << "Temp keeps its value";
    EXPECT_EQ(v.name, u"demo");
    EXPECT_FALSE(v.validate);
    EXPECT_TRUE(v.grammarcache) << "the flags are not defaults'";
  }
}

TEST(ParametersFormTest, EnablingFollowsNameAndRoot) {
  ParametersDialogValues v;
  // The result is a snapshot of the values at the time of the call, so it is computed again once
  // name and root are filled in.
  ParametersEnabling e = ParametersEnablingFor(v);
  EXPECT_FALSE(e.okAndDefaults);
  EXPECT_FALSE(e.folderBrowse);
  v.name = u"d";
  v.root = u"/r";
  e = ParametersEnablingFor(v);
  EXPECT_TRUE(e.okAndDefaults);
  EXPECT_TRUE(e.folderBrowse);
  EXPECT_FALSE(e.tempBrowse) << "the temporary path is only typed";
}

}  // namespace
}  // namespace kettrel
