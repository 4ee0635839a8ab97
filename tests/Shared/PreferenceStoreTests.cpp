/*
 * Tests a store that keeps typed preferences in a JSON file. Each value type must reload as the
 * same type, and conversions between types follow fixed rules. Changes are batched into one later
 * write, an unreadable file is set aside and never overwritten, and two stores over one file merge
 * each other's changes. Most tests build a store over a path in a temporary folder with a shared
 * fake clock, then call synchronize so the write has finished before a second store reads the file
 * back.
 */
#include "Fakes/FakeClock.h"
#include "Shared/Preferences/PreferenceStore.h"
#include "Shared/Storage/FolderLock.h"
#include "Support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace Lumivox;

namespace {

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one read alike;
// tests that must tell them apart check existence separately.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The parent folder must already exist, which is why callers create it first. A failed open ends
// only this helper through ASSERT_TRUE, and the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each test gets its own temporary folder. The settings path sits in a subfolder that does not
// exist yet, so tests that write the file by hand create that subfolder first.
class PreferenceStoreFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Lumivox/app.lumivox.json")); }
    std::shared_ptr<Testing::FakeClock> clock = std::make_shared<Testing::FakeClock>();
};

} // namespace

TEST_F(PreferenceStoreFile, EveryTypeSurvivesARestartAsTheSameType)
{
    // A fixed millisecond instant in UTC, so the reloaded date can be compared exactly.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'712'345'678'901, Qt::UTC);
    // The explicit length of 9 keeps the leading zero byte, which a C string would end at, along
    // with the other non-text bytes.
    const QByteArray binary("\x00\xff\x10 bytes", 9);
    // Keys that begin with "$", as the file's own tags may, must come back as plain keys and not
    // be read as tagged values.
    PreferenceValue::Dictionary nested {
        {QStringLiteral("$date"), PreferenceValue(QStringLiteral("a key that looks like a tag"))},
        {QStringLiteral("$$odd"), PreferenceValue(qint64(2))},
        {QStringLiteral("plain"), PreferenceValue(PreferenceValue::List {PreferenceValue(true), PreferenceValue(1.5)})},
    };
    {
        PreferenceStore store(path(), clock);
        store.set(QStringLiteral("flag"), true);
        // The lowest 64-bit integer must survive whole, which rules out passing it through a
        // double.
        store.set(QStringLiteral("count"), qint64(std::numeric_limits<qint64>::min()));
        // A whole-valued real must still reload as real and not be taken for an integer.
        store.set(QStringLiteral("whole real"), 3.0);
        store.set(QStringLiteral("size"), 0.1);
        // Infinity has no plain JSON number form, so the store has to write it some other way and
        // read it back.
        store.set(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
        store.set(QStringLiteral("name"), QStringLiteral("Grüße 日本 😀"));
        store.set(QStringLiteral("apps"), QStringList {QStringLiteral("a"), QStringLiteral("b")});
        store.set(QStringLiteral("when"), when);
        store.set(QStringLiteral("blob"), binary);
        // A dictionary whose only key is "$date" must reload as a dictionary, not as a date.
        store.set(QStringLiteral("tagLike"),
                  PreferenceValue(PreferenceValue::Dictionary {{QStringLiteral("$date"), PreferenceValue(qint64(5))}}));
        store.set(QStringLiteral("nested"), PreferenceValue(nested));
        // The write must finish before the store is destroyed and the reload reads the file.
        ASSERT_TRUE(store.synchronize());
    }
    PreferenceStore reloaded(path(), clock);
    EXPECT_EQ(reloaded.object(QStringLiteral("flag"))->type(), PreferenceValue::Type::boolean);
    EXPECT_EQ(reloaded.integer(QStringLiteral("count")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(reloaded.object(QStringLiteral("whole real"))->type(), PreferenceValue::Type::real);
    // Exact equality on 0.1: the written form has to reproduce the same double bit for bit.
    EXPECT_EQ(reloaded.doubleValue(QStringLiteral("size")), 0.1);
    EXPECT_TRUE(std::isinf(reloaded.doubleValue(QStringLiteral("inf"))));
    EXPECT_EQ(reloaded.string(QStringLiteral("name")), QStringLiteral("Grüße 日本 😀"));
    EXPECT_EQ(reloaded.stringList(QStringLiteral("apps")), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(reloaded.date(QStringLiteral("when")), when);
    EXPECT_EQ(reloaded.data(QStringLiteral("blob")), binary);
    const auto tagLike = reloaded.dictionary(QStringLiteral("tagLike"));
    ASSERT_TRUE(tagLike);
    EXPECT_EQ(tagLike->at(QStringLiteral("$date")), PreferenceValue(qint64(5)));
    EXPECT_EQ(reloaded.object(QStringLiteral("nested")), PreferenceValue(nested));
}

TEST(PreferenceValue, ConvertsBetweenTypesByPropertyListRules)
{
    // Booleans
    EXPECT_TRUE(PreferenceValue(qint64(2)).toBool());
    EXPECT_FALSE(PreferenceValue(0.0).toBool());
    // Leading spaces are skipped before the text is judged.
    EXPECT_TRUE(PreferenceValue(QStringLiteral("  yes")).toBool());
    EXPECT_TRUE(PreferenceValue(QStringLiteral("true")).toBool());
    // A string holding a nonzero number is true, sign and leading zeros included; "0" is false.
    EXPECT_TRUE(PreferenceValue(QStringLiteral("-007")).toBool());
    EXPECT_FALSE(PreferenceValue(QStringLiteral("0")).toBool());
    EXPECT_FALSE(PreferenceValue(QStringLiteral("no")).toBool());
    EXPECT_FALSE(PreferenceValue(QStringLiteral("false")).toBool());
    // A list is false even when its one element would read as true.
    EXPECT_FALSE(PreferenceValue(QStringList {QStringLiteral("1")}).toBool());

    // Integers
    EXPECT_EQ(PreferenceValue(true).toInteger(), 1);
    // Reals are cut toward zero, so -3.9 gives -3, not -4.
    EXPECT_EQ(PreferenceValue(-3.9).toInteger(), -3);
    // Out-of-range reals clamp to the integer limits, and NaN gives 0.
    EXPECT_EQ(PreferenceValue(1e300).toInteger(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(PreferenceValue(std::nan("")).toInteger(), 0);
    // Reading skips leading space and stops at the first non-digit, so " 42abc" gives 42 and "3.9"
    // gives 3.
    EXPECT_EQ(PreferenceValue(QStringLiteral(" 42abc")).toInteger(), 42);
    EXPECT_EQ(PreferenceValue(QStringLiteral("3.9")).toInteger(), 3);
    // An integer string too long for 64 bits clamps rather than wraps.
    EXPECT_EQ(PreferenceValue(QStringLiteral("-99999999999999999999")).toInteger(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(PreferenceValue(QStringLiteral("abc")).toInteger(), 0);
    // Data never converts, even when its bytes spell digits.
    EXPECT_EQ(PreferenceValue(QByteArray("12")).toInteger(), 0);

    // Reals
    EXPECT_EQ(PreferenceValue(qint64(7)).toDouble(), 7.0);
    // Reading stops at the first character that cannot continue a number: "2.5e3x" gives 2500.
    EXPECT_EQ(PreferenceValue(QStringLiteral("2.5e3x")).toDouble(), 2500.0);
    EXPECT_EQ(PreferenceValue(QStringLiteral("-.5")).toDouble(), -0.5);
    // With no digits before the exponent there is no number, so the result is 0; an exponent with
    // no digits after it is ignored, so "1e" gives 1.
    EXPECT_EQ(PreferenceValue(QStringLiteral("e5")).toDouble(), 0.0);
    EXPECT_EQ(PreferenceValue(QStringLiteral("1e")).toDouble(), 1.0);
    EXPECT_TRUE(std::isinf(PreferenceValue(QStringLiteral("1e999")).toDouble()));
    // The exponent takes its own sign, in either letter case.
    EXPECT_EQ(PreferenceValue(QStringLiteral("1.5e-3")).toDouble(), 0.0015);
    EXPECT_EQ(PreferenceValue(QStringLiteral("1E+2")).toDouble(), 100.0);

    // Strings and string lists
    EXPECT_EQ(PreferenceValue(qint64(-12)).toString(), QStringLiteral("-12"));
    // Reals print in their shortest exact form, and true prints as "1".
    EXPECT_EQ(PreferenceValue(0.1).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(PreferenceValue(true).toString(), QStringLiteral("1"));
    EXPECT_EQ(PreferenceValue(QByteArray("x")).toString(), std::nullopt);
    // A list has a string-list form only when every element is a string, and a single string is
    // not a one-element list.
    EXPECT_EQ(PreferenceValue(PreferenceValue::List {PreferenceValue(QStringLiteral("a")), PreferenceValue(1)})
                  .toStringList(),
              std::nullopt);
    EXPECT_EQ(PreferenceValue(QStringLiteral("a")).toStringList(), std::nullopt);

    // Dates and data are never made from other types
    EXPECT_EQ(PreferenceValue(QStringLiteral("2024-01-01T00:00:00Z")).toDate(), std::nullopt);
    EXPECT_EQ(PreferenceValue(QStringLiteral("abc")).toData(), std::nullopt);
}

TEST_F(PreferenceStoreFile, ChangesOfOnePassAreWrittenTogetherLater)
{
    PreferenceStore store(path(), clock);
    // Counts change notifications; removing a missing key must add none, so two sets give exactly
    // two.
    QSignalSpy changes(&store, &PreferenceStore::changed);
    store.set(QStringLiteral("a"), 1);
    store.set(QStringLiteral("b"), 2);
    store.remove(QStringLiteral("missing")); // nothing to remove: no change
    EXPECT_EQ(changes.count(), 2);
    // Right after the sets nothing is on disk: the write waits for a later pass.
    EXPECT_FALSE(QFile::exists(path())) << "written before the event loop came round";
    // Advancing the fake clock by zero lets the deferred write begin.
    clock->advance(std::chrono::milliseconds(0));
    store.synchronize(); // waits for the writer thread
    const auto onDisk = PreferenceStore::decode(readFile(path()));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->size(), 2u);
    // Both keys landed in one file and nothing is left scheduled, so the two sets made a single
    // write.
    EXPECT_EQ(clock->pendingCount(), 0u);
}

TEST_F(PreferenceStoreFile, ReadersNeverSeeAHalfWrittenFile)
{
    PreferenceStore store(path(), clock);
    std::map<QString, QString> big;
    // Thousands of entries make each write long enough that an in-place rewrite would be caught
    // part-way by the reader thread.
    for (int i = 0; i < 4000; ++i)
        big.emplace(QStringLiteral("es:auto:word%1").arg(i), QStringLiteral("palabra número %1").arg(i));
    store.set(QStringLiteral("big"), PreferenceValue::fromStringMap(big));
    ASSERT_TRUE(store.synchronize());

    std::atomic<bool> done {false};
    std::atomic<int> reads {0};
    std::atomic<int> broken {0};
    // Reads and decodes the file in a loop while the main thread rewrites it; any decode failure
    // means a reader saw a partial file.
    std::thread reader([&] {
        while (!done.load()) {
            const QByteArray bytes = readFile(path());
            ++reads;
            if (!PreferenceStore::decode(bytes))
                ++broken;
        }
    });
    for (int round = 0; round < 25; ++round) {
        store.set(QStringLiteral("round"), round);
        store.synchronize();
    }
    done = true;
    reader.join();
    // At least one read must have happened, or the zero-failure count below would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Lumivox"))).entryList(QDir::Files).size(), 1)
        << "temporary files were left behind";
}

TEST_F(PreferenceStoreFile, AnUnreadableFileIsSetAsideAndNeverOverwritten)
{
    QDir().mkpath(dir.filePath(QStringLiteral("Lumivox")));
    const QByteArray garbage("{\"holdKey\": \"option\", truncated");
    writeFile(path(), garbage);
    // The aside file's name carries the clock's wall time in seconds, 1700000123 here, as the
    // expected name below shows.
    clock->setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'123)));

    PreferenceStore store(path(), clock);
    // The store starts empty yet stays persistent: it will still write to the path.
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_TRUE(store.isPersistent());
    const QString aside = dir.filePath(QStringLiteral("Lumivox/app.lumivox-unreadable-1700000123.json"));
    EXPECT_EQ(readFile(aside), garbage);

    store.set(QStringLiteral("holdKey"), QStringLiteral("shift"));
    ASSERT_TRUE(store.synchronize());
    // A later write goes to the main path and leaves the set-aside copy as it was.
    EXPECT_EQ(readFile(aside), garbage);
    EXPECT_EQ(PreferenceStore(path(), clock).string(QStringLiteral("holdKey")), QStringLiteral("shift"));
}

TEST_F(PreferenceStoreFile, OtherFilesThatAreNotAnObjectAreSetAsideToo)
{
    // Empty bytes, an array, a bare string and an object with invalid UTF-8 inside: none of these
    // decodes to an object.
    for (const QByteArray &content :
         {QByteArray(""), QByteArray("[1,2]"), QByteArray("\"text\""), QByteArray("{\"a\": \"\xff\xfe\"}")}) {
        QTemporaryDir scratch;
        const QString file = scratch.filePath(QStringLiteral("prefs.json"));
        writeFile(file, content);
        PreferenceStore store(file, clock);
        EXPECT_TRUE(store.keys().isEmpty()) << content.constData();
        // The original path is gone, so the file was moved aside, not copied.
        EXPECT_FALSE(QFile::exists(file)) << content.constData();
        // The aside name is the base name, then "-unreadable-" and a stamp, with the same
        // extension.
        EXPECT_EQ(QDir(scratch.path()).entryList({QStringLiteral("prefs-unreadable-*.json")}).size(), 1);
    }
}

TEST_F(PreferenceStoreFile, AValueWithoutAValidFormIsDroppedAndTheRestLoads)
{
    QDir().mkpath(dir.filePath(QStringLiteral("Lumivox")));
    // A null, a date tag holding text that is no date, a data tag that is not valid base64, a list
    // containing null, and arrays nested 100 deep: each is dropped on its own while "good"
    // survives.
    writeFile(path(),
              R"({"good": 1, "nothing": null, "badDate": {"$date": "yesterday"},
                         "badData": {"$data": "***"}, "listWithNull": [1, null],
                         "deep": )"
                  + QByteArray(100, '[') + QByteArray(100, ']') + "}");
    PreferenceStore store(path(), clock);
    EXPECT_EQ(store.keys(), QStringList {QStringLiteral("good")});
    EXPECT_TRUE(QFile::exists(path())) << "a readable file is not set aside";
}

TEST(PreferenceStore, MemoryOnlyStoresNeverWrite)
{
    // An empty path makes a store that lives only in memory.
    PreferenceStore memory(QString(), std::make_shared<Testing::FakeClock>());
    memory.set(QStringLiteral("a"), 1);
    EXPECT_FALSE(memory.isPersistent());
    // With no file behind it, synchronize has nothing to do and reports success.
    EXPECT_TRUE(memory.synchronize());
    // Tests run as a test host: the shared store must not touch the user's real settings.
    EXPECT_FALSE(PreferenceStore::standard()->isPersistent());
}

// Two copies of the program over one settings file: each row is this copy's values as it last wrote
// them, its values now and the file's now, and what the write leaves in the file.
TEST(PreferenceStoreMerge, AKeyOnlyTheOtherCopyChangedKeepsItsChange)
{
    using Values = std::map<QString, PreferenceValue>;
    const QString target = QStringLiteral("translateTarget");
    const QString excluded = QStringLiteral("wordsExcludedApps");
    const QString cache = QStringLiteral("translationCacheV2");
    const QString order = QStringLiteral("translationCacheOrderV2");
    // Builds a string-list value from Latin-1 literals to keep the rows short.
    const auto list = [](std::initializer_list<const char *> elements) {
        QStringList out;
        for (const char *element : elements)
            out.append(QString::fromLatin1(element));
        return PreferenceValue(out);
    };
    // Builds the dictionary form of a string map through fromStringMap, the same path the store's
    // users take.
    const auto translations = [](std::initializer_list<std::pair<const char *, const char *>> entries) {
        std::map<QString, QString> out;
        for (const auto &[key, value] : entries)
            out.emplace(QString::fromLatin1(key), QString::fromLatin1(value));
        return PreferenceValue::fromStringMap(out);
    };
    const PreferenceValue es = QStringLiteral("es"), de = QStringLiteral("de"), fr = QStringLiteral("fr");
    struct Row
    {
        const char *name;
        Values before, ours, theirs, kept;
    };
    const std::vector<Row> rows {
        {"nothing changed", {{target, es}}, {{target, es}}, {{target, es}}, {{target, es}}},
        {"the target language changed there", {{target, es}}, {{target, es}}, {{target, fr}}, {{target, fr}}},
        {"the target language changed here", {{target, es}}, {{target, de}}, {{target, es}}, {{target, de}}},
        {"the target language changed on both sides: this copy's, written last",
         {{target, es}},
         {{target, de}},
         {{target, fr}},
         {{target, de}}},
        {"an exclusion added here, the target language changed there",
         {{target, es}, {excluded, list({"a"})}},
         {{target, es}, {excluded, list({"a", "x"})}},
         {{target, fr}, {excluded, list({"a"})}},
         {{target, fr}, {excluded, list({"a", "x"})}}},
        {"a key removed there", {{target, es}}, {{target, es}}, {}, {}},
        {"a key removed here", {{target, es}}, {}, {{target, es}}, {}},
        {"a key removed here that changed there", {{target, es}}, {}, {{target, fr}}, {}},
        {"a key added there", {}, {}, {{target, fr}}, {{target, fr}}},
        {"exclusions added on both sides",
         {{excluded, list({"a"})}},
         {{excluded, list({"a", "x"})}},
         {{excluded, list({"a", "y"})}},
         {{excluded, list({"a", "y", "x"})}}},
        {"an exclusion added here, another removed there",
         {{excluded, list({"a", "b"})}},
         {{excluded, list({"a", "b", "x"})}},
         {{excluded, list({"b"})}},
         {{excluded, list({"b", "x"})}}},
        {"an exclusion removed here, another added there",
         {{excluded, list({"a", "b"})}},
         {{excluded, list({"b"})}},
         {{excluded, list({"a", "b", "y"})}},
         {{excluded, list({"b", "y"})}}},
        {"the same exclusion added on both sides, the list new on both",
         {},
         {{excluded, list({"x", "z"})}},
         {{excluded, list({"y", "x"})}},
         {{excluded, list({"y", "x", "z"})}}},
        {"translations remembered on both sides, the oldest dropped here",
         {{cache, translations({{"k1", "one"}, {"k2", "two"}})}, {order, list({"k1", "k2"})}},
         {{cache, translations({{"k2", "two"}, {"a", "A"}})}, {order, list({"k2", "a"})}},
         {{cache, translations({{"k1", "one"}, {"k2", "two"}, {"b", "B"}})}, {order, list({"k1", "k2", "b"})}},
         {{cache, translations({{"k2", "two"}, {"a", "A"}, {"b", "B"}})}, {order, list({"k2", "b", "a"})}}},
        {"a list that became text there stays this copy's list",
         {{excluded, list({"a"})}},
         {{excluded, list({"a", "x"})}},
         {{excluded, PreferenceValue(QStringLiteral("a"))}},
         {{excluded, list({"a", "x"})}}},
    };
    // A three-way merge of this copy's last write, its values now and the file's now. Where both
    // sides changed one plain value, this copy's value wins. Lists keep the file's order, drop
    // what this copy removed and append what it added. Example: before {k1,k2}, ours {k2,a},
    // theirs {k1,k2,b} gives {k2,b} once k1 is dropped, then {k2,b,a}.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PreferenceStore::merge(row.before, row.ours, row.theirs), row.kept);
    }
}

// The same through two stores over one file, each writing from what it read at its start.
TEST_F(PreferenceStoreFile, TwoStoresOverOneFileKeepEachOthersChanges)
{
    // One starts while the other's write holds the folder's lock: that write's temporary is no leftover.
    const QString temporary = dir.filePath(QStringLiteral("Lumivox/.app.lumivox.json.lumivox-Qx7Kp2"));
    {
        // Plays another copy mid-write: its temporary file exists, and it holds the folder's lock.
        QDir().mkpath(dir.filePath(QStringLiteral("Lumivox")));
        writeFile(temporary, "a write under way");
        const FolderLock held(dir.filePath(QStringLiteral("Lumivox")));
        // A store that opens while the lock is held must not clear that temporary file.
        const PreferenceStore starting(path(), clock);
        EXPECT_TRUE(QFileInfo::exists(temporary));
    }
    {
        // Writes the common starting point that both stores below read.
        PreferenceStore first(path(), clock);
        first.set(QStringLiteral("translateTarget"), QStringLiteral("es"));
        first.set(QStringLiteral("wordsExcludedApps"), QStringList {QStringLiteral("a")});
        ASSERT_TRUE(first.synchronize());
    }
    PreferenceStore here(path(), clock);
    PreferenceStore there(path(), clock);
    here.set(QStringLiteral("translateTarget"), QStringLiteral("fr"));
    ASSERT_TRUE(here.synchronize());
    there.set(QStringLiteral("wordsExcludedApps"), QStringList {QStringLiteral("a"), QStringLiteral("y")});
    // There changed only the list, so its write keeps here's new target "fr".
    ASSERT_TRUE(there.synchronize());
    // Each reads its own values; asked, it sees what a write would leave of the other's changes.
    const auto merged = [](const PreferenceStore &store, const char *key) {
        const auto value = store.asMergedWithFile(QString::fromLatin1(key));
        return value ? value->toStringList().value_or(QStringList {value->toString().value_or(QString())})
                     : QStringList();
    };
    EXPECT_EQ(here.stringList(QStringLiteral("wordsExcludedApps")), QStringList {QStringLiteral("a")});
    EXPECT_EQ(merged(here, "wordsExcludedApps"), (QStringList {QStringLiteral("a"), QStringLiteral("y")}));
    EXPECT_EQ(merged(there, "translateTarget"), QStringList {QStringLiteral("fr")});
    here.set(QStringLiteral("wordsExcludedApps"), QStringList {QStringLiteral("x")});
    // Here's last write held {a}, so setting {x} removes "a": the file's {a,y} loses "a" and gains
    // "x", giving {y,x}.
    EXPECT_EQ(merged(here, "wordsExcludedApps"), (QStringList {QStringLiteral("y"), QStringLiteral("x")}));
    here.set(QStringLiteral("wordsExcludedApps"), QStringList {QStringLiteral("a"), QStringLiteral("x")});
    here.set(QStringLiteral("holdKey"), QStringLiteral("shift"));
    // Merges with the file {a,y}: here added "x" and the key holdKey, so the file becomes {a,y,x}
    // with holdKey.
    ASSERT_TRUE(here.synchronize());
    // The other still holds the list it read and changed: its next write keeps what this one added.
    there.set(QStringLiteral("wordsExcludedApps"),
              QStringList {QStringLiteral("a"), QStringLiteral("y"), QStringLiteral("z")});
    // There last wrote {a,y} and now adds "z", so the file's {a,y,x} becomes {a,y,x,z} and keeps
    // the other store's additions.
    ASSERT_TRUE(there.synchronize());

    PreferenceStore reloaded(path(), clock);
    EXPECT_EQ(reloaded.string(QStringLiteral("translateTarget")), QStringLiteral("fr"));
    EXPECT_EQ(reloaded.string(QStringLiteral("holdKey")), QStringLiteral("shift"));
    EXPECT_EQ(reloaded.stringList(QStringLiteral("wordsExcludedApps")),
              (QStringList {QStringLiteral("a"), QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("z")}));

    // A hand edit with a typo while both run: set aside whole by the next write, and told.
    const QByteArray typo = "{\"holdKey\": \"shift\",, }";
    writeFile(path(), typo);
    QSignalSpy told(&here, &PreferenceStore::setAsideDuringRun);
    // While the file does not decode, the merged view falls back to this copy's own value.
    EXPECT_EQ(merged(here, "holdKey"), QStringList {QStringLiteral("shift")})
        << "this copy's, while it does not decode";
    here.set(QStringLiteral("holdKey"), QStringLiteral("control"));
    ASSERT_TRUE(here.synchronize());
    ASSERT_EQ(told.size(), 1);
    // The signal's first argument is the path of the set-aside file, which holds the typo exactly
    // as written.
    EXPECT_EQ(readFile(told.at(0).at(0).toString()), typo);
    EXPECT_EQ(PreferenceStore(path(), clock).string(QStringLiteral("holdKey")), QStringLiteral("control"));
}
