// Result files written by what their names stand for: a new or regular file
// replaced whole, a device node or a pipe written as it is (never replaced by
// a file), folders, sockets and pipes nobody reads refused with a reason.
#include "files/output_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

using namespace tonalyx::files;

namespace {

// Each row of the table builds one kind of target under the same name in a fresh temporary folder.
// The parameterised test hands that path to WriteOutputFile, then compares the result, the error
// text and the kind of node left there. The tests after it check what the table does not: the
// contents that arrive through a link or a pipe, the error from a device that refuses the data,
// and what RemoveRegularFile will remove.
const QByteArray Bytes("figure,channel,value,unit\r\nlevel,left,-1.0000,dBFS\r\n");

// Examines the name itself: lstat does not follow links, so a link gives S_IFLNK even when it
// leads to a regular file. The result 0 matches no kind and means the path could not be examined,
// for example because nothing is there.
mode_t KindOf(const QString& path) {
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & S_IFMT;
}

// A file that cannot be opened gives the same empty array as an empty file. Comparing with the
// non-empty Bytes fails in both cases.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TargetCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Makes the target at the path; false: the case cannot run here (a
    // device node needs the right to make one).
    std::function<bool(const QString& path)> make;
    // The result expected from WriteOutputFile.
    bool written;
    const char* reason;  // part of the reason when not written
    mode_t kindAfter;    // what the path is afterwards
};

class OutputFileTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OutputFileTarget, IsWrittenOrRefusedAndKeepsItsKind) {
    const TargetCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    // GTEST_SKIP leaves the test here, so a target that could not be made counts as skipped and
    // not as failed.
    if (!c.make(path)) GTEST_SKIP() << "cannot make the target here: " << std::strerror(errno);

    QString error;
    const bool written = WriteOutputFile(path, Bytes, &error);
    EXPECT_EQ(written, c.written) << error.toStdString();
    if (!c.written) {
        // The message must open with the full path, so the user learns which file was meant before
        // the reason.
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write ") + path))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
    EXPECT_EQ(KindOf(path), c.kindAfter);
    // No temporary file stays behind.
    for (const QString& name :
         QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        EXPECT_TRUE(name == QStringLiteral("out.csv") || name == QStringLiteral("target.csv"))
            << name.toStdString();
}

// Leaves the path empty, so the write has to create the file itself.
bool MakeNothing(const QString&) { return true; }

const TargetCase TargetCases[] = {
    {"new_file", MakeNothing, true, "", S_IFREG},
    {"regular_file",
     [](const QString& path) {
         QFile file(path);
         return file.open(QIODevice::WriteOnly) && file.write(
                                                       "old contents, longer than new ones "
                                                       "so that a shorter write shows") > 0;
     },
     true, "", S_IFREG},
    {"link_to_a_file",
     [](const QString& path) {
         // The target lies beside the link, which is why the check for leftover files also accepts
         // this second name. The row expects S_IFLNK: a write that replaced the link with a
         // regular file would fail it.
         const QString target = QFileInfo(path).dir().filePath(QStringLiteral("target.csv"));
         QFile file(target);
         return file.open(QIODevice::WriteOnly) && QFile::link(target, path);
     },
     true, "", S_IFLNK},
    {"folder", [](const QString& path) { return QDir().mkdir(path); }, false, "it is a folder",
     S_IFDIR},
    {"pipe_nobody_reads",
     [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
     false, "no program is reading from it", S_IFIFO},
    {"socket",
     [](const QString& path) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const QByteArray name = QFile::encodeName(path);
         // The copy stops one byte short of the array, and the zeroed structure supplies the
         // terminator.
         std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
         // Binding is what creates the socket's node in the folder. The node outlives the
         // descriptor, so closing the socket afterwards still leaves a target to test.
         const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(s);
         return bound;
     },
     false, "it is a socket", S_IFSOCK},
    // A node for the null device made in the folder, as `mknod` makes one:
    // replacing it with a regular file would destroy it.
    {"device_node",
     [](const QString& path) {
         // Making a device node normally needs elevated rights. Without them mknod fails and the
         // case is skipped.
         return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
     },
     true, "", S_IFCHR},
};

INSTANTIATE_TEST_SUITE_P(Targets, OutputFileTarget, ::testing::ValuesIn(TargetCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(OutputFile, RegularFilesGetTheNewContentsWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    const QString target = dir.filePath(QStringLiteral("target.csv"));
    QString error;
    // The old contents are far longer than the new: 4096 bytes against the 52 of Bytes. A write
    // that did not shorten the file would leave 4044 old bytes at its end, and the comparison
    // below would fail.
    ASSERT_TRUE(WriteOutputFile(target, QByteArray(4096, 'x'), &error));
    ASSERT_TRUE(QFile::link(target, path));
    ASSERT_TRUE(WriteOutputFile(path, Bytes, &error)) << error.toStdString();
    EXPECT_EQ(Contents(target), Bytes);  // through the link, which stays
    EXPECT_EQ(KindOf(path), static_cast<mode_t>(S_IFLNK));
}

TEST(OutputFile, APipeWithAReaderGetsTheBytesAndStaysAPipe) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QByteArray received;
    // The reading end must be open before WriteOutputFile runs, since a pipe without a reader is
    // refused. O_NONBLOCK lets this open return at once; a blocking one would wait for a writer,
    // which only comes later in this same thread.
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::thread reading([&] {
        // From here on a read waits for data while a writer has the pipe open, instead of failing
        // with EAGAIN.
        const int flags = ::fcntl(reader, F_GETFL);
        ::fcntl(reader, F_SETFL, flags & ~O_NONBLOCK);
        char buffer[256];
        for (;;) {
            const ssize_t got = ::read(reader, buffer, sizeof buffer);
            if (got > 0) {
                received.append(buffer, got);
            } else if (got == 0 && !received.isEmpty()) {
                // The writer has closed its end after sending something. A read of 0 bytes before
                // that only means no writer has opened the pipe yet, so the loop reads again.
                break;
            } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
                break;
            }
        }
    });
    QString error;
    EXPECT_TRUE(WriteOutputFile(path, Bytes, &error)) << error.toStdString();
    // The thread fills the array without a lock, so it may be looked at only after the join.
    reading.join();
    ::close(reader);
    EXPECT_EQ(received, Bytes);
    EXPECT_EQ(KindOf(path), static_cast<mode_t>(S_IFIFO));
}

TEST(OutputFile, ADeviceThatRefusesTheBytesIsAnErrorInWords) {
    QString error;
    // This device can be opened like any other but fails each write with ENOSPC, so the error has
    // to come from the writing step.
    EXPECT_FALSE(WriteOutputFile(QStringLiteral("/dev/full"), Bytes, &error));
    EXPECT_EQ(error, QStringLiteral("cannot write /dev/full: ") +
                         QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(KindOf(QStringLiteral("/dev/full")), static_cast<mode_t>(S_IFCHR));
    EXPECT_TRUE(WriteOutputFile(QStringLiteral("/dev/null"), Bytes, &error)) << error.toStdString();
    EXPECT_EQ(KindOf(QStringLiteral("/dev/null")), static_cast<mode_t>(S_IFCHR));
}

TEST(OutputFile, OnlyRegularFilesAreRemoved) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.png"));
    const QString folder = dir.filePath(QStringLiteral("folder.png"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    QString error;
    ASSERT_TRUE(WriteOutputFile(file, Bytes, &error));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    EXPECT_TRUE(RemoveRegularFile(file, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    // A file that is already absent counts as success: the wanted state is reached.
    EXPECT_TRUE(RemoveRegularFile(dir.filePath(QStringLiteral("never.png")), &error));
    for (const QString& other : {folder, pipe}) {
        error.clear();
        EXPECT_FALSE(RemoveRegularFile(other, &error));
        EXPECT_EQ(error, QStringLiteral("cannot remove %1: it is not a regular file").arg(other));
        // KindOf gives 0 for a missing path, so any other value shows that the refused folder or
        // pipe is still there.
        EXPECT_NE(KindOf(other), static_cast<mode_t>(0));
    }
}

}  // namespace
