// The folder's lock, whatever stands in its way: something else at the lock file's path is never
// followed, is kept aside and told once, and the lock is taken on a new file; a file system without
// locks writes at once and says nothing; a lock kept past its wait fails the write that waited, in
// words that name no holder, and the writes behind it do not wait it out again.

#include "Shared/Storage/FolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>

using namespace Lumivox;
using namespace std::chrono_literals;

namespace {

QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &file, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

bool isRegularFile(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

int noLocksHere(int)
{
    return ENOLCK;
}

// Records what the lock tells for as long as it lives.
struct Told
{
    std::vector<FolderLock::Replaced> replaced;
    Told()
    {
        FolderLock::setTeller([this](const FolderLock::Replaced &r) { replaced.push_back(r); });
    }
    ~Told() { FolderLock::setTeller({}); }
};

} // namespace

TEST(FolderLock, WhatStandsInTheLocksPlaceIsNeverFollowedAndTheWriteGoesOn)
{
    const QByteArray notes = "the user's own notes";
    struct Row
    {
        const char *what;
        /// Puts it at the lock's path; `home` is a folder of the user's beside the locked one.
        std::function<void(const QString &lock, const QString &home)> put;
        FolderLock::TryLock tryLock = FolderLock::takeOpenFileLock;
        /// How the lock tells of it: what it found, or nothing told.
        QString told;
        bool held = true;
    };
    const std::vector<Row> rows {
        {"nothing", [](const QString &, const QString &) {}},
        {"a link to a file of the user's",
         [&](const QString &lock, const QString &home) {
             put(home + QStringLiteral("/notes.txt"), notes);
             QFile::link(home + QStringLiteral("/notes.txt"), lock);
         },
         FolderLock::takeOpenFileLock, QStringLiteral("a symbolic link")},
        {"a link to nothing yet",
         [](const QString &lock, const QString &home) { QFile::link(home + QStringLiteral("/made.txt"), lock); },
         FolderLock::takeOpenFileLock, QStringLiteral("a symbolic link")},
        {"a folder", [](const QString &lock, const QString &) { put(lock + QStringLiteral("/precious"), "keep me"); },
         FolderLock::takeOpenFileLock, QStringLiteral("a folder")},
        {"a pipe", [](const QString &lock, const QString &) { ::mkfifo(QFile::encodeName(lock).constData(), 0600); },
         FolderLock::takeOpenFileLock, QStringLiteral("not a regular file")},
        {"a file system without locks", [](const QString &, const QString &) {}, noLocksHere, QString(), false},
    };

    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir folder;
        QTemporaryDir home;
        const QString lockPath = QDir(folder.path()).filePath(FolderLock::fileName);
        row.put(lockPath, home.path());
        Told told;

        // With the whole wait: a lock that waited it out would not let the write go on.
        std::optional<FolderLock> lock;
        lock.emplace(folder.path(), FolderLock::defaultWait, row.tryLock);
        EXPECT_TRUE(lock->mayWrite()) << lock->outcome().error.toStdString();
        EXPECT_EQ(lock->isHeld(), row.held);

        // Told once, with where it is kept now; nothing it led to was made, opened or changed.
        ASSERT_EQ(told.replaced.size(), row.told.isEmpty() ? 0u : 1u);
        EXPECT_EQ(contents(home.filePath(QStringLiteral("notes.txt"))),
                  QFileInfo::exists(home.filePath(QStringLiteral("notes.txt"))) ? notes : QByteArray());
        EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("made.txt"))));
        if (!row.told.isEmpty()) {
            const FolderLock::Replaced &replaced = told.replaced.front();
            EXPECT_EQ(replaced.folder, QDir::cleanPath(folder.path()));
            EXPECT_EQ(replaced.found, row.told);
            ASSERT_TRUE(replaced.keptAs);
            EXPECT_EQ(QFileInfo(*replaced.keptAs).dir(), QDir(folder.path()));
            const QFileInfo kept(*replaced.keptAs);
            if (kept.isSymLink()) {
                EXPECT_TRUE(kept.symLinkTarget().startsWith(home.path()));
            } else if (kept.isDir()) {
                EXPECT_EQ(contents(*replaced.keptAs + QStringLiteral("/precious")), "keep me");
            }
        }

        if (row.held) {
            // A lock file of ours now, and a lock that keeps the next writer out.
            EXPECT_TRUE(isRegularFile(lockPath));
            EXPECT_FALSE(FolderLock(folder.path(), 0ms).mayWrite());
            lock.reset();
            EXPECT_TRUE(FolderLock(folder.path(), 0ms).isHeld());
        }
        EXPECT_EQ(told.replaced.size(), row.told.isEmpty() ? 0u : 1u) << "told once";
    }
}

TEST(FolderLock, ALockKeptPastItsWaitFailsTheWriteAndTheWritesBehindItDoNotWaitAgain)
{
    QTemporaryDir folder;
    std::optional<FolderLock> holder;
    holder.emplace(folder.path());
    ASSERT_TRUE(holder->isHeld());

    const FolderLock first(folder.path(), 100ms);
    ASSERT_FALSE(first.mayWrite());
    // Whatever holds it (another copy, another program, a hung mount), it is not guessed at.
    const QString why = first.outcome().error;
    EXPECT_FALSE(why.contains(QStringLiteral("Lumivox"))) << why.toStdString();
    EXPECT_TRUE(why.contains(FolderLock::fileName)) << why.toStdString();

    // Three writes queued behind it, each allowed the whole wait, take less than one wait together,
    // and fail in the same words (so the user is told once).
    const auto queued = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        const FolderLock behind(folder.path());
        EXPECT_FALSE(behind.mayWrite());
        EXPECT_EQ(behind.outcome().error, why);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - queued, FolderLock::defaultWait);

    // Let go: the next write takes it, and a holder is waited for again after that.
    holder.reset();
    EXPECT_TRUE(FolderLock(folder.path()).isHeld());
    holder.emplace(folder.path());
    const auto waited = std::chrono::steady_clock::now();
    EXPECT_FALSE(FolderLock(folder.path(), 200ms).mayWrite());
    EXPECT_GE(std::chrono::steady_clock::now() - waited, 200ms);
}

namespace {

// Tries that find the lock taken, then one that takes it.
int busyTries = 0;
int takenAfterBusyTries(int)
{
    return busyTries-- > 0 ? EAGAIN : 0;
}

} // namespace

// A look that does not wait (another copy starting, clearing what cut-off writes left) says nothing of
// how long the lock is kept: the write after it waits as it should. At the program's end no wait goes
// past the moment set for it, so that the write fails and is told rather than cut off. What stood in
// the lock's place before the program listened is told once it does.
TEST(FolderLock, ALookWithoutWaitingMarksNothingAndTheEndCutsEveryWaitShort)
{
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("notes.json"));
    const QString temporary = QDir(folder.path()).filePath(QStringLiteral(".notes.json.lumivox-Qx7Kp2"));
    put(temporary, "another copy's write under way");
    {
        const FolderLock holder(folder.path());
        FolderLock::clearStrays(file);
        EXPECT_TRUE(QFileInfo::exists(temporary)) << "a write holds the lock";
    }
    busyTries = 1;
    EXPECT_TRUE(FolderLock(folder.path(), FolderLock::defaultWait, takenAfterBusyTries).isHeld());
    FolderLock::clearStrays(file);
    EXPECT_FALSE(QFileInfo::exists(temporary));

    busyTries = 3;
    FolderLock::stopWaitingAt(std::chrono::steady_clock::now());
    const FolderLock atTheEnd(folder.path(), FolderLock::defaultWait, takenAfterBusyTries);
    FolderLock::stopWaitingAt(std::chrono::steady_clock::time_point::max());
    EXPECT_FALSE(atTheEnd.mayWrite());
    EXPECT_TRUE(atTheEnd.outcome().error.contains(FolderLock::fileName));

    // A folder in the lock's place, found by a store's first look before the program listens: told
    // once it does.
    QTemporaryDir early;
    ASSERT_TRUE(QDir().mkpath(QDir(early.path()).filePath(FolderLock::fileName)));
    FolderLock::clearStrays(QDir(early.path()).filePath(QStringLiteral("notes.json")));
    const Told told;
    ASSERT_EQ(told.replaced.size(), 1u);
    EXPECT_EQ(told.replaced.front().found, QStringLiteral("a folder"));
}
