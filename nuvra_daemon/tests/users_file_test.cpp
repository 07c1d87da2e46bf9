/*
 * Checks how a users file becomes a table of logins and how stored passwords are told apart,
 * hashed and verified. The file tests write XML into a temporary directory made for each test,
 * load it into a fresh UsersTable, and then look at the returned status, the collected notices and
 * what CheckUser accepts. Many of them run a table of cases, where the why text names the failing
 * row. The message fragments they search for are tied to the wording in the loader, so the two
 * must be changed together.
 */
#include "nuvra_daemon/users_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "nuvra_daemon/password_hash.h"
#include "platform/file.h"
#include "platform/system.h"

namespace nuvra_daemon {
namespace {

namespace fs = std::filesystem;

class UsersFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-users-", dir_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the status instead of asserting on it, since many cases expect a refusal. The default
  // mode 0600 gives no notice about permissions, so tests that count notices see only those about
  // the content.
  platform::Status load(const std::string& text, UsersTable& table, std::vector<std::string>& notices,
                        unsigned mode = 0600) {
    const fs::path path = dir_ / "nuvra_users.xml";
    EXPECT_TRUE(platform::replaceFileContents(path, text, mode));
    // Sets the bits exactly, so that a umask applied while the file was written cannot change the
    // mode under test.
    fs::permissions(path, static_cast<fs::perms>(mode));
    return table.load(path.string(), notices);
  }

  static std::string hashOf(const std::string& password) {
    std::string h;
    EXPECT_TRUE(hashPassword(password, h));
    return h;
  }

  fs::path dir_;
};

TEST_F(UsersFileTest, HashedAndPlainPasswordsRepeatsAndLimits) {
  const std::string hash = hashOf("s3cret");
  UsersTable t;
  std::vector<std::string> notices;
  ASSERT_TRUE(load("<nuvra_users><maxtry>5</maxtry><download>http://x/y</download>"
                   "<user><name>anna</name><pwd>" + hash + "</pwd></user>"
                   "<user><name>bela</name><pwd>plain pass</pwd><note>ignored</note></user>"
                   "<user><name>anna</name><pwd>second</pwd></user>"
                   "<user><name>cili</name><pwd>first</pwd><pwd>last</pwd></user>"
                   "</nuvra_users>",
                   t, notices));
  EXPECT_EQ(t.attemptLimit(), 5);
  EXPECT_EQ(t.downloadUrl(), "http://x/y");
  EXPECT_TRUE(t.CheckUser("anna", "s3cret"));
  // Both entries named anna stay in the table, and CheckUser goes on to the second when the first
  // does not match, so either password logs in.
  EXPECT_TRUE(t.CheckUser("anna", "second")) << "a repeated name: the second entry's password";
  EXPECT_TRUE(t.CheckUser("bela", "plain pass")) << "a plain password still logs in";
  // The later pwd replaces the earlier one before anything is hashed, so cili adds one user and
  // one notice, not two.
  EXPECT_TRUE(t.CheckUser("cili", "last")) << "of repeated children the last wins";
  EXPECT_FALSE(t.CheckUser("cili", "first"));
  EXPECT_FALSE(t.CheckUser("Anna", "s3cret")) << "names are case-sensitive";
  EXPECT_FALSE(t.CheckUser("anna", "s3cre"));
  EXPECT_FALSE(t.CheckUser("nobody", "s3cret"));

  // Plain passwords are hashed as the file is read; the warning names the
  // users and never the passwords.
  for (const UsersTable::User& u : t.users()) EXPECT_TRUE(isPasswordHash(u.hash));
  // One notice for each plain password, in file order: bela, the second anna, cili. The first anna
  // is stored as a hash and adds none.
  ASSERT_EQ(notices.size(), 3u);
  for (const std::string& n : notices) {
    EXPECT_EQ(n.find("plain pass"), std::string::npos) << n;
    EXPECT_EQ(n.find("second"), std::string::npos) << n;
  }
  EXPECT_NE(notices[0].find("bela"), std::string::npos);
}

TEST_F(UsersFileTest, AttemptLimitTexts) {
  struct Case {
    const char* why;
    const char* file;
    bool ok;
    int limit;
  };
  // In the second row the nested maxtry comes first in document order, so 2 is used and not 9. The
  // limit of a refused row is not looked at.
  const Case cases[] = {
      {"no maxtry keeps 3", "<nuvra_users/>", true, 3},
      {"the first maxtry anywhere", "<nuvra_users><x><maxtry>2</maxtry></x><maxtry>9</maxtry></nuvra_users>", true, 2},
      {"blanks and a fraction", "<nuvra_users><maxtry> 4.7 </maxtry></nuvra_users>", true, 4},
      {"zero is a limit", "<nuvra_users><maxtry>0</maxtry></nuvra_users>", true, 0},
      {"a word is refused", "<nuvra_users><maxtry>three</maxtry></nuvra_users>", false, 0},
      {"an empty maxtry is refused", "<nuvra_users><maxtry/></nuvra_users>", false, 0},
      {"digits then a word are refused", "<nuvra_users><maxtry>3x</maxtry></nuvra_users>", false, 0},
  };
  for (const Case& c : cases) {
    UsersTable t;
    std::vector<std::string> notices;
    platform::Status s = load(c.file, t, notices);
    EXPECT_EQ(s.isOk(), c.ok) << c.why << ": " << s.message();
    if (c.ok) {
      EXPECT_EQ(t.attemptLimit(), c.limit) << c.why;
    } else {
      // The refusal must name the element, so that whoever edits the file can find the bad value.
      EXPECT_NE(s.message().find("maxtry"), std::string::npos) << c.why;
    }
  }
}

TEST_F(UsersFileTest, FilesThatCannotBeUsed) {
  struct Case {
    const char* why;
    const char* file;
  };
  const Case cases[] = {
      {"another root element", "<users><user><name>a</name><pwd>b</pwd></user></users>"},
      {"not well-formed", "<nuvra_users><user></nuvra_users>"},
      {"not XML", "anna:secret"},
  };
  for (const Case& c : cases) {
    UsersTable t;
    std::vector<std::string> notices;
    EXPECT_FALSE(load(c.file, t, notices).isOk()) << c.why;
  }
  UsersTable t;
  std::vector<std::string> notices;
  // With no file there is no mode to check, and the failing read gives the error.
  EXPECT_FALSE(t.load((dir_ / "missing.xml").string(), notices).isOk());
  EXPECT_FALSE(t.CheckUser("a", "b")) << "no users loaded";
}

TEST_F(UsersFileTest, DownloadAddressIsCutToItsBuffer) {
  // The address is 9 + 1100 + 2 = 1111 bytes long and ends in a two-byte character. The plain byte
  // cut expected below equals the loader's cut only while the limit does not fall between those
  // last two bytes.
  const std::string longUrl = "http://x/" + std::string(1100, 'a') + "\xC3\xA9";
  UsersTable t;
  std::vector<std::string> notices;
  ASSERT_TRUE(load("<nuvra_users><download>" + longUrl + "</download></nuvra_users>", t, notices));
  EXPECT_EQ(t.downloadUrl(), longUrl.substr(0, kDownloadUrlBuffer - 1));
}

TEST(PasswordHashTest, HashesNameTheirSchemeAndCarryTheirSalt) {
  std::string a, b;
  ASSERT_TRUE(hashPassword("pw", a));
  ASSERT_TRUE(hashPassword("pw", b));
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(a.rfind("$y$", 0), 0u) << a;
  EXPECT_NE(a, b) << "a fresh salt each time";
  EXPECT_TRUE(verifyPassword("pw", a));
  EXPECT_TRUE(verifyPassword("pw", b));
  EXPECT_FALSE(verifyPassword("pW", a));
  EXPECT_FALSE(verifyPassword("pw", "pw")) << "a plain value is no hash";

  struct Case {
    std::string value;
    bool hash;
  };
  // Only the form counts here: thirteen characters of the DES alphabet pass as a hash, while the
  // table in StoredPasswordTable has twelve letters as a plain password.
  const Case cases[] = {
      {a, true},
      {a.substr(0, a.rfind('$')), false},  // a bare setting has no checksum
      {"secret", false},
      {"$y$", false},
      {"", false},
      {"abcdefghijklm", true},  // the old DES form: a (weak) hash, never a password
  };
  for (const Case& c : cases) EXPECT_EQ(isPasswordHash(c.value), c.hash) << c.value;
}

// Hashes of every crypt(3) scheme libcrypt knows log in with their
// password and never with themselves; values of the form of a hash that
// cannot be checked refuse the file; weak schemes are named on the console.
TEST_F(UsersFileTest, StoredPasswordTable) {
  using Form = StoredPassword::Form;
  struct Case {
    const char* why;
    std::string stored;
    Form form;
  };
  // The rows marked as hashes are all made from the password "pw", which the login check below
  // relies on. A new scheme needs a hash of the same password.
  const Case cases[] = {
      {"yescrypt", hashOf("pw"), Form::kHash},
      {"sha512crypt",
       "$6$salt$AkOOBO38SQQ8T8Q46KuCONe.8zg41nvCDKDq7pVQd2n2hy8sf8aR3G89VY.57up0eSIa/69odCCcLT4hx7FpW/", Form::kHash},
      {"md5crypt", "$1$saltsalt$6SNdNaZLKst2LlSm7oPPL1", Form::kWeakHash},
      {"DES", "abzlUXK5ed5rs", Form::kWeakHash},
      {"BSDi DES", "_J9..abcdTZ/33djMPto", Form::kWeakHash},
      {"an unknown $ scheme", "$zz$abcdefgh$aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", Form::kRefused},
      {"a bare setting", "$y$j9T$", Form::kRefused},
      {"a bare md5crypt setting", "$1$abcdefgh$", Form::kRefused},
      {"a lone dollar sign", "$", Form::kRefused},
      {"a plain password", "plain pass", Form::kPlain},
      {"a plain password of 12 letters", "abcdefghijkl", Form::kPlain},
  };
  for (const Case& c : cases) {
    // The form is checked directly and then again through a whole load, so that the classifier and
    // the loader cannot drift apart.
    const StoredPassword p = classifyStoredPassword(c.stored);
    EXPECT_EQ(p.form, c.form) << c.why;
    UsersTable t;
    std::vector<std::string> notices;
    const platform::Status s =
        load("<nuvra_users><user><name>anna</name><pwd>" + c.stored + "</pwd></user></nuvra_users>", t, notices);
    if (c.form == Form::kRefused) {
      EXPECT_FALSE(s.isOk()) << c.why;
      EXPECT_NE(s.message().find("user \"anna\""), std::string::npos) << s.message();
      // The classifier's reason must reach the user inside the loader's message.
      EXPECT_NE(s.message().find(p.why), std::string::npos) << s.message();
      continue;
    }
    ASSERT_TRUE(s.isOk()) << c.why << ": " << s.message();
    if (c.form == Form::kPlain) {
      // For a plain entry the stored text is itself the password, unlike the hash rows, where it
      // must not log in.
      EXPECT_TRUE(t.CheckUser("anna", c.stored)) << c.why;
    } else {
      EXPECT_TRUE(t.CheckUser("anna", "pw")) << c.why;
      EXPECT_FALSE(t.CheckUser("anna", c.stored)) << c.why << ": the hash itself is no password";
    }
    // A strong hash is silent, while a weak hash and a plain password give one warning each. The
    // count holds because the file has mode 0600, a named user and the default limit of 3, so no
    // other warning joins in.
    EXPECT_EQ(notices.size(), c.form == Form::kHash ? 0u : 1u) << c.why;
    // EXPECT_EQ does not end the test, so the list is checked again before its first entry is
    // read.
    if (c.form == Form::kWeakHash && !notices.empty())
      EXPECT_NE(notices[0].find("can be guessed quickly"), std::string::npos) << notices[0];
  }
}

// A file that others may write is refused, one they may read is used with
// a warning that says why; each says which mode it has.
TEST_F(UsersFileTest, FileModeTable) {
  struct Case {
    unsigned mode;
    bool ok;
    const char* said;  // in the refusal or the one warning; null: nothing said
  };
  // One write bit for the group or for others is enough for a refusal: 0620 and 0602 each set just
  // one. Read bits alone only warn.
  const Case cases[] = {
      {0666, false, "can be written by others than its owner (mode 0666)"},
      {0620, false, "can be written by others than its owner (mode 0620)"},
      {0602, false, "can be written by others than its owner (mode 0602)"},
      {0644, true, "can be read by others than its owner (mode 0644): the password hashes in it can be copied"},
      {0640, true, "can be read by others than its owner (mode 0640)"},
      {0600, true, nullptr},
      {0400, true, nullptr},
  };
  const std::string file = "<nuvra_users><user><name>anna</name><pwd>" + hashOf("pw") + "</pwd></user></nuvra_users>";
  for (const Case& c : cases) {
    // The trace shows the mode in decimal, so 0644 appears as 420.
    SCOPED_TRACE(c.mode);
    UsersTable t;
    std::vector<std::string> notices;
    // Each case starts without a file, so the mode left by the row before, such as the read-only
    // 0400, plays no part.
    fs::remove(dir_ / "nuvra_users.xml");
    const platform::Status s = load(file, t, notices, c.mode);
    EXPECT_EQ(s.isOk(), c.ok) << s.message();
    if (!c.ok) {
      EXPECT_NE(s.message().find(c.said), std::string::npos) << s.message();
    } else if (c.said == nullptr) {
      // gtest evaluates the streamed text only when the expectation fails, so front() is not
      // called on an empty list.
      EXPECT_TRUE(notices.empty()) << notices.front();
    } else {
      // The password is stored as a strong hash, so the warning about the mode is the only one.
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(c.said), std::string::npos) << notices[0];
      EXPECT_TRUE(t.CheckUser("anna", "pw"));
    }
  }
}

// When no login can succeed the daemon says so at start.
TEST_F(UsersFileTest, NoLoginCanSucceedIsSaid) {
  const std::string user = "<user><name>anna</name><pwd>" + hashOf("pw") + "</pwd></user>";
  struct Case {
    const char* why;
    std::string file;
    const char* said;  // null: nothing
  };
  // maxtry 1 and maxtry 2 mark the border: 2 is the lowest limit that brings no warning.
  const Case cases[] = {
      {"maxtry 0", "<nuvra_users><maxtry>0</maxtry>" + user + "</nuvra_users>", "maxtry is 0"},
      {"maxtry -2", "<nuvra_users><maxtry>-2</maxtry>" + user + "</nuvra_users>", "maxtry is -2"},
      {"maxtry 1", "<nuvra_users><maxtry>1</maxtry>" + user + "</nuvra_users>", "maxtry is 1"},
      {"no users", "<nuvra_users><maxtry>3</maxtry></nuvra_users>", "holds no user"},
      {"only a user without a name", "<nuvra_users><user><pwd>x</pwd></user></nuvra_users>", "holds no user"},
      {"maxtry 2 and a user", "<nuvra_users><maxtry>2</maxtry>" + user + "</nuvra_users>", nullptr},
  };
  for (const Case& c : cases) {
    UsersTable t;
    std::vector<std::string> notices;
    ASSERT_TRUE(load(c.file, t, notices)) << c.why;
    // The notices are joined because a row may give more than one: the user without a name also
    // has a plain password, whose warning comes before the one looked for.
    std::string all;
    for (const std::string& n : notices) all += n;
    if (c.said == nullptr) {
      EXPECT_EQ(all.find("no login can succeed"), std::string::npos) << c.why << ": " << all;
    } else {
      EXPECT_NE(all.find(c.said), std::string::npos) << c.why << ": " << all;
      EXPECT_NE(all.find("no login can succeed"), std::string::npos) << c.why << ": " << all;
    }
  }
}

}  // namespace
}  // namespace nuvra_daemon
