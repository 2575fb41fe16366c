// The atomic writer as users meet it: modes, owners and groups kept, links followed, and
// every failure leaving the old file and no temporary behind. Rows that need another
// user run in a child process under that user's ids (only root can take them).

#include "filesizelimit.h"
#include "atomicfile.h"
#include "exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// Set in a writer's child process: its access ACLs fail to be set, as on a file system
// without them.
static bool failAclCopies = false;

// Stands in for the C library's, which it calls for everything else.
extern "C" int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) noexcept
{
    // Only the access ACL is refused, so other attributes still reach the real function. errno is
    // set as well as the result, because a caller of this function reads the reason from there.
    if (failAclCopies && std::strcmp(name, "system.posix_acl_access") == 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using Real = int (*)(int, const char *, const void *, size_t, int);
    // RTLD_NEXT looks behind the object that holds this definition and so finds the C library's
    // function. Calling fsetxattr by name would call this function again without end. The address
    // is looked up once, on first use.
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsetxattr"));
    return real(fd, name, value, size, flags);
}

using namespace tess;
using detail::TemporaryKind;

namespace {

// Ids no account on a test machine is likely to have; only root can take them.
constexpr uid_t otherUser = 64011;
constexpr gid_t otherUsersGroup = 64011;
// A second group for the unprivileged writer. Files put into it show whether a group other than
// the writer's own survives a write.
constexpr gid_t team = 64020;
// The owner of files the writer may write but not replace.
constexpr uid_t thirdUser = 64012;

// Ids a child process takes on before it writes. groups replaces the whole supplementary list, and
// it can stay empty for the current user, for whom runAs changes no ids.
struct Writer
{
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// Whether this process may take other users' ids (root outside a user namespace that
// lacks them): tried once in a child.
bool canActAsOthers()
{
    if (::geteuid() != 0)
        return false;
    // Once real, effective and saved user id are all given up there is no way back to root, so the
    // attempt must not happen in the test process itself.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t groups[] = {otherUsersGroup, team};
        // The order matters: groups first, then group id, user id last. After the user id has
        // changed, the process no longer has the right to change its groups.
        const bool ok = ::setgroups(2, groups) == 0 &&
                        ::setresgid(otherUsersGroup, otherUsersGroup, otherUsersGroup) == 0 &&
                        ::setresuid(otherUser, otherUser, otherUser) == 0;
        ::_exit(ok ? 0 : 1);
    }
    // Starts as a value that does not read as a normal exit, so a failed fork or wait counts as
    // "no".
    int status = 1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Worked out once, before main, since scenes, rows and runAs all choose their behaviour by it.
const bool actsAsOthers = canActAsOthers();

// Who writes: an unprivileged user that is a member of team when we may be one, else ourselves.
Writer member()
{
    if (actsAsOthers)
        return {otherUser, otherUsersGroup, {otherUsersGroup, team}};
    return {::getuid(), ::getgid(), {}};
}

// A group the writer belongs to besides its own, or none.
std::optional<gid_t> writersTeam()
{
    if (actsAsOthers)
        return team;
    // The first call, with size 0, only returns the number of groups. The second fills the vector,
    // which is then set to the number really returned.
    std::vector<gid_t> groups(size_t(::getgroups(0, nullptr)));
    groups.resize(size_t(::getgroups(int(groups.size()), groups.data())));
    for (gid_t g : groups) {
        // The writer's own group is passed over, because a new file can get that one without
        // anybody keeping it. With group 1000 and the list 1000, 27 the answer is 27.
        if (g != ::getgid())
            return g;
    }
    return std::nullopt;
}

// Runs body in a child process as writer; returns the message it raised, or "".
QString runAs(const Writer &writer, const std::function<void()> &body, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    // The child has its own copy of memory, so an error can only come back through this pipe. For
    // the same reason anything body changes in memory, such as failAclCopies, ends with the child.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        QByteArray result;
        if (actsAsOthers && writer.uid != ::getuid() &&
            (::setgroups(writer.groups.size(), writer.groups.data()) != 0 ||
             ::setresgid(writer.gid, writer.gid, writer.gid) != 0 ||
             ::setresuid(writer.uid, writer.uid, writer.uid) != 0)) {
            // This text matches no row's expected error, so a failed change of user fails the row
            // and does not pass as a write by the wrong user.
            result = "could not change user";
        } else {
            // The limit is set up only in the child and only around body, so the test process and
            // later rows keep writing without it.
            std::optional<FileSizeLimit> limit;
            if (fileSizeLimit != RLIM_INFINITY)
                limit.emplace(fileSizeLimit);
            try {
                body();
            } catch (const Exception &e) {
                result = e.message().toUtf8();
            }
        }
        // The message goes out after the limit object is gone. _exit then ends the child without
        // running exit handlers or flushing output buffers that it inherited from the test
        // process.
        [[maybe_unused]] auto n = ::write(pipeFds[1], result.constData(), size_t(result.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray result;
    char buffer[512];
    ssize_t n;
    // Reading ends when the last write end is closed, which is why the parent closes its own copy
    // before the loop. The child is waited for only afterwards, so it cannot block on a full pipe
    // while the parent waits for it.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return QString::fromUtf8(result);
}

// A temporary folder and helpers that take names relative to it. The folder is removed with the
// scene, and an ordinary user cannot empty a folder without write permission; rows that lock a
// folder therefore open it again at the end of their check.
struct Scene
{
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray native(const QString &name) const { return QFile::encodeName(path(name)); }

    void put(const QString &name, const QByteArray &bytes, mode_t mode = 0644) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        // The mode is set explicitly because the one given at creation passes through the umask.
        // The owner is changed after it, and that may clear set-id bits, so rows about those bits
        // set the mode once more after put.
        ASSERT_EQ(::chmod(native(name).constData(), mode), 0);
        own(name, member().uid, member().gid);
    }
    // Files and folders belong to the writer unless a row says otherwise.
    void mkdir(const QString &name) const
    {
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));
        own(name, member().uid, member().gid);
    }
    // Does nothing when the process cannot act as others; files then stay with the current user,
    // and a row that needs another group has to change it itself. lchown changes a link and not
    // the file it points to.
    void own(const QString &name, uid_t uid, gid_t gid) const
    {
        if (actsAsOthers) {
            ASSERT_EQ(::lchown(native(name).constData(), uid, gid), 0);
        }
    }
    QByteArray get(const QString &name) const
    {
        QFile f(path(name));
        // The marker keeps a file that is gone or cannot be opened apart from an empty one, which
        // the row with empty bytes depends on.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    struct stat info(const QString &name) const
    {
        // Cleared first, so for a missing name the caller sees mode 0 and not stray memory. lstat
        // describes a link itself, which the S_ISLNK checks need.
        struct stat st
        {
        };
        ::lstat(native(name).constData(), &st);
        return st;
    }
    QStringList entries(const QString &folder = {}) const
    {
        // Hidden is needed because the temporaries' names begin with a dot, and System because
        // named pipes and dangling links are left out without it. Subfolders are not entered, so
        // rows that write into one check it themselves.
        QStringList list =
            QDir(path(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Plain string order, the same that the test uses for its list from before the write, so
        // both can be compared as they are.
        list.sort();
        return list;
    }
};

// The mask can only be read by setting another one, so it is 0 for a moment and then put back.
mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// An access ACL as the kernel stores it: a version, then tag, rights and id per entry.
QByteArray acl(std::initializer_list<std::tuple<quint16, quint16, quint32>> entries)
{
    QByteArray bytes;
    // Appends the lowest size bytes of value, least significant first: put(2, 4) gives 02 00 00
    // 00. Each entry takes 2 + 2 + 4 bytes, so an ACL of five entries has 44 bytes with its
    // version.
    const auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const auto &[tag, rights, id] : entries) {
        put(tag, 2);
        put(rights, 2);
        put(id, 4);
    }
    return bytes;
}

// Fills the id field of entries that name no particular user or group.
constexpr quint32 noId = 0xffffffff;
constexpr char accessAcl[] = "system.posix_acl_access";
// mode 640 with user 4343 given rw: the mask rw shows as the group's bits.
const QByteArray namedUserAcl =
    acl({{0x01, 6, noId}, {0x02, 6, 4343}, {0x04, 4, noId}, {0x10, 6, noId}, {0x20, 0, noId}});

QByteArray attribute(const Scene &s, const QString &name, const char *key)
{
    QByteArray value(4096, Qt::Uninitialized);
    const ssize_t n = ::getxattr(s.native(name).constData(), key, value.data(), size_t(value.size()));
    // A failed call gives the marker, whether the attribute is absent or longer than the 4096
    // bytes of the buffer.
    return n < 0 ? QByteArray("<none>") : value.left(n);
}

// Returns a reason and does not fail the test, because support for attributes depends on the file
// system. Passed on from a row's prepare, the reason makes the test skip that row.
std::optional<std::string> setAttribute(const Scene &s, const QString &name, const char *key, const QByteArray &value)
{
    if (::setxattr(s.native(name).constData(), key, value.constData(), size_t(value.size()), 0) != 0)
        return std::string("this file system refuses ") + key + ": " + std::strerror(errno);
    return std::nullopt;
}

// acl.txt, holding "old", with the named user's ACL.
std::optional<std::string> fileWithNamedUserAcl(Scene &s)
{
    // put sets mode 0640 before the ACL goes on; in the other order its chmod would rewrite the
    // mask. With the ACL in place the mode reads 0660.
    s.put(QStringLiteral("acl.txt"), "old", 0640);
    return setAttribute(s, QStringLiteral("acl.txt"), accessAcl, namedUserAcl);
}

// One row of the table. prepare and check run in the test process, before and after the write,
// while the write itself runs in a child with the row's user, limit and ACL setting.
struct Case
{
    const char *name;
    // Prepares the scene; returns false (with a reason) when this machine cannot run the row.
    std::function<std::optional<std::string>(Scene &)> prepare;
    // Relative to the scene's folder. A target with a slash lies in a subfolder, whose entries the
    // shared check before and after the write does not see.
    const char *target;
    // "" for success, else the message with %1 for the target's absolute path.
    const char *error;
    std::function<void(const Scene &)> check;
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // nullptr stands for 10000 bytes of filler, more than the 4096 byte limit of the rows about a
    // full disk.
    const char *bytes = "new contents";
    // True lets the test process's own user write, which is root where the row is used; otherwise
    // the writer is member().
    bool writtenByThisProcessesUser = false;
    // The file system takes no access ACL on the new file.
    bool aclCopyFails = false;
};

// A scene with one file holding "old".
std::function<std::optional<std::string>(Scene &)> oldFile(const char *name, mode_t mode = 0644)
{
    return [name, mode](Scene &s) {
        s.put(QString::fromUtf8(name), "old", mode);
        return std::optional<std::string>();
    };
}

// The file holds exactly bytes afterwards.
std::function<void(const Scene &)> holds(const char *name, const char *bytes)
{
    return [name, bytes](const Scene &s) { EXPECT_EQ(s.get(QString::fromUtf8(name)), bytes); };
}

// A file of the writer's own, holding "old", with set-id bits in mode; in a sticky folder
// open to all when sticky. Needs a writer without CAP_FSETID, for which the kernel clears them.
std::function<std::optional<std::string>(Scene &)> ownSetIdFile(const char *name, mode_t mode, bool sticky = false)
{
    return [name, mode, sticky](Scene &s) -> std::optional<std::string> {
        if (::geteuid() == 0 && !actsAsOthers)
            return "root that cannot take another user's ids: root keeps set-id bits on a write";
        const QString file = QString::fromUtf8(name);
        if (sticky) {
            s.mkdir(QStringLiteral("sticky"));
            // Anyone may create files in a folder with mode 01777, but only the owner of a file,
            // the owner of the folder or root may rename or remove it. With root as the folder's
            // owner, the writer's right to replace the file rests on owning the file.
            s.own(QStringLiteral("sticky"), 0, 0);
            ::chmod(s.native(QStringLiteral("sticky")).constData(), 01777);
        }
        s.put(file, "old", 0644);
        // After the owner: changing it clears the bits.
        if (::chmod(s.native(file).constData(), mode) != 0 || (s.info(file).st_mode & 07777) != mode)
            return "this file system does not keep mode " + std::to_string(mode);
        return std::nullopt;
    };
}

// Compares all twelve mode bits, set-id and sticky bits included. The owner is checked too, since
// a set-user-id bit means something else under another owner.
std::function<void(const Scene &)> keepsMode(const char *name, mode_t mode)
{
    return [name, mode](const Scene &s) {
        const QString file = QString::fromUtf8(name);
        EXPECT_EQ(s.get(file), "new contents");
        EXPECT_EQ(s.info(file).st_mode & 07777, mode);
        EXPECT_EQ(s.info(file).st_uid, member().uid);
    };
}

// Fields behind check are given by position: size limit, bytes, writer, ACL failure. A row that
// needs only the last one has to spell out the defaults before it. Each row runs twice, once for
// each kind of temporary.
const Case cases[] = {
    {"NewFileTakesTheUmasksMode", [](Scene &) { return std::optional<std::string>(); }, "new.txt", "",
     [](const Scene &s) {
         EXPECT_EQ(s.get(QStringLiteral("new.txt")), "new contents");
         // With a umask of 022 this is 0644: an unnamed or private temporary must not leave its
         // own narrower mode on the new file.
         EXPECT_EQ(s.info(QStringLiteral("new.txt")).st_mode & 07777, 0666 & ~currentUmask());
     }},
    {"Mode600IsKept",
     [](Scene &s) {
         s.put(QStringLiteral("private.txt"), "old", 0600);
         s.own(QStringLiteral("private.txt"), member().uid, member().gid);
         return std::optional<std::string>();
     },
     "private.txt", "",
     [](const Scene &s) {
         EXPECT_EQ(s.get(QStringLiteral("private.txt")), "new contents");
         EXPECT_EQ(s.info(QStringLiteral("private.txt")).st_mode & 07777, 0600u);
         EXPECT_EQ(s.info(QStringLiteral("private.txt")).st_uid, member().uid);
     }},
    {"GroupIsKeptForAMemberWhoCannotKeepTheOwner",
     [](Scene &s) -> std::optional<std::string> {
         if (!writersTeam())
             return "not root, and this user belongs to no second group";
         s.put(QStringLiteral("shared.txt"), "old", 0664);
         // The file belongs to root, and the writer may write it only through the group. If this
         // process cannot change owners, own does nothing and the chown below changes just the
         // group, which a file's owner may do for a group it belongs to.
         s.own(QStringLiteral("shared.txt"), 0, *writersTeam());
         if (!actsAsOthers)
             ::chown(s.native(QStringLiteral("shared.txt")).constData(), uid_t(-1), *writersTeam());
         return {};
     },
     "shared.txt", "",
     [](const Scene &s) {
         const struct stat st = s.info(QStringLiteral("shared.txt"));
         EXPECT_EQ(s.get(QStringLiteral("shared.txt")), "new contents");
         EXPECT_EQ(st.st_gid, *writersTeam());
         EXPECT_EQ(st.st_mode & 07777, 0664u);
         EXPECT_EQ(st.st_uid, member().uid) << "a plain user cannot give a file to root";
     }},
    {"RootKeepsOwnerAndGroup",
     [](Scene &s) -> std::optional<std::string> {
         if (!actsAsOthers)
             return "only root may write a file of another user";
         // The last field of this row is true: root itself writes, the one writer here that can
         // give the new file to another owner.
         s.put(QStringLiteral("theirs.txt"), "old", 0640);
         s.own(QStringLiteral("theirs.txt"), otherUser, team);
         return {};
     },
     "theirs.txt", "",
     [](const Scene &s) {
         const struct stat st = s.info(QStringLiteral("theirs.txt"));
         EXPECT_EQ(s.get(QStringLiteral("theirs.txt")), "new contents");
         EXPECT_EQ(st.st_uid, otherUser);
         EXPECT_EQ(st.st_gid, team);
         EXPECT_EQ(st.st_mode & 07777, 0640u);
     },
     RLIM_INFINITY, "new contents", true},
    {"LinkIsWrittenThroughAndStays",
     [](Scene &s) {
         // Makes a chain: link2.txt points to link.txt, which points into sub. The relative target
         // must be resolved from the folder of the link and not from the current directory.
         s.mkdir(QStringLiteral("sub"));
         s.put(QStringLiteral("sub/real.txt"), "old", 0640);
         ::symlink("sub/real.txt", s.native(QStringLiteral("link.txt")).constData());
         ::symlink("link.txt", s.native(QStringLiteral("link2.txt")).constData());
         return std::optional<std::string>();
     },
     "link2.txt", "",
     [](const Scene &s) {
         EXPECT_EQ(s.get(QStringLiteral("sub/real.txt")), "new contents");
         EXPECT_EQ(s.info(QStringLiteral("sub/real.txt")).st_mode & 07777, 0640u);
         EXPECT_TRUE(S_ISLNK(s.info(QStringLiteral("link.txt")).st_mode));
         EXPECT_TRUE(S_ISLNK(s.info(QStringLiteral("link2.txt")).st_mode));
         // The shared check lists only the top folder, so a temporary left beside the real file
         // would go unnoticed without this line.
         EXPECT_EQ(s.entries(QStringLiteral("sub")), QStringList{QStringLiteral("real.txt")});
     }},
    {"DanglingLinkCreatesItsTarget",
     [](Scene &s) {
         s.mkdir(QStringLiteral("sub"));
         ::symlink("sub/missing.txt", s.native(QStringLiteral("dangling.txt")).constData());
         return std::optional<std::string>();
     },
     "dangling.txt", "",
     [](const Scene &s) {
         EXPECT_EQ(s.get(QStringLiteral("sub/missing.txt")), "new contents");
         EXPECT_TRUE(S_ISLNK(s.info(QStringLiteral("dangling.txt")).st_mode));
     }},
    {"EmptyBytesLeaveAnEmptyFile", oldFile("empty.txt"), "empty.txt", "", holds("empty.txt", ""), RLIM_INFINITY, ""},
    {"HardLinkedFileGetsANewFileAndTheOtherNameKeepsTheOld",
     [](Scene &s) {
         s.put(QStringLiteral("one.txt"), "old");
         ::link(s.native(QStringLiteral("one.txt")).constData(), s.native(QStringLiteral("two.txt")).constData());
         return std::optional<std::string>();
     },
     "one.txt", "",
     [](const Scene &s) {
         EXPECT_EQ(s.get(QStringLiteral("one.txt")), "new contents");
         // The old bytes under the second name show that the file was replaced and not overwritten
         // in place.
         EXPECT_EQ(s.get(QStringLiteral("two.txt")), "old");
     }},
    {"AclIsKept", fileWithNamedUserAcl, "acl.txt", "",
     [](const Scene &s) {
         EXPECT_EQ(s.get(QStringLiteral("acl.txt")), "new contents");
         // Compared as hex, so a difference between the binary values can be read in the failure
         // message.
         EXPECT_EQ(attribute(s, QStringLiteral("acl.txt"), accessAcl).toHex().toStdString(),
                   namedUserAcl.toHex().toStdString());
         EXPECT_EQ(s.info(QStringLiteral("acl.txt")).st_mode & 07777, 0660u) << "the group's bits show the mask";
     }},
    {"AclThatCannotBeCopiedGivesTheGroupOnlyItsOwnRights", fileWithNamedUserAcl, "acl.txt", "",
     [](const Scene &s) {
         EXPECT_EQ(s.get(QStringLiteral("acl.txt")), "new contents");
         EXPECT_EQ(attribute(s, QStringLiteral("acl.txt"), accessAcl), "<none>");
         // Not the mask's rw, which would give the named user's rights to the whole group.
         EXPECT_EQ(s.info(QStringLiteral("acl.txt")).st_mode & 07777, 0640u);
     },
     RLIM_INFINITY, "new contents", false, true},
    {"FoldersDefaultAclIsNotAddedToAFileWithout",
     [](Scene &s) -> std::optional<std::string> {
         s.mkdir(QStringLiteral("inherits"));
         // The file is made before the folder gets its default ACL and so has none itself. A
         // temporary created in the folder afterwards does inherit one, and the writer must not
         // pass it on.
         s.put(QStringLiteral("inherits/plain.txt"), "old", 0640);
         return setAttribute(s, QStringLiteral("inherits"), "system.posix_acl_default", namedUserAcl);
     },
     "inherits/plain.txt", "",
     [](const Scene &s) {
         EXPECT_EQ(s.get(QStringLiteral("inherits/plain.txt")), "new contents");
         EXPECT_EQ(attribute(s, QStringLiteral("inherits/plain.txt"), accessAcl), "<none>");
         EXPECT_EQ(s.info(QStringLiteral("inherits/plain.txt")).st_mode & 07777, 0640u);
     }},
    {"UserAttributeIsKept",
     [](Scene &s) {
         s.put(QStringLiteral("tagged.txt"), "old", 0644);
         // The length is given because the value contains a zero byte: built from the literal
         // alone, it would end after "kept " and the test would not cover binary values.
         return setAttribute(s, QStringLiteral("tagged.txt"), "user.origin", QByteArray("kept \0 binary", 13));
     },
     "tagged.txt", "",
     [](const Scene &s) {
         EXPECT_EQ(s.get(QStringLiteral("tagged.txt")), "new contents");
         EXPECT_EQ(attribute(s, QStringLiteral("tagged.txt"), "user.origin"), QByteArray("kept \0 binary", 13));
     }},
    {"SetGroupIdIsKeptWithTheGroup",
     [](Scene &s) -> std::optional<std::string> {
         if (!writersTeam())
             return "not root, and this user belongs to no second group";
         s.put(QStringLiteral("setgid.txt"), "old", 0664);
         s.own(QStringLiteral("setgid.txt"), member().uid, *writersTeam());
         if (!actsAsOthers)
             ::chown(s.native(QStringLiteral("setgid.txt")).constData(), uid_t(-1), *writersTeam());
         // After the owner: giving a file away clears the bit.
         ::chmod(s.native(QStringLiteral("setgid.txt")).constData(), 02664);
         return std::nullopt;
     },
     "setgid.txt", "",
     [](const Scene &s) {
         const struct stat st = s.info(QStringLiteral("setgid.txt"));
         EXPECT_EQ(s.get(QStringLiteral("setgid.txt")), "new contents");
         EXPECT_EQ(st.st_mode & 07777, 02664u);
         EXPECT_EQ(st.st_gid, *writersTeam());
     }},
    // The kernel clears set-id bits on a write by a process without CAP_FSETID: the writer
    // must put them back after its last write, not only when it makes the temporary.
    {"SetUserIdOfTheUsersOwnFileIsKept", ownSetIdFile("setuid.txt", 04755), "setuid.txt", "",
     keepsMode("setuid.txt", 04755)},
    {"SetGroupIdOfAGroupExecutableFileIsKept", ownSetIdFile("setgid-x.txt", 02770), "setgid-x.txt", "",
     keepsMode("setgid-x.txt", 02770)},
    {"BothSetIdBitsAreKeptInAStickyFolder", ownSetIdFile("sticky/both.txt", 06775, true), "sticky/both.txt", "",
     keepsMode("sticky/both.txt", 06775)},
    {"WritableFileInAReadOnlyFolderIsWrittenInPlace",
     [](Scene &s) -> std::optional<std::string> {
         if (::geteuid() == 0 && !actsAsOthers)
             return "root that cannot take another user's ids: folder permissions do not stop root";
         s.mkdir(QStringLiteral("locked"));
         // The old text is longer than the new, so a write in place that did not shorten the file
         // would leave the old tail behind.
         s.put(QStringLiteral("locked/file.txt"), "old contents, longer than the new", 0666);
         // A second name shows the same file was written, not a new one.
         ::link(s.native(QStringLiteral("locked/file.txt")).constData(),
                s.native(QStringLiteral("same.txt")).constData());
         ::chmod(s.native(QStringLiteral("locked")).constData(), 0555);
         return {};
     },
     "locked/file.txt", "",
     [](const Scene &s) {
         EXPECT_EQ(s.get(QStringLiteral("locked/file.txt")), "new contents");
         // Both names still lead to one file, which a newly made file under the first name would
         // have broken. This is the opposite of what the row with hard links in an open folder
         // expects.
         EXPECT_EQ(s.get(QStringLiteral("same.txt")), "new contents");
         EXPECT_EQ(s.info(QStringLiteral("locked/file.txt")).st_mode & 07777, 0666u);
         EXPECT_EQ(s.entries(QStringLiteral("locked")), QStringList{QStringLiteral("file.txt")});
         ::chmod(s.native(QStringLiteral("locked")).constData(), 0755);
     }},
    {"FullDiskInAReadOnlyFolderKeepsTheOldFile",
     [](Scene &s) -> std::optional<std::string> {
         if (::geteuid() == 0 && !actsAsOthers)
             return "root that cannot take another user's ids: folder permissions do not stop root";
         s.mkdir(QStringLiteral("locked"));
         s.put(QStringLiteral("locked/file.txt"), "old", 0666);
         ::chmod(s.native(QStringLiteral("locked")).constData(), 0555);
         return {};
     },
     "locked/file.txt", "Stream write error",
     [](const Scene &s) {
         // The folder takes no second file, so the target itself is written, and 10000 bytes do
         // not fit the limit of 4096. The old three bytes must be there after the error all the
         // same.
         EXPECT_EQ(s.get(QStringLiteral("locked/file.txt")), "old");
         EXPECT_EQ(s.entries(QStringLiteral("locked")), QStringList{QStringLiteral("file.txt")});
         ::chmod(s.native(QStringLiteral("locked")).constData(), 0755);
     },
     4096, nullptr},
    {"AnotherUsersWritableFileInAStickyFolderIsWrittenInPlace",
     [](Scene &s) -> std::optional<std::string> {
         if (!actsAsOthers)
             return "only root may make a file of another user";
         s.mkdir(QStringLiteral("sticky"));
         s.own(QStringLiteral("sticky"), 0, 0);
         ::chmod(s.native(QStringLiteral("sticky")).constData(), 01777);
         s.put(QStringLiteral("sticky/theirs.txt"), "old contents, longer than the new", 0666);
         // Replaces the owner that put has just set. The writer now owns neither file nor folder,
         // so the sticky bit forbids replacing the file, while mode 0666 still allows writing to
         // it.
         s.own(QStringLiteral("sticky/theirs.txt"), thirdUser, thirdUser);
         return {};
     },
     "sticky/theirs.txt", "",
     [](const Scene &s) {
         const struct stat st = s.info(QStringLiteral("sticky/theirs.txt"));
         EXPECT_EQ(s.get(QStringLiteral("sticky/theirs.txt")), "new contents");
         // A replacement would belong to the writer, so the unchanged owner shows that the
         // existing file was written.
         EXPECT_EQ(st.st_uid, thirdUser);
         EXPECT_EQ(st.st_mode & 07777, 0666u);
         EXPECT_EQ(s.entries(QStringLiteral("sticky")), QStringList{QStringLiteral("theirs.txt")});
     }},
    {"NewFileInAReadOnlyFolderIsRefused",
     [](Scene &s) -> std::optional<std::string> {
         if (::geteuid() == 0 && !actsAsOthers)
             return "root that cannot take another user's ids: folder permissions do not stop root";
         s.mkdir(QStringLiteral("locked"));
         ::chmod(s.native(QStringLiteral("locked")).constData(), 0555);
         return {};
     },
     "locked/new.txt", "Cannot create file \"%1\". Permission denied",
     [](const Scene &s) {
         // There is no file to write in place and the folder takes no new one, so the write has to
         // end in an error and leave the folder empty.
         EXPECT_EQ(s.entries(QStringLiteral("locked")), QStringList());
         ::chmod(s.native(QStringLiteral("locked")).constData(), 0755);
     }},
    {"ReadOnlyFileIsRefusedAndKept", oldFile("ro.txt", 0444), "ro.txt", "Cannot create file \"%1\". Permission denied",
     holds("ro.txt", "old")},
    {"FullDiskIsAWriteErrorAndTheOldFileKept", oldFile("full.txt"), "full.txt", "Stream write error",
     holds("full.txt", "old"), 4096, nullptr},
    {"MissingFolderIsNamedByItsCleanPath",
     [](Scene &s) {
         // sub must exist for "sub/.." to lead anywhere. The message is still expected to name the
         // path without that detour, ending in "nofolder/new.txt".
         s.mkdir(QStringLiteral("sub"));
         return std::optional<std::string>();
     },
     "sub/../nofolder/new.txt", "Cannot create file \"%1\". No such file or directory",
     [](const Scene &s) { EXPECT_EQ(s.entries(QStringLiteral("sub")), QStringList()); }},
    {"NamedPipeIsNotReplaced",
     [](Scene &s) {
         ::mkfifo(s.native(QStringLiteral("pipe")).constData(), 0666);
         return std::optional<std::string>();
     },
     "pipe", "Cannot create file \"%1\". Is a named pipe",
     [](const Scene &s) { EXPECT_TRUE(S_ISFIFO(s.info(QStringLiteral("pipe")).st_mode)); }},
};

// GoogleTest finds this by its name and argument type. Without it, a failing row would be printed
// as the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class AtomicWriter : public testing::TestWithParam<std::tuple<Case, TemporaryKind>>
{
};

TEST_P(AtomicWriter, KeepsWhatTheUserHadAndLeavesNoTemporary)
{
    const auto &[c, kind] = GetParam();
    Scene scene;
    ASSERT_TRUE(scene.dir.isValid());
    // The writer must reach the folder when it runs as another user.
    ASSERT_EQ(::chmod(QFile::encodeName(scene.dir.path()).constData(), 0777), 0);
    // A reason means that this machine cannot run the row, so it is skipped and not reported as a
    // failure.
    if (const auto reason = c.prepare(scene))
        GTEST_SKIP() << *reason;
    // Taken after prepare, so the row's own files, folders and links are part of what must still
    // be there afterwards.
    QStringList before = scene.entries();
    // A target not yet there is expected to appear: "new.txt" is added to the list. Targets in
    // subfolders are left out, because entries() does not look into them.
    if (!before.contains(QString::fromUtf8(c.target)) && !QString::fromUtf8(c.target).contains(u'/'))
        before.append(QString::fromUtf8(c.target));
    before.sort();
    const QString target = scene.path(QString::fromUtf8(c.target));
    const QByteArray bytes = c.bytes ? QByteArray(c.bytes) : QByteArray(10000, 'x');
    const Writer self{::getuid(), ::getgid(), {}};
    const QString error = runAs(
        c.writtenByThisProcessesUser ? self : member(),
        [&] {
            // Set inside the child, so it ends with that process and the next row starts with
            // working ACLs again.
            failAclCopies = c.aclCopyFails;
            detail::writeFileAtomically(target, bytes, kind);
        },
        c.fileSizeLimit);
    EXPECT_EQ(error.toStdString(),
              QString::fromUtf8(c.error).replace(QStringLiteral("%1"), QDir::cleanPath(target)).toStdString());
    // Runs before the last comparison and also opens locked folders again, so the scene can be
    // removed even if that comparison fails.
    c.check(scene);
    EXPECT_EQ(scene.entries().join(u' ').toStdString(), before.join(u' ').toStdString())
        << "a temporary was left or a name went missing";
}

INSTANTIATE_TEST_SUITE_P(Table, AtomicWriter,
                         testing::Combine(testing::ValuesIn(cases),
                                          testing::Values(TemporaryKind::Unnamed, TemporaryKind::Named)),
                         [](const testing::TestParamInfo<AtomicWriter::ParamType> &row) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the row's name is joined with the kind, as in
                             // "AclIsKept_Named".
                             return std::string(std::get<0>(row.param).name) +
                                    (std::get<1>(row.param) == TemporaryKind::Unnamed ? "_Unnamed" : "_Named");
                         });

TEST(StaleTemporaries, OnlyTheFilesOwnTemporariesAreRemoved)
{
    Scene s;
    // Only the first two names fit the pattern of a dot, the file's name, a dot, six letters or
    // digits and ".tmp". The others miss it by one detail each: five characters, a trailing "~",
    // another file's name, no temporary's name at all, and a hyphen among the six.
    const QStringList names{QStringLiteral(".state.dat.Ab3xZ9.tmp"), QStringLiteral(".state.dat.000000.tmp"),
                            QStringLiteral(".state.dat.Ab3xZ.tmp"),  QStringLiteral(".state.dat.Ab3xZ9.tmp~"),
                            QStringLiteral(".other.dat.Ab3xZ9.tmp"), QStringLiteral("state.dat"),
                            QStringLiteral(".state.dat.Ab-xZ9.tmp")};
    for (const QString &n : names)
        s.put(n, "x");
    // Takes the path of the real file, not of a temporary, and must leave that file itself alone.
    removeStaleTemporaries(s.path(QStringLiteral("state.dat")));
    // Listed in the order in which entries() sorts, by character code: the hyphen comes before the
    // digit 3, so "Ab-xZ9" stands ahead of "Ab3xZ".
    EXPECT_EQ(s.entries(), (QStringList{QStringLiteral(".other.dat.Ab3xZ9.tmp"),
                                        QStringLiteral(".state.dat.Ab-xZ9.tmp"), QStringLiteral(".state.dat.Ab3xZ.tmp"),
                                        QStringLiteral(".state.dat.Ab3xZ9.tmp~"), QStringLiteral("state.dat")}));
}

} // namespace
