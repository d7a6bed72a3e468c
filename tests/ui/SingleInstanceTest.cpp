// One player per user session: a later start hands its command line to the running player; the
// socket lives in a folder of this user's own; and neither side talks to a process of another
// user (the command line may carry a password). The other user is `nobody`, which only root can
// become: those cases are skipped for other users (CI runs as root).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Files.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/SingleInstance.h"

using namespace kestrune;

namespace {

using uitest::kWaitMs;
constexpr uid_t kNobody = 65534;

// Sets an environment variable (or removes it) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

unsigned Mode(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(SingleInstanceTest, ALaterStartHandsItsCommandLineToTheRunningPlayer) {
  testsupport::ScratchDir scratch("single-instance");
  const QString key = QString::fromStdString(scratch.Path("player.socket"));
  SingleInstance running(key);
  ASSERT_FALSE(SingleInstance(key).SendToRunning({}));  // nobody listens yet
  ASSERT_TRUE(running.Listen());
  QSignalSpy received(&running, &SingleInstance::commandLine);
  const QStringList parameters = {QStringLiteral("/s=127.0.0.1:9020"), QStringLiteral("/u=operator"),
                                  QString::fromUtf8("/home/ü/Über.apcf")};
  ASSERT_TRUE(SingleInstance(key).SendToRunning(parameters));
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, kWaitMs));
  EXPECT_EQ(received.at(0).at(0).toStringList(), parameters);
}

// The socket's folder: "kestrune" in the runtime folder, else "kestrune-UID" in the temporary
// folder, made 0700; a link in either place is passed over, and with neither there is no socket.
TEST(SingleInstanceTest, SocketLivesInAFolderOfThisUsersOwn) {
  testsupport::ScratchDir scratch("single-instance-folder");
  const std::string temp = scratch.Path("tmp");
  const std::string runtime = scratch.Path("run");
  std::filesystem::create_directories(temp);
  std::filesystem::create_directories(runtime);
  const std::string own = temp + "/kestrune-" + std::to_string(::geteuid());
  const ScopedEnv tmpdir("TMPDIR", temp);

  {
    const ScopedEnv none("XDG_RUNTIME_DIR", std::nullopt);
    const QString key = SingleInstance::DefaultKey(QStringLiteral("/home/a/.config"));
    EXPECT_TRUE(key.startsWith(QString::fromStdString(own + "/"))) << key.toStdString();
    EXPECT_EQ(Mode(own), 0700u);
    EXPECT_NE(key, SingleInstance::DefaultKey(QStringLiteral("/home/a/demo-home"))) << "a player per settings folder";
  }
  const ScopedEnv run("XDG_RUNTIME_DIR", runtime);
  EXPECT_EQ(SingleInstance::SocketFolder().toStdString(), runtime + "/kestrune");
  EXPECT_EQ(Mode(runtime + "/kestrune"), 0700u);

  // A link put in the place of either folder (where another user could point it anywhere).
  std::filesystem::remove(runtime + "/kestrune");
  std::filesystem::create_directory_symlink(temp, runtime + "/kestrune");
  EXPECT_EQ(SingleInstance::SocketFolder().toStdString(), own);
  std::filesystem::remove(own);
  std::filesystem::create_directory_symlink(runtime, own);
  EXPECT_EQ(SingleInstance::SocketFolder(), QString());
  const QString key = SingleInstance::DefaultKey(QStringLiteral("/home/a/.config"));
  EXPECT_TRUE(key.isEmpty());
  SingleInstance alone(key);
  EXPECT_FALSE(alone.SendToRunning({QStringLiteral("/p=secret")}));
  EXPECT_FALSE(alone.Listen());
}

// Runs `body` in a child process as the user nobody; its exit code is the body's result.
template <typename Body>
pid_t RunAsNobody(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int code = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? body() : 120;
    ::_exit(code);
  }
  return pid;
}

// The child's exit code once it has ended; the parent's loop runs meanwhile (the player in it
// may be what the child waits for).
int WaitForChild(pid_t pid) {
  int status = 0;
  if (!QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, kWaitMs)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

class SingleInstancePeerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
    // A folder every user may use: the socket's own folder and modes are not what protects here.
    shared_ = scratch_.Path("shared");
    std::filesystem::create_directories(shared_);
    ASSERT_EQ(::chmod(scratch_.Dir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared_.c_str(), 0777), 0);
    path_ = shared_ + "/player.socket";
  }

  testsupport::ScratchDir scratch_{"single-instance-peer"};
  std::string shared_;
  std::string path_;
};

// Another user listens where the player's socket would be: the later start sends nothing to
// it, not even its password.
TEST_F(SingleInstancePeerTest, ALaterStartSendsNothingToAnotherUsersSocket) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const sockaddr_un address = Address(path_);
  const pid_t pid = RunAsNobody([&] {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0777) != 0 || ::listen(listener, 1) != 0) {
      return 121;
    }
    (void)::write(ready[1], "r", 1);
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0) return 122;
    // Whatever arrives before the other side closes: the exit code says how much.
    char buffer[256];
    int total = 0;
    for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;) total += static_cast<int>(n);
    return total > 100 ? 100 : total;
  });
  ASSERT_GT(pid, 0);
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not listen";
  ::close(ready[0]);

  EXPECT_FALSE(SingleInstance(QString::fromStdString(path_)).SendToRunning({QStringLiteral("/p=secret")}));
  EXPECT_EQ(WaitForChild(pid), 0) << "bytes the other user received";
}

// Another user reaches the running player's socket (its folder and modes let it): the
// connection is dropped unread, and the player's own user is still heard.
TEST_F(SingleInstancePeerTest, TheRunningPlayerDropsAnotherUsersConnection) {
  const QString key = QString::fromStdString(path_);
  SingleInstance running(key);
  ASSERT_TRUE(running.Listen());
  ASSERT_EQ(::chmod(path_.c_str(), 0777), 0);
  QSignalSpy received(&running, &SingleInstance::commandLine);

  const sockaddr_un address = Address(path_);
  const pid_t pid = RunAsNobody([&] {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket < 0 || ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 121;
    const char message[] = "/s=evil.example\0/p=x\0";
    if (::write(socket, message, sizeof message - 1) != static_cast<ssize_t>(sizeof message - 1)) return 122;
    (void)::shutdown(socket, SHUT_WR);
    // Until the player has dealt with the connection (it closes it either way).
    char byte = 0;
    while (::read(socket, &byte, 1) > 0) {
    }
    return 0;
  });
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitForChild(pid), 0);

  // The player's own user after it: the first message the player takes is this one.
  const QStringList ours = {QStringLiteral("/u=operator")};
  ASSERT_TRUE(SingleInstance(key).SendToRunning(ours));
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() >= 1; }, kWaitMs));
  EXPECT_EQ(received.at(0).at(0).toStringList(), ours);
  EXPECT_EQ(received.count(), 1);
}

}  // namespace
