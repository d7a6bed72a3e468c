// The login dialog's model: the remember flows across two runs with the values scrambled in the
// log-in store, the prefilled mode, the focus, the recent servers and the box rules.
#include "session/LoginDlgModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "credentials/TextScrambler.h"
#include "foundation/MemorySettings.h"
#include "session/RecentList.h"

using namespace kestrune;

namespace {

constexpr const char* kKey = "Ux5Rq";

LoginValues Fresh() { return LoginValues{}; }

std::string Unscramble(std::string_view key, const std::string& scrambled) {
  TextScrambler scrambler;
  scrambler.SetKeyText(key);
  std::string plain;
  EXPECT_TRUE(scrambler.Unscramble(scrambled, plain)) << scrambled;
  return plain;
}

TEST(LoginDlgModel, RememberFlowsOverTwoRuns) {
  struct Case {
    const char* name;
    bool rememberUser;
    bool rememberPassword;
    // What the second run opens with.
    const char* user;
    const char* password;
    bool userBoxChecked;
    bool userBoxEnabled;
    LoginField focus;
  };
  const Case cases[] = {
      {"both", true, true, "alice", "Secret 1", true, false, LoginField::kServer},
      {"user only", true, false, "alice", "", true, true, LoginField::kPassword},
      {"password implies user", false, true, "alice", "Secret 1", true, false, LoginField::kServer},
      {"neither", false, false, "", "", false, true, LoginField::kUser},
  };
  for (const Case& c : cases) {
    MemorySettings store;
    {
      LoginDlgModel first(store, Fresh(), kKey);
      EXPECT_EQ(first.InitialFocus(), LoginField::kUser) << c.name;
      first.SetRememberUser(c.rememberUser);
      first.SetRememberPassword(c.rememberPassword);
      const LoginValues out = first.Accept("Alice", "Secret 1", "logger:9020");
      EXPECT_EQ(out.user, "alice") << c.name;
      EXPECT_EQ(out.password, "Secret 1") << c.name;
      EXPECT_EQ(out.server, "logger:9020") << c.name;
    }
    // Never in the clear: the user name under the fixed key, the password under the user name.
    const std::string storedUser = store.GetString("HxCli", "Username", "?");
    const std::string storedPassword = store.GetString("HxCli", "Password", "?");
    const bool userKept = c.rememberUser || c.rememberPassword;
    EXPECT_EQ(store.GetInt("HxCli", "SaveUsername", -1), userKept ? 1 : 0) << c.name;
    EXPECT_EQ(store.GetInt("HxCli", "SavePassword", -1), c.rememberPassword ? 1 : 0) << c.name;
    if (userKept) {
      EXPECT_EQ(storedUser.size(), 10u) << c.name;
      EXPECT_EQ(storedUser.find("alice"), std::string::npos) << c.name;
      EXPECT_EQ(Unscramble(kKey, storedUser), "alice") << c.name;
    } else {
      EXPECT_EQ(storedUser, "") << c.name;
    }
    if (c.rememberPassword) {
      EXPECT_EQ(storedPassword.find("Secret"), std::string::npos) << c.name;
      EXPECT_EQ(Unscramble("alice", storedPassword), "Secret 1") << c.name;
      EXPECT_NE(Unscramble(kKey, storedPassword), "Secret 1") << c.name;
    } else {
      EXPECT_EQ(storedPassword, "") << c.name;
    }

    LoginDlgModel second(store, Fresh(), kKey);
    EXPECT_EQ(second.GetUser(), c.user) << c.name;
    EXPECT_EQ(second.GetPassword(), c.password) << c.name;
    EXPECT_EQ(second.IsRememberUser(), c.userBoxChecked) << c.name;
    EXPECT_EQ(second.IsRememberUserEnabled(), c.userBoxEnabled) << c.name;
    EXPECT_EQ(second.IsRememberPassword(), c.rememberPassword) << c.name;
    EXPECT_EQ(second.InitialFocus(), c.focus) << c.name;
    EXPECT_EQ(second.GetServers(), std::vector<std::string>({"logger:9020"})) << c.name;
  }
}

TEST(LoginDlgModel, APasswordReadWithAnotherUserNameDoesNotComeBack) {
  MemorySettings store;
  LoginDlgModel first(store, Fresh(), kKey);
  first.SetRememberPassword(true);
  (void)first.Accept("alice", "Secret 1", "logger");
  // Someone edits the remembered user name: the password no longer unscrambles to what it was.
  TextScrambler scrambler;
  scrambler.SetKeyText(kKey);
  ASSERT_TRUE(store.WriteString("HxCli", "Username", scrambler.Scramble("bob")));
  LoginDlgModel second(store, Fresh(), kKey);
  EXPECT_EQ(second.GetUser(), "bob");
  EXPECT_NE(second.GetPassword(), "Secret 1");
  // A value that is no scrambled text at all reads as empty.
  ASSERT_TRUE(store.WriteString("HxCli", "Username", "not scrambled"));
  EXPECT_EQ(LoginDlgModel(store, Fresh(), kKey).GetUser(), "");
}

TEST(LoginDlgModel, PrefilledAsksOnlyForThePasswordAndWritesNothing) {
  MemorySettings store;
  {
    LoginDlgModel remembering(store, Fresh(), kKey);
    remembering.SetRememberPassword(true);
    (void)remembering.Accept("carol", "pw", "other:9020");
  }
  const std::string before = store.GetString("HxCli", "Username", "");
  LoginValues given{"dave", "ignored", "studio:9020", true};
  LoginDlgModel model(store, given, kKey);
  EXPECT_EQ(model.GetUser(), "dave");
  EXPECT_EQ(model.GetPassword(), "");
  EXPECT_FALSE(model.IsRememberUser());
  EXPECT_FALSE(model.IsRememberPassword());
  EXPECT_FALSE(model.IsRememberUserEnabled());
  EXPECT_FALSE(model.IsRememberPasswordEnabled());
  model.SetRememberPassword(true);  // a disabled box does not change
  EXPECT_FALSE(model.IsRememberPassword());
  EXPECT_EQ(model.InitialFocus(), LoginField::kPassword);
  EXPECT_EQ(model.GetServers(), std::vector<std::string>({"studio:9020", "other:9020"}));

  const LoginValues out = model.Accept("dave", "typed", "something else");
  EXPECT_EQ(out.server, "studio:9020");
  EXPECT_EQ(out.password, "typed");
  EXPECT_TRUE(out.prefilled);
  EXPECT_EQ(store.GetString("HxCli", "Username", ""), before);
  EXPECT_EQ(store.GetInt("HxCli", "ServerCount", 0), 1);
  EXPECT_EQ(store.GetString("HxCli", "Server_A", ""), "other:9020");
}

TEST(LoginDlgModel, ThePasswordBoxCarriesTheUserBox) {
  MemorySettings store;
  LoginDlgModel model(store, Fresh(), kKey);
  model.SetRememberPassword(true);
  EXPECT_TRUE(model.IsRememberUser());
  EXPECT_FALSE(model.IsRememberUserEnabled());
  model.SetRememberUser(false);  // disabled: stays checked
  EXPECT_TRUE(model.IsRememberUser());
  model.SetRememberPassword(false);
  EXPECT_TRUE(model.IsRememberUserEnabled());
  EXPECT_TRUE(model.IsRememberUser());
  model.SetRememberUser(false);
  EXPECT_FALSE(model.IsRememberUser());
}

TEST(LoginDlgModel, BoxLimits) {
  EXPECT_EQ(LoginDlgModel::UserText("MiXeD Case 42"), "mixed case 42");
  EXPECT_EQ(LoginDlgModel::UserText(std::string(40, 'A')), std::string(31, 'a'));
  // Characters, not bytes; a multi-byte character is never cut in half.
  const std::string umlauts = "\xC3\xA4\xC3\xB6";  // two characters, four bytes
  EXPECT_EQ(LoginDlgModel::Limit(umlauts, 1), "\xC3\xA4");
  EXPECT_EQ(LoginDlgModel::Limit(umlauts, 2), umlauts);
  EXPECT_EQ(LoginDlgModel::UserText("\xC3\x84" "B"), "\xC3\x84" "b");  // only ASCII letters change

  MemorySettings store;
  LoginDlgModel model(store, Fresh(), kKey);
  const LoginValues out = model.Accept(std::string(40, 'u'), std::string(40, 'p'), std::string(600, 's'));
  EXPECT_EQ(out.user.size(), 31u);
  EXPECT_EQ(out.password.size(), 31u);
  EXPECT_EQ(out.server.size(), 513u);
}

TEST(LoginDlgModel, RecentServers) {
  MemorySettings store;
  // 21 distinct servers: the 20 latest stay, the latest first.
  for (int i = 0; i < 21; ++i) {
    LoginDlgModel model(store, Fresh(), kKey);
    (void)model.Accept("u", "", "host" + std::to_string(i));
  }
  EXPECT_EQ(store.GetInt("HxCli", "ServerCount", 0), 20);
  EXPECT_EQ(store.GetString("HxCli", "Server_A", ""), "host20");
  EXPECT_EQ(store.GetString("HxCli", "Server_T", ""), "host1");
  EXPECT_FALSE(store.Contains("HxCli", "Server_U"));

  // A server typed in other letters replaces its entry; one that merely begins the same stays.
  MemorySettings small;
  ASSERT_TRUE(small.WriteInt("HxCli", "ServerCount", 3));
  ASSERT_TRUE(small.WriteString("HxCli", "Server_A", "ABCD"));
  ASSERT_TRUE(small.WriteString("HxCli", "Server_B", ""));  // empty entries are skipped
  ASSERT_TRUE(small.WriteString("HxCli", "Server_C", "Studio:9020"));
  LoginDlgModel model(small, Fresh(), kKey);
  EXPECT_EQ(model.GetServers(), std::vector<std::string>({"ABCD", "Studio:9020"}));
  (void)model.Accept("u", "", "studio:9020");
  RecentList read(ServerListKeys());
  read.Load(small);
  EXPECT_EQ(read.Items(), std::vector<std::string>({"studio:9020", "ABCD"}));
  LoginDlgModel again(small, Fresh(), kKey);
  (void)again.Accept("u", "", "abc");
  read.Load(small);
  EXPECT_EQ(read.Items(), std::vector<std::string>({"abc", "studio:9020", "ABCD"}));
  // An empty server is not remembered.
  LoginDlgModel empty(small, Fresh(), kKey);
  (void)empty.Accept("u", "", "");
  read.Load(small);
  EXPECT_EQ(read.Items().size(), 3u);
}

TEST(RecentList, RecipientKeysAndTheCountLimit) {
  MemorySettings store;
  ASSERT_TRUE(store.WriteInt("Email", "EmailTo_Count", 25));  // read as at most 20
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(store.WriteString("Email", RecipientListKeys().EntryKey(static_cast<size_t>(i)),
                                  "r" + std::to_string(i) + "@example.com"));
  }
  EXPECT_EQ(RecipientListKeys().EntryKey(7), "EmailTo_007");
  EXPECT_EQ(ServerListKeys().EntryKey(2), "Server_C");
  RecentList list(RecipientListKeys());
  list.Load(store);
  ASSERT_EQ(list.Items().size(), 20u);
  EXPECT_EQ(list.Items().back(), "r19@example.com");
  list.Promote("R5@Example.com");
  ASSERT_TRUE(list.Save(store));
  EXPECT_EQ(store.GetInt("Email", "EmailTo_Count", 0), 20);
  EXPECT_EQ(store.GetString("Email", "EmailTo_000", ""), "R5@Example.com");
  EXPECT_EQ(store.GetString("Email", "EmailTo_005", ""), "r4@example.com");
  EXPECT_EQ(store.GetString("Email", "EmailTo_006", ""), "r6@example.com");
}

TEST(LoginDlgModel, ALinksServerGetsTheRememberedLogInOnlyWhenUsedBefore) {
  struct Case {
    const char* name;
    bool rememberPassword;
    const char* linkServer;
    bool remembered;  // the dialog may be left out
  };
  // The user logged in to logger:9020 before (and to nothing else).
  const Case cases[] = {
      {"used before", true, "logger:9020", true},
      {"same server, other spelling", true, "LOGGER", true},
      {"never used: a stranger's server", true, "logger.evil:9020", false},
      {"password not remembered", false, "logger:9020", false},
  };
  for (const Case& c : cases) {
    MemorySettings store;
    {
      LoginDlgModel first(store, Fresh(), kKey);
      first.SetRememberPassword(c.rememberPassword);
      (void)first.Accept("alice", "Secret 1", "logger:9020");
    }
    LoginValues link;
    link.server = c.linkServer;
    link.serverOfLink = true;
    const LoginDlgModel model(store, link, kKey);
    // The dialog, when shown, opens on the link's server.
    ASSERT_FALSE(model.GetServers().empty()) << c.name;
    EXPECT_EQ(model.GetServers().front(), c.linkServer) << c.name;
    const std::optional<LoginValues> remembered = model.RememberedLogin();
    ASSERT_EQ(remembered.has_value(), c.remembered) << c.name;
    if (!remembered) continue;
    EXPECT_EQ(remembered->user, "alice");
    EXPECT_EQ(remembered->password, "Secret 1");
    EXPECT_EQ(remembered->server, c.linkServer);
  }
  // Not a link's server: the dialog is always shown.
  MemorySettings store;
  {
    LoginDlgModel first(store, Fresh(), kKey);
    first.SetRememberPassword(true);
    (void)first.Accept("alice", "Secret 1", "logger:9020");
  }
  EXPECT_FALSE(LoginDlgModel(store, Fresh(), kKey).RememberedLogin());
}

}  // namespace
