#include "Services/Words/WordBookStorage.h"

#include "Services/Words/WordBook.h"
#include "Shared/Async/SerialExecutor.h"
#include "Shared/Json/JsonScanner.h"
#include "Shared/Storage/FolderLock.h"
#include "Shared/Text/TextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcWordStorage, "app.lumivox.Words")

namespace Lumivox::WordBookStorage {

namespace {

using FileStatus = struct stat;

// "version" is read and not checked, but it must be a whole number: 1 and 1.0 are, 1.5 and "1" are
// not.
bool isInteger(const JsonNumber &number)
{
    return number.kind != JsonNumber::floating || (std::isfinite(number.d) && std::trunc(number.d) == number.d);
}

// A file the book cannot read is moved out of the way; when even that fails it is left alone, and
// the book must not write it this session.
template<class Read>
void setAsideOrKeepOut(Read &read, const QString &path, Clock::WallTime now)
{
    read.setAsideAs = PrivateFile::setAside(path, now);
    read.writable = read.setAsideAs.has_value();
    if (!read.writable)
        qCWarning(lcWordStorage).noquote() << path << "is left alone and not written this session";
}

// The first word of each key; a hand-edited file may hold a key twice, and the book goes by the
// first one too.
std::unordered_map<WordKey, const SavedWord *> byKey(const std::vector<SavedWord> &words)
{
    std::unordered_map<WordKey, const SavedWord *> index;
    index.reserve(words.size());
    for (const SavedWord &word : words)
        index.emplace(word.key(), &word);
    return index;
}

const SavedWord *find(const std::unordered_map<WordKey, const SavedWord *> &index, const WordKey &key)
{
    const auto it = index.find(key);
    return it == index.end() ? nullptr : it->second;
}

// One meeting of the word as both copies hold it: told by its id, or, when a hand edit gave it
// another, by when and in which sentence it was met.
const WordLookup *findEncounter(const std::vector<WordLookup> &encounters, const WordLookup &encounter)
{
    const auto it = std::find_if(encounters.cbegin(), encounters.cend(), [&](const WordLookup &e) {
        return e.id == encounter.id || (e.date == encounter.date && e.sentence == encounter.sentence);
    });
    return it == encounters.cend() ? nullptr : &*it;
}

// A field only one side changed since `before` takes that change; one both changed, the newer side's.
template<class T>
const T &pick(const T &before, const T &mine, const T &other, bool otherIsNewer)
{
    if (mine == before)
        return other;
    if (other == before)
        return mine;
    return otherIsNewer ? other : mine;
}

std::vector<WordLookup> mergeEncounters(const std::vector<WordLookup> &before, const std::vector<WordLookup> &mine,
                                        const std::vector<WordLookup> &other)
{
    std::vector<WordLookup> merged;
    merged.reserve(mine.size() + other.size());
    for (const WordLookup &encounter : mine) {
        const WordLookup *known = findEncounter(before, encounter);
        const WordLookup *there = findEncounter(other, encounter);
        if (!there) {
            if (!known) // met here since; otherwise the other copy dropped it
                merged.push_back(encounter);
            continue;
        }
        // A title put on it, or its text forgotten, on one side.
        merged.push_back(known && encounter == *known ? *there : encounter);
    }
    for (const WordLookup &encounter : other) {
        if (!findEncounter(mine, encounter) && !findEncounter(before, encounter))
            merged.push_back(encounter); // met there since
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const WordLookup &a, const WordLookup &b) { return a.date > b.date; });
    if (qsizetype(merged.size()) > WordBook::maxEncounters)
        merged.resize(std::size_t(WordBook::maxEncounters));
    return merged;
}

std::int64_t saturated(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // a + b - c, held within range: a hand-edited count may sit at either end.
    std::int64_t sum = 0;
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &sum) || __builtin_sub_overflow(sum, c, &result))
        return (b > 0) ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return result;
}

// The senses as each side left them, merged as a list of strings in the settings is: what either
// side added or removed since `before` is added or removed, so that a meaning corrected by hand on one
// side and a meaning a meeting brought on the other both stay. The order is that of the side whose
// main meaning changed (the hand correction), else the file's; the other side's additions follow.
// When both changed it (a word both added), that of the newer side, so that the order in which the
// two copies write does not change the result.
std::vector<WordSense> mergeSenses(const std::vector<WordSense> &before, const std::vector<WordSense> &mine,
                                   const std::vector<WordSense> &other, bool otherIsNewer)
{
    if (mine == before)
        return other;
    if (other == before)
        return mine;
    const auto has = [](const std::vector<WordSense> &senses, const WordSense &sense) {
        return std::find(senses.cbegin(), senses.cend(), sense) != senses.cend();
    };
    const auto mainChanged = [&](const std::vector<WordSense> &senses) {
        return !senses.empty() && (before.empty() || senses.front() != before.front());
    };
    const bool mineFirst = mainChanged(mine) && (!mainChanged(other) || !otherIsNewer);
    const std::vector<WordSense> &first = mineFirst ? mine : other;
    const std::vector<WordSense> &second = mineFirst ? other : mine;
    std::vector<WordSense> merged;
    merged.reserve(first.size() + second.size());
    for (const WordSense &sense : first) {
        // Kept unless the second side removed it.
        if ((!has(before, sense) || has(second, sense)) && !has(merged, sense))
            merged.push_back(sense);
    }
    for (const WordSense &sense : second) {
        if (!has(before, sense) && !has(merged, sense))
            merged.push_back(sense);
    }
    if (qsizetype(merged.size()) > WordBook::maxSenses)
        merged.resize(std::size_t(WordBook::maxSenses));
    return merged;
}

// A word both copies changed since `before`, field by field; with no `before`, a word both added, as
// one whose every field both changed.
SavedWord mergeWord(const SavedWord *before, const SavedWord &mine, const SavedWord &other)
{
    const SavedWord none;
    const SavedWord &was = before ? *before : none;
    const bool otherIsNewer = lastChanged(other) > lastChanged(mine);
    SavedWord merged;
    merged.id = pick(was.id, mine.id, other.id, otherIsNewer);
    merged.word = pick(was.word, mine.word, other.word, otherIsNewer);
    merged.base = pick(was.base, mine.base, other.base, otherIsNewer);
    merged.source = pick(was.source, mine.source, other.source, otherIsNewer);
    merged.target = pick(was.target, mine.target, other.target, otherIsNewer);
    merged.senses = mergeSenses(was.senses, mine.senses, other.senses, otherIsNewer);
    merged.encounters = mergeEncounters(was.encounters, mine.encounters, other.encounters);
    if (before) {
        // Each copy counted the meetings it added; both added some, so both are counted.
        merged.metCount = mine.metCount > was.metCount && other.metCount > was.metCount
            ? saturated(mine.metCount, other.metCount, was.metCount)
            : pick(was.metCount, mine.metCount, other.metCount, otherIsNewer);
    } else {
        // Each counted its meetings, some of which the other may know too (one history read by both):
        // those are counted once.
        const auto common = std::count_if(mine.encounters.cbegin(), mine.encounters.cend(),
                                          [&](const WordLookup &e) { return findEncounter(other.encounters, e); });
        merged.metCount = saturated(mine.metCount, other.metCount, common);
    }
    merged.savedAt = pick(was.savedAt, mine.savedAt, other.savedAt, otherIsNewer);
    const bool reviewedLaterThere = other.review.lastReviewed != mine.review.lastReviewed
        ? other.review.lastReviewed > mine.review.lastReviewed
        : otherIsNewer;
    merged.review = pick(was.review, mine.review, other.review, reviewedLaterThere);
    return merged;
}

bool keepsNoTextOf(const QStringList &excludedAppIDs, const WordLookup &lookup)
{
    return lookup.appID && excludedAppIDs.contains(*lookup.appID);
}

// Whether an encounter from an excluded application still has text to forget.
bool holdsTextOf(const QStringList &excludedAppIDs, const std::vector<SavedWord> &words)
{
    if (excludedAppIDs.isEmpty())
        return false;
    return std::any_of(words.cbegin(), words.cend(), [&](const SavedWord &word) {
        return std::any_of(word.encounters.cbegin(), word.encounters.cend(), [&](const WordLookup &encounter) {
            return keepsNoTextOf(excludedAppIDs, encounter) && encounter != withoutText(encounter);
        });
    });
}

// Records written before control characters were kept out of them still hold what another program
// or a translation service put there; they are shown, reviewed and merged only without it.
void clean(QString &text)
{
    QString kept = Text::withoutControls(text);
    if (kept.constData() != text.constData())
        text = std::move(kept);
}

void clean(std::optional<QString> &text)
{
    if (text)
        clean(*text);
}

void clean(WordLookup &lookup)
{
    clean(lookup.word);
    clean(lookup.base);
    clean(lookup.meaning);
    clean(lookup.grammarText);
    if (lookup.sentence) {
        const QString stored = *lookup.sentence;
        clean(*lookup.sentence);
        if (lookup.wordOffset)
            lookup.wordOffset = Text::offsetWithoutControls(stored, *lookup.sentence, qsizetype(*lookup.wordOffset));
    }
    clean(lookup.translation);
    clean(lookup.appName);
    clean(lookup.title);
}

void clean(std::vector<SavedWord> &words)
{
    for (SavedWord &word : words) {
        clean(word.word);
        clean(word.base);
        for (WordSense &sense : word.senses) {
            clean(sense.meaning);
            clean(sense.grammarText);
        }
        for (WordLookup &encounter : word.encounters)
            clean(encounter);
    }
}

// Each non-empty line of a history file: its look-up, cleaned, to `decoded`, or the line to
// `undecodable`. Gives the number of lines.
template<class Decoded, class Undecodable>
qint64 forEachLine(QByteArrayView bytes, Decoded decoded, Undecodable undecodable)
{
    WordRecords::Decoder decoder;
    qint64 lines = 0;
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    while (start < size) {
        const char *newline = static_cast<const char *>(std::memchr(data + start, '\n', std::size_t(size - start)));
        const qsizetype end = newline ? qsizetype(newline - data) : size;
        if (end > start) {
            ++lines;
            const QByteArrayView line(data + start, end - start);
            if (auto lookup = decoder.decode<WordLookup>(line)) {
                clean(*lookup.value);
                decoded(std::move(*lookup.value));
            } else {
                undecodable(line);
            }
        }
        start = end + 1;
    }
    return lines;
}

template<class Lookups>
QByteArray historyBytes(const Lookups &lookups)
{
    QByteArray bytes;
    for (const WordLookup &lookup : lookups) {
        bytes += WordRecords::encode(lookup);
        bytes += '\n';
    }
    return bytes;
}

} // namespace

std::pair<qsizetype, size_t> SavedOnDisk::fingerprintOf(QByteArrayView bytes)
{
    return {bytes.size(), qHash(bytes)};
}

Date lastChanged(const SavedWord &word)
{
    Date newest = word.savedAt;
    if (word.review.lastReviewed)
        newest = std::max(newest, *word.review.lastReviewed);
    for (const WordLookup &encounter : word.encounters)
        newest = std::max(newest, encounter.date);
    return newest;
}

WordLookup withoutText(WordLookup lookup)
{
    lookup.sentence.reset();
    lookup.wordOffset.reset();
    lookup.translation.reset();
    lookup.title.reset();
    return lookup;
}

std::vector<SavedWord> mergeSaved(const std::vector<SavedWord> &base, const std::vector<SavedWord> &ours,
                                  const std::vector<SavedWord> &theirs, const QStringList &excludedAppIDs)
{
    const auto inBase = byKey(base);
    const auto inOurs = byKey(ours);
    const auto inTheirs = byKey(theirs);

    std::vector<SavedWord> merged;
    merged.reserve(ours.size() + theirs.size());
    std::unordered_set<WordKey> placed;
    for (const SavedWord &mine : ours) {
        const WordKey key = mine.key();
        const SavedWord *before = find(inBase, key);
        const SavedWord *other = find(inTheirs, key);
        if (before && !other)
            continue; // the other copy removed it
        if (!placed.insert(key).second || !other || *other == mine || (before && *other == *before)) {
            merged.push_back(mine);
            continue;
        }
        if (before && mine == *before)
            merged.push_back(*other); // only the other copy changed it
        else
            merged.push_back(mergeWord(before, mine, *other));
    }
    for (const SavedWord &added : theirs) {
        const WordKey key = added.key();
        // Known here already, or removed by this copy since the common ground.
        if (find(inOurs, key) || find(inBase, key) || !placed.insert(key).second)
            continue;
        const auto at = std::find_if(merged.begin(), merged.end(),
                                     [&](const SavedWord &word) { return word.savedAt < added.savedAt; });
        merged.insert(at, added);
    }
    // This copy keeps no text from an application it excludes, whichever copy met the word there.
    forgetTextOf(excludedAppIDs, merged);
    return merged;
}

bool forgetTextOf(const QStringList &excludedAppIDs, std::vector<SavedWord> &words)
{
    bool changed = false;
    if (excludedAppIDs.isEmpty())
        return changed;
    for (SavedWord &word : words) {
        for (WordLookup &encounter : word.encounters) {
            if (!keepsNoTextOf(excludedAppIDs, encounter))
                continue;
            WordLookup kept = withoutText(encounter);
            if (kept != encounter) {
                encounter = std::move(kept);
                changed = true;
            }
        }
    }
    return changed;
}

SerialExecutor &writeQueue()
{
    static SerialExecutor queue(QStringLiteral("app.lumivox.words"));
    return queue;
}

QByteArray encodeWordBookFile(const std::vector<SavedWord> &saved)
{
    QByteArray bytes = QByteArrayLiteral("{\"version\":1,\"saved\":");
    bytes += WordRecords::encodeArray(saved);
    bytes += '}';
    return bytes;
}

WordRecords::Decoded<std::vector<SavedWord>> decodeWordBookFile(QByteArrayView bytes)
{
    // One pass of the scanner over the whole file: the saved words are nearly all of it and are read
    // in place, and every other value is checked as strictly as a full JSON parser would. A key given
    // twice refuses the file: a "saved" list read over another would lose the first at the next save.
    WordRecords::Decoded<std::vector<SavedWord>> result;
    JsonScanner scanner(bytes);
    if (scanner.next() != '{') {
        result.error = QStringLiteral("not a JSON object");
        return result;
    }
    std::optional<bool> versionIsInteger;
    std::optional<std::vector<SavedWord>> saved;
    QString savedProblem;
    const bool ok = scanner.object([&](std::string_view key) {
        if (key == "version") {
            const char c = scanner.next();
            versionIsInteger = false;
            if (c != '-' && !(c >= '0' && c <= '9'))
                return scanner.skip();
            JsonNumber number;
            if (!scanner.number(number))
                return false;
            versionIsInteger = isInteger(number);
            return true;
        }
        if (key == "saved")
            return WordRecords::readArray(scanner, saved.emplace(), savedProblem);
        return scanner.skip();
    });
    if (ok && !scanner.atEnd())
        scanner.broken();
    if (scanner.failed())
        result.error = scanner.failure();
    else if (!versionIsInteger.value_or(false))
        result.error = QStringLiteral("version: missing or not an integer");
    else if (!saved)
        result.error = QStringLiteral("saved: missing");
    else if (!savedProblem.isNull())
        result.error = QStringLiteral("saved: ") + savedProblem;
    else
        result.value = std::move(saved);
    return result;
}

SavedRead readSaved(const QString &path, Clock::WallTime now)
{
    SavedRead result;
    FolderLock::clearStrays(path);
    const PrivateFile::Contents file = PrivateFile::read(path, maxFileBytes);
    if (file.presence == PrivateFile::Presence::missing)
        return result;
    if (file.presence == PrivateFile::Presence::read) {
        auto decoded = decodeWordBookFile(file.bytes);
        if (decoded) {
            result.saved = std::move(*decoded.value);
            clean(result.saved);
            result.onDisk = {result.saved, SavedOnDisk::fingerprintOf(file.bytes)};
            return result;
        }
        qCWarning(lcWordStorage).noquote() << "saved words do not decode:" << decoded.error;
    } else {
        qCWarning(lcWordStorage).noquote() << "saved words cannot be read:" << path << "is" << file.reason;
    }
    setAsideOrKeepOut(result, path, now);
    return result;
}

HistoryRead readHistory(const QString &path, Clock::WallTime now)
{
    HistoryRead result;
    FolderLock::clearStrays(path);
    const PrivateFile::Contents file = PrivateFile::read(path, maxFileBytes);
    if (file.presence == PrivateFile::Presence::missing)
        return result;
    if (file.presence != PrivateFile::Presence::read) {
        qCWarning(lcWordStorage).noquote() << "the history cannot be read:" << path << "is" << file.reason;
        setAsideOrKeepOut(result, path, now);
        return result;
    }
    result.identity = identityOf(path);
    QByteArray undecodable;
    QSet<QByteArray> undecodableSet;
    qint64 undecodableLines = 0;
    result.lines = forEachLine(
        file.bytes, [&](WordLookup &&lookup) { result.lookups.push_back(std::move(lookup)); },
        [&](QByteArrayView line) {
            undecodable += line;
            undecodable += '\n';
            undecodableSet.insert(line.toByteArray());
            ++undecodableLines;
        });
    if (result.lines == 0)
        return result;
    if (result.lookups.empty()) {
        // Not one line of ours: the whole file is kept as it is rather than rewritten empty.
        result.lines = 0;
        setAsideOrKeepOut(result, path, now);
        return result;
    }
    if (undecodableLines > 0) {
        // The rewrite at start drops what does not decode; a copy is kept first, or nothing is
        // rewritten at all.
        if (const auto kept = PrivateFile::keepBeside(path, undecodable, now)) {
            qCWarning(lcWordStorage).noquote()
                << undecodableLines << "history lines do not decode; they are kept in" << *kept;
            result.linesKeptAs = kept;
            result.keptLines = std::move(undecodableSet);
        } else {
            qCWarning(lcWordStorage).noquote()
                << undecodableLines << "history lines do not decode and cannot be kept aside;" << path
                << "is left alone and not written this session";
            result.writable = false;
        }
    }
    return result;
}

PrivateFile::Outcome write(const std::vector<SavedWord> &saved, const QString &path)
{
    return PrivateFile::replace(path, encodeWordBookFile(saved));
}

SharedWrite writeShared(SavedOnDisk &known, const std::vector<SavedWord> &saved, const QString &path,
                        Clock::WallTime now, const QStringList &excludedAppIDs)
{
    SharedWrite result;
    std::optional<std::vector<SavedWord>> merged;
    QByteArray bytes;
    result.outcome = FolderLock::whileHeld(path, [&] {
        // What another copy left there since this one last looked. A file that is not there (the user
        // removed it) holds nothing to take in.
        const PrivateFile::Contents file = PrivateFile::read(path, maxFileBytes);
        bool unreadable = false;
        if (file.presence == PrivateFile::Presence::read) {
            if (SavedOnDisk::fingerprintOf(file.bytes) != known.fingerprint) {
                if (auto theirs = decodeWordBookFile(file.bytes)) {
                    clean(*theirs.value);
                    merged = mergeSaved(known.words, saved, *theirs.value, excludedAppIDs);
                } else {
                    qCWarning(lcWordStorage).noquote() << "saved words found changed do not decode:" << theirs.error;
                    unreadable = true;
                }
            }
        } else if (file.presence != PrivateFile::Presence::missing) {
            qCWarning(lcWordStorage).noquote()
                << "saved words found changed cannot be read:" << path << "is" << file.reason;
            unreadable = true;
        }
        if (unreadable) {
            // Never written by a copy of ours: kept, as at start, rather than written over.
            result.setAsideAs = PrivateFile::setAside(path, now);
            if (!result.setAsideAs)
                return PrivateFile::Outcome::failed(
                    QStringLiteral("a file that could not be read is in its place and could not be set aside"));
        }
        // Another copy's exclusion reaches what this copy kept before it knew of it.
        if (!merged && holdsTextOf(excludedAppIDs, saved)) {
            merged = saved;
            forgetTextOf(excludedAppIDs, *merged);
        }
        bytes = encodeWordBookFile(merged ? *merged : saved);
        return PrivateFile::replace(path, bytes);
    });
    if (!result.outcome)
        return result;
    known.words = merged ? *merged : saved;
    known.fingerprint = SavedOnDisk::fingerprintOf(bytes);
    if (merged && *merged != saved)
        result.merged = std::move(merged);
    return result;
}

PrivateFile::Outcome append(const WordLookup &lookup, const QString &path)
{
    QByteArray line = WordRecords::encode(lookup);
    line += '\n';
    return FolderLock::whileHeld(path, [&] { return PrivateFile::appendLine(path, line); });
}

PrivateFile::Outcome rewrite(const std::deque<WordLookup> &history, const QString &path)
{
    const QByteArray bytes = historyBytes(history);
    return FolderLock::whileHeld(path, [&] { return PrivateFile::replace(path, bytes); });
}

std::optional<FileIdentity> identityOf(const QString &path)
{
    FileStatus info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity {quint64(info.st_dev), quint64(info.st_ino)};
}

HistoryRewrite rewriteShared(HistoryOnDisk &disk, const std::deque<WordLookup> &history, std::optional<Date> since,
                             const QString &path, Clock::WallTime now, const QStringList &excludedAppIDs, bool clearing)
{
    const auto excluded = [&](const WordLookup &lookup) { return keepsNoTextOf(excludedAppIDs, lookup); };
    // A line that old is never written again by any copy of ours, so it need not be told apart any more.
    if (since)
        disk.gone.removeIf([&](QHash<QUuid, Date>::iterator it) { return it.value() < *since; });
    if (clearing) {
        // Known before the lock is asked for, so that a write that cannot take it still drops them
        // at its retry; what lands between this read and the write came after the clear and stays.
        const PrivateFile::Contents file = PrivateFile::read(path, maxFileBytes);
        if (file.presence == PrivateFile::Presence::read)
            forEachLine(
                file.bytes, [&](WordLookup &&lookup) { disk.seen.insert(lookup.id, lookup.date); },
                [](QByteArrayView) {});
    }
    QSet<QUuid> ours;
    ours.reserve(qsizetype(history.size()));
    for (const WordLookup &lookup : history)
        ours.insert(lookup.id);

    HistoryRewrite result;
    std::deque<WordLookup> written;
    std::vector<WordLookup> found;
    QSet<QUuid> foundIDs;
    KeptLines unreadable;
    result.outcome = FolderLock::whileHeld(path, [&] {
        // Read under the lock: another copy's append cannot land between this read and the write.
        // Only a file read whole says what another copy removed; one that is not there, or not a
        // file of ours (PrivateFile::replace deals with it), holds nothing to take in or to go by.
        const PrivateFile::Contents file = PrivateFile::read(path, maxFileBytes);
        const bool read = file.presence == PrivateFile::Presence::read;
        QSet<QUuid> inFile;
        QByteArray undecodable;
        qint64 undecodableLines = 0;
        if (read) {
            forEachLine(
                file.bytes,
                [&](WordLookup &&lookup) {
                    inFile.insert(lookup.id);
                    // Held here, removed here, or removed by another copy after this one saw it.
                    if (ours.contains(lookup.id) || disk.seen.contains(lookup.id) || disk.gone.contains(lookup.id)
                        || foundIDs.contains(lookup.id) || excluded(lookup) || (since && !(lookup.date >= *since)))
                        return;
                    foundIDs.insert(lookup.id);
                    found.push_back(std::move(lookup));
                },
                [&](QByteArrayView line) {
                    const QByteArray bytes = line.toByteArray();
                    if (disk.kept.contains(bytes) || unreadable.contains(bytes))
                        return;
                    unreadable.insert(bytes);
                    undecodable += bytes;
                    undecodable += '\n';
                    ++undecodableLines;
                });
        }
        // This copy's look-ups that another copy removed from the file since this one saw them there
        // go; those the file never held yet (an append that failed) are written.
        for (const WordLookup &lookup : history) {
            const bool removedThere =
                disk.gone.contains(lookup.id) || (read && disk.seen.contains(lookup.id) && !inFile.contains(lookup.id));
            if (removedThere && !disk.gone.contains(lookup.id))
                disk.gone.insert(lookup.id, lookup.date);
            if (removedThere || excluded(lookup))
                result.dropped.push_back(lookup.id);
            else
                written.push_back(lookup);
        }
        // What this copy cannot read (another version's lines) is the user's all the same: kept
        // beside the file as at start, or the file is left as it is.
        if (undecodableLines > 0) {
            result.linesKeptAs = PrivateFile::keepBeside(path, undecodable, now);
            if (!result.linesKeptAs)
                return PrivateFile::Outcome::failed(
                    QStringLiteral("lines that could not be read are in it and could not be kept aside"));
            qCWarning(lcWordStorage).noquote()
                << undecodableLines << "history lines do not decode; they are kept in" << *result.linesKeptAs;
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const WordLookup &a, const WordLookup &b) { return a.date < b.date; });
        written = mergeHistory(std::move(written), found);
        PrivateFile::Outcome outcome = PrivateFile::replace(path, historyBytes(written));
        if (outcome)
            disk.identity = identityOf(path);
        return outcome;
    });
    // Lines kept aside are not kept again, whether or not the file was written after.
    if (result.linesKeptAs)
        disk.kept.unite(unreadable);
    // Lines that were not written over are still the other copy's, to be taken in at a later rewrite.
    if (result.outcome) {
        disk.seen.clear();
        disk.seen.reserve(qsizetype(written.size()));
        for (const WordLookup &lookup : written)
            disk.seen.insert(lookup.id, lookup.date);
        result.lines = qint64(written.size());
        result.takenIn = std::move(found);
    }
    return result;
}

HistoryAppend appendShared(HistoryOnDisk &disk, const WordLookup &lookup, const QString &path,
                           const std::function<QStringList()> &exclusions)
{
    QByteArray line = WordRecords::encode(lookup);
    line += '\n';
    HistoryAppend result;
    result.outcome = FolderLock::whileHeld(path, [&] {
        const auto identity = identityOf(path);
        if (identity && identity != disk.identity) {
            // Another copy rewrote the file since this one last read or wrote it: what it removed
            // there (a clear, an exclusion, the age cut) leaves this copy now, not at its next rewrite.
            const PrivateFile::Contents file = PrivateFile::read(path, maxFileBytes);
            if (file.presence == PrivateFile::Presence::read) {
                QSet<QUuid> inFile;
                forEachLine(
                    file.bytes, [&](WordLookup &&there) { inFile.insert(there.id); }, [](QByteArrayView) {});
                for (auto it = disk.seen.begin(); it != disk.seen.end();) {
                    if (inFile.contains(it.key())) {
                        ++it;
                        continue;
                    }
                    disk.gone.insert(it.key(), it.value());
                    result.dropped.push_back(it.key());
                    it = disk.seen.erase(it);
                }
                disk.identity = identity;
            }
        }
        if (exclusions && keepsNoTextOf(exclusions(), lookup))
            return PrivateFile::Outcome::done();
        PrivateFile::Outcome outcome = PrivateFile::appendLine(path, line);
        if (outcome) {
            result.written = true;
            disk.seen.insert(lookup.id, lookup.date);
            disk.identity = identityOf(path);
        }
        return outcome;
    });
    return result;
}

std::deque<WordLookup> mergeHistory(std::deque<WordLookup> ours, const std::vector<WordLookup> &theirs)
{
    if (theirs.empty())
        return ours;
    std::deque<WordLookup> merged;
    std::merge(std::make_move_iterator(ours.begin()), std::make_move_iterator(ours.end()), theirs.begin(), theirs.end(),
               std::back_inserter(merged), [](const WordLookup &a, const WordLookup &b) { return a.date < b.date; });
    return merged;
}

} // namespace Lumivox::WordBookStorage
