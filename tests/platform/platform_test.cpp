// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/file_lock.h"
#include "platform/file_sync.h"
#include "platform/paths.h"
#include "platform/system_locale.h"

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard {
public:
    // Set saves a variable's value only the first time it touches that name, so several Sets in
    // one test still restore what was there before the test. A nullptr value removes the variable
    // instead of setting it to an empty string.
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // nullopt marks a variable that was absent, which the destructor then unsets rather
            // than setting to an empty string.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts every touched variable back as it was before its first Set: for example, HOME set and
    // then unset regains its original text, and a variable that was absent is unset again.
    ~EnvGuard() {
        for (auto& [k, v] : saved_) {
            if (v)
                ::setenv(k.c_str(), v->c_str(), 1);
            else
                ::unsetenv(k.c_str());
        }
    }

private:
    // Name mapped to its value before this guard first changed it; nullopt means it was not set.
    std::map<std::string, std::optional<std::string>> saved_;
};

// Gives an empty folder under the system temp directory, named with the process id so that
// separate test processes do not share it. A leftover folder of the same name is deleted first.
fs::path TempDir(const char* name) {
    fs::path d = fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

TEST(Paths, ExecutableFolderIsWhereThisTestLives) {
    EXPECT_EQ(platform::ExecutableFolder(), fs::canonical("/proc/self/exe").parent_path());
}

TEST(Paths, AStartedProgramAnswersWithTheFolderOfItsStarter) {
    platform::SetStartedProgramFolder("/opt/ormel/bin");
    EXPECT_EQ(platform::ExecutableFolder(), fs::path("/opt/ormel/bin"));
    // An empty path clears the started program's folder, and the answer falls back to the folder
    // of /proc/self/exe.
    platform::SetStartedProgramFolder({});
    EXPECT_EQ(platform::ExecutableFolder(), fs::canonical("/proc/self/exe").parent_path());
}

// XDG_CONFIG_HOME counts only when it is non-empty and absolute; otherwise the answer is
// HOME/.config. With HOME unset, a non-empty folder still comes back.
TEST(Paths, UserConfigFolderFollowsXdgThenHome) {
    EnvGuard env;
    env.Set("XDG_CONFIG_HOME", "/x/config");
    env.Set("HOME", "/home/someone");
    EXPECT_EQ(platform::UserConfigFolder(), fs::path("/x/config"));
    env.Set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(platform::UserConfigFolder(), fs::path("/home/someone/.config"));
    env.Set("XDG_CONFIG_HOME", "not/absolute");
    EXPECT_EQ(platform::UserConfigFolder(), fs::path("/home/someone/.config"));
    env.Set("HOME", nullptr);
    EXPECT_FALSE(platform::UserConfigFolder().empty());  // from the password database
}

// An empty value counts as not set: an empty LC_MESSAGES falls through to LANG, and with all three
// unset the name is empty.
TEST(SystemLocale, FirstNonEmptyOfLcAllLcMessagesLang) {
    EnvGuard env;
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", "");
    env.Set("LANG", "pt_BR.UTF-8");
    EXPECT_EQ(platform::SystemLocaleName(), "pt_BR.UTF-8");
    env.Set("LC_MESSAGES", "zh_CN");
    EXPECT_EQ(platform::SystemLocaleName(), "zh_CN");
    env.Set("LC_ALL", "C");
    EXPECT_EQ(platform::SystemLocaleName(), "C");
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LANG", nullptr);
    EXPECT_EQ(platform::SystemLocaleName(), "");
}

TEST(FileLock, ExcludesOtherOpenersUntilReleased) {
    fs::path dir = TempDir("filelock");
    fs::path lockFile = dir / "x.lock";
    // Opens a descriptor of its own and asks for a non-blocking exclusive flock. It fails only
    // while another open file holds the lock.
    auto tryOther = [&] {
        int fd = ::open(lockFile.c_str(), O_RDWR);
        EXPECT_GE(fd, 0);
        bool got = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return got;
    };
    {
        platform::FileLock lock(lockFile);
        ASSERT_TRUE(lock.Locked());
        EXPECT_FALSE(tryOther());
    }
    // Leaving the block destroys the lock, which must release it for this second try to succeed.
    EXPECT_TRUE(tryOther());
    // A lock file in a folder that does not exist is reported as not locked, without the folder
    // being created.
    platform::FileLock bad(dir / "missing-folder" / "x.lock");
    EXPECT_FALSE(bad.Locked());
    fs::remove_all(dir);
}

TEST(AtomicWrite, ReplacesWholeFileAndLeavesNoTemp) {
    fs::path dir = TempDir("atomic");
    fs::path target = dir / "f.json";
    ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
    ASSERT_TRUE(platform::WriteFileAtomically(target, std::string("new\0bytes", 9)));
    ASSERT_TRUE(platform::WriteFileAtomically(dir / "empty", ""));
    std::ifstream in(target, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), std::string("new\0bytes", 9));
    EXPECT_EQ(fs::file_size(dir / "empty"), 0u);
    // Only f.json and empty remain, so none of the three writes left a temporary file beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    // Writing into a missing folder fails, and so does syncing one.
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "no" / "f", "x"));
    EXPECT_TRUE(platform::SyncFolder(dir));
    EXPECT_FALSE(platform::SyncFolder(dir / "no"));
    fs::remove_all(dir);
}

}  // namespace
