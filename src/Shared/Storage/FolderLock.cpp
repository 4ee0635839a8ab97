#include "Shared/Storage/FolderLock.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcFiles)

namespace Lumivox {

namespace {

// What every lock of the process shares: the folders whose lock was last found kept past its wait,
// the folders whose replaced lock file was told, and who tells.
struct Shared
{
    std::mutex mutex;
    std::set<QString> stuck;
    std::set<QString> told;
    std::function<void(const FolderLock::Replaced &)> teller;
    // Found before anyone listened (the stores read their files before the program has a teller):
    // told as soon as one does.
    std::vector<FolderLock::Replaced> untold;
    // No wait goes past it; none set (the largest moment) until the program ends.
    std::atomic<std::chrono::steady_clock::rep> stopWaitingAt {
        std::chrono::steady_clock::time_point::max().time_since_epoch().count()};
};

Shared &shared()
{
    static Shared state;
    return state;
}

bool isStuck(const QString &folder)
{
    std::lock_guard lock(shared().mutex);
    return shared().stuck.count(folder) != 0;
}

void setStuck(const QString &folder, bool stuck)
{
    std::lock_guard lock(shared().mutex);
    if (stuck)
        shared().stuck.insert(folder);
    else
        shared().stuck.erase(folder);
}

void tellOnce(const FolderLock::Replaced &replaced)
{
    std::function<void(const FolderLock::Replaced &)> teller;
    {
        std::lock_guard lock(shared().mutex);
        if (!shared().told.insert(replaced.folder).second)
            return;
        teller = shared().teller;
        if (!teller)
            shared().untold.push_back(replaced);
    }
    if (teller)
        teller(replaced);
}

QString foundThere(const struct stat &info)
{
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    return QStringLiteral("not a regular file");
}

// The lock file, opened for locking: never through a link, never anything but a regular file.
// Looked at before it is opened, as opening a device or a pipe can have effects of its own.
int openLockFile(const QString &folder, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat found
    {
    };
    if (::lstat(native.constData(), &found) == 0 && !S_ISREG(found.st_mode)) {
        // Another program's, or the user's: kept as it is, with whatever it leads to, out of the way.
        FolderLock::Replaced replaced {folder, foundThere(found),
                                       PrivateFile::setAside(path, std::chrono::system_clock::now())};
        qCWarning(lcFiles).noquote() << "the lock file of" << folder << "was" << replaced.found
                                     << (replaced.keptAs ? QStringLiteral("- set aside as ") + *replaced.keptAs
                                                         : QStringLiteral("- it could not be set aside"));
        tellOnce(replaced);
    }
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        // The write that follows meets the same trouble (a missing or read-only folder) and says so.
        qCDebug(lcFiles).noquote() << "no lock file in" << folder << ":" << PrivateFile::Outcome::system(errno).error;
        return -1;
    }
    struct stat opened
    {
    };
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        // Swapped in since it was looked at: the next write deals with it.
        qCDebug(lcFiles).noquote() << "no lock file in" << folder << ": something else is in its place";
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int FolderLock::takeOpenFileLock(int fd)
{
    struct flock whole
    {
    };
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
}

void FolderLock::stopWaitingAt(std::chrono::steady_clock::time_point moment)
{
    shared().stopWaitingAt.store(moment.time_since_epoch().count());
}

void FolderLock::clearStrays(const QString &path)
{
    const FolderLock lock(QFileInfo(path).absolutePath(), std::chrono::milliseconds(0));
    if (lock.mayWrite())
        PrivateFile::clearStrays(path);
}

void FolderLock::setTeller(std::function<void(const Replaced &)> teller)
{
    std::vector<Replaced> untold;
    {
        std::lock_guard lock(shared().mutex);
        shared().teller = teller;
        if (teller)
            untold.swap(shared().untold);
    }
    for (const Replaced &replaced : untold)
        teller(replaced);
}

FolderLock::FolderLock(const QString &folder, std::chrono::milliseconds wait, TryLock tryLock)
{
    const QString where = QDir::cleanPath(QDir(folder).absolutePath());
    m_fd = openLockFile(where, QDir(where).filePath(fileName));
    if (m_fd < 0)
        return;
    // Polled rather than waited for in the kernel: a copy that hangs (a stale network mount) must not
    // hold this writer for good. After a lock kept past its wait, one try: the writes queued behind
    // that one would otherwise each wait it out again.
    const auto deadline = std::chrono::steady_clock::now() + (isStuck(where) ? std::chrono::milliseconds(0) : wait);
    // Read at each try: the end may come while this waits.
    const auto stopAt = [] {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(shared().stopWaitingAt.load()));
    };
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        const int error = tryLock(m_fd);
        if (error == 0) {
            m_held = true;
            setStuck(where, false);
            return;
        }
        if (error != EAGAIN && error != EACCES && error != EINTR) {
            // No locks on this file system (ENOLCK, EINVAL): written as before, without one.
            qCDebug(lcFiles).noquote() << "no lock taken in" << where << ":"
                                       << PrivateFile::Outcome::system(error).error;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= std::min(deadline, stopAt()))
            break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, stopAt() - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    // A look that would not wait says nothing of how long the lock is kept.
    if (wait > std::chrono::milliseconds(0))
        setStuck(where, true);
    // Whatever holds it, the same words each time, so that the user hears of it once.
    m_outcome = PrivateFile::Outcome::failed(
        QStringLiteral("its folder's lock (%1) stayed taken longer than a write waits for it").arg(fileName));
}

FolderLock::~FolderLock()
{
    // Closing the last descriptor of the description lets the lock go.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace Lumivox
