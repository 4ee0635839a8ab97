#pragma once

// Keeps two copies of the program that share one data folder (two sessions over one home, or one
// home mounted on two computers) from writing its files at the same moment: each copy holds the
// folder's lock around a read-and-write of a file the other may write too. Nothing else guards the
// folder: the single-instance check is per session bus.
//
// The lock is an open file description lock (fcntl F_OFD_SETLK) on ".lumivox.lock" in the folder:
// it conflicts between copies and between two holders in one process alike, goes away with the
// process that held it however that ends, and NFS hands it to the server (NFSv4, or NLM on NFSv3),
// where taking it also makes the client look at the files afresh.
//
// What can stand in the way:
// - A file system without locks (ENOLCK, EINVAL): written without one, at once and without a word,
//   as before the lock existed.
// - Something other than a regular file at the lock's path (a link, a folder, a pipe): never opened
//   through, never followed. It is set aside (PrivateFile::setAside, the link itself and not what it
//   leads to), a new lock file is made, and the teller hears of it once per folder in a run. When it
//   cannot be moved, the folder is written without a lock, as when no lock file can be made at all.
// - A lock kept past the wait: the write fails, saying so without guessing who holds it (another
//   copy, another program, a hung mount). Until a lock of that folder is taken again, the writes
//   behind it try once and do not wait again, so that a queue of writes does not wait it out in
//   turn and the failure reaches the user with the first of them. A look that does not wait at all
//   (clearStrays) is no write that waited: it never marks the folder so.
// - The program's end: it waits for its writes a bounded time, and a write still waiting for the
//   lock then would be cut off untold. stopWaitingAt() ends every wait at a moment within that
//   bound, so that such a write fails as one kept past its wait does, and is told.
//
// Blocking: take it on a writer thread, never on the UI thread.

#include "Shared/Storage/PrivateFile.h"

#include <QFileInfo>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace Lumivox {

class FolderLock
{
public:
    /// Long enough for another copy to finish a write, even of a large file on a slow disk.
    static constexpr std::chrono::milliseconds defaultWait {5000};
    static inline const QString fileName = QStringLiteral(".lumivox.lock");

    /// One try at the lock on the open lock file: 0 when taken, else the system's error number
    /// (EAGAIN or EACCES while another holder keeps it, ENOLCK where the file system has no locks).
    using TryLock = int (*)(int fd);
    /// The real try: an open file description lock of the whole file.
    static int takeOpenFileLock(int fd);

    /// A lock file found to be something else, and what became of it.
    struct Replaced
    {
        QString folder;
        /// What was there: "a symbolic link", "a folder", "not a regular file".
        QString found;
        /// Where it is now, in the same folder; none when it could not be moved (then the folder is
        /// written without a lock).
        std::optional<QString> keptAs;
    };
    /// From now on no lock waits past `moment` (the program ends): a write still waiting then fails.
    static void stopWaitingAt(std::chrono::steady_clock::time_point moment);

    /// Removes what writes of `path` that were cut off left beside it (PrivateFile::clearStrays),
    /// only while no write of its folder is under way: another copy's write holds the lock, and its
    /// temporary file is no stray. Does not wait: what a copy writing right then left is cleared at a
    /// later start.
    static void clearStrays(const QString &path);

    /// Who hears of a replaced lock file, once per folder in a run, on the thread that took the lock;
    /// one found before a teller was set is told to the next one set, on the thread that sets it.
    /// Empty (the default): logged only.
    static void setTeller(std::function<void(const Replaced &)> teller);

    /// Takes the lock of `folder`, waiting at most `wait` while another holder keeps it (not at all
    /// after the last try in this folder found it kept past its wait).
    explicit FolderLock(const QString &folder, std::chrono::milliseconds wait = defaultWait,
                        TryLock tryLock = takeOpenFileLock);
    /// Lets go.
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    /// False when another holder kept the lock all the while: nothing may be written then.
    bool mayWrite() const { return m_outcome.ok(); }
    /// Why nothing may be written.
    const PrivateFile::Outcome &outcome() const { return m_outcome; }
    /// Whether the lock is held (false as well when the folder takes no locks).
    bool isHeld() const { return m_held; }

    /// Runs `write` (giving an Outcome) holding the lock of the folder of `path`, which is made first
    /// when missing; the write's outcome, or why it could not be made.
    template<class Write>
    static PrivateFile::Outcome whileHeld(const QString &path, Write write)
    {
        const QString folder = QFileInfo(path).absolutePath();
        if (PrivateFile::Outcome made = PrivateFile::makeFolder(folder); !made)
            return made;
        const FolderLock lock(folder);
        if (!lock.mayWrite())
            return lock.outcome();
        return write();
    }

private:
    int m_fd = -1;
    bool m_held = false;
    PrivateFile::Outcome m_outcome;
};

} // namespace Lumivox
