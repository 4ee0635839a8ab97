/*
 * Keeps the program's preferences in an in-memory map guarded by m_mutex and persists them as one
 * JSON object through a serial writer. Each set or remove marks the store dirty and schedules a
 * single zero-delay write on the object's thread. That write snapshots the map and posts it to the
 * writer, which takes the folder's lock, rereads the file, merges it key by key with this copy's
 * changes since its last write, encodes the result and replaces the file. A failed write marks the
 * store dirty again and schedules a retry; synchronize and the destructor write what is pending
 * and wait for it.
 */
#include "Shared/Preferences/PreferenceStore.h"

#include "Shared/Async/SerialExecutor.h"
#include "Shared/Json/LimitedJson.h"
#include "Shared/Platform/AppIdentity.h"
#include "Shared/Storage/FolderLock.h"
#include "Shared/Storage/PrivateFile.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

// The one logging category for every message of the store.
Q_LOGGING_CATEGORY(lcPreferences, "app.lumivox.Preferences")

namespace Lumivox {

namespace {

// Sorted objects: dictionaries are sorted maps anyway, and ordered_json looks keys up linearly.
using Json = nlohmann::json;

// Deeper nesting than any setting needs: such a value is dropped (the file as a whole is refused
// only past the parser's own limit).
constexpr int maxDepth = 64;
// Every PrivateFile::read here passes this cap, at load, at write and in asMergedWithFile.
constexpr qint64 maxFileBytes = PrivateFile::preferencesCap;

// The three keys that mark a one-key object as a tagged value rather than a dictionary.
constexpr const char *dateTag = "$date";
constexpr const char *dataTag = "$data";
constexpr const char *realTag = "$real";

std::string utf8(const QString &s)
{
    return s.toStdString();
}

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Dictionary keys only: "$date" is written as "$$date" and "$x" as "$$x", so no stored dictionary
// looks like a tagged value. Top-level keys are written as they are.
std::string escapedKey(const QString &key)
{
    return key.startsWith(u'$') ? "$" + utf8(key) : utf8(key);
}

// Strips one "$" only from keys starting with "$$", undoing escapedKey: "$$date" gives "$date". A
// key with a single "$" is kept unchanged.
QString unescapedKey(const std::string &key)
{
    return fromUtf8(key.rfind("$$", 0) == 0 ? key.substr(1) : key);
}

// Recursive: lists and dictionaries encode each element in turn. Dates, data and non-finite reals
// become one-key tagged objects that fromJson recognises.
Json toJson(const PreferenceValue &value)
{
    switch (value.type()) {
    case PreferenceValue::Type::boolean:
        return value.toBool();
    case PreferenceValue::Type::integer:
        return static_cast<std::int64_t>(value.toInteger());
    case PreferenceValue::Type::real: {
        const double d = value.toDouble();
        if (std::isfinite(d))
            return d;
        // JSON has no spelling for these; keep them rather than turn them into null.
        const char *text = std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
        return Json {{realTag, text}};
    }
    case PreferenceValue::Type::string:
        return utf8(*value.toString());
    case PreferenceValue::Type::date: {
        const auto date = value.toDate();
        // When toDate gives none, the tag carries an empty string, which taggedValue reads back as
        // a default QDateTime.
        return Json {{dateTag, date ? utf8(date->toString(Qt::ISODateWithMs)) : std::string()}};
    }
    case PreferenceValue::Type::data:
        return Json {{dataTag, value.toData()->toBase64().toStdString()}};
    case PreferenceValue::Type::list: {
        Json array = Json::array();
        for (const PreferenceValue &element : *value.listIfAny())
            array.push_back(toJson(element));
        return array;
    }
    case PreferenceValue::Type::dictionary: {
        Json object = Json::object();
        // Dictionary keys go through escapedKey; the top-level keys in encode do not.
        for (const auto &[key, element] : *value.dictionaryIfAny())
            object[escapedKey(key)] = toJson(element);
        return object;
    }
    }
    // Reached only for a type outside the cases above. fromJson refuses null, so such a key would
    // be dropped on the next load.
    return nullptr;
}

std::optional<PreferenceValue> fromJson(const Json &json, int depth);

// The payload must be a string. A date that does not parse, Base64 that fails to decode, or a
// "$real" text other than nan, inf or -inf gives none, and the caller then drops the enclosing
// top-level key.
std::optional<PreferenceValue> taggedValue(const std::string &tag, const Json &payload)
{
    if (!payload.is_string())
        return std::nullopt;
    const std::string &text = payload.get_ref<const std::string &>();
    if (tag == dateTag) {
        // The empty text written for a missing date.
        if (text.empty())
            return PreferenceValue(QDateTime());
        QDateTime date = QDateTime::fromString(fromUtf8(text), Qt::ISODateWithMs);
        if (!date.isValid())
            return std::nullopt;
        return PreferenceValue(date);
    }
    if (tag == dataTag) {
        // AbortOnBase64DecodingErrors makes bad Base64 fail here instead of decoding to partial
        // bytes.
        auto decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return PreferenceValue(*decoded);
    }
    if (tag == realTag) {
        if (text == "nan")
            return PreferenceValue(std::numeric_limits<double>::quiet_NaN());
        if (text == "inf")
            return PreferenceValue(std::numeric_limits<double>::infinity());
        if (text == "-inf")
            return PreferenceValue(-std::numeric_limits<double>::infinity());
    }
    return std::nullopt;
}

std::optional<PreferenceValue> fromJson(const Json &json, int depth)
{
    // Top-level values start at depth 1, so an element at depth 65 fails. The failure propagates
    // through every enclosing list and dictionary, and decode drops the whole top-level key.
    if (depth > maxDepth)
        return std::nullopt;
    switch (json.type()) {
    case Json::value_t::boolean:
        return PreferenceValue(json.get<bool>());
    case Json::value_t::number_integer:
        return PreferenceValue(static_cast<qint64>(json.get<std::int64_t>()));
    // Values up to qint64's maximum stay integers. Larger ones, such as 18446744073709551615, can
    // only be kept as a double, which loses their low digits.
    case Json::value_t::number_unsigned: {
        const auto u = json.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return PreferenceValue(static_cast<qint64>(u));
        return PreferenceValue(static_cast<double>(u));
    }
    case Json::value_t::number_float:
        return PreferenceValue(json.get<double>());
    case Json::value_t::string:
        return PreferenceValue(fromUtf8(json.get_ref<const std::string &>()));
    case Json::value_t::array: {
        PreferenceValue::List list;
        list.reserve(json.size());
        for (const Json &element : json) {
            auto value = fromJson(element, depth + 1);
            // One bad element fails the whole list rather than leaving a shorter list.
            if (!value)
                return std::nullopt;
            list.push_back(std::move(*value));
        }
        return PreferenceValue(std::move(list));
    }
    case Json::value_t::object: {
        // A one-key object whose key is a tag is read as a tagged value only. A dictionary holding
        // such a key was written with it escaped ("$$date"), so it falls through to the dictionary
        // case.
        if (json.size() == 1) {
            const auto it = json.begin();
            const std::string &key = it.key();
            if (key == dateTag || key == dataTag || key == realTag)
                return taggedValue(key, it.value());
        }
        PreferenceValue::Dictionary dictionary;
        for (auto it = json.begin(); it != json.end(); ++it) {
            auto value = fromJson(it.value(), depth + 1);
            if (!value)
                return std::nullopt;
            // "$$x" and "$x" in one object both become "$x". insert_or_assign keeps whichever
            // comes later in the object's sorted order.
            dictionary.insert_or_assign(unescapedKey(it.key()), std::move(*value));
        }
        return PreferenceValue(std::move(dictionary));
    }
    // A JSON null is refused, so a key stored as null is dropped on load.
    default: // null, binary, discarded
        return std::nullopt;
    }
}

using Values = std::map<QString, PreferenceValue>;

const PreferenceValue *find(const Values &values, const QString &key)
{
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

// Both null counts as the same, so "absent before and absent now" is no change.
bool same(const PreferenceValue *a, const PreferenceValue *b)
{
    return a == b || (a && b && *a == *b);
}

// This copy's additions and removals, made to the other copy's list in its order; what this copy
// added goes at the end, in this copy's order.
QStringList mergedList(const QStringList &before, const QStringList &ours, const QStringList &theirs)
{
    // Example: before [a,b], ours [b,c], theirs [d,a,b]. From theirs, d is kept (not in before), a
    // is dropped (this copy removed it), b is kept (still ours). From ours, c is added (new). The
    // result is [d,b,c].
    const QSet<QString> had(before.cbegin(), before.cend());
    const QSet<QString> has(ours.cbegin(), ours.cend());
    QStringList kept;
    QSet<QString> placed;
    for (const QString &element : theirs) {
        // placed also removes duplicates, whichever list they came from.
        if ((!had.contains(element) || has.contains(element)) && !placed.contains(element)) {
            kept.append(element);
            placed.insert(element);
        }
    }
    for (const QString &element : ours) {
        if (!had.contains(element) && !placed.contains(element)) {
            kept.append(element);
            placed.insert(element);
        }
    }
    return kept;
}

// Example: before {x:1,y:2}, ours {x:1,z:3}, theirs {x:5,y:2,w:4}. y is erased because this copy
// removed it, x keeps 5 because this copy left it alone, and z:3 is added. The result is
// {x:5,w:4,z:3}.
PreferenceValue::Dictionary mergedDictionary(const PreferenceValue::Dictionary &before,
                                             const PreferenceValue::Dictionary &ours,
                                             const PreferenceValue::Dictionary &theirs)
{
    PreferenceValue::Dictionary kept = theirs;
    for (const auto &[key, value] : before) {
        if (!ours.count(key))
            kept.erase(key);
    }
    for (const auto &[key, value] : ours) {
        // Only entries whose value this copy changed or added override theirs; unchanged ones keep
        // the other copy's value.
        if (!same(find(before, key), &value))
            kept.insert_or_assign(key, value);
    }
    return kept;
}

// A value both copies changed.
PreferenceValue mergedValue(const PreferenceValue *before, const PreferenceValue &ours, const PreferenceValue &theirs)
{
    const auto oursList = ours.toStringList();
    const auto theirsList = theirs.toStringList();
    // A key this copy added has no before and counts as an empty list, so every element of ours is
    // an addition. A before that is not a string list makes beforeList none and skips the list
    // merge.
    const auto beforeList = before ? before->toStringList() : std::optional<QStringList>(QStringList());
    if (oursList && theirsList && beforeList)
        return PreferenceValue(mergedList(*beforeList, *oursList, *theirsList));
    const PreferenceValue::Dictionary none;
    // Same rule for dictionaries: no before means empty, and a before of another type means null
    // and skips this merge.
    const PreferenceValue::Dictionary *beforeDictionary = before ? before->dictionaryIfAny() : &none;
    if (ours.dictionaryIfAny() && theirs.dictionaryIfAny() && beforeDictionary)
        return PreferenceValue(mergedDictionary(*beforeDictionary, *ours.dictionaryIfAny(), *theirs.dictionaryIfAny()));
    // Any other pair of types, mixed ones included, takes this copy's value.
    return ours;
}

// What a write leaves of a key this copy changed (`was` to `is`, none when removed), given the file's
// value `found`.
std::optional<PreferenceValue> mergedKey(const PreferenceValue *was, const PreferenceValue *is,
                                         const PreferenceValue *found)
{
    // This copy removed the key; the removal wins even if the other copy changed it.
    if (!is)
        return std::nullopt;
    // The file no longer holds what this copy last wrote, so the other copy changed the key too
    // and both changes are merged. When the file lacks the key or still holds the old value, this
    // copy's value is taken.
    if (found && !same(was, found))
        return mergedValue(was, *is, *found);
    return *is;
}

} // namespace

// Visits only keys in before or ours. A key present only in theirs, written by the other copy, is
// never touched and stays as it is.
Values PreferenceStore::merge(const Values &before, const Values &ours, const Values &theirs)
{
    Values kept = theirs;
    QSet<QString> keys;
    for (const auto &[key, value] : before)
        keys.insert(key);
    for (const auto &[key, value] : ours)
        keys.insert(key);
    for (const QString &key : std::as_const(keys)) {
        const PreferenceValue *was = find(before, key);
        const PreferenceValue *is = find(ours, key);
        if (same(was, is))
            continue; // not this copy's change: the file's value stands
        if (auto value = mergedKey(was, is, find(theirs, key)))
            kept.insert_or_assign(key, std::move(*value));
        else
            kept.erase(key);
    }
    return kept;
}

// Holds m_mutex only to copy this copy's current and last-written values; the file is read without
// it, so writers are not blocked on disk.
std::optional<PreferenceValue> PreferenceStore::asMergedWithFile(const QString &key) const
{
    std::optional<PreferenceValue> was;
    std::optional<PreferenceValue> is;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_values.find(key); it != m_values.end())
            is = it->second;
        // Memory-only store: there is no file to merge with.
        if (m_filePath.isEmpty() || !m_persistent)
            return is;
        if (auto it = m_written.find(key); it != m_written.end())
            was = it->second;
    }
    // Not there, or not a settings file: a write would leave this copy's values.
    const PrivateFile::Contents file = PrivateFile::read(m_filePath, maxFileBytes);
    if (file.presence != PrivateFile::Presence::read)
        return is;
    std::optional<PreferenceValue> found;
    {
        // Asked at every write of another store: decoded again only when the file changed.
        std::lock_guard lock(m_peekMutex);
        // Decoding is cached by the file's exact bytes. A failed decode is cached too, as none,
        // until the bytes change.
        if (file.bytes != m_peekBytes) {
            m_peekBytes = file.bytes;
            m_peekValues = decode(file.bytes);
        }
        if (!m_peekValues)
            return is;
        if (auto it = m_peekValues->find(key); it != m_peekValues->end())
            found = it->second;
    }
    const PreferenceValue *before = was ? &*was : nullptr;
    const PreferenceValue *ours = is ? &*is : nullptr;
    // This copy did not change the key, so the file's value stands. None here means the other copy
    // removed it.
    if (same(before, ours))
        return found;
    // The same per-key rule as merge(), applied to one key.
    return mergedKey(before, ours, found ? &*found : nullptr);
}

QByteArray PreferenceStore::encode(const std::map<QString, PreferenceValue> &values)
{
    Json root = Json::object();
    for (const auto &[key, value] : values)
        root[utf8(key)] = toJson(value);
    // Indent of 2, non-ASCII left unescaped, and invalid UTF-8 replaced rather than throwing. Even
    // an empty map gives "{}\n", so a written file is never empty.
    const std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray::fromStdString(text + "\n");
}

std::optional<std::map<QString, PreferenceValue>> PreferenceStore::decode(const QByteArray &json)
{
    // Anything but a JSON object at the top, including a parse refused by parseJsonLimited, fails
    // the whole file.
    const auto parsed = parseJsonLimited<Json>(json);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json &root = *parsed;
    std::map<QString, PreferenceValue> values;
    for (auto it = root.begin(); it != root.end(); ++it) {
        auto value = fromJson(it.value(), 1);
        if (!value) {
            qCWarning(lcPreferences).noquote()
                << "dropping preference" << fromUtf8(it.key()) << "whose stored value has no valid form";
            continue;
        }
        values.insert_or_assign(fromUtf8(it.key()), std::move(*value));
    }
    return values;
}

// m_writer is built before load() runs, and load() may use m_clock to date a set-aside file.
PreferenceStore::PreferenceStore(QString filePath, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_clock(std::move(clock))
    , m_writer(std::make_unique<SerialExecutor>(QStringLiteral("app.lumivox.preferences")))
{
    load();
}

PreferenceStore::~PreferenceStore()
{
    {
        std::lock_guard lock(m_mutex);
        // Cancelled first, so a retry cannot fire while the store is being torn down.
        m_pendingRetry.cancel();
    }
    synchronize();
    m_writer.reset(); // joins the writer before the state it writes from goes away
}

// Created once, on first call, by the thread-safe static initializer. Later calls return the same
// pointer.
std::shared_ptr<PreferenceStore> PreferenceStore::standard()
{
    static const std::shared_ptr<PreferenceStore> store = [] {
        // An empty path makes the store memory-only in a test host.
        auto made = std::make_shared<PreferenceStore>(AppIdentity::isHostingTests() ? QString() : standardFilePath());
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Deferred writes need an event loop; the main thread has the one that always runs.
            if (made->thread() != app->thread())
                made->moveToThread(app->thread());
            // Uses the store as the connection's context, so the connection ends when the store is
            // destroyed.
            QObject::connect(app, &QCoreApplication::aboutToQuit, made.get(),
                             [store = made.get()] { store->synchronize(); });
        }
        return made;
    }();
    return store;
}

QString PreferenceStore::standardFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Falls back to AppIdentity::appID when no bundle ID is known.
    return base + QStringLiteral("/Lumivox/") + AppIdentity::bundleID().value_or(AppIdentity::appID)
        + QStringLiteral(".json");
}

bool PreferenceStore::isPersistent() const
{
    std::lock_guard lock(m_mutex);
    return m_persistent;
}

// Decides m_persistent. It is true when the file is missing, decodes, or was moved aside, and
// false when the file cannot be read or cannot be moved aside.
void PreferenceStore::load()
{
    if (m_filePath.isEmpty())
        return;
    FolderLock::clearStrays(m_filePath);
    const PrivateFile::Contents file = PrivateFile::read(m_filePath, maxFileBytes);
    switch (file.presence) {
    // No file yet: start empty, and the first change creates it.
    case PrivateFile::Presence::missing:
        m_persistent = true;
        return;
    case PrivateFile::Presence::unreadable:
        // Maybe only for now (permissions, a network home): leave the file alone and never write over it.
        qCCritical(lcPreferences).noquote()
            << "cannot read" << m_filePath << ":" << file.reason << "- settings are kept in memory only";
        return;
    // Not a regular file of ours: falls through to be set aside below.
    case PrivateFile::Presence::link:
    case PrivateFile::Presence::foreign:
        qCWarning(lcPreferences).noquote() << "the preference file is" << file.reason;
        break;
    case PrivateFile::Presence::read:
        if (auto decoded = decode(file.bytes)) {
            m_values = std::move(*decoded);
            // Before the first write, every loaded key counts as unchanged by this copy, so merge
            // keeps whatever the file holds for it then. m_fileBytes lets writeFile skip decoding
            // when the file is still as loaded.
            m_written = m_values;
            m_fileBytes = file.bytes;
            m_fileValues = m_values;
            m_persistent = true;
            return;
        }
        qCWarning(lcPreferences).noquote() << "the preference file does not decode";
        break;
    }

    // Never written over, never written through: moved out of the way, and the store starts empty.
    m_setAsideAs = PrivateFile::setAside(m_filePath, m_clock->wallNow());
    if (m_setAsideAs) {
        m_persistent = true;
    } else {
        qCCritical(lcPreferences).noquote()
            << "the preference file" << m_filePath << "could not be set aside - settings are kept in memory only";
    }
}

// Returns a copy of the value; the lock is held only while it is copied.
std::optional<PreferenceValue> PreferenceStore::object(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_values.find(key); it != m_values.end())
        return it->second;
    return std::nullopt;
}

bool PreferenceStore::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.count(key) != 0;
}

QStringList PreferenceStore::keys() const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    out.reserve(qsizetype(m_values.size()));
    for (const auto &[key, value] : m_values)
        out.append(key);
    return out;
}

// A missing key reads as false; otherwise PreferenceValue's own toBool decides.
bool PreferenceStore::boolValue(const QString &key) const
{
    const auto value = object(key);
    return value && value->toBool();
}

qint64 PreferenceStore::integer(const QString &key) const
{
    const auto value = object(key);
    return value ? value->toInteger() : 0;
}

double PreferenceStore::doubleValue(const QString &key) const
{
    const auto value = object(key);
    return value ? value->toDouble() : 0.0;
}

// None both for a missing key and for a value with no string form.
std::optional<QString> PreferenceStore::string(const QString &key) const
{
    const auto value = object(key);
    return value ? value->toString() : std::nullopt;
}

std::optional<QStringList> PreferenceStore::stringList(const QString &key) const
{
    const auto value = object(key);
    return value ? value->toStringList() : std::nullopt;
}

std::optional<QDateTime> PreferenceStore::date(const QString &key) const
{
    const auto value = object(key);
    return value ? value->toDate() : std::nullopt;
}

std::optional<QByteArray> PreferenceStore::data(const QString &key) const
{
    const auto value = object(key);
    return value ? value->toData() : std::nullopt;
}

std::optional<PreferenceValue::List> PreferenceStore::list(const QString &key) const
{
    const auto value = object(key);
    return value ? value->toList() : std::nullopt;
}

std::optional<PreferenceValue::Dictionary> PreferenceStore::dictionary(const QString &key) const
{
    const auto value = object(key);
    return value ? value->toDictionary() : std::nullopt;
}

// Emits changed and marks dirty even when the value is equal to the old one.
void PreferenceStore::set(const QString &key, PreferenceValue value)
{
    {
        std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(key, std::move(value));
    }
    markDirty();
    emit changed(key);
}

void PreferenceStore::remove(const QString &key)
{
    {
        std::lock_guard lock(m_mutex);
        // Removing an absent key does nothing: no write and no signal.
        if (m_values.erase(key) == 0)
            return;
    }
    markDirty();
    emit changed(key);
}

// At most one write is scheduled at a time; further changes only set m_dirty and ride along in
// that write.
void PreferenceStore::markDirty()
{
    {
        std::lock_guard lock(m_mutex);
        m_dirty = true;
        // A memory-only store stays dirty but never schedules a write.
        if (!m_persistent || m_writeScheduled)
            return;
        m_writeScheduled = true;
    }
    // Called outside m_mutex. The handle is stored afterwards so snapshotIfDirty can cancel it.
    auto handle = m_clock->schedule(Clock::Duration::zero(), this, [this] { writePending(); });
    std::lock_guard lock(m_mutex);
    m_pendingWrite = handle;
}

// Clears the scheduled flag and cancels the timer, so a synchronize that takes the snapshot makes
// the deferred write a no-op. m_dirty is cleared before the write; writeFile sets it again on
// failure.
std::optional<Values> PreferenceStore::snapshotIfDirty()
{
    std::lock_guard lock(m_mutex);
    m_writeScheduled = false;
    m_pendingWrite.cancel();
    if (!m_dirty || !m_persistent)
        return std::nullopt;
    m_dirty = false;
    return m_values; // values share their lists and dictionaries, so this copy is cheap
}

// The snapshot is taken on the timer's thread and handed to the serial writer, which writes
// snapshots in the order they were posted.
void PreferenceStore::writePending()
{
    auto values = snapshotIfDirty();
    if (!values)
        return;
    m_writer->post([this, values = std::move(*values)] { writeFile(values); });
}

// With nothing new to snapshot, it still waits for writes already posted. A failed write sets
// m_dirty again, so false then means changes are still unwritten.
bool PreferenceStore::synchronize()
{
    const auto values = snapshotIfDirty();
    if (!values) {
        m_writer->drain();
        std::lock_guard lock(m_mutex);
        return !m_dirty || !m_persistent;
    }
    // Runs on the writer thread and blocks until it returns, ordered after any earlier posted
    // write.
    return m_writer->runBlocking([&] { return writeFile(*values); });
}

std::optional<WriteFailure> PreferenceStore::writeFailure() const
{
    if (const auto why = m_trouble.failure())
        return WriteFailure {UserFile::preferences, m_filePath, *why};
    return std::nullopt;
}

// Everything inside whileHeld runs under the folder's lock, so two copies never interleave their
// read, merge and replace.
bool PreferenceStore::writeFile(const Values &values)
{
    QByteArray bytes;
    Values written;
    std::optional<QString> keptAs;
    const PrivateFile::Outcome outcome = FolderLock::whileHeld(m_filePath, [&] {
        // Read under the lock: what another copy sharing the file wrote since this one last looked.
        // Not there (removed by the user) or not a file (PrivateFile::replace deals with it): nothing
        // to keep but this copy's values.
        const PrivateFile::Contents file = PrivateFile::read(m_filePath, maxFileBytes);
        std::optional<Values> theirs;
        // A missing file or non-file leaves theirs as none, and only this copy's values are
        // written.
        if (file.presence == PrivateFile::Presence::read) {
            // As this copy left it: known already. (An empty file is never one this copy left.)
            if (!m_fileBytes.isEmpty() && file.bytes == m_fileBytes)
                theirs = m_fileValues;
            else
                theirs = decode(file.bytes);
            if (!theirs) {
                // Never written by a copy of ours: kept, as at start, rather than written over.
                qCWarning(lcPreferences).noquote() << "the preference file found changed does not decode";
                // If this succeeds, theirs stays none and this copy's values alone replace the
                // moved file.
                keptAs = PrivateFile::setAside(m_filePath, std::chrono::system_clock::now());
                if (!keptAs)
                    return PrivateFile::Outcome::failed(
                        QStringLiteral("a file in its place that is not a settings file could not be set aside"));
            }
        }
        // m_written is this copy's snapshot from its last successful write, the before that tells
        // its own changes from the other copy's.
        written = theirs ? merge(m_written, values, *theirs) : values;
        bytes = encode(written);
        return PrivateFile::replace(m_filePath, bytes);
    });
    // The user's own file, maybe a hand edit with a typo: told, whether or not the write went on.
    if (keptAs)
        emit setAsideDuringRun(*keptAs);
    // record tells whether this outcome is a new failure, a repeated one, or a recovery, and that
    // drives the logging and signals below.
    const WriteTrouble::Change change = m_trouble.record(outcome);
    if (outcome) {
        {
            std::lock_guard lock(m_mutex); // asMergedWithFile reads it on other threads
            // Holds this copy's snapshot, not the merged result, so a key the other copy set stays
            // unchanged by this copy at the next merge.
            m_written = values;
        }
        // Caches the merged file just written, so the next write skips decoding when no one else
        // has touched the file.
        m_fileBytes = std::move(bytes);
        m_fileValues = std::move(written);
        if (change == WriteTrouble::Change::cleared)
            qCInfo(lcPreferences).noquote() << m_filePath << "written again";
        return true;
    }
    // Logged and told once per cause; the retries stay quiet.
    if (change == WriteTrouble::Change::failed)
        qCCritical(lcPreferences).noquote()
            << "cannot write" << m_filePath << ":" << outcome.error
            << "- the settings are kept in memory and written again at the next change, within" << retryDelay.count()
            << "s and at quit";
    {
        // Keep the changes pending so the next write carries them.
        std::lock_guard lock(m_mutex);
        // Puts back the dirty flag that snapshotIfDirty cleared.
        m_dirty = true;
    }
    // A retry is scheduled after every failure, so while writes keep failing one is tried every
    // retryDelay.
    scheduleRetry();
    if (change == WriteTrouble::Change::failed)
        emit writeFailed(WriteFailure {UserFile::preferences, m_filePath, outcome});
    return false;
}

void PreferenceStore::scheduleRetry()
{
    {
        std::lock_guard lock(m_mutex);
        // At most one retry is pending; a retry that fails again schedules the next one.
        if (m_retryScheduled)
            return;
        m_retryScheduled = true;
    }
    // Space freed later, or a folder given back, is noticed without waiting for a change of setting.
    auto handle = m_clock->schedule(retryDelay, this, [this] {
        {
            std::lock_guard lock(m_mutex);
            m_retryScheduled = false;
        }
        // m_dirty is still set from the failure, so this snapshots the current values and posts a
        // fresh write.
        writePending();
    });
    std::lock_guard lock(m_mutex);
    m_pendingRetry = handle;
}

} // namespace Lumivox
