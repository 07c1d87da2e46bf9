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

  platform::Status load(const std::string& text, UsersTable& table, std::vector<std::string>& notices) {
    const fs::path path = dir_ / "nuvra_users.xml";
    EXPECT_TRUE(platform::replaceFileContents(path, text));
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
  EXPECT_TRUE(t.CheckUser("anna", "second")) << "a repeated name: the second entry's password";
  EXPECT_TRUE(t.CheckUser("bela", "plain pass")) << "a plain password still logs in";
  EXPECT_TRUE(t.CheckUser("cili", "last")) << "of repeated children the last wins";
  EXPECT_FALSE(t.CheckUser("cili", "first"));
  EXPECT_FALSE(t.CheckUser("Anna", "s3cret")) << "names are case-sensitive";
  EXPECT_FALSE(t.CheckUser("anna", "s3cre"));
  EXPECT_FALSE(t.CheckUser("nobody", "s3cret"));

  // Plain passwords are hashed as the file is read; the warning names the
  // users and never the passwords.
  for (const UsersTable::User& u : t.users()) EXPECT_TRUE(isPasswordHash(u.hash));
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
  EXPECT_FALSE(t.load((dir_ / "missing.xml").string(), notices).isOk());
  EXPECT_FALSE(t.CheckUser("a", "b")) << "no users loaded";
}

TEST_F(UsersFileTest, DownloadAddressIsCutToItsBuffer) {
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
  const Case cases[] = {
      {a, true},
      {a.substr(0, a.rfind('$')), false},  // a bare setting has no checksum
      {"secret", false},
      {"$y$", false},
      {"", false},
      {"abcdefghijklm", false},  // the old DES form is not taken as sound
  };
  for (const Case& c : cases) EXPECT_EQ(isPasswordHash(c.value), c.hash) << c.value;
}

}  // namespace
}  // namespace nuvra_daemon
