#pragma once

// The word book's two files and the one queue that writes them.
//
//   Words.json     {"version":1,"saved":[saved word, …]}, written whole and atomically.
//   History.jsonl  one look-up per line, oldest first, each line ended by a line feed; appended to
//                  per look-up and now and then rewritten whole (atomically) to drop old lines.
//
// Every write runs on writeQueue(), one worker for the whole process, in the order submitted, so an
// append submitted before a rewrite is in the file the rewrite replaces. Reading happens at start,
// on the caller's thread, and before each write of Words.json.
//
// Two copies of the program may share the folder (two sessions over one home, a home on NFS on two
// computers). Every write holds the folder's lock (FolderLock), so that no two writes interleave and
// a history line of one copy never lands inside a line of the other. Each copy writes its whole list
// of saved words, so before it does, it looks at the file: when the file is no longer what this copy
// last read or wrote there, the other copy's changes since then are taken in (mergeSaved) and the
// merge is written. The file's format stays as it was; what this copy last saw on disk is the common
// ground that tells the other copy's removals from words this copy never had. The history is appended
// to line by line, which keeps both copies' lines; when one copy rewrites it whole, it merges the
// lines the same way, told by their id, against the lines it last saw there (rewriteShared): a line
// the other copy cleared, excluded or cut by age stays out, one it added stays in. An append notices
// that another copy rewrote the file (a new file in its place), so that what it removed leaves this
// copy's history at once rather than at this copy's next rewrite.
//
// Records written before control characters were kept out of them, by this version or by an older
// copy sharing the folder, lose those characters as they are read (Text::withoutControls); the file
// follows at its next write.
//
// A file the book cannot read (a link, a folder, a pipe, a file too large, one that does not decode)
// is never written over: it is set aside (PrivateFile::setAside), and the book starts without it.
// When even that fails, `writable` comes back false and the book must leave the file alone for the
// rest of the session. Only a file that does not exist means "start empty". The same holds for a file
// put in the place of Words.json while the program runs, and for the lines of History.jsonl that a
// rewrite during the run cannot read. Temporaries left by a write that was killed are removed before
// the file is read, under the folder's lock, so that another copy's write under way keeps its own.

#include "Models/WordRecords.h"
#include "Models/WordRecordsJson.h"
#include "Shared/Async/Clock.h"
#include "Shared/Storage/PrivateFile.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace Lumivox {

class SerialExecutor;

namespace WordBookStorage {

inline const QString savedFileName = QStringLiteral("Words.json");
inline const QString historyFileName = QStringLiteral("History.jsonl");
/// Each of the two files' size cap; a larger file is set aside unread.
inline constexpr qint64 maxFileBytes = PrivateFile::wordBookCap;

/// The serial queue "app.lumivox.words" on which every write of the word book runs.
SerialExecutor &writeQueue();

/// The whole Words.json, version 1, in compact JSON.
QByteArray encodeWordBookFile(const std::vector<SavedWord> &saved);
/// Both "version" (any integer) and "saved" are required; one bad saved word rejects the file.
WordRecords::Decoded<std::vector<SavedWord>> decodeWordBookFile(QByteArrayView bytes);

/// Words.json as this copy last read or wrote it: the common ground of a merge.
struct SavedOnDisk
{
    std::vector<SavedWord> words;
    /// The file's bytes in short (size and hash); none when there was no file.
    std::optional<std::pair<qsizetype, size_t>> fingerprint;

    static std::pair<qsizetype, size_t> fingerprintOf(QByteArrayView bytes);
};

struct SavedRead
{
    std::vector<SavedWord> saved;
    /// What was read, as the common ground of the first merge; no file when it was set aside.
    SavedOnDisk onDisk;
    /// False when the file was there, could not be read, and could not be set aside either.
    bool writable = true;
    /// Where the unreadable file now is, when it was set aside.
    std::optional<QString> setAsideAs;
};
SavedRead readSaved(const QString &path, Clock::WallTime now);

/// Which file is at a path (its device and inode): another copy's rewrite puts a new one in its place.
using FileIdentity = std::pair<quint64, quint64>;
/// None when nothing is there.
std::optional<FileIdentity> identityOf(const QString &path);

struct HistoryRead
{
    std::vector<WordLookup> lookups;
    /// Non-empty lines, including those that did not decode.
    qint64 lines = 0;
    bool writable = true;
    /// Where the unreadable file now is, when it was set aside.
    std::optional<QString> setAsideAs;
    /// Where the lines that did not decode are kept, when the rest was read.
    std::optional<QString> linesKeptAs;
    /// Those lines themselves, so that a later rewrite does not keep them a second time.
    QSet<QByteArray> keptLines;
    /// The file that was read.
    std::optional<FileIdentity> identity;
};
/// Lines that do not decode are skipped but counted, and kept in a file beside the history (named as
/// a file set aside is) before the rewrite at start can drop them; when they cannot be kept, the
/// history is not writable this session. A file of which not one line decodes counts as unreadable
/// and is set aside rather than later rewritten empty.
HistoryRead readHistory(const QString &path, Clock::WallTime now);

/// The saved words after another copy's changes are taken in: `base` is what this copy last saw in
/// the file, `ours` what it holds now, `theirs` what the file holds now. Words are matched by their
/// key (word, source and target languages). A word that either side removed since `base` stays
/// removed, whatever the other did to it; one that either added is kept. A word both still hold is
/// merged field by field against `base`: a field only one side changed (a hand edit of the file
/// included) takes that change; one both changed takes the newer side's (lastChanged; for the review
/// state, the later review), this copy's on a tie. The encounters are those of both sides, matched
/// by id or by date and sentence, less those either side dropped since `base`, newest first and at
/// most as many as a saved word keeps; the count of meetings grows by what each side added. The senses
/// are merged as a list: what either side added or removed since `base` is added or removed (a
/// meaning corrected by hand and one a meeting added both stay). A word both added is merged as one
/// both changed since a `base` without it: the encounters and senses of both, the meetings of both
/// (one both know counted once), the later review. Words keep this copy's order; another copy's new
/// words go among them by the time they were saved, newest first. Every encounter of the result
/// from an application in `excludedAppIDs` keeps no text (withoutText), whichever side it came from.
std::vector<SavedWord> mergeSaved(const std::vector<SavedWord> &base, const std::vector<SavedWord> &ours,
                                  const std::vector<SavedWord> &theirs, const QStringList &excludedAppIDs = {});
/// Takes the text off (withoutText) every encounter from an application in `excludedAppIDs`; true
/// when one still had some.
bool forgetTextOf(const QStringList &excludedAppIDs, std::vector<SavedWord> &words);
/// What is kept of a look-up in an application the user excludes: the word and its meaning, not the
/// sentence, its translation or the window's title.
WordLookup withoutText(WordLookup lookup);
/// The newest date a change of the word left on it: when it was saved, last reviewed or last met.
Date lastChanged(const SavedWord &word);

// The writes (PrivateFile's rules: 0600 in a 0700 folder, never through a link) say why they failed;
// the book keeps what it could not write and writes the whole state again later.

/// Creates the folder when needed and replaces the file atomically, so a reader (or a crash) sees
/// the old file or the new one, whole.
PrivateFile::Outcome write(const std::vector<SavedWord> &saved, const QString &path);

struct SharedWrite
{
    PrivateFile::Outcome outcome;
    /// What the file holds after a write that took in another copy's changes.
    std::optional<std::vector<SavedWord>> merged;
    /// Where a file found in the place of the saved words, that could not be read, now is.
    std::optional<QString> setAsideAs;
};
/// Writes the saved words under the folder's lock, first taking in whatever another copy changed in
/// the file since `known` (which then becomes what was written), through the exclusions (also when
/// nothing is taken in: they may be another copy's, newer than `saved`; `merged` then holds the
/// words without that text). A
/// file there that cannot be read as at start (it does not decode, a link, a folder, over the cap) is
/// set aside rather than written over; when even that fails, nothing is written.
SharedWrite writeShared(SavedOnDisk &known, const std::vector<SavedWord> &saved, const QString &path,
                        Clock::WallTime now, const QStringList &excludedAppIDs = {});
/// Adds one line at the end, under the folder's lock, whole or not at all; never writes over earlier
/// lines. When the file's last line was cut short (a crash during an earlier append), the new line
/// starts on a line of its own.
PrivateFile::Outcome append(const WordLookup &lookup, const QString &path);
/// Replaces the history file atomically, under the folder's lock, with these look-ups (an empty list
/// gives an empty file).
PrivateFile::Outcome rewrite(const std::deque<WordLookup> &history, const QString &path);

/// Lines of History.jsonl this copy could not read (another version's, a damaged one) and has already
/// kept beside the file.
using KeptLines = QSet<QByteArray>;

/// History.jsonl as this copy last read or wrote it: the common ground of a rewrite, as SavedOnDisk
/// is of a write of the saved words. A line the file held then that this copy no longer holds, it
/// removed; one this copy holds that the file no longer does, another copy removed (a clear, an
/// exclusion, the age cut); a line of the file this copy never saw there, another copy added.
struct HistoryOnDisk
{
    /// The look-ups of the file as this copy last read or wrote it, its own appends since included,
    /// with their dates.
    QHash<QUuid, Date> seen;
    /// Look-ups another copy removed from the file while this one still held them: never written
    /// again, whichever copy holds them, until the age cut leaves them behind.
    QHash<QUuid, Date> gone;
    KeptLines kept;
    /// The file this copy last read or wrote.
    std::optional<FileIdentity> identity;
};

struct HistoryRewrite
{
    PrivateFile::Outcome outcome;
    /// Another copy's look-ups that were in the file and were written again with this copy's, oldest
    /// first.
    std::vector<WordLookup> takenIn;
    /// This copy's look-ups that were not written: another copy removed them from the file, or their
    /// application is excluded. The book drops them too, whether or not the write went through.
    std::vector<QUuid> dropped;
    /// The lines the file holds after the write.
    qint64 lines = 0;
    /// Where the lines the rewrite could not read are kept now, when it found new ones.
    std::optional<QString> linesKeptAs;
};
/// `rewrite` for a folder another copy may share, merged with the file against `disk` as a write of the
/// saved words is merged: what either copy removed since `disk` stays removed, what either added is
/// written, by date. Lines of another copy's dated before `since` (where this copy's own trimming
/// stopped) are not taken in, nor any line of an application in `excludedAppIDs`, whichever copy
/// looked it up. `clearing`: every line the file holds at this moment, whichever copy wrote it, counts
/// as seen and so goes; lines added after it are kept. Lines that do not decode and are not in
/// `disk.kept` are kept beside the file first (as readHistory keeps them); when they cannot be kept,
/// nothing is written. `disk` becomes what was written.
HistoryRewrite rewriteShared(HistoryOnDisk &disk, const std::deque<WordLookup> &history, std::optional<Date> since,
                             const QString &path, Clock::WallTime now, const QStringList &excludedAppIDs = {},
                             bool clearing = false);

struct HistoryAppend
{
    PrivateFile::Outcome outcome;
    /// False when the look-up's application was found excluded.
    bool written = false;
    /// Look-ups of `disk` that another copy's rewrite, found in the file's place, removed.
    std::vector<QUuid> dropped;
};
/// `append` for a folder another copy may share. Under the lock: when another copy has rewritten the
/// file since this one last read or wrote it, what it removed there is told (`dropped`) and never
/// written again; then the line is added unless its application is among `exclusions()`, asked there
/// so that an exclusion another copy made before it took the lock holds for this line.
HistoryAppend appendShared(HistoryOnDisk &disk, const WordLookup &lookup, const QString &path,
                           const std::function<QStringList()> &exclusions);

/// Both lists of look-ups as one, by date; on one date `ours` first.
std::deque<WordLookup> mergeHistory(std::deque<WordLookup> ours, const std::vector<WordLookup> &theirs);

} // namespace WordBookStorage

} // namespace Lumivox
