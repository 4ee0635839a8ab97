// Text recognition with Tesseract: two engines (LSTM) on one thread of their own, since an engine is
// not safe to share and loading a model takes a good part of a second. The English model with its
// word lists reads strips fastest; the Latin-script model, without its word lists (which saves most
// of its start-up and memory), knows the accented letters of the languages written in Latin script
// and reads single words again: the English model has only "é", and reads "naïve" as "naive" and
// "crème" as "créme", sure of itself. Without the Latin-script model the English one reads again.
// A long line (a terminal's or an editor's row, read whole for its sentence) is read in pieces at
// once, by two more English engines on threads of their own (some 14 MB each).
// Screen text is small, so the image is turned grey, light-on-dark text is inverted to dark on
// light, and the image is scaled up twice before recognition. Measured on 6 x 13 bitmap cells and
// 15 to 18 px text: three times read no more words and took a quarter to a third longer; of the page
// layouts, a single block was fastest of those that read the pointer's word (as a single line the
// engine read only part of the line; sparse text and a single column were slower).
// Words the engine is unsure of (mostly junk from glyphs cut by the strip's edge) are left out of
// the text.

#include "Native/TextRecognition/TextRecognition.h"

#include <QLoggingCategory>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <fstream>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Lumivox::Native {

namespace {

Q_LOGGING_CATEGORY(lcTextRecognition, "app.lumivox.TextRecognition")

constexpr int upscale = 2;
// A word read a second time by the same model is read from an image scaled up this much.
constexpr int largerUpscale = 3;
constexpr float minimumConfidence = 60.0f;
constexpr tesseract::PageSegMode linePageSegMode = tesseract::PSM_SINGLE_BLOCK;
// A line within this many pixels of the focus row (6 points above or below, upscaled) may hold the
// word under the pointer.
constexpr int focusReach = 6 * upscale;
// Around a word read again, so that its first and last glyphs are whole.
constexpr int wordMargin = 3;
// Around a line blanked, beyond the box the layout gives it (pixels of the prepared image).
constexpr int lineMargin = 2 * upscale;
// The resolution of screen text scaled up once; it spares the engine guessing.
constexpr int resolutionPerScale = 70;
// The engine's time on a line grows with its length faster than with the number of lines: a line
// longer than this many of its heights (a terminal's or editor's row read whole for its sentence)
// is cut at spaces between words, and its pieces are read at once, each by an engine of its own.
constexpr int longestPiece = 32;
constexpr int mostPieces = 3;

// Reads a model file as the engine would, less its LSTM word list (entry 19 of the file's table).
// The engine keeps every part of the file in memory for as long as it runs, used or not, and the
// Latin-script model's word list, which the engine reading words again never loads, is 85 MB of its
// 89; it is not even read. A file laid out other than expected is read whole.
bool readWithoutWordList(const char *filename, std::vector<char> *data)
{
    std::ifstream in(filename, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::int64_t size = in.tellg();
    if (size < 0)
        return false;
    const auto readRange = [&](std::int64_t from, std::int64_t to) {
        const std::size_t at = data->size();
        data->resize(at + std::size_t(to - from));
        in.seekg(from);
        return bool(in.read(data->data() + at, to - from));
    };
    const auto readWhole = [&] {
        data->clear();
        in.clear();
        return readRange(0, size);
    };
    constexpr std::uint32_t wordList = 19;
    std::uint32_t entries = 0;
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(&entries), sizeof entries))
        return readWhole();
    // More entries than the engine knows would mean the other byte order, or not a model at all.
    const auto header = std::int64_t(sizeof entries + std::size_t(entries) * sizeof(std::int64_t));
    if (entries <= wordList || entries > 64 || size < header)
        return readWhole();
    std::vector<std::int64_t> offsets(entries);
    if (!in.read(reinterpret_cast<char *>(offsets.data()), std::streamsize(entries * sizeof(std::int64_t))))
        return readWhole();
    // The parts lie one after the other in the order of the table: a part runs to the next one present.
    const std::int64_t start = offsets[wordList];
    std::int64_t end = size;
    for (std::uint32_t next = wordList + 1; next < entries; ++next) {
        if (offsets[next] >= 0) {
            end = offsets[next];
            break;
        }
    }
    if (start < header || end < start || end > size)
        return readWhole();
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (i != wordList && offsets[i] > start && offsets[i] < end)
            return readWhole();
    }
    offsets[wordList] = -1;
    for (std::int64_t &offset : offsets) {
        if (offset >= end)
            offset -= end - start;
    }
    data->clear();
    data->reserve(std::size_t(size - (end - start)));
    if (!readRange(0, start) || !readRange(end, size))
        return false;
    std::memcpy(data->data() + sizeof entries, offsets.data(), entries * sizeof(std::int64_t));
    return true;
}

RecognitionFailure failed(const char *message)
{
    return RecognitionFailure {QString::fromLatin1(message)};
}

/// The region in image pixels (the region's origin is at the bottom left, the image's at the top left).
/// With `snapped`, edges a hair off whole pixels are taken as on them.
QRect pixelRegion(const QImage &image, const QRectF &region, bool snapped = false)
{
    const QRectF unit = region & QRectF(0, 0, 1, 1);
    if (unit.isEmpty())
        return {};
    const double w = image.width();
    const double h = image.height();
    // A box that came from whole pixels comes back a hair off them (231 / 640 * 640 is 230.99...):
    // it keeps those pixels, not one more on each side, which can change what the engine reads.
    const auto onPixel = [snapped](double v) {
        const double nearest = std::round(v);
        return snapped && std::abs(v - nearest) < 1e-6 ? nearest : v;
    };
    const int left = static_cast<int>(std::floor(onPixel(unit.left() * w)));
    const int right = static_cast<int>(std::ceil(onPixel(unit.right() * w)));
    const int top = static_cast<int>(std::floor(onPixel((1.0 - unit.bottom()) * h)));
    const int bottom = static_cast<int>(std::ceil(onPixel((1.0 - unit.top()) * h)));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & image.rect();
}

QImage prepared(const QImage &image, const QRect &region, int scale)
{
    QImage grey = image.copy(region).convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return grey;
    // The background covers most of a strip, so a dark mean means light text on a dark ground.
    quint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += row[x];
    }
    const quint64 pixels = static_cast<quint64>(grey.width()) * static_cast<quint64>(grey.height());
    if (pixels > 0 && sum / pixels < 128)
        grey.invertPixels();
    return grey.scaled(grey.width() * scale, grey.height() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_Grayscale8);
}

// The grey most of the image is: its ground.
int medianGrey(const QImage &grey)
{
    std::array<quint64, 256> counts {};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++counts[row[x]];
    }
    const quint64 half = quint64(grey.width()) * quint64(grey.height()) / 2;
    quint64 seen = 0;
    for (int g = 0; g < 256; ++g) {
        seen += counts[std::size_t(g)];
        if (seen > half)
            return g;
    }
    return 255;
}

// Ink differs from the ground by more than this (grey levels).
constexpr int inkContrast = 48;

void setImage(tesseract::TessBaseAPI &api, const QImage &input, int scale)
{
    api.SetImage(input.constBits(), input.width(), input.height(), 1, static_cast<int>(input.bytesPerLine()));
    api.SetSourceResolution(resolutionPerScale * scale);
}

// The engine parallelises with OpenMP, whose idle threads spin; on a busy desktop that made
// recognition several times slower at the tail, so each thread that runs an engine keeps the work
// to itself. Its loops ask for their own thread counts, so only making nested parallelism start at
// level zero keeps them on the thread.
void keepOpenMPOnThisThread()
{
    using SetLevels = void (*)(int);
    if (auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        setLevels(0);
}

// An engine that reads lines with the English model; none when the model cannot be loaded.
std::unique_ptr<tesseract::TessBaseAPI> lineEngine()
{
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        return nullptr;
    // A strip holds a few lines of one block of text.
    api->SetPageSegMode(linePageSegMode);
    // Dark text on light is all the engine ever sees (inverted before); trying each doubtful line
    // inverted again would only double the time spent on junk at the strip's edges.
    api->SetVariable("tessedit_do_invert", "0");
    return api;
}

// Runs jobs one after another on a thread of its own: an engine is not safe to share between threads.
class JobThread
{
public:
    explicit JobThread(std::function<void()> atEnd)
        : m_atEnd(std::move(atEnd))
        , m_thread([this] { loop(); })
    { }
    ~JobThread() { stop(); }
    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;

    // The jobs already given still run.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        std::call_once(m_joined, [this] { m_thread.join(); });
    }

    // None once stopping.
    template<class T>
    std::optional<std::future<T>> post(std::function<T()> work)
    {
        auto job = std::make_shared<std::packaged_task<T()>>(std::move(work));
        std::future<T> reply = job->get_future();
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return std::nullopt;
            m_jobs.push_back([job] { (*job)(); });
        }
        m_wake.notify_one();
        return reply;
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
        m_atEnd();
    }

    std::function<void()> m_atEnd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::once_flag m_joined;
    std::thread m_thread; // last: it starts running in the constructor
};

// Reads a piece of a long line with an engine of its own while the engine thread reads another.
class PieceReader
{
public:
    PieceReader()
        : m_thread([this] {
            if (m_api)
                m_api->End();
            m_api.reset();
        })
    {
        // The model loads on the reader's thread, beside the first strip being read.
        (void)m_thread.post<bool>([this] {
            keepOpenMPOnThisThread();
            m_api = lineEngine();
            return bool(m_api);
        });
    }

    // Whether the engine read the image, which must outlive the answer; none once stopping.
    std::optional<std::future<bool>> read(const QImage &image)
    {
        return m_thread.post<bool>([this, &image] {
            if (!m_api)
                return false;
            setImage(*m_api, image, upscale);
            return m_api->Recognize(nullptr) == 0;
        });
    }

    // What it read, once read() answered true.
    tesseract::TessBaseAPI &api() { return *m_api; }

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    JobThread m_thread; // last: its end ends the engine above
};

// A piece of the prepared image: its columns, and those whose words it gives (a piece reaches a
// word into each neighbour, so that the word at its edge is read whole, with what stands beside it).
struct Piece
{
    int left = 0;
    int right = 0; // past the last column
    int keepFrom = std::numeric_limits<int>::min();
    int keepTo = std::numeric_limits<int>::max();
};

// A long line's pieces, cut at the spaces between words nearest to even lengths; a single piece
// where the line is short or has no such spaces. `band` holds the lines read (all else is ground).
std::vector<Piece> piecesOf(const QImage &input, const QRect &band, int lineHeight, int ground)
{
    const int longest = longestPiece * std::max(1, lineHeight);
    const int count = std::min(mostPieces, (band.width() + longest - 1) / longest);
    if (count < 2)
        return {Piece {0, input.width()}};
    // Spaces: runs of columns without ink across the band, wider than the gaps between letters.
    struct Space
    {
        int from;
        int to; // past the last column
        int middle() const { return (from + to) / 2; }
    };
    std::vector<Space> spaces;
    const int widest = std::max(4, lineHeight / 4);
    int runFrom = -1;
    for (int x = band.left(); x <= band.right() + 1; ++x) {
        bool blank = x <= band.right();
        for (int y = band.top(); blank && y <= band.bottom(); ++y)
            blank = std::abs(int(input.constScanLine(y)[x]) - ground) <= inkContrast;
        if (blank && runFrom < 0)
            runFrom = x;
        if (!blank && runFrom >= 0) {
            if (x - runFrom >= widest && runFrom > band.left() && x <= band.right())
                spaces.push_back({runFrom, x});
            runFrom = -1;
        }
    }
    std::vector<std::size_t> cuts;
    for (int k = 1; k < count; ++k) {
        const int target = band.left() + band.width() * k / count;
        std::optional<std::size_t> nearest;
        for (std::size_t i = cuts.empty() ? 0 : cuts.back() + 1; i < spaces.size(); ++i) {
            if (!nearest || std::abs(spaces[i].middle() - target) < std::abs(spaces[*nearest].middle() - target))
                nearest = i;
        }
        if (nearest)
            cuts.push_back(*nearest);
    }
    if (cuts.empty())
        return {Piece {0, input.width()}};
    std::vector<Piece> pieces;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        Piece piece {0, input.width()};
        if (k > 0) {
            const std::size_t cut = cuts[k - 1];
            piece.keepFrom = spaces[cut].middle();
            piece.left = cut > 0 ? spaces[cut - 1].middle() : 0;
        }
        if (k < cuts.size()) {
            const std::size_t cut = cuts[k];
            piece.keepTo = spaces[cut].middle();
            piece.right = cut + 1 < spaces.size() ? spaces[cut + 1].middle() : input.width();
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// The lines the engine read, with the words whose middle lies in the piece's own columns (boxes
// normalised to the whole prepared image of `size`).
void appendLines(tesseract::TessBaseAPI &api, QSize size, const Piece &piece, std::vector<RecognizedLine> &lines)
{
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return;
    const double w = size.width();
    const double h = size.height();
    auto normalised = [&](int left, int top, int right, int bottom) {
        return QRectF((left + piece.left) / w, 1.0 - bottom / h, (right - left) / w, (bottom - top) / h);
    };
    it->Begin();
    do {
        if (it->Empty(tesseract::RIL_TEXTLINE))
            continue;
        RecognizedLine line;
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
            line.box = normalised(left, top, right, bottom);
        QRectF own;
        bool leftOut = false;
        do {
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
            const QString word = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
            if (word.isEmpty() || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                continue;
            const int middle = piece.left + (left + right) / 2;
            if (middle < piece.keepFrom || middle >= piece.keepTo) {
                leftOut = true;
                continue;
            }
            const QRectF box = normalised(left, top, right, bottom);
            own |= box;
            if (it->Confidence(tesseract::RIL_WORD) < minimumConfidence) {
                line.unsure.push_back(box);
                line.unsureText.push_back(word);
                continue;
            }
            if (!line.text.isEmpty())
                line.text += QLatin1Char(' ');
            line.words.push_back({line.text.size(), word.size(), box});
            line.text += word;
        } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) && it->Next(tesseract::RIL_WORD));
        if (leftOut)
            line.box = own;
        if (!line.words.empty() || !line.unsure.empty())
            lines.push_back(std::move(line));
    } while (it->Next(tesseract::RIL_TEXTLINE));
}

// The pieces' lines as whole lines: a piece's line goes on the line of the pieces before that
// shares most of its height.
std::vector<RecognizedLine> joinPieces(std::vector<std::vector<RecognizedLine>> pieces)
{
    std::vector<RecognizedLine> lines = std::move(pieces.front());
    if (pieces.size() == 1)
        return lines;
    for (std::size_t p = 1; p < pieces.size(); ++p) {
        for (RecognizedLine &line : pieces[p]) {
            RecognizedLine *same = nullptr;
            double most = 0;
            for (RecognizedLine &joined : lines) {
                const double shared =
                    std::min(joined.box.bottom(), line.box.bottom()) - std::max(joined.box.top(), line.box.top());
                if (shared > std::min(joined.box.height(), line.box.height()) / 2 && shared > most) {
                    most = shared;
                    same = &joined;
                }
            }
            if (!same) {
                lines.push_back(std::move(line));
                continue;
            }
            const qsizetype shift =
                same->text.isEmpty() || line.text.isEmpty() ? same->text.size() : same->text.size() + 1;
            if (!same->text.isEmpty() && !line.text.isEmpty())
                same->text += QLatin1Char(' ');
            same->text += line.text;
            for (RecognizedWord word : line.words) {
                word.start += shift;
                same->words.push_back(word);
            }
            same->unsure.insert(same->unsure.end(), line.unsure.begin(), line.unsure.end());
            same->unsureText.insert(same->unsureText.end(), line.unsureText.begin(), line.unsureText.end());
            same->box |= line.box;
        }
    }
    // Reading order: from the top (the boxes' origin is at the bottom).
    std::stable_sort(lines.begin(), lines.end(), [](const RecognizedLine &a, const RecognizedLine &b) {
        return a.box.center().y() > b.box.center().y();
    });
    return lines;
}

class TesseractTextRecognition;

// The engine's model data sits in a cache of the library that is torn down at exit; engines still
// alive then are stopped first, or the library complains about leaked models.
std::mutex liveEnginesMutex;
std::set<TesseractTextRecognition *> liveEngines;
void stopLiveEngines();

class TesseractTextRecognition final : public TextRecognition
{
public:
    TesseractTextRecognition()
        : m_thread([this] {
            for (auto *api : {&m_api, &m_wordApi}) {
                if (*api)
                    (*api)->End();
                api->reset();
            }
            m_pieceReaders.clear();
        })
    {
        std::lock_guard lock(liveEnginesMutex);
        liveEngines.insert(this);
    }

    ~TesseractTextRecognition() override
    {
        {
            std::lock_guard lock(liveEnginesMutex);
            liveEngines.erase(this);
        }
        stop();
    }

    void stop() { m_thread.stop(); }

    RecognitionReply recognize(const QImage &image, const QRectF &regionOfInterest,
                               std::optional<double> focusLine) override
    {
        if (image.isNull() || image.width() < 1 || image.height() < 1)
            return failed("the image is empty");
        const QRect region = pixelRegion(image, regionOfInterest);
        if (region.isEmpty())
            return failed("the region of interest is empty");
        QImage input = prepared(image, region, upscale);
        if (input.isNull())
            return failed("the image could not be converted");
        // The focus height, from the region's bottom, as a row of the prepared image.
        std::optional<int> focusRow;
        if (focusLine)
            focusRow = static_cast<int>(std::lround((1.0 - std::clamp(*focusLine, 0.0, 1.0)) * input.height()));
        return onEngineThread<RecognitionReply>([this, &input, focusRow] { return run(input, focusRow); },
                                                failed("the recognition engine has stopped"));
    }

    std::optional<WordReading> readWord(const QImage &image, const QRectF &box, WordReader reader) override
    {
        if (image.isNull())
            return std::nullopt;
        const QRect region =
            pixelRegion(image, box, true).adjusted(-wordMargin, -wordMargin, wordMargin, wordMargin) & image.rect();
        if (region.isEmpty())
            return std::nullopt;
        const int scale = reader == WordReader::accentedLarger ? largerUpscale : upscale;
        QImage input = prepared(image, region, scale);
        if (input.isNull())
            return std::nullopt;
        return onEngineThread<std::optional<WordReading>>(
            [this, &input, reader, scale] { return readOne(input, reader == WordReader::lines, scale); }, std::nullopt);
    }

private:
    template<class T>
    T onEngineThread(std::function<T()> work, T stopped)
    {
        auto reply = m_thread.post<T>(std::move(work));
        return reply ? reply->get() : stopped;
    }

    // Engine thread only.
    bool ensureEngine()
    {
        if (m_api)
            return true;
        if (m_loadFailed)
            return false;
        keepOpenMPOnThisThread();
        auto api = lineEngine();
        if (!api) {
            // Not retried: the model files do not appear while the program runs.
            qCWarning(lcTextRecognition) << "the English recognition model could not be loaded";
            m_loadFailed = true;
            return false;
        }
        auto wordApi = std::make_unique<tesseract::TessBaseAPI>();
        const std::vector<std::string> names {"load_system_dawg", "load_freq_dawg"};
        const std::vector<std::string> values {"0", "0"};
        if (wordApi->Init(nullptr, 0, "Latin", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false,
                          readWithoutWordList)
            != 0) {
            // A fresh engine: the one above keeps its file reader, and the English model's word list is used.
            wordApi = std::make_unique<tesseract::TessBaseAPI>();
            if (wordApi->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
                wordApi.reset();
        }
        if (!wordApi) {
            qCWarning(lcTextRecognition) << "no model could be loaded to read words again";
            m_loadFailed = true;
            return false;
        }
        wordApi->SetPageSegMode(tesseract::PSM_SINGLE_WORD);
        wordApi->SetVariable("tessedit_do_invert", "0");
        m_wordApi = std::move(wordApi);
        m_api = std::move(api);
        for (int i = 1; i < mostPieces; ++i)
            m_pieceReaders.push_back(std::make_unique<PieceReader>());
        // Registered after the library built its cache, so it runs before that cache goes.
        static std::once_flag registered;
        std::call_once(registered, [] { std::atexit(stopLiveEngines); });
        return true;
    }

    // The boxes of the lines the line engine's layout finds in the image it holds.
    std::vector<QRect> layoutLines(const QRect &bounds)
    {
        std::vector<QRect> lines;
        std::unique_ptr<tesseract::PageIterator> layout(m_api->AnalyseLayout());
        if (!layout)
            return lines;
        layout->Begin();
        do {
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (layout->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                lines.push_back(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & bounds);
        } while (layout->Next(tesseract::RIL_TEXTLINE));
        return lines;
    }

    /// Blanks the lines that the top or bottom edge cuts through. Only the lower or upper part of
    /// their glyphs is there, so they read as junk, and each costs several times a whole line: the
    /// engine scales every line to one height, and a sliver becomes very wide. A line that reaches
    /// the middle row, where the pointer is, is always kept. With a focus row, every line that does
    /// not come near it is blanked: a terminal's strip holds six rows of eighty characters, and
    /// reading them all took four times as long. The lines kept.
    std::vector<QRect> blankOtherLines(QImage &input, std::optional<int> focusRow, int ground)
    {
        const int middle = input.height() / 2;
        std::vector<QRect> kept;
        std::vector<QRect> others;
        for (const QRect &line : layoutLines(input.rect())) {
            bool keep = false;
            if (focusRow) {
                keep = line.top() - focusReach <= *focusRow && line.bottom() + 1 + focusReach >= *focusRow;
            } else {
                const bool cut = line.top() <= 0 || line.bottom() + 1 >= input.height();
                keep = !cut || (line.top() <= middle && line.bottom() + 1 >= middle);
            }
            (keep ? kept : others).push_back(line);
        }
        // Blanked with the ground, whatever its grey (a dark ground inverted is a light grey, not
        // white): a blank of another tone is a shape of its own to the engine, and with such blanks
        // beside it the engine read nothing of the pointer's line at all.
        for (const QRect &line : others) {
            // The tips and tails beyond the layout's box go too, but never into a kept line.
            QRect blank = line.adjusted(-lineMargin, -lineMargin, lineMargin, lineMargin) & input.rect();
            for (const QRect &k : kept) {
                if (!blank.intersects(k))
                    continue;
                if (line.center().y() < k.top())
                    blank.setBottom(std::min(blank.bottom(), k.top() - 1));
                else if (line.center().y() > k.bottom())
                    blank.setTop(std::max(blank.top(), k.bottom() + 1));
                else
                    blank = line;
            }
            for (int y = blank.top(); y <= blank.bottom(); ++y)
                std::memset(input.scanLine(y) + blank.left(), ground, static_cast<std::size_t>(blank.width()));
        }
        return kept;
    }

    // Engine thread only.
    // By the accented model, or by the lines' model (as a single word for once).
    std::optional<WordReading> readOne(const QImage &input, bool byLineModel, int scale)
    {
        if (!ensureEngine())
            return std::nullopt;
        tesseract::TessBaseAPI &api = byLineModel ? *m_api : *m_wordApi;
        if (byLineModel)
            api.SetPageSegMode(tesseract::PSM_SINGLE_WORD);
        setImage(api, input, scale);
        const bool read = api.Recognize(nullptr) == 0;
        std::unique_ptr<char[]> utf8(read ? api.GetUTF8Text() : nullptr);
        const float confidence = read ? float(api.MeanTextConf()) : 0.0f;
        if (byLineModel)
            api.SetPageSegMode(linePageSegMode);
        const QString word = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
        if (word.isEmpty())
            return std::nullopt;
        return WordReading {word, confidence};
    }

    RecognitionReply run(QImage &input, std::optional<int> focusRow)
    {
        if (!ensureEngine())
            return failed("the recognition model is not available");
        const int ground = medianGrey(input);
        setImage(*m_api, input, upscale);
        const std::vector<QRect> kept = blankOtherLines(input, focusRow, ground);
        std::vector<Piece> pieces {Piece {0, input.width()}};
        if (focusRow && !kept.empty()) {
            QRect band;
            int height = 0;
            for (const QRect &line : kept) {
                band |= line;
                height = std::max(height, line.height());
            }
            pieces = piecesOf(input, band, height, ground);
        }
        // Reserved: the readers hold on to the images while they read.
        std::vector<QImage> images;
        images.reserve(pieces.size());
        std::vector<std::optional<std::future<bool>>> reading;
        for (std::size_t p = 1; p < pieces.size(); ++p) {
            images.push_back(input.copy(pieces[p].left, 0, pieces[p].right - pieces[p].left, input.height()));
            reading.push_back(m_pieceReaders[p - 1]->read(images.back()));
        }
        std::vector<std::vector<RecognizedLine>> read(pieces.size());
        bool failedOne = false;
        const auto readHere = [&](const QImage &image, std::size_t p) {
            setImage(*m_api, image, upscale);
            if (m_api->Recognize(nullptr) != 0)
                failedOne = true;
            else
                appendLines(*m_api, input.size(), pieces[p], read[p]);
        };
        readHere(pieces.size() > 1 ? input.copy(0, 0, pieces[0].right, input.height()) : input, 0);
        for (std::size_t p = 1; p < pieces.size(); ++p) {
            // A reader without its model, or stopping, leaves its piece to this engine.
            if (reading[p - 1] && reading[p - 1]->get())
                appendLines(m_pieceReaders[p - 1]->api(), input.size(), pieces[p], read[p]);
            else
                readHere(images[p - 1], p);
        }
        if (failedOne)
            return failed("recognition failed");
        return joinPieces(std::move(read));
    }

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::unique_ptr<tesseract::TessBaseAPI> m_wordApi;
    std::vector<std::unique_ptr<PieceReader>> m_pieceReaders;
    bool m_loadFailed = false;
    JobThread m_thread; // last: it starts running in the constructor, and its end ends the engines
};

void stopLiveEngines()
{
    std::lock_guard lock(liveEnginesMutex);
    for (TesseractTextRecognition *engine : liveEngines)
        engine->stop();
}

} // namespace

std::shared_ptr<TextRecognition> TextRecognition::makeDefault()
{
    return std::make_shared<TesseractTextRecognition>();
}

} // namespace Lumivox::Native
